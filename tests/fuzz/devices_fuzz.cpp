// The emulated PC's devices under whatever a program might do through the
// seam: port writes and reads on every device (the PIC, the PIT, the
// keyboard controller, the VGA, the sound card's two port groups),
// software interrupts with arbitrary registers (video BIOS, keyboard BIOS,
// DOS, the mouse driver, any other vector), far memory reads, writes, fills
// and moves anywhere in the megabyte, the near window, vectors pointing at
// the program's own handlers (one of which raises an interrupt itself), the
// interrupt flag, and the front end's input
// and picture. Nothing of it may touch host memory outside the machine or
// stop the host; the address sanitizer and the undefined-behaviour checks
// watch every access.
//
// The input is a stream of operations, one byte each followed by its
// operands. The run is stopped after three seconds of virtual time, since a
// program may well wait forever for a key.
//
// A machine is made once for each set-up byte's configuration and put back
// to its power-on state before each input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "program_snapshot.h"
#include "platform/host/machine.h"
#include "platform/pc.h"

namespace {

constexpr uint64_t kTimeLimit = host::kPitHz * 3;
// The operations one input may run: enough for any device's sequences.
constexpr int kMaxOperations = 4096;

// Where the devices answer, so that most port numbers land on one; the last
// entry takes any port.
uint16_t Port(fuzz::FuzzInput& in, uint16_t cardBase) {
  uint8_t pick = in.Byte();
  uint8_t offset = in.Byte();
  switch (pick % 8) {
    case 0: return static_cast<uint16_t>(0x20 + offset % 2);       // PIC
    case 1: return static_cast<uint16_t>(0x40 + offset % 4);       // PIT
    case 2: return static_cast<uint16_t>(0x60 + offset % 8);       // keyboard controller
    case 3: return static_cast<uint16_t>(0x3C0 + offset % 32);     // VGA
    case 4: return static_cast<uint16_t>(cardBase + offset % 16);  // card: mix, status, timers
    case 5: return static_cast<uint16_t>(cardBase + 0x100 + offset % 8);  // card: voices, DRAM
    case 6: return static_cast<uint16_t>(0x3D4 + offset % 8);      // CRTC and input status
    default: return static_cast<uint16_t>(offset | (in.Byte() << 8));
  }
}

FarPointer Pointer(fuzz::FuzzInput& in) {
  uint16_t segment = in.Word();
  return MakeFarPointer(segment, in.Word());
}

uint8_t InterruptNumber(fuzz::FuzzInput& in) {
  static const uint8_t kServices[] = {0x10, 0x16, 0x21, 0x33, 0x08, 0x99, 0x1C};
  uint8_t pick = in.Byte();
  if (pick < 0xF0) return kServices[pick % sizeof kServices];
  return in.Byte();
}

Registers TakeRegisters(fuzz::FuzzInput& in) {
  Registers r;
  r.ax = in.Word();
  r.bx = in.Word();
  r.cx = in.Word();
  r.dx = in.Word();
  r.si = in.Word();
  r.di = in.Word();
  r.bp = in.Word();
  r.ds = in.Word();
  r.es = in.Word();
  r.flags = in.Word();
  return r;
}

int HandlerCalls = 0;
void CountingHandler() { ++HandlerCalls; }

// A handler that raises an interrupt itself, as a tick handler calling the
// BIOS does; raising its own number nests without end, which the machine
// must stop as a fault of the program, not by overflowing the host's stack.
uint8_t RaisedByHandler = 0;
void RaisingHandler() {
  Registers r = ClearRegisters();
  CallInterrupt(RaisedByHandler, r);
}

// Host memory the program's near data would be: the far side sees it through
// the window, and block copies read and write it.
uint8_t NearData[65536];


// A machine at power-on for the configuration the set-up byte names.
host::Machine& PoweredOn(uint8_t setup) {
  bool gus = (setup & 4) != 0;
  int key = (setup & 7) | (gus ? ((setup >> 3) % 7) << 3 : 0);
  static std::map<int, std::unique_ptr<fuzz::SetUpMachine>> machines;
  std::unique_ptr<fuzz::SetUpMachine>& made = machines[key];
  if (!made) {
    host::MachineConfig config;
    config.mousePresent = (setup & 1) != 0;
    config.mouseMajorVersion = (setup & 2) ? 6 : 8;
    config.gusPresent = gus;
    config.gusBase = static_cast<uint16_t>(0x210 + 0x10 * ((setup >> 3) % 7));
    // A file to open, read, write and seek, one that is read-only, and room
    // for files the program creates.
    config.files.push_back({"DATA.000", {1, 2, 3, 4, 5, 6, 7, 8}, false});
    config.files.push_back({"DATA.001", std::vector<uint8_t>(300, 0x55), true});
    config.consoleOut = [](const std::string&) {};
    made = std::make_unique<fuzz::SetUpMachine>(std::move(config), [] {});
  }
  return made->Start();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  uint8_t setup = in.Byte();
  host::Machine& machine = PoweredOn(setup);
  uint16_t cardBase = machine.gus() ? static_cast<uint16_t>(0x210 + 0x10 * ((setup >> 3) % 7)) : 0x240;

  uint64_t limit = machine.Now() + kTimeLimit;
  machine.ScheduleFrontEnd(limit, [&machine] { machine.Stop(124); });

  machine.Run([&] {
    for (int n = 0; n < kMaxOperations && !in.empty(); ++n) {
      uint8_t op = in.Byte();
      switch (op % 16) {
        case 0: {
          uint16_t port = Port(in, cardBase);
          OutPort8(port, in.Byte());
          break;
        }
        case 1:
          InPort8(Port(in, cardBase));
          break;
        case 2: {
          uint16_t port = Port(in, cardBase);
          OutPort16(port, in.Word());
          break;
        }
        case 3:
          InPort16(Port(in, cardBase));
          break;
        case 4: {
          uint8_t number = InterruptNumber(in);
          Registers r = TakeRegisters(in);
          CallInterrupt(number, r);
          break;
        }
        case 5: {
          FarPointer at = Pointer(in);
          if (op & 0x10)
            FarWrite16(at, in.Word());
          else
            FarWrite8(at, in.Byte());
          break;
        }
        case 6: {
          FarPointer at = Pointer(in);
          if (op & 0x10)
            FarRead16(at);
          else
            FarRead8(at);
          break;
        }
        case 7: {
          FarPointer at = Pointer(in);
          uint16_t value = in.Word();
          uint16_t count = in.Word();
          if (op & 0x10)
            FarFill16(at, value, count);
          else
            FarFill8(at, static_cast<uint8_t>(value), count);
          break;
        }
        case 8: {
          FarPointer to = Pointer(in);
          FarPointer from = Pointer(in);
          FarMove(to, from, in.Word());
          break;
        }
        case 9: {
          FarPointer at = Pointer(in);
          uint16_t offset = in.Word();
          uint16_t count = in.Word();
          // Keep the near side inside NearData, as a program's own objects are.
          if (offset + count > sizeof NearData) count = static_cast<uint16_t>(sizeof NearData - offset);
          if (op & 0x10)
            FarToNear(NearData + offset, at, count);
          else
            NearToFar(at, NearData + offset, count);
          break;
        }
        case 10: {
          // Map a near object, then reach it (and past it) through the window.
          uint16_t offset = in.Word();
          uint16_t length = in.Word();
          if (offset + length > sizeof NearData) length = static_cast<uint16_t>(sizeof NearData - offset);
          FarPointer window = NearAddress(NearData + offset, length);
          uint16_t step = in.Word();
          FarWrite16(MakeFarPointer(window.segment, static_cast<uint16_t>(window.offset + step)), in.Word());
          FarFill8(MakeFarPointer(window.segment, static_cast<uint16_t>(window.offset + step)), in.Byte(),
                   in.Word());
          break;
        }
        case 11: {
          // A vector at one of the program's handlers, then raised.
          uint8_t number = in.Byte();
          FarPointer handler = HandlerAddress(CountingHandler);
          if (op & 0x10) {
            RaisedByHandler = in.Byte();
            handler = HandlerAddress(RaisingHandler);
          }
          Registers r = ClearRegisters();
          r.ax = static_cast<uint16_t>(0x2500 | number);
          r.ds = handler.segment;
          r.dx = handler.offset;
          CallInterrupt(0x21, r);
          Registers call = ClearRegisters();
          CallInterrupt(number, call);
          break;
        }
        case 12:
          ChainToHandler(Pointer(in));
          break;
        case 13:
          if (op & 0x10)
            ClearInterruptFlag();
          else
            SetInterruptFlag();
          break;
        case 14: {
          // The front end's side: keys, the pointer, its buttons, the picture.
          uint8_t what = in.Byte();
          if (what % 4 == 0) {
            uint8_t scan = in.Byte();
            machine.PressKey(scan, in.Byte());
          } else if (what % 4 == 1) {
            int x = static_cast<int16_t>(in.Word());
            machine.MoveMouse(x, static_cast<int16_t>(in.Word()));
          } else if (what % 4 == 2) {
            machine.SetMouseButtons(what & 0x10, what & 0x20);
          } else {
            static host::Frame frame;  // reused, as a front end's
            machine.RenderFrame(frame);
            if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) __builtin_trap();
          }
          break;
        }
        default:
          if (op & 0x10) TerminateProgram(in.Byte());
          break;
      }
    }
  });
  return 0;
}
