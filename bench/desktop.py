"""Runs qunut-bench-desktop once on a desktop of its own: Xvfb with openbox and a session bus,
as tests/e2e/harness.py starts them. Prints the bench's lines; asserts nothing about time.

    python3 bench/desktop.py BUILD_FOLDER [ARTEFACTS] [qunut-bench-desktop options...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def main():
    build = sys.argv[1]
    artefacts = sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "bench", "desktop-artefacts")
    options = sys.argv[3:]
    bench = os.path.join(build, "bench", "qunut-bench-desktop")
    if not os.access(bench, os.X_OK):
        print("qunut-bench-desktop is not built (it needs libx11-dev, libxdamage-dev, libxtst-dev)")
        sys.exit(harness.SKIP)
    harness.need("Xvfb", "xauth", "openbox", "xprop", "dbus-run-session")
    with harness.Session(artefacts) as session:
        session.start_desktop()
        proc = session.spawn(["dbus-run-session", "--", bench] + options, "bench.log")
        status = proc.wait()
        if status != 0:
            print("the screen as the bench left it: " + session.screenshot("failed"))
        with open(os.path.join(artefacts, "bench.log")) as log:
            sys.stdout.write(log.read())
        sys.exit(status)


if __name__ == "__main__":
    main()
