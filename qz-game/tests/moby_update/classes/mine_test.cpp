// The mine: its bounded turn, its throw (draws, the limit of eight), its
// flight onto the arena floor, arming, the hero's push and set-off, the
// trigger radius, the chase (its sequences, its contact and its time limit),
// the expiry effect, the push-back contact, the blasts in flight (in the air
// and the burst near the floor, its particles against a plain model), riding
// a support (carried, falling, going off); pinned runs of two mines riding
// lifts and of eight mines and a ninth.
#include "qz-game/src/moby_update/classes/mine.hpp"

#include <bit>
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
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
    // Only a velocity of zero on all three axes keeps the aim off.
    struct AimCase {
        std::array<float, 3> velocity;
        size_t lines;
    };
    for (const AimCase& c : {AimCase{{0.0f, 0.0f, 0.0f}, 0}, AimCase{{0.06f, 0.0f, 0.0f}, 1},
                             AimCase{{0.0f, 0.06f, 0.0f}, 1}, AimCase{{0.0f, 0.0f, 0.05f}, 1}}) {
        MineRig r;
        held(r);
        mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {c.velocity[0], c.velocity[1], c.velocity[2], 0.0f});
        r.tick(5);
        EXPECT_EQ(r.ctx.game.line_effects.lines.size(), c.lines)
            << c.velocity[0] << " " << c.velocity[1] << " " << c.velocity[2];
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
    // Half a unit above the floor, so that the arc lands away from his feet;
    // x and y apart, so that each axis of the aim reads its own.
    r.hero_at(100, 104, 8.5f);
    r.ctx.hero.held_item = HeldItem{};
    r.ctx.hero.held_item->held_item_class = 190;
    r.ctx.hero.equipment.aim.aim_vector = {mnh::w(1.0f), mnh::w(0.0f), mnh::w(0.0f)};
    r.mine(1, 100, 104, 9, 0);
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
    rq.origin = {100, 104, 8.5f};
    rq.test_first = 1;
    const ThrowLanding land = predict_throw_landing(rq, r.ctx);
    ASSERT_EQ(land.tag, kThrowOnSurface);
    ASSERT_GT(land.point[0], 101.0f) << "a landing ahead of him";
    r.tick(4);
    MtV3 want{};
    for (size_t i = 0; i < 3; ++i) {
        const float h = std::array<float, 3>{100.0f, 104.0f, 8.5f}[i];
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

// The held mine's arc is 120 steps of ten ticks, scaled by the frame rate:
// a floor met by the arc's last step is aimed at, one met by the step after
// it is not. The mine is held over nothing and thrown up so that it comes
// back past the hand's height three steps before the end; a floor below the
// hand, laid half-way across the height that one step falls through, can
// only be met by that step. The arc stays within the heights the queries
// answer.
constexpr float kMineArcHand = 200.0f;

TEST(MineUpdate, TheHeldMinesArcIsOneHundredAndTwentyScaledTicks) {
    struct Case {
        float factor;
        int32_t steps;  // the arc's length in steps at that rate
    };
    const Case cases[] = {{1.0f, 120}, {1.25f, 150}, {0.5f, 60}};
    const float g = 0.0027222226f;
    for (const Case& c : cases) {
        const MtV3 velocity{0.02f, 0.0f, g * 5.0f * static_cast<float>(c.steps - 3)};
        for (const auto& [floor_step, aimed] : {std::pair{c.steps - 1, true}, std::pair{c.steps, false}}) {
            MineRig r;
            r.hero_at(100, 104, kMineArcHand);
            r.ctx.game.frame_time_factor = mnh::w(c.factor);
            r.ctx.hero.held_item = HeldItem{};
            r.ctx.hero.held_item->held_item_class = 190;
            r.ctx.hero.equipment.aim.aim_vector = {mnh::w(1.0f), mnh::w(0.0f), mnh::w(0.0f)};
            r.mine(1, 100, 104, kMineArcHand + 0.5f, 0);
            mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {velocity[0], velocity[1], velocity[2], 0.0f});
            // The arc's points from the hand, step by step.
            const ThrowVec hand = hero_hand_point(r.ctx.hero, 0.49082f);
            ThrowVec p = hand, before = hand;
            float u = velocity[2];
            for (int32_t step = 1; step <= floor_step; ++step) {
                before = p;
                const ThrowArcStep next = throw_arc_step(p, velocity, u, g);
                p = next.next;
                u = next.speed;
            }
            ASSERT_LT(before[2], hand[2]) << c.factor << ": the step falls below the hand";
            ASSERT_GT(p[2], 8.0f) << c.factor;
            // Half-way down the step, on the fixture's grid of 1/64, under
            // both of the step's ends.
            const double z = std::round(32.0 * (double{before[2]} + double{p[2]})) / 64.0;
            test::LevelBuilder floor;
            floor.floor(20, 39, 20, 30, z, 1);
            r.level.world->level = floor.build();
            r.tick(4);
            EXPECT_EQ(r.ctx.game.line_effects.lines.size(), aimed ? 1u : 0u) << c.factor << " " << floor_step;
        }
    }
}

// The wobble angles step each tick and are kept in [-pi, pi): a step that
// lands on pi exactly is taken back by two steps of pi.
TEST(MineUpdate, TheWobbleStepsAndWrapsAtPi) {
    constexpr float kPi = 3.1415927f, kStepA = 0.008726647f, kStepB = 0.0049451f;
    struct Case {
        const char* what;
        float a, b;
        float a_after, b_after;
    };
    const Case cases[] = {
        {"plain steps", 0.5f, -0.5f, 0.5f + kStepA, -0.5f + kStepB},
        {"a step onto pi", kPi - kStepA, kPi - kStepB, (kPi - kPi) - kPi, (kPi - kPi) - kPi},
        {"a step past pi", kPi - 0.001f, 0.0f, ((kPi - 0.001f + kStepA) - kPi) - kPi, kStepB},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.mine(1, 110, 110, 10.0f);
        mnh::set_pvar_f32(r.ctx.table, 1, mnf::kWobbleA, c.a);
        mnh::set_pvar_f32(r.ctx.table, 1, mnf::kWobbleB, c.b);
        r.tick(1);
        EXPECT_EQ(mnh::pvar_f32(r.ctx.table, 1, mnf::kWobbleA), c.a_after) << c.what;
        EXPECT_EQ(mnh::pvar_f32(r.ctx.table, 1, mnf::kWobbleB), c.b_after) << c.what;
    }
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

// A settled mine whose floor is gone from under it (the floor a unit lower,
// or no floor at all) leaves the settled state: it falls again, its arming
// delay back at 120 (counted down once this tick).
TEST(MineUpdate, ASettledMineWithoutItsFloorFalls) {
    struct Case {
        const char* what;
        MtV3 at;
    };
    for (const Case& c : {Case{"a unit above the floor", {110, 110, 9.5f}}, Case{"no floor", {5000, 5000, 30.0f}}}) {
        MineRig r;
        r.mine(1, c.at[0], c.at[1], c.at[2], 1 | 4);
        r.tick(1);
        ASSERT_FALSE(r.gone(1)) << c.what;
        EXPECT_EQ(r.moby(1).state, 1) << c.what;
        EXPECT_EQ(r.sv(1, mnf::kArmDelay), 119) << c.what;
    }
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
    EXPECT_EQ(r.ctx.game.shake_requests.size(), 2u) << "high in the air: the air blast's shake and the mine's";
    int effects = 0;
    for (const MobyRecord& m : r.ctx.table.records)
        if (m.class_id == kCreatureFxMobyClass && m.state < moby_state::kDormant) ++effects;
    EXPECT_EQ(effects, 2) << "the air blast's glow and the bomb's effect moby at the blast";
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
    // Beside a chasing mine along y (its horizontal distance, not its x): it
    // goes off.
    MineRig y;
    y.hero_at(110, 100.5f, 8);
    y.mine(1, 110, 100, 8.4f, 1 | 2 | 4 | 0x10);
    y.tick(1);
    EXPECT_TRUE(y.gone(1));
    // 0.4 above it (its bob is off while it looks: it lies at the floor) and
    // 0.3 off along y: too high to set it off, within 0.75 in space, so it is
    // pushed away along y.
    MineRig h;
    h.hero_at(100, 100.3f, 8.4f);
    h.mine(1, 100, 100, 8.4f, 1 | 2 | 4);
    h.tick(1);
    ASSERT_FALSE(h.gone(1));
    EXPECT_NEAR(mnh::f(h.moby(1).position.x), 100.0f, 1e-4f);
    EXPECT_NEAR(100.3f - mnh::f(h.moby(1).position.y), 0.75f, 1e-4f) << "pushed to 0.75 away along y";
}

// A candidate nearer than 1.5 (in 3D, from the mine's resting point 0.4
// below its drawn one) sets the looking mine off; at 1.5 it is only chased.
TEST(MineUpdate, ACandidateNearerThanOneAndAHalfSetsItOff) {
    for (const float d : {1.5f, 1.49f}) {
        MineRig r;
        r.hero_at(80, 80, 8);
        r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
        r.target(2, 110 + d, 110, 8.0f, 0);
        r.ctx.game.flagged_mobys = {2};
        r.tick(1);
        EXPECT_EQ(r.gone(1), d < 1.5f) << d;
        if (d == 1.5f) {
            EXPECT_NE(r.moby(1).state & mine_state::kChasing, 0) << "within the trigger radius";
        }
    }
}

// What it flies into takes the mine's own hit when it takes hits (flag
// 0x4000), whether or not it sets the mine off: kind 0x830000, strength 3,
// class 74, along the mine's flat heading, from the mine. (The blast that
// follows files its own hit, of kind 0x810000.)
TEST(MineUpdate, ItsFlightFilesItsHitOnTheMobyItStrikes) {
    struct Case {
        const char* what;
        uint16_t flags;
        MtV3 velocity;
        MtV3 heading;
        int filed;
    };
    const Case cases[] = {
        {"it takes hits, struck going east", 0x4000, {0.3f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1},
        {"it takes hits, struck going east and down", 0x4000, {0.3f, 0.0f, -0.01f}, {1.0f, 0.0f, 0.0f}, 1},
        {"it takes hits, struck going north-east", 0x5000, {0.2f, 0.2f, 0.0f}, {0.70710677f, 0.70710677f, 0.0f}, 1},
        {"it takes none (only hurt)", 0x1000, {0.3f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.mine(1, 110, 110, 10.0f);
        r.set_i(1, mnf::kArmDelay, 120);
        mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {c.velocity[0], c.velocity[1], c.velocity[2], 0.0f});
        MobyRecord& m = r.moby(2);
        m.class_id = 90;
        m.state = 1;
        r.place(2, 110 + 1.0f * c.heading[0], 110 + 1.0f * c.heading[1], 10.0f);
        r.solid(2, 0.5f);
        m.flags = static_cast<uint16_t>((m.flags & ~0x5000u) | c.flags);
        for (uint64_t t = 1; t <= 4 && !r.gone(1); ++t) r.tick(t);
        ASSERT_TRUE(r.gone(1)) << "it went off on it: " << c.what;
        int filed = 0, blasts = 0;
        for (const DamageRecord& d : r.ctx.game.damage_table.records) {
            if (d.target == 2 && d.hit_kind == 0x810000) {
                ++blasts;
                EXPECT_EQ(d.byte_a, 4) << "the blast's reaction class: " << c.what;
                EXPECT_EQ(d.strength.to_host(), 3.0f) << c.what;
            }
            if (d.target != 2 || d.hit_kind != 0x830000) continue;
            ++filed;
            EXPECT_EQ(d.source_kind, 1u) << c.what;
            EXPECT_EQ(d.source, 1u) << c.what;
            EXPECT_EQ(d.strength.to_host(), 3.0f) << c.what;
            EXPECT_EQ(d.hit_value, 74) << c.what;
            EXPECT_EQ(d.byte_a, 2) << c.what;
            EXPECT_EQ(d.byte_b, 1) << c.what;
            EXPECT_EQ(d.direction_present, 1u) << c.what;
            EXPECT_NEAR(d.direction.x.to_host(), c.heading[0], 1e-6f) << c.what;
            EXPECT_NEAR(d.direction.y.to_host(), c.heading[1], 1e-6f) << c.what;
            EXPECT_EQ(d.direction.z.to_host(), 1.0f) << c.what;
            EXPECT_EQ(d.direction.w.to_host(), 5627.9248f) << c.what;
        }
        EXPECT_EQ(filed, c.filed) << c.what;
        EXPECT_EQ(blasts, c.filed) << "the blast reaches what takes hits: " << c.what;
    }
}

TEST(MineUpdate, TheTriggerRadius) {
    struct Case {
        const char* what;
        uint8_t upgrade;
        uint8_t block_byte;
        float distance;
        bool chases;
        bool along_y = false;
        float above = 0.4f;  // over the floor, where the mine lies while it looks
    };
    const Case cases[] = {
        {"upgrade 0: 3.9 is within 4", 0, 0, 3.9f, true},
        {"upgrade 0: 4.1 is not", 0, 0, 4.1f, false},
        {"upgrade 0: exactly 4 is not", 0, 0, 4.0f, false},
        {"upgrade 1: 7.9 is within 8", 1, 0, 7.9f, true},
        {"a block byte of 8 adds 1: 4.9", 0, 8, 4.9f, true},
        {"a block byte of 8 adds 1: 5.1 is out", 0, 8, 5.1f, false},
        {"along y: 3.9 is within 4", 0, 0, 3.9f, true, true},
        {"along y: 4.1 is not", 0, 0, 4.1f, false, true},
        {"1.9 higher, 3.9 along y: the radius is flat", 0, 0, 3.9f, true, true, 1.9f},
        {"2.1 higher: out of the height band", 0, 0, 3.0f, false, true, 2.1f},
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
        if (c.along_y)
            r.target(2, 110, 110 + c.distance, 8.0f + c.above, c.block_byte);
        else
            r.target(2, 110 + c.distance, 110, 8.4f, c.block_byte);
        r.ctx.game.flagged_mobys = {2};
        r.tick(1);
        EXPECT_EQ((r.moby(1).state & mine_state::kChasing) != 0, c.chases) << c.what;
        if (c.chases) {
            EXPECT_EQ(r.iv(1, mnf::kTarget), 3) << c.what;
        }
    }
}

// Of several candidates in reach the nearest is chased, whatever their
// order in the target list, and the chase starts once: one start event.
TEST(MineUpdate, TheNearestCandidateIsChasedAndTheChaseStartsOnce) {
    struct Case {
        const char* what;
        std::vector<uint64_t> listed;
        uint64_t chased;
    };
    const Case cases[] = {
        {"farther first", {2, 3, 4}, 3},
        {"nearer first", {3, 2, 4}, 3},
        {"equals: the first listed", {4, 3}, 4},
        {"one out of reach", {5, 2}, 2},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.hero_at(80, 80, 8);
        r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
        r.target(2, 113.5f, 110, 8.4f);
        r.target(3, 110, 112.5f, 8.4f);
        r.target(4, 107.5f, 110, 8.4f);
        r.target(5, 110, 105.5f, 8.4f);
        r.ctx.game.flagged_mobys = c.listed;
        const size_t events = r.ctx.game.moby_events.size();
        r.tick(1);
        ASSERT_NE(r.moby(1).state & mine_state::kChasing, 0) << c.what;
        EXPECT_EQ(r.iv(1, mnf::kTarget), static_cast<int32_t>(c.chased + 1)) << c.what;
        int starts = 0;
        for (size_t k = events; k < r.ctx.game.moby_events.size(); ++k) {
            const MobyEvent& e = r.ctx.game.moby_events[k];
            if (e.slot == 1 && e.kind == 0 && e.sound == 0) ++starts;
        }
        EXPECT_EQ(starts, 1) << c.what;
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

// A mine meeting another in flight: slower than 0.16333334 a tick downward
// it bounces off the line between the two, placed just off the contact
// with 40% of its velocity reflected; falling faster it goes off.
TEST(MineUpdate, MeetingAnotherMine) {
    const auto setup = [](MineRig& r, float x, float z, const std::array<float, 4>& v) {
        r.hero_at(60, 60, 8);
        r.mine(2, 111, 110.15f, 8.05f, 1 | 4);
        r.solid(2, 0.3f);
        r.mine(1, x, 110, z);
        r.set_i(1, mnf::kArmDelay, 120);
        r.set_i(1, mnf::kAimStopped, 1);
        mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, v);
    };
    {
        MineRig r;
        setup(r, 110, 8.45f, {0.9f, 0.0f, 0.0f, 0.0f});
        // The model: the flight segment (the bob's 0.4 taken off at its end),
        // the line from the other mine to the contact, the reflection.
        const Ps2Vec from = mnh::point(110, 110, 8.45f), to = mnh::point(110.9f, 110, 8.45f - 0.4f);
        const CollisionResult hit = collision_segment_query(r.ctx, from, to, 16, 1, 1);
        ASSERT_EQ(hit.kind, kHitMoby);
        ASSERT_EQ(hit.moby_index, 2u);
        const MtV3 at{mnh::f(hit.point.x), mnh::f(hit.point.y), mnh::f(hit.point.z)};
        MtV3 d{at[0] - 111.0f, at[1] - 110.15f, at[2] - 8.05f};
        const float dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& c : d) c /= dl;
        const MtV3 v{0.9f, 0.0f, -0.0027222226f};
        const float k = 2.0f * (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]);
        mine_update(r.ctx, 1);
        ASSERT_FALSE(r.gone(1));
        const auto got = mnh::pvar_vec(r.ctx.table, 1, mnf::kVelocity);
        const MtV3 p{mnh::f(r.moby(1).position.x), mnh::f(r.moby(1).position.y), mnh::f(r.moby(1).position.z)};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[i], 0.4f * (v[i] - k * d[i]), 1e-6f) << i;
            EXPECT_NEAR(p[i], at[i] + d[i] * 0.0026944447f + (i == 2 ? 0.4f : 0.0f), 1e-5f) << i;
        }
        EXPECT_LT(d[1], -0.1f) << "an oblique meeting";
    }
    struct Fall {
        float vz;
        bool goes_off;
    };
    for (const Fall f : {Fall{-0.15f, false}, Fall{-0.3f, true}}) {
        MineRig r;
        // Its segment runs from 8.8 down past the other's top at 8.35.
        setup(r, 111, 8.8f, {0.0f, 0.0f, f.vz, 0.0f});
        mine_update(r.ctx, 1);
        EXPECT_EQ(r.gone(1), f.goes_off) << f.vz;
        if (!f.goes_off) {
            EXPECT_GT(mnh::pvar_vec(r.ctx.table, 1, mnf::kVelocity)[2], 0.0f) << "bounced up";
        }
    }
}

// ---- The chase's sequences and contact ---------------------------------------------------

// A settled, armed mine chasing the target in row 2 (3 units east), the hero
// far off.
void mt_chasing(MineRig& r, float x = 110.0f) {
    r.hero_at(60, 60, 8);
    r.mine(1, x, 110, 8.4f, 1 | 2 | 4 | 0x10);
    r.target(2, x + 3.0f, 110, 8.4f);
    r.set_i(1, mnf::kTarget, 3);
    r.set_i(1, mnf::kChaseLeft, 600);
}

// The chase starts sequence 1 (blend scaled 3); once that one has played
// through (current 1, bit 1 of the advance flags) and nothing else is on its
// way, sequence 2 with a blend of 10.
TEST(MineChase, ItsSequences) {
    {
        MineRig r, twin;
        for (MineRig* g : {&r, &twin}) {
            g->animated(kMineClassId, 3);
            g->hero_at(80, 80, 8);
            g->mine(1, 110, 110, 8.4f, 1 | 2 | 4);
            g->target(2, 112, 110, 8.4f);
            g->ctx.game.flagged_mobys = {2};
        }
        r.tick(1);
        ASSERT_NE(r.moby(1).state & mine_state::kChasing, 0);
        ASSERT_TRUE(moby_play_anim(twin.ctx, 1, 1, 0, 3));
        EXPECT_EQ(r.moby(1).anim, twin.moby(1).anim) << "sequence 1, blend 3";
    }
    struct Case {
        const char* what;
        uint8_t current, target, flags;
        bool running;
    };
    const Case cases[] = {
        {"the opening has played through", 1, 1, 2, true},
        {"its other flag bits do not matter", 1, 1, 3, true},
        {"the opening still plays", 1, 1, 1, false},
        {"another sequence plays", 0, 1, 2, false},
        {"sequence 2 is already on its way", 1, 2, 2, false},
    };
    for (const Case& c : cases) {
        MineRig r, twin;
        for (MineRig* g : {&r, &twin}) {
            g->animated(kMineClassId, 3);
            mt_chasing(*g);
            formats::MobyAnimState& a = g->moby(1).anim;
            a.current_sequence = c.current;
            a.target_sequence = c.target;
            a.advance_flags = c.flags;
        }
        const formats::MobyAnimState before = r.moby(1).anim;
        r.tick(1);
        if (c.running) {
            ASSERT_TRUE(moby_play_anim(twin.ctx, 1, 2, 0, 10)) << c.what;
            EXPECT_EQ(r.moby(1).anim, twin.moby(1).anim) << c.what;
        } else {
            EXPECT_EQ(r.moby(1).anim, before) << c.what;
        }
    }
}

// The contact sphere (0.35 about the mine's middle) pushes the chasing mine
// out of what it meets, and the mine stays on the floor doing so; riding a
// support it is not pushed.
TEST(MineChase, AContactPushesItOutUnlessItRidesASupport) {
    struct Case {
        const char* what;
        bool obstacle, support;
    };
    const Case cases[] = {{"free", false, false}, {"an obstacle", true, false}, {"an obstacle, on a support", true, true}};
    std::array<float, 3> x{};
    for (size_t k = 0; k < 3; ++k) {
        const Case& c = qz::at(cases, k);
        MineRig r;
        mt_chasing(r);
        if (c.obstacle) {
            r.moby(3).class_id = 91;
            r.moby(3).state = 1;
            r.place(3, 110.6f, 110, 8.35f);
            r.solid(3, 0.5f);
        }
        if (c.support) {
            MobyRecord& s = r.moby(4);
            s.class_id = 92;
            s.state = 1;
            s.flags = static_cast<uint16_t>(s.flags | 0x20);
            s.pvars.assign(128, 0);
            pvar_write_u32(r.ctx.table, 4, 8, 16);  // a still trigger record at 16
            r.place(4, 150, 150, 8);
            r.set_i(1, mnf::kSupport, 5);
        }
        for (uint64_t t = 1; t <= 5; ++t) {
            r.tick(t);
            ASSERT_FALSE(r.gone(1)) << c.what << " " << t;
            EXPECT_NEAR(mnh::f(r.moby(1).position.z), 8.4f, 0.01f) << c.what << " " << t;
        }
        x[k] = mnh::f(r.moby(1).position.x);
        if (c.obstacle && !c.support) {
            const float dx = x[k] - 110.6f, dz = 8.35f - 8.35f;
            EXPECT_GE(std::sqrt(dx * dx + dz * dz), 0.85f - 1e-3f) << "kept out of the obstacle";
        }
    }
    EXPECT_GT(x[0], 110.0f) << "free: it closes on its target";
    EXPECT_LT(x[1], 109.8f) << "pushed back out of the obstacle";
    EXPECT_NEAR(x[2], x[0], 2e-3f) << "on a support the contact does not move it";
}

// ---- Riding a support --------------------------------------------------------------------
// A support is a moby that publishes a trigger record: block word 2 holds
// 16, the record's turn is at 16..27 and its shift at 32..47.

constexpr uint64_t kMtSupport = 4;

void mt_support(MineRig& r, uint64_t row, float x, float y, float z, bool solid = false, uint16_t class_id = 92) {
    MobyRecord& s = r.moby(row);
    s.class_id = class_id;
    s.state = 1;
    s.pvars.assign(128, 0);
    pvar_write_u32(r.ctx.table, row, 8, 16);
    r.place(row, x, y, z);
    if (solid) {
        // A deck 2 x 2 at the moby's height, facing up: something to stand
        // on, not something a mine in flight goes off by.
        r.solid(row, 1.5f);
        r.moby(row).flags = static_cast<uint16_t>(r.moby(row).flags & ~0x5000u);
        test::ClassCollisionSpec deck;
        deck.vertices = {{-1024, -1024, 0}, {1024, -1024, 0}, {-1024, 1024, 0}, {1024, 1024, 0}};
        deck.faces = {{0, 2, 1, 1}, {1, 2, 3, 1}};
        ClassCollisionMap map = *r.game().class_collisions;
        map[r.moby(row).class_id] = test::read_class_collision(deck);
        r.game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
    }
    r.moby(row).flags = static_cast<uint16_t>(r.moby(row).flags | 0x20u);
}

void mt_support_moves(MineRig& r, uint64_t row, const MtV3& shift, const MtV3& turn) {
    for (uint64_t i = 0; i < 3; ++i) {
        mnh::set_pvar_f32(r.ctx.table, row, 16 + 4 * i, qz::at(turn, i));
        mnh::set_pvar_f32(r.ctx.table, row, 32 + 4 * i, qz::at(shift, i));
    }
}

// A settled mine (bob still: it works 0.4 lower) linked to a support: a
// still support keeps it, a moving one shifts it, a turning one turns it
// about the support's position, wherever the support now stands; a support
// that stops publishing lets it fall, a support that is gone sets it off; a
// link past the table is no link.
TEST(MineSupport, CarriedFallingOrGoingOffAsTheSupportChanges) {
    enum class Want { Carried, Falls, GoesOff, SitsUnlinked };
    struct Case {
        const char* what;
        MtV3 support;
        MtV3 shift, turn;
        int32_t link;
        bool publishes;
        uint8_t support_state;
        Want want;
    };
    const Case cases[] = {
        {"a still support", {110, 111, 8}, {0, 0, 0}, {0, 0, 0}, 5, true, 1, Want::Carried},
        {"the support moves", {110, 111, 8}, {0.1f, -0.05f, 0.02f}, {0, 0, 0}, 5, true, 1, Want::Carried},
        {"the support turns", {110, 111, 8}, {0, 0, 0}, {0, 0, 0.1f}, 5, true, 1, Want::Carried},
        {"it moves and turns", {110, 111, 8}, {0.03f, 0.02f, 0}, {0.05f, 0, -0.2f}, 5, true, 1, Want::Carried},
        {"the support stands far off: still carried", {130, 90, 8}, {0.1f, 0, 0}, {0, 0, 0.1f}, 5, true, 1,
         Want::Carried},
        {"the support stops publishing", {110, 111, 8}, {0.1f, 0, 0}, {0, 0, 0}, 5, false, 1, Want::Falls},
        {"the support in state 252 is still there", {110, 111, 8}, {0.1f, 0, 0}, {0, 0, 0}, 5, true, 252,
         Want::Carried},
        {"the support is gone", {110, 111, 8}, {0.1f, 0, 0}, {0, 0, 0}, 5, true, moby_state::kRemovedStatic,
         Want::GoesOff},
        {"a link past the table", {110, 111, 8}, {0.1f, 0, 0}, {0, 0, 0}, 100000, true, 1, Want::SitsUnlinked},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.mine(1, 110.5f, 110.25f, 8.4f, 1 | 4);
        r.set_i(1, mnf::kArmDelay, 120);
        r.set_i(1, mnf::kSupport, c.link);
        mt_support(r, kMtSupport, c.support[0], c.support[1], c.support[2]);
        mt_support_moves(r, kMtSupport, c.shift, c.turn);
        if (!c.publishes) r.moby(kMtSupport).flags = static_cast<uint16_t>(r.moby(kMtSupport).flags & ~0x20u);
        r.moby(kMtSupport).state = c.support_state;
        const size_t events = r.ctx.game.moby_events.size();
        r.tick(1);
        const MobyRecord& m = r.moby(1);
        const MtV3 got{mnh::f(m.position.x), mnh::f(m.position.y), mnh::f(m.position.z)};
        switch (c.want) {
            case Want::Carried: {
                // The plain model: shift, then the turn E = Rx Ry Rz (row
                // vectors) about the support, in double.
                const double px = 110.5 + c.shift[0], py = 110.25 + c.shift[1], pz = (8.4f - 0.4f) + c.shift[2];
                const double dx = px - c.support[0], dy = py - c.support[1], dz = pz - c.support[2];
                const double cx = std::cos(c.turn[0]), sx = std::sin(c.turn[0]);
                const double cy = std::cos(c.turn[1]), sy = std::sin(c.turn[1]);
                const double cz = std::cos(c.turn[2]), sz = std::sin(c.turn[2]);
                // Rows of Rx Ry Rz.
                const double e[3][3] = {{cy * cz, cy * sz, -sy},
                                        {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                                        {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
                const double want[3] = {c.support[0] + dx * e[0][0] + dy * e[1][0] + dz * e[2][0],
                                        c.support[1] + dx * e[0][1] + dy * e[1][1] + dz * e[2][1],
                                        c.support[2] + dx * e[0][2] + dy * e[1][2] + dz * e[2][2] + 0.4};
                for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(qz::at(got, i), want[i], 2e-5) << c.what << " lane " << i;
                EXPECT_EQ(m.state, 1 | 4) << c.what;
                EXPECT_EQ(r.iv(1, mnf::kSupport), 5) << c.what;
                EXPECT_EQ(r.sv(1, mnf::kArmDelay), 119) << c.what << ": the floor's arming is not taken";
                const std::array<float, 4> v = mnh::pvar_vec(r.ctx.table, 1, mnf::kVelocity);
                EXPECT_NEAR(v[0], got[0] - 110.5f, 1e-5f) << c.what << ": its velocity is the carry";
                EXPECT_NEAR(v[1], got[1] - 110.25f, 1e-5f) << c.what;
                break;
            }
            case Want::Falls:
                EXPECT_EQ(m.state, 1) << c.what << ": no longer settled";
                EXPECT_EQ(r.iv(1, mnf::kSupport), 0) << c.what;
                EXPECT_EQ(r.sv(1, mnf::kArmDelay), 119) << c.what << ": its delay starts again";
                EXPECT_EQ(got[0], 110.5f) << c.what << ": not carried";
                break;
            case Want::GoesOff:
                EXPECT_TRUE(r.gone(1)) << c.what;
                ASSERT_GT(r.ctx.game.moby_events.size(), events) << c.what;
                EXPECT_EQ(r.ctx.game.moby_events.back().sound, 2) << c.what << ": the blast's event";
                EXPECT_EQ(r.iv(1, mnf::kSupport), 0) << c.what << ": the link is cleared";
                break;
            case Want::SitsUnlinked:
                EXPECT_EQ(m.state, 1 | 4 | 2) << c.what << ": on the floor it arms at once";
                EXPECT_EQ(got[0], 110.5f) << c.what << ": not carried";
                EXPECT_NEAR(got[2], 8.4f, 1e-5f) << c.what << ": put on the floor";
                break;
        }
    }
}

// Without a link the ground probe links what it stands on only when that
// publishes a trigger record; resting on the support, the mine arms at once.
TEST(MineSupport, ALinkOnlyToAMobyThatCarries) {
    for (const bool publishes : {true, false}) {
        MineRig r;
        mt_support(r, kMtSupport, 110, 110, 8.7f, true);
        if (!publishes) r.moby(kMtSupport).flags = static_cast<uint16_t>(r.moby(kMtSupport).flags & ~0x20u);
        r.mine(1, 110, 110, 9.1f, 1 | 4);
        r.set_i(1, mnf::kArmDelay, 120);
        r.tick(1);
        EXPECT_EQ(r.iv(1, mnf::kSupport), publishes ? 5 : 0) << publishes;
        EXPECT_EQ(r.moby(1).state, 1 | 2 | 4) << publishes;
        EXPECT_NEAR(mnh::f(r.moby(1).position.z), 9.1f, 1e-5f) << publishes << ": it stands on the support's top";
    }
}

// ---- Expiry, the push-back contact -----------------------------------------------------

uint64_t mt_count_class(const MineRig& r, uint16_t class_id) {
    uint64_t n = 0;
    for (const MobyRecord& m : r.ctx.table.records) n += m.class_id == class_id && m.state < moby_state::kDormant;
    return n;
}

uint64_t mt_type_count(const MineRig& r, uint8_t type) {
    const auto& counts = r.ctx.game.particle_types.counts;
    const auto it = counts.find(type);
    return it == counts.end() ? 0 : it->second;
}

// A mine told to expire leaves the standard light blast (three fire sprites,
// its two shells, a shake, no sound) and goes, wherever it is.
TEST(MineExpiry, ItLeavesTheLightBlastAndGoes) {
    for (const uint8_t state : {uint8_t{1}, uint8_t{1 | 2 | 4}}) {
        MineRig r, twin;
        for (MineRig* g : {&r, &twin}) {
            g->hero_at(60, 60, 8);
            g->mine(1, 110, 110, 8.4f, state, -1);
            g->set_i(1, mnf::kArmDelay, 120);
        }
        r.tick(1);
        EXPECT_TRUE(r.gone(1)) << int{state};
        EXPECT_EQ(mt_count_class(r, kBlastShellClass), 2u) << int{state};
        ASSERT_EQ(r.ctx.game.shake_requests.size(), 1u) << int{state};
        EXPECT_TRUE(r.ctx.game.moby_events.empty()) << "no sound, no explosion event";
        // The same as the standard light blast at the mine's place, at scale
        // 1 and without a glow: the same draws, shells and shake.
        twin.ctx.frame = 1;
        const Ps2Vec at = r.moby(1).position;
        spawn_explosion_fx(twin.ctx, explosion_records::kFxStandard, 1.0f, 0.0f, 1, at, -1);
        EXPECT_EQ(r.ctx.seed, twin.ctx.seed) << int{state};
        EXPECT_EQ(r.ctx.game.shake_requests, twin.ctx.game.shake_requests) << int{state};
        for (uint64_t row = 2; row < r.ctx.table.size(); ++row) {
            EXPECT_EQ(r.moby(row).class_id, twin.moby(row).class_id) << row;
            EXPECT_EQ(r.moby(row).position, twin.moby(row).position) << row;
            EXPECT_EQ(r.moby(row).scale, twin.moby(row).scale) << row;
        }
    }
}

// While it does not go off, an always-active mine records its push-back
// contact every tick (size 0.35 scaled by its height over the floor).
TEST(MinePushback, ARestingMineRecordsItsContact) {
    struct Case {
        const char* what;
        uint8_t always_active;
        float hero_x;  // 100.5: the hero on a chasing mine sets it off
        uint8_t state;
        size_t entries;
    };
    const Case cases[] = {
        {"resting", 1, 60, 1 | 2 | 4, 1},
        {"not always active", 0, 60, 1 | 2 | 4, 0},
        {"going off", 1, 100.2f, 1 | 2 | 4 | 0x10, 0},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.hero_at(c.hero_x, 100, 8);
        r.mine(1, 100, 100, 8.4f, c.state);
        r.moby(1).always_active = c.always_active;
        r.tick(3);
        ASSERT_EQ(r.ctx.game.blob_shadows.entries.size(), c.entries) << c.what;
        if (c.entries == 0) continue;
        const BlobShadow& b = r.ctx.game.blob_shadows.entries[0];
        EXPECT_EQ(b.slot, 1u);
        const float z = mnh::f(r.moby(1).position.z);
        EXPECT_NEAR(b.size, 0.35f * (8.0f - (z - 8.0f)) * 0.125f, 1e-5f) << c.what;
    }
}

// ---- The blasts in flight -------------------------------------------------------------------

// An armed mine in flight, still, at the height; the hero d east of it.
void mt_flying_armed(MineRig& r, float z, float d) {
    r.hero_at(110 + d, 110, 8);
    r.mine(1, 110, 110, z, 1 | 2);
    r.set_i(1, mnf::kAimStopped, 1);
}

// More than 2.0 above the floor (or over no floor) the air blast: its three
// sparks, five embers, its main and flash shells, the two far shells only
// while the hero is farther than 4.0, its glow, its shake beside the mine's;
// no burst particles. Nearer the floor, the burst of 15 d particles and no
// air blast.
TEST(MineBlast, InTheAirOrNearTheFloor) {
    struct Case {
        const char* what;
        float x, z, d;
        uint64_t shells, sparks, burst, shakes;
    };
    const Case cases[] = {
        {"2.1 above, the hero 10 off: the far shells too", 110, 10.1f, 10.0f, 4, 3, 0, 2},
        {"2.1 above, the hero 3 off: main and flash", 110, 10.1f, 3.0f, 2, 3, 0, 2},
        {"over no floor", 60, 9.0f, 10.0f, 4, 3, 0, 2},
        {"1.9 above: the burst, 15 x 2", 110, 9.9f, 2.0f, 0, 0, 30, 1},
        {"1 above: the burst, 15 x 0.9 truncated", 110, 9.0f, 0.9f, 0, 0, 13, 1},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.hero_at(c.x + c.d, 110, 8);
        r.mine(1, c.x, 110, c.z, 1 | 2);
        r.set_i(1, mnf::kAimStopped, 1);
        r.tick(1);
        ASSERT_TRUE(r.gone(1)) << c.what;
        EXPECT_EQ(mt_count_class(r, kBlastShellClass), c.shells) << c.what;
        EXPECT_EQ(mt_type_count(r, 15), c.sparks) << c.what;
        EXPECT_EQ(mt_type_count(r, 16), c.burst) << c.what;
        ASSERT_EQ(r.ctx.game.shake_requests.size(), c.shakes) << c.what;
        // The mine's own shake, last: stronger the nearer the hero.
        const ShakeRequest& shake = r.ctx.game.shake_requests.back();
        EXPECT_NEAR(shake.strength.to_host(), 0.4f - 0.0175f * c.d, 1e-6f) << c.what;
        EXPECT_EQ(shake.duration, 25u) << c.what;
        if (c.shells != 0) {
            EXPECT_EQ(mt_count_class(r, kCreatureFxMobyClass), 2u) << "the glow and the blast's effect moby";
        }
        ASSERT_FALSE(r.ctx.game.moby_events.empty()) << c.what;
        EXPECT_EQ(r.ctx.game.moby_events.back().sound, 2) << "the explosion's event, kind 2 without an upgrade";
    }
}

// A mine that goes off on the ground: the surface burst (a splash moby and
// its 16 droplets at the water's height) and, where the water stands above
// the solid floor, the large splash (150 droplets, 20 mist puffs of type
// 15); neither in the air nor on dry ground.
TEST(MineBlast, OnTheGroundTheSurfaceBurstAndTheSplash) {
    struct Case {
        const char* what;
        float x, z;
        uint8_t state;
        int16_t landed;
        uint64_t splash_mobys, droplets, big_droplets, mist;
    };
    const Case cases[] = {
        {"sinking in the pool", 136, 7.9f, 1 | 2, 1, 1, 16, 150, 20},
        {"settled on the dry floor", 110, 8.0f, 1 | 2 | 4, 0, 0, 0, 0, 0},
        {"in flight over the pool, 1.5 above it: the air blast's sparks only", 136, 9.5f, 1 | 2, 0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.hero_at(c.x + 5, 136, 8);
        r.mine(1, c.x, 136, c.z, c.state);
        r.set_i(1, mnf::kAimStopped, 1);
        pvar_write_u16(r.ctx.table, 1, mnf::kLanded, static_cast<uint16_t>(c.landed));
        r.moby(1).scene_state = 1;
        r.tick(1);
        ASSERT_TRUE(r.gone(1)) << c.what;
        EXPECT_EQ(mt_count_class(r, 775), c.splash_mobys) << c.what;
        EXPECT_EQ(mt_type_count(r, 35), c.droplets) << c.what;
        EXPECT_EQ(mt_type_count(r, 64), c.big_droplets) << c.what;
        EXPECT_EQ(mt_type_count(r, 15), c.mist) << c.what;
    }
}

// Landing in the pool splashes once; while it sinks, each tick tries the
// ripple with one draw.
TEST(MineUpdate, LandingInThePoolSplashesAndSinkingTriesARipple) {
    MineRig r;
    r.mine(1, 136, 136, 8.45f);
    r.set_i(1, mnf::kArmDelay, 120);
    mnh::set_pvar_vec(r.ctx.table, 1, mnf::kVelocity, {0.0f, 0.0f, -0.1f, 0.0f});
    r.tick(1);
    ASSERT_EQ(r.sv(1, mnf::kLanded), 1);
    EXPECT_EQ(mt_count_class(r, 775), 1u) << "the landing splash";
    EXPECT_EQ(mt_type_count(r, 35), 16u);
    for (uint64_t t = 2; t < 8; ++t) {
        const uint32_t before = r.ctx.seed;
        r.tick(t);
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 1) << "tick " << t;
    }
    EXPECT_EQ(mt_count_class(r, 775), 1u) << "no more splashes";
}

// The burst particle written plainly: the draws in their order, then the
// particle's words.
struct MtBurst {
    uint32_t style = 0;
    float x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, size = 0;
    uint32_t first = 0, second = 0;
    int32_t life = 0;
};

MtBurst mt_burst_model(uint32_t& seed, float px, float py, float pz, float f, uint8_t upgrade) {
    const auto rf = [&seed](float a, float b) {
        return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
    };
    const auto angle = [&seed] {
        const int32_t k = static_cast<int32_t>((rand_next(seed) >> 16) & 0xfffu) - 2048;
        return (Ps2Float::from_host(static_cast<float>(k)) * Ps2Float::from_host(3.1415927f)).to_host() / 2048.0f;
    };
    MtBurst b;
    b.style = (rand_next(seed) >> 16) & 3u;
    const float vx = rf(-0.008333334f, 0.008333334f) * f;
    const float vy = rf(-0.008333334f, 0.008333334f) * f;
    const float tops[4] = {0.23333335f, 0.36666667f, 0.2f, 0.0f};
    const float lift = rf(0.06666667f, tops[b.style]);
    const float r = rf(0.0f, b.style == 1 ? 0.5f : 0.25f) * f;
    const float a = angle();
    b.x = px + r * host::cos_f32(a);
    b.y = py + r * host::sin_f32(a);
    b.z = pz - 0.7071069f * r;
    b.vx = vx;
    b.vy = vy;
    b.vz = lift * f - r * 8.0f / 60.0f;
    if (b.style == 0) {
        b.size = rf(200000, 300000) * f;
        b.life = ps2_rand_range(seed, 180, 240);
        b.first = 0x1f101820u;
        b.second = 0x00101010u;
    } else if (b.style == 1) {
        b.size = rf(50000, 100000) * f;
        b.life = 180;
        b.first = 0x3f081020u;
        b.second = 0x0f081020u;
    } else if (b.style == 2) {
        b.size = 150000.0f * f;
        b.first = rand_next(seed) % 100 < 40 ? 0x5ff8f8f8u : 0x2f486078u;
        b.second = 0x0f000020u;
        b.life = ps2_rand_range(seed, 30, 45);
    } else {
        b.first = rgba_lerp_ps2(Ps2Float::from_host(rf(0.25f, 1.0f)), 0x7f000000u, 0x7f182030u);
        b.second = rgba_lerp_ps2(Ps2Float::from_host(rf(0.5f, 1.0f)), 0u, 0x5f5f5fu);
        const float speed = rf(0.0f, 1.0f) / 60.0f;
        const float e = angle();
        b.vx = host::cos_f32(a) * host::cos_f32(e) * speed;
        b.vy = host::sin_f32(a) * host::cos_f32(e) * speed;
        b.vz = host::sin_f32(e) * speed;
        b.size = rf(200000, 300000) * f;
        b.life = ps2_rand_range(seed, 240, 300);
    }
    if (upgrade != 0) {
        b.first = bomb_colour_swizzle(b.first, upgrade);
        b.second = bomb_colour_swizzle(b.second, upgrade);
    }
    return b;
}

TEST(MineBlast, TheBurstParticlesAgainstAPlainModel) {
    // Steps a particle of each style draws.
    const int kSteps[4] = {8, 7, 8, 12};
    std::array<int, 4> seen{};
    for (const uint8_t upgrade : {uint8_t{0}, uint8_t{1}, uint8_t{5}}) {
        const float f = 0.5f * static_cast<float>(upgrade) + 1.0f;
        for (uint32_t start = 1; start < 400; start += 7) {
            MineRig r;
            r.mine(1, 110.5f, 111.25f, 8.75f);
            r.moby(1).position.w = mnh::w(0.625f);
            r.ctx.seed = start * 2654435761u;
            uint32_t model_seed = r.ctx.seed;
            const uint32_t before = r.ctx.seed;
            const Type16Request q = mine_burst_request(r.ctx, 1, f, upgrade);
            const MtBurst b = mt_burst_model(model_seed, 110.5f, 111.25f, 8.75f, f, upgrade);
            const std::string at = "seed " + std::to_string(before) + " upgrade " + std::to_string(upgrade);
            EXPECT_EQ(r.ctx.seed, model_seed) << at;
            EXPECT_EQ(test::steps_between(before, r.ctx.seed), kSteps[b.style]) << at;
            ++seen[b.style];
            const auto fw = [&q](size_t i) { return std::bit_cast<float>(q.words[i]); };
            EXPECT_EQ(fw(0), b.x) << at;
            EXPECT_EQ(fw(1), b.y) << at;
            EXPECT_EQ(fw(2), b.z) << at;
            EXPECT_EQ(fw(4), b.vx) << at;
            EXPECT_EQ(fw(5), b.vy) << at;
            EXPECT_EQ(fw(6), b.vz) << at;
            EXPECT_EQ(fw(8), b.size) << at;
            EXPECT_EQ(q.words[9], b.first) << at;
            EXPECT_EQ(q.words[10], b.second) << at;
            EXPECT_EQ(static_cast<int32_t>(q.words[11]), b.life) << at;
            EXPECT_EQ(q.words[12], b.style) << "the kind word is the style";
            EXPECT_EQ(q.words[3], mnh::w(0.625f).bits) << "the mine's fourth lane carried along";
            for (const size_t unused : {size_t{7}, size_t{13}, size_t{14}, size_t{15}}) EXPECT_EQ(q.words[unused], 0u);
        }
    }
    for (size_t s = 0; s < 4; ++s) EXPECT_GT(seen[s], 0) << "style " << s << " drawn";
}

// The burst goes to the load-limited spawn in order, one request each, the
// mine's upgrade scaling them.
TEST(MineBlast, TheBurstReachesTheParticleSystem) {
    MineRig r;
    ParticleSystem particles;
    r.ctx.particles = &particles;
    r.creature.particles_succeed = true;
    qz::at(r.ctx.hero.equipment.aim.item_upgrade, 17) = 2;
    mt_flying_armed(r, 9.0f, 0.5f);
    r.tick(1);
    ASSERT_TRUE(r.gone(1));
    ASSERT_EQ(r.creature.type16.size(), 7u) << "15 x 0.5";
    ASSERT_FALSE(r.ctx.game.moby_events.empty());
    EXPECT_EQ(r.ctx.game.moby_events.back().sound, 3) << "the explosion's event, kind 3 with an upgrade";
    for (const Type16Request& q : r.creature.type16) {
        EXPECT_LE(q.words[12], 3u);
        const float size = std::bit_cast<float>(q.words[8]);
        EXPECT_GE(size, 50000.0f * 2.0f) << "f = 2 with upgrade 2";
        EXPECT_LE(size, 300000.0f * 2.0f);
    }
}

// ---- A chase and the blasts -------------------------------------------------------------
// An always-active mine chases a target 3 east until it is within 1.5 and
// goes off; at tick 60 an armed mine in flight 1.0 above the floor bursts
// 5 from the hero; at tick 90 one high in the air blasts; at tick 120 one
// told to expire leaves its light blast.

struct MtChaseRun {
    std::unique_ptr<MineRig> rig = std::make_unique<MineRig>();
};

MtChaseRun mt_chase_build() {
    MtChaseRun run;
    MineRig& r = *run.rig;
    r.animated(kMineClassId, 3);
    r.hero_at(125, 100, 8);
    r.mine(1, 110, 110, 8.4f, 1 | 2 | 4);
    r.moby(1).always_active = 1;
    r.target(2, 113, 110, 8.4f);
    r.ctx.game.flagged_mobys = {2};
    return run;
}

void mt_chase_tick(MtChaseRun& run, uint64_t t) {
    MineRig& r = *run.rig;
    if (t == 60) {
        r.mine(3, 130, 100, 9.0f, 1 | 2);
        r.set_i(3, mnf::kAimStopped, 1);
    }
    if (t == 90) {
        r.mine(4, 120, 120, 20.0f, 1 | 2);
        r.set_i(4, mnf::kAimStopped, 1);
    }
    if (t == 120) r.mine(5, 140, 140, 8.4f, 1 | 2 | 4, -1);
    r.tick(t);
}

void mt_chase_digest(Digest& d, const MtChaseRun& run) {
    const MineRig& r = *run.rig;
    for (uint64_t row = 1; row < r.ctx.table.size(); ++row) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(m.class_id, m.position, m.rotation, m.state, m.scene_state, m.flags, m.pvars);
        d.add(m.anim.phase, m.anim.step, m.anim.current_sequence, m.anim.target_sequence, m.anim.advance_flags);
    }
    d.add(r.ctx.seed, r.ctx.game.shake_requests.size(), r.ctx.game.moby_events.size(),
          r.ctx.game.blob_shadows.entries.size());
    for (const auto& [type, count] : r.ctx.game.particle_types.counts) d.add(type, count);
}

const test::GoldenDigests kMtChaseGoldens[] = {
    {"MineRun.AChaseAndTheBlasts", 150, 0x01604b44ff39f43a,
     {0x852d228c300268b6, 0x189c36f12377155c, 0xd24dc8eb24e619a0, 0xd24dc8eb24e619a0}},
};

TEST(MineRun, AChaseAndTheBlasts) {
    const auto first = test::run_headless(mt_chase_build, mt_chase_tick, mt_chase_digest, 150);
    const auto second = test::run_headless(mt_chase_build, mt_chase_tick, mt_chase_digest, 150);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kMtChaseGoldens, "MineRun.AChaseAndTheBlasts", first));
    MtChaseRun run = mt_chase_build();
    MineRig& r = *run.rig;
    uint64_t chase_end = 0;
    for (uint64_t t = 0; t < 150; ++t) {
        mt_chase_tick(run, t);
        if (chase_end == 0 && r.gone(1)) chase_end = t;
        if (t == 60) {
            EXPECT_TRUE(r.gone(3));
            EXPECT_EQ(mt_type_count(r, 16), 75u) << "15 x 5 burst particles";
        }
        if (t == 90) {
            EXPECT_TRUE(r.gone(4));
        }
        if (t == 120) {
            EXPECT_TRUE(r.gone(5));
        }
    }
    EXPECT_GT(chase_end, 5u);
    EXPECT_LT(chase_end, 60u) << "the chase closed to 1.5 and set the mine off";
}

// ---- Riding lifts -------------------------------------------------------------------------
// Two mines dropped onto two lifts (decks publishing their motion). Lift A
// drifts and turns until tick 90, then stops publishing: its mine falls
// off the settled state and lands on the still deck. Lift B stands still
// and is removed at tick 120: its mine goes off.

struct MtLifts {
    std::unique_ptr<MineRig> rig = std::make_unique<MineRig>();
};

constexpr uint64_t kMtLiftA = 4, kMtLiftB = 5;

MtLifts mt_lifts_build() {
    MtLifts run;
    MineRig& r = *run.rig;
    mt_support(r, kMtLiftA, 120, 120, 9.0f, true);
    mt_support(r, kMtLiftB, 130, 110, 9.0f, true, 93);
    for (const auto& [row, x, y] : {std::tuple{uint64_t{1}, 120.2f, 120.1f}, std::tuple{uint64_t{2}, 129.9f, 110.3f}}) {
        r.mine(row, x, y, 10.0f);
        r.set_i(row, mnf::kArmDelay, 120);
        r.set_i(row, mnf::kAimStopped, 1);
        mnh::set_pvar_vec(r.ctx.table, row, mnf::kVelocity, {0.0f, 0.0f, -0.02f, 0.0f});
    }
    return run;
}

void mt_lifts_tick(MtLifts& run, uint64_t t) {
    MineRig& r = *run.rig;
    if (t < 90) {
        const MtV3 shift{0.02f, 0.01f, t < 45 ? 0.005f : -0.005f}, turn{0, 0, 0.01f};
        MobyRecord& a = r.moby(kMtLiftA);
        r.place(kMtLiftA, mnh::f(a.position.x) + shift[0], mnh::f(a.position.y) + shift[1],
                mnh::f(a.position.z) + shift[2]);
        a.rotation.z = mnh::w(mnh::f(a.rotation.z) + turn[2]);
        r.follow(kMtLiftA);
        mt_support_moves(r, kMtLiftA, shift, turn);
    } else {
        MobyRecord& a = r.moby(kMtLiftA);
        a.flags = static_cast<uint16_t>(a.flags & ~0x20u);
    }
    if (t == 120) r.moby(kMtLiftB).state = moby_state::kRemovedStatic;
    r.tick(t);
}

void mt_lifts_digest(Digest& d, const MtLifts& run) {
    const MineRig& r = *run.rig;
    for (uint64_t row = 1; row <= 5; ++row) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(m.class_id, m.position, m.rotation, m.state, m.scene_state, m.flags, m.pvars);
    }
    d.add(r.ctx.seed, r.ctx.game.shake_requests.size(), r.ctx.game.moby_events.size());
}

const test::GoldenDigests kMtLiftGoldens[] = {
    {"MineRun.RidingLifts", 150, 0x125924817026a5aa,
     {0xb447b80040cb7b09, 0x644e4062a2465d97, 0x18b9cf4ec2fbef15, 0x6dc6603268269590}},
};

TEST(MineRun, RidingLifts) {
    const auto first = test::run_headless(mt_lifts_build, mt_lifts_tick, mt_lifts_digest, 150);
    const auto second = test::run_headless(mt_lifts_build, mt_lifts_tick, mt_lifts_digest, 150);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kMtLiftGoldens, "MineRun.RidingLifts", first));
    MtLifts run = mt_lifts_build();
    MineRig& r = *run.rig;
    for (uint64_t t = 0; t < 150; ++t) {
        mt_lifts_tick(run, t);
        const MobyRecord& m = r.moby(1);
        const MobyRecord& a = r.moby(kMtLiftA);
        const float dx = mnh::f(m.position.x) - mnh::f(a.position.x), dy = mnh::f(m.position.y) - mnh::f(a.position.y);
        const float above = mnh::f(m.position.z) - mnh::f(a.position.z);
        if (t >= 20 && t < 90) {
            ASSERT_EQ(r.iv(1, mnf::kSupport), 5) << t << ": riding lift A";
            ASSERT_NE(m.state & mine_state::kSettled, 0) << t;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 0.5f) << t << ": kept on the deck as it drifts and turns";
            EXPECT_GT(above, 0.25f) << t << ": rising and sinking with the deck";
            EXPECT_LT(above, 0.55f) << t;
        }
        if (t == 89) {
            EXPECT_GT(mnh::f(m.position.x), 121.5f) << "carried 1.5 east";
        }
        if (t == 90) {
            EXPECT_EQ(m.state, 1) << "the deck stopped publishing: it falls";
        }
        if (t >= 100) {
            EXPECT_EQ(r.iv(1, mnf::kSupport), 0) << t << ": back on the still deck, unlinked";
            EXPECT_NE(m.state & mine_state::kSettled, 0) << t;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 0.5f) << t;
        }
        if (t == 119) {
            EXPECT_FALSE(r.gone(2));
            EXPECT_EQ(r.iv(2, mnf::kSupport), 6) << "riding lift B";
        }
        if (t == 120) {
            EXPECT_TRUE(r.gone(2)) << "lift B went: its mine went off";
        }
    }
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
    {"MineRun.EightMinesThenANinth", 300, 0xb93e83837c2437d7,
     {0x627f911365813695, 0x334d8c3ff03773ba, 0xf94ff30344a5d8e3, 0xe83183d3122a8277, 0xd6a1ae2014382638,
      0x2f3752c9f75f6a35}},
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
