#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace host {
namespace {

std::string Failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return S_ISREG(mode) ? "a file" : "not a regular file";
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Reads up to limit bytes from fd; false with errno on a read error.
bool ReadUpTo(int fd, uint64_t limit, std::string& data) {
  data.clear();
  char buffer[65536];
  while (data.size() < limit) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, limit - data.size()));
    ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TempName(const std::string& name) {
  static std::random_device device;
  static std::mt19937_64 random(device());
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return "." + name + "." + suffix + ".tmp";
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Opens and checks the file, then reads up to limit bytes of it; refuseLarger:
// a file larger than limit is refused before a byte is read.
bool ReadBounded(const std::string& path, uint64_t limit, bool noFollow, bool refuseLarger, std::string& data,
                 uint64_t& size, std::string& error) {
  data.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
  // below like any other file that is not a regular one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    error = errno == ELOOP && noFollow ? path + ": a link, where only a file is read" : Failure(path, errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    error = Failure(path, errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = Failure(path, EISDIR);
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    error = path + ": " + KindOf(st.st_mode) + ", not a file that can be read";
    ok = false;
  } else if (refuseLarger && static_cast<uint64_t>(st.st_size) > limit) {
    error = path + ": " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(limit) +
            " such a file can have; nothing was read";
    ok = false;
  } else {
    size = static_cast<uint64_t>(st.st_size);
    ok = ReadUpTo(fd, limit, data);
    if (!ok) error = Failure(path, errno);
  }
  close(fd);
  return ok;
}

}  // namespace

bool ReadRegularFileStart(const std::string& path, uint64_t limit, bool noFollow, std::string& data, uint64_t& size,
                          std::string& error) {
  return ReadBounded(path, limit, noFollow, false, data, size, error);
}

bool ReadRegularFile(const std::string& path, uint64_t limit, std::string& data, std::string& error, bool noFollow) {
  uint64_t size = 0;
  return ReadBounded(path, limit, noFollow, true, data, size, error);
}

FolderEntry KindInFolder(const std::string& folder, const std::string& name, std::string* target) {
  const std::string path = folder + "/" + name;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return FolderEntry::kMissing;
  // Resolved whole, so that a link anywhere on the way (a linked tunes/)
  // counts as well as one in the file's own place.
  const std::string resolved = RealPath(path);
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0) return FolderEntry::kMissing;
  const std::string inside = RealPath(folder);
  const std::string prefix = inside == "/" ? inside : inside + "/";
  if (inside.empty() || resolved.compare(0, prefix.size(), prefix) != 0) {
    return FolderEntry::kLeavesFolder;
  }
  if (target) *target = resolved;
  if (S_ISREG(st.st_mode)) return FolderEntry::kRegular;
  return S_ISDIR(st.st_mode) ? FolderEntry::kFolder : FolderEntry::kNotAFile;
}

const char* FolderEntryWords(FolderEntry kind) {
  switch (kind) {
    case FolderEntry::kFolder:
      return "a folder";
    case FolderEntry::kNotAFile:
      return "a FIFO, device or socket";
    case FolderEntry::kLeavesFolder:
      return "a link leading out of the folder";
    case FolderEntry::kMissing:
      return "missing";
    case FolderEntry::kRegular:
      break;
  }
  return "a file";
}

namespace {

// A fresh file beside path's target, open for writing: its folder's
// descriptor in dir and its name in temp. The name is fresh each time: a
// file or link planted under any name is never opened, only passed over.
int OpenFreshBeside(const std::string& path, int& dir, std::string& name, std::string& temp, std::string& error) {
  const std::string folder = Folder(path);
  name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (name.empty()) {
    error = path + ": not a file name";
    return -1;
  }
  dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = Failure(folder, errno);
    return -1;
  }
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempName(name);
    fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = Failure(path, errno);
    close(dir);
  }
  return fd;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const std::string& data, bool sync, std::string& error) {
  int dir = -1;
  std::string name, temp;
  int fd = OpenFreshBeside(path, dir, name, temp, error);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data) && (!sync || fsync(fd) == 0);
  int err = errno;
  ok = close(fd) == 0 && ok;
  if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) ok = false;
  if (!ok) {
    err = errno ? errno : err;
    unlinkat(dir, temp.c_str(), 0);
    error = Failure(path, err);
  }
  close(dir);
  return ok;
}

int CreateFileSafely(const std::string& path, std::string& error) {
  int dir = -1;
  std::string name, temp;
  int fd = OpenFreshBeside(path, dir, name, temp, error);
  if (fd < 0) return -1;
  if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    error = Failure(path, errno);
    unlinkat(dir, temp.c_str(), 0);
    close(fd);
    fd = -1;
  }
  close(dir);
  return fd;
}

namespace {

bool MakeParents(const std::string& path, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = path + ": " + KindOf(st.st_mode) + " is in the way of a folder";
    return false;
  }
  const std::string parent = Folder(path);
  if (parent != path && !MakeParents(parent, error)) return false;
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    error = Failure(path, errno);
    return false;
  }
  return true;
}

}  // namespace

bool MakeOutputFolder(const std::string& path, std::string& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = Failure(path, errno);
      return false;
    }
    // The parents may be links (a home folder often is); only the folder
    // itself must be the writer's own, as looked at again once made.
    if (!MakeParents(path, error)) return false;
    if (lstat(path.c_str(), &st) != 0) {
      error = Failure(path, errno);
      return false;
    }
  }
  if (S_ISLNK(st.st_mode)) {
    error = path + ": a link, where a folder of its own is written; nothing is written through it";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = path + ": " + KindOf(st.st_mode) + " is in the way of the folder";
    return false;
  }
  return true;
}

}  // namespace host
