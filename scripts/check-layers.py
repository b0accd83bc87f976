#!/usr/bin/env python3
"""Checks the include arrows between the packages and between the folders
inside them.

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


# Inside a package the folders have an order from the ground up: a list of
# tiers, and a folder may include its own tier and the tiers below it. A
# folder is the first path part under <package>/src/; a file loose at src/
# is named by its stem ("main" for main.cpp and main.hpp). A sub-folder may
# take a tier of its own, below its folder's ("moby_update/services": the
# class services that the hero's bodies and items call too); a file is placed
# by the deepest folder around it that has a tier. The tests mirror
# the sources: a test under tests/<folder>/ may include that folder and the
# lower ones, in src/ and in tests/. tests/support and the files loose at
# tests/ are the test scaffolding over every folder: any test may include
# them, and they may include any folder.
FOLDERS = {
    "qz-game": [
        ["core", "rng"],
        ["path", "spline"],
        ["pad"],
        ["moby_runtime", "hero_state"],
        ["collision_query"],
        ["game_state", "hud"],
        ["cameras", "cinematic", "engine_glue"],
        # The moby run's machinery, which the hero's bodies and items call
        # as the classes do: the particles, the class services, the creature
        # toolkit, the joint handles, the scheduler and the visit records.
        # The classes and their tables sit above the hero, whose records
        # they read.
        # The water surface's ripples sit here too, as the creatures' splashes
        # start them.
        ["particles", "moby_update/services", "moby_update/creature", "moby_update/manip", "moby_update/scheduler",
         "moby_update/visit", "water/ripple"],
        ["hero"],
        ["moby_update"],
        ["water", "effects", "point_lights", "fog_zones", "sky", "inventory", "map"],
        ["menus", "memcard", "audio", "slideshow", "travel", "scene_player", "movie_player", "cheats"],
        ["tick"],
    ],
    "qz-game2": [
        ["collision"],
        ["gui"],
        ["front_end", "hero"],
        ["camera"],
        ["play"],
    ],
    "qz-engine": [
        # schedule: the labels of the systems and sets that folders below their
        # owners order themselves against.
        ["input_map", "schedule"],
        ["data", "display", "hud_images", "kep2_play", "level", "settings", "view", "world"],
        ["gameplay", "moby_anim", "moby_attach", "moby_render", "moby_spawn", "particle_render", "saves", "shadows"],
        ["debug_hud", "hud", "hud_render", "post", "screen_canvas", "text_render"],
        ["afterimage_render", "dodovovi_render", "flight_render", "fog_render", "fx_draw", "reactive_render",
         "reticle_render", "sea_render", "tesla_render", "thruster_render", "water_render"],
        ["audio_out", "menu_models", "menu_render", "movie_render", "scene_render", "title_world", "travel_render"],
        ["interact_render", "kep2", "vendor_models", "vendor_render"],
        ["app", "main"],
    ],
}
TEST_SCAFFOLDING = "support"

# Includes that run against the folder order, each with why it runs upward:
# (including file, included header as spelled) -> why. The list is to
# shrink, never to grow: a new include against the order moves its record
# down or goes through the service tables instead.
EXCEPTIONS = {
    "qz-game": {
        ("qz-game/src/game_state/game_state.hpp",
         "qz-game/src/cameras/follow_camera.hpp"): "the game state holds this record, declared with its routines",
        ("qz-game/src/game_state/game_state.hpp",
         "qz-game/src/moby_update/scheduler/deferred.hpp"): "the game state holds this record, declared with its routines",
        ("qz-game/src/hero/hero_core.cpp",
         "qz-game/src/tick/play.hpp"): "reads the play state that the tick owns",
        ("qz-game/src/hero/items/item_routines.cpp",
         "qz-game/src/tick/play.hpp"): "reads the play state that the tick owns",
        ("qz-game/src/moby_update/creature/attack/area_hits.cpp",
         "qz-game/src/moby_update/classes/explosions.hpp"): "the area hits start the explosion class's blast; to go through the moby routines",
        ("qz-game/src/moby_update/scheduler/deferred.cpp",
         "qz-game/src/moby_update/classes/units/unit_hooks.hpp"): "the deferred calls run the unit frame hooks by record index; to go through the moby routines' unit hooks",
        ("qz-game/src/moby_update/scheduler/deferred.cpp",
         "qz-game/src/moby_update/unit_registry.hpp"): "the deferred calls read the unit registry's rows by record index",
        ("qz-game/src/moby_update/scheduler/frame_run.cpp",
         "qz-game/src/moby_update/dispatch.hpp"): "the moby run looks up each class's update code and runs it through the dispatch table it is handed",
        ("qz-game/src/moby_update/scheduler/frame_run.cpp",
         "qz-game/src/moby_update/update_codes.hpp"): "the moby run looks up each class's update code and runs it through the dispatch table it is handed",
    },
    "qz-engine": {
        ("qz-engine/src/gameplay/gameplay_plugin.cpp",
         "qz-engine/src/scene_render/scene_frame.hpp"): "the gameplay plug-in places the cut-scene systems in its schedule",
        ("qz-engine/src/gameplay/gameplay_plugin.cpp",
         "qz-engine/src/scene_render/scene_view.hpp"): "the gameplay plug-in places the cut-scene systems in its schedule",
        ("qz-engine/src/level/level_switch.cpp",
         "qz-engine/src/app/start_up_load.hpp"): "the level switch loads the next level through the start-up load",
        ("qz-engine/src/level/level_switch.cpp",
         "qz-engine/src/audio_out/audio_out.hpp"):
            "the level switch rebuilds the audio output's state from the new level's sound data",
        ("qz-engine/src/level/level_switch.cpp",
         "qz-engine/src/gameplay/seams.hpp"):
            "the level switch replaces the audio state and adopts the ship instance, records of the bridge's seams",
        ("qz-engine/src/level/level_steps.hpp",
         "qz-engine/src/moby_render/moby_level.hpp"):
            "the level record holds the moby renderer's level data, not moved down yet",
        ("qz-engine/src/level/start_level.cpp",
         "qz-engine/src/moby_spawn/moby_spawn.hpp"):
            "the start level's load runs the spawn step last (its records sit in level/spawn_result)",
        ("qz-engine/src/level/level_steps.hpp",
         "qz-engine/src/sea_render/sea_fx.hpp"): "the level record holds the sea's level data, not moved down yet",
        ("qz-engine/src/level/level_steps.hpp",
         "qz-engine/src/water_render/level_water.hpp"):
            "the level record holds the water's level data, not moved down yet",
    },
}


# The one generated header: the build's own folders, for fallback data paths
# and test fixtures.
BUILD_PATHS = "qz_build_paths.hpp"


def declared(name, allowed):
    return any(name.startswith(a) if a.endswith("/") else name == a for a in allowed)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SUFFIXES = {".c", ".cpp", ".h", ".hpp", ".inc"}


class FolderOrder:
    """The tiers of one package's folders and the includes listed against them."""

    def __init__(self, package, tiers, exceptions):
        self.package = package
        self.tier = {name: i for i, names in enumerate(tiers) for name in names}
        self.top = len(tiers)
        self.exceptions = exceptions
        self.used = set()

    def folder(self, rel):
        """('src' or 'tests', folder) of a path spelled from the root, or None
        for a file that is no source or test of the package."""
        parts = rel.split("/")
        if len(parts) < 3 or parts[0] != self.package or parts[1] not in ("src", "tests"):
            return None
        if len(parts) == 3:
            return parts[1], (TEST_SCAFFOLDING if parts[1] == "tests" else parts[2].split(".", 1)[0])
        for end in range(len(parts) - 1, 3, -1):  # the deepest sub-folder with a tier of its own
            if (name := "/".join(parts[2:end])) in self.tier:
                return parts[1], name
        return parts[1], parts[2]

    def level(self, where):
        """A folder's tier; the test scaffolding sits over every tier."""
        kind, name = where
        if kind == "tests" and name == TEST_SCAFFOLDING:
            return self.top
        return self.tier.get(name)

    def problem(self, rel, name):
        """Why the include of NAME by REL runs against the order, or None."""
        own, target = self.folder(rel), self.folder(name)
        if own is None or target is None:
            return None
        low, high = self.level(own), self.level(target)
        if low is None or high is None or high <= low:
            return None  # an unknown folder is reported once, by unknown()
        if target == ("tests", TEST_SCAFFOLDING) and own[0] == "tests":
            return None
        if (rel, name) in self.exceptions:
            self.used.add((rel, name))
            return None
        return f"{own[1]} may not include {target[1]} (folder order of {self.package})"

    def unknown(self, root):
        """The package's folders (and loose files) with no tier, the names in
        the tiers that are no folder, and the exceptions no include needs."""
        present = set()
        for kind in ("src", "tests"):
            base = root / self.package / kind
            if not base.is_dir():
                continue
            for entry in sorted(base.iterdir()):
                if entry.is_file() and entry.suffix not in SUFFIXES:
                    continue
                if entry.is_dir() and not any(p.suffix in SUFFIXES for p in entry.rglob("*")):
                    continue  # data, such as fuzz seeds
                where = (kind, entry.name) if entry.is_dir() else self.folder(entry.relative_to(root).as_posix())
                if self.level(where) is None:
                    yield (f"{self.package}/{kind}/{entry.name}: {where[1]} has no tier"
                           f" (folder order of {self.package})")
                elif kind == "src":
                    present.add(where[1])
        present |= {name for name in self.tier if "/" in name and (root / self.package / "src" / name).is_dir()}
        for name in sorted(set(self.tier) - present):
            yield f"{self.package}/src: the folder order of {self.package} names {name}, which is not there"
        for rel, name in sorted(set(self.exceptions) - self.used):
            yield f"{rel}: the listed exception for {name} is no longer needed"


def problems(root, package, path, order=None):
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
            if package in PACKAGES and first not in PACKAGES[package]:
                allowed = ", ".join(sorted(PACKAGES[package]))
                yield f"{where}: {package} may include only {allowed}"
            elif order is not None and (why := order.problem(rel, name)):
                yield f"{where}: {why}"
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


def check(root, folders=FOLDERS, exceptions=EXCEPTIONS):
    """(files checked, problems found) of the tree at ROOT."""
    found = []
    checked = 0
    for package in sorted(set(PACKAGES) | set(folders)):
        folder = root / package
        if not folder.is_dir():
            continue
        order = FolderOrder(package, folders[package], exceptions.get(package, {})) if package in folders else None
        for path in sorted(folder.rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                checked += 1
                found.extend(problems(root, package, path, order))
        if order is not None:
            found.extend(order.unknown(root))
    return checked, found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    checked, found = check(root)
    for line in found:
        print(line)
    if found:
        print(f"layers: {len(found)} include(s) break the package arrows or the folder orders")
        return 1
    print(f"layers: {checked} files keep the package arrows and the folder orders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
