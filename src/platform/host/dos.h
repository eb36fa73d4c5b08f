// DOS as the program sees it: the files of one directory (or of a bundled
// set), file handles with their access modes and DOS error codes, and
// conventional memory handed out in paragraphs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/dos_file_match.h"

#include "platform/host/machine.h"
#include "platform/host/state_archive.h"

namespace host {

// DOS error codes.
enum DosError : uint16_t {
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kMemoryBlocksDestroyed = 7,
  kInsufficientMemory = 8,
  kInvalidBlock = 9,
  kInvalidAccessCode = 12,
};

struct DosResult {
  bool ok;
  uint32_t value;  // the result, or the error code when !ok
  static DosResult Ok(uint32_t v) { return {true, v}; }
  static DosResult Error(uint16_t e) { return {false, e}; }
};

class Dos {
 public:
  // Conventional memory the program may allocate: from the end of the
  // program's own image to the video memory at A000h.
  static constexpr uint16_t kFirstFreeSegment = 0x1800;
  static constexpr uint16_t kMemoryTop = 0xA000;
  static constexpr int kMaxHandles = 20;  // 0..4 are the standard devices
  // Room on the disk: no file grows beyond this many bytes.
  static constexpr uint32_t kDiskSpace = 64u << 20;

  // The files of config.files, which it takes over as `files`.
  Dos(const MachineConfig& config, std::vector<HostFile> files);
  ~Dos();

  // ---- files --------------------------------------------------------------
  // accessMode: 0 read, 1 write, 2 read and write (sharing bits ignored).
  DosResult Open(const std::string& name, uint8_t accessMode);
  DosResult Close(uint16_t handle);
  DosResult Read(uint16_t handle, uint8_t* to, uint16_t count);
  DosResult Write(uint16_t handle, const uint8_t* from, uint16_t count);
  // origin 0: start, 1: current position, 2: end; returns the new position.
  DosResult Seek(uint16_t handle, uint8_t origin, int32_t offset);
  bool IsConsole(uint16_t handle) const;
  void CloseAll();
  int openFileCount() const;

  // ---- memory -------------------------------------------------------------
  DosResult Allocate(uint16_t paragraphs);  // error 8: value = largest block
  DosResult Free(uint16_t segment);
  DosResult Resize(uint16_t segment, uint16_t paragraphs);
  // The most paragraphs the block at segment could be resized to.
  uint16_t RoomFor(uint16_t segment) const;
  uint16_t LargestFree() const;

 private:
  struct OpenFile;
  struct Block {
    uint16_t segment;     // first paragraph the program gets
    uint16_t paragraphs;  // its size; a header paragraph precedes it
  };
  // A snapshot: the bundled files as they are now, the open handles with
  // their positions and the memory blocks. Files of a host directory stay on
  // the disk: a handle on one is opened again at its position.
  struct State {
    struct Handle {
      bool open = false;
      int bundled = -1;  // index into files, or -1 for a host file
      std::string hostPath;
      uint8_t access = 0;
      uint32_t position = 0;
    };
    std::vector<HostFile> files;
    std::vector<Handle> handles;
    std::vector<Block> blocks;
  };

 public:
  // ---- snapshots -----------------------------------------------------------
  void Serialize(StateArchive& archive);
  // Puts a bundled file in place of the one of that name (or beside the
  // others): handles open on it read the new contents from their positions.
  void PutFile(HostFile file);

 private:
  State Save() const;
  void Restore(const State& state);
  OpenFile* Handle(uint16_t handle);
  DosFileMatch FindInDirectory(const std::string& name) const;

  const MachineConfig& config_;
  std::vector<HostFile> bundled_;
  std::vector<std::unique_ptr<OpenFile>> handles_;
  std::vector<Block> blocks_;  // sorted by segment
};

}  // namespace host
