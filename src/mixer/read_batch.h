#pragma once
// Reading many parameters over one link with a fixed number of queries in
// flight, without a thread per query.
//
// Threads: the caller sends the first queries and then sleeps until the
// batch has ended or an attempt has timed out; the link's receive thread,
// handing over a reply, sends the query that takes the freed place. So a
// batch costs the caller a few wake-ups, not one per reply.
//
// Lock: each batch has one lock guarding its progress (next address, the
// queries in flight, the unanswered list). A query's waiter is queued with it
// held, so the link's waiters lock nests inside it; the link never calls a
// sink with that lock held, so the order cannot turn around. It is never held
// while a datagram is sent.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "mixer/osc_link.h"

namespace veldrin {

// Asks each address (a query without arguments, answered at the same
// address) in the given order, with at most in_flight queries unanswered at
// once. Each is tried like OscLink::request: retries + 1 attempts of timeout
// each. The replies are dropped here (the link's message handler has seen
// them). Returns the addresses that got no reply, in the order they gave up.
std::vector<std::string> read_all(OscLink& link, const std::vector<std::string>& addresses, std::size_t in_flight,
                                  std::chrono::milliseconds timeout, int retries);

}  // namespace veldrin
