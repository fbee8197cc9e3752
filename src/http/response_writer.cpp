#include "http/response_writer.h"

namespace veldrin {

std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::string format_head(std::uint16_t status, const HeaderList& headers, std::string_view extra) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  for (const auto& [name, value] : headers) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  head += extra;
  head += "\r\n";
  return head;
}

std::string format_plain_error(std::uint16_t status) {
  std::string_view reason = reason_phrase(status);
  std::string extra = "Content-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
                      "\r\nConnection: close\r\n";
  return format_head(status, {}, extra) + std::string(reason);
}

}  // namespace veldrin
