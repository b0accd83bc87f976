// Demo variants that need the same place or level program cannot share a
// folder: each of `others` alone makes a folder, and with `variant` beside it
// the folder is refused.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include "qz-engine/tests/support/demo_level.hpp"

namespace qz::engine::test_support {

inline void expect_refused_beside(const std::filesystem::path& dir, bool DemoVariant::*variant,
                                  std::initializer_list<bool DemoVariant::*> others) {
    for (bool DemoVariant::*other : others) {
        DemoVariant v;
        v.fire_guard = other == &DemoVariant::escape;  // the controller waits for the guard
        v.*other = true;
        EXPECT_NO_THROW(write_demo_folder(dir / "alone", v));
        v.*variant = true;
        EXPECT_THROW(write_demo_folder(dir / "both", v), std::logic_error);
    }
}

}  // namespace qz::engine::test_support
