#include "store/writable_dir.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/hex.h"
#include "store/random.h"

namespace veldrin {
namespace {

SystemError os_error_text() { return std::generic_category().message(errno); }

}  // namespace

SystemResult<void> check_writable_dir(const std::filesystem::path& dir) {
  const std::filesystem::path probe = dir / (".write-check-" + hex(random_bytes(8)));
  std::FILE* file = std::fopen(probe.string().c_str(), "wx");
  if (file == nullptr) return std::unexpected(os_error_text());
  bool written = std::fputc('\n', file) != EOF;
  SystemError error = written ? "" : os_error_text();
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = os_error_text();
  }
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  if (!written) return std::unexpected(error);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace veldrin
