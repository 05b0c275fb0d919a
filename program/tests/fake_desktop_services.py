#!/usr/bin/python3
# Small stand-ins for the desktop services the program listens to, for the
# lock tests on private buses.
#
#   fake_desktop_services.py session   the three screen savers
#   fake_desktop_services.py system    logind: the manager and one session
#
# Each owns its service names, then prints "ready". The test drives them
# through org.keyhaven.FakeDesktop (object /control):
#   Emit(s what)       session: "freedesktop", "gnome", "xfce" send
#                      ActiveChanged(true); the same with ":off" send false.
#                      system: "lock" (Session.Lock), "lockedhint"
#                      (LockedHint true), "sleep" (PrepareForSleep true),
#                      "wake" (PrepareForSleep false)
#   InhibitorHeld() -> b   system: whether the last sleep inhibitor handed
#                      out is still open at the program's end
import os
import select
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)

LOGIN1 = "org.freedesktop.login1"
SESSION_PATH = "/org/freedesktop/login1/session/_3fake"
CONTROL = "org.keyhaven.FakeDesktop"

SCREEN_SAVERS = {
    "freedesktop": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"),
    "gnome": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"),
    "xfce": ("org.xfce.ScreenSaver", "/org/xfce/ScreenSaver"),
}


def screen_saver_class(interface):
    class ScreenSaver(dbus.service.Object):
        @dbus.service.signal(interface, signature="b")
        def ActiveChanged(self, active):
            pass

        @dbus.service.method(interface, out_signature="b")
        def GetActive(self):
            return False

    return ScreenSaver


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.inhibitor = None  # our end of the last inhibitor's pipe

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        if what != "sleep" or mode != "delay":
            raise dbus.exceptions.DBusException("unexpected inhibitor " + what + " " + mode)
        ours, theirs = os.pipe()
        if self.inhibitor is not None:
            os.close(self.inhibitor)
        self.inhibitor = ours
        fd = dbus.types.UnixFd(theirs)
        os.close(theirs)
        return fd

    @dbus.service.signal(LOGIN1 + ".Manager", signature="b")
    def PrepareForSleep(self, start):
        pass

    def held(self):
        if self.inhibitor is None:
            return False
        readable, _, _ = select.select([self.inhibitor], [], [], 0)
        # A pipe whose writing end is closed reads as ready, with no data.
        return not readable


class Session(dbus.service.Object):
    @dbus.service.signal(LOGIN1 + ".Session")
    def Lock(self):
        pass

    @dbus.service.signal("org.freedesktop.DBus.Properties", signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Control(dbus.service.Object):
    def __init__(self, bus, emit, held):
        super().__init__(bus, "/control")
        self.emit = emit
        self.held = held

    @dbus.service.method(CONTROL, in_signature="s")
    def Emit(self, what):
        self.emit(what)

    @dbus.service.method(CONTROL, out_signature="b")
    def InhibitorHeld(self):
        return self.held()


def main():
    kind = sys.argv[1]
    bus = dbus.SessionBus() if kind == "session" else dbus.SystemBus()
    names = [dbus.service.BusName(CONTROL, bus)]
    if kind == "session":
        savers = {}
        for key, (interface, path) in SCREEN_SAVERS.items():
            names.append(dbus.service.BusName(interface, bus))
            savers[key] = screen_saver_class(interface)(bus, path)

        def emit(what):
            key, _, state = what.partition(":")
            savers[key].ActiveChanged(state != "off")

        control = Control(bus, emit, lambda: False)
    else:
        names.append(dbus.service.BusName(LOGIN1, bus))
        manager = Manager(bus)
        session = Session(bus, SESSION_PATH)

        def emit(what):
            if what == "lock":
                session.Lock()
            elif what == "lockedhint":
                session.PropertiesChanged(LOGIN1 + ".Session", {"LockedHint": dbus.Boolean(True)}, [])
            elif what == "sleep":
                manager.PrepareForSleep(True)
            elif what == "wake":
                manager.PrepareForSleep(False)

        control = Control(bus, emit, manager.held)
    print("ready", flush=True)
    GLib.MainLoop().run()


main()
