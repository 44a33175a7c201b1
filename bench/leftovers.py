"""What the records of hidden items cost, for bench/run: a move within a volume of 20,000 files
answered Replace over older versions, against the same move into an empty folder and `mv -f`; and a
merge of 1,000 folders with the records of 10,000 hidden files of other folders waiting in the
state folder (left as killed processes leave them), against none (target 1.1).

    leftovers.py BENCH WORK [--rounds N] [--before BENCH]

BENCH is build/varomel-bench; WORK a folder for the data, on the volume to measure. With
--before, the varomel-bench of another build (an older commit's, with its own stale records) takes
its turns beside, each of its figures named "before".
"""
import os
import shutil
import subprocess
import sys

import pairs


def error(text):
    print(f"  ERROR: {text}")
    errors = os.environ.get("VAROMEL_BENCH_ERRORS")
    if errors:
        with open(errors, "a") as f:
            f.write(text + "\n")


def files(folder, count, stamp):
    os.makedirs(folder)
    for i in range(count):
        with open(os.path.join(folder, f"f{i:05d}"), "wb") as f:
            f.write(stamp * (4096 // len(stamp)))


def fresh(*pairs_of_folders, records=None):
    """A setup that makes each target a copy of its original again, an empty folder where the
    original is "" (hard links: quick, and a rename or an unlink leaves the original as it was);
    records, (original or "", target): a state folder, copied whole, as its files may be rewritten."""
    def prepare():
        for original, target in pairs_of_folders + ((records,) if records else ()):
            shutil.rmtree(target, ignore_errors=True)
            if original:
                subprocess.run(["cp", "-a" if (original, target) == records else "-al", original, target], check=True)
            else:
                os.makedirs(target)
    return prepare


def main(argv):
    rounds, before = 3, None
    rest = []
    while argv:
        if argv[0] == "--rounds":
            rounds, argv = int(argv[1]), argv[2:]
        elif argv[0] == "--before":
            before, argv = argv[1], argv[2:]
        else:
            rest.append(argv.pop(0))
    if len(rest) != 2:
        raise SystemExit(__doc__)
    bench, work = rest
    builds = [("", bench)] + ([("before: ", before)] if before else [])
    data = os.path.join(work, "leftovers")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)

    def at(*names):
        return os.path.join(data, *names)

    def env(state):
        return ["env", f"XDG_DATA_HOME={at('data')}", f"XDG_STATE_HOME={state}"]

    # A move of 20,000 files as sources, so that mv takes the same list.
    files(at("new"), 20000, b"the new version ")
    files(at("old"), 20000, b"an older version ")
    names = sorted(os.listdir(at("new")))
    moves, setups = {}, {}
    for label, program in builds:
        tag = "before" if label else "after"
        moves[f"{label}move answered Replace"] = [*env(at(f"state-{tag}")), program, "move", "--merge",
                                                  *[at(f"staged-{tag}", n) for n in names], at(f"dest-{tag}")]
        setups[f"{label}move answered Replace"] = fresh(("", at("data")), ("", at(f"state-{tag}")),
                                                        (at("new"), at(f"staged-{tag}")),
                                                        (at("old"), at(f"dest-{tag}")))
        moves[f"{label}move into an empty folder"] = [*env(at(f"state-{tag}")), program, "move",
                                                      *[at(f"staged-empty-{tag}", n) for n in names], at(f"empty-{tag}")]
        setups[f"{label}move into an empty folder"] = fresh(("", at(f"state-{tag}")), (at("new"), at(f"staged-empty-{tag}")),
                                                            ("", at(f"empty-{tag}")))
    moves["mv -f"] = ["mv", "-f", "-t", at("dest-mv"), *[at("staged-mv", n) for n in names]]
    setups["mv -f"] = fresh((at("new"), at("staged-mv")), (at("old"), at("dest-mv")))
    try:
        first = next(iter(moves))
        pairs.against("a move within a volume of 20,000 files of 4 KiB answered Replace",
                      (first, moves[first]), [(name, argv, None) for name, argv in moves.items() if name != first],
                      rounds=rounds, setup=setups, warm=False)
    except subprocess.CalledProcessError as e:
        error(f"move answered Replace: {' '.join(e.cmd[:6])} … failed")
    for name in os.listdir(data):
        if name not in ("new", "old"):
            shutil.rmtree(at(name), ignore_errors=True)

    # The merge: 1,000 folders on each side, a file of its own in each.
    for side in ("left", "right"):
        for i in range(1000):
            folder = at(f"merge-{side}", "tree", f"d{i:04d}")
            os.makedirs(folder)
            with open(os.path.join(folder, f"{side}.txt"), "w") as f:
                f.write(f"{side} {i}\n")
    merges, setups = {}, {}
    for label, program in builds:
        tag = "before" if label else "after"
        # Each build leaves its own records, as it writes them.
        stale = at(f"stale-{tag}")
        os.makedirs(at(f"stale-folders-{tag}"))
        made = subprocess.run(["env", f"XDG_STATE_HOME={stale}", program, "stale-records", at(f"stale-folders-{tag}"),
                               "10000"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if made.returncode != 0:
            error(f"{label}stale-records failed: {made.stderr.strip()[-200:]}")
            return 1
        for waiting, state in [("10,000 stale records", stale), ("none", "")]:
            name = f"{label}merge, {waiting}"
            merges[name] = [*env(at(f"state-{tag}")), program, "copy", "--merge", at("merge-left", "tree"),
                            at(f"merged-{tag}")]
            setups[name] = fresh(("", at("data")), (at("merge-right"), at(f"merged-{tag}")),
                                 records=(state, at(f"state-{tag}")))
    try:
        first = next(iter(merges))
        pairs.against("a merge of 1,000 folders", (first, merges[first]),
                      [(name, argv, 1.1 if name == "merge, none" else None) for name, argv in merges.items() if name != first],
                      rounds=rounds, setup=setups, warm=False)
    except subprocess.CalledProcessError as e:
        error(f"merge: {' '.join(e.cmd[:6])} … failed")
    shutil.rmtree(data, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
