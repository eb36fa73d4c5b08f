// The master 8259 at ports 20h and 21h, driven as a DOS program drives it.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/host/pic.h"
#include "platform/pc.h"

namespace {

using host::Pic;

// Raises each line of `lines` and lets the processor take them in turn,
// so that they are all in service at once.
void PutInService(Pic& pic, std::initializer_list<int> lines) {
  for (int irq : lines) {
    pic.Raise(irq);
    pic.Acknowledge(irq);
  }
}

TEST(Pic, PortsReadTheMaskAndTheRegisterOcw3Chose) {
  Pic pic;
  pic.Write8(0x21, 0xB8);
  pic.Raise(5);
  pic.Raise(0);
  PutInService(pic, {1});
  EXPECT_EQ(pic.Read8(0x21), 0xB8);  // the interrupt mask register reads back
  EXPECT_EQ(pic.Read8(0x20), 0x21);  // after reset port 20h reads the request register
  pic.Write8(0x20, 0x0B);            // OCW3: read the in-service register
  EXPECT_EQ(pic.Read8(0x20), 0x02);
  EXPECT_EQ(pic.Read8(0x21), 0xB8);
  pic.Write8(0x20, 0x09);  // OCW3 with RR clear: the choice stays
  EXPECT_EQ(pic.Read8(0x20), 0x02);
  pic.Write8(0x20, 0x0A);  // OCW3: back to the request register
  EXPECT_EQ(pic.Read8(0x20), 0x21);
}

TEST(Pic, MaskedLinesWaitAndNothingPendingIsMinusOne) {
  Pic pic;
  EXPECT_EQ(pic.Pending(), -1);
  pic.Write8(0x21, 0x01);
  pic.Raise(0);
  EXPECT_EQ(pic.Pending(), -1);  // masked, but still requested
  EXPECT_EQ(pic.requests(), 0x01);
  pic.Raise(4);
  EXPECT_EQ(pic.Pending(), 4);
  pic.Write8(0x21, 0x00);
  EXPECT_EQ(pic.Pending(), 0);
}

// OCW2 (bits 4 and 3 clear): R, SL and EOI in bits 7..5, the level in 2..0.
TEST(Pic, EndOfInterruptCommands) {
  struct Case {
    const char* what;
    uint8_t ocw2;
    uint8_t inServiceAfter;  // with levels 1, 3 and 6 in service before
  } cases[] = {
      {"non-specific EOI ends the highest level", 0x20, 0x48},
      {"specific EOI of level 3", 0x63, 0x42},
      {"specific EOI of level 6", 0x66, 0x0A},
      {"specific EOI of a level not in service", 0x65, 0x4A},
      {"SL without EOI (a no-operation)", 0x43, 0x4A},
      {"rotate in automatic EOI mode, clear (no EOI)", 0x03, 0x4A},
  };
  for (const Case& c : cases) {
    Pic pic;
    PutInService(pic, {1, 3, 6});
    ASSERT_EQ(pic.inService(), 0x4A);
    pic.Write8(0x20, c.ocw2);
    EXPECT_EQ(pic.inService(), c.inServiceAfter) << c.what;
    pic.Write8(0x20, 0x0B);
    EXPECT_EQ(pic.Read8(0x20), c.inServiceAfter) << c.what << ", read through port 20h";
  }
}

TEST(Pic, ALevelInServiceHoldsBackItselfAndLowerOnes) {
  Pic pic;
  PutInService(pic, {3});
  pic.Raise(5);
  pic.Raise(3);
  EXPECT_EQ(pic.Pending(), -1);
  pic.Raise(2);
  EXPECT_EQ(pic.Pending(), 2);  // a higher priority one still comes through
  pic.Write8(0x20, 0x63);
  pic.Acknowledge(2);
  pic.Write8(0x20, 0x20);
  EXPECT_EQ(pic.Pending(), 3);
}

// The same registers as the program meets them, through the machine's
// ports; a 16-bit read of port 20h is the two byte reads of 20h and 21h.
TEST(Pic, TheMachinesPortsReachIt) {
  host::Machine m;
  m.Run([] {
    uint8_t before = InPort8(0x21);
    OutPort8(0x21, 0xB8);
    EXPECT_EQ(InPort8(0x21), 0xB8);
    EXPECT_EQ(HighByte(InPort16(0x20)), 0xB8);
    OutPort8(0x20, 0x0B);
    EXPECT_EQ(InPort8(0x20), 0x00);  // nothing in service while the program runs
    OutPort8(0x20, 0x0A);
    OutPort8(0x21, before);
    EXPECT_EQ(InPort8(0x21), before);
  });
}

}  // namespace
