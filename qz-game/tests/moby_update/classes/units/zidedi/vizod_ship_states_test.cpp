// The boss ship's states over the zidedi arena, its fight steps recorded by
// the fake: the set-up (a finished respawn group, the ten pieces, the closed
// paths trimmed, the start at the intro path, hidden), the wait for the
// boarding with the easing by the fight's clock, the intro lap's end, the
// cruise's turn about and its speed, the path switch per phase, the damage
// step or the flash in phase 4, the loss of the player's ship, the dying
// and falling states with the scene request at the end, the abort and the
// reset, the clamp of the tail; a headless fight from the boarding to the
// removal and one with the abort, pinned.
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/vizod_ship_fight_fake.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace vzp = vizod_ship_pvar;
namespace vzs = vizod_ship_state;
using formats::Ps2Float;
using test::call;
using ::testing::ElementsAre;

// Two ways of naming a row meet in these tests. Pieces, the weak point and kSelf hold links, which
// are the row plus one with 0 for none, so row 2 reads as 3. The ship's row at kShipRow is the
// plain row number, and there a negative value names nothing.
constexpr uint64_t kStatesBoss = 2;
constexpr uint64_t kStatesPiece = 3;
// An arbitrary scene number that must come back unchanged as the `extra` of the code 25 request
// when the boss is gone. A scene of -1 stands for none.
constexpr int32_t kStatesScene = 40;

// The fourth lane is no coordinate. On a path point a value above 0 marks the place where the boss
// may change paths, so it defaults to 0 for plain points and for positions.
Ps2Vec states_point(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The boss in row 2 in its set-up state: maximum health 150, the intro lap
// (a closed square, its last point on its first), three fight loops (index
// 1 to 3) and a death path (index 4) of six points; the ship of row 1 named.
struct BossStatesRig : test::ZidediArena {
    // Stands in for the fight steps and logs each call with its arguments. Its `next_link` is the
    // link the first spawned piece gets. Left at its default, the spawns fail and return 0.
    test::RecordingVizodShipFight fight;
    BossStatesRig() {
        MobyRecord& m = moby(kStatesBoss);
        m.class_id = kVizodShipClass;
        m.state = vzs::kSetUp;
        m.respawn_group = 255;
        m.rotation.z = Ps2Float::from_host(0.5f);
        // Sizes and zeroes the whole block, so it has to come before the writes below, which would
        // otherwise be wiped. The zeroes also mean that no piece is linked and that the meter
        // counts as not yet withdrawn.
        m.pvars.assign(vzp::kBlock, 0);
        pvar_write_u16(ctx.table, kStatesBoss, vzp::kMaxHealth, 150);
        set_i32(vzp::kSceneId, kStatesScene);
        set_i32(vzp::kShipRow, int32_t{test::kShipRow});
        // One point in each fight loop carries the mark 1: index 2 of path 1, index 1 of path 2
        // and index 2 of path 3. The intro lap closes with a gap of 0.2, which the set-up trims.
        // The loops and the death path have their ends far apart and keep all their points.
        std::vector<PathPoints>& paths = game().path_table;
        paths = {
            {states_point(300, 300, 300), states_point(400, 300, 300), states_point(400, 400, 320),
             states_point(300, 400, 320), states_point(300.2f, 300, 300)},
            {states_point(200, 500, 300), states_point(500, 200, 300), states_point(800, 500, 300, 1),
             states_point(500, 800, 300)},
            {states_point(250, 250, 350), states_point(750, 250, 350, 1), states_point(750, 750, 350),
             states_point(250, 750, 350)},
            {states_point(400, 400, 250), states_point(600, 400, 250), states_point(600, 600, 250, 1),
             states_point(400, 600, 250)},
            {states_point(500, 500, 400), states_point(520, 500, 380), states_point(540, 500, 360),
             states_point(560, 500, 340), states_point(580, 500, 320), states_point(600, 500, 300)},
        };
        // Slot s names path s, so in these tests a slot number can be read directly as an index
        // into the path table. The real slots are free to name other rows of it.
        for (int32_t s = 0; s < 5; ++s) set_i32(vzp::kPathSlots + 4 * uint64_t(s), s);
        MobySpawnTemplate boss;
        // The set-up turns this 1.5 into a scale of 6 on the boss. The grid value 3 below is held
        // back while the boss is hidden, when it reads 0, and is seen on the boss again after it
        // wakes.
        boss.scale = Ps2Float::from_host(1.5f);
        boss.kept_in_grid = 3;
        level.level.classes->templates[kVizodShipClass] = boss;
        ctx.hero.position = states_point(500, 500, 300);
    }
    void tick() { vizod_ship_update_with(ctx, kStatesBoss, fight); }
    // The wait needs both halves: the hero in state 50 and the controlled flag set. The row tells
    // which moby is being flown.
    void board() {
        ctx.hero.state = 50;
        game().controlled.flag = 1;
        game().controlled.row = test::kShipRow;
    }
    MobyRecord& boss() { return moby(kStatesBoss); }
    // The bits go through unsigned words unchanged, so a negative value such as -1 is stored as
    // 0xFFFFFFFF and reads back as -1.
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kStatesBoss, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kStatesBoss, at)); }
    int16_t i16(uint64_t at) const { return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, kStatesBoss, at)); }
    void set_i16(uint64_t at, int16_t v) { pvar_write_u16(ctx.table, kStatesBoss, at, std::bit_cast<uint16_t>(v)); }
    float fv(uint64_t at) const { return pvar_read_word(ctx.table, kStatesBoss, at).to_host(); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kStatesBoss, at, Ps2Float::from_host(v)); }
    // Hands out a reference into the boss's block, good for reading and writing until the block is
    // resized. An offset past the end throws through `at`.
    uint8_t& byte(uint64_t at) { return boss().pvars.at(at); }
    // In the given state and phase on fight slot 1, heading for point 2.
    void flying(uint8_t state, uint8_t phase) {
        // A real set-up first, so that pieces, trimmed paths, health and direction are in place.
        // The state, phase and flight values are then written over what it left, which is why a
        // test makes its own changes after calling this.
        tick();  // the set-up
        fight.log.clear();
        boss().state = state;
        boss().scene_state = phase;
        byte(vzp::kPathSlot) = 1;
        set_i16(vzp::kTarget, 2);
        set_i16(vzp::kPrevious, 1);
        // Halfway along the segment from point 1 (500, 200) to point 2 (800, 500), far enough from
        // both that a tick at ordinary speed does not reach the target.
        boss().position = states_point(650, 350, 300);
        set_f(vzp::kSpeed, 0.5f);
    }
};

// A hit on the boss itself (its own link is an entry) by a laser's owner.
void states_hit(BossStatesRig& r, float amount) {
    // Always fills record 0, so a second call replaces an earlier hit instead of adding to it. The
    // strength comes off the health one for one: a hit of 1 takes 150 to 149.
    DamageRecord d;
    d.source_kind = 1;
    d.source = test::kShipRow;
    d.target = kStatesBoss;
    d.hit_kind = 0x200000;
    d.strength = Ps2Float::from_host(amount);
    d.hit_value = 700;
    r.game().damage_table.records.at(0) = d;
    r.boss().damage_slot = 0;
}

// ---- Set-up --------------------------------------------------------------------------

TEST(VizodShipSetUp, BuildsTheFightHiddenAtTheIntroPath) {
    BossStatesRig r;
    // The ten spawns then return the links 11 to 20, one after the other, so each slot can be
    // checked for its own piece and not just for being filled.
    r.fight.next_link = 11;
    r.tick();
    std::vector<std::string> expected;
    // The order matters as much as the classes: a piece's place in this list is the index given to
    // the spawn and the slot its link is stored in.
    const uint16_t classes[] = {395, 396, 399, 400, 390, 391, 392, 393, 394, 389};
    for (uint32_t i = 0; i < 10; ++i) expected.push_back(call("spawn_piece", kStatesBoss, classes[i], i));
    expected.push_back(call("shield_and_escort", kStatesBoss));  // no linked mobys before the intro lap
    EXPECT_EQ(r.fight.log.calls(), expected);
    for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(r.i32(vzp::kPieces + 4 * i), int32_t(11 + i)) << i;
    // The boss's link to itself, row 2 plus one.
    EXPECT_EQ(r.i32(vzp::kSelf), 3);
    // The intro square's last point lay within 0.5 of its first: dropped
    // from the level's path itself, once.
    EXPECT_EQ(r.game().path_table[0].size(), 4u);
    EXPECT_EQ(r.game().path_table[4].size(), 6u);
    MobyRecord& m = r.boss();
    EXPECT_EQ(m.state, vzs::kWait);
    EXPECT_EQ(m.position, states_point(300, 300, 300));
    EXPECT_EQ(r.i16(vzp::kTarget), 1);
    EXPECT_EQ(r.i16(vzp::kPrevious), 0);
    EXPECT_EQ(m.scale.to_host(), 6.0f);
    // Compared as bits, because this is the float just above the one nearest to 0.07.
    // EXPECT_FLOAT_EQ allows a few steps of difference and would accept either.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kStatesBoss, vzp::kSpeed), 0x3D8F5C2Au);
    // The first velocity follows the heading the boss was placed with, 0.5 radians, at the
    // starting speed: about 0.061 along x and 0.034 along y, with no climb.
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, kStatesBoss, vzp::kVelocity);
    EXPECT_FLOAT_EQ(v.x.to_host(), std::cos(0.5f) * 0.07000001f);
    EXPECT_FLOAT_EQ(v.y.to_host(), std::sin(0.5f) * 0.07000001f);
    EXPECT_EQ(v.z.to_host(), 0.0f);
    EXPECT_EQ(m.spawn_mark, 255);
    EXPECT_EQ(m.activation_distance, 255);
    // Both bits are set while the boss is hidden and both are cleared when it wakes. The wait's
    // test checks the other half.
    EXPECT_EQ(m.flags & 0x41, 0x41);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(r.byte(vzp::kDirection), 1);
    EXPECT_EQ(r.byte(vzp::kEscorts), 8);
    // Voices and the light slot use -1 for none, since 0 is a real index for them, unlike the
    // links above. A zeroed block is therefore not enough and the set-up has to write these
    // itself.
    for (const uint64_t w : {vzp::kEngineVoice, vzp::kShieldVoice, vzp::kBeamVoice, vzp::kLightSlot})
        EXPECT_EQ(r.i32(w), -1) << w;
    EXPECT_EQ(r.fv(vzp::kHealth), 150.0f);
    // The meter, not withdrawn yet, is withdrawn once.
    ASSERT_EQ(r.game().event_log.entries.size(), 1u);
    EXPECT_EQ(r.game().event_log.entries[0].kind, 2u);
    EXPECT_EQ(r.i32(vzp::kMeterShown), -1);
    // Failed spawns leave links of 0.
    BossStatesRig failed;
    failed.tick();
    for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(failed.i32(vzp::kPieces + 4 * i), 0) << i;
}

TEST(VizodShipSetUp, ADoneRespawnGroupRemovesTheBoss) {
    struct Case {
        const char* what;
        uint8_t group;
        bool queued;
        bool removed;
    };
    const Case cases[] = {
        {"no group", 255, false, false},
        {"a group not done", 5, false, false},
        {"a kind-2 request queued for it", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        r.boss().respawn_group = c.group;
        // Queued before the first tick because the set-up is where the group is looked up. The
        // second case, the same group with no request, shows that having a group is not enough to
        // remove the boss.
        if (c.queued) level_request_2(r.ctx, c.group);
        r.tick();
        EXPECT_EQ(r.boss().state == vzs::kWait, !c.removed);
        // The group is checked before anything is built, so a removed boss leaves no pieces
        // behind, and the closing step of the tick does not run for it either.
        EXPECT_EQ(r.fight.log.count("spawn_piece"), c.removed ? 0u : 10u);
        EXPECT_EQ(r.fight.log.count("shield_and_escort"), c.removed ? 0u : 1u);
    }
}

// The trim compares a path's last point with its first. With one point they are the same point at
// distance 0, within the 0.5 limit, so it is dropped and the path ends up empty. Code that reads a
// path has to cope with a size of 0.
TEST(VizodShipSetUp, APathOfOnePointLosesIt) {
    BossStatesRig r;
    r.game().path_table[3] = {states_point(1, 2, 3)};
    r.tick();
    EXPECT_TRUE(r.game().path_table[3].empty());
}

// ---- The wait ------------------------------------------------------------------------

TEST(VizodShipWait, WakesOnlyWhenBoarded) {
    BossStatesRig r;
    r.tick();
    r.ctx.hero.state = 50;  // mounted, but nothing controlled
    r.tick();
    EXPECT_EQ(r.boss().state, vzs::kWait);
    r.ctx.hero.state = 0;
    // The reverse of the first try: the flag is set but the hero is no longer in state 50. The
    // boss has to stay hidden for either half alone.
    r.game().controlled.flag = 1;
    r.tick();
    EXPECT_EQ(r.boss().state, vzs::kWait);
    EXPECT_EQ(r.boss().flags & 0x41, 0x41);
    r.board();
    r.tick();
    EXPECT_EQ(r.boss().state, vzs::kIntroLap);
    EXPECT_EQ(r.boss().flags & 0x41, 0);
    EXPECT_EQ(r.boss().kept_in_grid, 3);
    EXPECT_EQ(r.boss().spawn_mark, 1023);
}

TEST(VizodShipWait, TheFightsClockEasesTheBossAndArmsTheShip) {
    // On boarding, the time since the stored clock picks the maximum health: 150 below 9360 ticks,
    // 120 from there, 102 from 14760. The last two cases fix the arithmetic as a signed 32-bit
    // difference. From 0xFFFFFF00 to 15000 is 15256 ticks across the wrap, giving 102, while 20000
    // to 5000 is -15000 and eases nothing.
    struct Case {
        const char* what;
        bool stored;
        uint32_t since;  // the stored clock
        uint32_t now;
        int16_t maximum;
        uint32_t ship_value;  // 0: the ship's word is left alone
    };
    const Case cases[] = {
        {"first fight: the clock starts", false, 0, 5000, 150, 0},
        {"a cleared clock starts again", true, 0xFFFFFFFFu, 5000, 150, 0},
        {"9359 ticks", true, 1000, 10359, 150, 0},
        {"9360 ticks", true, 1000, 10360, 120, 564},
        {"14759 ticks", true, 1000, 15759, 120, 564},
        {"14760 ticks", true, 1000, 15760, 102, 545},
        {"the clock wrapped", true, 0xFFFFFF00u, 15000, 102, 545},
        {"a clock ahead of the counter", true, 20000, 5000, 150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        // The set-up runs before the counter is given its value. In the first case the stored
        // clock must equal that later value, which shows it starts with the boarding and not with
        // the set-up.
        r.tick();
        if (c.stored) r.game().console_globals[0x161954] = c.since;
        r.game().help_state.progress.play_time = c.now;
        // A marker value in the ship's word. The cases without easing must leave it untouched, and
        // the eased ones replace it with 564 or 545.
        pvar_write_u32(r.ctx.table, test::kShipRow, 312, 0xABCD);
        r.board();
        r.tick();
        // A clock that is already running keeps its start, so time spent in earlier tries goes on
        // counting. One that is missing or holds 0xFFFFFFFF starts at the present counter.
        EXPECT_EQ(r.game().console_globals.at(0x161954), c.stored && c.since != 0xFFFFFFFFu ? c.since : c.now);
        EXPECT_EQ(r.i16(vzp::kMaxHealth), c.maximum);
        // The current health is filled to the eased maximum as well. Otherwise the boss would
        // begin with more health than its maximum.
        EXPECT_EQ(r.fv(vzp::kHealth), float(c.maximum));
        EXPECT_EQ(pvar_read_u32(r.ctx.table, test::kShipRow, 312), c.ship_value == 0 ? 0xABCDu : c.ship_value);
    }
}

// ---- The intro lap -----------------------------------------------------------------------

TEST(VizodShipIntro, TheLapsEndOpensTheFight) {
    BossStatesRig r;
    r.tick();
    r.board();
    r.tick();
    // A marker that has to be cleared to 0. The boss does this while the ship is controlled; the
    // gloat test shows that it leaves the value alone otherwise.
    r.moby(test::kShipRow).scene_state = 9;
    // On the lap's last segment, about to reach its last point.
    r.set_i16(vzp::kTarget, 3);
    r.set_i16(vzp::kPrevious, 2);
    r.boss().position = states_point(300.05f, 400, 320);
    r.fight.log.clear();
    const size_t events = r.game().event_log.entries.size();
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.moby(test::kShipRow).scene_state, 0);
    // The lap's speed closes a tenth of the gap to 0.7 each tick: 0.07 + 0.063 = 0.133. The waking
    // tick before it had not yet changed the speed.
    EXPECT_FLOAT_EQ(r.fv(vzp::kSpeed), (0.70000005f - 0.07000001f) * 0.1f + 0.07000001f);
    EXPECT_EQ(r.boss().state, vzs::kCruise);
    EXPECT_EQ(r.boss().scene_state, 1);
    EXPECT_EQ(r.byte(vzp::kPathSlot), 1);
    EXPECT_EQ(r.i32(vzp::kTimer), 20);
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 1);  // the start point on the first fight path
    EXPECT_EQ(r.game().event_log.entries.size(), events + 2);  // the meter stated
    // The exact list also shows that the tick which enters the cruise runs no attack step yet.
    // That begins with the next tick.
    EXPECT_THAT(r.fight.log.calls(),
                ElementsAre(call("shield_and_escort", kStatesBoss), call("place_linked", kStatesBoss)));
}

// ---- Cruise and attack ---------------------------------------------------------------------

TEST(VizodShipCruise, TurnsAboutOnlyWhenSlowAndOtherwiseKeepsItsDistance) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        float speed;
        uint8_t phase;
        int8_t direction;  // after the tick
        int16_t target;
        float expected_speed;
        bool damage;  // the damage step ran (else the flash only): a hit on the boss hurts
    };
    // Slot 1's points: 1 (500, 200), 2 (800, 500), 3 (500, 800); the boss
    // at (650, 350) heads for point 2. From (450, 150) the hero is 200 * sqrt 2
    // away.
    const float d = std::sqrt(80000.0f);
    // The hero at (450, 850) is about 495 from point 2 and 652 from point 1, so the boss loses a
    // tenth: 1.0 to 0.9, or 0.16 to 0.144, where it turns. From (450, 150) point 1 is nearer and
    // the speed moves 0.12 of the way to the reach over the distance. Reach 30 gives 30 / 282.8 =
    // 0.106 and 0.5 falls to 0.453; reach 90 gives 0.318 and 0.478. From -5 the same step gives
    // about -4.39, held at 0.
    const Case cases[] = {
        {"the hero nearer the next point: slows", 450, 850, 1.0f, 1, 1, 2, 0.9f, true},
        {"slow enough: turns about, target and previous swapped", 450, 850, 0.16f, 1, -1, 1, 0.144f, true},
        {"the hero nearer the last point: keeps 30 of reach", 450, 150, 0.5f, 1, 1, 2,
         (30.0f / d - 0.5f) * 0.12f + 0.5f, true},
        {"phase 4: 90 of reach, the flash in place of the damage", 450, 150, 0.5f, 4, 1, 2,
         (90.0f / d - 0.5f) * 0.12f + 0.5f, false},
        {"never below 0", 450, 150, -5.0f, 2, 1, 2, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        r.flying(vzs::kCruise, c.phase);
        // With its mark left on, point 2 could send the boss to another path in a phase that does
        // not fly slot 1, and the target checked below would then belong to that path.
        r.game().path_table[1][2].w = Ps2Float::from_host(0.0f);  // no path switch
        r.ctx.hero.position = states_point(c.hero_x, c.hero_y, 300);
        r.set_f(vzp::kSpeed, c.speed);
        // The hit serves as a probe. It lowers the health to 149 if the damage step ran and leaves
        // it at 150 if the flash ran instead.
        states_hit(r, 1.0f);
        r.tick();
        EXPECT_EQ(r.fv(vzp::kHealth), c.damage ? 149.0f : 150.0f);
        // Stored in one byte, where -1 is 255, so it is read back as signed.
        EXPECT_EQ(int8_t(r.byte(vzp::kDirection)), c.direction);
        EXPECT_EQ(r.i16(vzp::kTarget), c.target);
        EXPECT_FLOAT_EQ(r.fv(vzp::kSpeed), c.expected_speed);
        EXPECT_EQ(r.fight.log.count("attack_step"), 1u);
        EXPECT_EQ(r.boss().state, vzs::kCruise);
    }
}

TEST(VizodShipCruise, AMarkedPointSwitchesToThePhasesPath) {
    struct Case {
        const char* what;
        uint8_t phase;
        float mark;  // the fourth lane of the target point
        uint8_t slot;
        int draws;
    };
    // The phase picks the slot, and a mark counts only above 0. A real change of path costs one
    // random draw for the point to join at, so the draws tell a switch from staying. Phase 1 on a
    // marked point keeps slot 1 and draws nothing. Phases past the end of the range are held at
    // 11.
    const Case cases[] = {
        {"phase 0: slot 0", 0, 1.0f, 0, 1},
        {"phase 1 flies slot 1 already", 1, 1.0f, 1, 0},
        {"phase 3: slot 2", 3, 1.0f, 2, 1},
        {"phase 6: slot 3", 6, 1.0f, 3, 1},
        {"phase 200 counts as 11: slot 1", 200, 1.0f, 1, 0},
        {"phase 5, an unmarked point", 5, 0.0f, 1, 0},
        {"phase 5, a point marked below 0", 5, -1.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        // The attack state is used here and the cruise at the end of the test, since both states
        // follow the marks.
        r.flying(vzs::kAttack, c.phase);
        r.game().path_table[1][2].w = Ps2Float::from_host(c.mark);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.byte(vzp::kPathSlot), c.slot);
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.draws);
    }
    // A target index past the path's end names no point: no switch.
    BossStatesRig r;
    r.flying(vzs::kCruise, 3);
    // Path 1 has four points, 0 to 3. Phase 3 would fly slot 2, so a mark read from beyond the end
    // could show up as a change of slot or a draw.
    r.set_i16(vzp::kTarget, 9);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.byte(vzp::kPathSlot), 1);
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 0);
}

// ---- The player's ship lost -----------------------------------------------------------------

TEST(VizodShipGloat, ALostShipTurnsTheFightToGloating) {
    struct Case {
        const char* what;
        int32_t ship_row;
        uint16_t ship_class;
        uint8_t ship_state;
        bool lost;
    };
    const Case cases[] = {
        {"the ship flies", 1, 69, 3, false},
        {"the ship wrecked (state 7)", 1, 69, 7, true},
        {"the ship removed (253)", 1, 69, 253, true},
        {"the ship removed (254)", 1, 69, 254, true},
        {"another class", 1, 70, 3, true},
        {"a row past the table", 999, 69, 3, true},
        {"a negative row", -1, 69, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        r.flying(vzs::kCruise, 1);
        r.set_i32(vzp::kShipRow, c.ship_row);
        // Row 1 holds a sound ship even when the boss's ship row is 999 or -1. In those cases the
        // loss can come from the row check alone, which has to precede any look at the record.
        r.moby(test::kShipRow).class_id = c.ship_class;
        r.moby(test::kShipRow).state = c.ship_state;
        // A leftover count of 7 shows that the loss starts the count afresh: it ends at 1, for the
        // one line asked for, and not at 8.
        r.set_i16(vzp::kSaidLines, 7);
        r.tick();
        EXPECT_EQ(r.boss().state, c.lost ? vzs::kGloat : vzs::kCruise);
        // The first gloat line, asked for whatever the dialogue does.
        EXPECT_EQ(r.game().dialogue.pending_line, c.lost ? 50031 : -1);
        EXPECT_EQ(r.i16(vzp::kSaidLines), c.lost ? 1 : 7);
    }
}

TEST(VizodShipGloat, GloatsWhenTheDialogueIsFreeUntilALineWasSaid) {
    struct Case {
        const char* what;
        int32_t pending;
        uint8_t active;
        int16_t said;
        int16_t said_after;
    };
    // A line is asked for when none is pending, no dialogue is active and the count is below 1.
    // Each request adds one, so -3 becomes -2 and the boss would still speak again, while a count
    // of 1 keeps it silent.
    const Case cases[] = {
        {"free, none said", -1, 0, 0, 1},
        {"free, a negative count", -1, 0, -3, -2},
        {"a line pending", 50001, 0, 0, 0},
        {"a dialogue playing", -1, 1, 0, 0},
        {"one said already", -1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        r.flying(vzs::kGloat, 2);
        r.moby(test::kShipRow).state = 7;  // gone: state 6 does not look again
        r.game().dialogue.pending_line = c.pending;
        r.game().dialogue.active = c.active;
        r.set_i16(vzp::kSaidLines, c.said);
        r.moby(test::kShipRow).scene_state = 5;
        r.tick();
        EXPECT_EQ(r.i16(vzp::kSaidLines), c.said_after);
        EXPECT_EQ(r.game().dialogue.pending_line, c.said_after != c.said ? 50031 : c.pending);
        EXPECT_EQ(r.moby(test::kShipRow).scene_state, 5);  // the ship is not controlled: left alone
        EXPECT_EQ(r.boss().state, vzs::kGloat);
    }
}

// ---- Dying and falling -----------------------------------------------------------------------

// On the death path (slot 4), heading for its point 1.
void states_dying(BossStatesRig& r, int32_t timer) {
    // Comes first because it runs the set-up and puts the boss on slot 1. The death path's values
    // below replace that. The falling test starts from here too and then changes the state.
    r.flying(vzs::kDying, 8);
    r.byte(vzp::kPathSlot) = 4;
    r.set_i16(vzp::kTarget, 1);
    r.set_i16(vzp::kPrevious, 0);
    r.boss().position = states_point(500, 500, 400);
    r.set_f(vzp::kSpeed, 1.3333334f);
    r.set_i32(vzp::kTimer, timer);
}

TEST(VizodShipDying, ShedsTheLastPieceAtTheTimersEndAndFallsAtThePathsEnd) {
    BossStatesRig r;
    states_dying(r, 2);
    // Close enough to pi for one tick's roll to cross it: 3.1 + 0.0698 = 3.1698, which wraps to
    // about -3.113. This checks the wrap along with the roll.
    r.boss().rotation.x = Ps2Float::from_host(3.1f);
    r.boss().scale = Ps2Float::from_host(2.0f);
    r.tick();
    EXPECT_EQ(r.i32(vzp::kTimer), 1);
    EXPECT_EQ(r.fight.log.count("detach_piece"), 0u);
    EXPECT_FLOAT_EQ(r.boss().rotation.x.to_host(), 3.1f + 0.06981318f - 2.0f * 3.1415927f);
    EXPECT_FLOAT_EQ(r.boss().scale.to_host(), 2.0f * 0.99925f);
    EXPECT_FLOAT_EQ(r.fv(vzp::kSpeed), 1.3333334f * 0.9992f);
    EXPECT_EQ(r.fight.log.count("dying_effects"), 1u);
    r.fight.log.clear();
    const size_t events = r.game().moby_events.size();
    r.tick();
    // The piece goes on the tick that takes the timer from 1 to 0, ahead of the tick's other fight
    // steps. It hangs on that change and not on the timer being 0, or it would be repeated on the
    // ticks after.
    EXPECT_EQ(r.fight.log.calls().front(), call("detach_piece", kStatesBoss, 8));
    ASSERT_EQ(r.game().moby_events.size(), events + 1);
    EXPECT_EQ(r.game().moby_events.back().sound, 7);
    EXPECT_EQ(r.game().moby_events.back().kind, 0u);
    EXPECT_EQ(r.i32(vzp::kTimer), 0);
    r.tick();
    EXPECT_EQ(r.i32(vzp::kTimer), 0);  // held at 0
    EXPECT_EQ(r.fight.log.count("detach_piece"), 1u);
    // Flown on until the target is the path's last point.
    int ticks = 0;
    // The bound makes a boss that stops advancing fail the test instead of hanging it. The four
    // segments to point 4 are about 28 long each, some 90 ticks at a speed near 1.3, well below
    // 400.
    while (r.boss().state == vzs::kDying && ticks < 400) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.boss().state, vzs::kFalling);
    // The state ends when the last point becomes the target, not when it is reached. The timer of
    // 180 set with it is the length of the fall.
    EXPECT_EQ(r.i16(vzp::kTarget), 5);
    EXPECT_EQ(r.i32(vzp::kTimer), 180);
}

TEST(VizodShipFalling, EndsWithTheSceneRequestAndTheBossGone) {
    struct Case {
        const char* what;
        int32_t scene;
    };
    for (const Case& c : {Case{"a scene", kStatesScene}, Case{"no scene", -1}}) {
        SCOPED_TRACE(c.what);
        BossStatesRig r;
        // One tick above the explosion. The first tick takes the timer from 31 to 30 without it,
        // and the tick that starts at 30 sets it off.
        states_dying(r, 31);
        r.boss().state = vzs::kFalling;
        r.set_i32(vzp::kSceneId, c.scene);
        // Three different angles, so a mix-up of lanes would show. The falling boss takes over the
        // hero's second and third angles on each of its ticks.
        r.ctx.hero.view_angles = {Ps2Float::from_host(0.1f), Ps2Float::from_host(0.2f), Ps2Float::from_host(0.3f)};
        r.boss().scale = Ps2Float::from_host(2.0f);
        r.tick();
        EXPECT_EQ(r.fight.log.count("final_explosion"), 0u);
        EXPECT_EQ(r.boss().rotation.y.to_host(), 0.2f);
        EXPECT_EQ(r.boss().rotation.z.to_host(), 0.3f);
        EXPECT_FLOAT_EQ(r.boss().scale.to_host(), 2.0f * 0.98f);
        r.tick();  // the timer at 30
        EXPECT_EQ(r.fight.log.count("final_explosion"), 1u);
        EXPECT_EQ(r.fight.log.count("smoke"), 2u);
        // Skips the middle of the fall. The tick that starts at 2 must still leave the boss
        // falling; the one that starts at 1 ends it.
        r.set_i32(vzp::kTimer, 2);
        r.tick();
        EXPECT_EQ(r.i32(vzp::kTimer), 1);
        EXPECT_EQ(r.boss().state, vzs::kFalling);
        r.fight.log.clear();
        const size_t requests = r.game().scene_requests.size();
        r.tick();
        // No shield and escort step here: once the boss has been removed the usual end of the tick
        // is left out.
        EXPECT_THAT(r.fight.log.calls(), ElementsAre(call("smoke", kStatesBoss), call("release_light", kStatesBoss)));
        // The ending also acts on the player's ship, in both cases, whether or not there is a
        // scene to ask for.
        EXPECT_EQ(r.moby(test::kShipRow).state, 8);
        EXPECT_EQ(r.moby(test::kShipRow).flags & 2, 2);
        // States from 253 up count as removed, the same values that make a ship count as lost.
        EXPECT_GE(r.boss().state, 253);
        ASSERT_EQ(r.game().scene_requests.size(), requests + (c.scene >= 0 ? 1 : 0));
        if (c.scene >= 0) {
            EXPECT_EQ(r.game().scene_requests.back().code, 25);
            EXPECT_EQ(r.game().scene_requests.back().extra, uint64_t(kStatesScene));
        }
    }
}

// ---- Abort and reset -------------------------------------------------------------------------

TEST(VizodShipReset, TheLandingRequestAbortsTheStatesOfTheFightOnly) {
    for (uint8_t state = 0; state <= 8; ++state) {
        SCOPED_TRACE(int(state));
        BossStatesRig r;
        r.flying(state, 2);
        r.board();
        // Long enough that no timed state runs out within the tick, so a change of state comes
        // from the request.
        r.set_i32(vzp::kTimer, 100);
        // Set after the helper's set-up tick, so that the tick below is the first to see the
        // request.
        r.game().controlled.request = 1;
        r.tick();
        // The wait wakes into the intro lap, which the tail then aborts.
        const bool aborts = state >= 1 && state <= 5;
        EXPECT_EQ(r.boss().state == vzs::kReset, aborts);
    }
}

TEST(VizodShipReset, ClearsTheFightAndBuildsItAgain) {
    BossStatesRig r;
    r.flying(vzs::kReset, 5);
    r.moby(kStatesPiece).state = 1;
    r.moby(kStatesPiece).class_id = 395;
    // The second piece slot gets a valid link to a live moby, row 3 plus one. The reset has to
    // remove that moby and clear the link, while for the bad link below it has nothing to remove.
    r.set_i32(vzp::kPieces + 4, int32_t{kStatesPiece} + 1);
    r.set_i32(vzp::kWeakPoint, 5000);  // not valid: skipped, cleared
    // Two voices are running and one is not. The reset must release the two and skip the -1, which
    // is why two releases are expected below.
    r.set_i32(vzp::kShieldVoice, 4);
    r.set_i32(vzp::kEngineVoice, -1);
    r.set_i32(vzp::kBeamVoice, 6);
    r.set_i32(vzp::kMeterShown, 1);
    r.byte(vzp::kEscorts) = 3;
    r.set_i32(vzp::kUsedLines, -1);
    r.set_i16(vzp::kSaidLines, 2);
    r.boss().position = states_point(10, 10, 10);
    // The sound log is separate from the fight's log, which the helper has already cleared.
    // Anything left by the set-up would spoil the count of releases.
    r.log().clear();
    r.tick();
    EXPECT_EQ(r.boss().state, vzs::kSetUp);
    EXPECT_GE(r.moby(kStatesPiece).state, 253);
    for (const uint64_t link : {vzp::kWeakPoint, vzp::kShield, vzp::kPieces + 4}) EXPECT_EQ(r.i32(link), 0);
    EXPECT_THAT(r.fight.log.calls(), ElementsAre(call("release_light", kStatesBoss)));  // no tail
    EXPECT_EQ(r.log().count("sound.release"), 2u);
    for (const uint64_t v : {vzp::kShieldVoice, vzp::kEngineVoice, vzp::kBeamVoice, vzp::kLightSlot})
        EXPECT_EQ(r.i32(v), -1);
    EXPECT_EQ(r.game().event_log.entries.back().kind, 2u);  // the meter withdrawn
    // At the intro path's start facing its second point.
    EXPECT_EQ(r.boss().position, states_point(300, 300, 300));
    // The first segment runs from (300, 300) to (400, 300), straight along x, which is the angle
    // 0. It also replaces the 0.5 the boss was placed with.
    EXPECT_EQ(r.boss().rotation.z.to_host(), 0.0f);
    EXPECT_EQ(r.boss().scene_state, 0);
    EXPECT_EQ(r.byte(vzp::kEscorts), 0);
    EXPECT_EQ(r.byte(vzp::kPathSlot), 0);
    EXPECT_EQ(r.i32(vzp::kUsedLines), 0);
    EXPECT_EQ(r.i16(vzp::kSaidLines), 0);
    EXPECT_EQ(r.fv(vzp::kSpeed), 0.0f);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kStatesBoss, vzp::kVelocity), Ps2Vec{});
    // The reset does not build anything itself. The next tick runs the ordinary set-up on the
    // cleared block, which brings the escorts back to 8 and hides the boss again.
    r.tick();
    EXPECT_EQ(r.byte(vzp::kEscorts), 8);
    EXPECT_EQ(r.boss().state, vzs::kWait);
}

// ---- The tail --------------------------------------------------------------------------------

TEST(VizodShipTail, ThePositionIsHeldInsideTheArenaButNotItsFourthLane) {
    struct Case {
        float x, y, z, w;
        float cx, cy, cz;
    };
    // Each axis is held to 22 to 1001, ends included: 1001 stays and 21.9 becomes 22. The fourth
    // lane keeps even 5000, so a clamp over all four lanes would be wrong.
    const Case cases[] = {
        {10, 500, 2000, -7, 22, 500, 1001},
        {22, 1001, 21.9f, 5000, 22, 1001, 22},
        {-1e30f, 1e30f, 500, 0, 22, 1001, 500},
    };
    for (const Case& c : cases) {
        BossStatesRig r;
        // The first tick is the set-up, which would overwrite the position. The second is a wait
        // tick, where the boss does not fly, so the clamp accounts for the whole change.
        r.tick();
        r.boss().position = states_point(c.x, c.y, c.z, c.w);
        r.tick();
        EXPECT_EQ(r.boss().position, states_point(c.cx, c.cy, c.cz, c.w)) << c.x << " " << c.y << " " << c.z;
    }
}

// ---- Headless fights ----------------------------------------------------------------------------

// Boarded at tick 10; the hero (riding the ship) circles the arena; a hit
// of 20 at tick 600 and a killing hit at tick 900 take the boss into its
// dying state; run to its removal, or, with `abort`, the landing request
// at tick 700 and a new fight.
struct BossFight {
    BossStatesRig rig;
    bool abort = false;
    bool own_fight = false;  // the boss's own fight steps and effects instead of the recording fake
    ParticleSystem particles;
    explicit BossFight(bool with_abort, bool with_own_fight = false) : abort(with_abort), own_fight(with_own_fight) {
        // A fixed seed, since the draws decide where the boss joins its paths and the pinned
        // digests depend on them.
        rig.ctx.seed = 2027;
        rig.fight.next_link = 20;
        if (own_fight) rig.run.install(rig.ctx, &particles);
    }
    void tick(uint64_t t) {
        // Returns before the frame, the hero or the boss is touched, so nothing in the digest
        // changes after the removal. This is why the two full fights end in a run of equal
        // digests.
        if (rig.boss().state >= 253) return;  // removed: no longer updated
        rig.ctx.frame = t;
        if (t == 10) rig.board();
        // One turn around (512, 512) takes about 1571 ticks. With a radius of 200 and a height of
        // 280 to 320 the hero stays well inside the arena's limits.
        const float a = 0.004f * float(t);
        rig.ctx.hero.position = states_point(512 + 200 * std::cos(a), 512 + 200 * std::sin(a), 300 + 20 * std::sin(3 * a));
        // Written on every tick, so the request stands for tick 700 alone and does not abort the
        // new fight as well.
        rig.game().controlled.request = abort && t == 700 ? 1 : 0;
        // The fight's clock starts at 10 and no run passes tick 1800, far below 9360. The boss
        // therefore keeps its maximum of 150 and the first hit leaves it 130.
        rig.game().help_state.progress.play_time = uint32_t(t);
        if (t == 600) states_hit(rig, 20.0f);
        // In the run with the abort this falls in the second intro lap, where it does not end the
        // fight: that run still finishes in the lap.
        if (t == 900) states_hit(rig, 1000.0f);
        if (own_fight)
            vizod_ship_update(rig.ctx, kStatesBoss);
        else
            rig.tick();
    }
};

void boss_fight_digest(Digest& d, const std::unique_ptr<BossFight>& f) {
    const ServicesContext& ctx = f->rig.ctx;
    const MobyRecord& m = ctx.table[kStatesBoss];
    const MobyRecord& ship = ctx.table[test::kShipRow];
    // The boss's whole block and the path table go in, so the trimming and every stored value are
    // pinned. Of the fake's log just the number of calls is taken, so a changed argument shows
    // only through its effect on the rest.
    d.add(ctx.seed, m.state, m.scene_state, m.flags, m.position, m.rotation, m.scale, m.pvars, ship.scene_state,
          ship.state, ship.pvars, ctx.game.controlled, ctx.game.scene_requests.size(),
          ctx.game.event_log.entries.size(), ctx.game.moby_events.size(), ctx.game.path_table, ctx.game.dialogue,
          f->rig.fight.log.calls().size());
}

// The fight with its own steps: the boss's digest and the effects it made.
void boss_own_fight_digest(Digest& d, const std::unique_ptr<BossFight>& f) {
    boss_fight_digest(d, f);
    const ServicesContext& ctx = f->rig.ctx;
    d.add(f->rig.run.particles.type04.size(), ctx.game.light_slots.keys, ctx.game.shake_requests.size());
    for (const LightSlot& l : ctx.game.light_slots.slots) d.add(l.state, l.colour, l.sphere);
    for (const auto& [type, n] : ctx.game.particle_types.counts) d.add(type, n);
    for (const MobyEvent& e : ctx.game.moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    // The real steps spawn and move other mobys, so each record of the table is added and not just
    // the boss and the ship.
    for (const MobyRecord& m : ctx.table.records) d.add(m.class_id, m.state, m.position);
}

// Looked up by name, with the tick count the tests below run. The fight and its abort share their
// first twelve digests because their scripts are the same up to tick 700. A deliberate change to
// the boss's behaviour means new values here.
const test::GoldenDigests kBossFightGoldens[] = {
    {"VizodShipOwnFight", 1800, 0x85122e5b788957b3,
     {0x26feab91532f96a6, 0x5eb633139da49a9d, 0x33d66869adc46bb7, 0x53dbfa21eb38d8ca, 0x510c8580038117a9,
      0x049356893354263a, 0xc61c16d2323772a3, 0xef72d57c561096d8, 0x9dbecbfb311b7eb4, 0x34d61cd5bd085fca,
      0x05beb6b125c0e17e, 0x0cbf20e0736d8935, 0x84ce6a3f0d1a8cb6, 0xd8c69867a162220a, 0xdaced92fa6cf65aa,
      0x3cfea75a8c915924, 0x072e03e83582345b, 0x3e60398af6ffc6e8, 0xf15cd2c81ed1039e, 0xc4f0444ff41df666,
      0xd6445fd949ddcdee, 0xd6445fd949ddcdee, 0xd6445fd949ddcdee, 0xd6445fd949ddcdee, 0xd6445fd949ddcdee,
      0xd6445fd949ddcdee, 0xd6445fd949ddcdee, 0xd6445fd949ddcdee, 0xd6445fd949ddcdee, 0xd6445fd949ddcdee,
      0xd6445fd949ddcdee}},
    {"VizodShipFight", 1800, 0xfe284ae21cf215a0,
     {0x7c24d36fdc8b82e0, 0x7fc72a9c53610d1c, 0x465a75cbfcd611aa, 0x0d62e6020a670945, 0xa47aeabfdc9e2133,
      0x8ce9366549d063f6, 0x790d912f2240f0b5, 0x15ef0ea3e268cf9d, 0x5ddf9de48ffa5be7, 0xba05ae2de566232e,
      0x0d7a54e451fc286c, 0x1dcfe238a83fcc23, 0xdd4b2dbec91e9db5, 0xa300fa157739bf01, 0x01dfb0d0b1d12c28,
      0x38543920d19126c7, 0xbc179002ccc48dea, 0xde14bed070bf675b, 0xe2bc51911da79efa, 0x88a2fda689139af7,
      0xe283a8c40560d6cc, 0xe283a8c40560d6cc, 0xe283a8c40560d6cc, 0xe283a8c40560d6cc, 0xe283a8c40560d6cc,
      0xe283a8c40560d6cc, 0xe283a8c40560d6cc, 0xe283a8c40560d6cc, 0xe283a8c40560d6cc, 0xe283a8c40560d6cc,
      0xe283a8c40560d6cc}},
    {"VizodShipFightAbort", 1000, 0x1866a5797edab28d,
     {0x7c24d36fdc8b82e0, 0x7fc72a9c53610d1c, 0x465a75cbfcd611aa, 0x0d62e6020a670945, 0xa47aeabfdc9e2133,
      0x8ce9366549d063f6, 0x790d912f2240f0b5, 0x15ef0ea3e268cf9d, 0x5ddf9de48ffa5be7, 0xba05ae2de566232e,
      0x0d7a54e451fc286c, 0x1dcfe238a83fcc23, 0x78b97622bd4ca2f9, 0xfe4a120ca376bf7b, 0x6345ed8c9556485c,
      0xcd37470b852082d4, 0x3539a8a8e58b9aca, 0x10fe9b0dbcf50f18}},
};

TEST(VizodShipHeadless, BoardingToTheRemovalRepeatablyAndAsPinned) {
    // Each run gets a fresh fight on the heap, so its parts, among them the particle system whose
    // address is given out, stay in one place.
    const auto build = [] { return std::make_unique<BossFight>(false); };
    const auto tick = [](std::unique_ptr<BossFight>& f, uint64_t t) { f->tick(t); };
    const auto digests = test::run_headless(build, tick, boss_fight_digest, 1800);
    // The second run catches anything that differs from run to run, such as state carried over.
    // The pinned values then catch a change in behaviour that repeats faithfully.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, boss_fight_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kBossFightGoldens, "VizodShipFight", digests));
    // The headless runs give back digests, so the script is played once more to look at the final
    // state itself.
    auto f = build();
    for (uint64_t t = 0; t < 1800; ++t) tick(f, t);
    EXPECT_GE(f->rig.boss().state, 253);
    const std::vector<SceneRequest>& s = f->rig.game().scene_requests;
    // Two requests in this order over the whole fight: code 24 first, then the falling state's
    // code 25 with the scene number.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].code, 24);
    EXPECT_EQ(s[1].code, 25);
    EXPECT_EQ(s[1].extra, uint64_t(kStatesScene));
    EXPECT_GT(f->rig.fight.log.count("attack_step"), 300u);
}

TEST(VizodShipHeadless, TheOwnFightWithItsEffectsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BossFight>(false, true); };
    const auto tick = [](std::unique_ptr<BossFight>& f, uint64_t t) { f->tick(t); };
    const auto digests = test::run_headless(build, tick, boss_own_fight_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, boss_own_fight_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kBossFightGoldens, "VizodShipOwnFight", digests));
    auto f = build();
    for (uint64_t t = 0; t < 1800; ++t) tick(f, t);
    EXPECT_GE(f->rig.boss().state, 253);
    EXPECT_GT(f->rig.run.particles.type04.size(), 1000u) << "sparks, flashes and smoke";
    size_t engine = 0;
    // Counts the events with sound 0 from the boss's own row, so that sounds of the other mobys
    // cannot satisfy the check.
    for (const MobyEvent& e : f->rig.game().moby_events) engine += e.sound == 0 && e.slot == kStatesBoss ? 1 : 0;
    EXPECT_GE(engine, 1u);
    for (const LightSlot& l : f->rig.game().light_slots.slots) EXPECT_EQ(l.state, 0) << "the light let go at the end";
}

TEST(VizodShipHeadless, TheAbortBuildsTheFightAgainRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BossFight>(true); };
    const auto tick = [](std::unique_ptr<BossFight>& f, uint64_t t) { f->tick(t); };
    const auto digests = test::run_headless(build, tick, boss_fight_digest, 1000);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, boss_fight_digest, 1000)));
    EXPECT_TRUE(test::matches_golden(kBossFightGoldens, "VizodShipFightAbort", digests));
    auto f = build();
    for (uint64_t t = 0; t < 1000; ++t) tick(f, t);
    // Set up again and, the hero still mounted, flying the intro lap anew.
    EXPECT_EQ(f->rig.fight.log.count("spawn_piece"), 20u);
    EXPECT_EQ(f->rig.boss().state, vzs::kIntroLap);
}

}  // namespace
}  // namespace qz::game
