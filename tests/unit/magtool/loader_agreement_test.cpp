// magtool's model of the contents menu against the magazine's own loader,
// run on the emulated PC: both must place every line on the same page and
// find the same articles.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "article_text.h"
#include "content/article_file.h"
#include "file_io.h"
#include "platform/host/machine.h"
#include "tool_run.h"

using namespace magtool;

namespace {

// Reads the same Data.000 twice: magtool decodes it and lays out its menu, then LoadArticleFile
// runs inside a host machine whose directory is dir. The loader's results are read from its
// globals MenuLineCount, MenuTable and ArticleIndex after the run has ended.
void ExpectLoaderAgrees(const std::filesystem::path& dir) {
  std::string stored, error;
  ASSERT_TRUE(ReadWholeFile((dir / "Data.000").string(), stored, error)) << error;
  Problems problems;
  IssueText text = DecodeArticleFile(stored, problems);
  MenuLayout layout = LayOutMenu(text);

  host::MachineConfig config;
  config.directory = dir.string();
  host::Machine machine(config);
  ASSERT_EQ(machine.Run([] { LoadArticleFile(); }), 0);

  EXPECT_EQ(MenuLineCount, layout.menuLineCount);
  for (int n = 1; n <= MenuPages * MenuPageLines; ++n) {
    // n counts from 1, so n - 1 is split into page and line. Byte 0 of a line is its length and
    // the characters follow it.
    const uint8_t* line = MenuTable[(n - 1) / MenuPageLines][(n - 1) % MenuPageLines];
    std::string loaded(reinterpret_cast<const char*>(line + 1), line[0]);
    // Places past the end of the model's table must be empty in the loader's table too, so a stray
    // extra line also fails.
    std::string modelled = n <= static_cast<int>(layout.table.size()) ? layout.table[n - 1] : "";
    EXPECT_EQ(loaded, modelled) << "menu line " << n;
  }
  // The first zero entry ends the index; the bound ends the count when the index is full.
  size_t found = 0;
  while (found < ArticleIndexEntries && ArticleIndex[found] != 0) ++found;
  EXPECT_EQ(found, text.articles.size());
}

}  // namespace

TEST(LoaderAgreement, BundledIssue) {
  ExpectLoaderAgrees(std::filesystem::path(DISKMAG_BINARY_DIR) / "issue");
}

TEST(LoaderAgreement, CraftedMenus) {
  std::string many;
  // The heading test comes first, so i = 10, which meets both conditions, becomes a heading. The
  // 30 lines are 4 headings, 5 inactive lines and 21 items.
  for (int i = 0; i < 30; ++i) many += i % 7 == 3 ? "## Heading\n" : i % 5 == 0 ? "!note\n" : "Item\n";
  const std::string menus[] = {
      "Only\n",
      "## A\n!\n!\n!\n!\n!\n!\n!\n!\n## B\nOne\nTwo\n",
      many,
  };
  std::filesystem::path dir = ScratchDir("loader_agreement");
  for (const std::string& menu : menus) {
    Problems problems;
    IssueText text = ParseSource("=== menu\n" + menu, "src", problems);  // articles: placeholders only
    std::string error;
    ASSERT_TRUE(WriteWholeFile((dir / "Data.000").string(), EncodeArticleFile(text), error));
    // A failed ASSERT in the helper leaves only the helper, so the remaining menus are still
    // tried.
    ExpectLoaderAgrees(dir);
  }
}
