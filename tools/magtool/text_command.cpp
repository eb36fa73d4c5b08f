// magtool text pack|unpack: the article file and its UTF-8 source.
#include <cstdio>
#include <string>

#include "article_text.h"
#include "commands.h"
#include "file_io.h"
#include "issue/build.h"
#include "text_edition.h"

namespace magtool {
namespace {

const char kTextHelp[] =
    "usage: magtool text pack SOURCE -o Data.000\n"
    "       magtool text unpack Data.000 -o SOURCE\n"
    "       magtool text html ISSUE OUT.html\n"
    "\n"
    "pack    turns an issue's UTF-8 source (the menu, then its articles) into\n"
    "        the article file, refusing with file and line anything the\n"
    "        magazine would show wrongly; nothing is written then.\n"
    "unpack  turns an article file back into the source; pack gives back the\n"
    "        same bytes. Problems of the file are reported as warnings.\n"
    "html    writes the issue's text edition: one HTML page with the contents\n"
    "        as links and every article as text (ISSUE: a folder with Data.000\n"
    "        or issue.txt, or the article file itself).\n"
    "\n"
    "The source format is described in docs/issue-format.md.\n";

// Input and output named by "IN -o OUT".
bool InOut(Args args, std::string& in, std::string& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
      in = args[i];
    } else {
      return false;
    }
  }
  return !in.empty() && !out.empty();
}

int Pack(Args args) {
  std::string in, out;
  if (WantsHelp(args)) return std::printf("%s", kTextHelp), 0;
  if (!InOut(args, in, out)) return UsageError("magtool text pack", args, {"-o"}, kTextHelp);
  const Problems problems = PackArticleSource(in, out);
  PrintProblems(problems);
  return HasErrors(problems) ? 1 : 0;
}

int Unpack(Args args) {
  std::string in, out;
  if (WantsHelp(args)) return std::printf("%s", kTextHelp), 0;
  if (!InOut(args, in, out)) return UsageError("magtool text unpack", args, {"-o"}, kTextHelp);
  const Problems problems = UnpackArticleFile(in, out);
  PrintProblems(problems);
  return HasErrors(problems) ? 1 : 0;
}

}  // namespace

int RunTextCommand(Args args) {
  if (args.empty()) return std::fprintf(stderr, "%s", kTextHelp), 2;
  if (args[0] == "pack") return Pack(args.subspan(1));
  if (args[0] == "unpack") return Unpack(args.subspan(1));
  if (args[0] == "html") return RunTextHtml(args.subspan(1));
  if (WantsHelp(args)) return std::printf("%s", kTextHelp), 0;
  std::fprintf(stderr, "magtool text: unknown command '%s'\n%s", args[0].c_str(), kTextHelp);
  return 2;
}

}  // namespace magtool
