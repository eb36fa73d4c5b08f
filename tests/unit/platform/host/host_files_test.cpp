// Host files that cannot be written or read as asked: the caller gets the
// reason, and nothing is left behind (no fresh file, no descriptor).
#include "platform/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Counts the entries of /proc/self/fd, one for each descriptor the process holds. The walk itself
// has the folder open, so the number includes one descriptor of its own. That extra is the same at
// each call, so two counts can be compared, though neither is exact alone.
int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST(HostFiles, AWriteThatCannotBeDoneSaysWhyAndLeavesNothingBehind) {
  const fs::path root = fs::path(testing::TempDir()) / ("host_files_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "folder");
  // The unnamed stream closes at the end of this statement, so it is not in the count of
  // descriptors taken below.
  std::ofstream(root / "folder" / "inside") << "kept";
  // The expected text names the path that is at fault, which need not be the one passed in: for
  // missing/file it is the folder missing.
  const struct {
    const char* what;
    std::string path;
    std::string error;
  } cases[] = {
      {"a path without a file name", (root / "folder").string() + "/", (root / "folder").string() + "/: not a file name"},
      {"a folder in the target's place", (root / "folder").string(),
       (root / "folder").string() + ": " + std::strerror(EISDIR)},
      {"a folder that is not there", (root / "missing" / "file").string(),
       (root / "missing").string() + ": " + std::strerror(ENOENT)},
      {"a folder where no file can be made", "/proc/magazine.out",
       std::string("/proc/magazine.out: ") + std::strerror(ENOENT)},
  };
  // Taken after the set-up, so that a later difference can come only from the calls in the loop.
  const int descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(host::WriteFileSafely(c.path, "data", false, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // Both functions must give the same reason. Without the clearing, the text left by the first
    // would satisfy the check on the second.
    error.clear();
    EXPECT_EQ(host::CreateFileSafely(c.path, error), -1) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
  }
  // A stray file beside the target, or a folder made for missing/file, would show here as a second
  // entry.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(root)) {
    EXPECT_EQ(e.path().filename(), "folder");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  entries = 0;
  for (const auto& e : fs::directory_iterator(root / "folder")) {
    EXPECT_EQ(e.path().filename(), "inside");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  fs::remove_all(root);
}

// Only a regular file is read and only a folder is written into: anything
// else in the way is named for what it is.
TEST(HostFiles, WhatIsNeitherFileNorFolderIsNamedForWhatItIs) {
  const fs::path root = fs::path(testing::TempDir()) / ("host_files_kinds_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string socketPath = (root / "socket").string();
  // Binding a Unix socket to a path makes an entry of socket type there.
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, since strcpy also writes the closing zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Starts with old contents, so the check for an empty string shows that a failed read clears
  // them.
  std::string data = "old", error;
  EXPECT_FALSE(host::ReadRegularFile("/dev/null", 100, data, error));
  EXPECT_EQ(error, "/dev/null: a device, not a file that can be read");
  EXPECT_EQ(data, "");
  const struct {
    std::string folder;
    std::string error;
  } cases[] = {
      {socketPath, socketPath + ": a socket is in the way of the folder"},
      {"/dev/null", "/dev/null: a device is in the way of the folder"},
  };
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(host::MakeOutputFolder(c.folder, error)) << c.folder;
    EXPECT_EQ(error, c.error);
  }
  // Closing the socket leaves its name in the folder; remove_all takes that away.
  close(s);
  fs::remove_all(root);
}

}  // namespace
