#!/usr/bin/python3
"""Drives a running program as assistive technology does, over AT-SPI: finds its controls
by the text the user sees and presses them, or reads what they say.

  atspi.py press <pid> <text> [seconds]   press the shown button whose name is <text>, or
                                          begins with "<text> " (the ▶️ of a row: "▶️ KT-1")
  atspi.py shows <pid> <text> [seconds]   succeed once a shown label or button says <text>,
                                          or begins with "<text> "
  atspi.py texts <pid>                    print what every shown label and button says
  atspi.py dialog <pid> <title> [seconds] print what the labels and buttons of the shown
                                          dialog or alert titled <title> say, once it is
                                          shown

Waits up to [seconds] (10 unless given) for the control; exits 1 when it never comes."""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The names that say what they do are kept for the distribution's version of the library.
warnings.simplefilter("ignore", DeprecationWarning)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def controls(node, roles=(Atspi.Role.PUSH_BUTTON, Atspi.Role.LABEL)):
    """What under node is on the screen and has one of the roles: its labels and buttons
    unless told."""
    try:
        role = node.get_role()
        showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return
    if not showing and role != Atspi.Role.APPLICATION:
        return
    if role in roles:
        yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from controls(child, roles)


def matches(name, text):
    """The whole name, or its beginning up to a space or line break."""
    return name == text or (name.startswith(text) and name[len(text)] in " \n")


def find(pid, text, roles, seconds):
    deadline = time.monotonic() + seconds
    while True:
        app = application(pid)
        if app is not None:
            for control in controls(app, roles):
                if matches(control.get_name(), text):
                    return control
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def press(control):
    action = control.get_action_iface()
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) == "Press":
            return action.do_action(i)
    return False


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, pid = argv[1], int(argv[2])
    seconds = float(argv[4]) if len(argv) > 4 else 10
    if command == "press":
        button = find(pid, argv[3], (Atspi.Role.PUSH_BUTTON,), seconds)
        if button is None or not press(button):
            print(f"atspi: no button '{argv[3]}' to press", file=sys.stderr)
            return 1
        return 0
    if command == "shows":
        if find(pid, argv[3], (Atspi.Role.PUSH_BUTTON, Atspi.Role.LABEL), seconds) is None:
            return 1
        return 0
    if command == "texts":
        app = application(pid)
        for control in controls(app) if app is not None else ():
            print(control.get_name())
        return 0
    if command == "dialog":
        dialog = find(pid, argv[3], (Atspi.Role.DIALOG, Atspi.Role.ALERT), seconds)
        if dialog is None:
            return 1
        for control in controls(dialog):
            print(control.get_name())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
