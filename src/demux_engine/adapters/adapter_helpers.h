// The library streams of the codecs as the codec adapters run them: each header the adapter's clock needs
// is handed to the adapter's notify interface instead of the stream's listeners. The video helpers take
// nothing of a unit, so the scanner goes on right after its start code; the audio helpers take the whole
// frame, so the scanner steps from frame to frame and never reads a sync pattern inside frame data. A helper
// without notify (a cloned processor) ignores every header. Embedded by value in the adapter's processor.
#pragma once

#include "stream_parsing/aac/aac_stream.h"
#include "stream_parsing/ac3/ac3_stream.h"
#include "stream_parsing/h264/h264_stream.h"
#include "stream_parsing/mpeg_audio/aes_stream.h"
#include "stream_parsing/mpeg_video/ves_stream.h"

namespace DMX {

class DStreamVESHelper : public SPL_VES::VESStream {
 public:
  class DStreamVESHelperNotify {
   public:
    virtual void OnSeqHdr(const SPL::BaseEventParser<SPL_VES::VESSeqHdr>*) {}
    virtual void OnSeqExt(const SPL::BaseEventParser<SPL_VES::VESSeqExt>*) {}
    virtual void OnPictureHdr(const SPL::BaseEventParser<SPL_VES::VESPictureHdr>*) {}
    virtual void OnPictureCodingExt(const SPL::BaseEventParser<SPL_VES::VESPictureCodingExt>*) {}

   protected:
    ~DStreamVESHelperNotify() = default;
  };
  using Notify = DStreamVESHelperNotify;

  void SetNotify(Notify* notify) { notify_ = notify; }

  bool OnSeqHdr(SPL::BaseEventParser<SPL_VES::VESSeqHdr>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnSeqHdr(event);
    return true;
  }
  bool OnSeqExt(SPL::BaseEventParser<SPL_VES::VESSeqExt>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnSeqExt(event);
    return true;
  }
  bool OnPictureHdr(SPL::BaseEventParser<SPL_VES::VESPictureHdr>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnPictureHdr(event);
    return true;
  }
  bool OnPictureCodingExt(SPL::BaseEventParser<SPL_VES::VESPictureCodingExt>* event,
                          SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnPictureCodingExt(event);
    return true;
  }

 private:
  Notify* notify_ = nullptr;
};

class DStreamH264Helper : public SPL_H264::H264Stream {
 public:
  class DStreamH264HelperNotify {
   public:
    virtual void OnSeqParSet(const SPL::BaseEventParser<SPL_H264::H264HdrSeqParSet>*) {}
    virtual void OnPictParSet(const SPL::BaseEventParser<SPL_H264::H264HdrPictParSet>*) {}
    virtual void OnSlice(const SPL::BaseEventParser<SPL_H264::H264HdrSlice>*) {}
    virtual void OnSEI(const SPL::BaseEventParser<SPL_H264::H264HdrSEI>*) {}

   protected:
    ~DStreamH264HelperNotify() = default;
  };
  using Notify = DStreamH264HelperNotify;

  void SetNotify(Notify* notify) { notify_ = notify; }

  bool OnSeqParSet(SPL::BaseEventParser<SPL_H264::H264HdrSeqParSet>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnSeqParSet(event);
    return true;
  }
  bool OnPictParSet(SPL::BaseEventParser<SPL_H264::H264HdrPictParSet>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnPictParSet(event);
    return true;
  }
  bool OnSEI(SPL::BaseEventParser<SPL_H264::H264HdrSEI>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnSEI(event);
    return true;
  }
  bool OnSlice(SPL::BaseEventParser<SPL_H264::H264HdrSlice>* event, SPL::ConsumeInfo*) override {
    if (notify_) notify_->OnSlice(event);
    return true;
  }

 private:
  Notify* notify_ = nullptr;
};

// The audio helpers: one frame header at a time, the frame taken whole.
template <class Header>
class DStreamAudioHelperNotify {
 public:
  virtual void OnHeader(const SPL::BaseEventParser<Header>*) {}

 protected:
  ~DStreamAudioHelperNotify() = default;
};

class DStreamAACHelper : public SPL_AAC::AACStream {
 public:
  using DStreamAACHelperNotify = DStreamAudioHelperNotify<SPL_AAC::AACHdr>;
  using Notify = DStreamAACHelperNotify;
  void SetNotify(Notify* notify) { notify_ = notify; }
  bool OnHeader(const SPL::BaseEventParser<SPL_AAC::AACHdr>* event, SPL::ConsumeInfo* info) override {
    if (!notify_) return true;
    notify_->OnHeader(event);
    info->consumed = event->header->frameLength;
    return true;
  }

 private:
  Notify* notify_ = nullptr;
};

class DStreamAC3Helper : public SPL_AC3::AC3Stream {
 public:
  using DStreamAC3HelperNotify = DStreamAudioHelperNotify<SPL_AC3::AC3Hdr>;
  using Notify = DStreamAC3HelperNotify;
  void SetNotify(Notify* notify) { notify_ = notify; }
  bool OnHeader(SPL::BaseEventParser<SPL_AC3::AC3Hdr>* event, SPL::ConsumeInfo* info) override {
    if (!notify_) return true;
    notify_->OnHeader(event);
    info->consumed = event->header->frameSize;
    return true;
  }

 private:
  Notify* notify_ = nullptr;
};

class DStreamAESHelper : public SPL_AES::AESStream {
 public:
  using DStreamAESHelperNotify = DStreamAudioHelperNotify<SPL_AES::AESHdr>;
  using Notify = DStreamAESHelperNotify;
  void SetNotify(Notify* notify) { notify_ = notify; }
  bool OnHeader(SPL::BaseEventParser<SPL_AES::AESHdr>* event, SPL::ConsumeInfo* info) override {
    if (!notify_) return true;
    notify_->OnHeader(event);
    info->consumed = event->header->frameSize;
    return true;
  }

 private:
  Notify* notify_ = nullptr;
};

}  // namespace DMX
