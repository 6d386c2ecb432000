#!/usr/bin/env python3
"""The typesetting of the chapters and the pages, read off `qunut-content lines`.

    typesetting.py QUNUT_CONTENT SOURCE_DIR

For every chapter and page, at two column widths: no line breaks inside a word; every line of
a justified paragraph but its last reaches both edges of the column; headings and text come out
at the size their document declares (chapters: the sizes the chapter sources give; pages: h1 and
h2 at the font-size of the page's own markup). Exits non-zero with the first faults found.
"""

import html.parser
import os
import re
import subprocess
import sys

WIDTHS = (480, 686)
# How far a line's outer glyph may stay inside the column edge, as a share of its font's size:
# the side bearings of Naskh letters, short of a space's width (about a quarter of the size),
# which is what a line Qt leaves unfilled misses.
EDGE = 0.18
PX_PER_PT = 96 / 72


class Faults:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append("%s: %s" % (where, text))


def lines(tool, kind, number, width):
    out = subprocess.run([tool, "lines", kind, str(number), "--width", str(width)],
                         capture_output=True, check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    rows = []
    for raw in out.stdout.decode("utf-8").split("\n"):
        if not raw:
            continue
        block, line, left, right, top, font_px, text = raw.split("\t", 6)
        rows.append(dict(block=int(block), line=int(line), left=float(left), right=float(right),
                         top=float(top), font_px=float(font_px), text=text))
    return rows


def by_block(rows):
    blocks = {}
    for row in rows:
        blocks.setdefault(row["block"], []).append(row)
    return blocks


def ends_between_words(text):
    return text.endswith((" ", "\u00a0", "\\n", "\\t", "-"))


def check_breaks(faults, where, blocks):
    for number, rows in blocks.items():
        for row in rows[:-1]:
            if not ends_between_words(row["text"]):
                faults.add(where, "block %d line %d breaks inside a word: ...%s | %s..."
                           % (number, row["line"], row["text"][-12:], rows[row["line"]]["text"][:12]))


def check_justified(faults, where, rows, width):
    for row in rows[:-1]:
        if row["text"].endswith("\\n"):
            continue    # a line break ends the line, as it ends a paragraph
        edge = EDGE * row["font_px"]
        if row["left"] > edge or row["right"] < width - edge or row["right"] > width + edge:
            faults.add(where, "block %d line %d of a justified paragraph spans %.1f to %.1f of %d"
                       % (row["block"], row["line"], row["left"], row["right"], width))


def chapter_paragraphs(source):
    """(kind, small) per paragraph of a chapter source, as make_chapters.py reads them."""
    out = []
    with open(source, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith(";;"):
                continue
            if line.startswith("## "):
                kind, body = "heading", line[3:]
            elif line.startswith("# "):
                kind, body = "title", line[2:]
            elif line.startswith("| "):
                kind, body = "right", line[2:]
            else:
                kind, body = "just", line
            out.append((kind, body.startswith("_")))
    return out


class Headings(html.parser.HTMLParser):
    """Text and declared size in pt of every h1 and h2 of a page."""

    def __init__(self):
        super().__init__()
        self.sheet = {}
        self.in_style = False
        self.stack = []
        self.found = []

    def handle_starttag(self, tag, attrs):
        style = dict(attrs).get("style") or ""
        size = re.search(r"font-size:\s*([\d.]+)pt", style)
        if tag == "style":
            self.in_style = True
        if tag in ("h1", "h2"):
            self.stack.append([tag, "", self.sheet.get(tag)])
        if self.stack and size:
            self.stack[-1][2] = float(size.group(1))

    def handle_endtag(self, tag):
        if tag == "style":
            self.in_style = False
        if tag in ("h1", "h2") and self.stack:
            name, text, size = self.stack.pop()
            self.found.append((name, " ".join(text.split()), size))

    def handle_data(self, data):
        if self.in_style:
            for name, body in re.findall(r"\b(h[12])\s*\{([^}]*)\}", data):
                size = re.search(r"font-size:\s*([\d.]+)pt", body)
                if size:
                    self.sheet[name] = float(size.group(1))
        elif self.stack:
            self.stack[-1][1] += data


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    tool, source = sys.argv[1:]
    faults = Faults()
    for n in range(1, 11):
        paragraphs = chapter_paragraphs(os.path.join(source, "tools", "chapters", "chapter%d.txt" % n))
        for width in WIDTHS:
            where = "chapter %d at %d px" % (n, width)
            blocks = by_block(lines(tool, "chapter", n, width))
            check_breaks(faults, where, blocks)
            if len(blocks) < len(paragraphs):
                faults.add(where, "%d blocks for %d paragraphs" % (len(blocks), len(paragraphs)))
                continue
            for number, (kind, small) in enumerate(paragraphs, 1):
                rows = blocks[number]
                if kind == "just":
                    check_justified(faults, where, rows, width)
                expected = round((11 if small else 14) * PX_PER_PT)
                if rows[0]["font_px"] != expected:
                    faults.add(where, "block %d (%s) at %g px, not %d"
                               % (number, kind, rows[0]["font_px"], expected))
    for k in range(1, 4):
        parser = Headings()
        with open(os.path.join(source, "resources", "pages", "first%d.htm" % k), "rb") as f:
            parser.feed(f.read().decode("cp1256"))
        if not parser.found:
            faults.add("page %d" % k, "no headings found in its markup")
        for width in WIDTHS:
            where = "page %d at %d px" % (k, width)
            blocks = by_block(lines(tool, "page", k, width))
            check_breaks(faults, where, blocks)
            # A heading's words may come again later (page 3's table names its sections):
            # the first block with them is the heading.
            texts = {}
            for rows in blocks.values():
                texts.setdefault(" ".join("".join(r["text"] for r in rows).split()), rows)
            for name, text, size in parser.found:
                rows = texts.get(text)
                if rows is None:
                    faults.add(where, "%s %r is not laid out as a block of its own" % (name, text))
                    continue
                if size is None:
                    faults.add(where, "%s %r declares no size" % (name, text))
                elif rows[0]["font_px"] != round(size * PX_PER_PT):
                    faults.add(where, "%s %r at %g px, declared %gpt (%d px)"
                               % (name, text, rows[0]["font_px"], size, round(size * PX_PER_PT)))
    for item in faults.items[:40]:
        print(item)
    if faults.items:
        print("%d faults" % len(faults.items))
        sys.exit(1)
    print("10 chapters and 3 pages at %s px: no faults" % ", ".join(map(str, WIDTHS)))


if __name__ == "__main__":
    main()
