#pragma once
// Viewers: named read-only passwords, kept in creation order in memory and
// in "viewers.json". Salt and hash never leave this store.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/secret_hash.h"
#include "core/api_error.h"
#include "core/json.h"
#include "core/system_error.h"

namespace veldrin {

inline constexpr std::size_t kMaxViewers = 50;
inline constexpr std::size_t kMaxViewerNameChars = 60;
inline constexpr const char* kViewersFile = "viewers.json";

// What the rest of the server may know of a viewer.
struct ViewerInfo {
  std::string id;
  std::string name;
  bool allow_presets = false;
};

// {"id", "name", "allowPresets"}.
Json viewer_json(const ViewerInfo& viewer);

// A change to one viewer; absent members stay as they are.
struct ViewerChange {
  std::optional<std::string> name;  // trimmed; cut to its first 60 characters here
  std::optional<bool> allow_presets;
  std::optional<SaltedHash> password;
};

class ViewerStore {
 public:
  // Reads "viewers.json" once; a missing or malformed file gives no viewers,
  // records without string "id", "salt" and "hash" are skipped.
  void load(const std::filesystem::path& data_dir);

  std::vector<ViewerInfo> list() const;
  std::optional<ViewerInfo> viewer_by_id(const std::string& id) const;

  // The first viewer in list order other than excluded_id whose hash the
  // candidate derives. Derives outside the lock, one scrypt per viewer.
  std::optional<std::string> find_viewer_by_password(const std::string& candidate,
                                                     const std::optional<std::string>& excluded_id) const;

  // Appends and saves; name is trimmed and cut to its first 60 characters here.
  // Errors: invalid "viewer_limit" {max}, internal "save_failed" {e}.
  Result<ViewerInfo> add(std::string name, SaltedHash password, bool allow_presets);
  // Errors: not_found "viewer_not_found", then invalid "viewer_name_empty"
  // (update), internal "save_failed" {e}.
  Result<ViewerInfo> update(const std::string& id, const ViewerChange& change);
  Result<void> remove(const std::string& id);
  // A failed save leaves the list as it was before the call.

 private:
  struct Viewer {
    ViewerInfo info;
    SaltedHash password;
  };
  SystemResult<void> save_locked(const std::vector<Viewer>& viewers) const;

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::vector<Viewer> viewers_;
};

}  // namespace veldrin
