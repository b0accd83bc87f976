#!/usr/bin/env python3
"""Tests check-layers.py on small trees: a tree that keeps the arrows passes,
and each deliberate bad include fails the check, naming its file and line.
The folder orders are tested for every package that has one, on a tree with a
file in each of its folders."""
import importlib.util
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parent / "check-layers.py"
_spec = importlib.util.spec_from_file_location("check_layers", CHECK)
layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layers)

# Includes that every checked package may have.
GOOD = {
    "core/src/error.hpp": ['#include <string>', '#include <fmt/format.h>'],
    "core/tests/error_test.cpp": ['#include "core/src/error.hpp"', '#include <gtest/gtest.h>'],
    "core/src/files.cpp": ['#include <fcntl.h>', '#include <sys/stat.h>', '#include <unistd.h>'],
    "qz-formats/src/numerics/ps2_float.hpp": ['#include <cstdint>', '#include "core/src/result.hpp"'],
    "qz-formats/src/moby/anim/anim_simd.cpp": ['#include <immintrin.h>'],
    "qz-formats/tests/support/tools.cpp": ['#include <spawn.h>', '#include <sys/wait.h>', '#include <zlib.h>'],
    "platform/src/window.hpp": ['#include "core/src/error.hpp"', '#include <SDL2/SDL.h>', '#include <png.h>'],
    "qz-game/src/tick.cpp": ['#include "qz-formats/src/numerics/ps2_float.hpp"', '#include <xxhash.h>',
                             '// #include "platform/src/world.hpp" in a comment is no include'],
    "qz-game2/src/tick.cpp": ['#include "qz-game/src/tick.hpp"'],
    "qz-engine/src/app/start.cpp": ['#include "platform/src/app.hpp"', '#include <epoxy/gl.h>'],
}

# (what, file, include line): each alone makes the check fail.
BAD = [
    ("game logic reaches the ECS", "qz-game/src/tick.cpp", '#include "platform/src/world.hpp"'),
    ("game logic reaches the engine", "qz-game/tests/tick_test.cpp", '  #  include "qz-engine/src/app/start.hpp"'),
    ("second game reaches SDL", "qz-game2/src/input.cpp", '#include <SDL2/SDL.h>'),
    ("game logic reaches SDL unfoldered", "qz-game/src/pad.hpp", '#include "SDL.h"'),
    ("game logic reaches GL", "qz-game/src/hud/draw.hpp", '#include <GL/gl.h>'),
    ("game logic reaches epoxy", "qz-game2/src/draw.cpp", '#include <epoxy/gl.h>'),
    ("formats reach the cache", "qz-formats/src/level/level_core.cpp", '#include "engine-cache/src/cache.hpp"'),
    ("formats reach the game", "qz-formats/src/moby/moby_class.hpp", '#include "qz-game/src/tick.hpp"'),
    ("formats reach an undeclared library", "qz-formats/src/world/texture.cpp", '#include <png.h>'),
    ("formats reach POSIX outside the tests", "qz-formats/src/containers/wad.cpp", '#include <unistd.h>'),
    ("formats reach a file outside the packages", "qz-formats/src/ui/glyphs.cpp", '#include "glyphs_table.inc"'),
    ("platform reaches the formats", "platform/src/png_file.hpp", '#include "qz-formats/src/containers/bytes.hpp"'),
    ("platform tests reach the engine", "platform/tests/app_test.cpp", '#include "qz-engine/src/app/start.hpp"'),
    ("core reaches the formats", "core/src/error.hpp", '#include "qz-formats/src/containers/bytes.hpp"'),
    ("core reaches POSIX beyond the file calls", "core/src/log.cpp", '#include <sys/wait.h>'),
]


def folder_files(package):
    """A header in each folder of PACKAGE's order and a test beside it: each
    includes the folder below it (or, in the ground tier, nothing) and the
    test scaffolding."""
    tiers = layers.FOLDERS[package]
    files = {}
    for i, names in enumerate(tiers):
        below = [f'#include "{package}/src/{tiers[i - 1][-1]}/a.hpp"'] if i else []
        for name in names:
            files[f"{package}/src/{name}/a.hpp"] = below + [f'#include "{package}/src/{names[0]}/a.hpp"']
            files[f"{package}/tests/{name}/a_test.cpp"] = [f'#include "{package}/src/{name}/a.hpp"',
                                                           f'#include "{package}/tests/support/rig.hpp"']
    files[f"{package}/tests/support/rig.hpp"] = [f'#include "{package}/src/{tiers[-1][0]}/a.hpp"']
    return files


def folder_cases(package):
    """(what, file, include line, expected reason or None) for PACKAGE's order."""
    tiers = layers.FOLDERS[package]
    low, high = tiers[0][0], tiers[-1][0]
    order = f"(folder order of {package})"
    return [
        (f"{package}: the ground folder reaches the top one", f"{package}/src/{low}/a.hpp",
         f'#include "{package}/src/{high}/a.hpp"', f"{low} may not include {high} {order}"),
        (f"{package}: one tier up, from a source", f"{package}/src/{tiers[-2][0]}/b.cpp",
         f'#include "{package}/src/{high}/a.hpp"', f"{tiers[-2][0]} may not include {high} {order}"),
        (f"{package}: a test of a low folder reaches a high one", f"{package}/tests/{low}/b_test.cpp",
         f'#include "{package}/src/{tiers[1][0]}/a.hpp"', f"{low} may not include {tiers[1][0]} {order}"),
        (f"{package}: a test of a low folder reaches a high folder's tests",
         f"{package}/tests/{low}/c_test.cpp", f'#include "{package}/tests/{high}/rig.hpp"',
         f"{low} may not include {high} {order}"),
        (f"{package}: a source reaches the test scaffolding", f"{package}/src/{high}/b.cpp",
         f'#include "{package}/tests/support/rig.hpp"', f"{high} may not include support {order}"),
        (f"{package}: a folder without a tier", f"{package}/src/zz_unplaced/a.hpp", "// no include",
         f"{package}/src/zz_unplaced: zz_unplaced has no tier {order}"),
        (f"{package}: a loose source without a tier", f"{package}/src/zz_loose.cpp", "// no include",
         f"{package}/src/zz_loose.cpp: zz_loose has no tier {order}"),
        (f"{package}: a test folder without a tier", f"{package}/tests/zz_unplaced/a_test.cpp", "// no include",
         f"{package}/tests/zz_unplaced: zz_unplaced has no tier {order}"),
    ] + [
        (f"{package}: a sub-folder with a tier of its own reaches its folder", f"{package}/src/{sub}/b.cpp",
         f'#include "{package}/src/{sub.split("/")[0]}/a.hpp"', f"{sub} may not include {sub.split('/')[0]} {order}")
        for sub in subfolders_below_their_folder(tiers)
    ]


def subfolders_below_their_folder(tiers):
    """The sub-folders in TIERS whose tier is below their folder's."""
    tier = {name: i for i, names in enumerate(tiers) for name in names}
    return [name for name in tier if "/" in name and tier[name] < tier.get(name.split("/")[0], -1)]


def placed(path):
    """PATH, or, in a package with a folder order whose folders do not hold
    it, the same file in the package's top folder (which may include every
    other), so that the package cases hold whatever the order's folders."""
    parts = path.split("/")
    tiers = layers.FOLDERS.get(parts[0])
    if tiers is None or parts[1] != "src":
        return path
    folder = parts[2] if len(parts) > 3 else parts[2].split(".", 1)[0]
    if any(folder in names for names in tiers):
        return path
    return "/".join(parts[:2] + [tiers[-1][0]] + parts[2:])


def write_tree(root, extra=None, folders=()):
    files = {placed(path): list(lines) for path, lines in GOOD.items()}
    for package in folders:
        files.update(folder_files(package))
    if extra:
        path, line = extra
        files.setdefault(path, []).append(line)
    for path, lines in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text("\n".join(lines) + "\n")
    if extra:
        return len(files[extra[0]])  # the bad include's line number
    return None


def run(root, exceptions=None):
    """The problems the check finds in ROOT with the real folder orders and
    the given exceptions (none by default: the real ones name the real tree)."""
    return layers.check(root, layers.FOLDERS, exceptions or {})[1]


def expect_one(failures, what, found, wanted):
    if len(found) != 1 or wanted not in found[0]:
        failures.append(f"{what}: wanted only {wanted!r}, found:\n" + "\n".join(found))


def main():
    failures = []
    cases = 0
    packages = sorted(layers.FOLDERS)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        cases += 1
        good = tmp / "good"
        write_tree(good, folders=packages)
        if found := run(good):
            failures.append("a tree that keeps the arrows fails:\n" + "\n".join(found))
        for i, (what, path, line) in enumerate(BAD):
            cases += 1
            path = placed(path)
            number = write_tree(tmp / f"bad{i}", (path, line), packages)
            expect_one(failures, what, run(tmp / f"bad{i}"), f"{path}:{number}: {line.strip()}: ")
        for package in packages:
            for i, (what, path, line, why) in enumerate(folder_cases(package)):
                cases += 1
                root = tmp / f"{package}-{i}"
                number = write_tree(root, (path, line), packages)
                wanted = why if line.startswith("//") else f"{path}:{number}: {line.strip()}: {why}"
                expect_one(failures, what, run(root), wanted)
            # A listed include passes; a listed one that is gone is reported.
            cases += 2
            tiers = layers.FOLDERS[package]
            path, header = f"{package}/src/{tiers[0][0]}/a.hpp", f"{package}/src/{tiers[-1][0]}/a.hpp"
            root = tmp / f"{package}-listed"
            write_tree(root, (path, f'#include "{header}"'), packages)
            if found := run(root, {package: {(path, header): "why"}}):
                failures.append(f"{package}: a listed include fails:\n" + "\n".join(found))
            expect_one(failures, f"{package}: a stale exception", run(good, {package: {(path, header): "why"}}),
                       f"{path}: the listed exception for {header} is no longer needed")
            cases += 1
            root = tmp / f"{package}-stale-folder"
            write_tree(root, folders=packages)
            (root / package / "src" / tiers[0][0] / "a.hpp").unlink()
            (root / package / "src" / tiers[0][0]).rmdir()
            expect_one(failures, f"{package}: a tier names a folder that is gone", run(root),
                       f"the folder order of {package} names {tiers[0][0]}, which is not there")
        # The command itself: status 1 and the file and line of a bad include.
        cases += 1
        path, line = placed(BAD[0][1]), BAD[0][2]
        number = write_tree(tmp / "command", (path, line), packages)
        r = subprocess.run([sys.executable, str(CHECK), str(tmp / "command")], capture_output=True, text=True)
        if r.returncode != 1 or f"{path}:{number}: {line.strip()}" not in r.stdout:
            failures.append(f"the command: status {r.returncode}, not 1, or no file and line:\n{r.stdout}")
    for f in failures:
        print(f)
    print(f"check-layers: {cases - len(failures)} of {cases} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
