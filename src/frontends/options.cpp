#include "frontends/options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/host/machine.h"

namespace frontends {
namespace {

bool ParseSeconds(const std::string& text, uint64_t& ticks) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(seconds > 0) || seconds > 1e7) return false;
  ticks = static_cast<uint64_t>(std::llround(seconds * static_cast<double>(host::kPitHz)));
  return ticks > 0;
}

// WxH, both even (4:2:0 video halves each) and from 16 to 7680.
bool ParseSize(const std::string& text, int& width, int& height) {
  size_t x = text.find('x');
  if (x == std::string::npos || text.find_first_not_of("0123456789x") != std::string::npos) return false;
  std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (w.empty() || h.empty() || w.size() > 4 || h.size() > 4) return false;
  width = std::atoi(w.c_str());
  height = std::atoi(h.c_str());
  auto fits = [](int v) { return v >= 16 && v <= 7680 && v % 2 == 0; };
  return fits(width) && fits(height);
}

}  // namespace

std::string HelpText() {
  return "Usage: diskmag [OPTIONS]\n"
         "       diskmag --headless [OPTIONS]\n"
         "\n"
         "Shows the disk magazine on an emulated 386 PC with VGA, mouse and UltraSound.\n"
         "\n"
         "Options for both ways of running:\n"
         "  --issue DIR        read the issue's data files from DIR (names matched without\n"
         "                     regard to case); without it the bundled issue is shown\n"
         "  --open N[:P]       open item N of the contents (its number in Data.000) at\n"
         "                     page P (the pair P, P+1 with P odd) before the first\n"
         "                     picture; a place that does not exist opens the nearest\n"
         "                     one, a value that is not a place opens the contents\n"
         "  --no-mouse         run without a mouse driver (the keyboard drives everything)\n"
         "  --no-gus           run without an UltraSound card (the music is silent)\n"
         "  --help             show this text\n"
         "  --version          show diskmag's version\n"
         "\n"
         "The window (the default):\n"
         "  --no-sound         emulate the card but play nothing on the host\n"
         "  --scale N          show the picture N times enlarged (4:3 aspect); default:\n"
         "                     the largest that fits\n"
         "  --fullscreen       start in full screen (Alt+Enter toggles it)\n"
         "  --record FILE      record what the window shows and plays from the start:\n"
         "                     FILE.mkv (H.264 and FLAC), .mp4 or .webm as for --video,\n"
         "                     640x480 at every retrace; Ctrl+F5 stops it, or starts a\n"
         "                     recording into the next free diskmag-NNN.mkv beside the\n"
         "                     screenshots (PrintScreen, diskmag-NNN.png); the title\n"
         "                     says \"recording\" meanwhile, and frames the encoder\n"
         "                     missed are counted there and when it ends\n"
         "  --place-file FILE  keep FILE holding the reader's place as N:P, the form\n"
         "                     --open takes, rewritten whenever it changes (magtool's\n"
         "                     watching preview reopens a rebuilt issue there)\n"
         "  --title-file FILE  add FILE's first line to the window's title, followed as\n"
         "                     it changes (magtool's watching preview says there that\n"
         "                     the latest save does not build)\n"
         "\n"
         "Headless (--headless): the same machine on virtual time, no window, no sleeping.\n"
         "The console text goes to standard output as UTF-8 and the exit code is the\n"
         "program's own.\n"
         "  --script FILE      timed input and screenshots, one per line:\n"
         "                       <milliseconds of virtual time> <action>\n"
         "                     (with --open, counted from the moment the place is open)\n"
         "                     actions: key NAME, mouse X Y, press left|right,\n"
         "                     release left|right, shot NAME.png, end (stop the run\n"
         "                     there with exit code 0, its recordings finished)\n"
         "                     key names: Enter Escape Space Backspace Tab Up Down Left\n"
         "                     Right Home End PageUp PageDown Insert Delete F1-F12 0-9\n"
         "                     A-Z KP0-KP9 (keypad, NumLock on); blank lines and lines\n"
         "                     starting with # are skipped\n"
         "  --shots DIR        write screenshots into DIR (created if missing), at the\n"
         "                     screen mode's own resolution, and final.png when the\n"
         "                     run ends\n"
         "  --wav FILE         record the sound card's output as a 16-bit stereo WAV file,\n"
         "                     written as the run goes (FILE.flac: the same as FLAC)\n"
         "  --video FILE       record the picture of every retrace and the card's sound\n"
         "                     as a video: FILE.mp4 (H.264 and AAC), FILE.mkv (H.264\n"
         "                     and FLAC) or FILE.webm (VP9 and Opus); always shown at\n"
         "                     4:3, every screen mode in one size\n"
         "  --video-size WxH   the video's size (even numbers); default 1280x960; a whole\n"
         "                     multiple of a screen mode (1280x800 for the magazine)\n"
         "                     copies its pixels exactly\n"
         "  --video-fps N      N frames a second, each the picture on screen at its\n"
         "                     moment; default: every retrace of the VGA (70.086 Hz)\n"
         "  --video-lossless   a lossless picture (H.264 in RGB at quantiser 0) and FLAC;\n"
         "                     .mkv only\n"
         "  --max-seconds N    stop after N seconds of virtual time with exit code 124;\n"
         "                     without it the run lasts until the program ends\n"
         "With --open, the script's times, --max-seconds and the recordings all start\n"
         "at the moment the place is open. Ctrl+C (SIGINT) or SIGTERM ends the run with\n"
         "its files finished and final.png written, exit code 130 or 143.\n"
         "\n"
         "Exit codes: the program's own; 1 when a recording cannot be written (before\n"
         "the run, or during it: a full disk); 2 for a bad option, script or issue\n"
         "directory; 124 when --max-seconds ran out; 130 and 143 after SIGINT and\n"
         "SIGTERM.\n";
}

ParseOutcome ParseOptions(int argc, const char* const* argv, FrontEndOptions& o, std::string& error) {
  bool sawWindowOption = false;
  std::string headlessOption;
  std::string videoOption;  // one of the options that shape the video
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      // "--issue --max-seconds 1" forgot the folder: the next option is not
      // taken for it (a folder of that name is still reachable as ./--name).
      if (std::string_view(argv[i + 1]).substr(0, 2) == "--") {
        error = std::string(arg) + " needs a value, not the option '" + argv[i + 1] + "'";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") return ParseOutcome::kHelp;
    if (arg == "--version") return ParseOutcome::kVersion;
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--issue") {
      if (!value(o.issueDir)) return ParseOutcome::kError;
    } else if (arg == "--place-file") {
      if (!value(o.placeFile)) return ParseOutcome::kError;
      sawWindowOption = true;
    } else if (arg == "--title-file") {
      if (!value(o.titleFile)) return ParseOutcome::kError;
      sawWindowOption = true;
    } else if (arg == "--open") {
      if (!value(o.openText)) return ParseOutcome::kError;
      o.open = true;
    } else if (arg == "--no-mouse") {
      o.noMouse = true;
    } else if (arg == "--no-gus") {
      o.noGus = true;
    } else if (arg == "--no-sound") {
      o.noSound = true;
      sawWindowOption = true;
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
      sawWindowOption = true;
    } else if (arg == "--scale") {
      std::string text;
      if (!value(text)) return ParseOutcome::kError;
      char* end = nullptr;
      long scale = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || scale < 1 || scale > 16) {
        error = "--scale needs a whole number from 1 to 16, not '" + text + "'";
        return ParseOutcome::kError;
      }
      o.scale = static_cast<int>(scale);
      sawWindowOption = true;
    } else if (arg == "--record") {
      if (!value(o.recordPath)) return ParseOutcome::kError;
      if (!IsVideoPath(o.recordPath)) {
        error = "--record writes a file ending in " + std::string(kVideoExtensions) + ", not '" + o.recordPath + "'";
        return ParseOutcome::kError;
      }
      sawWindowOption = true;
    } else if (arg == "--script") {
      if (!value(o.scriptPath)) return ParseOutcome::kError;
      headlessOption = "--script";
    } else if (arg == "--shots") {
      if (!value(o.shotsDir)) return ParseOutcome::kError;
      headlessOption = "--shots";
    } else if (arg == "--wav") {
      if (!value(o.wavPath)) return ParseOutcome::kError;
      headlessOption = "--wav";
    } else if (arg == "--video") {
      if (!value(o.videoPath)) return ParseOutcome::kError;
      if (!IsVideoPath(o.videoPath)) {
        error = "--video writes a file ending in " + std::string(kVideoExtensions) + ", not '" + o.videoPath + "'";
        return ParseOutcome::kError;
      }
      headlessOption = "--video";
    } else if (arg == "--video-size") {
      std::string text;
      if (!value(text)) return ParseOutcome::kError;
      if (!ParseSize(text, o.video.width, o.video.height)) {
        error = "--video-size needs WxH, two even numbers from 16 to 7680, not '" + text + "'";
        return ParseOutcome::kError;
      }
      videoOption = "--video-size";
    } else if (arg == "--video-fps") {
      std::string text;
      if (!value(text)) return ParseOutcome::kError;
      char* end = nullptr;
      long fps = std::strtol(text.c_str(), &end, 10);
      if (text.find_first_not_of("0123456789") != std::string::npos || *end != '\0' || fps < 1 || fps > 240) {
        error = "--video-fps needs a whole number of frames a second from 1 to 240, not '" + text + "'";
        return ParseOutcome::kError;
      }
      o.video.fps = static_cast<int>(fps);
      videoOption = "--video-fps";
    } else if (arg == "--video-lossless") {
      o.video.lossless = true;
      videoOption = "--video-lossless";
    } else if (arg == "--max-seconds") {
      if (!value(o.maxSecondsText)) return ParseOutcome::kError;
      if (!ParseSeconds(o.maxSecondsText, o.maxTicks)) {
        error = "--max-seconds needs a positive number of seconds, not '" + o.maxSecondsText + "'";
        return ParseOutcome::kError;
      }
      headlessOption = "--max-seconds";
    } else {
      error = "unknown option '" + std::string(arg) + "'";
      return ParseOutcome::kError;
    }
  }
  if (!videoOption.empty() && o.videoPath.empty()) {
    error = videoOption + " shapes the video of --video FILE, and there is none";
    return ParseOutcome::kError;
  }
  if (o.video.lossless && !IsLosslessVideoPath(o.videoPath)) {
    error = "--video-lossless writes a .mkv file, not '" + o.videoPath + "'";
    return ParseOutcome::kError;
  }
  if (!o.headless && !headlessOption.empty()) {
    error = headlessOption + " works only with --headless";
    return ParseOutcome::kError;
  }
  if (o.headless && sawWindowOption) {
    error = "--no-sound, --scale, --fullscreen and --record are options of the window, not of --headless";
    return ParseOutcome::kError;
  }
  return ParseOutcome::kRun;
}

}  // namespace frontends
