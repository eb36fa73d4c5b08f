// Our player against libxmp on the real modules the music tests fetch: each
// channel's period and volume on every tick of the first minute. Where our
// player deliberately differs from the classic tracker the values are
// skipped by the rules of xmp_oracle.h; everything else must agree.
#include <gtest/gtest.h>

#include <iostream>

#include "support/module_builder.h"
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

// How much of each module's minute must be compared rather than skipped
// under a rule. The fetched modules reach 67.6 % (corpses.mod, whose rows
// part at its position 13 on a pattern loop, in the 15-sample layout) to
// 96.0 %, the composed Data.003 80.5 %; a module whose rows part from ours
// early, or a rule that grows to excuse most of a song, falls below.
constexpr double kComparedFloor = 0.65;

void ExpectCompared(const OracleResult& r) {
  EXPECT_GE(r.ComparedShare(), kComparedFloor) << "too little of the module compared";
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
  ExpectCompared(r);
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
  ExpectCompared(r);
}

INSTANTIATE_TEST_SUITE_P(Debian, FifteenSampleModule, ::testing::ValuesIn(music_test::FifteenSampleNames()),
                         ModuleTestName);

// Small modules with one deliberate difference each: the difference is
// skipped under its own rule and nothing is left unexplained.
TEST(Rules, EachDeliberateDifferenceIsSkippedUnderItsRule) {
  struct Case {
    const char* name;
    uint8_t effect, param;
    Rule rule;
    uint8_t sample = 0;  // on the rows of the command
  };
  const Case cases[] = {
      {"5xy", 0x5, 0x02, kFirstTickSlides},  {"6xy", 0x6, 0x02, kFirstTickSlides},
      {"4xy", 0x4, 0x8F, kVibratoDepth},     {"0xy", 0x0, 0x47, kArpeggioFromTable},
      {"F00", 0xF, 0x00, kSpeedZero},        {"E61", 0xE, 0x61, kPatternLoop},
      {"1FF", 0x1, 0xFF, kPeriodLimits},     {"sample 40", 0xC, 0x20, kSamplesAbove31, 40},
  };
  for (const Case& c : cases) {
    test_support::ModuleBuilder mod;
    mod.samples[0].lengthWords = 1000;  // looped over its whole length, volume 48
    mod.samples[0].volume = 48;
    mod.samples[0].loopLengthWords = 1000;
    mod.Set(0, 0, 0, 428, 1, 0x4, 0x8F);  // a vibrato first, for 6xy
    mod.Set(0, 1, 0, 404, 1, 0x3, 0x04);  // and a target, for 5xy
    for (int row = 2; row < 8; row++) mod.Set(0, row, 0, 0, c.sample, c.effect, c.param);
    mod.Set(0, 8, 0, 428, 1);
    OracleResult r = CompareWithLibxmp(mod.Build(), 5.0);
    ASSERT_TRUE(r.error.empty()) << c.name << ": " << r.error;
    EXPECT_EQ(r.period.differ + r.volume.differ, 0u) << c.name << "\n" << Describe(c.name, r);
    EXPECT_NE(r.period.removed[c.rule] + r.volume.removed[c.rule], 0u) << c.name << "\n" << Describe(c.name, r);
  }
}

// The share counts what the parting of the rows leaves uncompared: a pattern
// loop (which our player deliberately lacks) on the second row parts the
// rows at once, and almost nothing is compared, though nothing differs.
TEST(Rules, RowsPartingAtOnceLeaveTooLittleCompared) {
  test_support::ModuleBuilder mod;
  mod.samples[0].lengthWords = 1000;
  mod.samples[0].volume = 48;
  mod.samples[0].loopLengthWords = 1000;
  mod.Set(0, 0, 0, 428, 1, 0xE, 0x60);
  mod.Set(0, 1, 0, 0, 0, 0xE, 0x63);
  OracleResult r = CompareWithLibxmp(mod.Build(), 20.0);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.period.differ + r.volume.differ, 0u) << Describe("E6y", r);
  EXPECT_NE(r.period.removed[kPatternLoop], 0u) << Describe("E6y", r);
  EXPECT_LT(r.ComparedShare(), 0.05) << Describe("E6y", r);
  EXPECT_LT(r.ComparedShare(), kComparedFloor);
}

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
  ExpectCompared(r);
}

}  // namespace
}  // namespace music_oracle
