#!/usr/bin/env python3
"""The full-screen reading view on a real X server, as its user reads.

    reading.py BUILD_DIR ARTEFACT_DIR

The reader opens chapter 1, F11 opens the reading view over the whole screen; Space turns a
page and Right turns it back to the very same picture, a click on the left half forward again;
End and Space cross into chapter 2, whose first page Ctrl+PageDown also gives; T twice gives
the night colours, measured on the screen (body text at least 7:1 on near-black); Ctrl+F, a
word and Enter select and mark it, and a word the chapter lacks brings the no-result message up
over the view; Esc leaves the box, Esc leaves the view, and the reader, active again, holds
chapter 2 at the place that was at the top: F11 again opens on that same page. At a scale of 2
the text is drawn at the screen's own resolution. Then, on a dark desktop (the GTK platform
theme with Adwaita's dark variant), the view's first colours are night. Colours are measured in
the column's pixels.
"""

import glob
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from desktop import BOOK, LIST_LINE, MAIN, WORD_KEYS, Desktop  # noqa: E402

DAY = "#fbf6e6"
SEPIA = "#f1e4c8"
NIGHT = "#121212"
NIGHT_MARK = (0x5C, 0x4A, 0x12)
NIGHT_SELECTION = (0x8A, 0xB4, 0xF8)
BODY_CONTRAST = 7.0
NO_SUCH_WORD = "xxxx"     # typed through the Arabic keyboard: a word no chapter has
TEXT_SHARE = 0.01        # share of the column's pixels its text covers, at the least


class ReadingRun(Desktop):
    def keys(self, *names):
        for name in names:
            self.s.key(name)
            time.sleep(0.2)

    def column(self):
        """The middle of the screen, where the page's lines are, off the title and the footer."""
        w, h = self.s.screen
        return (w // 4, h // 8, w // 2, h * 3 // 4)

    def page_shot(self, name):
        shot = self.s.screenshot(name)
        return shot, harness.raw_rgb(self.s.crop(shot, self.column(), "column-" + name))[2]

    def settled(self, name, before=None):
        """A screenshot once two in a row agree (and differ from before, when given)."""
        last = [None]

        def same():
            shot, pixels = self.page_shot(name)
            ok = pixels == last[0] and pixels != before
            last[0] = pixels
            return (shot, pixels) if ok else None
        return wait_for(name, same, 20, 0.3)

    def colours_of(self, shot, what, background):
        colour, count = self.s.contrast(shot, self.column(), BODY_CONTRAST)
        w, h = self.column()[2:]
        print("%s: background %s, %d pixels at %.0f:1 or more" % (what, colour, count, BODY_CONTRAST))
        if colour != background:
            raise Failure("%s: the page is on %s, not on %s" % (what, colour, background))
        if count < TEXT_SHARE * w * h:
            raise Failure("%s: the text does not stand out at %.0f:1 (%d pixels)"
                          % (what, BODY_CONTRAST, count))

    def count(self, shot, rgb):
        _, _, data = harness.raw_rgb(self.s.crop(shot, self.column(), "probe"))
        return sum(1 for i in range(0, len(data) - 2, 3) if tuple(data[i:i + 3]) == rgb)

    def open_chapter_1(self, log, env=None):
        """Starts the book and opens chapter 1 in the reader by mouse; the reader's window and
        area."""
        s = self.s
        self.proc = s.spawn([self.exe], log, env=env)
        s.click(s.window("splashf"), 275, 157)
        main, _ = self.expect_window("mainf", (640, 480))
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", (800, 600))
        left, top, width, _ = BOOK["list"]
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        self.expect_content("chapter 1 in the reader", bg, BOOK["view"])
        return book, bg

    def run(self):
        s = self.s
        book, bg = self.open_chapter_1("qunut.log")

        # F11: the view over the whole screen, in day colours on a light desktop.
        self.keys("F11")
        view = s.window("reading")
        wait_for("the view over the whole screen", lambda: s.geometry(view) == (0, 0) + s.screen, 10)
        first, first_px = self.settled("chapter1-page1")
        self.colours_of(first, "day", DAY)
        s.crop(first, (0, 0) + s.screen, "reading-day")

        # Forward and back to the very same page.
        self.keys("space")
        _, second_px = self.settled("chapter1-page2", first_px)
        self.keys("Right")
        _, back_px = self.settled("chapter1-page1-again")
        if back_px != first_px:
            raise Failure("Right after Space did not give the first page back")
        # A click on the left half goes forward, as Space did.
        s.click(view, s.screen[0] // 8, s.screen[1] // 2)
        _, clicked_px = self.settled("chapter1-clicked")
        if clicked_px != second_px:
            raise Failure("a click on the left half did not turn to the second page")

        # Past the chapter's last page into chapter 2; Ctrl+PageDown gives the same first page.
        self.keys("End")
        _, last_px = self.settled("chapter1-last", clicked_px)
        self.keys("space")
        _, crossed_px = self.settled("chapter2-page1", last_px)
        self.keys("ctrl+Prior")
        self.settled("chapter1-by-ctrl", crossed_px)
        self.keys("ctrl+Next")
        _, again_px = self.settled("chapter2-by-ctrl")
        if again_px != crossed_px:
            raise Failure("Ctrl+PageDown from chapter 1 did not give the page Space crossed into")

        # T: sepia, then night, each measured.
        self.keys("t")
        sepia, _ = self.settled("sepia", again_px)
        self.colours_of(sepia, "sepia", SEPIA)
        self.keys("t")
        night, _ = self.settled("night")
        self.colours_of(night, "night", NIGHT)
        s.crop(night, (0, 0) + s.screen, "reading-night")

        # Find: the word selected and every place on its page marked.
        self.keys("ctrl+f")
        s.type_keys(WORD_KEYS)
        self.keys("Return")

        def selected():
            shot = s.screenshot("found")
            return shot if self.count(shot, NIGHT_SELECTION) > 50 else None
        found = wait_for("the word found", selected, 20, 0.5)
        if s.windows("message"):
            raise Failure("the find reported no result")
        print("selection pixels %d, marked pixels %d" % (self.count(found, NIGHT_SELECTION),
                                                         self.count(found, NIGHT_MARK)))
        self.keys("Return")
        wait_for("the next place marked",
                 lambda: self.count(s.screenshot("found-next"), NIGHT_MARK) > 50, 20, 0.5)
        s.crop(s.screenshot("found-marks"), (0, 0) + s.screen, "reading-find")

        # A word the chapter lacks: the no-result message comes up over the view, and Enter
        # dismisses it back into the view's box.
        self.keys("ctrl+a")
        s.type_keys(NO_SUCH_WORD)
        self.keys("Return")
        box = s.window("message", 20)
        self.expect_above(box, view)
        self.expect_active(box, "the no-result message")
        self.keys("Return")
        s.gone("message", 10)
        self.expect_active(view, "the view after the message")
        self.keys("ctrl+a")
        s.type_keys(WORD_KEYS)

        # Esc leaves the box, Esc leaves the view; the reader holds chapter 2, and F11 opens on
        # the page that was at the top (the next one, off the selection, which the reader keeps
        # as its caret only).
        self.keys("Escape", "space")
        here, here_px = self.settled("before-leaving")
        self.keys("Escape")
        s.gone("reading", 10)
        self.expect_active(book, "the reader after the view")
        self.expect_content("the reader after the view", bg, BOOK["view"])
        shot = s.screenshot("reader-after")
        left, top, width, _ = BOOK["list"]
        line2 = (bg[0] + left + 20, bg[1] + top + LIST_LINE + 2, width - 40, LIST_LINE - 4)
        if s.highlighted(shot, line2) < 100:
            raise Failure("the reader's list does not show chapter 2 chosen")
        self.keys("F11")
        view = s.window("reading")
        _, reopened_px = self.settled("reopened")
        if reopened_px != here_px:
            raise Failure("the reader did not come back at the place the view had at its top")
        self.keys("F11")
        s.gone("reading", 10)


class DarkDesktopRun(ReadingRun):
    """The first colours on a dark desktop."""

    def run(self):
        s = self.s
        env = dict(s.env, QT_QPA_PLATFORMTHEME="gtk3", GTK_THEME="Adwaita:dark")
        self.open_chapter_1("qunut-dark.log", env)
        self.keys("F11")
        s.window("reading")
        shot, _ = self.settled("dark-desktop")
        self.colours_of(shot, "night on a dark desktop", NIGHT)


class HiDpiRun(ReadingRun):
    """At a scale of 2 the view fills the screen and draws its text at the screen's own
    resolution: its glyphs' edges fall inside 2x2 pixel squares, which a page drawn at 1x and
    scaled up pixel for pixel never has."""

    def run(self):
        s = self.s
        env = dict(s.env, QT_SCALE_FACTOR="2")
        self.proc = s.spawn([self.exe], "qunut-hidpi.log", env=env)
        s.click(s.window("splashf"), 275 * 2, 157 * 2)
        main = s.window("mainf")
        x, y, w, h = MAIN["reader"]
        s.click(main, (x + w // 2) * 2, (y + h // 2) * 2)
        book = s.window("bookf")
        left, top, width, _ = BOOK["list"]
        time.sleep(1)
        s.click(book, (left + width // 2) * 2, (top + LIST_LINE // 2) * 2)
        time.sleep(1)
        self.keys("F11")
        view = s.window("reading")
        wait_for("the view over the whole screen", lambda: s.geometry(view) == (0, 0) + s.screen, 10)
        shot, _ = self.settled("hidpi")
        self.colours_of(shot, "day at scale 2", DAY)
        cw, ch, data = harness.raw_rgb(self.s.crop(shot, self.column(), "hidpi-column"))
        inked = split = 0
        for by in range(0, ch - 1, 2):
            for bx in range(0, cw - 1, 2):
                square = {bytes(data[((by + dy) * cw + bx + dx) * 3:((by + dy) * cw + bx + dx) * 3 + 3])
                          for dy in (0, 1) for dx in (0, 1)}
                if square != {bytes.fromhex(DAY[1:])}:
                    inked += 1
                    split += len(square) > 1
        print("scale 2: %d squares with ink, %d of them with more than one colour" % (inked, split))
        if inked == 0 or split < inked // 2:
            raise Failure("the text at scale 2 is drawn at 1x and scaled up")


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
            ReadingRun(session, exe).run()
        with harness.Session(os.path.join(artefacts, "hidpi")) as session:
            exe = session.install(build)
            session.start_desktop(screen=(2560, 2048))
            HiDpiRun(session, exe).run()
        if not glob.glob("/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"):
            print("no GTK platform theme for Qt 6 (qt6-gtk-platformtheme): the dark desktop is not run")
            return
        with harness.Session(os.path.join(artefacts, "dark")) as session:
            exe = session.install(build)
            session.start_desktop()
            DarkDesktopRun(session, exe).run()

    harness.main(body)


if __name__ == "__main__":
    main()
