#!/usr/bin/env python3
"""End to end on a real X server: the installed program, used the way a reader uses it.

    desktop.py BUILD_DIR ARTEFACT_DIR

Splash, main menu, the reader with a chapter, a search typed through the Arabic keyboard, a hit
opened in the reader over the search window, the three pages, minimise and restore, a second
start that hands over to the running book, and the exit.
A screenshot of every step is kept in ARTEFACT_DIR, and the windows cut out of the chosen ones
as e2e-*.png (the screenshots build target copies five of them into docs/screenshots).
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, centred, wait_for  # noqa: E402

# Client rectangles (left, top, width, height) of the windows' hotspots and controls.
MAIN = {"reader": (496, 56, 129, 49), "search": (496, 136, 129, 49),
        "page1": (496, 216, 129, 49), "page2": (496, 296, 129, 49),
        "page3": (496, 376, 129, 49), "close": (604, 5, 33, 25),
        "minimise": (570, 6, 33, 25), "exit": (553, 456, 73, 25)}
BOOK = {"close": (761, 4, 33, 28), "minimise": (727, 4, 33, 28), "back": (710, 565, 65, 28),
        "list": (44, 57, 713, 112),
        "view": (45, 243, 711, 308)}
SEARCH = {"close": (610, 7, 25, 20), "box": (220, 30, 127, 21), "list": (20, 74, 601, 142)}
HTML = {"close": (761, 4, 33, 29), "back": (700, 565, 57, 28), "view": (47, 66, 706, 481)}
LIST_LINE = 13

# The Arabic (101) layout: h=ا g=ل g=ل i=ه, so these Latin keys type "الله".
WORD_KEYS = "hggi"


def on_screen(window_geometry, rect, inset=2):
    """A client rectangle as screen pixels, shrunk by inset to stay off the control's border."""
    x, y = window_geometry[:2]
    left, top, width, height = rect
    return x + left + inset, y + top + inset, width - 2 * inset, height - 2 * inset


class Desktop:
    def __init__(self, session, exe):
        self.s = session
        self.exe = exe
        self.proc = None

    def expect_window(self, name, size, timeout=30.0):
        wid = self.s.window(name, timeout)
        geometry = wait_for(name + " at its size", lambda: (lambda g: g if g[2:] == size else None)(
            self.s.geometry(wid)), 10)
        if geometry[:2] != centred(size):
            raise Failure("%s is at %s, not centred at %s" % (name, geometry[:2], centred(size)))
        # Painted: the picture, not a bare black window.
        wait_for(name + " painted", lambda: self.s.colours(on_screen(geometry, (0, 0) + size, 0)) > 50)
        return wid, geometry

    def expect_above(self, upper, lower):
        order = self.s.stacking()
        if upper not in order or lower not in order:
            raise Failure("window manager does not list both windows: %s" % order)
        if order.index(upper) < order.index(lower):
            raise Failure("window 0x%x is below 0x%x" % (upper, lower))

    def expect_content(self, what, geometry, rect, timeout=30.0):
        """The area shows something: text or a page, not one flat colour."""
        area = on_screen(geometry, rect)
        wait_for(what, lambda: self.s.colours(area) > 8, timeout)

    def start_again(self, when):
        """A second start of the book: it must end by itself, successfully, the first running on."""
        started = time.monotonic()
        r = harness.run([self.exe], env=self.s.env, check=False, timeout=30)
        if r.returncode != 0:
            raise Failure("a second start %s ended with %d: %s"
                          % (when, r.returncode, (r.stdout + r.stderr).strip()))
        if self.proc.poll() is not None:
            raise Failure("the running book ended when it was started again %s" % when)
        print("second start %s handed over in %.0f ms" % (when, (time.monotonic() - started) * 1000))

    def expect_active(self, wid, what):
        wait_for(what + " active", lambda: self.s.xdo("getactivewindow", check=False).stdout.strip()
                 == str(wid), 10)

    def scratch_files(self):
        folder = self.s.scratch()
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def run(self):
        s = self.s
        self.proc = s.spawn([self.exe], "qunut.log")

        # Splash, then the main menu after about three seconds.
        splash, spg = self.expect_window("splashf", (552, 316))
        seen = time.monotonic()
        if s.windows("mainf"):
            raise Failure("the main menu is there together with the first splash")
        s.crop(s.screenshot("splash"), spg, "e2e-splash")
        main = s.window("mainf", 30)
        waited = time.monotonic() - seen
        if waited < 2.0:
            raise Failure("the main menu came %.1f s after the splash, not about 3 s" % waited)
        main, mg = self.expect_window("mainf", (640, 480))
        s.gone("splashf", 10)
        s.crop(s.screenshot("mainf"), mg, "e2e-mainf")

        # Minimise through the main menu's hotspot; the window comes back where it was.
        s.click_rect(main, MAIN["minimise"])
        s.gone("mainf", 10)
        s.xdo("windowactivate", main, check=False)
        self.expect_window("mainf", (640, 480))

        # Started again: the new start hands over and ends; the running book comes to the front,
        # out of the taskbar too.
        self.start_again("over the main menu")
        s.click_rect(main, MAIN["minimise"])
        s.gone("mainf", 10)
        self.start_again("while the book is minimised")
        self.expect_window("mainf", (640, 480))
        self.expect_active(main, "the main menu after the hand-over")

        # The reader, empty at first; a chapter chosen in its list; closed by its hotspot.
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", (800, 600))
        self.expect_above(book, main)
        s.screenshot("bookf-empty")
        if s.colours(on_screen(bg, BOOK["view"])) > 8:
            raise Failure("the reader's text area is not empty before a chapter was chosen")
        left, top, width, _ = BOOK["list"]
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        self.expect_content("chapter 1 in the reader", bg, BOOK["view"])
        if "5.rtf" not in self.scratch_files():
            raise Failure("choosing a chapter left no chapter file in the scratch folder")
        shot = s.screenshot("bookf-chapter1")
        if s.highlighted(shot, on_screen(bg, BOOK["view"])):
            raise Failure("a chapter chosen in the list opened with a selection")
        # Minimised from the reader and restored by the user through the reader: closed and
        # opened again, it comes up as a window, not iconified with the whole application.
        s.click_rect(book, BOOK["minimise"])
        s.gone("bookf", 10)
        s.xdo("windowactivate", book, check=False)
        self.expect_window("bookf", (800, 600))
        # The window the user was in comes back, not the menu under it.
        s.click_rect(book, BOOK["minimise"])
        s.gone("bookf", 10)
        self.start_again("while the reader is minimised")
        self.expect_window("bookf", (800, 600))
        self.expect_active(book, "the reader after the hand-over")
        self.expect_above(book, main)
        s.click_rect(book, BOOK["close"])
        s.gone("bookf")
        main = s.window("mainf")
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", (800, 600), 10)
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")
        main = s.window("mainf")

        # The search: a word typed as Latin keys through the Arabic keyboard, Enter, a hit.
        s.click_rect(main, MAIN["search"])
        search, sg = self.expect_window("searchf", (640, 251))
        self.expect_above(search, main)
        s.click_rect(search, SEARCH["box"])
        s.type_keys(WORD_KEYS)
        self.expect_content("the typed word in the search box", sg, SEARCH["box"], 10)
        if s.colours(on_screen(sg, SEARCH["list"])) > 8:
            raise Failure("the result list is not empty before the search")
        s.key("Return")
        self.expect_content("result lines", sg, SEARCH["list"], 60)
        s.crop(s.screenshot("searchf-results"), mg, "e2e-search")
        if s.windows("message"):
            raise Failure("the search put up a message box: %s" % s.windows("message"))

        left, top, width, _ = SEARCH["list"]
        s.click(search, left + width // 2, top + LIST_LINE // 2, double=True)
        book, bg = self.expect_window("bookf", (800, 600))
        self.expect_above(book, search)
        if not s.windows("searchf"):
            raise Failure("the search window went away when the hit was opened")
        self.expect_content("the hit's chapter in the reader", bg, BOOK["view"])
        self.expect_content("the hit's chapter marked in the list", bg, BOOK["list"])
        wait_for("the chapter file deleted after the hit opened",
                 lambda: "5.rtf" not in self.scratch_files(), 10)
        # The hit is selected, and the selection shows although the view is not scrolled by hand.
        shot = s.screenshot("bookf-hit")
        s.crop(shot, bg, "e2e-reader-hit")
        if s.highlighted(shot, on_screen(bg, BOOK["view"])) < 100:
            raise Failure("the hit is not shown selected in the reader")
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")
        search = s.window("searchf")
        s.click_rect(search, SEARCH["close"])
        s.gone("searchf")
        main = s.window("mainf")

        # The three pages, each closed by one of its two close hotspots.
        for k, close in ((1, "close"), (2, "back"), (3, "close")):
            s.click_rect(main, MAIN["page%d" % k])
            html, hg = self.expect_window("htmlf", (800, 600))
            self.expect_above(html, main)
            self.expect_content("page %d in the viewer" % k, hg, HTML["view"])
            if self.scratch_files() != ["%d.htm" % k]:
                raise Failure("while page %d shows the scratch folder holds %s"
                              % (k, self.scratch_files()))
            s.crop(s.screenshot("htmlf-page%d" % k), hg, "e2e-page%d" % k)
            s.click_rect(html, HTML[close])
            s.gone("htmlf")
            wait_for("page file %d deleted" % k, lambda: not any(
                f.endswith(".htm") for f in self.scratch_files()), 10)
            main = s.window("mainf")

        # Leave by the exit caption: the splash once more, then the end about 1.5 s later.
        s.click_rect(main, MAIN["exit"])
        clicked = time.monotonic()
        s.gone("mainf", 10)
        s.window("splashf", 5)
        s.screenshot("exit-splash")
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        lasted = time.monotonic() - clicked
        if lasted < 1.3:
            raise Failure("the program ended %.2f s after the exit, not about 1.5 s" % lasted)
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d" % self.proc.returncode)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xdotool", "xprop", "import", "convert", "identify")
    build, artefacts = sys.argv[1:]

    def body():
        with harness.Session(artefacts) as session:
            exe = session.install(build)
            session.start_desktop()
            Desktop(session, exe).run()

    harness.main(body)


if __name__ == "__main__":
    main()
