// VGA register ports: sequencer (3C4h/3C5h), graphics controller
// (3CEh/3CFh), attribute controller (3C0h/3C1h with its index/data
// flip-flop, reset by reading 3DAh), DAC (3C6h..3C9h), CRT controller
// (3D4h/3D5h), miscellaneous output (3C2h/3CCh) and input status 1 (3DAh).
#include <cstring>

#include "platform/host/vga.h"

namespace host {

Vga::Vga(const uint8_t* romFont) : text_(kTextSize, 0), romFont_(romFont) {
  for (auto& plane : planes_) plane.resize(kPlaneSize);
  SetMode(0x03, false);
}

uint8_t Vga::Read8(uint16_t port, uint64_t now) {
  switch (port) {
    case 0x3C0:
      return attributeIndex_;
    case 0x3C1: {
      uint8_t index = attributeIndex_ & 0x1F;  // bit 5 is the palette address source, not the index
      return index < attribute_.size() ? attribute_[index] : 0xFF;
    }
    case 0x3C4:
      return sequencerIndex_;
    case 0x3C5:
      return sequencerIndex_ < sequencer_.size() ? sequencer_[sequencerIndex_] : 0xFF;
    case 0x3C6:
      return pelMask_;
    case 0x3C7:
      // DAC state: 00b after a write index was set, 11b after a read index.
      return dacReading_ ? 0x03 : 0x00;
    case 0x3C8:
      return dacWriteIndex_;
    case 0x3C9: {
      const DacColour& c = dac_[dacReadIndex_];
      uint8_t value = dacComponent_ == 0 ? c.red : dacComponent_ == 1 ? c.green : c.blue;
      if (++dacComponent_ == 3) {
        dacComponent_ = 0;
        ++dacReadIndex_;
      }
      return value;
    }
    case 0x3CC:
      return miscOutput_;
    case 0x3CE:
      return graphicsIndex_;
    case 0x3CF:
      return graphicsIndex_ < graphics_.size() ? graphics_[graphicsIndex_] : 0xFF;
    case 0x3D4:
      return crtcIndex_;
    case 0x3D5:
      return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : 0xFF;
    case 0x3DA: {
      attributeExpectsData_ = false;
      uint8_t status = 0;
      if (InVerticalBlank(now)) status |= 0x01;
      if (InRetrace(now)) status |= 0x08;
      return status;
    }
    default:
      return 0xFF;
  }
}

void Vga::Write8(uint16_t port, uint8_t value) {
  CountWrites(&VgaWriteCounts::portBytes, 1);
  switch (port) {
    case 0x3C0:
      if (!attributeExpectsData_) {
        attributeIndex_ = value & 0x3F;
      } else {
        uint8_t index = attributeIndex_ & 0x1F;
        if (index < attribute_.size()) attribute_[index] = value;
      }
      attributeExpectsData_ = !attributeExpectsData_;
      break;
    case 0x3C2:
      miscOutput_ = value;
      break;
    case 0x3C4:
      sequencerIndex_ = value;
      break;
    case 0x3C5:
      if (sequencerIndex_ < sequencer_.size()) sequencer_[sequencerIndex_] = value;
      break;
    case 0x3C6:
      pelMask_ = value;
      break;
    case 0x3C7:
      dacReadIndex_ = value;
      dacComponent_ = 0;
      dacReading_ = true;
      break;
    case 0x3C8:
      dacWriteIndex_ = value;
      dacComponent_ = 0;
      dacReading_ = false;
      break;
    case 0x3C9: {
      uint8_t component = value & 0x3F;
      if (dacComponent_ == 0) dacLatch_.red = component;
      if (dacComponent_ == 1) dacLatch_.green = component;
      if (dacComponent_ == 2) dacLatch_.blue = component;
      if (++dacComponent_ == 3) {
        dacComponent_ = 0;
        dac_[dacWriteIndex_++] = dacLatch_;
      }
      break;
    }
    case 0x3CE:
      graphicsIndex_ = value;
      break;
    case 0x3CF:
      if (graphicsIndex_ < graphics_.size()) graphics_[graphicsIndex_] = value;
      break;
    case 0x3D4:
      crtcIndex_ = value;
      break;
    case 0x3D5:
      if (crtcIndex_ < crtc_.size()) crtc_[crtcIndex_] = value;
      break;
    default:
      break;
  }
}

void Vga::ReadPlanarBlock(uint16_t offset, uint8_t* to, uint32_t count) const {
  std::memcpy(to, planes_[readPlane()].data() + offset, count);
}

void Vga::MarkWritten(uint16_t offset, uint32_t count) {
  if (count == 0) return;
  for (uint32_t page = offset >> kPageShift; page <= (offset + count - 1) >> kPageShift; ++page)
    writtenPages_ |= static_cast<uint16_t>(1u << page);
}

void Vga::WritePlanarBlock(uint16_t offset, const uint8_t* from, uint32_t count) {
  CountWrites(&VgaWriteCounts::planarBytes, count);
  MarkWritten(offset, count);
  uint8_t mask = mapMask();
  for (int p = 0; p < 4; ++p)
    if (mask & (1 << p)) std::memcpy(planes_[p].data() + offset, from, count);
}

void Vga::FillPlanar(uint16_t offset, uint8_t value, uint32_t count) {
  CountWrites(&VgaWriteCounts::planarBytes, count);
  MarkWritten(offset, count);
  uint8_t mask = mapMask();
  for (int p = 0; p < 4; ++p)
    if (mask & (1 << p)) std::memset(planes_[p].data() + offset, value, count);
}

void Vga::SetCursorOffset(uint16_t offset) {
  crtc_[0x0E] = static_cast<uint8_t>(offset >> 8);
  crtc_[0x0F] = static_cast<uint8_t>(offset);
}

uint16_t Vga::cursorOffset() const {
  return static_cast<uint16_t>((crtc_[0x0E] << 8) | crtc_[0x0F]);
}

}  // namespace host
