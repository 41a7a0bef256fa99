/*
 * Runs child processes through posix_spawnp and learns of their end by polling waitpid. RunProcess
 * joins the two: it starts the child, asks ProcessFinished every few milliseconds, and kills the
 * child at the deadline. A child's exit status can be collected only once, so stop asking after
 * the first true.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

ProcessId StartProcess(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  // These pointers borrow argv's strings, and the list must end in a null pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

bool ProcessFinished(ProcessId id, int& exitCode) {
  int status = 0;
  pid_t r = waitpid(id, &status, WNOHANG);
  if (r == 0) return false;
  if (r < 0) {
    // Nothing left to collect counts as ended, so polling loops stop.
    exitCode = -1;
    return true;
  }
  // Exit status 3 gives 3; SIGKILL (9) gives 137.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

int RunProcess(const std::vector<std::string>& argv, int timeoutMs) {
  ProcessId id = StartProcess(argv);
  if (id < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int code = -1;
  while (!ProcessFinished(id, code)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(id, SIGKILL);
      int status = 0;
      // Collects the killed child, which would otherwise remain a zombie.
      waitpid(id, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return code;
}

bool ProgramExists(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry means the current folder.
    if (folder.empty()) folder = ".";
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}
