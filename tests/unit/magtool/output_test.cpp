// What magtool says, exactly: standard output, standard error and the exit
// code of check, publish, preview and the packing commands for a table of
// folders, good and broken in each way an author meets. Paths in the output
// are written DIR for the case's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "issue_folders.h"
#include "support/article_file.h"
#include "tool_run.h"

using namespace issue_folders;

namespace {

namespace fs = std::filesystem;

// Makes the template issue with "magtool new", whose issue.txt, frame.png and tunes the cases then
// alter. A failed ASSERT returns from this helper only, so the case goes on and its comparisons
// fail as well.
void NewIssue(const fs::path& dir) { ASSERT_EQ(RunMagtool("new " + dir.string()).exitCode, 0); }

// Write replaces the whole file, so the old text is read first and written back in front of the
// new. Earlier lines keep their numbers, and the old text has to end in a line break for the
// addition to start a line of its own.
void Append(const fs::path& file, const std::string& text) {
  std::string old = ReadAll(file);
  Write(file, old + text);
}

// Replaces every occurrence in its own copy of the text. The search goes on behind the inserted
// text, so a replacement that contains from is not replaced again. from must not be empty: an
// empty string is found at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The output with the case's folder written DIR and publish's stage folder
// (a random name beside OUT) written .out.publish-XXXXXX.
std::string Normalised(const std::string& output, const fs::path& dir) {
  // The folder is replaced as plain text, since a path may hold characters such as '.' that mean
  // something in a regular expression. Only the six random characters need the pattern, which is
  // compiled once and kept for all cases.
  static const std::regex kStage(R"(\.out\.publish-[A-Za-z0-9]{6})");
  return std::regex_replace(Replaced(output, dir.string(), "DIR"), kStage, ".out.publish-XXXXXX");
}

// Which magtool runs: the build's, or a copy installed in the case's folder
// with a stand-in DOS executable beside it, or with nothing beside it.
enum class Tool { kBuilt, kWithDosPart, kAlone };

// A good issue's sources with one thing broken, or data files.
struct Case {
  // Names the scratch folder and the file that catches standard error, and labels failures. It
  // must be unique in the table, or two cases would share a folder.
  const char* name;
  // Writes the case into DIR and returns magtool's arguments.
  std::function<std::string(const fs::path& dir)> setUp;
  // The chosen tool is put in place before setUp runs, so setUp may add files to the installation.
  Tool tool;
  // In this table 0 is success, 1 a refusal or failure, and 3 a publish that wrote the DOS part
  // but not the web page.
  int exitCode;
  // The whole of standard output after Normalised, not an excerpt: an extra line fails the case as
  // much as an absent one.
  const char* out;
  // The whole of standard error, in order. Warnings appear here even where the exit code is 0.
  const char* err;
};

// An article line longer than a page takes.
void LongArticleLine(const fs::path& dir) {
  NewIssue(dir / "issue");
  Append(dir / "issue" / "issue.txt", std::string(50, 'x') + "\n");
}

void BrokenScore(const fs::path& dir) {
  NewIssue(dir / "issue");
  Append(dir / "issue" / "tunes" / "data001.score", "tempo fast\n");
}

// Gives each of the five data files its own fault and writes no sources, so the files themselves
// are checked. Four faults are errors and the one in Data.004 is a warning, which is why the
// summary counts 4 problems.
void BrokenDataFiles(const fs::path& dir) {
  fs::create_directories(dir / "issue");
  Write(dir / "issue" / "Data.000", BadArticleFile());
  std::string halting = Module("M.K.", 4);
  // Pattern data start at byte 1084 with four bytes to a cell. The low half of byte 2 is the
  // effect and byte 3 its parameter, so 0x0F here with a zero behind it is a speed command of 0.
  halting[1084 + 2] = 0x0F;  // row 0, channel 0: speed 0
  Write(dir / "issue" / "Data.001", halting);
  // One pattern of 64 rows, 6 channels and 4 bytes a cell is 1536 bytes; with the 1084 before it
  // the module needs 2620. Cutting 100 leaves the 2520 that the message names.
  std::string shortModule = Module("6CHN", 6);
  Write(dir / "issue" / "Data.002", shortModule.substr(0, shortModule.size() - 100));
  // The signature alone makes this a 12-channel module; the 4 is only the channel count given to
  // the builder.
  Write(dir / "issue" / "Data.003", Module("12CH", 4));
  // One byte more than the picture's 17920, which is enough for a warning and not an error.
  Write(dir / "issue" / "Data.004", std::string(17921, '\0'));
}

// The path goes into the argument string without quotes, so the scratch folder's path must not
// contain spaces.
std::string Issue(const fs::path& dir) { return (dir / "issue").string(); }

// Each entry gives the name, the set-up, the tool, the exit code, standard output and standard
// error, in that order. Several messages recur in more than one entry, because check, publish and
// the packing commands report the same fault; a reworded message has to be changed in each of
// them.
const Case kCases[] = {
    {"check_good_sources", [](const fs::path& dir) {
       // The baseline: an untouched template must build and pass with nothing on standard error.
       // The failing cases below start from the same template, so a template that stops passing
       // shows here first.
       NewIssue(dir / "issue");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 0,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n"
     "magtool check: DIR/issue/build is a complete issue\n",
     ""},
    {"check_text_problem", [](const fs::path& dir) {
       // The closing count names the file that was not written by its path in the build folder.
       // Publish names the same file as plain Data.000, and "text pack" by the path given with -o.
       LongArticleLine(dir);
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n",
     "DIR/issue/issue.txt:53: error: article line has 50 characters; the most is 38: page turns draw only 38, and on a right-hand page the rest runs off the screen\n"
     "magtool: 1 problem; DIR/issue/build/Data.000 not written\n"
     "magtool check: the sources in DIR/issue do not build (problems above)\n"},
    {"check_score_problem", [](const fs::path& dir) {
       // A score error has no "1 problem" line of its own, unlike a text error: the compiler's
       // line is followed directly by check's summary.
       BrokenScore(dir);
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n",
     "DIR/issue/tunes/data001.score:54: unknown statement 'tempo' (expected title, channels, instrument, phrase, pattern or order)\n"
     "magtool check: the sources in DIR/issue do not build (problems above)\n"},
    {"check_second_score_problem", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       Write(dir / "issue" / "tunes" / "data002.score", "channels 5\n");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n",
     "DIR/issue/tunes/data002.score:1: channels must be 4, 6 or 8\n"
     "magtool check: the sources in DIR/issue do not build (problems above)\n"},
    {"check_frame_source_problem", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       // The file exists but is no PNG, so the reason in brackets comes from reading its contents.
       // The case with the file removed gets the system's reason in the same place.
       Write(dir / "issue" / "frame.png", "not a picture");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n",
     "magtool: DIR/issue/frame.png: not a readable PNG (Not a PNG file)\n"
     "magtool check: the sources in DIR/issue do not build (problems above)\n"},
    {"check_missing_sources", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       // Two sources are removed to show that the build does not stop at the first failure: the
       // score and the picture are both reported in one run.
       fs::remove(dir / "issue" / "frame.png");
       fs::remove(dir / "issue" / "tunes" / "data001.score");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n",
     "magtool mod compose: cannot read DIR/issue/tunes/data001.score: No such file or directory\n"
     "magtool: DIR/issue/frame.png: not a readable PNG (No such file or directory)\n"
     "magtool check: the sources in DIR/issue do not build (problems above)\n"},
    {"check_data_file_problems", [](const fs::path& dir) {
       // Standard output stays empty because there are no sources to build. The 21 empty lines in
       // the menu warning are the 22 places of a page pair less the one menu line. The warning for
       // Data.004 comes before the errors of the other files, and the comparison holds that order.
       BrokenDataFiles(dir);
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/Data.004: warning: the 1 byte after the picture's 17920 is never used\n"
     "DIR/issue/Data.000 menu line 1: error: menu line has 45 characters; the magazine keeps only 40\n"
     "DIR/issue/Data.000 menu line 1: warning: Down takes the selection bar past the menu's last line onto 21 empty lines of the last page pair (from page 1, line 2), where Enter opens an empty article: fill the pair up to its line 22 with '!' lines (a menu of 22 lines or more turns on to a further pair: with a heading, which takes two places, 21 lines fill it)\n"
     "DIR/issue/Data.001: error: the start-up tune (data.001) and tune F1: a speed command of 0 stops the tune for good\n"
     "DIR/issue/Data.002: error: tune F2: 2520 bytes where its 1 pattern and samples need 2620; the magazine stops with error 100 (short read)\n"
     "DIR/issue/Data.003: error: tune F3: a 12-channel module; the magazine plays only 4, 6 or 8 channels\n"
     "magtool check: 4 problems in DIR/issue\n"},
    {"check_missing_and_ambiguous", [](const fs::path& dir) {
       fs::create_directories(dir / "issue");
       WriteGoodTunesAndFrame(dir / "issue");
       fs::remove(dir / "issue" / "Data.004");
       Write(dir / "issue" / "Data.000", GoodArticleFile());
       // Needs a file system that tells upper and lower case apart; otherwise this would overwrite
       // the good Data.000. The bad file's 45-character line is not reported, which shows that the
       // exact spelling was the one read.
       Write(dir / "issue" / "DATA.000", BadArticleFile());
       // A 6-channel tune under the lower-case name gives the start-up tune and F1 different
       // files. That is a warning, so the absent Data.004 remains the only counted problem.
       Write(dir / "issue" / "data.001", Module("6CHN", 6));
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/Data.000: warning: also DATA.000 in the folder, the same name to DOS; Data.000 is the one used (the exact spelling first, then byte order, as the magazine picks it)\n"
     "DIR/issue/Data.001: warning: also data.001 in the folder, the same name to DOS; Data.001 is the one used (the exact spelling first, then byte order, as the magazine picks it)\n"
     "DIR/issue/data.001: warning: the magazine opens this file for the start-up tune (as data.001) and Data.001 for tune F1; a published issue plays Data.001 for both\n"
     "DIR/issue/Data.004: error: missing: the frame picture (the magazine stops with error 2)\n"
     "magtool check: 1 problem in DIR/issue\n"},
    {"check_stale_beside_sources", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       // The bad article file would fail a check if it were read. Exit code 0 therefore shows that
       // the sources win over data files lying beside them.
       Write(dir / "issue" / "Data.000", BadArticleFile());
       WriteGoodTunesAndFrame(dir / "issue");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 0,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n"
     "magtool check: the data files beside the sources in DIR/issue are not used; what the sources build is checked, as publish ships it\n"
     "magtool check: DIR/issue/build is a complete issue\n",
     ""},
    {"check_missing_folder", [](const fs::path& dir) { return "check " + Issue(dir); }, Tool::kBuilt, 1,
     "",
     "magtool check: cannot read the folder DIR/issue: No such file or directory\n"},
    {"publish_sources", [](const fs::path& dir) {
       // The installation has the DOS executable but no web page, so one part is written and the
       // other reported on standard error. That is exit code 3, not 1.
       NewIssue(dir / "issue");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 3,
     "magtool publish: building the issue from its sources in DIR/issue\n"
     "magtool check: DIR/issue is a complete issue\n"
     "magtool publish: DIR/out/dos: DISKMAG.EXE and the issue for DOS\n",
     "magtool publish: the web page is not part of this installation (no web/index.html beside magtool or in share/diskmag/); DIR/out/web not written\n"},
    {"publish_data_files", [](const fs::path& dir) {
       fs::create_directories(dir / "issue");
       // The lower-case name is accepted for the article file without a warning, as no second
       // spelling is present. No line about building appears, because the folder holds data files
       // only.
       Write(dir / "issue" / "data.000", GoodArticleFile());
       WriteGoodTunesAndFrame(dir / "issue");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 3,
     "magtool check: DIR/issue is a complete issue\n"
     "magtool publish: DIR/out/dos: DISKMAG.EXE and the issue for DOS\n",
     "magtool publish: the web page is not part of this installation (no web/index.html beside magtool or in share/diskmag/); DIR/out/web not written\n"},
    {"publish_stale_beside_sources", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       // The same folder as in check_stale_beside_sources, with publish's own wording: what is
       // built from the sources passes the check and is shipped, although the Data.000 beside them
       // is bad.
       Write(dir / "issue" / "Data.000", BadArticleFile());
       WriteGoodTunesAndFrame(dir / "issue");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 3,
     "magtool publish: building the issue from its sources in DIR/issue\n"
     "magtool publish: the data files beside the sources in DIR/issue are not used\n"
     "magtool check: DIR/issue is a complete issue\n"
     "magtool publish: DIR/out/dos: DISKMAG.EXE and the issue for DOS\n",
     "magtool publish: the web page is not part of this installation (no web/index.html beside magtool or in share/diskmag/); DIR/out/web not written\n"},
    {"publish_both_parts", [](const fs::path& dir) {
       // A stand-in page beside the installed copy: publish writes the web part too.
       fs::create_directories(dir / "installed" / "bin" / "web");
       // The installation already stands in the case's folder when setUp runs, so the page can be
       // added next to the copied magtool. With both parts written the exit code is 0, and the
       // picture that could not be made is only a warning.
       Write(dir / "installed" / "bin" / "web" / "index.html", "<!doctype html><title>stand-in</title>\n");
       NewIssue(dir / "issue");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 0,
     "magtool publish: building the issue from its sources in DIR/issue\n"
     "magtool check: DIR/issue is a complete issue\n"
     "magtool publish: DIR/out/dos: DISKMAG.EXE and the issue for DOS\n"
     "magtool publish: DIR/out/web: the issue as a web page\n",
     // No diskmag beside this copy of magtool nor on PATH: no picture of the contents.
     "magtool publish: warning: DIR/out/web/preview.png not made, so link previews show no picture: cannot start "
     "diskmag: No such file or directory (diskmag is looked for beside magtool, then on PATH)\n"},
    {"publish_sources_that_do_not_build", [](const fs::path& dir) {
       // The build fails before the check, so there is no check line on standard output, and the
       // exit code is 1 because no part was written.
       LongArticleLine(dir);
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 1,
     "magtool publish: building the issue from its sources in DIR/issue\n",
     "DIR/issue/issue.txt:53: error: article line has 50 characters; the most is 38: page turns draw only 38, and on a right-hand page the rest runs off the screen\n"
     "magtool: 1 problem; Data.000 not written\n"
     "magtool publish: the sources in DIR/issue do not build; nothing written\n"},
    {"publish_data_files_that_fail_the_check", [](const fs::path& dir) {
       // Publish gives the same lines as check for this folder and adds its own refusal at the
       // end, so the two entries have to be changed together.
       BrokenDataFiles(dir);
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 1,
     "",
     "DIR/issue/Data.004: warning: the 1 byte after the picture's 17920 is never used\n"
     "DIR/issue/Data.000 menu line 1: error: menu line has 45 characters; the magazine keeps only 40\n"
     "DIR/issue/Data.000 menu line 1: warning: Down takes the selection bar past the menu's last line onto 21 empty lines of the last page pair (from page 1, line 2), where Enter opens an empty article: fill the pair up to its line 22 with '!' lines (a menu of 22 lines or more turns on to a further pair: with a heading, which takes two places, 21 lines fill it)\n"
     "DIR/issue/Data.001: error: the start-up tune (data.001) and tune F1: a speed command of 0 stops the tune for good\n"
     "DIR/issue/Data.002: error: tune F2: 2520 bytes where its 1 pattern and samples need 2620; the magazine stops with error 100 (short read)\n"
     "DIR/issue/Data.003: error: tune F3: a 12-channel module; the magazine plays only 4, 6 or 8 channels\n"
     "magtool check: 4 problems in DIR/issue\n"
     "magtool publish: DIR/issue does not pass `magtool check` (problems above); nothing written\n"},
    {"publish_names_a_warning_once_under_the_source", [](const fs::path& dir) {
       // A picture that the break between pages 3 and 4 of the first article cuts.
       NewIssue(dir / "issue");
       const fs::path text = dir / "issue" / "issue.txt";
       Write(text, Replaced(ReadAll(text), "=== article: How this issue is made\n",
                            std::string(20, '\n') + "██\n██\n=== article: How this issue is made\n"));
       // The warning is expected a single time and under issue.txt, not under the built Data.000,
       // although publish both builds the text and checks the result.
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 3,
     "magtool publish: building the issue from its sources in DIR/issue\n"
     "magtool check: DIR/issue is a complete issue\n"
     "magtool publish: DIR/out/dos: DISKMAG.EXE and the issue for DOS\n",
     "DIR/issue/issue.txt:55: warning: a picture of 2 lines (from line 11 of page 3 to line 1 of page 4) is cut by the "
     "page break; move it down 1 line to start it on page 4\n"
     "magtool publish: the web page is not part of this installation (no web/index.html beside magtool or in share/diskmag/); DIR/out/web not written\n"},
    {"publish_missing_folder", [](const fs::path& dir) {
       // Nothing is set up: the folder is absent, so publish stops before any building or
       // checking.
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 1,
     "",
     "magtool publish: DIR/issue: no such issue folder\n"},
    {"publish_into_a_folder_that_is_not_empty", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       fs::create_directories(dir / "out");
       // One file that publish did not make is enough for a refusal, which comes before the build:
       // standard output stays empty.
       Write(dir / "out" / "notes.txt", "mine");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 1,
     "",
     "magtool publish: DIR/out already exists and is not an empty folder; name a new one\n"},
    {"publish_onto_a_link", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       fs::create_directories(dir / "empty");
       // The link leads to an empty folder, so the rule about folders that are not empty would not
       // stop this; it is refused for being a link.
       fs::create_symlink(dir / "empty", dir / "out");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kWithDosPart, 1,
     "",
     "magtool publish: DIR/out is a link; publish writes only a folder of its own, never through a link\n"},
    {"check_a_linked_build_folder", [](const fs::path& dir) {
       NewIssue(dir / "issue");
       fs::create_directories(dir / "elsewhere");
       // The link takes the name of the folder that check builds into. The line about building is
       // printed before the link is found, so it is still expected on standard output.
       fs::create_symlink(dir / "elsewhere", dir / "issue" / "build");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "magtool check: building the sources in DIR/issue into DIR/issue/build\n",
     "magtool check: the sources in DIR/issue do not build: DIR/issue/build: a link, where a folder of its own is "
     "written; nothing is written through it\n"},
    {"check_names_that_are_not_files_of_the_folder", [](const fs::path& dir) {
       fs::create_directories(dir / "issue");
       Write(dir / "issue" / "Data.000", GoodArticleFile());
       WriteGoodTunesAndFrame(dir / "issue");
       // The good file is removed first because its name has to be free for the folder that
       // replaces it. The same goes for Data.004 and its link.
       fs::remove(dir / "issue" / "Data.001");
       fs::create_directory(dir / "issue" / "Data.001");
       fs::remove(dir / "issue" / "Data.004");
       // The file is longer than the picture's 17920 bytes, yet no warning about unused bytes is
       // expected: the link leads out of the issue folder and its target is not read.
       Write(dir / "secret.txt", std::string(46000, 's'));
       fs::create_symlink(dir / "secret.txt", dir / "issue" / "Data.004");
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/Data.001: error: a folder named Data.001, not a file of the folder; the magazine cannot open it (DOS "
     "error 5) and magtool does not read it\n"
     "DIR/issue/Data.004: error: a link leading out of the folder named Data.004, not a file of the folder; the "
     "magazine cannot open it (DOS error 5) and magtool does not read it\n"
     "magtool check: 2 problems in DIR/issue\n"},
    {"check_an_order_above_127", [](const fs::path& dir) {
       fs::create_directories(dir / "issue");
       Write(dir / "issue" / "Data.000", GoodArticleFile());
       WriteGoodTunesAndFrame(dir / "issue");
       std::string tune = Module("M.K.", 4);
       // The order table starts at byte 952, so this is order 3. Pattern numbers end at 127. The
       // cast is written out because 200 does not fit a signed char; the byte stored is still 200.
       tune[952 + 3] = static_cast<char>(200);
       Write(dir / "issue" / "Data.003", tune);
       return "check " + Issue(dir);
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/Data.003: error: tune F3: order 3 names pattern 200, beyond the 128 a module has; the magazine "
     "refuses the tune (load error 2) and plays nothing\n"
     "magtool check: 1 problem in DIR/issue\n"},
    {"publish_without_either_part", [](const fs::path& dir) {
       // The sources are good, but this copy of magtool has nothing to publish with. It says so
       // before building, hence the empty standard output and exit code 1 where an installation
       // with one part gives 3.
       NewIssue(dir / "issue");
       return "publish " + Issue(dir) + " " + (dir / "out").string();
     }, Tool::kAlone, 1,
     "",
     "magtool publish: this installation has neither the DOS executable nor the web page (looked in share/diskmag/ "
     "beside magtool's folder and in dos/ and web/ beside magtool); nothing written\n"},
    {"preview_sources_that_do_not_build", [](const fs::path& dir) {
       // Unlike check and publish, preview prints no line about building, so the failure on
       // standard error is all it says.
       BrokenScore(dir);
       return "preview " + Issue(dir);
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/tunes/data001.score:54: unknown statement 'tempo' (expected title, channels, instrument, phrase, pattern or order)\n"
     "magtool preview: the issue in DIR/issue does not build (problems above)\n"},
    {"text_pack_problem", [](const fs::path& dir) {
       // Packing the text alone reports the same line as check and publish do, then names the
       // output path in full.
       LongArticleLine(dir);
       return "text pack " + Issue(dir) + "/issue.txt -o " + (dir / "Data.000").string();
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/issue.txt:53: error: article line has 50 characters; the most is 38: page turns draw only 38, and on a right-hand page the rest runs off the screen\n"
     "magtool: 1 problem; DIR/Data.000 not written\n"},
    {"text_pack_typographic_characters", [](const fs::path& dir) {
       std::string fill;  // the page pair's other lines, inactive
       // The heading takes two places and the item one, so 19 inactive lines fill the pair's 22.
       // Without them the warning about the selection bar would be added to the expected errors.
       for (int i = 0; i < 19; ++i) fill += "!\n";
       Write(dir / "issue.txt", "=== menu\n## H\nOne\n" + fill + "=== article: One\n“Wait” — it’s…\n");
       return "text pack " + (dir / "issue.txt").string() + " -o " + (dir / "Data.000").string();
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue.txt:24:1: error: character '“' (U+201C) is not in the magazine's font (code page 437); write '\"' instead\n"
     "DIR/issue.txt:24:6: error: character '”' (U+201D) is not in the magazine's font (code page 437); write '\"' instead\n"
     "DIR/issue.txt:24:8: error: character '—' (U+2014) is not in the magazine's font (code page 437); write '-' instead\n"
     "DIR/issue.txt:24:12: error: character '’' (U+2019) is not in the magazine's font (code page 437); write \"'\" instead\n"
     "DIR/issue.txt:24:14: error: character '…' (U+2026) is not in the magazine's font (code page 437); write '...' instead\n"
     "magtool: 5 problems; DIR/Data.000 not written\n"},
    {"text_unpack_with_warnings", [](const fs::path& dir) {
       Write(dir / "Data.000", BadArticleFile());
       return "text unpack " + (dir / "Data.000").string() + " -o " + (dir / "issue.txt").string();
     }, Tool::kBuilt, 0,
     "",
     "DIR/issue.txt:2:41: warning: menu line has 45 characters; the magazine keeps only 40\n"
     "DIR/issue.txt:2: warning: Down takes the selection bar past the menu's last line onto 21 empty lines of the last page pair (from page 1, line 2), where Enter opens an empty article: fill the pair up to its line 22 with '!' lines (a menu of 22 lines or more turns on to a further pair: with a heading, which takes two places, 21 lines fill it)\n"},
    {"text_unpack_of_a_file_laid_out_otherwise", [](const fs::path& dir) {
       // Packing the unpacked text again would not bring this extra byte back. Unpack refuses such
       // a file instead of writing a source that stands for a different one.
       Write(dir / "Data.000", ArticleFileWithMenuLine("Item") + test_support::ComplementBytes("X"));  // a byte after the end
       return "text unpack " + (dir / "Data.000").string() + " -o " + (dir / "issue.txt").string();
     }, Tool::kBuilt, 1,
     "",
     "magtool: DIR/Data.000 cannot be written as source exactly: it is not laid out as magtool writes article files (first difference at byte 56)\n"},
    {"text_unpack_without_the_menu_end", [](const fs::path& dir) {
       // Without byte 127 the menu has no end, so no bytes are left for articles. The 22 lines in
       // the message are a full page pair, its empty lines included, set against 0 articles.
       Write(dir / "Data.000", test_support::ComplementBytes("Item\r\n"));
       return "text unpack " + (dir / "Data.000").string() + " -o " + (dir / "issue.txt").string();
     }, Tool::kBuilt, 1,
     "",
     "Data.000: warning: no end of the menu (byte 127): the whole file would be read as menu\n"
     "magtool: DIR/Data.000 cannot be written as source exactly: the file holds 0 articles where its menu has 22 lines that take one\n"},
    {"text_unpack_missing_file", [](const fs::path& dir) {
       // No file is written first, so the command must fail on opening its input, with the
       // system's reason after the path.
       return "text unpack " + (dir / "Data.000").string() + " -o " + (dir / "issue.txt").string();
     }, Tool::kBuilt, 1,
     "",
     "magtool: DIR/Data.000: No such file or directory\n"},
    {"mod_compose_problem", [](const fs::path& dir) {
       // The compiler's message alone, without the summary that check and preview add after it.
       BrokenScore(dir);
       return "mod compose " + Issue(dir) + "/tunes/data001.score -o " + (dir / "Data.001").string();
     }, Tool::kBuilt, 1,
     "",
     "DIR/issue/tunes/data001.score:54: unknown statement 'tempo' (expected title, channels, instrument, phrase, pattern or order)\n"},
    {"frame_pack_problem", [](const fs::path& dir) {
       // The same unreadable picture as in check_frame_source_problem, given straight to the
       // packing command, so no line from check follows.
       Write(dir / "frame.png", "not a picture");
       return "frame pack " + (dir / "frame.png").string() + " -o " + (dir / "Data.004").string();
     }, Tool::kBuilt, 1,
     "",
     "magtool: DIR/frame.png: not a readable PNG (Not a PNG file)\n"},
};

}  // namespace

// For each entry this makes a scratch folder, puts the tool in place, lets setUp write its files,
// runs the tool and compares the exit code and both streams. EXPECT is used for these, so one
// failing entry reports all its differences and the later ones still run.
TEST(Output, EachCaseSaysExactlyWhatItSaidBefore) {
  for (const Case& c : kCases) {
    fs::path dir = ScratchDir(std::string("output_") + c.name);
    std::string tool = std::string(DISKMAG_BINARY_DIR) + "/magtool";
    // Must come before setUp, since publish_both_parts adds a page to this installation.
    if (c.tool == Tool::kWithDosPart) tool = InstallationWithDosPart(dir / "installed").string();
    if (c.tool == Tool::kAlone) {
      fs::create_directories(dir / "alone" / "bin");
      // tool still names the build's magtool here and is pointed at the copy only afterwards. The
      // copy gets a folder of its own so that no dos or web folder lies beside it.
      fs::copy_file(tool, dir / "alone" / "bin" / "magtool");
      tool = (dir / "alone" / "bin" / "magtool").string();
    }
    // Has to run before the tool: it writes the case's files as well as returning the arguments.
    std::string args = c.setUp(dir);
    // Standard error is caught beside the case's folder, not in it, so the folder holds only what
    // the case and magtool put there.
    ToolStreams r = RunToolStreams(tool, args, (dir.parent_path() / (std::string(c.name) + ".err")).string());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(Normalised(r.out, dir), c.out) << c.name;
    EXPECT_EQ(Normalised(r.err, dir), c.err) << c.name;
  }
}

// publish names a folder of data files and its files as the author typed
// them, a relative path too, as check does.
TEST(Output, PublishNamesADataFolderAsTheAuthorTypedIt) {
  const fs::path dir = ScratchDir("output_publish_relative");
  WriteGoodIssue(dir / "issue");
  // Overwrites the good picture with one a byte too long. That gives a warning whose file name can
  // be compared, while the issue still passes the check.
  Write(dir / "issue" / "Data.004", std::string(17921, '\0'));
  const std::string tool = InstallationWithDosPart(dir / "installed").string();
  const std::string err = (dir / "err").string();
  for (const char* command : {"check issue", "publish issue out"}) {
    // The redirection takes effect after the cd, so the paths of the tool and of the error file
    // must be absolute. Only "issue" and "out" are meant to be relative.
    ToolResult r = RunCommandLine("cd " + dir.string() + " && " + tool + " " + command + " 2>" + err);
    const std::string said = ReadAll(err);
    // The two commands end differently when all is well: check with 0, publish with 3 because this
    // installation has no web page. Hence the test against 1 only.
    EXPECT_NE(r.exitCode, 1) << command << "\n" << r.output << said;
    // Only the first line is compared, because publish goes on to report the web page it did not
    // write.
    EXPECT_EQ(said.substr(0, said.find('\n')),
              "issue/Data.004: warning: the 1 byte after the picture's 17920 is never used")
        << command;
    EXPECT_NE(r.output.find("magtool check: issue is a complete issue\n"), std::string::npos) << command << "\n"
                                                                                             << r.output;
  }
}

// A word that looks like an option and is none is named, for each command.
TEST(Output, AnUnknownOptionIsNamed) {
  // In every entry but the last, a word starting with a dash is not an option of that command; the
  // last one leaves out the folder that check needs.
  const struct {
    const char* args;
    const char* said;
  } cases[] = {
      {"check issue --verbose", "magtool check: unknown option '--verbose'"},
      {"publish issue out --force", "magtool publish: unknown option '--force'"},
      {"preview issue --shot x", "magtool preview: unknown option '--shot'"},
      {"new --quiet", "magtool new: unknown option '--quiet'"},
      {"text pack issue.txt -o Data.000 -v", "magtool text pack: unknown option '-v'"},
      {"frame pack frame.png -o Data.004 --scren", "magtool frame: unknown option '--scren'"},
      {"mod compose a.score -o Data.001 --fast", "magtool mod compose: unknown option '--fast'"},
      {"check", "magtool check: arguments missing"},
  };
  for (const auto& c : cases) {
    // The files named in the arguments are not created by this test, so the wrong word has to be
    // found before any of them is opened. Otherwise the command would fail for the file, not with
    // the usage code 2.
    ToolResult r = RunMagtool(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    // What follows the first line is left open, so it can change without touching this table. If
    // there is no line break, find gives npos and the whole output is compared.
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.said) << c.args;
  }
}
