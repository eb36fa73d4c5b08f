/*
 * Plays a module held in memory through libopenmpt, measures the float output and can save the
 * same samples as a WAV file. Levels are taken before the 16-bit conversion, so a sample beyond
 * full scale still counts as clipped although the file holds it clamped. A module that cannot be
 * loaded gives default Levels, with no seconds and no file.
 */
#include "reference_player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reference {

namespace {

void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(v >> (8 * i) & 0xFF), f);
}

}  // namespace

Levels Render(const std::vector<uint8_t>& module, double seconds, const std::string& wavPath) {
  Levels levels;
  openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!mod) return levels;
  // Loop the song, so that a render longer than the song shows the repeat.
  openmpt_module_set_repeat_count(mod, -1);
  const int rate = 44100;
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> out(frames * 2);
  size_t done = 0;
  while (done < frames) {
    const size_t n = openmpt_module_read_interleaved_float_stereo(mod, rate, std::min<size_t>(4096, frames - done),
                                                                  out.data() + 2 * done);
    if (n == 0) break;
    done += n;
  }
  openmpt_module_destroy(mod);
  out.resize(done * 2);
  levels.seconds = static_cast<double>(done) / rate;
  double sum = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double v = std::fabs(out[i]);
    levels.peak = std::max(levels.peak, v);
    if (v >= 1.0) ++levels.clipped;
    sum += v * v;
    // The index runs over interleaved values, so a second is 2 * 44100 = 88200 of them and both
    // channels share one RMS. A last part shorter than a second adds no entry.
    if ((i + 1) % (2 * rate) == 0) {
      levels.rms.push_back(std::sqrt(sum / (2 * rate)));
      sum = 0;
    }
  }
  if (!wavPath.empty()) {
    std::FILE* f = std::fopen(wavPath.c_str(), "wb");
    if (f) {
      const uint32_t dataBytes = static_cast<uint32_t>(out.size() * 2);
      std::fputs("RIFF", f);
      PutLe(f, 36 + dataBytes, 4);
      std::fputs("WAVEfmt ", f);
      // The format chunk: 16 bytes, PCM, two channels; a frame takes 4 bytes, which makes 44100 *
      // 4 = 176400 bytes a second.
      PutLe(f, 16, 4), PutLe(f, 1, 2), PutLe(f, 2, 2), PutLe(f, rate, 4), PutLe(f, rate * 4, 4);
      PutLe(f, 4, 2), PutLe(f, 16, 2);
      std::fputs("data", f);
      PutLe(f, dataBytes, 4);
      for (float v : out) {
        const long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        PutLe(f, static_cast<uint32_t>(s) & 0xFFFF, 2);
      }
      std::fclose(f);
    }
  }
  return levels;
}

}  // namespace reference
