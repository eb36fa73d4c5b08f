// magtool check against the magazine's own module loader on the emulated
// PC: every module check refuses, the loader refuses or stops on, as check
// predicted; every module check passes, the loader loads whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "issue/check.h"
#include "unit/magtool/issue_folders.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "platform/host/machine.h"
#include "unit/magtool/tool_run.h"

using namespace magtool;
using namespace issue_folders;
namespace fs = std::filesystem;

namespace {

struct Loaded {
  int exitCode;    // 100: the run-time error of a short read
  int loadError;   // LoadError when the load came back
};

Loaded LoadOnThePc(const fs::path& dir) {
  host::MachineConfig config;
  config.directory = dir.string();
  host::Machine machine(config);
  int loadError = -1;
  int code = machine.Run([&] {
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("Data.001", false);
    loadError = LoadError;
  });
  return {code, loadError};
}

std::string Bytes(const test_support::ModuleBuilder& m) {
  std::vector<uint8_t> b = m.Build();
  return std::string(b.begin(), b.end());
}

}  // namespace

TEST(ModuleRules, CheckRefusesExactlyWhatTheLoaderCannotLoadWhole) {
  using test_support::ModuleBuilder;
  struct Case {
    const char* name;
    std::function<void(ModuleBuilder&)> make;
    const char* checkSays;  // "" when check passes the tune
    Loaded loader;
  } cases[] = {
      // 65535 words are 131070 bytes; taken modulo 65536 they would be 65534.
      {"sample_of_131070_bytes_holding_65534",
       [](ModuleBuilder& m) {
         m.samples[0].lengthWords = 65535;
         m.truncateTo = 1084 + 1024 + 65534;
       },
       "the magazine stops with error 100", {100, -1}},
      {"pattern_data_cut_short", [](ModuleBuilder& m) { m.truncateTo = 1084 + 512; },
       "the magazine stops with error 100", {100, -1}},
      {"order_above_127",
       [](ModuleBuilder& m) {
         m.songLength = 2;
         m.orders[1] = 128;
       },
       "order 1 names pattern 128", {0, 2}},
      {"order_above_127_beyond_the_song", [](ModuleBuilder& m) { m.orders[127] = 255; }, "order 127 names pattern 255",
       {0, 2}},
      {"twelve_channels",
       [](ModuleBuilder& m) {
         m.signature = "12CH";
         m.channels = 12;
       },
       "a 12-channel module", {0, 1}},
      {"shorter_than_the_header", [](ModuleBuilder& m) { m.truncateTo = 1000; }, "shorter than a module's 1084-byte header",
       {0, 2}},
      // Those the loader takes whole.
      {"sample_of_131070_bytes_whole", [](ModuleBuilder& m) { m.samples[0].lengthWords = 65535; }, "", {0, 0}},
      {"eight_channels_128_patterns",
       [](ModuleBuilder& m) {
         m.signature = "8CHN";
         m.channels = 8;
         m.songLength = 128;
         for (int i = 0; i < 128; ++i) m.orders[i] = static_cast<uint8_t>(i);
       },
       "", {0, 0}},
  };
  const fs::path root = ScratchDir("module_rules");
  for (const Case& c : cases) {
    const fs::path dir = root / c.name;
    WriteGoodIssue(dir);
    ModuleBuilder module;
    module.title = c.name;
    c.make(module);
    Write(dir / "Data.001", Bytes(module));

    const CheckResult check = CheckDataFiles(dir.string(), false);
    std::string refusals;
    for (const Problem& p : check.problems) {
      if (!p.warning && p.where.file == (dir / "Data.001").string()) refusals += p.message + "\n";
    }
    if (*c.checkSays) {
      EXPECT_NE(refusals.find(c.checkSays), std::string::npos) << c.name << ":\n" << refusals;
      // Named by how the magazine uses it.
      EXPECT_NE(refusals.find("the start-up tune (data.001) and tune F1"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(refusals, "") << c.name;
    }
    const Loaded loaded = LoadOnThePc(dir);
    EXPECT_EQ(loaded.exitCode, c.loader.exitCode) << c.name;
    if (c.loader.exitCode == 0) {
      EXPECT_EQ(loaded.loadError, c.loader.loadError) << c.name;
    }
  }
}

// publish refuses what check refuses: a tune the magazine cannot play is
// never published.
TEST(ModuleRules, PublishRefusesAShortSample) {
  const fs::path root = ScratchDir("module_rules_publish");
  const fs::path dir = root / "issue";
  WriteGoodIssue(dir);
  test_support::ModuleBuilder module;
  module.samples[0].lengthWords = 65535;
  module.truncateTo = 1084 + 1024 + 65534;
  Write(dir / "Data.002", Bytes(module));
  const std::string tool = InstallationWithDosPart(root / "installed").string();
  ToolResult r = RunTool(tool, "publish " + dir.string() + " " + (root / "out").string());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Data.002: error: tune F2: "), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(root / "out"));
}
