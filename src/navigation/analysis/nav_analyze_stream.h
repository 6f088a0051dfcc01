// The connect-time analysis driver: positions the navigation parser at chosen places of the input and reads
// with every registry stream's analyser subscribed, asking them between chunks whether they have seen
// enough. Analyze runs the start scan from byte 0, ten samples spread over the input (unless "Init mode"
// is "Simple") and an end scan backwards from the end; ScanAll reads the whole available input once, so
// that each stream's collection holds its units from end to end; AnalyzeEnd, for an input that has grown,
// runs the end scan and carries the whole-input pass on over the new part. A local object of the navigation
// manager for one pass; it owns nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "demux_engine/settings/econfig.h"
#include "stream_parsing/core/result_codes.h"

namespace DMX {

class NavAnalyzeBase;
class NavParser;
class SRRoot;
class SRStream;

class NavAnalyzeStream {
 public:
  // The end scan's first window; each later one starts twice as far before the previous start.
  static constexpr int64_t kEndWindow = 0x10000;
  // How many samples the normal mode reads, at the k/12-th of the input for k = 1 ... 10.
  static constexpr int kSamples = 10;
  static constexpr int64_t kSampleDivisor = 12;

  explicit NavAnalyzeStream(NavParser* parser) : parser_(parser) {}
  virtual ~NavAnalyzeStream() = default;
  NavAnalyzeStream(const NavAnalyzeStream&) = delete;
  NavAnalyzeStream& operator=(const NavAnalyzeStream&) = delete;

  // kOk; kFalse when the end scan reached byte 0 with some stream's end still unknown (no failure); kFail
  // when the input ended before every start was known; or the parser's error. Reads nothing when the init
  // scan is disabled.
  SPL::Result Analyze(SRRoot* root, int64_t length, const EConfig* settings);
  // The end scan over a grown input, then the whole-input pass over the grown part and the rates worked
  // out anew; kOk unless a read failed. Reads nothing when the init scan is disabled.
  SPL::Result AnalyzeEnd(SRRoot* root, int64_t length, const EConfig* settings);
  // The whole available input from byte 0, whatever the settings; then, unless the init scan is disabled,
  // a stream without time stamps takes its rate from every unit of the input.
  SPL::Result ScanAll(SRRoot* root, int64_t length, const EConfig* settings);

 private:
  // Subscribes the analysers of a snapshot of the registry for the life of one pass.
  class Pass;

  SPL::Result ScanStart();
  SPL::Result ScanSamples(int64_t length);
  SPL::Result ScanEnd(int64_t length);
  // 0 when every stream still waiting for its end found it in [start, stop], 1 when some did not, or the
  // parser's error.
  SPL::Result ScanWindow(int64_t start, int64_t stop);
  // The whole-input pass from where the collections' runs from byte 0 end, to the end of the input.
  SPL::Result ExtendWholePass(SRRoot* root);

  NavParser* parser_;
  std::vector<SRStream*> streams_;
  std::vector<NavAnalyzeBase*> analysers_;  // of streams_, in the same order
  std::vector<bool> endKnown_;              // the end scan found the stream's end
};

}  // namespace DMX
