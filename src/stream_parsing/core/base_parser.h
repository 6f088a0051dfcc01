// The scanner stage of every pipeline: finds the next unit of a format in a byte range by its start code or
// sync word. A format's scanner derives from BaseParserSimple, names its first byte to look for (memchr
// then finds candidates, so no virtual call is made per byte) and implements IsStartCode. Embedded by
// value in its processor.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // escapes (7.4.1) keep 00 00 0x out of a NAL unit: 64 bytes are passed over at a time without a test of
  // each byte. On MPEG video, whose zeros come in pairs far more often, it costs about twice the plain one.
  static const uint8_t* FindStartCodePrefixSparse(const uint8_t* from, const uint8_t* end);
  // The first stretch of [from, end) that may hold a prefix on the terms of the sparse search: null when no
  // prefix begins in the range, else a position p at which none begins before, with the prefixes that
  // begin in [p, p + kSparseStretch] all inside. A leaf, inline: a transport stream hands its chunks over
  // 184 bytes at a time, and most hold no prefix.
  static const uint8_t* FindSparseCandidate(const uint8_t* from, const uint8_t* end);
  static constexpr ptrdiff_t kSparseStretch = 64;
};

inline const uint8_t* BaseParser::FindSparseCandidate(const uint8_t* from, const uint8_t* end) {
  if (end - from < 3) return nullptr;
#if defined(__SSE2__)
  // A prefix 00 00 01 at p makes a 16-bit word whose first byte is 00 and whose second is 00 or 01 (the
  // bytes 00 00 at p, or 00 01 at p + 1): of the two, the one at an even distance from wherever the words
  // are counted from. Coded H.264 holds such a word only at a start code or an escape (7.4.1), so 64 bytes
  // are passed over by one load, mask and comparison per sixteen and one branch. A block's candidate
  // begins one byte early, for the prefix whose 00 01 word opens the block.
  if (end - from >= kSparseStretch) {
    const auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xFEFF));
    const auto words = [&](const uint8_t* q) { return _mm_cmpeq_epi16(_mm_and_si128(load(q), mask), zero); };
    const auto stretch = [&](const uint8_t* q) {
      return _mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(words(q), words(q + 16)), _mm_or_si128(words(q + 32), words(q + 48))));
    };
    const uint8_t* q = from;
    for (; end - q >= kSparseStretch; q += kSparseStretch) {
      if (stretch(q) != 0) return q > from ? q - 1 : q;
    }
    // The last candidates in one stretch that ends with the range, words counted from its start: every
    // prefix that begins in it still makes one of its words.
    if (q == end || stretch(end - kSparseStretch) == 0) return nullptr;
    return q - 1;
  }
#endif
  return from;
}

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
