// The VGA adapter: four 64 KiB bit planes behind the A000h window, the colour
// text memory at B800h, the sequencer, graphics controller, attribute
// controller, DAC and CRT controller registers the BIOS and the program use,
// and the display timing of the 400-line modes.
//
// The graphics controller stays in the state the BIOS mode set leaves
// (write mode 0, set/reset off, no rotation, function "replace", bit mask
// FFh): a processor write stores its byte into every plane the map mask
// enables, a read returns the plane named by the read map select register.
// Its registers are kept so they read back, but other write modes are not
// modelled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/state_archive.h"
#include "platform/host/zeroed_bytes.h"

namespace host {

struct DacColour {
  uint8_t red, green, blue;  // 6-bit components, 0..63
};

// Where the mouse driver's pointer is to be drawn over the picture.
struct PointerOverlay {
  bool visible = false;
  int x = 0;  // driver coordinates
  int y = 0;
  int driverWidth = 640;  // the driver's horizontal range for its video mode
  int driverHeight = 200;
};

// What the processor has written to the adapter since power-on, for the
// benchmark that weighs a frame's work against an ISA card's bus
// (bench/dos/vga_writes): bytes into the planes (each byte once, whatever the
// map mask), bytes into the text memory, and bytes out to its ports (a 16-bit
// OUT is two). Counted only in a build configured with
// -DDISKMAG_VGA_WRITE_COUNTS=ON; a normal build counts nothing.
#ifdef DISKMAG_VGA_WRITE_COUNTS
inline constexpr bool kCountVgaWrites = true;
#else
inline constexpr bool kCountVgaWrites = false;
#endif
struct VgaWriteCounts {
  uint64_t planarBytes = 0;
  uint64_t textBytes = 0;
  uint64_t portBytes = 0;
};

class Vga {
 public:
  static constexpr uint32_t kPlaneSize = 0x10000;
  static constexpr uint32_t kTextSize = 0x8000;  // B8000h..BFFFFh

  // The display timing shared by modes 03h, 0Dh and 0Eh: 31.46875 kHz line
  // rate (25.175 MHz / 800 dots), 449 lines a frame (70.086 Hz), vertical
  // retrace from line 412 to line 414.
  static constexpr int kLinesPerFrame = 449;
  static constexpr int kRetraceStartLine = 412;
  static constexpr int kRetraceEndLine = 414;
  static bool InRetrace(uint64_t now);
  static bool InVerticalBlank(uint64_t now);
  // The first retrace edge (start or end) strictly after `now`.
  static uint64_t NextRetraceEdge(uint64_t now);
  // Number of frames begun by `now` (a frame begins with display line 0).
  static uint64_t FrameNumber(uint64_t now);
  // A frame's length in ticks (not a whole number: 17 024.55).
  static double FrameTicks();

  explicit Vga(const uint8_t* romFont);

  // ---- ports 3C0h..3CFh, 3D4h/3D5h, 3DAh -------------------------------
  // Inline: the core asks it at every port access of the program.
  static bool Claims(uint16_t port) {
    return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5 || port == 0x3DA;
  }
  uint8_t Read8(uint16_t port, uint64_t now);
  void Write8(uint16_t port, uint8_t value);

  // ---- video memory ----------------------------------------------------
  // (Always inline: the seam's byte access is these and nothing else.)
  [[gnu::always_inline]] uint8_t ReadPlanar(uint16_t offset) const { return planes_[readPlane()][offset]; }
  [[gnu::always_inline]] void WritePlanar(uint16_t offset, uint8_t value) {
    CountWrites(&VgaWriteCounts::planarBytes, 1);
    writtenPages_ |= static_cast<uint16_t>(1u << (offset >> kPageShift));
    uint8_t mask = mapMask();
    for (int p = 0; p < 4; ++p)
      if (mask & (1 << p)) planes_[p][offset] = value;
  }
  // Block forms; offset + count must not exceed kPlaneSize.
  void ReadPlanarBlock(uint16_t offset, uint8_t* to, uint32_t count) const;
  void WritePlanarBlock(uint16_t offset, const uint8_t* from, uint32_t count);
  void FillPlanar(uint16_t offset, uint8_t value, uint32_t count);
  uint8_t* textMemory() { return text_.data(); }
  // The memory's text paths write through textMemory() and report here.
  void CountTextWrites(uint32_t bytes) { CountWrites(&VgaWriteCounts::textBytes, bytes); }
#ifdef DISKMAG_VGA_WRITE_COUNTS
  const VgaWriteCounts& writeCounts() const { return writeCounts_; }
#endif
  const uint8_t* textMemory() const { return text_.data(); }

  // ---- what the video BIOS does on a mode set ----------------------------
  // Programs the registers, loads the default palette and, unless keepMemory,
  // clears the video memory of the mode. Modes other than 03h, 0Dh and 0Eh
  // are refused (false) and change nothing.
  bool SetMode(uint8_t mode, bool keepMemory);
  uint8_t mode() const { return mode_; }
  bool textMode() const { return (attribute_[0x10] & 0x01) == 0; }
  // CRTC cursor location (registers 0Eh/0Fh) as a character offset.
  void SetCursorOffset(uint16_t offset);
  uint16_t cursorOffset() const;

  // ---- snapshots (vga_state.cpp) ---------------------------------------------
  // Registers and text memory are copied whole; the planes, when the state
  // put back is the one last saved or put back, only by the 4 KiB pages
  // written since (a frame's work touches a few of their 64).
  void Serialize(StateArchive& archive);

  // ---- side-effect-free views for tests and front ends --------------------
  uint8_t PeekPlane(int plane, uint16_t offset) const { return planes_[plane & 3][offset]; }
  DacColour PeekDac(uint8_t index) const { return dac_[index]; }
  uint8_t PeekCrtc(uint8_t index) const { return index < crtc_.size() ? crtc_[index] : 0xFF; }
  uint8_t PeekSequencer(uint8_t index) const { return index < sequencer_.size() ? sequencer_[index] : 0xFF; }
  uint8_t PeekAttribute(uint8_t index) const { return index < attribute_.size() ? attribute_[index] : 0xFF; }
  uint8_t mapMask() const { return sequencer_[2] & 0x0F; }
  uint8_t dacWriteIndex() const { return dacWriteIndex_; }
  uint8_t dacReadIndex() const { return dacReadIndex_; }

  // ---- the picture --------------------------------------------------------
  // What the screen shows at `now` at the mode's own resolution: 720x400 for
  // text, 320x200 for mode 0Dh, 640x200 for mode 0Eh (640x400 with CRTC
  // register 9 = 0), into `frame`, reusing its memory.
  void Render(uint64_t now, const PointerOverlay& pointer, Frame& frame) const;

 private:
  static constexpr uint32_t kPageShift = 12;
  struct State {
    std::unique_ptr<Vga> adapter;  // everything but the planes
    std::array<ZeroedBytes, 4> planes;
  };
  int readPlane() const { return graphics_[4] & 3; }
  // The pages of offsets count..count + n - 1 of every plane were written.
  void MarkWritten(uint16_t offset, uint32_t count);
  uint32_t DacToRgb(uint8_t index) const;
  uint8_t ColourToDac(uint8_t colour) const;
  void RenderText(uint64_t now, const PointerOverlay& pointer, Frame& frame) const;
  void RenderPlanar(const PointerOverlay& pointer, Frame& frame) const;

  std::array<ZeroedBytes, 4> planes_;  // zero until written
  std::vector<uint8_t> text_;
  const uint8_t* romFont_;

  uint8_t mode_ = 0x03;
  uint8_t miscOutput_ = 0x67;
  uint8_t sequencerIndex_ = 0;
  std::array<uint8_t, 5> sequencer_{};
  uint8_t graphicsIndex_ = 0;
  std::array<uint8_t, 9> graphics_{};
  uint8_t crtcIndex_ = 0;
  std::array<uint8_t, 25> crtc_{};
  uint8_t attributeIndex_ = 0;
  bool attributeExpectsData_ = false;
  std::array<uint8_t, 21> attribute_{};

  std::array<DacColour, 256> dac_{};
  uint8_t pelMask_ = 0xFF;
  uint8_t dacWriteIndex_ = 0;
  uint8_t dacReadIndex_ = 0;
  uint8_t dacComponent_ = 0;  // 0..2: which of red, green, blue comes next
  bool dacReading_ = false;
  DacColour dacLatch_{};
  VgaWriteCounts writeCounts_;
  void CountWrites(uint64_t VgaWriteCounts::*kind, uint32_t bytes) {
    if constexpr (kCountVgaWrites) writeCounts_.*kind += bytes;
  }
  // Bit n: offsets n * 4 KiB .. (n + 1) * 4 KiB - 1 of some plane were
  // written since the last Save or Restore.
  uint16_t writtenPages_ = 0;
};

}  // namespace host
