/*
 * Splits a run of bytes into descriptors and reports each recognised one to a callback of the
 * object being walked. Object, stream and decoder configuration records are parsed at one level
 * deeper, and the Parse of the first two calls Walk again for their own contents. That recursion
 * is bounded by depth. Whatever is not parsed is stepped over by its declared size.
 */
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_parser.h"

#include <optional>

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_frame.h"

#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_decoder_config.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_es.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_od.h"
#include "stream_parsing/mpeg4_systems/mpeg4_descriptor_sl_config.h"

namespace SPL_MPEG4 {

namespace {

// The scratch records of one walk, each made when its tag is first met and reset after every callback.
template <class Record>
Record& Scratch(std::optional<Record>& slot, uint8_t depth) {
  // A new record starts at depth 0, so its level must be set before its Parse can walk further.
  if (!slot) {
    slot.emplace();
    slot->SetDepth(depth);
  }
  return *slot;
}

}  // namespace

void MPEG4DescriptorParser::Walk(const uint8_t* data, int32_t size) {
  // The outermost object is at depth 0 and its records at 1, so a record at depth 4 can still be
  // filled and reported but its contents are not walked.
  if (depth >= kMaxDepth) return;
  const uint8_t inner = static_cast<uint8_t>(depth + 1);
  std::optional<MPEG4DescriptorOD> od;
  std::optional<MPEG4DescriptorES> es;
  std::optional<MPEG4DescriptorSLConfig> sl;
  std::optional<MPEG4DescriptorDecoderConfig> dc;
  int32_t remaining = size;
  // The step-over below reads both a tag and a size byte, so a single leftover byte ends the walk.
  while (remaining > 1) {
    uint32_t consumed = 0;
    switch (static_cast<DescriptorTag>(data[0])) {
      case DescriptorTag::kObjectDescriptor: {
        auto& r = Scratch(od, inner);
        if (r.Parse(data, remaining, &consumed)) OnOD(r);
        r.Reset();
        break;
      }
      case DescriptorTag::kESDescriptor: {
        auto& r = Scratch(es, inner);
        if (r.Parse(data, remaining, &consumed)) OnES(r);
        r.Reset();
        break;
      }
      case DescriptorTag::kSLConfig: {
        if (!sl) sl.emplace();
        if (sl->Parse(data, remaining, &consumed)) OnSLConfig(*sl);
        sl->Reset();
        break;
      }
      case DescriptorTag::kDecoderConfig: {
        auto& r = Scratch(dc, inner);
        if (r.Parse(data, remaining, &consumed)) OnDecoderConfig(r);
        r.Reset();
        break;
      }
      default:
        break;
    }
    if (consumed == 0) {
      // Unknown, refused, or too short to parse: passed over by its declared size.
      DescriptorFrame frame;
      // The tag is compared with itself, so this fails only when fewer than 4 bytes remain. The
      // size is then taken from one byte: 06 01 02 gives 1 + 2 = 3. Either way consumed is at
      // least 2, so the loop moves on.
      consumed = OpenDescriptor(data, remaining, static_cast<DescriptorTag>(data[0]), &frame)
                     ? frame.Consumed()
                     : static_cast<uint32_t>(data[1]) + 2;
    }
    // A declared size may reach past the run; the cut makes data stop at its end and remaining
    // become 0.
    if (consumed > static_cast<uint32_t>(remaining)) consumed = static_cast<uint32_t>(remaining);
    data += consumed;
    remaining -= static_cast<int32_t>(consumed);
  }
}

}  // namespace SPL_MPEG4
