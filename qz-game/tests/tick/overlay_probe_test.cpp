// The overlay probe on level programs built with the console binutils:
// identical images, a build with every probed routine elsewhere, a build
// without the key records, and the code windows' edges.
#include "qz-game/src/tick/overlay_probe.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/probe_overlays.hpp"

namespace qz::game {
namespace {

using formats::LoadedOverlay;
using formats::testing::overlay_program;

const LoadedOverlay* built(const std::string& name, uint32_t shift, bool key_records = true, uint32_t variant = 0) {
    const formats::testing::BuiltProgram* p =
        overlay_program(name, formats::testing::probe_layout(shift, key_records, variant));
    return p ? &p->loaded : nullptr;
}

// The programs hold the routines of every probe.
constexpr OverlayProbeFlags kProbed = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr OverlayProbeFlags kNone{};

TEST(OverlayProbe, IdenticalImages) {
    const LoadedOverlay* ref = built("probe_ref", 0);
    ASSERT_NE(ref, nullptr);
    // Every level is the current image itself: lookups hold exactly where the
    // addresses are equal, which the key records give.
    EXPECT_EQ(overlay_probe(*ref, [&](uint32_t) { return ref; }), kProbed);
    // A level the loader cannot give fails its probe only.
    EXPECT_EQ(overlay_probe(*ref, [&](uint32_t level) { return level == 2 ? nullptr : ref; }),
              (OverlayProbeFlags{1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}));
}

// Each probe reads its own level: served one level only (the current image
// being the reference build), exactly the probes of that level come out set.
TEST(OverlayProbe, EachProbeReadsItsOwnLevel) {
    const LoadedOverlay* ref = built("probe_ref", 0);
    ASSERT_NE(ref, nullptr);
    struct Case {
        uint32_t level;
        OverlayProbeFlags flags;
    };
    const Case cases[] = {
        {0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},  {1, {1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {2, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},  {3, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
        {5, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},  {10, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {14, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}, {15, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {4, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlay_probe(*ref, [&](uint32_t level) { return level == c.level ? ref : nullptr; }), c.flags)
            << "level " << c.level;
}

// Flag 3 follows the first call among key 18's 26 words: a word from
// 0x0c000000 to 0x0fffffff. Builds whose routine has such a word (whose
// target holds no code) before its real call clear the flag; the words just
// outside the range are passed over.
TEST(OverlayProbe, TheCallsOfFlag3) {
    struct Case {
        const char* name;
        uint32_t word;
        uint8_t flag3;
    };
    const Case cases[] = {
        {"probe_call_lowest", 0x0c000000, 0},
        {"probe_call_highest", 0x0fffffff, 0},
        {"probe_call_below", 0x0bffffff, 1},
        {"probe_call_above", 0x10000000, 1},
    };
    for (const Case& c : cases) {
        formats::testing::OverlayProgramLayout l = formats::testing::probe_layout(0);
        for (formats::testing::ExtraRoutine& r : l.extra_routines)
            if (r.label == "probe_r18")
                r.body = fmt::format("    addiu $sp, $sp, -16\n    .align 0\n    .word {:#x}\n", c.word) +
                         formats::testing::probe_routine(28, 7, "probe_t18");
        const formats::testing::BuiltProgram* p = overlay_program(c.name, l);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(overlay_probe(p->loaded, [&](uint32_t) { return &p->loaded; })[3], c.flag3) << c.name;
    }
}

TEST(OverlayProbe, RoutinesFoundElsewhere) {
    const LoadedOverlay* ref = built("probe_ref", 0);
    const LoadedOverlay* moved = built("probe_moved", 0x40);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(moved, nullptr);
    const auto levels = [&](uint32_t) { return ref; };
    EXPECT_EQ(overlay_probe(*moved, levels), kProbed);
    // The record's lookups go in order; with the current image as its own
    // level the moved addresses differ from the known ones.
    EXPECT_EQ(overlay_probe(*moved, [&](uint32_t) { return moved; }), kNone);
    const std::array<uint32_t, 4> known = {0x315dd8, 0x315de0, 0x315358, 0x316030};
    EXPECT_TRUE(overlay_probe_record(*moved, levels, 3, 1, known, {}));
    const std::array<uint32_t, 4> swapped = {0x315dd8, 0x315358, 0x315de0, 0x316030};
    EXPECT_FALSE(overlay_probe_record(*moved, levels, 3, 1, swapped, {}));
    // A level image whose routines hold other code: no lookup holds, no
    // window compares.
    const LoadedOverlay* other = built("probe_other", 0, true, 100);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(overlay_probe_record(*moved, [&](uint32_t) { return other; }, 3, 1, known, {}));
    EXPECT_EQ(overlay_probe(*moved, [&](uint32_t) { return other; }), kNone);
    // Fewer words than the routine has still compare; more than the code
    // holds at that address do not.
    const uint32_t unique23[] = {0x2ed348, 0x2ed498};
    EXPECT_TRUE(overlay_probe_routine(*moved, levels, 23, 0, 0x2ed8b0, 4, unique23));
    EXPECT_FALSE(overlay_probe_routine(*moved, levels, 23, 0, 0x2ed8b0 + 4, 34, unique23));
    EXPECT_FALSE(overlay_probe_routine(*moved, levels, 23, 0, 0x2ed8b0, 1u << 22, unique23));
}

TEST(OverlayProbe, AMissingKeyRecordGivesZero) {
    const LoadedOverlay* ref = built("probe_ref", 0);
    const LoadedOverlay* bare = built("probe_bare", 0, false);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(overlay_probe(*bare, [&](uint32_t) { return ref; }), kNone);
    EXPECT_EQ(overlay_probe(*bare, [&](uint32_t) { return bare; }), kNone);
}

TEST(OverlayProbe, CodeWindows) {
    const LoadedOverlay* ref = built("probe_ref", 0);
    const LoadedOverlay* moved = built("probe_moved", 0x40);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(moved, nullptr);
    struct Case {
        uint32_t a, b;
        size_t words;
        bool equal;
    };
    const Case cases[] = {
        {0x2fb9c8, 0x2fb9c8 + 0x40, 562, true},
        {0x2fc298, 0x2fc298 + 0x40, 26, true},  // its call's target is normalised out
        {0x2fc298, 0x2fb9c8 + 0x40, 4, false},
        {0x2fb9c8 + 2, 0x2fb9c8 + 0x40 + 2, 4, false},  // not a word address
        {0x100000, 0x100000, 4, false},                 // below the code
        {0x2fb9c8, 0x2fb9c8 + 0x40, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overlay_code_windows_equal(*ref, c.a, *moved, c.b, c.words), c.equal)
            << std::hex << c.a << " " << c.b << " " << std::dec << c.words;
    }
    // A window that ends with the image's last word is present; one word more is not.
    const uint32_t last = ref->code_base + 4 * static_cast<uint32_t>(ref->code.size() - 4);
    EXPECT_TRUE(overlay_code_windows_equal(*ref, last, *ref, last, 4));
    EXPECT_FALSE(overlay_code_windows_equal(*ref, last, *ref, last, 5));
}

}  // namespace
}  // namespace qz::game
