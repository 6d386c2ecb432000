#!/usr/bin/env python3
"""The reading view through a screen reader's eyes: AT-SPI on a session bus of the test's own.

    reading_atspi.py BUILD_DIR ARTEFACT_DIR

The installed program runs on its own X server with its accessibility bridge on. The reader
opens chapter 1 and F11 opens the reading view: a screen reader finds a document named after the
chapter, described by its chapter and page, whose Text is the page shown from its top; Space
turns the page, announced by a change of the description, and the text follows; Esc leaves it
and the document goes.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from atspi import READER, Reader  # noqa: E402
from desktop import BOOK, LIST_LINE, Desktop  # noqa: E402

MARK = "QUNUT_READING_ATSPI_SESSION"   # set once the test runs inside its own session bus
CHAPTER = "مقدمة"
FIRST_WORDS = "الحمد لله الذي جعل الدعاء"


class ReadingAtspiRun(Desktop):
    def documents(self, r):
        app = r.app()
        if not app:
            return []
        return [n for n in r.walk(app) if n.getRoleName() == "document frame"
                and n.getState().contains(r.at.STATE_SHOWING)]

    def run(self):
        import pyatspi
        s = self.s
        env = dict(s.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"])
        self.proc = s.spawn([self.exe], "qunut.log", env=env)
        r = Reader(pyatspi, self.proc)
        main = r.frame("القائمة الرئيسية")
        r.press(main, "الفهرس")
        r.frame(READER)
        book = s.window("bookf")
        left, top, width, _ = BOOK["list"]
        time.sleep(0.5)
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        time.sleep(0.5)
        s.key("F11")
        s.window("reading")

        doc = wait_for("a document for the reading view", lambda: (self.documents(r) or [None])[0], 30)
        if doc.name != CHAPTER:
            raise Failure("the view is announced as %r, not as the chapter %r" % (doc.name, CHAPTER))
        first = doc.description
        if not first.startswith("الفصل 1 من 10، الصفحة 1 من "):
            raise Failure("the view's description is %r" % first)
        text = doc.queryText()
        page1 = text.getText(0, text.characterCount)
        if FIRST_WORDS not in page1 or page1.index(FIRST_WORDS) > 40:
            raise Failure("the view's text does not start at the chapter's top: %r" % page1[:120])
        print("announced: %s; %s; %d characters" % (doc.name, first, len(page1)))

        # The turn is announced: the description's change reaches the screen reader as an event.
        heard = []

        def listen(event):
            if event.source and event.source.name == CHAPTER:
                heard.append(event.source.description)
        pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-description")
        from gi.repository import GLib
        s.key("space")
        wait_for("the description of page 2",
                 lambda: doc.description.startswith("الفصل 1 من 10، الصفحة 2 من "), 10)

        def announced():
            while GLib.MainContext.default().iteration(False):
                pass
            return any(d.startswith("الفصل 1 من 10، الصفحة 2 من ") for d in heard)
        wait_for("the page turn announced", announced, 10)
        pyatspi.Registry.deregisterEventListener(listen, "object:property-change:accessible-description")
        page2 = text.getText(0, text.characterCount)
        if page2 == page1 or not page2:
            raise Failure("the view's text did not turn with the page")
        # In order: the last words of page 1 are not on page 2, and page 2 does not repeat it.
        if page1.split()[-1] in page2.split()[:1]:
            raise Failure("page 2 starts with page 1's last word")
        print("turned: %s; %d characters; %d description events" % (doc.description, len(page2), len(heard)))

        s.key("Escape")
        s.gone("reading", 10)
        wait_for("the document to go", lambda: not self.documents(r), 10)


def main():
    harness.main_over_atspi(__doc__, MARK, __file__, ReadingAtspiRun, "import", "convert", "identify")


if __name__ == "__main__":
    main()
