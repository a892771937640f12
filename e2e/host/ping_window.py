#!/usr/bin/env python3
"""How long a window's GTK main loop takes to answer, from outside: _NET_WM_PING, which the
toolkit answers from its main loop, sent every 20 ms for a while.

  ping_window.py WINDOW SECONDS
      Prints "most COUNT": the longest round trip in milliseconds and how many pings were
      answered; a ping unanswered for 5 s counts as 5000.
"""
import ctypes
import ctypes.util
import select
import sys
import time

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY = 1 << 19


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


def main(argv):
    win, seconds = int(argv[1], 0), float(argv[2])
    d = x.XOpenDisplay(None)
    if not d:
        print("no display", file=sys.stderr)
        return 1
    root = x.XDefaultRootWindow(d)
    protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ping = x.XInternAtom(d, b"_NET_WM_PING", 0)
    # The answer goes to the root window, to whoever listens to its children's changes.
    x.XSelectInput(d, root, SUBSTRUCTURE_NOTIFY)
    fd = x.XConnectionNumber(d)
    most, answered, stamp = 0.0, 0, 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        stamp += 1
        ev = ClientMessage(CLIENT_MESSAGE, 0, 1, d, win, protocols, 32)
        ev.data[0], ev.data[1], ev.data[2] = ping, stamp, win
        sent = time.monotonic()
        x.XSendEvent(d, win, 0, 0, ctypes.byref(ev))
        x.XFlush(d)
        got = False
        while not got and time.monotonic() - sent < 5:
            if not x.XPending(d):
                select.select([fd], [], [], 0.05)
                continue
            reply = ClientMessage()
            x.XNextEvent(d, ctypes.byref(reply))
            got = reply.type == CLIENT_MESSAGE and reply.data[0] == ping and reply.data[1] == stamp
        most = max(most, (time.monotonic() - sent) * 1000)
        answered += got
        time.sleep(0.02)
    print(f"{most:.0f} {answered}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
