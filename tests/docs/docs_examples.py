#!/usr/bin/env python3
"""Runs the example commands of the README and the man pages as a reader
would, on the small fixtures beside this script, and holds their output to
the text the documents show; checks that each program's --help and its man
page name the same options. So the documents and the programs cannot drift
apart unnoticed.

Usage: docs_examples.py SOURCE_DIR RV61_CHECK RV61_PLATES
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

source = Path(sys.argv[1])
programs = {"rv61-check": Path(sys.argv[2]).resolve(),
            "rv61-plates": Path(sys.argv[3]).resolve()}
fixtures = Path(__file__).resolve().parent
failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def run(command, folder, environment):
    return subprocess.run(["bash", "-c", command], cwd=folder, env=environment,
                          capture_output=True, timeout=300)


def check_output(where, command, expected, folder, environment, status=None):
    """Runs command and compares its standard output with the document's lines."""
    result = run(command, folder, environment)
    output = result.stdout.decode("utf-8", "backslashreplace")
    wanted = "".join(line + "\n" for line in expected)
    if output != wanted:
        fail(f"{where}: '{command}' wrote:\n{output}--- where the document shows:\n{wanted}---\n"
             f"standard error:\n{result.stderr.decode('utf-8', 'backslashreplace')}")
    if status is not None and result.returncode != status:
        fail(f"{where}: '{command}' ended with {result.returncode}, not {status}:\n"
             f"{result.stderr.decode('utf-8', 'backslashreplace')}")
    return result


# Commands and the output shown under them: "$ COMMAND" lines, each followed
# by its output up to an empty line or the next command.
def shown_runs(lines):
    runs = []
    taking = False
    for line in lines:
        if line.startswith("$ "):
            runs.append((line[2:], []))
            taking = True
        elif not line.strip():
            taking = False
        elif taking:
            runs[-1][1].append(line)
    return runs


def fenced_blocks(text, language):
    return re.findall(r"^```" + language + r"\n(.*?)^```", text, re.S | re.M)


# The text of the .EX blocks of a man page source, roff escapes undone.
def man_examples(page):
    text = page.read_text(encoding="utf-8")
    section = text.split(".SH EXAMPLES", 1)[1].split("\n.SH ", 1)[0]
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE", section, re.S | re.M)
    escapes = {r"\-": "-", r"\e": "\\", r"\(aq": "'", r"\(ha": "^", r"\(en": "\u2013",
               r"\fI": "", r"\fP": "", r"\fB": "", r"\fR": "", r"\&": ""}
    result = []
    for block in blocks:
        for escape, plain in escapes.items():
            block = block.replace(escape, plain)
        result.append(block.splitlines())
    return result


def help_options(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    options = set()
    for line in text.splitlines():
        match = re.match(r"^  (-[-\w]*)(?:, (--[-\w]+))?", line)
        if match:
            options.update(option for option in match.groups() if option)
    return options


def man_options(page):
    lines = page.read_text(encoding="utf-8").splitlines()
    section = lines[lines.index(".SH OPTIONS"):]
    section = section[:next(i for i, line in enumerate(section) if i and line.startswith(".SH "))]
    options = set()
    for i, line in enumerate(section[:-1]):
        if line == ".TP":
            tag = section[i + 1].replace("\\-", "-")
            options.update(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|--|-[a-z])(?![\w-])", tag))
    return options


def check_options(name, program, page):
    in_help = help_options(program)
    in_page = man_options(page)
    if not in_help or not in_page:
        fail(f"{name}: no options found in --help or in {page.name}")
    elif in_help != in_page:
        fail(f"{name}: --help and {page.name} name different options: only in --help "
             f"{sorted(in_help - in_page)}, only in the page {sorted(in_page - in_help)}")


def private_cupsd(command, folder, *arguments):
    script = source / "tests/support/private-cupsd.sh"
    result = subprocess.run(["bash", str(script), command, str(folder), *arguments],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"private-cupsd.sh {command} failed:\n{result.stderr}")
    return result.stdout.strip()


def main():
    readme = (source / "README.md").read_text(encoding="utf-8")
    pages = source / "data"
    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary) / "work"
        folder.mkdir()
        home = Path(temporary) / "home"
        (home / ".config/RV61").mkdir(parents=True)
        bin_folder = Path(temporary) / "bin"
        bin_folder.mkdir()
        # As the README runs them from the project folder, and as the man
        # pages run them from PATH.
        (folder / "build").mkdir()
        for name, program in programs.items():
            os.symlink(program, folder / "build" / name)
            os.symlink(program, bin_folder / name)
        for name in ("catalogue.csv", "notes.txt", "books.csv"):
            shutil.copy(fixtures / name, folder / name)
        # Rows 2 to 40 of the plates' test catalogue hold good IDs.
        shutil.copy(source / "tests/rv61plates/catalogues/catalogue.ods", folder)

        # The scheduler's backends run as another user under root, and must
        # reach its folder.
        os.chmod(temporary, 0o755)
        cups = Path(temporary) / "cups"
        cups.mkdir()
        environment = dict(os.environ, LC_ALL="C.UTF-8", HOME=str(home),
                           PATH=f"{bin_folder}:{os.environ['PATH']}")
        for name in ("PRINTER", "LPDEST", "XDG_CONFIG_HOME"):
            environment.pop(name, None)
        environment["CUPS_SERVER"] = private_cupsd("start", cups)
        environment["CUPS_SERVERROOT"] = str(cups / "client")
        try:
            private_cupsd("add-queue", cups, "labels", "--default")
            check_documents(readme, pages, folder, environment, cups)
        finally:
            private_cupsd("stop", cups)

    for name, program in programs.items():
        check_options(name, program, pages / f"{name}.1.in")
    if failures:
        sys.exit(1)
    print("PASS: the documents' examples give what the documents show")


def check_documents(readme, pages, folder, environment, cups):
    jobs = 0
    # rv61-check: every command with the output the README shows under it.
    shown = [run for block in fenced_blocks(readme, "console")
             for run in shown_runs(block.splitlines())]
    if not shown:
        fail("no rv61-check example found in the README")
    for command, output in shown:
        check_output("README", command, output, folder, environment)
    for block in man_examples(pages / "rv61-check.1.in"):
        for command, output in shown_runs(block):
            check_output("rv61-check(1)", command, output, folder, environment)

    # rv61-plates: each command makes what it says, and writes nothing on
    # standard output; a print reaches the queue.
    plates_commands = [line for block in fenced_blocks(readme, "sh")
                       for line in block.splitlines() if line.startswith("build/rv61-plates ")]
    plates_commands = [("README", re.sub(r"\s+#.*", "", line)) for line in plates_commands]
    for block in man_examples(pages / "rv61-plates.1.in"):
        plates_commands += [("rv61-plates(1)", command)
                            for command, _ in shown_runs(block)]
    if not plates_commands:
        fail("no rv61-plates example found")
    for where, command in plates_commands:
        pdf = folder / "plates.pdf"
        pdf.unlink(missing_ok=True)
        check_output(where, command, [], folder, environment, status=0)
        if "--pdf plates.pdf" in command and not (pdf.exists() and
                                                  pdf.read_bytes().startswith(b"%PDF-")):
            fail(f"{where}: '{command}' made no PDF")
        if "--dry-run" not in command and "--pdf" not in command:
            jobs += 1
            private_cupsd("wait-job", cups, str(jobs))

    # RV61(1): the settings edit; starting the window is the end-to-end tests' part.
    settings = Path(environment["HOME"]) / ".config/RV61/RV61ini.txt"
    settings.write_bytes(b"[BookPlate]\r\nFirstLine=From the library of Quorbin\r\n"
                         b"PrefixSecondLine=Catalog ID: LMV318-\r\n")
    edits = [" ".join(line.strip().rstrip("\\").strip() for line in block)
             for block in man_examples(pages / "RV61.1.in") if block[0].startswith("sed ")]
    if len(edits) != 1:
        fail("RV61(1) has no sed example")
    for command in edits:
        result = run(command, folder, environment)
        if result.returncode != 0 or b"\r\nFirstLine=Ex libris A. Reader\r\n" not in \
                settings.read_bytes():
            fail(f"RV61(1): '{command}' left {settings.read_bytes()!r}")


main()
