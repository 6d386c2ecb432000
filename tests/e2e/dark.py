#!/usr/bin/env python3
"""The book under real dark and high-contrast styles, as their users see it.

    dark.py BUILD_DIR ARTEFACT_DIR

For each style (adwaita-qt's Adwaita-Dark and its inverse high-contrast style, each with its
own palette) the installed program runs on its own X server; the screenshots of the reader's
list, text and box, of the search window's box and results, of a page and of a message box are
measured: the text must stand out from its background by a legible contrast ratio, on the
book's cream where the book colours a box and on the desktop's own colours where it does not.
"""

import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from desktop import BOOK, HTML, LIST_LINE, MAIN, SEARCH, WORD_KEYS, Desktop, on_screen  # noqa: E402

STYLES = ("Adwaita-Dark", "Adwaita-HighContrastInverse")
CREAM = "#ffffec"
FIND = (720, 192, 73, 33)          # the reader's find hotspot
BOX = (569, 194, 141, 25)          # the reader's search box
TEXT_SHARE = 0.005                 # share of an area's pixels that its text covers, at the least
DESKTOPS_OWN = 3.0                 # contrast ratio the desktop's own unfocused list keeps
NO_SUCH_WORD = "xxxx"              # typed through the Arabic keyboard: a word no chapter has


def inside(rect, left=4, top=3, right=4, bottom=3):
    """Off a control's frame, and off the scroll bar on the left of a right-to-left view."""
    x, y, w, h = rect
    return x + left, y + top, w - left - right, h - top - bottom


class DarkRun(Desktop):
    def __init__(self, session, exe, style):
        super().__init__(session, exe)
        self.style = style

    def legible(self, shot, what, rect, background=None, dark=None):
        # A control left to the desktop is drawn as the style draws any: Adwaita draws a list
        # without the focus in its dimmer inactive text (#919190 on #2d2d2d, a ratio of 4.1).
        colour, count = self.s.contrast(shot, rect, DESKTOPS_OWN if dark is not None else None)
        print("%s, %s: background %s, %d legible pixels" % (self.style, what, colour, count))
        if background and colour != background:
            raise Failure("%s: %s is drawn on %s, not on %s" % (self.style, what, colour, background))
        if dark is not None and (harness.luminance(bytes.fromhex(colour[1:])) < 0.2) != dark:
            raise Failure("%s: %s is on %s, not on the desktop's %s colour"
                          % (self.style, what, colour, "dark" if dark else "light"))
        if count < TEXT_SHARE * rect[2] * rect[3]:
            raise Failure("%s: the text of %s does not stand out from %s (%d legible pixels)"
                          % (self.style, what, colour, count))

    def run(self):
        s = self.s
        env = dict(s.env, QT_STYLE_OVERRIDE=self.style)
        self.proc = s.spawn([self.exe], "qunut-%s.log" % self.style, env=env)
        splash = s.window("splashf")
        s.click(splash, 275, 157)
        main, _ = self.expect_window("mainf", (640, 480))

        # The reader: a chapter in the list and the view, a word in the box, all on cream.
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", (800, 600))
        left, top, width, _ = BOOK["list"]
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        self.expect_content("chapter 1 in the reader", bg, BOOK["view"])
        s.click_rect(book, BOX)
        s.type_keys(NO_SUCH_WORD)
        self.expect_content("the typed word in the reader's box", bg, BOX, 10)
        shot = s.screenshot("%s-bookf" % self.style)
        s.crop(shot, bg, "dark-%s-bookf" % self.style)
        # Below the chosen line, whose selection colour would count as text.
        self.legible(shot, "the chapter list", inside(on_screen(bg, BOOK["list"], 0), 20, LIST_LINE + 4), CREAM)
        self.legible(shot, "the chapter text", inside(on_screen(bg, BOOK["view"], 0), 24), CREAM)
        self.legible(shot, "the reader's search box", inside(on_screen(bg, BOX, 0)), CREAM)

        # The desktop's own message box, in the desktop's colours.
        s.click_rect(book, FIND)
        box = s.window("message", 30)
        bx = s.geometry(box)
        shot = s.screenshot("%s-message" % self.style)
        self.legible(shot, "the no-result message", bx)
        s.key("Return")
        s.gone("message", 10)
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")

        # The search window's box and list have no colour of their own: the desktop's.
        main = s.window("mainf")
        s.click_rect(main, MAIN["search"])
        search, sg = self.expect_window("searchf", (640, 251))
        s.click_rect(search, SEARCH["box"])
        s.type_keys(WORD_KEYS)
        s.key("Return")
        self.expect_content("result lines", sg, SEARCH["list"], 60)
        shot = s.screenshot("%s-searchf" % self.style)
        s.crop(shot, sg, "dark-%s-searchf" % self.style)
        self.legible(shot, "the typed search words", inside(on_screen(sg, SEARCH["box"], 0)), dark=True)
        self.legible(shot, "the result lines", inside(on_screen(sg, SEARCH["list"], 0), 20), dark=True)
        s.click_rect(search, SEARCH["close"])
        s.gone("searchf")

        # A page: black on white as the page gives it, its maroon and navy headings with it.
        main = s.window("mainf")
        s.click_rect(main, MAIN["page1"])
        html, hg = self.expect_window("htmlf", (800, 600))
        self.expect_content("page 1 in the viewer", hg, HTML["view"])
        shot = s.screenshot("%s-htmlf" % self.style)
        s.crop(shot, hg, "dark-%s-htmlf" % self.style)
        self.legible(shot, "page 1", inside(on_screen(hg, HTML["view"], 0), 24), "#ffffff")
        headings = self.headings(shot, inside(on_screen(hg, HTML["view"], 0), 24))
        if headings < 100:
            raise Failure("%s: page 1's coloured headings do not show (%d pixels)" % (self.style, headings))
        s.click_rect(html, HTML["close"])
        s.gone("htmlf")

        main = s.window("mainf")
        s.click_rect(main, MAIN["exit"])
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)

    def headings(self, shot, rect):
        """Pixels in the page's maroon or navy, legible on its white."""
        x, y, w, h = rect
        out = harness.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-fx",
                           "((r>0.35 && g<0.2 && b<0.2) || (r<0.2 && g<0.2 && b>0.35)) ? 1 : 0",
                           "-format", "%[fx:round(mean*w*h)]", "info:"]).stdout
        return int(out.strip())


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xdotool", "xprop", "import", "convert", "identify")
    if not glob.glob("/usr/lib/*/qt6/plugins/styles/adwaita.so"):
        print("missing the Adwaita styles for Qt 6 (adwaita-qt6; tools/setup test installs it)")
        sys.exit(harness.SKIP)
    build, artefacts = sys.argv[1:]

    def body():
        with harness.Session(artefacts) as session:
            exe = session.install(build)
            session.start_desktop()
            for style in STYLES:
                DarkRun(session, exe, style).run()

    harness.main(body)


if __name__ == "__main__":
    main()
