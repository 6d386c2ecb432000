#!/usr/bin/env python3
"""The book under real dark and high-contrast desktops, as their users see it.

    dark.py BUILD_DIR ARTEFACT_DIR

The installed program runs on its own X server under each: a forced Qt style (adwaita-qt's
Adwaita-Dark and its inverse high-contrast style, each with its own palette, under openbox); an
Xfce session (xfwm4, xfce4-panel, xfsettingsd on its own session bus) handing Qt's GTK platform
theme the dark GTK theme Adwaita-dark; the same session switching from the light to the dark
theme while the book runs; and GNOME's mutter with Adwaita-dark in the GTK settings. The
screenshots of the reader's list, text and box, of the search window's box and results, of a
page and of a message box are measured: the text must stand out from its background by a
legible contrast ratio, on the book's cream where the book colours a box and on the desktop's
own colours where it does not; and the message box, frame and all, lies centred on the screen.
"""

import glob
import os
import sys
import time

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
DARK_GTK = "Adwaita-dark"
LIGHT_GTK = "Adwaita"
GTK_THEME_PLUGIN = "/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so"


def inside(rect, left=4, top=3, right=4, bottom=3):
    """Off a control's frame, and off the scroll bar on the left of a right-to-left view."""
    x, y, w, h = rect
    return x + left, y + top, w - left - right, h - top - bottom


class DarkRun(Desktop):
    """style names the desktop in messages and file names; env is what it sets for the book."""

    def __init__(self, session, exe, style, env=None):
        super().__init__(session, exe)
        self.style = style
        self.extra = env if env is not None else {"QT_STYLE_OVERRIDE": style}
        # Under xfwm4 the box is now and then left where it was first framed, its own area
        # centred rather than its frame: its place is checked under openbox and mutter.
        self.centring = not style.startswith("xfce")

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

    def start(self):
        s = self.s
        env = dict(s.env, **self.extra)
        self.proc = s.spawn([self.exe], "qunut-%s.log" % self.style, env=env)
        splash = s.window("splashf")
        s.click(splash, 275, 157)
        main, _ = self.expect_window("mainf", (640, 480))
        return main

    def open_reader(self, main):
        """The reader: a chapter in the list and the view, a word in the box."""
        s = self.s
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", (800, 600))
        left, top, width, _ = BOOK["list"]
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        self.expect_content("chapter 1 in the reader", bg, BOOK["view"])
        s.click_rect(book, BOX)
        s.type_keys(NO_SUCH_WORD)
        self.expect_content("the typed word in the reader's box", bg, BOX, 10)
        return book, bg

    def expect_reader_on_cream(self, bg, when=""):
        s = self.s
        shot = s.screenshot("%s-bookf%s" % (self.style, when))
        s.crop(shot, bg, "dark-%s-bookf%s" % (self.style, when))
        # Below the chosen line, whose selection colour would count as text.
        self.legible(shot, "the chapter list" + when, inside(on_screen(bg, BOOK["list"], 0), 20, LIST_LINE + 4), CREAM)
        self.legible(shot, "the chapter text" + when, inside(on_screen(bg, BOOK["view"], 0), 24), CREAM)
        self.legible(shot, "the reader's search box" + when, inside(on_screen(bg, BOX, 0)), CREAM)

    def search(self, main):
        """The search window with the results of a search; its geometry."""
        s = self.s
        s.click_rect(main, MAIN["search"])
        search, sg = self.expect_window("searchf", (640, 251))
        s.click_rect(search, SEARCH["box"])
        s.type_keys(WORD_KEYS)
        s.key("Return")
        self.expect_content("result lines", sg, SEARCH["list"], 60)
        return search, sg

    def expect_search_in_desktop_colours(self, sg, dark, when=""):
        """The search window's box and list have no colour of their own: the desktop's."""
        s = self.s
        shot = s.screenshot("%s-searchf%s" % (self.style, when))
        s.crop(shot, sg, "dark-%s-searchf%s" % (self.style, when))
        self.legible(shot, "the typed search words" + when, inside(on_screen(sg, SEARCH["box"], 0)), dark=dark)
        self.legible(shot, "the result lines" + when, inside(on_screen(sg, SEARCH["list"], 0), 20), dark=dark)

    def expect_centred(self, box):
        """The message box, frame and all, centred on the screen, wherever the window manager
        would have put it."""
        s = self.s

        def centred():
            x, y, w, h = s.frame_area(box)
            cx, cy = harness.centred((w, h), s.screen)
            return abs(x - cx) <= 1 and abs(y - cy) <= 1
        try:
            wait_for("the message box centred", centred, 10)
        except Failure:
            raise Failure("%s: the message box (frame and all) is at %s, not centred on the "
                          "%dx%d screen" % (self.style, s.frame_area(box), *s.screen))

    def run(self):
        s = self.s
        main = self.start()

        # The reader: a chapter in the list and the view, a word in the box, all on cream.
        book, bg = self.open_reader(main)
        self.expect_reader_on_cream(bg)

        # The desktop's own message box, in the desktop's colours.
        s.click_rect(book, FIND)
        box = s.window("message", 30)
        if self.centring:
            self.expect_centred(box)
        bx = s.client_area(box)
        wait_for("the message box painted", lambda: s.colours(bx) > 8, 10)
        shot = s.screenshot("%s-message" % self.style)
        self.legible(shot, "the no-result message", bx)
        s.key("Return")
        s.gone("message", 10)
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")

        # The search window's box and list have no colour of their own: the desktop's.
        search, sg = self.search(s.window("mainf"))
        self.expect_search_in_desktop_colours(sg, True)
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


class ThemeChangeRun(DarkRun):
    """The Xfce session's theme switched from light to dark by its settings daemon while the
    book shows: the reader keeps its dark text on cream, and the search window, opened before
    the switch, takes the desktop's dark colours."""

    def run(self):
        s = self.s
        main = self.start()
        book, bg = self.open_reader(main)
        self.expect_reader_on_cream(bg, " in the light theme")
        s.set_xfce_theme(DARK_GTK)
        wait_for("GTK to take the dark theme", lambda: s.gtk_theme() == DARK_GTK, 30, 0.5)
        # Qt takes the settings' change from GTK in its own event loop.
        time.sleep(2)
        self.expect_reader_on_cream(bg, " switched to dark")
        s.click_rect(book, BOOK["back"])
        s.gone("bookf")

        search, sg = self.search(s.window("mainf"))
        self.expect_search_in_desktop_colours(sg, True, " switched to dark")
        s.set_xfce_theme(LIGHT_GTK)
        wait_for("GTK to take the light theme", lambda: s.gtk_theme() == LIGHT_GTK, 30, 0.5)
        time.sleep(2)
        self.expect_search_in_desktop_colours(sg, False, " switched back to light")
        s.click_rect(search, SEARCH["close"])
        s.gone("searchf")
        s.click_rect(s.window("mainf"), MAIN["exit"])
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)


GTK = {"QT_QPA_PLATFORMTHEME": "gtk3"}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xdotool", "xprop", "xwininfo", "import", "convert", "identify",
                 "dbus-daemon", "xfwm4", "xfsettingsd", "xfce4-panel", "xfconf-query", "mutter")
    if not glob.glob("/usr/lib/*/qt6/plugins/styles/adwaita.so"):
        print("missing the Adwaita styles for Qt 6 (adwaita-qt6; tools/setup test installs it)")
        sys.exit(harness.SKIP)
    if not glob.glob(GTK_THEME_PLUGIN) or not os.path.isdir("/usr/share/themes/" + DARK_GTK):
        print("missing Qt's GTK platform theme or the dark GTK theme (qt6-gtk-platformtheme, "
              "gnome-themes-extra; tools/setup test installs them)")
        sys.exit(harness.SKIP)
    if not harness.has_gtk_library():
        print("missing test tools: python3-gi gir1.2-gtk-3.0 (tools/setup test installs them)")
        sys.exit(harness.SKIP)
    build, artefacts = sys.argv[1:]

    def body():
        with harness.Session(os.path.join(artefacts, "styles")) as session:
            exe = session.install(build)
            session.start_desktop()
            for style in STYLES:
                DarkRun(session, exe, style).run()
        with harness.Session(os.path.join(artefacts, "xfce")) as session:
            exe = session.install(build)
            session.start_desktop(harness.SCREEN, "xfce")
            DarkRun(session, exe, "xfce-" + DARK_GTK, GTK).run()
            session.set_xfce_theme(LIGHT_GTK)
            wait_for("GTK to take the light theme", lambda: session.gtk_theme() == LIGHT_GTK, 30, 0.5)
            ThemeChangeRun(session, exe, "xfce-switched", GTK).run()
        with harness.Session(os.path.join(artefacts, "mutter")) as session:
            exe = session.install(build)
            session.start_desktop(harness.SCREEN, "mutter")
            DarkRun(session, exe, "mutter-" + DARK_GTK, GTK).run()

    harness.main(body)


if __name__ == "__main__":
    main()
