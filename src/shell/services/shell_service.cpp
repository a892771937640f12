#include "shell/services/shell_service.h"

namespace qb {

std::string not_supported_text(std::string_view key, std::string_view command) {
  return "plugin:" + std::string(key) + "|" + std::string(command) + " is not supported here";
}

bool take_string(const nlohmann::json& args, const char* name, std::string& out, const Responder& responder) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) {
    responder.reject(std::string("missing or invalid argument `") + name + "`: expected a string");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool take_uint(const nlohmann::json& args, const char* name, std::uint64_t& out, const Responder& responder) {
  auto it = args.find(name);
  bool whole = it != args.end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<long long>() >= 0));
  if (!whole) {
    responder.reject(std::string("missing or invalid argument `") + name + "`: expected a non-negative integer");
    return false;
  }
  out = it->get<std::uint64_t>();
  return true;
}

bool check_window_label(const nlohmann::json& args, const Responder& responder) {
  auto it = args.find("label");
  if (it != args.end() && !(it->is_string() && *it == "main")) {
    responder.reject("window not found");
    return false;
  }
  return true;
}

}  // namespace qb
