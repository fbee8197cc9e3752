#include "mixer/apply.h"

#include <chrono>
#include <thread>

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr auto kPauseAfterWrite = 4ms;
constexpr auto kPauseBeforeReadBack = 150ms;
constexpr auto kReadBackTimeout = 300ms;
constexpr int kReadBackRetries = 2;
constexpr auto kNodeTimeout = 500ms;
constexpr int kNodeRetries = 1;

std::string trim(const std::string& s) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

ApplyResult apply_changes(MixerConnection& connection, const std::vector<Change>& changes) {
  for (const auto& change : changes) {
    const OscArg value = static_cast<std::int32_t>(change.value);
    connection.send_osc(change.path, std::span(&value, 1));
    std::this_thread::sleep_for(kPauseAfterWrite);
  }
  std::this_thread::sleep_for(kPauseBeforeReadBack);

  ApplyResult result;
  for (const auto& change : changes) {
    auto reply = connection.osc_request(change.path, {}, change.path, kReadBackTimeout, kReadBackRetries);
    bool answered = reply && !reply->args.empty();
    if (answered && osc_arg_to_number(reply->args[0]) == static_cast<double>(change.value)) continue;
    ApplyFailure failure{change.path, change.value, std::nullopt};
    if (answered) failure.actual = reply->args[0];
    result.failures.push_back(std::move(failure));
  }
  result.confirmed = changes.size() - result.failures.size();
  return result;
}

std::optional<std::string> query_node(MixerConnection& connection, const std::string& node) {
  const OscArg arg = node;
  auto reply = connection.link().serial_request(std::string(kNodeAddress), std::span(&arg, 1),
                                                std::string(kNodeReplyAddress), kNodeTimeout, kNodeRetries);
  if (!reply || reply->args.empty()) return std::nullopt;
  return trim(osc_arg_to_text(reply->args[0]));
}

}  // namespace veldrin
