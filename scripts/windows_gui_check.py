#!/usr/bin/env python3
"""ionlog-demo.exe driven under Wine on an Xvfb display with openbox (run by scripts/windows.sh
after the tests, with its Wine prefix in the environment):

    scripts/windows_gui_check.py WIN_BUILD_DIR

In WIN_BUILD_DIR/gui-check, a folder of its own holding a copy of the program whose settings name
the simulated meter's port: the window appears; Start logs the meter into
"Data DD mm yyyy hh nn ss/DATA 1.DBF" beside the executable; the Linux ionlog-tool reads that
table with the fields of a table it made itself; Stop ends the logging; the mode dialog opens;
Save writes the workbook; a window resized and closed with Ctrl+Q keeps its size in INI.ini. A
picture of the logging window is left in gui-check/windows-demo.png. Wine's windows offer no
accessibility bus: the controls are reached from the keyboard (the focus, Alt with a menu's
letter, Ctrl with a key) and the windows by their titles. Prints "N passed, N failed" and exits 1
when a step failed."""

import glob
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "checks"))
from desktop import (Display, Steps, Wine, check, find_window, keys, records,  # noqa: E402
                     run_check_of_build, stop_process, wait_for)

MAIN_TITLE = "Сбор данных"
MODE_TITLE = "Режим/ Размерность/ Канал"
SAVE_TITLE = "Save file as"
FOLDER_NAME = re.compile(r"Data \d{2} \d{2} \d{4} \d{2} \d{2} \d{2}")


class GuiCheck:
    def __init__(self, build_dir):
        self.build = os.path.abspath(build_dir)
        self.folder = os.path.join(self.build, "gui-check")
        self.host_tool = os.path.join(self.build, "host", "ionlog-tool")
        self.wine = self.display = self.demo = self.window = self.table = None

    def records(self, table):
        return records([self.host_tool, "dump", table])

    def tool(self, *arguments):
        return subprocess.run([self.host_tool, *arguments], capture_output=True, text=True,
                              check=False).stdout

    # --- the steps --------------------------------------------------------------------------

    def window_appears(self):
        self.demo = self.wine.start("ionlog-demo.exe", cwd=self.folder,
                                    log=os.path.join(self.folder, "demo.log"))
        self.window = find_window(MAIN_TITLE, 90)
        check(self.window, f"no window '{MAIN_TITLE}' within 90 s:\n"
              + open(os.path.join(self.folder, "demo.log"), errors="replace").read())
        time.sleep(2)  # the first showing restores the settings and lists the ports

    def start_logs(self):
        check(self.window, "no window")
        # "Пуск" holds the keyboard focus when the window opens.
        keys(self.window, "space")

        def table_with_readings():
            for table in glob.glob(os.path.join(self.folder, "Data *", "DATA 1.DBF")):
                if self.records(table) >= 2:
                    self.table = table
                    return True
            return False

        check(wait_for(table_with_readings, 30),
              f"no readings in Data */DATA 1.DBF within 30 s: {sorted(os.listdir(self.folder))}")
        print(f"{self.table}: {self.records(self.table)} records")
        name = os.path.basename(os.path.dirname(self.table))
        check(FOLDER_NAME.fullmatch(name), f"the folder '{name}' is not 'Data DD mm yyyy hh nn ss'")
        time.sleep(2)
        self.display.screenshot(os.path.join(self.folder, "windows-demo.png"), self.window)

    def same_layout_as_linux(self):
        """The fields as `info` lists them and the dump's header line, against a table the Linux
        tool collected itself from the same simulated meter; the readings differ in time only."""
        check(self.table, "nothing logged")
        linux = os.path.join(self.folder, "linux.dbf")
        check(subprocess.run([self.host_tool, "collect", "--port", "SIM", "--virtual-time",
                              "--count", "3", linux], stdout=subprocess.DEVNULL,
                             check=False).returncode == 0, "the Linux tool did not collect")

        def layout(table):
            return [line for line in self.tool("info", table).splitlines()
                    if not line.startswith(("record count:", "header date:"))]

        theirs, ours = layout(linux), layout(self.table)
        check(ours and ours == theirs,
              "the layouts differ:\nLinux:\n" + "\n".join(theirs) + "\nWindows:\n" + "\n".join(ours))
        header = [self.tool("dump", table).split("\n", 1)[0] for table in (linux, self.table)]
        check(header[0] == header[1], f"the dump headers differ: {header}")
        print("the same layout as the Linux table:")
        print("\n".join(ours[:20]))

    def stop_ends(self):
        check(self.table, "nothing logged")
        # "Стоп" holds the focus after Start.
        keys(self.window, "space")
        time.sleep(2)  # a reading already asked for may still come in
        before = self.records(self.table)
        time.sleep(3)  # more than two reading intervals
        after = self.records(self.table)
        print(f"records after Stop: {before}, 3 s later: {after}")
        check(before == after, "the logging went on")

    def mode_dialog_opens(self):
        check(self.window, "no window")
        keys(self.window, "alt+m")  # the Mode menu
        dialog = find_window(MODE_TITLE, 20)
        check(dialog, f"no window '{MODE_TITLE}' within 20 s")
        print(f"mode dialog {dialog}")
        keys(dialog, "Escape")
        check(wait_for(lambda: find_window(MODE_TITLE, 0) is None, 10),
              "the mode dialog stays open after Escape")

    def save_writes_workbook(self):
        check(self.window, "no window")
        keys(self.window, "alt+f", "s")  # File > Save as ...
        dialog = find_window(SAVE_TITLE, 20)
        check(dialog, f"no window '{SAVE_TITLE}' within 20 s")
        # The dialog opens in the data folder with the name field focused.
        subprocess.run(["xdotool", "windowactivate", "--sync", dialog, "type", "--delay", "50",
                        "grid"], check=False)
        subprocess.run(["xdotool", "key", "--window", dialog, "Return"], check=False)
        workbook = os.path.join(self.folder, "grid.xls")
        check(wait_for(lambda: os.path.isfile(workbook) and os.path.getsize(workbook) > 0, 20),
              f"no grid.xls within 20 s: {sorted(os.listdir(self.folder))}")
        text = open(workbook, encoding="utf-8", errors="replace").read()
        print(f"{workbook}: {len(text.encode())} bytes")
        # An XML Spreadsheet: the header row and at least one reading.
        check("<Workbook" in text, "grid.xls is not a workbook")
        check(text.count("<Row") >= 2, "grid.xls holds no reading")

    def geometry_kept(self):
        check(self.window, "no window")
        check(subprocess.run(["xdotool", "windowsize", "--sync", self.window, "900", "600"],
                             check=False).returncode == 0, "the window was not resized")
        time.sleep(1)
        keys(self.window, "ctrl+q")
        check(wait_for(lambda: self.demo.poll() is not None, 30),
              "the program is still running 30 s after Ctrl+Q")
        self.demo = None
        ini = os.path.join(self.folder, "INI.ini")
        check(os.path.isfile(ini), "no INI.ini")
        lines = open(ini, encoding="utf-8", errors="replace").read().splitlines()
        print("\n".join(line for line in lines if line.startswith("MainForm_")))
        check("MainForm_Width=900" in lines and "MainForm_Height=600" in lines,
              "the size 900x600 was not kept")

    def run(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        shutil.copy(os.path.join(self.build, "ionlog-demo.exe"), self.folder)
        # The simulated meter "SIM" heads the port list, Wine's own COM ports follow it; the
        # port comes from the settings beside the program, as a lab's would.
        with open(os.path.join(self.folder, "INI.ini"), "w", newline="\r\n") as ini:
            ini.write("[Main]\nComPort=SIM\n")
        prefix = os.environ.get("WINEPREFIX", os.path.join(self.build, "wine"))
        steps = Steps()
        with Display(self.folder) as self.display, Wine(prefix) as self.wine:
            try:
                steps.run("ionlog-demo.exe shows its window", self.window_appears)
                steps.run("Start logs into Data DD mm yyyy hh nn ss/DATA 1.DBF", self.start_logs)
                steps.run("the table has the Linux table's layout", self.same_layout_as_linux)
                steps.run("Stop ends the logging", self.stop_ends)
                steps.run("the mode dialog opens", self.mode_dialog_opens)
                steps.run("Save writes the workbook", self.save_writes_workbook)
                steps.run("INI.ini keeps the size after Ctrl+Q", self.geometry_kept)
            finally:
                stop_process(self.demo)
        return steps.finish()


if __name__ == "__main__":
    run_check_of_build(GuiCheck, "windows_gui_check.py")
