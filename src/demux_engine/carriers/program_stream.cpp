/*
 * Binds three library demultiplexers to engine carriers: each detector alias pairs a system stream
 * with the library stream it holds and the carrier that feeds an output. CreateDetector yields
 * null until SetDispatcher has run, so the dispatcher has to be set before parsing. Detection then
 * fills streams_ with carriers that hold descriptors, and CopyStreamsTo reads those descriptors,
 * so copying earlier finds fewer streams.
 */
#include "demux_engine/carriers/program_stream.h"

#include "demux_engine/carriers/pes_carrier.h"
#include "demux_engine/carriers/ss_carrier.h"
#include "demux_engine/detection/stream_detector.h"
#include "stream_parsing/detection/typed_streams.h"

namespace DMX {

namespace {

using PSEngineDetector = DCommonStreamDetector<SPL_PS::PSProgramStream, SPL_PS::PSPESStream, DPSPESStream>;
using SSEngineDetector = DCommonStreamDetector<SPL_SS::SSSystemStream, SPL_SS::SSESStream, DSSESStream>;
using PVAEngineDetector = DCommonStreamDetector<SPL_PVA::PVAStream, SPL_PVA::PVAEStream, DStreamEPVA>;

constexpr uint8_t kPVAVideoId = 1;
constexpr uint8_t kPVAAudioId = 2;

// Every registered stream with a descriptor, as a fresh library stream of its format on ESStream.
template <class ESStream, class Target, class Map>
void CopyTypedStreams(const Map& streams, Target* target) {
  if (!target) return;
  for (const auto& [key, stream] : streams) {
    const SPL::BaseStreamDetector* descriptor = stream->GetDescriptor();
    // Without a descriptor the format is unknown, so the stream is passed over.
    if (!descriptor) continue;
    const SPL::FormatSlot slot = SPL::SlotOf(*descriptor);
    SPL::BaseStream* copy = nullptr;
    switch (slot) {
      case SPL::FormatSlot::kLPCM:
      case SPL::FormatSlot::kSubpicture:
      case SPL::FormatSlot::kAES3:
        // These three formats are copied as a plain ESStream with a null descriptor; the default
        // case goes through the typed factory.
        copy = new ESStream(key, nullptr);
        break;
      case SPL::FormatSlot::kCount:
        break;
      default:
        copy = SPL::CreateTypedStream<ESStream>(slot, key, nullptr);
        break;
    }
    // Still null for kCount or when the factory returns nothing.
    if (copy) target->AddStream(copy);
  }
}

}  // namespace

// The first call seeds both pairs. Positions 500, 200, 900 in that order leave first at 200 and
// last at 900. The comparisons are strict, so a repeated position keeps the time stored earlier.
void KeepClockPair(SPL::PairTimePosition& first, SPL::PairTimePosition& last, int64_t p, SPL::RefTime t) {
  if (!first.IsValid()) first.position = p, first.time = t;
  if (!last.IsValid()) last.position = p, last.time = t;
  if (p < first.position) first.position = p, first.time = t;
  if (p > last.position) last.position = p, last.time = t;
}

bool DPSProgramStream::OnPackHeader(SPL::BaseEventParser<SPL_PS::PSPackHeader>* event,
                                    SPL::ConsumeInfo* info) {
  // Recorded before the library handles the header, so the clock is kept even if that call returns
  // false.
  KeepClockPair(firstClock_, lastClock_, event->GetPosition(),
                SPL::PtsToTime(static_cast<int64_t>(event->header->scrBase)));
  return PSProgramStream::OnPackHeader(event, info);
}

SPL_PS::PSDetector* DPSProgramStream::CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) {
  if (!dispatcher_) return nullptr;
  return new PSEngineDetector(key, hint, this, dispatcher_, true);
}

SPL_SS::SSDetector* DSSSystemStream::CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) {
  if (!dispatcher_) return nullptr;
  return new SSEngineDetector(key, hint, this, dispatcher_, false);
}

void DSSSystemStream::CopyStreamsTo(SPL_SS::SSSystemStream* target) {
  CopyTypedStreams<SPL_SS::SSESStream>(streams_.GetMap(), target);
}

SPL_PVA::PVADetector* DStreamPVA::CreateDetector(const SPL::StreamKey& key, SPL::E_ESType hint) {
  if (!dispatcher_) return nullptr;
  // The two fixed ids override whatever hint came in, so the kNone test below can only reject
  // other ids.
  if (key.stream_id == kPVAVideoId) hint = SPL::E_ESType::kMpegVideo;
  if (key.stream_id == kPVAAudioId) hint = SPL::E_ESType::kMpegAudio;
  if (hint == SPL::E_ESType::kNone) return nullptr;
  return new PVAEngineDetector(key, hint, this, dispatcher_, false);
}

void DStreamPVA::CopyStreamsTo(SPL_PVA::PVAStream* target) {
  CopyTypedStreams<SPL_PVA::PVAEStream>(streams_.GetMap(), target);
}

}  // namespace DMX
