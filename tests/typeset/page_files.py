#!/usr/bin/env python3
"""Page files of one's own through `qunut-content lines page FILE`, as the viewer shows them.

    page_files.py QUNUT_CONTENT SOURCE_DIR

A stored page given as a file sets the lines `lines page K` sets, whether its bytes are the
stored ones (the build's prepared markup) or not (the passes at run time); hostile markup comes
out within the page limits with its text. Exits non-zero with the first faults found.
"""

import os
import subprocess
import sys
import tempfile

WIDTH = 600


def run(tool, *args):
    return subprocess.run([tool, "lines", *args, "--width", str(WIDTH)], capture_output=True,
                          timeout=120, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def texts(out):
    return [row.split("\t", 6)[6] for row in out.stdout.decode("utf-8").split("\n") if row]


def lefts(out, text):
    return {row.split("\t")[2] for row in out.stdout.decode("utf-8").split("\n")
            if row and row.split("\t", 6)[6] == text}


def main():
    tool, source = sys.argv[1], sys.argv[2]
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        for k in (1, 2, 3):
            stored = run(tool, "page", str(k))
            with open(os.path.join(source, "resources", "pages", "first%d.htm" % k), "rb") as f:
                page = f.read()
            for name, data in (("stored bytes", page), ("another byte", page + b"\r\n")):
                path = os.path.join(folder, "%d-%s.htm" % (k, name.replace(" ", "-")))
                with open(path, "wb") as f:
                    f.write(data)
                own = run(tool, "page", path)
                if own.returncode != 0 or own.stdout != stored.stdout:
                    faults.append("page %d as a file (%s) sets other lines than page %d" % (k, name, k))

        def page_file(name, markup):
            path = os.path.join(folder, name + ".htm")
            with open(path, "w", encoding="ascii") as f:
                f.write(markup)
            out = run(tool, "page", path)
            if out.returncode != 0:
                faults.append("%s: status %d: %s" % (name, out.returncode, out.stderr.decode()))
            return out

        out = page_file("wbr", "<wbr>" * 60 + "<p><b>bold</b></p>")
        if "bold" not in texts(out):
            faults.append("60 wbr: the paragraph after them is not shown")
        rows = "<table>" + "<tr><td title=\" colspan=1000\">b</td></tr>" * 1000 + "</table>"
        out = page_file("span-in-value", rows)
        if texts(out).count("b") != 1000 or len(lefts(out, "b")) != 1:
            faults.append("a span inside another attribute's value: not 1000 rows of one column")
        page_file("cut-off", "<table><tr><tr><td w=' colspan=214")
        out = page_file("trailing-tr", "<p>a</p><table><tr><td>cell</td></tr><tr")
        if "cell" not in texts(out) or any("<tr" in t for t in texts(out)):
            faults.append("a trailing <tr: %r" % texts(out))
        if run(tool, "page", os.path.join(folder, "missing.htm")).returncode != 1:
            faults.append("a missing page file is not an error")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
