// The zidedi fighter over the zidedi arena: the set-up and its removals, the
// wait for the leader and the entry nearest to the point behind the view,
// the steering index's penalties and ties, the hit (hurt with its knock, or
// the kill without one), the kill's drop by the generator's roll and the
// leader's live count, the restart, the attack run's limits (three a leader,
// the load factors), the shot, the arena clamp; a headless wave of eight
// fighters around the player's ship, pinned.
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace zfp = zidedi_fighter_pvar;
namespace zfs = zidedi_fighter_state;
using formats::Ps2Float;

constexpr uint64_t kWingLeader = 2;
constexpr uint64_t kWingFighter = 3;
// Counted before and after a tick to tell whether a fighter fired.
constexpr uint16_t kWingShotClass = 1017;

// Exact position comparisons in these tests include w, so it is a parameter; path points take the
// default of 0.
Ps2Vec wing_point(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// A loop of `n` points of radius 80 around (512, 512, 320).
PathPoints wing_loop(int n) {
    PathPoints p;
    for (int i = 0; i < n; ++i) {
        // With twelve points they lie 30 degrees apart: point 1 at 30 degrees, point 9 at 270,
        // which is (512, 432).
        const float a = 6.2831853f * float(i) / float(n);
        p.push_back(wing_point(512 + 80 * std::cos(a), 512 + 80 * std::sin(a), 320));
    }
    return p;
}

// The leader in row 2 (released, state 2), the fighter in row 3 in its
// set-up state on path 0 (a loop of twelve), health 10; the hero riding the
// flying ship of row 1 at (512, 420, 320).
struct WingRig : test::ZidediArena {
    // The context keeps a pointer to this member, so a rig has to stay where it was built; a copy
    // would still record into the first one.
    test::RecordingSound sound;
    WingRig() {
        ctx.sound = &sound;
        // A single path, so 0 is the one index that can be used.
        game().path_table = {wing_loop(12)};
        MobyRecord& l = moby(kWingLeader);
        l.class_id = 500;
        l.state = 2;
        l.scene_state = kFighterLeaderReleased;
        l.position = wing_point(600, 600, 330);
        // Long enough for the leader's bytes that fighters read and change, its live count and its
        // attack count.
        l.pvars.assign(272, 0);
        make_fighter(kWingFighter);
        // Lets the wave below spawn more fighters of this class.
        level.level.classes->templates[kZidediFighterClass] = MobySpawnTemplate{};
        board();
    }
    // Gives a row all that the set-up state reads. It works on a spawned row as well, because the
    // whole block is zeroed first and then filled.
    void make_fighter(uint64_t row) {
        MobyRecord& f = moby(row);
        f.class_id = kZidediFighterClass;
        f.state = zfs::kSetUp;
        f.activation_distance = 1;
        f.pvars.assign(zfp::kBlock, 0);
        set_i32(zfp::kPath, 0, row);
        set_i32(zfp::kLeader, int32_t(kWingLeader), row);
        // -1 means no engine voice is held; the kill puts the same value back.
        set_i32(zfp::kEngineVoice, -1, row);
        set_f(zfp::kHealth, 10.0f, row);
        // The health that a restart restores, kept apart from the current health, which hits wear
        // down.
        pvar_write_u16(ctx.table, row, zfp::kStartHealth, 10);
    }
    // Meets the conditions of an attack: the hero's state 50, a controlled moby and the ship in
    // state 4. The attack tests take away one at a time.
    void board() {
        ctx.hero.state = 50;
        game().controlled.flag = 1;
        game().controlled.row = test::kShipRow;
        MobyRecord& s = moby(test::kShipRow);
        s.state = 4;
        s.position = wing_point(512, 420, 320, 1);
        pvar_write_vec4(ctx.table, test::kShipRow, 16, wing_point(1, 0, 0));
        pvar_write_f32(ctx.table, test::kShipRow, 100, Ps2Float::from_host(0.5f));
        hero_at(512, 420, 320);
    }
    void tick(uint64_t row = kWingFighter) { zidedi_fighter_update(ctx, row); }
    // Set up, released and flying on screen.
    void flying(uint64_t row = kWingFighter) {
        // The first tick goes from set-up to waiting, the second from waiting to flying, as the
        // leader is already released. The screen mark comes last, since an attack needs it.
        tick(row);
        tick(row);
        moby(row).always_active = 1;
    }
    MobyRecord& fighter() { return moby(kWingFighter); }
    uint8_t& leader_byte(uint64_t at) { return moby(kWingLeader).pvars.at(at); }
    void set_i32(uint64_t at, int32_t v, uint64_t row = kWingFighter) {
        pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
    }
    int32_t i32(uint64_t at, uint64_t row = kWingFighter) const {
        return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
    }
    int16_t i16(uint64_t at) const { return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, kWingFighter, at)); }
    void set_f(uint64_t at, float v, uint64_t row = kWingFighter) {
        pvar_write_f32(ctx.table, row, at, Ps2Float::from_host(v));
    }
    float fv(uint64_t at) const { return pvar_read_word(ctx.table, kWingFighter, at).to_host(); }
    size_t count_class(uint16_t c) const {
        size_t k = 0;
        // A freed record does not count, whatever class its field still names.
        for (const MobyRecord& m : ctx.table.records)
            if (m.class_id == c && m.state != moby_state::kFree) ++k;
        return k;
    }
    // A hit of the amount on the fighter in damage entry 0.
    void hit(float amount, int32_t kind = 0x10000, uint64_t row = kWingFighter) {
        DamageRecord d;
        d.source_kind = 1;
        d.source = test::kShipRow;
        d.target = row;
        d.hit_kind = kind;
        d.strength = Ps2Float::from_host(amount);
        // The knock of a hurt follows this +y, which is why the hurt test measures the y offset.
        d.direction = wing_point(0, 1, 0);
        d.hit_value = 1009;
        // There is one entry for all fighters, so a second hit before the next tick would replace
        // the first.
        game().damage_table.records.at(0) = d;
        moby(row).damage_slot = 0;
    }
};

// ---- Set-up and the wait ----------------------------------------------------------------

TEST(ZidediFighterSetUp, RemovedWithoutPlacementOrUsablePath) {
    struct Case {
        const char* name;
        uint8_t light;
        uint16_t draw;
        int32_t path;
        bool removed;
    };
    // Removal needs both placement fields at 0, or a path index outside the table. With one path
    // in it, -1 and 1 are the nearest indices on either side.
    const Case cases[] = {
        {"no light slot nor draw distance", 0, 0, 0, true},
        {"a draw distance only", 0, 9, 0, false},
        {"a light slot only", 3, 0, 0, false},
        {"no path", 1, 0, -1, true},
        {"a path past the table", 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WingRig r;
        r.fighter().activation_distance = c.light;
        r.fighter().spawn_mark = c.draw;
        r.set_i32(zfp::kPath, c.path);
        r.tick();
        // States from 253 up are the removed ones.
        EXPECT_EQ(r.fighter().state >= 253, c.removed) << int(r.fighter().state);
    }
}

TEST(ZidediFighterSetUp, WaitsHiddenAtTheSecondPoint) {
    WingRig r;
    // Set beforehand to show that the set-up clears bit 0x1000 while it sets bit 0x1.
    r.fighter().flags = 0x1000;
    r.tick();
    const MobyRecord& f = r.fighter();
    EXPECT_EQ(f.state, zfs::kWaiting);
    EXPECT_EQ(f.position, wing_loop(12)[1]);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kWingFighter, zfp::kEntry), wing_loop(12)[1]);
    EXPECT_EQ(r.i16(zfp::kTarget), 1);
    // The index before 0 wraps round to the last of the twelve points.
    EXPECT_EQ(r.i16(zfp::kPrevious), 11);
    EXPECT_EQ(r.i32(zfp::kOffScreen), 25);
    EXPECT_EQ(f.flags, 0x1);
    EXPECT_EQ(f.activation_distance, 255);
    EXPECT_EQ(f.spawn_mark, 255);
    EXPECT_EQ(f.always_active, 0);
    EXPECT_EQ(f.pvars.at(zfp::kDirection), 1);
}

TEST(ZidediFighterWait, HeldUntilTheLeaderReleasesThenInNearestBehindTheView) {
    WingRig r;
    r.tick();
    // A leader that lives but is in another scene state does not release its fighters.
    r.moby(kWingLeader).scene_state = 3;
    r.tick();
    EXPECT_EQ(r.fighter().state, zfs::kWaiting);
    // Released: the point 40 behind a view at (512, 380) looking along -y is
    // (512, 420), nearest to point 9 of the loop (512, 432).
    r.moby(kWingLeader).scene_state = kFighterLeaderReleased;
    r.ctx.view_position = wing_point(512, 380, 320);
    r.ctx.view_vector = {Ps2Float::from_host(0), Ps2Float::from_host(-3), Ps2Float::from_host(0)};
    r.tick();
    EXPECT_EQ(r.fighter().state, zfs::kFlying);
    EXPECT_EQ(r.i16(zfp::kTarget), 9);
    EXPECT_EQ(r.i16(zfp::kPrevious), 9);
    EXPECT_EQ(r.fighter().position, wing_loop(12)[9]);
    // The reverse of the wait: bit 0x1 is cleared and bit 0x1000 set.
    EXPECT_EQ(r.fighter().flags & 0x1001, 0x1000);
    EXPECT_EQ(r.fighter().always_active, 1);
}

TEST(ZidediFighterWait, EqualDistancesKeepTheLowerIndexAndNoLeaderReleasesToo) {
    WingRig r;
    // No leader at all, which must not leave the fighter waiting for good.
    r.set_i32(zfp::kLeader, -1);
    r.tick();
    // The view on the loop's centre without a direction: every point lies 80 away.
    r.ctx.view_position = wing_point(512, 512, 320);
    r.ctx.view_vector = {};
    // Swapped in after the set-up. The points lie 12 to the left, 12 to the right and 12 below the
    // view, an exact three-way tie, so index 0 shows that a later equal distance does not replace
    // the best.
    r.game().path_table = {{wing_point(500, 512, 320), wing_point(524, 512, 320), wing_point(512, 500, 320)}};
    r.tick();
    EXPECT_EQ(r.fighter().state, zfs::kFlying);
    EXPECT_EQ(r.i16(zfp::kTarget), 0);
}

// ---- The steering index ------------------------------------------------------------------

TEST(ZidediFighterBestIndex, PenaltiesTiesAndShortPaths) {
    // Eight points 10 apart, so that distances to an aim on the line can be read off directly.
    const PathPoints line = {wing_point(0, 0, 0), wing_point(10, 0, 0), wing_point(20, 0, 0), wing_point(30, 0, 0),
                             wing_point(40, 0, 0), wing_point(50, 0, 0), wing_point(60, 0, 0), wing_point(70, 0, 0)};
    PathPoints bent = line;
    // Takes point 4 out of the running by moving it 100 to the side, which leaves its two
    // neighbours equally near.
    bent[4] = wing_point(40, 100, 0);
    struct Case {
        const char* name;
        PathPoints path;
        // The index the search starts from. For the empty path it is 3, past the end, and has to
        // come back unchanged without a read.
        int64_t c;
        Ps2Vec aim;
        int64_t k;
    };
    // In the second row point 4 is hit exactly; in the third, point 2 is 1 away from the aim and
    // beats the start, which is 19 away. In the last row points 3 and 5 are both 10 away, and the
    // forward 3 is kept.
    const Case cases[] = {
        {"the target itself when nearest", line, 2, wing_point(20, 1, 0), 2},
        {"a nearer point ahead wins", line, 2, wing_point(40, 0, 0), 4},
        {"a point behind wins", line, 4, wing_point(21, 0, 0), 2},
        // Point 4 lifted off the line: points 3 and 5 lie 10 from the aim;
        // the backward one needs strictly less than the forward best.
        {"a tie goes to the forward point", bent, 4, wing_point(40, 0, 0), 5},
        {"a single point: no search", {wing_point(5, 5, 5)}, 0, wing_point(900, 0, 0), 0},
        {"an empty path: no search", {}, 3, wing_point(900, 0, 0), 3},
        // From 0 the search reaches 0..3 forward and 0, 7, 6, 5 backward:
        // point 4 is never a candidate.
        {"half the loop each way", line, 0, wing_point(40, 0, 0), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zidedi_fighter_best_index(c.path, c.c, c.aim), c.k);
    }
}

TEST(ZidediFighterBestIndex, AnAimOfExponent255WordsKeepsTheTarget) {
    // The words read as the largest floats: every distance overflows to
    // infinity, and none beats the starting best.
    const Ps2Vec far{Ps2Float::from_bits(0x7FC00000u), Ps2Float::from_bits(0xFF800000u), {}, {}};
    // With no candidate better than the starting best, the index passed in comes back.
    EXPECT_EQ(zidedi_fighter_best_index(wing_loop(8), 6, far), 6);
}


// ---- Hits -----------------------------------------------------------------------------------

TEST(ZidediFighterHit, AHurtFlashesAndKnocksAKillDoesNot) {
    struct Case {
        const char* name;
        uint8_t weight;  // the hit record's weight class
        float amount;
        bool kill;
    };
    // 3 of 10 leaves 7 and the flight goes on; 10 of 10 kills, unlike a plain comparison for more
    // than the health. With weight 0 even 0.5 kills, and an infinite strength kills as well rather
    // than upsetting the health.
    const Case cases[] = {
        {"a hurt", 1, 3.0f, false},
        {"the whole health", 1, 10.0f, true},
        {"a light fighter is killed outright", 0, 0.5f, true},
        {"an infinite amount", 2, std::numeric_limits<float>::infinity(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WingRig r;
        r.flying();
        r.fighter().pvars.at(zfp::kHealth + 8) = c.weight;
        // The two rigs are built and flown alike, so a difference after the next tick comes from
        // the hit alone.
        WingRig same;  // the same flight without the hit
        same.flying();
        same.moby(kWingFighter).pvars.at(zfp::kHealth + 8) = c.weight;
        r.hit(c.amount);
        // Also the second rig's seed at this point, so draws in both can be counted from it.
        const uint32_t seed = r.ctx.seed;
        r.tick();
        same.tick();
        EXPECT_EQ(r.fighter().damage_slot, 255);
        if (c.kill) {
            EXPECT_EQ(r.fighter().state, zfs::kKilled);
            EXPECT_EQ(r.fv(zfp::kHealth), 0.0f);
            // The flash byte tells the two outcomes apart: 120 for a kill, 250 for a hurt.
            EXPECT_EQ(r.fighter().pvars.at(zfp::kFlash + 7), 120);
            EXPECT_EQ(r.fighter().flags & 0x1000, 0);
            // Same place and same seed as the flight without the hit: a kill adds neither a knock
            // nor a draw.
            EXPECT_EQ(r.fighter().position, same.moby(kWingFighter).position);
            EXPECT_EQ(r.ctx.seed, same.ctx.seed);
        } else {
            EXPECT_EQ(r.fighter().state, zfs::kFlying);
            EXPECT_FLOAT_EQ(r.fv(zfp::kHealth), 7.0f);
            EXPECT_EQ(r.fighter().pvars.at(zfp::kFlash + 7), 250);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kWingFighter, zfp::kHurtTimer), 60);
            // Knocked up to 0.1 at random and 0.1 along the hit's +y first;
            // the knock's three draws on top of the flight's.
            const float dy = r.fighter().position.y.to_host() - same.moby(kWingFighter).position.y.to_host();
            EXPECT_NEAR(dy, 0.1f, 0.1001f);
            EXPECT_NE(r.fighter().position, same.moby(kWingFighter).position);
            // Counting draws catches a knock that would happen to move the fighter by a plausible
            // amount with the wrong number of random values.
            EXPECT_EQ(test::steps_between(seed, r.ctx.seed), test::steps_between(seed, same.ctx.seed) + 3);
        }
    }
}

TEST(ZidediFighterHit, ARecordWithoutTheHitBitsOnlyEmptiesTheSlot) {
    WingRig r;
    r.flying();
    // Kind 0x4 has none of the bits that make a hit; the strength of 5 would otherwise show in the
    // health.
    r.hit(5.0f, 0x4);
    r.tick();
    EXPECT_EQ(r.fighter().damage_slot, 255);
    EXPECT_EQ(r.fv(zfp::kHealth), 10.0f);
    EXPECT_EQ(r.fighter().state, zfs::kFlying);
}

// ---- Killed, hidden, restarted -----------------------------------------------------------

TEST(ZidediFighterKilled, TheLastDrawPicksTheDropAndTheLeaderCountsOneLess) {
    // Over many seeds: the roll is the tick's last draw; 0 drops class 224,
    // 1 to 6 class 228, 7 to 9 nothing.
    int seen[3] = {0, 0, 0};
    // Sixty seeds are enough for each of the three outcomes to turn up, which the checks after the
    // loop confirm.
    for (uint32_t s = 1; s <= 60; ++s) {
        SCOPED_TRACE(s);
        WingRig r;
        r.flying();
        r.fighter().state = zfs::kKilled;
        // A made-up voice, so that its release to -1 can be seen.
        r.set_i32(zfp::kEngineVoice, 7);
        // Runs through 0, 1 and 2. The 0 matters: the count is a byte, and one less would wrap to
        // 255.
        r.leader_byte(kFighterLeaderLive) = uint8_t(s % 3);
        const size_t d224 = r.count_class(224), d228 = r.count_class(228);
        // Set right before the tick, so the draws made while getting into flight have no influence
        // on the roll.
        r.ctx.seed = s;
        r.tick();
        // Rebuilds the roll from the seed left after the tick. That works because nothing draws
        // after it: the low 31 bits, modulo 10.
        const uint32_t roll = (r.ctx.seed & 0x7FFFFFFFu) % 10;
        const int kind = roll == 0 ? 0 : (roll <= 6 ? 1 : 2);
        ++seen[kind];
        EXPECT_EQ(r.count_class(224) - d224, kind == 0 ? 1u : 0u);
        EXPECT_EQ(r.count_class(228) - d228, kind == 1 ? 1u : 0u);
        EXPECT_EQ(r.fighter().state, zfs::kHidden);
        // Bits 0x1 and 0x40 are set and 0x1000 is cleared, the same flags as when the leader is
        // lost.
        EXPECT_EQ(r.fighter().flags & 0x1041, 0x41);
        EXPECT_EQ(r.i32(zfp::kEngineVoice), -1);
        EXPECT_EQ(r.leader_byte(kFighterLeaderLive), s % 3 == 0 ? 0 : s % 3 - 1);
    }
    // Without these the loop could pass with one of the outcomes never tested.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST(ZidediFighterKilled, TheDropLiesFourFartherFromTheView) {
    WingRig r;
    r.flying();
    r.fighter().state = zfs::kKilled;
    // The view at (500, 400) looks at the fighter along +y, so 4 farther is (500, 504). The w
    // words differ as well, and the drop's is expected to be -1, not the fighter's 2.
    r.fighter().position = wing_point(500, 500, 300, 2);
    r.ctx.view_position = wing_point(500, 400, 300, 5);
    uint32_t s = 1;
    for (;; ++s) {  // a seed that drops
        // The probe's fighter stays on the loop instead of at (500, 500), so the seed it finds is
        // good for the real rig as long as the position does not change how many draws come before
        // the roll.
        WingRig probe;
        probe.flying();
        probe.fighter().state = zfs::kKilled;
        probe.ctx.seed = s;
        probe.tick();
        const uint32_t roll = (probe.ctx.seed & 0x7FFFFFFFu) % 10;
        if (roll <= 6) break;
    }
    r.ctx.seed = s;
    // Noted before the tick, so that the search below looks just at rows the drop could have
    // taken.
    std::vector<uint64_t> free_rows;
    for (uint64_t i = 0; i < r.ctx.table.size(); ++i)
        if (r.moby(i).state == moby_state::kFree) free_rows.push_back(i);
    r.tick();
    bool found = false;
    for (const uint64_t i : free_rows) {
        const MobyRecord& m = r.moby(i);
        if (m.class_id != 224 && m.class_id != 228) continue;
        found = true;
        EXPECT_EQ(m.position, wing_point(500, 504, 300, -1));
    }
    // The position check sits inside the loop and would pass unnoticed if no drop were found.
    EXPECT_TRUE(found);
}

TEST(ZidediFighterHidden, RestartsWhenTheLeaderHoldsItsFightersAgain) {
    WingRig r;
    r.flying();
    r.fighter().state = zfs::kHidden;
    // Empty health, so that the 10 after the restart has to come from the stored start health.
    r.set_f(zfp::kHealth, 0.0f);
    r.tick();
    EXPECT_EQ(r.fighter().state, zfs::kHidden);  // still released
    r.moby(kWingLeader).scene_state = 0;
    r.tick();
    EXPECT_EQ(r.fighter().state, zfs::kSetUp);
    EXPECT_EQ(r.fv(zfp::kHealth), 10.0f);
    // The scene state alone would allow a restart; a leader that is gone must not trigger one.
    r.moby(kWingLeader).state = 254;  // gone: the fighter waits hidden for good
    r.fighter().state = zfs::kHidden;
    r.moby(kWingLeader).scene_state = 0;
    // Neither 0 nor 10, so a restart would show in the health even if the state were missed.
    r.set_f(zfp::kHealth, 1.0f);
    r.tick();
    EXPECT_EQ(r.fighter().state, zfs::kHidden);
    EXPECT_EQ(r.fv(zfp::kHealth), 1.0f);
}

TEST(ZidediFighterFlying, HidesWhenTheLeaderIsGoneOrWaiting) {
    // State 1 is a leader that still exists but waits, 253 one that is gone; both hide the fighter
    // at once.
    for (const uint8_t leader_state : {uint8_t{1}, uint8_t{253}}) {
        SCOPED_TRACE(int(leader_state));
        WingRig r;
        r.flying();
        r.moby(kWingLeader).state = leader_state;
        r.tick();
        EXPECT_EQ(r.fighter().state, zfs::kHidden);
        EXPECT_EQ(r.fighter().flags & 0x1041, 0x41);
        EXPECT_EQ(r.fighter().kept_in_grid, 0);
        EXPECT_TRUE(r.ctx.game.moby_events.empty());  // no engine sound asked for
    }
}

// ---- The attack run --------------------------------------------------------------------------

// A flying fighter near the ship (in range and on screen), in mode 1 with
// its shot due.
void wing_attacking(WingRig& r) {
    // Flies first, because the set-up and the wait would overwrite the position and the mode set
    // below.
    r.flying();
    // 20 from the ship at (512, 420), well in range.
    r.fighter().position = wing_point(512, 440, 320);
    r.fighter().scene_state = 1;
    pvar_write_u32(r.ctx.table, kWingFighter, zfp::kAttackTimer, 100);
    // One tick left, so the next tick brings the shot.
    pvar_write_u32(r.ctx.table, kWingFighter, zfp::kShotTimer, 1);
    r.set_f(zfp::kSpreadScale, 1.0f);
}

TEST(ZidediFighterAttack, StartsOnlyNearTheFlyingShipWhileFewerThanThreeAttack) {
    struct Case {
        const char* name;
        uint8_t ship_state, attacking, hero_state;
        float x;
        bool starts;
    };
    // The first row has two attackers, which still leaves room for a third. The later rows each
    // fail one condition: the count at 3, the ship's state, the hero's state, or the distance,
    // with x = 640 about 130 from the ship.
    const Case cases[] = {
        {"in range", 4, 2, 50, 512, true},
        {"three attack already", 4, 3, 50, 512, false},
        {"the ship not flying", 3, 0, 50, 512, false},
        {"the hero not mounted", 4, 0, 0, 512, false},
        {"out of range", 4, 0, 50, 640, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WingRig r;
        r.flying();
        r.moby(test::kShipRow).state = c.ship_state;
        r.ctx.hero.state = c.hero_state;
        r.leader_byte(kFighterLeaderAttacking) = c.attacking;
        // One path point at the fighter's own place keeps the flight from carrying it in or out of
        // range.
        r.game().path_table = {{wing_point(c.x, 440, 320)}};
        r.fighter().position = wing_point(c.x, 440, 320);
        r.tick();
        EXPECT_EQ(r.fighter().scene_state, c.starts ? 1 : 0);
        if (c.starts) {
            // A new attack starts with the full 600; the tick that starts it does not count down
            // yet.
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kWingFighter, zfp::kAttackTimer), 600u);
        }
    }
}

TEST(ZidediFighterAttack, AFourthFighterNeitherFiresNorCountsDown) {
    WingRig r;
    wing_attacking(r);
    r.leader_byte(kFighterLeaderAttacking) = 3;
    const size_t shots = r.count_class(kWingShotClass);
    r.tick();
    // The fighter adds itself before the limit is tested, so the count reaches 4 although it is
    // held back. Both timers stand still, and the attack goes on from there once there is room.
    EXPECT_EQ(r.leader_byte(kFighterLeaderAttacking), 4);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kWingFighter, zfp::kAttackTimer), 100u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kWingFighter, zfp::kShotTimer), 1u);
    EXPECT_EQ(r.count_class(kWingShotClass), shots);
}

TEST(ZidediFighterAttack, FiresBurstsUnlessTheEffectsAreLoaded) {
    struct Case {
        float a, b;
        bool fires;
        // With no load a shot reloads the timer with 6, with factors 0.5 and 0.3 with 7. When the
        // load stops the shot, the timer ends at 0 without a reload.
        uint32_t next_shot;  // the shot timer after the tick
    };
    const Case cases[] = {{0.0f, 0.0f, true, 6}, {0.5f, 0.3f, true, 7}, {0.9f, 0.0f, false, 0},
                          {0.2f, 0.9f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + 10 * c.b);
        WingRig r;
        wing_attacking(r);
        r.game().load_factor = Ps2Float::from_host(c.a);
        r.game().load_extra = Ps2Float::from_host(c.b);
        const size_t shots = r.count_class(kWingShotClass);
        const size_t sounds = r.game().sound_requests.size();
        r.tick();
        EXPECT_EQ(r.count_class(kWingShotClass) - shots, c.fires ? 1u : 0u);
        EXPECT_EQ(r.game().sound_requests.size() - sounds, c.fires ? 1u : 0u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kWingFighter, zfp::kShotTimer), c.next_shot);
        if (c.fires) {
            // The scale starts at 1 in this set-up and one shot takes it to between 0.92 and 0.94;
            // the limits leave a little room for rounding.
            EXPECT_GT(r.fv(zfp::kSpreadScale), 0.919f);
            EXPECT_LT(r.fv(zfp::kSpreadScale), 0.941f);
            // 20 to 40 degrees in radians, divided by 60: about 0.0058 to 0.0116.
            EXPECT_GT(r.fv(zfp::kSpreadAngle), 20.0f * 0.017453292f / 60.0f * 0.99f);
            EXPECT_LT(r.fv(zfp::kSpreadAngle), 40.0f * 0.017453292f / 60.0f);
        }
    }
}

TEST(ZidediFighterAttack, EndsOffScreenOrOutOfRangeAndCoolsDown) {
    for (const bool off_screen : {true, false}) {
        SCOPED_TRACE(off_screen);
        WingRig r;
        wing_attacking(r);
        if (off_screen)
            r.fighter().always_active = 0;
        else
            r.fighter().position = wing_point(512, 600, 320);
        r.tick();
        EXPECT_EQ(r.fighter().scene_state, 2);
        // The cool-down of 30 replaces the 100 left of the attack and is counted down in the same
        // tick. After 28 more ticks it stands at 1, and the next one returns the fighter to mode
        // 0.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kWingFighter, zfp::kAttackTimer), 29u);
        for (int i = 0; i < 28; ++i) r.tick();
        EXPECT_EQ(r.fighter().scene_state, 2);
        r.tick();  // the timer's last tick
        EXPECT_EQ(r.fighter().scene_state, 0);
    }
}

TEST(ZidediFighterFire, NothingWithoutAControlledMoby) {
    WingRig r;
    r.flying();
    r.game().controlled.flag = 0;
    const uint32_t seed = r.ctx.seed;
    // Called directly, so neither the timers nor the limits of an attack are in the way.
    zidedi_fighter_fire(r.ctx, kWingFighter, wing_point(0, 0, 0));
    EXPECT_EQ(r.count_class(kWingShotClass), 0u);
    // An unchanged seed shows that the routine leaves before its first draw.
    EXPECT_EQ(r.ctx.seed, seed);
    // With one: one shot from 2.6 toward the aim, three jitter draws.
    r.game().controlled.flag = 1;
    r.fighter().position = wing_point(512, 480, 320);
    zidedi_fighter_fire(r.ctx, kWingFighter, wing_point(512, 420, 320));
    EXPECT_EQ(r.count_class(kWingShotClass), 1u);
    // A lower bound, since the spawn of the shot may draw as well.
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed) >= 3, true);
}

TEST(ZidediFighterClamp, EveryStateEndsInsideTheArena) {
    WingRig r;
    // Both points lie outside the arena, so the set-up itself places the fighter there. x 5 and z
    // -40 come up to 20, y 2000 comes down to 1003, and w passes through as 3.
    r.game().path_table = {{wing_point(5, 2000, -40, 3), wing_point(5, 2000, -40, 3)}};
    r.tick();
    EXPECT_EQ(r.fighter().position, wing_point(20, 1003, 20, 3));
}

// ---- Headless ---------------------------------------------------------------------------------

// Eight fighters spawned on the loop with the leader released; the ship
// (the hero aboard) circles inside the loop; hits at ticks 200 (a hurt),
// 400 and 700 (kills), the leader holding its fighters from tick 900 to
// 960, so that the killed ones restart.
struct WingWave {
    WingRig rig;
    std::vector<uint64_t> rows;
    WingWave() {
        // A fixed seed, without which the pinned digests would mean nothing.
        rig.ctx.seed = 131;
        rows.push_back(kWingFighter);
        for (int i = 0; i < 7; ++i) {
            const SlotSpawn s = spawn_moby(rig.ctx, kZidediFighterClass);
            rows.push_back(s.slot);
            // The spawned row gets the same block as row 3, including the leader and path 0.
            rig.make_fighter(s.slot);
        }
        // With weight 0 the hit of 4 at tick 200 would kill, and the final count of kills would be
        // 3 instead of 2.
        for (const uint64_t row : rows) rig.moby(row).pvars.at(zfp::kHealth + 8) = 1;  // hurt before killed
        rig.game().path_table = {wing_loop(24)};
    }
    void tick(uint64_t t) {
        rig.ctx.frame = t;
        // About 628 ticks for a full circle, so the 1200 ticks take the ship round nearly twice.
        const float a = 0.01f * float(t);
        const float x = 512 + 40 * std::cos(a), y = 512 + 40 * std::sin(a);
        MobyRecord& ship = rig.moby(test::kShipRow);
        ship.position = wing_point(x, y, 320, 1);
        // The tangent of the ship's circle, its direction of flight; the view vector below points
        // the same way.
        pvar_write_vec4(rig.ctx.table, test::kShipRow, 16, wing_point(-std::sin(a), std::cos(a), 0));
        rig.hero_at(x, y, 320);
        rig.ctx.view_vector = {Ps2Float::from_host(-std::sin(a)), Ps2Float::from_host(std::cos(a)), {}};
        // The killed fighters are hidden by then and go back to set-up while the release is off;
        // from tick 960 they can enter again.
        rig.moby(kWingLeader).scene_state = t >= 900 && t < 960 ? 0 : kFighterLeaderReleased;
        // Cleared once for each tick of the wave, before the eight add themselves; the leader has
        // no update of its own here that would do it.
        rig.leader_byte(kFighterLeaderAttacking) = 0;
        // 4 leaves 6 of the health of 10, while 50 kills. The two kills use other hit bits,
        // 0x20000 and 0x200000, so the run covers those as well.
        if (t == 200) rig.hit(4.0f, 0x10000, rows[1]);
        if (t == 400) rig.hit(50.0f, 0x20000, rows[2]);
        if (t == 700) rig.hit(50.0f, 0x200000, rows[3]);
        for (const uint64_t row : rows) {
            MobyRecord& f = rig.moby(row);
            // On screen while in front of the ship.
            const float fx = f.position.x.to_host() - x, fy = f.position.y.to_host() - y;
            // The sum is the dot product of the fighter's offset with the ship's direction,
            // positive in front. At tick 0 the ship is at (552, 512) heading along +y, so a
            // fighter at (512, 592) gives 80 and is on screen. A fighter not flying is marked off
            // screen.
            f.always_active = f.state == zfs::kFlying && fx * -std::sin(a) + fy * std::cos(a) > 0 ? 1 : 0;
            zidedi_fighter_update(rig.ctx, row);
        }
    }
};

void wing_digest(Digest& d, const std::unique_ptr<WingWave>& w) {
    const ServicesContext& ctx = w->rig.ctx;
    // The sizes of the request lists stand for their contents, so an extra or missing request
    // shows up here, a changed one in most cases not.
    d.add(ctx.seed, ctx.game.moby_events.size(), ctx.game.sound_requests.size(), ctx.game.deferred.calls.size(),
          ctx.game.controlled, ctx.table[kWingLeader].pvars);
    for (const MobyRecord& m : ctx.table.records)
        d.add(m.class_id, m.state, m.scene_state, m.flags, m.position, m.rotation, m.pvars);
}

// These values hang on the script, the seed and the digest's fields and order as much as on the
// fighter's code.
const test::GoldenDigests kWingGoldens[] = {
    {"ZidediFighterWave", 1200, 0xca1f69407f43c517,
     {0xb83fa40be53af2e5, 0xb63bab5423e8f7c7, 0x67382af4fc08393b, 0x43825202a652d427, 0x93f0de9aff354d6b,
      0xc1291826d85f9bc7, 0x844ccb99d610103f, 0x1870a2d6e470f7a8, 0x33a6bb34ba7484cb, 0x8b1d692d4e87b279,
      0xd2a614b501a91249, 0xc289be8c41f1307b, 0x8b6ef83fa11e2e7e, 0x503eb2a73bbd48a9, 0xc4c16985b12bc7e6,
      0x0bffcf03c714fad3, 0x5f5d3bd83e85c8d8, 0x204018bc6615b136, 0x4b7bf23d5527903a, 0x3d33d61b916fe14a,
      0x67ea61f85095fae1}},
};

TEST(ZidediFighterHeadless, AWaveAroundTheShipRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<WingWave>(); };
    const auto tick = [](std::unique_ptr<WingWave>& w, uint64_t t) { w->tick(t); };
    const auto digests = test::run_headless(build, tick, wing_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, wing_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kWingGoldens, "ZidediFighterWave", digests));
    // A wave that got stuck would also be repeatable; this many different digests show that things
    // keep moving.
    EXPECT_GT(test::distinct_digests(digests), 1100u);
    auto w = build();
    size_t killed = 0;
    for (uint64_t t = 0; t < 1200; ++t) {
        tick(w, t);
        // Killed lasts until the fighter's next update, which hides it, so looking once after each
        // tick counts each kill exactly once.
        for (const uint64_t row : w->rows) killed += w->rig.moby(row).state == zfs::kKilled ? 1 : 0;
    }
    // The hits at ticks 400 and 700; the one at 200 only hurts.
    EXPECT_EQ(killed, 2u);
    EXPECT_GT(w->rig.game().sound_requests.size(), 10u);  // shots fired
    for (const uint64_t row : w->rows) {
        // Flying on, near the loop of radius 80.
        const MobyRecord& m = w->rig.moby(row);
        // Holds for the two killed fighters too, since they restarted while the leader held its
        // fighters.
        EXPECT_EQ(m.state, zfs::kFlying) << row;
        const float dx = m.position.x.to_host() - 512, dy = m.position.y.to_host() - 512;
        // Steering cuts and overshoots the corners of the path, so a band from 60 to 100 is
        // accepted.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 80.0f, 20.0f) << row;
    }
}

}  // namespace
}  // namespace qz::game
