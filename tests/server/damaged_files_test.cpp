// Data files that cannot be read, or not understood, are kept aside before
// anything is written over them; saves that fail are reported and undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "service_support.h"

namespace veldrin {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  // Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened gives
  // an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The files in dir whose names begin with prefix.
std::vector<fs::path> files_starting(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) out.push_back(entry.path());
  }
  return out;
}

// A small preset that the import accepts, used wherever a test needs a request that writes
// presets.json.
const char* const kPreset = R"({"name":"Kept","parts":[{"values":{}}]})";

// For each damaged file, starts a server on it, sends one request that saves that file, and then
// checks three things: the log names the file, one copy holds the old bytes, and the file itself
// has new content.
TEST(DamagedFiles, AreKeptAsideBeforeTheFirstSaveAndNamedInTheLog) {
  struct Case {
    const char* file;
    const char* content;
    std::string method, path, body;  // a request that saves the file
    int status;
  };
  // The damage is of two kinds: JSON cut off in the middle, and valid JSON of the wrong shape,
  // such as an object where a list is expected. In the fourth case one entry lacks its salt and
  // hash, and that makes the whole file count as unreadable although the second entry is complete.
  const Case cases[] = {
      {"presets.json", R"([{"id":"a","name":"Old","parts":[{"val)", "POST", "/api/presets/import", kPreset, 201},
      {"presets.json", R"({"id":"a","name":"Old","parts":[]})", "POST", "/api/presets/import", kPreset, 201},
      {"viewers.json", R"([{"id":"v","name":"Stage","salt":"00","hash":"00","allowPresets":false},)", "POST",
       "/api/auth/viewers", R"({"name":"FOH","password":"foh-password"})", 201},
      {"viewers.json", R"([{"id":"v","name":"Stage"},{"id":"w","name":"FOH","salt":"00","hash":"00"}])", "POST",
       "/api/auth/viewers", R"({"name":"Side","password":"side-password"})", 201},
      {"mixers.json", R"({"id":"a","ip":"127.0.0.1"})", "POST", "/api/demo", "", 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.content);
    test::TempDir dir;
    { std::ofstream(dir.path() / c.file) << c.content; }
    // Starts before the server is built, so that messages written while it loads its files are
    // caught too.
    testing::internal::CaptureStderr();
    {
      // The server lives in a block of its own and is gone before the log is fetched, so nothing
      // it writes on the way out is missed.
      test::ServiceServer server(dir.path());
      EXPECT_EQ(server.call(c.method, c.path, c.body).status, c.status);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Nie można odczytać " + std::string(c.file) + ": "), std::string::npos) << log;
    auto kept = files_starting(dir.path(), std::string(c.file) + ".unreadable-");
    // Exactly one copy: none would mean lost data, two that the file was set aside twice. It must
    // stop the test, as kept[0] is read next.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(slurp(kept[0]), c.content);
    EXPECT_NE(log.find("Zachowano nieczytelny plik " + std::string(c.file) + " jako " + kept[0].filename().string()),
              std::string::npos)
        << log;
    EXPECT_NE(slurp(dir.path() / c.file), c.content);
  }
}

// The counterpart of the test above: an empty list is readable, so the save must leave no copy
// behind.
TEST(DamagedFiles, AGoodFileIsSavedOverInPlace) {
  test::TempDir dir;
  { std::ofstream(dir.path() / "presets.json") << "[]"; }
  test::ServiceServer server(dir.path());
  ASSERT_EQ(server.call("POST", "/api/presets/import", kPreset).status, 201);
  EXPECT_TRUE(files_starting(dir.path(), "presets.json.unreadable-").empty());
}

// An unreadable password file is treated as if none were set: the state says "configured": false
// and a new password is accepted. The log and the copy with the old bytes are what tell this from
// a first start.
TEST(DamagedFiles, ADamagedPasswordFileReopensSetUpLoudlyAndIsKept) {
  test::TempDir dir;
  { std::ofstream(dir.path() / "auth.json") << R"({"salt":"0123)"; }
  testing::internal::CaptureStderr();
  test::ServiceServer server(dir.path());
  auto state = server.call("GET", "/api/setup");
  EXPECT_EQ(state.body["configured"], false);
  auto setup = server.call("POST", "/api/setup", R"({"password":"new-password"})");
  EXPECT_EQ(setup.status, 200);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Nie można odczytać auth.json: "), std::string::npos) << log;
  auto kept = files_starting(dir.path(), "auth.json.unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(slurp(kept[0]), R"({"salt":"0123)");
}

// Makes the data files impossible to replace, sends requests that create, change and delete, and
// then checks that the state seen through the API is the one from before.
TEST(SaveFailures, AreReportedAndLeaveEverythingAsItWas) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  ASSERT_EQ(server.call("POST", "/api/presets/import", kPreset).status, 201);
  auto demo = server.call("POST", "/api/demo");
  ASSERT_EQ(demo.status, 201);
  std::string mixer_id = demo.body["id"];
  // Taken while saving still works; it is both the reference for the comparison at the end and the
  // source of the preset id.
  Json presets_before = server.call("GET", "/api/presets").body;
  std::string preset_id = presets_before[0]["id"];

  // Directories in the files' places: every write over them fails, as on a
  // read-only or full disk, after the temporary file was written.
  for (const char* name : {"presets.json", "mixers.json"}) {
    fs::remove(dir.path() / name);
    // The inner directory makes the outer one non-empty, so even a plain remove of that name would
    // fail.
    fs::create_directories(dir.path() / name / "blocker");
  }
  // Keeps the expected error messages out of the test output; the captured text is thrown away
  // after the loop.
  testing::internal::CaptureStderr();
  const std::tuple<std::string, std::string, std::string> requests[] = {
      {"POST", "/api/presets/import", kPreset},
      {"POST", "/api/presets", R"({"name":"New","mixerIds":[")" + mixer_id + R"("],"sections":["inputs"]})"},
      {"PATCH", "/api/presets/" + preset_id, R"({"name":"Renamed"})"},
      {"DELETE", "/api/presets/" + preset_id, ""},
      {"POST", "/api/demo", ""},
      {"PATCH", "/api/mixers/" + mixer_id, R"({"label":"Renamed"})"},
      {"DELETE", "/api/mixers/" + mixer_id, ""},
  };
  // The requests run one after another on the same server, so a change that was not undone would
  // also carry over into the requests that follow.
  for (const auto& [method, path, body] : requests) {
    auto reply = server.call(method, path, body);
    EXPECT_EQ(reply.status, 500) << method << " " << path << " " << reply.body;
    EXPECT_EQ(reply.code(), "save_failed") << method << " " << path;
    // The reply passes on a reason in params.e; its wording is left open and just has to be there.
    EXPECT_FALSE(reply.body["params"]["e"].get<std::string>().empty());
  }
  testing::internal::GetCapturedStderr();

  // Asked through the API because the files are directories now: this checks that the change was
  // taken back in memory.
  EXPECT_EQ(server.call("GET", "/api/presets").body, presets_before);
  Json mixers = server.call("GET", "/api/mixers").body;
  // One mixer covers two requests: the second demo was not kept and the delete did not take
  // effect. The label shows that the rename was undone, and "online" that the failed delete left
  // the mixer running.
  ASSERT_EQ(mixers.size(), 1u);
  EXPECT_EQ(mixers[0]["id"], mixer_id);
  EXPECT_EQ(mixers[0]["label"], "Demo");
  EXPECT_EQ(mixers[0]["online"], true);
  // A failed save must also clear away its temporary file, or each attempt would leave one more
  // behind.
  EXPECT_TRUE(files_starting(dir.path(), "presets.json.tmp").empty());
  EXPECT_TRUE(files_starting(dir.path(), "mixers.json.tmp").empty());
}

// The requests come first because they create the files whose modes are read afterwards.
TEST(SecretFiles, AreTheOwnersAlone) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  ASSERT_EQ(server.call("POST", "/api/setup", R"({"password":"admin-password"})").status, 200);
  ASSERT_EQ(server.call("POST", "/api/auth/viewers", R"({"name":"FOH","password":"foh-password"})").status, 201);
  ASSERT_EQ(server.call("POST", "/api/presets/import", kPreset).status, 201);
  auto mode = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((dir.path() / name).c_str(), &st), 0) << name;
    // The mask drops the file type bits and keeps the permissions. If stat() failed, st is still
    // all zero and the result is 0, which fails the checks below too.
    return st.st_mode & 0777;
  };
  // Exact equality: read and write for the owner and no bit for group or others.
  for (const char* secret : {"auth.json", "viewers.json", "recovery.json"}) EXPECT_EQ(mode(secret), 0600u) << secret;
  // For presets just the owner's bits are required; the others may differ with the umask.
  EXPECT_EQ(mode("presets.json") & 0600u, 0600u);
}

}  // namespace
}  // namespace veldrin
