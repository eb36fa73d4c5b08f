#include "platform/host/memory.h"

#include <algorithm>
#include <cstring>

#include "platform/host/vga.h"

namespace host {
namespace {

constexpr uint32_t kPlanarStart = Memory::kPlanarStart;
constexpr uint32_t kTextStart = 0xB8000;
constexpr uint32_t kVideoRomStart = 0xC0000;
constexpr uint32_t kVideoRomEnd = 0xC8000;
constexpr uint32_t kWindowStart = 0xD0000;
constexpr uint32_t kBiosRomStart = 0xF0000;

// The region boundaries, so that a run never crosses one.
constexpr uint32_t kBoundaries[] = {kPlanarStart, Memory::kPlanarEnd, kTextStart, kVideoRomStart, kVideoRomEnd,
                                    kWindowStart, 0xE0000, kBiosRomStart, Memory::kSize};

}  // namespace

Memory::Memory(Vga& vga) : vga_(vga), bytes_(kSize) {
  std::fill(bytes_.begin() + kVideoRomStart, bytes_.begin() + kVideoRomEnd, 0xFF);
  std::fill(bytes_.begin() + kBiosRomStart, bytes_.end(), 0xFF);
}

Memory::Region Memory::RegionOf(uint32_t linear) const {
  if (linear < kPlanarStart) return Region::kRam;
  if (linear < 0xB0000) return Region::kPlanar;
  if (linear < kTextStart) return Region::kUnmapped;
  if (linear < kVideoRomStart) return Region::kText;
  if (linear < kVideoRomEnd) return Region::kRom;
  if (linear < kWindowStart) return Region::kUnmapped;
  if (linear < 0xE0000) return Region::kWindow;
  if (linear < kBiosRomStart) return Region::kUnmapped;
  return Region::kRom;
}

Memory::Run Memory::RunAt(uint32_t linear, uint32_t count) const {
  uint32_t end = kSize;
  for (uint32_t b : kBoundaries)
    if (b > linear) {
      end = b;
      break;
    }
  return {RegionOf(linear), std::min(count, end - linear)};
}

uint8_t Memory::ReadOther(uint32_t linear) const {
  switch (RegionOf(linear)) {
    case Region::kRom:
      return bytes_[linear];
    case Region::kText:
      return vga_.textMemory()[linear - kTextStart];
    case Region::kWindow: {
      uint32_t offset = linear - kWindowStart;
      return offset < windowSize_ ? window_[offset] : 0xFF;
    }
    case Region::kRam:  // Read8 serves these two itself
    case Region::kPlanar:
    case Region::kUnmapped:
      break;
  }
  return 0xFF;
}

void Memory::WriteOther(uint32_t linear, uint8_t value) {
  switch (RegionOf(linear)) {
    case Region::kText:
      vga_.textMemory()[linear - kTextStart] = value;
      vga_.CountTextWrites(1);
      break;
    case Region::kWindow: {
      uint32_t offset = linear - kWindowStart;
      if (offset < windowSize_) window_[offset] = value;
      break;
    }
    case Region::kRam:  // Write8 serves these two itself
    case Region::kPlanar:
    case Region::kRom:
    case Region::kUnmapped:
      break;
  }
}

uint16_t Memory::Read16(FarPointer at) const {
  uint8_t low = Read8(at);
  uint8_t high = Read8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + 1)));
  return static_cast<uint16_t>(low | (high << 8));
}

void Memory::Write16(FarPointer at, uint16_t value) {
  Write8(at, static_cast<uint8_t>(value));
  Write8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + 1)), static_cast<uint8_t>(value >> 8));
}

// The caller's buffer may be a near object that the window maps into the
// range being read or written, so the copies are moves.
void Memory::ReadLinear(uint32_t linear, uint8_t* to, uint32_t count) const {
  while (count > 0) {
    linear &= kSize - 1;
    Run run = RunAt(linear, count);
    switch (run.region) {
      case Region::kRam:
      case Region::kRom:
        std::memmove(to, bytes_.data() + linear, run.length);
        break;
      case Region::kPlanar:
        vga_.ReadPlanarBlock(static_cast<uint16_t>(linear - kPlanarStart), to, run.length);
        break;
      case Region::kText:
        std::memmove(to, vga_.textMemory() + (linear - kTextStart), run.length);
        break;
      case Region::kWindow:
        for (uint32_t i = 0; i < run.length; ++i) {
          uint32_t offset = linear - kWindowStart + i;
          to[i] = offset < windowSize_ ? window_[offset] : 0xFF;
        }
        break;
      case Region::kUnmapped:
        std::memset(to, 0xFF, run.length);
        break;
    }
    linear += run.length;
    to += run.length;
    count -= run.length;
  }
}

void Memory::WriteLinear(uint32_t linear, const uint8_t* from, uint32_t count) {
  while (count > 0) {
    linear &= kSize - 1;
    Run run = RunAt(linear, count);
    switch (run.region) {
      case Region::kRam:
        std::memmove(bytes_.data() + linear, from, run.length);
        written_.Mark(linear, run.length);
        break;
      case Region::kPlanar:
        vga_.WritePlanarBlock(static_cast<uint16_t>(linear - kPlanarStart), from, run.length);
        break;
      case Region::kText:
        std::memmove(vga_.textMemory() + (linear - kTextStart), from, run.length);
        vga_.CountTextWrites(run.length);
        break;
      case Region::kWindow: {
        uint32_t offset = linear - kWindowStart;
        if (offset < windowSize_) std::memmove(window_ + offset, from, std::min<uint32_t>(run.length, windowSize_ - offset));
        break;
      }
      case Region::kRom:
      case Region::kUnmapped:
        break;
    }
    linear += run.length;
    from += run.length;
    count -= run.length;
  }
}

void Memory::FillLinear(uint32_t linear, uint8_t value, uint32_t count) {
  while (count > 0) {
    linear &= kSize - 1;
    Run run = RunAt(linear, count);
    switch (run.region) {
      case Region::kRam:
        std::memset(bytes_.data() + linear, value, run.length);
        written_.Mark(linear, run.length);
        break;
      case Region::kPlanar:
        vga_.FillPlanar(static_cast<uint16_t>(linear - kPlanarStart), value, run.length);
        break;
      case Region::kText:
        std::memset(vga_.textMemory() + (linear - kTextStart), value, run.length);
        vga_.CountTextWrites(run.length);
        break;
      case Region::kWindow: {
        uint32_t offset = linear - kWindowStart;
        if (offset < windowSize_) std::memset(window_ + offset, value, std::min<uint32_t>(run.length, windowSize_ - offset));
        break;
      }
      case Region::kRom:
      case Region::kUnmapped:
        break;
    }
    linear += run.length;
    count -= run.length;
  }
}

// The block forms split at the end of the segment (offset FFFFh wraps to 0).
void Memory::Read(FarPointer from, uint8_t* to, uint32_t count) const {
  while (count > 0) {
    uint32_t chunk = std::min<uint32_t>(count, 0x10000u - from.offset);
    ReadLinear(Linear(from), to, chunk);
    to += chunk;
    count -= chunk;
    from.offset = static_cast<uint16_t>(from.offset + chunk);
  }
}

void Memory::Write(FarPointer to, const uint8_t* from, uint32_t count) {
  while (count > 0) {
    uint32_t chunk = std::min<uint32_t>(count, 0x10000u - to.offset);
    WriteLinear(Linear(to), from, chunk);
    from += chunk;
    count -= chunk;
    to.offset = static_cast<uint16_t>(to.offset + chunk);
  }
}

void Memory::Fill(FarPointer to, uint8_t value, uint32_t count) {
  while (count > 0) {
    uint32_t chunk = std::min<uint32_t>(count, 0x10000u - to.offset);
    FillLinear(Linear(to), value, chunk);
    count -= chunk;
    to.offset = static_cast<uint16_t>(to.offset + chunk);
  }
}

FarPointer Memory::MapNearWindow(void* object, uint16_t size) {
  window_ = static_cast<uint8_t*>(object);
  windowSize_ = object ? size : 0;
  return MakeFarPointer(kNearWindowSegment, 0);
}

void Memory::LoadRom(uint32_t linear, const uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count && linear + i < kSize; ++i) bytes_[linear + i] = data[i];
  if (count > 0 && linear < kSize) written_.Mark(linear, std::min(count, kSize - linear));
}

void Memory::Serialize(StateArchive& archive) {
  archive(window_, windowSize_);
  if (archive.saving()) {
    archive.Keep(std::make_shared<const ZeroedBytes>(bytes_));
  } else if (archive.sinceLastSnapshot()) {
    written_.CopyBack(bytes_.data(), archive.Take<ZeroedBytes>()->data());
  } else {
    bytes_ = *archive.Take<ZeroedBytes>();
  }
  written_.Clear();
}

}  // namespace host
