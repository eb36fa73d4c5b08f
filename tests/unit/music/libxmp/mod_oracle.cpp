// mod_oracle DIR [SECONDS]: compares our player with libxmp on every module
// (*.mod, any case) in DIR, tick by tick over its first SECONDS (60), and
// prints the agreement of periods and volumes and what each skip rule
// removed. Exit code 1 when a module has differences no rule explains or
// cannot be compared (not a module, refused by either player), 2 on bad use.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "real_modules.h"
#include "xmp_oracle.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: mod_oracle DIR [SECONDS]\n";
    return 2;
  }
  double seconds = argc == 3 ? std::atof(argv[2]) : 60.0;
  if (seconds <= 0) {
    std::cerr << "mod_oracle: SECONDS must be a positive number\n";
    return 2;
  }
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    if (entry.is_regular_file() && ext == ".mod") files.push_back(entry.path());
  }
  if (error) {
    std::cerr << "mod_oracle: cannot read " << argv[1] << ": " << error.message() << "\n";
    return 2;
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::cerr << "mod_oracle: no .mod files in " << argv[1] << "\n";
    return 2;
  }
  music_oracle::Tally period, volume;
  int failing = 0;
  for (const auto& path : files) {
    std::vector<uint8_t> bytes;
    if (!music_test::ReadWholeFile(path.string(), bytes)) {
      std::cerr << "mod_oracle: cannot read " << path.string() << "\n";
      failing++;
      continue;
    }
    music_oracle::OracleResult r = music_oracle::CompareWithLibxmp(bytes, seconds);
    std::cout << music_oracle::Describe(path.filename().string(), r);
    if (!r.error.empty()) {
      failing++;
      continue;
    }
    if (r.period.differ != 0 || r.volume.differ != 0) failing++;
    for (auto [sum, part] : {std::pair{&period, &r.period}, std::pair{&volume, &r.volume}}) {
      sum->agree += part->agree;
      sum->differ += part->differ;
      for (int i = 0; i < music_oracle::kRuleCount; i++) sum->removed[i] += part->removed[i];
    }
  }
  music_oracle::OracleResult all;
  all.period = period;
  all.volume = volume;
  std::cout << music_oracle::Describe("all " + std::to_string(files.size()) + " modules", all);
  return failing == 0 ? 0 : 1;
}
