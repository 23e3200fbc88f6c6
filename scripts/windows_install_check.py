#!/usr/bin/env python3
"""The Windows setup program installed, used and removed under Wine, as a user would (run by
scripts/windows.sh after the build made it):

    scripts/windows_install_check.py WIN_BUILD_DIR

In WIN_BUILD_DIR/install-check, with a Wine prefix made new for it on a display of its own:
ionlog-<version>-setup.exe /S installs into Program Files\\IonLog; Windows lists IonLog among the
installed programs with its version, publisher and uninstaller; the Start menu holds its entries;
ionlog-demo.exe started from its Start-menu entry logs the simulated meter into the user's
Documents\\IonLog, though the settings it shares with the installed IonLog name a real port, and
keeps INI.ini in the user's local application data, never in Program Files; the chart opens
beside it (a picture of both is left in install-check/installed-demo.png); the installed
ionlog-tool.exe reads that table; the silent uninstall removes the programs and their registry
keys and leaves the table and the settings alone; the portable .zip holds the same programs; the
setup program run page by page offers on its last page to start IonLog, which starts it. Prints
"N passed, N failed" and exits 1 when a step failed."""

import glob
import os
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "checks"))
from desktop import (Display, Steps, Wine, check, find_window, keys,  # noqa: E402
                     run_check_of_build, stop_process, wait_for)

MAIN_TITLE = "Сбор данных"
CHART_TITLE = "График"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\IonLog"
VENDOR_KEY = r"HKLM\Software\IonLog developers"
START_MENU = ("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "IonLog")
START_ENTRIES = ("IonLog.lnk", "IonLog Demo.lnk", "IonLog Console.lnk", "Uninstall.lnk")
PROGRAMS = ("ionlog.exe", "ionlog-demo.exe", "ionlog-tool.exe")


class InstallCheck:
    def __init__(self, build_dir):
        self.build = os.path.abspath(build_dir)
        self.folder = os.path.join(self.build, "install-check")
        self.host_tool = os.path.join(self.build, "host", "ionlog-tool")
        self.version = next(line.split("=", 1)[1].strip()
                            for line in open(os.path.join(self.build, "CMakeCache.txt"))
                            if line.startswith("CMAKE_PROJECT_VERSION:"))
        self.setup = os.path.join(self.build, f"ionlog-{self.version}-setup.exe")
        self.zip = os.path.join(self.build, f"ionlog-{self.version}-win64.zip")
        self.wine = self.demo = self.table = self.main_window = None

    # --- where things are in the prefix -----------------------------------------------------

    def installed(self, *parts):
        return self.wine.drive_c("Program Files", "IonLog", *parts)

    def user_folder(self, *parts):
        users = [u for u in glob.glob(self.wine.drive_c("users", "*")) if not u.endswith("Public")]
        return os.path.join(users[0], *parts) if users else ""

    def records(self, table):
        result = subprocess.run([self.host_tool, "dump", table], capture_output=True, check=False)
        return len(result.stdout.splitlines()) - 1 if result.returncode == 0 else -1

    # --- the steps --------------------------------------------------------------------------

    def installs_silently(self):
        check(os.path.isfile(self.setup), f"no {self.setup}")
        status, out = self.wine.run(self.setup, "/S", timeout=300)
        print(f"setup /S: exit {status} {out.strip()}")
        check(wait_for(lambda: os.path.isfile(self.installed("ionlog-tool.exe")), 60),
              f"nothing in {self.installed()} after the setup program")
        print("installed:", sorted(os.listdir(self.installed())))
        for name in PROGRAMS + ("LICENSE.txt", "THIRD-PARTY.txt", "Uninstall.exe",
                                os.path.join("translations", "qtbase_ru.qm")):
            check(os.path.isfile(self.installed(name)), f"{name} is not installed")
        # The licence the programs are under, with the GPL's whole text (Qt Charts is GPL).
        licence = open(self.installed("LICENSE.txt"), encoding="utf-8").read()
        check("GNU General Public License" in licence and
              "GNU GENERAL PUBLIC LICENSE\n                       Version 3" in licence and
              "TERMS AND CONDITIONS" in licence, "LICENSE.txt is not the GPL version 3")
        # The demo's page is the program's.
        for page, title in (("ionlog", "IONLOG(1)"), ("ionlog-demo", "IONLOG(1)"),
                            ("ionlog-tool", "IONLOG-TOOL(1)")):
            text = open(self.installed("doc", f"{page}.txt"), encoding="utf-8").read()
            check(title in text.replace("\u2010", "-"), f"doc/{page}.txt is not the manual page")

    def listed_among_programs(self):
        values = self.wine.registry(UNINSTALL_KEY)
        print(values)
        check(values.get("DisplayName") == "IonLog", "no DisplayName IonLog")
        check(values.get("DisplayVersion") == self.version, f"DisplayVersion is not {self.version}")
        check(values.get("Publisher") == "IonLog developers", "no Publisher")
        check(values.get("UninstallString", "").strip('"').endswith(r"IonLog\Uninstall.exe"),
              "the uninstaller is not named")
        check(values.get("DisplayIcon", "").endswith("ionlog.exe"), "no DisplayIcon")

    def start_menu_entries(self):
        folder = self.wine.drive_c(*START_MENU)
        present = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        print(f"{folder}: {present}")
        for entry in START_ENTRIES:
            check(entry in present, f"no Start-menu entry {entry}")

    def demo_logs_into_documents(self):
        # The demo shares INI.ini with the installed IonLog, whose port is a real one; the demo
        # starts on its simulated meter "SIM" all the same, and leaves the stored port alone.
        settings = os.path.join(self.user_folder("AppData", "Local"), "IonLog")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "INI.ini"), "w", newline="\r\n") as ini:
            ini.write("[Main]\nComPort=COM1\n")
        link = "C:\\" + "\\".join(START_MENU) + "\\IonLog Demo.lnk"
        self.demo = self.wine.start("start", "/wait", link,
                                    log=os.path.join(self.folder, "demo.log"))
        window = find_window(MAIN_TITLE, 90)
        check(window, f"no window '{MAIN_TITLE}' within 90 s")
        time.sleep(2)  # the first showing restores the settings and lists the ports
        # "Пуск" holds the keyboard focus when the window opens.
        keys(window, "space")
        documents = self.user_folder("Documents", "IonLog")

        def table_with_readings():
            for table in glob.glob(os.path.join(documents, "Data *", "DATA 1.DBF")):
                if self.records(table) >= 2:
                    self.table = table
                    return True
            return False

        check(wait_for(table_with_readings, 40),
              f"no readings in {documents}/Data */DATA 1.DBF within 40 s")
        print(f"{self.table}: {self.records(self.table)} records")
        check(not glob.glob(self.installed("Data *")), "a table was made in Program Files")
        self.main_window = window

    def chart_opens(self):
        check(self.table and self.main_window, "nothing logged")
        keys(self.main_window, "ctrl+g")
        chart = find_window(CHART_TITLE, 30)
        check(chart, f"no window '{CHART_TITLE}' within 30 s")
        # Both windows on the screen for the picture: the main window in the corner, the chart
        # over its lower right part.
        for window, x, y in ((self.main_window, "10", "30"), (chart, "640", "250")):
            subprocess.run(["xdotool", "windowmove", "--sync", window, x, y], check=False)
        time.sleep(4)  # two more readings on the chart
        self.display.screenshot(os.path.join(self.folder, "installed-demo.png"))
        keys(chart, "alt+F4")

    def settings_in_app_data(self):
        check(self.demo and self.main_window, "the demo did not start")
        # "Стоп" holds the focus after Start; the File menu (and with it Ctrl+Q) comes back when
        # the logging has ended.
        keys(self.main_window, "space")
        time.sleep(3)
        keys(self.main_window, "ctrl+q")
        check(wait_for(lambda: self.demo.poll() is not None, 30), "still running 30 s after Ctrl+Q")
        self.demo = None
        ini = os.path.join(self.user_folder("AppData", "Local"), "IonLog", "INI.ini")
        text = open(ini, encoding="utf-8", errors="replace").read()
        print(text.strip())
        check("MainForm_Width=" in text and "DB=" in text, "the settings were not written")
        check("ComPort=COM1" in text, "the demo changed the installed IonLog's port")
        check(not os.path.exists(self.installed("INI.ini")), "INI.ini was written to Program Files")

    def tool_runs(self):
        status, out = self.wine.run(self.installed("ionlog-tool.exe"), "--version")
        print(out.strip())
        check(status == 0 and self.version in out, "ionlog-tool.exe --version failed")
        check(self.table, "nothing logged")
        windows_table = "Z:" + self.table.replace("/", "\\")
        status, out = self.wine.run(self.installed("ionlog-tool.exe"), "dump", windows_table)
        lines = out.splitlines()
        check(status == 0 and len(lines) - 1 == self.records(self.table),
              f"ionlog-tool.exe dump: exit {status}, {len(lines)} lines")

    def uninstalls_silently(self):
        table_bytes = open(self.table, "rb").read() if self.table else None
        status, _ = self.wine.run(self.installed("Uninstall.exe"), "/S")
        # The uninstaller copies itself away and returns before it has finished.
        check(wait_for(lambda: not os.path.exists(self.installed("ionlog.exe")), 60),
              "the programs are still installed 60 s after the uninstaller")
        check(wait_for(lambda: not self.wine.registry(UNINSTALL_KEY), 30),
              "IonLog is still listed among the installed programs")
        # Nothing of the setup program's stays in the registry, not even an empty key.
        check(wait_for(lambda: not self.wine.has_key(VENDOR_KEY), 30),
              f"{VENDOR_KEY} is still in the registry")
        check(not os.path.exists(self.wine.drive_c(*START_MENU)), "the Start-menu entries remain")
        check(table_bytes is not None and open(self.table, "rb").read() == table_bytes,
              "the logged table is gone or changed")
        check(os.path.isfile(os.path.join(self.user_folder("AppData", "Local"), "IonLog",
                                          "INI.ini")), "the settings are gone")

    def portable_zip(self):
        with zipfile.ZipFile(self.zip) as archive:
            names = archive.namelist()
            top = f"ionlog-{self.version}-win64/"
            for name in PROGRAMS + ("LICENSE.txt", "doc/ionlog-tool.txt"):
                check(top + name in names, f"{name} is not in the .zip")
            archive.extractall(self.folder)
        status, out = self.wine.run(os.path.join(self.folder, top, "ionlog-tool.exe"), "--version")
        check(status == 0 and self.version in out, "the unpacked ionlog-tool.exe does not run")

    def finish_page_starts_ionlog(self):
        # Page by page, as a user installs: Return takes each page's default button (Next,
        # I Agree, Next, Install, then Finish with "Run IonLog" ticked).
        setup = self.wine.start(self.setup, log=os.path.join(self.folder, "setup.log"))
        try:
            window = find_window("IonLog Setup", 60)
            check(window, "the setup program showed no window within 60 s")
            started = None
            for _ in range(12):
                started = find_window(MAIN_TITLE, 5)
                if started:
                    break
                keys(window, "Return")
            check(started, f"no window '{MAIN_TITLE}' after the setup program's last page")
            check(wait_for(lambda: setup.poll() is not None, 30), "the setup program is still open")
            keys(started, "ctrl+q")
            check(wait_for(lambda: not find_window(MAIN_TITLE, 1), 30),
                  "IonLog did not end on Ctrl+Q")
        finally:
            stop_process(setup)

    def run(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        home = os.path.join(self.folder, "home")
        os.makedirs(os.path.join(home, "Documents"))
        steps = Steps()
        with Display(self.folder, size="1600x1000x24") as self.display, \
                Wine(os.path.join(self.folder, "wine"), home=home) as self.wine:
            try:
                steps.run("the setup program installs silently into Program Files\\IonLog",
                          self.installs_silently)
                steps.run("Windows lists IonLog with its version, publisher and uninstaller",
                          self.listed_among_programs)
                steps.run("the Start menu holds IonLog, IonLog Demo, the console, the uninstaller",
                          self.start_menu_entries)
                steps.run("the installed demo from its Start-menu entry logs into Documents\\IonLog",
                          self.demo_logs_into_documents)
                steps.run("the chart opens on the readings", self.chart_opens)
                steps.run("INI.ini is kept in the user's local application data",
                          self.settings_in_app_data)
                steps.run("the installed ionlog-tool.exe runs and reads the table",
                          self.tool_runs)
                steps.run("the silent uninstall removes the programs, keeps tables and settings",
                          self.uninstalls_silently)
                steps.run("the portable .zip holds the programs", self.portable_zip)
                steps.run("the setup program's last page starts IonLog",
                          self.finish_page_starts_ionlog)
            finally:
                stop_process(self.demo)
        return steps.finish()


if __name__ == "__main__":
    run_check_of_build(InstallCheck, "windows_install_check.py")
