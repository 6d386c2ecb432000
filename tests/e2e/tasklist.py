"""Prints the windows a libwnck task list shows, one a line: ID MINIMISED FALLBACK-ICON TITLE.

Run by Debian's own python3 (python3-gi, gir1.2-wnck-3.0) on the display in DISPLAY.
"""

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Wnck", "3.0")
from gi.repository import Gdk, Wnck  # noqa: E402

Gdk.init([])
screen = Wnck.Screen.get_default()
screen.force_update()
for w in screen.get_windows():
    if w.is_skip_tasklist():
        continue
    print("%d %d %d %s" % (w.get_xid(), int(w.is_minimized()), int(w.get_icon_is_fallback()),
                           w.get_name()))
