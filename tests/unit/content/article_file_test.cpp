// LoadArticleFile on small article files made for each case.
#include "content/article_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "support/program_fixture.h"

namespace {

using program_test::EncodeArticleFile;
using program_test::File;

const char Heading = '\xC8';  // 200
const char End = '\x7F';      // 127

// If the load stops with a runtime error, text stays empty, because the copy comes after the load.
struct Loaded {
  int exitCode = 0;
  std::string console;
  std::vector<uint8_t> text;  // TextBuffer, all 60000 bytes
};

// The machine is gone when this returns, so the buffer's contents are copied out while it runs.
// The menu table, line count and article index are program globals, and the tests read them
// directly afterwards.
Loaded Load(const std::vector<uint8_t>& stored, bool readOnly = false) {
  Loaded result;
  host::MachineConfig config = program_test::ConfigWithConsole(&result.console);
  config.files.push_back(File("DATA.000", stored, readOnly));
  host::Machine machine(config);
  result.exitCode = machine.Run([&] {
    LoadArticleFile();
    result.text.resize(TextBufferBytes);
    FarToNear(result.text.data(), MakeFarPointer(TextBuffer, 0), TextBufferBytes);
  });
  return result;
}

Loaded LoadText(const std::string& decoded) { return Load(EncodeArticleFile(decoded)); }

// Page and line count from 1, so Line(2, 1) reads MenuTable[1][0]. The first byte of an entry is
// its length, the text starts at the second.
std::string Line(int page, int line) {
  const uint8_t* text = MenuTable[page - 1][line - 1];
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The first zero entry ends the list. Zero cannot be a real entry, since markers are indexed only
// after the menu's 127 and so lie at offset 1 or later. The bound matters when the table is full
// and has no zero entry.
int ArticleCount() {
  int count = 0;
  while (count < ArticleIndexEntries && ArticleIndex[count] != 0) ++count;
  return count;
}

TEST(ArticleFile, DecodesTheFileAndMarksTheRestOfTheBufferAsTextEnd) {
  // The carriage return must still be in the buffer: it is left out when menu lines are built, not
  // when the file is decoded.
  std::string decoded = std::string("Menu\n") + End + "~A\rB" + End;
  Loaded loaded = LoadText(decoded);
  ASSERT_EQ(loaded.exitCode, 0);
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(loaded.text[i], static_cast<uint8_t>(decoded[i])) << i;
  for (size_t i = decoded.size(); i < TextBufferBytes; ++i) ASSERT_EQ(loaded.text[i], 127) << i;
}

TEST(ArticleFile, CarriageReturnsAndLineFeedsGiveTheSameMenuAsBareLineFeeds) {
  std::string bare = std::string("One\nTwo\n\nFour\n") + End;
  std::string crlf = std::string("One\r\nTwo\r\n\r\nFour\r\n") + End;
  ASSERT_NE(crlf, bare);
  LoadText(bare);
  std::vector<std::string> lines;
  // Copied now, because the second load overwrites the same table.
  for (int l = 1; l <= 11; ++l) lines.push_back(Line(1, l));
  uint16_t count = MenuLineCount;
  LoadText(crlf);
  for (int l = 1; l <= 11; ++l) EXPECT_EQ(Line(1, l), lines[l - 1]) << l;
  EXPECT_EQ(MenuLineCount, count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Line(1, 1), "One");
  EXPECT_EQ(Line(1, 3), "");
  EXPECT_EQ(Line(1, 5), std::string(1, End));  // the 127 is the last character of its line
}

TEST(ArticleFile, KeepsFortyCharactersAndSkipsBytesOutsideTheTextRange) {
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += static_cast<char>('A' + i % 26);
  // Every byte that is neither a line feed nor in the range 32 to 202 goes between x and y, so the
  // line must shrink to "xy".
  std::string noise = "x";
  for (int c = 0; c < 256; ++c) {
    if (c == 10 || (c >= 32 && c <= 202)) continue;
    noise += static_cast<char>(c);
  }
  noise += "y";
  LoadText(fifty + "\n" + noise + "\n" + "a~b\n" + End + "~article" + End);
  EXPECT_EQ(Line(1, 1), fifty.substr(0, 40));
  EXPECT_EQ(Line(1, 2), "xy");
  EXPECT_EQ(Line(1, 3), "a~b");  // a '~' of the menu section is text
  // Only the marker after the 127 is indexed; the one in "a~b" belongs to the menu.
  EXPECT_EQ(ArticleCount(), 1);
  EXPECT_EQ(MenuLineCount, 3);
}

// The ends of the text range (32 and 202) are kept; a heading mark alone
// is a heading; a file of one byte is read.
TEST(ArticleFile, MenuLinesAtTheEdgesOfTheFormat) {
  struct Case {
    const char* name;
    std::string decoded;
    std::vector<std::string> lines;  // page 1 from line 1
  };
  const std::string heading(1, Heading);
  const Case cases[] = {
      {"characters 32 and 202 are text, 31 and 203 are not", std::string(" \xCA\x1F\xCBz\n") + End,
       {" \xCAz", std::string(1, End)}},
      {"a heading mark alone gets its spacer", heading + "\nnext\n" + End, {heading, "!", "next"}},
      {"a one-byte file", "x", {"x", ""}},
  };
  for (const Case& c : cases) {
    Loaded loaded = LoadText(c.decoded);
    // An error in loading ends the test here, since the table would not hold this case's lines.
    ASSERT_EQ(loaded.exitCode, 0) << c.name;
    for (size_t l = 0; l < c.lines.size(); ++l) EXPECT_EQ(Line(1, static_cast<int>(l) + 1), c.lines[l]) << c.name;
  }
}

TEST(ArticleFile, HeadingGetsASpacerLineCountedOnce) {
  LoadText(std::string("one\ntwo\n") + Heading + "Head\nnext\n" + End);
  EXPECT_EQ(Line(1, 3), std::string(1, Heading) + "Head");
  EXPECT_EQ(Line(1, 4), "!");
  EXPECT_EQ(Line(1, 5), "next");
  EXPECT_EQ(Line(1, 6), std::string(1, End));
  EXPECT_EQ(MenuLineCount, 4);
}

TEST(ArticleFile, TwelfthLineLandsOnPageTwoLineOne) {
  std::string menu;
  for (int i = 1; i <= 12; ++i) menu += "line" + std::to_string(i) + "\n";
  LoadText(menu + End);
  EXPECT_EQ(Line(1, 11), "line11");
  EXPECT_EQ(Line(2, 1), "line12");
  EXPECT_EQ(Line(2, 2), std::string(1, End));
  EXPECT_EQ(MenuLineCount, 12);
}

TEST(ArticleFile, HeadingOnLineElevenPutsItsSpacerAndTheNextLineOnTheNextPage) {
  std::string menu;
  for (int i = 1; i <= 10; ++i) menu += "l\n";
  LoadText(menu + Heading + "Head\nnext\n" + End);
  EXPECT_EQ(Line(1, 11), std::string(1, Heading) + "Head");
  EXPECT_EQ(Line(2, 1), "!");
  EXPECT_EQ(Line(2, 2), "next");
  // The count is 12 although "next" stands in the table's 13th row, again because the spacer is
  // not counted.
  EXPECT_EQ(MenuLineCount, 12);
}

TEST(ArticleFile, IndexesTheMarkersThemselvesAfterThe127) {
  std::string decoded = std::string("a\n") + End + "~first" + End + "~second" + End + "~third" + End;
  LoadText(decoded);
  size_t menuEnd = decoded.find(End);
  std::vector<int32_t> expected;
  // The search starts at the 127 and gives offsets 3, 10 and 18. Each is the position of the '~'
  // itself, not of the 127 before it or the title after it.
  for (size_t i = menuEnd; i < decoded.size(); ++i)
    if (decoded[i] == '~') expected.push_back(static_cast<int32_t>(i));
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(ArticleCount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ArticleIndex[k], expected[k]);
}

// The byte straight after the menu's 127 is examined even when it is the file's last. Beyond that
// the scan stops short of the last byte: in the first case the marker at offset 3 is indexed and
// the one at offset 6 is not, while in the last case offset 4 still counts because a byte follows
// it.
TEST(ArticleFile, LastByteRule) {
  struct Case {
    const char* name;
    std::string decoded;
    int articles;
  };
  const Case cases[] = {
      {"marker as last byte is not indexed", std::string("m\n") + End + "~a" + End + "~", 1},
      {"marker directly after the 127 and last", std::string("m\n") + End + "~", 1},
      {"127 as last byte scans nothing", std::string("m\n") + End, 0},
      {"marker just before the last byte", std::string("m\n") + End + "x~y", 1},
  };
  for (const Case& c : cases) {
    LoadText(c.decoded);
    EXPECT_EQ(ArticleCount(), c.articles) << c.name;
  }
}

TEST(ArticleFile, FileWithoutThe127IsAllMenuAndHasNoArticles) {
  LoadText("first\n~second\nthird");
  EXPECT_EQ(Line(1, 1), "first");
  EXPECT_EQ(Line(1, 2), "~second");
  EXPECT_EQ(Line(1, 3), "third");
  EXPECT_EQ(Line(1, 4), "");  // the 127s past the file are not read as menu text
  // "third" is stored as a line but has no line feed after it, so the count stays at 2.
  EXPECT_EQ(MenuLineCount, 2);
  EXPECT_EQ(ArticleCount(), 0);
}

TEST(ArticleFile, EmptyFileGivesAnEmptyMenu) {
  LoadText("one\n" + std::string(1, End));  // leave lines behind from an earlier load
  Loaded loaded = LoadText("");
  ASSERT_EQ(loaded.exitCode, 0);
  // Checks the whole table, because a load must also clear lines that the new file does not reach.
  for (int p = 1; p <= MenuPages; ++p)
    for (int l = 1; l <= MenuPageLines; ++l) ASSERT_EQ(Line(p, l), "") << p << "/" << l;
  EXPECT_EQ(MenuLineCount, 0);
  EXPECT_EQ(ArticleCount(), 0);
  EXPECT_EQ(loaded.text[0], 127);
}

TEST(ArticleFile, MenuPastTwentyPagesIsCutAndArticlesKeepTheirNumbers) {
  std::string menu;
  for (int i = 1; i <= 230; ++i) menu += "item" + std::to_string(i) + "\n";
  std::string decoded = menu + End + "~one" + End + "~two" + End;
  LoadText(decoded);
  EXPECT_EQ(Line(1, 1), "item1");
  EXPECT_EQ(Line(20, 11), "item220");
  // The table holds 20 pages of 11 lines, and the count stops there too, although the file has 230
  // line feeds.
  EXPECT_EQ(MenuLineCount, 220);
  ASSERT_EQ(ArticleCount(), 2);
  // The expected marker lies behind the complete menu text. The ten lines that do not fit must be
  // read past, not taken as the end of the menu.
  EXPECT_EQ(ArticleIndex[0], static_cast<int32_t>(decoded.find('~', menu.size())));
}

// The 219 lines before it put the heading in row 220, the last one. Its spacer would need row 221,
// so it is dropped along with "more".
TEST(ArticleFile, HeadingOnTheLastTableLineLosesItsSpacer) {
  std::string menu;
  for (int i = 1; i <= 219; ++i) menu += "l\n";
  LoadText(menu + Heading + "Last\nmore\n" + End + "~a" + End);
  EXPECT_EQ(Line(20, 11), std::string(1, Heading) + "Last");
  EXPECT_EQ(MenuLineCount, 220);
  EXPECT_EQ(ArticleCount(), 1);
}

TEST(ArticleFile, MarkersBeyondFiveHundredAreNotIndexed) {
  std::string decoded = std::string("m\n") + End;
  for (int i = 0; i < 600; ++i) decoded += "~a";
  decoded += End;
  LoadText(decoded);
  EXPECT_EQ(ArticleCount(), 500);
  // The first marker is at offset 3 and each takes two bytes, so entry 499 is at 3 + 998 = 1001.
  // The markers here have no 127 between them, so a marker needs none before it.
  EXPECT_EQ(ArticleIndex[499], static_cast<int32_t>(3 + 2 * 499));
}

TEST(ArticleFile, LargestFileIsReadWhole) {
  std::string decoded = std::string("m\n") + End + "~";
  // Pads with 'x' up to offset 59997. The second marker then lands at 59998 and the closing 127 at
  // 59999, the last byte of the buffer. As the last byte but one, the marker is still indexed.
  decoded.resize(TextBufferBytes - 2, 'x');
  decoded += "~" + std::string(1, End);
  Loaded loaded = LoadText(decoded);
  ASSERT_EQ(loaded.exitCode, 0);
  EXPECT_EQ(ArticleCount(), 2);
  EXPECT_EQ(ArticleIndex[1], static_cast<int32_t>(TextBufferBytes - 2));
  EXPECT_EQ(loaded.text[TextBufferBytes - 1], 127);
}

TEST(ArticleFile, FileOverSixtyThousandBytesIsRefused) {
  std::string decoded = std::string("m\n") + End;
  // One byte more than the buffer holds, the smallest size that must be refused.
  decoded.resize(TextBufferBytes + 1, 'x');
  Loaded loaded = LoadText(decoded);
  EXPECT_EQ(loaded.exitCode, 201);
  EXPECT_NE(loaded.console.find("Runtime error 201 at 0002:0003."), std::string::npos) << loaded.console;
}

// The load reads and writes its own 60000 bytes and nothing past them:
// markers placed in the memory right after the buffer stay as they are and
// are not indexed, for an empty file and for a full one without a 127.
TEST(ArticleFile, MemoryPastTheBufferIsNeitherWrittenNorScanned) {
  // With no 127 the whole buffer is menu text, so the marker at offset 0 is not indexed; with no
  // line feed the line count is 0.
  std::string full(TextBufferBytes, 'x');
  full[0] = '~';
  const std::string cases[] = {"", full};
  for (const std::string& decoded : cases) {
    std::vector<uint8_t> after;
    uint16_t probe = 0;
    Loaded loaded;
    host::MachineConfig config;
    config.files.push_back(File("DATA.000", EncodeArticleFile(decoded)));
    host::Machine machine(config);
    loaded.exitCode = machine.Run([&] {
      // DOS gives the first block that fits: the buffer gets this one's place.
      probe = AllocateBlock(65535, StopPlace(UnitShell, 0));
      // Fills the 5535 bytes behind the future text buffer with markers. A scan running too far
      // would index them, and a write running too far would change them.
      FarFill8(MakeFarPointer(probe, TextBufferBytes), ArticleMarker, 65535 - TextBufferBytes);
      ReleaseBlock(probe, 65535);
      LoadArticleFile();
      after.resize(65535 - TextBufferBytes);
      FarToNear(after.data(), MakeFarPointer(TextBuffer, TextBufferBytes), static_cast<uint16_t>(after.size()));
    });
    ASSERT_EQ(loaded.exitCode, 0);
    // The check rests on this: only if the buffer took the probe block's place are the bytes
    // compared below the ones that were filled.
    ASSERT_EQ(TextBuffer, probe);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], ArticleMarker) << decoded.size() << " " << i;
    EXPECT_EQ(ArticleCount(), 0) << decoded.size();
    EXPECT_EQ(MenuLineCount, 0) << decoded.size();
  }
}

// Runs body on a machine with a small article file; returns the exit code.
int RunWithSmallFile(const std::function<void()>& body, std::string& console) {
  host::MachineConfig config = program_test::ConfigWithConsole(&console);
  config.files.push_back(File("DATA.000", EncodeArticleFile(std::string("m\n") + End)));
  host::Machine machine(config);
  return machine.Run(body);
}

// The loop takes blocks until the largest free one is smaller than the buffer, so the allocation
// inside LoadArticleFile has to fail.
TEST(ArticleFile, TooLittleMemoryForTheBufferStopsWithError203) {
  std::string console;
  int exitCode = RunWithSmallFile(
      [] {
        while (LargestFreeBlock() >= TextBufferBytes) AllocateBlock(TextBufferBytes, StopPlace(UnitShell, 0));
        LoadArticleFile();
      },
      console);
  EXPECT_EQ(exitCode, 203);
  // Compares the whole console output, so nothing else may be printed.
  EXPECT_EQ(console, "Runtime error 203 at 0002:0004.\n");
}

// Loaded again and again, the file is closed each time: DOS's handles last.
TEST(ArticleFile, EachLoadClosesTheFile) {
  std::string console;
  int exitCode = RunWithSmallFile(
      [] {
        // DOS gives a program 20 handles by default, so 40 loads would run out if each left its
        // file open.
        for (int i = 0; i < 40; ++i) {
          LoadArticleFile();
          // Without the release, 40 buffers of 60000 bytes would need about 2.4 million bytes, and
          // the loop would end for lack of memory instead.
          ReleaseBlock(TextBuffer, TextBufferBytes);
        }
      },
      console);
  EXPECT_EQ(exitCode, 0) << console;
}

TEST(ArticleFile, MissingFileStopsWithErrorTwo) {
  std::string console;
  host::Machine machine(program_test::ConfigWithConsole(&console));
  int exitCode = machine.Run([] { LoadArticleFile(); });
  // Error 2 is the DOS code for a file not found. The exit code is the plain number, while the
  // message pads it to three digits.
  EXPECT_EQ(exitCode, 2);
  EXPECT_NE(console.find("Runtime error 002 at 0002:0002."), std::string::npos) << console;
}

// DOS refuses to open a read-only file for writing, so the load has to ask for read access only.
TEST(ArticleFile, ReadOnlyFileOpens) {
  Loaded loaded = Load(EncodeArticleFile(std::string("m\n") + End), /*readOnly=*/true);
  EXPECT_EQ(loaded.exitCode, 0) << loaded.console;
  EXPECT_EQ(Line(1, 1), "m");
}

}  // namespace
