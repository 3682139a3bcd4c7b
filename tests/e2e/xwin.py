#!/usr/bin/env python3
"""Finds the program's top-level windows on the X display and closes one the way a window
manager's close button does (WM_DELETE_WINDOW), through libX11 alone.

  xwin.py titles                    prints the titles of the mapped top-level windows
  xwin.py wait PREFIX SECONDS       waits for a mapped window whose title starts with PREFIX,
                                    prints its id and title (tab between); exit 1 on time-out
  xwin.py close ID                  asks window ID to close
"""
import ctypes
import ctypes.util
import sys
import time

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = Atom
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x.XGetWindowAttributes.restype = ctypes.c_int

# A window can go between listing the windows and asking about one (the program's splash, a
# menu): the BadWindow error that follows is let pass, where libX11's default handler would end
# this helper and with it the script's wait.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x.XSetErrorHandler.argtypes = [ErrorHandler]
x.XSetErrorHandler.restype = ctypes.c_void_p
_let_errors_pass = ErrorHandler(lambda display, error: 0)
x.XSetErrorHandler(_let_errors_pass)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


dpy = x.XOpenDisplay(None)
if not dpy:
    sys.exit("no X display")
root = x.XDefaultRootWindow(dpy)


def atom(name):
    return x.XInternAtom(dpy, name.encode(), 0)


def title(w):
    kind, fmt, n, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if x.XGetWindowProperty(dpy, w, atom("_NET_WM_NAME"), 0, 1024, 0, atom("UTF8_STRING"), ctypes.byref(kind),
                            ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after), ctypes.byref(data)) != 0:
        return None
    if not data.value:
        return None
    text = ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
    x.XFree(data)
    return text


def windows():
    r, parent, kids, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    x.XQueryTree(dpy, root, ctypes.byref(r), ctypes.byref(parent), ctypes.byref(kids), ctypes.byref(n))
    out = []
    for i in range(n.value):
        w = kids[i]
        attrs = XWindowAttributes()
        if not x.XGetWindowAttributes(dpy, w, ctypes.byref(attrs)):
            continue  # gone since the listing
        t = title(w)
        if attrs.map_state == 2 and t is not None:  # IsViewable
            out.append((w, t))
    if kids:
        x.XFree(kids)
    return out


def main(argv):
    if argv[1] == "titles":
        for _, t in windows():
            print(t)
        return 0
    if argv[1] == "wait":
        deadline = time.monotonic() + float(argv[3])
        while time.monotonic() < deadline:
            for w, t in windows():
                if t.startswith(argv[2]):
                    print(f"{w}\t{t}")
                    return 0
            time.sleep(0.1)
        return 1
    if argv[1] == "close":
        w = int(argv[2])
        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = w
        ev.xclient.message_type = atom("WM_PROTOCOLS")
        ev.xclient.format = 32
        ev.xclient.data[0] = atom("WM_DELETE_WINDOW")
        ev.xclient.data[1] = 0  # CurrentTime
        x.XSendEvent(dpy, w, 0, 0, ctypes.byref(ev))
        x.XFlush(dpy)
        return 0
    return 2


sys.exit(main(sys.argv))
