// The level-4 logger's own update: a block too short, its start (idle, or
// waiting through sequences 10 and 11) and its partner spawned and then
// carried, the freeze while a
// level flow is pending, the walk that the trigger cuboid or an alert starts
// once a life, a hit while the hit cooldown runs (a flinch only), the
// killing hit and the burst where it lands with its three wrecks, the fall
// onto the ground, falling out of the world, and a headless fight to its
// death, pinned.
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/dedaza_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace lut_p = dedaza_logger_pvar;
namespace lut_s = dedaza_logger_state;

constexpr uint64_t kLutLogger = 1;

// The logger at (100, 100, 8) facing +x in state 0, sight 10, its path the
// square (100, 100) .. (110, 110) and the arena's cuboid 0 around
// (140, 140, 8) as its trigger; the hero far off at (150, 150).
struct LoggerUnitRig : test::DedazaArena {
    LoggerUnitRig() : DedazaArena(6) {
        ctx.seed = 0x5eedu;
        logger_unit(kLutLogger, 100, 100, {{110, 100}, {110, 110}, {100, 110}}, test::kUnitCuboidA, 10.0f);
    }
    // The update, then the moby run's animation step.
    void tick() {
        ++ctx.frame;
        dedaza_logger_update(ctx, kLutLogger);
        if (!gone(kLutLogger)) moby_anim_advance(ctx, kLutLogger);
    }
    MobyRecord& m() { return moby(kLutLogger); }
    float f(uint64_t at) { return creature_host::pvar_f32(ctx.table, kLutLogger, at); }
    uint64_t partner() { return uint64_t{pvar_read_u32(ctx.table, kLutLogger, lut_p::kLinked)}; }
};

TEST(DedazaLoggerUnit, ABlockTooShortDoesNothing) {
    LoggerUnitRig r;
    r.m().pvars.resize(lut_p::kUnitBlock - 1);
    const MobyRecord before = r.m();
    const uint32_t seed = r.ctx.seed;
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_EQ(r.m(), before);
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(DedazaLoggerUnit, StartsIdleOrWaitingWithItsPartner) {
    struct Case {
        uint8_t mode;
        uint8_t state, sequence;
    };
    for (const Case& c : {Case{0, lut_s::kIdle, 0}, Case{1, lut_s::kWaiting, 10}}) {
        LoggerUnitRig r;
        pvar_write_u8(r.ctx.table, kLutLogger, lut_p::kStartMode, c.mode);
        r.m().scene_state = 0xFF;
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << int(c.mode);
        EXPECT_EQ(r.m().anim.target_sequence, c.sequence) << int(c.mode);
        EXPECT_EQ(r.f(lut_p::kHealth), 3.0f);
        EXPECT_EQ(creature_host::pvar_u8(r.ctx.table, kLutLogger, lut_p::kAlive), 1);
        EXPECT_EQ(r.m().scene_state, 0) << "its marks cleared";
        EXPECT_EQ(r.f(lut_p::kHome + 8), 8.0f);
        ASSERT_NE(r.partner(), 0u) << "a partner spawned the same tick";
        const MobyRecord& p = r.moby(r.partner() - 1);
        EXPECT_EQ(p.class_id, kDedazaLoggerPartnerClass);
        EXPECT_EQ(p.activation_distance, 255);
        EXPECT_EQ(p.always_active, 1);
        r.tick();
        EXPECT_EQ(r.moby(r.partner() - 1).flags & 0x6, 0x6) << "carried on joint 13";
        if (c.mode == 0) continue;
        // Waiting: sequence 10 played out, then 11.
        for (int i = 0; i < 60 && r.m().anim.target_sequence == 10; ++i) r.tick();
        EXPECT_EQ(r.m().anim.target_sequence, 11);
        EXPECT_EQ(r.m().state, lut_s::kWaiting);
    }
}

TEST(DedazaLoggerUnit, ItsPartnerTakesTheEffectRangeAndTheLoggersMark) {
    for (const uint16_t mark : {uint16_t{0}, uint16_t{7}, uint16_t{255}, uint16_t{0x1234}}) {
        LoggerUnitRig r;
        r.m().spawn_mark = mark;
        r.tick();
        ASSERT_NE(r.partner(), 0u) << mark;
        const MobyRecord& p = r.moby(r.partner() - 1);
        EXPECT_EQ(p.reserved_word, 511) << mark;
        EXPECT_EQ(p.spawn_mark, mark) << mark;
    }
}

TEST(DedazaLoggerUnit, APendingLevelFlowFreezesItAndItsPartner) {
    LoggerUnitRig r;
    r.tick();
    const uint64_t p = r.partner() - 1;
    r.game().flow_mode = 2;
    r.tick();
    EXPECT_EQ(r.m().flags & 0x41, 0x41);
    EXPECT_EQ(r.moby(p).flags & 0x41, 0x41);
    r.game().flow_mode = 1;
    r.tick();
    EXPECT_EQ(r.m().flags & 0x41, 0);
    EXPECT_EQ(r.moby(p).flags & 0x41, 0);
}

// The hero in the trigger cuboid, or an alert, starts the walk; it starts
// once a life.
TEST(DedazaLoggerUnit, TheTriggerStartsTheWalkOnceALife) {
    struct Case {
        const char* what;
        float hero_x;
        uint8_t alert;
        int32_t trigger;
        bool walks;
    };
    const Case cases[] = {
        {"hero outside", 150, 0, test::kUnitCuboidA, false},
        {"hero inside the cuboid", 140, 0, test::kUnitCuboidA, true},
        {"alerted", 150, 5, test::kUnitCuboidA, true},
        {"no cuboid", 140, 5, -1, false},
    };
    for (const Case& c : cases) {
        LoggerUnitRig r;
        pvar_write_u32(r.ctx.table, kLutLogger, lut_p::kTrigger, static_cast<uint32_t>(c.trigger));
        r.hero_at(c.hero_x, 140, 8);
        r.tick();
        r.m().pvars[lut_p::kAggravation] = c.alert;
        r.tick();
        EXPECT_EQ(r.m().state, c.walks ? lut_s::kWalking : lut_s::kIdle) << c.what;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLutLogger, lut_p::kStarted), c.walks ? 1 : 0) << c.what;
        if (!c.walks) continue;
        EXPECT_NE(r.m().scene_state & 1, 0) << c.what;
        r.m().state = lut_s::kIdle;
        r.tick();
        EXPECT_EQ(r.m().state, lut_s::kIdle) << c.what << ": not a second walk";
    }
}

// A hit while the hit cooldown runs only tilts joint 0 and flashes.
TEST(DedazaLoggerUnit, AHitDuringTheCooldownOnlyFlinches) {
    LoggerUnitRig r;
    r.tick();
    pvar_write_u16(r.ctx.table, kLutLogger, lut_p::kHitCooldown, 30);
    r.hit(kLutLogger, 1.0f, false);
    r.tick();
    EXPECT_EQ(r.m().state, lut_s::kIdle);
    EXPECT_LT(r.f(lut_p::kHealth), 3.0f);
    EXPECT_GT(r.f(lut_p::kHealth), 0.0f);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kLutLogger, lut_p::kHitCooldown), 29) << "not reset";
    EXPECT_FLOAT_EQ(r.f(lut_p::kFlinch), -0.5235988f * 0.96f);
    EXPECT_EQ(r.f(lut_p::kShove), 0.0f) << "no shove";
    EXPECT_EQ(r.m().damage_slot, 255);
}

// The reaction by kind (from the hit's push bytes): the plain blow (kind 7)
// always staggers; kinds 3, 6 and 8 stagger only for a class-0 moby's blow
// or a damage above 1.0 (not in frames 17 to 20 of the strike), and shove
// at half strength; kinds 4 and 5 start
// the hit sequence and an action cooldown. Every reaction shoves it away
// from the hero (less 3.4 / 49 on the ground the same tick) and starts the
// hit cooldown and the alert.
TEST(DedazaLoggerUnit, EachReactionKindStaggersOrShoves) {
    struct Case {
        const char* what;
        bool marked;
        uint8_t length, strength_byte;  // the push's bytes
        bool class_zero;                // from the class-0 moby in row 2
        float strength;
        uint8_t state;
        bool counter;
        float shove;  // 3.4 / 7, or half of it
        int32_t strike_frame = -1;  // playing the strike (sequence 4) at this frame
    };
    const float full = 3.4f / 7.0f, half = full * 0.5f;
    const Case cases[] = {
        {"a plain blow: kind 7", false, 0, 0, false, 0.9f, lut_s::kStagger, true, full},
        {"kind 3, light", true, 1, 2, false, 0.9f, lut_s::kIdle, false, half},
        {"kind 3, above 1.0", true, 1, 2, false, 1.5f, lut_s::kStagger, true, half},
        {"kind 3 of a class-0 moby", true, 1, 2, true, 0.9f, lut_s::kStagger, true, half},
        {"kind 6, light", true, 1, 0, false, 0.9f, lut_s::kIdle, false, half},
        {"kind 8, light", true, 5, 0, false, 0.9f, lut_s::kIdle, false, half},
        {"kind 4", true, 5, 2, false, 0.9f, lut_s::kIdle, false, full},
        {"kind 3, above 1.0, at frame 17 of the strike", true, 1, 2, false, 1.5f, lut_s::kIdle, false, half, 17},
        {"kind 3, above 1.0, at frame 20 of the strike", true, 1, 2, false, 1.5f, lut_s::kIdle, false, half, 20},
        {"kind 3, above 1.0, at frame 21 of the strike", true, 1, 2, false, 1.5f, lut_s::kStagger, true, half, 21},
        {"kind 3, above 1.0, at frame 16 of the strike", true, 1, 2, false, 1.5f, lut_s::kStagger, true, half, 16},
    };
    for (const Case& c : cases) {
        LoggerUnitRig r;
        pvar_write_u32(r.ctx.table, kLutLogger, lut_p::kTrigger, 0xFFFFFFFFu);  // the alert starts no walk
        r.tick();
        r.hero_at(60, 100, 8);  // beyond even the doubled sight
        r.moby(2).class_id = c.class_zero ? 0 : 77;
        r.moby(2).state = 1;
        r.place(2, 90, 100, 8);
        HitTemplate h;
        h.source_kind = c.class_zero ? 1 : 0;
        h.source = c.class_zero ? 2 : 0;
        h.hit_kind = 0x10000;
        h.strength = creature_host::w(c.strength);
        h.direction_present = 1;
        h.direction = creature_host::point(1, 0, 1, c.marked ? Ps2Float::from_bits(kPlanarPushMarker).to_host() : 0.0f);
        h.byte_a = c.length;
        h.byte_b = c.strength_byte;
        damage_submit(r.ctx.table, r.game().damage_table, kLutLogger, h);
        if (c.strike_frame >= 0) moby_set_anim_frame(r.ctx, kLutLogger, 4, c.strike_frame);
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << c.what;
        EXPECT_EQ((r.m().scene_state & 4) != 0, c.counter) << c.what << ": the counterattack due";
        if (c.state == lut_s::kIdle && c.shove == full) {
            EXPECT_EQ(r.m().anim.target_sequence, 6) << c.what << ": the hit sequence";
        }
        EXPECT_NEAR(r.f(lut_p::kShove), c.shove - 3.4f / 49.0f, 1e-6f) << c.what;
        EXPECT_NEAR(r.m().position.x.to_host(), 100.0f + c.shove, 1e-4f) << c.what << ": shoved away from the hero";
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLutLogger, lut_p::kHitCooldown), 70) << c.what;
        EXPECT_EQ(r.m().pvars[lut_p::kAggravation], 239) << c.what << ": the alert, counted once";
    }
}

// A killing hit throws it (state 10); where it lands it bursts and leaves
// its three wrecks.
TEST(DedazaLoggerUnit, AKillingHitThrowsItAndItBurstsWhereItLands) {
    LoggerUnitRig r;
    r.tick();
    const uint64_t partner = r.partner() - 1;
    r.hit(kLutLogger, 20.0f, true);
    r.tick();
    ASSERT_EQ(r.m().state, lut_s::kDying);
    const std::vector<bool> before = r.live();
    int ticks = 0;
    while (!r.gone(kLutLogger) && ticks < 400) {
        r.tick();
        ++ticks;
    }
    ASSERT_TRUE(r.gone(kLutLogger)) << "it landed";
    EXPECT_TRUE(r.gone(partner));
    std::vector<uint16_t> wrecks;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (r.ctx.table[s].state < moby_state::kRemovedStatic && (s >= before.size() || !before[s]) &&
            r.ctx.table[s].class_id >= 1944 && r.ctx.table[s].class_id <= 1946)
            wrecks.push_back(r.ctx.table[s].class_id);
    EXPECT_EQ(wrecks, (std::vector<uint16_t>{1944, 1945, 1946}));
}

TEST(DedazaLoggerUnit, FallsOntoTheGroundOrOutOfTheWorld) {
    struct Case {
        const char* what;
        float z, home_drop;
        bool gone;
    };
    const Case cases[] = {{"dropped from 12", 12.0f, 0.0f, false}, {"home 20 above the floor", 8.0f, 20.0f, true}};
    for (const Case& c : cases) {
        LoggerUnitRig r;
        r.tick();
        r.place(kLutLogger, 100, 100, c.z);
        creature_host::set_pvar_f32(r.ctx.table, kLutLogger, lut_p::kHome + 8, 8.0f + c.home_drop);
        for (int i = 0; i < 120 && !r.gone(kLutLogger); ++i) r.tick();
        EXPECT_EQ(r.gone(kLutLogger), c.gone) << c.what;
        if (c.gone) continue;
        EXPECT_NEAR(r.m().position.z.to_host(), 8.0f, 1e-4f) << c.what;
        EXPECT_EQ(r.f(lut_p::kFallSpeed), 0.0f) << c.what;
    }
}

// ---- Headless ---------------------------------------------------------------------------

// The hero steps into the trigger cuboid at tick 30 and follows the logger
// at 3 units; a blow every 90 ticks from tick 200 until it dies.
struct LoggerFight {
    LoggerUnitRig rig;
    void tick(uint64_t t) {
        const MobyRecord& m = rig.m();
        if (t == 30) rig.hero_at(140, 140, 8);
        if (t > 60 && !rig.gone(kLutLogger))
            rig.hero_at(m.position.x.to_host() - 3.0f, m.position.y.to_host(), 8);
        if (t >= 200 && t % 90 == 20 && !rig.gone(kLutLogger)) rig.hit(kLutLogger, 1.5f, true);
        if (!rig.gone(kLutLogger)) rig.tick();
    }
};

void logger_fight_digest(Digest& d, const std::unique_ptr<LoggerFight>& r) {
    for (uint64_t s = 0; s < r->rig.ctx.table.size(); ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.class_id, m.position, m.rotation, m.anim.target_sequence, m.flags, m.scene_state, m.pvars);
    }
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

const test::GoldenDigests kLoggerFightGoldens[] = {
    {"DedazaLoggerFight", 600, 0xb2f05e3b6eadccb9,
     {0xcd8a5c2f0194b074, 0x3029ef30c121855e, 0x070a9a347d28a047, 0x3ffd11a511c1629d, 0xac283ba680ba6f22,
      0x9847bbe5bbc90b3a, 0xc3f5a3b65bed098d, 0xc3f5a3b65bed098d, 0xc3f5a3b65bed098d, 0xc3f5a3b65bed098d,
      0xc3f5a3b65bed098d}},
};

TEST(DedazaLoggerUnitHeadless, AFightToItsDeathRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LoggerFight>(); };
    const auto tick = [](std::unique_ptr<LoggerFight>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, logger_fight_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, logger_fight_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kLoggerFightGoldens, "DedazaLoggerFight", digests));
    EXPECT_GT(test::distinct_digests(digests), 200u);
    const auto run = build();
    std::vector<uint8_t> states;
    for (uint64_t t = 0; t < 600; ++t) {
        run->tick(t);
        if (!run->rig.gone(kLutLogger) && (states.empty() || states.back() != run->rig.m().state))
            states.push_back(run->rig.m().state);
    }
    const auto seen = [&](std::vector<uint8_t> story) {
        size_t k = 0;
        for (uint8_t s : states) k += k < story.size() && s == story[k] ? 1 : 0;
        return k == story.size();
    };
    EXPECT_TRUE(seen({lut_s::kIdle, lut_s::kWalking, lut_s::kAttack, lut_s::kStagger, lut_s::kAttack, lut_s::kDying}))
        << "idle, the walk, a strike, staggered and striking back, thrown";
    EXPECT_TRUE(run->rig.gone(kLutLogger)) << "the blows killed it";
}

}  // namespace
}  // namespace qz::game
