#!/usr/bin/env python3
"""Compile cost of a build, read from ninja's log (build/.ninja_log).

    scripts/compile-cost.py [LOG]              one build
    scripts/compile-cost.py BEFORE_LOG LOG     two builds side by side

Prints, per package, the summed compile seconds of its library sources and of
its tests (test programs, benchmarks, fuzz targets and test support), the
link seconds, and the slowest objects. A log read after a cold build covers
every object; after an incremental one, only what was rebuilt (each output
counts once, with its last run). Seconds are wall seconds per job, so a
loaded machine shows higher figures: compare logs taken under like loads.
"""
import argparse
import collections
import re
import sys

OBJECT = re.compile(r"^(?P<pkg>[^/]+)/CMakeFiles/(?P<target>[^/]+)\.dir/(?P<src>.+)\.(?:o|gch)$")
LINKED = re.compile(r"(^|/)(bin/[^/]+|lib[^/]+\.a)$")


def read_log(path):
    """Each output's last (start, end) in milliseconds."""
    runs = {}
    try:
        with open(path, encoding="utf-8") as f:
            first = f.readline()
            if not first.startswith("# ninja log v"):
                sys.exit(f"{path}: not a ninja log (first line {first.strip()!r})")
            for number, line in enumerate(f, start=2):
                fields = line.rstrip("\n").split("\t")
                if len(fields) < 5:
                    sys.exit(f"{path}:{number}: expected five tab-separated fields")
                start, end, output = int(fields[0]), int(fields[1]), fields[3]
                # A restarted build writes its outputs again from 0: the last run counts.
                runs[output] = (start, end)
    except OSError as e:
        sys.exit(f"{path}: {e.strerror}")
    return runs


class Cost:
    def __init__(self, runs):
        self.src = collections.Counter()
        self.tests = collections.Counter()
        self.objects = collections.Counter()
        self.link = 0.0
        self.slowest = []
        self.wall = 0.0
        if runs:
            self.wall = (max(e for _, e in runs.values()) - min(s for s, _ in runs.values())) / 1000
        for output, (start, end) in runs.items():
            seconds = (end - start) / 1000
            m = OBJECT.match(output)
            if m:
                pkg = m["pkg"]
                test_side = m["target"].endswith(("_tests", "_test_support", "_bench")) or m["src"].startswith(
                    "tests/")
                (self.tests if test_side else self.src)[pkg] += seconds
                self.objects[pkg] += 1
                # A combined batch or a precompiled header names its target.
                where = f"{pkg}/{m['src']}" if m["src"].startswith(("src/", "tests/")) else f"{pkg}/{m['target']}/{m['src']}"
                self.slowest.append((seconds, where))
            elif LINKED.search(output):
                self.link += seconds
        self.slowest.sort(reverse=True)

    def packages(self):
        return set(self.src) | set(self.tests) | set(self.objects)

    def total(self):
        return sum(self.src.values()) + sum(self.tests.values())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("logs", nargs="*", default=["build/.ninja_log"], metavar="LOG")
    parser.add_argument("--top", type=int, default=20, help="how many of the slowest objects to list (20)")
    args = parser.parse_args()
    if len(args.logs) > 2:
        parser.error("at most two logs: BEFORE and AFTER")
    costs = [Cost(read_log(p)) for p in args.logs]
    packages = sorted(set().union(*(c.packages() for c in costs)))

    if len(costs) == 1:
        c = costs[0]
        print(f"{'package':<14} {'objects':>7} {'sources s':>10} {'tests s':>9} {'total s':>9}")
        for p in packages:
            print(f"{p:<14} {c.objects[p]:>7} {c.src[p]:>10.0f} {c.tests[p]:>9.0f} {c.src[p] + c.tests[p]:>9.0f}")
        share = 100 * sum(c.tests.values()) / c.total() if c.total() else 0
        print(f"{'all':<14} {sum(c.objects.values()):>7} {sum(c.src.values()):>10.0f} {sum(c.tests.values()):>9.0f} "
              f"{c.total():>9.0f}   (tests {share:.0f} %)")
        print(f"link steps {c.link:.0f} s; wall time of the logged build {c.wall:.0f} s")
    else:
        b, a = costs
        print(f"{'package':<14} {'sources s':>16} {'tests s':>16} {'total s':>16}   (before -> after)")
        for p in packages:
            print(f"{p:<14} {b.src[p]:>7.0f} -> {a.src[p]:<6.0f} {b.tests[p]:>7.0f} -> {a.tests[p]:<6.0f} "
                  f"{b.src[p] + b.tests[p]:>7.0f} -> {a.src[p] + a.tests[p]:<6.0f}")
        print(f"{'all':<14} {sum(b.src.values()):>7.0f} -> {sum(a.src.values()):<6.0f} "
              f"{sum(b.tests.values()):>7.0f} -> {sum(a.tests.values()):<6.0f} {b.total():>7.0f} -> {a.total():<6.0f}")
        print(f"objects {sum(b.objects.values())} -> {sum(a.objects.values())}; link steps "
              f"{b.link:.0f} -> {a.link:.0f} s; wall {b.wall:.0f} -> {a.wall:.0f} s")

    for label, c in zip(["before", "after"] if len(costs) == 2 else [""], costs):
        print(f"\n{args.top} slowest objects{' ' + label if label else ''}:")
        for seconds, name in c.slowest[: args.top]:
            print(f"{seconds:7.1f} s  {name}")


if __name__ == "__main__":
    main()
