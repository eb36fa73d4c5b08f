// Small issue folders for magtool's tests: data files written byte by byte,
// and a copy of magtool installed with a stand-in DOS executable.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "article_text.h"
#include "file_io.h"
#include "support/module_builder.h"

namespace issue_folders {

// A minimal module: one pattern, no sample data.
inline std::string Module(const char* signature, int channels) {
  test_support::ModuleBuilder module;
  module.title = "test tune";
  module.signature = signature;
  module.channels = channels;
  module.restart = 0;
  for (test_support::SampleDef& sample : module.samples) sample.volume = 0;
  std::vector<uint8_t> bytes = module.Build();
  return std::string(bytes.begin(), bytes.end());
}

inline std::string ArticleFileWithMenuLine(const std::string& menuLine) {
  magtool::IssueText text;
  text.menu.push_back({menuLine, ""});
  text.articles.resize(22);
  text.articles[0].lines.push_back({"Hello", ""});
  return magtool::EncodeArticleFile(text);
}

// A good article file: a heading, one item with its article, and inactive
// lines to the end of the only page pair, so that the bar reaches nothing
// but the item.
inline std::string GoodArticleFile() {
  magtool::IssueText text;
  text.menu.push_back({"\xC8" "Issue", ""});
  text.menu.push_back({"Item", ""});
  for (int position = 4; position <= 22; ++position) text.menu.push_back({"!", ""});
  text.articles.resize(22);
  text.articles[2].lines.push_back({"Hello", ""});
  return magtool::EncodeArticleFile(text);
}

// A menu line longer than the magazine keeps: the check refuses it.
inline std::string BadArticleFile() { return ArticleFileWithMenuLine(std::string(45, 'L')); }

inline void Write(const std::filesystem::path& path, const std::string& data) {
  std::string error;
  ASSERT_TRUE(magtool::WriteWholeFile(path.string(), data, error)) << error;
}

// The four files besides the article file, all good.
inline void WriteGoodTunesAndFrame(const std::filesystem::path& dir) {
  Write(dir / "Data.001", Module("M.K.", 4));
  Write(dir / "Data.002", Module("M.K.", 4));
  Write(dir / "Data.003", Module("M.K.", 4));
  Write(dir / "Data.004", std::string(17920, '\0'));
}

// A folder of five good data files.
inline void WriteGoodIssue(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Write(dir / "Data.000", GoodArticleFile());
  WriteGoodTunesAndFrame(dir);
}

// magtool copied into a folder with a stand-in DOS executable beside it:
// an installation whose publish writes the DOS part and not the web page.
inline std::filesystem::path InstallationWithDosPart(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "bin" / "dos");
  fs::copy_file(fs::path(DISKMAG_BINARY_DIR) / "magtool", root / "bin" / "magtool");
  Write(root / "bin" / "dos" / "DISKMAG.EXE", "MZ stand-in");
  return root / "bin" / "magtool";
}

}  // namespace issue_folders
