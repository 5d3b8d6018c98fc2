#!/usr/bin/python3
"""RV61Plates driven from outside, as a user and a screen reader meet it.

Run under a session bus of its own (dbus-run-session), as
e2e_plateswindow.py PROGRAM RV61_PLATES CUPSD_SCRIPT CATALOGUE. Starts a
private X server with openbox, the AT-SPI bus, the window with a copy of the
catalogue, and a private CUPS scheduler; reads the books table through AT-SPI,
exports a PDF through the dialog and holds it to rv61-plates --pdf's, prints
one job and reads its text, saves the catalogue again as LibreOffice does and
sees the table follow. Every wait is a deadline on a condition.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DEADLINE = float(os.environ.get("E2E_TIMEOUT", "60"))
program, command, cupsd, catalogue = (os.path.abspath(path) for path in sys.argv[1:5])
folder = tempfile.mkdtemp()
# The scheduler's backends run as another user, who reads the spool inside.
os.chmod(folder, 0o755)
children = []
failures = []


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    failures.append(message)


def wait_for(description, condition):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        try:
            result = condition()
        except Exception:  # an object that went away while it was read
            result = None
        if result:
            return result
        time.sleep(0.05)
    raise SystemExit(f"FAIL: gave up after {DEADLINE:.0f}s waiting for {description}")


def start(arguments, **options):
    child = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, **options)
    children.append(child)
    return child


def run(arguments, **options):
    done = subprocess.run(arguments, capture_output=True, text=True, check=False, **options)
    if done.returncode != 0:
        raise SystemExit(f"FAIL: {' '.join(arguments)}: {done.stderr.strip()}")
    return done.stdout


def start_session():
    xvfb = start(["Xvfb", "-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"],
                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = ":" + xvfb.stdout.readline().decode().strip()
    os.environ.pop("WAYLAND_DISPLAY", None)
    start(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the window manager", lambda: subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        .stdout.count("window id") > 0)
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
          stderr=subprocess.DEVNULL)
    wait_for("the accessibility bus", lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0)


def find(node, role, name, depth=0):
    """The first descendant of node with that role (any, for None) and name, or None."""
    if node is None or depth > 30:
        return None
    if (role is None or node.get_role_name() == role) and (name is None or node.get_name() == name):
        return node
    if node.get_role_name() == "table":
        return None
    for index in range(node.get_child_count()):
        found = find(node.get_child_at_index(index), role, name, depth + 1)
        if found is not None:
            return found
    return None


def application():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == "RV61Plates":
            return app
    return None


def table_rows(table):
    """Each row of the table as a screen reader reads its cells."""
    rows = []
    for row in range(Atspi.Table.get_n_rows(table)):
        cells = [Atspi.Table.get_accessible_at(table, row, column)
                 for column in range(Atspi.Table.get_n_columns(table))]
        rows.append([cell.get_name() if cell else "" for cell in cells])
    return rows


def window_id(title_part):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_part],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def keys(window, *sequence):
    run(["xdotool", "windowactivate", "--sync", window])
    run(["xdotool", "key", "--clearmodifiers", *sequence])


def bbox_text(pdf):
    text = run(["pdftotext", "-bbox", pdf, "-"])
    return "\n".join(line for line in text.splitlines()
                     if not line.strip().startswith(("<meta", "<title")))


def main():
    start_session()
    books = os.path.join(folder, "books.csv")
    shutil.copy(catalogue, books)
    home = os.path.join(folder, "home")
    os.makedirs(home)
    scheduler_folder = os.path.join(folder, "cups")
    os.makedirs(scheduler_folder)
    cups_server = run(["bash", cupsd, "start", scheduler_folder]).strip()
    run(["bash", cupsd, "add-queue", scheduler_folder, "labels", "--default"])
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       CUPS_SERVER=cups_server,
                       CUPS_SERVERROOT=os.path.join(scheduler_folder, "client"),
                       XDG_RUNTIME_DIR=os.path.join(folder, "runtime"))
    os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700)
    start([program, books], env=environment, cwd=folder)

    app = wait_for("RV61Plates on the accessibility bus", application)
    table = wait_for("the table named Books",
                     lambda: find(app, "table", "Books") if Atspi.Table.get_n_rows(
                         find(app, "table", "Books")) > 0 else None)
    if find(app, "frame", "books.csv — RV61 Plates") is None:
        fail("the window is not titled books.csv — RV61 Plates")
    rows = table_rows(table)
    with open(books, encoding="utf-8") as source:
        ids = [line.split(",")[-2] for line in source.read().splitlines()[1:] if line]
    read_ids = [row[1] for row in rows]
    if sorted(read_ids) != sorted(i for i in ids if i):
        fail(f"the IDs read through AT-SPI are {read_ids}, not the catalogue's {ids}")
    bad = [row for row in rows if row[1] == "Tf-12929b"]
    if not bad or not bad[0][3].startswith("bad ID: bad: the check character should be U"):
        fail(f"the bad ID reads {bad}")
    if find(app, None, "Sheet preview") is None:
        fail("no control named Sheet preview")

    window = wait_for("the window on the X server", lambda: window_id("books.csv"))
    exported = os.path.join(folder, "exported.pdf")
    keys(window, "ctrl+e")
    dialog = wait_for("the export dialog", lambda: window_id("Export as PDF"))
    run(["xdotool", "windowactivate", "--sync", dialog])
    run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
    run(["xdotool", "type", "--clearmodifiers", exported])
    run(["xdotool", "key", "--clearmodifiers", "Return"])
    wait_for("the PDF", lambda: os.path.exists(exported))
    made = os.path.join(folder, "command.pdf")
    subprocess.run([command, "--all", "--skip-bad", "--pdf", made, books],
                   capture_output=True, check=False)
    if bbox_text(exported) != bbox_text(made):
        fail("the exported PDF is not rv61-plates --pdf's")

    keys(window, "ctrl+p")
    printing = wait_for("the print dialog", lambda: window_id("Print"))
    run(["xdotool", "windowactivate", "--sync", printing])
    run(["xdotool", "key", "--clearmodifiers", "Return"])
    job = run(["bash", cupsd, "wait-job", scheduler_folder, "1"]).strip()
    printed = run(["pdftotext", job, "-"])
    if "Catalog ID: LMV318-Jf-92b26b" not in printed or "Middlemarch" not in printed:
        fail("the printed job does not hold the plates: " + printed[:200])
    if run(["bash", cupsd, "pending-jobs", scheduler_folder]).strip() not in ("0", "1"):
        fail("more than one job")
    if os.path.exists(os.path.join(scheduler_folder, "jobs", "job-2.bin")):
        fail("a second job was printed")

    # Saved again as LibreOffice saves: a lock file, a new file renamed over it.
    with open(os.path.join(folder, ".~lock.books.csv#"), "w", encoding="utf-8") as lock:
        lock.write(",user,host,04.01.2027 10:00,file:///home/user/.config/libreoffice/4;")
    with open(books, encoding="utf-8") as source:
        text = source.read()
    temporary = os.path.join(folder, "lu1234.tmp")
    with open(temporary, "w", encoding="utf-8") as saved:
        saved.write(text + "S9,A book added,hf-12101a,2026\n")
    os.replace(temporary, books)
    wait_for("the table to follow the catalogue",
             lambda: any(row[1] == "hf-12101a" for row in table_rows(find(app, "table", "Books"))))

    if failures:
        sys.exit(1)
    print("PASS: read through AT-SPI, exported, printed one job, followed the catalogue")


try:
    main()
finally:
    for child in reversed(children):
        child.terminate()
    for child in reversed(children):
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
    cupsd_folder = os.path.join(folder, "cups")
    if os.path.isdir(cupsd_folder):
        subprocess.run(["bash", cupsd, "stop", cupsd_folder], capture_output=True, check=False)
    shutil.rmtree(folder, ignore_errors=True)
