#!/usr/bin/env python3
"""Says which tests of the last CTest run were skipped, and why, one line each, after their count.

    skips.py BUILD_DIR

Read from CTest's log of the run (Testing/Temporary/LastTest.log): a test skipped as a whole
(GoogleTest's GTEST_SKIP) gives the reason it printed; a script that passed but left a part out
says so in a line of its own that starts with "SKIP" ("SKIP: exFAT: …", "SKIP  Sandbox: …"),
and each such line counts too."""
import pathlib
import re
import sys

log = pathlib.Path(sys.argv[1]) / "Testing" / "Temporary" / "LastTest.log"
try:
    text = log.read_text(encoding="utf-8", errors="replace")
except OSError:
    sys.exit(0)

skips = []
# Each test's record runs from its "N/M Test: name" line to its "Test Passed."/"Test Failed." line.
for match in re.finditer(r"^\d+/\d+ Test: (\S+)\n(.*?)^Test (\w+)", text, re.S | re.M):
    name, body, outcome = match.groups()
    output = body.split("Output:\n", 1)[-1]
    if "[  SKIPPED ]" in output:
        # GoogleTest prints the reason on the line after "…: Skipped".
        reason = re.search(r": Skipped\n(.+)", output)
        skips.append((name, reason.group(1).strip() if reason else "no reason given"))
    for line in output.splitlines():
        part = re.match(r"^SKIP:?\s+(.*)", line)
        if part:
            skips.append((name, part.group(1).strip()))

print(f"Skipped: {len(skips)}")
for name, reason in skips:
    print(f"  {name}: {reason}")
