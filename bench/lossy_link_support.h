#pragma once
// A demo console that drops a share of the datagrams in each direction, and
// a started connection to it, for the lossy-link benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mixer/connection.h"
#include "sim/simulator.h"

namespace veldrin::bench {

// The simulator with its console activity off; a start failure ends the run.
inline SimulatorHandle start_lossy_simulator(double loss, std::uint64_t seed) {
  SimulatorConfig config;
  config.console_activity = false;
  config.loss = loss;
  config.loss_seed = seed;
  auto sim = start_simulator(config);
  if (!sim) {
    std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
    std::exit(1);
  }
  return std::move(*sim);
}

inline std::shared_ptr<MixerConnection> started_connection(const SimulatorHandle& sim) {
  auto connection = new_connection("bench", sim.ip, sim.port, "", ConnectionEvents{});
  if (!connection->start_connection()) std::abort();
  return connection;
}

}  // namespace veldrin::bench
