#include "navigation/analysis/nav_analyze_stream.h"

#include <algorithm>
#include <iterator>

#include "demux_engine/registry/sr_root.h"
#include "navigation/analysis/nav_analyze_base.h"
#include "navigation/collection/nav_collection.h"
#include "navigation/parser/nav_parser.h"

namespace DMX {

// The snapshot of the registry's streams and the subscription of their analysers, undone whatever the
// scans return.
class NavAnalyzeStream::Pass {
 public:
  Pass(NavAnalyzeStream* driver, SRRoot* root) : driver_(driver) {
    driver_->streams_ = root->GetStreams();
    driver_->analysers_.clear();
    for (SRStream* s : driver_->streams_) {
      NavAnalyzeBase* a = s->GetNavAnalyze();
      if (!a) continue;
      driver_->analysers_.push_back(a);
      driver_->parser_->Subscribe(a);
    }
  }
  ~Pass() {
    for (NavAnalyzeBase* a : driver_->analysers_) driver_->parser_->Unsubscribe(a);
    driver_->analysers_.clear();
    driver_->streams_.clear();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

 private:
  NavAnalyzeStream* driver_;
};

SPL::Result NavAnalyzeStream::Analyze(SRRoot* root, int64_t length, const EConfig* settings) {
  if (settings->DisableNavigationInitScan) return SPL::rc::kOk;
  Pass pass(this, root);
  SPL::Result r = ScanStart();
  if (r != SPL::rc::kOk) return r;
  if (settings->InitMode != IM_SIMPLE) {
    r = ScanSamples(length);
    if (r != SPL::rc::kOk) return r;
  }
  return ScanEnd(length);
}

SPL::Result NavAnalyzeStream::AnalyzeEnd(SRRoot* root, int64_t length, const EConfig* settings) {
  if (settings->DisableNavigationInitScan) return SPL::rc::kOk;
  SPL::Result r = SPL::rc::kOk;
  {
    Pass pass(this, root);
    r = ScanEnd(length);
  }
  if (SPL::Failed(r)) return r;
  // The whole-input pass goes on over the grown part, so that the collections hold every unit again and
  // the rate of a stream without time stamps is worked out anew from all of them.
  r = ExtendWholePass(root);
  if (SPL::Failed(r)) return r;
  for (SRStream* s : root->GetStreams()) {
    if (NavAnalyzeBase* a = s->GetNavAnalyze()) a->MeasureWholeInput();
  }
  return SPL::rc::kOk;
}

SPL::Result NavAnalyzeStream::ExtendWholePass(SRRoot* root) {
  // The pass resumes at the packet of the last unit that the earlier pass reached from byte 0, in the
  // stream that reached farthest (the others may simply have ended sooner): that unit is parsed again and
  // keeps its place in its run, and every unit of its stream after it joins the run.
  int64_t resume = SPL::TIME_NONE;
  for (SRStream* s : root->GetStreams()) {
    NavCollection* c = s->GetCollection();
    if (!c || c->empty()) continue;
    auto last = c->begin();
    for (auto it = std::next(c->begin()); it != c->end() && it->second->contiguous; ++it) last = it;
    const int64_t packet = std::min(last->first, last->second->position);
    if (resume == SPL::TIME_NONE || packet > resume) resume = packet;
  }
  if (resume == SPL::TIME_NONE) resume = 0;
  Pass pass(this, root);
  parser_->Seek(resume);
  SPL::Result r = SPL::rc::kOk;
  do {
    r = parser_->ReadChunk();
  } while (r == SPL::rc::kOk);
  return SPL::Failed(r) ? r : SPL::rc::kOk;
}

SPL::Result NavAnalyzeStream::ScanAll(SRRoot* root, int64_t, const EConfig* settings) {
  SPL::Result r = SPL::rc::kOk;
  {
    Pass pass(this, root);
    parser_->Seek(0);
    do {
      r = parser_->ReadChunk();
    } while (r == SPL::rc::kOk);
  }
  if (SPL::Failed(r)) return r;
  // The pass has seen every unit: a rate counted over the opening frames gives way to the rate of all.
  if (!settings->DisableNavigationInitScan) {
    for (SRStream* s : root->GetStreams()) {
      if (NavAnalyzeBase* a = s->GetNavAnalyze()) a->MeasureWholeInput();
    }
  }
  return SPL::rc::kOk;
}

SPL::Result NavAnalyzeStream::ScanStart() {
  parser_->Seek(0);
  for (;;) {
    const SPL::Result hr = parser_->ReadChunk();
    if (SPL::Failed(hr)) return hr;
    const bool ended = hr != SPL::rc::kOk;
    bool incomplete = false;
    // Every analyser is asked, also after one has answered no: each writes what it has found so far.
    for (NavAnalyzeBase* a : analysers_) incomplete |= !a->IsStartComplete(ended);
    if (ended) return incomplete ? SPL::rc::kFail : SPL::rc::kOk;
    if (!incomplete) return SPL::rc::kOk;
  }
}

SPL::Result NavAnalyzeStream::ScanSamples(int64_t length) {
  const int64_t step = length / kSampleDivisor;
  for (int k = 1; k <= kSamples; ++k) {
    const int64_t position = (k * step) / kEndWindow * kEndWindow;
    parser_->Seek(position);
    for (;;) {
      const SPL::Result hr = parser_->ReadChunk();
      if (SPL::Failed(hr)) return hr;
      bool incomplete = false;
      for (NavAnalyzeBase* a : analysers_) incomplete |= !a->IsSampleComplete();
      if (hr != SPL::rc::kOk || parser_->GetPosition() - position > step || !incomplete) break;
    }
  }
  return SPL::rc::kOk;
}

SPL::Result NavAnalyzeStream::ScanEnd(int64_t length) {
  endKnown_.assign(analysers_.size(), false);
  int64_t window = kEndWindow;
  int64_t start = length;
  int64_t previousStart = length;
  for (;;) {
    start = start - window < 0 ? 0 : start - window;
    const int64_t stop = previousStart + kEndWindow > length ? length : previousStart + kEndWindow;
    const SPL::Result r = ScanWindow(start, stop);
    if (SPL::Failed(r)) return r;
    if (r == 0) return SPL::rc::kOk;
    if (start == 0) return SPL::rc::kFalse;
    previousStart = start;
    window *= 2;
  }
}

SPL::Result NavAnalyzeStream::ScanWindow(int64_t start, int64_t stop) {
  parser_->Seek(start);
  for (;;) {
    const SPL::Result hr = parser_->ReadChunk();
    if (SPL::Failed(hr)) return hr;
    if (parser_->GetPosition() >= stop || hr != SPL::rc::kOk) break;
  }
  // Every stream that still waits for its end is asked, not only those before the first that answers
  // no: a stream whose end lies in this window takes its last time stamp from it. A stream that found its
  // end in a later part of the input keeps it; the windows only go further back.
  bool incomplete = false;
  for (size_t i = 0; i < analysers_.size(); ++i) {
    if (endKnown_[i]) continue;
    endKnown_[i] = analysers_[i]->IsEndComplete();
    incomplete |= !endKnown_[i];
  }
  return incomplete ? 1 : 0;
}

}  // namespace DMX
