// A card nobody listens to does not mix, yet the program reads from it what
// it would read from a card that is heard: the same session run both ways
// gives the same values at every read.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/host/gus/gus.h"
#include "platform/host/io_device.h"
#include "platform/host/machine.h"
#include "browser/status_bar.h"
#include "shell/program.h"
#include "music/gus.h"
#include "platform/pc.h"
#include "support/session.h"

namespace {

// The card, with every value read from it written down: the program's
// reads through the ports, and the front end's look at every voice (as a
// read of its registers would find them) at each observation.
class ReadRecorder : public host::IoDevice {
 public:
  ReadRecorder(host::Gus::AudioSink sink, std::vector<uint64_t>& log)
      : card_(0x240, std::move(sink)), log_(log) {}
  bool Claims(uint16_t port) const override { return card_.Claims(port); }
  uint8_t Read8(uint16_t port, uint64_t now) override {
    const uint8_t value = card_.Read8(port, now);
    log_.push_back((uint64_t)port << 32 | value);
    return value;
  }
  void Write8(uint16_t port, uint8_t value, uint64_t now) override { card_.Write8(port, value, now); }
  void Write16(uint16_t port, uint16_t value, uint64_t now) override { card_.Write16(port, value, now); }
  void AdvanceTo(uint64_t now) override { card_.AdvanceTo(now); }
  void LookAtVoices(uint64_t now) {
    card_.AdvanceTo(now);
    for (int v = 0; v < host::Gus::kVoiceCount; v++) {
      const host::GusVoice& voice = card_.PeekVoice(v);
      log_.push_back(voice.position);
      log_.push_back((uint64_t)voice.control << 16 | voice.volume);
      log_.push_back((uint64_t)voice.rampControl << 24 | voice.rampRate << 16 | voice.rampStart << 8 |
                     voice.rampEnd);
    }
  }

 private:
  host::Gus card_;
  std::vector<uint64_t>& log_;
};

struct Session {
  std::vector<uint64_t> reads;
  size_t loudFrames = 0;
};

// Twelve virtual seconds of the magazine with its music: the intro, the
// menu, an article turned through, the menu again.
Session RunSession(bool listening) {
  Session session;
  host::MachineConfig config = finale_test::IssueConfig(false);
  config.consoleOut = [](const std::string&) {};
  host::Machine machine(std::move(config));
  host::Gus::AudioSink sink;
  if (listening) {
    sink = [&session](const int16_t* frames, size_t count, uint32_t) {
      for (size_t i = 0; i < 2 * count; i++) session.loudFrames += frames[i] != 0;
    };
  }
  auto card = std::make_unique<ReadRecorder>(sink, session.reads);
  ReadRecorder* recorder = card.get();
  machine.AttachIoDevice(std::move(card));
  finale_test::Driver driver(machine);
  using finale_test::Milliseconds;
  driver.KeyAt(Milliseconds(4000), finale_test::KeyEnter);
  driver.KeyAt(Milliseconds(6000), finale_test::KeyRight);
  driver.KeyAt(Milliseconds(7500), finale_test::KeyRight);
  driver.KeyAt(Milliseconds(9000), finale_test::KeyEscape);
  driver.Observe(Milliseconds(7), [&] {
    recorder->LookAtVoices(machine.Now());
    if (machine.Now() >= Milliseconds(12000)) machine.Stop(0);
  });
  // The program's state as it is at its start (the card not yet found).
  GusBase = 0x200;
  ColourScheme = 0;
  BackBuffer = 0;
  machine.Run([&] {
    driver.Start();
    MagazineMain();
  });
  return session;
}

TEST(GusListener, WithoutAListenerTheProgramReadsWhatItWouldHaveRead) {
  const Session heard = RunSession(true);
  const Session unheard = RunSession(false);
  EXPECT_GT(heard.loudFrames, 100000u);  // the music played
  EXPECT_EQ(unheard.loudFrames, 0u);
  ASSERT_EQ(heard.reads.size(), unheard.reads.size());
  for (size_t i = 0; i < heard.reads.size(); i++) {
    ASSERT_EQ(heard.reads[i], unheard.reads[i]) << "read " << i;
  }
}

}  // namespace
