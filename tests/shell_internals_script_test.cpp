// The injected page interface and the event scripts, run in a real JavaScript
// engine: any payload arrives as the same value, never as code.
#include <gtest/gtest.h>

#include <string>

#include "node_script.h"
#include "platform/win32/page_channel_win32.h"
#include "shell/internals_script.h"

namespace qb {
namespace {

const nlohmann::json tricky = {
    {"quote", "say \"hi\" and 'bye'"},
    {"close", "</script><script>alert(1)</script>"},
    {"separators", "line\u2028paragraph\u2029end"},
    {"korean", "하늘별 님의 새 메시지"},
    {"astral", "😀"},
    {"backslash", "C:\\path\\n"},
    {"nested", {{"list", {1, 2.5, nullptr, true}}}},
};

// Three properties are checked on the literal: it has no "</" that an HTML parser could take for
// the end of a script element, it is pure ASCII so the line and paragraph separators can only
// appear as escapes, and parsing it back yields exactly the original value.
TEST(ScriptLiteral, HoldsNoCharacterThatCouldEndTheTextEarly) {
  std::string literal = to_script_literal(tricky);
  EXPECT_EQ(literal.find("</"), std::string::npos);
  for (unsigned char c : literal) EXPECT_LT(c, 0x80) << literal;  // U+2028 and the rest are \u escapes
  EXPECT_EQ(nlohmann::json::parse(literal), tricky);
}

// The trailing two bytes are not valid UTF-8; the valid prefix must come through unchanged.
TEST(ScriptLiteral, InvalidUtf8BecomesReplacementCharacters) {
  std::string broken = "ok\xff\xfe";
  nlohmann::json parsed = nlohmann::json::parse(to_script_literal(broken));
  EXPECT_EQ(parsed.get<std::string>().substr(0, 2), "ok");
  // The event dispatch script must carry U+FFFD escapes where the bad bytes were, so the result is
  // still a well-formed literal.
  EXPECT_NE(event_dispatch_script("x", broken).find("\\ufffd"), std::string::npos);
}

// Runs the page interface and a script in node with a stand-in message channel.
std::string run_in_node(const std::string& script) {
  // The window is the global object and its own top, and the WebKit message handler is faked so
  // that every message lands in posted and every call resolves to 'answer'. The internals script
  // and the test script run in one global scope, so the test can read posted directly.
  return run_script_in_node(
      "globalThis.window = globalThis;\n"
      "window.top = window;\n"
      "const posted = [];\n"
      "window.webkit = { messageHandlers: { ipc: { postMessage: (m) => { posted.push(m); "
      "return Promise.resolve('answer'); } } } };\n" +
      internals_script() + "\n" + script);
}

// What the Windows window injects into each document, run as the top page and
// as a frame inside it, over a stand-in of WebView2's message object.
TEST(InternalsScript, OnlyTheTopPageGetsTheInterfaceAndTheSenderKey) {
  // The page channel script comes first because it creates window.webkit.messageHandlers.ipc from
  // chrome.webview. The sender key is passed only to the internals script.
  const std::string injected =
      win32::page_channel_script() + internals_script("sender-key-0123") + opener_click_script();
  // With top set, window.top is the window itself; otherwise it is a different object, as a frame
  // sees it. addEventListener records only event types, and chrome.webview.postMessage records the
  // raw messages handed to the host. The printed object reports what the scripts created and what
  // they sent.
  auto run_as = [&](bool top) {
    return run_script_in_node(
        std::string("globalThis.window = globalThis;\n") + (top ? "window.top = window;\n" : "window.top = {};\n") +
        "const sent = [], listened = [];\n"
        "window.addEventListener = (type) => listened.push(type);\n"
        "window.chrome = { webview: { postMessage: (m) => sent.push(m), addEventListener: () => {} } };\n" +
        injected +
        "\nif (window.__QB_INTERNALS__) window.__QB_INTERNALS__.invoke('tray_set_tooltip', { text: 't' }).catch(() => {});\n"
        "console.log(JSON.stringify({ internals: typeof window.__QB_INTERNALS__, webkit: typeof window.webkit,\n"
        "  sent, listened }));\n");
  };
  // Parsing with exceptions off yields a discarded value on garbage output, so the ASSERT below
  // reports it instead of the test throwing.
  nlohmann::json top = nlohmann::json::parse(run_as(true), nullptr, false);
  ASSERT_TRUE(top.is_object());
  EXPECT_EQ(top["internals"], "object");
  // The single invoke reaches the host wrapped: the key given to internals_script is found at
  // message.sender.
  ASSERT_EQ(top["sent"].size(), 1u);
  EXPECT_EQ(top["sent"][0]["message"]["sender"], "sender-key-0123");
  // The only listener that reaches window.addEventListener is the opener script's click listener;
  // the page channel listens through chrome.webview instead.
  EXPECT_EQ(top["listened"], nlohmann::json::parse(R"(["click"])"));

  // In a frame the scripts must set up nothing at all, and the key must not appear anywhere in
  // what the frame printed.
  std::string frame_output = run_as(false);
  nlohmann::json frame = nlohmann::json::parse(frame_output, nullptr, false);
  ASSERT_TRUE(frame.is_object()) << frame_output;
  EXPECT_EQ(frame["internals"], "undefined");
  EXPECT_EQ(frame["webkit"], "undefined");
  EXPECT_TRUE(frame["sent"].empty());
  EXPECT_TRUE(frame["listened"].empty());
  EXPECT_EQ(frame_output.find("sender-key-0123"), std::string::npos);
}

// Two documents in turn, the second after a reload, each over its own stand-in
// of WebView2's message object: an answer the host still owed the first
// document, posted as the second one starts, must not settle the second's request.
TEST(PageChannelScript, AnAnswerOwedToTheDocumentBeforeSettlesNothingInTheNext) {
  // Each document is a separate vm context with its own chrome.webview stub. answer() feeds { data
  // } to that document's listeners, as WebView2's message event would. The first document sends
  // secret_load and is never answered; the second sends two get_version requests and then receives
  // first an answer carrying the first document's id, then its own two answers.
  const std::string output = run_script_in_node(
      "const vm = require('vm');\n"
      "const script = " +
      to_script_literal(win32::page_channel_script()) +
      ";\n"
      "function open_document() {\n"
      "  const doc = { sent: [], listeners: [] };\n"
      "  const window = vm.createContext({ crypto });\n"
      "  window.window = window;\n"
      "  window.top = window;\n"
      "  window.chrome = { webview: { postMessage: (m) => doc.sent.push(m),\n"
      "    addEventListener: (type, f) => doc.listeners.push(f) } };\n"
      "  vm.runInContext(script, window);\n"
      "  doc.ipc = window.webkit.messageHandlers.ipc;\n"
      "  doc.answer = (data) => doc.listeners.forEach((f) => f({ data }));\n"
      "  return doc;\n"
      "}\n"
      "(async () => {\n"
      "  const before = open_document();\n"
      "  before.ipc.postMessage({ cmd: 'secret_load' });\n"
      "  const after = open_document();\n"
      "  const settled = [];\n"
      "  after.ipc.postMessage({ cmd: 'get_version' }).then((v) => settled.push(v));\n"
      "  after.ipc.postMessage({ cmd: 'get_version' }).then((v) => settled.push(v));\n"
      "  after.answer({ id: before.sent[0].id, ok: true, value: 'token of the page before' });\n"
      "  await new Promise((r) => setTimeout(r, 0));\n"
      "  const early = settled.slice();\n"
      "  after.answer({ id: after.sent[0].id, ok: true, value: '1.2.0' });\n"
      "  after.answer({ id: after.sent[1].id, ok: true, value: '1.2.1' });\n"
      "  await new Promise((r) => setTimeout(r, 0));\n"
      "  const ids = [before.sent[0].id, after.sent[0].id, after.sent[1].id];\n"
      "  console.log(JSON.stringify({ early, settled, safe: ids.every(Number.isSafeInteger),\n"
      "    apart: new Set(ids).size === ids.length }));\n"
      "})();\n");
  const nlohmann::json seen = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(seen.is_object()) << output;
  // Nothing may settle from the answer addressed with the earlier document's id.
  EXPECT_EQ(seen["early"], nlohmann::json::array()) << output;
  EXPECT_EQ(seen["settled"], nlohmann::json::parse(R"(["1.2.0", "1.2.1"])")) << output;
  // Ids must be safe integers so they survive a round trip through JSON numbers. They must also
  // differ across documents, since the two vm contexts share no state in the page channel script.
  EXPECT_EQ(seen["safe"], true) << "the host reads the numbers as whole JSON numbers";
  EXPECT_EQ(seen["apart"], true) << output;
}

// One listener is registered for the event and another for a different event. The first dispatch
// must reach only the first listener. After off() the same event must reach nobody, and an event
// without listeners must do nothing.
TEST(InternalsScript, DeliversEveryPayloadIntactToItsListenersOnly) {
  std::string script =
      "const seen = [];\n"
      "const off = window.__QB_INTERNALS__.listen('deep-link://new-url', (p) => seen.push(p));\n"
      "window.__QB_INTERNALS__.listen('tray', () => seen.push('wrong event'));\n" +
      event_dispatch_script("deep-link://new-url", tricky) + "\n" + "off();\n" +
      event_dispatch_script("deep-link://new-url", "after unsubscribe") + "\n" +
      event_dispatch_script("nobody-listens", nullptr) + "\n" + "console.log(JSON.stringify(seen));\n";
  std::string output = run_in_node(script);
  nlohmann::json seen = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(seen.is_array()) << output;
  // Exactly one payload arrives, and it equals tricky byte for byte, so it was handled as data.
  ASSERT_EQ(seen.size(), 1u) << output;
  EXPECT_EQ(seen[0], tricky);
}

// The test tries to overwrite invoke and to replace the global; outside strict mode both
// assignments fail silently on a frozen, non-writable interface. The first handler for 'e' throws,
// and the second must still run.
TEST(InternalsScript, IsFrozenAndPostsCommandsAsCmdAndArgs) {
  std::string output = run_in_node(
      "const i = window.__QB_INTERNALS__;\n"
      "i.invoke = null; window.__QB_INTERNALS__ = {};\n"
      "const failing = i.listen('e', () => { throw new Error('handler'); });\n"
      "let second = 0; i.listen('e', () => { second += 1; });\n"
      "console.error = () => {};\n"
      "i.dispatch('e', 1);\n"
      "i.invoke('secret_load', { key: 'k' }).then((a) => {\n"
      "  console.log(JSON.stringify({ same: window.__QB_INTERNALS__ === i, frozen: Object.isFrozen(i),\n"
      "    label: i.windowLabel, posted, answer: a, second }));\n"
      "});\n");
  nlohmann::json result = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(result.is_object()) << output;
  EXPECT_EQ(result["same"], true);
  EXPECT_EQ(result["frozen"], true);
  EXPECT_EQ(result["label"], "main");
  // invoke posts { cmd, args } through the WebKit handler and resolves with that handler's answer.
  EXPECT_EQ(result["posted"], nlohmann::json::parse(R"([{"cmd":"secret_load","args":{"key":"k"}}])"));
  EXPECT_EQ(result["answer"], "answer");
  EXPECT_EQ(result["second"], 1);  // one failing handler does not stop the next
}

// Three loads in one session: a frame, the first top page, a reload of it.
TEST(SignedOutStartScript, MarksOnlyTheFirstTopDocumentOfTheSession) {
  // Each load builds a fresh window (its own top, or a frame) and a fresh root element, while the
  // stored map behind sessionStorage lives through all three loads as a session would. new
  // Function gives the start script its own scope each time.
  std::string output = run_script_in_node(
      "const stored = new Map();\n"
      "globalThis.sessionStorage = { getItem: (k) => (stored.has(k) ? stored.get(k) : null),\n"
      "  setItem: (k, v) => stored.set(k, String(v)) };\n"
      "const marks = [];\n"
      "function load(top) {\n"
      "  const attributes = {};\n"
      "  const w = {};\n"
      "  w.top = top ? w : {};\n"
      "  globalThis.window = w;\n"
      "  globalThis.document = { documentElement: { setAttribute: (n, v) => { attributes[n] = v; } } };\n"
      "  new Function(" +
      to_script_literal(signed_out_start_script()) +
      ")();\n"
      "  marks.push(attributes['data-qb-start'] ?? null);\n"
      "}\n"
      "load(false);\nload(true);\nload(true);\n"
      "console.log(JSON.stringify(marks));\n");
  // Frame: no mark. First top page: "signed-out". Reload: no mark.
  EXPECT_EQ(output, "[null,\"signed-out\",null]\n");
}

// A document-start script on WebView2 may run before the parser has made the root element;
// the mark follows as soon as it is there, and nothing keeps watching after that.
TEST(SignedOutStartScript, MarksARootElementThatComesAfterTheScript) {
  // documentElement is null until append(true) creates a root. The fake observer counts as
  // watching only when it observes document with childList. Each step records the mark and the
  // number of active observers. This shows the script waits through a non-root child, marks the
  // root as soon as it appears, and disconnects.
  std::string output = run_script_in_node(
      "globalThis.window = globalThis;\n"
      "window.top = window;\n"
      "const stored = new Map();\n"
      "globalThis.sessionStorage = { getItem: (k) => (stored.has(k) ? stored.get(k) : null),\n"
      "  setItem: (k, v) => stored.set(k, String(v)) };\n"
      "const observers = [];\n"
      "globalThis.MutationObserver = class {\n"
      "  constructor(callback) { this.callback = callback; this.on = false; observers.push(this); }\n"
      "  observe(target, options) { this.on = target === document && options.childList === true; }\n"
      "  disconnect() { this.on = false; }\n"
      "};\n"
      "const attributes = {};\n"
      "let root = null;\n"
      "globalThis.document = { get documentElement() { return root; } };\n"
      "const steps = [];\n"
      "const look = (step) => steps.push([step, attributes['data-qb-start'] ?? null,\n"
      "  observers.filter((o) => o.on).length]);\n"
      "// The parser appends a child to the document: its observers hear of it.\n"
      "const append = (isRoot) => {\n"
      "  if (isRoot) root = { setAttribute: (n, v) => { attributes[n] = v; } };\n"
      "  for (const o of observers.filter((x) => x.on)) o.callback([{ type: 'childList' }], o);\n"
      "};\n"
      "new Function(" +
      to_script_literal(signed_out_start_script()) +
      ")();\n"
      "look('created');\n"
      "append(false);\n"
      "look('doctype');\n"
      "append(true);\n"
      "look('root');\n"
      "append(false);\n"
      "look('later');\n"
      "console.log(JSON.stringify(steps));\n");
  EXPECT_EQ(output, R"([["created",null,1],["doctype",null,1],["root","signed-out",0],["later","signed-out",0]])"
                    "\n");
}

// click() fires a primary click with no modifier keys on a link, applies any overrides, and
// returns whether the default action was prevented.
TEST(OpenerClickScript, SendsOnlyUnhandledPrimaryClicksOnOutsideLinksToTheOpener) {
  std::string output = run_in_node(
      "let onClick;\n"
      "window.addEventListener = (type, handler) => { if (type === 'click') onClick = handler; };\n" +
      opener_click_script() +
      "const link = (href, target) => ({ href, target, protocol: new URL(href).protocol });\n"
      "const click = (a, extra = {}) => {\n"
      "  const event = { button: 0, defaultPrevented: false, altKey: false, metaKey: false, ctrlKey: false,\n"
      "    shiftKey: false, target: { closest: () => a }, preventDefault() { this.defaultPrevented = true; },\n"
      "    ...extra };\n"
      "  onClick(event);\n"
      "  return event.defaultPrevented;\n"
      "};\n"
      "const results = [\n"
      "  click(link('https://example.com/a', '_blank')),\n"
      "  click(link('https://example.com/b', '')),\n"
      "  click(link('https://example.com/c', ''), { ctrlKey: true }),\n"
      "  click(link('mailto:a@example.com', '_blank')),\n"
      "  click(link('javascript:void(0)', '_blank')),\n"
      "  click(link('https://example.com/d', '_blank'), { button: 1 }),\n"
      "  click(link('https://example.com/e', '_blank'), { altKey: true }),\n"
      "  click(link('https://example.com/f', '_blank'), { defaultPrevented: true }),\n"
      "  click(null),\n"
      "];\n"
      "setTimeout(() => console.log(JSON.stringify({ results, posted })), 0);\n");
  nlohmann::json result = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(result.is_object()) << output;
  // Rows in order: a _blank link is taken over; a same-tab link is left alone; a ctrl-click on a
  // same-tab link is taken over; a mailto _blank link is taken over; a javascript: link is
  // ignored; the middle button is ignored; alt-click is ignored; an already prevented click stays
  // prevented and sends nothing; a click outside any link is ignored.
  EXPECT_EQ(result["results"], nlohmann::json::parse("[true,false,true,true,false,false,false,true,false]"));
  std::vector<std::string> urls;
  for (const auto& message : result["posted"]) {
    EXPECT_EQ(message["cmd"], "plugin:opener|open_url");
    urls.push_back(message["args"]["url"]);
  }
  // Each link that was taken over is posted once as plugin:opener|open_url with its href, in click
  // order.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://example.com/a", "https://example.com/c", "mailto:a@example.com"}));
}

}  // namespace
}  // namespace qb
