/*
 * Builds the script that gives a top-level page a promise-returning
 * window.webkit.messageHandlers.ipc.postMessage on top of WebView2's chrome.webview messages. Each
 * call stores its resolve and reject under a fresh number and posts {id, message}. The host's
 * answer with that id settles it: ok resolves with value, anything else rejects with error.
 * Answers with an unknown id are ignored.
 */
#include "platform/win32/page_channel_win32.h"

namespace qb::win32 {

// The function-local static is built on the first call, so every caller gets the same string by
// reference.
const std::string& page_channel_script() {
  static const std::string script = R"JS((function () {
  var view = window.chrome && window.chrome.webview;
  if (!view || window.top !== window) return;
  var pending = new Map();
  // Each document numbers from its own random base, so an answer that the host
  // posted just as the document changed never matches a request of the next.
  var next = window.crypto.getRandomValues(new Uint32Array(1))[0] * 1048576 + 1;
  view.addEventListener('message', function (event) {
    var answer = event.data;
    if (!answer || typeof answer.id !== 'number' || !pending.has(answer.id)) return;
    var settle = pending.get(answer.id);
    pending.delete(answer.id);
    if (answer.ok) settle.resolve(answer.value);
    else settle.reject(new Error(String(answer.error)));
  });
  var ipc = {
    postMessage: function (message) {
      return new Promise(function (resolve, reject) {
        var id = next++;
        pending.set(id, { resolve: resolve, reject: reject });
        view.postMessage({ id: id, message: message });
      });
    }
  };
  Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: Object.freeze({ ipc: ipc }) }) });
})();
)JS";
  return script;
}

}  // namespace qb::win32
