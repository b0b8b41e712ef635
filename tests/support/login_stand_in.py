#!/usr/bin/python3
"""Stands in for logind on a system bus and for the desktops' screen savers on a session
bus, with the names, paths, interfaces and signatures of the real services, for tests on
buses of their own (with_private_buses.sh).

  login_stand_in.py [--system-bus ADDRESS] [--session-bus ADDRESS] [--session ID]...
                    [--no-logind] [--no-savers]
                    [--impostor [--system-destination NAME] [--session-destination NAME]]

The buses are DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS unless given.

logind: org.freedesktop.login1 at /org/freedesktop/login1 (org.freedesktop.login1.Manager:
GetSession(s) -> o, GetSessionByPID(u) -> o, signal PrepareForSleep(b)), and a session
object per --session (c2 unless given) at /org/freedesktop/login1/session/<id, escaped as
logind escapes it> (org.freedesktop.login1.Session: properties Id and LockedHint, signals
Lock and Unlock; changes of LockedHint and IdleHint told by org.freedesktop.DBus.Properties.
PropertiesChanged). The first session is the caller's: GetSessionByPID finds it for the pid
of the connection that asks (0 meaning that pid, as logind has it), and for no other pid.

Screen savers: org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver and at
/ScreenSaver (where one desktop emits too), interface org.freedesktop.ScreenSaver; and
org.gnome.ScreenSaver at /org/gnome/ScreenSaver, interface org.gnome.ScreenSaver; each
with GetActive() -> b and the signal ActiveChanged(b). org.freedesktop.ScreenSaver also
answers GetSessionIdleTime() -> u, the milliseconds since the last input that a saver-input
command told, and before any such command the error that desktops which cannot tell it
answer (org.freedesktop.DBus.Error.NotSupported).

Prints "ready" once every name is owned, then reads one command a line from standard
input and answers "done <command>" once the bus has taken its signal (a call to the bus
made after it has come back), or "error: <why>":

  sleep true|false            PrepareForSleep
  lock [ID] / unlock [ID]     the session's Lock or Unlock (the first session unless ID)
  locked-hint true|false [ID] the session's LockedHint, told by PropertiesChanged
  idle-hint true|false [ID]   the session's IdleHint and IdleSinceHint, told the same way
  fdo-saver true|false        ActiveChanged of org.freedesktop.ScreenSaver
  kde-saver true|false        the same at /ScreenSaver
  gnome-saver true|false      ActiveChanged of org.gnome.ScreenSaver
  saver-input [MILLISECONDS]  the last input, that many milliseconds ago (0 unless given)
  quit                        (as is the end of the input)

With --impostor it owns no name and serves no object: it sends the same signals from its
own connections as any other process could, to everyone and, when given, also straight to
the destination named for that bus.
"""

import argparse
import os
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

LOGIN_NAME = "org.freedesktop.login1"
MANAGER_PATH = "/org/freedesktop/login1"
MANAGER_INTERFACE = "org.freedesktop.login1.Manager"
SESSION_INTERFACE = "org.freedesktop.login1.Session"
PROPERTIES_INTERFACE = "org.freedesktop.DBus.Properties"
FDO_SAVER = "org.freedesktop.ScreenSaver"
GNOME_SAVER = "org.gnome.ScreenSaver"
# Each saver command: well-known name, object path and interface.
SAVERS = {
    "fdo-saver": (FDO_SAVER, "/org/freedesktop/ScreenSaver", FDO_SAVER),
    "kde-saver": (FDO_SAVER, "/ScreenSaver", FDO_SAVER),
    "gnome-saver": (GNOME_SAVER, "/org/gnome/ScreenSaver", GNOME_SAVER),
}

INTROSPECTION = Gio.DBusNodeInfo.new_for_xml(f"""
<node>
  <interface name="{MANAGER_INTERFACE}">
    <method name="GetSession">
      <arg name="session_id" type="s" direction="in"/>
      <arg name="object_path" type="o" direction="out"/>
    </method>
    <method name="GetSessionByPID">
      <arg name="pid" type="u" direction="in"/>
      <arg name="object_path" type="o" direction="out"/>
    </method>
    <signal name="PrepareForSleep"><arg name="start" type="b"/></signal>
  </interface>
  <interface name="{SESSION_INTERFACE}">
    <property name="Id" type="s" access="read"/>
    <property name="LockedHint" type="b" access="read"/>
    <property name="IdleHint" type="b" access="read"/>
    <property name="IdleSinceHint" type="t" access="read"/>
    <signal name="Lock"/>
    <signal name="Unlock"/>
  </interface>
  <interface name="{FDO_SAVER}">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
  <interface name="{GNOME_SAVER}">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
</node>""")


def interface(name):
    return INTROSPECTION.lookup_interface(name)


def session_path(session_id):
    """The object path logind gives a session: bytes other than letters and digits, and a
    leading digit, escaped as _xx."""
    escaped = "".join(
        c if c.isascii() and (c.isalpha() or (c.isdigit() and i > 0)) else "_%02x" % ord(c)
        for i, c in enumerate(session_id))
    return f"{MANAGER_PATH}/session/{escaped or '_'}"


def say(line):
    print(line, flush=True)


def connect(address, what):
    if not address:
        sys.exit(f"no address for the {what} bus")
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def settled(connection):
    """Returns once the bus has routed everything sent before: it handles one connection's
    messages in order, so its answer to a later call comes after them."""
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetId", None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000,
                         None)


class StandIn:
    def __init__(self, options, loop):
        self.options = options
        self.loop = loop
        self.system = None
        self.session = None
        self.sessions = {}  # id -> its properties but Id
        self.saver_active = {FDO_SAVER: False, GNOME_SAVER: False}
        self.last_input = None  # GLib's monotonic microseconds, once told
        self.names_waited = 0
        self.owned = []

    # --- the buses and the names

    def start(self):
        if not self.options.no_logind or self.options.impostor:
            self.system = connect(self.options.system_bus, "system")
        if not self.options.no_savers or self.options.impostor:
            self.session = connect(self.options.session_bus, "session")
        if self.options.impostor:
            self.ready()
            return
        if self.system is not None:
            self.serve_logind()
            self.own(self.system, LOGIN_NAME)
        if self.session is not None:
            self.serve_savers()
            self.own(self.session, FDO_SAVER)
            self.own(self.session, GNOME_SAVER)

    def own(self, connection, name):
        self.names_waited += 1

        def acquired(_connection, _name):
            self.names_waited -= 1
            if self.names_waited == 0:
                self.ready()

        def lost(_connection, lost_name):
            say(f"error: {lost_name} is owned by another connection")
            self.loop.quit()

        self.owned.append(
            Gio.bus_own_name_on_connection(connection, name,
                                           Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost))

    def ready(self):
        threading.Thread(target=self.read_commands, daemon=True).start()
        say("ready")

    # --- logind

    def serve_logind(self):
        self.system.register_object(MANAGER_PATH, interface(MANAGER_INTERFACE),
                                    self.manager_call, None, None)
        for session_id in self.options.session or ["c2"]:
            self.sessions[session_id] = {"LockedHint": False, "IdleHint": False, "IdleSinceHint": 0}
            self.system.register_object(session_path(session_id), interface(SESSION_INTERFACE),
                                        None, self.session_property(session_id), None)

    def caller_pid(self, sender):
        reply = self.system.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                      GLib.Variant("(s)", (sender, )), GLib.VariantType("(u)"),
                                      Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def manager_call(self, _connection, sender, _path, _interface, method, parameters,
                     invocation):
        if method == "GetSession":
            (session_id, ) = parameters.unpack()
            if session_id in self.sessions:
                invocation.return_value(GLib.Variant("(o)", (session_path(session_id), )))
            else:
                invocation.return_dbus_error("org.freedesktop.login1.NoSuchSession",
                                             f"No session '{session_id}' known")
        elif method == "GetSessionByPID":
            (pid, ) = parameters.unpack()
            caller = self.caller_pid(sender)
            if pid in (0, caller):
                first = next(iter(self.sessions))
                invocation.return_value(GLib.Variant("(o)", (session_path(first), )))
            else:
                invocation.return_dbus_error("org.freedesktop.login1.NoSessionForPID",
                                             f"PID {pid} does not belong to any known session")
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod",
                                         f"Unknown method {method}")

    def session_property(self, session_id):
        def get(_connection, _sender, _path, _interface, name):
            if name == "Id":
                return GLib.Variant("s", session_id)
            value = self.sessions[session_id][name]
            return GLib.Variant("t" if name == "IdleSinceHint" else "b", value)

        return get

    # --- the screen savers

    def serve_savers(self):
        for _command, (name, path, interface_name) in SAVERS.items():
            self.session.register_object(path, interface(interface_name), self.saver_call(name),
                                         None, None)

    def saver_call(self, name):
        def call(_connection, _sender, _path, _interface, method, _parameters, invocation):
            if method == "GetSessionIdleTime":
                if self.last_input is None:
                    invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported",
                                                 "GetSessionIdleTime is not supported here")
                    return
                idle = (GLib.get_monotonic_time() - self.last_input) // 1000
                invocation.return_value(GLib.Variant("(u)", (idle, )))
                return
            invocation.return_value(GLib.Variant("(b)", (self.saver_active[name], )))

        return call

    # --- commands

    def emit(self, connection, path, interface_name, signal, parameters, destination):
        connection.emit_signal(None, path, interface_name, signal, parameters)
        if destination:
            connection.emit_signal(destination, path, interface_name, signal, parameters)
        settled(connection)

    def read_commands(self):
        for line in sys.stdin:
            GLib.idle_add(self.run, line.strip())
        GLib.idle_add(self.loop.quit)

    def run(self, command):
        try:
            if self.act(command.split()):
                say(f"done {command}")
        except Exception as error:  # what went wrong is the test's to read
            say(f"error: {command}: {error}")
        return GLib.SOURCE_REMOVE

    def act(self, words):
        if not words:
            return False
        what, rest = words[0], words[1:]
        system_destination = self.options.system_destination
        session_destination = self.options.session_destination
        if what == "quit":
            self.loop.quit()
            return False
        if what == "sleep":
            self.need_system()
            self.emit(self.system, MANAGER_PATH, MANAGER_INTERFACE, "PrepareForSleep",
                      GLib.Variant("(b)", (truth(rest), )), system_destination)
        elif what in ("lock", "unlock"):
            self.need_system()
            session_id = self.session_of(rest[0] if rest else None)
            self.emit(self.system, session_path(session_id), SESSION_INTERFACE, what.capitalize(),
                      None, system_destination)
        elif what in ("locked-hint", "idle-hint"):
            self.need_system()
            session_id = self.session_of(rest[1] if len(rest) > 1 else None)
            value = truth(rest[:1])
            if what == "locked-hint":
                changed = {"LockedHint": GLib.Variant("b", value)}
            else:
                since = GLib.get_real_time() if value else 0
                changed = {"IdleHint": GLib.Variant("b", value),
                           "IdleSinceHint": GLib.Variant("t", since)}
            properties = self.sessions.get(session_id, {})
            properties.update({name: variant.unpack() for name, variant in changed.items()})
            self.emit(self.system, session_path(session_id), PROPERTIES_INTERFACE,
                      "PropertiesChanged",
                      GLib.Variant("(sa{sv}as)", (SESSION_INTERFACE, changed, [])),
                      system_destination)
        elif what == "saver-input":
            self.last_input = GLib.get_monotonic_time() - int(rest[0] if rest else 0) * 1000
        elif what in SAVERS:
            if self.session is None:
                raise ValueError("no session bus")
            name, path, interface_name = SAVERS[what]
            active = truth(rest)
            self.saver_active[name] = active
            self.emit(self.session, path, interface_name, "ActiveChanged",
                      GLib.Variant("(b)", (active, )), session_destination)
        else:
            raise ValueError("unknown command")
        return True

    def need_system(self):
        if self.system is None:
            raise ValueError("no system bus")

    def session_of(self, session_id):
        if session_id is None:
            return next(iter(self.sessions), "c2")
        if not self.options.impostor and session_id not in self.sessions:
            raise ValueError(f"no session {session_id}")
        return session_id


def truth(words):
    if words[:1] == ["true"]:
        return True
    if words[:1] == ["false"]:
        return False
    raise ValueError("true or false expected")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--system-bus", default=os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"))
    parser.add_argument("--session-bus", default=os.environ.get("DBUS_SESSION_BUS_ADDRESS"))
    parser.add_argument("--session", action="append", help="a session's id; the first is the "
                        "caller's")
    parser.add_argument("--no-logind", action="store_true")
    parser.add_argument("--no-savers", action="store_true")
    parser.add_argument("--impostor", action="store_true")
    parser.add_argument("--system-destination")
    parser.add_argument("--session-destination")
    options = parser.parse_args()
    if options.impostor and options.session:
        parser.error("an impostor serves no session; name it in the command")
    loop = GLib.MainLoop()
    stand_in = StandIn(options, loop)
    stand_in.start()
    loop.run()


if __name__ == "__main__":
    main()
