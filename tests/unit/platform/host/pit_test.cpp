// Reading channel 0 of the 8254 timer back, as its datasheet describes the
// control word (port 43h: bits 7-6 the counter, 5-4 the access, 3-1 the
// mode) and the count in mode 2, the rate generator: loaded with N it reads
// N, N-1, ... 1 at the 1 193 182 Hz input, then N again.
#include "platform/host/pit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint16_t Counter0 = 0x40;
const uint16_t Control = 0x43;

struct ReadCase {
  const char* name;
  std::vector<uint8_t> earlier;  // a two-byte count loaded before (control 34h)
  uint8_t control;               // channel 0, mode 2, the access under test
  std::vector<uint8_t> count;    // the bytes written to port 40h at time 0
  uint64_t at;                   // input clocks later
  std::vector<uint8_t> expected;  // what port 40h then reads, in order
};

TEST(PitReadBack, EachAccessModeReadsTheCountItsBytes) {
  const ReadCase cases[] = {
      // Low then high byte: 1000 loaded, 999 one clock later (03E7h).
      {"low then high", {}, 0x34, {0xE8, 0x03}, 1, {0xE7, 0x03}},
      // ... and back to 1000 after a whole period, 1000 clocks.
      {"a whole period later", {}, 0x34, {0xE8, 0x03}, 1000, {0xE8, 0x03}},
      // Low byte only: 100 loaded, 70 read 30 clocks later, every read the low byte.
      {"low byte only", {}, 0x14, {100}, 30, {70, 70}},
      // High byte only: 0200h loaded, 01FFh one clock later, every read its high byte.
      {"high byte only", {}, 0x24, {0x02}, 1, {0x01, 0x01}},
      // The high byte alone loads a low byte of 0, whatever low byte came before.
      {"high byte only after a two-byte count", {0x34, 0x12}, 0x24, {0x02}, 1, {0x01, 0x01}},
  };
  for (const ReadCase& c : cases) {
    host::Pit pit;
    if (!c.earlier.empty()) {
      pit.Write8(Control, 0x34, 0);
      for (uint8_t byte : c.earlier) pit.Write8(Counter0, byte, 0);
    }
    pit.Write8(Control, c.control, 0);
    for (uint8_t byte : c.count) pit.Write8(Counter0, byte, 0);
    std::vector<uint8_t> read;
    for (size_t i = 0; i < c.expected.size(); ++i) read.push_back(pit.Read8(Counter0, c.at));
    EXPECT_EQ(read, c.expected) << c.name;
  }
}

TEST(PitReadBack, TheLatchCommandHoldsTheCountUntilBothBytesAreRead) {
  host::Pit pit;
  pit.Write8(Control, 0x34, 0);
  pit.Write8(Counter0, 0xE8, 0);
  pit.Write8(Counter0, 0x03, 0);
  pit.Write8(Control, 0x00, 1);  // counter latch: 999 held
  EXPECT_EQ(pit.Read8(Counter0, 500), 0xE7);
  EXPECT_EQ(pit.Read8(Counter0, 600), 0x03);
  // Both bytes read: the count runs on again (1000 - 700 = 300 = 012Ch).
  EXPECT_EQ(pit.Read8(Counter0, 700), 0x2C);
  EXPECT_EQ(pit.Read8(Counter0, 700), 0x01);
}

TEST(PitReadBack, ControlWordsOfTheOtherCountersLeaveCounterZeroAlone) {
  // Bits 7-6: 01 counter 1, 10 counter 2, 11 the read-back command.
  for (uint8_t other : {0x74, 0xB4, 0xD2}) {
    host::Pit pit;
    pit.Write8(Control, 0x34, 0);
    pit.Write8(Counter0, 0xE8, 0);
    pit.Write8(Counter0, 0x03, 0);
    pit.Write8(Control, other, 0);
    EXPECT_TRUE(pit.counting()) << int(other);
    EXPECT_EQ(pit.mode(), 2) << int(other);
    EXPECT_EQ(pit.Read8(Counter0, 1), 0xE7) << int(other);
    EXPECT_EQ(pit.Read8(Counter0, 1), 0x03) << int(other);
  }
}

TEST(PitReadBack, ModeBitsSixAndSevenAreModesTwoAndThree) {
  // Control word bits 3-1, channel 0 and low-then-high access; the datasheet
  // leaves bit 3 out of modes 2 and 3 (X10, X11).
  const uint8_t expected[8] = {0, 1, 2, 3, 4, 5, 2, 3};
  for (uint8_t bits = 0; bits < 8; ++bits) {
    host::Pit pit;
    pit.Write8(Control, static_cast<uint8_t>(0x30 | bits << 1), 0);
    EXPECT_EQ(pit.mode(), expected[bits]) << "mode bits " << int(bits);
  }
}

}  // namespace
