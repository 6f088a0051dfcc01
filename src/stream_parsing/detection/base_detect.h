// The detection protocol of a system stream (program, MPEG-1 system, PVA): the pending detector per stream
// key, polling for completion, finishing (each detector builds and registers its typed streams, then is
// released), lookup and registration. A base of the system stream; the detectors are its children in the
// ownership graph, so the map does not own them.
#pragma once

#include <map>

#include "stream_parsing/core/base_stream.h"
#include "stream_parsing/core/stream_key.h"

namespace SPL {

template <class Detector, class ESStream>
class BaseDetect {
 public:
  BaseDetect() = default;
  virtual ~BaseDetect() = default;
  BaseDetect(const BaseDetect&) = delete;
  BaseDetect& operator=(const BaseDetect&) = delete;

  // Asks every pending detector, in key order and without stopping early. force: true when any detector
  // has recognised its stream; otherwise true only when every one has. False with no detectors.
  virtual bool IsDetectionComplete(bool force) {
    bool any = false;
    bool pending = false;
    for (auto& [key, detector] : detectors_) {
      if (detector->Detect(force)) {
        any = true;
      } else {
        pending = true;
      }
    }
    return force ? any : any && !pending;
  }
  // Every pending detector builds its typed streams, then is released (and so unlinked and deleted).
  virtual void FinishDetection() {
    for (auto& [key, detector] : detectors_) detector->CreateStream();
    // Release unlinks each detector from the system stream, whose RemoveChild may touch this map: walk a
    // copy.
    std::map<StreamKey, Detector*> finished;
    finished.swap(detectors_);
    for (auto& [key, detector] : finished) detector->Release();
  }
  // The pending detector of the key (all substreams of a stream_id share one), or null. System streams
  // look in their own stream map first.
  virtual ESStream* FindStream(const StreamKey& key) {
    const auto it = detectors_.find(DetectorKey(key));
    return it == detectors_.end() ? nullptr : it->second;
  }
  // Registers a typed stream with the system stream.
  virtual void AddStream(BaseStream* stream) = 0;
  // Enters a new detector under its key; an earlier one under that key is forgotten.
  virtual void AddDetector(Detector* detector) {
    if (detector) detectors_[DetectorKey(*detector->GetKey())] = detector;
  }

  const std::map<StreamKey, Detector*>& GetDetectors() const { return detectors_; }

 protected:
  // For a system stream's RemoveChild: forgets a detector that is unlinked.
  void ForgetDetector(const BaseRelation* child) {
    for (auto it = detectors_.begin(); it != detectors_.end(); ++it) {
      if (static_cast<const BaseRelation*>(it->second) == child) {
        detectors_.erase(it);
        return;
      }
    }
  }

 private:
  static StreamKey DetectorKey(StreamKey key) {
    key.sub_stream_id = 0;
    return key;
  }

  std::map<StreamKey, Detector*> detectors_;
};

}  // namespace SPL
