"""The start-up stages of bench/startup.sh's contestants, side by side: the
median ms from the exec at which each stage of HMR_STARTUP_TRACE was reached
(its first time in a launch), and the step from the contestant's stage
before it; in the order of the last contestant's stages.

Usage: startup_phases.py WORK NAME...   (reads WORK/trace.NAME.ROUND)
"""

import glob
import statistics
import sys


def stages_of(path):
    """Stage -> ms from the exec, for one launch's trace."""
    lines = [line.split() for line in open(path, encoding="utf-8", errors="replace")]
    t0 = next((float(p[1]) for p in lines if len(p) == 2 and p[0] == "t0"), None)
    if t0 is None:
        return {}
    stages = {}
    for p in lines:
        if len(p) >= 3 and p[0] == "startup-trace":
            stages.setdefault(" ".join(p[2:]), float(p[1]) - t0)
        elif len(p) == 2 and p[0] == "painted":
            stages["photo painted (seen on the X server)"] = float(p[1])
    return stages


def main():
    work, names = sys.argv[1], sys.argv[2:]
    medians = {}
    for name in names:
        runs = [stages_of(path) for path in sorted(glob.glob(f"{work}/trace.{name}.*"))]
        runs = [run for run in runs if run]
        if not runs:
            continue
        seen = {stage for run in runs for stage in run}
        medians[name] = {
            stage: (statistics.median(run[stage] for run in runs if stage in run),
                    sum(stage in run for run in runs))
            for stage in seen
        }
    if not medians:
        return
    names = [name for name in names if name in medians]
    # Each contestant's step is taken from its own stage before, in its own order.
    steps = {}
    for name in names:
        before = 0.0
        for stage, (ms, _count) in sorted(medians[name].items(), key=lambda item: item[1][0]):
            steps[name, stage] = ms - before
            before = ms
    last = medians[names[-1]]
    order = sorted({stage for m in medians.values() for stage in m},
                   key=lambda stage: last[stage][0] if stage in last else
                   min(m[stage][0] for m in medians.values() if stage in m))
    print("stage: median ms from the exec, +ms since the contestant's stage before")
    print(f"{'':44}" + "".join(f"{name:>18}" for name in names))
    for stage in order:
        cells = ""
        for name in names:
            if stage in medians[name]:
                cells += f"{medians[name][stage][0]:>10.1f} {'+' + format(steps[name, stage], '.1f'):>7}"
            else:
                cells += f"{'-':>18}"
        print(f"{stage[:44]:44}{cells}")


if __name__ == "__main__":
    main()
