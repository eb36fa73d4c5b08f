/*
 * Dresses the published page for link previews and browser tabs. WriteSharePart reads the issue's
 * text, runs diskmag for a shot of the contents menu, and writes preview.png, favicon.png, the
 * tags in index.html and text.html; the service worker is stamped last because its version covers
 * all of these. A failed shot only sets the warning and leaves the page without a preview picture,
 * while a failure in any other step returns false with error. The script and shots stay in
 * workDir, which the caller removes.
 */
#include "issue/share.h"

#include <png.h>

#include <algorithm>
#include <vector>

#include "file_io.h"
#include "frame_picture.h"
#include "issue/issue_folder.h"
#include "issue/service_worker_stamp.h"
#include "platform/host/cp437.h"
#include "run_diskmag.h"
#include "text_edition.h"

namespace magtool {

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The tags of the head, each on a line of its own.
std::string ShareTags(const ShareText& share, const std::string& picture) {
  const std::string title = EscapeHtml(share.title), description = EscapeHtml(share.description);
  // Writes content as it is given, so text from the issue must be escaped beforehand; an unescaped
  // quote would end the attribute early.
  auto meta = [](const char* key, const char* name, const std::string& content) {
    return std::string("<meta ") + key + "=\"" + name + "\" content=\"" + content + "\">\n";
  };
  // Link previews want the picture's whole address: the page's folder
  // when issue.txt gives it, else the picture's name beside the page.
  const std::string image = EscapeHtml(share.address + picture);
  std::string tags = "<title>" + title + "</title>\n" + meta("name", "description", description) +
                     meta("property", "og:type", "website") + meta("property", "og:title", title) +
                     meta("property", "og:description", description);
  if (!share.address.empty()) tags += meta("property", "og:url", EscapeHtml(share.address));
  if (!picture.empty()) {
    tags += meta("property", "og:image", image) +
            meta("property", "og:image:width", std::to_string(kPreviewWidth)) +
            meta("property", "og:image:height", std::to_string(kPreviewHeight)) +
            meta("property", "og:image:alt", "The contents menu of " + title);
  }
  tags += meta("name", "twitter:card", picture.empty() ? "summary" : "summary_large_image") +
          meta("name", "twitter:title", title) + meta("name", "twitter:description", description);
  if (!picture.empty()) tags += meta("name", "twitter:image", image);
  return tags;
}

bool ReadRgbPng(const fs::path& path, std::vector<uint8_t>& rgb, unsigned& width, unsigned& height) {
  png_image image{};
  // libpng refuses the image unless the version is set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two read calls, this makes libpng convert whatever the file holds to three
  // bytes a pixel, which FramedPreview relies on. Width and height are set only on success.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = image.width, height = image.height;
  return true;
}

bool WriteRgbPng(const fs::path& path, const std::vector<uint8_t>& rgb, int width, int height, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = path.string() + ": " + image.message;
    return false;
  }
  return true;
}

// The contents menu as a headless run of the issue shows it, the bar on the
// first item (as `magtool preview --shots` takes menu-pages-01-02.png).
bool ShootContents(const SharePart& part, std::vector<uint8_t>& rgb, unsigned& width, unsigned& height,
                   std::string& warning) {
  long t = 0;
  std::string script = "# written by magtool publish\n" + ScriptToFirstItem(t);
  // ScriptToFirstItem leaves in t the time in milliseconds its steps have reached, so the shot
  // comes after them and Escape one step after the shot.
  script += std::to_string(t) + " shot contents.png\n" + std::to_string(t + kScriptStepMs) + " key Escape\n";
  const fs::path scriptPath = part.workDir / "contents.script", shots = part.workDir / "shots";
  // Kept apart from the caller's error: whatever goes wrong in here ends up in warning and does
  // not stop the publication.
  std::string error;
  std::error_code ec;
  fs::create_directories(shots, ec);
  if (ec || !WriteWholeFile(scriptPath.string(), script, error)) {
    warning = ec ? shots.string() + ": " + ec.message() : error;
    return false;
  }
  // The time limit is the script's length in whole seconds plus a minute, so a hanging run ends: t
  // = 4500 gives 64 seconds.
  const int code = RunProgram({FindDiskmag(part.ownFolder), "--headless", "--no-mouse", "--issue", part.issueDir.string(),
                               "--script", scriptPath.string(), "--shots", shots.string(), "--max-seconds",
                               std::to_string(t / 1000 + 60)},
                              true, error);
  if (code != 0) {
    warning = code < 0 ? error : "diskmag ended with exit code " + std::to_string(code);
    return false;
  }
  // An exit code of 0 does not prove that the shot was written, so the picture must also be
  // readable.
  if (!ReadRgbPng(shots / "contents.png", rgb, width, height)) {
    warning = "diskmag wrote no picture of the contents";
    return false;
  }
  return true;
}

// The screen (640x400, shown at 4:3) scaled to the 840x630 that fills the
// preview's height, nearest pixel, centred on the magazine's background.
std::vector<uint8_t> FramedPreview(const std::vector<uint8_t>& shot, unsigned width, unsigned height) {
  const Rgb background = MagazineColour(0);
  std::vector<uint8_t> out(static_cast<size_t>(kPreviewWidth) * kPreviewHeight * 3);
  for (size_t i = 0; i < out.size(); i += 3) out[i] = background.r, out[i + 1] = background.g, out[i + 2] = background.b;
  // Multiplying first keeps the division exact: 630 * 4 / 3 = 840. The columns left over are split
  // between the two sides and keep the background filled in above.
  const int scaledWidth = kPreviewHeight * 4 / 3, left = (kPreviewWidth - scaledWidth) / 2;
  for (int y = 0; y < kPreviewHeight; ++y) {
    // Rounding down keeps the source row in range: for a shot 400 lines high, the last row gives
    // 629 * 400 / 630 = 399. The columns work alike, 839 * 640 / 840 = 639.
    const unsigned sy = static_cast<unsigned>(y) * height / kPreviewHeight;
    for (int x = 0; x < scaledWidth; ++x) {
      const unsigned sx = static_cast<unsigned>(x) * width / scaledWidth;
      std::copy_n(&shot[(sy * width + sx) * 3], 3, &out[(static_cast<size_t>(y) * kPreviewWidth + left + x) * 3]);
    }
  }
  return out;
}

// The icon: the square of the frame as the screen shows it (57 lines)
// where the most is drawn.
ColourPicture FrameIcon(const std::string& frameFile, int& side) {
  const ColourPicture screen = ScreenView(frameFile);
  side = kFrameHeight + 1;
  std::vector<int> drawn(kFrameWidth, 0);
  // Counts for each column the pixels that are not colour 0, so the search below need not go over
  // the picture again for each position.
  for (int i = 0; i < static_cast<int>(screen.size()); ++i) drawn[i % kFrameWidth] += screen[i] != 0;
  int best = 0, bestSum = -1, sum = 0;
  for (int x = 0; x < kFrameWidth; ++x) {
    // A sliding sum over the last side columns. With a side of 57, x = 56 completes the first
    // window, columns 0 to 56; x = 57 adds column 57 and drops column 0.
    sum += drawn[x] - (x >= side ? drawn[x - side] : 0);
    // Only a larger sum replaces the best, so the leftmost window wins a tie. Starting from -1
    // lets an empty frame still choose column 0.
    if (x >= side - 1 && sum > bestSum) bestSum = sum, best = x - side + 1;
  }
  ColourPicture icon(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) icon[y * side + x] = screen[y * kFrameWidth + best + x];
  return icon;
}

}  // namespace

// Escapes both kinds of quote, so the result fits attributes as well as text. Other bytes pass
// through, which keeps UTF-8 sequences whole. Apply it once only: a second pass would escape the
// ampersands of the first.
std::string EscapeHtml(const std::string& s) {
  std::string out;
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

ShareText ShareTextOf(const IssueText& text) {
  ShareText share{text.settings.title, text.settings.description, text.settings.address};
  if (share.title.empty()) {
    for (const Line& l : text.menu) {
      // The cast matters where char is signed: a mark above 127 would otherwise compare as a
      // negative number and not match.
      if (l.bytes.size() > 1 && static_cast<uint8_t>(l.bytes[0]) == kHeadingMark) {
        share.title = Trim(host::Cp437ToUtf8(l.bytes.substr(1)));
        // A heading of nothing but spaces trims to an empty title, and the search goes on to the
        // next heading.
        if (!share.title.empty()) break;
      }
    }
  }
  if (share.title.empty()) share.title = "The issue";
  if (share.description.empty()) share.description = "An issue of the disk magazine, to read in the browser.";
  return share;
}

// Expects a page that does not carry these tags yet: only the title is replaced, so a second pass
// would leave the other tags there twice.
std::string WithShareTags(const std::string& page, const ShareText& share, const std::string& picture) {
  std::string tags = ShareTags(share, picture);
  const size_t title = page.find("<title>");
  const size_t titleEnd = title == std::string::npos ? title : page.find("</title>", title);
  if (titleEnd != std::string::npos) {
    // 8 is the length of the closing title tag. The line break after it goes too, because the new
    // tags end with their own.
    size_t end = titleEnd + 8;
    if (end < page.size() && page[end] == '\n') ++end;
    return page.substr(0, title) + tags + page.substr(end);
  }
  const size_t head = page.find("</head>");
  if (head != std::string::npos) return page.substr(0, head) + tags + page.substr(head);
  const size_t doctype = page.find('>');
  // With neither a title nor the end of a head to go by, the tags go after a leading doctype, or
  // at the very start if the page does not open with one.
  const size_t at = page.rfind("<!", 0) == 0 && doctype != std::string::npos ? doctype + 1 : 0;
  return page.substr(0, at) + (at ? "\n" : "") + tags + page.substr(at);
}

bool WriteSharePart(const SharePart& part, std::string& error, std::string& warning) {
  // The issue as its sources say it, or as its article file holds it.
  Problems ignored;
  std::string data;
  IssueText text;
  const bool fromSources = !part.sourceDir.empty();
  const std::string textPath = fromSources ? IssueSources{part.sourceDir.string()}.Text()
                                           : (part.issueDir / kDataFileNames[0]).string();
  if (!ReadWholeFile(textPath, data, error)) return false;
  // Problems found in the text are dropped here; PublishIssue calls this only after the issue has
  // passed its check.
  text = fromSources ? ParseSource(data, textPath, ignored) : DecodeArticleFile(data, ignored);
  const ShareText share = ShareTextOf(text);

  std::vector<uint8_t> shot;
  unsigned width = 0, height = 0;
  std::string picture;
  // When the shot fails, picture stays empty, and ShareTags then leaves out the image tags and
  // asks for the small card. A shot that was taken but cannot be saved is an error.
  if (ShootContents(part, shot, width, height, warning)) {
    if (!WriteRgbPng(part.web / "preview.png", FramedPreview(shot, width, height), kPreviewWidth, kPreviewHeight, error)) {
      return false;
    }
    picture = "preview.png";
  }
  std::string frame;
  // Read from issueDir even when the issue comes from sources, so PublishIssue must keep the built
  // folder until this function returns.
  if (!ReadWholeFile((part.issueDir / kDataFileNames[4]).string(), frame, error)) return false;
  int side = 0;
  const ColourPicture icon = FrameIcon(frame, side);
  if (!WritePng((part.web / "favicon.png").string(), icon, side, side, error)) return false;

  std::string page;
  if (!ReadWholeFile((part.web / "index.html").string(), page, error) ||
      !WriteWholeFile((part.web / "index.html").string(), WithShareTags(page, share, picture), error)) {
    return false;
  }
  // The service worker's cache is named after the page's files, which
  // changed here.
  return WriteWholeFile((part.web / "text.html").string(), TextEditionHtml(text), error) &&
         StampPublishedServiceWorker(part.web, error);
}

}  // namespace magtool
