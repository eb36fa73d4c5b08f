// The check of an issue's data files, apart from building: the same rule
// for a folder and for files in memory, so that the page (which has no
// folder) names what the other front ends name.
#include "issue/check.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "article_text_internal.h"
#include "file_io.h"
#include "frame_picture.h"
#include "mod_file.h"

namespace magtool {
namespace {

unsigned Word(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]);
}

}  // namespace

// The arithmetic is the magazine's loader's (src/music/mod_loader.cpp):
// 32-bit sample lengths of up to 131070 bytes, every one of the 128 order
// entries read, the card filled bank by bank.
size_t CheckModule(const std::string& file, const std::string& what, const std::string& b, Problems& problems) {
  auto problem = [&](const std::string& message) { problems.push_back({file, message}); };
  if (b.size() < 1084) {
    problem(what + ": " + std::to_string(b.size()) + " bytes, shorter than a module's 1084-byte header; nothing plays");
    return 0;
  }
  std::string sig = b.substr(1080, 4);
  int channels = 0;
  if (sig == "M.K." || sig == "M!K!") channels = 4;
  if (sig == "6CHN") channels = 6;
  if (sig == "8CHN") channels = 8;
  if (sig == "12CH") {
    problem(what + ": a 12-channel module; the magazine plays only 4, 6 or 8 channels");
    return 0;
  }
  if (channels == 0) {
    problem(what + ": no signature M.K., M!K!, 6CHN or 8CHN at offset 1080; the magazine would read it as an old 15-sample module");
    return 0;
  }
  int songLength = static_cast<uint8_t>(b[950]);
  if (songLength < 1 || songLength > 128) problem(what + ": song length " + std::to_string(songLength) + " is not 1 to 128");
  int patterns = 0;
  for (int i = 0; i < 128; ++i) {
    const int pattern = static_cast<uint8_t>(b[952 + i]);
    if (pattern > 127) {
      problem(what + ": order " + std::to_string(i) + " names pattern " + std::to_string(pattern) +
              ", beyond the 128 a module has; the magazine refuses the tune (load error 2) and plays nothing");
      return 0;
    }
    patterns = std::max(patterns, pattern + 1);
  }
  const uint64_t patternBytes = static_cast<uint64_t>(patterns) * 64 * channels * 4;
  uint64_t samples = 0;
  // The card as the loader fills it: two bytes before each sample, a bank
  // of 256 KiB started when a sample would cross into the next one, and one
  // byte after a looped sample.
  const uint32_t kBank = 0x40000;
  uint32_t card = 16, bank = 0;
  for (int s = 1; s <= 31; ++s) {
    size_t h = 20 + 30 * (s - 1);
    uint32_t length = Word(b, h + 22) * 2u, volume = static_cast<uint8_t>(b[h + 25]);
    uint32_t loopStart = Word(b, h + 26) * 2u, loopLength = Word(b, h + 28) * 2u;
    std::string name = what + ": sample " + std::to_string(s);
    if (volume > 64) problem(name + " has volume " + std::to_string(volume) + "; the magazine limits it to 64");
    if (length > 0 && loopLength > 2 && loopStart + loopLength > length) {
      problem(name + ": its loop runs past the sample's end and is cut there");
    }
    samples += length;
    card += 2;
    if (card + length > bank + kBank && bank + kBank > card) card = bank += kBank;
    if (length == 0) continue;
    card += length;
    if (loopLength < 3) loopStart = loopLength = 0;
    const uint32_t loopEnd = std::min(loopStart + loopLength, length);
    if (loopEnd > loopStart && loopEnd > 2) card += 1;
  }
  const uint64_t need = 1084 + patternBytes + samples;
  if (b.size() < need) {
    problem(what + ": " + std::to_string(b.size()) + " bytes where its " + Count(patterns, "pattern", "patterns") +
            " and samples need " + std::to_string(need) + "; the magazine stops with error 100 (short read)");
  }
  if (card > 1024 * 1024) problem(what + ": its samples need more than the card's 1 MiB");
  if (b.size() >= need) {
    std::string readError;
    if (auto module = ReadMod(std::vector<uint8_t>(b.begin(), b.begin() + need), readError)) {
      if (TimeSong(*module).halts) problem(what + ": a speed command of 0 stops the tune for good");
    }
  }
  for (int p = 0; p < patterns; ++p) {
    for (int cell = 0; cell < 64 * channels; ++cell) {
      size_t at = 1084 + (static_cast<size_t>(p) * 64 * channels + cell) * 4;
      if (at + 4 > b.size()) return 0;
      int sample = (static_cast<uint8_t>(b[at]) & 0xF0) | static_cast<uint8_t>(b[at + 2]) >> 4;
      if (sample > 31) {
        problem(what + ": pattern " + std::to_string(p) + " row " + std::to_string(cell / channels) + " uses sample " +
                std::to_string(sample) + ", beyond the 31 a module has");
        return 0;
      }
    }
  }
  return b.size() >= need ? static_cast<size_t>(need) : 0;
}


size_t CheckResult::ErrorCount() const {
  return std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
}

namespace {

// Gives data file i's bytes as ReadDataFile does: false with the reason
// when there are none.
using DataFileReader = std::function<bool(int i, std::string& data, uint64_t& size, std::string& error)>;

// The check itself, one rule for a folder and for files in memory.
CheckResult CheckReadDataFiles(const IssueDataFiles& files, const DataFileReader& read, bool builtFromSources) {
  CheckResult result;
  result.files = files;
  Problems& problems = result.problems;
  // A frame picture longer than its 17920 bytes is named before anything
  // else, ahead of the other files' problems.
  Problems first = AmbiguousNames(result.files);
  std::string data, error;
  uint64_t size = 0;
  auto load = [&](int file, const std::string& what) {
    const host::DosFileMatch& match = result.files.files[file];
    if (!match.found() && match.refused.empty()) {
      problems.push_back({files.Where(kDataFileNames[file]), "missing: " + what});
      return std::string();
    }
    if (!read(file, data, size, error)) {
      problems.push_back({match.found() ? match.path : files.Where(match.refused), error});
      return std::string();
    }
    return match.path;
  };

  std::string path = load(0, "the article file (the magazine stops with error 2)");
  if (!path.empty()) {
    result.bytes[0] = data;
    Problems found;
    IssueText text = DecodeArticleFile(data, found);
    Problems more = CheckIssueText(text);
    found.insert(found.end(), more.begin(), more.end());
    for (Problem& p : found) p.where.file = files.Where(p.where.file);
    // Built from the sources just now: packing has said all there is, with
    // the source's line numbers.
    if (builtFromSources) found.clear();
    problems.insert(problems.end(), found.begin(), found.end());
  }
  static const char* const kTunes[3] = {"the start-up tune (data.001) and tune F1", "tune F2", "tune F3"};
  for (int tune = 1; tune <= 3; ++tune) {
    path = load(tune, std::string(kTunes[tune - 1]) + "; no music plays for it");
    if (!path.empty()) result.bytes[tune] = data.substr(0, CheckModule(path, kTunes[tune - 1], data, problems));
  }
  path = load(4, "the frame picture (the magazine stops with error 2)");
  if (!path.empty()) {
    result.bytes[4] = data;
    if (size < static_cast<uint64_t>(kFrameFileBytes)) {
      problems.push_back({path, "truncated: " + std::to_string(size) +
                                    " bytes of the 17920 the frame picture has; the rest of it stays black"});
    } else if (size > static_cast<uint64_t>(kFrameFileBytes)) {
      const uint64_t extra = size - kFrameFileBytes;
      first.push_back({path, "the " + Count(static_cast<long>(extra), "byte", "bytes") + " after the picture's 17920 " +
                                 (extra == 1 ? "is" : "are") + " never used",
                       true});
    }
  }

  problems.insert(problems.begin(), first.begin(), first.end());
  return result;
}

}  // namespace

CheckResult CheckDataFiles(const std::string& dir, bool builtFromSources) {
  const IssueDataFiles files = FindIssueDataFiles(dir);
  return CheckReadDataFiles(
      files,
      [&](int i, std::string& data, uint64_t& size, std::string& error) {
        return ReadDataFile(files, i, data, size, error);
      },
      builtFromSources);
}

CheckResult CheckDataFiles(const std::vector<host::HostFile>& files) {
  std::vector<std::string> names;
  for (const host::HostFile& file : files) names.push_back(file.name);
  const IssueDataFiles matched = MatchIssueDataFiles(names);
  auto read = [&](int i, std::string& data, uint64_t& size, std::string& error) {
    const std::string& name = matched.files[i].name;
    const host::HostFile& file =
        *std::find_if(files.begin(), files.end(), [&](const host::HostFile& f) { return f.name == name; });
    size = file.data.size();
    // The limits of a folder's files: the frame picture read as far as the
    // magazine reads it, the others refused beyond theirs.
    const uint64_t limit = kDataFileLimits[i];
    if (i != 4 && size > limit) {
      error = std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
              " such a file can have; nothing was read";
      return false;
    }
    data.assign(file.data.begin(), file.data.begin() + static_cast<long>(std::min(size, limit)));
    return true;
  };
  return CheckReadDataFiles(matched, read, false);
}

}  // namespace magtool
