#!/usr/bin/env python3
"""How long the main window keeps a click on a menu waiting while it logs into a large table
shown in the grid and in the chart window: the time from the mouse button going down to the
menu's popup being mapped and then drawn, under a real X server (Xvfb with openbox, as on a
desktop).

The demo program runs the simulated meter ("SIM", one reading every 3 s) into TABLE, opened in the
grid (Ctrl+O) and in the chart (Ctrl+G). While it logs, the menu bar's menus are disabled (the
window's command controls are, for as long as a worker runs), so the menu measured then is the
grid's context menu ("Удалить запись"; the right button in the middle of the grid); the menu
bar's first menu ("File", --menu file) is measured without the logging (--no-logging). With the
logging, the clicks are tried at moments spread over the reading cycle, counted from the moment
the reading reaches the table file (inotify sees its write, which the program makes on its GUI
thread just before the grid and the chart take the reading): a quarter of them within 0.3 s
after it, while the program files, shows and draws the reading, the rest over the whole cycle.

One try: the pointer moves onto the menu and the button goes down through the XTEST extension
(the time is taken just before the requests are sent); the popup's MapNotify arrives on the root
window (SubstructureNotifyMask: a menu's popup is an override-redirect child of the root, and a
tooltip, which says so in _NET_WM_WINDOW_TYPE, is not counted) and its first DamageNotify
afterwards says that its contents were drawn; the button comes up, Escape closes the popup, the
pointer leaves the windows, and the next try waits for the next reading. Both times are read on
this side's monotonic clock as the events arrive; the figures are the median, the 95th
percentile (nearest rank) and the maximum of the tries, also apart for the tries within 0.3 s
after a reading. The 1-minute load average is read before every try (other work on a shared
machine moves the figures), and the time the program's GUI thread ran on a processor and the time
it waited for one (its run-queue wait, /proc/PID/task/PID/schedstat) are given per reading
cycle.

  bench/menu_latency.py [--build build] [--table PATH] [--records 2000000] [--tries 40]
                        [--menu context|file] [--no-chart] [--no-logging]
                        [--select-all] [--out DIR]

TABLE (default BUILD/menu-latency/LOG2M.DBF) is made once when missing, with
`ionlog-tool collect --port SIM --virtual-time --count RECORDS`, collected on /dev/shm when there
is one (where the flush after every record costs nothing) and moved beside the path; each run
with the logging appends the few dozen readings it logs. --no-chart leaves the chart window
closed, to see what it costs; --select-all selects every row of the grid first (a click into it
and Ctrl+A), so that the chart's statistics count the selected records; the right button then goes
a quarter of the client area's height below its top (the grid's third or fourth row), as the
right button on a selected row keeps the selection, and the rows move up one row with each
reading: after about 20 readings that place holds a reading that arrived later and is not
selected, so use about 20 tries. The tries (tries.json), pictures of the screen before the tries
and with the popup open and the program's output are left in OUT (default
BUILD/menu-latency/run-TIME).

Needs Xvfb, openbox, xdotool, ImageMagick, dbus-run-session and python3-xlib (Debian's packages
xvfb openbox xdotool imagemagick dbus-daemon python3-xlib); run it with the python3 that has
python3-xlib (Debian's /usr/bin/python3)."""

import argparse
import ctypes
import json
import math
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts",
                                "checks"))
from desktop import Display, find_window, keys, wait_for  # noqa: E402

try:
    from Xlib import X, XK, Xatom, display as xdisplay  # noqa: E402
    from Xlib.error import XError  # noqa: E402
    from Xlib.ext import damage, xtest  # noqa: E402,F401
except ImportError:
    sys.exit("python3-xlib is missing: apt-get install python3-xlib, and run this with the "
             "python3 it belongs to (/usr/bin/python3)")

MAIN_TITLE = "Сбор данных"
OPEN_TITLE_PREFIX = "Чтение данных - "
CHART_TITLE = "График"
IN_MODIFY = 0x2
JUST_AFTER_READING = 0.3  # seconds after a reading's write that count as "just after"
TRY_TIMEOUT = 10.0


def load1():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def phases(tries, cycle):
    """When each try clicks, in seconds after a reading: a quarter of them spread over the
    first JUST_AFTER_READING seconds, while the program files and shows the reading, the rest
    over the whole cycle; in a fixed shuffled order, so that a drift of the machine's load does
    not fall on one part of the cycle."""
    near = max(1, tries // 4)
    moments = ([JUST_AFTER_READING * i / near for i in range(near)]
               + [cycle * i / (tries - near) for i in range(tries - near)])
    random.Random(1).shuffle(moments)
    return moments


def thread_schedule(pid):
    """Seconds the process's main (GUI) thread ran on a processor and waited for one."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        ran, waited, _ = f.read().split()
    return int(ran) / 1e9, int(waited) / 1e9


def nearest_rank(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def summary(values):
    if not values:
        return "no tries"
    ms = [v * 1000 for v in values]
    return (f"median {statistics.median(ms):7.1f} ms   p95 {nearest_rank(ms, 0.95):7.1f} ms   "
            f"max {max(ms):7.1f} ms   ({len(ms)} tries)")


class FileWrites:
    """Waits for writes to one file through inotify."""

    def __init__(self, path):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, path.encode(), IN_MODIFY) < 0:
            raise OSError(ctypes.get_errno(), f"inotify on {path}")

    def drain(self):
        try:
            while os.read(self.fd, 65536):
                pass
        except BlockingIOError:
            pass

    def next_write(self, seconds):
        """The monotonic time of the next write, or None after `seconds`."""
        self.drain()
        ready, _, _ = select.select([self.fd], [], [], seconds)
        now = time.monotonic()
        return now if ready else None


def make_table(tool, path, records):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else folder
    made = os.path.join(scratch, f"menu-latency-{os.getpid()}.dbf")
    print(f"making {path}: {records} readings with ionlog-tool collect in {scratch}", flush=True)
    started = time.monotonic()
    subprocess.run([tool, "collect", "--port", "SIM", "--virtual-time", "--count", str(records),
                    made], stdout=subprocess.DEVNULL, check=True)
    shutil.move(made, path)
    page = os.path.splitext(made)[0] + ".cpg"
    if os.path.exists(page):
        stem, extension = os.path.splitext(path)
        shutil.move(page, stem + (".CPG" if extension.isupper() else ".cpg"))
    print(f"made in {time.monotonic() - started:.0f} s", flush=True)


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.table = os.path.abspath(args.table or os.path.join(self.build, "menu-latency",
                                                                "LOG2M.DBF"))
        self.out = os.path.abspath(args.out or os.path.join(
            self.build, "menu-latency", time.strftime("run-%Y%m%d-%H%M%S")))
        self.program = self.window = self.pid = self.display = None
        self.x = self.popup = None
        self.click_at = None
        self.button = 1 if args.menu == "file" else 3

    # --- the program ----------------------------------------------------------------------------

    def start_program(self):
        with open(os.path.join(self.out, "INI.ini"), "w", newline="\r\n") as ini:
            ini.write("[Main]\nComPort=SIM\nMainForm_Width=900\nMainForm_Height=640\n"
                      "MainForm_Left=20\nMainForm_Top=40\n")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        self.program = subprocess.Popen(
            ["dbus-run-session", "--", os.path.join(self.build, "ionlog-demo")], cwd=self.out,
            env=env, stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(self.out, "program.log"), "w"), stderr=subprocess.STDOUT)
        self.window = find_window(MAIN_TITLE, 60)
        if not self.window:
            raise RuntimeError(f"no window '{MAIN_TITLE}' within 60 s")
        self.pid = int(subprocess.run(["xdotool", "getwindowpid", self.window],
                                      capture_output=True, text=True, check=True).stdout)
        time.sleep(1)  # the first showing restores the settings and lists the ports

    def open_table(self):
        keys(self.window, "ctrl+o")
        time.sleep(2)
        subprocess.run(["xdotool", "type", "--delay", "20", self.table], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)

        def opened():
            name = subprocess.run(["xdotool", "getwindowname", self.window],
                                  capture_output=True, text=True, check=False).stdout.strip()
            return name.startswith(OPEN_TITLE_PREFIX)

        if not wait_for(opened, 120, 0.5):
            self.display.screenshot(os.path.join(self.out, "open-failed.png"))
            raise RuntimeError(f"{self.table} did not open within 120 s (held by another "
                               f"program? see the picture {self.out}/open-failed.png)")

    def start_logging(self):
        # "Пуск" holds the keyboard focus when the window opens, and again once the file dialog
        # has closed.
        before = os.path.getsize(self.table)
        keys(self.window, "space")
        if not wait_for(lambda: os.path.getsize(self.table) > before, 15):
            raise RuntimeError("the logging did not start: no reading within 15 s")

    def open_chart(self):
        keys(self.window, "ctrl+g")
        chart = find_window(CHART_TITLE, 180)
        if not chart:
            raise RuntimeError(f"no window '{CHART_TITLE}' within 180 s")
        # Beside the main window, so that both are seen whole and the menu bar stays clear.
        subprocess.run(["xdotool", "windowsize", chart, "660", "900"], check=False)
        subprocess.run(["xdotool", "windowmove", chart, "940", "40"], check=False)
        time.sleep(2)

    def select_all(self):
        """Every row of the grid selected before the tries (a click into the grid, then Ctrl+A):
        with the chart open, its statistics then count the selected records only."""
        keys(self.window)
        left, top, width, height = self.client_area()
        self.press_at((left + width // 2, top + height // 2), 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.flush()
        time.sleep(0.5)
        keys(self.window, "ctrl+a")
        time.sleep(5)  # the chart takes the selection

    def stop_program(self):
        # Closed as the window manager closes it: Ctrl+Q, an entry of the File menu, is off while
        # the program logs.
        keys(self.window, "alt+F4")
        try:
            self.program.wait(30)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, 9)
            self.program.wait(10)

    # --- the X side -------------------------------------------------------------------------------

    def connect(self):
        self.x = xdisplay.Display()
        for extension in ("XTEST", "DAMAGE"):
            if not self.x.has_extension(extension):
                raise RuntimeError(f"the X server lacks {extension}")
        self.x.damage_query_version()
        # A window watched for drawing may be gone before the request reaches the server.
        self.x.set_error_handler(lambda *_: None)
        self.x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.damage_event = self.x.extension_event.DamageNotify
        self.escape = self.x.keysym_to_keycode(XK.string_to_keysym("Escape"))
        self.window_type = self.x.intern_atom("_NET_WM_WINDOW_TYPE")
        self.other_types = {self.x.intern_atom(f"_NET_WM_WINDOW_TYPE_{kind}")
                            for kind in ("TOOLTIP", "COMBO", "DND", "NOTIFICATION")}
        self.x.sync()

    def events(self, seconds):
        """Yields (monotonic time, event) as they arrive, until `seconds` have passed."""
        deadline = time.monotonic() + seconds
        while True:
            while self.x.pending_events():  # also reads what the socket holds
                event = self.x.next_event()
                yield time.monotonic(), event
            left = deadline - time.monotonic()
            if left <= 0:
                return
            select.select([self.x.fileno()], [], [], left)

    def drain(self, seconds=0.0):
        for _ in self.events(seconds):
            pass

    def is_menu(self, window_id):
        """Whether an override-redirect window may be a menu's popup: Qt 6 calls a QMenu's
        window "normal", a tooltip "tooltip"."""
        try:
            kinds = self.x.create_resource_object("window", window_id).get_full_property(
                self.window_type, Xatom.ATOM)
        except XError:
            return False
        return kinds is None or not self.other_types & set(kinds.value)

    def wait_popup(self, seconds, started):
        """Follows the windows that appear until a menu's popup maps and is drawn: the seconds
        from `started` to its map and to its first drawing, either None when it did not come.
        Every override-redirect window is watched for drawing from its creation on (a context
        menu is a window made anew each time; the menu bar's popup is made once)."""
        mapped = drawn = None
        for now, event in self.events(seconds):
            if event.type == X.CreateNotify and event.override:
                self.x.create_resource_object("window", event.window.id).damage_create(
                    damage.DamageReportRawRectangles)
                self.x.flush()
            elif (event.type == X.MapNotify and event.override and mapped is None
                  and self.is_menu(event.window.id)):
                mapped, self.popup = now - started, event.window.id
            elif (event.type == self.damage_event and mapped is not None
                  and event.drawable.id == self.popup):
                drawn = now - started
                break
        return mapped, drawn

    def client_area(self):
        """The main window's client area as x, y, width, height on the screen."""
        window = self.x.create_resource_object("window", int(self.window))
        origin = self.x.screen().root.translate_coords(window, 0, 0)
        size = window.get_geometry()
        return origin.x, origin.y, size.width, size.height

    def calibrate(self):
        """Opens the measured menu once, untimed, and takes the place to click. The menu bar's
        first menu ("File") opens with Alt+F, and the click goes to the middle of its item, which
        the popup's top left corner and the client area's top mark. The grid's context menu
        opens with the right button in the middle of the client area, which the grid fills (a
        quarter of its height from the top with --select-all)."""
        self.drain(0.2)
        left, top, width, height = self.client_area()
        if self.args.menu == "file":
            keys(self.window, "alt+f")
        else:
            keys(self.window)  # activates the window
            self.click_at = (left + width // 2,
                             top + (height // 4 if self.args.select_all else height // 2))
            self.press_at(self.click_at, self.button)
            xtest.fake_input(self.x, X.ButtonRelease, self.button)
            self.x.flush()
        mapped, _ = self.wait_popup(10, time.monotonic())
        if mapped is None:
            raise RuntimeError(f"no popup of the {self.args.menu} menu within 10 s")
        popup = self.x.create_resource_object("window", self.popup).get_geometry()
        if self.args.menu == "file":
            self.click_at = (popup.x + 12, (top + popup.y) // 2)
        time.sleep(0.5)
        self.display.screenshot(os.path.join(self.out, "menu-open.png"))
        self.close_popup()
        print(f"popup at {popup.x},{popup.y} ({popup.width}x{popup.height}); client area "
              f"{width}x{height} at {left},{top}; clicks at {self.click_at}", flush=True)

    def press_at(self, place, button):
        xtest.fake_input(self.x, X.MotionNotify, x=place[0], y=place[1])
        xtest.fake_input(self.x, X.ButtonPress, button)
        self.x.flush()

    def rest_pointer(self):
        """Off the windows between tries, so that no tooltip comes up."""
        xtest.fake_input(self.x, X.MotionNotify, x=5, y=self.x.screen().height_in_pixels - 5)
        self.x.flush()

    def close_popup(self):
        xtest.fake_input(self.x, X.KeyPress, self.escape)
        xtest.fake_input(self.x, X.KeyRelease, self.escape)
        self.x.flush()
        for _, event in self.events(TRY_TIMEOUT):
            if (event.type in (X.UnmapNotify, X.DestroyNotify)
                    and event.window.id == self.popup):
                break
        else:
            raise RuntimeError("Escape did not close the popup")
        self.rest_pointer()
        self.drain(0.1)

    def click(self):
        """One try: (seconds to the popup's map, seconds to its first drawing after the map),
        either None when it did not come within the time-out."""
        self.drain()
        started = time.monotonic()
        self.press_at(self.click_at, self.button)
        mapped, drawn = self.wait_popup(TRY_TIMEOUT, started)
        xtest.fake_input(self.x, X.ButtonRelease, self.button)
        self.x.flush()
        time.sleep(0.1)
        if mapped is not None:
            self.close_popup()
        return mapped, drawn

    # --- the run ----------------------------------------------------------------------------------

    def run(self):
        args = self.args
        if args.menu == "file" and not args.no_logging:
            sys.exit("the menu bar's menus are disabled while the program logs: measure the file "
                     "menu with --no-logging, or the grid's context menu")
        tool = os.path.join(self.build, "ionlog-tool")
        if not os.path.exists(self.table):
            make_table(tool, self.table, args.records)
        os.makedirs(self.out, exist_ok=True)
        print(f"table {self.table} ({os.path.getsize(self.table) // 1_000_000} MB); "
              f"output in {self.out}", flush=True)
        tries = []
        with Display(self.out, size="1600x1000x24") as self.display:
            try:
                self.connect()
                self.start_program()
                started = time.monotonic()
                self.open_table()
                print(f"opened in the grid in {time.monotonic() - started:.1f} s", flush=True)
                if not args.no_logging:
                    self.start_logging()
                if not args.no_chart:
                    started = time.monotonic()
                    self.open_chart()
                    print(f"chart open after {time.monotonic() - started:.1f} s", flush=True)
                if args.select_all:
                    self.select_all()
                self.display.screenshot(os.path.join(self.out, "windows.png"))
                self.calibrate()
                writes = FileWrites(self.table)
                cycle = args.interval
                cpu_before, wall_before = thread_schedule(self.pid), time.monotonic()
                for i, phase in enumerate(phases(args.tries, cycle)):
                    reading = None
                    if not args.no_logging:
                        reading = writes.next_write(cycle * 3)
                        if reading is None:
                            raise RuntimeError("no reading reached the table for 3 cycles")
                    else:
                        reading = time.monotonic()
                    load = load1()
                    delay = reading + phase - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
                    late = time.monotonic() - reading
                    mapped, drawn = self.click()
                    tries.append({"phase": late, "mapped": mapped, "drawn": drawn, "load1": load})
                    when = "" if args.no_logging else f"{late * 1000:6.0f} ms after the reading: "
                    print(f"try {i + 1:2}: {when}map "
                          f"{'-' if mapped is None else f'{mapped * 1000:7.1f}'} ms, drawn "
                          f"{'-' if drawn is None else f'{drawn * 1000:7.1f}'} ms, load {load}",
                          flush=True)
                cpu = [b - a for a, b in zip(cpu_before, thread_schedule(self.pid))]
                wall = time.monotonic() - wall_before
                self.stop_program()
            finally:
                if self.program and self.program.poll() is None:
                    os.kill(self.pid, 9)
        with open(os.path.join(self.out, "tries.json"), "w") as f:
            json.dump(tries, f, indent=1)
        self.report(tries, cpu, wall)

    def report(self, tries, cpu, wall):
        def column(name, rows):
            return [t[name] for t in rows if t[name] is not None]

        missed = sum(1 for t in tries if t["mapped"] is None or t["drawn"] is None)
        near = [t for t in tries if t["phase"] < JUST_AFTER_READING]
        rest = [t for t in tries if t["phase"] >= JUST_AFTER_READING]
        loads = [t["load1"] for t in tries]
        print()
        print(f"click to popup mapped: {summary(column('mapped', tries))}")
        print(f"click to popup drawn:  {summary(column('drawn', tries))}")
        if not self.args.no_logging:
            print(f"  within {JUST_AFTER_READING} s after a reading, drawn: "
                  f"{summary(column('drawn', near))}")
            print(f"  later in the cycle, drawn:          {summary(column('drawn', rest))}")
        print(f"tries without a popup within {TRY_TIMEOUT:.0f} s: {missed}")
        print(f"load average (1 min) over the tries: {min(loads):.2f} to {max(loads):.2f}, "
              f"mean {statistics.mean(loads):.2f}; {os.cpu_count()} processors")
        cycles = wall / self.args.interval
        print(f"GUI thread per {self.args.interval:g} s cycle: {cpu[0] * 1000 / cycles:.0f} ms "
              f"on a processor, {cpu[1] * 1000 / cycles:.0f} ms waiting for one (run queue) "
              f"({wall:.0f} s of tries)")


def main():
    # A run stopped with SIGTERM still ends the program, the display and the window manager.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--table")
    parser.add_argument("--records", type=int, default=2_000_000)
    parser.add_argument("--tries", type=int, default=40)
    parser.add_argument("--interval", type=float, default=3.0,
                        help="the program's interval between readings (its default, 3 s)")
    parser.add_argument("--menu", choices=("context", "file"), default="context",
                        help="the grid's context menu (right button), or the menu bar's first "
                             "menu, which is disabled while the program logs")
    parser.add_argument("--no-chart", action="store_true")
    parser.add_argument("--no-logging", action="store_true")
    parser.add_argument("--select-all", action="store_true",
                        help="select every row of the grid (Ctrl+A) before the tries (use about "
                             "20 tries)")
    parser.add_argument("--out")
    Bench(parser.parse_args()).run()


if __name__ == "__main__":
    main()
