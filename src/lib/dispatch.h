// The native commands: every page request whose name has no "plugin:" prefix
// comes here from the command bridge and is looked up in one table.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/command.h"
#include "lib/native_host.h"

namespace qb {

struct NativeRequest {
  std::string name;        // case-sensitive
  nlohmann::json payload;  // an object of named arguments
  Responder responder;
};

// One row of the table: the exact name and its handler. The handler answers
// through request.responder exactly once, now or later (it may move the
// request into a task); later answers come back through post_to_main.
struct NativeCommand {
  std::string_view name;
  void (*handle)(NativeHost& host, NativeRequest& request);
};

// True when `request.name` is in the table: the request is then answered (now
// or later). False otherwise: the request is dropped unanswered and the bridge
// answers "Command <name> not found".
bool dispatch_native_command(NativeHost& host, NativeRequest&& request);

}  // namespace qb
