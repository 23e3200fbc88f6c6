"""What the scripted checks of a running program share: named steps that pass or fail, a
display of their own (Xvfb with openbox, as on a desktop), windows found by their titles and
driven from the keyboard with xdotool, controls of a Qt program found by their accessible names
(AT-SPI) and pressed, waiting for a condition with a bound, the records of a table, and Wine."""

import os
import shlex
import subprocess
import sys
import tempfile
import time


class Steps:
    """Runs named steps in order; each says PASS or FAIL, and the last line counts them."""

    def __init__(self):
        self.passed, self.failed = [], []

    def run(self, name, function):
        print(f"=== {name}", flush=True)
        try:
            ok = function() is not False
        except CheckFailed as failure:
            print(failure, flush=True)
            ok = False
        (self.passed if ok else self.failed).append(name)
        print(f"--- {'PASS' if ok else 'FAIL'}: {name}", flush=True)
        return ok

    def finish(self):
        print(f"{len(self.passed)} passed, {len(self.failed)} failed")
        for name in self.failed:
            print(f"FAIL  {name}")
        return 0 if not self.failed else 1


class CheckFailed(Exception):
    """A step's failure, with what was found instead."""


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def wait_for(condition, seconds, interval=0.2):
    """True as soon as condition() is; False when it still is not after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


class Display:
    """An Xvfb screen of its own with openbox managing it; DISPLAY is set for what follows."""

    def __init__(self, folder, size="1280x900x24"):
        self.folder, self.size = folder, size
        self.xvfb = self.openbox = None

    def __enter__(self):
        # A display number no other server holds. (Wine's programs did not show their windows
        # on a server started with -displayfd, though xdotool reached it.)
        number = next(n for n in range(90, 200)
                      if not os.path.exists(f"/tmp/.X{n}-lock")
                      and not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        self.xvfb = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", self.size, "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.folder, "xvfb.log"), "w"))
        if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 20):
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = f":{number}"
        # A window mapped before openbox manages the screen stays unmanaged and, to xdotool,
        # unseen: openbox runs its start-up command once it does.
        ready = os.path.join(self.folder, "openbox-ready")
        self.openbox = subprocess.Popen(
            ["openbox", "--startup", f"touch {shlex.quote(ready)}"], stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.folder, "openbox.log"), "w"))
        if not wait_for(lambda: os.path.exists(ready), 20):
            raise RuntimeError("openbox did not take the screen")
        print(f"Xvfb on {os.environ['DISPLAY']}, openbox {self.openbox.pid}", flush=True)
        return self

    def __exit__(self, *exc):
        for process in (self.openbox, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()

    def screenshot(self, path, window="root"):
        subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", window, path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def find_window(title, seconds):
    """The id of a visible window whose title is `title`, or None after `seconds`."""
    found = []

    def look():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                capture_output=True, text=True, check=False)
        found[:] = result.stdout.split()
        return bool(found)

    return found[0] if wait_for(look, seconds, 0.5) else None


def keys(window, *names):
    """Activates the window and presses the keys in turn (xdotool's names: ctrl+q, space)."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for name in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)
        time.sleep(0.2)


def records(command):
    """The number of records `ionlog-tool dump` lists (its first line names the fields), or -1
    when it fails; `command` is the tool and its arguments up to the table."""
    result = subprocess.run(command, capture_output=True, check=False)
    return len(result.stdout.splitlines()) - 1 if result.returncode == 0 else -1


class Accessibility:
    """The controls of a running Qt program, found on the accessibility bus (AT-SPI) by their
    role and accessible name and used through their actions, never by where they are drawn.

    The program needs a D-Bus session (dbus-run-session) and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    in its environment (PROGRAM_ENVIRONMENT); pyatspi is Debian's python3-pyatspi, imported only
    here so that the checks that do not use it run without it."""

    PROGRAM_ENVIRONMENT = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def __init__(self, pid):
        import pyatspi  # noqa: PLC0415
        self.atspi, self.pid = pyatspi, pid

    def application(self):
        """The program's root on the bus, or None while it has not registered there."""
        try:
            for application in self.atspi.Registry.getDesktop(0):
                if application is not None and application.get_process_id() == self.pid:
                    return application
        except Exception:  # the bus or a program on it going away while it is listed
            return None
        return None

    def find(self, role, name, seconds):
        """The first showing control of the role (pyatspi's ROLE_ name without the prefix, e.g.
        "PUSH_BUTTON") with that accessible name, or None after `seconds`."""
        wanted = getattr(self.atspi, f"ROLE_{role}")
        found = []

        def matches(accessible):
            return (accessible is not None and accessible.getRole() == wanted
                    and accessible.name == name
                    and accessible.getState().contains(self.atspi.STATE_SHOWING))

        def look():
            application = self.application()
            if application is None:
                return False
            try:
                control = self.atspi.findDescendant(application, matches)
            except Exception:  # a window rebuilt while it is searched
                return False
            found[:] = [control] if control is not None else []
            return bool(found)

        return found[0] if wait_for(look, seconds, 0.5) else None

    def enabled(self, control):
        return control.getState().contains(self.atspi.STATE_ENABLED)

    def press(self, control):
        """Does the control's press (a button's click) through its action interface."""
        action = control.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        check(names, f"'{control.name}' offers no action")
        index = next((i for i, n in enumerate(names) if n.lower() in ("press", "click")), 0)
        check(action.doAction(index), f"'{control.name}' refused its action {names[index]}")

    def describe(self, limit=60):
        """The program's controls as role 'name' lines, for a failure's report."""
        lines = []

        def walk(accessible, depth):
            if accessible is None or len(lines) >= limit:
                return
            lines.append(f"{'  ' * depth}{accessible.getRoleName()} '{accessible.name}'")
            for child in accessible:
                walk(child, depth + 1)

        try:
            walk(self.application(), 0)
        except Exception as error:  # the program ended while it was listed
            lines.append(f"({error})")
        return lines


class Wine:
    """A Wine prefix of its own: quiet, 64-bit, without the Mono and Gecko installers, its wine
    server started once with the display set (Wine's desktop binds to the display its server
    first saw) and stopped at the end."""

    def __init__(self, prefix, home=None):
        self.wine = os.environ.get("IONLOG_WINE", "/usr/lib/wine/wine64")
        self.server = os.environ.get("IONLOG_WINESERVER", "/usr/lib/wine/wineserver")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        if home:
            self.env["HOME"] = home
        self.prefix = prefix

    def __enter__(self):
        os.makedirs(self.prefix, exist_ok=True)
        subprocess.run([self.server, "-k"], env=self.env, stderr=subprocess.DEVNULL, check=False)
        # A new prefix is made by its first program; wineboot does that (some 15 s) before the
        # server is kept alive for the programs that follow.
        self.run("wineboot", "-i", timeout=300)
        # The programs ask for Arial, which Wine lacks; its metric twin stands in, so that the
        # windows have the sizes they have on Windows (rather than a serif fallback).
        self.run("reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "Arial", "/d",
                 "Liberation Sans", "/f")
        subprocess.run([self.server, "-w"], env=self.env, check=False)
        subprocess.run([self.server, "-p"], env=self.env, check=True)
        return self

    def __exit__(self, *exc):
        subprocess.run([self.server, "-k"], env=self.env, stderr=subprocess.DEVNULL, check=False)

    def run(self, *arguments, timeout=120, cwd=None):
        """Runs a Windows program to its end; its exit status and output (text). The output goes
        through a file: Wine's services, started by the first program, inherit a pipe and would
        hold it open long after the program ended."""
        with tempfile.TemporaryFile() as out:
            result = subprocess.run([self.wine, *arguments], env=self.env, cwd=cwd,
                                    timeout=timeout, stdout=out, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, check=False)
            out.seek(0)
            return result.returncode, out.read().decode("utf-8", "replace")

    def start(self, *arguments, log=None, cwd=None):
        """Starts a Windows program and returns at once."""
        return subprocess.Popen([self.wine, *arguments], env=self.env, cwd=cwd,
                                stdin=subprocess.DEVNULL,
                                stdout=open(log, "w") if log else subprocess.DEVNULL,
                                stderr=subprocess.STDOUT)

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def has_key(self, key):
        """True when the registry has the key, with or without values."""
        return self.run("reg", "query", key)[0] == 0

    def registry(self, key):
        """The values of a registry key as {name: data}, {} when there is no such key."""
        status, out = self.run("reg", "query", key)
        values = {}
        if status != 0:
            return values
        for line in out.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) >= 2 and fields[1].startswith("REG_"):
                values[fields[0]] = fields[2] if len(fields) == 3 else ""
        return values


def stop_process(process):
    """Kills a program that a check started, when it is still running."""
    if process and process.poll() is None:
        process.kill()


def run_check_of_build(check_class, script):
    """A check of the Windows build folder as a command: runs it, exits with its status."""
    if len(sys.argv) != 2:
        sys.exit(f"usage: {script} WIN_BUILD_DIR")
    sys.exit(check_class(sys.argv[1]).run())
