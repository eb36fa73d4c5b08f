// Building an issue's five data files from its sources (issue/issue_folder.h
// describes the layout), and the three packing stages it is made of, which
// the text, mod and frame commands run alone. Nothing is printed: every
// stage returns its problems in the order an author reads them.
#pragma once

#include <string>

#include "article_text.h"
#include "issue/issue_folder.h"

namespace magtool {

// Orders problems by the line of the source they name ("issue.txt:12"),
// keeping the order of those on one line.
void SortBySourceLine(Problems& problems);

// What packing refuses in a parsed source beyond its parse: the checks of
// the text and the article file's 60000-byte bound.
Problems PackingProblems(const IssueText& text);

// issue.txt -> Data.000. The source's problems by line, then, when any is an
// error, one line saying that out was not written.
Problems PackArticleSource(const std::string& source, const std::string& out);

// Data.000 -> its source, which packs back to the same bytes. What the file
// would show wrongly is reported as warnings (the file is what it is); an
// error says the source was not written.
Problems UnpackArticleFile(const std::string& in, const std::string& out);

// A score -> a module. The compiler's problems as "score:line", nothing
// written when there is any.
Problems ComposeScoreFile(const std::string& score, const std::string& out);

// frame.png -> Data.004, from the picture's own rows or the screen view.
Problems PackFramePng(const std::string& png, const std::string& out, FrameLayout layout = FrameLayout::kStored);

struct BuildResult {
  Problems problems;  // text, tunes 1 to 3, frame: the order the stages run
  bool Built() const { return !HasErrors(problems); }
};

// Builds the five data files from the sources in dir into out (which must
// exist). Every stage is run, so one build shows every problem.
BuildResult BuildIssue(const std::string& dir, const std::string& out);

}  // namespace magtool
