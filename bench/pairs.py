"""Times commands side by side for bench/run.

On a shared machine a figure swings with the moment it was taken: best of five of one tool and then
best of five of the other compares two moments, not two tools. Here the commands take turns (A B A
B ...), so whatever else the machine does weighs on each alike, and each figure is the median of the
rounds with its spread, the processor time (user and system, children included) beside the wall
time, and the load the machine had while they ran.

As a module: interleave(), against(). As a command, for the shell parts of bench/run:

    pairs.py [--rounds N] [--target T] [--setup SHELL] [--no-warm] LABEL OURS ARGS... :: PEER ARGS... [:: PEER ARGS...]

prints one comparison (the target goes with the first peer) and exits 1 when a command fails.
"""
import os
import resource
import statistics
import subprocess
import sys
import time

ROUNDS = int(os.environ.get("VAROMEL_BENCH_ROUNDS", "7"))


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Figures:
    def __init__(self):
        self.walls, self.cpus, self.fields = [], [], []

    def median(self, key):
        """The median of one of the key=value fields the command printed."""
        return statistics.median(float(f[key]) for f in self.fields)

    @property
    def wall(self):
        return statistics.median(self.walls)

    @property
    def cpu(self):
        return statistics.median(self.cpus)

    def describe(self):
        return (f"{self.wall:.3f}s [{min(self.walls):.3f}-{max(self.walls):.3f}]"
                f" CPU {self.cpu:.3f}s")


def timed(command, setup=None, output=None):
    """Wall and processor time of one run; setup (a callable or a shell line) runs first, untimed;
    output, a list, gets the key=value fields the command printed."""
    if callable(setup):
        setup()
    elif setup:
        subprocess.run(["sh", "-c", setup], check=True)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE if output is not None else subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=True, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if output is not None:
        output.append(dict(field.split("=", 1) for field in done.stdout.split() if "=" in field))
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def interleave(commands, rounds=None, setup=None, warm=True, fields=False):
    """commands: {name: argv}. Runs each once untimed (caches warm alike) unless warm is False, then
    the rounds in turn; returns ({name: Figures}, (load at the start, load at the end)). With fields,
    each Figures keeps the key=value fields its command printed in each round. setup may be a dict
    {name: setup}: each command's own."""
    rounds = rounds or ROUNDS
    figures = {name: Figures() for name in commands}
    setups = setup if isinstance(setup, dict) else dict.fromkeys(commands, setup)
    if warm:
        for name, command in commands.items():
            timed(command, setups.get(name))
    first = load()
    for _ in range(rounds):
        for name, command in commands.items():
            wall, cpu = timed(command, setups.get(name), figures[name].fields if fields else None)
            figures[name].walls.append(wall)
            figures[name].cpus.append(cpu)
    return figures, (first, load())


def ratio_text(ours, peer, target=None):
    """target: the wall time's, or (wall, processor time) when the processor time has one too."""
    wall_target, cpu_target = target if isinstance(target, tuple) else (target, None)
    text = f"ratio {ours.wall / peer.wall:.2f}"
    if wall_target is not None:
        text += f" (target <= {wall_target})"
    if peer.cpu > 0:
        text += f", CPU {ours.cpu / peer.cpu:.2f}"
        if cpu_target is not None:
            text += f" (target <= {cpu_target})"
    return text


def against(label, ours, peers, rounds=None, setup=None, warm=True, indent="  "):
    """ours: (name, argv); peers: [(name, argv, target or None)]. Times them in turn and prints each
    with its median, spread and processor time, and each peer's ratio of medians; returns
    {name: Figures}."""
    commands = {ours[0]: ours[1], **{name: argv for name, argv, _ in peers}}
    figures, (l0, l1) = interleave(commands, rounds, setup, warm)
    mine = figures[ours[0]]
    print(f"{indent}{label} ({len(mine.walls)} rounds in turn, medians [spread], load {l0:.1f}-{l1:.1f}):")
    print(f"{indent}  {ours[0]}: {mine.describe()}")
    for name, _, target in peers:
        print(f"{indent}  {name}: {figures[name].describe()}  {ratio_text(mine, figures[name], target)}")
    sys.stdout.flush()
    return figures


def main(argv):
    rounds, target, setup, warm = None, None, None, True
    while argv and argv[0].startswith("--"):
        if argv[0] == "--no-warm":
            warm, argv = False, argv[1:]
            continue
        flag, value, argv = argv[0], argv[1], argv[2:]
        if flag == "--rounds":
            rounds = int(value)
        elif flag == "--target":
            target = value
        elif flag == "--setup":
            setup = value
        else:
            raise SystemExit(f"pairs.py: unknown option {flag}")
    if "::" not in argv or len(argv) < 5:
        raise SystemExit(__doc__)
    label, parts, part = argv[0], [], []
    for word in argv[1:] + ["::"]:
        if word == "::":
            parts.append(part)
            part = []
        else:
            part.append(word)
    ours = (parts[0][0], parts[0][1:])
    peers = [(p[0], p[1:], target if i == 0 else None) for i, p in enumerate(parts[1:])]
    try:
        against(label, ours, peers, rounds, setup, warm)
    except subprocess.CalledProcessError as e:
        print(f"  ERROR: {label}: {' '.join(e.cmd)} failed with status {e.returncode}")
        errors = os.environ.get("VAROMEL_BENCH_ERRORS")
        if errors:
            with open(errors, "a") as f:
                f.write(f"{label}: {' '.join(e.cmd)} failed\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
