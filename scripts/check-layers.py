#!/usr/bin/env python3
"""Checks the include arrows between the packages.

Usage: check-layers.py [ROOT]   (ROOT: the repository, by default this one)

Every #include in the sources and tests of the checked packages is matched
against the rules below; each one that breaks a rule is printed as
"FILE:LINE: #include ...: WHY" and the check fails (status 1).
"""
import pathlib
import re
import sys

# Project includes are spelled from the repository root: the first path part
# names the package. A package may include only the packages listed here.
PACKAGES = {
    "core": {"core"},
    "qz-formats": {"core", "qz-formats"},
    "platform": {"core", "platform"},
    "qz-game": {"core", "qz-formats", "qz-game"},
    "qz-game2": {"core", "qz-formats", "qz-game", "qz-game2"},
    "qz-video": {"core", "qz-formats", "qz-video"},
}
ALL_PACKAGES = {"core", "engine-cache", "qz-formats", "qz-game", "qz-game2", "qz-video", "qz-engine",
                "qz-extract", "platform", "assets"}

# The game logic runs headless: no window, input, audio or GL header.
GRAPHICS = re.compile(r"^(SDL|SDL2/|GL/|GLES|EGL/|KHR/|epoxy/|glad/|vulkan/)")
NO_GRAPHICS = {"qz-game", "qz-game2"}

# The ground floor and the format readers: the standard library (headers named
# without a suffix or folder) and their declared libraries only. A name ending
# in "/" stands for every header of that folder.
STANDARD = re.compile(r"^[a-z_0-9]+$")
DECLARED = {
    # core also holds the file helpers of both programs (regular-file reads,
    # output targets), which need the POSIX file calls.
    "core": ["fmt/", "fcntl.h", "unistd.h", "sys/stat.h", "sys/types.h"],
    "qz-formats": ["fmt/", "immintrin.h"],
    "qz-video": ["fmt/"],
}
# Their tests may also use the test frameworks and, to run the tools that
# build fixtures, the POSIX process and file calls.
DECLARED_IN_TESTS = ["gtest/", "gmock/", "benchmark/", "fuzzer/", "zlib.h", "unistd.h", "fcntl.h", "poll.h",
                     "spawn.h", "sys/"]


# The one generated header: the build's own folders, for fallback data paths
# and test fixtures.
BUILD_PATHS = "qz_build_paths.hpp"


def declared(name, allowed):
    return any(name.startswith(a) if a.endswith("/") else name == a for a in allowed)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SUFFIXES = {".c", ".cpp", ".h", ".hpp", ".inc"}


def problems(root, package, path):
    rel = path.relative_to(root).as_posix()
    in_tests = "/tests/" in "/" + rel
    try:
        lines = path.read_text(errors="replace").splitlines()
    except OSError as e:
        yield f"{rel}: cannot read: {e}"
        return
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        name = m.group(2)
        where = f"{rel}:{number}: {line.strip()}"
        first = name.split("/", 1)[0]
        if m.group(1) == '"' and first in ALL_PACKAGES:
            if first not in PACKAGES[package]:
                allowed = ", ".join(sorted(PACKAGES[package]))
                yield f"{where}: {package} may include only {allowed}"
            continue
        if package in NO_GRAPHICS and GRAPHICS.match(name):
            yield f"{where}: {package} includes no SDL, GL or epoxy header"
            continue
        if m.group(1) == '"' and name == BUILD_PATHS:
            continue
        if package in DECLARED:
            allowed = DECLARED[package] + (DECLARED_IN_TESTS if in_tests else [])
            if m.group(1) == '"':
                yield f"{where}: {package} includes no file outside the packages"
            elif not STANDARD.match(name) and not declared(name, allowed):
                yield (f"{where}: {package} includes only the standard library and its declared libraries"
                       f" ({', '.join(allowed)})")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = []
    checked = 0
    for package in sorted(PACKAGES):
        folder = root / package
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                checked += 1
                found.extend(problems(root, package, path))
    for line in found:
        print(line)
    if found:
        print(f"layers: {len(found)} include(s) break the package arrows")
        return 1
    print(f"layers: {checked} files keep the package arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
