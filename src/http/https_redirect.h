#pragma once
// The answer to a plain-HTTP request that reaches a TLS port: the same URL
// over HTTPS.
#include <string>

#include "http/message.h"
#include "platform/tcp.h"

namespace veldrin {

// "https://" + the request's Host (or, when it has none fit for a URL, the
// address the connection arrived at) + its path, percent-encoded again, and
// its query.
std::string https_url(const Request& request, const platform::SocketAddress& arrived_at);

// A complete 307 reply to that URL, with "Connection: close".
std::string https_redirect_reply(const Request& request, const platform::SocketAddress& arrived_at);

}  // namespace veldrin
