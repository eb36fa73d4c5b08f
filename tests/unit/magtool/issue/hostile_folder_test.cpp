// An issue folder from someone else: whatever it holds (links, FIFOs,
// folders in a file's place, files of any size), magtool reads only the
// folder's own regular files within each format's bound and writes only
// into folders of its own, never through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "unit/magtool/issue_folders.h"
#include "unit/magtool/tool_run.h"

using namespace issue_folders;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

fs::path StarterIssue(const std::string& name) {
  fs::path dir = ScratchDir(name) / "issue";
  ToolResult made = RunMagtool("new " + dir.string());
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return dir;
}

fs::path Canary(const fs::path& dir) {
  Write(dir / "canary", "the folder author's victim");
  return dir / "canary";
}

}  // namespace

// Links planted at the names check writes (the temporary name beside a data
// file, and a data file itself) are replaced or passed over, never written
// through.
TEST(HostileFolder, ChecksWritesNeverGoThroughPlantedLinks) {
  const fs::path dir = StarterIssue("hostile_planted");
  const fs::path canary = Canary(dir.parent_path());
  fs::create_directories(dir / "build");
  fs::create_symlink(canary, dir / "build" / "Data.004.tmp");
  fs::create_symlink(canary, dir / "build" / "Data.000");
  ToolResult r = RunMagtool("check " + dir.string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadAll(canary), "the folder author's victim");
  EXPECT_FALSE(fs::is_symlink(dir / "build" / "Data.000"));
  EXPECT_EQ(fs::file_size(dir / "build" / "Data.004"), 17920u);
}

// DIR/build as a link: check and preview write nothing into its target and
// delete nothing there.
TEST(HostileFolder, ALinkedBuildFolderIsRefused) {
  const fs::path dir = StarterIssue("hostile_build_link");
  const fs::path elsewhere = dir.parent_path() / "elsewhere";
  fs::create_directories(elsewhere / "preview-shots");
  Write(elsewhere / "preview-shots" / "keep", "kept");
  fs::create_symlink(elsewhere, dir / "build");
  for (const std::string& command : {"check " + dir.string(), "preview " + dir.string() + " --shots " +
                                                                 (dir.parent_path() / "shots").string()}) {
    ToolResult r = RunMagtool(command);
    EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, dir.string() + "/build: a link")) << command << "\n" << r.output;
    EXPECT_FALSE(fs::exists(elsewhere / "Data.000")) << command;
    EXPECT_EQ(ReadAll(elsewhere / "preview-shots" / "keep"), "kept") << command;
  }
}

// preview --shots OUT: OUT may be any folder of the author's, the build
// folder's preview-shots too, but a link at OUT is not written through.
TEST(HostileFolder, PreviewShotsGoIntoTheNamedFolderAndNeverThroughALink) {
  const fs::path dir = StarterIssue("hostile_shots");
  const fs::path elsewhere = dir.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  Write(elsewhere / "menu-pages-01-02.png", "kept");
  fs::create_directories(dir / "build");
  fs::create_symlink(elsewhere, dir / "build" / "linked-shots");
  ToolResult r = RunMagtool("preview " + dir.string() + " --shots " + (dir / "build" / "preview-shots").string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::is_regular_file(dir / "build" / "preview-shots" / "menu-pages-01-02.png")) << r.output;
  r = RunMagtool("preview " + dir.string() + " --shots " + (dir / "build" / "linked-shots").string());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, dir.string() + "/build/linked-shots: a link")) << r.output;
  EXPECT_EQ(ReadAll(elsewhere / "menu-pages-01-02.png"), "kept");
}

// A data file that is not one of the folder's own regular files is refused
// with its name by check, and publish writes nothing; a source that leads
// out of the folder likewise.
TEST(HostileFolder, NamesThatAreNotTheFoldersOwnFilesAreRefused) {
  const fs::path root = ScratchDir("hostile_names");
  Write(root / "secret.txt", std::string(46000, 's'));
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> plant;
    const char* said;
  } cases[] = {
      {"link_out", "Data.004", [&](const fs::path& p) { fs::create_symlink(root / "secret.txt", p); },
       "a link leading out of the folder"},
      {"device", "Data.001", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "a link leading out of the folder"},
      {"fifo", "Data.000", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "a FIFO, device or socket"},
      {"folder", "Data.000", [](const fs::path& p) { fs::create_directory(p); }, "a folder"},
  };
  const std::string tool = InstallationWithDosPart(root / "installed").string();
  for (const Case& c : cases) {
    const fs::path dir = root / c.name;
    WriteGoodIssue(dir);
    fs::remove(dir / c.file);
    c.plant(dir / c.file);
    ToolResult r = RunMagtoolBounded("check " + dir.string());
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, c.file + std::string(": error: ") + c.said)) << c.name << "\n" << r.output;
    r = RunTool(tool, "publish " + dir.string() + " " + (root / (std::string(c.name) + "_out")).string());
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
    EXPECT_FALSE(fs::exists(root / (std::string(c.name) + "_out"))) << c.name;
  }
  const fs::path sources = StarterIssue("hostile_sources");
  fs::remove(sources / "issue.txt");
  fs::create_symlink(root / "secret.txt", sources / "issue.txt");
  ToolResult r = RunMagtool("check " + sources.string());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "issue.txt: error: a link leading out of the folder")) << r.output;
}

// Files far beyond their format's size, FIFOs and devices are refused (or,
// the frame picture, read as far as the magazine reads it) at once, within
// a small address space.
TEST(HostileFolder, UnboundedInputsBecomeClearErrors) {
  const fs::path root = ScratchDir("hostile_sizes");
  const fs::path huge = root / "huge", longFrame = root / "long_frame";
  for (const fs::path& dir : {huge, longFrame}) WriteGoodIssue(dir);
  fs::resize_file(huge / "Data.000", uint64_t{4} << 30);  // sparse
  fs::resize_file(longFrame / "Data.004", uint64_t{2} << 30);
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string args;
    int exitCode;
    std::string said;
  } cases[] = {
      {"check " + huge.string(), 1, "Data.000: error: 4294967296 bytes, more than the 60000"},
      {"text unpack " + (huge / "Data.000").string() + " -o " + (root / "out.txt").string(), 1,
       "4294967296 bytes, more than the 60000"},
      {"text html " + huge.string() + " " + (root / "out.html").string(), 1, "4294967296 bytes, more than the 60000"},
      {"text html " + (huge / "Data.000").string() + " " + (root / "out.html").string(), 1,
       "4294967296 bytes, more than the 60000"},
      {"check " + longFrame.string(), 0, "the 2147465728 bytes after the picture's 17920 are never used"},
      {"text unpack " + (root / "fifo").string() + " -o " + (root / "out.txt").string(), 1, "a FIFO"},
      {"mod info /dev/zero", 1, "/dev/zero: a device"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunMagtoolBounded(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_TRUE(Contains(r.output, c.said)) << c.args << "\n" << r.output;
  }
}

// publish ships the bytes check read, exactly as far as the magazine reads
// them, into a folder a web server running as someone else can serve.
TEST(HostileFolder, PublishShipsWhatTheMagazineReadsWithTheUmasksPermissions) {
  const fs::path root = ScratchDir("hostile_publish");
  const fs::path dir = root / "issue";
  WriteGoodIssue(dir);
  const std::string tune = Module("M.K.", 4);  // 1084 header bytes, one pattern, no sample data
  std::string frame(17920, '\0');
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
  Write(dir / "Data.001", tune + "trailing bytes the loader never reads");
  Write(dir / "Data.004", frame + std::string(5000, 'x'));
  const std::string tool = InstallationWithDosPart(root / "installed").string();
  ToolResult r = RunCommandLine("umask 022; " + tool + " publish " + dir.string() + " " + (root / "out").string() +
                                " 2>&1");
  ASSERT_EQ(r.exitCode, 3) << r.output;  // the DOS part only
  EXPECT_EQ(ReadAll(root / "out" / "dos" / "Data.001"), tune.substr(0, 1084 + 64 * 4 * 4));
  EXPECT_EQ(ReadAll(root / "out" / "dos" / "Data.004"), frame);
  struct stat st;
  ASSERT_EQ(stat((root / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// An OUT that is a link, even to an empty folder, is refused and left as
// it was.
TEST(HostileFolder, PublishRefusesAnOutThatIsALink) {
  const fs::path root = ScratchDir("hostile_out_link");
  const fs::path dir = root / "issue";
  WriteGoodIssue(dir);
  fs::create_directories(root / "empty");
  fs::create_symlink(root / "empty", root / "out");
  const std::string tool = InstallationWithDosPart(root / "installed").string();
  ToolResult r = RunTool(tool, "publish " + dir.string() + " " + (root / "out").string());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "is a link")) << r.output;
  EXPECT_TRUE(fs::is_symlink(root / "out"));
  EXPECT_TRUE(fs::is_empty(root / "empty"));
}
