// The wave beast: its set-up, the targeting rules (range by the chase
// timer, reach from home, height), its decisions by distance and bearing,
// the wait's strike rule, the chase request, hits that stagger or kill, the
// trigger volume that is never entered, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

namespace wvp = wave_beast_pvar;
namespace wvt = creature_host;

constexpr uint64_t kWaveBeast = 4;

struct WaveBeastRig : test::ZidediCreatureField {
    uint64_t frame = 1;
    WaveBeastRig() : ZidediCreatureField(4) {
        wave_beast_animated();
        wave_beast(kWaveBeast, 110, 110);
        hero_at(140, 150);
    }
    void tick() {
        ctx.frame = frame++;
        ririz_wave_beast_update(ctx, kWaveBeast);
        if (!gone(kWaveBeast)) moby_anim_advance(ctx, kWaveBeast);
    }
    float f32(uint64_t at) { return wvt::pvar_f32(ctx.table, kWaveBeast, at); }
    int32_t i32(uint64_t at) { return wvt::pvar_i32(ctx.table, kWaveBeast, at); }
    uint8_t state() { return moby(kWaveBeast).state; }
};

TEST(WaveBeast, SetUpFillsItsRecordsAndGrowsTheBlock) {
    WaveBeastRig r;
    r.moby(kWaveBeast).pvars.resize(200);
    r.tick();
    EXPECT_EQ(r.moby(kWaveBeast).pvars.size(), wvp::kBlock);
    r.wave_beast(kWaveBeast, 110, 110);
    r.tick();
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.f32(wvp::kHealth), 2.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kWaveBeast, wvp::kWalk), 768u);
    EXPECT_EQ(r.f32(wvp::kWalk + 36), 0.11666667f) << "the walk speed";
    EXPECT_EQ(r.moby(kWaveBeast).pvars[wvp::kWalk + 56] & 0x08u, 0x08u);
    EXPECT_EQ(wvt::pvar_vec(r.ctx.table, kWaveBeast, wvp::kHome), (wvt::Vec4{110, 110, 8, 0}));
}

// The range is 26 while the chase timer runs, else 20; a found target
// farther than the range from home, or more than 3 above, counts as none.
TEST(WaveBeast, TargetingKeepsToItsRangeFromHomeAndItsHeight) {
    struct Case {
        const char* what;
        float x, y, z;
        bool chasing;
        uint32_t status_none;
    };
    const Case cases[] = {
        {"near", 115, 110, 8, false, 0},
        {"19 from home", 129, 110, 8, false, 0},
        {"22 from home, calm", 132, 110, 8, false, 1},
        {"22 from home, chasing", 132, 110, 8, true, 0},
        {"3.5 above", 115, 110, 11.5f, false, 1},
        {"3 above", 115, 110, 11.0f, false, 0},
    };
    for (const Case& c : cases) {
        WaveBeastRig r;
        r.tick();
        r.hero_at(c.x, c.y, c.z);
        if (c.chasing) pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kChase, 100);
        r.tick();
        EXPECT_EQ(r.f32(wvp::kRange), c.chasing ? 26.0f : 20.0f) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kWaveBeast, wvp::kTargetStatus) == 2, c.status_none == 1) << c.what;
    }
}

// State 1 strikes at 4.0 or nearer, winds up facing the target within 10
// degrees, stays otherwise; without a target it chases only while its timer
// runs.
TEST(WaveBeast, ItDecidesByTheTargetsDistanceAndBearing) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        bool chasing;
        uint8_t state;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"exactly 4 ahead", 114, 110, false, 5, 6},
        {"ahead", 118, 110, false, 2, 3},
        {"aside", 110, 118, false, 1, 0},
        {"none, calm", 140, 150, false, 1, 0},
        {"none, chasing", 140, 150, true, 11, 1},
    };
    for (const Case& c : cases) {
        WaveBeastRig r;
        r.tick();
        r.hero_at(c.hero_x, c.hero_y);
        if (c.chasing) pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kChase, 50);
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.what;
        EXPECT_EQ(r.moby(kWaveBeast).anim.target_sequence, c.sequence) << c.what;
    }
}

// Waiting, the beast strikes only nearer than 4.0; when the wait runs out
// it casts again.
TEST(WaveBeast, WaitingItStrikesNearerThanFourAndCastsWhenTheWaitEnds) {
    struct Case {
        float hero_x;
        int32_t wait;
        uint8_t state;
    };
    const Case cases[] = {{114, 10, 4}, {113.9f, 10, 5}, {118, 1, 3}};
    for (const Case& c : cases) {
        WaveBeastRig r;
        r.tick();
        r.hero_at(c.hero_x, 110);
        r.moby(kWaveBeast).state = 4;
        pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kWait, static_cast<uint32_t>(c.wait));
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.hero_x;
        if (c.state == 3) {
            EXPECT_EQ(r.f32(wvp::kWaveCountdown), 150.0f) << "a fresh wave";
        }
    }
}

TEST(WaveBeast, AChaseRequestArmsTheTimerForThreeToFourSeconds) {
    for (uint32_t seed : {1u, 77u, 0xBEEFu, 0x12345u}) {
        WaveBeastRig r;
        r.ctx.seed = seed;
        r.tick();
        pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kChaseRequest, 1);
        r.tick();
        const int32_t c = r.i32(wvp::kChase);
        EXPECT_GE(c, 179) << seed;
        EXPECT_LE(c, 239) << seed;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kWaveBeast, wvp::kChaseRequest), 0u);
        EXPECT_EQ(r.f32(wvp::kRange), 26.0f);
    }
}

// A marked hit of reaction class L and severity S: health 2 and a hit of 2
// or more kill whatever the reaction; a smaller one kills on reaction 1,
// staggers on 3 to 10 (the beast recovering or being removed), and leaves
// the state alone on the others.
TEST(WaveBeast, AHitStaggersKillsOrIsShrugged) {
    struct Case {
        float strength;
        uint8_t reaction_class, severity;
        uint8_t state;
    };
    const Case cases[] = {{0.5f, 0, 0, 16}, {0.5f, 2, 0, 15}, {2.0f, 2, 0, 16}, {0.5f, 1, 0, 1}};
    for (const Case& c : cases) {
        WaveBeastRig r;
        r.tick();
        HitTemplate h;
        h.hit_kind = 0x10000;
        h.strength = wvt::w(c.strength);
        h.direction_present = 1;
        h.direction = wvt::point(1, 0, 1, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        h.byte_a = c.reaction_class;
        h.byte_b = c.severity;
        damage_submit(r.ctx.table, r.game().damage_table, kWaveBeast, h);
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.strength << " " << int(c.reaction_class);
        EXPECT_EQ(r.f32(wvp::kHealth), 2.0f - c.strength) << c.strength;
        if (c.state == 16) {
            EXPECT_EQ(r.moby(kWaveBeast).flags & moby_flag::kCollected, 0);
        }
        if (c.state == 1) continue;
        for (int i = 0; i < 300 && !r.gone(kWaveBeast) && r.state() == c.state; ++i) r.tick();
        if (c.state == 16) {
            EXPECT_TRUE(r.gone(kWaveBeast)) << "the dead beast exploded";
        } else {
            EXPECT_TRUE(r.gone(kWaveBeast) || r.state() == 1) << "the staggered beast recovered";
        }
    }
}

// A trigger volume that names no cuboid is never entered; with a run path
// set the beast then ignores a target farther than 7.
TEST(WaveBeast, AMissingTriggerVolumeIsNeverEntered) {
    WaveBeastRig r;
    r.tick();
    pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kTrigger, 500);
    pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kRunPath, 2);
    r.hero_at(118, 110);
    r.tick();
    EXPECT_EQ(r.state(), 1) << "8 away: ignored";
    r.hero_at(116, 110);
    r.tick();
    EXPECT_EQ(r.state(), 2) << "6 away: winds up";
}

// With the hero in body 1 the strike before its frame 9 plays at an eighth
// of its speed, but only where the body check is on (state 5, not 12).
TEST(WaveBeast, TheStrikeSlowsForBodyOneWhereTheBodyCheckIsOn) {
    struct Case {
        uint8_t state;
        uint8_t body;
        float speed;
    };
    const Case cases[] = {{5, 1, 0.125f}, {5, 0, 1.0f}, {12, 1, 1.0f}};
    for (const Case& c : cases) {
        WaveBeastRig r;
        r.tick();
        r.hero_at(125, 110);
        r.moby(kWaveBeast).state = c.state;
        moby_play_anim(r.ctx, kWaveBeast, 6, 0, 0);
        r.ctx.hero.active_body = c.body;
        r.ctx.frame = r.frame++;
        ririz_wave_beast_update(r.ctx, kWaveBeast);
        EXPECT_EQ(r.moby(kWaveBeast).anim.speed.to_host(), c.speed) << int(c.state) << " " << int(c.body);
    }
}

// On level 10 the first hit from the curtain controller (class 794) raises
// story flag 17 and posts its message; elsewhere, from another class, or
// with the flag set, neither.
TEST(WaveBeast, OnLevelTenTheCurtainsFirstHitRaisesItsStoryFlag) {
    struct Case {
        const char* what;
        uint32_t level;
        uint16_t source_class;
        bool flag_before;
        bool posted;
    };
    const Case cases[] = {{"level 10, curtain", 10, 794, false, true},
                          {"level 9", 9, 794, false, false},
                          {"another class", 10, 795, false, false},
                          {"flag already set", 10, 794, true, false}};
    for (const Case& c : cases) {
        WaveBeastRig r;
        r.tick();
        r.game().current_level = c.level;
        r.place(6, 130, 130, 8);
        r.moby(6).class_id = c.source_class;
        if (c.flag_before) {
            r.game().story_flags.assign(32, 0);
            r.game().story_flags[17] = 1;
        }
        const uint32_t serial = r.game().timed_text.serial;
        HitTemplate h;
        h.source_kind = 1;
        h.source = 6;
        h.hit_kind = 0x10000;
        h.strength = wvt::w(0.5f);
        h.direction_present = 1;
        h.direction = wvt::point(1, 0, 1, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        h.byte_a = 1;
        damage_submit(r.ctx.table, r.game().damage_table, kWaveBeast, h);
        r.tick();
        EXPECT_EQ(r.game().timed_text.serial != serial, c.posted) << c.what;
        if (c.posted) {
            EXPECT_EQ(r.game().timed_text.text_id, 21462u) << c.what;
            EXPECT_EQ(r.game().story_flags.at(17), 1) << c.what;
        }
        EXPECT_EQ(r.f32(wvp::kHealth), 1.5f) << c.what;
    }
}

// The hero entering the trigger volume (cuboid 0) sends the beast to the end
// of its run path once: it walks there, turns to its target, clears the run
// path and decides again.
TEST(WaveBeast, TheTriggerVolumeSendsItOnceToItsRunPathsEnd) {
    WaveBeastRig r;
    r.wave_beast(kWaveBeast, 104, 110);
    r.tick();
    pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kTrigger, 0);
    pvar_write_u32(r.ctx.table, kWaveBeast, wvp::kRunPath, static_cast<uint32_t>(test::kBiterPatrolPath));
    r.hero_at(140, 140);
    bool ran = false;
    for (int i = 0; i < 600 && r.i32(wvp::kRunPath) != -1; ++i) {
        r.tick();
        if (r.state() == 14) ran = true;
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(r.i32(wvp::kRunPath), -1);
    EXPECT_EQ(r.state(), 1);
    const wvt::Vec4 p = wvt::vec(r.moby(kWaveBeast).position);
    EXPECT_LT(std::hypot(p[0] - 110.0f, p[1] - 110.0f), 0.25f) << "at the path's last point";
    r.tick();
    EXPECT_NE(r.state(), 14) << "not sent again";
}

TEST(WaveBeast, TheRowIsBuilt) {
    const auto routines = unit_routines();
    EXPECT_EQ(routines[546], &ririz_wave_beast_update);
    EXPECT_EQ(kUnitRows[546].name, "U238 1068");
}

// ---- The headless run ---------------------------------------------------------------

// A beast while the hero walks in from far away and stops in front of it,
// then comes close; at 350 a chase request while he steps out of its reach
// for a while, at 520 a killing hit; at 100 a staggering one. The wave's
// frame hook runs as the frame drains the list.
struct WaveBeastRun : test::ZidediCreatureField {
    WaveBeastRun() : ZidediCreatureField(4) {
        wave_beast_animated();
        wave_beast(kWaveBeast, 104, 110);
        ctx.seed = 0x1068u;
        hero_at(140, 150);
    }
    // A marked hit of 0.5 with reaction class 2: a stagger.
    void stagger() {
        HitTemplate h;
        h.hit_kind = 0x10000;
        h.strength = wvt::w(0.5f);
        h.direction_present = 1;
        h.direction = wvt::point(1, 0, 1, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        h.byte_a = 2;
        damage_submit(ctx.table, game().damage_table, kWaveBeast, h);
    }
    void run_tick(uint64_t t) {
        ctx.frame = t + 1;
        const float s = t < 200 ? static_cast<float>(t) / 200.0f : 1.0f;
        float x = 140 + (116 - 140) * s, y = 150 + (110 - 150) * s;
        if (t >= 280) x = 107;
        if (t >= 350 && t < 410) x = 133;
        hero_at(x, y);
        if (t == 350) pvar_write_u32(ctx.table, kWaveBeast, wvp::kChaseRequest, 1);
        if (t == 100 && !gone(kWaveBeast)) stagger();
        if (t == 520 && !gone(kWaveBeast)) hit(kWaveBeast, 2.0f, true);
        moby(ctx.hero_slot).damage_slot = 255;
        game().deferred.calls.clear();
        if (gone(kWaveBeast)) return;
        ririz_wave_beast_update(ctx, kWaveBeast);
        if (!gone(kWaveBeast)) moby_anim_advance(ctx, kWaveBeast);
        for (const DeferredCall& c : game().deferred.calls)
            if (c.kind == deferred_kind::kFrameHook) wave_phase_hook(ctx, c.argument);
    }
};

void wave_beast_run_digest(Digest& d, const std::unique_ptr<WaveBeastRun>& f) {
    const MobyRecord& m = f->ctx.table[kWaveBeast];
    d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scene_state, m.damage_slot,
          m.scale);
    d.add(f->ctx.seed, f->game().console_globals.size());
    for (const DeferredCall& c : f->game().deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const DamageRecord& r : f->game().damage_table.records) d.add(r.target, r.hit_kind, r.source);
}

const test::GoldenDigests kWaveBeastGoldens[] = {
    {"WaveBeastCastsStrikesChasesAndDies", 600, 0xe52a39d6fce5593e,
     {0x57426cfb6164a28a, 0x43d780af1775cea1, 0x1b59a590888825ce, 0xbffcbfc8e02761ed, 0xabf71bcc70bd4f87,
      0x3b5ece4f9547d8c7, 0x35270475c93e7dce, 0x363160ab1f824e00, 0x86279834f7996484, 0xb0a4049b8851dacd,
      0xb0a4049b8851dacd}},
};

auto wave_beast_run_build = [] { return std::make_unique<WaveBeastRun>(); };
auto wave_beast_run_tick = [](std::unique_ptr<WaveBeastRun>& f, uint64_t t) { f->run_tick(t); };

TEST(WaveBeastHeadless, ABeastRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(wave_beast_run_build, wave_beast_run_tick, wave_beast_run_digest, 600);
    EXPECT_TRUE(test::same_digests(
        digests, test::run_headless(wave_beast_run_build, wave_beast_run_tick, wave_beast_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kWaveBeastGoldens, "WaveBeastCastsStrikesChasesAndDies", digests));
}

TEST(WaveBeastHeadless, TheBeastCastsStrikesChasesAndDies) {
    WaveBeastRun f;
    std::array<uint32_t, 20> seen{};
    int waving = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        f.run_tick(t);
        if (!f.gone(kWaveBeast) && f.moby(kWaveBeast).state < seen.size()) ++seen[f.moby(kWaveBeast).state];
        if (!f.game().deferred.calls.empty()) ++waving;
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {1, 2, 3, 4, 5, 6, 11, 12, 15, 16}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_TRUE(f.gone(kWaveBeast)) << "seen " << got;
    EXPECT_GT(waving, 100) << "a wave ran; seen " << got;
}

}  // namespace
}  // namespace qz::game
