// The magazine in a window on an X server without a graphics processor
// (run under xvfb-run), with sound through SDL's dummy audio driver, which
// takes the sound at the real rate, while two other processes keep the
// processors busy: the sound ring never runs dry once playback has begun,
// also while the window records what it shows and plays.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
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

// 20 s of the window (the intro with its music, then the magazine) beside
// two busy processes, recording into recordPath when it is not empty.
frontends::WindowStats RunUnderLoad(const std::string& recordPath) {
  frontends::FrontEndOptions front;
  host::MachineConfig config;
  std::string error;
  EXPECT_TRUE(frontends::MakeMachineConfig(front, config, error)) << error;

  BusyProcesses busy(2);
  EXPECT_EQ(busy.count(), 2u);

  frontends::WindowStats stats;
  frontends::WindowRunOptions options;
  options.sound = true;
  options.scale = 2;
  options.maxSeconds = 20;
  options.recordPath = recordPath;
  options.stats = &stats;
  int code = frontends::RunInWindow(std::move(config), options, frontends::RunMagazine);

  EXPECT_EQ(code, 124);  // stopped by the time limit, not by a failure
  // 20 s of sound in periods of 1024 frames: about 860 callbacks.
  EXPECT_GT(stats.audioCallbacks, 600u);
  EXPECT_EQ(stats.audioUnderruns, 0u) << "of " << stats.audioCallbacks << " callbacks";
  EXPECT_GT(stats.presents, 0u);
  std::printf("drawn with %s: %llu presents for %llu retraces, %llu audio callbacks, %llu underruns, "
              "%llu recorded frames dropped\n",
              stats.drawnWith.c_str(), (unsigned long long)stats.presents, (unsigned long long)stats.retraces,
              (unsigned long long)stats.audioCallbacks, (unsigned long long)stats.audioUnderruns,
              (unsigned long long)stats.recordingDropped);
  return stats;
}

TEST(WindowUnderLoad, TheSoundNeverRunsDry) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RunUnderLoad("");
}

// The encoder has a thread of its own: the window keeps its pace while it
// records every retrace.
TEST(WindowUnderLoad, TheSoundNeverRunsDryWhileRecording) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char dir[] = "/tmp/diskmag-record-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/load.mkv";
  RunUnderLoad(path);
  struct stat file {};
  EXPECT_EQ(stat(path.c_str(), &file), 0) << "no recording at " << path;
  EXPECT_GT(file.st_size, 0);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
