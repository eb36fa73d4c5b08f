// Runs the built magtool and captures what it says.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "file_io.h"

struct ToolResult {
  int exitCode;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; output: what it writes to standard output.
inline ToolResult RunCommandLine(const std::string& command) {
  ToolResult result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs the program at path (the built magtool, or a copy of it).
inline ToolResult RunTool(const std::string& path, const std::string& args) {
  return RunCommandLine(path + " " + args + " 2>&1");
}

// What a run said on each stream, kept apart.
struct ToolStreams {
  int exitCode;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline ToolStreams RunToolStreams(const std::string& path, const std::string& args, const std::string& errFile) {
  ToolResult run = RunCommandLine(path + " " + args + " 2>" + errFile);
  std::string err, error;
  magtool::ReadWholeFile(errFile, err, error);
  std::filesystem::remove(errFile);
  return {run.exitCode, run.output, err};
}

inline ToolResult RunMagtool(const std::string& args) { return RunTool(std::string(DISKMAG_BINARY_DIR) + "/magtool", args); }

// magtool under a 512 MiB address space, and stopped after a minute should
// it wait on something (a FIFO): a bound, not a measure of speed. The
// sanitizers reserve far more address space than that, so there only the
// stop applies.
inline ToolResult RunMagtoolBounded(const std::string& args) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit = "";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  const std::string limit = "";
#else
  const std::string limit = "ulimit -v 524288; ";
#endif
#else
  const std::string limit = "ulimit -v 524288; ";
#endif
  return RunCommandLine("(" + limit + "exec timeout 60 " + std::string(DISKMAG_BINARY_DIR) + "/magtool " + args +
                        ") 2>&1");
}

// A fresh folder under the build tree for one test.
// The whole of a file; one that cannot be read fails the test (and reads as "").
inline std::string ReadAll(const std::filesystem::path& path) {
  std::string data, error;
  EXPECT_TRUE(magtool::ReadWholeFile(path.string(), data, error)) << error;
  return data;
}

inline std::filesystem::path ScratchDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(DISKMAG_BINARY_DIR) / "tests" / "magtool_scratch" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}
