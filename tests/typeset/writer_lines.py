#!/usr/bin/env python3
"""The chapters break into lines as LibreOffice Writer breaks them.

    writer_lines.py QUNUT_CONTENT

Every chapter's document, as the book extracts it, is given to Writer with the page set so that
its text column is as wide as ours and the Arabic face named as the one the book embeds (Noto
Naskh Arabic); nothing else changes. Writer is asked for its own lines over UNO, and they are
compared with `qunut-content lines chapter N --width PX` at the reader's column and a narrower
one: every paragraph must have as many lines as in Writer, and nearly every line must end at the
same word. Skips (exit 77) when LibreOffice is not installed.
"""

import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
CHAPTERS = range(1, 11)
# The reader's column, and a narrower one where more lines break.
WIDTHS = (686, 480)
TWIPS_PER_PX = 15   # 1440 twips an inch at 96 px an inch
MARGIN_TWIPS = 720
FACE = "Noto Naskh Arabic"
# The least share of comparable line ends (see classify) at Writer's word. Our widths stay within
# about 0.1 % of the face's exact advances (Qt keeps advances in 1/64 px, and the spaces make up
# the stretch's whole percent on average), so a line whose exact width comes within that of the
# column may end a word earlier or later than Writer's: measured 3 of 243 at 686 px and 3 of 381
# at 480 px. A layout 0.25 % narrower than Writer's (the stretch without the spaces' share) kept
# only 94 % and 90 % of all line ends.
SAME_BREAKS = 0.97
STARTUP_SECONDS = 90


def fail(message):
    print(message)
    sys.exit(1)


def writer_copy(rtf, width):
    """The chapter's document with Writer's text column width px wide and the Arabic face named
    as the book's; the rest of the bytes as they are."""
    font_table = re.compile(rb"(\\f28\\froman\\fcharset178\\fprq2 )Simplified Arabic;")
    out, count = font_table.subn(rb"\g<1>" + FACE.encode("ascii") + b";", rtf)
    if count != 1:
        fail("the chapter's font table does not name its Arabic face as expected")
    # The document's own margins (chapter 10 has some) give way to ours.
    out = re.sub(rb"\\marg[lr](sxn)?-?\d+ ?", b"", out)
    page = b"\\paperw%d\\margl%d\\margr%d" % (width * TWIPS_PER_PX + 2 * MARGIN_TWIPS, MARGIN_TWIPS, MARGIN_TWIPS)
    out, count = re.subn(rb"\\paperw\d+", lambda _: page, out, count=1)
    if count != 1:
        fail("the chapter declares no paper width")
    return out


def our_lines(tool, number, width, env):
    """Paragraph texts and their lines as the reader lays them out."""
    out = subprocess.run([tool, "lines", "chapter", str(number), "--width", str(width)],
                         capture_output=True, check=True, env=env).stdout.decode("utf-8")
    blocks = {}
    for raw in out.split("\n"):
        if raw:
            block, _line, _left, _right, _top, _font, text = raw.split("\t", 6)
            text = re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)
            blocks.setdefault(int(block), []).append(text)
    paragraphs = [blocks[k] for k in sorted(blocks)]
    # The document's last paragraph mark leaves an empty block after it, where Writer ends the
    # document with that paragraph.
    if paragraphs and paragraphs[-1] == [""]:
        paragraphs.pop()
    return paragraphs


class Writer:
    """A headless soffice of this test's own: a private profile and pipe in a temporary folder,
    stopped (and waited for) when the test ends."""

    def __init__(self, folder):
        import uno  # noqa: F401 (the bridge must load before its types)
        self.uno = uno
        self.pipe = "qunut-writer-lines-%d-%s" % (os.getpid(), secrets.token_hex(4))
        profile = uno.systemPathToFileUrl(os.path.join(folder, "profile"))
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "--nolockcheck", "-env:UserInstallation=" + profile,
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.desktop = None
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + STARTUP_SECONDS
        while True:
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:   # the pipe is not there yet: NoConnectException
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    fail("soffice did not start (exit status %s)" % self.process.poll())
                time.sleep(0.1)
        self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)

    def property(self, name, value):
        from com.sun.star.beans import PropertyValue
        p = PropertyValue()
        p.Name = name
        p.Value = value
        return p

    def open(self, path):
        url = self.uno.systemPathToFileUrl(path)
        doc = self.desktop.loadComponentFromURL(url, "_blank", 0, (self.property("Hidden", True),))
        if doc is None:
            fail("Writer cannot open " + os.path.basename(path))
        return doc

    def column_twips(self, doc):
        """The text column of the page style in use, in twips (Writer reports 1/100 mm)."""
        styles = doc.StyleFamilies.getByName("PageStyles")
        widths = set()
        for name in styles.ElementNames:
            style = styles.getByName(name)
            if style.isInUse():
                widths.add(round((style.Width - style.LeftMargin - style.RightMargin) * 1440 / 2540))
        return widths

    def lines(self, doc):
        """Every paragraph's text and its lines as Writer's layout has them.

        The view cursor exists in a hidden document too, and its line movements read the layout.
        A line is found from a position one character inside it: the position between two lines
        belongs to both, and the cursor could take the previous one."""
        text = doc.Text
        view = doc.CurrentController.getViewCursor()
        paragraphs = []
        for paragraph in text.createEnumeration():
            if not paragraph.supportsService("com.sun.star.text.Paragraph"):
                fail("a chapter holds something other than paragraphs (a table?)")
            whole = paragraph.getString()
            lines = []
            start = 0
            while True:
                cursor = text.createTextCursorByRange(paragraph.getStart())
                cursor.goRight(min(start + 1, len(whole)), False)
                view.gotoRange(cursor, False)
                view.gotoStartOfLine(False)
                view.gotoEndOfLine(True)
                line = view.getString()
                lines.append(line)
                start += len(line)
                if not line or start >= len(whole):
                    break
            if "".join(lines) != whole:
                fail("Writer's lines do not add up to their paragraph: %r" % whole[:40])
            paragraphs.append(lines)
        return paragraphs

    def export_pdf(self, doc, path):
        doc.storeToURL(self.uno.systemPathToFileUrl(path), (self.property("FilterName", "writer_pdf_Export"),))

    def stop(self):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:   # the bridge goes down as soffice leaves: DisposedException
                pass
            self.desktop = None
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()


def faces(pdf):
    out = subprocess.run(["pdffonts", pdf], capture_output=True, check=True, text=True).stdout
    # name type ... after two heading lines; a subset's name carries a six-letter tag.
    return {line.split()[0].split("+")[-1] for line in out.splitlines()[2:] if line.strip()}


def break_words(lines):
    """Where a paragraph's lines end, as the number of words before each break."""
    ends = []
    words = 0
    for line in lines[:-1]:
        words += len(line.split())
        ends.append(words)
    return ends


# A word ending in the lam-alef ligature: lam, its marks, an alef, nothing after.
LAM_ALEF = re.compile("\u0644[\u064b-\u065f\u0670]*[\u0627\u0622\u0623\u0625]$")


def classify(mine, writer):
    """How each of Writer's line ends compares with ours, in order:
    "same"      our line ends at the same word;
    "lam-alef"  LAM_ALEF_OVERHANG: Writer's line ends in a lam-alef word that we set at the start
                of the next line, all else the same;
    "follows"   our line starts elsewhere, after an earlier line end of the paragraph that
                differs: a consequence, not a finding of its own;
    "moved"     a line that starts at the same word as Writer's ends elsewhere."""
    ours = break_words(mine)
    words = "".join(writer).split()
    kinds = []
    ours_start = theirs_start = 0
    for k, theirs_end in enumerate(break_words(writer)):
        ours_end = ours[k] if k < len(ours) else None
        if ours_end == theirs_end:
            kinds.append("same")
        elif ours_start != theirs_start:
            kinds.append("follows")
        elif ours_end == theirs_end - 1 and LAM_ALEF.search(words[theirs_end - 1]):
            kinds.append("lam-alef")
        else:
            kinds.append("moved")
        ours_start = ours_end
        theirs_start = theirs_end
    return kinds


# LAM_ALEF_OVERHANG. Qt, deciding whether a word still fits on a line, counts the ink the line's
# last glyph draws past its own advance (a negative right bearing). Noto Naskh Arabic sets the
# lam-alef ligature as a lam-alef glyph followed by an alef of no advance whose ink spans 0.47 em,
# inside the ligature's own box; Qt takes that ink for an overhang, so a word ending in the
# ligature needs 0.47 em more room here (8.7 px at 14 pt) than in Writer, which measures the
# advances, as the drawn line does. Qt offers no way to leave that bearing out, so such a line
# ends a word earlier here. Any other line end must be Writer's.


def compare(where, ours, theirs, report):
    if len(ours) != len(theirs):
        fail("%s: %d paragraphs here, %d in Writer" % (where, len(ours), len(theirs)))
    for number, (mine, writer) in enumerate(zip(ours, theirs), 1):
        # The same paragraph, word for word, or the lines cannot be compared.
        if "".join(mine).split() != "".join(writer).split():
            fail("%s: paragraph %d differs in its text from Writer's: %r / %r"
                 % (where, number, "".join(mine)[:40], "".join(writer)[:40]))
        report["here"] += len(mine)
        report["writer"] += len(writer)
        ends = lambda lines: " | ".join(line.split()[-1] if line.split() else "" for line in lines)
        if len(mine) != len(writer):
            report["differing"].append("%s, paragraph %d: %d lines here, %d in Writer\n  here:   %s\n  Writer: %s"
                                       % (where, number, len(mine), len(writer), ends(mine), ends(writer)))
        kinds = classify(mine, writer)
        for kind in kinds:
            report[kind] += 1
        if "moved" in kinds:
            report["moved lines"].append("%s, paragraph %d: lines end at\n  here:   %s\n  Writer: %s"
                                         % (where, number, ends(mine), ends(writer)))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    tool = sys.argv[1]
    if shutil.which("soffice") is None:
        print("LibreOffice is not installed (soffice not found): skipped")
        sys.exit(SKIP)
    try:
        import uno  # noqa: F401
    except ImportError:
        fail("LibreOffice's Python bridge is missing (python3-uno); run with the system's python3")
    with tempfile.TemporaryDirectory(prefix="qunut-writer-lines-") as folder:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=folder)
        writer = Writer(folder)
        try:
            reports = {w: {"here": 0, "writer": 0, "same": 0, "lam-alef": 0, "follows": 0, "moved": 0,
                           "differing": [], "moved lines": []} for w in WIDTHS}
            for number in CHAPTERS:
                rtf = subprocess.run([tool, "rtf", str(number)], capture_output=True, check=True).stdout
                for width in WIDTHS:
                    where = "chapter %d at %d px" % (number, width)
                    path = os.path.join(folder, "chapter%d-%d.rtf" % (number, width))
                    with open(path, "wb") as f:
                        f.write(writer_copy(rtf, width))
                    doc = writer.open(path)
                    try:
                        if writer.column_twips(doc) != {width * TWIPS_PER_PX}:
                            fail("%s: Writer's text column is %s twips, not %d"
                                 % (where, writer.column_twips(doc), width * TWIPS_PER_PX))
                        theirs = writer.lines(doc)
                        if width == WIDTHS[0]:
                            # A face Writer lacks is replaced without a word; the PDF names
                            # the faces it really used.
                            pdf = os.path.join(folder, "chapter%d.pdf" % number)
                            writer.export_pdf(doc, pdf)
                            used = faces(pdf)
                            if not used or any(not f.startswith("NotoNaskhArabic") for f in used):
                                fail("%s: Writer set the text in %s, not %s" % (where, ", ".join(sorted(used)), FACE))
                    finally:
                        doc.close(True)
                    compare(where, our_lines(tool, number, width, env), theirs, reports[width])
        finally:
            writer.stop()
    ok = True
    for width, r in reports.items():
        breaks = r["same"] + r["lam-alef"] + r["follows"] + r["moved"]
        compared = r["same"] + r["moved"]
        share = r["same"] / compared if compared else 1.0
        print("%d px: %d lines here, %d in Writer, %d paragraphs with another number of lines; "
              "of %d line ends %d at Writer's word, %d a lam-alef word earlier, %d following those, "
              "%d elsewhere: %.1f%% of the comparable ones at the same word"
              % (width, r["here"], r["writer"], len(r["differing"]), breaks, r["same"], r["lam-alef"],
                 r["follows"], r["moved"], 100 * share))
        for item in r["differing"] + r["moved lines"]:
            print(item)
        if r["differing"] or share < SAME_BREAKS:
            ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
