// The article file through the whole program: Data.000 is the input's tail,
// loaded by LoadArticleFile, shown by the contents menu and opened in the
// reader, driven by the keys and mouse actions at the input's head.
//
// Input: one byte of settings (bit 7: a mouse is present; bits 5-6: the gap
// between actions; bits 0-4: the number of actions, at most 24), that many
// action bytes, then the stored (complemented) article file. The actions
// come 300, 100 or 50 ms of virtual time apart, or one frame apart, so that
// keys arrive at every stage of a page turn (a turn takes 37 frames, about
// half a second) and can fill the keyboard buffer; the run is stopped a
// second after the last one, time for the last turn to finish, since the
// program itself waits for keys forever.
//
// The program is set up once per mouse setting (page buffers, the magazine
// screen, the status bar) and the machine and the program's variables are
// put back to that moment before each input, which then only loads its
// article file and runs the menu and the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser/article_reader.h"
#include "browser/contents_menu.h"
#include "browser/input.h"
#include "browser/status_bar.h"
#include "content/article_file.h"
#include "content/magazine_screen.h"
#include "display/primitives.h"
#include "fuzz_input.h"
#include "program_snapshot.h"
#include "platform/host/machine.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/frame_step.h"
#include "shell/program.h"

namespace {

constexpr uint64_t kActionGaps[4] = {host::kPitHz * 3 / 10, host::kPitHz / 70, host::kPitHz / 10,
                                     host::kPitHz / 20};
constexpr uint64_t kAfterLastAction = host::kPitHz;
constexpr uint8_t kMaxActions = 24;
constexpr int kStoppedByTimeLimit = 124;

// What one action byte does: keys of the menu and the reader, a colour
// scheme, and the pointer at the screen edges, on a line, and clicking.
void Perform(host::Machine& machine, uint8_t action, bool& left) {
  struct Key {
    uint8_t scan, character;
  };
  static const Key kKeys[] = {
      {0x48, 0},  {0x50, 0},  {0x4B, 0},  {0x4D, 0},  {0x1C, 13}, {0x01, 27},
      {0x03, '2'}, {0x3E, 0},  // scheme 2, F4
  };
  constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
  int kind = action % 13;
  if (kind < kKeyCount) {
    machine.PressKey(kKeys[kind].scan, kKeys[kind].character);
    return;
  }
  int y = 80 + (action >> 4) * 14;  // rows of the page area
  switch (kind) {
    case kKeyCount:
      machine.MoveMouse(0, y);
      break;
    case kKeyCount + 1:
      machine.MoveMouse(639, y);
      break;
    case kKeyCount + 2:
      machine.MoveMouse(action & 0x10 ? 480 : 160, y);
      break;
    case kKeyCount + 3:
      left = !left;
      machine.SetMouseButtons(left, false);
      break;
    default:
      machine.SetMouseButtons(false, true);
      machine.SetMouseButtons(false, false);
      break;
  }
}

// A frame picture of nothing: the set-up only needs the file to be there.
std::vector<uint8_t> BlankFramePicture() { return std::vector<uint8_t>(4 * 4480, 0); }

// The program as MagazineMain leaves it before loading the article file,
// without the banner, the music and the intro.
fuzz::SetUpMachine& MachineWithMouse(bool mouse) {
  auto build = [](bool present) {
    host::MachineConfig config;
    config.mousePresent = present;
    config.gusPresent = false;
    config.files.push_back({"DATA.004", BlankFramePicture(), true});
    config.consoleOut = [](const std::string&) {};
    return new fuzz::SetUpMachine(std::move(config), [] {
      DetectMouse();
      LoadRomFont();
      ArticlePages = AllocateBlock(ArticlePagesBytes, StopPlace(UnitShell, 6));
      BackBuffer = AllocateBlock(BackBufferBytes, StopPlace(UnitShell, 6));
      FarFill8(MakeFarPointer(BackBuffer, 0), 0, BackBufferBytes);
      SetUpMagazineScreen();
      ColourScheme = 1;
      DrawStatusBar();
      FlushKeyboard();
    });
  };
  static fuzz::SetUpMachine* withMouse = build(true);
  static fuzz::SetUpMachine* withoutMouse = build(false);
  return mouse ? *withMouse : *withoutMouse;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  uint8_t settings = input.Byte();
  std::vector<uint8_t> actions = input.Take(std::min<uint8_t>(settings & 0x1F, kMaxActions));
  const uint64_t gap = kActionGaps[(settings >> 5) & 3];

  host::Machine& machine = MachineWithMouse((settings & 0x80) != 0).Start();
  machine.PutFile({"DATA.000", input.Rest(), true});

  size_t next = 0;
  bool leftHeld = false;
  uint64_t start = 0;
  std::function<void()> wake = [&] {
    if (next < actions.size()) {
      Perform(machine, actions[next++], leftHeld);
      machine.ScheduleFrontEnd(start + (next + 1) * gap, wake);
    } else if (machine.Now() >= start + next * gap + kAfterLastAction) {
      machine.Stop(kStoppedByTimeLimit);
    } else {
      machine.ScheduleFrontEnd(start + next * gap + kAfterLastAction, wake);
    }
  };

  machine.Run([&] {
    LoadArticleFile();
    start = machine.Now();
    machine.ScheduleFrontEnd(start + gap, wake);
    // The main loop of the program, as MagazineMain runs it after the intro.
    // The exit sequence after it reads nothing of the article and took half
    // of every run that pressed Escape; it is left to the other tests.
    for (;;) {
      MenuItem = (int16_t)ContentsMenu();
      if (KeyChar == 13) ArticleReader((uint16_t)MenuItem);
      if (KeyChar == 27) break;
    }
  });
  // A wake-up still scheduled when Escape ended the loop would keep its
  // copy of `wake` after the input: memory the fuzzer takes for a possible
  // leak, so it would run the input again and scan the heap.
  machine.ScheduleFrontEnd(UINT64_MAX, nullptr);
  return 0;
}
