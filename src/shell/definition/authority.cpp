/*
 * Decides whether one command call is allowed. Deny entries are checked first, then the allow
 * entries for the identifier. The first allow entry whose window or webview pattern matches wins
 * and hands back its URL scope.
 */
#include "shell/definition/authority.h"

#include <algorithm>

namespace qb {

RuntimeAuthority::RuntimeAuthority(PermissionManifests manifests, ResolvedCapabilities capabilities)
    : manifests_(std::move(manifests)), capabilities_(std::move(capabilities)) {}

namespace {

bool applies(const ResolvedCommand& command, std::string_view window_label, bool is_local_page,
             std::string_view webview_label) {
  // Remote pages are never granted here; a remote entry would need the page's
  // URL to match, which this shell does not serve.
  if (command.context != ExecutionContext::local || !is_local_page) return false;
  // Window patterns alone can grant; webview patterns are tried only when a webview label was
  // given.
  auto label_matches = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, label); });
  };
  return label_matches(command.window_patterns, window_label) ||
         (!webview_label.empty() && label_matches(command.webview_patterns, webview_label));
}

AuthorityDecision refuse(std::string_view command_id, std::string_view why) {
  AuthorityDecision decision;
  decision.error = "Command " + std::string(command_id) + " not allowed" + std::string(why);
  return decision;
}

}  // namespace

AuthorityDecision RuntimeAuthority::check(std::string_view command_id, std::string_view window_label,
                                          bool is_local_page, std::string_view webview_label) const {
  const std::string id(command_id);
  // A matching deny entry wins even when an allow entry would also match.
  if (auto denied = capabilities_.denied_commands.find(id); denied != capabilities_.denied_commands.end()) {
    for (const ResolvedCommand& command : denied->second)
      if (applies(command, window_label, is_local_page, webview_label)) return refuse(command_id, "");
  }
  auto allowed = capabilities_.allowed_commands.find(id);
  if (allowed == capabilities_.allowed_commands.end()) return refuse(command_id, "");
  // This is checked after the deny and unknown-identifier cases, so a remote page is told it is
  // remote only for an identifier that is granted somewhere.
  if (!is_local_page) return refuse(command_id, " from a remote page");
  for (const ResolvedCommand& command : allowed->second) {
    if (!applies(command, window_label, is_local_page, webview_label)) continue;
    AuthorityDecision decision;
    decision.allowed = true;
    if (command.scope_id) {
      auto scope = capabilities_.command_scopes.find(*command.scope_id);
      // A grant whose scope is missing would let any URL through: refuse it.
      if (scope == capabilities_.command_scopes.end()) return refuse(command_id, " (its URL scope is missing)");
      // Points into capabilities_, so the decision must not outlive this authority.
      decision.scope = &scope->second;
    }
    return decision;
  }
  // No entry matched the window. For label "other", the error reads: Command X not allowed on
  // window "other".
  return refuse(command_id, " on window \"" + std::string(window_label) + "\"");
}

}  // namespace qb
