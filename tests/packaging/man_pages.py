#!/usr/bin/python3
"""The manual pages format without a warning and list, under each command, every option its help lists.

    man_pages.py TESSALY_CLI TESSALY_OR_EMPTY MAN_DIR SOURCE_DIR
"""

import gzip
import os
import re
import subprocess
import sys
import tempfile

cli, dialog, man_dir, source_dir = sys.argv[1:5]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False)


def rendered(page):
    """The page as plain text, one line per output line, lines long enough not to wrap."""
    warnings = run("groff", "-man", "-Tutf8", "-ww", "-z", page)
    check(warnings.returncode == 0 and not warnings.stderr, f"{page}: groff warns: {warnings.stderr}")
    text = run("groff", "-man", "-Tutf8", "-P-cbou", "-rLL=400n", page).stdout
    # Debian's man macros render hyphens as U+2010 or minus signs in some set-ups; the tests compare ASCII.
    return text.replace("\u2010", "-").replace("\u2212", "-")


def option_heads(help_text):
    """The '  --name METAVAR ...' lines of a command's help (its positionals too), stripped."""
    lines = help_text.splitlines()
    return [lines[i].strip() for i in range(len(lines) - 1)
            if re.match(r"^  \S", lines[i]) and lines[i + 1].startswith("      ")]


def check_gzipped(page):
    with open(page, "rb") as f:
        plain = f.read()
    with open(page + ".gz", "rb") as f:
        packed = f.read()
    check(gzip.decompress(packed) == plain, f"{page}.gz does not hold {page}")
    # gzip -n: no time and no name in the header, so a rebuild gives the same bytes.
    check(packed[4:8] == b"\0\0\0\0" and not packed[3] & 0x08, f"{page}.gz has a time or a name")


# tessaly-cli.1: the commands in order, each section with the command's usage and every option.
page = os.path.join(man_dir, "tessaly-cli.1")
check_gzipped(page)
text = rendered(page)
overview = run(cli, "--help").stdout.splitlines()
commands = []
for line in overview[overview.index("Commands:") + 1:]:
    if not line.strip():
        break
    commands.append(line.split()[0])
check(len(commands) >= 12, f"the overview lists only {commands}")
check("tessaly-cli --help | --version" in text, "the synopsis lacks --version")
lines = text.splitlines()
headings = [i for i, line in enumerate(lines) if line.startswith("   ") and not line.startswith("    ")]
sections = {}
for k, i in enumerate(headings):
    end = headings[k + 1] if k + 1 < len(headings) else next(
        j for j, line in enumerate(lines) if line.startswith("EXIT STATUS"))
    sections[lines[i].strip()] = [line.strip() for line in lines[i + 1:end]]
check(list(sections) == commands, f"command sections {list(sections)}, the program has {commands}")
for command in commands:
    section = sections.get(command, [])
    help_text = run(cli, command, "--help").stdout
    usage = help_text.splitlines()[0][len("Usage: "):]
    check(usage in section, f"{command}: the usage line '{usage}' is missing")
    heads = option_heads(help_text)
    check("--help" in heads and len(heads) >= 2, f"{command}: the help gave only {heads}")
    for head in heads:
        # A short term shares its line with the text (.TP), a long one stands alone.
        check(any(line == head or line.startswith(head + " ") for line in section),
              f"{command}: '{head}' is missing from its section")
    for default in re.findall(r"\(default [^)]*\)", help_text):
        check(any(default in line for line in section), f"{command}: '{default}' is missing")
status = "\n".join(lines[lines.index("EXIT STATUS"):])
for code in ("0", "1", "2"):
    check(re.search(rf"^       {code}\s", status, re.M), f"exit status {code} is not described")

# tessaly.1: every option of the dialog's help.
if dialog:
    page = os.path.join(man_dir, "tessaly.1")
    check_gzipped(page)
    text = rendered(page)
    for line in run(dialog, "--help").stdout.splitlines():
        match = re.match(r"^  (-\S.*?)\s{2,}(\S.*)$", line)
        if match:
            check(re.search(rf"^       {re.escape(match.group(1))}(\s|$)", text, re.M),
                  f"tessaly.1: '{match.group(1)}' is missing")
            check(match.group(2) in text, f"tessaly.1: '{match.group(2)}' is missing")

# A program whose help cannot be read fails the writer, and no page is left behind.
with tempfile.TemporaryDirectory() as out:
    script = os.path.join(source_dir, "packaging", "man", "write-man-pages.py")
    failed = run(sys.executable, script, "--cli", "/bin/false", "--version", "1", "--docdir", "/d", "--out", out)
    check(failed.returncode != 0 and "failed" in failed.stderr and not os.listdir(out),
          f"the writer on /bin/false: {failed.returncode} {failed.stderr!r} {os.listdir(out)}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
