#include "mixer/read_batch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace veldrin {
namespace {

using Clock = std::chrono::steady_clock;

class ReadBatch final : public ReplySink, public std::enable_shared_from_this<ReadBatch> {
 public:
  ReadBatch(OscLink& link, const std::vector<std::string>& addresses, std::chrono::milliseconds timeout,
            int retries)
      : link_(link), addresses_(addresses), timeout_(timeout), retries_(retries), unfinished_(addresses.size()) {}

  std::vector<std::string> run(std::size_t in_flight) {
    std::size_t first = 0;
    {
      std::lock_guard lock(mutex_);
      first = next_ = std::min(in_flight, addresses_.size());
    }
    for (std::size_t i = 0; i < first; ++i) send_query(i, 0);

    std::unique_lock lock(mutex_);
    while (unfinished_ > 0) {
      if (flights_.empty()) {
        // A query is between taking its place and being recorded; recording
        // it wakes us.
        changed_.wait(lock);
        continue;
      }
      if (Clock::now() < flights_.front().deadline) {
        changed_.wait_until(lock, flights_.front().deadline);
        continue;
      }
      lock.unlock();
      handle_timeouts();
      lock.lock();
    }
    return std::move(unanswered_);
  }

  // On the receive thread.
  void put(std::uint64_t request, OscMessage) override {
    std::optional<std::size_t> next;
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(flights_.begin(), flights_.end(), [&](const Flight& f) { return f.request == request; });
      if (it == flights_.end()) return;  // that attempt had already given up
      flights_.erase(it);
      next = conclude_locked();
      done = unfinished_ == 0;
    }
    if (next) {
      send_query(*next, 0);
    } else if (done) {
      changed_.notify_one();
    }
  }

 private:
  // A query waiting for its reply; flights_ is in deadline order.
  struct Flight {
    std::size_t index;
    std::uint64_t request;
    int attempt;
    Clock::time_point deadline;
  };

  // One address is done: the next one to ask, if any is left.
  std::optional<std::size_t> conclude_locked() {
    --unfinished_;
    if (next_ == addresses_.size()) return std::nullopt;
    return next_++;
  }

  void send_query(std::size_t index, int attempt) {
    const std::string& address = addresses_[index];
    bool was_empty;
    {
      // Queued under the batch's lock, so that a reply arriving at once
      // (a late one to an earlier attempt, a push) finds its flight.
      std::lock_guard lock(mutex_);
      std::uint64_t request = link_.expect(address, shared_from_this());
      was_empty = flights_.empty();
      flights_.push_back(Flight{index, request, attempt, Clock::now() + timeout_});
    }
    // The caller sleeps until the earliest deadline, which a later query
    // cannot move forward; only a first query needs to wake it.
    if (was_empty) changed_.notify_one();
    link_.send(address);
  }

  // On the caller's thread: retries or gives up every attempt past its deadline.
  void handle_timeouts() {
    std::vector<Flight> expired;
    {
      std::lock_guard lock(mutex_);
      auto now = Clock::now();
      auto end = std::find_if(flights_.begin(), flights_.end(), [&](const Flight& f) { return f.deadline > now; });
      expired.assign(flights_.begin(), end);
      flights_.erase(flights_.begin(), end);
    }
    for (const Flight& f : expired) {
      link_.forget(addresses_[f.index], f.request);
      if (f.attempt < retries_) {
        send_query(f.index, f.attempt + 1);
        continue;
      }
      std::optional<std::size_t> next;
      {
        std::lock_guard lock(mutex_);
        unanswered_.push_back(addresses_[f.index]);
        next = conclude_locked();
      }
      if (next) send_query(*next, 0);
    }
  }

  OscLink& link_;
  // Read only while an address is unfinished, so never after run returned.
  const std::vector<std::string>& addresses_;
  const std::chrono::milliseconds timeout_;
  const int retries_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;        // the next address to ask
  std::size_t unfinished_;      // addresses neither answered nor given up
  std::vector<Flight> flights_;
  std::vector<std::string> unanswered_;
};

}  // namespace

std::vector<std::string> read_all(OscLink& link, const std::vector<std::string>& addresses, std::size_t in_flight,
                                  std::chrono::milliseconds timeout, int retries) {
  if (addresses.empty() || in_flight == 0) return {};
  return std::make_shared<ReadBatch>(link, addresses, timeout, retries)->run(in_flight);
}

}  // namespace veldrin
