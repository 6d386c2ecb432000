#!/usr/bin/env python3
"""The whole book with the keyboard alone: no pointer event at all.

    keyboard.py BUILD_DIR ARTEFACT_DIR

From the splash through every main-menu command: the reader with a chapter chosen in its list,
a find, a print, then the search window with a hit opened by Space, the three pages, minimise,
and the exit, each reached by Tab and worked by Space, Enter, Esc and Ctrl+F. Where the test
may run a CUPS server of its own (root, cups-pdf), the print first meets no printer and its
report is dismissed by Enter, then goes to a PDF printer; elsewhere only the first half runs.
The pointer never moves: the test checks that it is where the X server put it at the start.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from desktop import BOOK, HTML, MAIN, SEARCH, WORD_KEYS, Desktop, on_screen  # noqa: E402
import printing  # noqa: E402

NO_PRINTER = "There is no default printer currently selected."


class KeyboardRun(Desktop):
    def __init__(self, session, exe, cups):
        super().__init__(session, exe)
        self.cups = cups

    def keys(self, *names):
        for name in names:
            self.s.key(name)
            time.sleep(0.15)

    def active(self, wid, what):
        wait_for(what + " to have the keyboard", lambda: self.s.xdo(
            "getactivewindow", check=False).stdout.strip() == str(wid), 10)

    def has_ring(self, shot, geometry, rect):
        """The focus ring over the picture along rect: dark at its edge, light just inside."""
        x, y = geometry[0] + rect[0], geometry[1] + rect[1]
        def lum(px, py):
            return float(harness.run(["convert", shot, "-crop", "1x1+%d+%d" % (px, py), "+repage",
                                      "-format", "%[fx:luminance]", "info:"]).stdout)
        return lum(x, y) < 0.05 and lum(x + 2, y + 2) > 0.95 and lum(x + rect[2] - 3, y + rect[3] - 3) > 0.95

    def log_text(self):
        with open(os.path.join(self.s.artefacts, "qunut.log"), encoding="utf-8", errors="replace") as f:
            return f.read()

    def run(self):
        s = self.s
        pointer = s.xdo("getmouselocation").stdout.split()[:2]
        self.proc = s.spawn([self.exe], "qunut.log")

        # Esc on the splash is a click on it: the main menu at once, not after three seconds.
        splash, _ = self.expect_window("splashf", (552, 316))
        self.active(splash, "the splash")
        shown = time.monotonic()
        self.keys("Escape")
        main, mg = self.expect_window("mainf", (640, 480))
        if time.monotonic() - shown > 2.5:
            raise Failure("Esc on the splash did not open the main menu at once")
        self.active(main, "the main menu")
        shot = s.screenshot("mainf-first")
        if self.has_ring(shot, mg, MAIN["reader"]):
            raise Failure("a focus ring shows before any key was used")

        # Tab shows the focus: the ring moves from the first command to the second and back.
        self.keys("Tab")
        shot = s.screenshot("mainf-tab")
        if not self.has_ring(shot, mg, MAIN["search"]):
            raise Failure("Tab from the first command shows no focus ring on the second")
        s.crop(shot, mg, "keyboard-mainf-ring")
        self.keys("shift+Tab")
        shot = s.screenshot("mainf-backtab")
        if not self.has_ring(shot, mg, MAIN["reader"]) or self.has_ring(shot, mg, MAIN["search"]):
            raise Failure("Shift+Tab did not bring the focus ring back to the first command")

        # The reader: Space on its command; the text has the focus, the list is just before it.
        self.keys("space")
        book, bg = self.expect_window("bookf", (800, 600))
        self.active(book, "the reader")
        self.keys("shift+Tab", "Down")
        self.expect_content("chapter 1 chosen by the arrow key", bg, BOOK["view"])
        s.crop(s.screenshot("bookf-list"), bg, "keyboard-bookf-list")
        # Ctrl+F into the box, a word, Enter: the find selects it in the text.
        self.keys("ctrl+f")
        s.type_keys(WORD_KEYS)
        self.keys("Return")
        wait_for("the word found and selected", lambda: s.highlighted(
            s.screenshot("bookf-find"), on_screen(bg, BOOK["view"])) > 100, 20)
        if s.windows("message"):
            raise Failure("the find reported no result")

        # Print: the find gave the text the focus; Tab past the box, close, minimise, find and
        # back to the print hotspot.
        self.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Tab")
        shot = s.screenshot("bookf-print-focused")
        if not self.has_ring(shot, bg, printing.PRINT):
            raise Failure("Tab did not bring the focus ring to the print hotspot")
        self.keys("space")
        box = s.window("message", 30)
        s.screenshot("no-default-printer")
        wait_for("the error text on standard error", lambda: NO_PRINTER in self.log_text(), 10)
        self.active(box, "the error report")
        self.keys("Return")
        s.gone("message", 10)
        if self.cups:
            self.cups.add_pdf_printer()
            self.active(book, "the reader again")
            self.keys("space")
            wait_for("the print job to complete", self.cups.completed_jobs, 120, 0.5)
            wait_for("the PDF file", lambda: self.cups.pdfs(), 60, 0.5)
            if s.windows("message"):
                raise Failure("printing put up an error report")
            print("printed: %s" % self.cups.pdfs())
        # Esc is the close hotspot: back to the main menu, its focus where it was.
        self.keys("Escape")
        s.gone("bookf")
        self.active(main, "the main menu")

        # The search: Tab to its command, Space; the box has the focus; Enter searches.
        self.keys("Tab")
        s.screenshot("mainf-search-focused")
        self.keys("space")
        search, sg = self.expect_window("searchf", (640, 251))
        self.active(search, "the search window")
        s.type_keys(WORD_KEYS)
        self.keys("Return")
        self.expect_content("result lines", sg, SEARCH["list"], 60)
        # Into the list, the first line, and Space opens it as a double-click does.
        self.keys("Tab", "Down")
        s.crop(s.screenshot("searchf-line"), sg, "keyboard-searchf-line")
        self.keys("space")
        book, bg = self.expect_window("bookf", (800, 600))
        self.expect_above(book, search)
        wait_for("the hit selected in the reader", lambda: s.highlighted(
            s.screenshot("bookf-hit"), on_screen(bg, BOOK["view"])) > 100, 20)
        self.keys("Escape")
        s.gone("bookf")
        self.active(search, "the search window again")
        self.keys("Escape")
        s.gone("searchf")
        self.active(main, "the main menu")

        # The three pages, one after the other below the search command.
        for k in (1, 2, 3):
            self.keys("Tab", "space")
            html, hg = self.expect_window("htmlf", (800, 600))
            self.expect_content("page %d in the viewer" % k, hg, HTML["view"])
            self.active(html, "page %d" % k)
            self.keys("Escape")
            s.gone("htmlf")
            self.active(main, "the main menu after page %d" % k)

        # Minimise: past the exit and the close symbol to the minimise symbol; the taskbar's
        # activation brings the book back.
        self.keys("Tab", "Tab", "Tab", "space")
        s.gone("mainf", 10)
        s.xdo("windowactivate", main, check=False)
        self.expect_window("mainf", (640, 480))
        self.active(main, "the restored main menu")

        # Esc on the main menu is the exit: the splash once more, then the end.
        self.keys("Escape")
        s.gone("mainf", 10)
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d" % self.proc.returncode)
        if s.xdo("getmouselocation").stdout.split()[:2] != pointer:
            raise Failure("the pointer moved during a keyboard-only run")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xdotool", "xprop", "import", "convert", "identify")
    build, artefacts = sys.argv[1:]
    with_cups = (os.geteuid() == 0 and os.path.exists("/usr/lib/cups/backend/cups-pdf") and
                 os.path.exists(printing.CUPS_PDF_PPD) and
                 all(harness.shutil.which(t) for t in ("cupsd", "lpadmin", "lpstat")))

    def body():
        with harness.Session(artefacts) as session:
            exe = session.install(build)
            cups = None
            if with_cups:
                cups = printing.Cups(session)
                cups.start()
            session.start_desktop()
            if cups:
                session.env = cups.env(session.env)
            else:
                # A print server that is not there: no default printer.
                session.env["CUPS_SERVER"] = os.path.join(session.tmp, "no-cups.sock")
            KeyboardRun(session, exe, cups).run()
            if cups:
                cups.keep_logs()

    harness.main(body)


if __name__ == "__main__":
    main()
