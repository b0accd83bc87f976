#!/usr/bin/env python3
"""Tests check-layers.py on small trees: a tree that keeps the arrows passes,
and each deliberate bad include fails the check, naming its file and line."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parent / "check-layers.py"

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
    ("game logic reaches GL", "qz-game/src/draw.hpp", '#include <GL/gl.h>'),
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


def write_tree(root, extra=None):
    files = {path: list(lines) for path, lines in GOOD.items()}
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


def run(root):
    r = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        good = pathlib.Path(tmp) / "good"
        write_tree(good)
        status, out = run(good)
        if status != 0:
            failures.append(f"a tree that keeps the arrows fails (status {status}):\n{out}")
        for i, (what, path, line) in enumerate(BAD):
            root = pathlib.Path(tmp) / f"bad{i}"
            number = write_tree(root, (path, line))
            status, out = run(root)
            where = f"{path}:{number}: {line.strip()}"
            if status != 1:
                failures.append(f"{what}: status {status}, not 1:\n{out}")
            elif where not in out:
                failures.append(f"{what}: the report does not name {where!r}:\n{out}")
            elif out.count("\n") != 2:
                failures.append(f"{what}: only the one bad include should be reported:\n{out}")
    for f in failures:
        print(f)
    print(f"check-layers: {len(BAD) + 1 - len(failures)} of {len(BAD) + 1} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
