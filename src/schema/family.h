#pragma once
// The family of an option label: which kind of signal it names ("local",
// "aes50a", "user", "bus", ...), used by the browser to colour options.
#include <string>
#include <string_view>

namespace veldrin {

std::string family_of(std::string_view label);

}  // namespace veldrin
