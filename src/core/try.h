#pragma once
// Returns the error of a failed std::expected from the enclosing function,
// which must have the same error type; the expression is evaluated once.
#include <expected>
#include <utility>

#define RETURN_IF_ERROR(result)                                                               \
  do {                                                                                        \
    if (auto&& veldrin_try_ = (result); !veldrin_try_)                                        \
      return std::unexpected(std::forward<decltype(veldrin_try_)>(veldrin_try_).error());    \
  } while (false)
