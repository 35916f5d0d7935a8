#!/usr/bin/env python3
"""A stand-in for UDisks2 on a private bus: org.freedesktop.UDisks2 at
/org/freedesktop/UDisks2 with ObjectManager.GetManagedObjects and its InterfacesAdded and
InterfacesRemoved signals, and Block objects with OpenDevice, backed by FAT image files.

usage: udisks_service.py BUS_ADDRESS DEVICES_JSON READY_FILE

DEVICES_JSON is a list of objects: name (the object's last path element), device (the
Device property), image (the file OpenDevice hands out, opened at start so that it may
be made unreadable afterwards), type (IdType), label (IdLabel, as UDisks2 gives it: bytes
that are not UTF-8 already replaced), uuid (IdUUID), number ("major:minor", DeviceNumber),
hint_ignore (HintIgnore), refuse ([error name, text]: OpenDevice fails so), delay
(seconds OpenDevice takes to answer, as while polkit asks), gone (listed but no longer
there), plugged (false: not there until plugged).

Devices come and go through org.mirelt.Test on the manager object: Plug(name) and
Unplug(name) send InterfacesAdded and InterfacesRemoved as UDisks2 does, Relabel(name,
label) the Block's PropertiesChanged.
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
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
MANAGER_PATH = "/org/freedesktop/UDisks2"
BLOCK_PATH = MANAGER_PATH + "/block_devices/"


def path_bytes(path):
    return dbus.ByteArray(path.encode() + b"\0")


def device_number(device):
    major, minor = (int(n) for n in device.get("number", "0:0").split(":"))
    return os.makedev(major, minor)


PROPERTIES = "org.freedesktop.DBus.Properties"


class Block(dbus.service.Object):
    def __init__(self, bus, device, calls_file):
        super().__init__(bus, BLOCK_PATH + device["name"])
        self.device = device
        self.calls_file = calls_file
        self.fd = os.open(device["image"], os.O_RDONLY) if device.get("image") else -1

    @dbus.service.method(BLOCK, in_signature="sa{sv}", out_signature="h",
                         message_keyword="message", async_callbacks=("reply", "error"))
    def OpenDevice(self, mode, options, message, reply, error):
        interaction = ("interactive" if message.get_allow_interactive_authorization()
                       else "non-interactive")
        with open(self.calls_file, "a") as calls:
            calls.write("%s %s %s %s\n" % (self.device["name"], mode, json.dumps(dict(options)),
                                            interaction))

        def answer():
            refuse = self.device.get("refuse")
            if refuse:
                error(dbus.exceptions.DBusException(refuse[1], name=refuse[0]))
            elif mode != "r" or len(options) != 0:
                error(dbus.exceptions.DBusException(
                    "only OpenDevice(\"r\", {}) is served",
                    name="org.freedesktop.UDisks2.Error.Failed"))
            else:
                reply(dbus.types.UnixFd(self.fd))
            return False

        GLib.timeout_add(int(self.device.get("delay", 0) * 1000), answer)

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


def block_properties(device):
    size = os.path.getsize(device["image"]) if device.get("image") else 0
    return dbus.Dictionary({
        "Device": path_bytes(device["device"]),
        "PreferredDevice": path_bytes(device["device"]),
        "Symlinks": dbus.Array([], signature="ay"),
        "DeviceNumber": dbus.UInt64(device_number(device)),
        "Id": device.get("label", ""),
        "Size": dbus.UInt64(size),
        "ReadOnly": False,
        "IdUsage": "filesystem" if device.get("type") else "",
        "IdType": device.get("type", ""),
        "IdVersion": "FAT16" if device.get("type") == "vfat" else "",
        "IdLabel": device.get("label", ""),
        "IdUUID": device.get("uuid", ""),
        "HintIgnore": dbus.Boolean(device.get("hint_ignore", False)),
        "HintSystem": False,
        "HintAuto": True,
    }, signature="sv")


def interfaces(device):
    found = {BLOCK: block_properties(device)}
    if device.get("type") in ("vfat", "msdos"):
        found[FILESYSTEM] = dbus.Dictionary(
            {"MountPoints": dbus.Array([], signature="ay")}, signature="sv")
    return dbus.Dictionary(found, signature="sa{sv}")


class Manager(dbus.service.Object):
    def __init__(self, bus, devices, calls_file):
        super().__init__(bus, MANAGER_PATH)
        self.bus = bus
        self.devices = {d["name"]: d for d in devices}
        self.calls_file = calls_file
        self.blocks = {}
        for device in devices:
            if device.get("plugged", True) and not device.get("gone"):
                self.blocks[device["name"]] = Block(bus, device, calls_file)

    def listed(self, device):
        return device.get("plugged", True)

    @dbus.service.method(OBJECT_MANAGER, in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        objects = {}
        for device in self.devices.values():
            if self.listed(device):
                objects[dbus.ObjectPath(BLOCK_PATH + device["name"])] = interfaces(device)
        objects[dbus.ObjectPath(MANAGER_PATH + "/Manager")] = dbus.Dictionary(
            {"org.freedesktop.UDisks2.Manager": dbus.Dictionary(
                {"Version": "2.9.4"}, signature="sv")}, signature="sa{sv}")
        return dbus.Dictionary(objects, signature="oa{sa{sv}}")

    @dbus.service.signal(OBJECT_MANAGER, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, added):
        pass

    @dbus.service.signal(OBJECT_MANAGER, signature="oas")
    def InterfacesRemoved(self, path, removed):
        pass

    @dbus.service.method("org.mirelt.Test", in_signature="s", out_signature="")
    def Plug(self, name):
        device = self.devices[name]
        device["plugged"] = True
        self.blocks[name] = Block(self.bus, device, self.calls_file)
        self.InterfacesAdded(dbus.ObjectPath(BLOCK_PATH + name), interfaces(device))

    @dbus.service.method("org.mirelt.Test", in_signature="s", out_signature="")
    def Unplug(self, name):
        device = self.devices[name]
        device["plugged"] = False
        block = self.blocks.pop(name)
        block.remove_from_connection()
        self.InterfacesRemoved(dbus.ObjectPath(BLOCK_PATH + name),
                               dbus.Array(list(interfaces(device).keys()), signature="s"))


    @dbus.service.method("org.mirelt.Test", in_signature="ss", out_signature="")
    def Relabel(self, name, label):
        self.devices[name]["label"] = label
        self.blocks[name].PropertiesChanged(
            BLOCK, dbus.Dictionary({"IdLabel": label, "Id": label}, signature="sv"),
            dbus.Array([], signature="s"))


def main():
    address, devices_json, ready_file = sys.argv[1:4]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    with open(devices_json) as f:
        devices = json.load(f)
    keep = Manager(bus, devices, ready_file + ".calls")
    bus.request_name("org.freedesktop.UDisks2", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    with open(ready_file, "w") as ready:
        ready.write("ready\n")
    GLib.MainLoop().run()
    del keep


if __name__ == "__main__":
    main()
