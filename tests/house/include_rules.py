#!/usr/bin/env python3
"""Checks every #include line of the project against what its room may use.

With one include root, nothing in the build stops a logic library from
including a window header or a command's folder: this check does. Run as
include_rules.py PROJECT_DIR QT_HEADERS_DIR, or with --self-test to see that
a planted violation of each kind is caught.
"""

import os
import re
import subprocess
import sys
import tempfile

# The project rooms each room may include, itself always.
ROOMS = {
    "textcodec": set(),
    "bookid": set(),
    "checker": {"bookid"},
    "spreadsheet": set(),
    "catalogue": {"bookid", "checker", "spreadsheet", "textcodec"},
    "print": set(),
    "bookplates": {"bookid", "print", "textcodec"},
    "labels": set(),
    "settings": {"textcodec"},
    # Making plates, for both of its front-ends; no room below them uses it.
    "plates": {"bookid", "bookplates", "catalogue", "checker", "labels", "print", "settings",
               "textcodec"},
    "app": {"bookid", "bookplates", "print", "settings", "textcodec"},
    "rv61check": {"bookid", "catalogue", "checker", "textcodec"},
    # The two front-ends of plates/ never include each other.
    "rv61plates": {"bookid", "bookplates", "catalogue", "checker", "labels", "plates", "print",
                   "settings", "textcodec"},
    "plateswindow": {"bookid", "bookplates", "catalogue", "checker", "labels", "plates", "print",
                     "settings", "textcodec"},
}
# The windows, the only rooms with Qt Widgets and forms.
WINDOWS = {"app", "plateswindow"}
# Tests, fuzz targets and benchmarks may use any room; no room uses them.
OUTSIDE = {"tests", "fuzz", "bench"}
# The Qt modules beyond Core each room may include.
QT_MODULES = {
    "bookplates": {"QtGui"},
    "labels": {"QtGui"},
    "plates": {"QtGui"},
    "app": {"QtGui", "QtWidgets"},
    "rv61plates": {"QtGui"},
    "plateswindow": {"QtGui", "QtWidgets"},
}
CHECKED_QT_MODULES = ("QtGui", "QtWidgets", "QtTest", "QtNetwork", "QtXml", "QtSql")

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def qt_module_of(header, qt_headers):
    """The Qt module whose folder holds header (QWidget, QtWidgets/QWidget), or None."""
    if "/" in header:
        module = header.split("/", 1)[0]
        return module if module.startswith("Qt") else None
    if not header.startswith("Q"):
        return None
    for module in CHECKED_QT_MODULES:
        if os.path.exists(os.path.join(qt_headers, module, header)):
            return module
    return None


def violations(project_dir, files, qt_headers):
    found = []
    for path in files:
        room = path.split("/", 1)[0]
        if room not in ROOMS and room not in OUTSIDE:
            continue
        with open(os.path.join(project_dir, path), encoding="utf-8") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            quote, header = match.groups()
            closing = '"' if quote == '"' else ">"
            where = f"{path}:{line}: #include {quote}{header}{closing}"
            if quote == '"':
                found += project_include(room, header, where)
            elif room in ROOMS:
                module = qt_module_of(header, qt_headers)
                if module and module not in QT_MODULES.get(room, set()):
                    found.append(f"{where}: {room}/ may not use {module}")
    return found


def project_include(room, header, where):
    if header.endswith(".moc") or header.startswith("moc_"):  # moc's output for this file
        return []
    if header.startswith("ui_"):  # a window's generated form
        if room in WINDOWS or room in ("tests", "bench"):
            return []
        return [f"{where}: only the windows ({', '.join(sorted(WINDOWS))}) have forms"]
    if "/" not in header:
        return [f"{where}: name the room, as in \"settings/inifile.h\""]
    target = header.split("/", 1)[0]
    if target not in ROOMS and target not in OUTSIDE:
        return [f"{where}: no room {target}/"]
    if room in OUTSIDE:
        return []
    if target == room or target in ROOMS[room]:
        return []
    return [f"{where}: {room}/ may not include from {target}/"]


def project_files(project_dir):
    listed = subprocess.run(
        ["git", "-C", project_dir, "ls-files", "--cached", "--others", "--exclude-standard",
         "*.h", "*.cpp"],
        capture_output=True, text=True, check=False)
    if listed.returncode == 0:
        return sorted(listed.stdout.split())
    files = []
    for folder, _, names in os.walk(project_dir):
        rel = os.path.relpath(folder, project_dir)
        if rel.split(os.sep)[0].startswith(("build", ".")):
            continue
        files += [os.path.join(rel, name) for name in names if name.endswith((".h", ".cpp"))]
    return sorted(files)


# Each planted line, in the file named, must be reported.
PLANTED = [
    ("settings/planted.cpp", '#include "bookplates/printrun.h"\n'),
    ("catalogue/planted.h", "#include <QWidget>\n"),
    ("print/planted.cpp", "#include <QtWidgets/QMessageBox>\n"),
    ("textcodec/planted.cpp", '#include "inifile.h"\n'),
    ("bookid/planted.cpp", '#include "rv61plates/platescommand.h"\n'),
    ("labels/planted.cpp", '#include "tests/support/runprogram.h"\n'),
    ("rv61check/planted.cpp", '#include "rv61plates/plateselection.h"\n'),
    ("app/planted.cpp", '#include "catalogue/cataloguereader.h"\n'),
    ("checker/planted.cpp", '#include "ui_rv61u1.h"\n'),
    ("catalogue/planted.cpp", '#include "plates/platerun.h"\n'),
    ("labels/planted.h", '#include "plates/plate.h"\n'),
    ("plates/planted.cpp", "#include <QWidget>\n"),
    ("plates/planted.h", '#include "rv61plates/platescommand.h"\n'),
    ("rv61plates/planted.h", '#include "plateswindow/plateswindow.h"\n'),
    ("plateswindow/planted.cpp", '#include "rv61plates/platesoptions.h"\n'),
    ("plateswindow/planted.h", '#include "app/rv61u1.h"\n'),
    ("rv61plates/planted2.cpp", "#include <QtWidgets/QApplication>\n"),
]
# Lines that are allowed, which must not be reported.
ALLOWED = [
    ("app/allowed.cpp", '#include "settings/inifile.h"\n#include <QWidget>\n'),
    ("catalogue/allowed.cpp", '#include "spreadsheet/spreadsheetreader.h"\n#include <QFile>\n'),
    ("tests/allowed.cpp", '#include "app/rv61u1.h"\n#include "ui_rv61u1.h"\n#include <QTest>\n'),
    ("plates/allowed.cpp", '#include "labels/sheetwriter.h"\n#include "print/printtypes.h"\n'
                           '#include <QPainter>\n'),
    ("rv61plates/allowed.cpp", '#include "plates/platerun.h"\n'),
    ("plateswindow/allowed.cpp", '#include "plates/platesheets.h"\n#include <QWidget>\n'
                                 '#include "ui_plateswindow.h"\n'),
]


def self_test(qt_headers):
    with tempfile.TemporaryDirectory() as tree:
        for path, text in PLANTED + ALLOWED:
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as planted:
                planted.write(text)
        reported = violations(tree, [path for path, _ in PLANTED + ALLOWED], qt_headers)
    failures = [f"{path}: not reported" for path, _ in PLANTED
                if not any(line.startswith(path + ":") for line in reported)]
    failures += [f"{line}: reported, though allowed" for line in reported
                 if line.split(":", 1)[0] in {path for path, _ in ALLOWED}]
    for failure in failures:
        print(failure)
    print(f"{len(PLANTED) - len(failures)} planted violations caught of {len(PLANTED)}")
    return 1 if failures else 0


def main(arguments):
    if arguments[:1] == ["--self-test"]:
        return self_test(arguments[1])
    project_dir, qt_headers = arguments
    if not os.path.isdir(os.path.join(qt_headers, "QtWidgets")):
        print(f"{qt_headers}: no QtWidgets folder, so Qt's headers cannot be told apart")
        return 1
    files = project_files(project_dir)
    found = violations(project_dir, files, qt_headers)
    for line in found:
        print(line)
    print(f"{len(files)} files checked, {len(found)} includes break the rules")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
