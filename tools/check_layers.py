#!/usr/bin/env python3
"""Checks every #include of the project against its layers.

The layer map (written by CMake, see cmake/layers.cmake) says, for each source folder, which
folders it may include headers from: its own and those of the libraries it links. A file breaks
the layers when it includes a header from a layer above its own or from a sibling it does not
link. Tests follow the folder they test (tests/device/... is checked as device/...) and may also
include the shared test support; benchmarks and fuzz targets follow their own map entries.

System headers: POSIX headers only in the platform layer's and the serial port's POSIX files,
Windows headers only in the Win32 files, Qt headers only in the Qt shell (the `ui/` folders and
the programs' mains).

With --expect FILE the violations found must be exactly the lines of FILE (the check's own test
on a tree with planted wrong includes). Exit status 0 when the tree is clean (or as expected).
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
POSIX_HEADERS = re.compile(
    r'^(unistd|fcntl|termios|poll|pthread|signal|dirent|dlfcn|pty|utmp|grp|pwd|sched|'
    r'semaphore|spawn|syslog|netdb|libgen|glob|fnmatch|wordexp)\.h$|^(sys|netinet|arpa)/')
WINDOWS_HEADERS = re.compile(r'^(windows|winbase|winreg|winioctl|io|direct|process|'
                             r'setupapi|devguid|shlobj|knownfolders)\.h$', re.IGNORECASE)
QT_HEADERS = re.compile(r'^(Q[A-Za-z]+|Qt[A-Za-z]+/.*|q[a-z_]+\.h)$')
# The Qt shell: the `ui` folders, the shared widgets and the programs built on them.
SHELL_LAYER = re.compile(r'(^|/)ui(/|$)|^widgets(/|$)|^app/bin(/|$)|^tools(/|$)')
SOURCE = re.compile(r'\.(h|hpp|cpp|cc)$')
# Folders that hold no project sources of their own.
SKIPPED_DIRS = {'.git', 'docs', 'packaging', 'scripts', 'cmake', 'layers_fixture', 'data',
                'corpus'}
# Files whose very purpose is one system's API.
POSIX_FILE = re.compile(r'(_posix|_linux)\.(h|cpp)$')
WINDOWS_FILE = re.compile(r'_win\.(h|cpp)$')
TEST_ROOTS = ('tests/',)
UNCHECKED_SYSTEM_RULES = ('tests/', 'bench/', 'fuzz/')


def read_map(path):
    layers = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if ':' not in line:
                continue
            folder, allowed = line.split(':', 1)
            layers.setdefault(folder.strip(), set()).update(allowed.split())
    for folder, allowed in layers.items():
        allowed.add(folder)
    return layers


def layer_of(folder, layers):
    """The map entry a folder belongs to: the longest mapped folder that contains it."""
    best = None
    for mapped in layers:
        if folder == mapped or folder.startswith(mapped + '/'):
            if best is None or len(mapped) > len(best):
                best = mapped
    return best


def included_folder(root, including_dir, name):
    """The project folder of an included header, or None when it is not the project's."""
    if os.path.isfile(os.path.join(root, name)):
        return os.path.dirname(name)
    if os.path.isfile(os.path.join(root, 'tests', name)):
        return os.path.dirname(os.path.join('tests', name))
    if os.path.isfile(os.path.join(root, including_dir, name)):
        return os.path.normpath(os.path.join(including_dir, os.path.dirname(name)))
    return None


def check_file(root, rel, layers, problems, text=None):
    """Checks one file; `text` stands in for its contents when given (a planted include)."""
    folder = os.path.dirname(rel)
    is_test = rel.startswith(TEST_ROOTS)
    subject = folder[len('tests/'):] if is_test else folder
    layer = layer_of(subject, layers)
    if layer is None:
        return False
    if SHELL_LAYER.search(subject) and not SHELL_LAYER.search(layer):
        return False  # a build without the Qt shell has no map entry for its folders
    allowed = layers[layer]
    base = os.path.basename(rel)
    product = not rel.startswith(UNCHECKED_SYSTEM_RULES)
    shell = SHELL_LAYER.search(layer) is not None
    if text is None:
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            text = f.read()
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        kind, name = match.groups()
        where = f'{rel}:{number}'
        if kind == '<':
            if product and POSIX_HEADERS.search(name) and not POSIX_FILE.search(base):
                problems.append(f'{where}: POSIX header <{name}> outside the platform layer')
            if product and WINDOWS_HEADERS.search(name) and not WINDOWS_FILE.search(base):
                problems.append(f'{where}: Windows header <{name}> outside the Win32 files')
            if QT_HEADERS.match(name) and not shell:
                problems.append(f'{where}: Qt header <{name}> in the core layer {layer}')
            continue
        target = included_folder(root, folder, name)
        if target is None:
            problems.append(f'{where}: "{name}" is no header of the project')
            continue
        if target.startswith('tests/'):
            target_subject = target[len('tests/'):]
            if not is_test:
                problems.append(f'{where}: "{name}" is a test header')
                continue
            if target_subject == 'support' or target_subject.startswith('support/'):
                continue
            target = target_subject
        target_layer = layer_of(target, layers)
        if target_layer is None or target_layer not in allowed:
            problems.append(f'{where}: "{name}" is in layer {target_layer or target}, '
                            f'which layer {layer} does not link')
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', required=True)
    parser.add_argument('--map', required=True)
    parser.add_argument('--expect', help='file listing exactly the violations expected')
    parser.add_argument('--plant', nargs=2, action='append', metavar=('FILE', 'HEADER'),
                        help='check only a file FILE (under the root, need not exist) that '
                             'includes HEADER; repeatable')
    args = parser.parse_args()

    layers = read_map(args.map)
    problems = []
    checked = 0
    for rel, header in args.plant or []:
        checked += check_file(args.root, rel, layers, problems, f'#include "{header}"\n')
    for directory, subdirs, files in ([] if args.plant else os.walk(args.root)):
        subdirs[:] = sorted(d for d in subdirs
                            if d not in SKIPPED_DIRS and not d.startswith('build'))
        for name in sorted(files):
            if SOURCE.search(name):
                rel = os.path.relpath(os.path.join(directory, name), args.root)
                checked += check_file(args.root, rel.replace(os.sep, '/'), layers, problems)

    if args.expect:
        with open(args.expect, encoding='utf-8') as f:
            expected = [line.strip() for line in f if line.strip()]
        if sorted(problems) != sorted(expected):
            print('found:', *problems, 'expected:', *expected, sep='\n  ')
            return 1
        print(f'{len(problems)} planted violations found in {checked} files, as expected')
        return 0
    for problem in problems:
        print(problem)
    print(f'{checked} files checked, {len(problems)} layer violations')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
