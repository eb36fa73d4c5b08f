// The frame picture: PNG to planes and back, and what pack refuses.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <zlib.h>

#include "file_io.h"
#include "frame_picture.h"
#include "tool_run.h"

using namespace magtool;

namespace {

bool WriteRgbPng(const std::filesystem::path& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

}  // namespace

TEST(Frame, PlanesHoldOneBitOfEachPixelLeftmostInTheTopBit) {
  ColourPicture picture(kFrameWidth * kFrameHeight, 0);
  picture[0] = 15;                    // row 0, byte 0, bit 7 of every plane
  picture[kFrameWidth + 9] = 2;       // row 1, byte 81, bit 6 of plane 1
  picture[kFrameWidth * 56 - 1] = 9;  // last pixel: byte 4479, bit 0 of planes 0 and 3
  std::string file = PackFrame(picture);
  ASSERT_EQ(file.size(), 17920u);
  auto byte = [&](int plane, int k) { return static_cast<uint8_t>(file[plane * 4480 + k]); };
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(byte(plane, 0), 0x80) << plane;
  EXPECT_EQ(byte(1, 81), 0x40);
  EXPECT_EQ(byte(0, 81) | byte(2, 81) | byte(3, 81), 0);
  EXPECT_EQ(byte(0, 4479), 1);
  EXPECT_EQ(byte(3, 4479), 1);
  EXPECT_EQ(byte(1, 4479) | byte(2, 4479), 0);
}

TEST(Frame, PackAndUnpackRoundTripThroughTheTool) {
  std::mt19937 random(7);
  ColourPicture picture(kFrameWidth * kFrameHeight);
  for (uint8_t& c : picture) c = static_cast<uint8_t>(random() % 16);
  std::filesystem::path dir = ScratchDir("frame_round_trip");
  std::string error;
  ASSERT_TRUE(WritePng((dir / "in.png").string(), picture, kFrameWidth, kFrameHeight, error)) << error;

  ToolResult r = RunMagtool("frame pack " + (dir / "in.png").string() + " -o " + (dir / "Data.004").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string file;
  ASSERT_TRUE(ReadWholeFile((dir / "Data.004").string(), file, error));
  EXPECT_EQ(file, PackFrame(picture));

  r = RunMagtool("frame unpack " + (dir / "Data.004").string() + " -o " + (dir / "out.png").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ColourPicture back;
  ASSERT_TRUE(ReadFramePng((dir / "out.png").string(), back, error)) << error;
  EXPECT_EQ(back, picture);
  r = RunMagtool("frame pack " + (dir / "out.png").string() + " -o " + (dir / "again.004").string());
  std::string again;
  ASSERT_TRUE(ReadWholeFile((dir / "again.004").string(), again, error));
  EXPECT_EQ(again, file);
}

TEST(Frame, ScreenViewStartsAtColumn22AndWraps) {
  ColourPicture picture(kFrameWidth * kFrameHeight, 0);
  picture[0] = 13;        // first file pixel: screen line 0, x 176
  picture[639] = 14;      // end of the first file row: screen line 1, x 175
  ColourPicture screen = ScreenView(PackFrame(picture));
  ASSERT_EQ(screen.size(), static_cast<size_t>(kFrameWidth * 57));
  EXPECT_EQ(screen[176], 13);
  EXPECT_EQ(screen[640 + 175], 14);
  EXPECT_EQ(screen[175], 0);
}

TEST(Frame, ShortFileUnpacksWithMissingBytesInColourZero) {
  ColourPicture picture(kFrameWidth * kFrameHeight, 15);
  std::string file = PackFrame(picture).substr(0, 4480);  // plane 0 only
  ColourPicture back = UnpackFrame(file);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back.back(), 1);
}

TEST(Frame, PackRefusesOtherSizesAndColours) {
  std::filesystem::path dir = ScratchDir("frame_refusals");
  ASSERT_TRUE(WriteRgbPng(dir / "tall.png", 640, 57, 20, 12, 40));
  ASSERT_TRUE(WriteRgbPng(dir / "grey.png", 640, 56, 128, 128, 128));
  Rgb white = MagazineColour(13);
  ASSERT_TRUE(WriteRgbPng(dir / "near.png", 640, 56, white.r - 3, white.g, white.b));
  struct {
    const char* file;
    int exitCode;
    const char* message;
  } cases[] = {
      {"tall.png", 1, "the picture is 640x57; the frame picture is 640x56"},
      {"grey.png", 1, "pixel (0, 0) is #808080, not one of the 16 colours of the magazine screen"},
      {"near.png", 0, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::path out = dir / (std::string(c.file) + ".004");
    ToolResult r = RunMagtool("frame pack " + (dir / c.file).string() + " -o " + out.string());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.file << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(std::filesystem::exists(out), c.exitCode == 0) << c.file;
  }
}

// The reader of PNG bytes in memory (the fuzz target's way in) must decide
// every file as the file reader does, with the same message.
TEST(Frame, PngBytesInMemoryReadAsTheFileDoes) {
  std::filesystem::path dir = ScratchDir("frame_memory");
  ASSERT_TRUE(WriteRgbPng(dir / "tall.png", 640, 57, 20, 12, 40));
  ASSERT_TRUE(WriteRgbPng(dir / "grey.png", 640, 56, 128, 128, 128));
  std::string error;
  std::string built, bundled;
  ASSERT_TRUE(ReadWholeFile(std::string(DISKMAG_BINARY_DIR) + "/issue/Data.004", built, error)) << error;
  ASSERT_TRUE(WritePng((dir / "stored.png").string(), UnpackFrame(built), kFrameWidth, kFrameHeight, error)) << error;
  ASSERT_TRUE(ReadWholeFile((dir / "stored.png").string(), bundled, error)) << error;
  std::string tall, grey;
  ASSERT_TRUE(ReadWholeFile((dir / "tall.png").string(), tall, error));
  ASSERT_TRUE(ReadWholeFile((dir / "grey.png").string(), grey, error));
  struct {
    const char* name;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"bundled.png", bundled, true},
      {"cut.png", bundled.substr(0, bundled.size() / 2), false},
      {"header.png", bundled.substr(0, 8), false},
      {"tall.png", tall, false},
      {"grey.png", grey, false},
      {"empty.png", "", false},
  };
  for (const auto& c : cases) {
    std::filesystem::path path = dir / c.name;
    {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    ColourPicture fromFile, fromMemory;
    std::string fileError, memoryError;
    bool fileRead = ReadFramePng(path.string(), fromFile, fileError);
    bool memoryRead = ReadFramePngData(c.bytes, path.string(), fromMemory, memoryError);
    EXPECT_EQ(memoryRead, c.reads) << c.name << ": " << memoryError;
    EXPECT_EQ(memoryRead, fileRead) << c.name;
    EXPECT_EQ(fromMemory, fromFile) << c.name;
    if (!c.reads) EXPECT_FALSE(memoryError.empty()) << c.name;
    // libpng words its own failures by where it read from; ours are equal.
    if (c.name == std::string("tall.png") || c.name == std::string("grey.png")) EXPECT_EQ(memoryError, fileError);
  }
}

namespace {

// The screen view as `unpack --screen` writes it: screen lines 0 to 56,
// the picture's first byte at pixel 176 of line 0.
ColourPicture BlankScreenView() { return ColourPicture(kFrameWidth * (kFrameHeight + 1), 0); }
int At(int x, int y) { return y * kFrameWidth + x; }

}  // namespace

// A picture drawn as the screen shows it packs into the file whose rows
// start 176 pixels earlier; unpacking it as the screen view gives it back.
TEST(Frame, ScreenViewPacksBackThroughTheTool) {
  std::mt19937 random(11);
  ColourPicture view = BlankScreenView();
  for (int i = At(176, 0); i <= At(175, 56); ++i) view[i] = static_cast<uint8_t>(random() % 16);
  view[At(176, 0)] = 13;   // the picture's first pixel
  view[At(175, 1)] = 14;   // the last pixel of its first row, wrapped
  view[At(175, 56)] = 9;   // its last pixel
  std::filesystem::path dir = ScratchDir("frame_screen_view");
  std::string error;
  ASSERT_TRUE(WritePng((dir / "view.png").string(), view, kFrameWidth, kFrameHeight + 1, error)) << error;
  ToolResult r = RunMagtool("frame pack --screen " + (dir / "view.png").string() + " -o " + (dir / "Data.004").string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string file;
  ASSERT_TRUE(ReadWholeFile((dir / "Data.004").string(), file, error));
  const ColourPicture stored = UnpackFrame(file);
  EXPECT_EQ(stored[0], 13);
  EXPECT_EQ(stored[kFrameWidth - 1], 14);
  EXPECT_EQ(stored[kFrameWidth * kFrameHeight - 1], 9);
  for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) ASSERT_EQ(stored[i], view[At(176, 0) + i]) << i;
  r = RunMagtool("frame unpack " + (dir / "Data.004").string() + " -o " + (dir / "back.png").string() + " --screen");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ColourPicture back;
  ASSERT_TRUE(ReadFrameScreenPng((dir / "back.png").string(), back, error)) << error;
  EXPECT_EQ(PackFrame(back), file);
}

// Where the screen shows no byte of the picture nothing may be drawn: the
// first 176 pixels of line 0 and the last 464 of line 56 (its first 176
// show the end of the picture's last row). The pixel is named.
TEST(Frame, ScreenViewRefusesWhatTheScreenDoesNotShow) {
  std::filesystem::path dir = ScratchDir("frame_screen_refusals");
  struct {
    int x, y;
    bool refused;
  } cases[] = {{0, 0, true}, {175, 0, true}, {176, 0, false}, {175, 56, false}, {176, 56, true}, {639, 56, true},
               {0, 56, false}, {639, 0, false}};
  for (const auto& c : cases) {
    ColourPicture view = BlankScreenView();
    view[At(c.x, c.y)] = 12;
    std::string error;
    ASSERT_TRUE(WritePng((dir / "view.png").string(), view, kFrameWidth, kFrameHeight + 1, error)) << error;
    std::filesystem::remove(dir / "Data.004");
    ToolResult r = RunMagtool("frame pack --screen " + (dir / "view.png").string() + " -o " + (dir / "Data.004").string());
    EXPECT_EQ(r.exitCode, c.refused ? 1 : 0) << c.x << "," << c.y << r.output;
    EXPECT_EQ(std::filesystem::exists(dir / "Data.004"), !c.refused);
    if (c.refused) {
      const std::string place = "pixel (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") is drawn in colour 12";
      EXPECT_NE(r.output.find(place), std::string::npos) << r.output;
    }
  }
  // A picture of the file's own size is no screen view, and the other way round.
  ASSERT_TRUE(WriteRgbPng(dir / "stored.png", 640, 56, 20, 12, 40));
  ToolResult r = RunMagtool("frame pack --screen " + (dir / "stored.png").string() + " -o " + (dir / "x.004").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("the picture is 640x56; the screen view of the frame picture is 640x57"), std::string::npos)
      << r.output;
}

// The bundled issue's frame.png is the screen view; it builds the very
// Data.004 the issue shipped when its frame.png held the file's own rows.
TEST(Frame, BundledScreenViewBuildsTheSameFile) {
  std::string file, error;
  ASSERT_TRUE(ReadWholeFile(std::string(DISKMAG_BINARY_DIR) + "/issue/Data.004", file, error)) << error;
  ASSERT_EQ(file.size(), 17920u);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size())), 0xBC9B70E2u);
  ColourPicture view;
  ASSERT_TRUE(ReadFrameScreenPng(std::string(DISKMAG_SOURCE_DIR) + "/issue/frame.png", view, error)) << error;
  EXPECT_EQ(PackFrame(view), file);
}
