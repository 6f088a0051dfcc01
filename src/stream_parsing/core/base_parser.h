// The scanner stage of every pipeline: finds the next unit of a format in a byte range by its start code or
// sync word. A format's scanner derives from BaseParserSimple, names its first byte to look for (memchr
// then finds candidates, so no virtual call is made per byte) and implements IsStartCode. Embedded by
// value in its processor.
#pragma once

#include <cstdint>

namespace SPL {

class BaseParser {
 public:
  virtual ~BaseParser() = default;
  virtual void SetData(const uint8_t* data, uint32_t size) = 0;
  virtual void Reset() = 0;
  virtual const uint8_t* FindNext() = 0;
  virtual uint32_t GetUnitSize() const = 0;
  virtual uint32_t GetPosition() const = 0;
  virtual void Skip(uint32_t n) = 0;
  // The last pass over the end of the input: units are looked for down to the last bytes that IsStartCode
  // may read, since no more bytes will follow. SetData clears it.
  virtual void SetFinal(bool final) = 0;

  // Copies src to dst without the emulation-prevention bytes of ISO/IEC 14496-10 (7.4.1), stopping after
  // a start code prefix 00 00 01 (not written). Returns the source bytes fetched; *written, when given,
  // receives the bytes written. dst has room for length bytes.
  static uint32_t RemoveEmulationBytes(const uint8_t* src, uint32_t length, uint8_t* dst,
                                       uint32_t* written = nullptr);

  // The first 00 00 01 prefix in [from, end), or null; the commonest start-code search of the library,
  // sixteen bytes at a time where SSE2 is there.
  static const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end);
  // The same search for data in which two zero bytes meet only at a start code, as in coded H.264, whose
  // escapes (7.4.1) keep 00 00 0x out of a NAL unit: 32 bytes are passed over at a time without a test of
  // each byte. On MPEG video, whose zeros come in pairs far more often, it costs about twice the plain one.
  static const uint8_t* FindStartCodePrefixSparse(const uint8_t* from, const uint8_t* end);
};

class BaseParserSimple : public BaseParser {
 public:
  // No sync byte to look for.
  static constexpr int kNoSyncByte = -1;

  // startCodeLength: how far a hit moves past the unit's first byte. minRemaining: a unit is looked for
  // only where more than this many bytes remain. syncByte/syncOffset: every unit has data[syncOffset] ==
  // syncByte (00 00 01 xx: 0x01 at 2, which marks a start-code prefix: IsStartCode then needs the two zeros
  // before it too). startCodeBytes: the bytes IsStartCode reads from its pointer, which
  // bounds the final pass (at most minRemaining + 1).
  BaseParserSimple(uint32_t startCodeLength, uint32_t minRemaining, int syncByte = kNoSyncByte,
                   uint32_t syncOffset = 0, uint32_t startCodeBytes = 4);

  void SetData(const uint8_t* data, uint32_t size) override {
    data_ = data;
    size_ = data ? size : 0;
    position_ = 0;
    final_ = false;
  }
  void Reset() override {
    data_ = nullptr;
    size_ = position_ = 0;
    final_ = false;
  }
  const uint8_t* FindNext() override;
  // Bytes from the current unit's first byte to the end of the range.
  uint32_t GetUnitSize() const override {
    return position_ != 0 ? Remaining() + startCodeLength_ : Remaining();
  }
  uint32_t GetPosition() const override { return position_; }
  void Skip(uint32_t n) override {
    const uint32_t unitStart = position_ >= startCodeLength_ ? position_ - startCodeLength_ : 0;
    const uint32_t left = size_ - unitStart;
    position_ = unitStart + (n < left ? n : left);
  }
  void SetFinal(bool final) override { final_ = final; }

  // True when a unit of the format begins at p; p has at least ScanMargin() + 1 bytes behind it. No side
  // effects: it may be asked twice about one byte.
  virtual bool IsStartCode(const uint8_t* p) const = 0;
  virtual uint32_t Remaining() const { return size_ - position_; }

  uint32_t GetStartCodeLength() const { return startCodeLength_; }
  uint32_t GetMinRemaining() const { return minRemaining_; }

 protected:
  // Units are looked for only where more than this many bytes remain: minRemaining, or in the final pass
  // the bytes IsStartCode needs.
  uint32_t ScanMargin() const { return final_ ? finalMargin_ : minRemaining_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  void SetPosition(uint32_t position) { position_ = position; }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t minRemaining_;
  uint32_t startCodeLength_;
  int syncByte_;
  uint32_t syncOffset_;
  uint32_t finalMargin_;
  bool final_ = false;
};

}  // namespace SPL
