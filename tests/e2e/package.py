#!/usr/bin/env python3
"""The install and the Debian package built from it.

    package.py BUILD_DIR ARTEFACT_DIR

cmake --install puts the program, its menu entry, its icon and its AppStream data in their
standard places; cpack -G DEB packs the same files as package qunut with the library
dependencies read off the binary. The menu entry and the metadata pass their validators, the
theme icon is the stored icon, the copyright file names the embedded typeface's licence, and
lintian finds neither an error nor a warning in the package.
"""

import configparser
import os
import re
import shutil
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Failure, run  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = "io.github.qunut"
ICO = os.path.join(SOURCE, "resources", "icon", "mainicon.ico")


def icon_sizes():
    """The sizes of the images the stored icon holds, as ImageMagick's own decoder reads them,
    each with its frame's index."""
    out = run(["identify", "-format", "%p %wx%h\n", ICO]).stdout.split("\n")
    sizes = {}
    for line in out:
        if line.strip():
            index, size = line.split()
            sizes.setdefault(size, int(index))
    return sizes


def theme_icon(size):
    return "share/icons/hicolor/%s/apps/qunut.png" % size


FILES = ["bin/qunut", "share/applications/qunut.desktop",
         "share/metainfo/%s.metainfo.xml" % APP_ID,
         "share/doc/qunut/copyright", "share/doc/qunut/changelog.gz",
         "share/man/man1/qunut.1.gz"] + [theme_icon(size) for size in sorted(icon_sizes())]
# Libraries the program links; the font is embedded, so no font package may be named.
WANTED_DEPENDS = ["libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6printsupport6",
                  "libjpeg62-turbo", "zlib1g", "libc6", "libxcb1",
                  "qt6-qpa-plugins", "qt6-wayland"]
# The one book per user is a plain local socket: no network library is loaded at start.
UNWANTED_DEPENDS = ["libqt6network6"]


def tree(root):
    found = []
    for folder, _, files in os.walk(root):
        for f in files:
            found.append(os.path.relpath(os.path.join(folder, f), root))
    return sorted(found)


def check_layout(prefix, what):
    files = tree(prefix)
    missing = [f for f in FILES if f not in files]
    if missing:
        raise Failure("%s lacks %s (has %s)" % (what, missing, files))
    extra = [f for f in files if f not in FILES]
    if extra:
        raise Failure("%s holds files nobody asked for: %s" % (what, extra))
    if not os.access(os.path.join(prefix, "bin/qunut"), os.X_OK):
        raise Failure("%s: bin/qunut is not executable" % what)


def check_entry(prefix):
    desktop = os.path.join(prefix, FILES[1])
    r = run(["desktop-file-validate", desktop], check=False)
    if r.returncode != 0 or r.stdout.strip():
        raise Failure("desktop-file-validate: " + (r.stdout + r.stderr).strip())
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop, encoding="utf-8")
    e = entry["Desktop Entry"]
    if e.get("Exec", "").split()[0] != "qunut" or e.get("Icon") != "qunut":
        raise Failure("the menu entry starts %r with icon %r" % (e.get("Exec"), e.get("Icon")))
    if e.get("Type") != "Application" or e.get("Terminal", "false") != "false":
        raise Failure("the menu entry is not a graphical application")

    metainfo = os.path.join(prefix, FILES[2])
    r = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], check=False)
    if r.returncode != 0:
        raise Failure("appstreamcli validate: " + (r.stdout + r.stderr).strip())
    component = ET.parse(metainfo).getroot()
    if component.findtext("id") != APP_ID:
        raise Failure("metainfo id is %r" % component.findtext("id"))
    if component.findtext("launchable") != "qunut.desktop":
        raise Failure("metainfo launches %r, not the installed menu entry"
                      % component.findtext("launchable"))
    if component.findtext("provides/binary") != "qunut":
        raise Failure("metainfo does not provide the binary qunut")
    if "@" in open(metainfo, encoding="utf-8").read():
        raise Failure("metainfo has an unreplaced @VARIABLE@")


def check_icon(prefix, tmp):
    """A theme icon at every size the stored icon holds, each that image pixel for pixel."""
    for size, index in icon_sizes().items():
        png = os.path.join(prefix, theme_icon(size))
        w, h = size.split("x")
        out = run(["identify", "-format", "%m %w %h", png]).stdout.split()
        if out != ["PNG", w, h]:
            raise Failure("theme icon %s is %s, not a %s PNG" % (png, out, size))
        # Read by ImageMagick's own ICO decoder: the picture must be the stored icon's.
        a = os.path.join(tmp, "ico.rgba")
        b = os.path.join(tmp, "png.rgba")
        run(["convert", "%s[%d]" % (ICO, index), "-depth", "8", "RGBA:" + a])
        run(["convert", png, "-depth", "8", "RGBA:" + b])
        with open(a, "rb") as fa, open(b, "rb") as fb:
            if fa.read() != fb.read():
                raise Failure("the %s theme icon differs from the stored icon" % size)


def check_copyright(prefix):
    text = open(os.path.join(prefix, "share/doc/qunut/copyright"), encoding="utf-8").read()
    if not text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                           "copyright-format/1.0/\n"):
        raise Failure("the copyright file is not in the machine-readable format")
    for licence in ("GPL-3.0-or-later", "CC-BY-SA-4.0", "OFL-1.1"):
        # Named by a files paragraph, and given its own paragraph with the text.
        if ("License: %s\n" % licence) not in text or ("\nLicense: %s\n " % licence) not in text:
            raise Failure("the copyright file lacks the licence %s" % licence)
    if "Noto Naskh Arabic" not in text:
        raise Failure("the copyright file does not name the embedded typeface")


def check_lintian(deb, artefacts):
    r = run(["lintian", "--fail-on", "none", "--display-info", deb], check=False)
    report = [line for line in r.stdout.splitlines() if line.strip()]
    with open(os.path.join(artefacts, "lintian.txt"), "w") as f:
        f.write("\n".join(report) + "\n")
    if r.returncode != 0:
        raise Failure("lintian did not run (status %d): %s" % (r.returncode, r.stderr.strip()))
    faults = [line for line in report if line.startswith(("E: ", "W: "))]
    if faults:
        raise Failure("lintian:\n" + "\n".join(faults))


def check_package(build, tmp, artefacts):
    out = os.path.join(tmp, "cpack")
    run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    if len(debs) != 1 or not re.match(r"qunut_[0-9.]+(-[0-9]+)?_[a-z0-9]+\.deb$", debs[0]):
        raise Failure("cpack made %s, not one qunut_VERSION_ARCH.deb" % debs)
    deb = os.path.join(out, debs[0])
    shutil.copy(deb, artefacts)

    fields = {}
    for name in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Section"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    if fields["Package"] != "qunut" or not fields["Maintainer"]:
        raise Failure("package fields: %s" % fields)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    if fields["Architecture"] != arch:
        raise Failure("package is for %s, not %s" % (fields["Architecture"], arch))
    depends = [d.strip().split()[0] for d in re.split(r"[,|]", fields["Depends"]) if d.strip()]
    missing = [d for d in WANTED_DEPENDS if d not in depends]
    if missing:
        raise Failure("Depends %r lacks %s" % (fields["Depends"], missing))
    unwanted = [d for d in UNWANTED_DEPENDS if d in depends]
    if unwanted:
        raise Failure("Depends %r names %s" % (fields["Depends"], unwanted))
    if any(d.startswith("fonts-") for d in depends):
        raise Failure("Depends names a font package although the font is embedded: "
                      + fields["Depends"])

    listing = run(["dpkg-deb", "-c", deb]).stdout
    with open(os.path.join(artefacts, "contents.txt"), "w") as f:
        f.write(listing)
    check_lintian(deb, artefacts)
    root = os.path.join(tmp, "deb")
    run(["dpkg-deb", "-x", deb, root])
    check_layout(os.path.join(root, "usr"), "the package's /usr")
    if tree(root) != sorted("usr/" + f for f in FILES):
        raise Failure("the package installs outside /usr: %s" % tree(root))
    exe = os.path.join(root, "usr/bin/qunut")
    dynamic = run(["readelf", "-d", exe]).stdout
    if "RPATH" in dynamic or "RUNPATH" in dynamic:
        raise Failure("the packaged binary still has a run path into the build")
    return root


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    harness.need("cmake", "cpack", "dpkg-deb", "dpkg-shlibdeps", "identify", "convert", "readelf",
                 "desktop-file-validate", "appstreamcli", "lintian")
    build, artefacts = sys.argv[1:]

    def body():
        with harness.Session(artefacts) as session:
            prefix = session.folder("prefix", 0o755)
            run(["cmake", "--install", build, "--prefix", prefix])
            check_layout(prefix, "cmake --install")
            check_entry(prefix)
            check_icon(prefix, session.tmp)
            check_copyright(prefix)
            root = check_package(build, session.tmp, artefacts)
            check_entry(os.path.join(root, "usr"))
            check_copyright(os.path.join(root, "usr"))

    harness.main(body)


if __name__ == "__main__":
    main()
