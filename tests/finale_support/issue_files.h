// Small data files for tests of the whole program: a 4-channel MOD module
// with a looping square wave, an article file and a frame picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace finale_test {

// A "M.K." module of `patterns` patterns played in order. Every fourth row
// starts a note (period 428, sample 1) on all four channels, so the channel
// levels move; no effects, so the song runs at speed 6 and 50 ticks a second
// and row r of the first pattern starts 6r ticks after StartMusic.
inline std::vector<uint8_t> BuildModule(const std::string& title, int patterns = 2) {
  std::vector<uint8_t> mod(1084, 0);
  for (size_t i = 0; i < title.size() && i < 20; ++i) mod[i] = (uint8_t)title[i];
  const int sampleWords = 32;
  uint8_t* s = &mod[20];  // sample 1
  const char name[] = "square";
  for (size_t i = 0; i + 1 < sizeof name; ++i) s[i] = (uint8_t)name[i];
  s[22] = sampleWords >> 8;
  s[23] = sampleWords & 0xFF;
  s[24] = 0;   // finetune
  s[25] = 64;  // volume
  s[26] = 0;   // loop start (words)
  s[27] = 0;
  s[28] = sampleWords >> 8;  // loop length (words)
  s[29] = sampleWords & 0xFF;
  mod[950] = (uint8_t)patterns;  // song length
  mod[951] = 127;
  for (int p = 0; p < patterns; ++p) mod[952 + p] = (uint8_t)p;
  mod[1080] = 'M';
  mod[1081] = '.';
  mod[1082] = 'K';
  mod[1083] = '.';
  for (int p = 0; p < patterns; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 4; ++ch) {
        uint8_t cell[4] = {0, 0, 0, 0};
        if (row % 4 == 0) {
          const int period = 428, sample = 1;
          cell[0] = (uint8_t)((sample & 0xF0) | (period >> 8));
          cell[1] = (uint8_t)(period & 0xFF);
          cell[2] = (uint8_t)((sample & 0x0F) << 4);
        }
        mod.insert(mod.end(), cell, cell + 4);
      }
    }
  }
  for (int i = 0; i < sampleWords * 2; ++i) mod.push_back(i < sampleWords ? 0x60 : 0xA0);
  return mod;
}

// An article file (every byte stored complemented). The menu has a heading,
// then entries; menu item n opens article n. Article 3, the entry the menu
// selects first, runs over several page pairs.
inline std::vector<uint8_t> BuildArticleFile() {
  std::string text;
  text += "\xC8" "Contents\n";  // heading on line 1, its spacer on line 2
  text += "A long story\n";     // line 3
  text += "Second entry\n";
  text += "Third entry\n";
  text += "\x7F";
  // Articles 1 and 2 belong to the heading and its spacer line.
  text += "~Heading\r\x7F";
  text += "~Spacer\r\x7F";
  text += "~";
  for (int line = 1; line <= 60; ++line) {
    text += "Line " + std::to_string(line) + " of the long story.\r";
  }
  text += "\x7F";
  text += "~The second entry.\r\x7F";
  text += "~The third entry.\r\x7F";
  std::vector<uint8_t> data;
  for (char c : text) data.push_back((uint8_t)(255 - (uint8_t)c));
  return data;
}

// The frame picture: four planes of 4480 bytes, a few stripes.
inline std::vector<uint8_t> BuildFramePicture() {
  std::vector<uint8_t> data(4 * 4480, 0);
  for (int k = 0; k < 4480; k += 7) data[k] = 0xF0;
  return data;
}

}  // namespace finale_test
