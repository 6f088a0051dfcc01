/*
 * Payload chunks enter through AddData, which settles some hints at once, tries a packet-start
 * probe for others, and buffers the rest for RunProbes. A pass runs when Detect is called or when
 * the buffer is too full for the next chunk, and the first recorded result ends further passes.
 * Under the private_stream_1 hint the main buffer stays unused: chunks go by their substream id to
 * DetectStreamsSub objects, which write their success back into the owner's detected_. Formats are
 * reached through FindFormat, so an unregistered one is skipped.
 */
#include "stream_parsing/detection/detect_streams.h"

#include <algorithm>
#include <new>

namespace SPL {
namespace {

// The one probe group that applies under a hint; hint 0 follows the key's stream_id.
ProbeGroup GroupFor(E_ESType hint, const StreamKey& key) {
  // Hints that fall to the default, kPrivateStream1 among them, get no group, so the main buffer
  // is not filled for them. With kNone, stream_id 0xC5 gives kAudio, 0xBD gives kAC3 and 0xE0
  // gives kVideo.
  switch (hint) {
    case E_ESType::kNone:
      if (StreamKey::IsMpegAudioId(key.stream_id)) return ProbeGroup::kAudio;
      if (StreamKey::IsPrivateStream1(key.stream_id)) return ProbeGroup::kAC3;
      if (StreamKey::IsVideoId(key.stream_id)) return ProbeGroup::kVideo;
      return ProbeGroup::kNone;
    case E_ESType::kMpegAudio:
      return ProbeGroup::kAudio;
    case E_ESType::kAacAdts:
      return ProbeGroup::kAdts;
    case E_ESType::kAC3:
      return ProbeGroup::kAC3;
    case E_ESType::kMpegVideo:
      return ProbeGroup::kVideo;
    case E_ESType::kH264:
      return ProbeGroup::kH264;
    case E_ESType::kMpeg4Video:
      return ProbeGroup::kMPEG4;
    case E_ESType::kVC1:
      return ProbeGroup::kVC1;
    default:
      return ProbeGroup::kNone;
  }
}

bool IsAudioHint(E_ESType hint) {
  return hint == E_ESType::kMpegAudio || hint == E_ESType::kAC3 || hint == E_ESType::kAacAdts;
}

// Appends what fits of a chunk to a detection buffer; when even a compacted buffer has no more room than
// the chunk, `full` runs over what it holds and the buffer is emptied first.
template <class Full>
void AppendForProbing(BufferSequential& buffer, const uint8_t* data, uint32_t size, Full full) {
  // The test is <=, so a chunk that would fill the buffer exactly also forces a pass. With 32,767
  // bytes of capacity and 30,000 unread, a 4,000-byte chunk does not fit the 2,767 left: full
  // runs, the buffer is emptied, and the chunk goes in alone.
  if (buffer.GetFreeSpace() <= size) {
    buffer.Compact();
    if (buffer.GetFreeSpace() <= size) {
      full();
      buffer.Clear();
    }
  }
  const uint32_t n = std::min(size, buffer.GetFreeSpace());
  if (n == 0) return;
  std::copy(data, data + n, buffer.GetWritePtr());
  buffer.Commit(n);
}

}  // namespace

DetectStreams::DetectStreams(const StreamKey& key, E_ESType hint)
    : key_(key), hint_(hint), group_(GroupFor(hint, key)) {
  // Looked up once: a format registered after this constructor does not start buffering, so
  // registration has to come first.
  const PassTable pass = GetPassTable();
  for (uint32_t i = 0; i < pass.count; ++i) {
    if (pass.steps[i].group == group_ && FindFormat(pass.steps[i].slot)) probesRegistered_ = true;
  }
}

// Defaulted here, where DetectStreamsSub is complete, as the map's unique_ptr needs in order to
// delete it.
DetectStreams::~DetectStreams() = default;

BaseStreamDetector* DetectStreams::EnsureDescriptor(FormatSlot slot) {
  auto& held = descriptors_[static_cast<uint32_t>(slot)];
  if (!held) {
    const FormatOps* ops = FindFormat(slot);
    if (ops) held.reset(ops->create());
  }
  return held.get();
}

bool DetectStreams::CanDetect() const {
  if (detected_ != E_ESType::kNone) return false;
  switch (hint_) {
    case E_ESType::kPrivateStream1:
    case E_ESType::kPrivateStream2:
    case E_ESType::kPadding:
    case E_ESType::kPrivateData:
    case E_ESType::kUninspected:
      return true;
    case E_ESType::kAacLatm:
      return FindFormat(FormatSlot::kAAC) != nullptr;
    case E_ESType::kAes3:
      return FindFormat(FormatSlot::kAES3) != nullptr;
    default:
      return probesRegistered_;
  }
}

void DetectStreams::AddData(const uint8_t* data, uint32_t size, bool packetStart) {
  if (size == 0 || !data) return;
  if (detected_ == E_ESType::kNone) {
    if (hint_ == E_ESType::kPrivateData) {
      if (const BaseStreamDetector* d = EnsureDescriptor(FormatSlot::kSubpicture)) {
        Announce(FormatSlot::kSubpicture, *d);
      }
      detected_ = E_ESType::kPrivateData;
    } else if (hint_ == E_ESType::kUninspected) {
      OnType16();
      detected_ = E_ESType::kUninspected;
    } else if (packetStart) {
      CheckPacketStart(data, size);
    }
  }
  sawData_ = true;
  // Only a probe group reads the main buffer, and only until a result: otherwise nothing is copied.
  if (detected_ == E_ESType::kNone && probesRegistered_) Buffer(data, size);
  // Runs even after detected_ is set, because one recognised substream sets it while others may
  // still be new or pending.
  if (hint_ == E_ESType::kPrivateStream1) AddSubstreamData(data, size, packetStart);
}

// A failed probe leaves detected_ alone, so the next packet start is tried again; other hints
// leave at once.
void DetectStreams::CheckPacketStart(const uint8_t* data, uint32_t size) {
  const FormatSlot slot = hint_ == E_ESType::kAes3      ? FormatSlot::kAES3
                          : hint_ == E_ESType::kAacLatm ? FormatSlot::kAAC
                                                        : FormatSlot::kCount;
  if (slot == FormatSlot::kCount) return;
  const FormatOps* ops = FindFormat(slot);
  if (!ops || !ops->probePacketStart) return;
  BaseStreamDetector* d = EnsureDescriptor(slot);
  if (!d || !ops->probePacketStart(*d, data, size)) return;
  Announce(slot, *d);
  detected_ = hint_;
}

void DetectStreams::Buffer(const uint8_t* data, uint32_t size) {
  const uint32_t wanted = IsAudioHint(hint_) ? kAudioBufferSize : kBufferSize;
  if (buffer_.GetCapacity() != wanted && !buffer_.Allocate(wanted)) return;
  AppendForProbing(buffer_, data, size, [this] { RunProbes(); });
}

void DetectStreams::AddSubstreamData(const uint8_t* data, uint32_t size, bool packetStart) {
  // Only a packet's first chunk carries the id; later chunks go to the substream it named. Id 0x81
  // makes an AC-3 entry and 0xA0 an LPCM one, while 0x00 makes none and so cannot hold back
  // DetectSubstreams.
  if (packetStart) currentSubstream_ = data[0];
  if (currentSubstream_ == kNoSubstream) return;
  auto it = substreams_.find(currentSubstream_);
  if (it == substreams_.end()) {
    uint32_t kind = DetectStreamsSub::kNone;
    if (StreamKey::IsAC3SubStream(currentSubstream_)) kind = DetectStreamsSub::kAC3;
    if (StreamKey::IsLPCMSubStream(currentSubstream_)) kind = DetectStreamsSub::kLPCM;
    if (StreamKey::IsSubpictureSubStream(currentSubstream_)) kind = DetectStreamsSub::kSubpicture;
    if (kind == DetectStreamsSub::kNone) return;
    StreamKey subKey = key_;
    subKey.sub_stream_id = currentSubstream_;
    std::unique_ptr<DetectStreamsSub> sub(new (std::nothrow) DetectStreamsSub(this, subKey, kind));
    if (!sub) return;
    it = substreams_.emplace(currentSubstream_, std::move(sub)).first;
  }
  it->second->AddData(data, size, packetStart);
}

// Under kPrivateStream1 RunProbes does nothing, as the group is kNone. With 0x80 recognised and
// 0xA0 still pending this returns false although detected_ is set; with no substreams,
// DetectSubstreams gives true but detected_ is still kNone, so the answer is false too.
bool DetectStreams::Detect(bool /*force*/) {
  if (detected_ == E_ESType::kNone) RunProbes();
  if (hint_ == E_ESType::kPrivateStream1 && !DetectSubstreams()) return false;
  return detected_ != E_ESType::kNone;
}

bool DetectStreams::DetectSubstreams() {
  bool all = true;
  for (auto& [id, sub] : substreams_) {
    // No early exit: each substream must get its pass, even after one has failed.
    sub->Detect();
    all = all && sub->GetDetectedKind() != DetectStreamsSub::kNone;
  }
  return all;
}

void DetectStreams::RunProbes() {
  if (detected_ != E_ESType::kNone) return;
  if (hint_ == E_ESType::kPadding || hint_ == E_ESType::kPrivateStream2) {
    if (!sawData_) return;
    detected_ = hint_;
    if (hint_ == E_ESType::kPrivateStream2) OnRaw();
    return;
  }
  if (group_ == ProbeGroup::kNone || buffer_.GetDataSize() == 0) return;
  const PassTable pass = GetPassTable();
  bool succeeded = false;
  for (uint32_t i = 0; i < pass.count; ++i) {
    const PassStep& step = pass.steps[i];
    // A step marked onlyIfNoneYet is skipped once an earlier step has succeeded. Other steps still
    // run, so one pass can announce several formats, and detected_ keeps the result of the last
    // success.
    if (step.group != group_ || (step.onlyIfNoneYet && succeeded)) continue;
    const FormatOps* ops = FindFormat(step.slot);
    if (!ops || !ops->probe) continue;
    BaseStreamDetector* d = EnsureDescriptor(step.slot);
    if (!d) continue;
    // Each probe is given the unread bytes afresh.
    if (!ops->probe(*d, buffer_.GetReadPtr(), buffer_.GetDataSize(), step.strict)) continue;
    succeeded = true;
    // The notification comes before detected_ is set, so an override that asks GetDetectedType
    // does not see this result yet.
    Announce(step.slot, *d);
    detected_ = step.result;
  }
  Trim(group_);
}

// Under hint kNone the audio and video groups keep their bytes, so the next pass starts again from
// the same data.
bool DetectStreams::TrimsAfterPass(ProbeGroup group) const {
  switch (group) {
    case ProbeGroup::kAudio:
      return hint_ == E_ESType::kMpegAudio;
    case ProbeGroup::kVideo:
      return hint_ == E_ESType::kMpegVideo;
    case ProbeGroup::kAC3:
    case ProbeGroup::kNone:
      return false;
    default:
      return true;
  }
}

// Drops the bytes that every probe of the group has finished with: up to the earliest resume position.
void DetectStreams::Trim(ProbeGroup group) {
  if (!TrimsAfterPass(group)) return;
  const uint8_t* const read = buffer_.GetReadPtr();
  // With 5,000 unread bytes and resume offsets 4,200 and 3,900, end moves to 3,900: that many
  // bytes are skipped and 1,100 stay. If no probe gives a position inside the buffer, all of them
  // are dropped.
  const uint8_t* end = buffer_.GetWritePtr();
  const PassTable pass = GetPassTable();
  for (uint32_t i = 0; i < pass.count; ++i) {
    if (pass.steps[i].group != group) continue;
    const FormatOps* ops = FindFormat(pass.steps[i].slot);
    const BaseStreamDetector* d = Descriptor(pass.steps[i].slot);
    if (!ops || !d) continue;
    const uint8_t* resume = ops->resume(*d);
    // A position outside the buffered bytes is left from an earlier pass over other bytes: not ours.
    if (resume && resume >= read && resume < end) end = resume;
  }
  const auto k = static_cast<int32_t>(end - read);
  if (k != 0) buffer_.Skip(k);
}

void DetectStreams::Announce(FormatSlot slot, const BaseStreamDetector& descriptor) {
  const FormatOps* ops = FindFormat(slot);
  // The descriptor classes are only declared in descriptors_fwd.h, so asDerived has to convert the
  // pointer; each case must cast back to the class of its own slot. The slot must be registered,
  // which holds because callers pass a descriptor made by EnsureDescriptor.
  const void* d = ops->asDerived(&descriptor);
  switch (slot) {
    case FormatSlot::kMpegVideo:
      OnVideo(static_cast<const SPL_VES::VESStreamDetector*>(d));
      break;
    case FormatSlot::kMpegAudio:
      OnAudio(static_cast<const SPL_AES::AESStreamDescriptor*>(d));
      break;
    case FormatSlot::kAAC:
      OnAAC(static_cast<const SPL_AAC::AACStreamDescriptor*>(d));
      break;
    case FormatSlot::kAC3:
      OnAC3(static_cast<const SPL_AC3::AC3StreamDescriptor*>(d));
      break;
    case FormatSlot::kH264:
      OnH264(static_cast<const SPL_H264::H264StreamDescriptor*>(d));
      break;
    case FormatSlot::kMPEG4:
      OnMPEG4(static_cast<const SPL_MPEG4::MPEG4StreamDescriptor*>(d));
      break;
    case FormatSlot::kVC1:
      OnVC1(static_cast<const SPL_VC1::VC1StreamDescriptor*>(d));
      break;
    case FormatSlot::kSubpicture:
      OnSubpicture(static_cast<const SPL_SUBP::SUBPStreamDescriptor*>(d), key_);
      break;
    case FormatSlot::kAES3:
      OnAES3(static_cast<const SPL_AES3::AES3StreamDescriptor*>(d));
      break;
    // LPCM is announced by DetectStreamsSub, which also passes the substream's key.
    case FormatSlot::kLPCM:
    case FormatSlot::kCount:
      break;
  }
}

DetectStreamsSub::DetectStreamsSub(DetectStreams* owner, const StreamKey& key, uint32_t kind)
    : owner_(owner), key_(key), kind_(kind) {
  const FormatSlot slot = kind == kAC3    ? FormatSlot::kAC3
                          : kind == kLPCM ? FormatSlot::kLPCM
                                          : FormatSlot::kSubpicture;
  // Stays null for an unregistered format; AddData and Detect test this, and the substream is then
  // never recognised.
  if (const FormatOps* ops = FindFormat(slot)) descriptor_.reset(ops->create());
}

void DetectStreamsSub::Recognised(uint32_t kind) {
  detectedKind_ = kind;
  owner_->detected_ = E_ESType::kPrivateStream1;
}

void DetectStreamsSub::AddData(const uint8_t* data, uint32_t size, bool packetStart) {
  if (size == 0) return;
  if (kind_ == kAC3 && detectedKind_ == kNone && descriptor_) {
    if (buffer_.GetCapacity() == 0 && !buffer_.Allocate(DetectStreams::kBufferSize)) return;
    AppendForProbing(buffer_, data, size, [this] { Detect(); });
    return;
  }
  if (!packetStart || !descriptor_) return;
  // LPCM and subpictures are recognised by one packet start, at every packet start: the engine creates its
  // output at the first one that comes while it is detecting.
  if (kind_ == kLPCM) {
    const FormatOps* ops = FindFormat(FormatSlot::kLPCM);
    // The id byte is stepped over: a 2,016-byte chunk gives the probe 2,015 bytes, and a chunk
    // with the id alone is left out.
    if (size < 2 || !ops->probePacketStart || !ops->probePacketStart(*descriptor_, data + 1, size - 1))
      return;
    Recognised(kLPCM);
    owner_->OnSubstreamLPCM(
        static_cast<const SPL_LPCM::LPCMStreamDescriptor*>(ops->asDerived(descriptor_.get())), key_);
  } else if (kind_ == kSubpicture) {
    // No probe here: an id in 0x20 to 0x3F at a packet start is enough.
    const FormatOps* ops = FindFormat(FormatSlot::kSubpicture);
    Recognised(kSubpicture);
    owner_->OnSubpicture(
        static_cast<const SPL_SUBP::SUBPStreamDescriptor*>(ops->asDerived(descriptor_.get())), key_);
  }
}

void DetectStreamsSub::Detect() {
  // LPCM and subpictures return here, since AddData settles them. Nothing is skipped after a
  // failure, so the next call probes the same bytes again with whatever was added, unless
  // AppendForProbing has emptied the buffer.
  if (detectedKind_ != kNone || kind_ != kAC3 || !descriptor_ || buffer_.GetDataSize() == 0) return;
  const FormatOps* ops = FindFormat(FormatSlot::kAC3);
  if (!ops->probe || !ops->probe(*descriptor_, buffer_.GetReadPtr(), buffer_.GetDataSize(), false)) return;
  Recognised(kAC3);
  owner_->OnSubstreamAC3(static_cast<const SPL_AC3::AC3StreamDescriptor*>(ops->asDerived(descriptor_.get())),
                         key_);
}

}  // namespace SPL
