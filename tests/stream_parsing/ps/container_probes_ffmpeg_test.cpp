// The container probes over the first 256 KB of FFmpeg's program streams and MPEG-1 system streams, as
// format probing hands them: each file is recognised by its own probe and refused by the others.
#include <gtest/gtest.h>

#include <algorithm>

#include "stream_parsing/ps/detect_pes.h"
#include "stream_parsing/pva/pva_stream_descriptor.h"
#include "stream_parsing/system/ss_system_stream_descriptor.h"
#include "support/media.h"

namespace {

struct Case {
  const char* file;
  bool programStream;
  bool systemStream;
};

class ContainerProbes : public ::testing::TestWithParam<Case> {};

TEST_P(ContainerProbes, RecogniseTheirOwnFormat) {
  auto data = vqtest::ReadFile(vqtest::Media(GetParam().file));
  data.resize(std::min<size_t>(data.size(), 256 * 1024));
  const auto n = uint32_t(data.size());
  EXPECT_EQ(SPL_PS::DetectPES::DetectProgramStream(data.data(), n), GetParam().programStream);
  SPL_SS::SSSystemStreamDescriptor ss;
  EXPECT_EQ(ss.DetectPacks(data.data(), n), GetParam().systemStream);
  SPL_PVA::PVAStreamDescriptor pva;
  EXPECT_FALSE(pva.Detect(data.data(), n));
}

INSTANTIATE_TEST_SUITE_P(FFmpegMuxers, ContainerProbes,
                         ::testing::Values(Case{"ps_vob.mpg", true, false}, Case{"ps_dvd.mpg", true, false},
                                           Case{"ss_mpeg.mpg", false, true}, Case{"ss_vcd.mpg", false, true}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
