#!/usr/bin/env python3
"""Prints, after a test run, what each failed test said where it failed.

ctest --output-on-failure prints a failing test's output where the test
ended, somewhere in the middle of thousands of lines; a reader who sees only
the end of the log would find just the test's name. This repeats, for each
failed test, the lines around its failed checks (or the end of its output
when it has none), so that the end of the log says why.

Usage: failedtests.py LastTest.log LastTestsFailed.log
"""
import re
import sys

TAIL = 25
# Lines kept of one failed check (its message may run over many lines, the
# values a test streams after it included), and of a whole test.
PER_FAILURE = 40
LIMIT = 160
FAILURE = re.compile(r": Failure$|\[  FAILED  \]|runtime error|Sanitizer|Timeout|Assertion|aborted")
# Where a failed check's message ends: the next check or a test's own line.
MESSAGE_END = re.compile(r"^\S+:\d+: (Failure|Skipped)$|^\[[ =A-Z-]+\]")


def blocks(log_text):
    """Test number -> the test's output lines."""
    out = {}
    for m in re.finditer(r"^(\d+)/\d+ Test: .*?\nOutput:\n-+\n(.*?)<end of output>", log_text, re.S | re.M):
        out[int(m.group(1))] = m.group(2).splitlines()
    return out


def failure_lines(lines):
    keep = set()
    for i, line in enumerate(lines):
        if not FAILURE.search(line) or i in keep:
            continue
        end = i + 1
        while end < len(lines) and end - i < PER_FAILURE and not MESSAGE_END.search(lines[end]):
            end += 1
        keep.update(range(max(0, i - 1), end))
    if not keep:
        return lines[-TAIL:]
    return [lines[i] for i in sorted(keep)][:LIMIT]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        log_text = open(sys.argv[1], errors="replace").read()
        failed = [l.split(":", 1) for l in open(sys.argv[2]).read().splitlines() if ":" in l]
    except OSError as e:
        print(f"failedtests: {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    outputs = blocks(log_text)
    for number, name in failed:
        print(f"==== failed: {name.strip()}")
        for line in failure_lines(outputs.get(int(number), ["(no output recorded)"])):
            print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
