# SPDX-License-Identifier: GPL-2.0-or-later
# Stands in for the program's URL service on a private bus: owns NetSkimbler.URLAPI, serves
# /URLAPI with the interface NetSkimbler.IURLAPI and writes every call it gets to a log,
# one JSON object a line: {"method": ..., "signature": ..., "args": [...]}.
#
#   python3 urlapi_standin.py LOG ADDRESS [fail]
#
# With "fail" every call is answered with an error. Once the name is owned, the line
# {"ready": true} is logged. The stand-in leaves when its bus goes away.
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

log_path, address = sys.argv[1], sys.argv[2]
failing = len(sys.argv) > 3 and sys.argv[3] == "fail"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
loop = GLib.MainLoop()
bus.call_on_disconnection(lambda connection: loop.quit())

INTERFACE = "NetSkimbler.IURLAPI"


def record(entry):
    with open(log_path, "a", encoding="utf-8") as log:
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")


def plain(value):
    if isinstance(value, (list, tuple, dbus.Array)):
        return [plain(v) for v in value]
    return str(value)


class URLAPI(dbus.service.Object):
    def handle(self, method, message, args):
        record({"method": method, "signature": message.get_signature(),
                "args": [plain(a) for a in args]})
        if failing:
            raise dbus.exceptions.DBusException(
                "refused by the stand-in", name="NetSkimbler.Error.Refused")

    @dbus.service.method(INTERFACE, in_signature="sss", out_signature="",
                         message_keyword="message")
    def AddURL(self, url, comment, referer, message):
        self.handle("AddURL", message, [url, comment, referer])

    @dbus.service.method(INTERFACE, in_signature="av", out_signature="",
                         message_keyword="message")
    def AddURLList(self, items, message):
        self.handle("AddURLList", message, [items])


service = URLAPI(bus, "/URLAPI")
name = dbus.service.BusName("NetSkimbler.URLAPI", bus)
record({"ready": True})
loop.run()
