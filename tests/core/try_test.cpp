#include "core/try.h"

#include <gtest/gtest.h>

#include <string>

#include "core/system_error.h"

namespace veldrin {
namespace {

SystemResult<int> counted(int& calls, bool ok) {
  ++calls;
  if (!ok) return std::unexpected("failed #" + std::to_string(calls));
  return calls;
}

// Passes the first failure on, evaluating each expression once.
SystemResult<int> sum_of_two(int& calls, bool first_ok, bool second_ok) {
  auto first = counted(calls, first_ok);
  RETURN_IF_ERROR(first);
  RETURN_IF_ERROR(counted(calls, second_ok));
  return *first * 10;
}

SystemResult<void> step(bool ok) {
  if (!ok) return std::unexpected("no");
  return {};
}

SystemResult<void> two_steps(bool ok) {
  RETURN_IF_ERROR(step(true));
  RETURN_IF_ERROR(step(ok));
  return {};
}

TEST(ReturnIfError, PassesTheFirstErrorOnAndEvaluatesOnce) {
  int calls = 0;
  EXPECT_EQ(sum_of_two(calls, true, true).value(), 10);
  EXPECT_EQ(calls, 2);

  calls = 0;
  EXPECT_EQ(sum_of_two(calls, false, true).error(), "failed #1");
  EXPECT_EQ(calls, 1);

  calls = 0;
  EXPECT_EQ(sum_of_two(calls, true, false).error(), "failed #2");
  EXPECT_EQ(calls, 2);

  EXPECT_TRUE(two_steps(true));
  EXPECT_EQ(two_steps(false).error(), "no");
}

}  // namespace
}  // namespace veldrin
