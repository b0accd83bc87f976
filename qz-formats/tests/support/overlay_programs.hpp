// Test helper (header only, for the GoogleTest executables): the synthetic
// level programs, built once per test run with the console binutils.
#pragma once

#include "qz_build_paths.hpp"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/tests/support/mips_overlay.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats::testing {

struct BuiltProgram {
    OverlayProgram program;
    LoadedOverlay loaded;
    uint32_t at(const std::string& symbol) const {
        auto it = program.symbols.find(symbol);
        if (it == program.symbols.end()) {
            ADD_FAILURE() << "no symbol " << symbol;
            return 0;
        }
        return it->second;
    }
};

// The program of `layout`, built under `name` (one build per name and run);
// null after a test failure when the tools are missing or the build fails.
inline const BuiltProgram* overlay_program(const std::string& name, const OverlayProgramLayout& layout) {
    static std::map<std::string, BuiltProgram> built;
    if (auto it = built.find(name); it != built.end()) return &it->second;
    if (auto missing = missing_mips_tools(); !missing.empty()) {
        ADD_FAILURE() << missing;
        return nullptr;
    }
    // Test processes run in parallel and share the builds in the folder.
    const auto dir = std::filesystem::path(QZ_TEST_TMP) / ("overlay_" + name);
    std::filesystem::create_directories(dir);
    const int lock = ::open((dir / ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    std::string error;
    auto program = build_overlay_program(dir, name, layout, error);
    if (lock >= 0) ::close(lock);
    if (!program) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto loaded = load_level_overlay(program->overlay);
    if (!loaded.ok()) {
        ADD_FAILURE() << name << ": " << loaded.error().message();
        return nullptr;
    }
    return &built.emplace(name, BuiltProgram{std::move(*program), std::move(*loaded)}).first->second;
}

inline const BuiltProgram* reference_program() { return overlay_program("reference", reference_layout()); }
inline const BuiltProgram* moved_program() { return overlay_program("moved", moved_layout()); }

}  // namespace qz::formats::testing
