// Keyboard and mouse input through the BIOS and the mouse driver.
#include "browser/input.h"

#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/pc.h"
#include "shell/program.h"

namespace {

// These variables are globals that outlive a host::Machine, so each mouse test clears them first.
// Values left by an earlier test or case could otherwise pass for a result.
void ResetMouseState() {
  MousePresent = 0;
  MouseX = MouseY = 0;
  MouseButton = 0;
}

TEST(Keyboard, KeypadTwoWithNumLockIsCharacter32hAndScan50h) {
  host::Machine machine;
  machine.PressKey(0x50, 0x32);
  // Both flags start at the opposite of what is expected, so the test fails if body does not get
  // to set them.
  bool before = false, after = true;
  KeyChar = KeyScan = 0;
  machine.Run([&] {
    before = KeyWaiting();
    before = before && KeyWaiting();  // testing leaves the key waiting
    ReadKeyPair(KeyChar, KeyScan);
    after = KeyWaiting();
  });
  EXPECT_TRUE(before);
  EXPECT_EQ(KeyChar, 0x32);
  EXPECT_EQ(KeyScan, 0x50);
  EXPECT_FALSE(after);
}

TEST(Mouse, DetectionNeedsADriverOfVersionSeven) {
  struct Case {
    bool present;
    uint8_t version;
    uint8_t expected;
  };
  // Version 7 is the lowest accepted. The last case pairs an accepted version with an absent
  // mouse, so the version alone must not be enough.
  const Case cases[] = {{true, 8, 1}, {true, 7, 1}, {true, 6, 0}, {false, 8, 0}};
  for (const Case& c : cases) {
    host::MachineConfig config;
    config.mousePresent = c.present;
    config.mouseMajorVersion = c.version;
    host::Machine machine(config);
    ResetMouseState();
    machine.Run([] { DetectMouse(); });
    EXPECT_EQ(MousePresent, c.expected) << int(c.version) << " " << c.present;
  }
}

TEST(Mouse, StateMapsButtonsLeftFirst) {
  host::Machine machine;
  ResetMouseState();
  struct Case {
    bool left, right;
    uint8_t button;
  };
  // With both buttons down the result is 255, the same as for left alone: left is decided first
  // and right counts only without it.
  const Case cases[] = {{false, false, 0}, {true, false, 255}, {false, true, 1}, {true, true, 255}};
  machine.Run([] { DetectMouse(); });
  machine.MoveMouse(321, 150);
  for (const Case& c : cases) {
    machine.SetMouseButtons(c.left, c.right);
    machine.Run([] { ReadMouseState(); });
    EXPECT_EQ(MouseButton, c.button) << c.left << c.right;
    EXPECT_EQ(MouseX, 321);
  }
}

// The range clamps: y 10 comes back as 80 and y 399 as 300, while x stays at 100.
TEST(Mouse, MagazineGeometryLimitsRowsTo80Through300) {
  host::Machine machine;
  ResetMouseState();
  int16_t top = 0, bottom = 0;
  machine.Run([&] {
    DetectMouse();
    SetMouseVideoMode(0x12);
    SetMouseVerticalRange(80, 300);
    SetMousePosition(100, 10);
    ReadMouseState();
    top = MouseY;
    SetMousePosition(100, 399);
    ReadMouseState();
    bottom = MouseY;
  });
  EXPECT_EQ(top, 80);
  EXPECT_EQ(bottom, 300);
  EXPECT_EQ(MouseX, 100);
}

TEST(Mouse, WithoutAMouseNothingIsRead) {
  host::MachineConfig config;
  config.mousePresent = false;
  host::Machine machine(config);
  // The zeros set here must survive the three calls.
  ResetMouseState();
  machine.Run([] {
    DetectMouse();
    ShowMousePointer();
    ReadMouseState();
  });
  EXPECT_EQ(MousePresent, 0);
  EXPECT_EQ(MouseX, 0);
  EXPECT_EQ(MouseY, 0);
  EXPECT_EQ(MouseButton, 0);
}

// The driver's counter stands at -1 after detection and the pointer shows only at 0. The four
// calls take it to 0, -1, -2 and -1, so the first frame has no pointer; one more show reaches 0.
TEST(Mouse, PointerVisibilityFollowsTheHideCounter) {
  host::Machine machine;
  ResetMouseState();
  machine.Run([] {
    DetectMouse();
    ShowMousePointer();
    HideMousePointer();
    HideMousePointer();
    ShowMousePointer();
  });
  host::Frame hidden = machine.RenderFrame();
  machine.Run([] { ShowMousePointer(); });
  host::Frame shown = machine.RenderFrame();
  EXPECT_NE(hidden.pixels, shown.pixels);
}

// Show and hide run the driver call with interrupts disabled and enable
// them afterwards, whatever the flag was before.
TEST(Mouse, ShowAndHideEnableInterruptsAfterTheDriverCall) {
  host::Machine machine;
  ResetMouseState();
  bool afterShow = false, afterHide = false;
  machine.Run([&] {
    DetectMouse();
    DisableInterrupts();
    ShowMousePointer();
    afterShow = machine.interruptsEnabled();
    // Showing the pointer has just enabled interrupts, so they are disabled again; without this,
    // afterHide would be true whatever the hide call does.
    DisableInterrupts();
    HideMousePointer();
    afterHide = machine.interruptsEnabled();
  });
  EXPECT_TRUE(afterShow);
  EXPECT_TRUE(afterHide);
}

}  // namespace
