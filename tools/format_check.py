#!/usr/bin/env python3
"""Whether our C and C++ sources follow the house style (.clang-format).

Every file in the tree (git ls-files) is formatted by clang-format and
compared with itself, hunk by hunk. A hunk that differs in the amount of white
space only (a line broken or a table aligned by hand, JUCE's indented "#if")
is the writer's choice and passes; anything else clang-format would change (a
missing space before an argument list or after "!", a pointer's star on the
wrong side, ...) is printed and fails.

usage: tools/format_check.py [FILE...]   (every tracked source by default)
exit status: 0 every file follows the style, 1 some do not, 2 clang-format missing
"""
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys

SOURCES = ["*.c", "*.cpp", "*.h", ":!tests/vm"]


def squeeze(lines):
    """The text of some lines with every run of white space made one space."""
    return re.sub(r"\s+", " ", " ".join(lines)).strip()


def differing_hunks(original, formatted):
    """The hunks between two versions of a file's lines that differ by more
    than white space, as (first line number, old lines, new lines)."""
    matcher = difflib.SequenceMatcher(None, original, formatted, autojunk=False)
    hunks = []
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        old, new = original[i1:i2], formatted[j1:j2]
        if squeeze(old) != squeeze(new):
            hunks.append((i1 + 1, old, new))
    return hunks


def check(clang_format, path):
    with open(path, encoding="utf-8", errors="replace") as f:
        original = f.read().splitlines()
    result = subprocess.run([clang_format, "--style=file", path], capture_output=True, text=True,
                            encoding="utf-8", errors="replace", check=True)
    return path, differing_hunks(original, result.stdout.splitlines())


def main(args):
    clang_format = shutil.which("clang-format")
    if clang_format is None:
        print("format-check: clang-format is missing (tools/install-deps.sh clang)", file=sys.stderr)
        return 2
    files = args or subprocess.run(["git", "ls-files", "--", *SOURCES], capture_output=True, text=True,
                                   check=True).stdout.split()
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for path, hunks in pool.map(lambda p: check(clang_format, p), files):
            for line, old, new in hunks:
                failed += 1
                print(f"{path}:{line}")
                print("\n".join([f"-{text}" for text in old] + [f"+{text}" for text in new]))
    if failed:
        print(f"format-check: {failed} place(s) differ from .clang-format by more than white space "
              "(clang-format -i FILE applies it; keep what is only alignment)", file=sys.stderr)
        return 1
    print(f"format-check: {len(files)} files follow .clang-format", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
