/*
 * Reads the wall clock as milliseconds since 1970 and formats such a count as a UTC timestamp;
 * neither function keeps state.
 */
#include "store/clock.h"

#include <chrono>
#include <cstdio>

namespace veldrin {

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string iso_time(std::uint64_t ms) {
  using namespace std::chrono;
  sys_time<milliseconds> t{milliseconds{static_cast<long long>(ms)}};
  // The day is floored first, so the rest is the time within that day: 86400001 gives day
  // 1970-01-02 and 1 ms, hence 1970-01-02T00:00:00.001Z.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss<milliseconds> tod{t - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(tod.hours().count()), static_cast<long long>(tod.minutes().count()),
                static_cast<long long>(tod.seconds().count()), static_cast<long long>(tod.subseconds().count()));
  return buf;
}

}  // namespace veldrin
