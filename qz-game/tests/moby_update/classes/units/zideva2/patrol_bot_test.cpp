// The level-18 patrol bot: three hits of 1.0 (the third destroys), a bot
// shot counting as no hit, the kill count of level 18 and its story flag,
// the group alert (short blocks skipped), no search while the hero rides a
// board, the explosion's sparks by the view's distance, the patrol leg's
// toggle of the path point, riding a carrier, the move toward a point; a
// headless run of a group patrolling and attacking and a bot set free from
// its carrier, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_rotation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vpb = vuduza_patrol_bot_pvar;
namespace vpbt = creature_host;

// Slots in the arena's moby table. kVpbOther plays whatever second moby a test needs: the source
// of a hit, a group member with a short block, or the carrier. The rider has its own slot because
// the headless run needs it beside the three bots.
constexpr uint64_t kVpbBotA = 2, kVpbBotB = 3, kVpbBotC = 4, kVpbOther = 5, kVpbRider = 6;
// Rows of the bot and of its shot in the unit_routines() table. The headless tick calls through
// these numbers without checking the class behind them, so a row moved in that table has to be
// moved here as well.
constexpr uint16_t kVpbUnitRow = 250, kVpbShotUnitRow = 251;
// The rig's constructor appends this path to the path table, so the number depends on how many
// paths the table already holds at that moment.
constexpr int32_t kVpbPath = 2;  // (100, 100, 10), (120, 100, 10), (120, 120, 10), (100, 120, 10)

// The common stage of the tests: level 18, one square path, templates for what the bot's code may
// spawn, and the hero out of sight. Tests place bots with bot(), queue hits with hit_from() or
// push_hit(), then call the bot's update themselves; nothing runs on its own.
struct VpbRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    VpbRig() : UnitArena(6) {
        ctx.particles = particles.get();
        // The kill count is tied to this level. The test of the count overrides it with 17 to see
        // the word left alone.
        game().current_level = 18;
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        // The bot is not the only class that needs a template: its attack creates shots and its
        // explosion creates shells during the tests.
        for (uint16_t c : {kVuduzaPatrolBotClass, kTrooperShotClass, kBlastShellClass})
            level.level.classes->templates[c] = plain;
        animated(kVuduzaPatrolBotClass, 8, 36);
        const auto p = [](float x, float y) { return vpbt::point(x, y, 10, 1); };
        game().path_table.push_back({p(100, 100), p(120, 100), p(120, 120), p(100, 120)});
        // From (120, 100) this is about 128 units away, far beyond the sight range of 20, so a bot
        // has no target until a test moves the hero nearer.
        hero_at(200, 200, 10);
    }
    // A bot at the point in the state, with its block: sight 20, no region.
    void bot(uint64_t row, float x, float y, uint8_t state, int32_t path = -1) {
        // The block is zeroed and only the path, sight range and region are filled in. The rest,
        // such as the health of 3.0 and the kill mark of 1, is set by the bot's first update, so a
        // test that wants other values must write them after this call.
        MobyRecord& m = moby(row);
        m.class_id = kVuduzaPatrolBotClass;
        m.state = 0;
        // Every call resets the group, so tests of a group must assign the group number after
        // placing their bots.
        m.group = 255;
        m.pvars.assign(vpb::kBlock, 0);
        place(row, x, y, 10);
        solid(row, 0.5f);
        pvar_write_u32(ctx.table, row, vpb::kPath, static_cast<uint32_t>(path));
        vpbt::set_pvar_f32(ctx.table, row, vpb::kSightRange, 20.0f);
        pvar_write_u32(ctx.table, row, vpb::kRegion, static_cast<uint32_t>(-1));
        // With state 0 the first update is left to the caller, who can still write fields the
        // start depends on, such as kStartsCarried. With another state the start runs here and its
        // choice of state is then overwritten.
        if (state != 0) {
            vuduza_patrol_bot_update(ctx, row);  // the start
            m.state = state;
        }
    }
    float f(uint64_t row, uint64_t at) { return vpbt::pvar_f32(ctx.table, row, at); }
    uint32_t u(uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
    // A hit on the bot from the moby (its class) or from no moby.
    void hit_from(uint64_t row, float strength, std::optional<uint64_t> source) {
        HitTemplate h;
        // Kind 1 goes with a source slot and kind 0 with none; slot 0 is just a filler in the
        // second case.
        h.source_kind = source ? 1 : 0;
        h.source = source.value_or(0);
        h.hit_kind = 0x10000;
        h.strength = vpbt::w(strength);
        // Submitting only files the hit. The bot's next update evaluates it, which is why the
        // tests call the update before they read health or state.
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // A push of the hero's weapons (level 2, light: the flinch reaction).
    void push_hit(uint64_t row, float strength) {
        HitTemplate h;
        h.hit_kind = 0x10000;
        h.strength = vpbt::w(strength);
        h.direction_present = 1;
        // The w component carries a marker as raw bits and not a length, hence the detour through
        // from_bits. The push itself is the small x and z part.
        h.direction = vpbt::point(0.1f, 0, 0.05f, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        h.byte_a = 2;
        h.byte_b = 0;
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // Places the second moby in state 1, which is below 128 and so counts as alive.
    void other(uint16_t class_id, float x, float y) {
        MobyRecord& m = moby(kVpbOther);
        m.class_id = class_id;
        m.state = 1;
        place(kVpbOther, x, y, 10);
    }
    uint64_t type_count(uint32_t type) {
        const auto& c = game().particle_types.counts;
        const auto it = c.find(type);
        return it == c.end() ? 0 : it->second;
    }
    uint64_t live_class(uint16_t c) {
        // States from 128 up mean the moby is gone though its record is still in the table, so
        // counting by class alone would give too many.
        uint64_t n = 0;
        for (const MobyRecord& m : ctx.table.records)
            if (m.class_id == c && m.state < 128) ++n;
        return n;
    }
    // Ticks of the bot with its animation stepped, until it is gone.
    void run_bot(uint64_t row, int ticks) {
        // The animation advances before the update, as in the headless tick, so steps tied to an
        // animation frame see the frame of this tick. The gone check keeps the update from running
        // on a bot that exploded earlier in the loop.
        for (int k = 0; k < ticks && !gone(row); ++k) {
            moby_anim_advance(ctx, row);
            vuduza_patrol_bot_update(ctx, row);
        }
    }
};

// ---- Hits -------------------------------------------------------------------------------------

TEST(VuduzaPatrolBot, ThreeHitsOfOneFlinchItTwiceAndTheThirdDestroysIt) {
    VpbRig r;
    r.bot(kVpbBotA, 120, 100, 2);
    EXPECT_EQ(r.f(kVpbBotA, vpb::kHealth), 3.0f);
    // Health goes 3, 2, 1, 0. The first two hits leave some and end in the flinch; the third
    // leaves none and ends in dying, with a flash of 240 in place of 120.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        r.push_hit(kVpbBotA, 1.0f);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        EXPECT_FLOAT_EQ(r.f(kVpbBotA, vpb::kHealth), 3.0f - static_cast<float>(k));
        EXPECT_NE(r.u(kVpbBotA, vpb::kAlert), 0u) << "a reacted hit alerts it";
        if (k < 3) {
            EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kFlinch);
            EXPECT_EQ(vpbt::pvar_u8(r.ctx.table, kVpbBotA, vpb::kFlashValue), 120);
            r.run_bot(kVpbBotA, 40);  // past the hit cooldown and the flinch
            EXPECT_NE(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kFlinch);
        }
    }
    EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kDying);
    EXPECT_EQ(vpbt::pvar_u8(r.ctx.table, kVpbBotA, vpb::kFlashValue), 240);
    // A hit while dying is evaluated but takes nothing more.
    r.hit_from(kVpbBotA, 1.0f, std::nullopt);
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    EXPECT_FLOAT_EQ(r.f(kVpbBotA, vpb::kHealth), 0.0f);
    // Knocked away, it explodes in the end.
    const uint64_t events = r.game().moby_events.size();
    // 600 is just an upper limit, since run_bot stops once the bot is gone. The event count taken
    // before shows that it left with an explosion and did not simply vanish.
    r.run_bot(kVpbBotA, 600);
    EXPECT_TRUE(r.gone(kVpbBotA));
    EXPECT_GT(r.game().moby_events.size(), events);
}

TEST(VuduzaPatrolBot, ABotShotIsNoHitAndOnlyHitsOfItsKindsCount) {
    struct Case {
        const char* what;
        uint16_t source_class;
        int32_t kind;
        bool taken;
        // The mark is 1 after the start. A hit that is taken from a moby of a class other than 71
        // clears it, and the bot's later destruction is then not counted. A refused hit leaves it
        // at 1.
        uint32_t counts;  // the kill mark after
    };
    const Case cases[] = {
        {"a bot shot", kTrooperShotClass, 0x10000, false, 1},
        {"another moby", 500, 0x10000, true, 0},
        {"the hero's weapon (class 71)", 71, 0x10000, true, 1},
        {"a kind it ignores", 500, 0x4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VpbRig r;
        r.bot(kVpbBotA, 120, 100, 2);
        r.other(c.source_class, 125, 100);
        HitTemplate h;
        h.source_kind = 1;
        h.source = kVpbOther;
        h.hit_kind = c.kind;
        h.strength = vpbt::w(1.0f);
        damage_submit(r.ctx.table, r.game().damage_table, kVpbBotA, h);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        EXPECT_FLOAT_EQ(r.f(kVpbBotA, vpb::kHealth), c.taken ? 2.0f : 3.0f);
        EXPECT_EQ(r.u(kVpbBotA, vpb::kAlert) != 0, c.taken);
        EXPECT_EQ(r.u(kVpbBotA, vpb::kCountsKill), c.counts) << "a counted hit of a moby not of class 71";
        // The slot is back at 255 in all four cases, so a refused hit is used up as well and does
        // not wait to be evaluated again.
        EXPECT_EQ(r.moby(kVpbBotA).damage_slot, 255);
    }
}

TEST(VuduzaPatrolBot, ADestroyedBotCountsOnLevel18AndTheTenthRaisesFlag29) {
    struct Case {
        const char* what;
        uint32_t level;
        std::optional<uint32_t> kills;  // the word before
        bool counts, flag_set;
        uint32_t after;  // 0: the word absent after
        bool flag_after;
    };
    // The flag depends on the count after adding: 9 + 1 = 10 raises it, 8 + 1 = 9 does not. A word
    // that is absent counts as zero, so the first kill gives 1. On level 17 or with the mark
    // cleared the word stays at 9.
    const Case cases[] = {
        {"the first", 18, std::nullopt, true, false, 1, false},
        {"the tenth", 18, 9, true, false, 10, true},
        {"the ninth", 18, 8, true, false, 9, false},
        {"the tenth, the flag already up", 18, 9, true, true, 10, true},
        {"another level", 17, 9, true, false, 9, false},
        {"once hurt by a moby", 18, 9, false, false, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VpbRig r;
        r.game().current_level = c.level;
        if (c.kills) r.game().console_globals[kVuduzaBotKillsWord] = *c.kills;
        if (c.flag_set) {
            // The list must reach past index 29 before the flag can be written, so it is sized
            // first.
            r.game().story_flags.assign(32, 0);
            r.game().story_flags[29] = 1;
        }
        r.bot(kVpbBotA, 120, 100, 2);
        // Clears the mark directly instead of staging a hit by another moby. It has to come after
        // bot(), whose start update sets the mark to 1.
        if (!c.counts) pvar_write_u32(r.ctx.table, kVpbBotA, vpb::kCountsKill, 0);
        // 5.0 against a health of 3.0 destroys the bot in one hit, with no cooldown to wait out.
        r.hit_from(kVpbBotA, 5.0f, std::nullopt);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kDying);
        EXPECT_EQ(ps2_global_read(r.game().console_globals, kVuduzaBotKillsWord), c.after);
        const auto& flags = r.game().story_flags;
        // The size is tested first because the list may still be too short to hold flag 29 when
        // nothing has raised it.
        EXPECT_EQ(flags.size() > 29 && flags[29] != 0, c.flag_after);
    }
}

TEST(VuduzaPatrolBot, AHitAlertsEveryLiveMemberOfTheGroupWithItsOwnTime) {
    VpbRig r;
    r.bot(kVpbBotA, 110, 100, 2);
    r.bot(kVpbBotB, 112, 100, 2);
    r.bot(kVpbBotC, 114, 100, 2);
    r.moby(kVpbOther).class_id = kVuduzaPatrolBotClass;
    r.moby(kVpbOther).state = 2;
    // The block must be shorter than the alert field needs. The last check compares all 100 bytes
    // with zero, so a stray write inside the block would show too.
    r.moby(kVpbOther).pvars.assign(100, 0);  // too short: skipped
    r.moby(kVpbBotC).state = 128;            // not alive: skipped
    // Membership is kept in two places, the group's member list and the group number in each moby;
    // both are set so that the hit bot can find the others.
    r.group(1, {kVpbBotA, kVpbBotB, kVpbBotC, kVpbOther});
    for (uint64_t b : {kVpbBotA, kVpbBotB, kVpbBotC, kVpbOther}) r.moby(b).group = 1;
    r.hit_from(kVpbBotA, 1.0f, std::nullopt);
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    // Times are drawn from 300 to 360. Only the first bot was updated, so a draw of 300 reads 299
    // there, while the second bot's must still read at least 300.
    const uint32_t a = r.u(kVpbBotA, vpb::kAlert), b = r.u(kVpbBotB, vpb::kAlert);
    // The hit bot's time counted down once this tick; its member's stands.
    EXPECT_GE(a, 299u);
    EXPECT_LE(a, 360u);
    EXPECT_GE(b, 300u);
    EXPECT_LE(b, 360u);
    EXPECT_EQ(r.u(kVpbBotC, vpb::kAlert), 0u);
    EXPECT_EQ(r.moby(kVpbOther).pvars, std::vector<uint8_t>(100, 0));
}

// ---- Target and attack ------------------------------------------------------------------------

TEST(VuduzaPatrolBot, WhileTheHeroRidesABoardNoSearchRunsAndNoAttackStarts) {
    for (const bool board : {false, true}) {
        SCOPED_TRACE(board);
        VpbRig r;
        r.bot(kVpbBotA, 120, 100, 2);
        r.hero_at(125, 100, 10);
        // State kind 22 is the hero on a board. He stands 5 units away, well inside the sight
        // range of 20, so distance cannot be what keeps the bot from attacking.
        if (board) r.ctx.hero.state_kind = 22;
        bool attacked = false;
        // If each tick drew 1 in 20, the odds of no attack in 400 ticks would be 0.95 to the
        // 400th, about one in a billion. The flag latches because the aim state is soon left
        // again.
        for (int k = 0; k < 400; ++k) {
            moby_anim_advance(r.ctx, kVpbBotA);
            vuduza_patrol_bot_update(r.ctx, kVpbBotA);
            attacked = attacked || r.moby(kVpbBotA).state == vuduza_patrol_bot_state::kAim;
        }
        // The target kind reads 2 when the search was skipped and 0 when it found the hero.
        EXPECT_EQ(r.u(kVpbBotA, vpb::kTargetKind), board ? 2u : 0u);
        EXPECT_EQ(attacked, !board) << "without a path: a 1-in-20 draw a tick";
    }
}

TEST(VuduzaPatrolBot, AnAttackIsThreeLoopsOfTheFireAnimationWithThreeShotsEach) {
    VpbRig r;
    r.bot(kVpbBotA, 120, 100, 2);
    r.hero_at(126, 100, 10);
    int ticks = 0;
    // The tick limit turns a bot that never fires into a failed assertion instead of an endless
    // loop. The same counter runs on through the second loop, whose limit of 2000 covers both.
    while (r.moby(kVpbBotA).state != vuduza_patrol_bot_state::kFire && ticks < 1000) {
        moby_anim_advance(r.ctx, kVpbBotA);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        ++ticks;
    }
    ASSERT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kFire);
    std::vector<uint64_t> shots;
    while (r.moby(kVpbBotA).state == vuduza_patrol_bot_state::kFire && ticks < 2000) {
        // Comparing the live slots before and after the update finds the new shot; a result at or
        // past the table's size means none was made. This records one shot a tick at most, which
        // is enough as the shots lie 15 frames apart.
        const std::vector<bool> before = r.live();
        moby_anim_advance(r.ctx, kVpbBotA);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        const uint64_t s = r.made_since(before);
        if (s < r.ctx.table.size()) shots.push_back(s);
        ++ticks;
    }
    EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kIdle);
    // Shots on frames 2, 17 and 32 of each loop, a loop counted on frame 10:
    // the third count, on the third loop's frame 10, ends the attack after
    // that loop's first shot.
    ASSERT_EQ(shots.size(), 7u);
    // No shot routine runs in this test, so the velocity read here is still the one given at
    // creation.
    for (uint64_t s : shots) {
        EXPECT_EQ(r.moby(s).class_id, kTrooperShotClass);
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, s, trooper_shot_pvar::kVelocity);
        EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host()), 1.0f / 3.0f, 1e-5f);
        // Of a speed of 1/3, more than 0.3 must lie along x. That lets a shot stray up to about 26
        // degrees from the line to the hero.
        EXPECT_GT(v.x.to_host(), 0.3f) << "toward the hero";
    }
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kWait), 60) << "the cool-down";
    // The burst count must be back at zero, or the next attack would end too early.
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kBursts), 0);
}

TEST(VuduzaPatrolBot, TheLegTogglesThePathPointBetweenTheFirstTwo) {
    struct Case {
        uint16_t point, next;
    };
    // An even point leads to 1 and an odd one to 0. Points 2 and 3 are thus never chosen as the
    // next one, although the path has four.
    const Case cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        VpbRig r;
        r.bot(kVpbBotA, 110, 110, 2, kVpbPath);
        pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kPathPoint, c.point);
        // With 1 left the timer runs out in this single update, which then picks the next point
        // and loads 180 for the new leg.
        pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kPatrolTimer, 1);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kPatrol);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kPathPoint), c.next);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kPatrolTimer), 180);
    }
    // Without a path the timer runs out and nothing else happens.
    VpbRig r;
    r.bot(kVpbBotA, 110, 110, 2);
    pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kPatrolTimer, 1);
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kIdle);
}

TEST(VuduzaPatrolBot, SetFreeItDriftsAheadForItsWaitThenFliesHome) {
    VpbRig r;
    r.bot(kVpbBotA, 100, 100, 2);  // home (100, 100, 10)
    r.moby(kVpbBotA).state = vuduza_patrol_bot_state::kReturn;
    // Home was fixed by the start update at (100, 100), so moving the centre and the position
    // together now puts the bot 4 units away from it.
    pvar_write_vec4(r.ctx.table, kVpbBotA, vpb::kCentre, vpbt::point(104, 100, 10, 1));
    r.moby(kVpbBotA).position = vpbt::point(104, 100, 10, 1);
    pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kWait, 11);
    // Facing +x (rows of the identity): the point ahead lies 1.0 along x.
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kWait), 10);
    EXPECT_GT(r.f(kVpbBotA, vpb::kCentre), 104.0f) << "ahead, away from home";
    // The first update took the wait from 11 to 10 and these ten take it to 0. The drift is over,
    // so the centre read next is a fair mark for the flight back.
    for (int k = 0; k < 10; ++k) vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kWait), 0);
    const float far = r.f(kVpbBotA, vpb::kCentre);
    int ticks = 0;
    while (r.moby(kVpbBotA).state == vuduza_patrol_bot_state::kReturn && ticks < 600) {
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        ++ticks;
    }
    EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kIdle);
    EXPECT_LT(r.f(kVpbBotA, vpb::kCentre), far);
    // The return ends within 1.0 of home; the extra 0.1 is slack for the test.
    EXPECT_LT(std::abs(r.f(kVpbBotA, vpb::kCentre) - 100.0f), 1.1f) << "home within a unit";
}

TEST(VuduzaPatrolBot, NearTheLegsEndAndSlowItSettlesIntoItsIdleAnimation) {
    struct Case {
        float gap, speed;
        uint8_t sequence;
    };
    // The cases bracket both limits. Gap 0.45 at speed 0.01 passes both and changes to sequence 0;
    // a gap of 0.55 or a speed of 0.04 fails one of them and the animation stays.
    const Case cases[] = {{0.45f, 0.01f, 0}, {0.55f, 0.01f, 1}, {0.45f, 0.04f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        VpbRig r;
        r.bot(kVpbBotA, 110, 100, 2, kVpbPath);
        pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kPathPoint, 1);  // (120, 100)
        // Enough time left that the leg cannot end in this update and swap the point under test.
        pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kPatrolTimer, 100);
        pvar_write_vec4(r.ctx.table, kVpbBotA, vpb::kCentre, vpbt::point(120 - c.gap, 100, 10, 1));
        vpbt::set_pvar_f32(r.ctx.table, kVpbBotA, vpb::kMoveSpeed, c.speed);
        r.moby(kVpbBotA).state = vuduza_patrol_bot_state::kPatrol;
        // Sequence 1 is playing beforehand, so a result of 1 means that nothing was changed and 0
        // that the bot settled.
        moby_play_anim(r.ctx, kVpbBotA, 1, 0, 0);
        vuduza_patrol_bot_update(r.ctx, kVpbBotA);
        EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kPatrol);
        EXPECT_EQ(r.moby(kVpbBotA).anim.target_sequence, c.sequence);
    }
}

TEST(VuduzaPatrolBot, RepositioningNearItsPointAndSlowItWindsUpOverThirtyFrames) {
    VpbRig r;
    r.bot(kVpbBotA, 110, 100, 2, kVpbPath);
    pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kPathPoint, 1);  // (120, 100)
    pvar_write_u16(r.ctx.table, kVpbBotA, vpb::kWait, 50);
    // 0.45 short of the point at (120, 100), and the speed below is 0.01: the same near and slow
    // pair that settles a patrolling bot.
    pvar_write_vec4(r.ctx.table, kVpbBotA, vpb::kCentre, vpbt::point(119.55f, 100, 10, 1));
    vpbt::set_pvar_f32(r.ctx.table, kVpbBotA, vpb::kMoveSpeed, 0.01f);
    r.moby(kVpbBotA).state = vuduza_patrol_bot_state::kReposition;
    moby_play_anim(r.ctx, kVpbBotA, 1, 0, 0);
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    EXPECT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kReposition);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kVpbBotA, vpb::kWait), 49);
    // The same as the wind-up played with a blend of 30 frames.
    VpbRig m;
    m.bot(kVpbBotA, 110, 100, 2);
    moby_play_anim(m.ctx, kVpbBotA, 1, 0, 0);
    moby_play_anim(m.ctx, kVpbBotA, 2, 0, 30);
    EXPECT_EQ(r.moby(kVpbBotA).anim.target_sequence, 2);
    EXPECT_EQ(r.moby(kVpbBotA).anim.step, m.moby(kVpbBotA).anim.step);
}

TEST(VuduzaPatrolBot, TheCentreEasesTowardAPointAndTheMoveReturnsTheDistanceBefore) {
    VpbRig r;
    r.bot(kVpbBotA, 100, 100, 2);
    // The goal differs from the start along x alone, so one number can follow the move. Its w of 7
    // is an odd value on purpose, to be recognised in the centre afterwards.
    const Ps2Vec goal = vpbt::point(110, 100, 10, 7);
    float speed = 0.0f, x = 100.0f;
    for (int k = 0; k < 5; ++k) {
        const float d = vuduza_patrol_bot_move_toward(r.ctx, kVpbBotA, goal);
        // The returned distance is measured before the step, so the first call gives the full 10.0
        // although the centre has already moved when it returns.
        EXPECT_FLOAT_EQ(d, 110.0f - x);
        // The model: the speed rises by 1/900 a frame from rest while far.
        speed += 0.0011111111f;
        // The speed is raised first and then added, so five frames move 1/900 + 2/900 + ... +
        // 5/900 = 15/900, and x ends near 100.0167.
        x += speed;
        EXPECT_NEAR(r.f(kVpbBotA, vpb::kMoveSpeed), speed, 1e-6f);
        EXPECT_NEAR(r.f(kVpbBotA, vpb::kCentre), x, 1e-4f);
    }
    EXPECT_EQ(r.f(kVpbBotA, vpb::kCentre + 12), 7.0f) << "w from the point";
    // Onto the point itself: no move.
    pvar_write_vec4(r.ctx.table, kVpbBotA, vpb::kCentre, goal);
    // At distance zero there is no direction to scale, so the move must leave the centre alone,
    // not divide by the distance.
    EXPECT_EQ(vuduza_patrol_bot_move_toward(r.ctx, kVpbBotA, goal), 0.0f);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVpbBotA, vpb::kCentre), goal);
}

// ---- Riding and the explosion -----------------------------------------------------------------

TEST(VuduzaPatrolBot, ARiderSitsOnItsCarrierAndAMissingCarrierLeavesItWhereItIs) {
    VpbRig r;
    // State 0 holds back the start update, so that kStartsCarried can be written before the bot
    // decides whether it rides.
    r.bot(kVpbBotA, 100, 100, 0);
    pvar_write_u32(r.ctx.table, kVpbBotA, vpb::kStartsCarried, 1);
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    ASSERT_EQ(r.moby(kVpbBotA).state, vuduza_patrol_bot_state::kRiding);
    EXPECT_EQ(r.moby(kVpbBotA).always_active, 0);
    // Of the two bits tested, 0x1 is set and 0x1000 clear while the bot waits for its carrier.
    // Once it is seated, bit 0x1 is cleared and always_active goes to 1.
    EXPECT_EQ(r.moby(kVpbBotA).flags & 0x1001, 0x1);
    r.other(700, 50, 60);
    r.solid(kVpbOther, 1.0f);
    // Turning about all three axes gives each matrix row several parts, so a seat computed with
    // rows and columns swapped would miss. The call below must follow, as it rebuilds the matrix
    // that the rider reads.
    r.moby(kVpbOther).rotation = {vpbt::w(0.3f), vpbt::w(0.2f), vpbt::w(3.0f), vpbt::w(0.0f)};
    moby_apply_pvar_rotation(r.ctx, kVpbOther);
    // While the bot rides, this field holds its seat relative to the carrier, and w is an angle
    // added to the carrier's turn about z.
    pvar_write_vec4(r.ctx.table, kVpbBotA, vpb::kCentre, vpbt::point(1, 2, 3, 0.5f));
    // The field stores the slot plus one, so that 0 can mean no carrier; slot 5 is written as 6.
    pvar_write_u32(r.ctx.table, kVpbBotA, vpb::kCarrier, kVpbOther + 1);
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    const MobyRecord& m = r.moby(kVpbBotA);
    // The seat: the carrier's position plus the offset along its three rows.
    const auto row = [&r](int i, int j) { return r.moby(kVpbOther).matrix[static_cast<size_t>(4 * i + j)].to_host(); };
    for (int j = 0; j < 3; ++j) {
        const float c = r.moby(kVpbOther).position[j].to_host();
        EXPECT_NEAR(m.position[j].to_host(), c + row(0, j) * 1.0f + row(1, j) * 2.0f + row(2, j) * 3.0f, 1e-5f) << j;
    }
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.flags & 1, 0);
    // 3.0 from the carrier plus 0.5 from the seat is 3.5, which is past pi, so a full turn comes
    // off and about -2.78 remains.
    EXPECT_NEAR(m.rotation.z.to_host(), 3.5f - 2.0f * 3.14159265f, 1e-5f) << "wrapped once";
    pvar_write_u32(r.ctx.table, kVpbBotA, vpb::kCarrier, 0);
    // The carrier is moved far off after the link is cut. A bot that still followed it would jump
    // about 30 units, well over the tolerance of 0.3.
    r.moby(kVpbOther).position = vpbt::point(80, 80, 10, 0);
    const float x = m.position.x.to_host();
    vuduza_patrol_bot_update(r.ctx, kVpbBotA);
    EXPECT_NEAR(m.position.x.to_host(), x, 0.3f) << "only the hover moves it";
}

TEST(VuduzaPatrolBot, TheExplosionThrowsFewerSmallerSparksNearTheViewAndMoreSmokeFarOnALightLoad) {
    struct Case {
        float distance, load;
        size_t sparks;
        float shrink;  // each spark's size is a / 60 less this, a from 8..10
        uint64_t shells;
    };
    // Below a distance of 8 the counts here equal the distance plus 2, cut to a whole number: 3.5
    // gives 5 and 7.9 gives 9. From 8 on it is 10. The shrink is (7 - distance) / 60 and stops at
    // zero: 6.9 gives 0.1 / 60. The two extra shells need both a far view and the lower load.
    const Case cases[] = {
        {3.5f, 1.0f, 5, 3.5f / 60.0f, 3}, {6.9f, 1.0f, 8, 0.1f / 60.0f, 3}, {7.9f, 1.0f, 9, 0.0f, 3},
        {8.0f, 1.0f, 10, 0.0f, 3},        {20.0f, 1.0f, 10, 0.0f, 3},       {20.0f, 0.5f, 10, 0.0f, 5},
    };
    // Kept outside the loop because one explosion has too few sparks to show the whole range; the
    // extremes are collected over all cases.
    int32_t least1 = 99, most1 = 0, least2 = 99, most2 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        VpbRig r;
        r.bot(kVpbBotA, 100, 100, 2);
        r.game().load_factor = vpbt::w(c.load);
        // The view from the bot's spot (its hover has moved it a little).
        const Ps2Vec at = r.moby(kVpbBotA).position;
        r.hero_at(at.x.to_host() + c.distance, at.y.to_host(), at.z.to_host());
        r.run.particles.type11.clear();
        const uint64_t shells = r.live_class(kBlastShellClass);
        const uint64_t events = r.game().moby_events.size();
        vuduza_patrol_bot_explode(r.ctx, kVpbBotA);
        const auto& sparks = r.run.particles.type11;
        ASSERT_EQ(sparks.size(), c.sparks);
        for (const auto& k : sparks) {
            EXPECT_EQ(k.a.to_host(), 100000.0f);
            // At distance 3.5, for example, the bounds are (8 - 3.5) / 60 = 0.075 and (10 - 3.5) /
            // 60 = 0.108.
            EXPECT_GE(k.b.to_host(), 8.0f / 60.0f - c.shrink - 1e-6f);
            EXPECT_LE(k.b.to_host(), 10.0f / 60.0f - c.shrink + 1e-6f);
            // The bot is already gone here, but its record still holds the position at which it
            // exploded.
            EXPECT_EQ(k.position, r.moby(kVpbBotA).position);
            EXPECT_GE(k.ints[2], 15);
            EXPECT_LE(k.ints[2], 20);
            EXPECT_GE(k.ints[3], 25);
            EXPECT_LE(k.ints[3], 30);
            least1 = std::min(least1, k.ints[2]), most1 = std::max(most1, k.ints[2]);
            least2 = std::min(least2, k.ints[3]), most2 = std::max(most2, k.ints[3]);
        }
        EXPECT_EQ(r.live_class(kBlastShellClass) - shells, c.shells);
        // The smoke shells' colours and last bytes, in order (the two far ones first).
        std::vector<std::array<uint8_t, 4>> smoke;
        // The scan goes by slot, so the comparison also relies on the shells taking rising slots
        // in the order they are made.
        for (const MobyRecord& m : r.ctx.table.records)
            if (m.class_id == kBlastShellClass && m.state < 128) smoke.push_back({m.colour[0], m.colour[1], m.colour[2], m.alpha});
        std::vector<std::array<uint8_t, 4>> want = {{127, 64, 0, 48}, {96, 16, 0, 64}, {32, 0, 0, 32}};
        if (c.shells == 5) want.insert(want.begin(), {{127, 127, 127, 32}, {127, 32, 0, 32}});
        EXPECT_EQ(smoke, want);
        EXPECT_TRUE(r.gone(kVpbBotA));
        EXPECT_EQ(r.game().moby_events.size(), events + 1);
    }
    // Over the 52 sparks both lives take their ends.
    EXPECT_EQ(least1, 15);
    EXPECT_EQ(most1, 20);
    EXPECT_EQ(least2, 25);
    EXPECT_EQ(most2, 30);
}

// ---- Headless ---------------------------------------------------------------------------------

// A group of three bots on the path and one riding a carrier that turns
// and is let go at tick 200 (into the return with a wait of 30); the hero
// walks in and out of sight; hits now and then. Bots and their shots run
// through the routine table.
struct VpbRun {
    // The run's whole state lives in this rig, so each VpbRun starts afresh and two runs share
    // nothing.
    VpbRig r;
    VpbRun() {
        // All bots enter in state 0, so their start runs inside the first tick, through the
        // routine table like every later update.
        r.bot(kVpbBotA, 100, 100, 0, kVpbPath);
        r.bot(kVpbBotB, 110, 100, 0, kVpbPath);
        r.bot(kVpbBotC, 120, 100, 0, kVpbPath);
        r.group(1, {kVpbBotA, kVpbBotB, kVpbBotC});
        for (uint64_t b : {kVpbBotA, kVpbBotB, kVpbBotC}) r.moby(b).group = 1;
        r.other(700, 90, 130);
        r.solid(kVpbOther, 1.0f);
        r.bot(kVpbRider, 90, 130, 0);
        pvar_write_u32(r.ctx.table, kVpbRider, vpb::kStartsCarried, 1);
    }
    // One frame in a fixed order: hero, carrier, hits, routines, clean-up. The routines read what
    // the earlier steps wrote, so moving a step changes the pinned digests.
    void tick(uint64_t t) {
        r.ctx.frame = t + 1;
        // Over 600 ticks the angle reaches about 3.6, a little more than half a circle of radius
        // 30 round (110, 110).
        const float a = 0.006f * static_cast<float>(t);
        r.hero_at(110 + 30 * std::cos(a), 110 + 30 * std::sin(a), 10);
        if (t == 1) {
            // The carrier seats its rider once the rider has started.
            pvar_write_vec4(r.ctx.table, kVpbRider, vpb::kCentre, vpbt::point(0, 0, 2, 0));
            pvar_write_u32(r.ctx.table, kVpbRider, vpb::kCarrier, kVpbOther + 1);
        }
        MobyRecord& carrier = r.moby(kVpbOther);
        carrier.rotation.z = vpbt::w(0.01f * static_cast<float>(t % 300));
        // Rebuilt before the routines run, so the rider is seated by this tick's turn and not by
        // the last one's.
        moby_apply_pvar_rotation(r.ctx, kVpbOther);
        if (t == 200 && r.moby(kVpbRider).state == vuduza_patrol_bot_state::kRiding) {
            r.moby(kVpbRider).state = vuduza_patrol_bot_state::kReturn;
            pvar_write_u16(r.ctx.table, kVpbRider, vpb::kWait, 30);
            // The centre changes its meaning here, from a seat relative to the carrier to a point
            // in the world. Without this write the bot would fly home from (0, 0, 2) instead of
            // from where it sat.
            pvar_write_vec4(r.ctx.table, kVpbRider, vpb::kCentre, r.moby(kVpbRider).position);
        }
        // This falls on ticks 420, 480 and 540: three hits of 1.0, as much as the bot's health of
        // 3.0.
        if (t >= 400 && t % 60 == 0) r.push_hit(kVpbBotB, 1.0f);
        const auto routines = unit_routines();
        // The size is read again at each step because a bot's routine may create a shot. One that
        // lands in a higher slot is run in this same tick. The record reference is not used after
        // a routine call, since a spawn may change the table.
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            const MobyRecord& m = r.ctx.table[s];
            if (m.state >= 128) continue;
            if (m.class_id == kVuduzaPatrolBotClass) {
                moby_anim_advance(r.ctx, s);
                routines[kVpbUnitRow](r.ctx, s);
                // A bot that exploded in its routine is gone, so its matrix is left alone.
                if (!r.gone(s)) moby_apply_pvar_rotation(r.ctx, s);
            } else if (m.class_id == kTrooperShotClass) {
                routines[kVpbShotUnitRow](r.ctx, s);
            }
        }
        // No routine for the shells runs here, so nothing else would end them; they are removed
        // each tick so that they do not pile up in the table.
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s)
            if (r.ctx.table[s].class_id == kBlastShellClass && r.ctx.table[s].state < 128) despawn_moby(r.ctx, s);
    }
};

// Folds the state of the run into the digest. Adding, dropping or reordering a field changes the
// result, and the pinned values must then be renewed.
void vpb_run_digest(Digest& d, const std::unique_ptr<VpbRun>& run) {
    const MobyArray& t = run->r.ctx.table;
    for (const MobyRecord& m : t.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars, m.flags, m.anim.speed, m.always_active);
    for (const MobyEvent& e : run->r.ctx.game.moby_events) d.add(e.slot, e.sound, e.kind);
    for (const auto& [type, count] : run->r.ctx.game.particle_types.counts) d.add(type, count);
    for (const auto& [address, word] : run->r.ctx.game.console_globals) d.add(address, word);
    // The random seed is included so that one draw more or less shows up even if no moby has
    // changed yet.
    d.add(run->r.ctx.seed);
}

// Recorded results of the 600-tick run, compared as they stand. They depend on the set-up in
// VpbRun, the order inside tick() and the fields of the digest as much as on the bot itself.
const test::GoldenDigests kVpbGoldens[] = {
    {"VuduzaPatrolBots", 600, 0x08ae6a90cdda907a,
     {0x55eda48820e8c2a3, 0x0ca98b1996453e38, 0xddcb59ec33b1e7dd, 0xbba737b9b6f7d14e, 0x0d7e784045c2e5be,
      0xfc535a308e2cc958, 0x69ae0f40958ce7df, 0xcf2a807843517f28, 0x317ba20e741f4a85, 0xde410726977c2599,
      0x3b59419613ca0ead}},
};

TEST(VuduzaPatrolBotHeadless, AGroupAndARiderRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VpbRun>(); };
    const auto tick = [](std::unique_ptr<VpbRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vpb_run_digest, 600);
    // A second run from a fresh build must agree with the first, which separates a run that is not
    // repeatable from one that merely differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vpb_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVpbGoldens, "VuduzaPatrolBots", digests));
    // Guards against a run that stands still: it would repeat itself perfectly and yet test very
    // little.
    EXPECT_GT(test::distinct_digests(digests), 550u);
    // What the run went through.
    const auto run = build();
    // Digests do not tell what happened, so the run is played once more and watched, to make sure
    // that it passes through the states it is meant to cover.
    bool patrolled = false, fired = false, rode = false, returned = false;
    for (uint64_t t = 0; t < 600; ++t) {
        run->tick(t);
        for (uint64_t b : {kVpbBotA, kVpbBotC})
            patrolled = patrolled || run->r.moby(b).state == vuduza_patrol_bot_state::kPatrol;
        for (const MobyRecord& m : run->r.ctx.table.records) fired = fired || m.class_id == kTrooperShotClass;
        rode = rode || run->r.moby(kVpbRider).state == vuduza_patrol_bot_state::kRiding;
        returned = returned || run->r.moby(kVpbRider).state == vuduza_patrol_bot_state::kReturn;
        // The last tick before the rider is let go at 200, so it must still be on its seat here.
        if (t == 199) {
            EXPECT_NEAR(run->r.moby(kVpbRider).position.z.to_host(), 12.0f, 1e-5f) << "on its seat";
        }
    }
    // Let go at tick 200 with a wait of 30, the rider has the rest of the 600 ticks to fly back
    // and leave the return state.
    EXPECT_NE(run->r.moby(kVpbRider).state, vuduza_patrol_bot_state::kReturn) << "home again";
    EXPECT_TRUE(patrolled);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(rode);
    EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace qz::game
