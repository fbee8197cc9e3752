#include "mixer/apply.h"

#include <algorithm>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr auto kNodeTimeout = 500ms;
constexpr int kNodeRetries = 1;

std::string trim(const std::string& s) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Whether a later change of the same path replaces change i.
std::vector<bool> replaced_later(const std::vector<Change>& changes) {
  std::vector<bool> replaced(changes.size(), false);
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = changes.size(); i-- > 0;) replaced[i] = !seen.insert(changes[i].path).second;
  return replaced;
}

}  // namespace

ApplyResult apply_changes(MixerConnection& connection, const std::vector<Change>& changes,
                          const ApplyTiming& timing) {
  const std::vector<bool> replaced = replaced_later(changes);
  std::vector<std::optional<ApplyFailure>> failures(changes.size());
  std::vector<std::size_t> unconfirmed(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) unconfirmed[i] = i;

  for (int round = 0; round < std::max(timing.rounds, 1); ++round) {
    for (std::size_t i : unconfirmed) {
      const OscArg value = static_cast<std::int32_t>(changes[i].value);
      connection.send_osc(changes[i].path, std::span(&value, 1));
      std::this_thread::sleep_for(timing.pause_after_write);
    }
    std::this_thread::sleep_for(timing.pause_before_read_back);

    bool answered_any = false;
    std::vector<std::size_t> again;
    for (std::size_t i : unconfirmed) {
      const Change& change = changes[i];
      auto reply = connection.osc_request(change.path, {}, change.path, timing.read_back_timeout,
                                          timing.read_back_retries);
      bool answered = reply && !reply->args.empty();
      answered_any = answered_any || answered;
      if (answered && osc_arg_to_number(reply->args[0]) == static_cast<double>(change.value)) {
        failures[i].reset();
        continue;
      }
      failures[i] = ApplyFailure{change.path, change.value, std::nullopt};
      if (answered) failures[i]->actual = reply->args[0];
      if (!replaced[i]) again.push_back(i);
    }
    unconfirmed = std::move(again);
    if (unconfirmed.empty() || !answered_any) break;
  }

  ApplyResult result;
  for (auto& failure : failures) {
    if (failure) result.failures.push_back(std::move(*failure));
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
