// Files on the host that the magazine's tools and front ends read and
// write, kept to what the caller asked for whatever a folder holds:
//   - a read takes a regular file only and never more than its bound: a
//     FIFO or a device is refused without waiting on it, and a file larger
//     than the bound is refused (or cut) before a byte is read;
//   - a write never goes through a link: the bytes go into a fresh file
//     made beside the target (O_CREAT | O_EXCL | O_NOFOLLOW, relative to the
//     folder's descriptor), which is then renamed over the target;
//   - an output folder is never a link, so nothing written or deleted in it
//     lands elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Reads the regular file at path whole; a file larger than limit bytes is
// refused before reading. Links are followed (the path is the caller's own)
// unless noFollow.
bool ReadRegularFile(const std::string& path, uint64_t limit, std::string& data, std::string& error,
                     bool noFollow = false);

// The first limit bytes of the regular file at path, and its whole size;
// with noFollow, a link at path is refused.
bool ReadRegularFileStart(const std::string& path, uint64_t limit, bool noFollow, std::string& data,
                          uint64_t& size, std::string& error);

// What a name of a folder is, for a reader that takes only the folder's own
// regular files. A link counts as its target when that lies in the folder.
enum class FolderEntry { kMissing, kRegular, kFolder, kNotAFile, kLeavesFolder };
FolderEntry KindInFolder(const std::string& folder, const std::string& name, std::string* target = nullptr);
// "a folder", "a FIFO, device or socket", "a link leading out of the folder".
const char* FolderEntryWords(FolderEntry kind);

// Replaces the file at path with data (see above). sync: the bytes reach
// the disk before the rename (fsync), for files that must survive a crash
// whole.
bool WriteFileSafely(const std::string& path, const std::string& data, bool sync, std::string& error);
// For a file written as it grows (a recording): the fresh file is renamed
// over the target at once and returned open for writing and seeking (the
// caller closes it); -1 with a message when it cannot be made.
int CreateFileSafely(const std::string& path, std::string& error);

// Makes the folder path (and its missing parents) unless it is there; a
// link or anything else but a folder in its place is refused.
bool MakeOutputFolder(const std::string& path, std::string& error);

}  // namespace host
