#!/usr/bin/env python3
"""The installed package as an ordinary user meets it. Run as root by `scripts/dev.sh
install-test` once the package is built (it installs what this needs):

    scripts/install_test.py [BUILD_DIR]

Installs BUILD_DIR/ionlog_*.deb with apt-get; as the user ionlog-ci (created when missing, or
IONLOG_TEST_USER): ionlog-tool --version, a collection of 10 records from the simulated meter into
the home folder, the installed ionlog-demo on a display of its own pressing Start with no table
open (the button found by its name on the accessibility bus) and finding the reading in
~/Documents/IonLog; then removes the package and checks that the user's tables stay. Every step
says PASS or FAIL; exits 1 when any failed.

`install_test.py demo` is the part run as the user, inside a D-Bus session of its own."""

import glob
import hashlib
import os
import pwd
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "checks"))
from desktop import (Accessibility, CheckFailed, Display, Steps, check, find_window,  # noqa: E402
                     keys, records, wait_for)

PROGRAMS = ("ionlog", "ionlog-demo", "ionlog-tool")
MAIN_TITLE = "Сбор данных"
# The tables the demo makes when Start is pressed with none open.
DEMO_TABLES = os.path.join("Documents", "IonLog", "Data *", "DATA 1.DBF")


# --- as root ---------------------------------------------------------------------------------------

def apt_get(*arguments):
    # Another apt may hold the lock for a while: apt-get waits for it.
    return subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=600", *arguments],
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                           check=False).returncode == 0


def package_installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "ionlog"],
                            capture_output=True, text=True, check=False)
    return "install ok installed" in result.stdout


class InstallTest:
    def __init__(self, build_dir):
        self.build = build_dir
        self.user = os.environ.get("IONLOG_TEST_USER", "ionlog-ci")
        self.home = None
        self.user_files = {}

    def as_user(self, seconds, *command):
        """Runs a command as the test user in their home folder with a clean environment and a
        time limit; its exit status, output and error output (text)."""
        result = subprocess.run(
            ["timeout", "--kill-after=10", str(seconds), "runuser", "-u", self.user, "--",
             "env", "-i", f"--chdir={self.home}", f"HOME={self.home}", f"USER={self.user}",
             f"LOGNAME={self.user}", "SHELL=/bin/bash", "PATH=/usr/local/bin:/usr/bin:/bin",
             "LANG=C.UTF-8", *command],
            capture_output=True, text=True, check=False)
        return result.returncode, result.stdout, result.stderr

    def user_records(self, table):
        """The number of records in a table as the user's ionlog-tool dump lists them, or -1."""
        status, out, _ = self.as_user(30, "ionlog-tool", "dump", table)
        return len(out.splitlines()) - 1 if status == 0 else -1

    # --- the package -------------------------------------------------------------------------

    def install_package(self):
        debs = glob.glob(os.path.join(self.build, "ionlog_*.deb"))
        check(len(debs) == 1,
              f"expected exactly one package {self.build}/ionlog_*.deb: run scripts/dev.sh package")
        if package_installed():
            print("removing the ionlog package installed before", flush=True)
            check(apt_get("remove", "-y", "-q", "ionlog"), "apt-get remove failed")
        # apt-get wants a path, not a bare file name, to take it for a package file.
        check(apt_get("install", "-y", "-q", os.path.realpath(debs[0])), "apt-get install failed")
        for program in PROGRAMS:
            check(os.access(f"/usr/bin/{program}", os.X_OK), f"/usr/bin/{program} is missing")

    def make_user(self):
        try:
            pwd.getpwnam(self.user)
        except KeyError:
            check(subprocess.run(["useradd", "-m", "-s", "/bin/bash", self.user],
                                 check=False).returncode == 0, f"useradd {self.user} failed")
        self.home = pwd.getpwnam(self.user).pw_dir
        check(os.path.isdir(self.home), f"the home folder {self.home} of {self.user} is missing")
        # Only what an earlier run of this test left there.
        subprocess.run(["rm", "-rf", "log.dbf", "log.cpg", "Documents/IonLog", "INI.ini",
                        "ionlog-demo.log"], cwd=self.home, check=False)
        print(f"user {self.user}, home {self.home}")

    # --- as the user -------------------------------------------------------------------------

    def tool_version(self):
        status, out, error = self.as_user(30, "ionlog-tool", "--version")
        print(out.strip())
        check(status == 0, f"ionlog-tool --version failed: {error.strip()}")
        expected = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "ionlog"],
                                  capture_output=True, text=True, check=False).stdout
        check(expected and expected in out, f"the version printed is not the package's {expected}")

    def tool_collect(self):
        table = os.path.join(self.home, "log.dbf")
        status, out, error = self.as_user(120, "ionlog-tool", "collect", "--port", "SIM",
                                          "--virtual-time", "--count", "10", table)
        print((out + error).rstrip())
        check(status == 0, "ionlog-tool collect failed or took longer than 120 s")
        count = self.user_records(table)
        print(f"{table}: {count} records")
        check(count == 10, "expected 10 records")

    def demo_start_logs_to_documents(self):
        # The user's part needs the accessibility bus of a D-Bus session of its own, and Debian's
        # python3 with its pyatspi.
        status, out, error = self.as_user(150, "dbus-run-session", "--", "/usr/bin/python3",
                                          os.path.abspath(__file__), "demo")
        print((out + error).rstrip())
        check(status == 0, "the demo run failed (or took longer than 150 s)")
        tables = glob.glob(os.path.join(self.home, DEMO_TABLES))
        check(tables, f"no table in {self.home}/Documents/IonLog")
        count = self.user_records(tables[0])
        print(f"{tables[0]}: {count} records")
        check(count >= 1, "expected at least one record")

    # --- removal -----------------------------------------------------------------------------

    def remember_user_files(self):
        found = [os.path.join(self.home, "log.dbf")] if self.home else []
        if self.home:
            for folder, _, names in os.walk(os.path.join(self.home, "Documents", "IonLog")):
                found += [os.path.join(folder, name) for name in names]
        self.user_files = {path: hashlib.sha256(open(path, "rb").read()).hexdigest()
                           for path in found if os.path.isfile(path)}

    def remove_keeps_user_data(self):
        check(apt_get("remove", "-y", "-q", "ionlog"), "apt-get remove failed")
        for program in PROGRAMS:
            check(not os.path.exists(f"/usr/bin/{program}"), f"/usr/bin/{program} is still there")
        check(self.user_files, "the steps before made no table to check")
        for path, digest in sorted(self.user_files.items()):
            kept = os.path.isfile(path) and \
                hashlib.sha256(open(path, "rb").read()).hexdigest() == digest
            print(f"{path}: {'OK' if kept else 'FAILED'}")
            check(kept, "the user's tables changed or went")

    def run(self):
        if os.getuid() != 0:
            sys.exit("install_test.py installs and removes a package: run it as root")
        steps = Steps()
        if not steps.run("install the package", self.install_package) or \
                not steps.run(f"ordinary user {self.user}", self.make_user):
            return steps.finish()
        steps.run(f"ionlog-tool --version as {self.user}", self.tool_version)
        steps.run("ionlog-tool collect 10 records from SIM into ~/log.dbf", self.tool_collect)
        steps.run("ionlog-demo: Start with no table logs into ~/Documents/IonLog",
                  self.demo_start_logs_to_documents)
        self.remember_user_files()
        steps.run("remove the package, the user's tables stay", self.remove_keeps_user_data)
        return steps.finish()


# --- the demo, as the user -------------------------------------------------------------------------

def drive_demo():
    """Starts the installed demo on a display of its own, presses Start with no table open,
    waits for the first reading in ~/Documents/IonLog, presses Stop and closes the window with
    Ctrl+Q. Exits 1 with what it found when a part fails."""
    home = os.environ["HOME"]
    log = os.path.join(home, "ionlog-demo.log")
    with tempfile.TemporaryDirectory() as folder, Display(folder, size="1280x1024x24"):
        demo = subprocess.Popen(["ionlog-demo"], stdin=subprocess.DEVNULL,
                                stdout=open(log, "w"), stderr=subprocess.STDOUT,
                                env=dict(os.environ, **Accessibility.PROGRAM_ENVIRONMENT))
        access = Accessibility(demo.pid)
        try:
            window = find_window(MAIN_TITLE, 30)
            check(window, f"the window '{MAIN_TITLE}' did not appear within 30 s")
            start = access.find("PUSH_BUTTON", "Пуск", 30)
            check(start, "no button 'Пуск' on the accessibility bus within 30 s")
            # The first showing restores the settings and builds the port list.
            check(wait_for(lambda: access.enabled(start), 10), "'Пуск' stays disabled")
            access.press(start)
            print("pressed Start; waiting up to 30 s for a reading", flush=True)
            found = []

            def reading_logged():
                check(demo.poll() is None, "the demo ended before a reading was logged")
                found[:] = [t for t in glob.glob(os.path.join(home, DEMO_TABLES))
                            if records(["ionlog-tool", "dump", t]) >= 1]
                return bool(found)

            check(wait_for(reading_logged, 30, 0.5),
                  f"no reading in ~/{DEMO_TABLES} within 30 s of Start")
            print(f"reading logged in {found[0]}", flush=True)
            # The menus (File > Quit, Ctrl+Q) are locked while acquiring: Stop first, then
            # Ctrl+Q, repeated until the worker has ended and the window closes.
            stop = access.find("PUSH_BUTTON", "Стоп", 10)
            check(stop, "no button 'Стоп' on the accessibility bus")
            access.press(stop)
            print("pressed Stop; closing with Ctrl+Q", flush=True)

            def closed():
                if demo.poll() is None:
                    keys(window, "ctrl+q")
                return demo.poll() is not None

            check(wait_for(closed, 25, 1), "Stop and Ctrl+Q did not close the window within 25 s")
            check(demo.returncode == 0, f"the demo exited with status {demo.returncode}")
            print("the demo closed")
            return 0
        except CheckFailed as failure:
            print(failure)
            print("--- the demo's output:")
            print(open(log, encoding="utf-8", errors="replace").read().rstrip())
            print("--- its controls on the accessibility bus:")
            print("\n".join(access.describe()))
            print("--- files in the home folder:")
            for folder_name, folders, names in os.walk(home):
                folders[:] = [f for f in folders if not f.startswith(".")]
                for name in names:
                    print(os.path.join(folder_name, name))
            return 1
        finally:
            if demo.poll() is None:
                demo.terminate()
                try:
                    demo.wait(5)
                except subprocess.TimeoutExpired:
                    demo.kill()


if __name__ == "__main__":
    if sys.argv[1:] == ["demo"]:
        sys.exit(drive_demo())
    if len(sys.argv) > 2:
        sys.exit("usage: install_test.py [BUILD_DIR]")
    sys.exit(InstallTest(sys.argv[1] if len(sys.argv) == 2 else "build").run())
