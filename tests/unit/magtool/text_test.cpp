// The article file and its source: exact round trips and every refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "article_text.h"
#include "file_io.h"
#include "support/article_file.h"
#include "tool_run.h"

using namespace magtool;

namespace {

// Returns the whole file as bytes. The read is checked with EXPECT, not ASSERT, since an ASSERT
// cannot leave a function that returns a value; after a failure the caller goes on with whatever
// was read, and its own comparison fails as well.
std::string ReadOrFail(const std::filesystem::path& path) {
  std::string data, error;
  EXPECT_TRUE(ReadWholeFile(path.string(), data, error)) << error;
  return data;
}

// The warning that the bar reaches an empty article, which every small
// source here without its page pair filled gets; its own test is in
// check_test.cpp.
bool IsLandingWarning(const Problem& p) {
  // rfind(text, 0) == 0 is a test for a prefix, so wording that follows these openings does not
  // matter. The warning flag is tested first, so an error with the same opening still gets through
  // to the tests.
  return p.warning && (p.message.rfind("Down takes the selection bar past the menu's last line", 0) == 0 ||
                       p.message.rfind("the selection bar stops on this line and Enter opens an empty article", 0) == 0);
}

// Does in memory what the tests need of a pack: parse, check, encode. Problems are appended and
// the vector is not cleared, so a caller that packs twice with one vector sees the findings of
// both runs. Parse problems come first, then those of the check.
std::string Pack(const std::string& source, Problems& problems) {
  IssueText text = ParseSource(source, "src", problems);
  Problems more = CheckIssueText(text);
  for (const Problem& p : more) {
    if (!IsLandingWarning(p)) problems.push_back(p);
  }
  // Encoding happens whatever was found; a caller that cares about errors has to look at problems
  // itself.
  return EncodeArticleFile(text);
}

// The way back, from file bytes to source. It expects a file that decodes without a single
// problem, warnings included, and that can be written as source; for files that cannot,
// WriteSource returns false and fills reason, which then appears in the failure.
std::string Unpack(const std::string& file) {
  Problems problems;
  IssueText text = DecodeArticleFile(file, problems);
  EXPECT_TRUE(problems.empty());
  std::string source, reason;
  EXPECT_TRUE(WriteSource(text, source, reason)) << reason;
  return source;
}

using test_support::ComplementBytes;

// Lists place and message, one problem a line, for failure output. It does not tell warnings from
// errors.
std::string Dump(const Problems& problems) {
  std::string out;
  for (const Problem& p : problems) out += p.where.Text() + ": " + p.message + "\n";
  return out;
}

}  // namespace

TEST(TextRoundTrip, BundledIssueBothWays) {
  std::string source = ReadOrFail(std::filesystem::path(DISKMAG_SOURCE_DIR) / "issue" / "issue.txt");
  std::string built = ReadOrFail(std::filesystem::path(DISKMAG_BINARY_DIR) / "issue" / "Data.000");
  Problems problems;
  // Compares byte for byte with the file in the build folder, so a change in the parser, the
  // encoder or the bundled source shows up here unless the issue is built anew.
  EXPECT_EQ(Pack(source, problems), built);
  // The bundled issue must be free of warnings too, apart from the landing warnings that Pack
  // drops.
  EXPECT_TRUE(problems.empty()) << Dump(problems);
  // The section before the menu says nothing that the file holds.
  EXPECT_EQ(Unpack(built), source.substr(source.find("=== menu\n")));
}

// Each source here is already in the form WriteSource gives, which is why the text itself must
// come back and not just an equivalent one. A new source in another spelling of the same content
// could pack well and still fail the comparison.
TEST(TextRoundTrip, CraftedSourcesComeBackUnchanged) {
  const std::string sources[] = {
      "=== menu\nOnly item\n=== article: Only item\nHello\n",
      // Every kind of mark and escape, code page 437 characters, an empty
      // article and trailing empty lines.
      "=== menu\n## Section\n@@ Marked item\n!Inactive note\n!\n\\##Literal hashes\n"
      "=== article: Marked item\n## Title\n\n\\=== not a section\n\\@@ no mark\n\\\\ backslash\n"
      "Café ½ ♫ ☺ ░▒▓ ─┼─\n\n\n=== article: ##Literal hashes\n",
      // A picture on the second page, its lines marked and unmarked.
      "=== menu\nPicture\n=== article: Picture\nA picture follows.\n\n\n\n\n\n\n\n\n\n\n"
      "▄▄██▄▄\n@@ ██▀▀██\n▀▀  ▀▀\n\nThe end.\n",
  };
  for (const std::string& source : sources) {
    Problems problems;
    std::string file = Pack(source, problems);
    EXPECT_TRUE(problems.empty()) << source << Dump(problems);
    // Source to file to source must give the same text, and packing that text again the same file;
    // the second step would catch a loss that the written source hides.
    std::string back = Unpack(file);
    EXPECT_EQ(back, source);
    EXPECT_EQ(Pack(back, problems), file);
  }
}

TEST(TextRoundTrip, CraftedFileComesBackUnchanged) {
  // A heading, its spacer, one item; the items up to line 22 of the only
  // page pair each have an article, as the magazine needs.
  std::string plain = "\xC8Head\r\nItem\r\n\x7f";
  plain += "~\x7f~\x7f~First line\r\n\r\nThird\x7f";
  for (int n = 4; n <= 22; ++n) plain += "~\x7f";
  std::string file = ComplementBytes(plain);
  std::string source = Unpack(file);
  // The 20 or so empty articles leave no trace in the source, and the spacer is not written as a
  // line either; packing must put both back, which the next comparison proves.
  EXPECT_EQ(source, "=== menu\n## Head\nItem\n=== article: Item\nFirst line\n\nThird\n");
  Problems problems;
  EXPECT_EQ(Pack(source, problems), file);
  EXPECT_TRUE(problems.empty()) << Dump(problems);
}

TEST(TextUnpack, RefusesFilesItsSourceCannotExpress) {
  std::string articles;
  // One empty article for each of the 22 lines of a page pair. The cases that bring their own
  // first article append substr(2), which drops one two-byte "~\x7f", so the count stays 22 and
  // the oddity under test is the one thing out of order.
  for (int n = 1; n <= 22; ++n) articles += "~\x7f";
  const std::pair<const char*, std::string> cases[] = {
      {"bare line feeds", "Item\n\x7f" + articles},
      {"bytes between articles", "Item\r\n\x7f~Text\x7f\r\n" + articles.substr(2)},
      {"text in a heading's article", "\xC8Head\r\nItem\r\n\x7f~Hidden\x7f" + articles.substr(2)},
  };
  std::filesystem::path dir = ScratchDir("unpack_refusals");
  for (const auto& [what, plain] : cases) {
    std::string error;
    // The cases are written in plain bytes and complemented here, since that is the form in which
    // the article file is stored.
    ASSERT_TRUE(WriteWholeFile((dir / "Data.000").string(), ComplementBytes(plain), error));
    ToolResult r = RunMagtool("text unpack " + (dir / "Data.000").string() + " -o " + (dir / "out.txt").string());
    EXPECT_EQ(r.exitCode, 1) << what;
    EXPECT_NE(r.output.find("cannot be written as source exactly"), std::string::npos) << what << r.output;
    // A refusal must leave no output behind, not even a partial file. The folder is shared by the
    // cases, so an out.txt written by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt")) << what;
  }
}

// Each case is a source that must be refused, with the line, the column if there is one, and part
// of the reason. Menu line n without headings before it stands on source line n + 1, after "===
// menu"; with a one-line menu, article line n stands on source line n + 3.
TEST(TextPack, RefusesWhatTheMagazineWouldShowWrongly) {
  std::string bang221, long1700;
  for (int i = 0; i < 221; ++i) bang221 += "!\n";
  for (int i = 0; i < 1700; ++i) long1700 += std::string(37, 'x') + "\n";
  std::string bang21, bang7;
  for (int i = 0; i < 21; ++i) bang21 += "!\n";
  for (int i = 0; i < 7; ++i) bang7 += "!\n";
  // Eleven lines of "!" built as 22 alternating characters. They fill the left page, so the line
  // after them is the first of the right-hand page, where the limit is 34.
  std::string bang11(22, '!');
  for (size_t i = 1; i < bang11.size(); i += 2) bang11[i] = '\n';
  std::string bang18;
  for (int i = 0; i < 18; ++i) bang18 += "!\n";
  // Ten lines leave one free on an article page of 11. With "x" after them the next line opens
  // page 2; ten more and "y" bring the article to 23 lines, and so to a third page and a turn.
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "line\n";
  struct Case {
    const char* what;
    std::string source;
    int line;
    // Part of the reason, looked for on the same report line as the place, so a right message at a
    // wrong line does not count.
    const char* message;
    // Counted from 1 in characters, not bytes, and with any mark included: in 'said “Hi”' the
    // closing quote is character 9, though the opening one before it takes three bytes. A case
    // that leaves this at 0 expects a report without a column, since the text searched for then
    // has ": error: " directly after the line number.
    int column = 0;  // the character a problem of one character names
  } cases[] = {
      {"menu line over 40", "=== menu\n" + std::string(45, 'm') + "\n=== article: " + std::string(45, 'm') + "\n", 2,
       "menu line has 45 characters; the magazine keeps only 40", 41},
      {"menu line over what a right page's turn draws",
       "=== menu\n" + bang11 + std::string(36, 'r') + "\n=== article: " + std::string(36, 'r') + "\n", 13,
       "page turns draw only 34", 35},
      {"more than 20 menu pages", "=== menu\n" + bang221, 222, "runs past its 20 pages"},
      {"menu item without article", "=== menu\nOne\nTwo\n=== article: One\n", 3, "menu item 'Two' has no article"},
      {"article without menu item", "=== menu\nOne\n=== article: One\n=== article: Two\n", 4,
       "article 'Two' has no menu item"},
      {"article under another item's label", "=== menu\nOne\nTwo\n=== article: Two\n=== article: One\n", 4,
       "labelled 'Two' but the menu item in its place"},
      {"block character in the menu", "=== menu\nA █ item\n=== article: A █ item\n", 2,
       "the menu skips bytes below 32 and above 202", 3},
      {"character outside code page 437", "=== menu\nOne\n=== article: One\nPrice: 5 €\n", 4,
       "is not in the magazine's font", 10},
      {"control character", "=== menu\nOne\n=== article: One\nTab\there\n", 4, "control character U+0009", 4},
      // Typographic marks an editor puts in: the character to write instead.
      {"dash", "=== menu\nOne\n=== article: One\nWait — now\n", 4,
       "'—' (U+2014) is not in the magazine's font (code page 437); write '-' instead", 6},
      {"curly double quote", "=== menu\nOne\n=== article: One\n## “Hi”\n", 4,
       "'“' (U+201C) is not in the magazine's font (code page 437); write '\"' instead", 4},
      {"closing double quote", "=== menu\nOne\n=== article: One\nsaid “Hi”\n", 4,
       "'”' (U+201D) is not in the magazine's font (code page 437); write '\"' instead", 9},
      {"curly single quote", "=== menu\nIt’s\n=== article: It’s\n", 2,
       "'’' (U+2019) is not in the magazine's font (code page 437); write \"'\" instead", 3},
      {"ellipsis", "=== menu\nOne\n=== article: One\nand then…\n", 4,
       "'…' (U+2026) is not in the magazine's font (code page 437); write '...' instead", 9},
      {"letter the font lacks", "=== menu\nOne\n=== article: One\nSão Paulo\n", 4,
       "'ã' (U+00E3) is not in the magazine's font (code page 437); write 'a' instead", 2},
      {"sign drawn on the picture pitch", "=== menu\nOne\n=== article: One\nStraße\n", 4,
       "on the 15-row picture pitch, above their line, so it cannot stand in text", 5},
      {"file over 60000 bytes", "=== menu\nA\n=== article: A\n" + long1700, 1542, "grows past 60000 bytes"},
      {"'~' inside an article", "=== menu\nOne\n=== article: One\nabout ~ this\n", 4, "starts a new article", 7},
      {"article line over 38", "=== menu\nOne\n=== article: One\n" + std::string(39, 'a') + "\n", 4,
       "the most is 38: page turns draw only 38", 39},
      {"article line over 40 told the real limit", "=== menu\nOne\n=== article: One\n" + std::string(45, 'a') + "\n", 4,
       "article line has 45 characters; the most is 38", 39},
      // The first line of page 2 is the 12th of the article; with a third
      // page there is a turn away from pages 1 and 2.
      {"right-hand article line a turn leaves a character of",
       "=== menu\nOne\n=== article: One\n" + ten + "x\n" + std::string(38, 'r') + "\n" + ten + "y\n", 15,
       "a page turn leaves its last character 'r' (byte 114) behind", 38},
      {"right-hand block picture line a turn leaves a block of",
       "=== menu\nOne\n=== article: One\n" + ten + "x\n" + std::string(37, ' ') + "█\n" + ten + "y\n", 15,
       "a page turn leaves its last character '█' (byte 219) behind", 38},
      {"bar starts on an inactive line", "=== menu\n## Head\n!\nItem\n=== article: Item\n", 3,
       "the selection bar on line 3 of the first page, and this line is an inactive '!' line"},
      {"bar starts on a heading", "=== menu\nOne\nTwo\n## Head\nThree\n=== article: One\n=== article: Two\n"
       "=== article: Three\n", 4, "the selection bar on line 3 of the first page, and this line is a heading"},
      {"bar starts on a heading's empty line", "=== menu\nOne\n## Head\nTwo\n=== article: One\n=== article: Two\n", 3,
       "this line is the empty line the magazine puts under a heading"},
      {"Latin-1 byte in a label", "=== menu\nCaf\xE9\n=== article: Caf\xE9\n", 3, "byte 0xE9 (233) is not UTF-8", 17},
      {"Latin-1 byte", "=== menu\nOne\n=== article: One\nCaf\xE9 au lait\n", 4,
       "byte 0xE9 (233) is not UTF-8 (in Latin-1 it is 'é'): the file seems to be saved in another "
       "encoding; save it as UTF-8", 4},
      {"text overdrawn by a picture", "=== menu\nOne\n=== article: One\nText\n█▀\n", 4, "partly overdrawn by"},
      {"line after a heading", "=== menu\nOne\n=== article: One\n## Head\nText\n", 5,
       "leave an empty line after a heading"},
      {"blocks and text on one line", "=== menu\nOne\n=== article: One\n██ Title\n", 4, "mixes block characters"},
      {"heading on an article page's last line", "=== menu\nOne\n=== article: One\n" + ten + "## Late\n", 14,
       "heading on the last line of a page"},
      {"heading on a menu page's last line", "=== menu\n" + std::string("!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n") + "## H\n", 12,
       "heading on the last line of a page"},
      {"menu line on a page the menu never shows", "=== menu\n## A\n" + bang18 + "## B\nItem\n=== article: Item\n", 22,
       "which the menu never turns to"},
      {"forward turn lands on an inactive line",
       "=== menu\nOne\n" + bang21 + bang7 + "Two\n=== article: One\n=== article: Two\n", 30,
       "puts the selection bar on line 7"},
      {"empty menu line", "=== menu\n\n=== article: \n", 2, "empty menu line"},
      {"literal heading mark", "=== menu\nOne\n=== article: One\n╚ box corner\n", 4, "is read as a mark"},
  };
  std::filesystem::path dir = ScratchDir("pack_refusals");
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(WriteWholeFile((dir / "src").string(), c.source, error));
    std::filesystem::path out = dir / "Data.000";
    // Clears what an earlier case may have written by mistake, so that each case answers for
    // itself in the last check of the loop.
    std::filesystem::remove(out);
    ToolResult r = RunMagtool("text pack " + (dir / "src").string() + " -o " + out.string());
    EXPECT_EQ(r.exitCode, 1) << c.what;
    // One line of the report names the source line and gives the reason.
    std::string expected = (dir / "src").string() + ":" + std::to_string(c.line) +
                           (c.column ? ":" + std::to_string(c.column) : "") + ": error: ";
    // A source may break several rules, even on one line, so the first match is not enough: each
    // report line with this place is tried. A match is cut at its line end; on a last line without
    // one, find gives npos and substr stops at the end of the output.
    bool found = false;
    for (size_t at = r.output.find(expected); at != std::string::npos; at = r.output.find(expected, at + 1)) {
      found = found || r.output.substr(at, r.output.find('\n', at) - at).find(c.message) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.what << ": expected " << expected << c.message << "\n" << r.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
}

// What the magazine shows as the author meant it is accepted without a word,
// and a matter of taste is a warning that writes the file all the same.
TEST(TextPack, AcceptsWhatTheMagazineShowsRightly) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "line\n";
  const std::string plain = "=== menu\nOne\n=== article: One\nHello\n";
  // The right-hand cases stand just inside the limit that the refusals cross. A line of 38 passes
  // if its last place holds a space, if the hidden mark is one of the 38, or if the article has 12
  // lines, hence two pages and no turn.
  const std::pair<const char*, std::string> cases[] = {
      {"a byte-order mark before '=== menu'", "\xEF\xBB\xBF" + plain},
      {"37 characters on a right-hand page with a turn", "=== menu\nOne\n=== article: One\n" + ten + "x\n" +
                                                             std::string(37, 'r') + "\n" + ten + "y\n"},
      {"38 on a right-hand page ending in a space", "=== menu\nOne\n=== article: One\n" + ten + "x\n" +
                                                        std::string(37, 'r') + " \n" + ten + "y\n"},
      {"38 with the hidden mark on a right-hand page", "=== menu\nOne\n=== article: One\n" + ten + "x\n@@ " +
                                                           std::string(37, 'r') + "\n" + ten + "y\n"},
      {"38 on the right-hand page of an article without a turn",
       "=== menu\nOne\n=== article: One\n" + ten + "x\n" + std::string(38, 'r') + "\n"},
      {"the first item on line 3 after a heading", "=== menu\n## Head\nItem\n=== article: Item\n"},
  };
  for (const auto& [what, source] : cases) {
    Problems problems;
    Pack(source, problems);
    // Warnings count as well: apart from the landing warnings, acceptable text must bring no
    // remark at all.
    EXPECT_TRUE(problems.empty()) << what << "\n" << Dump(problems);
  }
  Problems problems;
  // Being accepted is not enough; the byte-order mark must not reach the file either.
  EXPECT_EQ(Pack("\xEF\xBB\xBF" + plain, problems), Pack(plain, problems));
}

TEST(TextPack, WarnsOfAPictureSplitAcrossPagesAndWritesTheFile) {
  // Text on lines 1-4, empty lines 5 and 6, the picture on lines 7-12.
  std::string source = "=== menu\nOne\n=== article: One\nText\nText\nText\nText\n\n\n";
  for (int i = 0; i < 6; ++i) source += "██▀▀██\n";
  std::filesystem::path dir = ScratchDir("pack_warning");
  std::string error;
  ASSERT_TRUE(WriteWholeFile((dir / "src").string(), source, error));
  ToolResult r = RunMagtool("text pack " + (dir / "src").string() + " -o " + (dir / "Data.000").string());
  // In contrast to an error, a warning leaves the exit code at 0.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find((dir / "src").string() +
                          ":10: warning: a picture of 6 lines (from line 7 of page 1 to line 1 of page 2) is cut "
                          "by the page break; move it down 5 lines to start it on page 2"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "Data.000"));
}

// A refused character is reported once, not again as the cause of an
// overdrawn line: 'ß' on line 6 would land in the rows of line 4.
TEST(TextPack, ARefusedSignIsReportedAlone) {
  Problems problems;
  Pack("=== menu\nOne\n=== article: One\nLine one\nLine two\nLine three\nLine four\nLine five\nStraße\n", problems);
  // An ASSERT, because the next line reads problems[0], which must exist.
  ASSERT_EQ(problems.size(), 1u) << Dump(problems);
  EXPECT_NE(problems[0].message.find("(write 'ss' for 'ß')"), std::string::npos) << Dump(problems);
}

TEST(TextRobustness, ArbitraryBytesAndSourcesNeverBreakTheTool) {
  // Files and sources made of the bytes that matter most (marks, line ends,
  // UTF-8 lead bytes), in random order: decoding, checking and writing
  // back must stay inside their data whatever comes.
  const char alphabet[] = {'\r', '\n', '~', 0x7f, char(200), char(201), '!', 'a', ' ', char(219),
                           char(0xE2), char(0x96), char(0x88), '#', '@', '=', '\\', ':', char(0xFF), 0};
  // The seed is fixed and the numbers are taken with %, not through a distribution, whose results
  // may differ between libraries; a failing round therefore comes back in every run.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 2999, so empty input can occur too.
    std::string bytes(random() % 3000, '\0');
    // sizeof gives the number of entries here because each is one byte.
    for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
    Problems problems;
    // Nothing below is compared: a round fails by crashing, throwing or hanging. Results and
    // problems are ignored on purpose, since most such input is rightly refused, and the later
    // steps must cope with the text that a faulty input leaves.
    IssueText text = DecodeArticleFile(bytes, problems);
    CheckIssueText(text);
    std::string source, reason;
    WriteSource(text, source, reason);
    IssueText parsed = ParseSource(bytes, "src", problems);
    CheckIssueText(parsed);
    EncodeArticleFile(parsed);
  }
}

namespace {

// Words of a paragraph in the order the lines hold them.
std::vector<std::string> WordsOfLines(const std::vector<Line>& lines, size_t from, size_t to) {
  // Takes lines from up to but not including to.
  std::vector<std::string> words;
  for (size_t i = from; i < to; ++i) {
    size_t at = 0;
    const std::string& b = lines[i].bytes;
    while (at < b.size()) {
      size_t end = b.find(' ', at);
      // The last word of a line has no space after it. Without this, npos + 1 would wrap to 0 and
      // the loop would start the line again.
      if (end == std::string::npos) end = b.size();
      // Skips the empty pieces that leading or doubled spaces give, so spacing does not affect the
      // comparison of words.
      if (end > at) words.push_back(b.substr(at, end - at));
      at = end + 1;
    }
  }
  return words;
}

}  // namespace

// A paragraph is laid out to the width each page allows: 38 characters,
// and on the right-hand pages of an article that turns (three pages or
// more) 37; no word is broken, and no line ends early while the next word
// would have fitted. What is not a paragraph stays as written.
TEST(TextWrap, ParagraphsFillEachPageToItsWidth) {
  std::mt19937 random(7);
  // The two lengths are chosen to fall on either side of the third page, where the width of the
  // right-hand pages changes.
  for (int words : {40, 300}) {  // two pages, then six
    std::vector<std::string> typed;
    std::string paragraph;
    for (int w = 0; w < words; ++w) {
      typed.push_back(std::string(1 + random() % 9, static_cast<char>('a' + w % 26)));
      // Source lines break after every seventh word, wherever that falls, so a parser that kept
      // the typed breaks would fail the width or the filling check.
      paragraph += typed.back() + (w % 7 == 6 ? "\n" : " ");
    }
    const std::string kept = "  indented stays\n\\kept as written\n";
    Problems problems;
    IssueText text = ParseSource("=== issue\nparagraphs: wrap\n=== menu\nItem\n=== article: Item\n" + paragraph +
                                     "\n\n" + kept,
                                 "src", problems);
    ASSERT_FALSE(HasErrors(problems)) << Dump(problems);
    const std::vector<Line>& lines = text.articles[0].lines;
    // Guards the subtraction below, which would wrap round in an unsigned type.
    ASSERT_GE(lines.size(), 3u);
    const size_t paragraphEnd = lines.size() - 3;  // then the empty line and the two kept lines
    // The same words in the same order: none lost, split or joined by the wrapping.
    EXPECT_EQ(WordsOfLines(lines, 0, paragraphEnd), typed);
    const bool turns = lines.size() >= 23;
    // Makes sure the word counts still give one article with a turn and one without; otherwise a
    // width rule would go untested.
    EXPECT_EQ(turns, words == 300);
    for (size_t i = 0; i < paragraphEnd; ++i) {
      const bool rightPage = (i / 11) % 2 == 1;
      const size_t width = rightPage && turns ? 37 : 38;
      EXPECT_LE(lines[i].bytes.size(), width) << "line " << i;
      if (i + 1 < paragraphEnd) {
        const size_t nextWord = lines[i + 1].bytes.find(' ');
        // The line, a space and the next line's first word must be too long together. At width 38
        // a line of 34 before a word of 4 passes, 34 + 1 + 4 = 39; a line of 33 gives 38 and
        // fails, as the word would have fitted. min covers a next line of a single word, where
        // find gives npos.
        EXPECT_GT(lines[i].bytes.size() + 1 + std::min(nextWord, lines[i + 1].bytes.size()), width) << "line " << i;
      }
    }
    EXPECT_EQ(lines[paragraphEnd].bytes, "");
    EXPECT_EQ(lines[paragraphEnd + 1].bytes, "  indented stays");
    // The backslash that kept the line out of the paragraph is itself not part of the text.
    EXPECT_EQ(lines[paragraphEnd + 2].bytes, "kept as written");
  }
}

// Without the setting, and with 'paragraphs: as typed', every line is kept
// as written: the same bytes as a source without the section.
TEST(TextWrap, ASourceThatSaysNothingKeepsItsLines) {
  const std::string body = "=== menu\nItem\n=== article: Item\nshort\nlines typed\nto width\n";
  Problems problems;
  const std::string plain = Pack(body, problems);
  EXPECT_EQ(Pack("=== issue\nparagraphs: as typed\ntitle: T\n" + body, problems), plain);
  // Shows that the setting has an effect on this body: its three lines join into one of 26
  // characters. Without this the equality above could hold for a parser that ignores the section.
  EXPECT_NE(Pack("=== issue\nparagraphs: wrap\n" + body, problems), plain);
  EXPECT_FALSE(HasErrors(problems)) << Dump(problems);
}

// A list item is wrapped on its own, under its first word; headings and
// marked lines are kept.
TEST(TextWrap, ListItemsHangUnderTheirFirstWord) {
  Problems problems;
  IssueText text = ParseSource(
      "=== issue\nparagraphs: wrap\n=== menu\nItem\n=== article: Item\n## A heading that is kept\n\n"
      "- an item that is long enough to be wrapped on the page\n12. numbered items hang under their own first word too\n",
      "src", problems);
  ASSERT_FALSE(HasErrors(problems)) << Dump(problems);
  std::vector<std::string> got;
  for (const Line& l : text.articles[0].lines) got.push_back(l.bytes);
  // The heading's literal is split after \xC8 because the A that follows is a hex digit and would
  // be read as part of the escape. Both items break after 35 characters: "wrapped" would make 43,
  // and "own" 39, one more than the 38 allowed. The next line is indented by the marker's width, 2
  // for "- " and 4 for "12. ".
  const std::vector<std::string> want = {"\xC8" "A heading that is kept", "",
                                         "- an item that is long enough to be",
                                         "  wrapped on the page",
                                         "12. numbered items hang under their",
                                         "    own first word too"};
  EXPECT_EQ(got, want);
}

// The section's settings and its mistakes.
TEST(IssueSettings, ReadFromTheSectionBeforeTheMenu) {
  Problems problems;
  IssueSettings s = ParseIssueSettings(
      "=== issue\ntitle: My <issue>\ndescription: Text & pictures\naddress: https://example.org/mag\nframe: screen\n"
      "paragraphs: wrap\n=== menu\n",
      "src",
      &problems);
  EXPECT_TRUE(problems.empty()) << Dump(problems);
  EXPECT_EQ(s.title, "My <issue>");
  EXPECT_EQ(s.description, "Text & pictures");
  // The address was given without a slash at its end; the parser adds it.
  EXPECT_EQ(s.address, "https://example.org/mag/");
  EXPECT_EQ(s.frame, FrameLayout::kScreen);
  EXPECT_TRUE(s.wrap);
  // Without the section there is no complaint, and the defaults hold: the stored frame layout and
  // lines as typed.
  const IssueSettings none = ParseIssueSettings("=== menu\nItem\n", "src", &problems);
  EXPECT_EQ(none.frame, FrameLayout::kStored);
  EXPECT_FALSE(none.wrap);
  const struct {
    const char* section;
    const char* place;
    const char* message;
  } cases[] = {
      {"=== issue\nframe: sideways\n=== menu\n", "src:2", "write 'frame: screen'"},
      {"=== issue\nparagraphs: justify\n=== menu\n", "src:2", "write 'paragraphs: wrap'"},
      {"=== issue\ntitel: T\n=== menu\n", "src:2", "unknown setting 'titel'"},
      {"=== issue\naddress: example.org\n=== menu\n", "src:2", "as 'address: https://example.org/issue/'"},
      {"=== issue\ntitle: T\n=== article: x\n", "src:3", "the section '=== issue' is followed by '=== menu'"},
  };
  for (const auto& c : cases) {
    Problems found;
    ParseIssueSettings(c.section, "src", &found);
    // Exactly one problem, so a mistake must not set off a second report; the ASSERT also protects
    // the reads of found[0].
    ASSERT_EQ(found.size(), 1u) << c.section << Dump(found);
    EXPECT_EQ(found[0].where.Text(), c.place) << c.section;
    EXPECT_NE(found[0].message.find(c.message), std::string::npos) << found[0].message;
  }
}
