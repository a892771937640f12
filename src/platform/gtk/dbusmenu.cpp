/*
 * Publishes a fixed tree of tray menu entries on D-Bus under the interface in menu_xml, so a tray
 * host can read the menu and send clicks back. The constructor numbers the entries depth first
 * into nodes_, whose index is the item id. It then registers on_method and on_get_property with
 * this object as user data, and a failure leaves registration_ at 0 and fills error. Layouts and
 * property maps are rebuilt from nodes_ on every request. Event and EventGroup reply first and
 * only then pass clicks on plain items to on_chosen_ through deliver.
 */
#include "platform/gtk/dbusmenu.h"

#include <cstring>
#include <utility>

namespace qb::platform {
namespace {

// Introspection data for the registration; only its first interface is registered.
constexpr const char* menu_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The menu never changes, so its layout has one revision.
constexpr guint32 layout_revision = 1;

// dbusmenu labels use "_" for access keys; ours have none.
std::string menu_label(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    // Doubles each underscore so the host shows it literally: "a_b" becomes "a__b".
    if (c == '_') out += '_';
  }
  return out;
}

bool wanted(GVariant* names, const char* name) {
  // A missing or empty name list asks for every property.
  if (!names || g_variant_n_children(names) == 0) return true;
  GVariantIter iter;
  const char* each = nullptr;
  g_variant_iter_init(&iter, names);
  while (g_variant_iter_next(&iter, "&s", &each))
    if (std::strcmp(each, name) == 0) return true;
  return false;
}

}  // namespace

// The constructor takes its own reference on bus, released in the destructor. nodes_ keeps
// pointers into entries_ and its children, so entries_ must not change after numbering.
DbusMenu::DbusMenu(GDBusConnection* bus, const std::string& path, std::vector<TrayMenuEntry> entries,
                   std::function<void(const std::string&)> on_chosen, std::string& error)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), entries_(std::move(entries)), on_chosen_(std::move(on_chosen)) {
  // Node 0 is the root and has no entry, so the first entry gets id 1.
  nodes_.push_back(Node{});
  for (const TrayMenuEntry& entry : entries_) number(&entry, 0);

  GError* failure = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(menu_xml, &failure);
  if (!info) {
    // On a parse failure registration_ stays 0, so ok() reports false.
    error = std::string("dbusmenu: ") + failure->message;
    g_error_free(failure);
    return;
  }
  // Static so the table outlives this call. this is the user data, which is why the class cannot
  // be copied.
  static const GDBusInterfaceVTable vtable = {&DbusMenu::on_method, &DbusMenu::on_get_property, nullptr, {}};
  registration_ =
      g_dbus_connection_register_object(bus_, path.c_str(), info->interfaces[0], &vtable, this, nullptr, &failure);
  g_dbus_node_info_unref(info);
  if (registration_ == 0) {
    error = std::string("dbusmenu: ") + failure->message;
    g_error_free(failure);
  }
}

DbusMenu::~DbusMenu() {
  // Unregisters only when registration succeeded.
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  g_object_unref(bus_);
}

// Ids in menu order, depth first: the root is 0, its first entry 1, and so on.
void DbusMenu::number(const TrayMenuEntry* entry, int parent) {
  // Example: entries A (with children B and C) and D get ids A=1, B=2, C=3, D=4. Each id is
  // appended to its parent's children in menu order.
  int id = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{id, entry, {}});
  nodes_[parent].children.push_back(id);
  for (const TrayMenuEntry& child : entry->children) number(&child, id);
}

const DbusMenu::Node* DbusMenu::find(int id) const {
  // Any id outside 0 to size-1, negatives included, is unknown to every caller.
  if (id < 0 || static_cast<std::size_t>(id) >= nodes_.size()) return nullptr;
  return &nodes_[id];
}

GVariant* DbusMenu::properties(const Node& node, GVariant* names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // A property that is not wanted is sunk and unreffed, so its floating value does not leak.
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name))
      g_variant_builder_add(&props, "{sv}", name, value);
    else
      g_variant_unref(g_variant_ref_sink(value));
  };
  const TrayMenuEntry* entry = node.entry;
  // The root and submenus announce children-display. Separators carry only their type, and every
  // other entry carries a label, enabled and visible.
  if (!entry || entry->kind == TrayMenuEntry::Kind::submenu) add("children-display", g_variant_new_string("submenu"));
  if (entry && entry->kind == TrayMenuEntry::Kind::separator) {
    add("type", g_variant_new_string("separator"));
  } else if (entry) {
    add("label", g_variant_new_string(menu_label(entry->label).c_str()));
    add("enabled", g_variant_new_boolean(TRUE));
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

GVariant* DbusMenu::layout(const Node& node, int depth, GVariant* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Depth 0 gives the node alone and any negative depth gives the whole subtree. Each level down
  // subtracts one, so depth 1 on the root gives its direct children without grandchildren.
  if (depth != 0) {
    for (int child : node.children)
      g_variant_builder_add(&children, "v", layout(nodes_[child], depth < 0 ? -1 : depth - 1, names));
  }
  // The @a{sv} argument consumes the floating properties map, and &children ends that builder in
  // place.
  return g_variant_new("(i@a{sv}av)", node.id, properties(node, names), &children);
}

bool DbusMenu::deliver(int id, const char* event_id) {
  const Node* node = find(id);
  if (!node) return false;
  // Only a clicked event on a plain item reaches on_chosen_. Other events, separators and submenus
  // still count as delivered.
  if (std::strcmp(event_id, "clicked") == 0 && node->entry && node->entry->kind == TrayMenuEntry::Kind::item)
    on_chosen_(node->entry->id);
  return true;
}

void DbusMenu::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                         GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  auto unknown = [&](int id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item with id %d", id);
  };

  if (std::strcmp(method, "GetLayout") == 0) {
    // These defaults, root and unlimited depth, are overwritten by the caller's values.
    gint32 parent = 0, depth = -1;
    GVariant* names = nullptr;
    g_variant_get(params, "(ii@as)", &parent, &depth, &names);
    const Node* node = self->find(parent);
    // The revision is always layout_revision, since the tree never changes.
    if (node)
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", layout_revision, self->layout(*node, depth, names)));
    else
      unknown(parent);
    // names was taken with @as, so this call owns a reference to release.
    g_variant_unref(names);
  } else if (std::strcmp(method, "GetGroupProperties") == 0) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(params, "(@ai@as)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    gint32 id = 0;
    g_variant_iter_init(&iter, ids);
    // Unknown ids are dropped from the answer rather than failing the whole call.
    while (g_variant_iter_next(&iter, "i", &id))
      if (const Node* node = self->find(id))
        g_variant_builder_add(&out, "(i@a{sv})", id, self->properties(*node, names));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    g_variant_unref(ids);
    g_variant_unref(names);
  } else if (std::strcmp(method, "GetProperty") == 0) {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    const Node* node = self->find(id);
    // The full map is built, sunk and then searched. A name the node lacks, such as label on a
    // separator, answers an error.
    GVariant* props = node ? g_variant_ref_sink(self->properties(*node, nullptr)) : nullptr;
    GVariant* value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    if (value)
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    else
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s on menu item %d", name, id);
    if (value) g_variant_unref(value);
    if (props) g_variant_unref(props);
  } else if (std::strcmp(method, "Event") == 0) {
    gint32 id = 0;
    const char* event_id = nullptr;
    g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
    // Copied before replying, because event_id points into params, which belongs to the invocation
    // the reply gives up.
    std::string event = event_id;
    // Answered before the choice runs: a choice may end the program.
    if (!self->find(id)) return unknown(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->deliver(id, event.c_str());
  } else if (std::strcmp(method, "EventGroup") == 0) {
    GVariantIter* events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    std::vector<std::pair<int, std::string>> valid;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event_id = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    // Each event's data is taken only to be released; timestamps are ignored.
    while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, &data, &timestamp)) {
      if (self->find(id))
        valid.emplace_back(id, event_id);
      else
        g_variant_builder_add(&errors, "i", id);
      g_variant_unref(data);
    }
    g_variant_iter_free(events);
    // As with Event, the reply goes out before any choice runs. Ids with no node come back as
    // errors and are not delivered.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const auto& [each, name] : valid) self->deliver(each, name.c_str());
  } else if (std::strcmp(method, "AboutToShow") == 0) {
    gint32 id = 0;
    g_variant_get(params, "(i)", &id);
    if (!self->find(id)) return unknown(id);
    // Always FALSE: the menu never changes, so no layout refresh is needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
    GVariantIter* ids = nullptr;
    g_variant_get(params, "(ai)", &ids);
    GVariantBuilder updates, errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id))
      if (!self->find(id)) g_variant_builder_add(&errors, "i", id);
    g_variant_iter_free(ids);
    // updates stays empty for the same reason; only unknown ids are reported.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
  } else {
    // Any method not handled above, for example a misspelled name, gets an unknown-method error.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "%s", method);
  }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                    GError** error, gpointer) {
  // Fixed answers: protocol version 3, left-to-right text, normal status and an empty icon theme
  // path list.
  if (std::strcmp(name, "Version") == 0) return g_variant_new_uint32(3);
  if (std::strcmp(name, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (std::strcmp(name, "Status") == 0) return g_variant_new_string("normal");
  if (std::strcmp(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  // Any other property name is refused with an unknown-property error.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
  return nullptr;
}

}  // namespace qb::platform
