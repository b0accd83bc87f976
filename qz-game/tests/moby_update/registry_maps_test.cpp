/*
 * Builds registry maps from small assembled programs and checks what they say of each class. The
 * same five routines are placed at the addresses the update codes name and again at others, so the
 * build has to find them by their code and not by where they lie. expect_maps holds the
 * expectations common to both placements, taking addresses from the loaded program's symbols. The
 * remaining tests take the reference images away and check that the per-level cache hands out one
 * set again and again.
 */
#include "qz-game/src/moby_update/registry_maps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {
namespace {

using formats::LoadedOverlay;
using formats::testing::BuiltProgram;
using formats::testing::ExtraRoutine;
using formats::testing::OverlayProgramLayout;

// A routine of its own shape, then a stub whose prologue ends the routine's
// body for the code matcher.
std::string routine(int k) {
    // For k = 0 the constants are 100, 1 and 0x1111, for k = 3 they are 103, 4 and 0x4444, so no
    // two routines agree in their middle three instructions. The xori immediate has 16 bits, which
    // keeps k at 14 or below.
    return fmt::format(
        "    addiu $sp, $sp, -16\n    addiu $v0, $a0, {}\n    sll $v0, $v0, {}\n    xori $v0, $v0, {:#x}\n"
        "    jr $ra\n    addiu $sp, $sp, 16\n    addiu $sp, $sp, -16\n    jr $ra\n    addiu $sp, $sp, 16\n",
        100 + k, 1 + k, 0x1111 * (k + 1));
}

const char* const kEmptyBody = "    jr $ra\n    nop\n";

// Classes of the programs' table: the routines of kinds 0, 13 and 59, the
// particle emitter of the main program, an empty routine, and a routine no
// code knows.
constexpr uint16_t kBolt = 13, kClass1736 = 1736, kGunship = 1818, kEmitterClass = 55, kEmptyClass = 700,
                   kUnknownClass = 0x21;

// The addresses come in the order kind 0, emitter, kind 13, kind 59, empty, which is not the order
// of the kinds' numbers alone. The classes name their routine by symbol, so they follow it to
// whatever address it gets.
OverlayProgramLayout with_routines(OverlayProgramLayout l, std::array<uint32_t, 5> at) {
    l.extra_routines = {{"kind0", at[0], routine(0)},  {"emitter", at[1], routine(1)}, {"kind13", at[2], routine(2)},
                        {"kind59", at[3], routine(3)}, {"empty", at[4], kEmptyBody}};
    l.extra_classes = {{kBolt, "kind0"},    {kClass1736, "kind13"},   {kGunship, "kind59"},
                       {kEmitterClass, "emitter"}, {kEmptyClass, "empty"}};
    return l;
}

// The reference build puts the routines at the addresses the codes name.
const BuiltProgram* reference_program() {
    return formats::testing::overlay_program(
        "registry_reference",
        with_routines(formats::testing::reference_layout(), {0x2bb758, 0x2bd100, 0x30cd18, 0x30df40, 0x30e800}));
}

// Another build: the same program with every routine elsewhere.
const BuiltProgram* moved_program() {
    return formats::testing::overlay_program(
        "registry_moved",
        with_routines(formats::testing::moved_layout(), {0x2b0000, 0x2b1000, 0x300000, 0x301000, 0x302000}));
}

OverlayReader main_program_only(const LoadedOverlay& reference) {
    // The reader keeps a reference to the overlay, which has to outlive it. Levels other than 1
    // read as missing.
    return [&reference](uint32_t level) { return level == 1 ? &reference : nullptr; };
}

constexpr std::array<uint32_t, 1> kReferences = {kUnportedEmitterRoutine};

// An entry of class_codes pairs the update code with the routine's address in the loaded program,
// so the second half differs between the two builds while the first stays.
void expect_maps(const RegistryMaps& maps, const BuiltProgram& loaded) {
    auto entry = [&](UpdateCode code, const char* symbol) { return std::pair{code, loaded.at(symbol)}; };
    EXPECT_EQ(maps.class_codes.at(kBolt), entry(0, "kind0"));
    EXPECT_EQ(maps.class_codes.at(kClass1736), entry(13, "kind13"));
    EXPECT_EQ(maps.class_codes.at(kGunship), entry(59, "kind59"));
    EXPECT_EQ(maps.class_codes.at(kEmptyClass), entry(0x0010004e, "empty"));
    EXPECT_EQ(maps.class_codes.at(kEmitterClass), entry(kNoUpdateCode, "emitter"));
    EXPECT_EQ(maps.class_codes.at(kUnknownClass), entry(kNoUpdateCode, "handler1"));
    // This map holds the address in the reference build, even when the loaded program has the
    // emitter elsewhere. Comparing the whole map also shows that no other class got in.
    EXPECT_EQ(maps.class_routines, (std::map<uint16_t, uint32_t>{{kEmitterClass, 0x2bd100}}));
    // What the engine asks of the maps.
    EXPECT_EQ(class_update_code(maps, kBolt), 0u);
    EXPECT_EQ(class_update_code(maps, kEmptyClass), 0x0010004eu);
    EXPECT_EQ(class_update_code(maps, kUnknownClass), kNoUpdateCode);
    // The fallback by number is for classes missing from the table: kUnknownClass is in it with a
    // routine that matched nothing, and keeps kNoUpdateCode.
    EXPECT_EQ(class_update_code(maps, 14), 0u);  // not in the table: by class number
    EXPECT_EQ(class_routine_lookup(maps, kEmitterClass), (std::pair<bool, uint32_t>{true, 0x2bd100}));
}

TEST(RegistryMapsBuild, IdenticalImages) {
    const BuiltProgram* reference = reference_program();
    ASSERT_TRUE(reference);
    const RegistryMaps maps = registry_maps_build(main_program_only(reference->loaded), reference->loaded, kReferences);
    expect_maps(maps, *reference);
    // A literal address, so that the check doesn't rest on the program's symbols alone.
    EXPECT_EQ(maps.class_codes.at(kGunship).second, 0x30df40u);
}

TEST(RegistryMapsBuild, RelocatedCode) {
    const BuiltProgram* reference = reference_program();
    const BuiltProgram* moved = moved_program();
    ASSERT_TRUE(reference && moved);
    const RegistryMaps maps = registry_maps_build(main_program_only(reference->loaded), moved->loaded, kReferences);
    expect_maps(maps, *moved);
    EXPECT_EQ(maps.class_codes.at(kBolt).second, 0x2b0000u);
    // The emitter lies at 0x2b1000 in this build, yet the map names it by its reference address.
    EXPECT_EQ(maps.class_routines.at(kEmitterClass), kUnportedEmitterRoutine);
}

TEST(RegistryMapsBuild, WithoutReferenceImagesOnlyEmptyRoutinesResolve) {
    const BuiltProgram* moved = moved_program();
    ASSERT_TRUE(moved);
    const RegistryMaps maps =
        registry_maps_build([](uint32_t) { return nullptr; }, moved->loaded, kReferences);
    // An empty routine is recognised by its own code, without an image to compare it with.
    for (const auto& [id, entry] : maps.class_codes)
        EXPECT_EQ(entry.first, id == kEmptyClass ? 0x0010004eu : kNoUpdateCode) << id;
    EXPECT_TRUE(maps.class_routines.empty());
    EXPECT_EQ(maps.class_codes.size(), 9u + 5u);  // the program's nine entries and ours
}

TEST(RegistryMapsCache, OneSetPerLevelUpToNineteen) {
    const BuiltProgram* reference = reference_program();
    ASSERT_TRUE(reference);
    RegistryMapsCache cache;
    std::vector<std::string> notices;
    auto notice = [&](const std::string& text) { notices.push_back(text); };
    const OverlayReader reader = main_program_only(reference->loaded);

    // The returned references are kept and compared by address below, so the cache must not move a
    // set when it adds another.
    const RegistryMaps& level3 = registry_maps_for_level(cache, 3, nullptr, reader, notice);
    EXPECT_EQ(level3, registry_maps_empty());
    EXPECT_THAT(notices, ::testing::ElementsAre("gameplay: level 3 overlay not read: class ports by class number"));
    // Cached: asked again with an overlay, the level keeps its set.
    EXPECT_EQ(&registry_maps_for_level(cache, 3, &reference->loaded, reader, notice), &level3);
    EXPECT_EQ(notices.size(), 1u);

    const RegistryMaps& level1 = registry_maps_for_level(cache, 1, &reference->loaded, reader, notice);
    EXPECT_EQ(class_update_code(level1, kBolt), 0u);
    EXPECT_NE(&level1, &level3);
    // Levels 19 and above share the last set.
    const RegistryMaps& level19 = registry_maps_for_level(cache, 19, &reference->loaded, reader, notice);
    EXPECT_EQ(&registry_maps_for_level(cache, 25, nullptr, reader, notice), &level19);
    // Level 25 was asked for without an overlay and still gave no second notice, because it found
    // the set already built for level 19.
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace qz::game
