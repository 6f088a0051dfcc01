// Header validity and the event kinds that streams dispatch on.
#include <gtest/gtest.h>

#include "stream_parsing/core/base_event.h"
#include "stream_parsing/core/base_header.h"
#include "stream_parsing/core/bitstream_reader.h"

namespace SPL {
namespace {

// A minimal header with the usual parse order: drop the old validity, read, then let the reader's
// overrun state decide. A read past the end yields zero bits instead of failing, so one check
// after all reads is enough.
struct ToyHeader : BaseHeaderSimple {
  uint32_t code = 0;
  bool Parse(const uint8_t* data, uint32_t size) {
    Reset();
    BitstreamReader bits(data, size);
    code = bits.Read(32);
    return SetValid(!bits.Overrun());
  }
};
// Has no content of its own; it only supplies a second type for the event test to tell apart.
struct OtherHeader : BaseHeaderSimple {};

TEST(BaseHeaderSimple, ValidOnlyAfterACompleteParse) {
  ToyHeader h;
  EXPECT_FALSE(h.IsValid());
  const uint8_t unit[] = {0, 0, 1, 0xB3};
  EXPECT_TRUE(h.Parse(unit, 4));
  ToyHeader copy = h;  // records are copied member-wise
  EXPECT_TRUE(copy.IsValid());
  EXPECT_EQ(copy.code, 0x1B3u);
  h.Reset();
  EXPECT_FALSE(h.IsValid());
  // Three bytes cannot fill the 32-bit read, so the reader overruns and the parse fails.
  EXPECT_FALSE(h.Parse(unit, 3));
}

TEST(BaseEvent, KindsAreToldApartWithoutRtti) {
  ToyHeader toy;
  BaseEventParser<ToyHeader> toyEvent(&toy);
  BaseEventParser<OtherHeader> otherEvent;
  BaseEvent payload;
  // Through base pointers the static type is gone, so Is and As must rely on what the event itself
  // records. The second event has no header object, yet its kind is still known.
  BaseEvent* events[] = {&toyEvent, &otherEvent, &payload};
  EXPECT_EQ(events[0]->As<ToyHeader>(), &toyEvent);
  EXPECT_EQ(events[0]->As<ToyHeader>()->header, &toy);
  EXPECT_EQ(events[0]->As<OtherHeader>(), nullptr);
  EXPECT_TRUE(events[1]->Is<OtherHeader>());
  EXPECT_FALSE(events[2]->Is<ToyHeader>());
  EXPECT_EQ(events[2]->As<OtherHeader>(), nullptr);

  EXPECT_EQ(payload.GetPosition(), 0);
  EXPECT_EQ(payload.GetData(), nullptr);
  EXPECT_EQ(payload.GetSize(), 0u);
  EXPECT_EQ(payload.GetFlag(), 0);
  const uint8_t bytes[3] = {};
  toyEvent.Set(1234, bytes, 3, 1);
  EXPECT_EQ(toyEvent.GetPosition(), 1234);
  // The event keeps the caller's pointer, not a copy, so the bytes must outlive its use.
  EXPECT_EQ(toyEvent.GetData(), bytes);
  EXPECT_EQ(toyEvent.GetSize(), 3u);
  EXPECT_EQ(toyEvent.GetFlag(), 1);
  EXPECT_TRUE(toyEvent.Is<ToyHeader>());  // Set keeps the kind
}

}  // namespace
}  // namespace SPL
