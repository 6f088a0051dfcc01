// Readers for the audio tests' outside truth: ffprobe's CSV tables, and the PES payloads of a program or
// transport stream picked out with the least syntax that FFmpeg's files need, so that the elementary-stream
// parsers can be checked without the container layers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vqtest {

// The non-empty lines of a CSV file, split at commas.
std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& path);

struct PesPayload {
  int64_t position = 0;       // file offset of the packet start (the PES start code, or the first TS packet)
  std::vector<uint8_t> data;  // the payload after the PES header, reassembled from TS packets
};

// The PES packets of one stream_id of an MPEG-2 program stream (pack and system headers skipped).
std::vector<PesPayload> ProgramStreamPayloads(const std::vector<uint8_t>& file, uint8_t streamId);

// The PES packets of one PID of a transport stream of 188-byte packets.
std::vector<PesPayload> TransportStreamPayloads(const std::vector<uint8_t>& file, uint32_t pid);

}  // namespace vqtest
