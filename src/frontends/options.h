// The command line of diskmag, shared by both front ends.
//
//   diskmag [--issue DIR] [--open N[:P]] [--no-sound] [--no-mouse] [--scale N] [--fullscreen]
//           [--record FILE]
//   diskmag --headless [--issue DIR] [--open N[:P]] [--script FILE] [--shots DIR] [--wav FILE]
//           [--video FILE [--video-size WxH] [--video-fps N] [--video-lossless]]
//           [--no-mouse] [--no-gus] [--max-seconds N]
#pragma once

#include <cstdint>
#include <string>

#include "frontends/record/video_writer.h"

namespace frontends {

struct FrontEndOptions {
  // Run on virtual time with no window and no sleeping (tests, recordings).
  bool headless = false;

  // ---- both front ends ---------------------------------------------------
  // The directory holding the issue's data files (Data.000 .. Data.004, names
  // matched without regard to case). Empty: the issue bundled into diskmag.
  std::string issueDir;
  // No mouse driver: int 33h points at an IRET, the program finds no mouse.
  bool noMouse = false;
  // No UltraSound card: its ports float, the music runs silently.
  bool noGus = false;
  // --open N[:P]: start at item N of the contents and page P of its article
  // (see open_position.h); the text as given, checked by the front end so
  // that a bad value opens the contents with a message instead of failing.
  bool open = false;
  std::string openText;
  // --place-file FILE: the window keeps FILE holding the reader's place as
  // "N:P" (see place_report.h).
  std::string placeFile;
  // --title-file FILE: the window's title says what FILE's first line says
  // ("diskmag - LINE"), followed as FILE changes; plain "diskmag" while it is
  // missing or empty. magtool's watching preview names a failed build there.
  std::string titleFile;

  // ---- the window (src/frontends/sdl) ---------------------------------
  // The card is emulated but nothing is played on the host's audio device.
  bool noSound = false;
  // Integer scale of the picture (with 4:3 aspect); 0 picks the largest that
  // fits the desktop.
  int scale = 0;
  // Start in full screen (Alt+Enter toggles it).
  bool fullscreen = false;
  // --record FILE: record what the window shows and plays from the start
  // (Ctrl+F5 stops it, or starts one into the next free diskmag-NNN.mkv).
  std::string recordPath;

  // ---- headless only ------------------------------------------------------
  // Script of timed input and screenshots (see headless/script.h).
  std::string scriptPath;
  // Where `shot` lines and the final picture (final.png) are written; no
  // pictures are written without it.
  std::string shotsDir;
  // A 16-bit stereo WAV file of everything the sound card put out.
  std::string wavPath;
  // A video file of the picture at every retrace and the card's sound
  // (see record/video_writer.h), in the size, rate and kind of `video`.
  std::string videoPath;
  VideoSettings video;
  // Stop after this much virtual time (in PIT ticks; 0 = no limit) with exit
  // code 124, counted from the same moment as the script's times.
  uint64_t maxTicks = 0;
  std::string maxSecondsText;  // as given, for messages
};

enum class ParseOutcome { kRun, kHelp, kVersion, kError };

// Parses argv; on kError `error` holds a message for the user.
ParseOutcome ParseOptions(int argc, const char* const* argv, FrontEndOptions& options, std::string& error);

// The --help text.
std::string HelpText();

}  // namespace frontends
