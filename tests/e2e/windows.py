#!/usr/bin/env python3
"""The windows on real desktops: openbox on a 1280x1024 screen at QT_SCALE_FACTOR=2, xfwm4 on a
1024x768 screen, and an Xfce session (xfwm4 with its panel) on a 1024x768 screen at 2.

    windows.py BUILD_DIR ARTEFACT_DIR

In each: every window drawn whole on screen, at the desktop's scale or, where the reader would
not fit the screen less its panels at that scale, at the largest scale at which it does, and
placed centred (moved the least it takes into the area the panels leave); its close and
minimise hotspots on screen, its picture scaled smoothly, windows moved by
dragging their pictures (one of them until its back hotspot comes on screen, which is then
clicked), and one taskbar entry through the whole run, titled qunut and carrying the book's
icon, through which the minimised book is restored.
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, run, wait_for  # noqa: E402

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Logical client rectangles (left, top, width, height), as the windows are designed.
MAIN = {"reader": (496, 56, 129, 49), "search": (496, 136, 129, 49),
        "page1": (496, 216, 129, 49), "close": (604, 5, 33, 25),
        "minimise": (570, 6, 33, 25), "exit": (553, 456, 73, 25)}
BOOK = {"close": (761, 4, 33, 28), "minimise": (727, 4, 33, 28), "back": (710, 565, 65, 28)}
SEARCH = {"close": (610, 7, 25, 20), "minimise": (583, 6, 29, 25), "box": (220, 30, 127, 21),
          "list": (20, 74, 601, 142)}
HTML = {"close": (761, 4, 33, 29), "minimise": (727, 4, 33, 28), "back": (700, 565, 57, 28)}
CLOSE_HOTSPOTS = {"mainf": ("close", "exit"), "bookf": ("close", "back"),
                  "searchf": ("close",), "htmlf": ("close", "back")}
SIZES = {"splashf": (552, 316), "mainf": (640, 480), "bookf": (800, 600),
         "searchf": (640, 251), "htmlf": (800, 600)}
# Bare parts of the pictures: no hotspot or control there.
MAIN_BARE = (100, 120)
BOOK_BARE = (300, 200)
LIST_LINE = 13
WORD_KEYS = "hggi"  # الله through the Arabic (101) keyboard
FIRST_STEP = 16     # screen pixels, past Qt's drag distance (10) at every scale


LARGEST = (800, 600)  # the reader and the page viewer
PLACE_SLACK = 2       # screen pixels Qt's rounding of a fractional scale may move a window by


def drawn_scale(scale, area):
    """The scale the book draws at on a work area (w, h) in screen pixels: the desktop's, or the
    largest at which the reader fits, in steps at which the reader is whole pixels. Qt gives the
    book the area in its own pixels at the desktop's scale, each side rounded to the nearest, so
    the book counts on the fewest screen pixels that round to that."""
    qt = [int(a / scale + 0.5) for a in area]
    if all(LARGEST[i] <= qt[i] for i in (0, 1)):
        return scale
    known = [math.ceil((n - 0.5) * scale - 1e-9) for n in qt]
    steps = math.gcd(*LARGEST)
    return min(known[i] // (LARGEST[i] // steps) for i in (0, 1)) / steps


def whole_pixels(scale, size):
    return all(abs(scale * d - round(scale * d)) < 1e-6 for d in size)


def place(size, screen, area):
    """Where a window of size (screen pixels) goes: centred on the screen, moved the least it
    takes to lie inside the work area (x, y, w, h)."""
    return tuple(min(max((screen[i] - size[i]) // 2, area[i]), area[i] + area[i + 2] - size[i])
                 for i in (0, 1))


def inside(rect, screen):
    x, y, w, h = rect
    return x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1]


class Run:
    def __init__(self, session, exe, scale):
        self.s = session
        self.exe = exe
        self.desktop_scale = scale
        self.area = session.workarea()
        self.scale = drawn_scale(scale, self.area[2:])
        self.proc = None

    # --- geometry -----------------------------------------------------------------------------

    def device(self, geometry, rect):
        """A logical client rectangle as screen pixels of the window at geometry."""
        k = self.scale
        return (geometry[0] + round(k * rect[0]), geometry[1] + round(k * rect[1]),
                round(k * rect[2]), round(k * rect[3]))

    def click(self, wid, rect, double=False):
        k = self.scale
        self.s.click(wid, round(k * (rect[0] + rect[2] / 2)), round(k * (rect[1] + rect[3] / 2)),
                     double)

    def expect_window(self, role, timeout=30.0):
        s = self.s
        size = SIZES[role]
        wid = s.window(role, timeout)
        want = tuple(round(self.scale * d) for d in size)
        # Qt rounds each edge of a window that is not whole pixels at the scale.
        slack = 0 if whole_pixels(self.scale, size) else 1
        try:
            geometry = wait_for(role + " at its size", lambda: (lambda g: g if all(
                abs(g[2 + i] - want[i]) <= slack for i in (0, 1)) else None)(s.geometry(wid)), 10)
        except Failure:
            raise Failure("%s is %s, not %dx%d at scale %.3f"
                          % (role, s.geometry(wid), *want, self.scale))
        want = geometry[2:]
        expected = place(want, s.screen, self.area)
        place_slack = 0 if self.scale == int(self.scale) else PLACE_SLACK
        if any(abs(geometry[i] - expected[i]) > place_slack for i in (0, 1)):
            raise Failure("%s (%dx%d) is at %s, not at %s on the %dx%d screen"
                          % (role, want[0], want[1], geometry[:2], expected, *s.screen))
        if not inside(geometry, s.screen):
            raise Failure("%s at %s does not lie whole on the %dx%d screen"
                          % (role, geometry, *s.screen))
        visible = (max(0, geometry[0]), max(0, geometry[1]),
                   min(s.screen[0], geometry[0] + want[0]) - max(0, geometry[0]),
                   min(s.screen[1], geometry[1] + want[1]) - max(0, geometry[1]))
        wait_for(role + " painted", lambda: s.colours(visible) > 50)
        return wid, geometry

    def expect_hotspots_on_screen(self, role, geometry, rects):
        """Close and minimise at the top right always; every close hotspot where the window
        fits the screen."""
        fits = inside(geometry, self.s.screen)
        names = ["close", "minimise"] + (list(CLOSE_HOTSPOTS[role]) if fits else [])
        for name in names:
            r = self.device(geometry, rects[name])
            if not inside(r, self.s.screen):
                raise Failure("%s's %s hotspot lies at %s, off the %dx%d screen"
                              % (role, name, r, *self.s.screen))

    # --- the taskbar --------------------------------------------------------------------------

    def expect_one_entry(self, role):
        """Exactly one entry, on the window of role, titled qunut with the book's icon; a
        libwnck task list shows the same."""
        s = self.s
        seen = {}

        def one():
            seen["ewmh"] = [(w, s.role(w)) for w in s.taskbar()]
            # libwnck builds its list from _NET_CLIENT_LIST_STACKING, which xfwm4 writes only
            # from the first restacking on: before that it lists nothing at all.
            seen["wnck"] = s.tasklist() if s.stacking() else None
            return (len(seen["ewmh"]) == 1 and seen["ewmh"][0][1] == role and
                    (seen["wnck"] is None or
                     [w for w, *_ in seen["wnck"]] == [seen["ewmh"][0][0]]))
        try:
            wait_for("one taskbar entry, on %s" % role, one, 10, 0.3)
        except Failure:
            raise Failure("taskbar entries while %s shows: %s; a libwnck task list shows %s"
                          % (role, seen["ewmh"], seen["wnck"]))
        wid = seen["ewmh"][0][0]
        p = s.props(wid, "WM_NAME", "_NET_WM_NAME")
        if p["WM_NAME"] != '"qunut"' or p["_NET_WM_NAME"] != '"qunut"':
            raise Failure("the taskbar entry is titled %s" % p)
        if seen["wnck"] is None:
            print("while %s shows: no stacking list yet, so no libwnck task list" % role)
        else:
            _, title, _, fallback = seen["wnck"][0]
            if title != "qunut" or fallback:
                raise Failure("the task list shows %r with %s icon"
                              % (title, "a fallback" if fallback else "its"))
        self.expect_book_icon(wid)
        return wid

    def expect_book_icon(self, wid):
        """_NET_WM_ICON holds the stored icon, pixel for pixel where it is not transparent."""
        out = run(["xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+\\n",
                   "_NET_WM_ICON"], env=self.s.env).stdout
        values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
        ico = os.path.join(SOURCE, "resources", "icon", "mainicon.ico")
        width, height = (int(v) for v in run(["identify", "-format", "%w %h\\n", ico])
                         .stdout.split()[:2])
        rgba = os.path.join(self.s.tmp, "icon.rgba")
        run(["convert", ico + "[0]", "-depth", "8", "RGBA:" + rgba])
        with open(rgba, "rb") as f:
            want = f.read()
        i = 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            pixels = values[i + 2:i + 2 + w * h]
            i += 2 + w * h
            if (w, h) != (width, height):
                continue
            for k, argb in enumerate(pixels):
                r, g, b, a = want[4 * k:4 * k + 4]
                if a != (argb >> 24) & 255 or (a and (r, g, b) != (
                        (argb >> 16) & 255, (argb >> 8) & 255, argb & 255)):
                    raise Failure("the window's icon differs from the stored icon at pixel %d" % k)
            return
        raise Failure("the window has no %dx%d icon (_NET_WM_ICON sizes: %s)"
                      % (width, height, values[:2]))

    # --- pictures -----------------------------------------------------------------------------

    def expect_smooth_picture(self, role, geometry):
        """The window on screen against its picture scaled by ImageMagick: close to a smooth
        (bilinear) scaling, and far from a blocky (nearest pixel) one."""
        s = self.s
        shot = s.screenshot(role + "-picture")
        window = s.crop(shot, geometry, role + "-on-screen")
        picture = os.path.join(SOURCE, "resources", "pictures", role + ".jpg")
        errors = {}
        for name, pixel_filter in (("smooth", "Triangle"), ("blocky", "Point")):
            ref = os.path.join(s.tmp, name + ".png")
            run(["convert", picture, "-filter", pixel_filter, "-resize",
                 "%dx%d!" % tuple(geometry[2:4]), ref])
            r = run(["compare", "-metric", "RMSE", window, ref, "null:"], check=False)
            errors[name] = float(r.stderr.split("(")[1].split(")")[0])
        print("%s at scale %.3f: RMSE %.4f to a smooth scaling, %.4f to a blocky one"
              % (role, self.scale, errors["smooth"], errors["blocky"]))
        # At a scale that is not a whole number Qt samples the picture a fraction of a pixel
        # away from where ImageMagick does, and nearest-pixel copies fewer rows twice.
        whole = self.scale == int(self.scale)
        if errors["smooth"] > (0.01 if whole else 0.02):
            raise Failure("%s on screen is not its picture (RMSE %.4f)" % (role, errors["smooth"]))
        if self.scale > 1 and errors["blocky"] < (3 if whole else 2) * errors["smooth"]:
            raise Failure("%s is not smoothly scaled: RMSE %.4f smooth, %.4f blocky"
                          % (role, errors["smooth"], errors["blocky"]))

    # --- moving -------------------------------------------------------------------------------

    def drag_by_picture(self, role, wid, bare, delta):
        """Drags the window by a bare point of its picture; returns its new geometry. The move
        starts once the pointer has gone past the drag distance, from where the program saw it
        then; from there the window follows the pointer."""
        s = self.s
        before = s.geometry(wid)
        x = before[0] + round(self.scale * bare[0])
        y = before[1] + round(self.scale * bare[1])
        length = max(abs(delta[0]), abs(delta[1]))

        def along(d):
            return x + delta[0] * d // length, y + delta[1] * d // length
        s.xdo("mousemove", "--sync", x, y)
        s.xdo("mousedown", 1)
        # Past the drag distance, then on a pixel at a time until the window follows: the
        # program may see the pointer anywhere on that stretch when it starts the move.
        d = FIRST_STEP
        s.xdo("mousemove", "--sync", *along(d))
        end = time.monotonic() + 10
        while s.geometry(wid)[:2] == before[:2]:
            if time.monotonic() > end:
                s.xdo("mouseup", 1)
                raise Failure("%s does not follow the pointer dragging its picture" % role)
            d += 1
            s.xdo("mousemove", "--sync", *along(d))
            time.sleep(0.05)
        started = d
        steps = 20
        for i in range(1, steps + 1):
            s.xdo("mousemove", "--sync", *along(d + (length - d) * i // steps))
            time.sleep(0.02)
        time.sleep(0.2)
        s.xdo("mouseup", 1)
        # The window manager lets go of the pointer once it has seen the release; a click
        # sooner would go to it.
        time.sleep(1.0)
        # The window moves with the pointer from some point between FIRST_STEP and started.
        low = [delta[i] * (length - started) // length for i in (0, 1)]
        high = [delta[i] * (length - FIRST_STEP) // length for i in (0, 1)]

        def moved():
            g = s.geometry(wid)
            ok = all(min(low[i], high[i]) - 2 <= g[i] - before[i] <= max(low[i], high[i]) + 2
                     for i in (0, 1))
            return g if ok else None
        try:
            return wait_for(role + " moved by its picture", moved, 10)
        except Failure:
            raise Failure("%s dragged by %s from %s is at %s, not moved by %s to %s"
                          % (role, delta, before[:2], s.geometry(wid)[:2], low, high))

    def expect_click_does_not_move(self, role, wid, bare):
        s = self.s
        before = s.geometry(wid)
        s.click(wid, round(self.scale * bare[0]), round(self.scale * bare[1]))
        time.sleep(0.5)
        if s.geometry(wid) != before:
            raise Failure("a click on %s's picture moved it from %s to %s"
                          % (role, before, s.geometry(wid)))

    # --- the run ------------------------------------------------------------------------------

    def run(self):
        s = self.s
        env = dict(s.env)
        if self.desktop_scale != 1:
            env["QT_SCALE_FACTOR"] = str(self.desktop_scale)
        print("drawn at %.3f on a %dx%d work area at scale %d"
              % (self.scale, self.area[2], self.area[3], self.desktop_scale))
        self.proc = s.spawn([self.exe], "qunut.log", env=env)

        self.expect_window("splashf")
        self.expect_one_entry("splashf")
        main, mg = self.expect_window("mainf", 30)
        s.gone("splashf", 10)
        self.expect_one_entry("mainf")
        self.expect_hotspots_on_screen("mainf", mg, MAIN)
        self.expect_smooth_picture("mainf", mg)

        # The main menu moves by its picture and stays usable where it went.
        self.expect_click_does_not_move("mainf", main, MAIN_BARE)
        mg = self.drag_by_picture("mainf", main, MAIN_BARE, (-round(60 * self.scale), 40))
        s.screenshot("mainf-moved")

        # The reader, whole on screen; minimised with the whole book and restored through the
        # taskbar entry.
        self.click(main, MAIN["reader"])
        book, bg = self.expect_window("bookf")
        self.expect_hotspots_on_screen("bookf", bg, BOOK)
        entry = self.expect_one_entry("mainf")
        self.click(book, BOOK["minimise"])
        s.gone("bookf", 10)
        s.gone("mainf", 10)
        if [m for _, _, m, _ in s.tasklist()] != [True]:
            raise Failure("the minimised book's task list entry: %s" % s.tasklist())
        s.xdo("windowactivate", entry, check=False)
        s.window("mainf", 10)
        s.window("bookf", 10)
        self.expect_one_entry("mainf")
        # Dragged up where its back hotspot would lie below the screen.
        bg = s.geometry(book)
        back = self.device(bg, BOOK["back"])
        rise = max(0, back[1] + back[3] + 40 - s.screen[1])
        if rise:
            bg = self.drag_by_picture("bookf", book, BOOK_BARE, (0, -rise))
            s.screenshot("bookf-moved")
        if not inside(self.device(bg, BOOK["back"]), s.screen):
            raise Failure("the reader's back hotspot is still off screen at %s" % (bg,))
        self.click(book, BOOK["back"])
        s.gone("bookf")
        main = s.window("mainf")

        # The search, with a hit opened in the reader over it: still one entry.
        self.click(main, MAIN["search"])
        search, sg = self.expect_window("searchf")
        self.expect_hotspots_on_screen("searchf", sg, SEARCH)
        self.click(search, SEARCH["box"])
        s.type_keys(WORD_KEYS)
        s.key("Return")
        lst = self.device(sg, SEARCH["list"])
        wait_for("result lines", lambda: s.colours((lst[0] + 4, lst[1] + 4, lst[2] - 8,
                                                    lst[3] - 8)) > 8, 60)
        k = self.scale
        s.click(search, round(k * (SEARCH["list"][0] + SEARCH["list"][2] / 2)),
                round(k * (SEARCH["list"][1] + LIST_LINE / 2)), double=True)
        book = s.window("bookf")
        self.expect_one_entry("mainf")
        # Where the user left it: shown again, it keeps its place.
        if s.geometry(book) != bg:
            raise Failure("the reader moved by its picture came back at %s, not at %s"
                          % (s.geometry(book), bg))
        self.click(book, BOOK["back"])
        s.gone("bookf")
        self.click(search, SEARCH["close"])
        s.gone("searchf")

        # A page, closed by its close hotspot at the top right.
        self.click(main, MAIN["page1"])
        html, hg = self.expect_window("htmlf")
        self.expect_hotspots_on_screen("htmlf", hg, HTML)
        self.expect_one_entry("mainf")
        self.click(html, HTML["close"])
        s.gone("htmlf")

        # The exit: the splash carries the entry until the end.
        self.click(main, MAIN["close"])
        s.gone("mainf", 10)
        s.window("splashf", 5)
        self.expect_one_entry("splashf")
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d" % self.proc.returncode)


def lone_server(session, exe):
    """The book as the first and only client of an X server that ends with its last client, and
    with no window manager: it starts (finding the server costs it nothing), and its splash,
    dragged by the picture, follows the pointer by itself."""
    s = session
    server = s.procs[-1]
    proc = s.spawn([exe], "qunut.log")

    # No client of the test's own before the book has its connection: one that left first
    # would end the server.
    def connected():
        try:
            with open("/proc/%d/maps" % proc.pid) as f:
                return proc.poll() is not None or "libQt6XcbQpa" in f.read()
        except OSError:
            return True
    wait_for("the book to load Qt's X11 plugin", connected, 30, 0.02)
    time.sleep(1.0)
    if server.poll() is not None or proc.poll() is not None:
        raise Failure("the X server (status %s) or the book (status %s) ended at the start"
                      % (server.poll(), proc.poll()))
    splash = s.window("splashf")
    before = s.geometry(splash)
    if before[:2] != harness.centred(SIZES["splashf"], s.screen):
        raise Failure("the splash is at %s without a window manager" % (before[:2],))
    x, y = before[0] + 100, before[1] + 100
    s.xdo("mousemove", "--sync", x, y)
    s.xdo("mousedown", 1)
    for i in range(1, 11):
        s.xdo("mousemove", "--sync", x + 8 * i, y + 5 * i)
        time.sleep(0.02)
    s.xdo("mouseup", 1)
    # The pointer went 80, 50; the window follows from the drag distance on.
    wait_for("the splash moved by its picture without a window manager", lambda: (
        lambda g: 40 <= g[0] - before[0] <= 80 and 25 <= g[1] - before[1] <= 50)(
        s.geometry(splash)), 10)
    s.window("mainf", 30)
    if proc.poll() is not None:
        raise Failure("the book ended with status %d" % proc.returncode)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xfwm4", "dbus-run-session", "xdotool", "xprop",
                 "dbus-daemon", "xfsettingsd", "xfce4-panel", "xfconf-query",
                 "import", "convert", "identify", "compare")
    if not harness.has_tasklist_library():
        print("missing test tools: python3-gi gir1.2-wnck-3.0 (tools/setup test installs them)")
        sys.exit(harness.SKIP)
    build, artefacts = sys.argv[1:]

    def body():
        print("a bare X server that ends with its last client")
        with harness.Session(os.path.join(artefacts, "bare")) as session:
            exe = session.install(build)
            session.start_desktop((1024, 768), None)
            lone_server(session, exe)
        for wm, screen, scale in (("openbox", (1280, 1024), 2), ("xfwm4", (1024, 768), 1),
                                  ("xfce", (1024, 768), 2)):
            print("%s on %dx%d at scale %d" % (wm, screen[0], screen[1], scale))
            with harness.Session(os.path.join(artefacts, wm)) as session:
                exe = session.install(build)
                session.start_desktop(screen, wm)
                Run(session, exe, scale).run()

    harness.main(body)


if __name__ == "__main__":
    main()
