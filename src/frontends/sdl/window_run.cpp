#include "frontends/sdl/window_run.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "frontends/av_clock.h"
#include "frontends/live_pacing.h"
#include "frontends/live_run.h"
#include "frontends/sdl/sdl_audio.h"
#include "frontends/sdl/sdl_keys.h"
#include "frontends/sdl/sdl_video.h"
#include "frontends/machine_setup.h"
#include "frontends/png_writer.h"
#include "frontends/record/recording_thread.h"

namespace frontends {

namespace {

// The window's one clock (PerformanceMs, shared with the audio device's
// callbacks), and when the window run began on it.
class HostClock {
 public:
  double NowMs() const { return PerformanceMs(); }
  double SinceStartMs() const { return NowMs() - startMs_; }

 private:
  double startMs_ = PerformanceMs();
};

// How long the title names the damaged data files before it shows the
// issue's name again.
constexpr double kNoticeTitleMs = 5000;

// The first free diskmag-NNN.EXTENSION in directory (screenshots and
// recordings are numbered each on their own); "" when all thousand are taken.
std::string NextFreeFile(const std::string& directory, const char* extension) {
  namespace fs = std::filesystem;
  for (int n = 1; n < 1000; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "diskmag-%03d.%s", n, extension);
    fs::path candidate = fs::path(directory) / name;
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate.string();
  }
  return "";
}

// A recording of the window is the picture of the mode at the window's own
// base size (640x480, 4:3 for every mode) at every retrace, and the card's
// sound.
constexpr int kRecordWidth = 640, kRecordHeight = 480;

class WindowSide : public LiveSide, public FrameSink, public SoundSink {
 public:
  WindowSide(Screen& screen, AudioOutput& audio, const WindowRunOptions& options, const char* noSound)
      : screen_(screen), audio_(audio), options_(options), noSound_(noSound), title_(options.title),
        pacing_({[this] { return clock_.NowMs(); }, [](double ms) { SDL_Delay(uint32_t(ms + 0.5) > 0 ? uint32_t(ms + 0.5) : 1); },
                 [this] { return audio_.State(); }}) {}

  void Attach(LiveRun& run) { run_ = &run; }

  // The clock follows the device when there is sound to play (a card and a
  // device), else the wall clock.
  void Begin(host::Machine& machine) override {
    bool device = audio_.IsOpen() && machine.gus() != nullptr;
    pacing_.Begin(machine.Now(), screen_.refreshRate(), device, audio_.rate(), audio_.periodFrames(), noSound_);
    if (device) audio_.StartWhenQueued(pacing_.clock().leadMs());
    Report();
    if (const char* log = std::getenv("DISKMAG_AV_LOG")) OpenPacingLog(log);
    if (!recordFromStart_.empty()) {
      ToggleRecording(machine, recordFromStart_);
      if (!recording_.active()) run_->Stop(1);  // --record's file cannot be written
    }
  }

  // --record FILE: a recording from the moment the live run begins.
  void RecordFromStart(const std::string& path) { recordFromStart_ = path; }

  // While recording, every retrace's picture and all the card's sound go to
  // the encoder's thread.
  void Retrace(host::Machine& machine, uint64_t, uint64_t at) override {
    if (!recording_.active()) return;
    machine.RenderFrame(recordFrame_);
    recording_.Picture(recordFrame_, at);
  }
  void Samples(const int16_t* frames, size_t count, uint32_t rate) override {
    recording_.Audio(frames, count, rate);
  }

  // Starts a recording into path ("" for the next free diskmag-NNN.mkv
  // beside the screenshots), or stops the one under way.
  void ToggleRecording(host::Machine& machine, std::string path = "") {
    if (recording_.active()) {
      StopRecording(machine);
      return;
    }
    if (path.empty()) path = NextFreeFile(options_.shotDirectory, "mkv");
    RecordingPaths paths;
    paths.video = path;
    paths.videoSettings.width = kRecordWidth;
    paths.videoSettings.height = kRecordHeight;
    if (machine.gus() == nullptr) paths.videoSettings.audioRate = 0;
    std::string error = "no free file name";
    if (path.empty() || !recording_.Start(paths, machine.Now(), error)) {
      std::fprintf(stderr, "diskmag: not recording: %s\n", error.c_str());
      return;
    }
    recordPath_ = path;
    std::fprintf(stderr, "diskmag: recording into %s\n", path.c_str());
  }

  // Finishes the file (on Ctrl+F5, the window's close and the program's
  // end) and says how it went.
  void StopRecording(host::Machine& machine) {
    if (!recording_.active()) return;
    uint64_t dropped = recording_.dropped();
    machine.RenderFrame(recordFrame_);
    std::string error;
    if (!recording_.Finish(machine.Now(), recordFrame_, error)) {
      std::fprintf(stderr, "diskmag: recording %s failed: %s\n", recordPath_.c_str(), error.c_str());
    } else {
      std::fprintf(stderr, "diskmag: recording saved as %s\n", recordPath_.c_str());
    }
    if (dropped > 0) {
      std::fprintf(stderr, "diskmag: %llu frames of %s were dropped: the encoder could not keep up\n",
                   (unsigned long long)dropped, recordPath_.c_str());
    }
    lastDropped_ = dropped;
  }

  // Input first, so that closing the window is not answered with one more
  // picture.
  void Retrace(host::Machine& machine) override {
    ++stats_.retraces;
    PollEvents(machine);
    if (pacing_.ShouldPresent(machine.Now())) {
      double start = clock_.NowMs();
      machine.RenderFrame(frame_);
      if (screen_.Present(frame_)) {
        ++stats_.presents;
        pacing_.Presented(clock_.NowMs() - start);
      }
    }
    if (!options_.titleFile.empty() && stats_.retraces % kTitleCheckRetraces == 1) FollowTitleFile();
    ShowTitle();
    if (options_.onFrame) options_.onFrame(machine);
    if (options_.maxSeconds > 0 && machine.Now() - run_->liveSince() >= options_.maxSeconds * host::kPitHz) {
      run_->Stop(124);
    }
    pacing_.Pace(machine.Now());
    Report();
    LogPacing(machine);
  }

  // After the program's own end: its last screen stays, with a title that
  // says so, until a key, a click or the window's close.
  void HoldEnd(host::Machine& machine, int code) {
    title_ = options_.title + ": the magazine has ended (exit code " + std::to_string(code) + ")";
    SDL_SetWindowTitle(screen_.window(), title_.c_str());
    machine.RenderFrame(frame_);
    screen_.Invalidate();
    screen_.Present(frame_);
    for (;;) {
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, 100)) continue;
      if (event.type == SDL_QUIT || event.type == SDL_MOUSEBUTTONDOWN ||
          (event.type == SDL_KEYDOWN && !event.key.repeat)) {
        return;
      }
      if (event.type == SDL_WINDOWEVENT) {
        // Drawn again whole after a resize or an expose.
        machine.RenderFrame(frame_);
        screen_.Invalidate();
        screen_.Present(frame_);
      }
    }
  }

  const WindowStats& stats() {
    stats_.recordingDropped = lastDropped_;
    stats_.audioCallbacks = audio_.callbacks();
    stats_.audioUnderruns = audio_.underruns();
    stats_.drawnWith = screen_.drawnWith();
    return stats_;
  }

 private:
  void PollEvents(host::Machine& machine) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      switch (event.type) {
        case SDL_QUIT:
          run_->Stop(0);
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_RESTORED) {
            screen_.Invalidate();
          }
          break;
        case SDL_KEYDOWN:
          OnKey(machine, event.key);
          break;
        case SDL_MOUSEMOTION:
          MovePointerTo(machine, event.motion.x, event.motion.y);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          // Each event in turn (not the state after them all), so that a
          // press and its release in the same batch still reach the driver
          // as a press.
          bool down = event.type == SDL_MOUSEBUTTONDOWN;
          if (event.button.button == SDL_BUTTON_LEFT) leftDown_ = down;
          if (event.button.button == SDL_BUTTON_RIGHT) rightDown_ = down;
          machine.SetMouseButtons(leftDown_, rightDown_);
          break;
        }
        default:
          break;
      }
    }
  }

  void OnKey(host::Machine& machine, const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    uint16_t mods = key.keysym.mod;
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mods & KMOD_ALT)) {
      if (!key.repeat) screen_.ToggleFullScreen();
      return;
    }
    if (code == SDL_SCANCODE_PRINTSCREEN) {
      if (!key.repeat) SaveShot(machine);
      return;
    }
    if (code == SDL_SCANCODE_F5 && (mods & KMOD_CTRL)) {
      if (!key.repeat) ToggleRecording(machine);
      return;
    }
    // Held keys arrive again at the host's typematic rate (key.repeat), as
    // the keyboard's own repeat would put them into the BIOS buffer.
    if (auto bios = TranslateKey(code, mods)) machine.PressKey(bios->scan, bios->character);
  }

  // Window coordinates to a place on the picture (the pixel's middle).
  void MovePointerTo(host::Machine& machine, int windowX, int windowY) {
    PictureRect pic = screen_.picture();
    if (pic.width <= 0 || pic.height <= 0) return;
    MovePointer(machine, (windowX - pic.x + 0.5) / pic.width, (windowY - pic.y + 0.5) / pic.height);
  }

  // The name, for the first seconds what is wrong with its files,
  // and the title file's line while it has one.
  void ShowTitle() {
    std::string want = options_.title;
    if (!titleLine_.empty()) want += " - " + titleLine_;
    if (!options_.titleNotice.empty() && clock_.SinceStartMs() < kNoticeTitleMs) want += " - " + options_.titleNotice;
    if (recording_.active()) {
      want += " - recording";
      if (uint64_t dropped = recording_.dropped()) want += " (" + std::to_string(dropped) + " frames dropped)";
    }
    if (want == title_) return;
    title_ = want;
    SDL_SetWindowTitle(screen_.window(), title_.c_str());
  }

  // With --title-file: the file is read about twice a second.
  static constexpr uint64_t kTitleCheckRetraces = 35;
  void FollowTitleFile() {
    std::string line;
    if (std::FILE* file = std::fopen(options_.titleFile.c_str(), "rb")) {
      char buf[512];
      size_t n = std::fread(buf, 1, sizeof buf, file);
      std::fclose(file);
      line.assign(buf, n);
      line = line.substr(0, line.find_first_of("\r\n"));
    }
    titleLine_ = line;
  }

  // What the clock has to say about the device goes to standard error.
  void Report() {
    std::string notice = pacing_.TakeNotice();
    if (!notice.empty()) std::fputs(notice.c_str(), stderr);
  }

  // The picture at the mode's own resolution, as the headless shots are,
  // into the first free diskmag-NNN.png.
  void SaveShot(host::Machine& machine) {
    std::string path = NextFreeFile(options_.shotDirectory, "png");
    std::string error = "no free file name";
    machine.RenderFrame(frame_);
    if (!path.empty() && WritePng(path, frame_, error)) {
      std::fprintf(stderr, "diskmag: screenshot saved as %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "diskmag: screenshot not saved: %s\n", error.c_str());
    }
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

  void LogPacing(host::Machine& machine) {
    if (!pacingLog_) return;
    double now = clock_.NowMs();
    if (now < nextLogMs_) return;
    if (logStartMs_ < 0) logStartMs_ = now;
    nextLogMs_ = now + 1000;
    SoundState sound = audio_.State();
    const AvClock& clock = pacing_.clock();
    AvClock::LeadParts parts = clock.leadParts();
    std::fprintf(pacingLog_.get(), "%.1f %.1f %llu %llu %.2f %.2f %.2f %.2f %.2f %.2f %llu %u\n",
                 now - logStartMs_, pacing_.VirtualMs(machine.Now()), (unsigned long long)sound.takenFrames,
                 (unsigned long long)sound.queuedFrames, clock.AheadMs(now, sound), clock.leadMs(),
                 parts.periodMs, parts.presentMs, parts.lateMs, parts.troubleMs,
                 (unsigned long long)sound.shortCallbacks, audio_.rate());
    std::fflush(pacingLog_.get());
  }

  Screen& screen_;
  AudioOutput& audio_;
  const WindowRunOptions& options_;
  const char* noSound_;
  std::string title_;      // as shown
  std::string titleLine_;  // the title file's, "" for none
  bool leftDown_ = false, rightDown_ = false;
  HostClock clock_;
  LivePacing pacing_;
  LiveRun* run_ = nullptr;
  host::Frame frame_;  // the picture being shown or saved (scratch)
  RecordingThread recording_;
  std::string recordPath_;
  host::Frame recordFrame_;  // the picture being recorded (scratch)
  uint64_t lastDropped_ = 0;
  std::string recordFromStart_;
  WindowStats stats_;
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
    if (!screen.Open(options.title.c_str(), options.scale, options.fullscreen)) {
      std::fprintf(stderr, "diskmag: cannot open a window: %s\n", screen.error());
      return 1;
    }
    AudioOutput audio;
    const char* noSound = nullptr;
    if (options.sound && !audio.Open()) noSound = audio.error();
    auto previousOut = std::move(config.audioOut);
    config.audioOut = [&audio, previousOut](const int16_t* frames, size_t count, uint32_t rate) {
      audio.Push(frames, count, rate);
      if (previousOut) previousOut(frames, count, rate);
    };
    WindowSide side(screen, audio, options, noSound);
    LiveRun live(std::move(config), {options.open, ReportOpened, options.placeFile}, side);
    side.Attach(live);
    live.AddFrameSink(side);
    live.AddSoundSink(side);
    if (!options.recordPath.empty()) {
      // From the first live retrace on: the recording starts with the run.
      side.RecordFromStart(options.recordPath);
    }
    code = live.Run(run);
    side.StopRecording(live.machine());
    audio.Stop();
    if (options.holdEnd && !live.endedByFrontEnd()) side.HoldEnd(live.machine(), code);
    if (options.stats) *options.stats = side.stats();
  }
  return code;
}

}  // namespace frontends
