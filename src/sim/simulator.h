#pragma once
// A simulated console inside the process: it answers identification, reads,
// writes, node queries and "/xremote" subscriptions like a console, starting
// from a sample scene, and now and then changes a channel source by itself as
// if somebody were working at the desk. For tests and benchmarks it can drop
// a share of the datagrams, like a poor wireless link.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/system_error.h"
#include "schema/console_models.h"

namespace veldrin {

struct SimulatorConfig {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: chosen by the system
  std::string console_name = "X32-DEMO";
  std::string model{kFullSizeModel};  // what "/xinfo" answers as the console's model
  std::int32_t card_type = 2;
  bool console_activity = true;
  // Prints every write ("SET ...") and console-activity change to stdout.
  bool log_writes = false;
  // Time between two changes made "at the desk".
  std::chrono::milliseconds activity_interval = std::chrono::seconds(15);
  // Fraction (0 to 1) of the datagrams dropped in each direction, received
  // and sent. Which ones depends on loss_seed and the traffic alone, so a
  // run with the same traffic drops the same datagrams (drop_rule.h).
  double loss = 0;
  std::uint64_t loss_seed = 1;
};

// A running simulator: where it listens and how to stop it.
struct SimulatorHandle {
  std::string ip;  // the bound address as text, e.g. "127.0.0.1"
  std::uint16_t port = 0;
  std::string model;  // the model it answers with
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::shared_ptr<std::atomic<double>> loss;  // the fraction of datagrams dropped, changeable while running
};

// Binds a UDP socket (the first resolved address that can be bound), builds
// the sample scene and starts the request thread and, when enabled, the
// console-activity thread. The error text when no address can be bound.
SystemResult<SimulatorHandle> start_simulator(const SimulatorConfig& config);

// Changes the fraction of datagrams dropped from now on.
void set_simulator_loss(const SimulatorHandle& handle, double loss);

// Both threads end within about 250 ms; the socket closes with the last one.
void stop_simulator(const SimulatorHandle& handle);

}  // namespace veldrin
