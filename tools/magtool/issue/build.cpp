#include "issue/build.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "article_text_internal.h"
#include "file_io.h"
#include "frame_picture.h"
#include "mod_file.h"
#include "mod_score.h"

namespace magtool {

namespace fs = std::filesystem;

namespace {

// A stage that could not read or write a file; said in magtool's own name.
Problem ToolProblem(const std::string& who, const std::string& message) { return {Place(who), message, false, false}; }

// The line where the packed file grows past what the magazine reads.
void CheckFileSize(const IssueText& text, Problems& problems) {
  size_t size = 0;
  auto grow = [&](size_t n, const Place& where) {
    size += n;
    if (size > kMaxFileSize) {
      problems.push_back({where, "the article file grows past 60000 bytes here; the magazine reads at most 60000"});
      return false;
    }
    return true;
  };
  for (const Line& line : text.menu) {
    if (!grow(line.bytes.size() + 2, line.where)) return;
  }
  if (!grow(1, text.menuTail.where)) return;
  for (const Article& a : text.articles) {
    if (!grow(1, a.where)) return;
    for (const Line& line : a.lines) {
      if (!grow(line.bytes.size() + 2, line.where)) return;
    }
  }
}

}  // namespace

void SortBySourceLine(Problems& problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.where.line < b.where.line; });
}

Problems PackingProblems(const IssueText& text) {
  Problems problems = CheckIssueText(text);
  CheckFileSize(text, problems);
  return problems;
}

Problems PackArticleSource(const std::string& in, const std::string& out) {
  std::string source, error;
  if (!ReadWholeFile(in, source, error)) return {ToolProblem("magtool", error)};
  Problems problems;
  IssueText text = ParseSource(source, in, problems);
  Problems more = PackingProblems(text);
  problems.insert(problems.end(), more.begin(), more.end());
  SortBySourceLine(problems);
  if (HasErrors(problems)) {
    size_t errors = std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
    problems.push_back(ToolProblem("magtool", Count(static_cast<long>(errors), "problem", "problems") + "; " + out + " not written"));
  } else if (!WriteWholeFile(out, EncodeArticleFile(text), error)) {
    problems.push_back(ToolProblem("magtool", error));
  }
  return problems;
}

namespace {

// Problems of a file that already exists, reported in source order.
Problems AsWarnings(Problems problems) {
  for (Problem& p : problems) p.warning = true;
  SortBySourceLine(problems);
  return problems;
}

}  // namespace

Problems UnpackArticleFile(const std::string& in, const std::string& out) {
  std::string stored, error;
  if (!ReadWholeFile(in, stored, error, kMaxFileSize)) return {ToolProblem("magtool", error)};
  Problems fileProblems;
  IssueText text = DecodeArticleFile(stored, fileProblems);
  std::string source, reason;
  auto refused = [&](const std::string& why) {
    Problems problems = AsWarnings(fileProblems);
    problems.push_back(ToolProblem("magtool", in + " cannot be written as source exactly: " + why));
    return problems;
  };
  if (!WriteSource(text, source, reason)) return refused(reason);
  Problems problems;
  IssueText again = ParseSource(source, out, problems);
  std::string repacked = EncodeArticleFile(again);
  if (repacked != stored) {
    size_t at = 0;
    while (at < repacked.size() && at < stored.size() && repacked[at] == stored[at]) ++at;
    return refused("it is not laid out as magtool writes article files (first difference at byte " +
                   std::to_string(at) + ")");
  }
  if (!WriteWholeFile(out, source, error)) return {ToolProblem("magtool", error)};
  Problems more = CheckIssueText(again);
  problems.insert(problems.end(), more.begin(), more.end());
  return AsWarnings(problems);
}

Problems ComposeScoreFile(const std::string& score, const std::string& out) {
  std::string text, error;
  if (!ReadWholeFile(score, text, error)) return {ToolProblem("magtool mod compose", "cannot read " + error)};
  std::vector<ScoreError> errors;
  const std::optional<ModModule> m = CompileScore(text, errors);
  Problems problems;
  if (!m) {
    for (const ScoreError& e : errors) {
      problems.push_back({Place(score, e.line), e.message, false, false});
    }
    return problems;
  }
  const std::vector<uint8_t> bytes = WriteMod(*m);
  if (!WriteWholeFile(out, std::string(bytes.begin(), bytes.end()), error)) {
    problems.push_back(ToolProblem("magtool mod compose", "cannot write " + error));
  }
  return problems;
}

Problems PackFramePng(const std::string& png, const std::string& out, FrameLayout layout) {
  ColourPicture picture;
  std::string error;
  const bool read = layout == FrameLayout::kScreen ? ReadFrameScreenPng(png, picture, error)
                                                   : ReadFramePng(png, picture, error);
  if (!read || !WriteWholeFile(out, PackFrame(picture), error)) {
    return {ToolProblem("magtool", error)};
  }
  return {};
}

BuildResult BuildIssue(const std::string& dir, const std::string& out) {
  const IssueSources src{dir};
  const fs::path to(out);
  BuildResult result;
  // An issue is made of its folder's own files: a source that leads out of
  // it is never read.
  result.problems = SourcesOutsideTheFolder(dir);
  if (!result.problems.empty()) return result;
  auto stage = [&](Problems problems) {
    bool ok = !HasErrors(problems);
    result.problems.insert(result.problems.end(), problems.begin(), problems.end());
    return ok;
  };
  stage(PackArticleSource(src.Text(), (to / kDataFileNames[0]).string()));
  const bool tuneOne = stage(ComposeScoreFile(src.Score(1), (to / kDataFileNames[1]).string()));
  for (int tune = 2; tune <= 3; ++tune) {
    const std::string score = src.Score(tune);
    fs::path file = to / kDataFileNames[tune];
    if (fs::exists(score)) {
      stage(ComposeScoreFile(score, file.string()));
    } else if (tuneOne) {
      // No score of its own: the key plays tune 1 again.
      std::string data, error;
      if (!ReadWholeFile((to / kDataFileNames[1]).string(), data, error) ||
          !WriteWholeFile(file.string(), data, error)) {
        stage({ToolProblem("magtool", error)});
      }
    }
  }
  // The frame's layout is issue.txt's to say; its mistakes are the text's.
  std::string text, error;
  const FrameLayout layout =
      ReadWholeFile(src.Text(), text, error) ? ParseIssueSettings(text, src.Text(), nullptr).frame : FrameLayout::kStored;
  stage(PackFramePng(src.Frame(), (to / kDataFileNames[4]).string(), layout));
  return result;
}

}  // namespace magtool
