#include "e2e/soak/extreme_issue.h"

#include <algorithm>
#include <string>

#include "bundled_issue.h"
#include "music/mod_loader.h"
#include "support/module_builder.h"
#include "e2e/soak/soak_random.h"

namespace soak {

const int kLongArticleItems[3] = {3, 104, 218};

namespace {

constexpr int kTableLines = 220;  // 20 pages of 11 lines
constexpr uint8_t kHeading = 200;
constexpr uint8_t kMarked = 201;
constexpr uint8_t kMenuEnd = 127;
constexpr uint8_t kArticleMark = '~';
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

using Bytes = std::vector<uint8_t>;

// Text characters of a menu line: 32..202 without the 127 that would end the
// menu section.
uint8_t MenuChar(Random& random) {
  uint8_t c = (uint8_t)random.Between(32, 202);
  return c == kMenuEnd ? 'x' : c;
}

// Bytes the menu parse skips: controls other than the line feed, and
// 203..255.
uint8_t SkippedMenuByte(Random& random) {
  if (random.Chance(50)) return (uint8_t)random.Between(203, 255);
  uint8_t c = (uint8_t)random.Between(0, 31);
  return c == kLf ? 0 : c;
}

// Any byte an article line can hold: everything but the line end, the
// article mark and the end mark.
uint8_t ArticleChar(Random& random) {
  for (;;) {
    uint8_t c = (uint8_t)random.Below(256);
    if (c != kCr && c != kLf && c != kArticleMark && c != kMenuEnd) return c;
  }
}

// One menu file line (without its line end) for table line t. Long lines
// (over 40 characters: the rest is lost) and skipped bytes are mixed in.
Bytes MenuLine(Random& random, int t, bool heading) {
  Bytes line;
  if (heading) {
    line.push_back(kHeading);
  } else if (t % 7 == 0) {
    line.push_back(kMarked);
  } else if (t % 13 == 0) {
    line.push_back('!');
  }
  int length = t % 17 == 0 ? random.Between(41, 55) : random.Between(0, 40);
  if (t % 19 == 0) length = 40;
  size_t text = line.size();  // characters the menu keeps, so far
  while ((int)line.size() < length) {
    if (random.Chance(4)) line.push_back(SkippedMenuByte(random));
    uint8_t c = MenuChar(random);
    if (text == 0 && !heading && c == kHeading) c = 'y';  // no heading unplanned
    line.push_back(c);
    ++text;
  }
  return line;
}

// The menu section: 220 table lines over 20 pages, the 127 closing the last.
// Headings (each with the spacer line the loader adds) stand on page tops,
// in the middle of pages and on line 11; never on a long article's item or
// the line before it.
Bytes MenuSection(Random& random) {
  auto isHeadingLine = [](int t) {
    if (t == 1) return true;
    for (int item : kLongArticleItems)
      if (t == item || t + 1 == item) return false;
    int line = (t - 1) % 11 + 1;
    int page = (t - 1) / 11 + 1;
    return (line == 1 && page % 3 == 0) || (line == 6 && page % 5 == 2) || (line == 11 && page == 7);
  };
  Bytes menu;
  int t = 1;
  while (t <= kTableLines) {
    bool heading = isHeadingLine(t) && t < kTableLines;
    Bytes line = MenuLine(random, t, heading);
    menu.insert(menu.end(), line.begin(), line.end());
    t += heading ? 2 : 1;
    if (t > kTableLines) break;
    if (random.Chance(50)) menu.push_back(kCr);
    menu.push_back(kLf);
  }
  menu.push_back(kMenuEnd);
  return menu;
}

// An article of `pages` pages: 11 line ends a page, the 127 on the last
// page. Lines of text, control characters, headings, 201 marks, block
// pictures and lines too long for the page.
Bytes Article(Random& random, int pages, int item) {
  Bytes text;
  int lineEnds = (pages - 1) * 11 + random.Between(0, 10);
  for (int l = 1; l <= lineEnds + 1; ++l) {
    // Long articles carry most of their text on each page's first line, to
    // keep the file within its limit.
    int length;
    if (l % 23 == 0) {
      length = random.Between(41, 60);
    } else if (pages == kLongArticlePages) {
      length = l % 11 == 1 ? random.Between(10, 40) : random.Between(0, 2);
    } else {
      length = random.Between(0, 24);
    }
    if (l % 31 == 2) text.push_back(kHeading);
    if (l % 37 == 3) text.push_back(kMarked);
    bool picture = l % 11 >= 5 && l % 11 <= 8 && item % 2 == 0;
    for (int i = 0; i < length; ++i) {
      text.push_back(picture ? (uint8_t)random.Between(219, 255) : ArticleChar(random));
      if (random.Chance(3)) text.push_back(kLf);  // dropped by the layout
    }
    if (l <= lineEnds) {
      text.push_back(kCr);
      if (random.Chance(70)) text.push_back(kLf);
    }
  }
  return text;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A tune of eight channels and 31 samples. Every cell may carry any command
// with any parameter but F00, which halts the song for good (so the music
// must go on in the soak); notes run over the whole period table, finetuned
// periods and periods the table does not hold.
std::vector<uint8_t> Tune(Random& random, int patterns, int sampleWords, bool bigSamples, const char* title) {
  test_support::ModuleBuilder module;
  module.signature = "8CHN";
  module.channels = 8;
  module.title = title;
  module.songLength = (uint8_t)std::min(patterns, 128);
  for (int o = 0; o < 128; ++o) module.orders[o] = (uint8_t)(o < patterns ? o : random.Below(patterns));
  for (int s = 0; s < 31; ++s) {
    test_support::SampleDef& def = module.samples[s];
    def.name = "sample " + std::to_string(s + 1) + " of the soak tune";
    def.lengthWords = bigSamples ? (s < 15 ? 32767 : 0) : (uint32_t)random.Between(1, sampleWords);
    def.finetune = (uint8_t)random.Below(16);
    def.volume = (uint8_t)random.Between(0, 64);
    if (random.Chance(60) && def.lengthWords > 0) {
      def.loopStartWords = (uint16_t)random.Below(def.lengthWords);
      def.loopLengthWords = (uint16_t)random.Between(1, def.lengthWords - def.loopStartWords + 4);
    }
    def.data.resize(def.lengthWords * 2);
    for (uint8_t& b : def.data) b = (uint8_t)random.Below(256);
  }
  for (int p = 0; p < patterns; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 8; ++c) {
        test_support::Cell& cell = module.At(p, r, c);
        int kind = random.Below(10);
        if (kind < 5) {
          cell.period = PeriodTable[random.Below(16)][random.Below(48)];
        } else if (kind == 5) {
          cell.period = (uint16_t)random.Between(1, 4095);
        }
        if (random.Chance(60)) cell.sample = (uint8_t)random.Between(0, 31);
        if (random.Chance(75)) {
          cell.effect = (uint8_t)random.Below(16);
          cell.param = (uint8_t)random.Below(256);
          if (cell.effect == 0xF && cell.param == 0) cell.param = 1;
        }
      }
    }
  }
  return module.Build();
}

}  // namespace

std::vector<host::HostFile> BundledIssue() {
  std::vector<host::HostFile> files;
  for (size_t i = 0; i < kBundledIssueCount; ++i) {
    const BundledFile& f = kBundledIssue[i];
    files.push_back({f.name, std::vector<uint8_t>(f.data, f.data + f.size), true});
  }
  return files;
}

std::vector<uint8_t> ExtremeArticleText(uint64_t seed) {
  Random random(seed);
  Bytes text = MenuSection(random);
  for (int k = 1; k <= kExtremeArticleMarkers; ++k) {
    text.push_back(kArticleMark);
    bool longOne = std::find(std::begin(kLongArticleItems), std::end(kLongArticleItems), k) !=
                   std::end(kLongArticleItems);
    if (longOne) {
      Append(text, Article(random, kLongArticlePages, k));
    } else if (k <= kTableLines) {
      Append(text, Article(random, k % 10 == 0 ? 2 : 1, k));
    } else if (k < kExtremeArticleMarkers) {
      text.push_back((uint8_t)('a' + k % 26));  // never opened: no menu line
    } else {
      // The last article fills the file to its limit.
      while ((int)text.size() < kArticleFileLimit - 1) text.push_back(ArticleChar(random));
    }
    text.push_back(kMenuEnd);
  }
  return text;
}

std::vector<host::HostFile> ExtremeIssue(uint64_t seed) {
  Bytes decoded = ExtremeArticleText(seed);
  Bytes stored(decoded.size());
  std::transform(decoded.begin(), decoded.end(), stored.begin(), [](uint8_t b) { return (uint8_t)(255 - b); });

  Random random(seed ^ 0x5EED);
  Bytes frame(4 * 4480);
  for (uint8_t& b : frame) b = (uint8_t)random.Below(256);

  std::vector<host::HostFile> files;
  files.push_back({"DATA.000", stored, false});
  // Tune 1 (start-up and F1): 128 patterns, the card nearly full; tune 2:
  // fifteen samples of the greatest length, one per 64 KiB; tune 3: tiny
  // samples and loops.
  files.push_back({"DATA.001", Tune(random, 128, 16000, false, "\xDB soak: 128 patterns"), false});
  files.push_back({"DATA.002", Tune(random, 8, 0, true, "soak: big samples \xFE\x01"), false});
  files.push_back({"DATA.003", Tune(random, 40, 6, false, "soak: tiny loops....."), false});
  files.push_back({"DATA.004", frame, false});
  return files;
}

}  // namespace soak
