#include "issue/issue_folder.h"

#include <algorithm>
#include <filesystem>

#include "frame_picture.h"
#include "mod_file.h"
#include "platform/host/host_files.h"

namespace magtool {

namespace fs = std::filesystem;

const char* const kDataFileNames[5] = {"Data.000", "Data.001", "Data.002", "Data.003", "Data.004"};

std::string IssueSources::Text() const { return (fs::path(dir) / "issue.txt").string(); }
std::string IssueSources::Frame() const { return (fs::path(dir) / "frame.png").string(); }
std::string IssueSources::Score(int tune) const {
  return (fs::path(dir) / "tunes" / ("data00" + std::to_string(tune) + ".score")).string();
}

bool IssueDataFiles::Any() const {
  for (const host::DosFileMatch& f : files)
    if (f.found()) return true;
  return false;
}

std::string IssueDataFiles::Where(const std::string& name) const { return dir.empty() ? name : dir + "/" + name; }

IssueDataFiles FindIssueDataFiles(const std::string& dir) {
  IssueDataFiles data;
  data.dir = dir;
  for (int i = 0; i < 5; ++i) data.files[i] = host::MatchDosFile(dir, kDataFileNames[i]);
  data.startUp = host::MatchDosFile(dir, "data.001");
  return data;
}

namespace {

host::DosFileMatch MatchInMemory(const std::vector<std::string>& names, const std::string& name) {
  host::DosFileMatch match;
  int chosen = host::ChooseDosFile(names, name);
  if (chosen < 0) return match;
  match.name = match.path = names[chosen];
  for (int i = 0; i < static_cast<int>(names.size()); ++i)
    if (i != chosen && host::SameDosName(names[i], name)) match.passedOver.push_back(names[i]);
  std::sort(match.passedOver.begin(), match.passedOver.end());
  return match;
}

}  // namespace

IssueDataFiles MatchIssueDataFiles(const std::vector<std::string>& names) {
  IssueDataFiles data;
  for (int i = 0; i < 5; ++i) data.files[i] = MatchInMemory(names, kDataFileNames[i]);
  data.startUp = MatchInMemory(names, "data.001");
  return data;
}

const uint64_t kDataFileLimits[5] = {kMaxFileSize, kLargestModuleBytes, kLargestModuleBytes, kLargestModuleBytes,
                                     kFrameFileBytes};

bool ReadDataFile(const IssueDataFiles& files, int i, std::string& data, uint64_t& size, std::string& error) {
  const host::DosFileMatch& f = files.files[i];
  if (!f.found()) {
    error = f.refused.empty() ? "missing"
                              : std::string(host::FolderEntryWords(f.refusedKind)) + " named " + f.refused +
                                    ", not a file of the folder; the magazine cannot open it (DOS error 5) and "
                                    "magtool does not read it";
    return false;
  }
  // The frame picture is read as far as the magazine reads it; the others
  // are refused beyond their limit before a byte is read.
  const uint64_t limit = kDataFileLimits[i];
  const bool read = i == 4 ? host::ReadRegularFileStart(f.target, limit, true, data, size, error)
                           : host::ReadRegularFile(f.target, limit, data, error, true);
  if (!read) {
    // Said of the file's place in the folder, not of the path it resolves to.
    if (error.compare(0, f.target.size() + 2, f.target + ": ") == 0) error.erase(0, f.target.size() + 2);
    return false;
  }
  if (i != 4) size = data.size();
  return true;
}

Problems SourcesOutsideTheFolder(const std::string& dir) {
  Problems problems;
  auto look = [&](const std::string& name) {
    const host::FolderEntry kind = host::KindInFolder(dir, name);
    if (kind == host::FolderEntry::kMissing || kind == host::FolderEntry::kRegular) return;
    problems.push_back({(fs::path(dir) / name).string(),
                        std::string(host::FolderEntryWords(kind)) +
                            ", not a file of the issue's folder; an issue is built from its folder's own files only"});
  };
  look("issue.txt");
  look("frame.png");
  for (int tune = 1; tune <= 3; ++tune) look("tunes/data00" + std::to_string(tune) + ".score");
  return problems;
}

Problems AmbiguousNames(const IssueDataFiles& data) {
  Problems problems;
  for (const host::DosFileMatch& f : data.files) {
    if (!f.ambiguous()) continue;
    std::string others;
    for (const std::string& name : f.passedOver) others += (others.empty() ? "" : ", ") + name;
    problems.push_back({f.path,
                        "also " + others + " in the folder, the same name to DOS; " + f.name +
                            " is the one used (the exact spelling first, then byte order, as the magazine picks it)",
                        true});
  }
  // The program opens the start-up tune as data.001 and tune F1 as
  // Data.001: with both spellings present they are different files.
  const host::DosFileMatch& startUp = data.startUp;
  if (startUp.found() && startUp.path != data.files[1].path) {
    problems.push_back({startUp.path,
                        "the magazine opens this file for the start-up tune (as data.001) and " +
                            data.files[1].name + " for tune F1; a published issue plays " + data.files[1].name +
                            " for both",
                        true});
  }
  return problems;
}

bool HasIssueSources(const std::string& dir) { return fs::is_regular_file(fs::path(dir) / "issue.txt"); }

IssueInput ChooseIssueInput(const std::string& dir) {
  return HasIssueSources(dir) ? IssueInput::kSources : IssueInput::kDataFiles;
}

std::string BuildFolder(const std::string& dir) { return (fs::path(dir) / "build").string(); }

}  // namespace magtool
