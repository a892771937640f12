#pragma once
// The page side of the bridge, injected at document start, and the scripts
// with which the host delivers events to it.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qb {

// Defines the frozen window.__QB_INTERNALS__ {invoke, listen, dispatch, windowLabel}. With a
// sender key, every message carries it: the script runs in the main frame only, so the bridge
// can tell the app's own page from a frame embedded in it.
std::string internals_script(std::string_view sender_key = {});

// The opener's page script: a primary click, without Alt or Meta, that the
// page left alone, on a link with target "_blank" (or on any link with Ctrl or
// Shift held) whose protocol is http, https, mailto or tel opens the link in
// the browser instead.
std::string opener_click_script();

// Marks the first document of the process as started without a stored session
// (data-qb-start="signed-out" on its root element, once the parser has made
// it), so the page's stylesheet shows the sign-in screen before any page
// script runs. A later load of the page (a reload after signing in) is not
// marked: the page decides itself.
std::string signed_out_start_script();

// A script that calls window.__QB_INTERNALS__.dispatch(event, payload). Any
// text in event or payload (quotes, "</script>", U+2028, invalid UTF-8)
// arrives as the same value, never as code.
std::string event_dispatch_script(const std::string& event, const nlohmann::json& payload);

// JSON text that is also a safe JavaScript expression.
std::string to_script_literal(const nlohmann::json& value);

}  // namespace qb
