// What makes a published page share well: its name and a line about it in
// the page's and the text edition's head, the tags link previews read
// (Open Graph, Twitter cards), a picture of the contents menu and an icon
// from the frame picture.
#pragma once

#include <filesystem>
#include <string>

#include "article_text.h"

namespace magtool {

// The page's name and line: issue.txt's title and description, or else
// the first heading of the menu and a plain line.
struct ShareText {
  std::string title;        // UTF-8, as written
  std::string description;  // UTF-8, as written
  std::string address;      // the page's folder as a URL ending in '/', or ""
};
ShareText ShareTextOf(const IssueText& text);

// The HTML text of s: the five characters with a meaning in markup escaped.
std::string EscapeHtml(const std::string& s);

// The page's head with the issue's <title> (replacing the page's own) and
// the description and link preview tags after it; picture: the preview
// picture's file name beside the page, "" for none.
std::string WithShareTags(const std::string& page, const ShareText& share, const std::string& picture);

constexpr int kPreviewWidth = 1200;
constexpr int kPreviewHeight = 630;

// OUT/web's extras, written into web (the published page's folder):
// preview.png (the contents menu as diskmag draws it in a headless run of
// the issue in issueDir, scaled to 4:3 and framed to 1200x630),
// favicon.png (a square of the frame picture), and the tags in index.html
// and text.html. The text edition is written again from sourceDir when
// the issue was built from sources, so that it follows their paragraphs.
// False with error when a file cannot be written (the caller abandons the
// publication). When diskmag cannot run, the page goes without the picture
// and its tags, and warning says why.
struct SharePart {
  std::filesystem::path web;       // the stage's web folder
  std::filesystem::path issueDir;  // the five data files that were checked
  std::filesystem::path sourceDir; // the sources, or empty
  std::filesystem::path ownFolder; // where the running magtool lies
  std::filesystem::path workDir;   // a folder for the headless run's files
};
bool WriteSharePart(const SharePart& part, std::string& error, std::string& warning);

}  // namespace magtool
