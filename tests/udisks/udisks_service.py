#!/usr/bin/env python3
"""A stand-in for UDisks2 on a private bus: org.freedesktop.UDisks2 at
/org/freedesktop/UDisks2 with ObjectManager.GetManagedObjects, and Block objects with
OpenDevice, backed by FAT image files.

usage: udisks_service.py BUS_ADDRESS DEVICES_JSON READY_FILE

DEVICES_JSON is a list of objects: name (the object's last path element), device (the
Device property), image (the file OpenDevice hands out, opened at start so that it may
be made unreadable afterwards), type (IdType), label (IdLabel), hint_ignore (HintIgnore),
refuse ([error name, text]: OpenDevice fails so), gone (listed but no longer there).
Each OpenDevice call is appended to READY_FILE.calls as "name mode options interaction",
interaction telling whether the caller allowed interactive authorization.
Once the name is owned, READY_FILE is written."""

import json
import os
import sys

import dbus
import dbus.bus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BLOCK = "org.freedesktop.UDisks2.Block"
FILESYSTEM = "org.freedesktop.UDisks2.Filesystem"
MANAGER_PATH = "/org/freedesktop/UDisks2"
BLOCK_PATH = MANAGER_PATH + "/block_devices/"


def path_bytes(path):
    return dbus.ByteArray(path.encode() + b"\0")


class Block(dbus.service.Object):
    def __init__(self, bus, device, calls_file):
        super().__init__(bus, BLOCK_PATH + device["name"])
        self.device = device
        self.calls_file = calls_file
        self.fd = os.open(device["image"], os.O_RDONLY) if device.get("image") else -1

    @dbus.service.method(BLOCK, in_signature="sa{sv}", out_signature="h", message_keyword="message")
    def OpenDevice(self, mode, options, message):
        interaction = ("interactive" if message.get_allow_interactive_authorization()
                       else "non-interactive")
        with open(self.calls_file, "a") as calls:
            calls.write("%s %s %s %s\n" % (self.device["name"], mode, json.dumps(dict(options)),
                                            interaction))
        refuse = self.device.get("refuse")
        if refuse:
            raise dbus.exceptions.DBusException(refuse[1], name=refuse[0])
        if mode != "r" or len(options) != 0:
            raise dbus.exceptions.DBusException(
                "only OpenDevice(\"r\", {}) is served", name="org.freedesktop.UDisks2.Error.Failed")
        return dbus.types.UnixFd(self.fd)


def block_properties(device):
    size = os.path.getsize(device["image"]) if device.get("image") else 0
    return dbus.Dictionary({
        "Device": path_bytes(device["device"]),
        "PreferredDevice": path_bytes(device["device"]),
        "Symlinks": dbus.Array([], signature="ay"),
        "DeviceNumber": dbus.UInt64(0),
        "Id": device.get("label", ""),
        "Size": dbus.UInt64(size),
        "ReadOnly": False,
        "IdUsage": "filesystem" if device.get("type") else "",
        "IdType": device.get("type", ""),
        "IdVersion": "FAT16" if device.get("type") == "vfat" else "",
        "IdLabel": device.get("label", ""),
        "IdUUID": "",
        "HintIgnore": dbus.Boolean(device.get("hint_ignore", False)),
        "HintSystem": False,
        "HintAuto": True,
    }, signature="sv")


class Manager(dbus.service.Object):
    def __init__(self, bus, devices):
        super().__init__(bus, MANAGER_PATH)
        self.devices = devices

    @dbus.service.method("org.freedesktop.DBus.ObjectManager", in_signature="",
                         out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        objects = {}
        for device in self.devices:
            interfaces = {BLOCK: block_properties(device)}
            if device.get("type") in ("vfat", "msdos"):
                interfaces[FILESYSTEM] = dbus.Dictionary(
                    {"MountPoints": dbus.Array([], signature="ay")}, signature="sv")
            objects[dbus.ObjectPath(BLOCK_PATH + device["name"])] = dbus.Dictionary(
                interfaces, signature="sa{sv}")
        objects[dbus.ObjectPath(MANAGER_PATH + "/Manager")] = dbus.Dictionary(
            {"org.freedesktop.UDisks2.Manager": dbus.Dictionary(
                {"Version": "2.9.4"}, signature="sv")}, signature="sa{sv}")
        return dbus.Dictionary(objects, signature="oa{sa{sv}}")


def main():
    address, devices_json, ready_file = sys.argv[1:4]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    with open(devices_json) as f:
        devices = json.load(f)
    keep = [Manager(bus, devices)]
    keep += [Block(bus, d, ready_file + ".calls") for d in devices if not d.get("gone")]
    bus.request_name("org.freedesktop.UDisks2", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
