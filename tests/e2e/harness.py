"""The real desktop for the end-to-end tests: an X server of their own (Xvfb) with openbox, the
program installed into a scratch prefix, and a user's hands (xdotool) and eyes (ImageMagick).

Every process started here is tied to the test: it gets SIGTERM when the test process dies, and
is stopped on every way out of the Session. So are the ones they start in turn: the test process
adopts whatever they leave behind (a bus-activated service outlives its bus) and the Session
ends those too.
"""

import ctypes
import os
import random
import re
import secrets
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77            # CTest's SKIP_RETURN_CODE for the tests: a tool of the test is missing
SCREEN = (1280, 1024)
APP_CLASS = "qunut"  # WM_CLASS instance of the installed program
# The system's own interpreter, the one Debian's python3-gi binds (tasklist.py needs it).
DEBIAN_PYTHON = "/usr/bin/python3"
ACCESSIBILITY_BUS = "/usr/libexec/at-spi-bus-launcher"

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


class Failure(Exception):
    pass


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def sweep(pattern):
    """Removes what an earlier run that was killed outright left: names made by stale_name()."""
    folder, prefix = os.path.split(pattern)
    for name in os.listdir(folder):
        m = re.match(re.escape(prefix) + r"(\d+)-", name)
        if m and not alive(int(m.group(1))):
            path = os.path.join(folder, name)
            if os.path.isdir(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)


def stale_name(prefix):
    """prefix + this process's id: a later run knows the name is stale once the id is gone."""
    return "%s%d-" % (prefix, os.getpid())


def _descendants(pid):
    """The living processes under pid, children before their own."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(0), []):
            found.append(child)
            todo.append(child)
    return found


def _reap():
    """Collects the exit of every adopted child that has ended."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def stop_descendants(timeout=10.0):
    """Ends every process still running under this one: SIGTERM, then SIGKILL."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        _reap()
        left = _descendants(os.getpid())
        for pid in left:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + timeout
        while left and time.monotonic() < end:
            _reap()
            left = _descendants(os.getpid())
            if left:
                time.sleep(0.1)
        if not left:
            break
    # Those that ended while their parent did came here, and are collected.
    time.sleep(0.2)
    _reap()


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("missing test tools: " + " ".join(missing) + " (tools/setup test installs them)")
        sys.exit(SKIP)


def wait_for(what, predicate, timeout=30.0, interval=0.1):
    """Polls predicate until it returns something true; fails naming what after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def run(cmd, env=None, check=True, text=True, **kw):
    r = subprocess.run(cmd, env=env, capture_output=True, text=text, **kw)
    if check and r.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(cmd), r.returncode, r.stderr.strip()))
    return r


class Session:
    """A scratch folder, an X server with a window manager, and the processes to stop."""

    def __init__(self, artefacts):
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)
        for old in os.listdir(artefacts):
            if old.endswith(".png") or old.endswith(".log"):
                os.remove(os.path.join(artefacts, old))
        sweep(os.path.join(tempfile.gettempdir(), "qunut-e2e-"))
        self.tmp = tempfile.mkdtemp(prefix=stale_name("qunut-e2e-"))
        os.chmod(self.tmp, 0o755)
        self.procs = []
        self.cleanups = []
        self.env = None
        self.display = None
        self.screen = SCREEN
        self.shots = 0

    # --- lifetime -----------------------------------------------------------------------------

    def __enter__(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self._on_signal)
        # What the processes of the test leave behind comes to the test, to be ended with it.
        _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1)
        return self

    def _on_signal(self, signum, _frame):
        raise SystemExit(128 + signum)

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            self.stop(proc)
        for fn in reversed(self.cleanups):
            try:
                fn()
            except Exception as e:  # cleanup must go on
                print("cleanup: %s" % e)
        # Sessions follow one another, never nest: what is left under the test is this one's.
        stop_descendants()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def spawn(self, cmd, log, env=None, **kw):
        out = open(os.path.join(self.artefacts, log), "w")
        proc = subprocess.Popen(cmd, env=env or self.env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, preexec_fn=_die_with_parent, **kw)
        out.close()
        self.procs.append(proc)
        return proc

    @staticmethod
    def stop(proc):
        if proc.poll() is not None:
            return
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    def folder(self, name, mode=0o700):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, exist_ok=True)
        os.chmod(path, mode)
        return path

    # --- the desktop --------------------------------------------------------------------------

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "WAYLAND_", "XDG_", "CUPS_")) and
               k not in ("DISPLAY", "XAUTHORITY", "PRINTER", "LPDEST", "SESSION_MANAGER",
                         "DBUS_SESSION_BUS_ADDRESS")}
        home = self.folder("home", 0o755)
        env.update({
            "HOME": home,
            "XDG_RUNTIME_DIR": self.folder("run"),
            "XDG_CONFIG_HOME": self.folder("home/.config"),
            "XDG_CACHE_HOME": self.folder("home/.cache"),
            "XDG_DATA_HOME": self.folder("home/.local/share"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def start_desktop(self, screen=SCREEN, wm="openbox"):
        """Xvfb on a free display with a cookie of its own, then the window manager: openbox,
        or xfwm4 (with a session bus of its own, for its settings daemon). wm=None: a bare X
        server that ends when its last client leaves, as one started for a single program."""
        self.screen = screen
        env = self.base_env()
        auth = os.path.join(self.tmp, "xauthority")
        for _ in range(30):
            n = random.randrange(100, 900)
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            open(auth, "w").close()
            run(["xauth", "-f", auth, "add", ":%d" % n, ".", secrets.token_hex(16)])
            ready_r, ready_w = os.pipe()
            proc = self.spawn(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % screen,
                               "-nolisten", "tcp", "-auth", auth,
                               "-noreset" if wm else "-terminate",
                               "-displayfd", str(ready_w)],
                              "xvfb.log", env=env, pass_fds=(ready_w,))
            os.close(ready_w)
            ok = self._wait_ready(ready_r, proc)
            os.close(ready_r)
            if ok:
                break
            self.stop(proc)
            self.procs.remove(proc)
        else:
            raise Failure("no X display number could be taken")
        self.display = ":%d" % n
        env["DISPLAY"] = self.display
        env["XAUTHORITY"] = auth
        self.env = env
        if wm is None:
            return
        if wm == "openbox":
            self.spawn(["openbox", "--sm-disable"], "openbox.log")
        elif wm == "xfwm4":
            # On a session bus of its own, which dbus-run-session leaves running when it is
            # stopped: the bus and the services it starts (xfconfd, the accessibility bus) end
            # with the group.
            proc = self.spawn(["dbus-run-session", "--", "xfwm4", "--compositor=off",
                               "--sm-client-disable"], "xfwm4.log", start_new_session=True)
            self.cleanups.append(lambda: _kill_group(proc.pid))
        elif wm in DESKTOP_SESSIONS:
            DESKTOP_SESSIONS[wm](self)
            return
        else:
            raise Failure("unknown window manager " + wm)
        self.wait_for_window_manager()

    def wait_for_window_manager(self):
        wait_for("the window manager", lambda: "window id" in run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, check=False).stdout)

    def start_session_bus(self, accessibility=True):
        """A D-Bus session bus of the test's own, for the test, the desktop and the programs it
        starts, the services it starts ending with it; with the accessibility bus launched by the
        test itself (one activated by the bus would outlive it), which ends its own bus when it
        is stopped. Returns the bus address."""
        ready_r, ready_w = os.pipe()
        proc = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--print-address=%d" % ready_w], "session-bus.log", pass_fds=(ready_w,),
                          start_new_session=True)
        # Services the bus starts (xfconfd) are in its process group.
        self.cleanups.append(lambda: _kill_group(proc.pid))
        os.close(ready_w)
        address = self._read_line(ready_r, proc)
        os.close(ready_r)
        if not address:
            raise Failure("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        # The test's own AT-SPI and D-Bus clients talk on it too, while it lasts.
        previous = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self.cleanups.append(lambda: os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None) if previous is None
                             else os.environ.update(DBUS_SESSION_BUS_ADDRESS=previous))
        if accessibility:
            self.spawn([ACCESSIBILITY_BUS, "--launch-immediately"], "accessibility-bus.log")
            wait_for("the accessibility bus", lambda: "true" in run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                env=self.env, check=False).stdout)
        return address

    @staticmethod
    def _read_line(fd, proc, timeout=30.0):
        end = time.monotonic() + timeout
        data = b""
        while time.monotonic() < end and proc.poll() is None:
            r, _, _ = select.select([fd], [], [], 0.2)
            if r:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                data += chunk
                if data.endswith(b"\n"):
                    return data.decode().strip()
        return None

    # --- desktop sessions -----------------------------------------------------------------

    def write_gtk_settings(self, theme, prefer_dark=True):
        """The GTK settings a desktop without a settings daemon reads: settings.ini."""
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-theme-name=%s\ngtk-application-prefer-dark-theme=%d\n"
                    % (theme, 1 if prefer_dark else 0))

    def gtk_theme(self):
        """The GTK theme a GTK program on this desktop takes, as GTK itself reports it."""
        r = run([DEBIAN_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0'); "
                 "from gi.repository import Gtk; "
                 "print(Gtk.Settings.get_default().props.gtk_theme_name)"],
                env=self.env, check=False)
        return r.stdout.strip()

    def set_xfce_theme(self, theme):
        """What Xfce's Appearance dialog does: the theme in xfconf, which xfsettingsd hands on
        to every running program."""
        run(["xfconf-query", "-c", "xsettings", "-p", "/Net/ThemeName", "-n", "-t", "string",
             "-s", theme], env=self.env)

    def start_xfce(self, theme="Adwaita-dark"):
        """An Xfce session as a user has it: its session bus, the settings daemon xfsettingsd
        with the GTK theme set in xfconf, xfwm4 and xfce4-panel with Xfce's default panels."""
        self.env["XDG_CURRENT_DESKTOP"] = "XFCE"
        self.start_session_bus(accessibility=False)
        channels = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                                "xfce-perchannel-xml")
        os.makedirs(channels, exist_ok=True)
        shutil.copy(XFCE_DEFAULT_PANEL, os.path.join(channels, "xfce4-panel.xml"))
        self.set_xfce_theme(theme)
        self.spawn(["xfwm4", "--compositor=off", "--sm-client-disable"], "xfwm4.log",
                   start_new_session=True)
        self.wait_for_window_manager()
        self.spawn(["xfsettingsd", "--sm-client-disable"], "xfsettingsd.log",
                   start_new_session=True)
        wait_for("xfsettingsd to hand out the theme", lambda: self.gtk_theme() == theme, 30, 0.5)
        panel = self.spawn(["xfce4-panel", "--sm-client-disable"], "xfce4-panel.log",
                           start_new_session=True)
        # The panel's plugins run in processes of their own, in its process group.
        self.cleanups.append(lambda: _kill_group(panel.pid))
        wait_for("the panel to reserve its place", lambda: self.workarea() != (0, 0) + self.screen,
                 30, 0.3)

    def start_mutter(self, theme="Adwaita-dark"):
        """GNOME's window manager, mutter, on the X server, with the dark GTK theme in the GTK
        settings (GNOME's own settings daemon is not needed for it)."""
        self.env["XDG_CURRENT_DESKTOP"] = "GNOME"
        self.start_session_bus(accessibility=False)
        self.write_gtk_settings(theme)
        self.spawn(["mutter", "--x11", "--replace", "--sm-disable"], "mutter.log",
                   start_new_session=True)
        self.wait_for_window_manager()

    def workarea(self):
        """The first desktop's work area (x, y, w, h): the screen less the panels."""
        out = run(["xprop", "-root", "_NET_WORKAREA"], env=self.env, check=False).stdout
        values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])[:4]]
        return tuple(values) if len(values) == 4 else (0, 0) + self.screen

    @staticmethod
    def _wait_ready(fd, proc, timeout=30.0):
        end = time.monotonic() + timeout
        data = b""
        while time.monotonic() < end:
            if proc.poll() is not None:
                return False
            r, _, _ = select.select([fd], [], [], 0.2)
            if r:
                chunk = os.read(fd, 64)
                if not chunk:
                    return False
                data += chunk
                if data.endswith(b"\n"):
                    return True
        return False

    # --- the program --------------------------------------------------------------------------

    def install(self, build):
        """cmake --install into a prefix of this session; returns PREFIX/bin/qunut."""
        prefix = self.folder("prefix", 0o755)
        run(["cmake", "--install", build, "--prefix", prefix])
        exe = os.path.join(prefix, "bin", "qunut")
        if not os.access(exe, os.X_OK):
            raise Failure("the install has no bin/qunut")
        return exe

    def scratch(self):
        return os.path.join(self.env["XDG_RUNTIME_DIR"], "qunut")

    # --- hands --------------------------------------------------------------------------------

    def xdo(self, *args, check=True):
        return run(["xdotool"] + [str(a) for a in args], env=self.env, check=check)

    def windows(self, name):
        """Ids of the program's viewable top-level windows whose role is name.

        The program's windows all carry the program's name as their title, as a taskbar shows
        it; each form's own name (splashf, mainf, bookf, searchf, htmlf) is its X11 role,
        WM_WINDOW_ROLE, and a message box's role is "message". The program's windows are those
        whose WM_CLASS instance is the executable's name, "qunut".
        """
        r = self.xdo("search", "--onlyvisible", "--classname", "^%s$" % APP_CLASS, check=False)
        return [w for w in (int(x) for x in r.stdout.split()) if self.role(w) == name]

    def role(self, wid):
        """The window's WM_WINDOW_ROLE, or None."""
        out = run(["xprop", "-id", str(wid), "WM_WINDOW_ROLE"], env=self.env, check=False).stdout
        m = re.search(r'= "(.*)"', out)
        return m.group(1) if m else None

    def window(self, name, timeout=30.0):
        return wait_for("window " + name, lambda: (self.windows(name) or [None])[0], timeout)

    def gone(self, name, timeout=30.0):
        wait_for(name + " to disappear", lambda: not self.windows(name), timeout)

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid).stdout
        g = dict(line.split("=", 1) for line in out.split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def client_area(self, wid):
        """Where the window's own area lies on screen (x, y, w, h), inside any frame the window
        manager draws round it: xdotool's geometry counts a frame's top twice under mutter."""
        out = run(["xwininfo", "-id", str(wid)], env=self.env).stdout
        value = {key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
                 for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"],
                value["Height"])

    def frame_area(self, wid):
        """The window with the frame its window manager draws round it (x, y, w, h), from
        _NET_FRAME_EXTENTS; its own area where it has no frame."""
        x, y, w, h = self.client_area(wid)
        extents = self.props(wid, "_NET_FRAME_EXTENTS")["_NET_FRAME_EXTENTS"]
        if not extents:
            return x, y, w, h
        left, right, top, bottom = (int(v) for v in extents.split(","))
        return x - left, y - top, w + left + right, h + top + bottom

    def click(self, wid, x, y, double=False):
        self.xdo("mousemove", "--window", wid, "--sync", x, y)
        if double:
            self.xdo("click", "--repeat", 2, "--delay", 80, 1)
        else:
            self.xdo("click", 1)

    def click_rect(self, wid, rect, double=False):
        left, top, width, height = rect
        self.click(wid, left + width // 2, top + height // 2, double)

    def type_keys(self, text):
        self.xdo("type", "--delay", 60, text)

    def key(self, name):
        self.xdo("key", name)

    def stacking(self):
        """Client windows from the bottom to the top, as the window manager stacks them."""
        out = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=self.env).stdout
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def clients(self):
        """The windows the window manager manages (_NET_CLIENT_LIST), shown or minimised."""
        out = run(["xprop", "-root", "_NET_CLIENT_LIST"], env=self.env).stdout
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def props(self, wid, *names):
        """xprop's text for each named property of the window ('' where it is not set)."""
        out = run(["xprop", "-id", str(wid)] + list(names), env=self.env, check=False).stdout
        found = {}
        for line in out.splitlines():
            m = re.match(r"(\w+)(\(\w+\))?(:| =)\s*(.*)", line)
            if m and m.group(1) in names:
                found[m.group(1)] = "" if "not found" in m.group(4) else m.group(4)
        return {n: found.get(n, "") for n in names}

    def taskbar(self):
        """The program's taskbar entries by the EWMH rules: its managed
        windows (by WM_CLASS) that do not ask to be left out (_NET_WM_STATE_SKIP_TASKBAR)."""
        entries = []
        for wid in self.clients():
            p = self.props(wid, "WM_CLASS", "_NET_WM_STATE", "WM_NAME", "_NET_WM_NAME")
            if not p["WM_CLASS"].startswith('"%s"' % APP_CLASS):
                continue
            if "_NET_WM_STATE_SKIP_TASKBAR" in p["_NET_WM_STATE"]:
                continue
            entries.append(wid)
        return entries

    def tasklist(self):
        """What a panel built on libwnck (the task lists of Xfce, MATE and GNOME Flashback)
        shows: (window id, title, minimised, icon is the fallback) for each listed window."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tasklist.py")
        r = run([DEBIAN_PYTHON, script], env=self.env)
        return [(int(w), name, m == "1", f == "1") for w, m, f, name in
                (line.split(" ", 3) for line in r.stdout.splitlines() if line)]

    # --- eyes ---------------------------------------------------------------------------------

    def screenshot(self, name):
        """The whole screen, kept among the test's artefacts; returns its path."""
        self.shots += 1
        path = os.path.join(self.artefacts, "%02d-%s.png" % (self.shots, name))
        run(["import", "-window", "root", path], env=self.env)
        return path

    def crop(self, shot, rect, name):
        x, y, w, h = rect[:4]
        path = os.path.join(self.artefacts, name + ".png")
        run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path])
        return path

    def colours(self, rect):
        """Number of distinct colours on screen in rect (x, y, w, h in screen pixels)."""
        x, y, w, h = rect
        path = os.path.join(self.tmp, "probe.png")
        run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
             path], env=self.env)
        return int(run(["identify", "-format", "%k", path]).stdout.strip())

    def highlighted(self, shot, rect):
        """Pixels of shot in rect in the selection's highlight, the style's saturated blue."""
        x, y, w, h = rect
        out = run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-fx",
                   "(r<0.35 && g>0.4 && b>0.65) ? 1 : 0", "-format", "%[fx:round(mean*w*h)]",
                   "info:"]).stdout
        return int(out.strip())

    def contrast(self, shot, rect, minimum=None):
        """The background of shot in rect (its commonest colour, as #rrggbb) and how many pixels
        there stand out from it by a contrast ratio of at least minimum (LEGIBLE unless given),
        as text that can be read."""
        minimum = minimum or LEGIBLE
        x, y, w, h = rect
        raw = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                              "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        pixels = [raw[i:i + 3] for i in range(0, len(raw) - 2, 3)]
        counts = {}
        for p in pixels:
            counts[p] = counts.get(p, 0) + 1
        background = max(counts, key=counts.get)
        lb = luminance(background)
        legible = sum(n for p, n in counts.items() if ratio(luminance(p), lb) >= minimum)
        return "#" + background.hex(), legible


LEGIBLE = 4.5      # the contrast ratio of legible text
XFCE_DEFAULT_PANEL = "/etc/xdg/xfce4/panel/default.xml"   # the panels of a new Xfce user
DESKTOP_SESSIONS = {"xfce": Session.start_xfce, "mutter": Session.start_mutter}


def _kill_group(pgid):
    """Ends a process group the session started (a daemon's or a panel's helpers)."""
    try:
        os.killpg(pgid, signal.SIGTERM)
    except ProcessLookupError:
        return
    end = time.monotonic() + 5
    while time.monotonic() < end:
        try:
            os.killpg(pgid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def luminance(rgb):
    """Relative luminance of an sRGB colour given as three bytes."""
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(l1, l2):
    return (max(l1, l2) + 0.05) / (min(l1, l2) + 0.05)


def raw_rgb(path):
    """(width, height, bytes) of a picture as 8-bit RGB, decoded by ImageMagick."""
    out = run(["convert", path, "-depth", "8", "-format", "%w %h\n", "-write", "info:-",
               "rgb:-"], text=False).stdout
    head, data = out.split(b"\n", 1)
    w, h = (int(v) for v in head.split())
    return w, h, data


def find_picture(shot, picture):
    """Where picture lies, unscaled, in the screenshot shot: its top left (x, y), or None.
    A strip of the picture's middle row finds the candidates; the whole picture must match
    (decoders may round a few pixels differently)."""
    pw, ph, pic = raw_rgb(picture)
    sw, sh, scr = raw_rgb(shot)
    row, col, n = ph // 2, pw // 2 - 16, 32
    strip = pic[(row * pw + col) * 3:(row * pw + col + n) * 3]
    for y in range(row, sh - (ph - row) + 1):
        line = scr[y * sw * 3:(y + 1) * sw * 3]
        i = line.find(strip)
        while i >= 0:
            x = i // 3 - col
            if i % 3 == 0 and 0 <= x <= sw - pw:
                top = y - row
                same = sum(scr[((top + r) * sw + x) * 3:((top + r) * sw + x + pw) * 3] ==
                           pic[r * pw * 3:(r + 1) * pw * 3] for r in range(ph))
                if same >= 0.95 * ph:
                    return x, top
            i = line.find(strip, i + 1)
    return None


def centred(size, screen=SCREEN):
    w, h = size
    return max(0, (screen[0] - w) // 2), max(0, (screen[1] - h) // 2)


def with_pyatspi(mark, script):
    """Goes on in an interpreter that has pyatspi, which is Debian's and may live only with the
    system's interpreter: this one, or the script again under that one (marked by mark), with
    no bus of the caller's, since the test starts its own. Exits skipped when there is none."""
    if not os.path.exists(ACCESSIBILITY_BUS):
        print("missing the AT-SPI bus (at-spi2-core; tools/setup test installs it)")
        sys.exit(SKIP)
    if mark in os.environ:
        return
    python = next((p for p in (sys.executable, DEBIAN_PYTHON) if os.path.exists(p) and
                   subprocess.call([p, "-c", "import pyatspi"], stderr=subprocess.DEVNULL) == 0), None)
    if not python:
        print("missing pyatspi (python3-pyatspi; tools/setup test installs it)")
        sys.exit(SKIP)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "AT_SPI_"))}
    env[mark] = "1"
    child = subprocess.Popen([python, os.path.abspath(script)] + sys.argv[1:], env=env,
                             preexec_fn=_die_with_parent)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda signum, _frame: child.send_signal(signum))
    sys.exit(child.wait())


def has_tasklist_library():
    """Debian's interpreter with libwnck's bindings (python3-gi, gir1.2-wnck-3.0)."""
    return os.access(DEBIAN_PYTHON, os.X_OK) and subprocess.run(
        [DEBIAN_PYTHON, "-c", "import gi; gi.require_version('Wnck', '3.0')"],
        capture_output=True).returncode == 0


def has_gtk_library():
    """Debian's interpreter with GTK 3's bindings (python3-gi, gir1.2-gtk-3.0), which tell what
    theme a GTK program takes."""
    return os.access(DEBIAN_PYTHON, os.X_OK) and subprocess.run(
        [DEBIAN_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"],
        capture_output=True).returncode == 0


def main(body):
    """Runs body(); a Failure is reported as the test's failure."""
    try:
        body()
    except Failure as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    print("PASS")


def main_over_atspi(doc, mark, script, run, *tools):
    """The whole of a test that talks to the book over AT-SPI (SCRIPT BUILD_DIR ARTEFACT_DIR):
    in an interpreter with pyatspi, on a desktop with a session bus and an accessibility bus of
    the test's own, run(session, exe).run()."""
    if len(sys.argv) != 3:
        print(doc)
        sys.exit(2)
    need("Xvfb", "xauth", "openbox", "xdotool", "xprop", "dbus-daemon", "dbus-send", *tools)
    with_pyatspi(mark, script)
    build, artefacts = sys.argv[1:]

    def body():
        with Session(artefacts) as session:
            exe = session.install(build)
            session.start_desktop()
            session.start_session_bus()
            run(session, exe).run()

    main(body)
