#!/usr/bin/env python3
"""The book through a screen reader's eyes: AT-SPI on a session bus of the test's own.

    atspi.py BUILD_DIR ARTEFACT_DIR

The installed program runs on its own X server with its accessibility bridge on; the test walks
each window's tree as a screen reader does (pyatspi), finds the window by the title its picture
draws, every hotspot as a push button by its name, the boxes and lists by their captions, and
works the book through the hotspots' press actions alone, seeing the effect of each: the reader
opens and closes, the no-result and error messages come up as alerts, a search runs, the pages
open (page 3's table read through the Text interface, each row from its first cell), the book
minimises and ends. The lists' lines read as Arabic text, and no two windows share a name.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from desktop import Desktop  # noqa: E402

MARK = "QUNUT_ATSPI_PYTHON"        # set once the test runs in an interpreter with pyatspi
NO_RESULTS = "ليس هناك نتائج للبحث"
NO_PRINTER = "There is no default printer currently selected."
TITLE = "شرح دعاء القنوت"       # the splash, by the title its picture draws
READER = "الفهرس"                # the reader, as the main menu's button names it

# Window title drawn in the picture -> its hotspots' names, as a screen reader announces them.
BUTTONS = {
    "القائمة الرئيسية": ["الفهرس", "بحث", "نبذة عن حياة الشيخ", "التعريف بالمؤسسة",
                         "بيان بمؤلفات الشيخ", "إغلاق", "تصغير", "خروج"],
    "reader": ["ابحث", "إغلاق", "تصغير", "عودة", "طباعة"],
    "البحث في الكتاب": ["بحث", "إغلاق", "تصغير"],
    "page": ["إغلاق", "تصغير", "عودة"],
}


class Reader:
    """What a screen reader sees of the program."""

    def __init__(self, pyatspi, proc, session=None):
        self.at = pyatspi
        self.proc = proc
        self.s = session
        # Each name a window was announced by -> the kinds of window (role and buttons) that had it.
        self.names = {}

    def note_names(self):
        for name, role, w in self.frames():
            self.names.setdefault(name, set()).add((role, tuple(self.buttons(w))))

    def names_unique(self):
        """No two kinds of window were ever announced by one name."""
        shared = {name: kinds for name, kinds in self.names.items() if len(kinds) > 1}
        if shared:
            raise Failure("windows announced by one name: %s" % shared)

    def app(self):
        desktop = self.at.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a and a.get_process_id() == self.proc.pid:
                    return a
            except Exception:
                continue
        return None

    def frames(self):
        """The showing top-level windows: (name, role, accessible)."""
        app = self.app()
        if not app:
            return []
        out = []
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w and w.getState().contains(self.at.STATE_SHOWING):
                out.append((w.name, w.getRoleName(), w))
        return out

    def frame(self, name, buttons=None, timeout=30):
        """The showing window announced as name (with exactly these buttons, when given)."""
        def match():
            for n, role, w in self.frames():
                if n == name and role == "frame" and (buttons is None or self.buttons(w) == sorted(buttons)):
                    # In a list: an accessible without children is false.
                    return [w]
            return None
        found = wait_for("the window announced as %s with buttons %s; windows: %s"
                        % (name, buttons, [f[:2] + (self.buttons(f[2]),) for f in self.frames()]), match, timeout)[0]
        self.note_names()
        return found

    def gone(self, name, timeout=30):
        wait_for("the window %s to go" % name, lambda: all(f[0] != name for f in self.frames()), timeout)

    def walk(self, node):
        yield node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from self.walk(child)

    def find(self, window, role, name):
        found = [n for n in self.walk(window) if n.getRoleName() == role and n.name == name]
        if len(found) != 1:
            raise Failure("%d %s named %s in %s; it holds %s" % (len(found), role, name, window.name,
                          sorted({(n.getRoleName(), n.name) for n in self.walk(window)})))
        return found[0]

    def buttons(self, window):
        return sorted(n.name for n in self.walk(window) if n.getRoleName() == "push button")

    def press(self, window, name):
        button = self.find(window, "push button", name)
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise Failure("the button %s has no press action: %s" % (name, names))
        if not button.getState().contains(self.at.STATE_FOCUSABLE):
            raise Failure("the button %s cannot take the focus" % name)
        action.doAction(names.index("Press"))

    def page_text(self, window):
        """The page view's whole text, as a screen reader reads it through its Text interface."""
        texts = []
        for n in self.walk(window):
            try:
                t = n.queryText()
            except NotImplementedError:
                continue
            texts.append(t.getText(0, t.characterCount))
        if not texts:
            raise Failure("no text in the page window")
        return max(texts, key=len)

    def arabic(self, node):
        """Every character of a text object says it is Arabic: the language attribute of each
        of its whole attribute runs."""
        text = node.queryText()
        count = text.characterCount
        offset = 0
        while True:
            attributes, start, end = text.getAttributeRun(offset, True)
            if "language:ar" not in attributes:
                raise Failure("%s at %d reads %s, without language:ar" % (node.name, offset, attributes))
            if count and not start <= min(offset, count - 1) < end:
                raise Failure("%s at %d: an attribute run %d-%d" % (node.name, offset, start, end))
            if end >= count:
                break
            offset = end

    def lines(self, window, name):
        """The lines of the list called name: each a list item with its text as its name, in
        Arabic; their count."""
        listed = self.find(window, "list", name)
        lines = [listed.getChildAtIndex(i) for i in range(listed.childCount)]
        for line in lines:
            if line.getRoleName() != "list item" or not line.getState().contains(self.at.STATE_SELECTABLE):
                raise Failure("%s holds a %s %s" % (name, line.getRoleName(), line.name))
            text = line.queryText()
            if text.getText(0, -1) != line.name or not line.name:
                raise Failure("a line of %s reads %r, named %r" % (name, text.getText(0, -1), line.name))
            self.arabic(line)
        return lines

    def captioned_apart(self, box):
        """The message box captioned with the application's title, as the main menu is, but
        named otherwise."""
        caption = self.s.props(self.s.window("message"), "_NET_WM_NAME")["_NET_WM_NAME"]
        menu = self.s.props(self.s.window("mainf"), "_NET_WM_NAME")["_NET_WM_NAME"]
        if caption != menu or caption.strip('"') in (box.name, ""):
            raise Failure("the message box is captioned %s and named %s" % (caption, box.name))

    def alert(self, text, timeout=30):
        """The message box, announced as an alert holding text; its OK pressed."""
        def shown():
            for name, role, w in self.frames():
                if role == "alert" and any(text in (n.name or "") for n in self.walk(w)):
                    return w
            return None
        box = wait_for("an alert saying %s; windows: %s" % (text, [f[:2] for f in self.frames()]), shown, timeout)
        self.note_names()
        if self.s:
            self.captioned_apart(box)
        self.press(box, "OK")
        wait_for("the alert to go", lambda: not shown(), timeout)


# Page 3's table of works, right to left: its heading row and first row, each from its first
# (rightmost) cell on. The view stores each row's cells reversed to show them from the right;
# a screen reader must still meet them in this order.
WORKS_ROWS = [["م", "اسم الكتاب", "الموضوع", "عدد الصفحات"],
              ["1", "رسالة في معنى التوحيد وثمراته", "العقيدة", "96"]]


def in_reading_order(text):
    lines = [line.strip() for line in text.split("\n")]
    at = 0
    for row in WORKS_ROWS:
        try:
            at = lines.index(row[0], at)
        except ValueError:
            raise Failure("page 3's text has no line %s: %r" % (row[0], text[:400]))
        found = [line for line in lines[at:] if line][:len(row)]
        if found != row:
            raise Failure("page 3's row reads %s, not %s" % (found, row))
        at += 1


class AtspiRun(Desktop):
    def run(self):
        import pyatspi
        s = self.s
        env = dict(s.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"],
                   CUPS_SERVER=os.path.join(s.tmp, "no-cups.sock"))
        self.proc = s.spawn([self.exe], "qunut.log", env=env)
        r = Reader(pyatspi, self.proc, s)

        # The splash, announced by the book's title; then the main menu by its own.
        r.frame(TITLE)
        main = r.frame("القائمة الرئيسية", BUTTONS["القائمة الرئيسية"])

        # The reader: its list, text and box named by their captions; find with nothing found.
        r.press(main, "الفهرس")
        book = r.frame(READER, BUTTONS["reader"])
        if len(r.lines(book, "الفهرس")) != 10:
            raise Failure("the chapter list does not hold the ten chapters")
        r.arabic(r.find(book, "text", "النص"))
        box = r.find(book, "text", "البحث في هذا الفصل")
        r.arabic(box)
        box.queryEditableText().setTextContents("كلمة لا توجد")
        r.press(book, "ابحث")
        r.alert(NO_RESULTS)
        r.press(book, "طباعة")
        r.alert(NO_PRINTER)
        r.press(book, "عودة")
        s.gone("bookf")

        # The search: a word in the box named after its hint, the search button, the results.
        main = r.frame("القائمة الرئيسية")
        r.press(main, "بحث")
        search = r.frame("البحث في الكتاب", BUTTONS["البحث في الكتاب"])
        words = r.find(search, "text", "اكتب كلمة أو عبارة")
        words.queryEditableText().setTextContents("الله")
        r.arabic(words)
        r.press(search, "بحث")
        results = r.find(search, "list", "نتائج البحث")
        wait_for("result lines in the list", lambda: results.childCount > 0, 60)
        # Each result line described by the words around its hit (marks aside) and its chapter.
        for line in r.lines(search, "نتائج البحث")[:5]:
            bare = re.sub("[\u064B-\u0652\u0670]", "", line.description)
            if "الله" not in bare or line.name.split()[-1] not in bare:
                raise Failure("the result line %s is described as %r" % (line.name, line.description))
        words.queryEditableText().setTextContents("كلمة لا توجد")
        r.press(search, "بحث")
        r.alert(NO_RESULTS, 60)
        r.press(search, "إغلاق")
        s.gone("searchf")

        # Each page, closed by one of its two close buttons.
        for k, (command, close) in enumerate((("نبذة عن حياة الشيخ", "إغلاق"),
                                               ("التعريف بالمؤسسة", "عودة"),
                                               ("بيان بمؤلفات الشيخ", "إغلاق")), 1):
            main = r.frame("القائمة الرئيسية")
            r.press(main, command)
            # Each page announced by its own title, as the button names it.
            page = r.frame(command, BUTTONS["page"])
            s.window("htmlf")
            r.arabic(r.find(page, "document frame", command))
            if k == 3:
                in_reading_order(r.page_text(page))
            r.press(page, close)
            s.gone("htmlf")

        # Minimise and back, then the exit.
        main = r.frame("القائمة الرئيسية")
        wid = s.window("mainf")
        r.press(main, "تصغير")
        s.gone("mainf", 10)
        s.xdo("windowactivate", wid, check=False)
        s.window("mainf")
        main = r.frame("القائمة الرئيسية")
        # The minimise was said as the book went.
        r.find(main, "notification", "تصغير الكتاب")
        r.press(main, "خروج")
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d" % self.proc.returncode)
        r.names_unique()


def main():
    harness.main_over_atspi(__doc__, MARK, __file__, AtspiRun, "import", "convert", "identify")


if __name__ == "__main__":
    main()
