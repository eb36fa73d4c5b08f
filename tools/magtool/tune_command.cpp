// magtool tune render|play: a module as the magazine plays it. The magazine
// itself plays it: diskmag runs headless on an issue whose F2 tune is the
// module and whose start-up tune is absent (so nothing plays before it), is
// opened at the contents, and F2 is pressed there; the recording starts at
// that moment. What comes out is what a reader of that issue hears after
// pressing F2, to the sample.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "issue/build.h"
#include "mod_file.h"
#include "run_diskmag.h"

namespace magtool {
namespace {

namespace fs = std::filesystem;

const char kTuneHelp[] =
    "usage: magtool tune render FILE OUT.wav|OUT.flac [--seconds N] [--issue DIR]\n"
    "       magtool tune play FILE [--seconds N] [--issue DIR]\n"
    "\n"
    "Plays the module FILE through the magazine's own player on the emulated\n"
    "UltraSound, exactly as the magazine plays a tune after F1-F3: render writes\n"
    "it as a 16-bit stereo WAV or a FLAC file, play sends it to the sound device.\n"
    "  --seconds N   how long, from the key press (default: the song once through,\n"
    "                and a second)\n"
    "  --issue DIR   the issue around the tune (its Data.000 and Data.004); by\n"
    "                default the starter issue of `magtool new`. The moment the\n"
    "                tune starts on the card's sample clock depends on it.\n"
    "The magazine is the diskmag program beside magtool, or else the one on PATH.\n"
    "Exit code: 0, 1 when the tune cannot be played or written, 2 for bad arguments.\n";

struct TuneArgs {
  std::string file, out, issue;
  double seconds = 0;  // 0: the song's own length
};

int Usage() { return std::fprintf(stderr, "%s", kTuneHelp), 2; }

bool ParseTuneArgs(Args args, bool render, TuneArgs& t) {
  std::vector<std::string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds" && i + 1 < args.size()) {
      char* end = nullptr;
      t.seconds = std::strtod(args[++i].c_str(), &end);
      if (*end != '\0' || !(t.seconds > 0) || t.seconds > 36000) return false;
    } else if (args[i] == "--issue" && i + 1 < args.size()) {
      t.issue = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return false;
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != (render ? 2u : 1u)) return false;
  t.file = plain[0];
  if (render) t.out = plain[1];
  return true;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A folder of its own that goes when the command ends.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "magtool-tune-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The issue's article file and frame picture, the names matched without
// regard to case as DOS does.
bool CopyIssueParts(const std::string& from, const fs::path& to, std::string& error) {
  int found = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name != "data.000" && name != "data.004") continue;
    fs::copy_file(entry.path(), to / (name == "data.000" ? "Data.000" : "Data.004"), ec);
    if (ec) break;
    ++found;
  }
  if (ec) error = "cannot read " + from + ": " + ec.message();
  else if (found != 2) error = from + " has no Data.000 and Data.004";
  return !ec && found == 2;
}

bool MakeStarterIssue(const fs::path& temp, const fs::path& issue, std::string& error) {
  if (!WriteStarterSources((temp / "sources").string(), error)) return false;
  BuildResult built = BuildIssue((temp / "sources").string(), issue.string());
  if (!built.Built()) {
    error = "the starter issue does not build";
    return false;
  }
  std::error_code ec;
  for (const char* name : {"Data.001", "Data.002", "Data.003"}) fs::remove(issue / name, ec);
  return true;
}

// Renders t.file into out; returns the exit code.
int Render(const TuneArgs& t, const std::string& out) {
  std::string bytes, error;
  if (!ReadWholeFile(t.file, bytes, error)) return std::fprintf(stderr, "magtool tune: %s\n", error.c_str()), 1;
  auto module = ReadMod(std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
  if (!module) return std::fprintf(stderr, "magtool tune: %s: %s\n", t.file.c_str(), error.c_str()), 1;
  double seconds = t.seconds > 0 ? t.seconds : std::min(3600.0, TimeSong(*module).seconds + 1);

  TempFolder temp;
  if (temp.path.empty()) return std::fprintf(stderr, "magtool tune: cannot make a temporary folder\n"), 1;
  const fs::path issue = temp.path / "issue";
  fs::create_directories(issue);
  bool ok = t.issue.empty() ? MakeStarterIssue(temp.path, issue, error) : CopyIssueParts(t.issue, issue, error);
  if (ok) ok = WriteWholeFile((issue / "Data.002").string(), bytes, error);
  const std::string script = (temp.path / "script.txt").string();
  if (ok)
    ok = WriteWholeFile(script, "0 key F2\n" + std::to_string(std::llround(seconds * 1000)) + " end\n", error);
  if (!ok) return std::fprintf(stderr, "magtool tune: %s\n", error.c_str()), 1;

  // diskmag's notes (the tunes the issue lacks, the contents opened for a
  // place that is none) are not the author's business; a file that cannot
  // be written is, and is found here first.
  if (std::FILE* f = std::fopen(out.c_str(), "ab")) {
    std::fclose(f);
  } else {
    return std::fprintf(stderr, "magtool tune: cannot write %s: %s\n", out.c_str(), std::strerror(errno)), 1;
  }
  // diskmag inherits a standard error that goes nowhere.
  int savedError = dup(STDERR_FILENO);
  int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedError >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  pid_t pid = StartProgram({FindDiskmag(OwnFolder()), "--headless", "--no-mouse", "--issue", issue.string(),
                            "--open", "contents", "--script", script, "--wav", out},
                           true, error);
  if (savedError >= 0) {
    dup2(savedError, STDERR_FILENO);
    close(savedError);
  }
  if (nowhere >= 0) close(nowhere);
  if (pid < 0) return std::fprintf(stderr, "magtool tune: %s\n", error.c_str()), 1;
  int code = WaitProgram(pid);
  if (code != 0) std::fprintf(stderr, "magtool tune: the magazine could not play %s (exit code %d)\n",
                              t.file.c_str(), code);
  return code == 0 ? 0 : 1;
}

// SDL's audio calls, from the library loaded when a tune is played: any
// other magtool command maps no sound or window library.
struct SdlAudio {
  decltype(&SDL_Init) Init;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_QueueAudio) QueueAudio;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
  decltype(&SDL_Delay) Delay;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_Quit) Quit;
};

// False with dlerror's reason when SDL 2 or one of its calls is missing.
bool LoadSdlAudio(SdlAudio& sdl, std::string& error) {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  bool ok = library != nullptr;
  auto load = [&](auto& call, const char* name) {
    if (ok) ok = (call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name)));
  };
  load(sdl.Init, "SDL_Init");
  load(sdl.GetError, "SDL_GetError");
  load(sdl.OpenAudioDevice, "SDL_OpenAudioDevice");
  load(sdl.QueueAudio, "SDL_QueueAudio");
  load(sdl.PauseAudioDevice, "SDL_PauseAudioDevice");
  load(sdl.GetQueuedAudioSize, "SDL_GetQueuedAudioSize");
  load(sdl.Delay, "SDL_Delay");
  load(sdl.CloseAudioDevice, "SDL_CloseAudioDevice");
  load(sdl.Quit, "SDL_Quit");
  if (!ok) error = dlerror();
  return ok;
}

// Plays a WAV of the card's output (16-bit stereo) on the sound device.
int PlayWav(const std::string& path) {
  std::string wav, error;
  if (!ReadWholeFile(path, wav, error) || wav.size() < 44)
    return std::fprintf(stderr, "magtool tune: cannot read the rendered tune\n"), 1;
  int rate = static_cast<uint8_t>(wav[24]) | static_cast<uint8_t>(wav[25]) << 8 | static_cast<uint8_t>(wav[26]) << 16;
  SdlAudio sdl;
  if (!LoadSdlAudio(sdl, error))
    return std::fprintf(stderr, "magtool tune: no sound library (SDL 2): %s\n", error.c_str()), 1;
  if (sdl.Init(SDL_INIT_AUDIO) != 0)
    return std::fprintf(stderr, "magtool tune: no sound device: %s\n", sdl.GetError()), 1;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 2048;
  SDL_AudioDeviceID device = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::fprintf(stderr, "magtool tune: no sound device: %s\n", sdl.GetError());
    sdl.Quit();
    return 1;
  }
  sdl.QueueAudio(device, wav.data() + 44, static_cast<Uint32>(wav.size() - 44));
  // The queue runs empty when the device has taken the last samples into its
  // own buffer, not when it has played them: two buffers of silence behind
  // the tune, and the tune's end has been played once the queue is empty.
  const std::string silence(2u * have.samples * have.channels * 2u, '\0');
  sdl.QueueAudio(device, silence.data(), static_cast<Uint32>(silence.size()));
  sdl.PauseAudioDevice(device, 0);
  while (sdl.GetQueuedAudioSize(device) > 0) sdl.Delay(50);
  sdl.CloseAudioDevice(device);
  sdl.Quit();
  return 0;
}

}  // namespace

int RunTuneCommand(Args args) {
  if (WantsHelp(args)) return std::printf("%s", kTuneHelp), 0;
  if (args.empty() || (args[0] != "render" && args[0] != "play")) return Usage();
  const bool render = args[0] == "render";
  TuneArgs t;
  if (!ParseTuneArgs(args.subspan(1), render, t)) return Usage();
  if (render) {
    if (!EndsWith(t.out, ".wav") && !EndsWith(t.out, ".flac"))
      return std::fprintf(stderr, "magtool tune render: OUT ends in .wav or .flac, not '%s'\n", t.out.c_str()), 2;
    return Render(t, t.out);
  }
  TempFolder temp;
  if (temp.path.empty()) return std::fprintf(stderr, "magtool tune: cannot make a temporary folder\n"), 1;
  std::string wav = (temp.path / "tune.wav").string();
  int code = Render(t, wav);
  return code == 0 ? PlayWav(wav) : code;
}

}  // namespace magtool
