// The web front end: the emulated PC and the program in WebAssembly, driven
// by the page (page.js).
//
// The page owns real time. It sets a target on the virtual clock and wakes
// the machine; the machine runs the program until the clock reaches the
// target, then waits for the page. Waiting is an Asyncify suspension: the
// program's call stack is put aside, the page's event loop runs (drawing,
// sound, input), and the next wake-up resumes the program where it stopped.
// So the machine stays single-threaded and deterministic: the same targets
// and the same input give the same frames and the same sound as the
// headless front end.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontends/keys.h"
#include "frontends/open_position.h"
#include "platform/host/machine.h"
#include "platform/host/mouse.h"
#include "platform/pc.h"

extern "C" {
// In web_library.js.
void web_wait_for_page();  // suspends until the page wakes the machine
void web_audio_out(const int16_t* frames, int count, int rate);
void web_console_out(const char* text, int length);
void web_program_ended(int code);
}

namespace {

// Exit code of a run the page ended (another issue opened).
constexpr int kStoppedByPage = 255;

struct WebRun {
  std::vector<host::HostFile> files;  // the issue, as the page fetched it
  std::unique_ptr<host::Machine> machine;
  uint64_t target = 0;  // the page lets the clock run up to here
  bool stopRequested = false;
  // The picture as the canvas wants it: RGBA, opaque.
  std::vector<uint8_t> picture;
  int width = 0, height = 0;
  int changedTop = 0, changedBottom = -1;  // rows of the last render's changes
  // The place the page's fragment asks for at the next run (item 0: none),
  // and what the page should tell the reader about it.
  bool openAsked = false;
  frontends::Position openTarget;
  std::string message;
  // Where the reader is, sampled at every retrace; and a drive the page
  // asked for while the magazine runs (the browser's Back and Forward).
  frontends::PlaceTracker tracker;
  std::unique_ptr<frontends::PositionDriver> liveDrive;
  uint64_t nextSample = 0;
  // Sound is passed on only once the opening drive is over.
  bool live = true;
};

WebRun g_run;

void OnFrontEnd() {
  host::Machine& machine = *g_run.machine;
  if (machine.Now() >= g_run.nextSample) {
    g_run.tracker.Sample(machine);
    if (g_run.liveDrive && g_run.liveDrive->Step(machine, g_run.tracker)) {
      if (!g_run.liveDrive->message().empty()) g_run.message = g_run.liveDrive->message();
      g_run.liveDrive.reset();
    }
    g_run.nextSample = frontends::NextRetraceStart(machine.Now());
  }
  while (machine.Now() >= g_run.target && !g_run.stopRequested) web_wait_for_page();
  if (g_run.stopRequested) machine.Stop(kStoppedByPage);
  machine.ScheduleFrontEnd(std::min(g_run.target, g_run.nextSample), OnFrontEnd);
}

}  // namespace

extern "C" {

// ---- the files ----------------------------------------------------

EMSCRIPTEN_KEEPALIVE void web_clear_files() { g_run.files.clear(); }

// Adds a file of `size` bytes; the page copies its bytes to the address
// returned.
EMSCRIPTEN_KEEPALIVE uint8_t* web_add_file(const char* name, int size) {
  g_run.files.push_back({name, std::vector<uint8_t>(static_cast<size_t>(std::max(size, 0))), true});
  return g_run.files.back().data.data();
}

// ---- running ----------------------------------------------------------------

// Builds a fresh machine with the files added and runs the magazine on it.
// Returns to the page at the first wait; the program goes on at each
// wake-up, and web_program_ended reports its exit code.
EMSCRIPTEN_KEEPALIVE void web_run(int mousePresent, int gusPresent) {
  host::MachineConfig config;
  config.files = g_run.files;
  config.mousePresent = mousePresent != 0;
  config.gusPresent = gusPresent != 0;
  config.consoleOut = [](const std::string& text) {
    web_console_out(text.data(), static_cast<int>(text.size()));
  };
  config.audioOut = [](const int16_t* frames, size_t count, uint32_t rate) {
    if (g_run.live) web_audio_out(frames, static_cast<int>(count), static_cast<int>(rate));
  };
  g_run.machine = std::make_unique<host::Machine>(std::move(config));
  g_run.target = 0;
  g_run.stopRequested = false;
  g_run.tracker = frontends::PlaceTracker();
  g_run.liveDrive.reset();
  g_run.nextSample = 0;
  std::unique_ptr<frontends::Opening> opening;
  if (g_run.openAsked) {
    // The drive runs on virtual time before the page's first wait, so the
    // first picture the page draws is the article.
    g_run.live = false;
    opening = std::make_unique<frontends::Opening>(*g_run.machine, g_run.openTarget, [&opening] {
      if (!opening->driver().message().empty()) g_run.message = opening->driver().message();
      g_run.tracker = opening->tracker();
      g_run.live = true;
      g_run.nextSample = frontends::NextRetraceStart(g_run.machine->Now());
      OnFrontEnd();
    });
  } else {
    g_run.live = true;
    g_run.machine->ScheduleFrontEnd(0, OnFrontEnd);
  }
  int code = g_run.machine->Run([] { MagazineMain(); });
  if (code == host::Machine::kMachineFaultExit) std::fprintf(stderr, "the emulated PC stopped: %s\n", g_run.machine->fault().c_str());
  web_program_ended(code);
}

// The page's fragment (without '#') for the next web_run. Returns 1 when it
// names a place, 0 when it is empty or not a place (then web_message says
// why and the run opens the contents).
EMSCRIPTEN_KEEPALIVE int web_open(const char* fragment) {
  g_run.message.clear();
  frontends::Position target;
  bool ok = frontends::ParseFragment(fragment, target, g_run.message);
  g_run.openAsked = ok ? target.item > 0 : true;
  g_run.openTarget = ok ? target : frontends::Position{};
  return ok && target.item > 0 ? 1 : 0;
}

// Drives the running magazine to the fragment's place with the reader's
// keys (the browser's Back and Forward). Returns 0 when it is not a place.
EMSCRIPTEN_KEEPALIVE int web_go(const char* fragment) {
  frontends::Position target;
  g_run.message.clear();
  if (!g_run.machine || !frontends::ParseFragment(fragment, target, g_run.message)) return 0;
  g_run.liveDrive = std::make_unique<frontends::PositionDriver>(target);
  return 1;
}

// A message for the reader about the place opened (plain text, shown as
// text), "" when there is none; taking it clears it.
EMSCRIPTEN_KEEPALIVE const char* web_take_message() {
  static std::string taken;
  taken = g_run.message;
  g_run.message.clear();
  return taken.c_str();
}

// Where the reader is: the open article's item and left page, item 0 in the
// contents (or while a drive is under way, which the fragment need not follow).
EMSCRIPTEN_KEEPALIVE int web_place_item() {
  if (g_run.liveDrive || !g_run.live) return -1;
  return g_run.tracker.place().item;
}
EMSCRIPTEN_KEEPALIVE int web_place_page() { return g_run.tracker.place().page; }

// The page's target on the virtual clock, in PIT ticks (exact in a double).
EMSCRIPTEN_KEEPALIVE void web_set_target(double ticks) { g_run.target = static_cast<uint64_t>(ticks); }

// Virtual milliseconds to ticks, as the headless scripts count them.
EMSCRIPTEN_KEEPALIVE double web_ticks_for_ms(double ms) {
  return static_cast<double>(static_cast<uint64_t>(ms) * host::kPitHz / 1000);
}

EMSCRIPTEN_KEEPALIVE double web_now() { return g_run.machine ? static_cast<double>(g_run.machine->Now()) : 0; }

// Ends the running program at its next wake-up.
EMSCRIPTEN_KEEPALIVE void web_stop() { g_run.stopRequested = true; }

// ---- input ------------------------------------------------------------------

// Types a key by its name in the shared key table ("Enter", "F1", "KP2",
// "A"). `character` other than -1 replaces the table's character (shifted
// letters and digits, keypad keys with NumLock off). Returns 0 for an
// unknown name.
EMSCRIPTEN_KEEPALIVE int web_key(const char* name, int character) {
  frontends::KeyCode code;
  if (!g_run.machine || !frontends::KeyByName(name, code)) return 0;
  if (character >= 0) code.character = static_cast<uint8_t>(character);
  g_run.machine->PressKey(code.scan, code.character);
  return 1;
}

// The pointer at a place on the picture, as fractions of its width and
// height: the driver's x spans 640 across the picture; its y is the pixel
// row of the 400-line magazine screen (laid out as mode 12h) or one of 200
// rows in the other modes.
EMSCRIPTEN_KEEPALIVE void web_mouse_move(double fx, double fy) {
  if (!g_run.machine) return;
  int rows = g_run.machine->mouse().layoutMode() == 0x12 ? 400 : 200;
  int x = static_cast<int>(fx * 640);
  int y = static_cast<int>(fy * rows);
  g_run.machine->MoveMouse(std::clamp(x, 0, 639), std::clamp(y, 0, rows - 1));
}

EMSCRIPTEN_KEEPALIVE void web_mouse_buttons(int left, int right) {
  if (g_run.machine) g_run.machine->SetMouseButtons(left != 0, right != 0);
}

// The pointer in the driver's coordinates, for the page's tests.
EMSCRIPTEN_KEEPALIVE int web_mouse_x() { return g_run.machine ? g_run.machine->mouse().x() : 0; }
EMSCRIPTEN_KEEPALIVE int web_mouse_y() { return g_run.machine ? g_run.machine->mouse().y() : 0; }

// ---- the picture ----------------------------------------------------------------

// Renders what the VGA shows now into the RGBA picture; returns 1 when it
// differs from the picture rendered before (or changed size), 0 when the
// canvas can stay as it is. The rows that changed are web_changed_top() to
// web_changed_bottom(), so that the page redraws only those.
EMSCRIPTEN_KEEPALIVE int web_render() {
  if (!g_run.machine) return 0;
  host::Frame frame = g_run.machine->RenderFrame();
  bool resized = frame.width != g_run.width || frame.height != g_run.height;
  if (resized) {
    g_run.width = frame.width;
    g_run.height = frame.height;
    g_run.picture.assign(static_cast<size_t>(frame.width) * frame.height * 4, 0);
  }
  g_run.changedTop = resized ? 0 : frame.height;
  g_run.changedBottom = resized ? frame.height - 1 : -1;
  const uint32_t* in = frame.pixels.data();
  uint8_t* out = g_run.picture.data();
  for (int y = 0; y < frame.height; ++y) {
    bool rowChanged = false;
    for (int x = 0; x < frame.width; ++x, ++in, out += 4) {
      uint8_t r = static_cast<uint8_t>(*in >> 16), gr = static_cast<uint8_t>(*in >> 8), b = static_cast<uint8_t>(*in);
      if (out[0] != r || out[1] != gr || out[2] != b || out[3] != 0xFF) {
        rowChanged = true;
        out[0] = r;
        out[1] = gr;
        out[2] = b;
        out[3] = 0xFF;
      }
    }
    if (rowChanged) {
      g_run.changedTop = std::min(g_run.changedTop, y);
      g_run.changedBottom = y;
    }
  }
  return g_run.changedBottom >= g_run.changedTop ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int web_changed_top() { return g_run.changedTop; }
EMSCRIPTEN_KEEPALIVE int web_changed_bottom() { return g_run.changedBottom; }
EMSCRIPTEN_KEEPALIVE const uint8_t* web_picture() { return g_run.picture.data(); }
EMSCRIPTEN_KEEPALIVE int web_picture_width() { return g_run.width; }
EMSCRIPTEN_KEEPALIVE int web_picture_height() { return g_run.height; }

}  // extern "C"
