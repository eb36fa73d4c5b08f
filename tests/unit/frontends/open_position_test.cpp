// Opening the bundled issue at a position: the values that are positions,
// the drive to them on virtual time, and the tracker that tells where the
// reader is while reading goes on live.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/keys.h"
#include "frontends/machine_setup.h"
#include "frontends/open_position.h"
#include "platform/host/vga.h"

namespace {

using frontends::Opening;
using frontends::PlaceTracker;
using frontends::Position;

TEST(OpenPosition, WhatIsAPosition) {
  struct Case {
    const char* text;
    bool ok;
    int item, page;
  } cases[] = {
      {"3", true, 3, 1},       {"3:4", true, 3, 4},    {"220:88", true, 220, 88}, {"99999", true, 99999, 1},
      {"300:9", true, 300, 9}, {"", false, 0, 0},      {"0", false, 0, 0},        {"3:0", false, 0, 0},
      {"-1", false, 0, 0},     {"+3", false, 0, 0},    {"3:", false, 0, 0},       {":3", false, 0, 0},
      {"x", false, 0, 0},      {"3:4:5", false, 0, 0}, {"100000", false, 0, 0},   {" 3", false, 0, 0},
      {"3x", false, 0, 0},     {"<script>", false, 0, 0},
  };
  for (const Case& c : cases) {
    Position p;
    std::string error;
    EXPECT_EQ(frontends::ParsePosition(c.text, p, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.item, c.item) << c.text;
      EXPECT_EQ(p.page, c.page) << c.text;
    } else {
      EXPECT_NE(error.find("not a position"), std::string::npos) << c.text;
    }
  }
}

TEST(OpenPosition, WhatIsAFragment) {
  struct Case {
    const char* fragment;
    bool ok;
    int item, page;
  } cases[] = {
      {"", true, 0, 1},
      {"article=3&page=3", true, 3, 3},
      {"article=3", true, 3, 1},
      {"page=3&article=7", true, 7, 3},
      {"article=x", false, 0, 0},
      {"article=-2", false, 0, 0},
      {"article=3&article=4", false, 0, 0},
      {"article=3&page=2&page=4", false, 0, 0},
      {"page=3", false, 0, 0},
      {"article=3&page=", false, 0, 0},
      {"article=3&foo=1", false, 0, 0},
      {"article=123456789", false, 0, 0},
      {"article=3&", false, 0, 0},
      {"article=<img src=x onerror=alert(1)>", false, 0, 0},
  };
  for (const Case& c : cases) {
    Position p;
    std::string error;
    EXPECT_EQ(frontends::ParseFragment(c.fragment, p, error), c.ok) << c.fragment;
    if (c.ok) {
      EXPECT_EQ(p.item, c.item) << c.fragment;
      EXPECT_EQ(p.page, c.page) << c.fragment;
    } else {
      // The message quotes the fragment without anything markup could use.
      EXPECT_EQ(error.find('<'), std::string::npos) << error;
      EXPECT_EQ(error.find('>'), std::string::npos) << error;
    }
  }
  EXPECT_EQ(frontends::FragmentFor(Position{}), "");
  EXPECT_EQ(frontends::FragmentFor(Position{25, 5}), "article=25&page=5");
}

// The text of the two facing pages: plane 0 of the 640x400 screen (where
// the program draws its glyphs), rows 75 to 300. The colours around it move
// with the music and the water, so the picture's RGB is not compared.
std::vector<uint8_t> PageText(host::Machine& machine) {
  std::vector<uint8_t> text;
  for (int y = 75; y <= 300; ++y)
    for (int x = 0; x < 80; ++x) text.push_back(machine.vga().PeekPlane(0, static_cast<uint16_t>(y * 80 + x)));
  return text;
}

// A run of the bundled issue: opened at `target` (or from the start when
// `open` is false), then keys at virtual milliseconds after that moment,
// sampled by a tracker at every retrace until `endMs` after it.
struct Step {
  int ms;
  const char* key;
};

struct RunResult {
  Position reached;
  std::string message;
  uint64_t reachedAt = 0;
  PlaceTracker::Where where = PlaceTracker::Where::kStarting;
  Position place;
  std::vector<uint8_t> pages;
};

class LiveKeys {
 public:
  LiveKeys(host::Machine& machine, const PlaceTracker& start, std::vector<Step> steps, int endMs)
      : machine_(machine), tracker_(start), steps_(std::move(steps)), origin_(machine.Now()),
        end_(origin_ + static_cast<uint64_t>(endMs) * host::kPitHz / 1000) {
    Schedule();
  }
  const PlaceTracker& tracker() const { return tracker_; }

 private:
  void Schedule() {
    machine_.ScheduleFrontEnd(frontends::NextRetraceStart(machine_.Now()), [this] { OnRetrace(); });
  }
  void OnRetrace() {
    tracker_.Sample(machine_);
    uint64_t now = machine_.Now();
    while (next_ < steps_.size() && origin_ + uint64_t(steps_[next_].ms) * host::kPitHz / 1000 <= now) {
      frontends::KeyCode code{};
      EXPECT_TRUE(frontends::KeyByName(steps_[next_].key, code));
      machine_.PressKey(code.scan, code.character);
      ++next_;
    }
    if (now >= end_) machine_.Stop(0);
    Schedule();
  }

  host::Machine& machine_;
  PlaceTracker tracker_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  uint64_t origin_, end_;
};

RunResult RunOpened(Position target, std::vector<Step> steps, int endMs) {
  frontends::FrontEndOptions options;
  options.noGus = true;
  host::MachineConfig config;
  std::string error;
  EXPECT_TRUE(frontends::MakeMachineConfig(options, config, error)) << error;
  host::Machine machine(std::move(config));
  std::unique_ptr<LiveKeys> live;
  Opening opening(machine, target, [&] { live = std::make_unique<LiveKeys>(machine, opening.tracker(), steps, endMs); });
  frontends::RunMagazine(machine);
  RunResult r;
  r.reached = opening.driver().reached();
  r.message = opening.driver().message();
  r.reachedAt = opening.reachedAt();
  if (live) {
    r.where = live->tracker().where();
    r.place = live->tracker().place();
  }
  r.pages = PageText(machine);
  return r;
}

// Keys from power-on only, as a reader would press them, no tracker involved.
std::vector<uint8_t> RunKeys(std::vector<Step> steps, int endMs) {
  frontends::FrontEndOptions options;
  options.noGus = true;
  host::MachineConfig config;
  std::string error;
  EXPECT_TRUE(frontends::MakeMachineConfig(options, config, error)) << error;
  host::Machine machine(std::move(config));
  PlaceTracker none;
  LiveKeys live(machine, none, std::move(steps), endMs);
  frontends::RunMagazine(machine);
  return PageText(machine);
}

TEST(OpenPosition, DeepLinkShowsWhatTheKeysShow) {
  // The bar starts on item 3; Right moves it eleven lines on (item 14),
  // Right again turns to the second pair and lands on item 25 past the
  // heading at its top.
  struct Case {
    Position target;
    std::vector<Step> keys;
  } cases[] = {
      {{3, 3}, {{500, "Space"}, {9000, "Enter"}, {10000, "Right"}}},
      {{3, 4}, {{500, "Space"}, {9000, "Enter"}, {10000, "Right"}}},
      {{14, 1}, {{500, "Space"}, {9000, "Right"}, {9500, "Enter"}}},
      {{25, 5}, {{500, "Space"}, {9000, "Right"}, {9500, "Right"}, {11000, "Enter"}, {12000, "Right"}, {13000, "Right"}}},
  };
  for (const Case& c : cases) {
    RunResult opened = RunOpened(c.target, {}, 500);
    EXPECT_EQ(opened.reached.item, c.target.item);
    EXPECT_EQ(opened.place.item, c.target.item);
    EXPECT_EQ(opened.place.page, c.target.page % 2 ? c.target.page : c.target.page - 1);
    EXPECT_EQ(opened.pages, RunKeys(c.keys, 16000))
        << "--open " << c.target.item << ":" << c.target.page;
  }
}

TEST(OpenPosition, NearestPlaceWithOneMessage) {
  struct Case {
    Position target;
    int item, page;
    const char* says;
  } cases[] = {
      {{13, 1}, 14, 1, "line 13 of the contents is not an article"},  // the spacer under a heading
      {{300, 1}, 58, 1, "there is no article 300"},                     // past the last item
      {{3, 9}, 3, 3, "article 3 has 3 pages, not 9"},                   // past the last page
      {{3, 3}, 3, 3, ""},
  };
  for (const Case& c : cases) {
    RunResult r = RunOpened(c.target, {}, 200);
    EXPECT_EQ(r.place.item, c.item) << c.target.item;
    EXPECT_EQ(r.place.page, c.page) << c.target.item;
    if (*c.says) {
      EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    } else {
      EXPECT_EQ(r.message, "");
    }
  }
}

TEST(OpenPosition, TrackerFollowsTheReaderLive) {
  // Turns one at a time, two keys at once, a turn refused on the first pair,
  // and Escape back to the contents.
  struct Case {
    std::vector<Step> keys;
    PlaceTracker::Where where;
    int page;
  } cases[] = {
      {{{100, "Right"}}, PlaceTracker::Where::kArticle, 7},
      {{{100, "Right"}, {100, "Right"}, {2000, "Left"}}, PlaceTracker::Where::kArticle, 7},
      {{{100, "Left"}, {1000, "Left"}, {2000, "Left"}, {2100, "Right"}}, PlaceTracker::Where::kArticle, 3},
      {{{100, "Right"}, {1000, "Escape"}}, PlaceTracker::Where::kMenu, 0},
  };
  for (const Case& c : cases) {
    RunResult live = RunOpened({25, 5}, c.keys, 4000);
    EXPECT_EQ(live.where, c.where);
    if (c.where != PlaceTracker::Where::kArticle) continue;
    EXPECT_EQ(live.place.page, c.page);
    // Where the tracker says the reader is, a fresh deep link shows the same pages.
    RunResult fresh = RunOpened(live.place, {}, 200);
    EXPECT_EQ(live.pages, fresh.pages) << "page " << live.place.page;
  }
}

}  // namespace
