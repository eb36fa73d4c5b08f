#include "frontends/headless/headless_frontend.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "frontends/headless/script.h"
#include "frontends/live_run.h"
#include "frontends/machine_setup.h"
#include "frontends/open_position.h"
#include "frontends/png_writer.h"
#include "frontends/record/recorder.h"
#include "frontends/record/stop_signals.h"
#include "platform/host/io_device.h"

namespace frontends {
namespace {

constexpr int kTimeLimitExit = 124;
constexpr int kUsageExit = 2;
// An output that cannot be written, before the run or during it.
constexpr int kRecordingFailedExit = 1;

int Refuse(const std::string& message) {
  std::fprintf(stderr, "diskmag: %s\n", message.c_str());
  return kUsageExit;
}

// The headless front end's side of the live run, on virtual time: plays the
// script into the machine at the times it names, records the picture of
// every retrace and the card's sound, and ends the run at the time limit,
// at the script's `end`, on SIGINT or SIGTERM, or when a recording cannot
// be written. Script times and the time limit count from the same origin:
// the moment the live part begins (an --open place is open), else power-on.
class ScriptSide : public LiveSide, public FrameSink, public SoundSink {
 public:
  ScriptSide(const FrontEndOptions& options, std::vector<ScriptAction> actions, Recorder& recorder)
      : options_(options), actions_(std::move(actions)), recorder_(recorder) {}

  void Attach(LiveRun& live) {
    live_ = &live;
    live.AddFrameSink(*this);
    live.AddSoundSink(*this);
  }

  bool timedOut() const { return timedOut_; }
  bool shotFailed() const { return shotFailed_; }
  // The first script action never performed, or null.
  const ScriptAction* firstUnreached() const { return next_ < actions_.size() ? &actions_[next_] : nullptr; }
  size_t unreached() const { return actions_.size() - next_; }

  void Begin(host::Machine& machine) override {
    origin_ = machine.Now();
    // What the card played before the origin is not recorded.
    if (host::IoDevice* card = machine.ioDevice()) card->AdvanceTo(origin_);
    recorder_.Start(origin_);
  }

  // Besides the retraces (a stop signal is seen within a frame whatever the
  // script holds): the next action and the time limit.
  uint64_t NextWake() const override {
    uint64_t next = kNever;
    if (next_ < actions_.size()) next = actions_[next_].atTicks + origin_;
    if (options_.maxTicks) next = std::min(next, origin_ + options_.maxTicks);
    return next;
  }

  void Wake(host::Machine& machine) override {
    uint64_t now = machine.Now();
    while (next_ < actions_.size() && actions_[next_].atTicks + origin_ <= now) {
      const ScriptAction& a = actions_[next_++];
      if (a.kind == ScriptAction::Kind::kEnd) live_->Stop(0);
      Perform(machine, a);
    }
  }

  void Retrace(host::Machine& machine, uint64_t, uint64_t at) override {
    if (!recorder_.wantsPictures()) return;
    machine.RenderFrame(frame_);
    recorder_.Picture(frame_, at);
  }

  void Samples(const int16_t* frames, size_t count, uint32_t rate) override { recorder_.Audio(frames, count, rate); }

  void Woken(host::Machine& machine) override {
    uint64_t now = machine.Now();
    if (!recorder_.error().empty()) {
      std::fprintf(stderr, "diskmag: %s; the run stopped at %.3f seconds of virtual time\n",
                   recorder_.error().c_str(), double(now - origin_) / double(host::kPitHz));
      live_->Stop(kRecordingFailedExit);
    }
    if (int signal = StopSignal()) live_->Stop(ExitCodeForSignal(signal));
    if (options_.maxTicks && now >= origin_ + options_.maxTicks) {
      timedOut_ = true;
      std::fprintf(stderr, "diskmag: stopped after %s seconds of virtual time (--max-seconds)\n",
                   options_.maxSecondsText.c_str());
      live_->Stop(kTimeLimitExit);
    }
  }

 private:
  void Perform(host::Machine& machine, const ScriptAction& a) {
    switch (a.kind) {
      case ScriptAction::Kind::kKey:
        machine.PressKey(a.key.scan, a.key.character);
        break;
      case ScriptAction::Kind::kMouse:
        machine.MoveMouse(a.x, a.y);
        break;
      case ScriptAction::Kind::kPress:
      case ScriptAction::Kind::kRelease:
        (a.left ? left_ : right_) = a.kind == ScriptAction::Kind::kPress;
        machine.SetMouseButtons(left_, right_);
        break;
      case ScriptAction::Kind::kShot: {
        std::string error;
        std::string path = (std::filesystem::path(options_.shotsDir) / a.shotName).string();
        if (!WritePng(path, machine.RenderFrame(), error)) {
          std::fprintf(stderr, "diskmag: script line %d: cannot write %s: %s\n", a.line, path.c_str(),
                       error.c_str());
          shotFailed_ = true;
        }
        break;
      }
      case ScriptAction::Kind::kEnd:
        break;
    }
  }

  const FrontEndOptions& options_;
  std::vector<ScriptAction> actions_;
  Recorder& recorder_;
  LiveRun* live_ = nullptr;
  host::Frame frame_;
  size_t next_ = 0;
  uint64_t origin_ = 0;
  bool left_ = false, right_ = false;
  bool timedOut_ = false;
  bool shotFailed_ = false;
};

}  // namespace

int RunHeadlessWith(const FrontEndOptions& options, const std::function<int(host::Machine&)>& body) {
  std::vector<ScriptAction> actions;
  if (!options.scriptPath.empty()) {
    std::ifstream in(options.scriptPath, std::ios::binary);
    if (!in) return Refuse("cannot read the script '" + options.scriptPath + "'");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!ParseScript(text.str(), actions, error)) return Refuse(options.scriptPath + ": " + error);
  }
  if (options.shotsDir.empty()) {
    for (const ScriptAction& a : actions)
      if (a.kind == ScriptAction::Kind::kShot)
        return Refuse(options.scriptPath + ": line " + std::to_string(a.line) + ": shot needs --shots DIR");
  } else {
    std::error_code ec;
    std::filesystem::create_directories(options.shotsDir, ec);
    if (!std::filesystem::is_directory(options.shotsDir))
      return Refuse("cannot make the screenshot directory '" + options.shotsDir + "'");
  }

  host::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, config, error)) return Refuse(error);
  config.consoleOut = [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };

  // The files are opened before anything runs: one that cannot be written
  // is known at once.
  Recorder recorder;
  RecordingPaths paths;
  paths.wav = options.wavPath;
  paths.video = options.videoPath;
  paths.videoSettings = options.video;
  if (options.noGus) paths.videoSettings.audioRate = 0;
  if (!recorder.Open(paths, error)) {
    std::fprintf(stderr, "diskmag: %s\n", error.c_str());
    return kRecordingFailedExit;
  }
  CatchStopSignals();

  ScriptSide side(options, std::move(actions), recorder);
  LiveRunOptions liveOptions;
  if (options.open) liveOptions.open = OpenTarget(options);
  liveOptions.opened = ReportOpened;
  // Recording makes the card a listener: it mixes only when someone hears.
  liveOptions.mixForSinks = !paths.wav.empty() || !paths.video.empty();
  LiveRun live(std::move(config), std::move(liveOptions), side);
  side.Attach(live);
  host::Machine& machine = live.machine();
  int code = live.Run(body);
  std::fflush(stdout);

  // The picture at the end, for the final screenshot and a video's last
  // frame; a run that keeps neither does not render it.
  host::Frame last;
  if (!options.shotsDir.empty() || recorder.wantsPictures()) machine.RenderFrame(last);
  if (!options.shotsDir.empty()) {
    std::string path = (std::filesystem::path(options.shotsDir) / "final.png").string();
    if (!WritePng(path, last, error))
      std::fprintf(stderr, "diskmag: cannot write %s: %s\n", path.c_str(), error.c_str());
  }
  if (!recorder.Finish(machine.Now(), last, error)) {
    std::fprintf(stderr, "diskmag: %s\n", error.c_str());
    if (code == 0) code = kRecordingFailedExit;
  }
  if (recorder.rateChanges())
    std::fprintf(stderr, "diskmag: the card's output rate changed during the run; the recording plays at %u Hz\n",
                 recorder.rate());
  if (const ScriptAction* first = side.firstUnreached())
    std::fprintf(stderr, "diskmag: the run ended before %zu script action%s, from line %d of %s on\n",
                 side.unreached(), side.unreached() == 1 ? "" : "s", first->line, options.scriptPath.c_str());
  return code;
}

int RunHeadless(const FrontEndOptions& options) { return RunHeadlessWith(options, RunMagazine); }

}  // namespace frontends
