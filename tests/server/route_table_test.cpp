// Path patterns of the route table: literal pieces, "{id}", a closing "*",
// and the method.
#include "server/route_table.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

Result<Response> no_handler(RouteCall&) { return Response{}; }

struct Case {
  const char* method;
  const char* pattern;
  const char* request_method;
  const char* path;
  bool matches;
  const char* id;    // expected call.id on a match
  const char* rest;  // expected call.rest on a match
};

TEST(RouteTable, PatternsMatchWholePieces) {
  const Case cases[] = {
      {"GET", "/api/mixers", "GET", "/api/mixers", true, "", ""},
      {"GET", "/api/mixers", "HEAD", "/api/mixers", false, "", ""},
      {"", "/api/mixers", "DELETE", "/api/mixers", true, "", ""},
      {"GET", "/api/mixers", "GET", "/api/mixers/", false, "", ""},
      {"GET", "/api/mixers", "GET", "/api/mixersx", false, "", ""},
      {"GET", "/api/mixers", "GET", "api/mixers", false, "", ""},
      {"POST", "/api/mixers/{id}/scan", "POST", "/api/mixers/m7/scan", true, "m7", ""},
      {"POST", "/api/mixers/{id}/scan", "POST", "/api/mixers//scan", true, "", ""},
      {"POST", "/api/mixers/{id}/scan", "POST", "/api/mixers/m7", false, "", ""},
      {"POST", "/api/mixers/{id}/scan", "POST", "/api/mixers/m7/scan/x", false, "", ""},
      {"", "/api/mixers/{id}/*", "GET", "/api/mixers/m7/a/b", true, "m7", "a/b"},
      {"", "/api/mixers/{id}/*", "GET", "/api/mixers/m7/", true, "m7", ""},
      {"", "/api/mixers/{id}/*", "GET", "/api/mixers/m7", false, "", ""},
      {"", "/api/auth/*", "GET", "/api/auth/viewers/v1", true, "", "viewers/v1"},
      {"", "/api/auth/*", "GET", "/api/auth", false, "", ""},
      {"", "/locales/*", "GET", "/locales/", true, "", ""},
      {"", "/", "GET", "/", true, "", ""},
      {"", "/", "GET", "//", false, "", ""},
      {"", "*", "GET", "/anything/at/all", true, "", "/anything/at/all"},
      {"", "*", "GET", "", true, "", ""},
  };
  AppState state;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.pattern + " <- " + c.request_method + " " + c.path);
    Request request;
    request.method = c.request_method;
    request.path = c.path;
    RouteCall call(state, request);
    Route route{c.method, c.pattern, Access::open, no_handler};
    ASSERT_EQ(route_matches(route, call), c.matches);
    if (!c.matches) continue;
    EXPECT_EQ(call.id, c.id);
    EXPECT_EQ(call.rest, c.rest);
  }
}

TEST(RouteTable, EveryPathReachesSomeRoute) {
  AppState state;
  for (const char* path : {"/", "/x", "/api", "/api/", "/api/mixers/a/b/c/d", "", "no-slash"}) {
    Request request;
    request.method = "PUT";
    request.path = path;
    RouteCall call(state, request);
    bool found = false;
    for (const auto& route : route_table()) found = found || route_matches(route, call);
    EXPECT_TRUE(found) << path;
  }
}

TEST(RouteTable, BodyIsParsedOnceAndKept) {
  AppState state;
  Request request;
  request.body = R"({"a": 1})";
  RouteCall call(state, request);
  const Result<Json>& first = call.body();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(&first, &call.body());
  EXPECT_EQ((*first)["a"], 1);

  Request broken;
  broken.body = "{";
  RouteCall bad(state, broken);
  ASSERT_FALSE(bad.body().has_value());
  EXPECT_EQ(bad.body().error().code, "bad_json");
}

}  // namespace
}  // namespace veldrin
