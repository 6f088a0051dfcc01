// CMediaType is an AM_MEDIA_TYPE that owns its format block (task memory, as media types cross COM
// boundaries) and its pUnk reference. The free functions handle media types owned by COM callers.
#pragma once

#include <strmif.h>
#include <windows.h>

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& other, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& other, HRESULT* phr = nullptr);
  CMediaType(CMediaType&& other) noexcept;
  ~CMediaType();

  // Copies fail only when the format block cannot be allocated; the type is then left empty.
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  CMediaType& operator=(CMediaType&& other) noexcept;
  HRESULT Set(const AM_MEDIA_TYPE& other);

  // Equal in major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  BOOL IsValid() const { return majortype != GUID_NULL; }
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  ULONG FormatLength() const { return cbFormat; }
  BYTE* Format() const { return pbFormat; }

  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  void SetSampleSize(ULONG size);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }

  // Replaces the format block with a copy of the given bytes; false when out of memory.
  BOOL SetFormat(const BYTE* format, ULONG length);
  // A zeroed format block of the given length (the old one dropped); null when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  // Resizes the format block keeping its leading bytes; null when out of memory (the old one is kept).
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  // Back to the empty type of the default constructor.
  void InitMediaType();

  // A major type or subtype of GUID_NULL, or a format type of GUID_NULL, leaves that part open.
  BOOL IsPartiallySpecified() const;
  // Whether this type fits the partial type given: each part of it that is specified must agree.
  BOOL MatchesPartial(const CMediaType* partial) const;
};

void FreeMediaType(AM_MEDIA_TYPE& type);
void DeleteMediaType(AM_MEDIA_TYPE* type);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A task-memory copy for a COM caller (null when out of memory); freed with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
