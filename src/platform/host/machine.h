// The emulated PC that serves the seam (src/platform/pc.h) on the host.
//
// This header is the contract between the machine, the front ends and the
// tests. The machine owns its devices; a front end or a test builds one,
// runs program code on it, feeds it input and reads its picture and sound.
// Everything runs on one thread against one virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace host {

// The PIT's input clock: the unit of the virtual clock.
constexpr uint64_t kPitHz = 1193182;

struct HostFile {
  std::string name;  // as DOS sees it, e.g. "DATA.000"
  std::vector<uint8_t> data;
  bool readOnly = false;
};

struct MachineConfig {
  // Where DOS finds the program's files: a host directory (names matched
  // without regard to case), or, when it is empty, the files listed here
  // (the machine's DOS takes them over: its config() lists none).
  std::string directory;
  std::vector<HostFile> files;

  bool mousePresent = true;
  uint8_t mouseMajorVersion = 8;  // 6 = a driver too old for the program
  bool gusPresent = true;
  uint16_t gusBase = 0x240;  // 0x210..0x270

  // Console teletype echo, already turned from code page 437 into UTF-8.
  std::function<void(const std::string& utf8)> consoleOut;
  // Every block of audio the sound card renders: interleaved stereo 16-bit
  // frames at the card's output rate. Setting it is how a front end says it
  // takes the sound (a window's audio device, a WAV or video file); left
  // empty, nobody listens and the card does not mix at all, though every
  // register the program reads from it reads the same.
  std::function<void(const int16_t* frames, size_t count, uint32_t rate)> audioOut;
};

// An RGB picture of what the VGA shows, at the mode's own resolution.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

class Vga;
class Pit;
class Pic;
class Keyboard;
class Mouse;
class Dos;
class Memory;
class Gus;
class Core;
class IoDevice;

struct SavedState;

// The emulated PC's whole state at one moment, as Machine::Save takes it.
class MachineSnapshot {
 public:
  MachineSnapshot();
  ~MachineSnapshot();
  MachineSnapshot(MachineSnapshot&&) noexcept;
  MachineSnapshot& operator=(MachineSnapshot&&) noexcept;

 private:
  friend class Machine;
  std::unique_ptr<SavedState> state_;
  uint64_t id_ = 0;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs program code (MagazineMain, or any function of the program in a
  // test) with this machine serving the seam. Returns the exit code: the one
  // given to TerminateProgram, or 0 when body returns, or kMachineFaultExit
  // when the emulated PC itself failed (fault() says how).
  int Run(const std::function<void()>& body);
  static constexpr int kMachineFaultExit = -1;
  // What stopped the last Run when it returned kMachineFaultExit; empty
  // otherwise.
  const std::string& fault() const { return fault_; }

  // Virtual time in PIT input ticks since power-on.
  uint64_t Now() const;

  // A front end asks to be called back when the virtual clock reaches `at`
  // (the clock jumps there if the program is waiting). One slot: a new
  // request replaces the previous one.
  void ScheduleFrontEnd(uint64_t at, std::function<void()> callback);

  // Ends the running program at once from inside a callback (window closed,
  // time limit): Run returns exitCode.
  [[noreturn]] void Stop(int exitCode);

  // Snapshots, taken and put back between runs. Save takes everything the
  // machine holds: memory, every device's registers (the sound card's
  // sample memory and output clock included), the clock and its events, the
  // front end's wake-up, DOS's bundled files, open handles and memory
  // blocks, and the program's handlers. Restore puts it back, after which
  // the machine runs on exactly as it did from the moment of the Save. The
  // front end's connections (console and audio sinks) are not part of it,
  // nor the contents of a host directory's files. Putting back the snapshot
  // this machine last saved or restored copies only what changed since.
  MachineSnapshot Save();
  void Restore(const MachineSnapshot& snapshot);
  // Puts a file among the bundled ones in place of the one of that name, as
  // copying a new file to the disk would (handles open on it see the new
  // contents).
  void PutFile(HostFile file);

  // Input from the front end.
  void PressKey(uint8_t scanCode, uint8_t character);
  void MoveMouse(int x, int y);             // in the driver's coordinates
  void SetMouseButtons(bool left, bool right);

  // The picture as the VGA shows it now (mouse pointer included while shown).
  Frame RenderFrame() const;
  // The same into `frame`, reusing its memory (a front end or a test that
  // renders over and over).
  void RenderFrame(Frame& frame) const;

  // Devices, for front ends and tests.
  Vga& vga();
  Pit& pit();
  Pic& pic();
  Keyboard& keyboard();
  Mouse& mouse();
  Dos& dos();
  Memory& memory();
  Gus* gus();  // null without a card

  // The device on the I/O bus beside the machine's own (the sound card):
  // it answers the ports it claims and is told the time. One slot; a new
  // device replaces the previous one (and the card: gus() is then null).
  void AttachIoDevice(std::unique_ptr<IoDevice> device);
  IoDevice* ioDevice();

  // The processor's interrupt flag (IF), for tests.
  bool interruptsEnabled() const;

  // The far address interrupt `number`'s vector holds now.
  FarPointer InterruptVector(uint8_t number) const;

 private:
  std::unique_ptr<Core> core_;
  uint64_t lastSnapshotId_ = 0;  // the snapshot the machine last saved or restored
  Gus* card_ = nullptr;          // the sound device when it is the card
  std::string fault_;
};

}  // namespace host
