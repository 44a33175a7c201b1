#!/usr/bin/env python3
"""Two copies of 1 GiB onto one volume, both started at once against the second queued behind the
first, as the jobs of the window would run them. Prints, for each way, the best of N rounds: when
the first copy was done, when both were done, and when both were on disk (a `sync` after them).

    bench/two_copies.py VAROMEL_BENCH WORK_FOLDER [ROUNDS]

WORK_FOLDER gets two files of 1 GiB of random data (kept when they are there already) and the
copies, on the volume it lies on; it needs 4 GiB free.
"""
import os
import shutil
import subprocess
import sys
import time

bench, work = sys.argv[1], sys.argv[2]
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
gib = 1 << 30
sources = [os.path.join(work, name) for name in ("first-gib", "second-gib")]
for source in sources:
    if not os.path.exists(source) or os.path.getsize(source) != gib:
        with open(source, "wb") as out:
            for _ in range(gib >> 24):
                out.write(os.urandom(1 << 24))
targets = [os.path.join(work, name) for name in ("into-first", "into-second")]


def fresh():
    for target in targets:
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
    # What the last round wrote must not be written back while this one is timed.
    subprocess.run(["sync"], check=True)


def copy(index):
    return subprocess.Popen([bench, "copy", sources[index], targets[index]], stdout=subprocess.DEVNULL)


def at_once():
    fresh()
    start = time.perf_counter()
    running = [copy(0), copy(1)]
    ends = []
    while running:
        for process in list(running):
            if process.poll() is not None:
                if process.returncode != 0:
                    sys.exit("a copy failed")
                ends.append(time.perf_counter() - start)
                running.remove(process)
        time.sleep(0.005)
    subprocess.run(["sync"], check=True)
    return min(ends), max(ends), time.perf_counter() - start


def queued():
    fresh()
    start = time.perf_counter()
    ends = []
    for index in (0, 1):
        if copy(index).wait() != 0:
            sys.exit("a copy failed")
        ends.append(time.perf_counter() - start)
    subprocess.run(["sync"], check=True)
    return ends[0], ends[1], time.perf_counter() - start


results = {"at once": [], "queued": []}
for round_ in range(rounds):
    # Taking turns, and the other one first in every other round, so that neither way always
    # meets the write-back of the other.
    ways = [("at once", at_once), ("queued", queued)]
    if round_ % 2:
        ways.reverse()
    for name, way in ways:
        results[name].append(way())
for target in targets:
    shutil.rmtree(target, ignore_errors=True)

best = {name: tuple(min(r[i] for r in runs) for i in range(3)) for name, runs in results.items()}
for name, (first, both, on_disk) in best.items():
    print(f"  {name}: first done {first:.2f}s  both done {both:.2f}s  both on disk {on_disk:.2f}s")
a, q = best["at once"], best["queued"]
print(f"  queued / at once: first done {q[0] / a[0]:.2f}  both done {q[1] / a[1]:.2f}  on disk {q[2] / a[2]:.2f}")
