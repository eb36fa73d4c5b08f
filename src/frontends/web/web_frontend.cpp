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

#include "frontends/issue_check.h"
#include "frontends/keys.h"
#include "frontends/live_run.h"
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

// The page's side of the live run: the machine runs up to the page's
// target on the virtual clock, then waits for the page.
class PageSide : public frontends::LiveSide {
 public:
  uint64_t NextWake() const override;
  void Wake(host::Machine& machine) override;
};

struct WebRun {
  std::vector<host::HostFile> files;  // the issue, as the page fetched it
  PageSide side;
  std::unique_ptr<frontends::LiveRun> run;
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
};

WebRun g_run;

host::Machine* Machine() { return g_run.run ? &g_run.run->machine() : nullptr; }

uint64_t PageSide::NextWake() const { return g_run.target; }

void PageSide::Wake(host::Machine& machine) {
  while (machine.Now() >= g_run.target && !g_run.stopRequested) web_wait_for_page();
  if (g_run.stopRequested) g_run.run->Stop(kStoppedByPage);
}

}  // namespace

extern "C" {

// ---- the issue's files ----------------------------------------------------

EMSCRIPTEN_KEEPALIVE void web_clear_files() { g_run.files.clear(); }

// Adds a file of `size` bytes; the page copies its bytes to the address
// returned.
EMSCRIPTEN_KEEPALIVE uint8_t* web_add_file(const char* name, int size) {
  g_run.files.push_back({name, std::vector<uint8_t>(static_cast<size_t>(std::max(size, 0))), true});
  return g_run.files.back().data.data();
}

// The problems of the files added, as magtool's check names them, one a
// line; "" when there are none. Missing files are left out: the page names
// them itself, with what their absence does.
EMSCRIPTEN_KEEPALIVE const char* web_damaged_files() {
  static std::string lines;
  lines.clear();
  for (const std::string& line : frontends::DamagedIssueFiles(g_run.files)) lines += line + "\n";
  return lines.c_str();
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
    web_audio_out(frames, static_cast<int>(count), static_cast<int>(rate));
  };
  g_run.run.reset();
  g_run.target = 0;
  g_run.stopRequested = false;
  // An --open drive runs on virtual time before the page's first wait, so
  // the first picture the page draws is the article.
  frontends::LiveRunOptions options;
  if (g_run.openAsked) options.open = g_run.openTarget;
  g_run.run = std::make_unique<frontends::LiveRun>(std::move(config), options, g_run.side);
  host::Machine& machine = g_run.run->machine();
  int code = g_run.run->Run([](host::Machine& m) { return m.Run([] { MagazineMain(); }); });
  if (code == host::Machine::kMachineFaultExit) std::fprintf(stderr, "the emulated PC stopped: %s\n", machine.fault().c_str());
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
  if (!g_run.run || !frontends::ParseFragment(fragment, target, g_run.message)) return 0;
  g_run.run->Go(target);
  return 1;
}

// A message for the reader about the place opened (plain text, shown as
// text), "" when there is none; taking it clears it.
EMSCRIPTEN_KEEPALIVE const char* web_take_message() {
  static std::string taken;
  taken = g_run.message;
  g_run.message.clear();
  if (taken.empty() && g_run.run) taken = g_run.run->TakeMessage();
  return taken.c_str();
}

// Where the reader is: the open article's item and left page, item 0 in the
// contents (or while a drive is under way, which the fragment need not follow).
EMSCRIPTEN_KEEPALIVE int web_place_item() {
  if (!g_run.run || g_run.run->driving() || !g_run.run->live()) return -1;
  return g_run.run->tracker().place().item;
}
EMSCRIPTEN_KEEPALIVE int web_place_page() { return g_run.run ? g_run.run->tracker().place().page : 1; }

// The page's target on the virtual clock, in PIT ticks (exact in a double).
EMSCRIPTEN_KEEPALIVE void web_set_target(double ticks) { g_run.target = static_cast<uint64_t>(ticks); }

// Virtual milliseconds to ticks, as the headless scripts count them.
EMSCRIPTEN_KEEPALIVE double web_ticks_for_ms(double ms) {
  return static_cast<double>(static_cast<uint64_t>(ms) * host::kPitHz / 1000);
}

EMSCRIPTEN_KEEPALIVE double web_now() { return Machine() ? static_cast<double>(Machine()->Now()) : 0; }

// Ends the running program at its next wake-up.
EMSCRIPTEN_KEEPALIVE void web_stop() { g_run.stopRequested = true; }

// ---- input ------------------------------------------------------------------

// Types a key by its name in the shared key table ("Enter", "F1", "KP2",
// "A"). `character` other than -1 replaces the table's character (shifted
// letters and digits, keypad keys with NumLock off). Returns 0 for an
// unknown name.
EMSCRIPTEN_KEEPALIVE int web_key(const char* name, int character) {
  frontends::KeyCode code;
  if (!Machine() || !frontends::KeyByName(name, code)) return 0;
  if (character >= 0) code.character = static_cast<uint8_t>(character);
  Machine()->PressKey(code.scan, code.character);
  return 1;
}

// The pointer at a place on the picture, as fractions of its width and
// height (see MovePointer).
EMSCRIPTEN_KEEPALIVE void web_mouse_move(double fx, double fy) {
  if (Machine()) frontends::MovePointer(*Machine(), fx, fy);
}

EMSCRIPTEN_KEEPALIVE void web_mouse_buttons(int left, int right) {
  if (Machine()) Machine()->SetMouseButtons(left != 0, right != 0);
}

// The pointer in the driver's coordinates, for the page's tests.
EMSCRIPTEN_KEEPALIVE int web_mouse_x() { return Machine() ? Machine()->mouse().x() : 0; }
EMSCRIPTEN_KEEPALIVE int web_mouse_y() { return Machine() ? Machine()->mouse().y() : 0; }

// ---- the picture ----------------------------------------------------------------

// Renders what the VGA shows now into the RGBA picture; returns 1 when it
// differs from the picture rendered before (or changed size), 0 when the
// canvas can stay as it is. The rows that changed are web_changed_top() to
// web_changed_bottom(), so that the page redraws only those.
EMSCRIPTEN_KEEPALIVE int web_render() {
  if (!Machine()) return 0;
  host::Frame frame = Machine()->RenderFrame();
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
