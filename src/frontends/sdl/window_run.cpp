#include "frontends/sdl/window_run.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "frontends/av_clock.h"
#include "frontends/sdl/sdl_audio.h"
#include "frontends/sdl/sdl_keys.h"
#include "frontends/sdl/sdl_video.h"
#include "frontends/machine_setup.h"
#include "frontends/place_report.h"
#include "frontends/png_writer.h"
#include "platform/host/mouse.h"

namespace frontends {

namespace {

// One displayed frame of the 400-line modes: 449 lines of 31.469 kHz.
constexpr uint64_t kFrameTicks = host::kPitHz * 449 / 31469;
// While behind, the picture is still shown at least this often.
constexpr uint64_t kMinPresentMs = 250;

class WindowRun {
 public:
  WindowRun(host::Machine& machine, Screen& screen, AudioOutput& audio,
            const WindowRunOptions& options)
      : machine_(machine), screen_(screen), audio_(audio), options_(options),
        clock_(double(kFrameTicks) * 1000 / host::kPitHz) {}

  // The clock follows the device when there is sound to play (a card and a
  // device), else the wall clock.
  void Start(const char* noSound) {
    refreshUs_ = 1000000 / uint64_t(screen_.refreshRate());
    virtualStart_ = machine_.Now();
    if (audio_.IsOpen() && machine_.gus() != nullptr) {
      clock_.UseDevice(audio_.rate(), audio_.periodFrames());
      audio_.StartWhenQueued(clock_.leadMs());
    } else if (noSound != nullptr) {
      clock_.NoDevice(noSound);
    }
    Report();
    if (const char* log = std::getenv("DISKMAG_AV_LOG")) OpenPacingLog(log);
    Schedule();
  }

  // Keeps path holding the reader's place, sampled at every retrace.
  void ReportPlaceTo(const std::string& path) { placeReport_ = std::make_unique<PlaceReport>(path); }
  // After an --open drive: the place as its tracker has followed it.
  void ContinuePlaceFrom(const PlaceTracker& tracker) {
    if (placeReport_) placeReport_->Continue(tracker);
  }

 private:
  void Schedule() {
    machine_.ScheduleFrontEnd(machine_.Now() + kFrameTicks,
                              [this] { OnRetrace(); });
  }

  void OnRetrace() {
    ++stats_.retraces;
    if (ShouldPresent()) {
      uint64_t start = SDL_GetPerformanceCounter();
      frame_ = machine_.RenderFrame();
      if (screen_.Present(frame_)) {
        ++stats_.presents;
        clock_.Presented(double(SDL_GetPerformanceCounter() - start) * 1000.0 /
                         double(SDL_GetPerformanceFrequency()));
        lastPresent_ = SDL_GetTicks64();
        // At most once per display refresh, on average: the next chance
        // comes a refresh after this one was due.
        nextPresentUs_ = std::max(nextPresentUs_ + refreshUs_, NowUs() - refreshUs_);
      }
    }
    PollEvents();
    if (placeReport_) placeReport_->Sample(machine_);
    if (!options_.titleFile.empty() && stats_.retraces % kTitleCheckRetraces == 1) FollowTitleFile();
    if (options_.onFrame) options_.onFrame(machine_);
    if (options_.maxSeconds > 0 &&
        machine_.Now() - virtualStart_ >= options_.maxSeconds * host::kPitHz) {
      machine_.Stop(124);
    }
    Pace();
    Schedule();
  }

  void PollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          machine_.Stop(0);
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_RESTORED) {
            screen_.Invalidate();
          }
          break;
        case SDL_KEYDOWN:
          OnKey(event.key);
          break;
        case SDL_MOUSEMOTION:
          MovePointer(event.motion.x, event.motion.y);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
          machine_.SetMouseButtons(buttons & SDL_BUTTON_LMASK,
                                   buttons & SDL_BUTTON_RMASK);
          break;
        }
        default:
          break;
      }
    }
  }

  void OnKey(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    uint16_t mods = key.keysym.mod;
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
        (mods & KMOD_ALT)) {
      if (!key.repeat) screen_.ToggleFullScreen();
      return;
    }
    if (code == SDL_SCANCODE_PRINTSCREEN) {
      if (!key.repeat) SaveShot();
      return;
    }
    // Held keys arrive again at the host's typematic rate (key.repeat), as
    // the keyboard's own repeat would put them into the BIOS buffer.
    if (auto bios = TranslateKey(code, mods)) {
      machine_.PressKey(bios->scan, bios->character);
    }
  }

  // Window coordinates to the mouse driver's: its x spans 640 across the
  // picture; its y is the pixel row of the 400-line magazine screen (laid
  // out as mode 12h) or one of 200 rows in the other modes.
  void MovePointer(int windowX, int windowY) {
    PictureRect pic = screen_.picture();
    if (pic.width <= 0 || pic.height <= 0) return;
    int x = (windowX - pic.x) * 640 / pic.width;
    int rows = machine_.mouse().layoutMode() == 0x12 ? 400 : 200;
    int y = (windowY - pic.y) * rows / pic.height;
    machine_.MoveMouse(std::clamp(x, 0, 639), std::clamp(y, 0, rows - 1));
  }

  // A retrace is looked at when a display refresh has passed since the last
  // picture was shown, and shown if it changed. When showing costs more
  // than the sound queued ahead (a slow host) or the run lags the wall
  // clock, retraces go by unshown so that the sound keeps flowing; the
  // picture still changes a few times a second.
  bool ShouldPresent() const {
    if (SDL_GetTicks64() - lastPresent_ >= kMinPresentMs) return true;
    if (NowUs() < nextPresentUs_) return false;
    return clock_.MayPresent(NowMs(), VirtualMs(), audio_.State());
  }

  static double NowMs() {
    return double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency());
  }

  static uint64_t NowUs() {
    return SDL_GetPerformanceCounter() * 1000000 / SDL_GetPerformanceFrequency();
  }

 public:
  const WindowStats& stats() {
    stats_.audioCallbacks = audio_.callbacks();
    stats_.audioUnderruns = audio_.underruns();
    stats_.drawnWith = screen_.drawnWith();
    return stats_;
  }

 private:
  double VirtualMs() const {
    return double(machine_.Now() - virtualStart_) * 1000.0 / host::kPitHz;
  }

  // What the clock has to say about the device goes to standard error.
  void Report() {
    std::string notice = clock_.TakeNotice();
    if (!notice.empty()) std::fputs(notice.c_str(), stderr);
  }

  // The picture at the mode's own resolution, as the headless shots are,
  // into the first free diskmag-NNN.png.
  void SaveShot() {
    namespace fs = std::filesystem;
    std::string path;
    for (int n = 1; n < 1000 && path.empty(); n++) {
      char name[32];
      std::snprintf(name, sizeof name, "diskmag-%03d.png", n);
      fs::path candidate = fs::path(options_.shotDirectory) / name;
      std::error_code ec;
      if (!fs::exists(candidate, ec)) path = candidate.string();
    }
    std::string error = "no free file name";
    frame_ = machine_.RenderFrame();
    if (!path.empty() && WritePng(path, frame_, error)) {
      std::fprintf(stderr, "diskmag: screenshot saved as %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "diskmag: screenshot not saved: %s\n",
                   error.c_str());
    }
  }

  // Waits as long as the clock says before the machine runs its next frame.
  void Pace() {
    double waitMs;
    while ((waitMs = clock_.WaitMs(NowMs(), VirtualMs(), audio_.State())) > 0) {
      SDL_Delay(uint32_t(waitMs + 0.5) > 0 ? uint32_t(waitMs + 0.5) : 1);
    }
    Report();
    LogPacing();
  }

  // With DISKMAG_AV_LOG set, a line a second of how the clock paces the
  // machine: whether the device and the virtual clock drift apart, and
  // what the lead is made of.
  void OpenPacingLog(const char* path) {
    pacingLog_.reset(std::fopen(path, "w"));
    if (!pacingLog_) {
      std::fprintf(stderr, "diskmag: cannot write the pacing log %s\n", path);
      return;
    }
    std::fprintf(pacingLog_.get(),
                 "# wall_ms virtual_ms taken_frames queued_frames ahead_ms lead_ms period_ms "
                 "present_ms late_ms trouble_ms short_callbacks rate\n");
  }

  void LogPacing() {
    if (!pacingLog_) return;
    double now = NowMs();
    if (now < nextLogMs_) return;
    if (logStartMs_ < 0) logStartMs_ = now;
    nextLogMs_ = now + 1000;
    SoundState sound = audio_.State();
    AvClock::LeadParts parts = clock_.leadParts();
    std::fprintf(pacingLog_.get(), "%.1f %.1f %llu %llu %.2f %.2f %.2f %.2f %.2f %.2f %llu %u\n",
                 now - logStartMs_, VirtualMs(), (unsigned long long)sound.takenFrames,
                 (unsigned long long)sound.queuedFrames, clock_.AheadMs(now, sound), clock_.leadMs(),
                 parts.periodMs, parts.presentMs, parts.lateMs, parts.troubleMs,
                 (unsigned long long)sound.shortCallbacks, audio_.rate());
    std::fflush(pacingLog_.get());
  }

  host::Machine& machine_;
  Screen& screen_;
  AudioOutput& audio_;
  const WindowRunOptions& options_;
  host::Frame frame_;  // the picture being shown or saved (scratch)
  AvClock clock_;
  uint64_t lastPresent_ = 0;
  uint64_t virtualStart_ = 0;
  uint64_t refreshUs_ = 1000000 / 60;
  uint64_t nextPresentUs_ = 0;
  WindowStats stats_;
  std::unique_ptr<PlaceReport> placeReport_;  // with --place-file
  // With --title-file: the file is read about twice a second, the title set
  // when its line changes.
  static constexpr uint64_t kTitleCheckRetraces = 35;
  std::string title_ = "diskmag";
  void FollowTitleFile() {
    std::string line;
    if (std::FILE* file = std::fopen(options_.titleFile.c_str(), "rb")) {
      char buf[512];
      size_t n = std::fread(buf, 1, sizeof buf, file);
      std::fclose(file);
      line.assign(buf, n);
      line = line.substr(0, line.find_first_of("\r\n"));
    }
    const std::string title = line.empty() ? "diskmag" : "diskmag - " + line;
    if (title == title_) return;
    title_ = title;
    SDL_SetWindowTitle(screen_.window(), title_.c_str());
  }
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, CloseFile> pacingLog_;  // with DISKMAG_AV_LOG
  double nextLogMs_ = 0;
  double logStartMs_ = -1;
};

}  // namespace

int RunInWindow(host::MachineConfig config, const WindowRunOptions& options,
                const std::function<int(host::Machine&)>& run) {
  if (SDL_Init(0) != 0) {
    std::fprintf(stderr, "diskmag: SDL: %s\n", SDL_GetError());
    return 1;
  }
  struct Quit {
    ~Quit() { SDL_Quit(); }
  } quit;
  int code;
  {
    Screen screen;
    if (!screen.Open("diskmag", options.scale, options.fullscreen)) {
      std::fprintf(stderr, "diskmag: cannot open a window: %s\n",
                   screen.error());
      return 1;
    }
    AudioOutput audio;
    const char* noSound = nullptr;
    if (options.sound && !audio.Open()) noSound = audio.error();
    auto previousOut = std::move(config.audioOut);
    // While an --open place is reached on virtual time nothing is played.
    bool live = !options.open;
    config.audioOut = [&audio, &live, previousOut](const int16_t* frames,
                                                   size_t count, uint32_t rate) {
      if (!live) return;
      audio.Push(frames, count, rate);
      if (previousOut) previousOut(frames, count, rate);
    };
    host::Machine machine(std::move(config));
    WindowRun window(machine, screen, audio, options);
    if (!options.placeFile.empty()) window.ReportPlaceTo(options.placeFile);
    std::unique_ptr<Opening> opening;
    if (options.open) {
      opening = std::make_unique<Opening>(machine, *options.open, [&] {
        ReportOpened(opening->driver());
        window.ContinuePlaceFrom(opening->tracker());
        live = true;
        window.Start(noSound);
      });
    } else {
      window.Start(noSound);
    }
    code = run(machine);
    audio.Stop();
    if (options.stats) *options.stats = window.stats();
  }
  return code;
}

}  // namespace frontends
