// The first megabyte of the address space as the processor sees it in real
// mode: conventional memory, the VGA's planar window at A0000h and its text
// memory at B8000h, the video ROM at C0000h (with the 8x16 font), the
// window at D0000h through which the program's own near data is reached,
// and the system ROM at F0000h. Writes to ROM are ignored; unmapped
// addresses read FFh. Every access stays inside the memory it addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/state_archive.h"
#include "platform/host/vga.h"
#include "platform/host/written_pages.h"
#include "platform/host/zeroed_bytes.h"
#include "platform/pc.h"

namespace host {

class Memory {
 public:
  static constexpr uint32_t kSize = 0x100000;
  static constexpr uint32_t kPlanarStart = 0xA0000;  // the VGA's 64 KiB window
  static constexpr uint32_t kPlanarEnd = 0xB0000;
  static constexpr uint16_t kVideoRomSegment = 0xC000;
  static constexpr uint16_t kNearWindowSegment = 0xD000;
  static constexpr uint16_t kBiosRomSegment = 0xF000;

  explicit Memory(Vga& vga);

  static uint32_t Linear(FarPointer at) {
    return ((uint32_t{at.segment} << 4) + at.offset) & (kSize - 1);
  }

  // Conventional memory and the planar window, which nearly every access
  // of the program reaches, are served here (always inline, in the seam's
  // byte access); the rest by ReadOther/WriteOther.
  [[gnu::always_inline]] uint8_t Read8(uint32_t linear) const {
    linear &= kSize - 1;  // address line 20 stays off: 1 MiB wraps to 0
    if (linear < kPlanarStart) return bytes_[linear];
    if (linear < kPlanarEnd) return vga_.ReadPlanar(static_cast<uint16_t>(linear - kPlanarStart));
    return ReadOther(linear);
  }
  [[gnu::always_inline]] void Write8(uint32_t linear, uint8_t value) {
    linear &= kSize - 1;
    if (linear < kPlanarStart) {
      bytes_[linear] = value;
      written_.MarkByte(linear);
    } else if (linear < kPlanarEnd) {
      vga_.WritePlanar(static_cast<uint16_t>(linear - kPlanarStart), value);
    } else {
      WriteOther(linear, value);
    }
  }
  [[gnu::always_inline]] uint8_t Read8(FarPointer at) const { return Read8(Linear(at)); }
  [[gnu::always_inline]] void Write8(FarPointer at, uint8_t value) { Write8(Linear(at), value); }
  // Words and blocks wrap at the end of the segment, as the offset
  // registers of the string instructions do.
  uint16_t Read16(FarPointer at) const;
  void Write16(FarPointer at, uint16_t value);
  void Read(FarPointer from, uint8_t* to, uint32_t count) const;
  void Write(FarPointer to, const uint8_t* from, uint32_t count);
  void Fill(FarPointer to, uint8_t value, uint32_t count);

  // Maps `size` bytes of host memory at D000:0000 until the next call;
  // accesses beyond `size` read FFh and write nothing.
  FarPointer MapNearWindow(void* object, uint16_t size);

  // Writes into ROM (how the machine puts its BIOS and font there).
  void LoadRom(uint32_t linear, const uint8_t* data, uint32_t count);

  // Side-effect-free view of conventional memory and ROM (tests).
  uint8_t Peek(uint32_t linear) const { return Read8(linear); }

  // Snapshots of conventional memory, ROM and the window's mapping (video
  // memory is the VGA's). Pages written since the last Save or Restore are
  // remembered, so that putting back the state last saved or restored copies
  // only those.
  void Serialize(StateArchive& archive);

 private:
  enum class Region : uint8_t { kRam, kRom, kPlanar, kText, kWindow, kUnmapped };
  struct Run {
    Region region;
    uint32_t length;  // bytes of the same region from the start
  };
  uint8_t ReadOther(uint32_t linear) const;
  void WriteOther(uint32_t linear, uint8_t value);
  Region RegionOf(uint32_t linear) const;
  Run RunAt(uint32_t linear, uint32_t count) const;
  void ReadLinear(uint32_t linear, uint8_t* to, uint32_t count) const;
  void WriteLinear(uint32_t linear, const uint8_t* from, uint32_t count);
  void FillLinear(uint32_t linear, uint8_t value, uint32_t count);

  Vga& vga_;
  ZeroedBytes bytes_;  // conventional memory and ROM; zero until written
  WrittenPages<kSize> written_;
  uint8_t* window_ = nullptr;
  uint16_t windowSize_ = 0;
};

}  // namespace host
