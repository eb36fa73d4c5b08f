// The text edition: the issue's contents and articles as one HTML page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "article_text.h"
#include "unit/magtool/tool_run.h"
#include "text_edition.h"

namespace {

// A menu with a heading, two items and an inactive note; the articles
// carry markup characters, code page 437 letters and a block picture.
const char kSource[] =
    "=== menu\n"
    "## Tiny & <issue>\n"
    "First article\n"
    "Second \"one\"\n"
    "!a note, no article\n"
    "=== article: First article\n"
    "## Hello <b>there</b>\n"
    "\n"
    "A paragraph over\n"
    "two lines with caf\xc3\xa9 & more.\n"
    "\n"
    "<script>alert('x')</script>\n"
    "\n"
    "## A picture\n"
    "  \xe2\x96\x88\xe2\x96\x88  \xe2\x96\x88\xe2\x96\x88\n"
    "  \xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\xe2\x96\x80\n"
    "=== article: Second \"one\"\n"
    "No heading here.\n"
    "\n"
    "  Up     moves\n"
    "  Down   moves\n";

std::string Edition() {
  magtool::Problems problems;
  magtool::IssueText text = magtool::ParseSource(kSource, "tiny.txt", problems);
  EXPECT_FALSE(magtool::HasErrors(problems)) << (problems.empty() ? "" : problems[0].message);
  return magtool::TextEditionHtml(text);
}

bool Has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

TEST(TextEdition, ContentsArticlesAndTheirLinks) {
  std::string html = Edition();
  EXPECT_TRUE(Has(html, "<html lang=\"en\">"));
  EXPECT_TRUE(Has(html, "<title>Tiny &amp; &lt;issue&gt; (text edition)</title>"));
  // The contents: the heading, the two items as links, the note left out.
  EXPECT_TRUE(Has(html, "<h3>Tiny &amp; &lt;issue&gt;</h3>"));
  EXPECT_TRUE(Has(html, "<li><a href=\"#article-3\">First article</a></li>"));
  EXPECT_TRUE(Has(html, "<li><a href=\"#article-4\">Second &quot;one&quot;</a></li>"));
  EXPECT_FALSE(Has(html, "a note, no article"));
  // Each article under its anchor, named by its own heading or else its
  // menu line, with its link into the magazine.
  EXPECT_TRUE(Has(html, "<article id=\"article-3\">\n<h2>Hello &lt;b&gt;there&lt;/b&gt;</h2>\n"
                        "<p><a href=\"index.html#article=3&amp;page=1\">Open in the magazine</a></p>"));
  EXPECT_TRUE(Has(html, "<article id=\"article-4\">\n<h2>Second &quot;one&quot;</h2>"));
  // Reading order: the page's lines joined into a paragraph, code page 437
  // turned into Unicode, headings as headings, pictures and laid-out
  // lines preformatted.
  EXPECT_TRUE(Has(html, "<p>A paragraph over two lines with caf\xc3\xa9 &amp; more.</p>"));
  EXPECT_TRUE(Has(html, "<h3>A picture</h3>\n<pre class=\"picture\" role=\"img\">  \xe2\x96\x88\xe2\x96\x88"));
  EXPECT_TRUE(Has(html, "<pre>  Up     moves\n  Down   moves</pre>"));
}

TEST(TextEdition, EveryCharacterOfTheArticlesIsText) {
  std::string html = Edition();
  EXPECT_TRUE(Has(html, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"));
  EXPECT_FALSE(Has(html, "<script"));
  EXPECT_FALSE(Has(html, "<b>"));
}

// The bundled issue's edition and the small one pass Debian's HTML checker.
TEST(TextEdition, ValidHtmlAndTheCommand) {
  std::filesystem::path dir = ScratchDir("text_edition");
  {
    std::ofstream(dir / "tiny.html") << Edition();
  }
  ToolResult made = RunMagtool(std::string("text html ") + DISKMAG_BINARY_DIR + "/issue " + (dir / "bundled.html").string());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* name : {"tiny.html", "bundled.html"}) {
    std::string command = "tidy -errors -quiet " + (dir / name).string() + " > " + (dir / "tidy.txt").string() + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream said(dir / "tidy.txt");
    std::stringstream text;
    text << said.rdbuf();
    EXPECT_EQ(status, 0) << name << ": " << text.str();
  }
  ToolResult missing = RunMagtool("text html " + (dir / "nothing").string() + " " + (dir / "out.html").string());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Has(missing.output, "nothing")) << missing.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.html"));
  EXPECT_EQ(RunMagtool("text html").exitCode, 2);
}

// No edition of a source that text pack refuses: text pack is the judge.
TEST(TextEdition, RefusesWhatTextPackRefuses) {
  std::string longArticle = "=== menu\nOnly\n=== article: Only\n";
  for (int i = 0; i < 2000; ++i) longArticle += std::string(35, 'x') + "\n";
  const struct {
    const char* name;
    std::string source;
  } cases[] = {
      {"long_menu_line", "=== menu\n" + std::string(45, 'L') + "\n"},
      {"three_slips", "=== menu\n## Head\n\nItem\n=== article: Item\n" + std::string(60, 'x') + "\n"},
      {"past_60000_bytes", longArticle},
  };
  for (const auto& c : cases) {
    std::filesystem::path dir = ScratchDir(std::string("text_edition_refused_") + c.name);
    {
      std::ofstream(dir / "issue.txt") << c.source;
    }
    ToolResult pack = RunMagtool("text pack " + (dir / "issue.txt").string() + " -o " + (dir / "Data.000").string());
    ASSERT_EQ(pack.exitCode, 1) << c.name << ": " << pack.output;
    ToolResult html = RunMagtool("text html " + dir.string() + " " + (dir / "out.html").string());
    EXPECT_EQ(html.exitCode, 1) << c.name << ": " << html.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.html")) << c.name;
    // Each error pack names, html names in the same words, once.
    std::istringstream packed(pack.output);
    for (std::string line; std::getline(packed, line);) {
      if (line.find(": error: ") == std::string::npos) continue;
      const size_t at = html.output.find(line + "\n");
      EXPECT_NE(at, std::string::npos) << c.name << ": " << line << "\nhtml said:\n" << html.output;
      EXPECT_EQ(html.output.find(line + "\n", at + 1), std::string::npos) << c.name << ": " << line;
    }
  }
}

}  // namespace

namespace {

// A wrapped source: two paragraphs typed without regard to the page, a
// list of each kind, and menu lines the bar reaches whose articles are
// empty (an item without text, the menu's end and the lines after it).
const char kWrappedSource[] =
    "=== issue\n"
    "paragraphs: wrap\n"
    "=== menu\n"
    "## Tiny\n"
    "Item\n"
    "Empty\n"
    "=== article: Item\n"
    "## Item\n"
    "\n"
    "The first paragraph runs on well past the width of a page, so that it is wrapped,\n"
    "and this second source line belongs to it.\n"
    "\n"
    "- a list item long enough to be wrapped onto a second line of the page\n"
    "- a short one\n"
    "1. first\n"
    "2. second\n"
    "\n"
    "The last paragraph.\n"
    "=== article: Empty\n";

TEST(TextEdition, FollowsTheSourcesOwnBreaks) {
  magtool::Problems problems;
  magtool::IssueText text = magtool::ParseSource(kWrappedSource, "wrapped.txt", problems);
  const std::string html = magtool::TextEditionHtml(text);
  EXPECT_TRUE(Has(html, "<p>The first paragraph runs on well past the width of a page, so that it is wrapped, "
                        "and this second source line belongs to it.</p>\n"
                        "<ul>\n<li>a list item long enough to be wrapped onto a second line of the page</li>\n"
                        "<li>a short one</li>\n</ul>\n<ol>\n<li>first</li>\n<li>second</li>\n</ol>\n"
                        "<p>The last paragraph.</p>"))
      << html;
  // The contents list the one item with text: not the empty article, not
  // the menu's end mark (shown as U+2302) and the lines after it.
  EXPECT_TRUE(Has(html, "<ul>\n<li><a href=\"#article-3\">Item</a></li>\n</ul>\n</nav>")) << html;
  EXPECT_FALSE(Has(html, "Empty"));
  EXPECT_FALSE(Has(html, "\xe2\x8c\x82"));
}

// A list typed by hand in a source without wrapping stays a list too.
TEST(TextEdition, TypedListStaysAList) {
  magtool::Problems problems;
  magtool::IssueText text = magtool::ParseSource(
      "=== menu\nItem\n=== article: Item\nSome text\nbefore a list:\n- one item that runs\n  on\n- two\n", "typed.txt",
      problems);
  const std::string html = magtool::TextEditionHtml(text);
  EXPECT_TRUE(Has(html, "<p>Some text before a list:</p>\n<ul>\n<li>one item that runs on</li>\n<li>two</li>\n</ul>"))
      << html;
}

}  // namespace
