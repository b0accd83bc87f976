// The support gunship: the short and the grown block; the first run on its
// dock (removed without one or when destroyed before); the wait for the hero
// in his mode, in the trigger cuboid and in view of the dock; the call with
// its two hero overrides; the launch through the dock's states; the approach
// and the release of the hero; the leave rules; the shots (a target beside
// it stored but not fired at, at most 100 shots a sortie); the 29 leaving
// ticks of spin and fade; the home tick; the goal points, the flight modes
// and the target choice; the idle animation's draws; the kind-59 dispatch
// and a headless sortie with its dock.
#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace sgtf = gunship_field;
namespace sgth = creature_host;

constexpr uint64_t kSgtShip = 1, kSgtDock = 2, kSgtFoe = 3, kSgtWall = 4, kSgtFoe2 = 5;
constexpr uint16_t kSgtShipClass = 611, kSgtDockClass = 604, kSgtFoeClass = 777, kSgtWallClass = 778;
constexpr int32_t kSgtTrigger = 0;

void sgt_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(t, row, at, static_cast<uint32_t>(v)); }

struct SgtRig : test::UnitArena {
    SgtRig() : UnitArena(6) {
        GameState& g = game();
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(60, 60, 10)};
        record->shapes = shapes;
        g.shared_level_record = record;
        ctx.seed = 0x5eedu;
        hero_at(62, 60, 8);
        ctx.hero.item_snapshot = 1;
        ctx.hero.item_mode = 5;
        ctx.hero.item_target = 3;
        // His moby faces +y (forward row 1) with up +z (row 2).
        moby(ctx.hero_slot).matrix[5] = sgth::w(1.0f);
        moby(ctx.hero_slot).matrix[10] = sgth::w(1.0f);
        MobyRecord& d = moby(kSgtDock);
        d.class_id = kSgtDockClass;
        d.state = 1;
        d.pvars.assign(8, 0);
        place(kSgtDock, 50, 60, 8);
        MobyRecord& m = moby(kSgtShip);
        m.class_id = kSgtShipClass;
        m.state = 0;
        m.spawn_id = 21;
        m.pvars.assign(sgtf::kBlock, 0);
        m.position = sgth::point(0, 0, 0, 1);
        sgt_i32(ctx.table, kSgtShip, sgtf::kCuboid, kSgtTrigger);
        sgt_i32(ctx.table, kSgtShip, sgtf::kDock, static_cast<int32_t>(kSgtDock));
        sgt_i32(ctx.table, kSgtShip, sgtf::kVoice, -1);
    }
    void tick() {
        ++ctx.frame;
        gunship_update(ctx, kSgtShip);
    }
    uint8_t state() { return moby(kSgtShip).state; }
    int32_t i32(uint64_t at) { return sgth::pvar_i32(ctx.table, kSgtShip, at); }
    // A target at the point: a kind-5 class with a target block at 8 whose
    // first word is `life` and whose aim height is 0.5.
    void foe(uint64_t row, float x, float y, float z, float life = 1.0f) {
        MobyRecord& f = moby(row);
        f.class_id = kSgtFoeClass;
        f.state = 1;
        f.has_update = 1;
        f.spawn_mark = 255;
        f.always_active = 1;
        f.flags |= 0x20;
        f.pvars.assign(32, 0);
        place(row, x, y, z);
        MobySpawnTemplate tpl;
        tpl.kind_word = 5;
        level.level.classes->templates[kSgtFoeClass] = tpl;
        pvar_write_u32(ctx.table, row, 0, 8);
        sgth::set_pvar_f32(ctx.table, row, 8, life);
        sgth::set_pvar_f32(ctx.table, row, 24, 0.5f);
    }
    // The gunship in its escort state at the point, facing the heading.
    void escorting(float x, float y, float z, float heading) {
        tick();
        moby(kSgtShip).state = 5;
        moby(kSgtShip).position = sgth::point(x, y, z, 1);
        moby(kSgtShip).rotation = sgth::point(0, 0, heading);
        pvar_write_u32(ctx.table, kSgtShip, sgtf::kStay, 5400);
    }
    std::vector<uint64_t> shots() const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (!gone(s) && ctx.table[s].class_id == kGunshipShotClass) out.push_back(s);
        return out;
    }
};

TEST(SupportGunship, BlockLengths) {
    struct Case {
        size_t length;
        size_t after;
        bool runs;
    };
    for (const Case c : {Case{207, 207, false}, Case{208, 288, true}, Case{287, 288, true}, Case{300, 300, true}}) {
        SgtRig r;
        r.moby(kSgtShip).pvars.resize(c.length);
        r.tick();
        EXPECT_EQ(r.moby(kSgtShip).pvars.size(), c.after) << c.length;
        EXPECT_EQ(r.state() == 1, c.runs) << c.length;
    }
}

TEST(SupportGunship, TheFirstRunSitsOnTheDockOrRemovesIt) {
    SgtRig r;
    r.tick();
    const MobyRecord& m = r.moby(kSgtShip);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(sgth::f(m.position.x), 50.0f);
    EXPECT_EQ(sgth::f(m.position.z), 8.02f);
    EXPECT_EQ(m.spawn_mark, 0) << "the waiting gunship is not drawn";
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kSgtShip, sgtf::kHome), m.position);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSgtShip, 248), 0x40490fdbu) << "the facing tolerance is pi";
    EXPECT_EQ(sgth::pvar_f32(r.ctx.table, kSgtShip, sgtf::kEscortWord), 0.3f);
    EXPECT_EQ(sgth::pvar_f32(r.ctx.table, kSgtShip, sgtf::kTurnSpeed), 0.4f);

    struct Case {
        const char* name;
        int32_t dock;
        int8_t pending;  // -1: not in the map
        bool destroyed;
        bool removed;
    };
    for (const Case c : {Case{"no dock", -1, -1, false, true}, Case{"dock past the table", 999, -1, false, true},
                         Case{"pending with byte 0", int32_t(kSgtDock), 0, false, false},
                         Case{"pending with byte 1", int32_t(kSgtDock), 1, false, true},
                         Case{"destroyed on the level", int32_t(kSgtDock), -1, true, true}}) {
        SgtRig q;
        sgt_i32(q.ctx.table, kSgtShip, sgtf::kDock, c.dock);
        if (c.pending >= 0) q.game().pending_respawn_ids[21] = static_cast<uint8_t>(c.pending);
        if (c.destroyed) q.game().destroyed_ids.insert({static_cast<int32_t>(q.game().current_level), int16_t{21}});
        q.tick();
        EXPECT_EQ(q.gone(kSgtShip), c.removed) << c.name;
    }
}

TEST(SupportGunship, ItWaitsForTheHeroInHisModeInTheCuboidAndInView) {
    // Outside the cuboid: command 1, turning toward him, waiting.
    SgtRig r;
    r.tick();
    r.hero_at(90, 90, 8);
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.moby(kSgtDock).scene_state, 1);
    EXPECT_NE(sgth::f(r.moby(kSgtShip).rotation.z), 0.0f) << "it turns toward the hero";
    EXPECT_EQ(r.game().gunship_words[0], 0u);

    // Out of his item mode: nothing at all, not even the dock command.
    SgtRig off;
    off.tick();
    off.ctx.hero.item_mode = 4;
    off.moby(kSgtDock).scene_state = 9;
    off.tick();
    EXPECT_EQ(off.moby(kSgtDock).scene_state, 9);

    // In the cuboid with a wall between the dock and the hero: command 3 only.
    SgtRig blocked;
    blocked.tick();
    blocked.moby(kSgtWall).class_id = kSgtWallClass;
    blocked.moby(kSgtWall).state = 1;
    blocked.place(kSgtWall, 56, 60, 8.5f);
    blocked.solid(kSgtWall, 1.0f);
    for (int k = 0; k < 3; ++k) blocked.tick();
    EXPECT_EQ(blocked.state(), 1);
    EXPECT_EQ(blocked.moby(kSgtDock).scene_state, 3);

    // In view: the call, the hero held, the dock told to launch.
    SgtRig in;
    in.tick();
    in.tick();
    EXPECT_EQ(in.state(), 2);
    EXPECT_EQ(in.moby(kSgtDock).scene_state, 5);
    EXPECT_EQ(in.game().gunship_words[0], 1u);
    EXPECT_EQ(in.game().gunship_words[1], kSgtShip);
    const HeroSnapshot s = hero_snapshot(in.ctx);
    EXPECT_EQ(s.overrides[0].kind, 0);
    EXPECT_EQ(s.overrides[0].byte_arg, 0);
    EXPECT_EQ(s.overrides[0].word_arg, 31u);
    EXPECT_EQ(s.overrides[1].kind, 2);
    EXPECT_EQ(std::bit_cast<float>(s.overrides[1].word_arg), 6.0f);
    const std::array<float, 4> goal = sgth::pvar_vec(in.ctx.table, kSgtShip, sgtf::kGoal);
    EXPECT_FLOAT_EQ(goal[1], 61.0f) << "1 before the hero along his forward axis";
}

TEST(SupportGunship, WithoutADockThereIsNoCallAtAll) {
    SgtRig r;
    r.tick();
    sgt_i32(r.ctx.table, kSgtShip, sgtf::kDock, -1);
    r.tick();
    EXPECT_EQ(r.state(), 3) << "without a dock it takes off at once";
    EXPECT_EQ(r.moby(kSgtShip).spawn_mark, 255);
}

TEST(SupportGunship, TheLaunchWaitsForTheDocksFifthState) {
    SgtRig r;
    r.tick();
    r.tick();
    ASSERT_EQ(r.state(), 2);
    r.moby(kSgtDock).state = 4;
    r.tick();
    EXPECT_EQ(r.state(), 2);
    r.moby(kSgtDock).state = kGunshipDockLaunched;
    r.tick();
    EXPECT_EQ(r.state(), 3);
    EXPECT_EQ(r.moby(kSgtShip).spawn_mark, 255);
    // The engine loop starts with the approach.
    const size_t before = r.game().moby_events.size();
    r.tick();
    ASSERT_GT(r.game().moby_events.size(), before);
    EXPECT_EQ(r.game().moby_events.back().sound, 1);
}

TEST(SupportGunship, LeaveRules) {
    struct Case {
        const char* name;
        void (*set)(SgtRig&);
        bool leaves;
    };
    const Case cases[] = {
        {"stays", [](SgtRig&) {}, false},
        {"no item entry", [](SgtRig& r) { r.ctx.hero.item_target = -2; }, true},
        {"item mode 4", [](SgtRig& r) { r.ctx.hero.item_mode = 4; }, true},
        {"hero state kind 20", [](SgtRig& r) { r.ctx.hero.state_kind = 20; }, true},
        {"hero state kind 22", [](SgtRig& r) { r.ctx.hero.state_kind = 22; }, true},
        {"hero state kind 21", [](SgtRig& r) { r.ctx.hero.state_kind = 21; }, false},
        {"another body", [](SgtRig& r) { r.ctx.hero.active_body = 2; }, true},
        {"stay timer at 1", [](SgtRig& r) { pvar_write_u32(r.ctx.table, kSgtShip, sgtf::kStay, 1); }, true},
        {"stay timer at 2", [](SgtRig& r) { pvar_write_u32(r.ctx.table, kSgtShip, sgtf::kStay, 2); }, false},
        {"99 shots", [](SgtRig& r) { pvar_write_u32(r.ctx.table, kSgtShip, sgtf::kShots, 99); }, false},
        {"100 shots", [](SgtRig& r) { pvar_write_u32(r.ctx.table, kSgtShip, sgtf::kShots, 100); }, true},
    };
    for (const Case& c : cases) {
        SgtRig r;
        r.escorting(62, 58, 10, 0);
        c.set(r);
        r.tick();
        EXPECT_EQ(r.state() == 6, c.leaves) << c.name;
        if (c.leaves) {
            EXPECT_EQ(r.i32(sgtf::kVoice), -1) << c.name;
            EXPECT_EQ(r.moby(kSgtDock).scene_state, 5) << c.name;
            EXPECT_EQ(sgth::pvar_i16(r.ctx.table, kSgtShip, sgtf::kPause), 30) << c.name;
        }
    }
}

TEST(SupportGunship, TheEngineLoopWithASoundProvider) {
    // It starts once and is kept while its voice plays; a voice that ends is
    // started again; leaving releases it before the departure sound.
    SgtRig r;
    r.run.install(r.ctx);
    r.escorting(62, 58, 10, 0);
    const auto engine_starts = [&] {
        size_t n = 0;
        for (const MobyEvent& e : r.game().moby_events) n += e.slot == kSgtShip && e.sound == 1 ? 1 : 0;
        return n;
    };
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(engine_starts(), 1u);
    const int32_t voice = r.i32(sgtf::kVoice);
    ASSERT_GE(voice, 0);
    r.run.sound.voices.at(static_cast<size_t>(voice)) = {};
    r.tick();
    EXPECT_EQ(engine_starts(), 2u);
    r.ctx.hero.item_mode = 0;
    r.tick();
    EXPECT_EQ(r.i32(sgtf::kVoice), -1);
    EXPECT_EQ(r.run.sound.voices.at(static_cast<size_t>(voice)).sound, 2u) << "released, then taken by the departure";
}

TEST(SupportGunship, ATargetBesideItIsStoredButNotFiredAt) {
    SgtRig r;
    r.foe(kSgtFoe, 62, 66, 8);  // straight to the left of a gunship facing +x
    r.escorting(62, 60, 10, 0);
    r.tick();
    EXPECT_EQ(r.i32(sgtf::kTarget), int32_t(kSgtFoe) + 1);
    EXPECT_TRUE(r.shots().empty());
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSgtShip, sgtf::kShots), 0u);
}

TEST(SupportGunship, AShotAtATargetAheadAndAtMostOneHundredASortie) {
    SgtRig r;
    r.foe(kSgtFoe, 62, 68, 8);  // ahead along +y, where the escort goal lies too
    r.escorting(62, 60, 10, 1.5707964f);
    pvar_write_u32(r.ctx.table, kSgtShip, sgtf::kShots, 98);
    r.tick();
    ASSERT_EQ(r.shots().size(), 1u);
    const uint64_t s = r.shots().front();
    const MobyRecord& shot = r.moby(s);
    EXPECT_EQ(sgth::pvar_i32(r.ctx.table, s, gunship_shot_field::kOwner), int32_t(kSgtShip));
    EXPECT_EQ(sgth::pvar_i16(r.ctx.table, s, gunship_shot_field::kLife), 35);
    EXPECT_EQ(shot.alpha, 64);
    EXPECT_EQ(shot.spawn_mark, 127);
    EXPECT_GT(sgth::f(shot.position.y), 60.0f) << "0.3 toward the aim";
    EXPECT_GT(sgth::pvar_f32(r.ctx.table, s, gunship_shot_field::kAimPitch), 0.0f) << "aimed down: the elevation negated";
    EXPECT_EQ(sgth::pvar_i16(r.ctx.table, kSgtShip, sgtf::kCooldown), 8);
    int ticks = 0;
    while (r.state() == 5 && ticks < 40) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.state(), 6);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kSgtShip, sgtf::kShots), 100u);
    EXPECT_EQ(r.shots().size(), 2u) << "the 100th shot falls on the leaving tick";
    EXPECT_EQ(ticks, 9);
}

TEST(SupportGunship, TwentyNineLeavingTicksThenHome) {
    SgtRig r;
    r.escorting(62, 58, 10, 0);
    r.ctx.hero.item_mode = 0;
    r.tick();
    ASSERT_EQ(r.state(), 6);
    std::vector<uint8_t> alphas;
    while (r.state() == 6 && alphas.size() < 40) {
        r.tick();
        alphas.push_back(r.moby(kSgtShip).alpha);
    }
    ASSERT_EQ(alphas.size(), 30u) << "29 spinning ticks and the tick that ends it";
    EXPECT_EQ(alphas[28], 12);
    EXPECT_EQ(alphas[29], 128);
    EXPECT_EQ(r.state(), 7);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kSgtShip, sgtf::kHome), r.moby(kSgtShip).position);
    r.tick();
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.game().gunship_words[0], 0u);
    EXPECT_EQ(r.moby(kSgtDock).scene_state, 1);
    EXPECT_EQ(r.moby(kSgtShip).spawn_mark, 0);
}

TEST(SupportGunship, TheLeavingSmokeWords) {
    // Each leaving tick, after three jitters, five steps s0..s4 give the
    // smoke puff its colour (red (s0 - 16) % 64, green (s1 + 32) % 64, blue
    // s2 & 0x2f, alpha 255), its life (s4's 15-bit field % 21 + 20) and its
    // spin sign (s3's low bit, times 255 on the ticks whose new timer is odd).
    SgtRig r;
    ParticleSystem particles;
    r.ctx.particles = &particles;
    r.escorting(62, 58, 10, 0);
    r.ctx.hero.item_mode = 0;
    r.tick();
    ASSERT_EQ(r.state(), 6);
    for (int k = 0; k < 28; ++k) {
        const uint16_t now = static_cast<uint16_t>(pvar_read_u16(r.ctx.table, kSgtShip, sgtf::kPause) - 1);
        uint32_t seed = r.ctx.seed;
        for (int j = 0; j < 3; ++j) ps2_rand_float(seed, sgth::w(-0.3f), sgth::w(0.3f));
        std::array<uint32_t, 5> s{};
        for (uint32_t& v : s) v = rand_next(seed);
        const size_t before = r.run.particles.fills53.size();
        r.tick();
        ASSERT_EQ(r.run.particles.fills53.size(), before + 1) << k;
        const Type53Fill& fill = r.run.particles.fills53.back();
        const uint32_t colour = (s[0] - 16u) % 64u | ((s[1] + 32u) % 64u) << 8 | (s[2] & 0x2fu) << 16 | 0xffu << 24;
        EXPECT_EQ(fill.e, colour) << k;
        EXPECT_EQ(fill.d, formats::ps2_int_to_float(static_cast<int32_t>(rand_field15(s[4]) % 21u + 20u))) << k;
        EXPECT_EQ(fill.g, (now & 1u) == 0 ? (s[3] & 1u) : 255u * (s[3] & 1u)) << k;
    }
}

TEST(SupportGunship, GoalPointsFromTheHerosHeading) {
    SgtRig r;
    r.ctx.hero_found = false;
    r.ctx.hero.rotation.z = sgth::w(0.0f);
    r.hero_at(10, 20, 5);
    gunship_goal_above_hero(r.ctx, kSgtShip);
    std::array<float, 4> g = sgth::pvar_vec(r.ctx.table, kSgtShip, sgtf::kGoal);
    EXPECT_FLOAT_EQ(g[0], 10.0f);
    EXPECT_FLOAT_EQ(g[1], 21.1f);
    EXPECT_FLOAT_EQ(g[2], 7.0f) << "1 up and 1 more";
    gunship_goal_before_hero(r.ctx, kSgtShip);
    g = sgth::pvar_vec(r.ctx.table, kSgtShip, sgtf::kGoal);
    EXPECT_FLOAT_EQ(g[1], 21.0f);
    EXPECT_FLOAT_EQ(g[2], 5.0f);
}

TEST(SupportGunship, GoalPointsFromTheHerosMobyAxes) {
    // A hero moby turned 0.5 about z and tilted: the axes are rescaled to
    // 1.1 and 1, their w lanes added.
    SgtRig r;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    std::array<Ps2Float, 16>& mx = r.moby(r.ctx.hero_slot).matrix;
    mx[4] = sgth::w(-2 * s), mx[5] = sgth::w(2 * c), mx[6] = sgth::w(0), mx[7] = sgth::w(0.25f);
    mx[8] = sgth::w(0), mx[9] = sgth::w(0.6f), mx[10] = sgth::w(0.8f), mx[11] = sgth::w(0.5f);
    r.hero_at(10, 20, 5);
    gunship_goal_above_hero(r.ctx, kSgtShip);
    const std::array<float, 4> g = sgth::pvar_vec(r.ctx.table, kSgtShip, sgtf::kGoal);
    EXPECT_NEAR(g[0], 10 - 1.1f * s, 1e-5f);
    EXPECT_NEAR(g[1], 20 + 1.1f * c + 0.6f, 1e-5f);
    EXPECT_NEAR(g[2], 5 + 0.8f + 1, 1e-5f);
    EXPECT_FLOAT_EQ(g[3], 0.75f);
}

TEST(SupportGunship, BigHeadsScaleJointFiveFromTakeOff) {
    SgtRig r;
    r.escorting(62, 58, 10, 0);
    r.game().option_bytes[0] = 1;
    r.tick();
    // The record at 144: its flag byte at 145, its scale words from 176.
    EXPECT_NE(sgth::pvar_u8(r.ctx.table, kSgtShip, 145), 0);
    for (uint64_t at : {176, 180, 184}) EXPECT_EQ(sgth::pvar_f32(r.ctx.table, kSgtShip, at), 2.1f) << at;
    r.game().option_bytes[0] = 0;
    r.tick();
    EXPECT_EQ(sgth::pvar_u8(r.ctx.table, kSgtShip, 145), 0) << "switched off: removed";
}

TEST(SupportGunship, FlightModesAndTheEasedVelocity) {
    struct Case {
        float distance;
        uint8_t mode_in;
        uint8_t mode_out;
    };
    for (const Case c : {Case{1.3f, 0, 0}, Case{1.31f, 0, 2}, Case{1.0f, 7, 0}, Case{2.0f, 7, 2}, Case{0.5f, 2, 2}}) {
        SgtRig r;
        r.tick();
        r.moby(kSgtShip).state = 5;
        r.moby(kSgtShip).position = sgth::point(62 + c.distance, 60, 8, 1);
        r.moby(kSgtShip).scene_state = c.mode_in;
        gunship_fly_step(r.ctx, kSgtShip);
        EXPECT_EQ(r.moby(kSgtShip).scene_state, c.mode_out) << c.distance;
    }
    // Chase far from the hero: 0.13 of 4 % of the way, 0.9 of that upward.
    SgtRig r;
    r.tick();
    r.moby(kSgtShip).state = 5;
    r.moby(kSgtShip).scene_state = 2;
    r.moby(kSgtShip).position = sgth::point(72, 60, 12, 1);
    sgth::set_pvar_vec(r.ctx.table, kSgtShip, sgtf::kGoal, {82, 60, 22, 1});
    gunship_fly_step(r.ctx, kSgtShip);
    const std::array<float, 4> v = sgth::pvar_vec(r.ctx.table, kSgtShip, sgtf::kVelocity);
    // The move hands back the displacement made (in the query grid's steps).
    EXPECT_NEAR(v[0], 0.13f * 0.4f, 1e-5f);
    EXPECT_NEAR(v[2], 0.9f * 0.13f * 0.4f, 1e-5f);
    EXPECT_GT(sgth::f(r.moby(kSgtShip).position.x), 72.0f);
    EXPECT_GT(sgth::f(r.moby(kSgtShip).rotation.y), 0.0f) << "pitch follows the speed";
}

TEST(SupportGunship, ChasingItFacesItsTargetEvenAtSlotZeroAndEasesTheFourthLane) {
    // Chasing toward a goal due east: with no target it keeps facing east;
    // with the target word 1 (the moby in slot 0, well off to the side) it
    // turns toward that moby. The goal's fourth lane is eased like the others.
    for (const int32_t word : {0, 1}) {
        SgtRig r;
        r.tick();
        r.moby(kSgtShip).state = 5;
        r.moby(kSgtShip).scene_state = 2;
        r.moby(kSgtShip).position = sgth::point(72, 60, 12, 1);
        r.moby(0).position = sgth::point(72, 90, 12, 1);
        sgth::set_pvar_vec(r.ctx.table, kSgtShip, sgtf::kGoal, {82, 60, 12, 11});
        sgt_i32(r.ctx.table, kSgtShip, sgtf::kTarget, word);
        gunship_fly_step(r.ctx, kSgtShip);
        const float heading = sgth::f(r.moby(kSgtShip).rotation.z);
        if (word == 0)
            EXPECT_EQ(heading, 0.0f);
        else
            EXPECT_GT(heading, 0.0f) << "turning north toward slot 0";
        EXPECT_NEAR(sgth::pvar_vec(r.ctx.table, kSgtShip, sgtf::kVelocity)[3], 0.13f * 0.04f * 10.0f, 1e-6f);
    }
}

TEST(SupportGunship, ItAimsFourTenthsAboveTheTarget) {
    // The sight line from the muzzle (62, 60, 10) to the target at (70, 60,
    // 8) ends 0.4 above it, so at x 66 it passes z 9.2: a small blocker 0.1
    // above or below that line leaves it clear.
    for (const float blocker_z : {9.3f, 9.1f}) {
        SgtRig w;
        w.tick();
        w.foe(kSgtFoe, 70, 60, 8);
        w.moby(kSgtWall).class_id = kSgtWallClass;
        w.moby(kSgtWall).state = 1;
        w.moby(kSgtWall).has_update = 1;
        w.place(kSgtWall, 66, 60, blocker_z);
        w.solid(kSgtWall, 0.07f);
        EXPECT_TRUE(gunship_pick_target(w.ctx, kSgtShip, {62, 60, 10, 1}).found) << blocker_z;
        w.place(kSgtWall, 66, 60, 9.2f);
        w.follow(kSgtWall);
        EXPECT_FALSE(gunship_pick_target(w.ctx, kSgtShip, {62, 60, 10, 1}).found) << "on the line";
    }
}

TEST(SupportGunship, TargetChoice) {
    // The nearer and straighter target wins; one with no life is never taken.
    SgtRig r;
    r.tick();
    r.moby(kSgtShip).position = sgth::point(62, 60, 10, 1);
    r.foe(kSgtFoe, 70, 62, 8);
    r.foe(kSgtFoe2, 66, 60.3f, 8);
    const std::array<float, 4> muzzle{62, 60, 10, 1};
    EXPECT_EQ(gunship_pick_target(r.ctx, kSgtShip, muzzle), (GunshipTarget{true, kSgtFoe2}));
    sgth::set_pvar_f32(r.ctx.table, kSgtFoe2, 8, 0.0f);
    EXPECT_EQ(gunship_pick_target(r.ctx, kSgtShip, muzzle), (GunshipTarget{true, kSgtFoe}));
    // 20 or more away: none.
    r.place(kSgtFoe, 82.5f, 60, 8);
    EXPECT_FALSE(gunship_pick_target(r.ctx, kSgtShip, muzzle).found);
    // Alone behind it: chosen all the same.
    r.place(kSgtFoe, 55, 60.5f, 8);
    EXPECT_EQ(gunship_pick_target(r.ctx, kSgtShip, muzzle), (GunshipTarget{true, kSgtFoe}));
    // Nose up 1.4: a target close below is outside the pitch cone but near
    // enough; one 2 or more away is not.
    SgtRig n;
    n.tick();
    n.moby(kSgtShip).rotation = sgth::point(0, 1.4f, 0);
    n.foe(kSgtFoe, 63.2f, 60, 9);
    EXPECT_TRUE(gunship_pick_target(n.ctx, kSgtShip, muzzle).found);
    n.place(kSgtFoe, 64.6f, 60, 9);
    EXPECT_FALSE(gunship_pick_target(n.ctx, kSgtShip, muzzle).found);
    // Hidden behind a solid moby of no target class: refused.
    SgtRig w;
    w.tick();
    w.foe(kSgtFoe, 70, 60, 8.5f);
    w.moby(kSgtWall).class_id = kSgtWallClass;
    w.moby(kSgtWall).state = 1;
    w.moby(kSgtWall).has_update = 1;
    w.place(kSgtWall, 66, 60, 9.2f);
    w.solid(kSgtWall, 1.0f);
    EXPECT_FALSE(gunship_pick_target(w.ctx, kSgtShip, muzzle).found);
    // The same blocker of a target class lets it through.
    w.moby(kSgtWall).class_id = kSgtFoeClass;
    w.solid(kSgtWall, 1.0f);
    EXPECT_TRUE(gunship_pick_target(w.ctx, kSgtShip, muzzle).found);
}

TEST(SupportGunship, TheIdleAnimationTakesOneOrTwoDraws) {
    for (const uint8_t current : {uint8_t{0}, uint8_t{1}}) {
        SgtRig r;
        r.animated(kSgtShipClass, 4, 8);
        r.moby(kSgtShip).anim.target_sequence = current;
        const uint32_t before = r.ctx.seed;
        gunship_idle_anim(r.ctx, kSgtShip);
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), current == 1 ? 1 : 2);
        const float speed = sgth::f(r.moby(kSgtShip).anim.speed);
        EXPECT_GE(speed, 0.95f);
        EXPECT_LE(speed, 1.05f);
    }
}

TEST(SupportGunship, KindFiftyNineRunsTheGunship) {
    EXPECT_EQ(default_dispatch_table().kinds.at(59), &gunship_update);
}

// ---- Headless sortie ---------------------------------------------------------------------------

// A gunship and its dock over 900 ticks: the hero steps into the cuboid at
// tick 10, waits for the gunship, walks about from tick 300 with two targets
// near, and puts his item away at tick 600; the dock's sequences end each
// tick.
struct SgtSortie : SgtRig {
    SgtSortie() {
        hero_at(90, 90, 8);
        foe(kSgtFoe, 70, 66, 8);
        foe(kSgtFoe2, 74, 56, 8);
    }
    void step(uint64_t t) {
        ctx.frame = t;
        if (t == 10) hero_at(62, 60, 8);
        if (t > 300 && t < 600) {
            const float a = 0.01f * static_cast<float>(t - 300);
            hero_at(62 + 3 * std::cos(a), 60 + 3 * std::sin(a), 8);
        }
        if (t == 600) ctx.hero.item_mode = 0;
        moby(kSgtDock).anim.advance_flags |= 2;
        gunship_dock_update(ctx, kSgtDock);
        gunship_update(ctx, kSgtShip);
        for (uint64_t s : shots()) gunship_shot_update(ctx, s);
    }
};

const test::GoldenDigests kSupportGunshipGoldens[] = {
    {"SupportSortie", 900, 0xade8881d7af233ad,
     {0xe23bd68ddec67884, 0x70db5090085c4a08, 0xa6e88e3cce7eb276, 0xed1c0bc3dda04724, 0x50c77ce0b0d6ae3f,
      0xf5fe05e3a35f6326, 0x52baabdea2e7a67f, 0xe796b2ee32269ea1, 0xb5037721258dd3c7, 0xf433bbd8a161f2ca,
      0xc5fac5ac56e37594, 0x4a18e3a33bafba9d, 0x4a18e3a33bafba9d, 0x4a18e3a33bafba9d, 0x4a18e3a33bafba9d,
      0x4a18e3a33bafba9d}},
};

TEST(SupportGunshipHeadless, ASortieRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<SgtSortie>(); };
    auto tick = [](std::unique_ptr<SgtSortie>& v, uint64_t t) { v->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<SgtSortie>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.class_id, m.scene_state, m.alpha, m.spawn_mark);
        }
        d.add(v->ctx.seed, v->game().moby_events.size(), v->game().gunship_words[0], v->game().gunship_words[1]);
        for (const auto& [type, n] : v->game().particle_types.counts) d.add(type, n);
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kSupportGunshipGoldens, "SupportSortie", digests));

    SgtSortie v;
    std::vector<uint8_t> seen;
    uint64_t fired = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        v.step(t);
        if (seen.empty() || seen.back() != v.state()) seen.push_back(v.state());
        fired = std::max<uint64_t>(fired, pvar_read_u32(v.ctx.table, kSgtShip, sgtf::kShots));
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 1}));
    EXPECT_GT(fired, 0u) << "it fired at the targets";
}

}  // namespace
}  // namespace qz::game
