// One virtual hour of the soak on the bundled issue and on the extreme
// issue, with the checks of tests/e2e/soak live all the way; prints what was
// checked, what the input did and every failure, and exits non-zero on one.
//
//   bench_soak [--minutes N] [--seed S] [--issue bundled|extreme|both]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/soak/extreme_issue.h"
#include "e2e/soak/soak_run.h"

namespace {

bool RunOne(const char* name, std::vector<host::HostFile> issue, double minutes, uint64_t seed) {
  soak::SoakOptions options;
  options.issue = std::move(issue);
  options.seed = seed;
  options.inputSeconds = minutes * 60;
  auto start = std::chrono::steady_clock::now();
  soak::SoakReport report = soak::RunSoak(options);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("== %s issue, seed %llu: %.1f s of host time for %.1f virtual seconds (%.0f times real time)\n%s",
              name, (unsigned long long)seed, seconds, report.virtualSeconds, report.virtualSeconds / seconds,
              soak::Describe(report).c_str());
  std::fflush(stdout);
  return report.passed();
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 60;
  uint64_t seed = 1;
  std::string which = "both";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--minutes" && i + 1 < argc) {
      minutes = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--issue" && i + 1 < argc) {
      which = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_soak [--minutes N] [--seed S] [--issue bundled|extreme|both]\n");
      return 2;
    }
  }
  bool passed = true;
  if (which == "bundled" || which == "both") passed &= RunOne("bundled", soak::BundledIssue(), minutes, seed);
  if (which == "extreme" || which == "both") passed &= RunOne("extreme", soak::ExtremeIssue(seed), minutes, seed);
  return passed ? 0 : 1;
}
