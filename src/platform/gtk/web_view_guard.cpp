/*
 * Installs two signal handlers on a web view. The context-menu handler cuts the engine's menu down
 * to copy, plus cut and paste in editable fields. It shows no menu when the click hit neither a
 * field nor a selection, or when nothing is left. The termination handler reloads the page after a
 * crash or a memory-limit exit when the shared recovery state allows it, and logs that state's
 * line to stderr.
 */
#include "platform/gtk/web_view_guard.h"

#include <cstdio>
#include <string>

#include "base/page_recovery.h"

namespace qb::platform {
namespace {

bool kept(WebKitContextMenuAction action, bool editable) {
  if (action == WEBKIT_CONTEXT_MENU_ACTION_COPY) return true;
  return editable && (action == WEBKIT_CONTEXT_MENU_ACTION_CUT || action == WEBKIT_CONTEXT_MENU_ACTION_PASTE);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  const bool editable = webkit_hit_test_result_context_is_editable(hit);
  // Returning TRUE stops the menu from showing at all.
  if (!editable && !webkit_hit_test_result_context_is_selection(hit)) return TRUE;
  // The menu's own list changes as items are removed, so the loop walks a copy of it.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (!kept(webkit_context_menu_item_get_stock_action(entry), editable)) webkit_context_menu_remove(menu, entry);
  }
  g_list_free(items);
  // A menu emptied by the loop is suppressed rather than shown blank.
  return webkit_context_menu_get_n_items(menu) == 0;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The static PageRecovery is shared by every guarded view, so their crashes count against one
  // reload limit.
  static PageRecovery recovery;
  const char* what = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
  std::string line;
  const bool reload = recovery.should_reload(PageRecovery::Clock::now(), what, line);
  std::fprintf(stderr, "%s\n", line.c_str());
  if (reload) webkit_web_view_reload(view);
}

}  // namespace

void guard_web_view(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

}  // namespace qb::platform
