// The trespasser lock's update on its pad: the tints of the pad, the lock
// taken with the Reruzurave, the ring turns (five ticks of 6 degrees, then
// one cell), the selection that never wraps, the solved wait on the lock
// timer, the release, a lock opened before; and a headless run in which a
// pad script solves the lock, the drawing lighting its lamps from the first
// deferred queue, and opens it. One digest a tick; two runs agree and are
// pinned.
#include "qz-game/src/moby_update/classes/units/trespasser_lock.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <variant>
#include <string>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace lch = creature_host;
constexpr uint64_t kLockSlot = 1;
// Six degrees in radians: 6 * pi / 180 = 0.10472, the most the hero's heading may change in one
// tick.
constexpr float kStep = 0.104719765f;
constexpr int32_t kLevel = 2;

// The fixture plays the rest of the game around one lock: tests set the hero's ground, item and
// pad, call step(), then read the lock's record, its private block and the requests it left. The
// block is addressed by byte offset: 16 the lock timer, 20, 24 and 28 the cells of rings 1 to 3,
// 176 onward twelve lamp words, 224 the selected ring, 228 the running turn and 272 the camera
// blend.
struct LockPad : test::UnitArena {
    LockPad() : UnitArena(3) {
        lock(kLockSlot, 112, 128);
        hero_at(112.5f, 128);
        ctx.hero.rotation.z = lch::w(2.0f);
        ctx.hero.held_item = HeldItem{};  // a model in his hand
        // Destroyed marks are keyed by level and spawn id, so the level must be the one the tests
        // put in those keys.
        game().current_level = kLevel;
    }
    MobyRecord& me() { return moby(kLockSlot); }
    int32_t i32(uint64_t at) { return lch::pvar_i32(ctx.table, kLockSlot, at); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kLockSlot, at, static_cast<uint32_t>(v)); }
    void stand(bool on) {
        ctx.hero.ground_hit_kind = on ? 1 : 0;
        ctx.hero.ground_hit_moby = on ? kLockSlot : 0;
    }
    // held is the level of the buttons and pressed the edge; the caller passes both, since nothing
    // here derives one from the other or clears them between ticks.
    void pad(uint32_t held, uint32_t pressed) {
        ctx.hero.input.pad.buttons = held;
        ctx.hero.input.pad.pressed = pressed;
    }
    // What the hero does with the snapshot after the run: the state of a
    // kind-0 override and the placement.
    void hero_follows() {
        const auto& cache = game().hero_snapshot_cache;
        // A snapshot stamped with an earlier frame is left over from a previous run; applying it
        // again would pull the hero back to an old place and state.
        if (!cache || cache->first != ctx.frame) return;
        const HeroSnapshot& s = cache->second;
        for (const HeroOverride& o : s.overrides)
            if (o.kind == 0) ctx.hero.state = o.word_arg;
        if (s.posed != 0) {
            hero_at(s.pose_position[0].to_host(), s.pose_position[1].to_host(), s.pose_position[2].to_host());
            ctx.hero.rotation.z = s.pose_heading[0];
        }
    }
    // One moby run: the deferred calls of the last run (the program's
    // neighbours draw the lock), then the lock.
    void step() {
        ++ctx.frame;
        const auto* own = ctx.routines;
        // The deferred calls are run through the default routine table, and the arena's own table
        // is put back before the lock updates. Draining first means that a call queued in one step
        // is drawn in the next, so the lamps the lock tests are those of the previous step's
        // drawing.
        ctx.routines = &default_moby_routines();
        deferred_calls_drain(ctx);
        ctx.routines = own;
        trespasser_lock_update(ctx, kLockSlot);
        hero_follows();
    }
    // The lock taken, the camera in place and the hero turned to it.
    void worked() {
        step();  // start
        stand(true);
        ctx.hero.current_item_id = kLockItem;
        ctx.hero.equipment.trespasser = 1;
        step();
        ctx.hero.equipment.trespasser = 0;
        // The lock queues its drawing once the camera is in place, so a filled queue marks the end
        // of the blend. The limit of 200 steps ends the loop if that does not come; the trigger
        // was let go beforehand so that it plays no part in what follows.
        for (int i = 0; i < 200 && game().deferred.calls.empty(); ++i) step();
    }
    size_t sounds(int32_t sound) const {
        size_t n = 0;
        for (const MobyEvent& e : ctx.game.moby_events) n += e.slot == kLockSlot && e.sound == sound ? 1 : 0;
        return n;
    }
};

TEST(TrespasserLock, ThePadTintsAndTheStepSound) {
    struct Case {
        const char* name;
        bool on;
        uint32_t item;
        bool held;  // a model in the hero's hand
        uint32_t tint;
        bool taken;  // with the Reruzurave's trigger held
    };
    // Tints are read with red in the low byte: 0x804040c0 is red 0xc0 over green and blue 0x40,
    // 0x8040c040 is green 0xc0, both with alpha 0x80. The trigger is held in all five cases, so
    // the state shows that the pad, the item and the held model are each needed as well.
    const Case cases[] = {
        {"off the pad", false, kLockItem, true, 0x80808080u, false},
        {"no item", true, 0, true, 0x804040c0u, false},
        {"another item", true, 25, true, 0x804040c0u, false},
        {"the Reruzurave", true, kLockItem, true, 0x8040c040u, true},
        {"the Reruzurave, no held model", true, kLockItem, false, 0x804040c0u, false},
    };
    for (const Case& c : cases) {
        LockPad r;
        r.step();
        r.stand(c.on);
        r.ctx.hero.current_item_id = c.item;
        if (!c.held) r.ctx.hero.held_item.reset();
        r.ctx.hero.equipment.trespasser = 1;
        r.step();
        const uint32_t tint = uint32_t{r.me().colour[0]} | uint32_t{r.me().colour[1]} << 8 |
                              uint32_t{r.me().colour[2]} << 16 | uint32_t{r.me().colour[3]} << 24;
        EXPECT_EQ(tint, c.tint) << c.name;
        EXPECT_EQ(r.sounds(3), c.on ? 1u : 0u) << c.name;
        EXPECT_EQ(r.me().state, c.taken ? 2 : 1) << c.name;
    }
    // The step sound marks the change from off to on: two standing steps give one sound, and
    // stepping off and on again gives the second.
    LockPad r;
    r.step();
    r.stand(true);
    r.step();
    r.step();
    EXPECT_EQ(r.sounds(3), 1u) << "once while standing";
    r.stand(false);
    r.step();
    r.stand(true);
    r.step();
    EXPECT_EQ(r.sounds(3), 2u) << "again after stepping off";
    r.ctx.hero.ground_hold = 1;
    r.step();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kLockSlot, 18), 0);
    EXPECT_EQ(r.me().colour[0], 0x80) << "a held ground does not count as standing";
}

TEST(TrespasserLock, TheReruzuraveTakesTheHeroAndTheCamera) {
    LockPad r;
    r.step();
    r.stand(true);
    r.ctx.hero.current_item_id = kLockItem;
    r.step();
    EXPECT_EQ(r.me().state, 1) << "not without the trigger";
    r.ctx.hero.equipment.trespasser = 1;
    r.ctx.hero.view_angles = {lch::w(0.1f), lch::w(0.2f), lch::w(0.7f)};
    r.game().scene_requests.clear();
    r.step();
    EXPECT_EQ(r.me().state, 2);
    EXPECT_EQ(r.ctx.hero.state, 114u);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kLockSlot, 16), 60);
    ASSERT_EQ(r.game().scene_requests.size(), 1u);
    EXPECT_EQ(r.game().scene_requests[0].code, 0);
    EXPECT_EQ(lch::pvar_vec(r.ctx.table, kLockSlot, 240)[0], 112.5f);
    EXPECT_EQ(lch::pvar_vec(r.ctx.table, kLockSlot, 256)[2], 0.7f);
    EXPECT_EQ(lch::pvar_vec(r.ctx.table, kLockSlot, 256)[3], 0.0f);
    EXPECT_EQ(r.game().console_globals.at(kLockDialTextureWord), test::kUnitLockDial);
    const HeroSnapshot& snap = r.game().hero_snapshot_cache->second;
    bool anim = false;
    for (const HeroOverride& o : snap.overrides)
        anim = anim || (o.kind == 2 && o.byte_arg == 87 && o.word_arg == lch::w(6.0f).bits && o.word2_arg == 0);
    EXPECT_TRUE(anim) << "the take animation: sequence 87 for 6 frames";
    bool sent = false;
    for (const HeroOverride& o : snap.overrides) sent = sent || (o.kind == 0 && o.byte_arg == 0 && o.word_arg == 114);
    EXPECT_TRUE(sent) << "the hero sent to state 114 (flag 0)";
    // The camera moves for a while before the rings answer; the hero turns
    // at most 6 degrees a tick toward the lock.
    const float before = r.ctx.hero.rotation.z.to_host();
    r.game().scene_requests.clear();
    r.step();
    // The camera's kind-27 request with the hero's point and camera angles.
    ASSERT_EQ(r.game().scene_requests.size(), 2u);
    EXPECT_EQ(r.game().scene_requests[1].code, 27);
    const ScenePoints points{1, 0, {lch::w(112.5f), lch::w(128), lch::w(8)}, r.ctx.hero.view_angles, 0};
    EXPECT_EQ(std::get<ScenePoints>(r.game().scene_requests[1].body), points);
    EXPECT_NEAR(r.ctx.hero.rotation.z.to_host(), before - kStep, 1e-6f);
    EXPECT_TRUE(r.game().deferred.calls.empty());
    EXPECT_EQ(r.game().lock_worked_flag, (StampedFlag{1, r.ctx.frame}));
    int ticks = 1;
    while (r.game().deferred.calls.empty() && ticks < 300) {
        r.step();
        ++ticks;
    }
    EXPECT_GT(ticks, 60) << "the camera blend takes its time";
    EXPECT_LT(ticks, 300);
    EXPECT_GE(lch::pvar_f32(r.ctx.table, kLockSlot, 272), 0.99f);
    EXPECT_EQ(r.game().deferred.calls[0], deferred_call_of(deferred_kind::kTrespasserLock, kLockSlot));
}

// While the lock is worked the hero is drawn toward its joint 0 by at most
// 0.06666667 a tick along the whole 3-D offset (here 0.3, 0.2, 0.4 from
// it), and stands on it once nearer than that.
TEST(TrespasserLock, TheHeroIsDrawnToTheLocksJointInAllThreeAxes) {
    LockPad r;
    r.step();
    r.stand(true);
    r.ctx.hero.current_item_id = kLockItem;
    r.ctx.hero.equipment.trespasser = 1;
    r.step();
    ASSERT_EQ(r.me().state, 2);
    r.ctx.hero.equipment.trespasser = 0;
    const HostVec4 j = moby_joint_world(r.ctx, kLockSlot, 0);
    const std::array<float, 3> off = {0.3f, 0.2f, 0.4f};
    r.hero_at(j[0] + off[0], j[1] + off[1], j[2] + off[2]);
    r.ctx.hero.placement_word = 0x1234abcdu;
    r.step();
    // The placement carries the hero's own placement word beside the new
    // heading, so placing him leaves that word as it was.
    ASSERT_TRUE(r.game().hero_snapshot_cache.has_value());
    EXPECT_EQ(r.game().hero_snapshot_cache->second.pose_heading[1].bits, 0x1234abcdu);
    EXPECT_EQ(r.game().hero_snapshot_cache->second.pose_heading[0].bits, r.ctx.hero.rotation.z.bits);
    // The offset's length is sqrt(0.09 + 0.04 + 0.16) = 0.5385, and one step of 0.0667 takes off
    // 12.4 percent of it. Each axis keeps 0.8762 of its offset, so x goes from 0.3 to 0.2629. A
    // step limited per axis would give other numbers, since the limit applies to the length.
    const float len = std::sqrt(0.29f), keep = 1.0f - 0.06666667f / len;
    const auto at = [&r] { return lch::vec(r.ctx.hero.position); };
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(at()[k], j[k] + off[k] * keep, 5e-5f) << "axis " << k;
    // This offset is 0.0539 long, under one step, so the hero must land on the joint; a full step
    // would carry him past it to the other side.
    r.hero_at(j[0] + 0.03f, j[1] - 0.02f, j[2] + 0.04f);
    r.step();
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(at()[k], j[k], 5e-5f) << "axis " << k;
}

// The kind-1 request's record as four floats (the first word is 1).
std::array<float, 4> record_floats(const GameState& g, size_t which) {
    for (const SceneRequest& r : g.scene_requests) {
        if (r.code != 1) continue;
        const auto& bytes = std::get<SceneRecordPair>(r.body).records.at(which);
        std::array<float, 4> out{};
        for (size_t k = 0; k < 4; ++k) {
            uint32_t w = 0;
            for (size_t b = 0; b < 4; ++b) w |= uint32_t{bytes[4 * k + b]} << (8 * b);
            // Word 0 is an integer and is converted by value, while the other three are float bits
            // and are reinterpreted; a bit_cast of the integer 1 would give a tiny number near
            // 1.4e-45, not 1.
            out[k] = k == 0 ? static_cast<float>(w) : std::bit_cast<float>(w);
        }
        return out;
    }
    ADD_FAILURE() << "no kind-1 request";
    return {};
}

TEST(TrespasserLock, TheCameraTargetOnceBlended) {
    constexpr float kPi = 3.1415927f;
    struct Case {
        const char* name;
        int32_t cuboid;
        float heading, hero_x, hero_y;
        std::array<float, 3> point;
        std::array<float, 3> angles;
    };
    // Without a cuboid (-1), the target lies 2 from the midpoint between lock and hero, at heading
    // minus or plus pi/2, on the side nearer to the hero. For the hero at (112.5, 128) the
    // midpoint is (112.25, 128), both candidates are equally far and minus wins: (112.25, 126). At
    // (112, 130) the midpoint is (112, 129), and (112, 131) is 1 away from him against 3 for (112,
    // 127). The yaw expected is the opposite angle, back to the midpoint.
    const Case cases[] = {
        {"the camera cuboid", test::kUnitLockCameraCuboid, 0.5f - 3.14159f, 112.5f, 128, {112, 132, 11}, {0, 0.3f, 0.5f}},
        {"beside the lock, equal sides: h - pi/2", -1, 0.0f, 112.5f, 128,
         {std::cos(-kPi / 2) * 2 + 112.25f, std::sin(-kPi / 2) * 2 + 128, 9}, {0, 0, kPi / 2}},
        {"beside the lock, the hero's side", -1, 0.0f, 112, 130,
         {std::cos(kPi / 2) * 2 + 112, std::sin(kPi / 2) * 2 + 129, 9}, {0, 0, -kPi / 2}},
    };
    for (const Case& c : cases) {
        LockPad r;
        r.set_i32(232, c.cuboid);
        r.me().rotation.z = lch::w(c.heading);
        r.step();
        r.stand(true);
        r.ctx.hero.current_item_id = kLockItem;
        r.ctx.hero.equipment.trespasser = 1;
        r.step();
        r.ctx.hero.equipment.trespasser = 0;
        r.hero_at(c.hero_x, c.hero_y);
        // The blend at 272 is written as finished, so a single step reports the target itself and
        // not a point on the way to it.
        lch::set_pvar_f32(r.ctx.table, kLockSlot, 272, 1.0f);
        lch::set_pvar_f32(r.ctx.table, kLockSlot, 276, 0.0f);
        r.game().scene_requests.clear();
        r.step();
        const std::array<float, 4> a = record_floats(r.game(), 0), b = record_floats(r.game(), 1);
        EXPECT_EQ(a[0], 1.0f) << c.name;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[k + 1], c.point[k], 1e-4f) << c.name << " point " << k;
            EXPECT_NEAR(b[k + 1], c.angles[k], 1e-5f) << c.name << " angle " << k;
        }
    }
}

TEST(TrespasserLock, ARingTurnTakesFiveTicksThenMovesOneCell) {
    struct Case {
        const char* name;
        int32_t ring;
        uint32_t held;
        int32_t from, to;
    };
    // Left adds a cell and right takes one away, on twelve cells of 30 degrees: right from 0 gives
    // 11, left from 11 gives 0. Five ticks of 6 degrees make up one cell.
    const Case cases[] = {
        {"right, ring 1", 1, pad::kRight, 2, 1},
        {"right wraps", 2, pad::kRight, 0, 11},
        {"left, ring 3", 3, pad::kLeft, 4, 5},
        {"left wraps", 1, pad::kLeft, 11, 0},
        {"both: left wins", 2, pad::kLeft | pad::kRight, 5, 6},
    };
    for (const Case& c : cases) {
        LockPad r;
        r.worked();
        r.set_i32(224, c.ring);
        const uint64_t at = 20 + 4 * static_cast<uint64_t>(c.ring - 1);
        r.set_i32(at, c.from);
        r.pad(c.held, c.held);
        const size_t sounds = r.sounds(0);
        // Held all along: the turn starts, goes on for four more ticks and
        // reads no input meanwhile.
        r.step();
        EXPECT_EQ(r.sounds(0), sounds + 1) << c.name;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLockSlot, 286), 1) << c.name;
        // With the starting step before it and the closing step after it, this loop makes five
        // ticks. The cell must keep its old value while 228 is nonzero; it changes on the tick
        // that puts 228 back to 0, so no tick ends with both a new cell and a leftover angle.
        for (int tick = 1; tick < 4; ++tick) {
            r.step();
            EXPECT_EQ(r.i32(at), c.from) << c.name << " tick " << tick;
            EXPECT_NE(lch::pvar_f32(r.ctx.table, kLockSlot, 228), 0.0f) << c.name << " tick " << tick;
        }
        r.step();
        EXPECT_EQ(r.i32(at), c.to) << c.name;
        EXPECT_EQ(lch::pvar_f32(r.ctx.table, kLockSlot, 228), 0.0f) << c.name;
        // The button is still down on the fifth tick. A second sound would mean that a new turn
        // began on the tick that ended the first.
        EXPECT_EQ(r.sounds(0), sounds + 1) << c.name << ": input only between turns";
        r.pad(0, 0);
        r.step();
        EXPECT_EQ(r.i32(at), c.to) << c.name;
    }
}

TEST(TrespasserLock, TheSelectionNeverWraps) {
    struct Case {
        int32_t from;
        uint32_t pressed;
        int32_t to;
    };
    // Up lowers the ring number and Down raises it, held within 1 to 3. The word at 286 becomes 2
    // for each press, even for one that leaves the ring where it was, whereas the sound needs a
    // real change.
    const Case cases[] = {{1, pad::kUp, 1}, {2, pad::kUp, 1}, {3, pad::kDown, 3}, {2, pad::kDown, 3}, {1, pad::kDown, 2}};
    for (const Case& c : cases) {
        LockPad r;
        r.worked();
        r.set_i32(224, c.from);
        r.pad(0, c.pressed);
        const size_t sounds = r.sounds(1);
        r.step();
        EXPECT_EQ(r.i32(224), c.to) << c.from << " " << c.pressed;
        EXPECT_EQ(r.sounds(1), sounds + (c.to != c.from ? 1 : 0)) << c.from << " " << c.pressed;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLockSlot, 286), 2) << c.from << " " << c.pressed;
    }
}

TEST(TrespasserLock, TheReleaseTests) {
    struct Case {
        const char* name;
        uint32_t pressed;
        uint8_t dialog;
        uint32_t hero_state, item;
        bool leaves;
    };
    const Case cases[] = {
        {"triangle", pad::kTriangle, 0, 114, kLockItem, true},
        {"triangle over a dialog", pad::kTriangle, 1, 114, kLockItem, false},
        {"the hero left state 114", 0, 0, 20, kLockItem, true},
        {"another item", 0, 0, 114, 25, true},
        {"nothing", 0, 0, 114, kLockItem, false},
    };
    for (const Case& c : cases) {
        LockPad r;
        r.worked();
        r.pad(0, c.pressed);
        r.game().help_state.open = c.dialog;
        r.ctx.hero.state = c.hero_state;
        r.ctx.hero.current_item_id = c.item;
        r.game().scene_requests.clear();
        r.step();
        EXPECT_EQ(r.me().state, c.leaves ? 1 : 2) << c.name;
        bool kind5 = false;
        for (const SceneRequest& s : r.game().scene_requests) kind5 = kind5 || s.code == 5;
        EXPECT_EQ(kind5, c.leaves) << c.name;
        if (c.leaves) {
            EXPECT_EQ(pvar_read_u16(r.ctx.table, kLockSlot, 16), 60) << c.name;
            EXPECT_EQ(r.ctx.hero.state, 0u) << c.name << ": sent back to state 0";
        }
    }
}

TEST(TrespasserLock, SolvedOnlyAfterTheLockTimerRanOut) {
    LockPad r;
    r.worked();
    // One lamp at 2 and the others at 0 stand for a finished puzzle without turning any ring; in
    // the headless run below, a lamp whose light is still blocked reads 1.
    for (uint64_t k = 0; k < 12; ++k) r.set_i32(176 + 4 * k, 0);
    r.set_i32(176, 2);  // reached
    r.set_i32(176 + 4 * 6, 0);
    r.set_i32(176 + 4 * 9, 0);
    // Lamps are recomputed by the drawing; keep it from running.
    r.game().deferred.calls.clear();
    pvar_write_u16(r.ctx.table, kLockSlot, 16, 3);
    // step() drains the queue before the lock runs and the lock fills it again, so it has to be
    // emptied after each step or the next one would overwrite the lamps set above.
    const auto tick_undrawn = [&] {
        r.step();
        r.game().deferred.calls.clear();
    };
    tick_undrawn();
    EXPECT_EQ(r.me().state, 2);
    tick_undrawn();
    EXPECT_EQ(r.me().state, 2);
    // Right and triangle arrive on the very tick the timer ends. State 3 and a turn of 0 show that
    // the solved test comes ahead of both inputs.
    r.pad(pad::kRight, pad::kRight | pad::kTriangle);
    tick_undrawn();
    EXPECT_EQ(r.me().state, 3) << "the timer ran out: solved, and no release or turn on that tick";
    EXPECT_EQ(lch::pvar_f32(r.ctx.table, kLockSlot, 228), 0.0f);
    r.pad(0, 0);
    tick_undrawn();
    EXPECT_EQ(r.me().state, 3) << "waiting for the confirmation";
    r.pad(0, 0x2);
    tick_undrawn();
    EXPECT_EQ(r.me().state, 4);
    EXPECT_EQ(r.me().scene_state, 1);
    EXPECT_TRUE(r.game().destroyed_ids.contains({kLevel, test::kUnitLockSpawnId}));
    EXPECT_TRUE(r.game().active_ids.contains(test::kUnitLockSpawnId));
}

TEST(TrespasserLock, AnOpenedLockStartsOpenAndNeverReacts) {
    struct Case {
        const char* name;
        uint8_t respawn_group;
        bool destroyed, pending;
        uint8_t state;
    };
    // Either mark is enough to start open. Respawn group 255 means no group, and then both marks
    // are ignored, so the lock starts in state 1 as usual.
    const Case cases[] = {
        {"destroyed", 3, true, false, 4},
        {"pending respawn mark", 3, false, true, 4},
        {"neither", 3, false, false, 1},
        {"no respawn group", 255, true, true, 1},
    };
    for (const Case& c : cases) {
        LockPad r;
        r.me().respawn_group = c.respawn_group;
        if (c.destroyed) r.game().destroyed_ids.insert({kLevel, test::kUnitLockSpawnId});
        if (c.pending) r.game().pending_respawn_ids[test::kUnitLockSpawnId] = 1;
        r.step();
        EXPECT_EQ(r.me().state, c.state) << c.name;
        EXPECT_EQ(r.game().console_globals.at(kLockDialTextureWord), test::kUnitLockDial) << c.name;
    }
    LockPad r;
    r.game().destroyed_ids.insert({kLevel, test::kUnitLockSpawnId});
    r.step();
    // A copy of the whole block after the start, so that a change to any byte in the five later
    // steps shows, with ground, item and trigger all given.
    const auto pvars = r.me().pvars;
    r.stand(true);
    r.ctx.hero.current_item_id = kLockItem;
    r.ctx.hero.equipment.trespasser = 1;
    for (int i = 0; i < 5; ++i) r.step();
    EXPECT_EQ(r.me().state, 4);
    EXPECT_EQ(r.me().pvars, pvars);
    EXPECT_EQ(r.sounds(3), 0u);
}

TEST(TrespasserLock, AShortBlockDoesNothing) {
    LockPad r;
    // One byte under the size the update asks for. It must leave before its first write: the state
    // stays 0 rather than 1, and the dial texture is not published.
    r.me().pvars.resize(kTrespasserLockBlock - 1);
    r.stand(true);
    r.step();
    EXPECT_EQ(r.me().state, 0);
    EXPECT_TRUE(r.game().console_globals.empty());
}

TEST(TrespasserLock, TheRegistryRowRunsTheLock) {
    const auto routines = unit_routines();
    size_t found = 0;
    for (size_t i = 0; i < kUnitCount; ++i) {
        if (kUnitRows[i].name != "U96") continue;
        EXPECT_EQ(i, 29u);
        EXPECT_EQ(routines[i], &trespasser_lock_update);
        ++found;
    }
    EXPECT_EQ(found, 1u);
}

// ---- The headless run ----------------------------------------------------------

struct LockScript : LockPad {
    // The hero walks onto the pad at 10 with no item, selects the Reruzurave
    // at 30 and fires it at 40; once the camera is in place, ring 1 right
    // twice, down to ring 2 and left once, down to ring 3 and right once,
    // with an Up at ring 1 and a Down at ring 3 that do nothing; a confirm
    // press while solving, the confirmation after the timer.
    void tick(uint64_t t) {
        stand(t >= 10);
        ctx.hero.current_item_id = t >= 30 ? kLockItem : 0;
        ctx.hero.equipment.trespasser = t >= 40 && t < 43 ? 1 : 0;
        uint32_t held = 0, pressed = 0;
        // Each entry lasts one tick. A turn runs its five ticks without the button, so presses ten
        // ticks apart give one cell each. Worked back from the end values, the cells go 2, 1, 0 on
        // ring 1, 11 to 0 on ring 2 and 0 to 11 on ring 3.
        switch (t) {
            case 80: pressed = 0x2; break;
            case 150: pressed = pad::kUp; break;
            case 160: case 170: held = pad::kRight; break;
            case 180: pressed = pad::kDown; break;
            case 190: held = pad::kLeft; break;
            case 200: pressed = pad::kDown; break;
            case 210: pressed = pad::kDown; break;
            case 220: held = pad::kRight; break;
            case 330: pressed = 0x2; break;
            default: break;
        }
        pad(held, held | pressed);
        step();
    }
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kLockGoldens[] = {
    {"LockSolved", 360, 0x02a879ca687c8798,
     {0x91ec2a3cfe3b254a, 0x35d3b3f8dab71f95, 0xe341dab83ba5c1ad, 0x664159eff3efeb37, 0x3d3d27d9b22c4ec9,
      0x65aaab76f106ef3c, 0x2f1b43c6c1a60de9}},
};

auto lock_build = [] { return std::make_unique<LockScript>(); };
auto lock_tick = [](std::unique_ptr<LockScript>& f, uint64_t t) { f->tick(t); };
auto lock_digest = [](Digest& d, const std::unique_ptr<LockScript>& f) {
    const MobyRecord& m = f->ctx.table[kLockSlot];
    d.add(m.pvars, m.state, m.colour, m.scene_state);
    d.add(f->ctx.hero.position, f->ctx.hero.rotation, f->ctx.hero.state);
    const GameState& g = f->game();
    // The lists are added by their size; the quads are also added field by field below, so a lamp
    // drawn elsewhere or in another colour changes the digest even when the number of quads is the
    // same.
    d.add(g.hud_quads.size(), g.scene_requests.size(), g.moby_events.size(), g.deferred.calls.size());
    for (const HudQuad& q : g.hud_quads) d.add(q.texture, q.corners, q.uv, q.colour, q.mode);
};

TEST(TrespasserLockHeadless, APadScriptSolvesAndOpensTheLock) {
    const auto digests = test::run_headless(lock_build, lock_tick, lock_digest, 360);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(lock_build, lock_tick, lock_digest, 360)));
    EXPECT_TRUE(test::matches_golden(kLockGoldens, "LockSolved", digests));

    LockScript f;
    std::array<uint32_t, 5> seen{};
    uint64_t lit_at = 0, solved_at = 0;
    for (uint64_t t = 0; t < 360; ++t) {
        f.tick(t);
        ++seen.at(f.me().state);
        const bool lit = f.i32(176 + 4 * 6) == 2 && f.i32(176 + 4 * 9) == 2;
        if (lit && lit_at == 0) lit_at = t;
        if (f.me().state == 3 && solved_at == 0) solved_at = t;
        // Tick 215 lies after ring 2's turn and before ring 3's, which starts at 220: rings 1 and
        // 2 stand at 0, but lamp 6 still waits for ring 3.
        if (t == 215) {
            EXPECT_EQ(f.i32(20), 0);
            EXPECT_EQ(f.i32(24), 0);
            EXPECT_EQ(f.i32(224), 3) << "the selection stayed at ring 3";
            EXPECT_EQ(f.i32(176 + 4 * 9), 2) << "ring 2's piece lights lamp 9";
            EXPECT_EQ(f.i32(176 + 4 * 6), 1) << "ring 3's fixed piece still blocks ring 1's";
        }
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s) got += std::to_string(seen[s]) + " ";
    for (uint8_t s : {1, 2, 3, 4}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GT(lit_at, 220u);
    // The lock was taken at about tick 40 with the timer at 60, and the lamps light after 220. The
    // wait therefore counts from the lighting, not from the taking, or the lock would be solved at
    // once.
    EXPECT_GE(solved_at, lit_at + 60) << "the 60-frame lock timer";
    EXPECT_EQ(f.i32(28), 11);
    EXPECT_EQ(f.me().state, 4);
    EXPECT_EQ(f.ctx.hero.state, 0u);
    EXPECT_TRUE(f.game().destroyed_ids.contains({kLevel, test::kUnitLockSpawnId}));
}

}  // namespace
}  // namespace qz::game
