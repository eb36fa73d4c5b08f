// magtool publish DIR OUT: an issue made ready for readers, as a folder for
// DOS (the DOS executable beside the five files) and as a static web page.
//
// The DOS executable and the web page are found relative to magtool's own
// executable: beside it in a build folder (dos/, web/), or in
// PREFIX/share/diskmag/ when magtool is installed in PREFIX/bin. Everything
// is written into a fresh folder beside OUT that is renamed to OUT at the
// end, so a failure never leaves half a publication behind (issue/publish.h).
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "issue/publish.h"

namespace magtool {
namespace {

namespace fs = std::filesystem;

const char kPublishHelp[] =
    "usage: magtool publish DIR OUT\n"
    "\n"
    "Makes the issue in DIR ready for readers, in the new folder OUT:\n"
    "  OUT/dos/  the DOS executable DISKMAG.EXE beside the issue's five files\n"
    "            Data.000 to Data.004, ready to copy to a disk or to mount in DOSBox\n"
    "  OUT/web/  the web page (index.html, its script and WebAssembly) with the\n"
    "            issue's five files in OUT/web/issue/, the page's default issue,\n"
    "            and its text edition OUT/web/text.html; the page's title and\n"
    "            description and the tags of link previews from issue.txt's\n"
    "            section '=== issue', OUT/web/preview.png (the contents menu as\n"
    "            a headless run draws it) and OUT/web/favicon.png (from the\n"
    "            frame picture); ready for any static web host\n"
    "\n"
    "DIR holds either an issue's sources (issue.txt, frame.png and its scores\n"
    "in tunes/, as `magtool new` writes them), which are built first as\n"
    "`magtool preview` builds them, or its five data files Data.000 to\n"
    "Data.004 (names in any case). Sources are built even when data files lie\n"
    "beside them, which are then not used, as `magtool check` decides; when\n"
    "several files answer to one name, the check names the one shipped.\n"
    "The issue must pass `magtool check`, otherwise nothing is written. OUT must\n"
    "not exist yet, or be an empty folder (not a link); it is made with the\n"
    "permissions the umask gives (0755 under the usual umask 022).\n"
    "\n"
    "The DOS executable and the web page come with magtool: in a build folder\n"
    "they are dos/DISKMAG.EXE and web/ beside magtool, in an installation\n"
    "PREFIX/share/diskmag/dos/ and PREFIX/share/diskmag/web/. A part that is not\n"
    "there is named and left out.\n"
    "\n"
    "Exit codes: 0 both parts written; 3 one part written, the other is not in\n"
    "this installation; 1 nothing written (the issue fails to build or to pass\n"
    "the check, neither part is installed, or a file cannot be written);\n"
    "2 wrong arguments.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "magtool publish: %s\n", message.c_str());
  return 1;
}

// Problems with a folder's path written as the author wrote it ("" for the
// folder the sources were built in, a temporary one inside the
// publication): the author knows the files by their own names.
Problems InAuthorsWords(Problems problems, const std::string& folder, const std::string& shown) {
  const std::string prefix = folder + "/", by = shown.empty() ? "" : shown + "/";
  auto rename = [&](std::string& text) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + by.size())) {
      text.replace(at, prefix.size(), by);
    }
  };
  for (Problem& p : problems) rename(p.where.file), rename(p.message);
  return problems;
}

// The folder holding the running magtool.
fs::path OwnFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

}  // namespace

int RunPublishCommand(Args args) {
  if (WantsHelp(args)) return std::printf("%s", kPublishHelp), 0;
  if (args.size() != 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-') {
    return UsageError("magtool publish", args, {}, kPublishHelp);
  }
  std::error_code ec;
  const fs::path dir = fs::absolute(args[0], ec);
  fs::path out = fs::absolute(args[1], ec).lexically_normal();
  if (!out.has_filename()) out = out.parent_path();  // OUT given with a trailing slash

  const PublishResult r = PublishIssue(dir, out, OwnFolder());
  switch (r.failure) {
    case PublishFailure::kNoIssueFolder:
      return Fail(args[0] + ": no such issue folder");
    case PublishFailure::kOutNotEmpty:
      return Fail(args[1] + " already exists and is not an empty folder; name a new one");
    case PublishFailure::kOutIsLink:
      return Fail(args[1] + " is a link; publish writes only a folder of its own, never through a link");
    case PublishFailure::kNoParts:
      return Fail("this installation has neither the DOS executable nor the web page (looked in share/diskmag/ "
                  "beside magtool's folder and in dos/ and web/ beside magtool); nothing written");
    case PublishFailure::kCannotStart:
      return Fail(r.error);
    default:
      break;
  }
  if (r.fromSources) {
    std::printf("magtool publish: building the issue from its sources in %s\n", args[0].c_str());
    if (r.unusedDataFiles) {
      std::printf("magtool publish: the data files beside the sources in %s are not used\n", args[0].c_str());
    }
    PrintProblems(InAuthorsWords(InAuthorsWords(r.build.problems, r.builtDir, ""), dir.string(), args[0]));
  }
  if (r.failure == PublishFailure::kDoesNotBuild) return Fail("the sources in " + args[0] + " do not build; nothing written");
  if (r.checked) {
    CheckResult shown = r.check;
    // A folder of data files is named as the author typed it, as check names it.
    std::string typed = args[0];
    while (typed.size() > 1 && typed.back() == '/') typed.pop_back();
    shown.problems = InAuthorsWords(shown.problems, r.checkedDir, r.fromSources ? "" : typed);
    PrintCheckResult(shown, typed);
  }
  switch (r.failure) {
    case PublishFailure::kFailsCheck:
      return Fail(args[0] + " does not pass `magtool check` (problems above); nothing written");
    case PublishFailure::kCannotWrite:
      return Fail(r.error);
    case PublishFailure::kCannotFinish:
      return Fail(args[1] + ": " + r.error);
    default:
      break;
  }

  const PublishParts& parts = r.parts;
  if (!parts.dosExecutable.empty()) {
    std::printf("magtool publish: %s/dos: DISKMAG.EXE and the issue for DOS\n", args[1].c_str());
  }
  if (!parts.webPage.empty()) std::printf("magtool publish: %s/web: the issue as a web page\n", args[1].c_str());
  if (!r.shareWarning.empty()) {
    std::fprintf(stderr, "magtool publish: warning: %s/web/preview.png not made, so link previews show no picture: %s\n",
                 args[1].c_str(), r.shareWarning.c_str());
  }
  if (parts.dosExecutable.empty()) {
    std::fprintf(stderr,
                 "magtool publish: the DOS executable is not part of this installation (no dos/%s beside magtool "
                 "or in share/diskmag/); %s/dos not written\n",
                 kDosExecutable, args[1].c_str());
  }
  if (parts.webPage.empty()) {
    std::fprintf(stderr,
                 "magtool publish: the web page is not part of this installation (no web/index.html beside magtool "
                 "or in share/diskmag/); %s/web not written\n",
                 args[1].c_str());
  }
  return parts.dosExecutable.empty() || parts.webPage.empty() ? 3 : 0;
}

}  // namespace magtool
