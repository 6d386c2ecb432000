#!/usr/bin/env python3
"""Writes resources/chapters/trialN.rtf from the UTF-8 sources chapterN.txt.

Source markup, one paragraph per line:
  # text        the chapter's opening paragraph: centred, bold, colour 9
  ## text       a heading: right-aligned, bold
  | text        a right-aligned paragraph (verses, the supplication)
  text          a justified paragraph
  ;; text       a comment, ignored; blank lines are ignored too
Inside a paragraph these toggle a run attribute:
  *  bold        ^  colour 9        _  11 points

The documents follow the shape a word processor saves: 7-bit ASCII,
CR LF line ends, every Arabic character as a \\'hh escape of its code page
1256 byte. After writing, every document is decoded again and compared with
its source text, and the sizes are printed.

Usage: make_chapters.py [--check]   (--check compares instead of writing)
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, '..', '..', 'resources', 'chapters'))

# Sizes of the documents the stand-in imitates; each must stay within a
# factor of two.
TARGET = {1: 16247, 2: 11263, 3: 20327, 4: 7809, 5: 10426, 6: 15188,
          7: 32435, 8: 26248, 9: 18074, 10: 52800}
SMALL_RUNS = {2, 3, 9, 10}

CRLF = '\r\n'

OPENING = ('{\\rtf1\\adeflang1025\\ansi\\ansicpg1256\\uc1\\adeff0 '
           '\\deff0\\deflang1025\\deflangfe1025')

FONTS = [
    '{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}',
    '{\\f2\\fmodern\\fcharset0\\fprq1{\\*\\panose 02070309020205020404}Courier New;}',
    '{\\f28\\froman\\fcharset178\\fprq2 Simplified Arabic;}',
    '{\\f36\\froman\\fcharset238\\fprq2 Times New Roman CE;}',
    '{\\f37\\froman\\fcharset204\\fprq2 Times New Roman Cyr;}',
    '{\\f39\\froman\\fcharset161\\fprq2 Times New Roman Greek;}',
    '{\\f40\\froman\\fcharset162\\fprq2 Times New Roman Tur;}',
    '{\\f41\\froman\\fcharset177\\fprq2 Times New Roman (Hebrew);}',
    '{\\f42\\froman\\fcharset178\\fprq2 Times New Roman (Arabic);}',
    '{\\f43\\froman\\fcharset186\\fprq2 Times New Roman Baltic;}',
    '{\\f56\\fmodern\\fcharset238\\fprq1 Courier New CE;}',
    '{\\f57\\fmodern\\fcharset204\\fprq1 Courier New Cyr;}',
    '{\\f59\\fmodern\\fcharset161\\fprq1 Courier New Greek;}',
    '{\\f60\\fmodern\\fcharset162\\fprq1 Courier New Tur;}',
    '{\\f61\\fmodern\\fcharset177\\fprq1 Courier New (Hebrew);}',
    '{\\f62\\fmodern\\fcharset178\\fprq1 Courier New (Arabic);}',
    '{\\f63\\fmodern\\fcharset186\\fprq1 Courier New Baltic;}',
]

COLOURS = [(0, 0, 0), (0, 0, 255), (0, 255, 255), (0, 255, 0), (255, 0, 255),
           (255, 0, 0), (255, 255, 0), (255, 255, 255), (0, 0, 128),
           (0, 128, 128), (0, 128, 0), (128, 0, 128), (128, 0, 0),
           (128, 128, 0), (128, 128, 128), (192, 192, 192)]

PARA_PROPS = '\\li0\\ri0\\sa120\\widctlpar\\rin0\\lin0\\itap0 '

STYLES = (
    '{\\stylesheet{\\qr \\li0\\ri0\\widctlpar\\rtlpar\\wrapdefault\\aspalpha'
    '\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 \\rtlch\\fcs1 '
    '\\af0\\afs24\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1025\\langfe1025'
    '\\cgrid\\langnp1025\\langfenp1025 \\snext0 Normal;}'
    '{\\*\\cs10 \\additive \\ssemihidden Default Paragraph Font;}'
    '{\\s15\\qr \\li0\\ri0\\widctlpar\\rtlpar\\wrapdefault\\aspalpha\\aspnum'
    '\\faauto\\adjustright\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af2\\afs20'
    '\\alang1025 \\ltrch\\fcs0 \\f2\\fs20\\lang1025\\langfe1025\\cgrid'
    '\\langnp1025\\langfenp1025 \\sbasedon0 \\snext15 Plain Text;}}')

DOC_PROPS = ('\\widowctrl\\ftnbj\\aenddoc\\noxlattoyen\\expshrtn\\noultrlspc'
             '\\dntblnsbdb\\nospaceforul\\formshade\\horzdoc\\dgmargin'
             '\\dghspace180\\dgvspace180\\dghshow1\\dgvshow1\\jexpand'
             '\\viewkind1\\viewscale100\\splytwnine\\ftnlytwnine\\htmautsp'
             '\\nolnhtadjtbl\\useltbaln\\alntblind\\lytcalctblwd\\lyttblrtgr'
             '\\lnbrkrule \\fet0')
SECTION = ('\\sectd \\rtlsect\\linex0\\endnhere\\sectlinegrid360'
           '\\sectdefaultcl\\sftnbj ')
MARGINS_10 = '\\margl1152\\margr1152\\margt899\\margb1079'

WRAP = 200


def escape_text(s):
    """Text to RTF: ASCII stays, everything else becomes \\'hh of cp1256."""
    out = []
    for ch in s:
        if ch in '\\{}':
            raise ValueError('RTF special character in text: %r' % ch)
        o = ord(ch)
        if 0x20 <= o < 0x7f:
            out.append(ch)
        else:
            b = ch.encode('cp1256')  # raises for anything outside the page
            out.append("\\'%02x" % b[0])
    return ''.join(out)


def parse_runs(text):
    """Splits a marked-up paragraph into (text, bold, colour9, small) runs."""
    runs = []
    bold = colour = small = False
    buf = []
    for ch in text:
        if ch in '*^_':
            if buf:
                runs.append((''.join(buf), bold, colour, small))
                buf = []
            if ch == '*':
                bold = not bold
            elif ch == '^':
                colour = not colour
            else:
                small = not small
        else:
            buf.append(ch)
    if bold or colour or small:
        raise ValueError('unbalanced run markup in: ' + text)
    if buf:
        runs.append((''.join(buf), bold, colour, small))
    return runs


def parse_source(path):
    """Returns the list of paragraphs (kind, runs)."""
    paras = []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n').rstrip()
            if not line or line.startswith(';;'):
                continue
            if line.startswith('## '):
                kind, body = 'heading', line[3:]
            elif line.startswith('# '):
                kind, body = 'title', line[2:]
            elif line.startswith('| '):
                kind, body = 'right', line[2:]
            else:
                kind, body = 'just', line
            if '  ' in body or body != body.strip():
                raise ValueError('%s:%d: stray spaces' % (path, n))
            paras.append((kind, parse_runs(body)))
    if not paras or paras[0][0] != 'title':
        raise ValueError(path + ': must open with the chapter title')
    if sum(1 for k, _ in paras if k == 'title') != 1:
        raise ValueError(path + ': exactly one title paragraph')
    return paras


def run_rtf(text, bold, colour, small, base_bold=False):
    size = 22 if small else 28
    b = bold or base_bold
    rtl = '\\rtlch\\fcs1 ' + ('\\ab' if b else '') + '\\af28\\afs%d ' % size
    ltr = '\\ltrch\\fcs0 ' + ('\\b' if b else '') + '\\f28\\fs%d' % size
    if colour:
        ltr += '\\cf9'
    return '{' + rtl + ltr + ' ' + escape_text(text) + '}'


def paragraph_rtf(kind, runs):
    if kind == 'title':
        head = '\\pard\\rtlpar\\qc \\li0\\ri0\\sb120\\sa240\\widctlpar' \
               '\\rin0\\lin0\\itap0 '
        runs = [(t, True, True, s) for t, _, _, s in runs]
    elif kind == 'heading':
        head = '\\pard\\rtlpar\\qr \\li0\\ri0\\sb240\\sa120\\keepn' \
               '\\widctlpar\\rin0\\lin0\\itap0 '
        runs = [(t, True, c, s) for t, _, c, s in runs]
    elif kind == 'right':
        head = '\\pard\\rtlpar\\qr ' + PARA_PROPS
    else:
        head = '\\pard\\rtlpar\\qj ' + PARA_PROPS
    parts = [head]
    for t, b, c, s in runs:
        parts.append(run_rtf(t, b, c, s))
    last = runs[-1]
    parts.append(run_rtf('', last[1], last[2], last[3])[:-1] + '\\par }')
    return ''.join(parts)


def wrap(s):
    """Breaks long lines before a backslash, as word processors do; a
    reader ignores the CR LF there."""
    lines = []
    for raw in s.split(CRLF):
        while len(raw) > WRAP:
            cut = raw.find('\\', WRAP)
            if cut < 0:
                break
            lines.append(raw[:cut])
            raw = raw[cut:]
        lines.append(raw)
    return CRLF.join(lines)


def plain_paragraphs(paras):
    return [''.join(t for t, _, _, _ in runs) for _, runs in paras]


def info_group(title, paras):
    text = ' '.join(plain_paragraphs(paras))
    words = len(text.split())
    chars = sum(1 for ch in text if not ch.isspace())
    charsws = len(text)
    return ('{\\info{\\title ' + escape_text(title) + '}{\\author Author}'
            '{\\operator Editor}{\\creatim\\yr2005\\mo1\\dy1\\hr10\\min0}'
            '{\\revtim\\yr2005\\mo1\\dy1\\hr10\\min0}{\\version1}{\\edmins1}'
            '{\\nofpages1}{\\nofwords%d}{\\nofchars%d}'
            '{\\*\\company Publisher}{\\nofcharsws%d}{\\vern8247}}'
            % (words, chars, charsws))


def document(n, paras):
    title = plain_paragraphs(paras)[0]
    page = '\\paperw11906\\paperh16838'
    if n == 10:
        page += MARGINS_10
    page += '\\gutter0\\rtlgutter' + CRLF + DOC_PROPS + SECTION
    head = [OPENING + '{\\fonttbl' + ''.join(FONTS[:3]),
            ''.join(FONTS[3:10]),
            ''.join(FONTS[10:]) + '}',
            '{\\colortbl;' + ''.join('\\red%d\\green%d\\blue%d;' % c
                                     for c in COLOURS) + '}',
            STYLES,
            info_group(title, paras),
            page]
    body = [paragraph_rtf(k, r) for k, r in paras]
    rtf = CRLF.join(wrap(x) for x in head) + CRLF + CRLF.join(
        wrap(x) for x in body) + CRLF + '}' + CRLF
    return rtf.encode('ascii')


# --- verification: an independent small RTF reader -------------------------

SKIP_DESTS = {'fonttbl', 'colortbl', 'stylesheet', 'info'}
TOKEN = re.compile(rb"\\'([0-9a-f]{2})|\\([a-z]+)(-?\d+)? ?|\\(.)|([{}])|(\r\n)|([^\\{}\r\n]+)")


def decode(data):
    """Returns (paragraphs, runs with their sizes and colours)."""
    paras, cur = [], []
    depth, skip_at = 0, None
    star = False
    state = [{'fs': 24, 'cf': 0, 'b': False}]
    sizes = set()
    bold_seen = colour_seen = False
    pos = 0
    while pos < len(data):
        m = TOKEN.match(data, pos)
        if not m:
            raise ValueError('unreadable RTF at %d' % pos)
        pos = m.end()
        hexd, word, arg, sym, brace, eol, text = m.groups()
        if brace == b'{':
            depth += 1
            state.append(dict(state[-1]))
            star = False
            continue
        if brace == b'}':
            if skip_at is not None and depth == skip_at:
                skip_at = None
            depth -= 1
            state.pop()
            continue
        if eol:
            continue
        if skip_at is not None:
            continue
        if sym == b'*':
            star = True
            continue
        if word:
            w = word.decode()
            if star or w in SKIP_DESTS:
                skip_at = depth
                star = False
                continue
            if w == 'par':
                paras.append(''.join(cur))
                cur = []
            elif w == 'fs':
                state[-1]['fs'] = int(arg)
            elif w == 'cf':
                state[-1]['cf'] = int(arg)
            elif w == 'b':
                state[-1]['b'] = arg != b'0'
            continue
        if sym:
            raise ValueError('unexpected control symbol %r' % sym)
        piece = bytes([int(hexd, 16)]).decode('cp1256') if hexd else text.decode('ascii')
        if piece.strip():
            sizes.add(state[-1]['fs'])
            bold_seen |= state[-1]['b']
            colour_seen |= state[-1]['cf'] == 9
        cur.append(piece)
    if depth != 0 or cur:
        raise ValueError('unbalanced document')
    return paras, sizes, bold_seen, colour_seen


def verify(n, data, paras):
    problems = []
    if not data.startswith(OPENING.encode()):
        problems.append('opening line')
    if any(b >= 0x80 for b in data):
        problems.append('non-ASCII byte')
    if data.replace(b'\r\n', b'').count(b'\n') or data.replace(b'\r\n', b'').count(b'\r'):
        problems.append('bare CR or LF')
    if not data.endswith(b'}\r\n'):
        problems.append('ending')
    if (b'\\margl' in data) != (n == 10):
        problems.append('margins')
    for bad in (b'\\u', b'\\pict', b'\\object', b'\\field', b'\\trowd', b'\\page '):
        if re.search(re.escape(bad) + rb'(?![a-z])' if bad != b'\\u' else rb'\\u-?\d', data):
            problems.append('forbidden %s' % bad.decode())
    got, sizes, bold, colour = decode(data)
    if got != plain_paragraphs(paras):
        problems.append('text does not round-trip')
    want_sizes = {28, 22} if n in SMALL_RUNS else {28}
    if sizes != want_sizes:
        problems.append('point sizes %s' % sorted(sizes))
    if not bold or not colour:
        problems.append('no bold or no colour-9 run')
    size = len(data)
    if not TARGET[n] / 2 <= size <= TARGET[n] * 2:
        problems.append('size %d out of range' % size)
    return problems


def main():
    check_only = '--check' in sys.argv[1:]
    total, failed = 0, False
    for n in range(1, 11):
        src = os.path.join(HERE, 'chapter%d.txt' % n)
        paras = parse_source(src)
        data = document(n, paras)
        dest = os.path.join(OUT, 'trial%d.rtf' % n)
        if check_only:
            with open(dest, 'rb') as f:
                if f.read() != data:
                    print('trial%d.rtf: differs from its source' % n)
                    failed = True
        else:
            with open(dest, 'wb') as f:
                f.write(data)
        problems = verify(n, data, paras)
        failed |= bool(problems)
        arabic = sum(1 for p in plain_paragraphs(paras) for ch in p if ord(ch) > 0x7f)
        print('trial%-2d %6d bytes (target %5d, %4.2fx)  %5d Arabic chars  %s'
              % (n, len(data), TARGET[n], len(data) / TARGET[n], arabic,
                 '; '.join(problems) or 'ok'))
        total += len(data)
    print('total %d bytes' % total)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
