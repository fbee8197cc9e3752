// Set-up, login, sessions, logout, identity, login limits and recovery,
// through the router.
#include <atomic>
#include <regex>
#include <thread>

#include "auth/admin_password.h"
#include "auth/recovery_codes.h"
#include "auth_routes_support.h"
#include "server/addresses.h"

namespace veldrin {
namespace {

// Takes call, post, the auth state, the temporary directory and the clock value now from the
// shared fixture. The tests move time by adding to now, so expiry and block lengths are checked to
// the millisecond without waiting.
class LoginRoutes : public test::AuthRoutesFixture {};
using test::kLocalPeer;
using test::kRemotePeer;

// regex_match must cover the whole header, so an added, missing or reordered attribute fails. The
// token is 64 hex digits, which is 256 bits, and 43200 seconds is 12 hours.
const std::regex kCookie("vldr_sid=[0-9a-f]{64}; HttpOnly; SameSite=Strict; Path=/; Max-Age=43200");
// Five groups of four characters joined by dashes. The class leaves out 0, 1, I, L and O, so 8
// digits and 23 letters remain, the same 31 characters that recovery codes are drawn from.
const std::regex kDisplayCode("([2-9A-HJKMNP-Z]{4}-){4}[2-9A-HJKMNP-Z]{4}");

// Computed at run time and not written out, because the addresses depend on the machine that runs
// the tests.
Json all_urls() { return lan_urls({"0.0.0.0", 8032, false}); }

TEST_F(LoginRoutes, FirstSetupOnlyFromThisComputer) {
  // The default peer of call is not this computer, so the reply leaves out urls; only the local
  // reply below carries them.
  EXPECT_EQ(call("GET", "/api/setup").body, R"({"configured":false,"local":false})");
  Json local_state = Json::parse(call("GET", "/api/setup", "", "", kLocalPeer).body);
  EXPECT_EQ(local_state, Json({{"configured", false}, {"local", true}, {"urls", all_urls()}}));

  struct Refused {
    std::string peer;
    HeaderList headers;
    std::string body;
    int status;
    std::string code;
  };
  // A forwarding header makes a local connection count as remote, since the real client may sit
  // behind a proxy. The last row shows that a password which is a number is treated like one that
  // is too short, not as bad JSON.
  const Refused refused[] = {
      {kRemotePeer, {}, R"({"password":"password1"})", 403, "setup_local_only"},
      {kLocalPeer, {{"X-Forwarded-For", "192.168.1.30"}}, R"({"password":"password1"})", 403, "setup_local_only"},
      {kLocalPeer, {{"Forwarded", "for=192.168.1.30"}}, R"({"password":"password1"})", 403, "setup_local_only"},
      {kLocalPeer, {}, "{", 400, "bad_json"},
      {kLocalPeer, {}, R"({"password":"short"})", 400, "pw_too_short"},
      {kLocalPeer, {}, R"({"password":12345678})", 400, "pw_too_short"},
  };
  for (const auto& c : refused) {
    Response r = call("POST", "/api/setup", c.body, "", c.peer, c.headers);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(code_of(r), c.code) << c.body;
  }
  // None of the refused requests may have written the password file. If one had, the valid set-up
  // below would get pw_already_set.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kAuthFile));

  Response ok = post("/api/setup", {{"password", "password1"}}, "", kLocalPeer);
  ASSERT_EQ(ok.status, 200) << ok.body;
  Json body = Json::parse(ok.body);
  // Two keys in total: the reply must carry nothing besides ok and the recovery code.
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body.begin().key(), "ok");
  EXPECT_EQ(body["ok"], true);
  EXPECT_TRUE(std::regex_match(body["recoveryCode"].get<std::string>(), kDisplayCode));
  EXPECT_TRUE(std::regex_match(std::string(*find_header(ok.headers, "Set-Cookie")), kCookie));
  // The code is checked against the directory and the password against the running state, so both
  // must work at once, without a reload. The cookie from the same reply must already open /api/me.
  EXPECT_TRUE(check_recovery_code(dir.path(), body["recoveryCode"].get<std::string>()));
  EXPECT_TRUE(check_admin_password(state.auth, "password1"));
  EXPECT_EQ(call("GET", "/api/me", "", token_of(ok)).status, 200);

  // Once configured, even this computer is refused, and that comes first.
  EXPECT_EQ(code_of(post("/api/setup", {{"password", "password2"}}, "", kLocalPeer)), "pw_already_set");
  // This peer is remote and would get 403 before set-up. The 409 shows that the check for an
  // existing password runs ahead of the check for a local caller.
  EXPECT_EQ(post("/api/setup", {{"password", "password2"}}).status, 409);
  EXPECT_EQ(call("GET", "/api/setup").body, R"({"configured":true,"local":false})");
}

TEST_F(LoginRoutes, OversizedBodiesAreRefusedWhereTheBodyIsRead) {
  // Grows the pad value by inserting x in front of the closing quote and brace, so the body stays
  // valid JSON at any length. The unpadded text has 33 characters, so 8192 adds 8159 of them. A
  // size below 33 would wrap the unsigned subtraction.
  auto padded_to = [](std::size_t size) {
    std::string body = R"({"password":"password1","pad":""})";
    return body.insert(body.size() - 2, size - body.size(), 'x');
  };
  const std::string exact = padded_to(8192);
  const std::string oversized = padded_to(8193);
  ASSERT_EQ(exact.size(), 8192u);
  // Checks that come before the body keep their answers.
  EXPECT_EQ(code_of(call("POST", "/api/login", oversized)), "pw_not_set");
  EXPECT_EQ(code_of(call("POST", "/api/setup", oversized)), "setup_local_only");
  // A local caller before set-up passes the earlier checks, so this is the first request here to
  // reach the reading of the body and its limit.
  Response refused = call("POST", "/api/setup", oversized, "", kLocalPeer);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, R"({"error":"Invalid parameters: body over 8192 bytes","code":"bad_params",)"
                          R"("params":{"list":"body over 8192 bytes"}})");
  // A body of exactly the limit is read.
  EXPECT_EQ(call("POST", "/api/setup", exact, "", kLocalPeer).status, 200);
  // The set-up above succeeded, so the same oversized body now stops at the password check and
  // gets no 413.
  EXPECT_EQ(code_of(call("POST", "/api/setup", oversized, "", kLocalPeer)), "pw_already_set");
}

TEST_F(LoginRoutes, LoginAsAdministratorOrViewer) {
  EXPECT_EQ(code_of(call("POST", "/api/login", "{")), "pw_not_set");  // before the body is read
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  add_viewer("First", "viewer-pass", true);
  // The viewer used below is the second one stored, with the default for presets. Its name and
  // allowPresets in /api/me show that login went past the first record and picked the matching
  // one.
  std::string stage_id = add_viewer("Stage", "stage-pass");

  EXPECT_EQ(code_of(call("POST", "/api/login", "{")), "bad_json");
  Response wrong = post("/api/login", {{"password", "nope-nope"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(code_of(wrong), "bad_password");
  // A failed login must not hand out a session, not even an empty cookie.
  EXPECT_FALSE(find_header(wrong.headers, "Set-Cookie"));
  EXPECT_EQ(code_of(call("POST", "/api/login", "[]")), "bad_password");  // no password at all

  Response admin = post("/api/login", {{"password", "admin-pass"}});
  ASSERT_EQ(admin.status, 200);
  EXPECT_EQ(admin.body, R"({"ok":true})");
  EXPECT_TRUE(std::regex_match(std::string(*find_header(admin.headers, "Set-Cookie")), kCookie));
  Json me = Json::parse(call("GET", "/api/me", "", token_of(admin)).body);
  EXPECT_EQ(me, Json({{"role", "admin"}, {"name", "Administrator"}, {"allowPresets", true}, {"urls", all_urls()}}));

  Response viewer = post("/api/login", {{"password", "stage-pass"}});
  ASSERT_EQ(viewer.status, 200);
  Json viewer_me = Json::parse(call("GET", "/api/me", "", token_of(viewer)).body);
  EXPECT_EQ(viewer_me, Json({{"role", "viewer"}, {"name", "Stage"}, {"allowPresets", false}, {"urls", all_urls()}}));

  // The viewer's record decides on every request; a viewer that is gone has no session.
  ASSERT_TRUE(state.auth.viewers.remove(stage_id));
  EXPECT_EQ(me_status(token_of(viewer)), 401);
  // A page request without a session is redirected, while the API routes answer 401.
  EXPECT_EQ(call("GET", "/", "", token_of(viewer)).status, 302);
}

TEST_F(LoginRoutes, SessionsSlideAndLogoutClearsTheCookie) {
  std::string token = admin_session();
  now += kSessionLifetimeMs;
  EXPECT_EQ(me_status(token), 200);  // the last valid moment, which extends it
  // Now two lifetimes after the login. The session is valid only because the request above moved
  // its expiry forward by a full lifetime.
  now += kSessionLifetimeMs;
  EXPECT_EQ(call("GET", "/", "", token).status, 200);
  // One millisecond beyond a full lifetime since the last use is enough to expire it.
  now += kSessionLifetimeMs + 1;
  Response expired = call("GET", "/api/me", "", token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(code_of(expired), "login_required");
  // The refused request itself dropped the expired session; no housekeeping has run here.
  EXPECT_EQ(state.auth.sessions.size(), 0u);

  // A second administrator session that stays open, to show further down that logging out ends
  // only the session that asked for it.
  std::string other = admin_session();
  token = admin_session();
  Response out = call("POST", "/api/logout", "", token);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.body, R"({"ok":true})");
  // Max-Age=0 makes the browser delete the cookie at once. Name and path must equal those of the
  // login cookie, or the browser would keep the old one.
  EXPECT_EQ(find_header(out.headers, "Set-Cookie"), "vldr_sid=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
  EXPECT_EQ(me_status(token), 401);
  // Logging out needs a valid session itself, so a repeat with the ended token is refused.
  EXPECT_EQ(call("POST", "/api/logout", "", token).status, 401);
  EXPECT_EQ(me_status(other), 200);
  EXPECT_EQ(call("GET", "/api/me", "", "", kRemotePeer, {{"Cookie", "vldr_sid=" + std::string(64, '0')}}).status,
            401);
}

TEST_F(LoginRoutes, BlockedClientIsRefusedBeforeAnyPasswordIsChecked) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  ASSERT_TRUE(issue_recovery_code(dir.path()));
  const std::string a = "10.0.0.1", b = "10.0.0.2";
  auto login_as = [&](const std::string& peer, const std::string& password) {
    return post("/api/login", {{"password", password}}, "", peer);
  };

  // Four failures and a success clear the record.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login_as(a, "wrong-pass").status, 401);
  // The success must reset the count to zero. Otherwise the first failure of the next loop would
  // be the fifth and the second one would get 429 instead of 401.
  EXPECT_EQ(login_as(a, "admin-pass").status, 200);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login_as(a, "wrong-pass").status, 401);
  EXPECT_EQ(login_as(a, "wrong-pass").status, 401);  // the fifth since the success blocks

  // Blocked: the right password, a recovery and a password change are all refused
  // before the body or any password is looked at.
  Response blocked = login_as(a, "admin-pass");
  // The failure that causes the block still gets its own 401; the 429 starts with the next
  // request.
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(blocked.body, R"({"error":"Too many attempts. Try again in 60 s.","code":"too_many_attempts",)"
                          R"("params":{"s":60}})");
  EXPECT_EQ(code_of(login_as(a, "wrong-pass")), "too_many_attempts");
  EXPECT_EQ(code_of(call("POST", "/api/login", "{", "", a)), "too_many_attempts");
  EXPECT_EQ(code_of(call("POST", "/api/recover", "{", "", a)), "too_many_attempts");
  // The session is valid, so this refusal comes from the client address and not from a missing
  // login.
  EXPECT_EQ(code_of(call("POST", "/api/auth/password", "{", admin_session(), a)), "too_many_attempts");
  EXPECT_EQ(login_as(b, "admin-pass").status, 200);  // another client is not affected

  // 500 ms of the 60 s block remain. The wait is rounded up to whole seconds, so the reply says 1
  // and not 0 while the client is still blocked.
  now += 59'500;
  EXPECT_EQ(Json::parse(login_as(a, "admin-pass").body)["params"]["s"], 1);
  // Once the block has run out the record is still there: the next failure
  // blocks for 2 minutes (refused attempts were not counted).
  now += 500;
  // Exactly 60 s after the block began, an attempt is looked at again: the block no longer covers
  // its end moment. This failure counts as the sixth.
  EXPECT_EQ(login_as(a, "wrong-pass").status, 401);
  EXPECT_EQ(Json::parse(login_as(a, "admin-pass").body)["params"]["s"], 120);

  // After housekeeping has dropped the spent record, a failure counts as the first.
  now += 120'000;
  // Had the record survived, the next failure would start a new block and the right password after
  // it would get 429. With the record gone, that failure is one of the five allowed.
  remove_stale_auth_records(state.auth);
  EXPECT_EQ(login_as(a, "wrong-pass").status, 401);
  EXPECT_EQ(login_as(a, "admin-pass").status, 200);
}

TEST_F(LoginRoutes, WrongCodesAndWrongCurrentPasswordsCountToo) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  ASSERT_TRUE(issue_recovery_code(dir.path()));
  std::string token = admin_session();
  // Two separate clients, so that the failures of the first loop cannot help to block the second.
  const std::string c = "10.0.0.3", d = "10.0.0.4";
  for (int i = 0; i < 5; ++i) {
    // The code has the correct length and alphabet, so it is refused by comparison and not for its
    // form.
    Response r = post("/api/recover", {{"code", "2222-2222-2222-2222-2222"}, {"password", "new-pass1"}}, "", c);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(code_of(r), "bad_recovery_code");
  }
  // The count belongs to the client and not to the route: failed recoveries block logging in as
  // well.
  EXPECT_EQ(code_of(post("/api/login", {{"password", "admin-pass"}}, "", c)), "too_many_attempts");

  for (int i = 0; i < 5; ++i) {
    Response r = post("/api/auth/password", {{"old", "wrong-pass"}, {"password", "new-pass1"}}, token, d);
    // The caller is logged in, so a wrong current password is 403 and not the 401 of a failed
    // login.
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(code_of(r), "pw_wrong_current");
  }
  Response blocked = post("/api/auth/password", {{"old", "admin-pass"}, {"password", "new-pass1"}}, token, d);
  EXPECT_EQ(code_of(blocked), "too_many_attempts");
  // The last request named the correct current password. The old one still working shows that the
  // block stopped the change.
  EXPECT_TRUE(check_admin_password(state.auth, "admin-pass"));
}

TEST_F(LoginRoutes, FailedAttemptWaitsHoldingNoLock) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-pass"));
  // Set here because the test depends on how long a failed request waits and measures it at the
  // end.
  state.auth.failure_pause = kFailurePause;
  const std::string client = "10.0.0.9";
  // Four earlier failures: the fifth blocks the client as soon as it is counted,
  // which shows the slow request has reached its pause.
  for (int i = 0; i < 4; ++i) state.auth.failures.record_failure(client, now);
  std::string token = admin_session();

  // Written by the slow thread and read by the test thread while both run, so it must be atomic.
  std::atomic<bool> finished{false};
  auto started = std::chrono::steady_clock::now();
  // The lambda refers to locals of this test, so the thread must be joined before they go. The
  // checks up to join are EXPECT and not ASSERT for that reason: an early return would destroy a
  // joinable thread and end the whole program.
  std::thread slow([&] {
    Response r = post("/api/login", {{"password", "wrong-pass"}}, "", client);
    EXPECT_EQ(r.status, 401);
    finished = true;
  });
  // Polls until the fifth failure is recorded. The 10 s limit keeps a broken build from hanging
  // here; the checks below then fail.
  while (state.auth.failures.blocked_seconds(client, now) == 0 &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Sessions and failure records stay usable while the failed request waits.
  EXPECT_EQ(me_status(token), 200);
  EXPECT_EQ(state.auth.failures.blocked_seconds(client, now), 60u);
  // Must come after the two checks above. Still unfinished now means that both were answered
  // during the pause and not after it.
  EXPECT_FALSE(finished);
  slow.join();
  // Measured from before the thread began, so the time cannot fall short of the pause if the
  // request really waited.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kFailurePause);
}

TEST_F(LoginRoutes, RecoveryReplacesThePasswordAndEndsEverySession) {
  EXPECT_EQ(code_of(call("POST", "/api/recover", "{")), "pw_not_set");
  // Set-up goes through the route, since its reply is where the recovery code and the
  // administrator's first session come from.
  Response setup = post("/api/setup", {{"password", "admin-pass"}}, "", kLocalPeer);
  std::string code = Json::parse(setup.body)["recoveryCode"];
  // The viewer session is put straight into the store, which saves a login request.
  std::string viewer_token = state.auth.sessions.new_session(add_viewer("Stage", "stage-pass"), now);

  EXPECT_EQ(code_of(call("POST", "/api/recover", "{")), "bad_json");
  // A rejected new password keeps the code valid and counts no failure.
  Response short_pw = post("/api/recover", {{"code", code}, {"password", "short"}});
  EXPECT_EQ(short_pw.status, 400);
  EXPECT_EQ(code_of(short_pw), "pw_too_short");
  // Login takes a password and no name, so a password shared with a viewer could not tell the two
  // roles apart.
  EXPECT_EQ(code_of(post("/api/recover", {{"code", code}, {"password", "stage-pass"}})), "pw_used_by_viewer");

  std::string typed = code;
  // Types the code as a user might, in lower case with spaces for dashes. The cast to unsigned
  // char is needed because tolower is undefined for negative char values.
  for (char& ch : typed) ch = ch == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Response ok = post("/api/recover", {{"code", typed}, {"password", "new-admin-pass"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  Json body = Json::parse(ok.body);
  std::string new_code = body["recoveryCode"];
  EXPECT_EQ(body.begin().key(), "ok");
  EXPECT_TRUE(std::regex_match(new_code, kDisplayCode));
  EXPECT_NE(new_code, code);
  EXPECT_TRUE(std::regex_match(std::string(*find_header(ok.headers, "Set-Cookie")), kCookie));

  // Recovery ends the administrator's earlier session and the viewer's too. Only the session
  // created by the recovery reply stays.
  EXPECT_EQ(me_status(token_of(setup)), 401);
  EXPECT_EQ(me_status(viewer_token), 401);
  EXPECT_EQ(me_status(token_of(ok)), 200);
  EXPECT_EQ(post("/api/login", {{"password", "new-admin-pass"}}).status, 200);
  // The old code is used up by the recovery; only the new one from the reply is valid from here
  // on.
  EXPECT_EQ(code_of(post("/api/recover", {{"code", code}, {"password", "other-pass"}})), "bad_recovery_code");
  EXPECT_TRUE(check_recovery_code(dir.path(), new_code));
}

TEST_F(LoginRoutes, EnvironmentPasswordCannotBeChangedOrRecovered) {
  // Issued before the reload, so a recovery code exists and its absence cannot be the reason for
  // the refusals below.
  ASSERT_TRUE(issue_recovery_code(dir.path()));
  reload("env-password");
  std::string token = admin_session();
  EXPECT_EQ(call("GET", "/api/setup").body, R"({"configured":true,"local":false})");
  EXPECT_EQ(call("GET", "/api/auth/info", "", token).body, R"({"envPassword":true})");
  EXPECT_EQ(post("/api/login", {{"password", "env-password"}}).status, 200);

  Response change = post("/api/auth/password", {{"old", "env-password"}, {"password", "new-pass1"}}, token);
  EXPECT_EQ(change.status, 409);
  EXPECT_EQ(code_of(change), "pw_env");
  // Refused before the code is looked at, so it is no failed attempt either.
  for (int i = 0; i < 6; ++i) {
    // The broken body would give bad_json if it were read. Six rounds are one more than the five
    // failures that block a client, so counting them would turn the last answer into 429.
    Response r = call("POST", "/api/recover", "{", "", "10.0.0.5");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(code_of(r), "pw_env");
  }
  EXPECT_EQ(state.auth.failures.blocked_seconds("10.0.0.5", now), 0u);
}

}  // namespace
}  // namespace veldrin
