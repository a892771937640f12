/*
 * Produces the JavaScript text that the host injects into pages, along with the helper that embeds
 * host values into such text. The internals script defines the page's bridge object; the opener
 * and signed-out scripts guard themselves to the top frame, and the opener script calls the
 * bridge's invoke, so the bridge must exist before a click comes. event_dispatch_script and the
 * sender key both pass through to_script_literal, which emits JSON text as a JavaScript
 * expression.
 */
#include "shell/internals_script.h"

namespace qb {

std::string internals_script(std::string_view sender_key) {
  // With an empty key the page sees null and sends messages without a sender field. Otherwise the
  // key goes in as a JSON string literal.
  const std::string sender = sender_key.empty() ? "null" : to_script_literal(std::string(sender_key));
  // The object is defined only once, in the top frame, as a frozen, non-writable, non-configurable
  // property. invoke resolves with whatever postMessage returns. listen wraps each handler, so
  // adding one handler twice gives two entries, each removed by its own returned function.
  // dispatch copies the set first, so handlers added or removed during a dispatch don't change
  // that dispatch; one handler's exception is logged and the rest still run.
  return R"JS((function () {
  'use strict';
  // Some engines run document-start scripts in every frame: nothing, and
  // least of all the sender key, is given to a frame inside the page.
  if (window.top !== window || window.__QB_INTERNALS__) return;
  var sender = )JS" +
         sender + R"JS(;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  var post = channel && channel.postMessage.bind(channel);
  var listeners = new Map();
  var internals = Object.freeze({
    invoke: function (cmd, args) {
      if (!channel) return Promise.reject(new Error('the host bridge is missing'));
      try {
        var message = { cmd: String(cmd), args: args == null ? {} : args };
        if (sender !== null) message.sender = sender;
        return Promise.resolve(post(message));
      } catch (err) {
        return Promise.reject(err);
      }
    },
    listen: function (event, handler) {
      var set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      var entry = function (payload) { handler(payload); };
      set.add(entry);
      return function () {
        set.delete(entry);
        if (set.size === 0 && listeners.get(event) === set) listeners.delete(event);
      };
    },
    dispatch: function (event, payload) {
      var set = listeners.get(event);
      if (!set) return;
      Array.from(set).forEach(function (entry) {
        try {
          entry(payload);
        } catch (err) {
          console.error(err);
        }
      });
    },
    windowLabel: 'main'
  });
  Object.defineProperty(window, '__QB_INTERNALS__', {
    value: internals, writable: false, configurable: false, enumerable: false
  });
})();
)JS";
}

// Runs only in the top frame. A matching click is cancelled and sent to the opener's open_url
// command, and a rejected promise is swallowed.
std::string opener_click_script() {
  return R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var start = event.target;
    var link = start && typeof start.closest === 'function' ? start.closest('a') : null;
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (protocols.indexOf(link.protocol) < 0) return;
    event.preventDefault();
    window.__QB_INTERNALS__.invoke('plugin:opener|open_url', { url: link.href }).catch(function () {});
  });
})();
)JS";
}

// The sessionStorage flag is set on the first run in a tab and survives reloads, so only the first
// document is marked. If the storage access throws, nothing is marked at all.
std::string signed_out_start_script() {
  return R"JS((function () {
  'use strict';
  if (window.top !== window) return;
  try {
    if (sessionStorage.getItem('qb.startMarked') !== null) return;
    sessionStorage.setItem('qb.startMarked', '1');
  } catch (err) {
    return;
  }
  function mark() {
    var root = document.documentElement;
    if (root) root.setAttribute('data-qb-start', 'signed-out');
    return Boolean(root);
  }
  // A script run as the document is created may come before its root element: the mark then
  // goes on as soon as the parser inserts it, before anything is painted.
  if (mark()) return;
  var observer = new MutationObserver(function () {
    if (mark()) observer.disconnect();
  });
  observer.observe(document, { childList: true });
})();
)JS";
}

// The dump is compact. Invalid UTF-8 is replaced rather than thrown.
std::string to_script_literal(const nlohmann::json& value) {
  // ensure_ascii turns U+2028/U+2029 and every other non-ASCII character into
  // \u escapes; "</" is split so the text can never close a script element.
  std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "</" becomes "<\/", which both JSON and JavaScript read back as "</". For example,
    // "</script>" turns into "<\/script>".
    if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string event_dispatch_script(const std::string& event, const nlohmann::json& payload) {
  // The leading test makes the script do nothing where the bridge object is missing, such as in an
  // embedded frame.
  return "window.__QB_INTERNALS__&&window.__QB_INTERNALS__.dispatch(" + to_script_literal(event) + "," +
         to_script_literal(payload) + ");";
}

}  // namespace qb
