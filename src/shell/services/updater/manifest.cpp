/*
 * Reads an update manifest and decides whether a newer version is offered for this platform. Every
 * field is checked first. A download comes from the first listed platform key whose entry has a
 * string url and signature, or from the top level when there is no platforms object. Only then is
 * the version compared. An older or equal version gives an empty decision; only a newer one
 * without a download is an error.
 */
#include "shell/services/updater/manifest.h"

#include <nlohmann/json.hpp>

#include "shell/services/updater/rfc3339.h"
#include "shell/services/updater/semver.h"

namespace qb {
namespace {

using nlohmann::json;

std::optional<UpdateDownload> download_of(const json& entry) {
  // Both url and signature must be strings, or the entry counts as having no download.
  if (!entry.is_object()) return std::nullopt;
  auto url = entry.find("url");
  auto signature = entry.find("signature");
  if (url == entry.end() || signature == entry.end() || !url->is_string() || !signature->is_string())
    return std::nullopt;
  return UpdateDownload{url->get<std::string>(), signature->get<std::string>()};
}

// Every error carries the "update manifest: " prefix and no update.
UpdateDecision failure(std::string text) { return {std::nullopt, "update manifest: " + std::move(text)}; }

}  // namespace

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::optional<std::string_view> installer_kind) {
  std::string base = std::string(os) + "-" + std::string(arch);
  if (!installer_kind) return {base};
  // The most specific key comes first: os "windows", arch "x86_64" and kind "nsis" give
  // "windows-x86_64-nsis", then "windows-x86_64".
  return {base + "-" + std::string(*installer_kind), base};
}

UpdateDecision decide_update(std::string_view manifest_json, const SemanticVersion& current,
                             const std::vector<std::string>& keys) {
  json manifest = json::parse(manifest_json, nullptr, false);
  if (manifest.is_discarded()) return failure("not valid JSON");
  if (!manifest.is_object()) return failure("not a JSON object");

  auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) return failure("`version` is missing");
  std::optional<SemanticVersion> parsed = parse_semantic_version(version->get<std::string>());
  if (!parsed) return failure("`version` is not a semantic version: " + version->get<std::string>());

  AvailableUpdate update;
  update.version = version->get<std::string>();
  // An absent or null notes field is allowed; any other non-string is an error.
  if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string()) return failure("`notes` is not a text");
    update.notes = notes->get<std::string>();
  }
  if (auto date = manifest.find("pub_date"); date != manifest.end() && !date->is_null()) {
    if (!date->is_string() || !is_rfc3339_date_time(date->get<std::string>()))
      return failure("`pub_date` is not an RFC 3339 date and time");
    update.pub_date = date->get<std::string>();
  }
  std::optional<UpdateDownload> chosen;
  auto platforms = manifest.find("platforms");
  if (platforms != manifest.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return failure("`platforms` is not an object");
    // An entry that is present but lacks a url or signature does not end the search; the next key
    // is tried.
    for (const std::string& key : keys) {
      if (auto entry = platforms->find(key); entry != platforms->end() && (chosen = download_of(*entry))) break;
    }
  } else {
    chosen = download_of(manifest);
    // This is checked before the version comparison, so such a manifest fails even when it offers
    // no newer version.
    if (!chosen) return failure("`url` and `signature` are required without `platforms`");
  }

  // Equal or older versions give no update and no error, whatever the platforms hold.
  if (compare_versions(*parsed, current) <= 0) return {};
  if (!chosen) {
    std::string names;
    for (const std::string& key : keys) names += (names.empty() ? "" : ", ") + key;
    return failure("no download for this platform (" + names + ")");
  }
  update.download = std::move(*chosen);
  return {std::move(update), std::nullopt};
}

}  // namespace qb
