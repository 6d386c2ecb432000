#!/usr/bin/env python3
"""Printing a chapter from the reader on a real CUPS server with a PDF printer.

    printing.py BUILD_DIR ARTEFACT_DIR PRINT_PROBE

A CUPS server of the test's own (its own configuration, spool and unix socket) first has no
printer at all: the reader's print reports that there is no default printer. Then a cups-pdf
queue becomes the default printer, chapter 10 is printed through the reader's print hotspot, and
the job is checked: its title, its page count, and the ink of every page against the reader's
page rectangle. Runs as root (cupsd and the cups-pdf backend need it).
"""

import os
import re
import secrets
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, run, stale_name, wait_for  # noqa: E402
from desktop import BOOK, LIST_LINE, MAIN, Desktop, on_screen  # noqa: E402

PRINT = (32, 555, 80, 28)                  # the reader's print hotspot
PAGE_RECT = (100, 100, 4300, 6400)         # left, top, right, bottom in device units of the job
JOB_DPI = 600                              # every job is set at this resolution
MIN_BLOCK_WIDTH_IN = 6.5                   # the 7 in block, less a ragged last line's worth
NO_PRINTER = "There is no default printer currently selected."
CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
CUPS_PDF_CONF_DIR = "/etc/cups"            # where the cups-pdf backend looks for its settings
RASTER_DPI = 72
INK_MARGIN = 2                             # raster pixels of antialiasing around the rectangle


class Cups:
    """cupsd in the foreground on a unix socket in the session's folder."""

    def __init__(self, session):
        self.s = session
        root = session.folder("cups", 0o755)
        self.root = root
        self.dirs = {d: session.folder("cups/" + d, 0o755)
                     for d in ("conf", "spool", "cache", "state", "log", "out", "pdfspool")}
        tmp = session.folder("cups/tmp", 0o1777)
        self.socket = os.path.join(root, "cups.sock")
        self.queue = "qunutpdf"
        harness.sweep(os.path.join(CUPS_PDF_CONF_DIR, "cups-pdf-qunut-test-"))
        self.instance = stale_name("qunut-test-") + secrets.token_hex(2)
        d = self.dirs
        with open(os.path.join(d["conf"], "cups-files.conf"), "w") as f:
            f.write("ServerRoot %s\nRequestRoot %s\nCacheDir %s\nStateDir %s\nTempDir %s\n"
                    "AccessLog %s/access_log\nErrorLog %s/error_log\nPageLog %s/page_log\n"
                    "SystemGroup root\nFileDevice No\nSandboxing Relaxed\n"
                    % (d["conf"], d["spool"], d["cache"], d["state"], tmp,
                       d["log"], d["log"], d["log"]))
        with open(os.path.join(d["conf"], "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel debug\nBrowsing No\nBrowseLocalProtocols none\n"
                    "WebInterface No\nDefaultAuthType None\nPreserveJobHistory Yes\n"
                    "PageLogFormat %%j %%P %%C %%{job-name}\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                    "</Policy>\n" % self.socket)
        # The backend reads cups-pdf-<name>.conf for the device cups-pdf:/<name>: a name of
        # this run's own, so the system's PDF printer is left alone.
        self.pdf_conf = os.path.join(CUPS_PDF_CONF_DIR, "cups-pdf-%s.conf" % self.instance)

    def env(self, base):
        env = dict(base)
        env["CUPS_SERVER"] = self.socket
        return env

    def start(self):
        d = self.dirs
        self.s.spawn(["cupsd", "-f", "-c", os.path.join(d["conf"], "cupsd.conf"),
                      "-s", os.path.join(d["conf"], "cups-files.conf")], "cupsd.log",
                     env=self.env(self.s.base_env()))
        wait_for("the CUPS server", lambda: run(["lpstat", "-r"], env=self.env(os.environ),
                                                check=False).stdout.startswith("scheduler is running"))

    def add_pdf_printer(self):
        with open(self.pdf_conf, "w") as f:
            f.write("Out %s\nSpool %s\nLog %s\nLogType 7\n"
                    % (self.dirs["out"], self.dirs["pdfspool"], self.dirs["log"]))
        self.s.cleanups.append(lambda: os.path.exists(self.pdf_conf) and os.remove(self.pdf_conf))
        env = self.env(os.environ)
        run(["lpadmin", "-p", self.queue, "-E", "-v", "cups-pdf:/" + self.instance,
             "-P", CUPS_PDF_PPD], env=env)
        run(["lpadmin", "-d", self.queue], env=env)
        out = run(["lpstat", "-d"], env=env).stdout
        if self.queue not in out:
            raise Failure("the PDF queue did not become the default: " + out)

    def completed_jobs(self):
        out = run(["lpstat", "-W", "completed", "-o", self.queue], env=self.env(os.environ),
                  check=False).stdout
        return [line.split()[0] for line in out.splitlines() if line.strip()]

    def page_log(self):
        path = os.path.join(self.dirs["log"], "page_log")
        return open(path).read().splitlines() if os.path.exists(path) else []

    def pdfs(self):
        return sorted(f for f in os.listdir(self.dirs["out"]) if f.endswith(".pdf"))

    def keep_logs(self):
        for name in os.listdir(self.dirs["log"]):
            src = os.path.join(self.dirs["log"], name)
            with open(src, "rb") as f, open(os.path.join(self.s.artefacts, "cups-" + name), "wb") as g:
                g.write(f.read())


def ink_box(png):
    """Bounding box (left, top, right, bottom) of the non-white pixels, or None."""
    out = run(["convert", png, "-fuzz", "10%", "-format", "%@", "info:"]).stdout.strip()
    m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
    if not m:
        raise Failure("cannot measure the ink of " + png + ": " + out)
    w, h, x, y = map(int, m.groups())
    colours = int(run(["identify", "-format", "%k", png]).stdout.strip())
    if colours <= 1:
        return None
    return x, y, x + w, y + h


class PrintRun(Desktop):
    def __init__(self, session, exe, cups, probe):
        super().__init__(session, exe)
        self.cups = cups
        self.probe = probe

    def log_text(self):
        with open(os.path.join(self.s.artefacts, "qunut.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def run(self):
        s, cups = self.s, self.cups
        self.proc = s.spawn([self.exe], "qunut.log")
        splash = s.window("splashf")
        s.click(splash, 275, 157)       # a click on the splash opens the menu at once
        main, _ = self.expect_window("mainf", (640, 480))
        s.click_rect(main, MAIN["reader"])
        book, bg = self.expect_window("bookf", (800, 600))

        # Chapter 10: the first line, then End, as a reader moves to the last chapter.
        left, top, width, _ = BOOK["list"]
        s.click(book, left + width // 2, top + LIST_LINE // 2)
        self.expect_content("chapter 1 in the reader", bg, BOOK["view"])
        first = s.screenshot("bookf-chapter1")
        s.key("End")
        view = on_screen(bg, BOOK["view"])
        wait_for("chapter 10 in the reader", lambda: self.view_differs(first, view), 30)
        s.screenshot("bookf-chapter10")

        # No printer on the server: the error report, captioned with the program's title.
        s.click_rect(book, PRINT)
        box = s.window("message", 30)
        s.screenshot("no-default-printer")
        wait_for("the error text on standard error", lambda: NO_PRINTER in self.log_text(), 10)
        s.xdo("windowactivate", "--sync", box, check=False)
        s.key("Return")
        s.gone("message", 10)
        if cups.completed_jobs() or cups.pdfs():
            raise Failure("a job was sent with no printer set up")

        # The PDF printer as the default, and the chapter printed.
        cups.add_pdf_printer()
        probe = run([self.probe], env=dict(cups.env(s.env), QT_QPA_PLATFORM="offscreen")).stdout.split()
        if len(probe) != 4:
            raise Failure("the print probe found no default printer: %s" % probe)
        own_dpi, dpi, area_left, area_top = map(int, probe)
        if dpi != JOB_DPI:
            raise Failure("the job is set at %d dpi, not %d" % (dpi, JOB_DPI))
        print("the queue offers %d dpi, the job is set at %d" % (own_dpi, dpi))
        book = s.window("bookf")
        s.click_rect(book, PRINT)
        wait_for("the print job to complete", cups.completed_jobs, 120, 0.5)
        pdf = wait_for("the PDF file", lambda: cups.pdfs(), 60, 0.5)[0]
        if s.windows("message"):
            raise Failure("printing put up an error report")
        s.click_rect(book, BOOK["close"])
        s.gone("bookf")
        main = s.window("mainf")
        s.click_rect(main, MAIN["exit"])
        wait_for("the program to end", lambda: self.proc.poll() is not None, 30)
        cups.keep_logs()
        self.check_job(os.path.join(cups.dirs["out"], pdf), dpi, area_left, area_top)

    def view_differs(self, before, area):
        now = self.s.screenshot("bookf-probe")
        x, y, w, h = area
        crop = "%dx%d+%d+%d" % (w, h, x, y)
        r = run(["compare", "-metric", "AE", "(", before, "-crop", crop, "+repage", ")",
                 "(", now, "-crop", crop, "+repage", ")", "null:"], check=False)
        os.remove(now)
        self.s.shots -= 1
        changed = re.match(r"[\d.e+]+", r.stderr.strip())
        return changed and float(changed.group(0)) > 1000

    def check_job(self, pdf, dpi, area_left, area_top):
        cups = self.cups
        # The title: CUPS's own record of the job, and the name cups-pdf gave the file.
        totals = [line.split() for line in cups.page_log() if " total " in line]
        if len(totals) != 1:
            raise Failure("page log does not hold one finished job: %s" % cups.page_log())
        job_id, _, impressions, title = totals[0][0], totals[0][1], int(totals[0][2]), totals[0][3:]
        if title != ["print"]:
            raise Failure("the job is titled %r, not 'print'" % " ".join(title))
        if not os.path.basename(pdf).startswith("print"):
            raise Failure("cups-pdf named the file %s, not after the job's title" % pdf)

        info = run(["pdfinfo", pdf]).stdout
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        if pages < 1:
            raise Failure("the PDF has no page")
        if pages != impressions:
            raise Failure("CUPS counted %d pages, the PDF holds %d" % (impressions, pages))
        print("job %s: %d pages, printed at %d dpi" % (job_id, pages, dpi))

        # Every page at 72 dpi: ink only inside the page rectangle, and some ink on each page.
        scale = RASTER_DPI / dpi
        left, top, right, bottom = PAGE_RECT
        allowed = ((area_left + left) * scale - INK_MARGIN, (area_top + top) * scale - INK_MARGIN,
                   (area_left + right) * scale + INK_MARGIN, (area_top + bottom) * scale + INK_MARGIN)
        prefix = os.path.join(self.s.artefacts, "page")
        run(["pdftoppm", "-r", str(RASTER_DPI), "-png", pdf, prefix])
        rasters = sorted(f for f in os.listdir(self.s.artefacts) if re.match(r"page-\d+\.png$", f))
        if len(rasters) != pages:
            raise Failure("pdftoppm made %d pages of %d" % (len(rasters), pages))
        for n, name in enumerate(rasters, 1):
            box = ink_box(os.path.join(self.s.artefacts, name))
            if box is None:
                raise Failure("page %d is blank" % n)
            inside = (box[0] >= allowed[0] and box[1] >= allowed[1] and
                      box[2] <= allowed[2] and box[3] <= allowed[3])
            if not inside:
                raise Failure("page %d has ink at %s, outside the rectangle %s"
                              % (n, box, tuple(round(v) for v in allowed)))
            if n == 1:
                # Right-to-left lines start at the rectangle's right edge, the text at its top,
                # and justified lines fill the block's width: 7 in at 600 dpi, where a job at a
                # 1200 dpi queue's own resolution would fill half of it.
                width = allowed[2] - allowed[0]
                block = (box[2] - box[0]) / RASTER_DPI
                print("page 1's text block is %.2f in wide" % block)
                if block < MIN_BLOCK_WIDTH_IN:
                    raise Failure("page 1's text block is %.2f in wide, less than %.1f in"
                                  % (block, MIN_BLOCK_WIDTH_IN))
                if box[2] < allowed[2] - 0.1 * width:
                    raise Failure("page 1's text ends at x=%d, short of the right edge %d"
                                  % (box[2], allowed[2]))
                if box[1] > allowed[1] + 0.1 * (allowed[3] - allowed[1]):
                    raise Failure("page 1's text starts at y=%d, well below the top %d"
                                  % (box[1], allowed[1]))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    harness.need("Xvfb", "xauth", "openbox", "xdotool", "xprop", "import", "convert", "identify",
                 "compare", "cupsd", "lpadmin", "lpstat", "pdfinfo", "pdftoppm")
    if not os.path.exists("/usr/lib/cups/backend/cups-pdf") or not os.path.exists(CUPS_PDF_PPD):
        print("missing the cups-pdf printer driver (printer-driver-cups-pdf)")
        sys.exit(harness.SKIP)
    if os.geteuid() != 0:
        print("the print test runs a CUPS server and its PDF backend, which need root")
        sys.exit(harness.SKIP)
    build, artefacts, probe = sys.argv[1:]

    def body():
        with harness.Session(artefacts) as session:
            exe = session.install(build)
            cups = Cups(session)
            cups.start()
            session.start_desktop()
            session.env = cups.env(session.env)
            PrintRun(session, exe, cups, probe).run()

    harness.main(body)


if __name__ == "__main__":
    main()
