#!/usr/bin/python3
"""Writes the manual pages tessaly-cli.1 and tessaly.1 (and their .gz) from the programs' own help.

The option lists come from the built programs (`tessaly-cli --help`, `tessaly-cli COMMAND --help`,
`tessaly --help`), so the pages cannot drift from what the programs accept; the prose around them is in
the .1.in templates beside this script.

    write-man-pages.py --cli PATH [--dialog PATH] --version V --docdir DIR --out DIR
"""

import argparse
import gzip
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def help_text(program, *args):
    result = subprocess.run([program, *args, "--help"], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"write-man-pages: '{program} {' '.join(args)} --help' failed: {result.stderr.strip()}")
    return result.stdout


def escape(text):
    """Text as a roff text line: backslashes and hyphens escaped, no line taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def paragraphs(lines):
    """Hard-wrapped help lines as roff paragraphs (a blank line starts a new one)."""
    out, first = [], True
    for line in lines:
        if not line.strip():
            if not first:
                out.append(".PP")
                first = True
            continue
        out.append(escape(line.strip()))
        first = False
    while out and out[-1] == ".PP":
        out.pop()
    return out


def overview(text):
    """The commands (name, summary) and the exit-code line of `tessaly-cli --help`."""
    lines = text.splitlines()
    start = lines.index("Commands:") + 1
    commands = []
    for line in lines[start:]:
        if not line.strip():
            break
        name, summary = line.split(None, 1)
        commands.append((name, summary.strip()))
    exit_line = next(line for line in lines if line.startswith("Exit codes:"))
    return commands, exit_line[len("Exit codes:"):].strip()


def command_section(name, text):
    """One command's help (as src/cli/Options.cpp writes it) as a .SS section."""
    lines = text.splitlines()
    if not lines or not lines[0].startswith("Usage: "):
        sys.exit(f"write-man-pages: the help of '{name}' does not start with 'Usage: '")
    usage = [lines[0][len("Usage: "):]]
    k = 1
    while k < len(lines) and lines[k].strip():
        usage.append(lines[k].strip())
        k += 1
    # Entries: a line indented by two ("  --name METAVAR" or a positional's metavar), its text indented
    # by six. Everything before the first entry is the description.
    entry = re.compile(r"^  \S")
    first_entry = next((i for i in range(k, len(lines) - 1)
                        if entry.match(lines[i]) and lines[i + 1].startswith("      ")), len(lines))
    out = [f".SS {escape(name)}", ".nf"]
    out += [escape(line) for line in usage]
    out += [".fi", ".PP"]
    out += paragraphs(lines[k:first_entry])
    i = first_entry
    while i < len(lines):
        if not entry.match(lines[i]):
            i += 1
            continue
        head = lines[i].strip()
        body = []
        i += 1
        while i < len(lines) and lines[i].startswith("      "):
            body.append(lines[i].strip())
            i += 1
        words = head.split()
        if words[0].startswith("--"):
            term = f"\\fB{escape(words[0])}\\fR" + "".join(f" \\fI{escape(w)}\\fR" for w in words[1:])
        else:
            term = f"\\fI{escape(head)}\\fR"
        out += [".TP", term] + [escape(line) for line in body]
    return out


def cli_page(cli, version, docdir):
    commands, exit_codes = overview(help_text(cli))
    listing = []
    for name, summary in commands:
        listing += [".TP", f".B {escape(name)}", escape(summary)]
    sections = []
    for name, _ in commands:
        sections += command_section(name, help_text(cli, name))
    codes = []
    for part in re.split(r",\s*", exit_codes.rstrip(".")):
        number, meaning = part.split(None, 1)
        codes += [".TP", f".B {number}", escape(meaning)]
    return fill("tessaly-cli.1.in", version, docdir, {
        "COMMAND_LIST": listing, "COMMANDS": sections, "EXIT_STATUS": codes})


def dialog_page(dialog, version, docdir):
    lines = help_text(dialog).splitlines()
    usage = []
    k = 0
    while k < len(lines) and not lines[k].startswith("  -"):
        usage.append(lines[k])
        k += 1
    if not usage or not usage[0].startswith("usage: "):
        sys.exit("write-man-pages: the dialog's help does not start with 'usage: '")
    # The synopsis lines, then (not indented) the description.
    synopsis = [usage[0][len("usage: "):]] + [line.strip() for line in usage[1:] if line.startswith(" ")]
    description = [line for line in usage[1:] if not line.startswith(" ")]
    options = []
    for line in lines[k:]:
        match = re.match(r"^  (\S.*?)\s{2,}(\S.*)$", line)
        if not match:
            continue
        words = match.group(1).split()
        term = " ".join(f"\\fB{escape(w)}\\fR" if w.startswith("-") else f"\\fI{escape(w)}\\fR" for w in words)
        options += [".TP", term, escape(match.group(2))]
    return fill("tessaly.1.in", version, docdir, {
        "SYNOPSIS": [".nf"] + [escape(line) for line in synopsis] + [".fi"],
        "DESCRIPTION": paragraphs(description), "OPTIONS": options})


def fill(template, version, docdir, parts):
    with open(os.path.join(HERE, template), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", escape(version)).replace("@DOCDIR@", escape(docdir))
    for key, lines in parts.items():
        text = text.replace(f"@{key}@", "\n".join(lines))
    leftover = re.search(r"@[A-Z_]+@", text)
    if leftover:
        sys.exit(f"write-man-pages: {template}: nothing fills {leftover.group(0)}")
    return text


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)
    # As gzip -9n: no name and no time in the header, so the same page gives the same bytes.
    with open(path + ".gz.tmp", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as f:
            f.write(text.encode("utf-8"))
    os.replace(path + ".gz.tmp", path + ".gz")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--dialog")
    parser.add_argument("--version", required=True)
    parser.add_argument("--docdir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    write(args.out, "tessaly-cli.1", cli_page(args.cli, args.version, args.docdir))
    if args.dialog:
        write(args.out, "tessaly.1", dialog_page(args.dialog, args.version, args.docdir))


if __name__ == "__main__":
    main()
