// The processors that navigation parses with, built over the library's plain stream classes as the data
// parser builds them for navigation: the listener follows the top stream from the first byte (and, in a
// transport stream, the program-stream layer of every PID stream), so that it sees every stream that the
// container registers. A raw elementary stream's top stream takes the key that its registry entry has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "stream_parsing/aac/aac_parser.h"
#include "stream_parsing/aac/aac_parser_consumer.h"
#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/ac3/ac3_parser.h"
#include "stream_parsing/ac3/ac3_parser_consumer.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/core/parser_processor.h"
#include "stream_parsing/detection/probe_table.h"
#include "stream_parsing/detection/typed_streams.h"
#include "stream_parsing/h263/h263_parser.h"
#include "stream_parsing/h263/h263_parser_consumer.h"
#include "stream_parsing/h263/h263_stream.h"
#include "stream_parsing/h264/h264_parser.h"
#include "stream_parsing/h264/h264_parser_consumer.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser.h"
#include "stream_parsing/mpeg4_video/mpeg4_parser_consumer.h"
#include "stream_parsing/mpeg4_video/mpeg4_stream.h"
#include "stream_parsing/mpeg_audio/aes_parser.h"
#include "stream_parsing/mpeg_audio/aes_parser_consumer.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_video/ves_parser.h"
#include "stream_parsing/mpeg_video/ves_parser_consumer.h"
#include "stream_parsing/mpeg_video/ves_stream.h"
#include "stream_parsing/ps/ps_program_stream.h"
#include "stream_parsing/ps/ps_program_stream_parser.h"
#include "stream_parsing/pva/pva_parser.h"
#include "stream_parsing/pva/pva_stream.h"
#include "stream_parsing/system/ss_parser_consumer.h"
#include "stream_parsing/system/ss_system_stream.h"
#include "stream_parsing/ts/ts_stream_pid.h"
#include "stream_parsing/ts/ts_transport_stream.h"
#include "stream_parsing/ts/ts_transport_stream_parser.h"
#include "stream_parsing/vc1/vc1_parser_consumer.h"
#include "stream_parsing/vc1/vc1_stream.h"

namespace vqtest::nav {

enum class Input { kPS, kSS, kPVA, kTS, kMpegVideo, kH264, kMpeg4, kH263, kVC1, kMpegAudio, kAC3, kAAC };

// The keys that the tests give the one stream of a raw elementary-stream input.
inline const SPL::StreamKey kRawVideoKey{0, 0xE0, 0, 0, 0};
inline const SPL::StreamKey kRawAudioKey{0, 0xC0, 0, 0, 0};

// The caller contract of a top-level processor over a whole file: chunks of 64 KB, what a chunk leaves
// unprocessed in front of the next, its carry-over skipped, the rest to the final pass.
inline void DriveWhole(SPL::ParserProcessorBase& p, const std::vector<uint8_t>& file) {
  constexpr size_t kChunk = 65536;
  size_t begin = 0, end = 0;
  while (end < file.size()) {
    end = std::min(file.size(), end + kChunk);
    p.Process(int64_t(begin), file.data() + begin, uint32_t(end - begin), 0, 0);
    begin += p.GetProcessed();
    if (const uint32_t skip = p.GetCarrySkip()) {
      begin = end = std::min(file.size(), end + skip);
    }
  }
  if (begin < file.size())
    p.ProcessFinal(int64_t(begin), file.data() + begin, uint32_t(file.size() - begin), 0);
}

// Detection as the engine runs it before navigation: a library processor over the whole file, then every
// pending detector builds its typed stream. Navigation's processor starts with copies of those streams.
template <class Processor>
std::shared_ptr<Processor> Detect(const std::vector<uint8_t>& file, uint8_t packetSize = 188) {
  auto p = std::make_shared<Processor>();
  if constexpr (requires { p->GetParser().SetPacketSize(packetSize); }) {
    p->GetParser().SetPacketSize(packetSize);
    p->GetConsumer().SetPacketSize(packetSize);
  }
  DriveWhole(*p, file);
  p->GetStream().FinishDetection();
  return p;
}

using PSDetection = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                         SPL_PS::PSProgramStream>;
using SSDetection =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
using PVADetection = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>;
using TSDetection = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser,
                                         SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

// A transport stream that lets the listener follow the program-stream layer of each PID stream it makes,
// which starts with copies of the streams that detection found on that PID.
class NavTransportStream : public SPL_TS::TSTransportStream {
 public:
  void RegisterStream(SPL_TS::TSStreamPIDBase* stream) override {
    SPL_TS::TSTransportStream::RegisterStream(stream);
    auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(stream);
    if (!pid) return;
    pid->GetProgramStream().AddListener(listener);
    if (auto* found =
            dynamic_cast<SPL_TS::TSStreamPID*>(detected->GetStream().FindPIDStream(pid->GetPID()))) {
      found->GetProgramStream().CopyStreamsTo(&pid->GetProgramStream());
    }
  }
  SPL::BaseNotify* listener = nullptr;
  std::shared_ptr<TSDetection> detected;
};

template <class Processor>
std::unique_ptr<Processor> Listened(SPL::BaseNotify* listener, const SPL::StreamKey* key) {
  auto p = std::make_unique<Processor>();
  if constexpr (requires { p->GetStream().SetKey(*key); }) {
    if (key) p->GetStream().SetKey(*key);
  }
  p->GetStream().AddListener(listener);
  return p;
}

// Navigation's processor for an input; file is the whole input, from which a container's streams are
// detected first.
inline std::unique_ptr<SPL::ParserProcessorBase> MakeNavProcessor(Input input, SPL::BaseNotify* listener,
                                                                  const std::vector<uint8_t>& file,
                                                                  uint8_t packetSize = 188) {
  using SPL::ParserProcessor;
  using PS = PSDetection;
  using SS = SSDetection;
  using PVA = PVADetection;
  switch (input) {
    case Input::kPS: {
      auto p = Listened<PS>(listener, nullptr);
      Detect<PS>(file)->GetStream().CopyStreamsTo(&p->GetStream());
      return p;
    }
    case Input::kSS: {
      auto p = Listened<SS>(listener, nullptr);
      const auto detected = Detect<SS>(file);
      for (const auto& [key, stream] : detected->GetStream().GetStreams()) {
        if (const SPL::BaseStreamDetector* d = stream->GetDescriptor()) {
          if (auto* copy = SPL::CreateTypedStream<SPL_SS::SSESStream>(SPL::SlotOf(*d), key, nullptr)) {
            p->GetStream().AddStream(copy);
          }
        }
      }
      return p;
    }
    case Input::kPVA: {
      auto p = Listened<PVA>(listener, nullptr);
      Detect<PVA>(file)->GetStream().CopyStreamsTo(&p->GetStream());
      return p;
    }
    case Input::kTS: {
      using Processor = ParserProcessor<SPL_TS::TSTransportStreamParser,
                                        SPL_TS::TSTransportStreamParserConsumer, NavTransportStream>;
      auto p = std::make_unique<Processor>();
      p->GetParser().SetPacketSize(packetSize);
      p->GetConsumer().SetPacketSize(packetSize);
      p->GetStream().listener = listener;
      p->GetStream().detected = Detect<TSDetection>(file, packetSize);
      p->GetStream().AddListener(listener);
      return p;
    }
    case Input::kMpegVideo:
      return Listened<ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream>>(
          listener, &kRawVideoKey);
    case Input::kH264:
      return Listened<
          ParserProcessor<SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, SPL_H264::H264Stream>>(
          listener, &kRawVideoKey);
    case Input::kMpeg4:
      return Listened<
          ParserProcessor<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, SPL_MPEG4::MPEG4Stream>>(
          listener, &kRawVideoKey);
    case Input::kH263:
      return Listened<
          ParserProcessor<SPL_H263::H263Parser, SPL_H263::H263ParserConsumer, SPL_H263::H263Stream>>(
          listener, &kRawVideoKey);
    case Input::kVC1:
      return Listened<ParserProcessor<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>>(
          listener, &kRawVideoKey);
    case Input::kMpegAudio:
      return Listened<ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>>(
          listener, &kRawAudioKey);
    case Input::kAC3:
      return Listened<ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>>(
          listener, &kRawAudioKey);
    case Input::kAAC:
      return Listened<ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>>(
          listener, &kRawAudioKey);
  }
  return nullptr;
}

}  // namespace vqtest::nav
