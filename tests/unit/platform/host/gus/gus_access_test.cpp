// The program's card access on the emulated PC: detection, reset, card
// memory and the voice register sequences as the card sees them.
#include <gtest/gtest.h>

#include <vector>

#include "music/gus.h"
#include "platform/pc.h"
#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"

namespace {

// One port write as a test sees it. The width counts too: the same number written as a byte or as
// a word makes two different entries. An entry with a width of 0 stands for a read, which no write
// can equal.
struct PortWrite {
  uint16_t port;
  uint16_t value;
  int bits;
  bool operator==(const PortWrite&) const = default;
};

// Lets gtest print a failed comparison readably: a byte 4Ch written to 343h shows as "343<-4c/8".
// The width is put back to decimal, so that 16 does not come out as 10.
std::ostream& operator<<(std::ostream& os, const PortWrite& w) {
  return os << std::hex << w.port << "<-" << w.value << "/" << std::dec
            << w.bits;
}

// The card access keeps its ports in globals that outlast a machine, so each test begins by
// setting them back. The recorded writes are members of the fixture and so outlive the machine
// local to a test, whose trace callback or port device refers to them.
class GusAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's globals as a fresh start has them.
    GusBase = 0x200;
    // These ports are offsets 102h to 107h with no base added, so they do not agree with GusBase
    // 0x200, which would give 0x302 and so on. The difference shows whether a function takes its
    // ports from GusBase or from these cached values.
    VoiceSelectPort = 0x102;
    RegisterSelectPort = 0x103;
    DataLowPort = 0x104;
    DataHighPort = 0x105;
    DramDataPort = 0x107;
  }

  static host::MachineConfig Card(bool present, uint16_t base = 0x240) {
    host::MachineConfig config;
    config.gusPresent = present;
    config.gusBase = base;
    return config;
  }

  // Detects and resets the card of a machine, then records what follows,
  // counting the writes made while interrupts were enabled.
  void Prepare(host::Machine& machine) {
    // Detection comes first because it sets the ports that later calls use. The trace is installed
    // only after both calls, so their writes do not appear in the expected lists.
    machine.Run([] {
      GusDetect();
      GusReset();
    });
    machine.gus()->TraceWrites(
        [this, &machine](uint16_t port, uint16_t value, int bits) {
          writes.push_back({port, value, bits});
          // The interrupt flag is sampled at the moment of the write. Looking after the operation
          // would show only the state it leaves behind.
          if (machine.interruptsEnabled()) unmaskedWrites++;
        });
  }

  std::vector<PortWrite> writes;
  int unmaskedWrites = 0;
};

TEST_F(GusAccess, DetectionFindsTheFirstAndTheLastCandidateAndCachesItsPorts) {
  const struct {
    // Each port is the base plus a fixed offset: for 0x210, 0x210 + 0x102 = 0x312 selects the
    // voice and 0x210 + 0x107 = 0x317 is the memory data port.
    uint16_t base, voiceSelect, registerSelect, dataLow, dataHigh, dramData;
  } cases[] = {{0x210, 0x312, 0x313, 0x314, 0x315, 0x317},
               {0x270, 0x372, 0x373, 0x374, 0x375, 0x377}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    // The pass before left the ports of its own card in the globals; without this the second
    // search would not begin from the state of a fresh start.
    SetUp();
    host::Machine machine(Card(true, c.base));
    machine.Run([] { GusDetect(); });
    EXPECT_EQ(GusBase, c.base);
    EXPECT_EQ(VoiceSelectPort, c.voiceSelect);
    EXPECT_EQ(RegisterSelectPort, c.registerSelect);
    EXPECT_EQ(DataLowPort, c.dataLow);
    EXPECT_EQ(DataHighPort, c.dataHigh);
    EXPECT_EQ(DramDataPort, c.dramData);
  }
}

TEST_F(GusAccess, WithoutACardNothingIsDetectedAndThePortsStayBare) {
  host::Machine machine(Card(false));
  // Reset, start and stop are called although detection found nothing: they have to return and
  // leave all six globals as they were.
  machine.Run([] {
    GusDetect();
    GusReset();
    GusStartVoice(1, GusModeLoop, 0, 0, 100, 1024, 0xF000);
    GusStopAllVoices();
  });
  EXPECT_EQ(machine.gus(), nullptr);
  EXPECT_EQ(GusBase, 0x200);
  EXPECT_EQ(VoiceSelectPort, 0x102);
  EXPECT_EQ(RegisterSelectPort, 0x103);
  EXPECT_EQ(DataLowPort, 0x104);
  EXPECT_EQ(DataHighPort, 0x105);
  EXPECT_EQ(DramDataPort, 0x107);
}

TEST_F(GusAccess, ProbeAcceptsOnlyAWorkingCardAndKeepsGusBase) {
  host::Machine machine(Card(true, 0x240));
  // Both start as the opposite of what is expected, so a probe that never ran could not pass.
  bool atCard = false, atEmptyPort = true;
  machine.Run([&] {
    atEmptyPort = GusProbe(0x230);  // an empty bus reads 0xFF
    atCard = GusProbe(0x240);
  });
  EXPECT_FALSE(atEmptyPort);
  EXPECT_TRUE(atCard);
  EXPECT_EQ(GusBase, 0x200);
  machine.Run([&] {
    // A second value, different from both the default and the probed base, shows that the probe
    // puts back what the caller had rather than a constant 0x200.
    GusBase = 0x250;
    atCard = GusProbe(0x240);
  });
  EXPECT_TRUE(atCard);
  EXPECT_EQ(GusBase, 0x250);
}

// A card at 0x220 whose sample memory is one byte that ignores the address:
// address 0 reads back the 0x55 last written to 0x100.
class AddresslessCard : public host::IoDevice {
 public:
  bool Claims(uint16_t port) const override {
    return port == 0x220 || (port >= 0x320 && port <= 0x327);
  }
  // The probe writes 0xAA to address 0, then 0x55 to address 0x100, and selects address 0 again.
  // This cell then gives 0x55 where real memory would give 0xAA.
  uint8_t Read8(uint16_t port, uint64_t) override {
    return port == 0x327 ? cell_ : 0x00;
  }
  void Write8(uint16_t port, uint8_t value, uint64_t) override {
    if (port == 0x327) cell_ = value;
  }
  // The low 16 bits of the address arrive as a word write; dropping it is what makes every address
  // the same cell.
  void Write16(uint16_t, uint16_t, uint64_t) override {}

 private:
  uint8_t cell_ = 0;
};

TEST_F(GusAccess, ProbeRejectsACardThatIgnoresTheAddress) {
  // The machine has no card of its own, so only the device attached next answers at 0x220.
  host::Machine machine(Card(false));
  machine.AttachIoDevice(std::make_unique<AddresslessCard>());
  bool found = true;
  machine.Run([&] {
    found = GusProbe(0x220);
    GusDetect();
  });
  EXPECT_FALSE(found);
  EXPECT_EQ(GusBase, 0x200);
  EXPECT_EQ(VoiceSelectPort, 0x102);
}

// Records every write to the ports the card access can reach without a
// card: 0x200 and 0x300..0x307 from GusBase, 0x102..0x107 cached; a read of
// the status port 0x300 (the settling delay's) is logged as {0x300, 0, 0}.
class PortSpy : public host::IoDevice {
 public:
  // Keeps a reference, not a copy: the log has to outlive the machine that owns this device.
  explicit PortSpy(std::vector<PortWrite>& log) : log_(log) {}
  bool Claims(uint16_t port) const override {
    return port == 0x200 || (port >= 0x300 && port <= 0x307) ||
           (port >= 0x102 && port <= 0x107);
  }
  // Answers 0xFF everywhere, as an empty bus does, so detection finds no card here. Only reads of
  // 0x300 are logged; reads of data ports leave no entry, and the expected lists do not show them.
  uint8_t Read8(uint16_t port, uint64_t) override {
    if (port == 0x300) log_.push_back(StatusRead);
    return 0xFF;
  }
  static constexpr PortWrite StatusRead = {0x300, 0, 0};
  void Write8(uint16_t port, uint8_t value, uint64_t) override {
    log_.push_back({port, value, 8});
  }
  void Write16(uint16_t port, uint16_t value, uint64_t) override {
    log_.push_back({port, value, 16});
  }

 private:
  std::vector<PortWrite>& log_;
};

TEST_F(GusAccess, WithoutACardEachGroupAddressesItsOwnPorts) {
  host::Machine machine(Card(false));
  machine.AttachIoDevice(std::make_unique<PortSpy>(writes));
  machine.Run([] {
    GusDetect();
  });
  // Drops what the detection wrote while it tried its candidates.
  writes.clear();
  machine.Run([] {
    GusPoke(0x12345, 0x66);
    GusPokeBlock(0x12345, (const uint8_t*)"\x77", 1);
    GusSetVolume(3, 0x8000);
  });
  // The single poke goes through GusBase (0x303 to 0x307), the block poke and the volume through
  // the cached ports (0x102 to 0x107). Both pokes split 0x12345 into 0x2345 and 0x01, but the
  // single one writes the high part as a byte and the block one as a word.
  const std::vector<PortWrite> expected = {
      {0x303, 0x43, 8}, {0x304, 0x2345, 16}, {0x303, 0x44, 8},
      {0x305, 0x01, 8}, {0x307, 0x66, 8},
      {0x103, 0x43, 8}, {0x104, 0x2345, 16}, {0x103, 0x44, 8},
      {0x105, 0x0001, 16}, {0x107, 0x77, 8},
      {0x102, 3, 8}, {0x103, 0x09, 8}, {0x104, 0x8000, 16}};
  EXPECT_EQ(writes, expected);
}

// The card needs time after a reset write: the settling delay reads the
// status port seven times. The probe, the reset and a voice stop, from
// GusBase 0x200 (no card), with their delays in place.
TEST_F(GusAccess, ProbeResetAndStopSettleBetweenTheirWrites) {
  const std::vector<PortWrite> delay(7, PortSpy::StatusRead);
  auto join = [](std::initializer_list<std::vector<PortWrite>> parts) {
    std::vector<PortWrite> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The probe holds the card in reset for two delays before releasing it. The 0x55 goes to a
  // second address after the 0xAA, so that the final look at address 0 can tell real memory from a
  // cell or a bus that merely keeps the last value.
  const std::vector<PortWrite> probe = join({
      {{0x303, 0x4C, 8}, {0x305, 0, 8}}, delay, delay,
      {{0x303, 0x4C, 8}, {0x305, 1, 8},
       {0x303, 0x43, 8}, {0x304, 0, 16}, {0x303, 0x44, 8}, {0x305, 0, 8}, {0x307, 0xAA, 8},
       {0x303, 0x43, 8}, {0x304, 0x100, 16}, {0x303, 0x44, 8}, {0x305, 0, 8}, {0x307, 0x55, 8},
       {0x303, 0x43, 8}, {0x304, 0, 16}, {0x303, 0x44, 8}, {0x305, 0, 8}}});
  // Only the part of the reset that contains delays; the writes to the voices follow it. The 0xCD
  // in register 0Eh carries 13 in its low bits, the number of active voices less one.
  const std::vector<PortWrite> resetStart = join({
      {{0x200, 3, 8}, {0x303, 0x4C, 8}, {0x305, 1, 8}}, delay,
      {{0x303, 0x4C, 8}, {0x305, 0, 8}}, delay,
      {{0x303, 0x4C, 8}, {0x305, 1, 8}}, delay,
      {{0x303, 0x4C, 8}, {0x305, 7, 8}, {0x303, 0x0E, 8}, {0x305, 0xCD, 8}}, delay,
      {{0x200, 1, 8}}});
  // The spy's control register reads 0xFF: stopped, interrupt off, 0xDF.
  const std::vector<PortWrite> stop = join({
      {{0x102, 4, 8}, {0x102, 4, 8}, {0x103, 0x80, 8}, {0x103, 0x00, 8}, {0x105, 0xDF, 8}},
      delay,
      {{0x103, 0x00, 8}, {0x105, 0xDF, 8}, {0x102, 4, 8}, {0x103, 0x09, 8}, {0x104, 0, 16}}});

  host::Machine machine(Card(false));
  machine.AttachIoDevice(std::make_unique<PortSpy>(writes));
  machine.Run([] { GusProbe(0x200); });
  EXPECT_EQ(writes, probe);
  writes.clear();
  machine.Run([] { GusReset(); });
  // Has to stop the test when it fails: the range built from begin() below would otherwise run
  // past the end of a shorter log.
  ASSERT_GE(writes.size(), resetStart.size());
  EXPECT_EQ(std::vector<PortWrite>(writes.begin(), writes.begin() + resetStart.size()), resetStart);
  writes.clear();
  machine.Run([] { GusStopVoice(4); });
  // The control value is written twice with a delay between, and the volume goes to 0 only after
  // the voice has been stopped.
  EXPECT_EQ(writes, stop);
}

TEST_F(GusAccess, ResetWritesItsSequenceInOrder) {
  host::Machine machine(Card(true, 0x240));
  machine.Run([] { GusDetect(); });
  // Installed after detection, so the list starts with the reset itself. This trace carries writes
  // only, so the settling reads between them do not show.
  machine.gus()->TraceWrites([this](uint16_t port, uint16_t value, int bits) {
    writes.push_back({port, value, bits});
  });
  machine.Run([] { GusReset(); });
  std::vector<PortWrite> expected = {
      {0x240, 3, 8},
      {0x343, 0x4C, 8}, {0x345, 1, 8}, {0x343, 0x4C, 8}, {0x345, 0, 8},
      {0x343, 0x4C, 8}, {0x345, 1, 8}, {0x343, 0x4C, 8}, {0x345, 7, 8},
      {0x343, 0x0E, 8}, {0x345, 0xCD, 8},
      {0x240, 1, 8},
      {0x343, 0x4C, 8}, {0x345, 7, 8}};
  // Voices count from 1 here, and voice 0 gets no writes. Each voice takes 11 writes after the 14
  // above, 168 in all.
  for (uint16_t v = 1; v <= 14; v++) {
    const std::vector<PortWrite> voice = {
        {0x342, v, 8},
        {0x343, 0x00, 8}, {0x345, 2, 8},
        {0x343, 0x0D, 8}, {0x345, 2, 8},
        {0x343, 0x0A, 8}, {0x344, 0, 16},
        {0x343, 0x0B, 8}, {0x344, 0, 16},
        {0x343, 0x09, 8}, {0x344, 0, 16}};
    expected.insert(expected.end(), voice.begin(), voice.end());
  }
  EXPECT_EQ(writes, expected);
}

TEST_F(GusAccess, ResetLeavesFourteenSilentStoppedVoicesAndTheOutputOn) {
  host::Machine machine(Card(true, 0x240));
  machine.Run([] {
    GusDetect();
    // Leaves one voice running and loud, so that the checks below show the reset silencing it and
    // not just a card that was silent from the start.
    GusStartVoice(3, GusModeLoop, 0x1000, 0x1000, 0x2000, 1024, 0xF000);
    GusReset();
  });
  const host::Gus& card = *machine.gus();
  EXPECT_EQ(card.ActiveVoices(), 14);
  // The output rate of this card follows from the number of active voices; 14 voices give 44100
  // Hz.
  EXPECT_EQ(card.OutputRate(), 44100u);
  EXPECT_EQ(card.PeekReset(), 7);
  EXPECT_EQ(card.PeekMixControl(), 1);
  for (int v = 1; v <= 14; v++) {
    EXPECT_FALSE(card.PeekVoice(v).Running()) << v;
    EXPECT_EQ(card.PeekVoice(v).volume, 0) << v;
    EXPECT_EQ(card.PeekVoice(v).position, 0u) << v;
    EXPECT_EQ(card.PeekVoice(v).rampControl, 2) << v;
  }
}

TEST_F(GusAccess, CardMemoryBytesAndBlocks) {
  host::Machine machine(Card(true, 0x260));
  std::vector<uint8_t> block(4096);
  // Neighbouring bytes differ by 7, so a block stored one address off would show: block[0] is 1,
  // block[1] is 8 and block[4095] is 250.
  for (size_t i = 0; i < block.size(); i++) block[i] = (uint8_t)(i * 7 + 1);
  uint8_t peeked = 0;
  machine.Run([&] {
    GusDetect();
    GusReset();
    GusPoke(0xABCDE, 0x5A);
    peeked = GusPeek(0xABCDE);
    // Starts on the last address of a 64 KiB stretch, so the second byte already needs a carry out
    // of the low 16 bits.
    GusPokeBlock(0x3FFFF, block.data(), (uint16_t)block.size());
  });
  const host::Gus& card = *machine.gus();
  EXPECT_EQ(peeked, 0x5A);
  EXPECT_EQ(card.PeekMemory(0xABCDE), 0x5A);
  EXPECT_EQ(card.PeekMemory(0x3FFFF), block[0]);
  EXPECT_EQ(card.PeekMemory(0x40000), block[1]);  // carried into bit 16
  EXPECT_EQ(card.PeekMemory(0x3FFFF + 4095), block[4095]);
  // The byte just below the block stays untouched.
  EXPECT_EQ(card.PeekMemory(0x3FFFE), 0);
}

// Through the machine's ports, a write reaches the card at each of its ports
// (base, base + 100h, base + 102h..107h) and at no other.
TEST_F(GusAccess, EveryPortOfTheCardAndNoOtherReachesIt) {
  host::Machine machine(Card(true, 0x240));
  std::vector<uint16_t> reached;
  machine.gus()->TraceWrites([&](uint16_t port, uint16_t, int) { reached.push_back(port); });
  machine.Run([] {
    // Runs past both ends of the card's ports and through the gap between them; since it counts
    // upwards, the expected list is in ascending order.
    for (uint16_t port = 0x230; port <= 0x350; port++) OutPort8(port, 0);
  });
  const std::vector<uint16_t> expected = {0x240, 0x340, 0x342, 0x343, 0x344, 0x345, 0x346, 0x347};
  EXPECT_EQ(reached, expected);
}

// The timer's interrupt during an upload is taken at the very access that
// reaches its edge: the PIT at a period of 1000 ticks, each port access a
// tick, the handler (which only acknowledges) entered 1000 ticks after the
// one before, every time, and as often as the upload's time holds periods.
std::vector<uint64_t> g_ticksTaken;
// The interrupt handler takes no arguments, so it reaches the machine through this pointer, which
// has to be set before the handler is installed.
host::Machine* g_timedMachine = nullptr;
void TimedTickHandler() {
  g_ticksTaken.push_back(g_timedMachine->Now());
  // End of interrupt to the interrupt controller; without it no further timer interrupt would be
  // delivered.
  OutPort8(0x20, 0x20);
}

TEST_F(GusAccess, TheTimerIsTakenAtItsTickDuringAnUpload) {
  host::Machine machine(Card(true, 0x240));
  g_timedMachine = &machine;
  g_ticksTaken.clear();
  std::vector<uint8_t> block(8000, 0x33);
  uint64_t start = 0, end = 0;
  machine.Run([&] {
    GusDetect();
    GusReset();
    Registers r = ClearRegisters();
    const FarPointer at = HandlerAddress(TimedTickHandler);
    // Function 25h sets an interrupt vector, here 08h, the timer's, to DS:DX. The previous handler
    // is not called on.
    r.ax = 0x2508;
    r.ds = at.segment;
    r.dx = at.offset;
    CallInterrupt(0x21, r);
    // Interrupts stay off until both halves of the count are in: 1000 is 0x3E8, sent as 0xE8 and
    // then 0x03.
    ClearInterruptFlag();
    OutPort8(0x43, 0x34);  // counter 0, both bytes, mode 2
    OutPort8(0x40, 1000 & 0xFF);
    OutPort8(0x40, 1000 >> 8);
    SetInterruptFlag();
    start = machine.Now();
    // Each byte takes five port writes, so 8000 bytes last at least 40000 ticks, enough for some
    // forty interrupts.
    GusPokeBlock(0x1000, block.data(), (uint16_t)block.size());
    end = machine.Now();
  });
  ASSERT_GE(g_ticksTaken.size(), 2u);
  // One either way, because the upload need not begin or end on a timer edge.
  EXPECT_NEAR(double(g_ticksTaken.size()), double(end - start) / 1000.0, 1.0);
  for (size_t i = 1; i < g_ticksTaken.size(); i++)
    ASSERT_EQ(g_ticksTaken[i] - g_ticksTaken[i - 1], 1000u) << "interrupt " << i;
  // The last byte of the block still lands in its place although interrupts broke into the upload.
  EXPECT_EQ(machine.gus()->PeekMemory(0x1000 + 7999), 0x33);
}

TEST_F(GusAccess, PokeBlockSetsTheAddressForEveryByte) {
  host::Machine machine(Card(true, 0x240));
  Prepare(machine);
  const uint8_t bytes[2] = {0x11, 0x22};
  // The two bytes straddle a 64 KiB boundary: 0x2FFFF goes out as 0xFFFF and 2, then 0x30000 as 0
  // and 3. Both halves of the address are sent again for the second byte.
  machine.Run([&] { GusPokeBlock(0x2FFFF, bytes, 2); });
  const std::vector<PortWrite> expected = {
      {0x343, 0x43, 8}, {0x344, 0xFFFF, 16}, {0x343, 0x44, 8},
      {0x345, 0x0002, 16}, {0x347, 0x11, 8},
      {0x343, 0x43, 8}, {0x344, 0x0000, 16}, {0x343, 0x44, 8},
      {0x345, 0x0003, 16}, {0x347, 0x22, 8}};
  EXPECT_EQ(writes, expected);
}

TEST_F(GusAccess, StartVoiceWritesEveryRegisterInOrder) {
  host::Machine machine(Card(true, 0x240));
  Prepare(machine);
  machine.Run([] {
    // The extra low bit in the mode is the stop bit; the last write expected below is 0x08, so it
    // does not reach the card.
    GusStartVoice(5, GusModeLoop | 0x01, 0x12345, 0x12000, 0x13000, 194,
                  0xE800);
  });
  // The voice is stopped first and given its mode last, so it never runs with half its registers
  // set. An address is split into its value shifted right by 7 and the low 16 bits of its value
  // shifted left by 9: 0x12345 gives 0x0246 and 0x8A00, and 0x12000 gives 0x0240 and 0.
  const std::vector<PortWrite> expected = {
      {0x342, 5, 8},
      {0x343, 0x00, 8}, {0x345, 0x02, 8},
      {0x343, 0x09, 8}, {0x344, 0xE800, 16},
      {0x343, 0x01, 8}, {0x344, 194, 16},
      {0x343, 0x0A, 8}, {0x344, 0x0246, 16},
      {0x343, 0x0B, 8}, {0x344, 0x8A00, 16},
      {0x343, 0x02, 8}, {0x344, 0x0240, 16},
      {0x343, 0x03, 8}, {0x344, 0x0000, 16},
      {0x343, 0x04, 8}, {0x344, 0x0260, 16},
      {0x343, 0x05, 8}, {0x344, 0x0000, 16},
      {0x343, 0x00, 8}, {0x345, 0x08, 8}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(unmaskedWrites, 0);
  EXPECT_TRUE(machine.interruptsEnabled());
  const host::GusVoice& voice = machine.gus()->PeekVoice(5);
  EXPECT_TRUE(voice.Running());
  EXPECT_EQ(voice.position, 0x02468A00u);  // 0x12345 in 20.9
  EXPECT_EQ(voice.frequency, 194);
  EXPECT_EQ(voice.volume, 0xE800);
}

TEST_F(GusAccess, VoiceAddressesKeepTwentyBits) {
  host::Machine machine(Card(true, 0x240));
  Prepare(machine);
  // Bits 20 and 21 are set on top of 0x12345 and have to be dropped.
  machine.Run([] { GusSetPosition(2, 0x312345); });
  EXPECT_EQ(machine.gus()->PeekVoice(2).position >> 9, 0x12345u);
  // Guards the indexing below, which goes up to entry 5.
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(writes[0], (PortWrite{0x342, 2, 8}));
  EXPECT_EQ(writes[1], (PortWrite{0x342, 2, 8}));
  EXPECT_EQ(writes[3], (PortWrite{0x344, 0x0246, 16}));
  EXPECT_EQ(writes[5], (PortWrite{0x344, 0x8A00, 16}));
}

TEST_F(GusAccess, StopVoiceKeepsLoopAndWidthBitsAndSilences) {
  host::Machine machine(Card(true, 0x240));
  Prepare(machine);
  machine.Run([this] {
    // Loop, 16-bit data and the wave-table interrupt on.
    GusStartVoice(4, 0x08 | 0x04 | 0x20, 0, 0, 0x100, 1024, 0xF000);
    // Drops the writes of the start, so the list holds the stop alone. The count of unmasked
    // writes is not cleared and therefore covers both.
    writes.clear();
    GusStopVoice(4);
  });
  const host::GusVoice& voice = machine.gus()->PeekVoice(4);
  // The start left 0x2C in the control register. Stopping reads it back through register 80h, sets
  // the two stop bits and clears the interrupt bit 0x20, which gives 0x0F.
  EXPECT_EQ(voice.control, 0x08 | 0x04 | 0x03);
  EXPECT_EQ(voice.volume, 0);
  const std::vector<PortWrite> expected = {
      {0x342, 4, 8}, {0x342, 4, 8}, {0x343, 0x80, 8},
      {0x343, 0x00, 8}, {0x345, 0x0F, 8},
      {0x343, 0x00, 8}, {0x345, 0x0F, 8},
      {0x342, 4, 8}, {0x343, 0x09, 8}, {0x344, 0x0000, 16}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(unmaskedWrites, 0);
}

TEST_F(GusAccess, SingleRegisterVoiceOperations) {
  host::Machine machine(Card(true, 0x240));
  Prepare(machine);
  machine.Run([] {
    GusSetFrequency(6, 0x1234);
    GusSetPan(6, 13);
    GusSetVolume(6, 0xC000);
  });
  // Frequency and volume are words and go to 0x344; pan is a byte and goes to 0x345. Each
  // operation selects its voice again and does not rely on the one before.
  const std::vector<PortWrite> expected = {
      {0x342, 6, 8}, {0x343, 0x01, 8}, {0x344, 0x1234, 16},
      {0x342, 6, 8}, {0x343, 0x0C, 8}, {0x345, 13, 8},
      {0x342, 6, 8}, {0x343, 0x09, 8}, {0x344, 0xC000, 16}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(unmaskedWrites, 0);
}

// The timer handler programs voices too: each operation keeps interrupts
// off while it selects and writes, and turns them on again after.
TEST_F(GusAccess, VoiceOperationsMaskInterruptsAndUnmaskThemAfter) {
  const struct {
    const char* name;
    void (*operation)();
  } cases[] = {
      {"frequency", [] { GusSetFrequency(3, 0x0400); }},
      {"pan", [] { GusSetPan(3, 5); }},
      {"volume", [] { GusSetVolume(3, 0x8000); }},
      {"position", [] { GusSetPosition(3, 0x1000); }},
      {"stop", [] { GusStopVoice(3); }},
      {"start", [] { GusStartVoice(3, GusModeOneShot, 0x1000, 0x1000, 0x2000, 0x0400, 0x8000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    writes.clear();
    unmaskedWrites = 0;
    host::Machine machine(Card(true, 0x240));
    Prepare(machine);
    bool enabledAfter = false;
    machine.Run([&] {
      // Interrupts have to be on beforehand; otherwise the count of unmasked writes would be 0
      // whatever the operation did.
      SetInterruptFlag();
      c.operation();
      enabledAfter = machine.interruptsEnabled();
    });
    // An operation that wrote nothing would pass the next check without proving anything.
    EXPECT_FALSE(writes.empty());
    EXPECT_EQ(unmaskedWrites, 0);
    EXPECT_TRUE(enabledAfter);
  }
}

TEST_F(GusAccess, StopAllVoicesStopsOneToFourteenInOrder) {
  host::Machine machine(Card(true, 0x240));
  Prepare(machine);
  machine.Run([] {
    for (uint8_t v = 1; v <= 14; v++) {
      GusStartVoice(v, GusModeLoop, 0, 0, 0x100, 1024, 0xF000);
    }
    GusStopAllVoices();
  });
  std::vector<uint16_t> selected;
  for (const PortWrite& w : writes) {
    // Stopping a voice selects it three times, so repeated selections of the same voice count as
    // one.
    if (w.port == 0x342 && (selected.empty() || selected.back() != w.value))
      selected.push_back(w.value);
  }
  std::vector<uint16_t> expected;
  // The first pass is the starts, the second the stops: 28 selections in all.
  for (int pass = 0; pass < 2; pass++)
    for (uint16_t v = 1; v <= 14; v++) expected.push_back(v);
  EXPECT_EQ(selected, expected);
  for (int v = 1; v <= 14; v++) {
    EXPECT_FALSE(machine.gus()->PeekVoice(v).Running()) << v;
    EXPECT_EQ(machine.gus()->PeekVoice(v).volume, 0) << v;
  }
}

// The whole road: the program uploads and starts a note, time passes while
// it waits for retraces, and the machine's audio output carries the note.
TEST_F(GusAccess, APlayingVoiceReachesTheMachinesAudioOutput) {
  host::MachineConfig config = Card(true, 0x240);
  // Declared before the machine, because the audio callback refers to it for as long as the
  // machine lives.
  std::vector<int16_t> audio;
  uint32_t rate = 0;
  config.audioOut = [&](const int16_t* frames, size_t count, uint32_t r) {
    // A frame is a pair of samples, left and right, so count frames hold 2 * count values.
    audio.insert(audio.end(), frames, frames + 2 * count);
    rate = r;
  };
  host::Machine machine(config);
  uint64_t startedAt = 0;
  machine.Run([&] {
    GusDetect();
    GusReset();
    uint8_t square[64];
    // Samples are signed bytes: 0x40 is +64 and 0xC0 is -64.
    for (int i = 0; i < 64; i++) square[i] = i < 32 ? 0x40 : 0xC0;
    GusPokeBlock(0x1000, square, 64);
    startedAt = machine.Now();
    // A frequency of 1024 moves one sample per output frame, so the 64-byte loop sounds at about
    // 689 Hz.
    GusStartVoice(1, GusModeLoop, 0x1000, 0x1000, 0x1040, 1024, 0xF000);
    for (int frame = 0; frame < 40; frame++) {  // over half a second
      // Bit 3 of port 3DAh is set during vertical retrace. Waiting first for a running retrace to
      // end and then for the next to begin makes each pass last one whole frame.
      while (InPort8(0x3DA) & 0x08) {
      }
      while (!(InPort8(0x3DA) & 0x08)) {
      }
    }
  });
  EXPECT_EQ(rate, 44100u);
  // Converts the machine's clock from PIT ticks to output frames; the audio delivered has to keep
  // up with it to within one frame.
  const uint64_t endFrame = machine.Now() * 44100 / host::kPitHz;
  EXPECT_NEAR(double(audio.size() / 2), double(endFrame), 1.0);
  const size_t startFrame = startedAt * 44100 / host::kPitHz;
  ASSERT_GT(audio.size() / 2, startFrame + 22050);  // half a second
  // Everything before the note is silence. Even indexes are the left channel.
  for (size_t i = 0; i < startFrame; i++) ASSERT_EQ(audio[2 * i], 0) << i;
  int peak = 0;
  for (size_t i = startFrame; i < audio.size() / 2; i++)
    peak = std::max(peak, int(audio[2 * i]));
  // The sample 64 scaled to 16 bits is 16384; half of that for the volume is 8192, and times 0.730
  // for the pan about 5980.
  EXPECT_NEAR(peak, 0x40 * 256 * 0.5 * 0.730, 50);  // F000h: half, centre pan
}

}  // namespace
