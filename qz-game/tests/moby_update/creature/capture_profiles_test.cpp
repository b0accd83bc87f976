// The capture profiles as designed: each kind's record offset, fire event,
// held, restore and landing states, rules and phase animations; the kind
// lookup and the variant animations.
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_level.hpp"

namespace qz::game {
namespace {

// Pins the capture profile table to a second, hand-written copy, so a changed entry has to be
// changed in both places. The first test looks up each row by kind and class and compares the
// profile field by field, then checks a few values that the rows do not carry. The second goes
// through a creature's pvars instead: it writes a variant word into the capture record and asks
// for a phase's animation, which comes from the variant or falls back to the profile.
struct Row {
    uint8_t kind;
    // This is passed to the lookup and is not compared with a profile field. It matters for kind
    // 1, where classes 572 and 866 have different animations.
    uint16_t class_id;
    uint64_t offset;
    // An empty value means the kind has no fire event, which differs from an event numbered 0.
    std::optional<uint32_t> fire;
    uint8_t held, restore;
    std::optional<uint8_t> landing;
    bool restore_saved;
    uint8_t release_mode, variant;
    // Indexed directly by phase from 0, so kind 0's phase 3 is the fourth number, 9.
    std::array<uint8_t, 9> anims;
};

// Rows are filled by position and several neighbours share a type, so a slip in order still
// compiles. In the kind 4 row, the run 4, 4, 5, true, 1, 0 reads held, restore, landing,
// restore_saved, release mode and variant.
const Row kRows[] = {
    {0, 577, 96, 2, 7, 1, {}, false, 0, 0, {2, 2, 2, 9, 4, 10, 10, 6, 4}},
    {1, 572, 192, {}, 14, 1, {}, false, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {1, 866, 192, {}, 14, 1, {}, false, 0, 0, {1, 1, 1, 6, 6, 6, 6, 6, 6}},
    {2, 270, 224, 1, 5, 1, {}, false, 0, 0, {2, 2, 2, 0, 0, 0, 0, 0, 0}},
    {3, 1, 208, {}, 9, 5, {}, false, 0, 0, {4, 4, 4, 0, 0, 0, 0, 0, 0}},
    {4, 1, 96, {}, 4, 4, 5, true, 1, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {5, 1, 96, {}, 7, 1, {}, false, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {6, 1, 96, {}, 5, 1, {}, false, 2, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {7, 1, 96, {}, 20, 20, {}, true, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {8, 1, 96, {}, 9, 1, {}, false, 0, 1, {0, 0, 0, 10, 2, 11, 11, 7, 2}},
    {9, 1, 96, {}, 16, 8, {}, false, 0, 0, {4, 4, 4, 2, 2, 2, 2, 2, 2}},
    {10, 1, 96, {}, 8, 1, {}, false, 0, 2, {3, 3, 3, 10, 11, 11, 11, 11, 11}},
    {11, 1, 384, 1, 9, 1, {}, false, 0, 0, {1, 1, 1, 9, 0, 11, 11, 10, 0}},
    {12, 1, 96, {}, 12, 6, {}, false, 0, 0, {9, 9, 9, 11, 12, 11, 11, 11, 2}},
    {13, 1, 208, {}, 7, 2, 8, false, 0, 0, {1, 1, 1, 4, 4, 4, 4, 4, 4}},
};

TEST(CaptureProfiles, TheTableAsDesigned) {
    for (const Row& r : kRows) {
        const CaptureProfile* p = capture_profile_of_kind(r.kind, r.class_id);
        ASSERT_NE(p, nullptr) << int(r.kind);
        EXPECT_EQ(p->record_offset, r.offset) << int(r.kind);
        EXPECT_EQ(p->fire_event, r.fire) << int(r.kind);
        EXPECT_EQ(p->held_state, r.held) << int(r.kind);
        EXPECT_EQ(p->restore_state, r.restore) << int(r.kind);
        EXPECT_EQ(p->landing_state, r.landing) << int(r.kind);
        EXPECT_EQ(p->restore_saved, r.restore_saved) << int(r.kind);
        EXPECT_EQ(p->release_mode, r.release_mode) << int(r.kind);
        EXPECT_EQ(p->variant, r.variant) << int(r.kind);
        EXPECT_EQ(p->phase_anims, r.anims) << int(r.kind) << " class " << r.class_id;
        // Only the presence of the release animation and of the required class is checked for
        // every row, not the value.
        EXPECT_EQ(p->release_anim.has_value(), r.kind == 9 || r.kind == 12) << int(r.kind);
        EXPECT_EQ(p->required_class.has_value(), r.kind == 1) << int(r.kind);
    }
    // Kinds run from 0 to 13, so 14 is the first without a profile and must give null.
    EXPECT_EQ(capture_profile_of_kind(14, 1), nullptr);
    // The states are copied into a vector so that order and length are compared as well as
    // content. The held state 20 is among them.
    EXPECT_EQ((std::vector<uint8_t>(capture_profile_of_kind(7, 1)->allowed_states.begin(),
                                    capture_profile_of_kind(7, 1)->allowed_states.end())),
              (std::vector<uint8_t>{2, 4, 5, 6, 14, 15, 16, 20}));
    EXPECT_EQ(capture_profile_of_kind(1, 572)->required_class, std::optional<uint16_t>{866});
    EXPECT_EQ(capture_profile_of_kind(1, 572)->blocked_state, 8);
}

TEST(CaptureProfiles, TheVariantWordPicksTheFixedAnimations) {
    struct Case {
        uint32_t word;
        uint32_t phase;
        uint8_t sequence;
    };
    // Kind 0 (class 577) at offset 96: its own phase 3 is 9; the variants'
    // are 7, 7 and 9; a word past variant 2 keeps the profile's.
    for (const Case& c : {Case{0, 3, 9}, Case{0x5E050000u, 3, 7}, Case{0x5E050001u, 4, 3}, Case{0x5E050002u, 5, 11},
                          Case{0x5E050003u, 3, 9}}) {
        test::CreatureLevel level{2};
        ServicesContext ctx = level.ctx();
        MobyRecord& m = level.moby(1);
        m.class_id = 577;
        m.hero_candidate = 1;
        m.state = 0;
        // The block starts as zeros and must reach past the variant word at 96 plus its field
        // offset.
        m.pvars.assign(300, 0);
        // The 96 repeats kind 0's record offset from the table above. If that offset moves, this
        // write misses the word and the variant cases fall back to the profile.
        pvar_write_u32(ctx.table, 1, 96 + capture_field::kVariantWord, c.word);
        EXPECT_EQ(capture_anim(ctx, 1, c.phase), c.sequence) << std::hex << c.word;
    }
}

}  // namespace
}  // namespace qz::game
