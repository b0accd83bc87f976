// The level-11 small units: the split gate's twin, trigger and opening run;
// the tilting platform's damped swing, the hero's push and the 40-degree
// hand-off; the fighters' shot (trail, flight, fade, the ricochet on a hit,
// its draws in order); the stomp plate's memory and hints; the height
// checkpoint; and a headless run of all five, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/small.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dsmall_gate = dadurude_split_gate_pvar;
namespace dsmall_tilt = dadurude_tilt_platform_pvar;
namespace dsmall_shot = dadurude_shot_pvar;
namespace dsmall_plate = dadurude_stomp_plate_pvar;
namespace dsmall_spot = dadurude_height_checkpoint_pvar;

// Default slot of the unit under test. Helpers take a slot argument last, so tests that need a
// switch or a second half put it in slot 2 or 3 and leave this one alone.
constexpr uint64_t kDadurudeSmallSlot = 1;

// Level 11 is set for every rig because the stomp plate records its stomp only there and looks
// itself up by level and spawn id; a test that needs another level overrides current_level
// afterwards.
struct DadurudeSmallRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 8);
    InventoryCopy inventory;
    uint64_t frame = 1;
    DadurudeSmallRig() { level.game.current_level = 11; }
    MobyRecord& m(uint64_t slot = kDadurudeSmallSlot) { return level.table.records[slot]; }
    // Overwrites only class, state, pvars and position. Rotation, matrix, flags and scale keep
    // what the plain level gave them, so a test that depends on one of those sets it after this
    // call. The block is zeroed, so pvars a test does not set read as 0.
    MobyRecord& place(uint64_t slot, uint16_t class_id, uint64_t block, std::array<float, 3> at = {0, 0, 0}) {
        MobyRecord& r = m(slot);
        r.class_id = class_id;
        r.state = 0;
        r.pvars.assign(block, 0);
        r.position = {f(at[0]), f(at[1]), f(at[2]), f(0.0f)};
        return r;
    }
    // The value comes before the slot, so a call for another slot reads set(offset, value, slot).
    // Swapping the last two still compiles.
    void set(uint64_t at, uint32_t v, uint64_t slot = kDadurudeSmallSlot) { pvar_write_u32(level.table, slot, at, v); }
    void set_f(uint64_t at, float v, uint64_t slot = kDadurudeSmallSlot) { pvar_write_f32(level.table, slot, at, f(v)); }
    float f32(uint64_t at, uint64_t slot = kDadurudeSmallSlot) { return pvar_read_word(level.table, slot, at).to_host(); }
    // The word is read as unsigned and cast back, so a -1 stored as 0xFFFFFFFF comes out as -1.
    int32_t i32(uint64_t at, uint64_t slot = kDadurudeSmallSlot) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    // Runs one routine directly, without any dispatch on class or state. The frame number goes up
    // by one a call, starting at 1, even when a test ticks two slots in turn. The inventory is a
    // member of the rig, so the pointer stays good for the whole call.
    template <class Routine>
    void tick(Routine routine, uint64_t slot = kDadurudeSmallSlot) {
        ServicesContext ctx = level.context(frame++);
        ctx.inventory = &inventory;
        routine(ctx, slot);
    }
    // Sets all three conditions the platform checks: a non-zero ground kind, this moby as the
    // ground, and no frames in the air. Leaving one out gives no push.
    void stand_on(uint64_t slot) {
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = slot;
        level.hero.airborne_frames = 0;
    }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    size_t events() const { return level.game.moby_events.size(); }
    bool gone(uint64_t slot = kDadurudeSmallSlot) { return moby_state::is_removed(m(slot).state); }
    // The cache is empty until some unit writes to the hero, so an empty result means nothing was
    // written. The first half of the cached pair is dropped here.
    std::optional<HeroSnapshot> snapshot() {
        const auto& c = level.game.hero_snapshot_cache;
        if (!c.has_value()) return std::nullopt;
        return c->second;
    }
};

// ---- Split gate ----------------------------------------------------------------------

TEST(DadurudeSplitGate, StartRaisesTheGateAndSpawnsItsMirroredTwin) {
    DadurudeSmallRig r;
    r.level.classes->templates[kDadurudeSplitGateClass] = MobySpawnTemplate{.scale = f(0.5f)};
    MobyRecord& gate = r.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock, {10, 20, 3});
    gate.rotation = {f(2.5f), f(0.25f), f(1.0f), f(0.0f)};
    gate.colour = {1, 2, 3, 4};
    gate.render_word = 77;
    gate.flags = 0x0100;
    r.set_f(dsmall_gate::kSizeFactor, 2.0f);
    r.set(dsmall_gate::kTrigger, 5);
    r.set_f(dsmall_gate::kDistance, 4.0f);
    r.set(dsmall_gate::kFlag, 3);
    // A value on the original that must not reach the twin. Copying the whole block would carry
    // this 9.0 and the size factor 2.0 across, and the two zero checks at the end of the twin's
    // list would fail.
    r.set_f(dsmall_gate::kTravelled, 9.0f);
    r.tick(dadurude_split_gate_update);
    // The rise is 1.9 for each unit of size factor: 3 + 1.9 x 2 = 6.8. The comparison is exact, so
    // the expected value has to be computed in single precision in the same order.
    EXPECT_EQ(gate.position.z.to_host(), 3.0f + 1.9f * 2.0f);
    EXPECT_EQ(gate.scale.to_host(), 1.0f) << "size factor x the template's scale";
    EXPECT_EQ(gate.state, 1);
    uint64_t twin = 0;
    // The twin is looked for among the dynamic slots only, so the original in slot 1 cannot be
    // taken for it. Requiring state 1 also shows that the twin arrives already started: in state 0
    // it would raise itself again and spawn a twin of its own.
    for (uint64_t s = r.level.table.first_dynamic; s < r.level.table.size(); ++s)
        if (r.m(s).class_id == kDadurudeSplitGateClass && r.m(s).state == 1) twin = s;
    ASSERT_NE(twin, 0u);
    const MobyRecord& t = r.m(twin);
    // 2.5 + 3.14159 is about 5.642, past pi, so a full turn is taken off and about -0.642 is left.
    // Starting at 2.5 forces the wrap; a start at 0.25 would not.
    EXPECT_EQ(t.rotation.x.to_host(), 2.5f + 3.14159265f - 6.2831855f) << "x turned by pi, wrapped";
    EXPECT_EQ(t.rotation.y.to_host(), 0.25f);
    EXPECT_EQ(t.rotation.z.to_host(), 1.0f);
    EXPECT_EQ(t.position.z.to_host(), gate.position.z.to_host()) << "the raised position";
    EXPECT_EQ(t.colour, gate.colour);
    EXPECT_EQ(t.render_word, 77u);
    EXPECT_EQ(t.spawn_mark, 64);
    EXPECT_EQ(t.always_active, 1);
    EXPECT_EQ(t.flags, 0x0100);
    EXPECT_EQ(t.scale.to_host(), 1.0f);
    ASSERT_EQ(t.pvars.size(), dsmall_gate::kBlock);
    EXPECT_EQ(r.i32(dsmall_gate::kTrigger, twin), 5);
    EXPECT_EQ(r.f32(dsmall_gate::kDistance, twin), 4.0f);
    EXPECT_EQ(r.i32(dsmall_gate::kFlag, twin), 3);
    EXPECT_EQ(r.f32(dsmall_gate::kTravelled, twin), 0.0f) << "only 8, 16 and 20 are copied";
    EXPECT_EQ(r.f32(dsmall_gate::kSizeFactor, twin), 0.0f);

    // With no template the scale is 2.0 x 0 = 0, and the gate still moves on to state 1.
    DadurudeSmallRig none;  // no template: scale 0
    none.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock);
    none.set_f(dsmall_gate::kSizeFactor, 2.0f);
    none.tick(dadurude_split_gate_update);
    EXPECT_EQ(none.m().scale.to_host(), 0.0f);
    EXPECT_EQ(none.m().state, 1);
}

// The two switch classes are read through different fields. Class 830 counts as fired when its
// attack step is non-zero, whatever its state; class 615 counts in state 4, whatever its attack
// step. The rows set the field that should be ignored to a tempting value, such as state 4 with
// step 0 for class 830.
TEST(DadurudeSplitGate, OpensOnlyOnItsFiredSwitch) {
    struct Case {
        const char* what;
        int32_t trigger;
        uint16_t switch_class;
        uint8_t state, attack_step;
        bool opens;
    };
    const Case cases[] = {
        {"class 830, attack step set", 2, 830, 1, 1, true},
        {"class 830, attack step 0", 2, 830, 4, 0, false},
        {"class 615 in state 4", 2, 615, 4, 0, true},
        {"class 615 in state 3", 2, 615, 3, 9, false},
        {"another class", 2, 700, 4, 1, false},
        {"negative index", -1, 615, 4, 1, false},
        {"index past the table", 999, 615, 4, 1, false},
    };
    for (const Case& c : cases) {
        DadurudeSmallRig r;
        r.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock).state = 1;
        MobyRecord& sw = r.place(2, c.switch_class, 0);
        sw.state = c.state;
        sw.scene_state = c.attack_step;
        // The cast keeps the bits of -1, so the gate has to reject a negative index as well as one
        // past the table (999) before it looks up a record.
        r.set(dsmall_gate::kTrigger, static_cast<uint32_t>(c.trigger));
        r.set(dsmall_gate::kFlag, 2);
        // Entry 89 has to exist before the tick; 128 zeroed bytes also make a write to it show up
        // as a change from 0 to 1.
        r.level.game.level_bytes.assign(128, 0);
        r.tick(dadurude_split_gate_update);
        EXPECT_EQ(r.m().state, c.opens ? 2 : 1) << c.what;
        EXPECT_EQ(r.level.game.level_bytes[89], c.opens ? 1 : 0) << c.what << ": entry 87 + 2";
        EXPECT_EQ(r.events(), c.opens ? 1u : 0u) << c.what << ": the opening sound";
        if (c.opens) {
            EXPECT_EQ(r.level.game.moby_events[0].sound, 0) << c.what;
            EXPECT_EQ(r.level.game.moby_events[0].kind, 0u) << c.what;
        }
    }
}

// The entry is 87 plus the flag: 1 gives 88, -87 gives 0, the lowest entry there is, and -88 gives
// -1, which is not written. In all three cases the gate still opens and plays its sound, so the
// bounds check guards only the write.
TEST(DadurudeSplitGate, BothHalvesSetTheEntryAndPlayTheirSoundANegativeEntryIsSkipped) {
    for (const int32_t flag : {1, -87, -88}) {
        DadurudeSmallRig r;
        r.level.game.level_bytes.assign(128, 0);
        r.place(2, 615, 0).state = 4;
        // Slots 1 and 3 stand for the two halves and watch the same switch in slot 2. Both write
        // the same entry, which does no harm since the value is 1 either time, but each adds its
        // own sound, hence two events.
        for (uint64_t s : {kDadurudeSmallSlot, uint64_t{3}}) {
            r.place(s, kDadurudeSplitGateClass, dsmall_gate::kBlock).state = 1;
            r.set(dsmall_gate::kTrigger, 2, s);
            r.set(dsmall_gate::kFlag, static_cast<uint32_t>(flag), s);
            r.tick(dadurude_split_gate_update, s);
            EXPECT_EQ(r.m(s).state, 2) << flag;
        }
        EXPECT_EQ(r.events(), 2u) << flag;
        EXPECT_EQ(r.level.game.level_bytes[88], flag == 1 ? 1 : 0) << flag;
        EXPECT_EQ(r.level.game.level_bytes[0], flag == -87 ? 1 : 0) << flag << ": entry 0 is an entry";
    }
}

// The opening run against a plain model: speed eases up by the acceleration,
// at most the top speed, brakes to stop on the distance; the gate moves
// against its matrix's second row (normalised) by the speed.
TEST(DadurudeSplitGate, OpeningSlidesAgainstTheSecondRowAndStopsAtItsDistance) {
    DadurudeSmallRig r;
    MobyRecord& g = r.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock, {0, 0, 5});
    g.state = 2;
    // Elements 4 to 7 of the matrix are its second row. With length 2, a move that skipped the
    // normalising would cover twice the travelled distance, and the comparison inside the loop
    // would fail on the first ticks.
    g.matrix[4] = f(0.0f);
    g.matrix[5] = f(2.0f);  // length 2: normalised
    g.matrix[6] = f(0.0f);
    r.set_f(dsmall_gate::kDistance, 4.0f);
    float top = 0.0f;
    // At the top speed of about 1/30 a tick, a distance of 4 takes some 120 ticks, plus the easing
    // at both ends. 600 ticks leave the gate long at rest, so the checks below also show that it
    // does not creep on or swing back.
    for (int i = 0; i < 600; ++i) {
        r.tick(dadurude_split_gate_update);
        // Position and travelled distance are summed separately and round differently, so they are
        // compared within 1e-5 and not exactly.
        ASSERT_NEAR(g.position.y.to_host(), -r.f32(dsmall_gate::kTravelled), 1e-5f) << i << ": moved by each tick's speed";
        top = std::max(top, r.f32(dsmall_gate::kSpeed));
    }
    EXPECT_NEAR(r.f32(dsmall_gate::kTravelled), 4.0f, 1e-3f) << "braked onto its distance";
    EXPECT_NEAR(r.f32(dsmall_gate::kSpeed), 0.0f, 1e-3f);
    EXPECT_EQ(g.position.x.to_host(), 0.0f);
    EXPECT_EQ(g.position.z.to_host(), 5.0f);
    EXPECT_LE(top, 0.033333335f) << "never past the top speed";
    EXPECT_GT(top, 0.03f) << "it gathered speed";

    // The length is taken from x, y and z alone: the root of 9 + 16 is 5. The w lane is divided by
    // that same 5 but does not count towards it, so w moves by 2/5 of the speed.
    DadurudeSmallRig slanted;  // a row of (3, 4, 0, 2): x and y share the move 3 : 4, w moves too
    MobyRecord& d = slanted.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock, {1, 2, 3});
    d.state = 2;
    d.matrix[4] = f(3.0f);
    d.matrix[5] = f(4.0f);
    d.matrix[7] = f(2.0f);
    slanted.set_f(dsmall_gate::kDistance, 1.0f);
    slanted.tick(dadurude_split_gate_update);
    const float v = slanted.f32(dsmall_gate::kSpeed);
    ASSERT_GT(v, 0.0f);
    EXPECT_EQ(d.position.x.to_host(), 1.0f - 3.0f / 5.0f * v);
    EXPECT_EQ(d.position.y.to_host(), 2.0f - 4.0f / 5.0f * v);
    EXPECT_EQ(d.position.z.to_host(), 3.0f);
    EXPECT_EQ(d.position.w.to_host(), 0.0f - 2.0f / 5.0f * v) << "four lanes, the length over three";

    DadurudeSmallRig still;  // distance 0: never moves
    MobyRecord& s = still.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock, {1, 2, 3});
    s.state = 2;
    s.matrix[5] = f(1.0f);
    for (int i = 0; i < 30; ++i) still.tick(dadurude_split_gate_update);
    EXPECT_EQ(s.position.y.to_host(), 2.0f);

    // The travelled distance still grows while the gate stands still: the run is measured by the
    // speed and not by the change in position, so a gate with no direction finishes its run too.
    DadurudeSmallRig flat;  // a zero row: no move, no division by zero
    MobyRecord& z = flat.place(kDadurudeSmallSlot, kDadurudeSplitGateClass, dsmall_gate::kBlock, {1, 2, 3});
    z.state = 2;
    flat.set_f(dsmall_gate::kDistance, 1.0f);
    for (int i = 0; i < 30; ++i) flat.tick(dadurude_split_gate_update);
    EXPECT_EQ(z.position.y.to_host(), 2.0f);
    EXPECT_GT(flat.f32(dsmall_gate::kTravelled), 0.0f);
}

// Each block is one byte short of what its routine needs. The routine must return before touching
// anything: state, position, block size and the random seed all stay as they were. The tilting
// platform is not in the table because it grows a short block instead of refusing it.
TEST(DadurudeSmall, ShortBlocksDoNothing) {
    struct Case {
        const char* what;
        void (*routine)(ServicesContext&, uint64_t);
        uint64_t block;
    };
    const Case cases[] = {
        {"gate", &dadurude_split_gate_update, dsmall_gate::kBlock - 1},
        {"shot", &dadurude_shot_update, dsmall_shot::kBlock - 1},
        {"plate", &dadurude_stomp_plate_update, dsmall_plate::kBlock - 1},
        {"checkpoint", &dadurude_height_checkpoint_update, dsmall_spot::kBlock - 1},
    };
    for (const Case& c : cases) {
        DadurudeSmallRig r;
        r.place(kDadurudeSmallSlot, 1, c.block, {3, 4, 5});
        // A stray random draw would shift the numbers of whatever draws next, so the seed is
        // checked along with the visible fields.
        const uint32_t seed = r.level.seed;
        r.tick(c.routine);
        EXPECT_EQ(r.m().state, 0) << c.what;
        EXPECT_EQ(r.m().position.z.to_host(), 5.0f) << c.what;
        EXPECT_EQ(r.level.seed, seed) << c.what;
        EXPECT_EQ(r.m().pvars.size(), c.block) << c.what;
    }
}

// ---- Tilting platform ------------------------------------------------------------------

// The swing as written plainly: g = w - 0.004848137 w - 3.0864197e-5 f.
struct DadurudeTiltModel {
    float f = 0.0f, w = 0.0f;
    void step(float push) {
        float g = (w - 0.004848137f * w) - 3.0864197e-5f * f;
        // The constant kick at the end of the block takes its sign from l, and l = 0 would count
        // as positive. Without this test an empty platform would be pushed one way for ever.
        if (push != 0.0f) {
            // From rest with push 5, l is about 2.727e-4, and the constant raises it to about
            // 2.969e-4; that is both the speed and the tilt after the first tick.
            float l = 5.4541546e-5f * push;
            // A push counts double when it opposes both the tilt and the current speed, for
            // example a positive push while the tilt is -0.1 and still falling. Opposing only one
            // of them leaves it single. The speed tested here is already damped.
            if (g * l < 0.0f && f * l < 0.0f) l *= 2.0f;
            g = g + l + (l >= 0.0f ? 2.4240686e-5f : -2.4240686e-5f);
        }
        w = g;
        // The tilt moves by the speed just computed and not by the one from the tick before; using
        // the old speed would put every value one tick behind.
        f = f + g;
        // Keeps the tilt from -pi up to, but not including, pi. One correction is enough because a
        // tick moves it by far less than a full turn.
        if (f >= 3.14159265f) f -= 6.2831855f;
        if (f < -3.14159265f) f += 6.2831855f;
    }
};

TEST(DadurudeTiltPlatform, SwingsDampedAfterThePushAsThePlainModel) {
    DadurudeSmallRig r;
    MobyRecord& p = r.place(kDadurudeSmallSlot, 1178, 40, {10, 10, 2});
    p.matrix[0] = f(0.6f);
    p.matrix[1] = f(0.8f);
    p.matrix[2] = f(0.0f);
    // The hero is also 0.5 above the platform, but the third element of the row is 0, so height
    // adds nothing to the push.
    r.hero_at(13.0f, 14.0f, 2.5f);  // along the first row: 0.6 x 3 + 0.8 x 4 = 5
    DadurudeTiltModel model;
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 900; ++i) {
        // The hero and the matrix row stay fixed, so the push is the same 5 for all 60 ticks. The
        // remaining 840 ticks have no push and test the damping and the return force alone.
        const bool on = i < 60;
        if (on)
            r.stand_on(kDadurudeSmallSlot);
        else
            r.level.hero.ground_hit_kind = 0;
        r.tick(dadurude_tilt_platform_update);
        model.step(on ? 5.0f : 0.0f);
        ASSERT_EQ(p.rotation.y.to_host(), model.f) << i;
        ASSERT_EQ(r.f32(dsmall_tilt::kAngularSpeed), model.w) << i;
        // Both extremes start at 0 and are gathered only after the hero has left, so a pass needs
        // a real swing to each side and not just the tilt he caused.
        if (i > 60) lowest = std::min(lowest, model.f), highest = std::max(highest, model.f);
    }
    EXPECT_EQ(p.pvars.size(), dsmall_tilt::kBlock) << "grown from 40";
    EXPECT_EQ(r.i32(dsmall_tilt::kMotionPresent), 1);
    EXPECT_LT(lowest, 0.0f) << "it swings back through level after the hero leaves";
    EXPECT_GT(highest, 0.0f);
}

TEST(DadurudeTiltPlatform, ThePushCountsOnlyWhileStoodOnAndOnTheGround) {
    struct Case {
        const char* what;
        uint64_t kind, moby;
        int16_t air;
        bool pushed;
    };
    const Case cases[] = {
        {"standing on it", 1, kDadurudeSmallSlot, 0, true},
        {"kind 3 counts too", 3, kDadurudeSmallSlot, 0, true},
        {"kind 0", 0, kDadurudeSmallSlot, 0, false},
        {"another moby", 1, 2, 0, false},
        {"in the air", 1, kDadurudeSmallSlot, 1, false},
    };
    for (const Case& c : cases) {
        DadurudeSmallRig r;
        MobyRecord& p = r.place(kDadurudeSmallSlot, 1178, dsmall_tilt::kBlock);
        p.matrix[0] = f(1.0f);
        r.hero_at(2.0f, 0.0f, 0.0f);
        r.level.hero.ground_hit_kind = c.kind;
        r.level.hero.ground_hit_moby = c.moby;
        r.level.hero.airborne_frames = c.air;
        r.tick(dadurude_tilt_platform_update);
        // From rest and level, with no push, the damping and the return force are both 0, so the
        // tilt stays exactly 0. Testing against 0 without a tolerance therefore tells a push from
        // none.
        EXPECT_EQ(p.rotation.y.to_host() != 0.0f, c.pushed) << c.what;
    }
}

TEST(DadurudeTiltPlatform, PastFortyDegreesTheHeroIsHandedStateSixWhileHisPhaseIsLow) {
    struct Case {
        float tilt;
        uint32_t phase;
        bool override;
    };
    // 40 degrees is about 0.6981317 radians, and the close pairs put the limit right there on both
    // sides. The return force takes about 2.15e-5 off such a tilt within the tick, which would
    // bring 0.6981318 down to about 0.69811. Those rows therefore hold only when the tilt is
    // compared before this tick's swing is applied.
    const Case cases[] = {{0.7f, 0, true},         {-0.7f, 1, true},         {0.69f, 0, false},
                          {0.7f, 2, false},        {0.6981318f, 0, true},    {0.6981317f, 0, false},
                          {-0.6981318f, 0, true}, {-0.6981317f, 0, false}};
    for (const Case& c : cases) {
        DadurudeSmallRig r;
        MobyRecord& p = r.place(kDadurudeSmallSlot, 1178, dsmall_tilt::kBlock);
        p.rotation.y = f(c.tilt);
        r.stand_on(kDadurudeSmallSlot);
        r.level.hero.state_kind = c.phase;
        r.tick(dadurude_tilt_platform_update);
        const auto s = r.snapshot();
        // Kind 0 is the hand-off itself, not an empty entry, so a missing snapshot has to be ruled
        // out first.
        const bool found = s.has_value() && s->overrides[0].kind == 0;
        EXPECT_EQ(found, c.override) << c.tilt << " " << c.phase;
        if (found) {
            EXPECT_EQ(s->overrides[0].byte_arg, 1);
            EXPECT_EQ(s->overrides[0].word_arg, 6u);
        }
    }
}

TEST(DadurudeTiltPlatform, ItsMotionRecordCarriesTheTickRotation) {
    DadurudeSmallRig r;
    MobyRecord& p = r.place(kDadurudeSmallSlot, 1178, dsmall_tilt::kBlock);
    r.set_f(dsmall_tilt::kAngularSpeed, 0.01f);
    r.tick(dadurude_tilt_platform_update);
    // The reader is given a copy with the target flag set and the motion record's offset written
    // into pvar bytes 8 to 11, low byte first. Working on a copy leaves the platform's own block
    // as the routine wrote it.
    MobyRecord probe = p;
    probe.flags |= moby_flag::kTarget;
    for (uint32_t i = 0; i < 4; ++i) probe.pvars[8 + i] = static_cast<uint8_t>(dsmall_tilt::kMotion >> (8 * i));
    const MobyTriggerRecord rec = moby_trigger_record(probe).value();
    EXPECT_EQ(rec.rotation_delta[1].to_host(), p.rotation.y.to_host());
    EXPECT_EQ(rec.rotation_delta[0].to_host(), 0.0f);
    for (const Ps2Float& d : rec.displacement) EXPECT_EQ(d.to_host(), 0.0f);
}

// ---- Shot --------------------------------------------------------------------------------

struct DadurudeShotRig : DadurudeSmallRig {
    explicit DadurudeShotRig(std::array<float, 3> at = {100, 100, 20.5f}, std::array<float, 3> v = {0, 0, -1.0f}) {
        place(kDadurudeSmallSlot, 1017, dsmall_shot::kBlock, at);
        pvar_write_vec4(level.table, kDadurudeSmallSlot, dsmall_shot::kVelocity, {f(v[0]), f(v[1]), f(v[2]), f(0.0f)});
        set_f(dsmall_shot::kFade, 1.0f);
        set(dsmall_shot::kFlight, 3);
        set_f(dsmall_shot::kHitAmount, 2.0f);
    }
    const auto& sparks() { return level.rig->particles.type27; }
};

TEST(DadurudeShot, AHitLeavesFiveRicochetSparksAndIsRemovedTheSameTick) {
    test::LevelBuilder b;
    // The shot at x = y = 100 lands on this floor, so the builder's 24 to 26 are not in the units
    // of moby positions. A test that builds no floor leaves the shot in open space.
    b.floor(24, 26, 24, 26, 20.0);
    DadurudeShotRig r;
    r.level.world->level = b.build();
    const uint32_t seed = r.level.seed;
    r.tick(dadurude_shot_update);
    EXPECT_TRUE(r.gone());
    // Stops the test here if the count is wrong, since the checks below index all six sparks.
    ASSERT_EQ(r.sparks().size(), 6u) << "the trail spark and five ricochets";
    EXPECT_EQ(r.level.game.particle_types.counts[27], 6u);
    // Draws in order: the trail (colour, three for the offset, its spawn),
    // then six a ricochet spark, each one's life its fifth draw.
    EXPECT_EQ(test::steps_between(seed, r.level.seed), 5 + 5 * 6);
    // A copy, because the draw advances the seed it is given. The original seed is needed again
    // below to step to the later draws.
    uint32_t s = seed;
    const uint32_t colour = rgba_lerp_ps2(ps2_rand_float(s, f(0.0f), f(1.0f)), 0x80802000u, 0x80808020u);
    EXPECT_EQ(static_cast<uint32_t>(r.sparks()[0].a), colour);
    EXPECT_EQ(r.sparks()[0].b, 10);
    EXPECT_EQ(r.sparks()[0].vector.z.to_host(), -0.5f) << "half the velocity";
    EXPECT_EQ(r.sparks()[0].size.to_host(), 21000.0f);
    for (int i = 0; i < 5; ++i) {
        // The trail uses draws 1 to 5, so ricochet spark i starts after 5 + 6 i of them: its fifth
        // is draw 10 for i = 0 and draw 34 for i = 4. The life is 10 plus the remainder by 6, so
        // 10 to 15.
        const uint32_t fifth = rand_steps(seed, 5 + 6 * i + 5);
        EXPECT_EQ(r.sparks()[1 + i].b, 10 + static_cast<int32_t>(rand_field15(fifth) % 6)) << i;
        // 20.5 - 1 = 19.5: the sparks start where the shot has moved to, which is below the floor,
        // and not at the point of contact on it.
        EXPECT_EQ(r.sparks()[1 + i].position.z.to_host(), 19.5f) << i << ": from the new position";
        EXPECT_GT(r.sparks()[1 + i].vector.z.to_host(), 0.0f) << i << ": reflected off the floor";
    }
}

// The draws have to be made even when no spark can be created. Otherwise the shared random
// sequence would depend on whether particles are present, and everything drawn later would differ.
TEST(DadurudeShot, WithoutAParticleSystemTheDrawsAreTheSame) {
    test::LevelBuilder b;
    b.floor(24, 26, 24, 26, 20.0);
    DadurudeShotRig with, without;
    with.level.world->level = b.build();
    without.level.world->level = b.build();
    without.level.with_providers = false;
    with.tick(dadurude_shot_update);
    without.tick(dadurude_shot_update);
    EXPECT_EQ(with.level.seed, without.level.seed);
    EXPECT_TRUE(without.gone());
}

TEST(DadurudeShot, FliesItsFlightTimeThenFadesThirteenTicks) {
    DadurudeShotRig r({100, 100, 50}, {0.25f, 0, 0});
    r.set(dsmall_shot::kFlight, 4);
    int ticks = 0;
    std::vector<float> fades;
    // The limit of 100 ticks ends the loop if the shot never removes itself; the tick count below
    // then fails instead of the test hanging.
    while (!r.gone() && ticks < 100) {
        r.tick(dadurude_shot_update);
        ++ticks;
        // Read after the tick that removes the shot as well, so the last entry is the value that
        // ended it.
        fades.push_back(r.f32(dsmall_shot::kFade));
    }
    EXPECT_EQ(ticks, 3 + 13) << "three ticks counting 4 down to 1, then 13 of fading";
    EXPECT_EQ(fades[2], 1.0f);
    // Index 3 is the fourth tick, the first one of fading. Multiplying by 0.74 a tick leaves about
    // 0.027 after 12 ticks and about 0.01995 after 13, the first value under 0.02, which matches
    // the 13 ticks counted above.
    EXPECT_EQ(fades[3], 0.74f);
    EXPECT_LT(fades.back(), 0.02f);
    EXPECT_GE(fades[fades.size() - 2], 0.02f);
    // The shot moves on every tick, fading ones and the last included: 100 + 0.25 x 16 = 104.
    // Steps of 0.25 add up exactly in binary, so no tolerance is needed.
    EXPECT_EQ(r.m().position.x.to_host(), 100.0f + 0.25f * static_cast<float>(ticks));
    ASSERT_FALSE(r.sparks().empty());
    EXPECT_EQ(r.sparks()[0].vector.x.to_host(), 0.125f) << "the trail spark takes half the velocity";
}

// ---- Stomp plate -------------------------------------------------------------------------

struct DadurudeStompRig : DadurudeSmallRig {
    DadurudeStompRig() {
        MobyRecord& p = place(kDadurudeSmallSlot, 1179, dsmall_plate::kBlock, {20, 20, 4});
        p.respawn_group = 3;
        p.spawn_id = 42;
        hero_at(21.0f, 20.0f, 4.0f);
    }
    // Meets every condition for sinking at once: on the plate, hero state 34, and item 3 held.
    void stomp() {
        stand_on(kDadurudeSmallSlot);
        level.hero.state = 34;
        inventory.bytes[3] = 1;
    }
};

TEST(DadurudeStompPlate, StartsUpOrAlreadyDownWithItsSoundOnce) {
    DadurudeStompRig fresh;
    fresh.level.game.stomp_plate_word = 77;
    fresh.tick(dadurude_stomp_plate_update);
    EXPECT_EQ(fresh.m().state, 1);
    EXPECT_EQ(fresh.m().pvars[dsmall_plate::kBits], 8);
    EXPECT_EQ(fresh.level.game.stomp_plate_word, 0u);
    EXPECT_EQ(fresh.events(), 0u);

    DadurudeStompRig used;
    ServicesContext ctx = used.level.context(1);
    // The id is marked before the plate's first tick, because the plate looks up its past only
    // while starting. It then goes straight to state 2 without passing through state 1.
    moby_mark_spawn_id(ctx, kDadurudeSmallSlot);
    for (int i = 0; i < 5; ++i) used.tick(dadurude_stomp_plate_update);
    EXPECT_EQ(used.m().state, 2);
    // Down means 1.5 lower: 4.0 - 1.5 = 2.5. After five ticks it is still 2.5 with a single sound,
    // so the drop is made once and not repeated each tick.
    EXPECT_EQ(used.m().position.z.to_host(), 2.5f);
    EXPECT_EQ(used.events(), 1u);

    DadurudeStompRig destroyed;  // the level's destroyed set holds it
    destroyed.level.game.destroyed_ids.insert({11, 42});
    destroyed.tick(dadurude_stomp_plate_update);
    EXPECT_EQ(destroyed.m().state, 2);

    // The destroyed set is keyed by level and spawn id together, so the same id 42 under level 10
    // must not lower this plate.
    DadurudeStompRig elsewhere;  // the pair of another level
    elsewhere.level.game.destroyed_ids.insert({10, 42});
    elsewhere.tick(dadurude_stomp_plate_update);
    EXPECT_EQ(elsewhere.m().state, 1);
}

// Being in the map is not enough: an entry may be there with the value 0, which counts as not
// recorded.
bool dadurude_plate_recorded(const GameState& g) {
    const auto it = g.respawn_ids.find(42);
    return it != g.respawn_ids.end() && it->second != 0;
}

TEST(DadurudeStompPlate, SinksOnlyUnderTheStompWithItemThree) {
    struct Case {
        const char* what;
        uint32_t hero_state;
        uint8_t item;
        bool on;
        bool sinks;
    };
    const Case cases[] = {
        {"stomp with the item", 34, 1, true, true},
        {"another state", 33, 1, true, false},
        {"without the item", 34, 0, true, false},
        {"not on the plate", 34, 1, false, false},
    };
    for (const Case& c : cases) {
        DadurudeStompRig r;
        // The first tick only starts the plate, taking it from state 0 to 1. The stomp is set up
        // after it, so the second tick is the one under test.
        r.tick(dadurude_stomp_plate_update);
        if (c.on) r.stand_on(kDadurudeSmallSlot);
        r.level.hero.state = c.hero_state;
        r.inventory.bytes[3] = c.item;
        r.tick(dadurude_stomp_plate_update);
        EXPECT_EQ(r.m().state, c.sinks ? 2 : 1) << c.what;
        EXPECT_EQ(r.m().position.z.to_host(), c.sinks ? 2.5f : 4.0f) << c.what;
        EXPECT_EQ(r.events(), c.sinks ? 1u : 0u) << c.what;
        if (c.sinks) {
            EXPECT_EQ(r.level.game.moby_events[0].sound, 0) << c.what;
            EXPECT_EQ(r.level.game.moby_events[0].kind, 0u) << c.what;
        }
        EXPECT_EQ(dadurude_plate_recorded(r.level.game), c.sinks) << c.what;
    }
}

// Recording needs both level 11 and a group other than 255, while sinking needs neither. Such a
// plate goes down for now, but no record of it is left behind.
TEST(DadurudeStompPlate, OnAnotherLevelOrWithGroup255AStompIsNotRecorded) {
    struct Case {
        const char* what;
        uint32_t level;
        uint8_t group;
    };
    for (const Case& c : {Case{"level 10", 10, 3}, Case{"group 255", 11, 255}}) {
        DadurudeStompRig r;
        r.level.game.current_level = c.level;
        r.m().respawn_group = c.group;
        r.tick(dadurude_stomp_plate_update);
        r.stomp();
        r.tick(dadurude_stomp_plate_update);
        EXPECT_EQ(r.m().state, 2) << c.what << ": it still sinks";
        EXPECT_FALSE(dadurude_plate_recorded(r.level.game)) << c.what;
    }
}

// With the item the hint is only recorded on its first meeting (slot 108);
// without it the other hint is offered at once (message 11010, slot 113).
TEST(DadurudeStompPlate, NearbyHintsFollowTheItem) {
    struct Case {
        const char* what;
        uint8_t item;
        float hero_x;
        uint32_t kind;
        uint8_t group;
        int16_t shown108;
        int32_t asked;
        bool met = false;
    };
    // In the last column -1 means that no message was asked for. Holding the item, the first
    // meeting just raises the shown count of slot 108 to 1; when it is already 1, message 11009 is
    // offered and the count stays. State kinds 0 and 1 let the hints through, kind 2 does not, and
    // a distance of exactly 4.0 is already too far.
    const Case cases[] = {
        {"with the item", 1, 21.0f, 0, 3, 1, -1},
        {"with the item, met before", 1, 21.0f, 0, 3, 1, 11009, true},
        {"without the item", 0, 21.0f, 1, 3, 0, 11010},
        {"4.0 away", 0, 24.0f, 0, 3, 0, -1},
        {"state kind 2", 1, 21.0f, 2, 3, 0, -1},
        {"group 255", 0, 21.0f, 0, 255, 0, -1},
    };
    for (const Case& c : cases) {
        DadurudeStompRig r;
        r.level.game.help_state.help_table =
            std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>(2 * kHintSlots, 1));
        r.m().respawn_group = c.group;
        r.tick(dadurude_stomp_plate_update);
        // The hero is 5 above the plate, and the rows at x = 21 still count as near.
        r.hero_at(c.hero_x, 20.0f, 9.0f);
        r.inventory.bytes[3] = c.item;
        r.level.hero.state_kind = c.kind;
        // Stored after the starting tick and before the one under test, so the plate finds the
        // hint already shown once.
        if (c.met) help_record_store(r.level.game, 108, {0, 1, 0});
        r.tick(dadurude_stomp_plate_update);
        EXPECT_EQ(hint_slot(r.level.game, 108).shown, c.shown108) << c.what;
        EXPECT_EQ(r.level.game.help_state.reset_word, c.asked) << c.what;
        if (c.asked != -1) {
            EXPECT_EQ(r.level.game.help_state.pending_index, c.met ? 108u : 113u) << c.what;
        }
    }
}

// ---- Height checkpoint -------------------------------------------------------------------

TEST(DadurudeHeightCheckpoint, WritesItsSpotWhileTheHeroIsHighAndNotMounted) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float z;
        uint32_t hero_state;
        bool writes;
    };
    const Case cases[] = {
        {"above", 194.01f, 0, true},        {"at 194", 194.0f, 0, false},   {"below", 10.0f, 0, false},
        {"mounted", 300.0f, 50, false},     {"+inf", inf, 0, true},         {"-inf", -inf, 0, false},
        {"positive NaN", nan, 0, true},     {"negative NaN", -nan, 0, false},
    };
    for (const Case& c : cases) {
        DadurudeSmallRig r;
        r.place(kDadurudeSmallSlot, 361, dsmall_spot::kBlock);
        r.set(dsmall_spot::kSpot, 7);
        // The starting tick runs before the hero is moved up, so a write found later comes from
        // the second tick.
        r.tick(dadurude_height_checkpoint_update);
        EXPECT_EQ(r.m().activation_distance, 255) << c.what;
        EXPECT_EQ(r.m().state, 1) << c.what;
        r.level.hero.position.z = f(c.z);
        r.level.hero.state = c.hero_state;
        r.tick(dadurude_height_checkpoint_update);
        const auto s = r.snapshot();
        // The first value is 1 once the checkpoint has written, and the second carries the spot.
        // Spot 7 is used so that it cannot be mistaken for a field left at 0.
        const bool wrote = s.has_value() && s->two_values[0] == 1;
        EXPECT_EQ(wrote, c.writes) << c.what;
        if (wrote) {
            EXPECT_EQ(s->two_values[1], 7) << c.what;
        }
    }
    // The spot is read during the starting tick, so a checkpoint without one is gone before it can
    // ever write.
    DadurudeSmallRig gone;
    gone.place(kDadurudeSmallSlot, 361, dsmall_spot::kBlock);
    gone.set(dsmall_spot::kSpot, 0xFFFFFFFFu);
    gone.tick(dadurude_height_checkpoint_update);
    EXPECT_TRUE(gone.gone()) << "spot -1 removes the checkpoint";
}

// ---- Headless ----------------------------------------------------------------------------

// A gate pair opened by a switch at tick 100, a tilting platform the hero
// stands on for ticks 50..250, a stream of shots into a floor and out into
// the open, a plate stomped at tick 300 and a checkpoint the hero climbs
// past at tick 400; 600 ticks.
struct DadurudeSmallRun {
    DadurudeSmallRig rig;
    DadurudeSmallRun() {
        test::LevelBuilder b;
        b.floor(24, 26, 24, 26, 20.0);
        rig.level.world->level = b.build();
        rig.level.classes->templates[kDadurudeSplitGateClass] = MobySpawnTemplate{.scale = f(1.0f)};
        MobyRecord& gate = rig.place(1, kDadurudeSplitGateClass, dsmall_gate::kBlock, {50, 50, 10});
        gate.matrix[5] = f(1.0f);
        rig.set(dsmall_gate::kTrigger, 2, 1);
        rig.set_f(dsmall_gate::kSizeFactor, 1.0f, 1);
        rig.set_f(dsmall_gate::kDistance, 3.0f, 1);
        rig.set(dsmall_gate::kFlag, 1, 1);
        rig.place(2, 615, 0).state = 1;
        // The platform gets no block at all and has to grow its own on its first tick, as it did
        // from 40 bytes above.
        MobyRecord& tilt = rig.place(3, 1178, 0, {30, 30, 5});
        tilt.matrix[0] = f(1.0f);
        MobyRecord& plate = rig.place(4, 1179, dsmall_plate::kBlock, {60, 60, 4});
        plate.respawn_group = 2;
        plate.spawn_id = 12;
        rig.place(5, 361, dsmall_spot::kBlock);
        rig.set(dsmall_spot::kSpot, 3, 5);
        rig.level.game.level_bytes.assign(128, 0);
        rig.inventory.bytes[3] = 1;
    }
    void shoot(uint64_t t) {
        const SlotSpawn s = spawn_moby_slot(rig.level.table, *rig.level.classes, 1017, t);
        // When no slot is free the shot is simply left out, so the run depends on how quickly
        // spent shots give their slots back.
        if (!s.taken) return;
        MobyRecord& m = rig.m(s.slot);
        m.state = 1;
        m.pvars.assign(dsmall_shot::kBlock, 0);
        // Every second shot goes down. From z 22 at 0.3 a tick it is at 19.9 after 7 ticks,
        // through the floor at 20 and well inside its flight of 20. The others meet nothing and
        // end by fading, so both ways of being removed are covered.
        const bool down = t % 40 == 0;
        m.position = down ? Ps2Vec{f(100), f(100), f(22), f(0)} : Ps2Vec{f(90), f(90), f(40), f(0)};
        pvar_write_vec4(rig.level.table, s.slot, dsmall_shot::kVelocity,
                        down ? Ps2Vec{f(0.01f), f(0), f(-0.3f), f(0)} : Ps2Vec{f(0.3f), f(0.1f), f(0), f(0)});
        pvar_write_f32(rig.level.table, s.slot, dsmall_shot::kFade, f(1.0f));
        pvar_write_u32(rig.level.table, s.slot, dsmall_shot::kFlight, 20);
    }
    void tick(uint64_t t) {
        // Switch, shot and hero are all set before any unit runs, so the gate sees the switch fire
        // in this same tick.
        if (t == 100) rig.m(2).state = 4;
        if (t % 20 == 0) shoot(t);
        HeroRecord& h = rig.level.hero;
        // The branches exclude each other, so the hero is in one place at a time. Here he is 2
        // units along the platform's first row and pushes it the same way for 200 ticks. His state
        // is not touched, since the last branch has already left it at 0.
        if (t >= 50 && t < 250) {
            rig.stand_on(3);
            rig.hero_at(32.0f, 30.0f, 5.0f);
        } else if (t >= 300 && t < 310) {
            rig.stand_on(4);
            h.state = 34;
            rig.hero_at(60.5f, 60.0f, 4.0f);
        } else {
            h.ground_hit_kind = 0;
            h.state = 0;
            // Height 200 is above the checkpoint's limit of 194 and height 1 is below it, so the
            // checkpoint starts writing at tick 400.
            rig.hero_at(10.0f, 10.0f, t >= 400 ? 200.0f : 1.0f);
        }
        // Units run in slot order, and the size is read again on each pass. One spawned into a
        // higher slot than the unit now running gets its first update in the same tick, so
        // changing the order changes the pinned results.
        for (uint64_t s = 1; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.m(s);
            if (m.state >= moby_state::kDormant) continue;
            ServicesContext ctx = rig.level.context(t + 1);
            ctx.inventory = &rig.inventory;
            switch (m.class_id) {
                case kDadurudeSplitGateClass: dadurude_split_gate_update(ctx, s); break;
                case 1178: dadurude_tilt_platform_update(ctx, s); break;
                case 1017: dadurude_shot_update(ctx, s); break;
                case 1179: dadurude_stomp_plate_update(ctx, s); break;
                case 361: dadurude_height_checkpoint_update(ctx, s); break;
                default: break;
            }
        }
    }
};

// Hashes what the units can change. The random seed is included so that one draw too many or too
// few shows even when no moby looks different; sounds and sparks go in only as counts.
void dadurude_small_digest(Digest& d, const std::unique_ptr<DadurudeSmallRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.scale, m.pvars);
    d.add(l.seed, static_cast<uint64_t>(l.game.moby_events.size()), l.game.level_bytes);
    d.add(static_cast<uint64_t>(l.rig->particles.type27.size()));
    const auto& c = l.game.hero_snapshot_cache;
    d.add(static_cast<uint64_t>(c.has_value() ? c->first : 0));
    if (c.has_value()) d.add(c->second.two_values[0], c->second.two_values[1], c->second.overrides[0].kind);
}

// These values depend on the whole script above and on the fields and their order in the digest. A
// deliberate change to either needs new values; without such a change, a mismatch means that a
// unit behaves differently.
const test::GoldenDigests kDadurudeSmallGoldens[] = {
    {"DadurudeSmall", 600, 0x1f2f69ca10ba13e6,
     {0x200f7973e95ad58e, 0x8363386abeca1cab, 0x11f85cc6c0485414, 0xa404c7c901f8cb5f, 0x698e916e51406678,
      0x35bef7186ff223c9, 0xe3bebba48628ad3b, 0x21f78b2262e659ae, 0xa5cd6f265c91886f, 0xc36210860ced7904,
      0xe2f1c4e763abbc21}},
};

TEST(DadurudeSmallHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DadurudeSmallRun>(); };
    const auto tick = [](std::unique_ptr<DadurudeSmallRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dadurude_small_digest, 600);
    // The second run is built from nothing, so equal digests show that no result hangs on leftover
    // state or on memory addresses. The pinned values are compared separately, because a run can
    // repeat itself and still be wrong.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dadurude_small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDadurudeSmallGoldens, "DadurudeSmall", digests));
    // A scene in which nothing moved would also repeat perfectly. More than 300 different digests
    // in 600 ticks show that the units were really at work.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
