#include "run_diskmag.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace magtool {

namespace fs = std::filesystem;

std::string FindDiskmag(const fs::path& ownFolder) {
  if (!ownFolder.empty()) {
    fs::path beside = ownFolder / "diskmag";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "diskmag";
}

fs::path OwnFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

pid_t StartProgram(const std::vector<std::string>& args, bool quietOutput, std::string& error) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quietOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot start " + args[0] + ": " + std::strerror(rc) + " (diskmag is looked for beside magtool, then on PATH)";
    return -1;
  }
  return pid;
}

int WaitProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(const std::vector<std::string>& args, bool quietOutput, std::string& error) {
  pid_t pid = StartProgram(args, quietOutput, error);
  return pid < 0 ? -1 : WaitProgram(pid);
}

std::string ScriptToFirstItem(long& t) {
  // By 20 seconds of virtual time the contents are up, whatever the intro.
  std::string script = "300 key Space\n1500 key Space\n3000 key Space\n";
  t = 20000;
  for (int i = 0; i < 2; ++i, t += kScriptStepMs) script += std::to_string(t) + " key Up\n";
  return script;
}

}  // namespace magtool
