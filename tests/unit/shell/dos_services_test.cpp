// The console echo is the host's view of the console: line feeds become line
// ends, carriage returns move only the cursor of the text screen.
//
// DOS services: files, error status, memory blocks, console, vectors, and
// the run-time error report.
#include "shell/dos_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/primitives.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/program.h"
#include "support/program_fixture.h"

namespace {

using program_test::File;

// Byte i holds i * 3 + 1 cut to eight bits, so a byte tells which offset it was read from until
// the pattern repeats after 256 bytes: offset 3 gives 10, and offset 500 gives 1501, stored as
// 221.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
  return data;
}

TEST(DosFiles, OpenSizeSeekReadClose) {
  host::MachineConfig config;
  config.files.push_back(File("DATA.002", Counting(1000)));
  host::Machine machine(config);
  uint32_t size = 0;
  uint8_t first[4] = {}, later[4] = {};
  bool ok[6] = {};
  // The 99 makes sure that the 0 expected at the end was really stored by IoResult.
  uint16_t status = 99;
  machine.Run([&] {
    DosFile file;
    ok[0] = OpenFile(file, "data.002");  // names match without regard to case
    ok[1] = ReadFile(file, NearAddress(first, 4), 4);
    ok[2] = FileSize(file, size);
    ok[3] = ReadFile(file, NearAddress(later, 4), 4);  // the size query kept the position
    ok[4] = SeekFile(file, 500);
    uint8_t byte = 0;
    ReadFile(file, NearAddress(&byte, 1), 1);
    // Only later[0] is replaced, by the byte from offset 500. later[1] still holds offset 5, the
    // second byte of the second read, which is 16 only if that read began at offset 4.
    later[0] = byte;
    ok[5] = CloseFile(file);
    status = IoResult();
  });
  for (bool b : ok) EXPECT_TRUE(b);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[3], 10);
  EXPECT_EQ(later[1], static_cast<uint8_t>(5 * 3 + 1));
  EXPECT_EQ(later[0], static_cast<uint8_t>(500 * 3 + 1));
  EXPECT_EQ(status, 0);
}

TEST(DosFiles, ShortReadIsError100OnlyWithoutACountPlace) {
  host::MachineConfig config;
  config.files.push_back(File("SHORT.BIN", Counting(10)));
  host::Machine machine(config);
  // withPlace starts at a value no check expects, so its 0 has to come from the second read's
  // status.
  uint16_t withoutPlace = 0, afterRead = 0, withPlace = 77, actual = 0;
  machine.Run([&] {
    uint16_t buffer = AllocateBlock(64, StopPlace(UnitShell, 0));
    DosFile file;
    OpenFile(file, "SHORT.BIN");
    EXPECT_FALSE(ReadFile(file, MakeFarPointer(buffer, 0), 16));
    withoutPlace = IoResult();
    afterRead = IoResult();  // reading the status cleared it
    // The first read used up the ten bytes, so the second has to start from the beginning again to
    // count ten.
    SeekFile(file, 0);
    EXPECT_TRUE(ReadFile(file, MakeFarPointer(buffer, 0), 16, actual));
    withPlace = IoResult();
    CloseFile(file);
  });
  EXPECT_EQ(withoutPlace, 100);
  EXPECT_EQ(afterRead, 0);
  EXPECT_EQ(withPlace, 0);
  EXPECT_EQ(actual, 10);
}

TEST(DosFiles, ReadOnlyFilesOpenAndMissingFilesGiveError2) {
  host::MachineConfig config;
  config.files.push_back(File("LOCKED.DAT", Counting(8), /*readOnly=*/true));
  host::Machine machine(config);
  // Both variables start away from their expected results, so an assignment that never ran would
  // fail the test.
  uint16_t locked = 99, missing = 0;
  machine.Run([&] {
    DosFile file;
    OpenFile(file, "LOCKED.DAT");
    locked = IoResult();
    CloseFile(file);
    OpenFile(file, "NOWHERE.DAT");
    missing = IoResult();
  });
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(missing, 2);
}

TEST(DosMemory, BlocksAreParagraphAlignedAndTheLastFailureIsError203) {
  std::string console;
  host::Machine machine(program_test::ConfigWithConsole(&console));
  uint32_t largestBefore = 0, largestAfter = 0, largestFreed = 0;
  int exitCode = machine.Run([&] {
    largestBefore = LargestFreeBlock();
    uint16_t a = AllocateBlock(40000, StopPlace(UnitShell, 6));
    uint16_t b = AllocateBlock(32000, StopPlace(UnitShell, 6));
    // 40000 bytes = 2500 paragraphs; DOS keeps one paragraph of its own
    // before each block.
    EXPECT_EQ(b - a, 2501);
    // Both blocks come out of the one largest free block: 2500 + 2000 paragraphs and two of DOS's
    // own make 4502, or 72032 bytes.
    largestAfter = LargestFreeBlock();
    // b lies between a and the free rest, so releasing it joins its 32016 bytes to that rest, and
    // only a with its extra paragraph stays missing.
    ReleaseBlock(b, 32000);
    largestFreed = LargestFreeBlock();
    // The loop has no exit of its own: the allocation that fails ends the program, and Run then
    // returns 203. The place passed here is the address in the report.
    for (;;) AllocateBlock(60000, StopPlace(UnitShell, 6));
  });
  EXPECT_EQ(largestBefore - largestAfter, 72000u + 2 * 16);
  EXPECT_EQ(largestFreed, largestBefore - 40000u - 16);
  EXPECT_EQ(exitCode, 203);
  EXPECT_EQ(console, "Runtime error 203 at 0001:0006.\n");
}

TEST(DosConsole, LengthPrefixedStringsAndLineEnds) {
  std::string console;
  host::Machine machine(program_test::ConfigWithConsole(&console));
  machine.Run([] {
    // The count of 5 ends the output, so the X behind it must not reach the console.
    const uint8_t text[] = {5, 'H', 'e', 'l', 'l', 'o', 'X'};
    const uint8_t empty[] = {0};
    WriteString(text);
    WriteString(empty);
    WriteLineEnd();
    EXPECT_EQ(IoResult(), 0);
  });
  EXPECT_EQ(console, "Hello\n");
}

TEST(DosKeyboard, FlushDropsEveryWaitingKey) {
  host::Machine machine;
  machine.PressKey(0x1E, 'a');
  machine.PressKey(0x1C, 13);
  bool waiting = true;
  machine.Run([&] {
    FlushKeyboard();
    Registers regs = ClearRegisters();
    // Function 01h of int 16h only looks at the key buffer: it sets the zero flag when no key
    // waits and removes nothing.
    regs.ax = 0x0100;
    CallInterrupt(0x16, regs);
    waiting = (regs.flags & ZeroFlag) == 0;
  });
  EXPECT_FALSE(waiting);
}

// Only the address of this function is used; the test never raises interrupt 99h.
void TestHandler() {}

TEST(DosVectors, SetVectorIsReadBackAndRestorable) {
  host::Machine machine;
  machine.Run([] {
    FarPointer before = GetInterruptVector(0x99);
    FarPointer mine = HandlerAddress(TestHandler);
    SetInterruptVector(0x99, mine);
    FarPointer now = GetInterruptVector(0x99);
    EXPECT_EQ(now.segment, mine.segment);
    EXPECT_EQ(now.offset, mine.offset);
    SetInterruptVector(0x99, before);
    now = GetInterruptVector(0x99);
    EXPECT_EQ(now.segment, before.segment);
    EXPECT_EQ(now.offset, before.offset);
  });
}

TEST(DosErrorReport, ExactTextExitCodeAndTextModeBack) {
  struct Case {
    uint16_t number;
    FarPointer where;
    const char* report;
  };
  // The number is printed as three decimal digits and the place as two groups of four hex digits.
  // The last case passes a plain far pointer to show that both halves are printed in full.
  const Case cases[] = {
      {2, StopPlace(UnitArticleFile, 2), "Runtime error 002 at 0002:0002.\n"},
      {100, StopPlace(UnitModuleLoader, 0x1C), "Runtime error 100 at 0004:001C.\n"},
      {203, MakeFarPointer(0xABCD, 0xEF01), "Runtime error 203 at ABCD:EF01.\n"},
  };
  for (const Case& c : cases) {
    std::string console;
    host::Machine machine(program_test::ConfigWithConsole(&console));
    int exitCode = machine.Run([&] {
      // Starting from a graphics mode gives the report something to undo, so mode 03h afterwards
      // is its doing.
      SetVideoMode(0x0E);
      StopWithError(c.number, c.where);
    });
    EXPECT_EQ(exitCode, c.number);
    EXPECT_EQ(console, c.report);
    EXPECT_EQ(machine.vga().mode(), 0x03);
  }
}

TEST(DosErrorReport, BeforeAnyModeChangeTheScreenIsLeftAlone) {
  std::string console;
  host::Machine machine(program_test::ConfigWithConsole(&console));
  // This global outlives a single machine, so the test sets it itself and does not depend on which
  // tests ran before.
  LastVideoMode = NoVideoModeSet;
  int exitCode = machine.Run([] {
    const uint8_t text[] = {4, 'k', 'e', 'e', 'p'};
    WriteString(text);
    WriteLineEnd();
    StopWithError(2, StopPlace(UnitShell, 2));
  });
  EXPECT_EQ(exitCode, 2);
  EXPECT_EQ(console, "keep\nRuntime error 002 at 0001:0002.\n");
  // A mode change would have cleared text memory, so the k still in the top left cell shows that
  // none took place.
  EXPECT_EQ(machine.vga().textMemory()[0], 'k');
}

}  // namespace
