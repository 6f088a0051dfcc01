// Fuzzes the program-stream, MPEG-1 system-stream and PVA layers: their header records over exact-size
// copies, their format probes, and their demultiplexers (with the library's detectors, so detection and
// whatever typed streams it builds run too) driven under the caller contract with hostile chunk sizes,
// detection polled and finished midway, a reset, and the final pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/ps/detect_pes.h"
#include "stream_parsing/ps/ps_pack_header.h"
#include "stream_parsing/ps/ps_pes_packet.h"
#include "stream_parsing/ps/ps_pes_stream_sl.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/ps/ps_system_header.h"
#include "stream_parsing/pva/pva_header.h"
#include "stream_parsing/pva/pva_parser.h"
#include "stream_parsing/pva/pva_stream.h"
#include "stream_parsing/pva/pva_stream_descriptor.h"
#include "stream_parsing/system/ss_packet_header.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "stream_parsing/system/ss_system_stream_descriptor.h"

namespace {

// An exact-size heap copy, so that a read one byte past the data is caught.
std::unique_ptr<uint8_t[]> Exact(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  std::copy(data, data + size, copy.get());
  return copy;
}

void FuzzHeaders(const uint8_t* data, size_t size) {
  const auto exact = Exact(data, size);
  const auto n = static_cast<uint32_t>(size);
  SPL_PS::PSPesPacket pes;
  if (pes.Parse(exact.get(), n, true)) {
    if (pes.IsPTSValid() && (pes.GetPTS() < 0 || pes.GetPTS() >= (int64_t(1) << 33))) __builtin_trap();
    if (pes.GetPacketLength() && pes.GetHeaderLength() > pes.GetPacketLength()) __builtin_trap();
  }
  SPL_PS::PSPackHeader pack;
  pack.Parse(exact.get(), n);
  SPL_PS::PSHdrSysPack system;
  if (system.Parse(exact.get(), n) && system.streamCount > SPL_PS::PSHdrSysPack::kMaxStreams)
    __builtin_trap();
  SPL_SS::SSHdrPacket packet;
  if (packet.Parse(exact.get(), n) && packet.headerLength > n) __builtin_trap();
  SPL_PVA::PVAHdr pva;
  pva.Parse(exact.get(), n);

  SPL_PS::DetectPES::DetectProgramStream(exact.get(), n);
  SPL_PS::DetectPES::DetectPESStream(exact.get(), n);
  SPL_SS::SSSystemStreamDescriptor ss;
  ss.DetectPacks(exact.get(), n);
  ss.DetectPackets(exact.get(), n);
  SPL_PVA::PVAStreamDescriptor pvaProbe;
  pvaProbe.Detect(exact.get(), n);
}

// Presents the input as the data parser does: a window that keeps the unprocessed bytes, each call over
// an exact-size copy of it; detection is polled, finished once midway, and the pipeline reset once.
template <class Processor>
void Drive(const uint8_t* data, size_t size, uint8_t steer, void (*prepare)(Processor&, uint8_t) = nullptr) {
  Processor processor;
  auto& stream = processor.GetStream();
  if (prepare) prepare(processor, steer);
  std::vector<uint8_t> window;
  size_t next = 0;
  uint64_t skip = 0;
  uint32_t call = 0;
  const uint32_t base = 1u + steer % 61u;
  while (next < size) {
    ++call;
    size_t n = std::min<size_t>(size - next, base + (call * 7919u) % (steer | 1u));
    if (skip) {
      const size_t s = std::min<uint64_t>(skip, n);
      next += s;
      n -= s;
      skip -= s;
      if (!n) continue;
    }
    window.insert(window.end(), data + next, data + next + n);
    next += n;
    const auto exact = Exact(window.data(), window.size());
    processor.Process(int64_t(next - window.size()), exact.get(), uint32_t(window.size()), call == 1, 0);
    const uint32_t done = processor.GetProcessed();
    if (done > window.size()) __builtin_trap();
    window.erase(window.begin(), window.begin() + done);
    skip = processor.GetCarrySkip();
    if (call % 8 == 0) stream.IsDetectionComplete(false);
    if (call == 40) {
      stream.IsDetectionComplete(true);
      stream.FinishDetection();
    }
    if (call == 90 && (steer & 0x80)) {
      processor.Reset();
      window.clear();
    }
  }
  const auto exact = Exact(window.data(), window.size());
  processor.ProcessFinal(int64_t(next - window.size()), exact.get(), uint32_t(window.size()), 0);
  stream.IsDetectionComplete(true);
  stream.FinishDetection();
}

using PSProcessor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                         SPL_PS::PSProgramStream>;
using SSProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
using PVAProcessor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>;

// An SL-packetised stream of stream_id 0xFA with a configuration that the steering byte chooses.
template <class Processor>
void AddSLStream(Processor& processor, uint8_t steer) {
  SPL_MPEG4::MPEG4DescriptorSLConfig config;
  config.useAccessUnitStartFlag = steer & 1;
  config.useAccessUnitEndFlag = (steer >> 1) & 1;
  config.useRandomAccessPointFlag = (steer >> 2) & 1;
  config.usePaddingFlag = (steer >> 3) & 1;
  config.useTimeStampsFlag = (steer >> 4) & 1;
  config.useIdleFlag = (steer >> 5) & 1;
  config.timeStampLength = uint8_t(steer % 65);
  config.AU_Length = uint8_t(steer % 33);
  config.OCRLength = uint8_t((steer >> 3) % 9);
  config.packetSeqNumLength = uint8_t(steer % 17);
  config.AU_seqNumLength = uint8_t((steer >> 2) % 17);
  config.degradationPriorityLength = uint8_t((steer >> 4) % 16);
  config.instantBitrateLength = uint8_t((steer >> 1) % 33);
  auto* sl = new SPL_PS::PSPESStreamSL(SPL::StreamKey(0, 0xFA, 0, 0, 0), nullptr);
  if (!sl) return;
  sl->SetSLConfig(config);
  processor.GetStream().AddStream(sl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const uint8_t steer = data[1];
  data += 2;
  size -= 2;
  FuzzHeaders(data, std::min<size_t>(size, 512));
  switch (mode % 4) {
    case 0:
      Drive<PSProcessor>(data, size, steer);
      break;
    case 3:
      Drive<PSProcessor>(data, size, steer, &AddSLStream<PSProcessor>);
      break;
    case 1:
      Drive<SSProcessor>(data, size, steer);
      break;
    case 2:
      Drive<PVAProcessor>(data, size, steer);
      break;
  }
  return 0;
}
