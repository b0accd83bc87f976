// The mine: its bounded turn, its throw (draws, the limit of eight), its
// flight onto the arena floor, arming, the hero's push and set-off, the
// trigger radius and the chase's time limit; a pinned run of eight mines
// and a ninth.
#include "qz-game/src/moby_update/classes/mine.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/damage.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace mnf = mine_field;
namespace mnh = creature_host;
using MtV3 = std::array<float, 3>;

// ---- The turn ------------------------------------------------------------------------

TEST(MineTurn, TowardTheDirectionByAtMostAStep) {
    struct Case {
        const char* what;
        float x, y, yaw;
        MtV3 d;
        float want_x, want_y;
    };
    const float s = 0.05235988f;
    const Case cases[] = {
        {"straight up: already there", 0, 0, 0, {0, 0, 1}, 0, 0},
        {"ahead along the heading: y turns by one step", 0, 0, 0, {1, 0, 0}, 0, s},
        {"to the side: x turns by one step the other way", 0, 0, 0, {0, 1, 0}, -s, 0},
        {"the heading turns the frame: ahead at yaw pi/2 is +y", 0, 0, 1.5707964f, {0, 1, 0}, 0, s},
        {"a small difference is taken whole", 0.0f, 0.01f, 0, {0.02f, 0, 1}, 0, std::atan2(0.02f, 1.0f)},
        {"across pi the short way, wrapped", 0.0f, 3.12f, 0, {-0.04f, 0, -1}, 0, ((3.12f + s) - 3.1415927f) - 3.1415927f},
    };
    for (const Case& c : cases) {
        MobyArray t;
        t.records.resize(1);
        t.records[0].rotation = mnh::point(c.x, c.y, c.yaw);
        turn_toward_clamped(t, 0, c.d);
        EXPECT_NEAR(mnh::f(t.records[0].rotation.x), c.want_x, 1e-6f) << c.what;
        EXPECT_NEAR(mnh::f(t.records[0].rotation.y), c.want_y, 1e-6f) << c.what;
        EXPECT_GE(mnh::f(t.records[0].rotation.y), -3.1415927f) << c.what;
        EXPECT_LT(mnh::f(t.records[0].rotation.y), 3.1415927f) << c.what;
    }
}

TEST(MineTurnDeathTest, ANanDifferenceStops) {
    MobyArray t;
    t.records.resize(1);
    t.records[0].rotation = mnh::point(std::nanf(""), 0, 0);
    EXPECT_DEATH(turn_toward_clamped(t, 0, {1, 0, 0}), "turn_toward_clamped");
}

// ---- The rig -------------------------------------------------------------------------

struct MineRig : test::UnitArena {
    MineRig() : UnitArena(12) { hero_at(100, 100, 8); }
    // A live mine at the point with its block, no sound, laid at `order`.
    void mine(uint64_t row, float x, float y, float z, uint8_t state = 1, int32_t order = 0) {
        MobyRecord& m = moby(row);
        m.class_id = kMineClassId;
        m.state = state;
        m.scale = mnh::w(0.5f);
        m.pvars.assign(mnf::kSize, 0);
        place(row, x, y, z);
        set_i(row, mnf::kChaseSound, -1);
        set_i(row, mnf::kLayingOrder, order);
    }
    void target(uint64_t row, float x, float y, float z, uint8_t radius_byte = 0) {
        MobyRecord& m = moby(row);
        m.class_id = 90;
        m.state = 1;
        m.flags = static_cast<uint16_t>(m.flags | 0x10 | 0x1000 | (radius_byte ? 0x20 : 0));
        if (radius_byte != 0) {
            m.pvars.assign(64, 0);
            pvar_write_u32(ctx.table, row, 0, 16);  // the target block at 16
            qz::at(m.pvars, 26) = radius_byte;
        }
        place(row, x, y, z);
    }
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    int32_t iv(uint64_t row, uint64_t at) { return mnh::pvar_i32(ctx.table, row, at); }
    int16_t sv(uint64_t row, uint64_t at) { return mnh::pvar_i16(ctx.table, row, at); }
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kRemovedStatic; }
    void tick(uint64_t frame) {
        ctx.frame = frame;
        for (uint64_t row = 1; row < ctx.table.size(); ++row)
            if (moby(row).class_id == kMineClassId && moby(row).state < moby_state::kDormant) mine_update(ctx, row);
    }
};

// ---- The throw -------------------------------------------------------------------------

TEST(MineThrow, DrawsFourAndStartsTheFlight) {
    MineRig r;
    r.mine(1, 0, 0, 0, 0);
    mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.1f, 0.0f, 0.05f, 7.0f});
    uint32_t seed = 12345, copy = seed;
    mine_throw(r.ctx.table, 1, seed, {101, 102, 9}, MtV3{0.01f, 0.02f, 0.0f});
    for (int i = 0; i < 4; ++i) rand_next(copy);
    EXPECT_EQ(seed, copy) << "three draws for the direction, one for its length";
    EXPECT_EQ(r.moby(1).state, 1);
    EXPECT_EQ(mnh::f(r.moby(1).scale), 0.5f / 0.65f);
    EXPECT_EQ(r.sv(1, mnf::kArmDelay), 120);
    EXPECT_EQ(mnh::f(r.moby(1).position.x), 101.0f);
    const auto v = mnh::pvar_vec(r.ctx.table, 1, mnf::kVelocity);
    const float dx = v[0] - 0.11f, dy = v[1] - 0.02f, dz = v[2] - 0.05f;
    const float push = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_GE(push, 0.00016f);
    EXPECT_LE(push, 0.0016668f);
    EXPECT_EQ(v[3], 7.0f) << "the fourth word keeps its value";
}

TEST(MineThrow, EightLiveAtMostTheFirstLaidExpires) {
    struct Case {
        const char* what;
        int others;
        bool expires;
    };
    const Case cases[] = {{"seven others: no expiry", 7, false}, {"eight others: the oldest goes", 8, true}};
    for (const Case& c : cases) {
        MineRig r;
        for (int i = 0; i < c.others; ++i) r.mine(static_cast<uint64_t>(2 + i), 90, 90, 9, 5, 50 - i);
        r.mine(1, 0, 0, 0, 0, 100);
        uint32_t seed = 1;
        mine_throw(r.ctx.table, 1, seed, {100, 100, 9}, std::nullopt);
        const uint64_t oldest = static_cast<uint64_t>(2 + c.others - 1);
        EXPECT_EQ(r.iv(oldest, mnf::kLayingOrder) == -1, c.expires) << c.what;
        for (int i = 0; i + 1 < c.others; ++i) EXPECT_NE(r.iv(static_cast<uint64_t>(2 + i), mnf::kLayingOrder), -1);
    }
}

// ---- The update ------------------------------------------------------------------------

TEST(MineUpdate, AHeldMineWithoutTheGloveGoes) {
    MineRig r;
    r.mine(1, 100, 100, 9, 0);
    r.tick(1);
    EXPECT_TRUE(r.gone(1));
    MineRig held;
    held.mine(1, 100, 100, 9, 0);
    held.ctx.hero.held_item = HeldItem{};
    held.ctx.hero.held_item->held_item_class = 190;
    held.tick(1);
    EXPECT_FALSE(held.gone(1));
    EXPECT_NE(held.moby(1).flags & 0x100, 0) << "drawn with the hero's item";
}

// The held mine hides with the hero's hide bytes and goes when this tick's
// snapshot puts the hero in another body; nothing aims while the aim is
// blocked; in flight the hero's stop word ends the aim.
TEST(MineUpdate, HeldHidingBodyAndTheAimsGates) {
    const auto held = [](MineRig& r) {
        r.ctx.hero.held_item = HeldItem{};
        r.ctx.hero.held_item->held_item_class = 190;
        r.ctx.hero.equipment.aim.aim_vector = {mnh::w(1.0f), mnh::w(0.0f), mnh::w(0.0f)};
        r.mine(1, 100, 100, 9, 0);
        mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.06f, 0.0f, 0.05f, 0.0f});
    };
    {
        MineRig r;
        held(r);
        r.ctx.hero.item_hidden_state = 1;
        r.tick(1);
        EXPECT_EQ(r.moby(1).flags & 0x41, 0x41);
        r.ctx.hero.item_hidden_state = 0;
        r.ctx.hero.held_item_hidden = 1;
        r.tick(2);
        EXPECT_EQ(r.moby(1).flags & 0x41, 0x41);
        r.ctx.hero.held_item_hidden = 0;
        r.tick(3);
        EXPECT_EQ(r.moby(1).flags & 0x41, 0);
    }
    {
        MineRig r;
        held(r);
        HeroSnapshot snap;
        snap.overrides[0].kind = 5;
        snap.overrides[0].byte_arg = 2;
        r.ctx.game.hero_snapshot_cache.emplace(7, snap);
        r.tick(7);
        EXPECT_TRUE(r.gone(1)) << "this tick's snapshot names another body";
    }
    {
        MineRig r;
        held(r);
        r.ctx.game.aim_block = 1;
        r.tick(4);
        EXPECT_TRUE(r.ctx.game.line_effects.lines.empty()) << "the aim is blocked";
        r.ctx.game.aim_block = 0;
        r.tick(5);
        EXPECT_EQ(r.ctx.game.line_effects.lines.size(), 1u);
    }
    {
        MineRig r;
        r.mine(1, 100, 120, 12, 1);
        mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.06f, 0.0f, 0.0f, 0.0f});
        r.set_i(1, mnf::kArmDelay, 200);
        r.ctx.hero.aim_lock = 1;
        r.tick(4);
        EXPECT_EQ(r.moby(1).pvars[mnf::kAimStopped], 1) << "the stop word ends the aim of a thrown mine";
    }
}

// A hit sets the mine off when its hit kind carries one of the bits 0x83 in
// its third byte and it is a marked class-code hit or comes from a moby
// other than a mine; the slot is let go either way.
TEST(MineUpdate, HitsThatSetItOffAndHitsThatAreLetGo) {
    struct Case {
        const char* what;
        uint32_t hit_kind;
        uint64_t source_kind;
        uint64_t source;  // 2: a crate, 3: another mine, 99: past the table
        uint8_t marker;
        bool goes_off;
    };
    const Case cases[] = {
        {"a crate's hit", 0x830000, 1, 2, 0, true},
        {"bit 0x01 of the third byte", 0x010000, 1, 2, 0, true},
        {"bit 0x80 of the third byte", 0x800000, 1, 2, 0, true},
        {"bits 0x7c only: let go", 0x7c0000, 1, 2, 0, false},
        {"the bits in another byte: let go", 0x000083, 1, 2, 0, false},
        {"another mine's hit", 0x830000, 1, 3, 0, false},
        {"a source past the table", 0x830000, 1, 99, 0, false},
        {"source kind 2", 0x830000, 2, 2, 0, false},
        {"class code, marked", 0x830000, 0, 2, 1, true},
        {"class code, unmarked", 0x830000, 0, 2, 2, false},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.mine(1, 110, 110, 9.5f);
        r.set_i(1, mnf::kArmDelay, 120);
        r.moby(2).class_id = 500;
        r.moby(2).state = 1;
        r.mine(3, 40, 40, 9.5f, 5);
        DamageRecord& d = r.ctx.game.damage_table.records.at(7);
        d.target = 1;
        d.hit_kind = static_cast<int32_t>(c.hit_kind);
        d.source_kind = c.source_kind;
        d.source = c.source;
        d.marker = c.marker;
        r.moby(1).damage_slot = 7;
        r.tick(1);
        EXPECT_EQ(r.gone(1), c.goes_off) << c.what;
        if (!c.goes_off) {
            EXPECT_EQ(r.moby(1).damage_slot, 255) << c.what;
        }
    }
}

// In flight a mine goes off on a moby of classes 500 to 540 (or one marked
// 0x5000 that is not a mine) and keeps on past others.
TEST(MineUpdate, InFlightItGoesOffOnTheSetOffClasses) {
    struct Case {
        uint16_t class_id;
        uint16_t flags;
        bool goes_off;
    };
    for (const Case c : {Case{500, 0, true}, Case{540, 0, true}, Case{499, 0, false}, Case{541, 0, false},
                         Case{90, 0x4000, true}, Case{90, 0x1000, true}}) {
        MineRig r;
        r.mine(1, 110, 110, 10.0f);
        r.set_i(1, mnf::kArmDelay, 120);
        mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.3f, 0.0f, 0.0f, 0.0f});
        MobyRecord& m = r.moby(2);
        m.class_id = c.class_id;
        m.state = 1;
        r.place(2, 111, 110, 10.0f);
        r.solid(2, 0.5f);
        m.flags = static_cast<uint16_t>((m.flags & ~0x5000u) | c.flags);
        for (uint64_t t = 1; t <= 4 && !r.gone(1); ++t) r.tick(t);
        EXPECT_EQ(r.gone(1), c.goes_off) << c.class_id << " " << c.flags;
    }
}

TEST(MineUpdate, TheHeldMineAimsFromTheHand) {
    MineRig r;
    r.ctx.hero.held_item = HeldItem{};
    r.ctx.hero.held_item->held_item_class = 190;
    r.ctx.hero.equipment.aim.aim_vector = {mnh::w(1.0f), mnh::w(0.0f), mnh::w(0.0f)};
    r.mine(1, 100, 100, 9, 0);
    mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.06f, 0.0f, 0.05f, 0.0f});
    // The same arc asked for here: from the hand, scaled 120 long.
    ThrowPrediction rq;
    rq.first_exclusion = {true, r.ctx.hero_slot};
    rq.sweep_exclusion = {true, r.ctx.hero_slot};
    rq.own_flag = true;
    rq.own_row = 1;
    rq.mode = 2;
    rq.rise_limit = 2.0f;
    rq.start = hero_hand_point(r.ctx.hero, 0.49082f);
    rq.velocity = {0.06f, 0.0f, 0.05f};
    rq.steps = 120;
    rq.gravity = 0.0027222226f;
    rq.origin = {100, 100, 8};
    rq.test_first = 1;
    const ThrowLanding land = predict_throw_landing(rq, r.ctx);
    ASSERT_EQ(land.tag, kThrowOnSurface);
    r.tick(4);
    MtV3 want{};
    for (size_t i = 0; i < 3; ++i) {
        const float h = i == 2 ? 8.0f : 100.0f;
        want[i] = h + 0.95f * (land.point[i] - h);
        EXPECT_EQ(mnh::pvar_f32(r.ctx.table, 1, mnf::kAimPoint + 4 * i), want[i]) << i;
        EXPECT_EQ(mnh::pvar_f32(r.ctx.table, 1, mnf::kAimNormal + 4 * i), land.normal[i]) << i;
    }
    ASSERT_EQ(r.ctx.game.line_effects.lines.size(), 1u);
    EXPECT_EQ(r.ctx.game.line_effects.lines[0], (LineEffect{&kThrowLineStyle, want, land.normal}));
    EXPECT_EQ(r.ctx.game.line_effects.frame, 4u);
    // Stopped aiming: no new line.
    r.set_i(1, mnf::kAimStopped, 1);
    r.tick(5);
    EXPECT_EQ(r.ctx.game.line_effects.frame, 4u);
}

TEST(MineUpdate, OnASoftFloorItLandsAndSinksSlowly) {
    MineRig r;
    r.mine(1, 136, 136, 8.45f);  // over the pool: its water is a surface of type 0
    r.set_i(1, mnf::kArmDelay, 120);
    mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.0f, 0.0f, -0.1f, 0.0f});
    r.tick(1);
    EXPECT_EQ(r.sv(1, mnf::kLanded), 1);
    EXPECT_EQ(mnh::pvar_vec(r.ctx.table, 1, mnf::kVelocity), (std::array<float, 4>{0.0f, 0.0f, -0.025f, 0.0f}));
    r.tick(2);
    EXPECT_EQ(mnh::pvar_vec(r.ctx.table, 1, mnf::kVelocity)[2], -0.025f - 0.00027222227f) << "the landed gravity";
}

TEST(MineUpdate, FallsSettlesAndArmsAtOnceOnTheFloor) {
    MineRig r;
    r.mine(1, 110, 110, 9.5f);
    r.set_i(1, mnf::kArmDelay, 120);
    int settled_at = -1, armed_at = -1;
    for (uint64_t t = 1; t < 200 && armed_at < 0; ++t) {
        r.tick(t);
        ASSERT_FALSE(r.gone(1)) << t;
        if (settled_at < 0 && (r.moby(1).state & mine_state::kSettled) != 0) settled_at = static_cast<int>(t);
        if ((r.moby(1).state & mine_state::kArmed) != 0) armed_at = static_cast<int>(t);
    }
    ASSERT_GT(settled_at, 0);
    EXPECT_LT(armed_at, 120) << "a mine on the floor arms before its delay is out";
    EXPECT_LE(armed_at - settled_at, 2);
    EXPECT_NEAR(mnh::f(r.moby(1).position.z), 8.4f, 0.06f) << "resting 0.4 above the floor, bobbing";
}

TEST(MineUpdate, ArmsAfter120TicksInTheAirAndThenGoesOff) {
    MineRig r;
    r.mine(1, 110, 110, 200.0f);
    r.set_i(1, mnf::kArmDelay, 120);
    mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.0f, 0.0f, 0.33f, 0.0f});  // still climbing at 120
    for (uint64_t t = 1; t < 120; ++t) {
        r.tick(t);
        ASSERT_EQ(r.moby(1).state & mine_state::kArmed, 0) << t;
    }
    r.tick(120);
    EXPECT_TRUE(r.gone(1)) << "armed, not settled: it goes off at once";
    EXPECT_EQ(r.ctx.game.shake_requests.size(), 1u);
    int effects = 0;
    for (const MobyRecord& m : r.ctx.table.records)
        if (m.class_id == kCreatureFxMobyClass && m.state < moby_state::kDormant) ++effects;
    EXPECT_EQ(effects, 1) << "the bomb's effect moby at the blast";
}

TEST(MineUpdate, TheHeroPushesAnIdleMineAndSetsOffAChasingOne) {
    MineRig r;
    r.mine(1, 100.5f, 100, 8.4f, 1 | 2 | 4);
    r.tick(1);
    EXPECT_FALSE(r.gone(1));
    const float dx = mnh::f(r.moby(1).position.x) - 100.0f, dy = mnh::f(r.moby(1).position.y) - 100.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.75f, 1e-4f) << "pushed away to 0.75";
    MineRig c;
    c.mine(1, 100.5f, 100, 8.4f, 1 | 2 | 4 | 0x10);
    c.tick(1);
    EXPECT_TRUE(c.gone(1));
}

TEST(MineUpdate, TheTriggerRadius) {
    struct Case {
        const char* what;
        uint8_t upgrade;
        uint8_t block_byte;
        float distance;
        bool chases;
    };
    const Case cases[] = {
        {"upgrade 0: 3.9 is within 4", 0, 0, 3.9f, true},
        {"upgrade 0: 4.1 is not", 0, 0, 4.1f, false},
        {"upgrade 1: 7.9 is within 8", 1, 0, 7.9f, true},
        {"a block byte of 8 adds 1: 4.9", 0, 8, 4.9f, true},
        {"a block byte of 8 adds 1: 5.1 is out", 0, 8, 5.1f, false},
    };
    struct Wide {
        float distance;
        bool chases;
    };
    // The large-radius flag triples the radius for one scan, then is cleared.
    for (const Wide w : {Wide{11.9f, true}, Wide{12.1f, false}}) {
        MineRig r;
        r.hero_at(80, 80, 8);
        r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
        r.set_i(1, mnf::kWideRadius, 1);
        r.target(2, 110 + w.distance, 110, 8.4f, 0);
        r.ctx.game.flagged_mobys = {2};
        r.tick(1);
        EXPECT_EQ((r.moby(1).state & mine_state::kChasing) != 0, w.chases) << w.distance;
        EXPECT_EQ(r.iv(1, mnf::kWideRadius), 0) << w.distance;
    }
    // The chase starts with its bob rising for 7 ticks, the chase time 600
    // and the chase sound (sound 1, looping) started on the next tick.
    {
        MineRig r;
        r.hero_at(80, 80, 8);
        r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
        r.target(2, 112, 110, 8.4f, 0);
        r.ctx.game.flagged_mobys = {2};
        r.tick(1);
        ASSERT_NE(r.moby(1).state & mine_state::kChasing, 0);
        EXPECT_EQ(r.sv(1, mnf::kBobPhase), 1);
        EXPECT_EQ(r.iv(1, mnf::kBobTimer), 7);
        EXPECT_EQ(r.iv(1, mnf::kChaseLeft), 600);
        const size_t before = r.ctx.game.moby_events.size();
        r.tick(2);
        bool chase_sound = false;
        for (size_t k = before; k < r.ctx.game.moby_events.size(); ++k) {
            const MobyEvent& e = r.ctx.game.moby_events[k];
            if (e.slot == 1 && e.sound == 1 && e.kind == 4) chase_sound = true;
        }
        EXPECT_TRUE(chase_sound);
    }
    for (const Case& c : cases) {
        MineRig r;
        qz::at(r.ctx.hero.equipment.aim.item_upgrade, 17) = c.upgrade;
        r.hero_at(80, 80, 8);
        r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
        r.target(2, 110 + c.distance, 110, 8.4f, c.block_byte);
        r.ctx.game.flagged_mobys = {2};
        r.tick(1);
        EXPECT_EQ((r.moby(1).state & mine_state::kChasing) != 0, c.chases) << c.what;
        if (c.chases) {
            EXPECT_EQ(r.iv(1, mnf::kTarget), 3) << c.what;
        }
    }
}

TEST(MineUpdate, AChaseThatNeverReachesGoesOffAfter600Ticks) {
    MineRig r;
    r.hero_at(60, 60, 8);
    r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
    r.target(2, 113, 110, 8.4f);
    r.ctx.game.flagged_mobys = {2};
    r.tick(1);
    ASSERT_NE(r.moby(1).state & mine_state::kChasing, 0);
    uint64_t t = 2;
    for (; t < 800 && !r.gone(1); ++t) {
        // The target runs off as fast as the mine can chase.
        const float x = 113.0f + 0.07f * static_cast<float>(t);
        r.place(2, x > 155 ? 155 : x, 110, 8.4f);
        r.tick(t);
    }
    EXPECT_TRUE(r.gone(1));
    EXPECT_NEAR(static_cast<double>(t), 601.0, 3.0);
}

// ---- Eight mines, then a ninth ------------------------------------------------------------

struct NineMines {
    std::unique_ptr<MineRig> rig = std::make_unique<MineRig>();
};

NineMines mt_nine_build() {
    NineMines run;
    run.rig->hero_at(95, 95, 8);
    run.rig->ctx.hero.held_item = HeldItem{};
    run.rig->ctx.hero.held_item->held_item_class = 190;
    return run;
}

void mt_nine_tick(NineMines& run, uint64_t t) {
    MineRig& r = *run.rig;
    if (t % 20 == 0 && t / 20 < 9) {
        const uint64_t row = 1 + t / 20;
        const float k = static_cast<float>(t / 20);
        r.mine(row, 0, 0, 0, 0, static_cast<int32_t>(t));
        mnh::set_pvar_vec(r.ctx.table, row, mnf::kVelocity, {0.02f + 0.004f * k, 0.01f * (k - 4.0f), 0.04f, 0.0f});
        mine_throw(r.ctx.table, row, r.ctx.seed, {100, 100, 9}, std::nullopt);
    }
    r.tick(t);
}

void mt_nine_digest(Digest& d, const NineMines& run) {
    const MineRig& r = *run.rig;
    for (uint64_t row = 1; row <= 9; ++row) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(m.position, m.rotation, m.state, m.scene_state, m.flags, m.pvars);
    }
    d.add(r.ctx.seed, r.ctx.game.line_effects.lines.size(), r.ctx.game.shake_requests.size());
}

const test::GoldenDigests kNineMineGoldens[] = {
    {"MineRun.EightMinesThenANinth", 300, 0x3a3523a88e2c8cf2,
     {0x627f911365813695, 0x334d8c3ff03773ba, 0xf94ff30344a5d8e3, 0x18491e44069906ef, 0xb6fb2b896ce805dc,
      0xd91a5843bfcb3a83}},
};

TEST(MineRun, EightMinesThenANinth) {
    const auto first = test::run_headless(mt_nine_build, mt_nine_tick, mt_nine_digest, 300);
    const auto second = test::run_headless(mt_nine_build, mt_nine_tick, mt_nine_digest, 300);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kNineMineGoldens, "MineRun.EightMinesThenANinth", first));
    NineMines run = mt_nine_build();
    for (uint64_t t = 0; t < 300; ++t) {
        mt_nine_tick(run, t);
        uint32_t live = 0;
        for (uint64_t row = 1; row <= 9; ++row) live += !run.rig->gone(row) && run.rig->moby(row).class_id == kMineClassId;
        ASSERT_LE(live, 8u) << t;
        if (t == 159) {
            EXPECT_EQ(live, 8u);
        }
    }
    EXPECT_TRUE(run.rig->gone(1)) << "the first laid expired when the ninth was thrown";
    for (uint64_t row = 2; row <= 9; ++row) EXPECT_FALSE(run.rig->gone(row)) << row;
}

}  // namespace
}  // namespace qz::game
