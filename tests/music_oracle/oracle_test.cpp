// Our player against libxmp on the real modules the music tests fetch: each
// channel's period and volume on every tick of the first minute. Where our
// player deliberately differs from the classic tracker the values are
// skipped by the rules of xmp_oracle.h; everything else must agree.
#include <gtest/gtest.h>

#include <iostream>

#include "module_builder.h"
#include "real_modules.h"
#include "xmp_oracle.h"

namespace music_oracle {
namespace {

// The module's file name without ".mod", in letters, digits and '_'.
std::string ModuleTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(0, info.param.size() - 4);
  for (char& ch : name) {
    if (!isalnum((unsigned char)ch)) ch = '_';
  }
  return name;
}

class RealModule : public ::testing::TestWithParam<std::string> {};

TEST_P(RealModule, ChannelPeriodsAndVolumesAgreeWithLibxmp) {
  std::vector<uint8_t> module;
  ASSERT_TRUE(music_test::ReadWholeFile(std::string(MUSIC_TEST_DATA) + "/" + GetParam(), module))
      << "missing " << GetParam() << ": the music_fetch_modules fixture did not run";
  OracleResult r = CompareWithLibxmp(module);
  std::cout << Describe(GetParam(), r);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.period.differ, 0u);
  EXPECT_EQ(r.volume.differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealModule, ::testing::ValuesIn(music_test::RealModuleNames()),
                         ModuleTestName);

// The same modules rewritten into the 15-sample layout (no signature).
class FifteenSampleModule : public ::testing::TestWithParam<std::string> {};

TEST_P(FifteenSampleModule, ChannelPeriodsAndVolumesAgreeWithLibxmp) {
  std::vector<uint8_t> module;
  ASSERT_TRUE(music_test::ReadWholeFile(std::string(MUSIC_TEST_DATA) + "/" + GetParam(), module))
      << "missing " << GetParam() << ": the music_fetch_modules fixture did not run";
  OracleResult r = CompareWithLibxmp(music_test::ToFifteenSamples(module));
  std::cout << Describe(GetParam() + " (15 samples)", r);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.period.differ, 0u);
  EXPECT_EQ(r.volume.differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Debian, FifteenSampleModule, ::testing::ValuesIn(music_test::FifteenSampleNames()),
                         ModuleTestName);

TEST(ComposedTune, ChannelPeriodsAndVolumesAgreeWithLibxmp) {
  std::vector<uint8_t> module;
  if (!music_test::ReadWholeFile(std::string(DISKMAG_BINARY_DIR) + "/issue/Data.003", module)) {
    GTEST_SKIP() << "the issue's composed Data.003 is not built";
  }
  OracleResult r = CompareWithLibxmp(module);
  std::cout << Describe("Data.003", r);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.period.differ, 0u);
  EXPECT_EQ(r.volume.differ, 0u);
}

}  // namespace
}  // namespace music_oracle
