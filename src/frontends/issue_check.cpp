/*
 * Turns the checker's findings and the article file's menu into short texts for the reader. Both
 * DamagedIssueFiles overloads run the check on their own source and share DamagedLines for the
 * wording. IssueName decodes the article file separately and does not depend on the check.
 */
#include "frontends/issue_check.h"

#include "article_text.h"
#include "browser/contents_menu.h"
#include "file_io.h"
#include "issue/check.h"
#include "platform/host/cp437.h"
#include "platform/host/dos_file_match.h"

namespace frontends {

namespace {

std::vector<std::string> DamagedLines(const magtool::CheckResult& check) {
  std::vector<std::string> lines;
  for (const magtool::Problem& p : check.problems) {
    // Only a message that starts with this prefix is dropped; the word further along does not
    // count.
    if (p.message.rfind("missing: ", 0) == 0) continue;
    std::string line = p.where.Text() + ": ";
    if (p.namesSeverity && p.warning) line += "warning: ";
    lines.push_back(line + p.message);
  }
  return lines;
}

}  // namespace

std::vector<std::string> DamagedIssueFiles(const std::string& dir) {
  return DamagedLines(magtool::CheckDataFiles(dir, false));
}

std::vector<std::string> DamagedIssueFiles(const std::vector<host::HostFile>& files) {
  return DamagedLines(magtool::CheckDataFiles(files));
}

std::string IssueName(const host::MachineConfig& config) {
  const char* kArticleFile = "Data.000";
  std::string stored, error;
  if (!config.directory.empty()) {
    host::DosFileMatch match = host::MatchDosFile(config.directory, kArticleFile);
    if (!match.found() || !magtool::ReadWholeFile(match.path, stored, error)) return "";
  } else {
    // The loop runs to the end, so of several files matching the name the last one is used.
    for (const host::HostFile& file : config.files)
      if (host::SameDosName(file.name, kArticleFile)) stored.assign(file.data.begin(), file.data.end());
  }
  // Decoding problems do not matter here: whatever menu text came out is still used.
  magtool::Problems ignored;
  magtool::IssueText text = magtool::DecodeArticleFile(stored, ignored);
  if (text.menu.empty()) return "";
  std::string shown;
  for (char c : text.menu.front().bytes)
    if (MenuCharDrawn(static_cast<uint8_t>(c))) shown += c;
  size_t first = shown.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // A non-blank exists at this point, so the last one is found too: with two leading blanks, "  AB
  // " gives first 2, last 3 and length 2.
  return host::Cp437ToUtf8(shown.substr(first, shown.find_last_not_of(' ') - first + 1));
}

std::string ProblemsForTitle(const std::vector<std::string>& problems) {
  if (problems.empty()) return "";
  std::string title = problems.front();
  if (problems.size() > 1) title += " (and " + std::to_string(problems.size() - 1) + " more on standard error)";
  return title;
}

}  // namespace frontends
