#pragma once
// A fixed menu published as com.canonical.dbusmenu, the menu tray hosts read
// from a StatusNotifierItem's "Menu" object.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/tray_icon.h"

namespace qb::platform {

class DbusMenu {
 public:
  // Registers the menu at `path` on `bus`; `ok()` tells whether that worked.
  DbusMenu(GDBusConnection* bus, const std::string& path, std::vector<TrayMenuEntry> entries,
           std::function<void(const std::string&)> on_chosen, std::string& error);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;
  bool ok() const { return registration_ != 0; }

 private:
  struct Node {
    int id = 0;
    const TrayMenuEntry* entry = nullptr;  // null for the root
    std::vector<int> children;
  };

  static void on_method(GDBusConnection*, const char* sender, const char* path, const char* iface, const char* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                   GError** error, gpointer self);

  void number(const TrayMenuEntry* entry, int parent);
  const Node* find(int id) const;
  GVariant* properties(const Node& node, GVariant* names) const;
  GVariant* layout(const Node& node, int depth, GVariant* names) const;
  // True when the event named an item that exists.
  bool deliver(int id, const char* event_id);

  GDBusConnection* bus_;
  guint registration_ = 0;
  std::vector<TrayMenuEntry> entries_;
  std::vector<Node> nodes_;  // index = id; 0 is the root
  std::function<void(const std::string&)> on_chosen_;
};

}  // namespace qb::platform
