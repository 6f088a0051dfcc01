#include "support/video2_bits.h"

namespace vqtest::video2 {

BitBuilder& BitBuilder::Put(uint32_t value, uint32_t bits) {
  for (uint32_t i = bits; i-- > 0;) {
    if (bitsFree_ == 8) bytes_.push_back(0);
    --bitsFree_;
    if ((value >> i) & 1) bytes_.back() |= uint8_t(1u << bitsFree_);
    if (bitsFree_ == 0) bitsFree_ = 8;
  }
  return *this;
}

BitBuilder& BitBuilder::Bytes(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) Put(b, 8);
  return *this;
}

BitBuilder& BitBuilder::Align(bool with) {
  while (bitsFree_ != 8) Bit(with);
  return *this;
}

BitBuilder& BitBuilder::Stuffing() {
  Bit(false);
  return Align(true);
}

BitBuilder& BitBuilder::StartCode(uint8_t code) {
  Align();
  return Bytes({0, 0, 1, code});
}

std::vector<uint8_t> Encapsulate(const std::vector<uint8_t>& unit) {
  std::vector<uint8_t> out;
  uint32_t zeros = 0;
  for (size_t i = 0; i < unit.size(); ++i) {
    const uint8_t b = unit[i];
    if (i >= 4 && zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

namespace {

std::vector<Unit> Split(const std::vector<uint8_t>& data, bool (*is_start)(const uint8_t*)) {
  std::vector<Unit> units;
  for (size_t i = 0; i + 3 <= data.size(); ++i) {
    if (!is_start(&data[i])) continue;
    if (!units.empty()) units.back().size = i - units.back().offset;
    units.push_back({i, 0});
    i += 2;
  }
  if (!units.empty()) units.back().size = data.size() - units.back().offset;
  return units;
}

}  // namespace

std::vector<Unit> SplitAtStartCodes(const std::vector<uint8_t>& data) {
  return Split(data, [](const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; });
}

std::vector<Unit> SplitH263Pictures(const std::vector<uint8_t>& data) {
  return Split(data, [](const uint8_t* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0xFC) == 0x80; });
}

std::vector<uint8_t> DropUnits(const std::vector<uint8_t>& data,
                               const std::function<bool(const uint8_t*)>& drop) {
  const auto units = SplitAtStartCodes(data);
  std::vector<uint8_t> out(data.begin(), data.begin() + (units.empty() ? data.size() : units[0].offset));
  for (const Unit& u : units)
    if (!drop(&data[u.offset]))
      out.insert(out.end(), data.begin() + u.offset, data.begin() + u.offset + u.size);
  return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace vqtest::video2
