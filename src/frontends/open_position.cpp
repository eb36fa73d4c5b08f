#include "frontends/open_position.h"

#include <algorithm>

#include "browser/article_reader.h"
#include "browser/contents_menu.h"
#include "browser/input.h"
#include "content/article_file.h"
#include "frontends/keys.h"
#include "platform/host/keyboard.h"
#include "platform/host/vga.h"
#include "shell/program.h"

namespace frontends {
namespace {

constexpr uint8_t kEnterChar = 13;
constexpr uint8_t kEscapeChar = 27;
constexpr uint8_t kMagazineMode = 0x0E;
// Frames at rest after Enter before it is typed again (a key the program
// dropped while it was still setting up).
constexpr int kEnterRetryFrames = 10;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr int kMenuLines = 11;
// A reader's turn: the frames of its animation and the frame of its loop.
constexpr int kTurnFrames = TurnSteps + 1;
// Frames after the screen set-up before the first key: the program flushes
// the keyboard once the menu is drawn.
constexpr int kMenuSettleFrames = 3;
// More keys than any menu of 220 lines and any article of 88 pages needs.
constexpr int kMaxDriveKeys = 600;
// The menu's table line t (1..220) as the program holds it.
const uint8_t* TableLine(int t) { return MenuTable[(t - 1) / kMenuLines][(t - 1) % kMenuLines]; }

// Item t opens an article: the bar can land on its line (the program's
// rule), the line has text and the article section has its t-th article.
bool IsArticle(int t) {
  if (t < 1 || t > kMaxMenuItem) return false;
  return MenuTableLineSelectable(t) && TableLine(t)[0] != 0 && ArticleIndex[t - 1] != 0;
}

int LastArticle() {
  for (int t = kMaxMenuItem; t >= 1; --t)
    if (IsArticle(t)) return t;
  return 0;
}

// The article item nearest to n (the earlier one on a tie), 0 when the
// contents list none.
int NearestArticle(int n) {
  n = std::min(n, kMaxMenuItem);
  for (int d = 0; d < kMaxMenuItem; ++d) {
    if (IsArticle(n - d)) return n - d;
    if (IsArticle(n + d)) return n + d;
  }
  return 0;
}

}  // namespace

uint64_t NextRetraceStart(uint64_t now) {
  uint64_t edge = host::Vga::NextRetraceEdge(now);
  // An edge is a start when the retrace runs from it on.
  return host::Vga::InRetrace(edge) ? edge : host::Vga::NextRetraceEdge(edge);
}

// ---- PlaceTracker -------------------------------------------------------------

int PlaceTracker::menuItem() const { return (LeftPage - 1) * kMenuLines + SelectedLine; }

Position PlaceTracker::place() const {
  if (where_ != Where::kArticle) return Position{};
  return Position{item_, leftPage_};
}

void PlaceTracker::Sample(host::Machine& machine) {
  bool keyWaiting = !machine.keyboard().Empty();
  switch (where_) {
    case Where::kStarting:
      // The colour scheme is set to 1 just before the main loop, on the
      // magazine screen (mode 0Eh). The program's variables keep their
      // values from an earlier run in the same process (the page's "Start
      // again"), so the fresh machine's video mode decides.
      if (ColourScheme != 0 && machine.vga().mode() == kMagazineMode) where_ = Where::kMenu;
      break;
    case Where::kMenu:
      // The menu returns on Enter (or a click, which stands for it) and the
      // reader lays the article out over a frame with KeyChar still 13.
      if (KeyChar == kEnterChar) {
        where_ = Where::kArticle;
        item_ = menuItem();
        leftPage_ = 1;
        framesLeftInTurn_ = 0;
      } else if (KeyChar == kEscapeChar) {
        where_ = Where::kLeaving;
      }
      break;
    case Where::kArticle:
      if (framesLeftInTurn_ > 0) {
        --framesLeftInTurn_;
      } else if (KeyScan == kScanRight && leftPage_ + 1 < static_cast<int>(ArticlePageCount)) {
        // The reader's own test for a forward turn, on the page it turned from.
        leftPage_ += 2;
        framesLeftInTurn_ = kTurnFrames - 1;
      } else if (KeyScan == kScanLeft && leftPage_ != 1) {
        leftPage_ -= 2;
        framesLeftInTurn_ = kTurnFrames - 1;
      }
      if (framesLeftInTurn_ == 0 && (KeyChar == kEscapeChar || MouseButton == MouseRightButton)) {
        where_ = Where::kMenu;
      }
      break;
    case Where::kLeaving:
      break;
  }
  atRest_ = !keyWaiting && KeyScan == 0 && KeyChar == 0 && framesLeftInTurn_ == 0;
}

// ---- PositionDriver -----------------------------------------------------------

PositionDriver::PositionDriver(Position target) : target_(target) {}

void PositionDriver::Press(host::Machine& machine, const char* key) {
  KeyCode code{};
  KeyByName(key, code);
  machine.PressKey(code.scan, code.character);
  pressed_ = true;
  ++keys_;
}

void PositionDriver::Note(const std::string& text) {
  if (message_.empty()) message_ = text;
}

bool PositionDriver::Step(host::Machine& machine, const PlaceTracker& tracker) {
  using Where = PlaceTracker::Where;
  if (tracker.where() == Where::kLeaving) phase_ = Phase::kDone;
  switch (phase_) {
    case Phase::kIntro:
      // A key waiting ends the intro; the program drops it afterwards. An
      // open article is left for the contents first (a live drive).
      if (!pressed_ && tracker.where() == Where::kStarting) Press(machine, "Space");
      if (!pressed_ && tracker.where() == Where::kArticle) Press(machine, "Escape");
      if (tracker.where() == Where::kMenu) {
        pressed_ = false;
        phase_ = Phase::kMenuSettle;
      }
      break;

    case Phase::kMenuSettle:
      if (++settleFrames_ < kMenuSettleFrames || !tracker.atRest()) break;
      lastMenuItem_ = tracker.menuItem();
      lastLeftPage_ = LeftPage;
      if (target_.item == 0) {
        phase_ = Phase::kDone;
        break;
      }
      goal_ = NearestArticle(target_.item);
      if (goal_ == 0) {
        Note("the contents list no articles; showing the contents");
        phase_ = Phase::kDone;
        break;
      }
      if (goal_ != target_.item) {
        Note(target_.item > LastArticle()
                 ? "there is no article " + std::to_string(target_.item) + " in the contents; opened article " +
                       std::to_string(goal_)
                 : "line " + std::to_string(target_.item) + " of the contents is not an article; opened article " +
                       std::to_string(goal_));
      }
      phase_ = Phase::kMoveBar;
      [[fallthrough]];

    case Phase::kMoveBar: {
      if (pressed_ && !tracker.atRest()) break;
      // A key that changed nothing was dropped (the program flushes the
      // keyboard once while setting up): the next one is worked out again.
      int item = tracker.menuItem();
      pressed_ = false;
      lastMenuItem_ = item;
      lastLeftPage_ = LeftPage;
      int menuPage = (goal_ - 1) / kMenuLines + 1;
      int pairLeft = menuPage % 2 == 1 ? menuPage : menuPage - 1;
      if (item == goal_ || keys_ >= kMaxDriveKeys) {
        Press(machine, "Enter");
        phase_ = Phase::kOpening;
      } else if (LeftPage < pairLeft) {
        Press(machine, "Right");  // eleven lines on, or the next pair
      } else {
        Press(machine, item < goal_ ? "Down" : "Up");
      }
      break;
    }

    case Phase::kOpening:
      if (tracker.where() == Where::kMenu && tracker.atRest() && ++settleFrames_ % kEnterRetryFrames == 0 &&
          keys_ < kMaxDriveKeys) {
        Press(machine, "Enter");
      }
      if (tracker.where() != Where::kArticle || !tracker.atRest()) break;
      pressed_ = false;
      reached_ = Position{tracker.item(), 1};
      {
        int pages = static_cast<int>(ArticlePageCount);
        int page = target_.page;
        if (page > pages) {
          Note("article " + std::to_string(reached_.item) + " has " + std::to_string(pages) + " page" +
               (pages == 1 ? "" : "s") + ", not " + std::to_string(page) + "; opened its last page");
          page = pages;
        }
        reached_.page = page;
        wantLeft_ = page % 2 == 1 ? page : page - 1;
      }
      lastLeftPage_ = tracker.leftPage();
      phase_ = Phase::kTurning;
      [[fallthrough]];

    case Phase::kTurning:
      if (!tracker.atRest()) break;
      if (tracker.leftPage() >= wantLeft_ || keys_ >= kMaxDriveKeys ||
          (pressed_ && tracker.leftPage() == lastLeftPage_)) {
        pressed_ = false;
        phase_ = Phase::kDone;
        break;
      }
      lastLeftPage_ = tracker.leftPage();
      Press(machine, "Right");
      break;

    case Phase::kDone:
      break;
  }
  return phase_ == Phase::kDone;
}

// ---- Opening ------------------------------------------------------------------

Opening::Opening(host::Machine& machine, Position target, std::function<void()> onReached)
    : machine_(machine), driver_(target), onReached_(std::move(onReached)) {
  machine_.ScheduleFrontEnd(NextRetraceStart(machine_.Now()), [this] { OnRetrace(); });
}

void Opening::OnRetrace() {
  tracker_.Sample(machine_);
  if (driver_.Step(machine_, tracker_)) {
    reachedAt_ = machine_.Now();
    if (onReached_) onReached_();
    return;
  }
  machine_.ScheduleFrontEnd(NextRetraceStart(machine_.Now()), [this] { OnRetrace(); });
}

}  // namespace frontends
