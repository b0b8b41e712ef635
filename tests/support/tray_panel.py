#!/usr/bin/python3
"""Stands in for a desktop panel that shows StatusNotifierItems, on the session bus: it owns
org.kde.StatusNotifierWatcher and takes RegisterStatusNotifierItem as KDE's watcher does,
and reads and drives a registered item as a panel does, over the item's properties and its
com.canonical.dbusmenu menu.

  tray_panel.py watch                      be the watcher (and say a host is there); prints
                                           each item's bus name as it registers, until
                                           killed
  tray_panel.py items                      the items the watcher holds, one a line
  tray_panel.py show <item>                Status, ToolTip's title, IconName, and for each
                                           IconPixmap its size and the colour inside its
                                           disc (#rrggbb), one a line
  tray_panel.py menu <item>                each entry of the menu: label, enabled, toggle
                                           state (separators as "—"), tab-separated
  tray_panel.py click <item> <label>       the entry's "clicked" event, as the panel sends
                                           it when the user chooses it
  tray_panel.py activate <item>            a click on the icon (Activate)

<item> is the bus name the item registered with; its object is /StatusNotifierItem."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def watch():
    connection = bus()
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)

    def call(conn, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = args.unpack()
            # An item may give its object path alone: then it is the caller's.
            name = sender if service.startswith("/") else service
            if name not in items:
                items.append(name)
                print(name, flush=True)
                conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                                 "StatusNotifierItemRegistered", GLib.Variant("(s)", (name,)))
        invocation.return_value(None)

    def get(conn, sender, path, interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get, None)

    def lost(conn, name):
        print("the name " + name + " is taken", file=sys.stderr, flush=True)
        sys.exit(1)

    def vanished(conn, name):
        if name in items:
            items.remove(name)
            conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                             "StatusNotifierItemUnregistered", GLib.Variant("(s)", (name,)))

    Gio.bus_own_name_on_connection(connection, WATCHER, Gio.BusNameOwnerFlags.NONE, None, lost)
    # An item whose program ended leaves the list, as a real watcher's does.
    connection.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                Gio.DBusSignalFlags.NONE,
                                lambda c, s, p, i, n, args: vanished(c, args.unpack()[0])
                                if not args.unpack()[2] else None)
    GLib.MainLoop().run()


def call(service, path, interface, method, args=None, reply="()"):
    return bus().call_sync(service, path, interface, method, args, GLib.VariantType(reply),
                           Gio.DBusCallFlags.NONE, 5000, None).unpack()


def prop(service, name):
    return call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (ITEM, name)), "(v)")[0]


def disc_colour(width, height, data):
    """The colour of the pixel above the icon's centre, inside its disc (ARGB, network
    byte order)."""
    x, y = width // 2, height // 5
    a, r, g, b = data[(y * width + x) * 4:(y * width + x) * 4 + 4]
    return "#%02x%02x%02x" % (r, g, b) if a == 255 else "transparent"


def show(service):
    print("Status", prop(service, "Status"))
    print("ToolTip", prop(service, "ToolTip")[2])
    print("IconName", prop(service, "IconName"))
    for width, height, data in prop(service, "IconPixmap"):
        print("IconPixmap %dx%d %s" % (width, height, disc_colour(width, height, bytes(data))))


def layout(service):
    path = prop(service, "Menu")
    _, (root_id, root_props, children) = call(service, path, MENU, "GetLayout",
                                              GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return path, children


def entries(service):
    path, children = layout(service)
    for child in children:
        entry_id, props, _ = child
        yield path, entry_id, props


def menu(service):
    for _, _, props in entries(service):
        if props.get("type") == "separator":
            print("—")
            continue
        if not props.get("visible", True):
            continue
        print("%s\t%s\t%s" % (props.get("label", "").replace("__", "_"),
                              "enabled" if props.get("enabled", True) else "disabled",
                              {1: "checked", 0: "unchecked"}.get(props.get("toggle-state"), "-")))


def click(service, label):
    for path, entry_id, props in entries(service):
        if props.get("label", "").replace("__", "_") == label:
            call(service, path, MENU, "Event",
                 GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("i", 0), 0)))
            return
    print("no entry " + label, file=sys.stderr)
    sys.exit(1)


def main():
    command = sys.argv[1]
    if command == "watch":
        watch()
    elif command == "items":
        for item in call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                         "Get", GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")),
                         "(v)")[0]:
            print(item)
    elif command == "show":
        show(sys.argv[2])
    elif command == "menu":
        menu(sys.argv[2])
    elif command == "click":
        click(sys.argv[2], sys.argv[3])
    elif command == "activate":
        call(sys.argv[2], "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
