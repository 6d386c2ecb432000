#!/usr/bin/env python3
"""The whole book by keyboard with Orca, the screen reader users have, listening.

    orca.py BUILD_DIR ARTEFACT_DIR

Orca runs on a D-Bus session of the test's own with its accessibility bus, speaking through
speech-dispatcher into a module that only writes down what it is given; what Orca says is read
from its debug log (orca --debug-file). The installed program runs on Xvfb under openbox, with
its accessibility bridge switched on by Orca's presence alone, and the test goes through it as
a blind user would: each window heard by a name of its own, word moves in the find box (which
once froze the book), Ctrl+H and the zoom confirmed, the hit count said after Enter without the
focus moving, each page walked line by line with its table's cells said with their place, and
the Arabic text of every text object marked as Arabic for the voice, the minimise said, the
message box named as no window is.
"""

import fcntl
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, wait_for  # noqa: E402

MARK = "QUNUT_ORCA_PYTHON"
PAGES = ["نبذة عن حياة الشيخ", "التعريف بالمؤسسة", "بيان بمؤلفات الشيخ"]
WORKS_COLUMNS = 4   # page 3's table: number, title, subject, pages


class Orca:
    """What Orca says: as it goes, what speech-dispatcher's module was given (Orca writes its
    debug log in blocks); once Orca has ended, its debug log, which must say the same."""

    SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(\{.*)?$")

    def __init__(self, log, spoken):
        self.log = log
        self.spoken = spoken
        self.mark = 0
        self.heard = []

    def lines(self):
        try:
            with open(self.spoken, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def said(self):
        """The utterances since the mark, without the language speech-dispatcher was told."""
        return [line.split(" ", 1)[-1] for line in self.lines()[self.mark:]]

    def logged(self):
        """The utterances of Orca's debug log."""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [m.group(1) for m in map(self.SPOKEN.search, f.read().splitlines()) if m]

    def hear(self, *texts, timeout=30):
        """Waits until each of texts has been said since the mark (in any utterance), then
        moves the mark to the end."""
        def heard():
            spoken = "\n".join(self.said())
            return all(t in spoken for t in texts)
        wait_for("Orca to say %s; it said %s" % (list(texts), self.said()), heard, timeout)
        self.heard.extend(texts)
        self.mark = len(self.lines())

    def hear_something(self, timeout=30):
        """Waits until anything but a key's name has been said since the mark."""
        wait_for("Orca to say something", lambda: [u for u in self.said() if u.strip() not in ("down", "up")],
                 timeout)
        self.mark = len(self.lines())

    def skip(self):
        self.mark = len(self.lines())

    def requested_languages(self):
        """The languages Orca found on the text it spoke (its voice requests)."""
        found = set()
        with open(self.log, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for line in lines:
            m = re.search(r"voice requested with language='([^']*)'", line)
            if m:
                found.add(m.group(1))
        return found


def other_orcas():
    """Orca's own test for another Orca: any process of this user called orca, whatever its
    session (orca --replace kills them all, plain orca refuses to start beside one)."""
    out = harness.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], check=False).stdout
    return [int(p) for p in out.split()]


def orca_turn():
    """Held while this run's Orca lives, so two runs on one machine (two checkouts, ctest -j)
    take turns rather than end each other's Orca; then waits for any Orca started otherwise."""
    lock = open(os.path.join(tempfile.gettempdir(), "qunut-e2e-orca-%d.lock" % os.getuid()), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    wait_for("no other Orca of this user", lambda: not other_orcas(), 600)
    return lock


def start_speech(session, said):
    """speech-dispatcher in the foreground, on the socket clients look for under the session's
    runtime folder, with one output module that appends each message and its language to said
    and sound going nowhere."""
    conf = session.folder("speech-dispatcher")
    os.makedirs(os.path.join(conf, "modules"), exist_ok=True)
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        f.write('AddModule "written" "sd_generic" "written.conf"\n'
                'DefaultModule written\nAudioOutputMethod "libao"\nLogLevel 3\n')
    with open(os.path.join(conf, "modules", "written.conf"), "w") as f:
        f.write('GenericExecuteSynth "printf \'%%s %%s\\\\n\' \\\'$LANGUAGE\\\' \\\'$DATA\\\' >> %s"\n'
                % said)
        for lang in ("ar", "en"):
            f.write('AddVoice "%s" "MALE1" "%s"\nGenericLanguage "%s" "%s" "utf-8"\n'
                    % (lang, lang, lang, lang))
    with open(os.path.join(session.env["HOME"], ".libao"), "w") as f:
        f.write("default_driver=null\nquiet\n")
    socket = os.path.join(session.env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
    os.makedirs(os.path.dirname(socket), exist_ok=True)
    session.spawn(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", conf,
                   "--communication-method", "unix_socket", "--socket-path", socket,
                   "--log-dir", session.artefacts], "speech-dispatcher-out.log")
    wait_for("speech-dispatcher's socket", lambda: os.path.exists(socket))


class OrcaRun:
    def __init__(self, session, exe):
        self.s = session
        self.exe = exe

    def keys(self, *names, pause=0.4):
        for name in names:
            self.s.key(name)
            time.sleep(pause)

    def up_to_cell(self, orca, place):
        """One line up; the places of the cells said since the mark."""
        return self.key_to_cell(orca, place, "Up")

    def key_to_cell(self, orca, place, key):
        """The key pressed (if any); the places of the cells said since the mark."""
        if key:
            self.keys(key, pause=0.3)
        return [(int(m.group(1)), int(m.group(2))) for m in map(place.search, orca.said()) if m]

    def tab_to(self, orca, button):
        self.keys("Tab")
        if any(button in u for u in orca.said()):
            orca.skip()
            return True
        return False

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended with status %s" % self.proc.returncode)

    def run(self):
        s = self.s
        said = os.path.join(s.artefacts, "spoken.txt")
        log = os.path.join(s.artefacts, "orca-debug.log")
        for old in (said, log):
            if os.path.exists(old):
                os.remove(old)
        start_speech(s, said)
        self.turn = orca_turn()
        reader = s.spawn(["orca", "--replace", "--user-prefs", s.folder("home/orca"),
                          "--debug-file", log], "orca.log")
        orca = Orca(log, said)
        orca.hear("Screen reader on", timeout=60)

        # Nothing tells the book to speak but Orca being there.
        env = dict(s.env, CUPS_SERVER=os.path.join(s.tmp, "no-cups.sock"))
        self.proc = s.spawn([self.exe], "qunut.log", env=env)
        orca.hear("شرح دعاء القنوت", "القائمة الرئيسية", "الفهرس push button", timeout=60)
        s.window("mainf")

        # The reader, heard by its own name; the find box; word moves there and back.
        self.keys("space")
        orca.hear("الفهرس frame", "النص")
        self.keys("ctrl+f")
        orca.hear("البحث في هذا الفصل")
        s.type_keys("الله أكبر")
        self.keys("ctrl+Right", "ctrl+Right", "ctrl+Left", "ctrl+Left", "ctrl+Right", "End")
        orca.skip()
        # The book still answers: Ctrl+H and back, each confirmed in words.
        self.keys("ctrl+h")
        orca.hear("التشكيل مخفي")
        self.keys("ctrl+h")
        orca.hear("التشكيل ظاهر")
        self.alive()
        # The zoom, from the text.
        # A chapter from the list, its lines as the caret goes down them.
        self.keys("shift+Tab", "shift+Tab")
        orca.hear("List with 10 items")
        self.keys("Down")
        orca.hear_something()
        self.keys("Tab")
        orca.hear("النص")
        for _ in range(2):
            self.keys("Down")
            orca.hear_something()
        self.keys("ctrl+plus")
        orca.hear("التكبير 110٪")
        self.keys("ctrl+0")
        orca.hear("التكبير 100٪")
        self.keys("Escape")
        s.gone("bookf")
        orca.hear("القائمة الرئيسية")

        # The search: the count after Enter, the focus staying in the box.
        self.keys("Tab")
        orca.hear("بحث push button")
        self.keys("space")
        orca.hear("البحث في الكتاب frame")
        s.window("searchf")
        s.type_keys("اهدني")
        orca.skip()
        self.keys("Return")
        orca.hear("نتيجة")
        # Nothing found: the message says so, and OK brings the focus back to the box.
        self.keys("ctrl+a")
        s.type_keys("ظظظظ")
        orca.skip()
        self.keys("Return")
        # Named as no window is, its caption the book's.
        orca.hear("alert رسالة", "ليس هناك نتائج للبحث")
        s.window("message")
        self.keys("Return")
        s.gone("message")
        orca.hear("اكتب كلمة أو عبارة")
        self.keys("Escape")
        s.gone("searchf")

        # Each page by its own title; walked line by line, its table cell by cell.
        for k, title in enumerate(PAGES):
            self.keys("Tab")
            orca.hear(title + " push button")
            self.keys("space")
            # The window by its title, its text a document with the focus.
            orca.hear(title + " frame", title + " read only document frame")
            s.window("htmlf")
            # A line said for each step of the caret.
            for _ in range(3):
                self.keys("Down")
                orca.hear_something()
            if k == 2:
                # The table of works at the page's end: up into its last row, then a cell
                # back, each cell said with its row and its column counted from the right.
                self.keys("ctrl+End")
                orca.skip()
                place = re.compile(r"الصف (\d+)، العمود (\d+): ")
                cells = wait_for("a table cell said", lambda: self.up_to_cell(orca, place), 60)
                row, column = cells[-1]
                orca.skip()
                # A character back at a time, until the cell before is said.
                before = (row, column - 1) if column > 1 else (row - 1, WORKS_COLUMNS)
                wait_for("the cell before %s said" % (cells[-1],),
                         lambda: self.key_to_cell(orca, place, "Right"), 60)
                said = self.key_to_cell(orca, place, None)
                if said[0] != before:
                    raise Failure("after the cell %s Orca said the cell %s, not %s"
                                  % (cells[-1], said[0], before))
            self.keys("Escape")
            s.gone("htmlf")
            orca.hear("القائمة الرئيسية")

        # Minimised with a word, and back as it was.
        wid = s.window("mainf")
        wait_for("the minimise button", lambda: self.tab_to(orca, "تصغير push button"), 30)
        self.keys("space")
        orca.hear("تصغير الكتاب")
        s.gone("mainf", 10)
        s.xdo("windowactivate", wid, check=False)
        s.window("mainf")
        orca.hear("القائمة الرئيسية")

        # The exit, the focus going round the buttons to it.
        wait_for("the exit button", lambda: self.tab_to(orca, "خروج push button"), 30)
        self.keys("space")
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d" % self.proc.returncode)

        # Orca's own account, complete once it has ended: the same words, and Arabic found on
        # the text it read.
        s.stop(reader)
        logged = "\n".join(orca.logged())
        missing = [t for t in orca.heard if t not in logged]
        if missing:
            raise Failure("Orca's debug log lacks %s" % missing)
        if "ar" not in orca.requested_languages():
            raise Failure("Orca never found Arabic text: %s" % sorted(orca.requested_languages()))


def main():
    harness.main_over_atspi(__doc__, MARK, __file__, OrcaRun, "orca", "speech-dispatcher")


if __name__ == "__main__":
    main()
