/*
 * Starts a program found through PATH with an exact argument list and no shell, then forgets it.
 * The child gets /dev/null as stdin and inherits the environment and any descriptor not marked
 * close-on-exec; a detached thread waits for it so its exit status is collected.
 */
#include "platform/spawn.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qb::platform {

bool spawn_detached(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "no program";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawnp takes char*; the strings stay owned by argv, which outlives the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener must not inherit our stdin.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  // Reap it in the background so no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace qb::platform
