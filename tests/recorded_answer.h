// A command's answer as a test sees it, and a responder that records it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/command.h"

namespace qb::testing {

struct RecordedAnswer {
  bool answered = false;
  int times = 0;  // calls that reached the sink (a Responder lets one through)
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// `into` must outlive every answer.
inline Responder recorder(RecordedAnswer& into) {
  return Responder([&into](CommandAnswer answer) {
    into.answered = true;
    ++into.times;
    into.ok = answer.ok;
    into.value = std::move(answer.value);
    into.error = std::move(answer.error);
  });
}

}  // namespace qb::testing
