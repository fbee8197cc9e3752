#include "platform/spawn.h"

#include <cstring>
#include <spawn.h>
#include <system_error>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace veldrin::platform {

SystemResult<void> start_detached(const std::vector<std::string>& command) {
  if (command.empty()) return std::unexpected(std::string(std::strerror(EINVAL)));
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  try {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the child stays a zombie until this process ends.
  }
  return {};
}

}  // namespace veldrin::platform
