// Files for DOS: names are matched without regard to case against the
// configured directory (or the bundled files). A host file is opened for
// writing only when the program asks for write access; a file that may not
// be written then fails with error 5, as DOS answers for a read-only file.
// A name of the directory that is not one of its files (a folder, a FIFO,
// a device, a link leading out of it) fails with error 5 too, as DOS
// answers for a subdirectory opened as a file; so does a file larger than a
// FAT directory entry records (4 GiB - 1 bytes), which no DOS disk holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/host/dos.h"
#include "platform/host/dos_file_match.h"

namespace host {

struct Dos::OpenFile {
  std::FILE* host = nullptr;  // a file of the directory
  std::string hostPath;        // its path, for snapshots
  HostFile* bundled = nullptr;  // or one of the bundled set
  uint8_t access = 0;
  uint32_t position = 0;
  ~OpenFile() {
    if (host) std::fclose(host);
  }
  uint64_t Size() const {
    if (bundled) return bundled->data.size();
    struct stat st;
    return fstat(fileno(host), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
};

namespace {

// The largest file a FAT directory entry records.
constexpr uint64_t kLargestDosFile = 0xFFFFFFFFull;

// The directory's file at path, opened as DOS may open it: a regular file
// (never a FIFO, which would wait for a writer) no larger than a DOS file.
std::FILE* OpenHostFile(const std::string& path, bool write) {
  int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kLargestDosFile) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, write ? "r+b" : "rb");
  if (!file) close(fd);
  return file;
}

// "C:NAME", ".\NAME" and "NAME" all name a file of the current directory.
std::string PlainName(std::string name) {
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  while (name.size() >= 2 && name[0] == '.' && (name[1] == '\\' || name[1] == '/')) name.erase(0, 2);
  return name;
}

}  // namespace

Dos::Dos(const MachineConfig& config, std::vector<HostFile> files) : config_(config), bundled_(std::move(files)) {
  handles_.resize(kMaxHandles);
}

Dos::~Dos() = default;

bool Dos::IsConsole(uint16_t handle) const { return handle <= 4; }

// Which file of the directory a name means: one rule shared with magtool
// and the front ends (dos_file_match.h).
DosFileMatch Dos::FindInDirectory(const std::string& name) const {
  return MatchDosFile(config_.directory, name);
}

DosResult Dos::Open(const std::string& dosName, uint8_t accessMode) {
  uint8_t mode = accessMode & 7;
  if (mode > 2) return DosResult::Error(kInvalidAccessCode);
  std::string name = PlainName(dosName);
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return DosResult::Error(kPathNotFound);

  int slot = -1;
  for (int h = 5; h < kMaxHandles; ++h)
    if (!handles_[h]) {
      slot = h;
      break;
    }

  auto file = std::make_unique<OpenFile>();
  file->access = mode;
  bool write = mode != 0;
  if (!config_.directory.empty()) {
    DosFileMatch match = FindInDirectory(name);
    if (!match.found()) return DosResult::Error(match.refused.empty() ? kFileNotFound : kAccessDenied);
    if (slot < 0) return DosResult::Error(kTooManyOpenFiles);
    const std::string& path = match.target;
    if (write && access(path.c_str(), W_OK) != 0) return DosResult::Error(kAccessDenied);
    file->host = OpenHostFile(path, write);
    if (!file->host) return DosResult::Error(kAccessDenied);
    file->hostPath = path;
  } else {
    for (HostFile& f : bundled_)
      if (SameDosName(f.name, name)) file->bundled = &f;
    if (!file->bundled) return DosResult::Error(kFileNotFound);
    if (slot < 0) return DosResult::Error(kTooManyOpenFiles);
    if (write && file->bundled->readOnly) return DosResult::Error(kAccessDenied);
  }
  handles_[slot] = std::move(file);
  return DosResult::Ok(static_cast<uint32_t>(slot));
}

Dos::OpenFile* Dos::Handle(uint16_t handle) {
  return handle < handles_.size() ? handles_[handle].get() : nullptr;
}

DosResult Dos::Close(uint16_t handle) {
  if (!Handle(handle)) return DosResult::Error(kInvalidHandle);
  handles_[handle].reset();
  return DosResult::Ok(0);
}

void Dos::CloseAll() {
  for (auto& h : handles_) h.reset();
}

int Dos::openFileCount() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h != nullptr; }));
}

DosResult Dos::Read(uint16_t handle, uint8_t* to, uint16_t count) {
  OpenFile* f = Handle(handle);
  if (!f) return DosResult::Error(kInvalidHandle);
  if (f->access == 1) return DosResult::Error(kAccessDenied);
  // Nothing to read; the caller's buffer may be no buffer at all.
  if (count == 0) return DosResult::Ok(0);
  uint32_t got = 0;
  if (f->bundled) {
    const auto& data = f->bundled->data;
    if (f->position < data.size()) {
      got = std::min<uint32_t>(count, static_cast<uint32_t>(data.size()) - f->position);
      std::memcpy(to, data.data() + f->position, got);
    }
  } else {
    std::fseek(f->host, f->position, SEEK_SET);
    got = static_cast<uint32_t>(std::fread(to, 1, count, f->host));
  }
  f->position += got;
  return DosResult::Ok(got);
}

DosResult Dos::Write(uint16_t handle, const uint8_t* from, uint16_t count) {
  OpenFile* f = Handle(handle);
  if (!f) return DosResult::Error(kInvalidHandle);
  if (f->access == 0) return DosResult::Error(kAccessDenied);
  // A file cannot grow past the disk's free space: a write that would end
  // beyond it writes nothing, which DOS reports as a short count (disk full).
  if (uint64_t{f->position} + count > kDiskSpace) return DosResult::Ok(0);
  if (f->bundled) {
    auto& data = f->bundled->data;
    if (count == 0) {
      data.resize(f->position);  // a write of 0 bytes truncates
      return DosResult::Ok(0);
    }
    if (data.size() < f->position + count) data.resize(f->position + count);
    std::memcpy(data.data() + f->position, from, count);
  } else {
    if (count == 0) {
      std::fflush(f->host);
      if (ftruncate(fileno(f->host), f->position) != 0) return DosResult::Error(kAccessDenied);
      return DosResult::Ok(0);
    }
    std::fseek(f->host, f->position, SEEK_SET);
    count = static_cast<uint16_t>(std::fwrite(from, 1, count, f->host));
    std::fflush(f->host);
  }
  f->position += count;
  return DosResult::Ok(count);
}

DosResult Dos::Seek(uint16_t handle, uint8_t origin, int32_t offset) {
  OpenFile* f = Handle(handle);
  if (!f) return DosResult::Error(kInvalidHandle);
  int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = f->position;
      break;
    case 2:
      base = f->Size();
      break;
    default:
      return DosResult::Error(kInvalidFunction);
  }
  // From the start CX:DX is unsigned; a position before the start wraps
  // round as DOS keeps it, and reads there find nothing.
  int64_t target = origin == 0 ? static_cast<int64_t>(static_cast<uint32_t>(offset)) : base + offset;
  f->position = static_cast<uint32_t>(target);
  return DosResult::Ok(f->position);
}

// ---- snapshots ----------------------------------------------------------------

void Dos::Serialize(StateArchive& archive) {
  if (archive.saving())
    archive.Keep(std::make_shared<const State>(Save()));
  else
    Restore(*archive.Take<State>());
}

Dos::State Dos::Save() const {
  State state;
  state.files = bundled_;
  state.blocks = blocks_;
  state.handles.resize(handles_.size());
  for (size_t h = 0; h < handles_.size(); ++h) {
    const OpenFile* f = handles_[h].get();
    if (!f) continue;
    State::Handle& saved = state.handles[h];
    saved.open = true;
    saved.bundled = f->bundled ? static_cast<int>(f->bundled - bundled_.data()) : -1;
    saved.hostPath = f->hostPath;
    saved.access = f->access;
    saved.position = f->position;
  }
  return state;
}

void Dos::Restore(const State& state) {
  bundled_ = state.files;
  blocks_ = state.blocks;
  CloseAll();
  for (size_t h = 0; h < handles_.size() && h < state.handles.size(); ++h) {
    const State::Handle& saved = state.handles[h];
    if (!saved.open) continue;
    auto file = std::make_unique<OpenFile>();
    file->access = saved.access;
    file->position = saved.position;
    if (saved.bundled >= 0) {
      file->bundled = &bundled_[static_cast<size_t>(saved.bundled)];
    } else {
      file->host = OpenHostFile(saved.hostPath, saved.access != 0);
      if (!file->host) continue;  // gone from the disk since: the handle is closed
      file->hostPath = saved.hostPath;
    }
    handles_[h] = std::move(file);
  }
}

void Dos::PutFile(HostFile file) {
  for (HostFile& f : bundled_) {
    if (f.name == file.name) {
      f = std::move(file);
      return;
    }
  }
  // Adding may move the others: handles follow them by index.
  std::vector<int> index(handles_.size(), -1);
  for (size_t h = 0; h < handles_.size(); ++h)
    if (handles_[h] && handles_[h]->bundled) index[h] = static_cast<int>(handles_[h]->bundled - bundled_.data());
  bundled_.push_back(std::move(file));
  for (size_t h = 0; h < handles_.size(); ++h)
    if (index[h] >= 0) handles_[h]->bundled = &bundled_[static_cast<size_t>(index[h])];
}

}  // namespace host
