#include "auth/viewers.h"

#include <algorithm>

#include "platform/utf8.h"
#include "store/json_file.h"
#include "store/random.h"

namespace veldrin {
namespace {

// A write the server could not do is the server's fault, whatever the request.
ApiError save_failed(const SystemError& e) { return api_error(ErrorKind::internal, "save_failed", {{"e", e}}); }

}  // namespace

Json viewer_json(const ViewerInfo& viewer) {
  Json j = Json::object();
  j["id"] = viewer.id;
  j["name"] = viewer.name;
  j["allowPresets"] = viewer.allow_presets;
  return j;
}

void ViewerStore::load(const std::filesystem::path& data_dir) {
  std::vector<Viewer> loaded;
  auto file = read_json_file(data_dir, kViewersFile);
  if (file && !file->is_array()) report_damaged_file(data_dir, kViewersFile, kNotAnArray);
  if (file && file->is_array()) {
    std::size_t skipped = 0;
    for (const Json& item : *file) {
      if (!item.is_object()) {
        ++skipped;
        continue;
      }
      auto id = item.find("id"), salt = item.find("salt"), hash = item.find("hash");
      if (id == item.end() || !id->is_string() || salt == item.end() || !salt->is_string() || hash == item.end() ||
          !hash->is_string()) {
        ++skipped;
        continue;
      }
      auto name = item.find("name");
      auto allow = item.find("allowPresets");
      loaded.push_back(Viewer{
          ViewerInfo{id->get<std::string>(), name != item.end() && name->is_string() ? name->get<std::string>() : "",
                     allow != item.end() && allow->is_boolean() && allow->get<bool>()},
          SaltedHash{salt->get<std::string>(), hash->get<std::string>()}});
    }
    if (skipped > 0) report_damaged_file(data_dir, kViewersFile, skipped_records_text(skipped, file->size()));
  }
  std::lock_guard lock(mutex_);
  data_dir_ = data_dir;
  viewers_ = std::move(loaded);
}

std::vector<ViewerInfo> ViewerStore::list() const {
  std::lock_guard lock(mutex_);
  std::vector<ViewerInfo> out;
  out.reserve(viewers_.size());
  for (const auto& v : viewers_) out.push_back(v.info);
  return out;
}

std::optional<ViewerInfo> ViewerStore::viewer_by_id(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& v : viewers_) {
    if (v.info.id == id) return v.info;
  }
  return std::nullopt;
}

std::optional<std::string> ViewerStore::find_viewer_by_password(const std::string& candidate,
                                                                const std::optional<std::string>& excluded_id) const {
  std::vector<Viewer> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = viewers_;
  }
  for (const auto& v : snapshot) {
    if (excluded_id && v.info.id == *excluded_id) continue;
    if (secret_matches(candidate, v.password.salt, v.password.hash)) return v.info.id;
  }
  return std::nullopt;
}

SystemResult<void> ViewerStore::save_locked(const std::vector<Viewer>& viewers) const {
  Json file = Json::array();
  for (const auto& v : viewers) {
    Json j = Json::object();
    j["id"] = v.info.id;
    j["name"] = v.info.name;
    j["salt"] = v.password.salt;
    j["hash"] = v.password.hash;
    j["allowPresets"] = v.info.allow_presets;
    file.push_back(std::move(j));
  }
  return write_json_file(data_dir_, kViewersFile, file, FileAccess::owner_only);
}

Result<ViewerInfo> ViewerStore::add(std::string name, SaltedHash password, bool allow_presets) {
  std::lock_guard lock(mutex_);
  if (viewers_.size() >= kMaxViewers) {
    return std::unexpected(api_error(ErrorKind::invalid, "viewer_limit", {{"max", kMaxViewers}}));
  }
  std::vector<Viewer> next = viewers_;
  next.push_back(Viewer{ViewerInfo{new_id(), platform::utf8_prefix(name, kMaxViewerNameChars), allow_presets}, std::move(password)});
  if (auto saved = save_locked(next); !saved) {
    return std::unexpected(save_failed(saved.error()));
  }
  viewers_ = std::move(next);
  return viewers_.back().info;
}

Result<ViewerInfo> ViewerStore::update(const std::string& id, const ViewerChange& change) {
  std::lock_guard lock(mutex_);
  std::vector<Viewer> next = viewers_;
  auto it = std::find_if(next.begin(), next.end(), [&](const Viewer& v) { return v.info.id == id; });
  if (it == next.end()) return std::unexpected(api_error(ErrorKind::not_found, "viewer_not_found"));
  if (change.name) {
    if (change.name->empty()) return std::unexpected(api_error(ErrorKind::invalid, "viewer_name_empty"));
    it->info.name = platform::utf8_prefix(*change.name, kMaxViewerNameChars);
  }
  if (change.allow_presets) it->info.allow_presets = *change.allow_presets;
  if (change.password) it->password = *change.password;
  ViewerInfo updated = it->info;
  if (auto saved = save_locked(next); !saved) {
    return std::unexpected(save_failed(saved.error()));
  }
  viewers_ = std::move(next);
  return updated;
}

Result<void> ViewerStore::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  std::vector<Viewer> next = viewers_;
  auto it = std::find_if(next.begin(), next.end(), [&](const Viewer& v) { return v.info.id == id; });
  if (it == next.end()) return std::unexpected(api_error(ErrorKind::not_found, "viewer_not_found"));
  next.erase(it);
  if (auto saved = save_locked(next); !saved) {
    return std::unexpected(save_failed(saved.error()));
  }
  viewers_ = std::move(next);
  return {};
}

}  // namespace veldrin
