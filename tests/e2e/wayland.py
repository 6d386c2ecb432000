#!/usr/bin/env python3
"""The book without an X server.

    wayland.py BUILD_DIR ARTEFACT_DIR

With no display at all (nothing in DISPLAY or WAYLAND_DISPLAY, a display named that does not
answer, a compositor's socket left behind) it says in one line that it needs a graphical desktop
session and exits with status 1. On a Wayland compositor (weston's headless backend) with
neither DISPLAY nor QT_QPA_PLATFORM set, it starts on Wayland: its splash shows, then the main
menu over it after about three seconds and the splash goes, each found pixel for pixel in the
compositor's screenshots.
"""

import glob
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, find_picture, wait_for  # noqa: E402

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCREEN = (1280, 1024)
SOCKET = "qunut-test"
NO_DISPLAY = "needs a graphical desktop session"
UNSERVED_DISPLAY = ":1999"  # far above the numbers the X servers of the other tests take


def picture(name):
    return os.path.join(SOURCE, "resources", "pictures", name + ".jpg")


def expect_no_display(exe, env, case):
    r = subprocess.run([exe], env=env, capture_output=True, text=True, timeout=60,
                       stdin=subprocess.DEVNULL)
    lines = r.stderr.splitlines()
    if r.returncode != 1 or len(lines) != 1 or NO_DISPLAY not in lines[0] or r.stdout:
        raise Failure("%s: status %d, standard error %r, standard output %r"
                      % (case, r.returncode, r.stderr, r.stdout))
    print("%s: %s" % (case, lines[0]))


class Compositor:
    def __init__(self, session):
        self.s = session
        self.env = session.base_env()
        self.shots = session.folder("shots", 0o755)
        self.taken = 0

    def start(self):
        # --debug lets a client other than weston's own take screenshots.
        self.s.spawn(["weston", "--backend=headless-backend.so", "--use-pixman",
                      "--width=%d" % SCREEN[0], "--height=%d" % SCREEN[1],
                      "--socket=" + SOCKET, "--idle-time=0", "--no-config", "--debug"],
                     "weston.log", env=self.env)
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], SOCKET)
        wait_for("weston's socket", lambda: os.path.exists(path), 30)
        self.env["WAYLAND_DISPLAY"] = SOCKET

    def screenshot(self):
        """weston's own picture of its output; returns its path."""
        before = set(glob.glob(os.path.join(self.shots, "*.png")))
        r = subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.shots,
                           capture_output=True, text=True, timeout=30)
        after = set(glob.glob(os.path.join(self.shots, "*.png"))) - before
        if r.returncode != 0 or len(after) != 1:
            raise Failure("weston-screenshooter: status %d, %s" % (r.returncode, r.stderr.strip()))
        self.taken += 1
        path = os.path.join(self.s.artefacts, "%02d-wayland.png" % self.taken)
        os.replace(after.pop(), path)
        return path

    def shows(self, name, present=True):
        """Waits until picture name is (or is no longer) on the output; returns where."""
        seen = {}

        def look():
            seen["shot"] = self.screenshot()
            seen["at"] = find_picture(seen["shot"], picture(name))
            return (seen["at"] is not None) == present
        wait_for("%s %s on the Wayland output" % (name, "shown" if present else "gone"),
                 look, 30, 0.5)
        return seen["at"]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("weston", "weston-screenshooter", "convert")
    build, artefacts = sys.argv[1:]

    def body():
        with harness.Session(artefacts) as session:
            exe = session.install(build)
            bare = session.base_env()
            if any(k in bare for k in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")):
                raise Failure("the test's environment still names a display")

            expect_no_display(exe, bare, "no display")
            expect_no_display(exe, dict(bare, DISPLAY=UNSERVED_DISPLAY), "an X display nobody serves")
            stale = os.path.join(bare["XDG_RUNTIME_DIR"], "wayland-stale")
            left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            left.bind(stale)
            left.close()
            expect_no_display(exe, dict(bare, WAYLAND_DISPLAY="wayland-stale"),
                              "a compositor's socket left behind")

            weston = Compositor(session)
            weston.start()
            proc = session.spawn([exe], "qunut.log", env=weston.env)
            splash = weston.shows("splashf")
            print("the splash shows on Wayland at %s" % (splash,))
            started = time.monotonic()
            main_menu = weston.shows("mainf")
            print("the main menu shows at %s, %.1f s after the splash was seen"
                  % (main_menu, time.monotonic() - started))
            weston.shows("splashf", present=False)
            if proc.poll() is not None:
                raise Failure("the book ended with status %d on Wayland" % proc.returncode)
            with open(os.path.join(artefacts, "qunut.log"), encoding="utf-8",
                      errors="replace") as f:
                log = f.read()
            if "xcb" in log or "Could not" in log:
                raise Failure("the book's log on Wayland: " + log.strip())

    harness.main(body)


if __name__ == "__main__":
    main()
