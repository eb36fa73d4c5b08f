// The "mod" command group of magtool: "info" lists a module as the magazine
// reads it, "compose" turns a score into a module.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "file_io.h"
#include "issue/build.h"
#include "mod_file.h"

namespace magtool {
namespace {

const char kModHelp[] =
    "usage: magtool mod info FILE\n"
    "       magtool mod compose SCORE -o FILE.mod\n"
    "\n"
    "  info     lists a MOD module as the magazine reads it: title, signature,\n"
    "           channels, samples, order table, playing time and every pattern\n"
    "           in tracker notation (note, sample, effect: \"C-2 01 A0F\").\n"
    "  compose  builds a module of 4, 6 or 8 channels from a score: instruments\n"
    "           synthesized from waveforms, phrases, patterns and an order list\n"
    "           (tools/magtool/SCORE-LANGUAGE.md describes the language).\n"
    "\n"
    "Run \"magtool mod COMMAND --help\" for the details of one command.\n";

const char kInfoHelp[] =
    "usage: magtool mod info FILE\n"
    "\n"
    "Lists the module FILE as the magazine's loader reads it: a file without\n"
    "one of the signatures M.K., M!K!, 6CHN or 8CHN is read as a 4-channel\n"
    "module with 15 samples. Also tells how long the song plays at the\n"
    "magazine's timer rate before it repeats. Exit code 0, or 1 when the file\n"
    "cannot be read or is not a module the magazine can load.\n";

const char kComposeHelp[] =
    "usage: magtool mod compose SCORE -o FILE.mod\n"
    "\n"
    "Compiles the score SCORE into the module FILE.mod. Every mistake in the\n"
    "score is reported as SCORE:LINE: message, and then nothing is written.\n"
    "The same score always gives the same file.\n";

int Info(Args args) {
  if (WantsHelp(args)) {
    std::fputs(kInfoHelp, stdout);
    return 0;
  }
  if (args.size() != 1) {
    std::fputs(kInfoHelp, stderr);
    return 2;
  }
  const char* path = args[0].c_str();
  std::string contents, error;
  if (!ReadWholeFile(path, contents, error, kLargestModuleBytes)) {
    std::fprintf(stderr, "magtool mod info: cannot read %s\n", error.c_str());
    return 1;
  }
  const std::optional<ModModule> m = ReadMod(std::vector<uint8_t>(contents.begin(), contents.end()), error);
  if (!m) {
    std::fprintf(stderr, "magtool mod info: %s: %s\n", path, error.c_str());
    return 1;
  }
  std::fputs(FormatModInfo(*m).c_str(), stdout);
  return 0;
}

int Compose(Args args) {
  if (WantsHelp(args)) {
    std::fputs(kComposeHelp, stdout);
    return 0;
  }
  std::string score, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i].empty() || args[i][0] == '-' || !score.empty()) {
      return UsageError("magtool mod compose", args, {"-o"}, kComposeHelp);
    } else {
      score = args[i];
    }
  }
  if (score.empty() || output.empty()) {
    std::fputs(kComposeHelp, stderr);
    return 2;
  }
  const Problems problems = ComposeScoreFile(score, output);
  PrintProblems(problems);
  return problems.empty() ? 0 : 1;
}

}  // namespace

int RunModCommand(Args args) {
  if (!args.empty() && args[0] == "info") return Info(args.subspan(1));
  if (!args.empty() && args[0] == "compose") return Compose(args.subspan(1));
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::fputs(kModHelp, stdout);
    return 0;
  }
  std::fputs(kModHelp, stderr);
  return 2;
}

}  // namespace magtool
