/*
 * Splits ffprobe's CSV lines into fields and picks PES payloads out of streams held whole in
 * memory. The program stream reader walks from packet to packet by declared length, while the
 * transport stream reader gathers the packets of one PID until the next unit start. Both rely on
 * PesHeaderLength and drop a packet for which it gives 0.
 */
#include "support/audio2_media.h"

#include <fstream>
#include <sstream>

namespace vqtest {

std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> row;
    std::stringstream fields(line);
    // Empty fields between commas are kept, but a comma at the line's end adds none: "a,,b," gives
    // three fields.
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

namespace {

// Offset of the payload behind a PES header at p (ISO/IEC 13818-1, 2.4.3.7), or 0 when it is not one.
uint32_t PesHeaderLength(const uint8_t* p, size_t size) {
  if (size < 9 || p[0] != 0 || p[1] != 0 || p[2] != 1) return 0;
  if ((p[6] & 0xC0) != 0x80) return 0;  // MPEG-2 PES header
  return 9u + p[8];
}

}  // namespace

std::vector<PesPayload> ProgramStreamPayloads(const std::vector<uint8_t>& file, uint8_t streamId) {
  std::vector<PesPayload> out;
  size_t i = 0;
  while (i + 6 <= file.size()) {
    if (file[i] != 0 || file[i + 1] != 0 || file[i + 2] != 1) {
      ++i;
      continue;
    }
    const uint8_t code = file[i + 3];
    if (code == 0xBA) {  // pack header: 14 bytes and its stuffing
      if (i + 14 > file.size()) break;
      // The low three bits of byte 13 count the stuffing: 0xF8 there means a step of 14 bytes,
      // 0xFB one of 17.
      i += 14 + (file[i + 13] & 7);
      continue;
    }
    if (code == 0xB9) break;  // program end
    if (code < 0xBB) {
      ++i;
      continue;
    }
    const size_t length = size_t{file[i + 4]} << 8 | file[i + 5];
    // A length of 0 leaves six bytes, too few for a PES header, so nothing is stored and the walk
    // goes on behind them.
    const size_t end = i + 6 + length;
    if (end > file.size()) break;
    if (code == streamId) {
      const uint32_t header = PesHeaderLength(&file[i], end - i);
      if (header && header <= end - i)
        out.push_back({int64_t(i), {file.begin() + i + header, file.begin() + end}});
    }
    i = end;
  }
  return out;
}

std::vector<PesPayload> TransportStreamPayloads(const std::vector<uint8_t>& file, uint32_t pid) {
  std::vector<PesPayload> out;
  std::vector<uint8_t> pes;
  int64_t start = -1;
  auto finish = [&] {
    const uint32_t header = PesHeaderLength(pes.data(), pes.size());
    if (start >= 0 && header && header <= pes.size())
      out.push_back({start, {pes.begin() + header, pes.end()}});
    pes.clear();
    start = -1;
  };
  for (size_t i = 0; i + 188 <= file.size(); i += 188) {
    const uint8_t* p = &file[i];
    if (p[0] != 0x47 || uint32_t((p[1] & 0x1F) << 8 | p[2]) != pid) continue;
    const bool unitStart = p[1] & 0x40;
    const uint32_t control = p[3] >> 4 & 3;
    uint32_t offset = 4;
    // The length byte does not count itself: with p[4] = 7 the payload begins at 4 + 1 + 7 = 12.
    if (control & 2) offset += 1 + p[4];
    if (!(control & 1) || offset >= 188) continue;
    if (unitStart) {
      finish();
      start = int64_t(i);
    }
    if (start >= 0) pes.insert(pes.end(), p + offset, p + 188);
  }
  // No unit start follows the last PES, so it is stored here.
  finish();
  return out;
}

}  // namespace vqtest
