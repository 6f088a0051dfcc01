// The filter's data path: connection setup, the handler of every input buffer, end of stream, flushing,
// the new segment after each repositioning, and the making of an output pin for each stream the engine
// finds. The pull worker runs the streaming part under the receive lock and never takes the filter lock.
#include <algorithm>
#include <new>
#include <string>

#include "filter/demuxer/demuxer_filter.h"
#include "filter/demuxer/input_ring.h"
#include "filter/input/demuxer_pin_input.h"
#include "filter/input/input_stream_reader.h"
#include "filter/input/sequential_allocator.h"
#include "filter/media_types/media_type_builders.h"
#include "filter/output/demuxer_pin_output_variants.h"

#include <uuids.h>

namespace DMX {
namespace {

constexpr REFERENCE_TIME kUnitsPerByte = 10'000'000;
// One transport packet: a window of this size or less waits for the next buffer.
constexpr uint32_t kParseThreshold = 188;
// MPEG audio offered also as PES offers its four types, MPEG-2 audio subtype included (ISO/IEC 13818-3
// decoders take MPEG-1 layers too).
bool IsMPEGAudio(const OutputFormat& format) {
  return std::holds_alternative<const SPL_AES::AESStreamDescriptor*>(format);
}

HRESULT BuildMediaType(CMediaType* mt, const OutputFormat& format) {
  struct Builder {
    CMediaType* mt;
    HRESULT operator()(const SPL_VES::VESStreamDetector* d) { return CreateMediaTypeMPEGVideo(mt, d); }
    HRESULT operator()(const SPL_AES::AESStreamDescriptor* d) { return CreateMediaTypeMPEGAudio(mt, d); }
    HRESULT operator()(const SPL_AAC::AACStreamDescriptor* d) {
      return CreateMediaTypeAACFromDescriptor(mt, d);
    }
    HRESULT operator()(const SPL_AES3::AES3StreamDescriptor* d) { return CreateMediaTypeAES3(mt, d); }
    HRESULT operator()(const SPL_AC3::AC3StreamDescriptor* d) { return CreateMediaTypeAC3(mt, d); }
    HRESULT operator()(const SPL_LPCM::LPCMStreamDescriptor* d) { return CreateMediaTypeLPCM(mt, d); }
    HRESULT operator()(const SPL_H264::H264StreamDescriptor* d) { return CreateMediaTypeH264(mt, d); }
    HRESULT operator()(const SPL_MPEG4::MPEG4StreamDescriptor* d) { return CreateMediaTypeMPEG4Video(mt, d); }
    HRESULT operator()(const SPL_VC1::VC1StreamDescriptor* d) { return CreateMediaTypeVC1(mt, d); }
    HRESULT operator()(const SPL_H263::H263StreamDescriptor* d) { return CreateMediaTypeH263(mt, d); }
    HRESULT operator()(DVDSubpictureFormat) { return CreateMediaTypeDVDSubpicture(mt); }
    HRESULT operator()(const RawAACFormat& f) {
      return CreateMediaTypeAAC(mt, f.samplingRate, f.channels, f.configuration, f.configurationLength,
                                false);
    }
    HRESULT operator()(const AVCConfigurationFormat& f) {
      if (!f.configuration || !f.descriptor) return E_POINTER;
      return CreateMediaTypeAVC1(mt, *f.configuration, f.descriptor);
    }
  };
  return std::visit(Builder{mt}, format);
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

template <class Pin, class... Extra>
DemuxerPinOutput* NewPin(OutputPinHost* host, HRESULT* hr, const std::wstring& name, const OutputRequest& r,
                         SRStream* entry, Extra... extra) {
  return new (std::nothrow) Pin(host, hr, name.c_str(), &r.key, r.substreamHeaderLength, entry, extra...);
}

}  // namespace

// ---- connection ----

HRESULT DemuxerFilter::CompleteConnect(IPin*) {
  try {
    registry_.Clear();
    InputStreamReader reader(input_->GetReader());
    const EConfig* settings = GetConfig();
    if (HRESULT hr = dispatcher_.Detect(&reader, settings->InitDataLength); FAILED(hr)) return hr;
    if (HRESULT hr = navigation_->Init(&reader, dispatcher_.GetParser()); FAILED(hr)) return hr;

    CSequentialAllocator* allocator = GetInputAllocator();
    if (!allocator) return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES props = {};
    if (HRESULT hr = allocator->GetProperties(&props); FAILED(hr)) return hr;
    props.cbBuffer = kInputBufferSize;
    props.cBuffers = InputBufferCount(settings->InitDataLength, registry_.Bitrate);
    ALLOCATOR_PROPERTIES actual = {};
    return allocator->SetProperties(&props, &actual);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT DemuxerFilter::BreakConnect() {
  RemoveAllPins();
  ResetParsing();
  dispatcher_.Close();
  registry_.Clear();
  navigation_->Reset();
  DemuxerConfig::SetStreamType(ST_UNKNOWN);
  return S_OK;
}

OutputStream* DemuxerFilter::AddOutput(const OutputRequest& request, std::unique_ptr<SRStream> entry) {
  if (!entry) return nullptr;
  DemuxerPinOutput* pin = MakeOutputPin(request, entry.get());
  if (!pin) return nullptr;
  OutputStream* stream = pin->Stream();
  AddPin(pin, std::move(entry));
  return stream;
}

DemuxerPinOutput* DemuxerFilter::MakeOutputPin(const OutputRequest& request, SRStream* entry) {
  CMediaType type;
  if (FAILED(BuildMediaType(&type, request.format))) return nullptr;

  HRESULT hr = S_OK;
  const std::wstring name = Widen(request.name);
  DemuxerPinOutput* pin = nullptr;
  switch (request.pinKind) {
    case OutputPinKind::kSimple:
      pin = NewPin<DemuxerPinOutputSimple>(this, &hr, name, request, entry);
      break;
    case OutputPinKind::kAudioMPEG:
      pin = NewPin<DemuxerPinOutputAudio>(this, &hr, name, request, entry, AudioKind::kMpegAudio);
      break;
    case OutputPinKind::kAudioAAC:
      pin = NewPin<DemuxerPinOutputAudio>(this, &hr, name, request, entry, AudioKind::kAAC);
      break;
    case OutputPinKind::kAudioAC3:
      pin = NewPin<DemuxerPinOutputAudio>(this, &hr, name, request, entry, AudioKind::kAC3);
      break;
    case OutputPinKind::kVideoMPEG:
      pin = NewPin<DemuxerPinOutputVideo<PinDelivererVideoMPEG>>(this, &hr, name, request, entry);
      break;
    case OutputPinKind::kVideoH264:
      pin = NewPin<DemuxerPinOutputVideo<PinDelivererVideoH264>>(this, &hr, name, request, entry);
      break;
    case OutputPinKind::kVideoMPEG4:
      pin = NewPin<DemuxerPinOutputVideo<PinDelivererVideoMPEG4>>(this, &hr, name, request, entry);
      break;
    case OutputPinKind::kVideoVC1:
      pin = NewPin<DemuxerPinOutputVideo<PinDelivererVideoVC1>>(this, &hr, name, request, entry);
      break;
  }
  if (!pin) return nullptr;
  if (FAILED(hr)) {
    delete pin;
    return nullptr;
  }

  // The built type; with PES offered its PES copy, and for MPEG audio also both with the MPEG-2 subtype.
  pin->AddMediaType(&type);
  if (request.offerPESType) {
    CMediaType pes(type);
    pes.SetType(&MEDIATYPE_MPEG2_PES);
    pin->AddMediaType(&pes);
    if (IsMPEGAudio(request.format)) {
      CMediaType mpeg2(type);
      mpeg2.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
      pin->AddMediaType(&mpeg2);
      mpeg2.SetType(&MEDIATYPE_MPEG2_PES);
      pin->AddMediaType(&mpeg2);
    }
  }
  return pin;
}

HRESULT DemuxerFilter::AddPin(DemuxerPinOutput* pin, std::unique_ptr<SRStream> entry) {
  static_cast<IPin*>(pin)->AddRef();
  outPins_.Add(pin);
  registry_.AddStream(std::move(entry));
  IncrementPinVersion();
  return NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
}

void DemuxerFilter::RemoveAllPins() {
  CAutoLock lock(&filterLock_);
  outPins_.RemoveAll();
  IncrementPinVersion();
  NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
}

// ---- streaming ----

void DemuxerFilter::ResetParsing() {
  dispatcher_.Reset();
  if (CSequentialAllocator* allocator = GetInputAllocator()) allocator->Flush();
}

HRESULT DemuxerFilter::Receive(IMediaSample* sample, REFERENCE_TIME absoluteStart,
                               REFERENCE_TIME requestedStart) {
  CSequentialAllocator* allocator = GetInputAllocator();
  if (!allocator) return E_UNEXPECTED;
  uint32_t before = 0;
  allocator->Peek(&before);
  // The window's first byte lies before this buffer's by what is still pending.
  windowPosition_ = absoluteStart / kUnitsPerByte - before;
  passStart_ = requestedStart / kUnitsPerByte;
  allocator->Append(sample);
  try {
    ParseWindow(false);
  } catch (...) {
    return E_UNEXPECTED;
  }
  return S_OK;
}

void DemuxerFilter::ParseWindow(bool final) {
  CSequentialAllocator* allocator = GetInputAllocator();
  uint32_t pending = 0;
  BYTE* window = allocator->Peek(&pending);
  // The bytes in front of the pass's requested start (the pass begins at an aligned position) go unparsed.
  const uint32_t skip = static_cast<uint32_t>(
      std::clamp<int64_t>(passStart_ - windowPosition_, 0, static_cast<int64_t>(pending)));
  int32_t n = static_cast<int32_t>(pending - skip);
  if (final) {
    outPins_.BeginSpan();
    if (n > 0) dispatcher_.ParseFinal(windowPosition_ + skip, window + skip, n);
    outPins_.SendAnyway();
    allocator->Flush();
    return;
  }
  if (n <= static_cast<int32_t>(kParseThreshold)) return;
  // The outputs gather what the span gives and queue it when it is parsed.
  outPins_.BeginSpan();
  dispatcher_.Parse(windowPosition_ + skip, window + skip, &n);
  outPins_.SendAnyway();
  uint32_t consumed =
      skip + static_cast<uint32_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(pending - skip)));
  // A window the engine keeps refusing would outgrow the ring: it is given up, and the engine resynchronises
  // on what follows.
  if (pending - consumed > MaxPendingWindow(allocator->BufferCount(), allocator->BufferSize()))
    consumed = pending;
  windowPosition_ += consumed;
  allocator->Consume(consumed);
}

HRESULT DemuxerFilter::EndOfStream() {
  // The tail of the input, which no later buffer completes, is parsed to its last byte first.
  try {
    if (GetInputAllocator()) ParseWindow(true);
  } catch (...) {
    OnStreamError(E_UNEXPECTED, false);
  }
  if (navigation_) {
    const HRESULT step = navigation_->EndOfStream();
    if (step == S_OK) return S_FALSE;  // another pass, over the range the step set
    // The pass was a seek's victim: that seek flushes the outputs and starts the next pass.
    if (step == FilterNavigation::kPassSuperseded) return S_OK;
  }
  outPins_.DeliverEndOfStreamAll();
  return S_OK;
}

void DemuxerFilter::OnStreamError(HRESULT hr, bool flushing) {
  if (flushing || stopping_) return;
  NotifyEvent(EC_ERRORABORT, hr, 0);
  outPins_.DeliverEndOfStreamAll();
}

HRESULT DemuxerFilter::BeginFlush() {
  outPins_.DeliverBeginFlushAll();
  return S_OK;
}

HRESULT DemuxerFilter::EndFlush() {
  ResetParsing();
  outPins_.DeliverEndFlushAll();
  return S_OK;
}

int DemuxerFilter::BroadcastNewSegment() {
  ResetParsing();
  dispatcher_.CommitStreamTimes();
  const SegmentTimes segment = navigation_->CommitSegment();
  const int count = outPins_.Count();
  for (int i = 0; i < count; ++i) {
    DemuxerPinOutput* pin = outPins_.GetPin(i);
    if (!pin) continue;
    if (SRStream* stream = registry_.FindStream(*pin->GetStreamKey()))
      pin->BeginSegment(stream->PictureTimes);
    pin->NewSegment(segment.start, segment.stop, segment.rate);
  }
  return count;
}

}  // namespace DMX
