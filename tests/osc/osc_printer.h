#pragma once
// Readable OSC messages in test failure output.
#include <ostream>

#include "osc/osc.h"

namespace veldrin {

inline void PrintTo(const OscMessage& msg, std::ostream* os) {
  *os << '"' << msg.address << '"';
  for (const auto& arg : msg.args) {
    *os << ' ' << "ifsb"[arg.index()] << ':';
    if (const auto* blob = std::get_if<OscBytes>(&arg)) {
      *os << '[' << blob->size() << " bytes]";
    } else {
      *os << osc_arg_to_json(arg).dump();
    }
  }
}

}  // namespace veldrin
