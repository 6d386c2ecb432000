#!/usr/bin/env python3
"""cmake/include-cycles on small source trees: a cycle between the units of one folder is found
and fails the run; includes one way, across folders, of a unit's own header and between the
window units are no cycle.

    include_cycles.py SOURCE_DIR
"""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import sys
import tempfile
import unittest

SCRIPT = os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "cmake", "include-cycles")


def load_script():
    loader = importlib.machinery.SourceFileLoader("include_cycles", SCRIPT)
    loaded = importlib.util.spec_from_loader("include_cycles", loader)
    module = importlib.util.module_from_spec(loaded)
    loader.exec_module(module)
    return module


cycles = load_script()

# Each case: {file: [project headers it includes]}, and the cycles expected (units, sorted).
CASES = {
    "two headers including each other": (
        {"x/a.h": ["x/b.h"], "x/b.h": ["x/a.h"]},
        [["x/a", "x/b"]]),
    "each source including the other's header": (
        {"x/a.h": [], "x/a.cpp": ["x/a.h", "x/b.h"], "x/b.h": [], "x/b.cpp": ["x/b.h", "x/a.h"]},
        [["x/a", "x/b"]]),
    "a ring of three": (
        {"x/a.cpp": ["x/b.h"], "x/b.h": [], "x/b.cpp": ["x/c.h"], "x/c.h": [], "x/c.cpp": ["x/a.h"],
         "x/a.h": []},
        [["x/a", "x/b", "x/c"]]),
    "two rings in two folders": (
        {"x/a.h": ["x/b.h"], "x/b.h": ["x/a.h"], "y/c.cpp": ["y/d.h"], "y/d.h": [],
         "y/d.cpp": ["y/c.h"], "y/c.h": []},
        [["x/a", "x/b"], ["y/c", "y/d"]]),
    "one way": (
        {"x/a.cpp": ["x/a.h", "x/b.h"], "x/a.h": ["x/b.h"], "x/b.h": [], "x/b.cpp": ["x/b.h"]},
        []),
    "across folders": (
        {"x/a.cpp": ["y/b.h"], "x/a.h": [], "y/b.cpp": ["x/a.h"], "y/b.h": []},
        []),
    "a header of its own taken out of the ring": (
        {"x/a.cpp": ["x/shared.h"], "x/a.h": [], "x/b.cpp": ["x/shared.h", "x/a.h"], "x/b.h": [],
         "x/shared.h": []},
        []),
    "the window units": (
        {"shell/main.cpp": ["shell/splash.h"], "shell/main.h": [], "shell/splash.cpp": ["shell/main.h"],
         "shell/splash.h": []},
        []),
    "the build folder": (
        {"x/a.h": [], "x/build/a.h": ["x/b.h"], "x/b.h": ["x/a.h"]},
        []),
}


def write_tree(root, files):
    for name, includes in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#pragma once\n")
            for inc in includes:
                f.write('#include "%s"\n' % inc)
            f.write("#include <QString>\n")


class IncludeCycles(unittest.TestCase):
    def test_cases(self):
        for name, (files, expected) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    status = cycles.main(["include-cycles", root])
                found = cycles.cycles(cycles.graph(cycles.units(root, sorted(
                    d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))))))
                self.assertEqual(found, expected)
                self.assertEqual(status, 1 if expected else 0)
                self.assertEqual(len(out.getvalue().splitlines()), len(expected))


if __name__ == "__main__":
    unittest.main()
