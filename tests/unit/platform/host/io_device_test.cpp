// The slot for a device beside the machine's own (the sound card).
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/io_device.h"
#include "platform/host/machine.h"
#include "platform/pc.h"

namespace {

// Stands in for a card and keeps what the machine passes to it. A read answers with the low byte
// of the port number, so 0x345 gives 0x45 and the test can tell that the port arrived unchanged.
struct FakeCard : host::IoDevice {
  std::vector<uint64_t> advances;
  std::vector<std::pair<uint16_t, uint16_t>> writes16;
  uint64_t lastWriteTime = 0;
  bool Claims(uint16_t port) const override { return port >= 0x340 && port <= 0x347; }
  uint8_t Read8(uint16_t port, uint64_t) override { return static_cast<uint8_t>(port); }
  void Write8(uint16_t, uint8_t, uint64_t now) override { lastWriteTime = now; }
  void Write16(uint16_t port, uint16_t value, uint64_t) override { writes16.push_back({port, value}); }
  void AdvanceTo(uint64_t now) override { advances.push_back(now); }
};

TEST(IoDevice, ClaimedPortsReachTheDeviceWithTheTime) {
  host::MachineConfig config;
  config.gusPresent = false;
  host::Machine m(config);
  auto card = std::make_unique<FakeCard>();
  // The machine takes ownership below, so the plain pointer is fetched first; it is used only
  // while m lives.
  FakeCard* fake = card.get();
  m.AttachIoDevice(std::move(card));
  uint8_t claimed = 0, floating = 0;
  uint64_t written = 0;
  m.Run([&] {
    claimed = InPort8(0x345);
    floating = InPort8(0x245);
    OutPort16(0x344, 0x1234);
    // Read just before the 8-bit write, this is the earliest time that write may carry.
    written = m.Now();
    OutPort8(0x343, 1);
    for (int frame = 0; frame < 10; ++frame) {
      // Bit 3 of port 0x3DA is set during vertical retrace. Waiting for it to rise and then fall
      // passes one retrace a round, ten in all; with the advance at the end that makes the 11
      // expected below.
      while (!(InPort8(0x3DA) & 8)) {
      }
      while (InPort8(0x3DA) & 8) {
      }
    }
  });
  EXPECT_EQ(claimed, 0x45);
  EXPECT_EQ(floating, 0xFF);
  ASSERT_EQ(fake->writes16.size(), 1u);
  EXPECT_EQ(fake->writes16[0].second, 0x1234);
  EXPECT_GE(fake->lastWriteTime, written);
  // Brought up to date at every retrace and once more when the run ends.
  EXPECT_GE(fake->advances.size(), 11u);
  EXPECT_EQ(fake->advances.back(), m.Now());
  // Time handed to the device may stand still between calls but must not go back.
  for (size_t i = 1; i < fake->advances.size(); ++i) EXPECT_LE(fake->advances[i - 1], fake->advances[i]);
}

TEST(IoDevice, TheMachineBuildsTheUltraSoundWhenConfigured) {
  host::Machine with;
  EXPECT_NE(with.gus(), nullptr);
  host::MachineConfig config;
  config.gusPresent = false;
  host::Machine without(config);
  EXPECT_EQ(without.gus(), nullptr);
  uint8_t value = 0;
  without.Run([&] { value = InPort8(0x346); });
  EXPECT_EQ(value, 0xFF);
}

}  // namespace
