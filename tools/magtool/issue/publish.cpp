#include "issue/publish.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "file_io.h"
#include "issue/service_worker_stamp.h"
#include "issue/share.h"
#include "text_edition.h"

namespace magtool {

namespace fs = std::filesystem;

const char kDosExecutable[] = "DISKMAG.EXE";

PublishParts FindPublishParts(const fs::path& ownFolder) {
  PublishParts parts;
  if (ownFolder.empty()) return parts;
  for (const fs::path& folder : {ownFolder.parent_path() / "share" / "diskmag", ownFolder}) {
    fs::path exe = folder / "dos" / kDosExecutable;
    if (parts.dosExecutable.empty() && fs::is_regular_file(exe)) parts.dosExecutable = exe;
    fs::path web = folder / "web";
    if (parts.webPage.empty() && fs::is_regular_file(web / "index.html")) parts.webPage = web;
  }
  return parts;
}

bool IsEmptyFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec) && fs::is_empty(p, ec) && !ec;
}

bool StartPublication(const fs::path& out, Publication& publication, std::string& error) {
  publication = {out, {}, {}};
  const fs::path parent = out.parent_path();
  std::error_code ec;
  // The parents that are missing, made one by one so that exactly these can
  // be taken away again.
  std::vector<fs::path> missing;
  for (fs::path p = parent; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  for (const fs::path& p : missing) {
    if (!fs::create_directory(p, ec) || ec) break;
    publication.madeFolders.push_back(p);
  }
  std::string pattern = (parent / ("." + out.filename().string() + ".publish-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    AbandonPublication(publication);
    error = parent.string() + ": cannot make a folder there";
    return false;
  }
  publication.stage = pattern;
  // mkdtemp makes the folder for its owner alone; a publication is for a
  // web server too, so it gets the permissions the umask gives.
  const mode_t mask = umask(0);
  umask(mask);
  if (chmod(pattern.c_str(), 0777 & ~mask) != 0) {
    AbandonPublication(publication);
    error = parent.string() + ": cannot set the permissions of a folder there";
    return false;
  }
  return true;
}

namespace {

// The five files as check read them: exactly the bytes the magazine reads.
bool CopyIssue(const CheckResult& issue, const fs::path& to, std::string& error) {
  if (!MakeOutputFolder(to.string(), error)) return false;
  for (int i = 0; i < 5; ++i) {
    if (!WriteWholeFile((to / kDataFileNames[i]).string(), issue.bytes[i], error)) return false;
  }
  return true;
}

bool WriteDosPart(const fs::path& exe, const CheckResult& issue, const fs::path& to, std::string& error) {
  if (!CopyIssue(issue, to, error)) return false;
  std::error_code ec;
  fs::copy_file(exe, to / kDosExecutable, ec);
  if (ec) error = (to / kDosExecutable).string() + ": " + ec.message();
  return !ec;
}

// The page's own files (index.html, script, WebAssembly, worklet) are the
// regular files at the top of its folder; its issue/ folder is replaced by
// this issue.
bool WriteWebPart(const fs::path& web, const CheckResult& issue, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  for (const fs::directory_entry& e : fs::directory_iterator(web, ec)) {
    if (!e.is_regular_file()) continue;
    fs::copy_file(e.path(), to / e.path().filename(), ec);
    if (ec) break;
  }
  if (ec) {
    error = to.string() + ": " + ec.message();
    return false;
  }
  // The text edition is made from the very article file that was checked;
  // the service worker's cache is named after what was published.
  Problems problems;
  const IssueText text = DecodeArticleFile(issue.bytes[0], problems);
  return CopyIssue(issue, to / "issue", error) &&
         WriteWholeFile((to / "text.html").string(), TextEditionHtml(text), error) &&
         StampPublishedServiceWorker(to, error);
}

}  // namespace

bool WritePublication(const PublishParts& parts, const CheckResult& issue, const Publication& publication,
                      std::string& error) {
  if (!parts.dosExecutable.empty() && !WriteDosPart(parts.dosExecutable, issue, publication.stage / "dos", error)) {
    return false;
  }
  return parts.webPage.empty() || WriteWebPart(parts.webPage, issue, publication.stage / "web", error);
}

bool FinishPublication(const Publication& publication, std::string& error) {
  // rename replaces an empty folder and fails on anything else, a link
  // included, with nothing removed beforehand.
  std::error_code ec;
  fs::rename(publication.stage, publication.out, ec);
  if (ec) error = ec.message();
  return !ec;
}

void AbandonPublication(const Publication& publication) {
  std::error_code ec;
  if (!publication.stage.empty()) fs::remove_all(publication.stage, ec);
  // Innermost first; fs::remove takes only an empty folder, so nothing that
  // someone else put there meanwhile is lost.
  for (auto p = publication.madeFolders.rbegin(); p != publication.madeFolders.rend(); ++p) fs::remove(*p, ec);
}

PublishResult PublishIssue(const fs::path& dir, const fs::path& out, const fs::path& ownFolder) {
  PublishResult result;
  auto fail = [&](PublishFailure failure) {
    result.failure = failure;
    return result;
  };
  if (!fs::is_directory(dir)) return fail(PublishFailure::kNoIssueFolder);
  if (fs::is_symlink(fs::symlink_status(out))) return fail(PublishFailure::kOutIsLink);
  if (fs::exists(fs::symlink_status(out)) && !IsEmptyFolder(out)) return fail(PublishFailure::kOutNotEmpty);
  result.parts = FindPublishParts(ownFolder);
  if (result.parts.dosExecutable.empty() && result.parts.webPage.empty()) return fail(PublishFailure::kNoParts);

  Publication publication;
  if (!StartPublication(out, publication, result.error)) return fail(PublishFailure::kCannotStart);
  auto abandon = [&](PublishFailure failure) {
    AbandonPublication(publication);
    return fail(failure);
  };

  fs::path issue = dir;
  std::error_code ec;
  if (ChooseIssueInput(dir) == IssueInput::kSources) {
    result.fromSources = true;
    result.unusedDataFiles = FindIssueDataFiles(dir).Any();
    issue = publication.stage / "built-issue";
    result.builtDir = issue.string();
    fs::create_directory(issue, ec);
    result.build = BuildIssue(dir, issue);
    if (!result.build.Built()) return abandon(PublishFailure::kDoesNotBuild);
  }
  // What is checked is what is shipped: the same five files.
  result.checked = true;
  result.checkedDir = issue.string();
  result.check = CheckDataFiles(result.checkedDir, result.fromSources);
  if (!result.check.Passed()) return abandon(PublishFailure::kFailsCheck);
  if (!WritePublication(result.parts, result.check, publication, result.error)) {
    return abandon(PublishFailure::kCannotWrite);
  }
  if (!result.parts.webPage.empty()) {
    const SharePart share{publication.stage / "web", issue, result.fromSources ? dir : fs::path(), ownFolder,
                          publication.stage / "share-work"};
    const bool written = WriteSharePart(share, result.error, result.shareWarning);
    fs::remove_all(share.workDir, ec);
    if (!written) return abandon(PublishFailure::kCannotWrite);
  }
  if (issue != dir) fs::remove_all(issue, ec);
  if (!FinishPublication(publication, result.error)) return abandon(PublishFailure::kCannotFinish);
  return result;
}

}  // namespace magtool
