#pragma once
// The error below the API (platform, store, and the system calls of mixer
// and sim): the system's or the library's own text, shown to people inside
// an API error's "e".
#include <expected>
#include <string>

namespace veldrin {

using SystemError = std::string;

template <class T>
using SystemResult = std::expected<T, SystemError>;

}  // namespace veldrin
