// Access administration under /api/auth/: the administrator password and the
// viewers, through the router.
#include "auth/admin_password.h"
#include "auth_routes_support.h"
#include "store/json_file.h"

namespace veldrin {
namespace {

class AuthAdminRoutes : public test::AuthRoutesFixture {};

// A stored viewer no password derives, without the cost of scrypt.
Json unmatchable_viewer(int i) {
  return Json{{"id", "id-" + std::to_string(i)}, {"name", "V" + std::to_string(i)}, {"salt", "s"},
              {"hash", "not-hex"}, {"allowPresets", false}};
}

TEST_F(AuthAdminRoutes, OnlyTheAdministratorAndOnlyKnownEndpoints) {
  std::string viewer = state.auth.sessions.new_session(add_viewer("Stage", "stage-pass"), now);
  std::string admin = admin_session();
  for (const char* path : {"/api/auth/info", "/api/auth/viewers", "/api/auth/nothing"}) {
    Response r = call("GET", path, "", viewer);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(r.body, R"({"error":"Only the administrator can manage passwords.","code":"admin_only","params":{}})");
  }
  EXPECT_EQ(code_of(call("DELETE", "/api/auth/viewers/x", "", viewer)), "admin_only");

  const std::pair<const char*, const char*> unknown[] = {
      {"GET", "/api/auth/"},          {"GET", "/api/auth/nothing"},     {"POST", "/api/auth/info"},
      {"GET", "/api/auth/password"},  {"DELETE", "/api/auth/viewers"},  {"GET", "/api/auth/viewers/x"},
      {"PATCH", "/api/auth/viewers/"}, {"PATCH", "/api/auth/viewers/a/b"}, {"GET", "/api/auth/info/"},
  };
  for (const auto& [method, path] : unknown) {
    Response r = call(method, path, "", admin);
    EXPECT_EQ(r.status, 404) << method << " " << path;
    EXPECT_EQ(code_of(r), "not_found") << method << " " << path;
  }
  EXPECT_EQ(call("GET", "/api/auth/info", "", admin).body, R"({"envPassword":false})");
}

TEST_F(AuthAdminRoutes, PasswordChangeEndsOtherAdministratorSessions) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  add_viewer("Stage", "stage-pass");
  std::string mine = admin_session(), other = admin_session();
  std::string viewer = token_of(post("/api/login", {{"password", "stage-pass"}}));

  EXPECT_EQ(code_of(call("POST", "/api/auth/password", "{", mine)), "bad_json");
  const std::tuple<std::string, std::string, int, std::string> refused[] = {
      {"wrong-pass", "new-pass1", 403, "pw_wrong_current"},
      {"admin-pass", "short", 400, "pw_too_short"},
      {"admin-pass", "stage-pass", 400, "pw_used_by_viewer"},
  };
  for (const auto& [old_pw, new_pw, status, code] : refused) {
    Response r = post("/api/auth/password", {{"old", old_pw}, {"password", new_pw}}, mine);
    EXPECT_EQ(r.status, status) << code;
    EXPECT_EQ(code_of(r), code);
  }
  EXPECT_TRUE(check_admin_password(state.auth, "admin-pass"));

  Response ok = post("/api/auth/password", {{"old", "admin-pass"}, {"password", "new-admin-pass"}}, mine);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"ok":true})");
  EXPECT_EQ(me_status(mine), 200);
  EXPECT_EQ(me_status(other), 401);
  EXPECT_EQ(me_status(viewer), 200);
  EXPECT_TRUE(check_admin_password(state.auth, "new-admin-pass"));
  EXPECT_FALSE(check_admin_password(state.auth, "admin-pass"));
}

TEST_F(AuthAdminRoutes, CreatingViewers) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  std::string admin = admin_session();
  EXPECT_EQ(code_of(call("POST", "/api/auth/viewers", "{", admin)), "bad_json");
  const std::pair<Json, std::string> refused[] = {
      {{{"name", "   "}, {"password", "viewer-pass"}}, "viewer_name_required"},
      {{{"name", 5}, {"password", "viewer-pass"}}, "viewer_name_required"},
      {{{"name", "Stage"}, {"password", "short"}}, "pw_too_short"},
      {{{"name", "Stage"}}, "pw_too_short"},
      {{{"name", "Stage"}, {"password", "admin-pass"}}, "viewer_same_as_admin"},
  };
  for (const auto& [body, code] : refused) {
    Response r = post("/api/auth/viewers", body, admin);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_EQ(code_of(r), code) << body.dump();
  }

  Response created = post("/api/auth/viewers",
                          {{"name", "  " + std::string(70, 'n') + " "}, {"password", "viewer-pass"},
                           {"allowPresets", "true"}},
                          admin);
  ASSERT_EQ(created.status, 201) << created.body;
  Json viewer = Json::parse(created.body);
  std::string id = viewer["id"];
  EXPECT_EQ(viewer, Json({{"id", id}, {"name", std::string(60, 'n')}, {"allowPresets", false}}));
  Response second =
      post("/api/auth/viewers", {{"name", "Desk"}, {"password", "desk-pass"}, {"allowPresets", true}}, admin);
  EXPECT_EQ(Json::parse(second.body)["allowPresets"], true);
  EXPECT_EQ(code_of(post("/api/auth/viewers", {{"name", "Copy"}, {"password", "viewer-pass"}}, admin)),
            "viewer_pw_taken");

  Response list = call("GET", "/api/auth/viewers", "", admin);
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body.find("salt"), std::string::npos);
  EXPECT_EQ(list.body.find("hash"), std::string::npos);
  Json items = Json::parse(list.body);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], viewer);
  EXPECT_EQ(items[1]["name"], "Desk");
  EXPECT_EQ(read_json_file(dir.path(), kViewersFile)->size(), 2u);
}

TEST_F(AuthAdminRoutes, TheFiftyFirstViewerIsRefused) {
  Json fifty = Json::array();
  for (int i = 0; i < 50; ++i) fifty.push_back(unmatchable_viewer(i));
  ASSERT_TRUE(write_json_file(dir.path(), kViewersFile, fifty));
  reload(std::nullopt);
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  Response r = post("/api/auth/viewers", {{"name", "One more"}, {"password", "viewer-pass"}}, admin_session());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, R"({"error":"Too many read-only passwords (max. 50).","code":"viewer_limit","params":{"max":50}})");
}

TEST_F(AuthAdminRoutes, ChangingAViewerReachesItsOpenSessions) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  std::string admin = admin_session();
  std::string id = add_viewer("Stage", "stage-pass");
  add_viewer("Desk", "desk-pass");
  auto login = [&](const std::string& pw) { return token_of(post("/api/login", {{"password", pw}})); };
  auto patch = [&](const std::string& viewer_id, const Json& body) {
    return call("PATCH", "/api/auth/viewers/" + viewer_id, body.dump(), admin);
  };
  std::string session = login("stage-pass");

  // Name and flag take effect on the next request of an open session.
  Response flag = patch(id, {{"allowPresets", true}, {"name", "  Front of house "}});
  ASSERT_EQ(flag.status, 200);
  EXPECT_EQ(flag.body, R"({"id":")" + id + R"(","name":"Front of house","allowPresets":true})");
  Json me = Json::parse(call("GET", "/api/me", "", session).body);
  EXPECT_EQ(me["name"], "Front of house");
  EXPECT_EQ(me["allowPresets"], true);
  EXPECT_EQ(patch(id, {{"password", ""}, {"allowPresets", "no"}}).status, 200);  // nothing changes
  EXPECT_EQ(me_status(session), 200);
  EXPECT_EQ(Json::parse(call("GET", "/api/me", "", session).body)["allowPresets"], true);

  const std::tuple<std::string, Json, int, std::string> refused[] = {
      {id, {{"name", "  "}}, 400, "viewer_name_empty"},
      {id, {{"password", "short"}}, 400, "pw_too_short"},
      {id, {{"password", "admin-pass"}}, 400, "viewer_same_as_admin"},
      {id, {{"password", "desk-pass"}}, 400, "viewer_pw_taken"},
      {"no-such-id", {{"allowPresets", true}}, 404, "viewer_not_found"},
  };
  for (const auto& [viewer_id, body, status, code] : refused) {
    Response r = patch(viewer_id, body);
    EXPECT_EQ(r.status, status) << body.dump();
    EXPECT_EQ(code_of(r), code) << body.dump();
  }
  EXPECT_EQ(code_of(call("PATCH", "/api/auth/viewers/" + id, "{", admin)), "bad_json");
  EXPECT_EQ(me_status(session), 200);

  // Its own current password may be given again; a new password ends its sessions.
  EXPECT_EQ(patch(id, {{"password", "stage-pass"}}).status, 200);
  EXPECT_EQ(me_status(session), 401);
  session = login("stage-pass");
  EXPECT_EQ(patch(id, {{"password", "new-stage-pass"}}).status, 200);
  EXPECT_EQ(me_status(session), 401);
  EXPECT_EQ(post("/api/login", {{"password", "stage-pass"}}).status, 401);
  session = login("new-stage-pass");
  EXPECT_EQ(me_status(session), 200);

  Response removed = call("DELETE", "/api/auth/viewers/" + id, "", admin);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body, R"({"ok":true})");
  EXPECT_EQ(me_status(session), 401);
  EXPECT_EQ(code_of(call("DELETE", "/api/auth/viewers/" + id, "", admin)), "viewer_not_found");
  EXPECT_EQ(Json::parse(call("GET", "/api/auth/viewers", "", admin).body).size(), 1u);
}

}  // namespace
}  // namespace veldrin
