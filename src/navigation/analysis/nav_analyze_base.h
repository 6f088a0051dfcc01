// What the connect-time analysis asks of every registry stream: a sink that notes a few values from the
// events of one parsed range, and three tests by which the driver learns whether the stream has seen
// enough at the start of the input, in a sample, and at its end, each writing what it found into the
// stream's registry entry. The bare base serves streams without navigation (subpictures): it notes nothing
// and is always complete. The codec analysers (nav_analyzers.h) are also their codec's header scanner, so
// the units of every analysed range land in the stream's collection.
#pragma once

#include "navigation/parser/nav_parser_notify.h"

namespace DMX {

class SRStream;

class NavAnalyzeBase : public NavParserNotify {
 public:
  NavAnalyzeBase(const SPL::StreamKey* key, SRStream* owner) : NavParserNotify(key), owner_(owner) {}

  // endOfInput: the start scan has read the whole input.
  virtual bool IsStartComplete(bool /*endOfInput*/) { return true; }
  virtual bool IsSampleComplete() { return true; }
  virtual bool IsEndComplete() { return true; }
  // After the pass over the whole input: a stream without time stamps (a raw elementary stream) takes its
  // rate from every unit of the input, not from the opening ones only.
  virtual void MeasureWholeInput() {}

  SRStream* GetOwner() const { return owner_; }

 private:
  SRStream* owner_;
};

}  // namespace DMX
