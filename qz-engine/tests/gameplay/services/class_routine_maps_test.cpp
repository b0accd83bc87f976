#include "qz_build_paths.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/gameplay/services/unported_hook.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"

namespace qz::engine::gameplay {
namespace {

constexpr uint16_t kEmitterClass = 55, kOtherClass = 56;

// The reference program with the particle emitter routine at its console
// address and a routine of its own shape elsewhere, bound to two classes.
const formats::testing::BuiltProgram* emitter_program() {
    auto body = [](int k) {
        return fmt::format(
            "    addiu $sp, $sp, -16\n    addiu $v0, $a0, {}\n    sll $v0, $v0, {}\n    xori $v0, $v0, {:#x}\n"
            "    jr $ra\n    addiu $sp, $sp, 16\n    addiu $sp, $sp, -16\n    jr $ra\n    addiu $sp, $sp, 16\n",
            200 + k, 2 + k, 0x2222 * (k + 1));
    };
    formats::testing::OverlayProgramLayout layout = formats::testing::reference_layout();
    layout.extra_routines = {{"emitter", game::kUnportedEmitterRoutine, body(0)}, {"other", 0x2bd800, body(1)}};
    layout.extra_classes = {{kEmitterClass, "emitter"}, {kOtherClass, "other"}};
    return formats::testing::overlay_program("class_routine_maps", layout);
}

std::filesystem::path folder_with_overlay(const std::string& name, const std::vector<uint8_t>* overlay) {
    const auto dir = std::filesystem::path(QZ_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "levels" / "01");
    if (overlay) {
        std::ofstream out(dir / "levels" / "01" / "overlay.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(overlay->data()), std::streamsize(overlay->size()));
    }
    return dir;
}

// Level 1's overlay binds the emitter class to the unported routine; the
// hook over those maps claims exactly that class.
TEST(ClassRoutineMaps, TheLevelOverlayBindsTheEmitterClass) {
    const formats::testing::BuiltProgram* program = emitter_program();
    ASSERT_TRUE(program);
    const auto dir = folder_with_overlay("class_routine_maps_level1", &program->program.overlay);
    game::RegistryMapsCache cache;
    std::vector<std::string> notices;
    const game::RegistryMaps& maps =
        class_routine_maps_in(cache, dir, 1, [&](const std::string& s) { notices.push_back(s); });
    EXPECT_TRUE(notices.empty());

    const std::unordered_map<uint64_t, uint64_t> none;
    EngineUnportedRoutineHook hook(maps, none, nullptr, 1);
    EXPECT_EQ(hook.class_test(kEmitterClass), (std::pair<bool, uint32_t>{true, game::kUnportedEmitterRoutine}));
    EXPECT_FALSE(hook.class_test(kOtherClass).first);
    EXPECT_FALSE(hook.class_test(999).first);
    // Kept: asked again, the same set, the folder not read again.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(&class_routine_maps_in(cache, dir, 1, {}), &maps);
}

// Without an overlay the level gets the empty maps and one notice; levels
// past 19 share the last set.
TEST(ClassRoutineMaps, AMissingOverlayGivesTheEmptyMapsOnce) {
    const auto dir = folder_with_overlay("class_routine_maps_none", nullptr);
    game::RegistryMapsCache cache;
    std::vector<std::string> notices;
    auto notice = [&](const std::string& s) { notices.push_back(s); };
    const game::RegistryMaps& maps = class_routine_maps_in(cache, dir, 7, notice);
    EXPECT_EQ(maps, game::registry_maps_empty());
    EXPECT_EQ(&class_routine_maps_in(cache, dir, 7, notice), &maps);
    EXPECT_EQ(notices, (std::vector<std::string>{"gameplay: level 7 overlay not read: class ports by class number"}));
    const game::RegistryMaps& last = class_routine_maps_in(cache, dir, 19, notice);
    EXPECT_EQ(&class_routine_maps_in(cache, dir, 25, notice), &last);
    EXPECT_EQ(notices.size(), 2u);
}

}  // namespace
}  // namespace qz::engine::gameplay
