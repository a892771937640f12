// What a native command answers: a JSON value, or an error text.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace qb {

struct CommandAnswer {
  bool ok = true;
  nlohmann::json value;  // when ok
  std::string error;     // when not ok

  static CommandAnswer success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandAnswer failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

}  // namespace qb
