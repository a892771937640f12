// The image save command: the page has the bytes; the member picks where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/command.h"
#include "lib/native_host.h"

namespace qb {

// Answers true once written, false when the dialog was cancelled, or an
// error text; the dialog never blocks the event loop, the write runs on a worker.
void save_image_with_dialog(NativeHost& host, std::vector<std::uint8_t> bytes, const std::string& suggested_name,
                            const Responder& responder);

}  // namespace qb
