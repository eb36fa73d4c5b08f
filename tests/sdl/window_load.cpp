// The magazine in a window on an X server without a graphics processor
// (run under xvfb-run), with sound through SDL's dummy audio driver, which
// takes the sound at the real rate, while two other processes keep the
// processors busy: the sound ring never runs dry once playback has begun.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "frontends/machine_setup.h"
#include "frontends/sdl/window_run.h"

namespace {

// Processes that spin until they are killed.
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  size_t count() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

TEST(WindowUnderLoad, TheSoundNeverRunsDry) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  frontends::FrontEndOptions front;
  host::MachineConfig config;
  std::string error;
  ASSERT_TRUE(frontends::MakeMachineConfig(front, config, error)) << error;

  BusyProcesses busy(2);
  ASSERT_EQ(busy.count(), 2u);

  frontends::WindowStats stats;
  frontends::WindowRunOptions options;
  options.sound = true;
  options.scale = 2;
  options.maxSeconds = 20;  // the intro with its music, then the magazine
  options.stats = &stats;
  int code = frontends::RunInWindow(std::move(config), options, frontends::RunMagazine);

  EXPECT_EQ(code, 124);  // stopped by the time limit, not by a failure
  // 20 s of sound in periods of 1024 frames: about 860 callbacks.
  EXPECT_GT(stats.audioCallbacks, 600u);
  EXPECT_EQ(stats.audioUnderruns, 0u) << "of " << stats.audioCallbacks << " callbacks";
  EXPECT_GT(stats.presents, 0u);
  std::printf("drawn with %s: %llu presents for %llu retraces, %llu audio callbacks, %llu underruns\n",
              stats.drawnWith.c_str(), (unsigned long long)stats.presents, (unsigned long long)stats.retraces,
              (unsigned long long)stats.audioCallbacks, (unsigned long long)stats.audioUnderruns);
}

}  // namespace
