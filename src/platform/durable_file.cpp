#include "platform/durable_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrin::platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Flushes the directory entry so that the rename itself survives a crash.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Closes fd, removes the temporary file and returns the error.
std::unexpected<std::string> abandon(int fd, const std::filesystem::path& tmp, int err) {
  if (fd >= 0) ::close(fd);
  ::unlink(tmp.c_str());
  return std::unexpected(errno_text(err));
}

// Writes all bytes to fd; the errno of the first failure, or 0.
int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

SystemResult<void> replace_file_durably(const std::filesystem::path& tmp,
                                                      const std::filesystem::path& target,
                                                      std::string_view bytes, bool owner_only) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, owner_only ? 0600 : 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // A temporary file left over from before keeps its old mode otherwise.
  if (owner_only && ::fchmod(fd, 0600) != 0) return abandon(fd, tmp, errno);
  if (int err = write_all(fd, bytes); err != 0) return abandon(fd, tmp, err);
  if (::fsync(fd) != 0) return abandon(fd, tmp, errno);
  if (::close(fd) != 0) return abandon(-1, tmp, errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon(-1, tmp, errno);
  sync_directory(target.parent_path());
  return {};
}

SystemResult<void> append_file_durably(const std::filesystem::path& target, std::string_view bytes) {
  bool existed = ::access(target.c_str(), F_OK) == 0;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_text(errno));
  int err = write_all(fd, bytes);
  if (err == 0 && ::fdatasync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return std::unexpected(errno_text(err));
  if (!existed) sync_directory(target.parent_path());
  return {};
}

}  // namespace veldrin::platform
