// The sink through which the navigation parser hands the units of one elementary stream to that stream's
// analyser, header scanner and index stream. Every unit comes with the position of the packet that
// encloses it (a seek restarts at a packet, not inside its payload) and, for pictures and audio frames, the
// presentation time of that packet. Each sink belongs to one stream, named by its key; the subscriber never
// owns a sink.
#pragma once

#include <cstdint>
#include <type_traits>

#include "navigation/collection/unit_headers_fwd.h"
#include "stream_parsing/core/media_time.h"
#include "stream_parsing/core/stream_key.h"

namespace DMX {

// Header form: (unit position, packet position, header). Timed form: the same and the packet's time.
class NavParserNotify {
 public:
  explicit NavParserNotify(const SPL::StreamKey* key) : key(*key) {}
  virtual ~NavParserNotify() = default;
  NavParserNotify(const NavParserNotify&) = delete;
  NavParserNotify& operator=(const NavParserNotify&) = delete;

  // A PES, system-stream or PVA packet header of the stream.
  virtual void OnPesPacket(int64_t /*packetPosition*/, SPL::RefTime /*time*/) {}
  virtual void OnPackHeader(int64_t /*position*/, const SPL_PS::PSPackHeader* /*header*/) {}

  virtual void OnSequenceHeader(int64_t, int64_t, const SPL_VES::VESSeqHdr*) {}
  virtual void OnSequenceExtension(int64_t, int64_t, const SPL_VES::VESSeqExt*) {}
  virtual void OnGopHeader(int64_t, int64_t, const SPL_VES::VESGop*) {}
  virtual void OnPictureHeader(int64_t, int64_t, const SPL_VES::VESPictureHdr*, SPL::RefTime) {}
  virtual void OnPictureCodingExtension(int64_t, int64_t, const SPL_VES::VESPictureCodingExt*) {}

  virtual void OnSeqParameterSet(int64_t, int64_t, const SPL_H264::H264HdrSeqParSet*) {}
  virtual void OnPicParameterSet(int64_t, int64_t, const SPL_H264::H264HdrPictParSet*) {}
  virtual void OnSei(int64_t, int64_t, const SPL_H264::H264HdrSEI*) {}
  virtual void OnAccessUnitDelimiter(int64_t, int64_t, const SPL_H264::H264HdrAccessUD*) {}
  virtual void OnSlice(int64_t, int64_t, const SPL_H264::H264HdrSlice*, SPL::RefTime) {}

  virtual void OnVisualObjectSequenceStart(int64_t, int64_t, const SPL_MPEG4::MPEG4HdrVisObjSeqStart*) {}
  // The parser does not follow video object headers; kept for the scanners' table.
  virtual void OnVideoObject(int64_t, int64_t, const SPL_MPEG4::MPEG4HdrVidObj*) {}
  virtual void OnVideoObjectLayer(int64_t, int64_t, const SPL_MPEG4::MPEG4HdrVidObjLayer*) {}
  virtual void OnVideoObjectPlane(int64_t, int64_t, const SPL_MPEG4::MPEG4HdrVidObjPlane*, SPL::RefTime) {}

  virtual void OnH263Picture(int64_t, int64_t, const SPL_H263::H263HdrPicture*, SPL::RefTime) {}

  virtual void OnVc1EntryPoint(int64_t, int64_t, const SPL_VC1::VC1HdrEntryPoint*) {}
  virtual void OnVc1Picture(int64_t, int64_t, const SPL_VC1::VC1HdrPictureLayer*, SPL::RefTime) {}
  virtual void OnVc1SequenceLayer(int64_t, int64_t, const SPL_VC1::VC1HdrSequenceLayer*) {}

  virtual void OnMpegAudioFrame(int64_t, int64_t, const SPL_AES::AESHdr*, SPL::RefTime) {}
  virtual void OnAc3Frame(int64_t, int64_t, const SPL_AC3::AC3Hdr*, SPL::RefTime) {}
  virtual void OnAacFrame(int64_t, int64_t, const SPL_AAC::AACHdr*, SPL::RefTime) {}

  // The parser was repositioned: what the sink noted of the bytes before belongs to another range.
  virtual void Reset() {}

  const SPL::StreamKey& GetKey() const { return key; }

 protected:
  SPL::StreamKey key;
};

// Which sink operation takes a header, and in which form. The router and the parser use it so that each
// header's route is written once.
template <class Header>
struct NavNotifyRoute;

#define VQ_NAV_ROUTE(Header, Operation)                             \
  template <>                                                       \
  struct NavNotifyRoute<Header> {                                   \
    static constexpr auto kOperation = &NavParserNotify::Operation; \
  }

VQ_NAV_ROUTE(SPL_VES::VESSeqHdr, OnSequenceHeader);
VQ_NAV_ROUTE(SPL_VES::VESSeqExt, OnSequenceExtension);
VQ_NAV_ROUTE(SPL_VES::VESGop, OnGopHeader);
VQ_NAV_ROUTE(SPL_VES::VESPictureHdr, OnPictureHeader);
VQ_NAV_ROUTE(SPL_VES::VESPictureCodingExt, OnPictureCodingExtension);
VQ_NAV_ROUTE(SPL_H264::H264HdrSeqParSet, OnSeqParameterSet);
VQ_NAV_ROUTE(SPL_H264::H264HdrPictParSet, OnPicParameterSet);
VQ_NAV_ROUTE(SPL_H264::H264HdrSEI, OnSei);
VQ_NAV_ROUTE(SPL_H264::H264HdrAccessUD, OnAccessUnitDelimiter);
VQ_NAV_ROUTE(SPL_H264::H264HdrSlice, OnSlice);
VQ_NAV_ROUTE(SPL_MPEG4::MPEG4HdrVisObjSeqStart, OnVisualObjectSequenceStart);
VQ_NAV_ROUTE(SPL_MPEG4::MPEG4HdrVidObj, OnVideoObject);
VQ_NAV_ROUTE(SPL_MPEG4::MPEG4HdrVidObjLayer, OnVideoObjectLayer);
VQ_NAV_ROUTE(SPL_MPEG4::MPEG4HdrVidObjPlane, OnVideoObjectPlane);
VQ_NAV_ROUTE(SPL_H263::H263HdrPicture, OnH263Picture);
VQ_NAV_ROUTE(SPL_VC1::VC1HdrEntryPoint, OnVc1EntryPoint);
VQ_NAV_ROUTE(SPL_VC1::VC1HdrPictureLayer, OnVc1Picture);
VQ_NAV_ROUTE(SPL_VC1::VC1HdrSequenceLayer, OnVc1SequenceLayer);
VQ_NAV_ROUTE(SPL_AES::AESHdr, OnMpegAudioFrame);
VQ_NAV_ROUTE(SPL_AC3::AC3Hdr, OnAc3Frame);
VQ_NAV_ROUTE(SPL_AAC::AACHdr, OnAacFrame);

#undef VQ_NAV_ROUTE

// Pictures and audio frames take the packet's time (the timed form); every other header does not.
template <class Header>
inline constexpr bool kNavTimedHeader =
    std::is_same_v<decltype(NavNotifyRoute<Header>::kOperation),
                   void (NavParserNotify::*const)(int64_t, int64_t, const Header*, SPL::RefTime)>;

}  // namespace DMX
