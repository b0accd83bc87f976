/*
 * Checks the small helpers that run around a tick: hits queued with a tick stamp, a periodic
 * report of unported addresses, and the sound listener derived from the camera. Most of them are
 * plain functions, tested through tables of inputs and results. The exception is the submission of
 * hits, which needs a full services context because it writes into the damage table of the game
 * state. Hits are never removed from their list; comparing the stamp with the current tick is what
 * keeps them from being delivered again.
 */
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;

TEST(TickHooksPendingHits, DeliveredOnlyInTheTickAfterTheStamp) {
    // Each hit is a target row and the tick it was stamped in. Stamp 9 is due in tick 10, which
    // gives rows 4 and 7 but not row 2, stamped 10. The largest stamp guards the arithmetic:
    // adding one to it wraps to 0, so a bare comparison of stamp + 1 with the tick would deliver
    // row 3 in tick 0.
    const std::vector<PendingHit> hits = {{4, 9}, {2, 10}, {7, 9}, {3, std::numeric_limits<uint64_t>::max()}};
    struct Case {
        uint64_t tick;
        std::vector<uint64_t> want;
    };
    const Case cases[] = {
        {9, {}},
        {10, {4, 7}},  // list order
        {11, {2}},
        {12, {}},
        {0, {}},  // the largest stamp never wraps round to tick 0
    };
    for (const Case& c : cases) EXPECT_EQ(pending_hits_due(hits, c.tick), c.want) << "tick " << c.tick;
}

TEST(TickHooksPendingHits, HeroAndOtherMobysGetTheirKinds) {
    // The target comes first and the hero's row second. When they are equal the hit gets kind 1,
    // otherwise 0x10000 or the optional third argument.
    const game::HitTemplate on_hero = pending_hit_template(5, 5);
    const game::HitTemplate on_other = pending_hit_template(6, 5);
    EXPECT_EQ(on_hero.hit_kind, 1);
    EXPECT_EQ(on_other.hit_kind, 0x10000);
    EXPECT_EQ(pending_hit_template(6, 5, 0x04).hit_kind, 0x04) << "QZ_DEBUG_HIT_FLAGS on another moby";
    EXPECT_EQ(pending_hit_template(5, 5, 0x04).hit_kind, 1) << "never on the hero";
    for (const game::HitTemplate& h : {on_hero, on_other}) {
        // 0x3f800000 is the float 1.0. Apart from the strength and the kind, every field checked
        // here is zero, so the hit carries no source and no direction.
        EXPECT_EQ(h.strength.bits, 0x3f800000u);
        EXPECT_EQ(h.source_kind, 0u);
        EXPECT_EQ(h.source, 0u);
        EXPECT_EQ(h.direction, formats::Ps2Vec{});
        EXPECT_EQ(h.direction_present, 0u);
        EXPECT_EQ(h.hit_value, 0);
    }
}

TEST(TickHooksPendingHits, SubmittedIntoTheDamageRingAndKeptInTheList) {
    std::vector<game::MobyRecord> placed(3);
    for (auto& m : placed) {
        m.state = 0;
        m.class_id = 3;
    }
    game::MobyArray table = game::append_dynamic_slots(std::move(placed), 1);
    game::HeroRecord hero;
    game::GameState state = game::game_state_new();
    uint32_t seed = 1234;
    game::TemplateClassProvider classes(std::make_shared<const game::ClassTemplateTable>());
    game::ServicesContext ctx = game::services_context_new(table, hero, seed, classes, state, 20);
    // At tick 20 only the hits stamped 19 are due, on rows 1 and 0. Row 0 is the hero in this
    // call, so the two records get different kinds, and they are written in list order.
    const std::vector<PendingHit> hits = {{1, 19}, {2, 5}, {0, 19}};
    submit_pending_hits(ctx, hits, 0, 20);
    EXPECT_EQ(state.damage_table.head, 2);
    EXPECT_EQ(state.damage_table.records[0].target, 1u);
    EXPECT_EQ(state.damage_table.records[0].hit_kind, 0x10000);
    EXPECT_EQ(state.damage_table.records[1].target, 0u);
    EXPECT_EQ(state.damage_table.records[1].hit_kind, 1);
    // Row 2 was stamped 5 and is not due, so its damage slot stays at 255, meaning that no record
    // was assigned to it.
    EXPECT_EQ(table[2].damage_slot, 255);
    EXPECT_EQ(hits.size(), 3u);
}

TEST(TickHooksUnportedReport, EverySixHundredTicksAndOnlyForExactlyOne) {
    // The list is unsorted and holds one address twice. The report prints each address once,
    // ascending and in decimal: 0x1000 is 4096 and 0x2bd100 is 2871552.
    const std::vector<uint32_t> met = {0x2bd100, 0x1000, 0x2bd100};
    struct Case {
        uint64_t tick;
        const char* variable;
        const char* want;  // null: no line
    };
    // Two conditions must hold together: the tick is a multiple of 600, with 0 included, and the
    // variable is exactly the text "1". A null pointer stands for an unset variable, and neither a
    // leading zero nor a trailing space is tolerated.
    const Case cases[] = {
        {0, "1", "unported after tick 0: {4096, 2871552}\n"},
        {600, "1", "unported after tick 600: {4096, 2871552}\n"},
        {1200, "1", "unported after tick 1200: {4096, 2871552}\n"},
        {599, "1", nullptr},
        {601, "1", nullptr},
        {600, nullptr, nullptr},
        {600, "", nullptr},
        {600, "01", nullptr},
        {600, "1 ", nullptr},
        {600, "true", nullptr},
    };
    for (const Case& c : cases) {
        const auto line = unported_report(c.tick, c.variable, met);
        if (c.want) {
            // ASSERT leaves the test here when there is no line, because the next statement
            // dereferences the optional.
            ASSERT_TRUE(line.has_value()) << c.tick;
            EXPECT_EQ(*line, c.want);
        } else {
            EXPECT_FALSE(line.has_value()) << c.tick << " " << (c.variable ? c.variable : "(unset)");
        }
    }
    // An empty list still produces a line, so having met nothing can be told apart from a report
    // that is switched off.
    EXPECT_EQ(unported_report(0, "1", {}), std::optional<std::string>("unported after tick 0: {}\n"));
}

TEST(TickHooksListener, NonFiniteCoordinatesBecomeTheLargestFiniteOfTheirSign) {
    game::CameraOutput camera;
    // These are plus infinity, minus infinity and a NaN with the sign bit set. The sign bit alone
    // picks the replacement, so the NaN becomes the negative limit.
    camera.eye = {Ps2Float::from_bits(0x7f800000), Ps2Float::from_bits(0xff800000), Ps2Float::from_bits(0xffc00000)};
    camera.rows = {formats::Ps2Vec{Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3), {}},
                   formats::Ps2Vec{Ps2Float::from_host(4), Ps2Float::from_host(5), Ps2Float::from_host(6), {}},
                   formats::Ps2Vec{Ps2Float::from_host(7), Ps2Float::from_host(8), Ps2Float::from_host(9), {}}};
    const SoundListener l = listener_from_camera(camera);
    EXPECT_EQ(l.position[0].bits, 0x7f7fffffu);
    EXPECT_EQ(l.position[1].bits, 0xff7fffffu);
    EXPECT_EQ(l.position[2].bits, 0xff7fffffu);  // a NaN with its sign bit set
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(l.rotation[i].to_host(), float(i + 1)) << i;
    EXPECT_EQ(l.words, (std::array<uint32_t, 2>{0, 0}));

    // Finite values must pass through bit for bit, including the two extremes: the largest finite
    // float is not treated as an overflow, and the smallest denormal is not flushed to zero.
    camera.eye = {Ps2Float::from_host(-2.5f), Ps2Float::from_bits(0x7f7fffff), Ps2Float::from_bits(0x00000001)};
    const SoundListener kept = listener_from_camera(camera);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(kept.position[i], camera.eye[i]) << i;
}

}  // namespace
}  // namespace qz::engine::gameplay
