#!/usr/bin/env python3
"""A clipboard owner that is slow to hand over its picture, as a busy program is.

  slow_clipboard.py FILE TYPE DELAY
      Owns the CLIPBOARD selection offering FILE as TYPE; a request for TYPE is answered only
      DELAY seconds after it came, the list of targets at once. Prints "owner" once it owns the
      selection, "asked" when a request for TYPE comes and "answered" when it is answered (each
      on its own line, flushed). Ends when another program takes the selection, or on SIGTERM.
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
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [
    ctypes.c_ulong] * 2
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]

SELECTION_CLEAR, SELECTION_REQUEST, SELECTION_NOTIFY = 29, 30, 31
PROP_MODE_REPLACE = 0
XA_ATOM = 4


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", SelectionRequest), ("pad", ctypes.c_long * 24)]


# A requestor that went away meanwhile makes the answer fail; that is no reason to end.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ERROR_HANDLER)


def say(word):
    print(word, flush=True)


def main(argv):
    path, kind, delay = argv[1], argv[2].encode(), float(argv[3])
    with open(path, "rb") as f:
        data = f.read()
    d = x.XOpenDisplay(None)
    if not d:
        print("no display", file=sys.stderr)
        return 1
    win = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
    clipboard = x.XInternAtom(d, b"CLIPBOARD", 0)
    targets = x.XInternAtom(d, b"TARGETS", 0)
    wanted = x.XInternAtom(d, kind, 0)
    x.XSetSelectionOwner(d, clipboard, win, 0)
    if x.XGetSelectionOwner(d, clipboard) != win:
        print("the clipboard could not be taken", file=sys.stderr)
        return 1
    x.XSync(d, 0)
    say("owner")
    fd = x.XConnectionNumber(d)
    due = []  # (when, request) answered in order

    def answer(req, prop_type, fmt, payload, count):
        if req.property:
            x.XChangeProperty(d, req.requestor, req.property, prop_type, fmt, PROP_MODE_REPLACE, payload, count)
        note = SelectionNotify(SELECTION_NOTIFY, 0, 1, d, req.requestor, req.selection, req.target, req.property,
                               req.time)
        x.XSendEvent(d, req.requestor, 0, 0, ctypes.byref(note))
        x.XFlush(d)

    while True:
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, req = due.pop(0)
            answer(req, wanted, 8, data, len(data))
            say("answered")
        if not x.XPending(d):
            wait = max(0.0, due[0][0] - now) if due else 1.0
            select.select([fd], [], [], wait)
            continue
        ev = Event()
        x.XNextEvent(d, ctypes.byref(ev))
        if ev.type == SELECTION_CLEAR:
            return 0
        if ev.type != SELECTION_REQUEST:
            continue
        req = SelectionRequest.from_buffer_copy(ev.request)
        if req.target == targets:
            atoms = (ctypes.c_ulong * 2)(targets, wanted)
            answer(req, XA_ATOM, 32, atoms, 2)
        elif req.target == wanted:
            say("asked")
            due.append((time.monotonic() + delay, req))
        else:
            req.property = 0
            answer(req, 0, 8, None, 0)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
