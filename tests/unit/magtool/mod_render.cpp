// mod_render FILE.mod OUT.wav [SECONDS]: renders a module with libopenmpt and
// prints its peak, clipped samples and loudness second by second.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "reference_player.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mod_render FILE.mod OUT.wav [SECONDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const double seconds = argc > 3 ? std::atof(argv[3]) : 120;
  const reference::Levels l = reference::Render(bytes, seconds, argv[2]);
  std::printf("rendered %.1f s, peak %.3f (%.1f dBFS), %d clipped\nrms per second (dBFS):", l.seconds, l.peak,
              20 * std::log10(l.peak + 1e-12), l.clipped);
  for (size_t i = 0; i < l.rms.size(); ++i) std::printf("%s%.0f", i % 20 ? " " : "\n  ", 20 * std::log10(l.rms[i] + 1e-12));
  std::printf("\n");
  return 0;
}
