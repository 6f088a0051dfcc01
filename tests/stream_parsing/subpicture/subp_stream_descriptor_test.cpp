// The subpicture descriptor is detected without a probe, also after Reset and in its copies.
#include "stream_parsing/subpicture/subp_stream_descriptor.h"

#include <gtest/gtest.h>

namespace {

TEST(SubpictureDescriptor, DetectedFromConstructionThroughResetAndCopies) {
  SPL_SUBP::SUBPStreamDescriptor d;
  EXPECT_TRUE(d.IsDetected());
  d.SetHeaderBytes(reinterpret_cast<const uint8_t*>("ab"), 2);
  d.Reset();
  EXPECT_TRUE(d.IsDetected());
  EXPECT_EQ(d.GetHeaderByteCount(), 0u);
  const SPL_SUBP::SUBPStreamDescriptor copy(d);
  EXPECT_TRUE(copy.IsDetected());
  SPL_SUBP::SUBPStreamDescriptor assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.IsDetected());
}

}  // namespace
