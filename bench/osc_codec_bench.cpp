// Encode and decode rates of the OSC codec for the messages the program
// exchanges most: a routing read reply, the identification reply and a node
// reply.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "osc/osc.h"

namespace {

using namespace veldrin;

struct Sample {
  std::string address;
  std::vector<OscArg> args;
};

// Built on the first call and handed out by reference, so encode and decode time the same object
// and its construction stays outside their loops.
const Sample& routing_value() {
  static const Sample s{"/config/routing/IN/1-8", {std::int32_t{4}}};
  return s;
}
const Sample& identification() {
  static const Sample s{
      "/xinfo", {std::string("192.168.1.20"), std::string("X32-FOH"), std::string("X32"), std::string("4.06")}};
  return s;
}
const Sample& node_text() {
  static const Sample s{"node", {std::string("/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 AUX1-4\n")}};
  return s;
}

// The output size is summed inside the loop, so the byte rate counts encoded message bytes and not
// the in-memory size of the sample.
void encode(benchmark::State& state, const Sample& sample) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    OscBytes out = encode_osc(sample.address, sample.args);
    bytes += out.size();
    // Tells the optimiser the buffer is used, since nothing else reads its contents and the
    // encoding could otherwise be dropped.
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void decode(benchmark::State& state, const Sample& sample) {
  // Encoded once before the loop, so only decoding is timed.
  const OscBytes wire = encode_osc(sample.address, sample.args);
  for (auto _ : state) {
    auto msg = decode_osc(wire);
    benchmark::DoNotOptimize(msg);
  }
  state.SetItemsProcessed(state.iterations());
  // Each pass decodes the same buffer, so the total is a product, comparable with the sum encode
  // builds.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
}

BENCHMARK_CAPTURE(encode, routing_value, routing_value());
BENCHMARK_CAPTURE(encode, identification, identification());
BENCHMARK_CAPTURE(encode, node_text, node_text());
BENCHMARK_CAPTURE(decode, routing_value, routing_value());
BENCHMARK_CAPTURE(decode, identification, identification());
BENCHMARK_CAPTURE(decode, node_text, node_text());

}  // namespace

BENCHMARK_MAIN();
