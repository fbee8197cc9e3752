#include "auth/terminal_password.h"

#include <cstdio>

#include "auth/admin_password.h"
#include "auth/auth_state.h"
#include "i18n/language.h"
#include "i18n/translate.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/utf8.h"

namespace veldrin {
namespace {

void print_line(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
  std::fflush(stream);
}

}  // namespace

std::string clean_console_line(std::string_view raw) {
  if (!platform::is_valid_utf8(raw)) return "";
  while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
  return std::string(raw);
}

std::string read_console_line(std::string_view prompt) {
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  std::fflush(stdout);
  std::string raw;
  {
    platform::HiddenTyping hidden;
    raw = platform::read_stdin_line();
  }
  std::fputs("\n", stdout);
  std::fflush(stdout);
  return clean_console_line(raw);
}

int set_password_from_terminal(const std::filesystem::path& data_dir) {
  std::string first = read_console_line(translate("cli.newPassword"));
  std::string second = read_console_line(translate("cli.repeatPassword"));
  if (first != second) {
    print_line(stderr, translate("pw.mismatch"));
    return 1;
  }
  AuthState auth;
  load_auth_state(auth, data_dir, platform::get_env("APP_PASSWORD"));
  auto saved = set_admin_password(auth, first);
  if (!saved) {
    print_line(stderr, error_message(current_language(), saved.error().code, saved.error().params));
    return 1;
  }
  print_line(stdout, translate("cli.passwordSaved", {{"path", (data_dir / kAuthFile).string()}}));
  return 0;
}

}  // namespace veldrin
