#!/usr/bin/env python3
"""Window discipline on real desktops (openbox, then xfwm4): a window that a modal run disables,
or that the reader opened from a hit covers, takes no input however the user reaches it.

    discipline.py BUILD_DIR ARTEFACT_DIR

Four runs under each window manager:
- marks: a find of a word the chapter lacks puts up a message box, which adds no taskbar
  entry; the reader's find marks its word; shown again, its box is empty and so is the text
  of marks; a hit opened by the search still shows the search's marks; Alt+F4 on the active
  main menu is the exit sequence.
- covered (timer path, the splash hidden): the reader opened from a hit is dragged aside; the
  search window's close symbol, a second hit and the main menu's first command, all uncovered
  now, do nothing; activated as a taskbar or Alt+Tab does it, the search window and the main
  menu hand the keyboard back to the reader, which stays on top, and Esc then closes the reader
  and arms no exit; a close request to the window carrying the taskbar entry (the main menu)
  under the open reader ends the program at once, with no exit splash.
- box (timer path): the reader's find of a word the chapter lacks puts up a message box; a
  close request to the box closes it alone; one to the window carrying the taskbar entry (the
  main menu) under the box ends the program at once, with no exit splash.
- taskbar (click path, the splash kept behind the main menu and carrying the entry): the
  window system minimises the splash, and the whole book goes; activating the splash brings
  every window back as it lay, the keyboard on the reader; a close request to the splash under
  the open reader ends the program at once.
Never a message box but those the marks and box runs ask for.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, run, wait_for  # noqa: E402
from desktop import BOOK, MAIN, SEARCH, WORD_KEYS, Desktop, on_screen  # noqa: E402
import windows  # noqa: E402

LIST_LINE = 13
ABSENT_KEYS = "qqqq"        # ضضضض through the Arabic (101) keyboard: in no chapter
BOOK_BOX = (569, 194, 141, 25)
BOOK_BARE = (300, 200)
MARK = (0xFF, 0xDE, 0x7A)   # the colour the reader marks every place of a find with
SIZES = {"splashf": (552, 316), "mainf": (640, 480), "bookf": (800, 600),
         "searchf": (640, 251)}


class Discipline(Desktop):
    def __init__(self, session, exe):
        super().__init__(session, exe)
        self.mover = windows.Run(session, exe, 1)
        self.wm = "openbox"

    # --- what the test sees -------------------------------------------------------------------

    def marks(self, geometry):
        """Pixels of the reader's text area in the colour of the find marks."""
        shot = self.s.screenshot("marks")
        x, y, w, h = on_screen(geometry, BOOK["view"])
        r, g, b = (c / 255.0 for c in MARK)
        out = run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-fx",
                   "(abs(r-%.3f)<0.03 && abs(g-%.3f)<0.03 && abs(b-%.3f)<0.03) ? 1 : 0"
                   % (r, g, b), "-format", "%[fx:round(mean*w*h)]", "info:"]).stdout
        return int(out.strip())

    def active(self):
        """The window the window manager calls active, when the keyboard is there too."""
        out = self.s.xdo("getactivewindow", check=False).stdout.strip()
        focus = self.s.xdo("getwindowfocus", check=False).stdout.strip()
        return int(out) if out.isdigit() and out == focus else None

    def no_message_box(self, when):
        if self.s.windows("message"):
            raise Failure("a message box came up %s" % when)

    def expect_front(self, front, below, what):
        """front is active and above every window in below, as the book left them."""
        def ok():
            order = self.s.stacking()
            return (self.active() == front and front in order and
                    all(w in order and order.index(w) < order.index(front) for w in below))
        try:
            wait_for(what, ok, 10)
        except Failure:
            raise Failure("%s: active %s, stacking from the bottom %s" % (
                what, self.s.role(self.active() or 0), [self.s.role(w) for w in self.s.stacking()]))

    def still_running(self, seconds, what):
        """Nothing ends the book or shows the exit splash for this long."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise Failure("the book ended %s" % what)
            if self.s.windows("splashf"):
                raise Failure("the exit splash came up %s" % what)
            time.sleep(0.2)

    def ends_at_once(self, what):
        """The book ends by itself; the exit splash never shows on the way."""
        def ended():
            if self.s.windows("splashf") and self.proc.poll() is None and not self.splash_before:
                raise Failure("the exit splash came up after %s" % what)
            return self.proc.poll() is not None
        wait_for("the book to end after " + what, ended, 10, 0.05)
        if self.proc.returncode != 0:
            raise Failure("the book ended with status %d after %s" % (self.proc.returncode, what))

    def start(self, click_splash):
        s = self.s
        self.proc = s.spawn([self.exe], "qunut.log")
        splash, _ = self.expect_window("splashf", SIZES["splashf"])
        if click_splash:
            s.click(splash, 100, 100)
        main, mg = self.expect_window("mainf", SIZES["mainf"])
        if not click_splash:
            s.gone("splashf", 10)
        self.splash_before = click_splash
        return splash, main, mg

    def open_hit(self, main):
        s = self.s
        s.click_rect(main, MAIN["search"])
        search, sg = self.expect_window("searchf", SIZES["searchf"])
        s.click_rect(search, SEARCH["box"])
        s.type_keys(WORD_KEYS)
        s.key("Return")
        self.expect_content("result lines", sg, SEARCH["list"], 60)
        left, top, width, _ = SEARCH["list"]
        s.click(search, left + width // 2, top + LIST_LINE // 2, double=True)
        book, bg = self.expect_window("bookf", SIZES["bookf"])
        self.expect_content("the hit's chapter", bg, BOOK["view"])
        return search, sg, book, bg

    # --- the runs -----------------------------------------------------------------------------

    def marks_run(self):
        s = self.s
        _, main, _ = self.start(False)
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", SIZES["bookf"])
        left, top, width, _ = BOOK["list"]
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        self.expect_content("chapter 1 in the reader", bg, BOOK["view"])
        if self.marks(bg):
            raise Failure("a chapter chosen in the list shows find marks")
        # A word the chapter lacks: the book's one message box, and still one taskbar entry.
        s.click_rect(book, BOOK_BOX)
        s.type_keys(ABSENT_KEYS)
        s.key("Return")
        s.window("message", 10)
        entries = s.taskbar()
        if entries != [main]:
            raise Failure("taskbar entries with the message box up: %s, not the main menu 0x%x"
                          % ([(hex(w), s.role(w)) for w in entries], main))
        s.key("Return")
        s.gone("message", 10)
        s.click_rect(book, BOOK_BOX)
        s.key("ctrl+a")
        s.type_keys(WORD_KEYS)
        s.key("Return")
        wait_for("the find's marks", lambda: self.marks(bg) > 50, 10)
        self.no_message_box("at a find of a word the chapter holds")
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", SIZES["bookf"])
        self.expect_content("the chapter shown again", bg, BOOK["view"])
        if s.colours(on_screen(bg, BOOK_BOX)) > 2:
            raise Failure("the reader shown again has text in its find box")
        time.sleep(0.5)
        if self.marks(bg):
            raise Failure("the reader shown again with an empty box still draws the find's marks")
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")

        # A hit opened by the search shows the search's marks.
        search, _, book, bg = self.open_hit(main)
        wait_for("the search's marks on the opened hit", lambda: self.marks(bg) > 50, 10)
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")
        s.click_rect(search, SEARCH["close"])
        s.gone("searchf")

        # Alt+F4 on the active main menu, enabled, is the exit sequence.
        self.expect_front(main, [], "the main menu active")
        s.key("alt+F4")
        s.gone("mainf", 10)
        s.window("splashf", 5)
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d" % self.proc.returncode)

    def covered_run(self):
        s = self.s
        _, main, mg = self.start(False)
        search, sg, book, bg = self.open_hit(main)
        self.expect_front(book, [search, main], "the reader over the search window")

        # Dragged down until the search window's close symbol, its list and the main menu's
        # first command lie bare.
        bg = self.mover.drag_by_picture("bookf", book, BOOK_BARE, (0, 380))
        s.screenshot("reader-dragged")
        first_lines = SEARCH["list"][:3] + (2 * LIST_LINE,)
        uncovered = [on_screen(sg, SEARCH["close"]), on_screen(sg, first_lines),
                     on_screen(mg, MAIN["reader"])]
        for x, y, w, h in uncovered:
            if y + h > bg[1]:
                raise Failure("the dragged reader at %s still covers %s" % (bg, (x, y, w, h)))
        view = on_screen(bg, BOOK["list"])
        before = s.crop(s.screenshot("before-clicks"), view, "reader-list-before")

        s.click_rect(search, SEARCH["close"])
        time.sleep(1.0)
        if not s.windows("searchf") or not s.windows("bookf"):
            raise Failure("the search window's close symbol under the reader closed a window")
        left, top, width, _ = SEARCH["list"]
        s.click(search, left + width // 2, top + LIST_LINE + LIST_LINE // 2, double=True)
        s.click_rect(main, MAIN["reader"])
        time.sleep(1.0)
        self.no_message_box("at the main menu's first command under the reader")
        for role in ("mainf", "searchf", "bookf"):
            if not s.windows(role):
                raise Failure("%s went away at clicks on windows the reader covers" % role)
        self.expect_front(book, [search, main], "the reader in front after the clicks")
        after = s.crop(s.screenshot("after-clicks"), view, "reader-list-after")
        r = run(["compare", "-metric", "AE", before, after, "null:"], check=False)
        if r.stderr.strip() != "0":
            raise Failure("a second hit changed the reader's chapter list (%s pixels)"
                          % r.stderr.strip())

        # Activated as a taskbar or Alt+Tab does it: the keyboard goes back to the reader.
        for wid, role in ((search, "searchf"), (main, "mainf")):
            s.xdo("windowactivate", wid, check=False)
            # The window manager has done with it before the test looks.
            time.sleep(1.0)
            self.expect_front(book, [search, main], "the reader in front after %s was activated"
                              % role)
        # The window manager's own Alt+Tab, onto whichever window it takes next.
        s.key("alt+Tab")
        time.sleep(1.0)
        self.expect_front(book, [search, main], "the reader in front after Alt+Tab")
        # Esc goes where the keyboard is: the reader closes; no exit is armed.
        s.key("Escape")
        s.gone("bookf", 10)
        self.expect_front(search, [main], "the search window in front again")
        self.still_running(3.0, "after Esc in the reader")
        self.no_message_box("after Esc in the reader")

        # The hit again; then a close request to the window that carries the taskbar entry.
        left, top, width, _ = SEARCH["list"]
        s.click(search, left + width // 2, top + LIST_LINE // 2, double=True)
        book = s.window("bookf")
        self.expect_front(book, [search, main], "the reader over the search window again")
        entries = s.taskbar()
        if entries != [main]:
            raise Failure("taskbar entries %s, not the main menu 0x%x" % (entries, main))
        run(["wmctrl", "-i", "-c", "0x%x" % main], env=s.env)
        self.ends_at_once("a close request to the main menu under the reader")

    def box_run(self):
        s = self.s
        _, main, _ = self.start(False)
        s.click_rect(main, MAIN["reader"])
        book, _ = self.expect_window("bookf", SIZES["bookf"])

        def no_result_box():
            s.click_rect(book, BOOK_BOX)
            s.key("ctrl+a")
            s.type_keys(ABSENT_KEYS)
            s.key("Return")
            return s.window("message", 10)

        # A close request to the box itself closes the box, and nothing more.
        box = no_result_box()
        run(["wmctrl", "-i", "-c", "0x%x" % box], env=s.env)
        s.gone("message", 10)
        self.still_running(2.0, "after a close request to the message box")
        for role in ("mainf", "bookf"):
            if not s.windows(role):
                raise Failure("%s went with the message box closed by the window system" % role)
        # One to the window carrying the taskbar entry, under the box: the book ends at once.
        no_result_box()
        if s.taskbar() != [main]:
            raise Failure("taskbar entries %s, not the main menu 0x%x" % (s.taskbar(), main))
        run(["wmctrl", "-i", "-c", "0x%x" % main], env=s.env)
        self.ends_at_once("a close request to the main menu under a message box")

    def taskbar_run(self):
        s = self.s
        splash, main, _ = self.start(True)
        entries = s.taskbar()
        if entries != [splash]:
            raise Failure("taskbar entries %s, not the splash 0x%x" % (entries, splash))
        s.click_rect(main, MAIN["reader"])
        book, _ = self.expect_window("bookf", SIZES["bookf"])
        self.expect_front(book, [splash, main], "the reader over the main menu")

        # The window system minimises the window with the entry: the whole book goes.
        s.xdo("windowminimize", splash)
        for role in ("splashf", "mainf", "bookf"):
            s.gone(role, 10)
        time.sleep(0.5)
        for role in ("splashf", "mainf", "bookf"):
            if s.windows(role):
                raise Failure("%s came back by itself after the book was minimised" % role)
        # Activating it brings every window back, as they lay.
        s.xdo("windowactivate", splash, check=False)
        for role in ("splashf", "mainf", "bookf"):
            s.window(role, 10)
        self.expect_front(book, [splash, main], "the reader in front after the restore")
        if s.taskbar() != [splash]:
            raise Failure("taskbar entries after the restore: %s" % s.taskbar())
        s.screenshot("restored")

        # A close request to the splash, which the main menu's modal run disables.
        run(["wmctrl", "-i", "-c", "0x%x" % splash], env=s.env)
        self.ends_at_once("a close request to the splash under the reader")
        self.no_message_box("at the end")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xfwm4", "dbus-run-session", "xdotool", "xprop",
                 "wmctrl", "import", "convert", "identify", "compare")
    build, artefacts = sys.argv[1:]

    def body():
        for wm in ("openbox", "xfwm4"):
            for name in ("marks", "covered", "box", "taskbar"):
                print("%s: %s" % (wm, name))
                with harness.Session(os.path.join(artefacts, wm, name)) as session:
                    exe = session.install(build)
                    session.start_desktop(wm=wm)
                    run = Discipline(session, exe)
                    run.wm = wm
                    getattr(run, name + "_run")()

    harness.main(body)


if __name__ == "__main__":
    main()
