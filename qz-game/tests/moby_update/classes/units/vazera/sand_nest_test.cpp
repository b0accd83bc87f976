// The sand nest: the start's reward against the paid rewards, the claim's
// reward split, the launch on frame 12 exactly toward the shark's home, the
// interval with the group delay capped at 300 frames, the knock of a light
// hit, the hurt state, the death flight's explosion and debris, the recall,
// and the counts of its counter moby.
#include "qz-game/src/moby_update/classes/units/vazera/sand_nest.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sandshark.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kNestRow = 1, kNestShark = 2, kNestCounter = 3;

struct NestRig : test::UnitArena {
    test::RecordingLevelGroups delays;  // the group delay table: word 5 is the test's
    NestRig() : UnitArena(4) {
        delays.byte = 255;
        delays.state = 255;
        nest(kNestRow, 120, 120);
        moby(kNestRow).state = 0;
        moby(kNestRow).respawn_group = 5;
        moby(kNestRow).base_reward = 30;
        pvar_write_u32(ctx.table, kNestRow, 212, 100);
        counter(kNestCounter);
        pvar_write_u32(ctx.table, kNestRow, 224, kNestCounter);
        shark(kNestShark, 110, 110);
        pvar_write_vec4(ctx.table, kNestShark, 544, ch::point(110, 110, 8, 0));
        moby(kNestShark).state = 26;
        moby(kNestShark).base_reward = 10;
        group(1, {kNestRow, kNestShark});
        ctx.level_groups = &delays;
    }
    uint32_t countdown() { return pvar_read_u32(ctx.table, kNestRow, 216); }
    uint32_t count(uint64_t at) { return pvar_read_u32(ctx.table, kNestCounter, at); }
    void tick() {
        sand_nest_update(ctx, kNestRow);
        if (moby(kNestRow).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kNestRow);
    }
    // The launch animation standing on frame k.
    void on_frame(uint8_t k) {
        moby(kNestRow).state = 2;
        formats::MobyAnimState& a = moby(kNestRow).anim;
        a.current_sequence = a.target_sequence = 1;
        a.current_frame = k;
        a.next_frame = static_cast<uint8_t>(k + 1);
        a.phase = formats::ps2::kZero;
        a.advance_flags = 0;
    }
};

TEST(SandNest, TheStartTakesThePaidRewardOff) {
    struct Case {
        const char* what;
        int16_t paid;  // -1: none
        int16_t reward;
    };
    const Case cases[] = {{"nothing paid", -1, 30}, {"10 paid", 10, 20}, {"29 paid", 29, 1}, {"all paid", 30, 1}};
    for (const Case& c : cases) {
        NestRig r;
        r.moby(kNestRow).reward_slot = 7;
        if (c.paid >= 0) r.game().destroyed_by_level[{int32_t(r.game().current_level), 7}] = c.paid;
        r.tick();
        EXPECT_EQ(r.moby(kNestRow).base_reward, c.reward) << c.what;
        EXPECT_EQ(r.moby(kNestRow).state, 1) << c.what;
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kNestRow, 32), 3.0f) << c.what;
        EXPECT_EQ(r.countdown(), 100u) << c.what;
        EXPECT_EQ(r.count(336), 1u) << c.what;
    }
}

TEST(SandNest, TheClaimSplitsTheReward) {
    struct Case {
        int16_t nest, shark;
        int16_t nest_after, shark_after;
    };
    const Case cases[] = {{30, 10, 20, 10}, {5, 10, 1, 5}, {11, 10, 1, 10}, {12, 10, 2, 10}};
    for (const Case& c : cases) {
        NestRig r;
        r.moby(kNestRow).base_reward = c.nest;
        r.moby(kNestShark).base_reward = c.shark;
        ASSERT_EQ(sand_nest_claim_shark(r.ctx, kNestRow), kNestShark);
        EXPECT_EQ(r.moby(kNestRow).base_reward, c.nest_after) << c.nest << " " << c.shark;
        EXPECT_EQ(r.moby(kNestShark).base_reward, c.shark_after) << c.nest << " " << c.shark;
        EXPECT_EQ(r.moby(kNestShark).reserved_pair[0], 1u);
        EXPECT_EQ(r.moby(kNestShark).reserved_pair[1], kNestRow);
    }
    NestRig none;
    none.moby(kNestShark).state = 23;
    EXPECT_FALSE(sand_nest_claim_shark(none.ctx, kNestRow).has_value());
}

TEST(SandNest, TheLaunchComesOnFrameTwelve) {
    struct Case {
        const char* what;
        uint8_t frame;
        uint32_t delay_word;
        bool launches;
        uint32_t countdown;
    };
    const Case cases[] = {
        {"frame 11", 11, 0, false, 0},
        {"frame 12", 12, 0, true, 100},
        {"frame 12, delay 4", 12, 4, true, 160},
        {"frame 12, delay capped at 20", 12, 90, true, 400},
    };
    for (const Case& c : cases) {
        NestRig r;
        r.tick();
        r.delays.words[5] = c.delay_word;
        pvar_write_u32(r.ctx.table, kNestRow, 216, 0);
        r.moby(kNestRow).position.w = formats::ps2::kOne;
        r.on_frame(c.frame);
        sand_nest_update(r.ctx, kNestRow);
        EXPECT_EQ(r.moby(kNestShark).state == 27, c.launches) << c.what;
        EXPECT_EQ(r.countdown(), c.countdown) << c.what;
        if (!c.launches) continue;
        EXPECT_EQ(r.count(332), 1u) << c.what;
        const MobyRecord& s = r.moby(kNestShark);
        EXPECT_EQ(ch::f(s.position.z), 9.5f) << c.what;
        // Toward home (110, 110) from (120, 120) at 1/30 a tick, rising 0.1.
        const float vx = ch::pvar_f32(r.ctx.table, kNestShark, 64), vy = ch::pvar_f32(r.ctx.table, kNestShark, 68);
        EXPECT_FLOAT_EQ(vx, -0.033333335f * 0.70710677f) << c.what;
        EXPECT_EQ(vx, vy) << c.what;
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kNestShark, 72), std::bit_cast<float>(0x3dccccceu)) << c.what;
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kNestShark, 76), -1.0f) << c.what << ": aim w minus the nest's";
    }
}

// Idle, the countdown runs down a tick at a time; at 1 or 0 the nest claims
// its waiting shark (state 2), or with none waiting starts the interval
// again. The launch leaves from the nest's own x and y, 1.5 above it.
TEST(SandNest, TheIdleCountdownAndTheLaunchPoint) {
    struct Case {
        uint32_t countdown;
        bool waiting;
        uint32_t after;
        uint8_t state;
    };
    const Case cases[] = {{5, true, 4, 1}, {2, true, 1, 1}, {1, true, 0, 2}, {0, true, 0, 2}, {1, false, 100, 1}};
    for (const Case& c : cases) {
        NestRig r;
        r.tick();
        if (!c.waiting) r.moby(kNestShark).state = 23;
        pvar_write_u32(r.ctx.table, kNestRow, 216, c.countdown);
        sand_nest_update(r.ctx, kNestRow);
        EXPECT_EQ(r.countdown(), c.after) << c.countdown << " " << c.waiting;
        EXPECT_EQ(r.moby(kNestRow).state, c.state) << c.countdown << " " << c.waiting;
    }
    NestRig r;
    r.tick();
    r.moby(kNestRow).position = ch::point(120, 126, 8, 1);
    pvar_write_u32(r.ctx.table, kNestRow, 216, 0);
    r.on_frame(12);
    sand_nest_update(r.ctx, kNestRow);
    ASSERT_EQ(r.moby(kNestShark).state, 27);
    const MobyRecord& s = r.moby(kNestShark);
    EXPECT_EQ(ch::f(s.position.x), 120.0f);
    EXPECT_EQ(ch::f(s.position.y), 126.0f);
    EXPECT_EQ(ch::f(s.position.z), 9.5f);
}

TEST(SandNest, HitsKnockHurtAndKill) {
    struct Case {
        const char* what;
        float damage;
        bool marked;
        uint8_t state;
        float horizontal;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"light hit: knocked only", 0.5f, false, 1, 0.06666667f, 3},
        {"marked light hit", 0.5f, true, 1, 0.06666667f * 2.0f, 3},
        {"hurt", 1.0f, false, 3, 0.06666667f, 2},
        {"hurt to 0.5 health", 2.5f, false, 3, 0.06666667f, 2},
        {"lethal", 3.0f, false, 4, 0.18333334f, 3},
    };
    for (const Case& c : cases) {
        NestRig r;
        r.tick();
        r.hit(kNestRow, c.damage, c.marked, 2.0f, 1.0f);
        r.tick();
        EXPECT_EQ(r.moby(kNestRow).state, c.state) << c.what;
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, kNestRow, 136), c.horizontal) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kNestRow, 148), 4u) << c.what;
        EXPECT_EQ(r.moby(kNestRow).pvars[103], c.state == 4 ? 250 : 120) << c.what;
        EXPECT_EQ(r.moby(kNestRow).anim.target_sequence, c.sequence) << c.what;
    }
}

// The knock plays the flight sequence 3 from its first frame with a blend of
// one frame; a hurting hit then starts sequence 2 from frame 0 unblended; a
// lethal one keeps the knock's start (sequence 3 is already the target).
TEST(SandNest, TheKnockStartsItsSequenceFromTheFirstFrame) {
    struct Case {
        const char* what;
        float damage;
        uint8_t sequence;
        int32_t blend;
    };
    const Case cases[] = {{"light hit", 0.5f, 3, 1}, {"lethal", 3.0f, 3, 1}, {"hurt", 1.0f, 2, 0}};
    for (const Case& c : cases) {
        NestRig r;
        r.tick();
        // Stand on frame 7 of the idle sequence, so a start from any other
        // frame than 0 shows.
        formats::MobyAnimState& a = r.moby(kNestRow).anim;
        a.current_sequence = a.target_sequence = 0;
        a.current_frame = 7;
        a.next_frame = 8;
        a.phase = formats::ps2::kZero;
        r.hit(kNestRow, c.damage, false);
        sand_nest_update(r.ctx, kNestRow);
        EXPECT_EQ(a.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(a.next_frame, 0) << c.what;
        // The blend step is the console's 1 / blend frames (its largest
        // value for none).
        EXPECT_EQ(a.step.bits, formats::ps2_div(formats::ps2::kOne, formats::ps2_int_to_float(c.blend)).bits)
            << c.what;
    }
}

// A hit starts the colour flash whose record lies at 96: the countdown at
// 96 from the rise frames at 108, the phase at 98, the colour saved at
// 100..102 and, toward the red of 120 the hit puts at 103, a rise over the
// rise frames and a fall over the fall frames at 110, back to the saved
// colour at the end. Against a plain model of the blend.
TEST(SandNest, AHitFlashesTheNestRed) {
    constexpr int kRise = 6, kFall = 4;
    NestRig r;
    r.tick();
    pvar_write_u16(r.ctx.table, kNestRow, 108, kRise);
    pvar_write_u16(r.ctx.table, kNestRow, 110, kFall);
    r.moby(kNestRow).colour = {10, 20, 30, 128};
    r.hit(kNestRow, 0.5f, false);
    sand_nest_update(r.ctx, kNestRow);
    const MobyArray& t = r.ctx.table;
    EXPECT_EQ(r.moby(kNestRow).pvars[103], 120);
    EXPECT_EQ(r.moby(kNestRow).pvars[100], 10);
    EXPECT_EQ(r.moby(kNestRow).pvars[101], 20);
    EXPECT_EQ(r.moby(kNestRow).pvars[102], 30);
    // Model: tick k (1-based) of the rise shows 10 + 110 k / 6; the fall
    // then runs from 120 back toward 10 over four ticks; the last restores.
    struct Tick {
        uint16_t countdown, phase;
        uint8_t red;
    };
    std::vector<Tick> model;
    for (int k = 1; k <= kRise; ++k) {
        const int left = kRise - k;
        if (left > 0) {
            const float u = float(kRise - left) / float(kRise);
            model.push_back({uint16_t(left), 0, uint8_t(int((120.0f - 10.0f) * u + 10.0f))});
        } else {
            // The turn: the fall's countdown, its first blend at u = 0.
            model.push_back({uint16_t(kFall), 1, 120});
        }
    }
    for (int k = 1; k < kFall; ++k) {
        const int left = kFall - k;
        const float u = float(kFall - left) / float(kFall);
        model.push_back({uint16_t(left), 1, uint8_t(int((10.0f - 120.0f) * u + 120.0f))});
    }
    model.push_back({0, 1, 10});
    for (size_t k = 0; k < model.size(); ++k) {
        if (k > 0) sand_nest_update(r.ctx, kNestRow);
        EXPECT_EQ(pvar_read_u16(t, kNestRow, 96), model[k].countdown) << "tick " << k;
        EXPECT_EQ(pvar_read_u16(t, kNestRow, 98), model[k].phase) << "tick " << k;
        EXPECT_EQ(r.moby(kNestRow).colour[0], model[k].red) << "tick " << k;
        EXPECT_EQ(r.moby(kNestRow).colour[1], 20) << "tick " << k << ": no flash colour, kept";
        EXPECT_EQ(r.moby(kNestRow).colour[2], 30) << "tick " << k;
    }
}

TEST(SandNest, ThePoseCountdownAndTheShadow) {
    struct Pose {
        uint16_t before, after;
    };
    for (const Pose& p : {Pose{0, 0}, Pose{1, 0}, Pose{2, 1}, Pose{300, 299}}) {
        NestRig r;
        r.moby(kNestRow).scene_state = static_cast<uint8_t>(p.before & 0xFF);
        r.moby(kNestRow).reserved_byte = static_cast<uint8_t>(p.before >> 8);
        sand_nest_update(r.ctx, kNestRow);
        EXPECT_EQ(r.moby(kNestRow).scene_state | r.moby(kNestRow).reserved_byte << 8, p.after) << p.before;
    }
    struct Shadow {
        const char* what;
        float view_distance;
        bool shown;
        uint8_t shadow;
    };
    for (const Shadow& c : {Shadow{"near", 27.9f, true, 22}, Shadow{"at 28", 28.0f, true, 0},
                            Shadow{"hidden", 5.0f, false, 0}}) {
        NestRig r;
        r.moby(kNestRow).always_active = c.shown ? 1 : 0;
        r.ctx.view_position = ch::point(120 + c.view_distance, 120, 8, 1);
        sand_nest_update(r.ctx, kNestRow);
        EXPECT_EQ(r.moby(kNestRow).shadow_byte, c.shadow) << c.what;
    }
}

TEST(SandNest, AHurtNestDoesNotLaunch) {
    NestRig r;
    r.tick();
    r.on_frame(11);
    r.hit(kNestRow, 1.0f, false);
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.moby(kNestShark).state, 26);
}

TEST(SandNest, TheDeathFlightEndsInABlastAndFourPieces) {
    NestRig r;
    r.tick();
    r.hit(kNestRow, 5.0f, false);
    r.tick();
    ASSERT_EQ(r.moby(kNestRow).state, 4);
    for (int i = 0; i < 400 && r.moby(kNestRow).state == 4; ++i) r.tick();
    EXPECT_GE(r.moby(kNestRow).state, moby_state::kRemovedStatic);
    EXPECT_EQ(r.count(336), 0u) << "uncounted";
    int pieces = 0;
    for (const MobyRecord& m : r.ctx.table.records)
        if ((m.class_id == 1764 || m.class_id == 1765) && m.state < moby_state::kRemovedStatic) ++pieces;
    EXPECT_EQ(pieces, 4);
}

TEST(SandNest, TheRecallRemovesAndUncounts) {
    NestRig r;
    r.tick();
    r.moby(kNestRow).pvars[46] = 2;
    r.tick();
    EXPECT_GE(r.moby(kNestRow).state, moby_state::kRemovedStatic);
    EXPECT_EQ(r.moby(kNestRow).pvars[46], 1) << "the recall byte is put back first";
    EXPECT_EQ(r.count(336), 0u);
    // A second recall of a nest counted once wraps the word.
    NestRig twice;
    twice.moby(kNestRow).pvars[46] = 2;
    twice.tick();
    EXPECT_EQ(twice.count(336), 0xFFFFFFFFu);
}

TEST(SandNest, TheRegistryRowRunsTheNest) {
    const auto routines = unit_routines();
    for (size_t i = 0; i < kUnitCount; ++i) {
        if (kUnitRows[i].name == "U101 668") {
            EXPECT_EQ(routines[i], &sand_nest_update);
        }
    }
}

}  // namespace
}  // namespace qz::game
