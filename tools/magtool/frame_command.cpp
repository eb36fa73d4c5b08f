// magtool frame pack|unpack: the frame picture and its PNG.
#include <cstdio>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "frame_picture.h"
#include "issue/build.h"

namespace magtool {
namespace {

void PrintHelp(FILE* out) {
  std::fprintf(out,
               "usage: magtool frame pack IMAGE.png -o Data.004 [--screen]\n"
               "       magtool frame unpack Data.004 -o IMAGE.png [--screen]\n"
               "\n"
               "pack    turns a 640x56 PNG drawn in the 16 colours of the magazine\n"
               "        screen into the four bit planes of the frame picture (17920\n"
               "        bytes); any other size or colour is refused. --screen takes\n"
               "        instead the 640x57 screen view that unpack --screen writes,\n"
               "        the picture as it appears; a pixel drawn where the screen shows\n"
               "        none of the picture is refused.\n"
               "unpack  turns the frame picture back into the PNG (a short file's\n"
               "        missing bytes come out in colour 0, as the magazine shows them).\n"
               "        --screen writes instead the 640x57 view of screen lines 0-56:\n"
               "        the magazine puts the picture's first byte at column 22 of\n"
               "        line 0, so each row shows 176 pixels further right and its\n"
               "        last 176 pixels wrap to the start of the next line.\n"
               "\n"
               "colours (number: 6-bit DAC value = RGB in the PNG, within 3 either way)\n");
  for (int c = 0; c < 16; ++c) {
    Rgb six = kMagazinePalette6[c];
    Rgb rgb = MagazineColour(c);
    std::fprintf(out, "  %2d: (%2d, %2d, %2d) = #%02X%02X%02X\n", c, six.r, six.g, six.b, rgb.r, rgb.g, rgb.b);
  }
}

int Pack(const std::string& in, const std::string& out, bool screen) {
  const Problems problems = PackFramePng(in, out, screen ? FrameLayout::kScreen : FrameLayout::kStored);
  PrintProblems(problems);
  return problems.empty() ? 0 : 1;
}

int Unpack(const std::string& in, const std::string& out, bool screen) {
  std::string file, error;
  if (!ReadWholeFile(in, file, error)) return std::fprintf(stderr, "magtool: %s\n", error.c_str()), 1;
  if (file.size() < static_cast<size_t>(kFrameFileBytes)) {
    std::fprintf(stderr, "%s: warning: %zu bytes, short of 17920; the missing bytes show as colour 0\n", in.c_str(),
                 file.size());
  } else if (file.size() > static_cast<size_t>(kFrameFileBytes)) {
    std::fprintf(stderr, "%s: warning: the %zu bytes after the 17920 of the frame picture are never used\n", in.c_str(),
                 file.size() - kFrameFileBytes);
  }
  bool ok = screen ? WritePng(out, ScreenView(file), kFrameWidth, kFrameHeight + 1, error)
                   : WritePng(out, UnpackFrame(file), kFrameWidth, kFrameHeight, error);
  if (!ok) return std::fprintf(stderr, "magtool: %s\n", error.c_str()), 1;
  return 0;
}

}  // namespace

int RunFrameCommand(Args args) {
  if (WantsHelp(args)) return PrintHelp(stdout), 0;
  std::string in, out;
  bool screen = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--screen") {
      screen = true;
    } else if (in.empty() && !args[i].empty() && args[i][0] != '-') {
      in = args[i];
    } else {
      if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-o") {
        std::fprintf(stderr, "magtool frame: unknown option '%s'\n", args[i].c_str());
      }
      return PrintHelp(stderr), 2;
    }
  }
  if (args.empty() || in.empty() || out.empty()) return PrintHelp(stderr), 2;
  if (args[0] == "pack") return Pack(in, out, screen);
  if (args[0] == "unpack") return Unpack(in, out, screen);
  return PrintHelp(stderr), 2;
}

}  // namespace magtool
