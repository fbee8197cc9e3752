// What a login costs against the scrypt derivations it needs, measured in
// one run: the derivation alone on the benchmark's thread and through the
// derivation threads, then a login with the administrator's password from
// "auth.json" (one derivation), from APP_PASSWORD (SHA-256 only), and a wrong
// password with 50 viewers (51 derivations and the 500 ms pause).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>

#include "auth/admin_password.h"
#include "auth/secret_hash.h"
#include "core/hex.h"
#include "services/app_state.h"
#include "server/router.h"
#include "store/random.h"

namespace veldrin {
namespace {

class BenchDir {
 public:
  BenchDir() : path_(std::filesystem::temp_directory_path() / ("veldrin-bench-" + new_id())) {
    std::filesystem::create_directories(path_);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Request login_request(const std::string& password, const std::string& peer) {
  Request r;
  r.method = "POST";
  r.path = "/api/login";
  r.headers = {{"Content-Type", "application/json"}};
  r.body = Json{{"password", password}}.dump();
  r.peer = peer;
  return r;
}

// The derivation alone, on this thread: its buffer stays in this thread's
// heap from one call to the next, so this is the computation and nothing else.
void BM_ScryptComputation(benchmark::State& state) {
  const std::string salt = hex(random_bytes(16));
  unsigned char key[64];
  for (auto _ : state) {
    int ok = EVP_PBE_scrypt("admin-password", 14, reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                            16384, 8, 1, 64ull * 1024 * 1024, key, sizeof key);
    if (ok != 1) state.SkipWithError("scrypt failed");
  }
}

// Through the derivation threads, as a login derives.
void BM_ScryptDerivation(benchmark::State& state) {
  const std::string salt = hex(random_bytes(16));
  for (auto _ : state) benchmark::DoNotOptimize(scrypt_derive("admin-password", salt));
}

void BM_LoginAdminFromFile(benchmark::State& state) {
  BenchDir dir;
  AppState app;
  load_auth_state(app.auth, dir.path(), std::nullopt);
  if (!set_admin_password(app.auth, "admin-password")) state.SkipWithError("cannot set the password");
  for (auto _ : state) {
    Response r = route(app, login_request("admin-password", "127.0.0.1"));
    if (r.status != 200) state.SkipWithError("login refused");
  }
}

void BM_LoginAdminFromEnvironment(benchmark::State& state) {
  BenchDir dir;
  AppState app;
  load_auth_state(app.auth, dir.path(), "admin-password");
  for (auto _ : state) {
    Response r = route(app, login_request("admin-password", "127.0.0.1"));
    if (r.status != 200) state.SkipWithError("login refused");
  }
}

void BM_WrongPasswordWith50Viewers(benchmark::State& state) {
  BenchDir dir;
  AppState app;
  load_auth_state(app.auth, dir.path(), std::nullopt);
  if (!set_admin_password(app.auth, "admin-password")) state.SkipWithError("cannot set the password");
  for (int i = 0; i < 50; ++i) {
    auto hashed = hash_secret("viewer-password-" + std::to_string(i));
    if (!hashed || !app.auth.viewers.add("Viewer " + std::to_string(i), *hashed, false)) {
      state.SkipWithError("cannot add a viewer");
    }
  }
  for (auto _ : state) {
    Response r = route(app, login_request("wrong-password", "127.0.0.1"));
    if (r.status != 401) state.SkipWithError("wrong password not refused");
    state.PauseTiming();
    app.auth.failures.clear_failures("127.0.0.1");  // stay below the block
    state.ResumeTiming();
  }
}

// First: before the derivation threads set the allocator's large-block size.
// CPU is the whole process's, the derivation threads' included.
BENCHMARK(BM_ScryptComputation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ScryptDerivation)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LoginAdminFromFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LoginAdminFromEnvironment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrongPasswordWith50Viewers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace veldrin

BENCHMARK_MAIN();
