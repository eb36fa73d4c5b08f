// DOS files, memory and console as the program reaches them through int 21h.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace {

using host::Machine;
using host::MachineConfig;

struct DosCall {
  Registers r;
  bool carry() const { return r.flags & CarryFlag; }
};

DosCall Open(const char* name, uint8_t access) {
  DosCall c{ClearRegisters()};
  FarPointer at = NearAddress(name, static_cast<uint16_t>(std::strlen(name) + 1));
  c.r.ax = MakeWord(0x3D, access);
  c.r.ds = at.segment;
  c.r.dx = at.offset;
  CallInterrupt(0x21, c.r);
  return c;
}

MachineConfig Bundled() {
  MachineConfig config;
  config.files.push_back({"DATA.000", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false});
  config.files.push_back({"Data.004", {0xAA, 0xBB}, true});
  return config;
}

Registers FileCall(uint16_t ax, uint16_t handle, uint16_t cx, uint16_t dx) {
  Registers r = ClearRegisters();
  r.ax = ax;
  r.bx = handle;
  r.cx = cx;
  r.dx = dx;
  CallInterrupt(0x21, r);
  return r;
}

Registers ReadOrWrite(uint8_t function, uint16_t handle, void* buffer, uint16_t count) {
  FarPointer at = NearAddress(buffer, count ? count : 1);
  Registers r = ClearRegisters();
  r.ax = MakeWord(function, 0);
  r.bx = handle;
  r.cx = count;
  r.ds = at.segment;
  r.dx = at.offset;
  CallInterrupt(0x21, r);
  return r;
}

std::vector<uint8_t> HostFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DosFiles, ErrorCodes) {
  Machine m(Bundled());
  struct Case {
    const char* name;
    uint8_t access;
    bool carry;
    uint16_t ax;
  } cases[] = {
      {"missing.dat", 0, true, 2},  // file not found
      {"data.004", 2, true, 5},     // read-only file, write access
      {"data.004", 1, true, 5},
      {"data.004", 0, false, 5},    // reading it is fine: first handle 5
      {"DaTa.000", 2, false, 6},    // names match without regard to case
      {"data.000", 3, true, 12},    // invalid access code
  };
  m.Run([&] {
    for (const Case& c : cases) {
      DosCall call = Open(c.name, c.access);
      EXPECT_EQ(call.carry(), c.carry) << c.name << " " << int(c.access);
      EXPECT_EQ(call.r.ax, c.ax) << c.name << " " << int(c.access);
    }
  });
}

TEST(DosFiles, ReadSeekSizeAndClose) {
  Machine m(Bundled());
  uint8_t buffer[8] = {};
  m.Run([&] {
    DosCall open = Open("data.000", 0);
    uint16_t handle = open.r.ax;
    Registers r = ClearRegisters();
    r.ax = 0x4202;  // size: seek to the end
    r.bx = handle;
    CallInterrupt(0x21, r);
    EXPECT_EQ(r.ax, 10);
    EXPECT_EQ(r.dx, 0);
    r = ClearRegisters();
    r.ax = 0x4200;
    r.bx = handle;
    r.dx = 7;
    CallInterrupt(0x21, r);
    FarPointer at = NearAddress(buffer, sizeof buffer);
    r = ClearRegisters();
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = 8;
    r.ds = at.segment;
    r.dx = at.offset;
    CallInterrupt(0x21, r);
    EXPECT_FALSE(r.flags & CarryFlag);
    EXPECT_EQ(r.ax, 3);  // short read at the end of the file
    Registers badOrigin = FileCall(0x4203, handle, 0, 0);  // AL 0..2 only
    EXPECT_TRUE(badOrigin.flags & CarryFlag);
    EXPECT_EQ(badOrigin.ax, 1);
    r = ClearRegisters();
    r.ax = 0x3E00;
    r.bx = handle;
    CallInterrupt(0x21, r);
    EXPECT_FALSE(r.flags & CarryFlag);
    CallInterrupt(0x21, r);  // twice: the handle is gone
    EXPECT_TRUE(r.flags & CarryFlag);
    EXPECT_EQ(r.ax, 6);
  });
  EXPECT_EQ(buffer[0], 8);
  EXPECT_EQ(buffer[2], 10);
}

// CX = 0 reads nothing and moves nothing, wherever DS:DX points (the
// emulated DOS once passed a null buffer on to memcpy here).
TEST(DosFiles, ReadingNoBytesReadsNothing) {
  Machine m(Bundled());
  uint8_t next = 0;
  m.Run([&] {
    uint16_t handle = Open("data.000", 2).r.ax;
    Registers r = ClearRegisters();
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = 0;
    CallInterrupt(0x21, r);
    EXPECT_FALSE(r.flags & CarryFlag);
    EXPECT_EQ(r.ax, 0);
    FarPointer at = NearAddress(&next, 1);
    r = ClearRegisters();
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = 1;
    r.ds = at.segment;
    r.dx = at.offset;
    CallInterrupt(0x21, r);
    EXPECT_EQ(r.ax, 1);
  });
  EXPECT_EQ(next, 1);  // still the first byte
}

TEST(DosFiles, DirectoryReadOnlyFileRefusesWriteAccessAndIsNeverWritten) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("dos_dir_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "Data.000") << "hello";
  }
  fs::permissions(dir / "Data.000", fs::perms::owner_read | fs::perms::group_read);
  MachineConfig config;
  config.directory = dir.string();
  Machine m(config);
  m.Run([&] {
    DosCall w = Open("DATA.000", 2);
    bool writable = ::access((dir / "Data.000").c_str(), W_OK) == 0;  // root may write anyway
    if (!writable) {
      EXPECT_TRUE(w.carry());
      EXPECT_EQ(w.r.ax, 5);
    }
    DosCall r = Open("data.000", 0);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(Open("nothing", 0).r.ax, 2);
  });
  fs::permissions(dir / "Data.000", fs::perms::owner_all);
  fs::remove_all(dir);
}

// A folder may hold several spellings of one DOS name: only regular files
// count, the exact spelling wins, then the first spelling in byte order.
TEST(DosFiles, SeveralSpellingsOfOneNamePickOneFileByOneRule) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("dos_spellings_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "DATA.000");  // a folder: never opened as a file
  std::ofstream(dir / "data.000") << "lower";
  std::ofstream(dir / "Data.001") << "mixed";
  std::ofstream(dir / "data.001") << "lower";
  std::ofstream(dir / "DATA.002") << "upper";
  std::ofstream(dir / "data.002") << "lower";
  MachineConfig config;
  config.directory = dir.string();
  Machine m(config);
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Data.000", "lower"},  // the folder DATA.000 does not count
      {"Data.001", "mixed"},  // exact spelling
      {"data.001", "lower"},  // exact spelling
      {"DATA.001", "mixed"},  // no exact spelling: "Data.001" < "data.001"
      {"Data.002", "upper"},  // no exact spelling: "DATA.002" < "data.002"
  };
  m.Run([&] {
    for (const Case& c : cases) {
      DosCall open = Open(c.name, 0);
      ASSERT_FALSE(open.carry()) << c.name;
      char buffer[8] = {};
      FarPointer at = NearAddress(buffer, sizeof buffer);
      Registers r = ClearRegisters();
      r.ax = 0x3F00;
      r.bx = open.r.ax;
      r.cx = 5;
      r.ds = at.segment;
      r.dx = at.offset;
      CallInterrupt(0x21, r);
      EXPECT_EQ(std::string(buffer, r.ax), c.expected) << c.name;
      r = ClearRegisters();
      r.ax = 0x3E00;
      r.bx = open.r.ax;
      CallInterrupt(0x21, r);
    }
  });
  fs::remove_all(dir);
}

// Only the folder's own regular files are DOS's files. A folder in a file's
// place is "access denied" (5), as DOS answers for a subdirectory opened as
// a file; so is a link leading out of the folder, a FIFO (opened at once,
// never waited on) and a file larger than a FAT directory entry records
// (4 GiB - 1). Sizes below that are kept whole, not taken modulo 2^32.
TEST(DosFiles, NamesThatAreNotFilesOfTheFolderAreDeniedAndSizesStayWhole) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(testing::TempDir()) / ("dos_hostile_test_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::path dir = root / "issue";
  fs::create_directories(dir / "Data.000");
  std::ofstream(root / "secret.txt") << "secret";
  fs::create_symlink("../secret.txt", dir / "Data.001");
  ASSERT_EQ(mkfifo((dir / "Data.002").c_str(), 0600), 0);
  const uint64_t kFourGiBAndFive = (uint64_t{1} << 32) + 5, kThreeGiB = uint64_t{3} << 30;
  std::ofstream(dir / "Data.003") << "x";
  fs::resize_file(dir / "Data.003", kFourGiBAndFive);
  std::ofstream(dir / "Data.004") << "x";
  fs::resize_file(dir / "Data.004", kThreeGiB);
  MachineConfig config;
  config.directory = dir.string();
  Machine m(config);
  m.Run([&] {
    for (const char* name : {"DATA.000", "Data.001", "Data.002", "Data.003"}) {
      DosCall open = Open(name, 0);
      EXPECT_TRUE(open.carry()) << name;
      EXPECT_EQ(open.r.ax, 5) << name;
    }
    DosCall open = Open("Data.004", 0);
    ASSERT_FALSE(open.carry());
    Registers r = ClearRegisters();
    r.ax = 0x4202;  // seek to the end: DX:AX is the size
    r.bx = open.r.ax;
    CallInterrupt(0x21, r);
    EXPECT_EQ(uint64_t{r.dx} << 16 | r.ax, kThreeGiB);
  });
  fs::remove_all(root);
}

// Writes far beyond the end of a file find the disk full instead of
// growing the file to gigabytes or wrapping its position round.
TEST(DosFiles, WritesBeyondTheDiskSpaceWriteNothing) {
  Machine m(Bundled());
  m.Run([] {
    uint16_t handle = Open("data.000", 2).r.ax;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    FarPointer at = NearAddress(bytes, sizeof bytes);
    for (uint16_t high : {uint16_t{0xFFFF}, uint16_t{0x7FFF}}) {
      Registers r = ClearRegisters();
      r.ax = 0x4200;
      r.bx = handle;
      r.cx = high;
      r.dx = 0xFFFE;
      CallInterrupt(0x21, r);
      for (uint16_t count : {uint16_t{4}, uint16_t{0}}) {
        r = ClearRegisters();
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = count;
        r.ds = at.segment;
        r.dx = at.offset;
        CallInterrupt(0x21, r);
        EXPECT_FALSE(r.flags & CarryFlag);
        EXPECT_EQ(r.ax, 0) << std::hex << high << " " << count;
      }
    }
    Registers size = ClearRegisters();
    size.ax = 0x4202;
    size.bx = handle;
    CallInterrupt(0x21, size);
    EXPECT_EQ(size.ax, 10);
    EXPECT_EQ(size.dx, 0);
  });
}

// Int 21h 40h writes at the handle's position, over the file's bytes and
// past its end; a write of 0 bytes truncates the file at the position.
// The same for a file given to the machine and a file of its folder, which
// is read back from outside.
TEST(DosFiles, WritesOverwriteAndExtendAndAWriteOfNothingTruncates) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("dos_write_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::vector<uint8_t> original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (bool inFolder : {false, true}) {
    SCOPED_TRACE(inFolder ? "a file of the folder" : "a file given to the machine");
    MachineConfig config;
    if (inFolder) {
      std::ofstream(dir / "Data.000", std::ios::binary).write(reinterpret_cast<const char*>(original.data()), 10);
      config.directory = dir.string();
    } else {
      config = Bundled();
    }
    Machine m(config);
    uint32_t sizes[2] = {};
    uint16_t written[2] = {};
    bool carry[2] = {};
    uint8_t back[16] = {};
    uint16_t got = 0;
    m.Run([&] {
      uint16_t handle = Open("data.000", 2).r.ax;
      uint8_t bytes[4] = {0xA1, 0xA2, 0xA3, 0xA4};
      FileCall(0x4200, handle, 0, 8);
      Registers w = ReadOrWrite(0x40, handle, bytes, 4);
      written[0] = w.ax;
      carry[0] = w.flags & CarryFlag;
      Registers end = FileCall(0x4202, handle, 0, 0);
      sizes[0] = end.ax | uint32_t{end.dx} << 16;
      if (inFolder) {
        EXPECT_EQ(HostFileBytes(dir / "Data.000"),
                  std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8, 0xA1, 0xA2, 0xA3, 0xA4}));
      }
      FileCall(0x4200, handle, 0, 3);
      w = ReadOrWrite(0x40, handle, bytes, 0);
      written[1] = w.ax;
      carry[1] = w.flags & CarryFlag;
      end = FileCall(0x4202, handle, 0, 0);
      sizes[1] = end.ax | uint32_t{end.dx} << 16;
      FileCall(0x4200, handle, 0, 0);
      got = ReadOrWrite(0x3F, handle, back, sizeof back).ax;
      if (inFolder) {
        EXPECT_EQ(HostFileBytes(dir / "Data.000"), std::vector<uint8_t>({1, 2, 3}));
      }
    });
    EXPECT_EQ(written[0], 4);
    EXPECT_FALSE(carry[0]);
    EXPECT_EQ(sizes[0], 12u);
    EXPECT_EQ(written[1], 0);
    EXPECT_FALSE(carry[1]);
    EXPECT_EQ(sizes[1], 3u);
    EXPECT_EQ(std::vector<uint8_t>(back, back + got), std::vector<uint8_t>({1, 2, 3}));
  }
  fs::remove_all(dir);
}

// Files given to the machine while the program has others open: the open
// handles keep reading their own files, and the new files open.
TEST(DosFiles, FilesGivenLaterLeaveOpenHandlesOnTheirFiles) {
  Machine m(Bundled());
  uint16_t handles[2] = {};
  uint8_t first[2] = {};
  m.Run([&] {
    handles[0] = Open("data.000", 0).r.ax;
    handles[1] = Open("data.004", 0).r.ax;
    ReadOrWrite(0x3F, handles[0], first, 2);
  });
  for (int i = 1; i <= 9; ++i)  // enough to move the others in memory
    m.PutFile({"MORE.00" + std::to_string(i), {static_cast<uint8_t>(0x40 + i)}, true});
  uint8_t rest[3] = {}, other[2] = {}, added[2] = {};
  uint16_t addedCount = 0;
  m.Run([&] {
    ReadOrWrite(0x3F, handles[0], rest, 3);
    ReadOrWrite(0x3F, handles[1], other, 2);
    DosCall open = Open("more.007", 0);
    ASSERT_FALSE(open.carry());
    addedCount = ReadOrWrite(0x3F, open.r.ax, added, 2).ax;
  });
  EXPECT_EQ(first[1], 2);
  EXPECT_EQ(std::vector<uint8_t>(rest, rest + 3), std::vector<uint8_t>({3, 4, 5}));
  EXPECT_EQ(std::vector<uint8_t>(other, other + 2), std::vector<uint8_t>({0xAA, 0xBB}));
  EXPECT_EQ(addedCount, 1);
  EXPECT_EQ(added[0], 0x47);
}

// A snapshot put back reopens the folder's files its handles had open, with
// the access they were opened with: one opened for writing still writes.
// A file removed from the folder since is not made again: its handle is
// closed.
TEST(DosFiles, ASnapshotPutBackReopensFolderFilesWithTheirAccess) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / ("dos_snapshot_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "DATA.000", std::ios::binary) << "abcdef";
  std::ofstream(dir / "DATA.001", std::ios::binary) << "uvwxyz";
  std::ofstream(dir / "DATA.002", std::ios::binary) << "klmnop";
  MachineConfig config;
  config.directory = dir.string();
  Machine m(config);
  std::ofstream(dir / "DATA.003", std::ios::binary) << "gone";
  const struct {
    const char* name;
    uint8_t access;  // 0 read, 1 write, 2 both
    bool carry;
    uint16_t ax;
    const char* after;
  } cases[] = {
      {"DATA.000", 2, false, 2, "abXYef"},
      {"DATA.001", 0, true, 5, "uvwxyz"},  // opened for reading only: access denied
      {"DATA.002", 1, false, 2, "klXYop"},
      {"DATA.003", 2, true, 6, nullptr},  // removed before the snapshot is put back: the handle is closed
  };
  constexpr int kCases = sizeof cases / sizeof cases[0];
  uint16_t handles[kCases] = {};
  m.Run([&] {
    for (int i = 0; i < kCases; ++i) {
      handles[i] = Open(cases[i].name, cases[i].access).r.ax;
      FileCall(0x4200, handles[i], 0, 2);
    }
  });
  host::MachineSnapshot saved = m.Save();
  fs::remove(dir / "DATA.003");
  m.Restore(saved);
  Registers writes[kCases];
  m.Run([&] {
    uint8_t bytes[2] = {'X', 'Y'};
    for (int i = 0; i < kCases; ++i) writes[i] = ReadOrWrite(0x40, handles[i], bytes, 2);
  });
  for (int i = 0; i < kCases; ++i) {
    EXPECT_EQ(bool(writes[i].flags & CarryFlag), cases[i].carry) << cases[i].name;
    EXPECT_EQ(writes[i].ax, cases[i].ax) << cases[i].name;
    if (!cases[i].after) continue;
    std::vector<uint8_t> written = HostFileBytes(dir / cases[i].name);
    EXPECT_EQ(std::string(written.begin(), written.end()), cases[i].after);
  }
  EXPECT_FALSE(fs::exists(dir / "DATA.003"));
  fs::remove_all(dir);
}

TEST(DosMemory, AllocateFreeAndLargestBlock) {
  Machine m;
  m.Run([] {
    auto call = [](uint16_t ax, uint16_t bx, uint16_t es = 0) {
      Registers r = ClearRegisters();
      r.ax = ax;
      r.bx = bx;
      r.es = es;
      CallInterrupt(0x21, r);
      return r;
    };
    Registers all = call(0x4800, 0xFFFF);
    ASSERT_TRUE(all.flags & CarryFlag);
    EXPECT_EQ(all.ax, 8);
    uint16_t largest = all.bx;
    EXPECT_GT(largest, 0x8000);  // more than 512 KiB free

    Registers a = call(0x4800, 2500);  // 40000 bytes
    Registers b = call(0x4800, 2000);  // 32000 bytes
    ASSERT_FALSE(a.flags & CarryFlag);
    ASSERT_FALSE(b.flags & CarryFlag);
    EXPECT_EQ(b.ax, a.ax + 2500 + 1);  // one header paragraph between them
    EXPECT_EQ(call(0x4800, 0xFFFF).bx, largest - 2500 - 2000 - 2);

    // Growing a block into its neighbour fails and tells what it can have.
    Registers grow = call(0x4A00, 3000, a.ax);
    EXPECT_TRUE(grow.flags & CarryFlag);
    EXPECT_EQ(grow.ax, 8);
    EXPECT_EQ(grow.bx, 2500);
    EXPECT_FALSE(call(0x4A00, 2500, a.ax).flags & CarryFlag);

    EXPECT_FALSE(call(0x4900, 0, a.ax).flags & CarryFlag);
    Registers again = call(0x4900, 0, a.ax);
    EXPECT_TRUE(again.flags & CarryFlag);
    EXPECT_EQ(again.ax, 9);
    Registers c = call(0x4800, 100);  // first fit: the freed hole
    EXPECT_EQ(c.ax, a.ax);
    Registers tooBig = call(0x4800, largest);
    EXPECT_TRUE(tooBig.flags & CarryFlag);
    EXPECT_EQ(tooBig.bx, largest - 2000 - 1 - 2500 - 1);
  });
}

TEST(DosConsole, TeletypeFillsTheTextScreenAndEchoesUtf8) {
  std::string echoed;
  MachineConfig config;
  config.consoleOut = [&](const std::string& s) { echoed += s; };
  Machine m(config);
  m.Run([] {
    static const char text[] = "Gr\xE1\x30 \n\r\r\nX\r\nY$";
    Registers r = ClearRegisters();
    FarPointer at = NearAddress(text, sizeof text);
    r.ax = 0x0900;
    r.ds = at.segment;
    r.dx = at.offset;
    CallInterrupt(0x21, r);
  });
  EXPECT_EQ(echoed, "Gr\xC3\x9F" "0 \n\nX\nY");
  const uint8_t* screen = m.vga().textMemory();
  EXPECT_EQ(screen[2 * 2], 0xE1);
  EXPECT_EQ(screen[(2 * 80 + 0) * 2], 'X');  // LF, CR, then a line end: an empty row before X
  EXPECT_EQ(screen[(3 * 80 + 0) * 2], 'Y');
}

// Character output through functions 02h and 06h: a tab moves on to the
// next multiple of 8 columns (at least one space), a backspace moves the
// cursor back one column; what the cursor passes is echoed.
TEST(DosConsole, TabsBackspacesAndDirectOutput) {
  struct Call {
    uint8_t function;
    char c;
  };
  struct Case {
    const char* what;
    std::vector<Call> calls;
    const char* echo;
    uint8_t column;  // the cursor's column afterwards (40:50h)
  } cases[] = {
      {"tab from column 2", {{2, 'a'}, {2, 'b'}, {2, '\t'}}, "ab      ", 8},
      {"tab at a multiple of 8", {{2, '\t'}, {2, '\t'}}, "                ", 16},
      {"tab from column 7", {{6, '1'}, {6, '2'}, {6, '3'}, {6, '4'}, {6, '5'}, {6, '6'}, {6, '7'}, {2, '\t'}},
       "1234567 ", 8},
      {"backspace", {{2, 'x'}, {2, 'y'}, {2, '\b'}, {2, 'z'}}, "xy\bz", 2},
      {"direct output", {{6, 'Q'}, {6, '\r'}}, "Q", 0},
  };
  for (const Case& c : cases) {
    std::string echoed;
    MachineConfig config;
    config.consoleOut = [&](const std::string& s) { echoed += s; };
    Machine m(config);
    uint8_t column = 0;
    m.Run([&] {
      for (const Call& call : c.calls) {
        Registers r = ClearRegisters();
        r.ax = MakeWord(call.function, 0);
        r.dx = static_cast<uint8_t>(call.c);
        CallInterrupt(0x21, r);
      }
      column = FarRead8(MakeFarPointer(0x40, 0x50));
    });
    EXPECT_EQ(echoed, c.echo) << c.what;
    EXPECT_EQ(column, c.column) << c.what;
  }
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x0600;
    r.dx = 'W';
    CallInterrupt(0x21, r);
  });
  EXPECT_EQ(m.vga().textMemory()[0], 'W');
}

// Functions 07h and 08h take a key without echoing it, 06h with DL = FFh
// takes one if there is one (ZF clear) and 0Bh says whether there is (AL
// FFh or 00h); 0Ch with a function in AL that reads no key just flushes.
// Reading the console handle (0) through 3Fh gives no bytes, as nothing is
// redirected to it.
TEST(DosConsole, InputWithoutEcho) {
  std::string echoed;
  MachineConfig config;
  config.consoleOut = [&](const std::string& s) { echoed += s; };
  Machine m(config);
  m.PressKey(0x1E, 'a');
  m.PressKey(0x30, 'b');
  m.PressKey(0x2E, 'c');
  m.PressKey(0x20, 'd');
  Registers got[3];
  m.Run([&] {
    auto call = [](uint16_t ax, uint16_t dx = 0) {
      Registers r = ClearRegisters();
      r.ax = ax;
      r.dx = dx;
      r.flags |= ZeroFlag;  // as a caller may leave it
      CallInterrupt(0x21, r);
      return r;
    };
    EXPECT_EQ(call(0x0B00).ax, 0x0BFF);
    Registers direct = call(0x0600, 0x00FF);
    EXPECT_EQ(direct.ax, 0x0600 | 'a');
    EXPECT_FALSE(direct.flags & ZeroFlag);
    EXPECT_EQ(call(0x0600, 0x00FF).ax, 0x0600 | 'b');
    for (int i = 0; i < 2; ++i) {
      got[i] = ClearRegisters();
      got[i].ax = i == 0 ? 0x0700 : 0x0800;
      CallInterrupt(0x21, got[i]);
    }
    static uint8_t buffer[4];
    FarPointer at = NearAddress(buffer, sizeof buffer);
    got[2] = ClearRegisters();
    got[2].ax = 0x3F00;
    got[2].bx = 0;
    got[2].cx = sizeof buffer;
    got[2].ds = at.segment;
    got[2].dx = at.offset;
    got[2].flags |= CarryFlag;
    CallInterrupt(0x21, got[2]);
    m.PressKey(0x12, 'e');
    EXPECT_EQ(call(0x0C02).ax, 0x0C00);
    EXPECT_EQ(call(0x0B00).ax, 0x0B00);
  });
  EXPECT_EQ(got[0].ax, 0x0700 | 'c');
  EXPECT_EQ(got[1].ax, 0x0800 | 'd');
  EXPECT_EQ(got[2].ax, 0);
  EXPECT_FALSE(got[2].flags & CarryFlag);
  EXPECT_EQ(echoed, "");
  EXPECT_EQ(m.vga().textMemory()[0], 0x20);
}

// Function 30h: DOS 5.0 (AL major, AH minor), BH the OEM number, BL:CX the
// serial number, here all zero; 62h: the program's own PSP, which lies
// below every block the program allocates; a function this DOS does not
// provide fails with error 1, invalid function.
TEST(DosInterrupt, VersionPspAndAnUnknownFunction) {
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x3000;
    r.bx = 0xFFFF;
    r.cx = 0xFFFF;
    CallInterrupt(0x21, r);
    EXPECT_EQ(r.ax, 0x0005);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 0);
    r = ClearRegisters();
    r.ax = 0x6200;
    CallInterrupt(0x21, r);
    uint16_t psp = r.bx;
    r = ClearRegisters();
    r.ax = 0x4800;
    r.bx = 16;
    CallInterrupt(0x21, r);
    ASSERT_FALSE(r.flags & CarryFlag);
    EXPECT_LT(psp, r.ax);
    EXPECT_NE(psp, 0);
    for (uint8_t function : {0x01, 0x3C, 0x41, 0x99}) {
      r = ClearRegisters();
      r.ax = MakeWord(function, 0x22);
      CallInterrupt(0x21, r);
      EXPECT_TRUE(r.flags & CarryFlag) << std::hex << int(function);
      EXPECT_EQ(r.ax, 1) << std::hex << int(function);
    }
  });
}

TEST(DosConsole, ScrollsAtTheBottom) {
  Machine m;
  m.Run([] {
    for (int line = 0; line < 30; ++line) {
      Registers r = ClearRegisters();
      r.ax = 0x0200;
      r.dx = static_cast<uint16_t>('A' + line);
      CallInterrupt(0x21, r);
      for (char c : {'\r', '\n'}) {
        r.ax = 0x0200;
        r.dx = static_cast<uint8_t>(c);
        CallInterrupt(0x21, r);
      }
    }
  });
  const uint8_t* screen = m.vga().textMemory();
  EXPECT_EQ(screen[(23 * 80) * 2], 'A' + 29);
  EXPECT_EQ(screen[0], 'A' + 6);
  EXPECT_EQ(screen[(24 * 80) * 2], ' ');
}

TEST(DosTerminate, ExitCodeComesBackFromRun) {
  Machine m;
  int code = m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x4C05;
    CallInterrupt(0x21, r);
    ADD_FAILURE() << "terminate returned";
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x00FF;  // function 00h: terminate with code 0
    CallInterrupt(0x21, r);
    ADD_FAILURE() << "terminate returned";
  }),
            0);
  EXPECT_EQ(m.Run([] { TerminateProgram(2); }), 2);
  EXPECT_EQ(m.Run([] {}), 0);
}

}  // namespace
