// Opening the magazine at a position: item N of the contents menu (as the
// menu numbers its lines, (menu page - 1) * 11 + line, which is also the
// article's number in Data.000) and page P of that article.
//
// The program is not changed for this. A front end starts it as usual and,
// before it shows the first picture, drives it on virtual time with the keys
// a reader would press: a key to skip the intro, Right and Down/Up to move
// the bar to item N, Enter, and Right until the pair holding page P is open.
// Where the reader is comes from the program's own variables, read only
// (PlaceTracker), sampled once a frame at the vertical retrace.
//
// Use (any front end):
//
//   Position target;
//   std::string message;
//   if (!ParsePosition("3:4", target, message)) ...  // message: what was wrong
//   Opening opening(machine, target, [&] { start the live run; });  // before Run
//   machine.Run(...);
//
// and, while the reader continues live, PlaceTracker::Sample at every
// retrace tells where the reader is (the page's fragment follows it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frontends/position.h"
#include "platform/host/machine.h"

namespace frontends {

// The start of the next vertical retrace strictly after `now`.
uint64_t NextRetraceStart(uint64_t now);

// Where the reader is, from the program's variables. Sample() is called at
// every vertical retrace (the program's frames wait for it), so that a page
// turn of the reader, 39 frames and the frame of its loop, is seen as 40
// samples of its key.
class PlaceTracker {
 public:
  enum class Where { kStarting, kMenu, kArticle, kLeaving };

  void Sample(host::Machine& machine);

  Where where() const { return where_; }
  // The open article and its left page (odd), while where() is kArticle.
  int item() const { return item_; }
  int leftPage() const { return leftPage_; }
  // The place as a position: item 0 outside an article.
  Position place() const;
  // No key waiting and none being acted on: the last frame took no key and
  // no turn is running.
  bool atRest() const { return atRest_; }
  // The menu's item under the bar, (LeftPage - 1) * 11 + SelectedLine.
  int menuItem() const;

 private:
  Where where_ = Where::kStarting;
  int item_ = 0;
  int leftPage_ = 1;
  int framesLeftInTurn_ = 0;
  int menuFrames_ = 0;
  bool atRest_ = false;
};

// Drives the program to a position, one step a frame: from the start (the
// intro is skipped), from the contents, or from an open article (Escape
// first), so that a front end can also drive a running magazine live.
class PositionDriver {
 public:
  explicit PositionDriver(Position target);

  // One frame: looks at the tracker and presses the next key when the last
  // one has been acted on. Returns true once the position is open.
  bool Step(host::Machine& machine, const PlaceTracker& tracker);

  bool done() const { return phase_ == Phase::kDone; }
  // Where the drive ended.
  Position reached() const { return reached_; }
  // One line for the reader when the position did not exist and the
  // nearest place was opened instead; empty otherwise.
  const std::string& message() const { return message_; }

 private:
  enum class Phase { kIntro, kMenuSettle, kMoveBar, kOpening, kTurning, kDone };
  void Press(host::Machine& machine, const char* key);
  void Note(const std::string& text);

  Position target_;
  Position reached_;
  Phase phase_ = Phase::kIntro;
  bool pressed_ = false;     // a key is on its way and not yet acted on
  int settleFrames_ = 0;
  int goal_ = 0;             // the article item the bar goes to
  int lastMenuItem_ = -1;    // the bar before the last move
  int lastLeftPage_ = 0;
  int keys_ = 0;             // a bound on the drive, whatever the issue holds
  int wantLeft_ = 1;
  std::string message_;
};

// Takes the machine's front-end slot before the program runs, drives it to
// `target` on virtual time (sampling at every retrace), then calls
// onReached, which usually schedules the front end's own callbacks (the
// slot is then theirs). Keep the Opening alive for the run.
class Opening {
 public:
  Opening(host::Machine& machine, Position target, std::function<void()> onReached);
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

  const PositionDriver& driver() const { return driver_; }
  const PlaceTracker& tracker() const { return tracker_; }
  // Virtual time at which the position was reached (0 while driving).
  uint64_t reachedAt() const { return reachedAt_; }

 private:
  void OnRetrace();

  host::Machine& machine_;
  PositionDriver driver_;
  PlaceTracker tracker_;
  std::function<void()> onReached_;
  uint64_t reachedAt_ = 0;
};

}  // namespace frontends
