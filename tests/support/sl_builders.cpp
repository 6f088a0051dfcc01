/*
 * Builds MPEG-4 descriptors from the inside out: each body is finished before Descriptor wraps it,
 * so every size is measured, not predicted. SLTransportStream nests them into a PMT and an
 * object-descriptor section, then sends slices and made-up audio frames behind SL headers through
 * a TsBuilder. While writing, it records the units, offsets and times a test should get back.
 */
#include "support/sl_builders.h"

#include "support/ts_builder.h"

namespace vqtest {

Bytes Descriptor(uint8_t tag, const Bytes& body) {
  Bytes d{tag};
  // sizeOfInstance (ISO/IEC 14496-1, 8.3.3): seven bits a byte, the top bit set on all but the last.
  const size_t size = body.size();
  // The test looks at the whole shifted size, not at one group, so only leading zero groups are
  // left out. A size of 200 gives 81 48, and 16384 gives 81 80 00.
  for (int shift = 21; shift > 0; shift -= 7) {
    if (size >> shift) d.push_back(static_cast<uint8_t>(0x80 | ((size >> shift) & 0x7F)));
  }
  d.push_back(static_cast<uint8_t>(size & 0x7F));
  Append(d, body);
  return d;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

Bytes EsDescriptor(uint16_t esId, uint8_t streamType, uint8_t objectType, const Bytes& info,
                   const Bytes& slConfig) {
  Bytes config{objectType, static_cast<uint8_t>((streamType << 2) | 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The decoder-specific info is nested inside the decoder config, so it has to be appended before
  // the config's size is taken.
  if (!info.empty()) config = Cat({config, Descriptor(0x05, info)});
  return Descriptor(0x03, Cat({{static_cast<uint8_t>(esId >> 8), static_cast<uint8_t>(esId), 0x00},
                               Descriptor(0x04, config),
                               Descriptor(0x06, slConfig)}));
}

Bytes IodDescriptor(const Bytes& esDescriptors) {
  const Bytes iod = Descriptor(0x02, Cat({{0x00, 0x4F, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}, esDescriptors}));
  return Descriptor(0x1D, Cat({{0x01, 0x01}, iod}));
}

Bytes ObjectDescriptorSection(const Bytes& objectDescriptors, uint8_t version) {
  // This 0x01 is the tag of the update command; the ObjectDescriptors inside it carry the same
  // value as their own descriptor tag.
  return Section(0x05, 0, version, Descriptor(0x01, objectDescriptors));
}

Bytes ObjectDescriptor(uint16_t id, const Bytes& esDescriptors) {
  // The 10-bit id straddles two bytes, above a zero URL flag and five set reserved bits: id 10
  // gives 02 9F.
  return Descriptor(
      0x01, Cat({{static_cast<uint8_t>(id >> 2), static_cast<uint8_t>((id << 6) | 0x1F)}, esDescriptors}));
}

Bytes SLConfig(uint32_t timeStampResolution, uint8_t timeStampLength) {
  // predefined 0; useAccessUnitStartFlag, useAccessUnitEndFlag, useRandomAccessPointFlag, useTimeStampsFlag.
  return {0x00,
          0xE4,
          static_cast<uint8_t>(timeStampResolution >> 24),
          static_cast<uint8_t>(timeStampResolution >> 16),
          static_cast<uint8_t>(timeStampResolution >> 8),
          static_cast<uint8_t>(timeStampResolution),
          0,
          0,
          0,
          0,
          timeStampLength,
          0,
          0,
          0,
          0,
          0};
}

Bytes SLHeader(uint64_t compositionTimeStamp, uint8_t timeStampLength) {
  // accessUnitStartFlag, accessUnitEndFlag, randomAccessPointFlag, decodingTimeStampFlag 0,
  // compositionTimeStampFlag 1, then the stamp; padded to whole bytes.
  const uint32_t bits = 5u + timeStampLength;
  const uint32_t bytes = (bits + 7) / 8;
  const uint64_t mask = timeStampLength >= 64 ? ~uint64_t{0} : (uint64_t{1} << timeStampLength) - 1;
  // The mask keeps high stamp bits from running into the flags, so a stamp wraps at its length.
  // For a length of 8 and a stamp of 100, 13 bits fill two bytes: 1D64 shifted left by 3 gives EB
  // 20.
  const uint64_t value = (uint64_t{0x1D} << timeStampLength | (compositionTimeStamp & mask))
                         << (8 * bytes - bits);
  Bytes out;
  for (uint32_t b = bytes; b-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
  return out;
}

Bytes AvcRecord(const Bytes& sps, const Bytes& pps) {
  // The SPS still has its NAL header byte, so profile, compatibility and level are bytes 1 to 3,
  // and at least four bytes must be present. The low bits of 0xFF announce 4-byte lengths. Each
  // parameter set's size must fit one byte, as the high byte is fixed at zero.
  Bytes record{0x01, sps[1], sps[2], sps[3], 0xFF, 0xE1, 0x00, static_cast<uint8_t>(sps.size())};
  Append(record, sps);
  Append(record, {0x01, 0x00, static_cast<uint8_t>(pps.size())});
  Append(record, pps);
  return record;
}

std::vector<Bytes> NalUnits(const Bytes& file) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= file.size(); ++i) {
    if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    // Trailing zeros are stripped because the scan finds three-byte start codes: the extra zero of
    // a following 00 00 00 01 would otherwise end up in this unit.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : file.size();
    while (end > starts[k] && file[end - 1] == 0) --end;
    units.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return units;
}

SLTransportFile SLTransportStream(const Bytes& annexB, uint32_t timeStampResolution,
                                  uint8_t timeStampLength) {
  constexpr uint16_t kPmtPid = 0x1000, kObjectPid = 0x101, kVideoPid = 0x102, kAudioPid = 0x103;
  SLTransportFile out;
  Bytes pps;
  std::vector<Bytes> slices;
  for (const Bytes& n : NalUnits(annexB)) {
    const int type = n[0] & 0x1F;
    // A later parameter set replaces an earlier one, and each slice counts as a picture, so the
    // input needs one slice per picture.
    if (type == 7) out.sps = n;
    if (type == 8) pps = n;
    if (type == 1 || type == 5) slices.push_back(n);
  }
  const Bytes sl = SLConfig(timeStampResolution, timeStampLength);
  const Bytes video = EsDescriptor(3, 4, 0x21, AvcRecord(out.sps, pps), sl);
  const Bytes audio = EsDescriptor(4, 5, 0x40, {0x11, 0x90}, sl);  // AAC LC, 48 kHz, two channels
  const Bytes iod = IodDescriptor(EsDescriptor(1, 1, 0x01, {}));
  // The last two bytes of each entry's info are an ES_ID and must match the EsDescriptor calls
  // above: 1 for the object stream, 3 for video, 4 for audio.
  const std::vector<PmtEntry> entries{{0x13, kObjectPid, {0x1E, 0x02, 0x00, 0x01}},
                                      {0x12, kVideoPid, {0x1E, 0x02, 0x00, 0x03}},
                                      {0x12, kAudioPid, {0x1E, 0x02, 0x00, 0x04}}};
  TsBuilder ts;
  ts.Sections(0, PatSection(1, {{1, kPmtPid}}));
  ts.Sections(kPmtPid, PmtSection(1, kVideoPid, iod, entries));
  ts.Sections(kObjectPid,
              ObjectDescriptorSection(Cat({ObjectDescriptor(10, video), ObjectDescriptor(11, audio)})));
  ts.Sections(kPmtPid, PmtSection(1, kVideoPid, iod, entries));
  // Milliseconds as ticks of the resolution; exact for the resolutions the tests use.
  const auto ticks = [&](uint64_t ms) { return ms * timeStampResolution / 1000; };
  // Starts from the coded stamp, so any rounding in ticks is in the expected time too. The stamp
  // is not masked here, so it must fit timeStampLength bits.
  const auto time = [&](uint64_t stamp) {
    return static_cast<SPL::RefTime>(stamp) * SPL::kUnitsPerSecond / timeStampResolution;
  };
  for (size_t i = 0; i < slices.size(); ++i) {
    const uint64_t cts = ticks(100 + 40 * i);
    Bytes unit;
    const uint32_t n = static_cast<uint32_t>(slices[i].size());
    Append(unit, {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(n)});
    Append(unit, slices[i]);
    // Taken before the append, so it marks the first byte of the unit's length field.
    out.videoOffsets.push_back(out.videoUnits.size());
    out.idr.push_back((slices[i][0] & 0x1F) == 5);
    Append(out.videoUnits, unit);
    out.videoTimes.push_back(time(cts));
    ts.Pes(kVideoPid, PesPacket(0xFA, std::nullopt, Cat({SLHeader(cts, timeStampLength), unit})));

    // None of these bytes could start an ADTS header.
    Bytes frame(300 + 17 * (i % 16));
    // Sizes run from 300 to 555 bytes and repeat after 16 frames; adding i makes neighbouring
    // frames differ in content as well.
    for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>((k * 7 + i) & 0x7F);
    Append(out.audioUnits, frame);
    const uint64_t audioCts = ticks(110 + 40 * i);
    out.audioTimes.push_back(time(audioCts));
    ts.Pes(kAudioPid, PesPacket(0xFA, std::nullopt, Cat({SLHeader(audioCts, timeStampLength), frame})));
  }
  ts.Null();
  ts.Null();
  out.file = ts.bytes();
  return out;
}

}  // namespace vqtest
