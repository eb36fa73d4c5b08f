// The machine's live run, the same under every front end: the opening at a
// place (--open, a link's fragment), the reader's place followed at every
// vertical retrace, a drive to another place while the magazine runs (the
// browser's Back and Forward), the place file, the moment sound starts
// flowing and the end of the run.
//
// The run owns the machine's front-end slot. It wakes at the start of every
// retrace, as the VGA's own timing places it (so it never drifts off the
// retrace however long the run), and whenever the front end asks for an
// earlier wake (a script's next action, the page's target on the virtual
// clock). A front end supplies only what is its own, as a LiveSide: taking
// its input, showing the picture, waiting for real time. Pictures and sound
// can also go to sinks (a recorder is one more sink).
//
//   MyFrontEnd side;                          // a LiveSide
//   LiveRun run(std::move(config), options, side);
//   int code = run.Run(RunMagazine);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/open_position.h"
#include "frontends/place_report.h"
#include "platform/host/machine.h"

namespace frontends {

// Gets the machine at every retrace of the live run: retrace is the VGA's
// frame number (counted from power-on), at its start on the virtual clock.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void Retrace(host::Machine& machine, uint64_t retrace, uint64_t at) = 0;
};

// Gets the sound card's output while the run is live (not during an opening
// drive, which runs silently): the config's audioOut or
// LiveRunOptions::mixForSinks makes the card mix.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void Samples(const int16_t* frames, size_t count, uint32_t rate) = 0;
};

// What a front end does in a live run. Every call comes from inside the
// machine's run (so the side may stop it with LiveRun::Stop).
class LiveSide {
 public:
  virtual ~LiveSide() = default;
  // The live part begins: at once, or when an opening drive has arrived.
  virtual void Begin(host::Machine&) {}
  // At every retrace, after the place was sampled and the sinks had it.
  virtual void Retrace(host::Machine&) {}
  // A wake-up earlier than the next retrace (virtual ticks), or kNever;
  // Wake is called once the clock reaches it.
  virtual uint64_t NextWake() const { return kNever; }
  virtual void Wake(host::Machine&) {}
  // After every wake-up of the run, once its Wake and its retrace (input at
  // a tick comes before that tick's picture) are done.
  virtual void Woken(host::Machine&) {}

  static constexpr uint64_t kNever = UINT64_MAX;
};

struct LiveRunOptions {
  // Drive the program to this place on virtual time before the live part.
  std::optional<Position> open;
  // Told where the opening drive arrived (its message: a place that did not
  // exist); without it TakeMessage has the message.
  std::function<void(const PositionDriver&)> opened;
  // Keep this file holding the reader's place (place_report.h); empty: none.
  std::string placeFile;
  // The card mixes for the sound sinks alone; without it, and without the
  // config's audioOut, the card stays silent (it mixes only when someone
  // hears).
  bool mixForSinks = false;
};

class LiveRun {
 public:
  // Builds the machine from config; the sound config.audioOut takes is
  // passed on only while the run is live, as to the sound sinks.
  LiveRun(host::MachineConfig config, LiveRunOptions options, LiveSide& side);
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  host::Machine& machine() { return *machine_; }
  void AddFrameSink(FrameSink& sink) { frameSinks_.push_back(&sink); }
  void AddSoundSink(SoundSink& sink) { soundSinks_.push_back(&sink); }

  // Runs the program (body calls Machine::Run, as RunMagazine does) and
  // returns its exit code.
  int Run(const std::function<int(host::Machine&)>& body);

  // Ends the run from a side's call with exitCode; endedByFrontEnd() then
  // tells it apart from the program's own end.
  [[noreturn]] void Stop(int exitCode);
  bool endedByFrontEnd() const { return stopped_; }

  // Drives the running magazine to a place with the reader's keys.
  void Go(Position target) { liveDrive_ = std::make_unique<PositionDriver>(target); }
  bool driving() const { return liveDrive_ != nullptr; }
  // A line for the reader about a drive that opened another place than the
  // one asked for, once; "" when there is none.
  std::string TakeMessage();

  // Sound flows and the place is the reader's (the opening drive is over).
  bool live() const { return live_; }
  uint64_t liveSince() const { return liveSince_; }
  const PlaceTracker& tracker() const { return tracker_; }

 private:
  void BeginLive();
  void Arm();
  void OnWake();
  void OnRetrace(uint64_t at);

  std::unique_ptr<host::Machine> machine_;
  LiveRunOptions options_;
  LiveSide& side_;
  std::vector<FrameSink*> frameSinks_;
  std::vector<SoundSink*> soundSinks_;
  std::function<void(const int16_t*, size_t, uint32_t)> audioOut_;  // the config's own sink
  std::unique_ptr<Opening> opening_;
  std::unique_ptr<PositionDriver> liveDrive_;
  std::unique_ptr<PlaceReport> placeReport_;
  PlaceTracker tracker_;
  std::string message_;
  uint64_t nextRetrace_ = 0;
  uint64_t liveSince_ = 0;
  bool live_ = false;
  bool stopped_ = false;
};

// The pointer at a place on the shown picture, as fractions of its width
// and height, into the mouse driver's coordinates: x spans 640 across the
// picture; y is the pixel row of the 400-line magazine screen (laid out as
// mode 12h) or one of 200 rows in the other modes.
void MovePointer(host::Machine& machine, double fx, double fy);

}  // namespace frontends
