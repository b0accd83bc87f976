// The level-16 lift: what freezes it, its place at the top, what calls it
// (a hero waiting at the other end within 20 units, a rider), its braked
// trip onto the other end, its halt over a hero just below it in the shaft
// (only going down), its travel sound, its glow requests and its motion
// record, a rider keeping it travelling; its glow rings against a plain
// model (corners, alternating turns, the speed's colour, the count of rings,
// the guards, a spacing too small to move a ring); and a headless ride,
// pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace vlt_p = vazida_lift_pvar;

// The lift's slot in a table of three. The same number goes into the hero's ground_hit_moby when
// he stands on it.
constexpr uint64_t kVltLift = 1;
constexpr float kVltX = 40.0f, kVltY = 50.0f;
// The shaft: cylinder 1, centre (40, 50, 20), half-height 10: the lift
// rests at 30.5 (top) or 10.5 (bottom).
constexpr float kVltCentreZ = 20.0f, kVltHalf = 10.0f;
// Each is an end of the cylinder plus 0.5: 20 + 10 + 0.5 and 20 - 10 + 0.5.
constexpr float kVltTop = 30.5f, kVltBottom = 10.5f;
// The next float above 0.1f. The trip test takes it as the ceiling for the speed, the glow test as
// the speed of the full colour.
constexpr float kVltTopSpeed = 0.10000001f;
constexpr uint16_t kVltGlowRecord = 156;

formats::Ps2Float vlt_w(float v) { return formats::Ps2Float::from_host(v); }

formats::ShapeRecord vlt_shaft(float half, float cz) {
    formats::ShapeRecord r{};
    const auto put = [&](size_t at, float v) { test::put_shape_float(r, at, v); };
    put(0, 2.5f);
    put(20, 2.5f);
    put(40, half);
    put(48, kVltX);
    put(52, kVltY);
    put(56, cz);
    put(60, 1.0f);
    return r;
}

// A lift in state 0 at height 0, not yet placed; the first tick moves it to the top. The tests
// then steer it by moving the hero, or by writing its state, scene_state, height and pvars
// directly between ticks.
struct VltRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    uint64_t frame = 1;
    std::vector<DeferredCall> calls;  // the last tick's
    explicit VltRig(float half = kVltHalf, float cz = kVltCentreZ) {
        level.game.current_level = 16;
        install(half, cz);
        MobyRecord& m = lift();
        m.class_id = kVazidaLiftClass;
        m.state = 0;
        m.position = {vlt_w(kVltX), vlt_w(kVltY), vlt_w(0), vlt_w(1)};
        // The rotation is not zero, so a motion record that published the rotation itself, and not
        // its change, would show up in the placement test.
        m.rotation = {vlt_w(0.1f), vlt_w(0.2f), vlt_w(0.3f), vlt_w(0)};
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = vlt_w(k % 5 == 0 ? 1.0f : 0.0f);
        // Elements 8 and 9 tilt the matrix's third row. The glow model takes them as ux and uy, by
        // which the upper and lower edges of a ring are shifted apart.
        m.matrix[8] = vlt_w(0.2f);
        m.matrix[9] = vlt_w(-0.4f);
        m.pvars.assign(vlt_p::kBlock, 0);
        set_i(vlt_p::kShaft, 1);
        set_f(vlt_p::kRingOffset, 0.25f);
        set_f(vlt_p::kRingSpacing, 2.0f);
        // About 64 units across from the shaft, far beyond the 20 within which he would call the
        // lift.
        hero_at(0, 0, 0);
    }
    void install(float half, float cz) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The real shaft is cylinder 1. Cylinder 0 lies at the origin, so a lift that ignored its
        // shaft index would end up at the wrong height.
        shapes->cylinders = {test::cuboid_at(0, 0, 0), vlt_shaft(half, cz)};
        shapes->cuboids = {vlt_shaft(half, cz), vlt_shaft(half, cz), vlt_shaft(half, cz)};  // never read
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
    }
    MobyRecord& lift() { return level.table.records[kVltLift]; }
    float z() { return lift().position.z.to_host(); }
    float fv(uint64_t at) { return pvar_read_word(level.table, kVltLift, at).to_host(); }
    // Read as signed, so that the value for no voice compares as -1.
    int32_t iv(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kVltLift, at)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(level.table, kVltLift, at, vlt_w(v)); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(level.table, kVltLift, at, static_cast<uint32_t>(v)); }
    void hero_at(float x, float y, float hz) { level.hero.position = {vlt_w(x), vlt_w(y), vlt_w(hz), vlt_w(1)}; }
    // A rider is a hero whose ground hit names the lift, with a kind other than 0 and a hold of 0.
    // Stepping off clears the hit but leaves him where he is, so callers move him away themselves.
    void stand_on(bool on, uint16_t hold = 0) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kVltLift : 0;
        level.hero.ground_hold = hold;
        if (on) hero_at(kVltX, kVltY, z());
    }
    // Decides whether tick carries the hero. It does not look at the hold, so a held hero is
    // carried too although he does not send the lift off.
    bool riding() const { return level.hero.ground_hit_kind != 0 && level.hero.ground_hit_moby == kVltLift; }
    test::RecordingSound& sound() { return level.rig->sound; }
    // One tick on a fresh call queue; a rider is carried along.
    void tick() {
        level.game.deferred.calls.clear();
        // The run frame and the context's frame are kept equal; the context then advances the
        // rig's count for the next tick.
        level.game.run_frame = frame;
        ServicesContext ctx = level.context(frame++);
        vazida_lift_update(ctx, kVltLift);
        calls = level.game.deferred.calls;
        // Done after the update, so during a tick the lift still sees the rider at the height
        // where the last tick left it.
        if (riding()) hero_at(kVltX, kVltY, z());
    }
    bool glow_asked() const {
        // The whole call is compared, so a request for another record or another slot does not
        // count.
        for (const DeferredCall& c : calls)
            if (c == DeferredCall{deferred_kind::kBatches, 0, kVltGlowRecord, 0, kVltLift}) return true;
        return false;
    }
    // Ticks until the lift rests again (at most `limit`).
    int until_rest(int limit = 1000) {
        int n = 0;
        // It ticks before it looks at the state, so a lift already at rest still gets one tick. A
        // result equal to the limit can mean that it did not come to rest.
        do {
            tick();
            ++n;
        } while (lift().state != vazida_lift_state::kResting && n < limit);
        return n;
    }
    // The movement the last tick published, as x, y, z and a fourth word. After the placement it
    // reads 0, 0, 30.5, 0, since the lift jumped there from height 0.
    std::array<float, 4> moved() {
        return {fv(vlt_p::kMoved), fv(vlt_p::kMoved + 4), fv(vlt_p::kMoved + 8), fv(vlt_p::kMoved + 12)};
    }
};

// Each guard is tried in the states 0, 2 and 3, because the lift has to stay frozen whether it is
// unplaced, resting or travelling. The speed, the voice and the rider are there to give a lift
// that is not frozen something to change.
TEST(VazidaLift, AShortBlockOrAMissingShaftFreezesIt) {
    struct Case {
        const char* what;
        size_t block;
        int32_t shaft;
        bool record;
    };
    const Case cases[] = {
        {"191 bytes", vlt_p::kBlock - 1, 1, true},
        {"no cylinder 2 (a cuboid 2 exists)", vlt_p::kBlock, 2, true},
        {"shaft -1", vlt_p::kBlock, -1, true},
        {"no level record", vlt_p::kBlock, 1, false},
    };
    for (const Case& c : cases) {
        for (uint8_t state : {uint8_t{0}, uint8_t{2}, uint8_t{3}}) {
            VltRig r;
            r.set_i(vlt_p::kShaft, c.shaft);
            r.set_f(vlt_p::kSpeed, 0.05f);
            r.set_i(vlt_p::kVoice, 3);
            // Shortened after the fields are written, while the block is still long enough to take
            // them.
            r.lift().pvars.resize(c.block);
            if (!c.record) r.level.game.shared_level_record.reset();
            r.lift().state = state;
            r.stand_on(true);
            // A copy of the whole block, so that a write to any of its fields is caught and not
            // just one to the motion record.
            const std::vector<uint8_t> block = r.lift().pvars;
            r.tick();
            EXPECT_EQ(r.lift().state, state) << c.what;
            EXPECT_EQ(r.z(), 0.0f) << c.what;
            EXPECT_EQ(r.lift().pvars, block) << c.what << ": no motion record";
            EXPECT_TRUE(r.level.game.moby_events.empty()) << c.what;
            EXPECT_TRUE(r.calls.empty()) << c.what;
        }
    }
}

// The first tick turns state 0 into 2, resting. The voice is set to 5 beforehand to show that
// placing the lift overwrites it with -1.
TEST(VazidaLift, IsPlacedAtTheTopWithNoVoice) {
    VltRig r;
    r.set_i(vlt_p::kVoice, 5);
    r.tick();
    EXPECT_EQ(r.lift().state, 2);
    EXPECT_EQ(r.z(), kVltTop);
    // The position has the 0.5 added, 30.5, while the target holds 30. Once the lift is sent off,
    // the target does include the 0.5.
    EXPECT_EQ(r.fv(vlt_p::kTarget), kVltCentreZ + kVltHalf) << "the end itself, without the 0.5";
    EXPECT_EQ(r.lift().scene_state, 1) << "at the top";
    EXPECT_EQ(r.iv(vlt_p::kVoice), -1);
    EXPECT_EQ(r.moved(), (std::array<float, 4>{0.0f, 0.0f, kVltTop, 0.0f})) << "the jump to the top published";
    // Three floats, one for each axis of the rotation.
    for (uint64_t at = vlt_p::kMotion; at < vlt_p::kMotion + 12; at += 4)
        EXPECT_EQ(r.fv(at), 0.0f) << "no turn at " << at;
    EXPECT_FALSE(r.glow_asked());
}

// The call needs a distance across of less than 20 and a height less than 1 from the other end,
// both strict. The diagonal of 14.1 by 14.1 is 19.94, so it calls, although the two parts add up
// to more than 20. Riders stand 30 across, out of calling range, so that it is the ground hit
// alone that decides.
TEST(VazidaLift, TheHeroWaitingAtTheOtherEndOrARiderSendsItOff) {
    struct Case {
        const char* what;
        bool at_top;
        std::array<float, 3> hero;
        uint64_t ground_kind, ground_moby;
        uint16_t hold;
        bool leaves;
    };
    const Case cases[] = {
        {"19.9 across at the bottom", true, {kVltX + 19.9f, kVltY, kVltBottom}, 0, 0, 0, true},
        {"20 across", true, {kVltX + 20.0f, kVltY, kVltBottom}, 0, 0, 0, false},
        {"diagonal 14.1, 14.1", true, {kVltX + 14.1f, kVltY - 14.1f, kVltBottom}, 0, 0, 0, true},
        {"0.99 above the bottom end", true, {kVltX + 3, kVltY, kVltBottom + 0.99f}, 0, 0, 0, true},
        {"1 above it", true, {kVltX + 3, kVltY, kVltBottom + 1.0f}, 0, 0, 0, false},
        {"0.99 below it", true, {kVltX + 3, kVltY, kVltBottom - 0.99f}, 0, 0, 0, true},
        {"at its own end", true, {kVltX + 3, kVltY, kVltTop}, 0, 0, 0, false},
        {"at the top, lift at the bottom", false, {kVltX + 3, kVltY, kVltTop}, 0, 0, 0, true},
        {"at the bottom, lift at the bottom", false, {kVltX + 3, kVltY, kVltBottom}, 0, 0, 0, false},
        {"rider", true, {kVltX + 30, kVltY, 0}, 1, kVltLift, 0, true},
        {"rider of ground kind 2", false, {kVltX + 30, kVltY, 0}, 2, kVltLift, 0, true},
        {"held rider", true, {kVltX + 30, kVltY, 0}, 1, kVltLift, 1, false},
        {"on another moby", true, {kVltX + 30, kVltY, 0}, 1, 2, 0, false},
        {"kind 0 on the lift's row", true, {kVltX + 30, kVltY, 0}, 0, kVltLift, 0, false},
    };
    for (const Case& c : cases) {
        VltRig r;
        r.tick();
        if (!c.at_top) {
            // The lift is put at the bottom by hand: scene_state 0 and the height go together, as
            // the update uses the one to tell which end is the other.
            r.lift().scene_state = 0;
            r.lift().position.z = vlt_w(kVltBottom);
        }
        // A marker: leaving has to reset it to 0, and staying must not touch it.
        r.set_f(vlt_p::kSpeed, 0.07f);
        r.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        r.level.hero.ground_hit_kind = c.ground_kind;
        r.level.hero.ground_hit_moby = c.ground_moby;
        r.level.hero.ground_hold = c.hold;
        const float z = r.z();
        r.tick();
        EXPECT_EQ(r.lift().state, c.leaves ? 3 : 2) << c.what;
        EXPECT_EQ(r.z(), z) << c.what << ": it starts moving next tick";
        if (c.leaves) {
            // scene_state changes on departure, not on arrival, so during a trip it already names
            // the end the lift is heading for.
            EXPECT_EQ(r.lift().scene_state, c.at_top ? 0 : 1) << c.what;
            EXPECT_EQ(r.fv(vlt_p::kTarget), c.at_top ? kVltBottom : kVltTop) << c.what;
            EXPECT_EQ(r.fv(vlt_p::kSpeed), 0.0f) << c.what;
        } else {
            EXPECT_EQ(r.lift().scene_state, c.at_top ? 1 : 0) << c.what;
            EXPECT_EQ(r.fv(vlt_p::kSpeed), 0.07f) << c.what;
        }
    }
}

// Called down from the top: a braked trip of at most 0.1 a tick onto the
// bottom, the glow asked for while it has speed, the motion published each
// tick, then rest with a zero motion record.
TEST(VazidaLift, TravelsOntoTheOtherEndAtMostATenthATick) {
    // Both ways are run, since the speed is negative going down and positive going up and the
    // braking has to end exactly on the goal from either side.
    for (const bool down : {true, false}) {
        VltRig r;
        r.tick();
        if (!down) {
            r.lift().scene_state = 0;
            r.lift().position.z = vlt_w(kVltBottom);
        }
        r.hero_at(kVltX + 5, kVltY, down ? kVltBottom : kVltTop);
        r.tick();
        ASSERT_EQ(r.lift().state, 3);
        // He is moved away once the lift has left. The trip does not need him any more, and out
        // here he neither halts it nor rides it.
        r.hero_at(kVltX + 30, kVltY, 0);
        const float goal = down ? kVltBottom : kVltTop;
        float last = r.z(), fastest = 0.0f;
        int ticks = 0, glows = 0;
        while (r.lift().state == 3 && ticks < 1000) {
            r.tick();
            // The arriving tick is counted too, which is why the requests for the glow come to one
            // fewer than the ticks.
            ++ticks;
            const float step = r.z() - last;
            // The absolute value, because the speed is negative on the way down.
            fastest = std::max(fastest, std::fabs(r.fv(vlt_p::kSpeed)));
            EXPECT_TRUE(down ? step <= 0.0f : step >= 0.0f) << ticks;
            // The published movement has to be the change of height of this very tick, including
            // the last, shorter step onto the end.
            EXPECT_FLOAT_EQ(r.moved()[2], step) << ticks;
            EXPECT_EQ(r.moved()[0], 0.0f);
            EXPECT_EQ(r.moved()[1], 0.0f);
            if (r.lift().state == 3) {
                EXPECT_EQ(r.glow_asked(), r.fv(vlt_p::kSpeed) != 0.0f) << ticks;
            } else {
                EXPECT_FALSE(r.glow_asked()) << "no glow on the tick it arrives";
            }
            glows += r.glow_asked() ? 1 : 0;
            last = r.z();
        }
        EXPECT_EQ(r.z(), goal) << down;
        EXPECT_LE(fastest, kVltTopSpeed);
        EXPECT_GT(fastest, 0.099f) << "it reaches its top speed on 20 units";
        // 20 units at 0.1 a tick, with speeding up and braking at 1/300.
        EXPECT_GT(ticks, 200);
        // Speeding up takes 30 ticks over 1.5 units and braking about the same; the 17 units
        // between take 170 at 0.1. That gives about 230, well inside both bounds.
        EXPECT_LT(ticks, 300);
        EXPECT_EQ(glows, ticks - 1);
        // The arriving tick still publishes its step; it takes one tick at rest for the record to
        // become zero.
        r.tick();
        EXPECT_EQ(r.lift().state, 2);
        EXPECT_EQ(r.moved(), (std::array<float, 4>{})) << "resting: no motion";
    }
}

// The lift keeps the handle of its voice in its block. While that voice is active and still its
// own it asks for nothing more, otherwise it starts the sound again. With a provider each start
// adds one event and stores the new handle.
TEST(VazidaLift, PlaysItsTravelSoundWhileItMovesAndStopsItAtRest) {
    VltRig r;
    r.tick();
    r.hero_at(kVltX + 5, kVltY, kVltBottom);
    r.tick();
    r.hero_at(kVltX + 30, kVltY, 0);
    // The tick before this one sent the lift off without moving it, so this is the first with
    // travel and the first to ask for the sound.
    r.tick();
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    const MobyEvent& e = r.level.game.moby_events[0];
    EXPECT_EQ(e.slot, kVltLift);
    EXPECT_EQ(e.sound, 0);
    EXPECT_EQ(e.kind, 4u);
    EXPECT_EQ(r.iv(vlt_p::kVoice), 0);
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 1u) << "kept while it plays";
    // Lost to another owner: started again.
    r.sound().voices[0].owner = 2;
    // The new sound gets voice 1, since voice 0 now belongs to moby 2. That is why the release at
    // rest names 1.
    r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 2u);
    EXPECT_EQ(r.iv(vlt_p::kVoice), 1);
    r.until_rest();
    r.tick();
    EXPECT_EQ(r.iv(vlt_p::kVoice), -1) << "stopped at rest";
    ASSERT_FALSE(r.sound().releases.empty());
    // The pair is the voice and its owner.
    EXPECT_EQ(r.sound().releases.back(), (std::pair<uint32_t, uint32_t>{1, kVltLift}));
    EXPECT_FALSE(r.sound().voices[1].active);
    // A stale handle at rest with a provider stays as it is.
    r.set_i(vlt_p::kVoice, 7);
    // Voice 7 is not one the lift owns, so there is nothing to stop and the handle is not reset to
    // -1.
    r.tick();
    EXPECT_EQ(r.iv(vlt_p::kVoice), 7);

    // Without a provider any handle counts: one event, then none until rest.
    VltRig bare;
    // The event is still recorded, but no voice comes back, so the handle stays -1 and each
    // travelling tick asks again until the test writes one.
    bare.level.with_providers = false;
    bare.tick();
    bare.hero_at(kVltX + 5, kVltY, kVltBottom);
    bare.tick();
    bare.hero_at(kVltX + 30, kVltY, 0);
    bare.tick();
    EXPECT_EQ(bare.iv(vlt_p::kVoice), -1) << "no provider: no voice";
    EXPECT_EQ(bare.level.game.moby_events.size(), 1u);
    bare.tick();
    EXPECT_EQ(bare.level.game.moby_events.size(), 2u) << "-1 is no sound: asked again";
    // Without a provider nothing can tell whether voice 4 plays, so any handle but -1 counts as
    // playing and is reset once the lift rests.
    bare.set_i(vlt_p::kVoice, 4);
    bare.tick();
    EXPECT_EQ(bare.level.game.moby_events.size(), 2u);
    bare.until_rest();
    bare.tick();
    EXPECT_EQ(bare.iv(vlt_p::kVoice), -1);
}

// Going down onto a hero 2 below it inside the shaft (2.25 round the axis)
// the lift brakes to a stop, silent and unglowing, and waits; once he
// leaves the shaft it goes on. Going up it never stops for him.
TEST(VazidaLift, HaltsOverAHeroJustBelowItGoingDownOnly) {
    struct Case {
        const char* what;
        float off_axis;
        bool halts;
    };
    // The edge is strict: 2.2 from the axis halts it, exactly 2.25 does not.
    const Case cases[] = {{"on the axis", 0.0f, true}, {"2.2 off", 2.2f, true}, {"2.25 off", 2.25f, false}};
    for (const Case& c : cases) {
        VltRig r;
        r.tick();
        r.hero_at(kVltX + 5, kVltY, kVltBottom);
        r.tick();
        // The lift halts around 2 above him, at 20. This is far from both ends, so it is at full
        // speed when it starts to brake.
        const float hero_z = 18.0f;
        r.hero_at(kVltX, kVltY + c.off_axis, hero_z);
        int ticks = 0;
        // A halted lift stays in state 3, so for those cases the loop ends at the count of 400;
        // the others arrive after about 230 ticks.
        while (r.lift().state == 3 && ticks < 400) {
            r.tick();
            ++ticks;
        }
        if (!c.halts) {
            EXPECT_EQ(r.lift().state, 2) << c.what;
            EXPECT_EQ(r.z(), kVltBottom) << c.what;
            continue;
        }
        EXPECT_EQ(r.lift().state, 3) << c.what;
        EXPECT_EQ(r.fv(vlt_p::kSpeed), 0.0f) << c.what;
        EXPECT_GE(r.z() - hero_z - 2.0f, -1.0f) << c.what;
        EXPECT_LE(r.z() - hero_z - 2.0f, 1.0f) << c.what;
        // At 0.0133 a tick the speed falls from 0.1 to 0 in about eight ticks and 0.4 units, less
        // than the 1 unit it has above 20, so it does not come down onto him.
        EXPECT_GT(r.z(), hero_z + 2.0f) << c.what << ": it stops within its braking, above 2";
        EXPECT_FALSE(r.glow_asked()) << c.what;
        EXPECT_EQ(r.iv(vlt_p::kVoice), -1) << c.what << ": silent";
        EXPECT_EQ(r.moved()[2], 0.0f) << c.what;
        const float held = r.z();
        r.tick();
        EXPECT_EQ(r.z(), held) << c.what << ": it waits";
        // 2.3 from the axis is just outside the 2.25, at the same height, so leaving the shaft
        // sideways is enough to let it go on.
        r.hero_at(kVltX + 2.3f, kVltY, hero_z);
        r.until_rest();
        EXPECT_EQ(r.z(), kVltBottom) << c.what << ": on once he left";
    }
    // Up: the same hero 2 below all the way does not stop it.
    VltRig up;
    up.tick();
    up.lift().scene_state = 0;
    up.lift().position.z = vlt_w(kVltBottom);
    up.hero_at(kVltX + 5, kVltY, kVltTop);
    up.tick();
    int ticks = 0;
    while (up.lift().state == 3 && ticks < 400) {
        // Placed again before each tick, he stays exactly at the halting distance for the whole
        // trip, which is the strongest case for a halt on the way up.
        up.hero_at(kVltX, kVltY, up.z() - 2.0f);
        up.tick();
        ++ticks;
    }
    EXPECT_EQ(up.lift().state, 2);
    EXPECT_EQ(up.z(), kVltTop);
}

// At its target the halt still counts (z >= target): with speed left over
// it brakes at the halt's rate (0.0133) and stops dead instead of drifting
// on at 1/300 a tick.
TEST(VazidaLift, AtItsTargetAHeroBelowStillHaltsIt) {
    // He is 2 below, where he halts it, or 4 below, where he does not. Halted, 0.01 is less than
    // one step of 0.0133, so the speed drops to 0 at once and the lift rests at 30.5. Otherwise
    // 0.01 - 0.0033 leaves 0.0067, it drifts to 30.5067 and stays in state 3.
    for (const bool below : {true, false}) {
        VltRig r;
        r.tick();
        // State, target and speed are written by hand: the lift already stands on its target at
        // the top, with speed left over.
        r.lift().state = 3;
        r.set_f(vlt_p::kTarget, kVltTop);
        r.set_f(vlt_p::kSpeed, 0.01f);
        r.hero_at(kVltX, kVltY, below ? kVltTop - 2.0f : kVltTop - 4.0f);
        r.tick();
        EXPECT_EQ(r.z(), below ? kVltTop : kVltTop + (0.01f - 0.0033333339f)) << below;
        EXPECT_EQ(r.lift().state, below ? 2 : 3) << below;
    }
}

// Arriving with the hero on it the lift keeps travelling until he steps
// off; standing on it again sends it back.
TEST(VazidaLift, ARiderKeepsItTravellingUntilHeStepsOff) {
    VltRig r;
    r.tick();
    r.stand_on(true);
    r.tick();
    ASSERT_EQ(r.lift().state, 3);
    int ticks = 0;
    // Ends on the exact height, as arriving puts the lift on its target and not just near it; the
    // state cannot end it, since a ridden lift does not rest.
    while (r.z() != kVltBottom && ticks < 400) {
        r.tick();
        ++ticks;
    }
    // The rig's tick moves the rider, so this also shows that he was still on the lift at the end.
    EXPECT_EQ(r.level.hero.position.z.to_host(), kVltBottom) << "carried down";
    for (int k = 0; k < 10; ++k) r.tick();
    EXPECT_EQ(r.lift().state, 3) << "ridden: no rest";
    EXPECT_EQ(r.z(), kVltBottom);
    r.stand_on(false);
    // Taken 30 across, so that stepping off does not leave him in a place from which he calls or
    // halts the lift.
    r.hero_at(kVltX + 30, kVltY, 0);
    r.tick();
    EXPECT_EQ(r.lift().state, 2);
    EXPECT_EQ(r.lift().scene_state, 0) << "at the bottom";
    r.stand_on(true);
    r.tick();
    EXPECT_EQ(r.lift().state, 3);
    EXPECT_EQ(r.fv(vlt_p::kTarget), kVltTop);
    // He stays on, so the lift does not rest and this runs all 400 ticks, well over the 230 or so
    // of the trip.
    r.until_rest(400);
    EXPECT_EQ(r.z(), kVltTop);
}

TEST(VazidaLift, AsksForItsGlowUnlessTheQueueIsFull) {
    // Up to 64 calls fit. With 63 waiting the request is the last to fit; with 64 it is dropped
    // and the queue stays as it was.
    for (size_t waiting : {size_t{0}, size_t{63}, size_t{64}}) {
        VltRig r;
        r.tick();
        r.hero_at(kVltX + 5, kVltY, kVltBottom);
        r.tick();
        r.level.game.deferred.calls.assign(waiting, DeferredCall{});
        r.level.game.run_frame = r.frame;
        ServicesContext ctx = r.level.context(r.frame++);
        // The update is called directly because the rig's tick would empty the queue that has just
        // been filled.
        vazida_lift_update(ctx, kVltLift);
        const std::vector<DeferredCall>& q = r.level.game.deferred.calls;
        EXPECT_EQ(q.size(), std::min<size_t>(waiting + 1, 64)) << waiting;
        if (waiting < 64) {
            // The kind is written out as 9 here, while glow_asked uses the named constant, so this
            // also holds the constant to its value.
            EXPECT_EQ(q.back(), (DeferredCall{9, 0, kVltGlowRecord, 0, kVltLift})) << waiting;
        }
    }
}

// The rows and the routines are two lists read by the same index. The row is found by its name,
// then its index is pinned, so a row added or moved in one list alone is noticed here.
TEST(VazidaLift, TheRegistryRowRunsIt) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U568 1826") continue;
        EXPECT_EQ(unit_routines()[k], &vazida_lift_update);
        EXPECT_EQ(k, 150u);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// ---- The glow rings ------------------------------------------------------------------------

// Ring k at height g, quad j: the plain formula, turns alternating from -R.
FxPrim vlt_model_quad(float turn, size_t k, size_t j, float g, float ux, float uy, float px, float py,
                      uint32_t colour) {
    // Even rings turn by -turn and odd ones by +turn, so neighbours move against each other.
    const double r = (k % 2 == 0) ? -turn : turn;
    // Quad j begins at j times 15 degrees, so 24 of them close the ring. q is a quarter turn ahead
    // of a: the along part of a corner points outward at a, the side part follows the ring round.
    const double a = static_cast<double>(j) * (3.14159265358979 / 12.0) + r;
    const double q = a + 3.14159265358979 / 2.0;
    // sign picks the lower (-1) or upper (1) edge. Each edge is shifted by half of ux and uy, so a
    // tilted matrix makes the ring's wall lean, while the height stays a plain 0.5 below or above.
    const auto pt = [&](double side, double along, double sign, float dz) {
        return std::array<float, 3>{static_cast<float>(side * std::cos(q) + along * std::cos(a) + sign * ux / 2 + px),
                                    static_cast<float>(side * std::sin(q) + along * std::sin(a) + sign * uy / 2 + py),
                                    g + dz};
    };
    FxPrim p;
    // The first two corners lie on the radii 2.85 below and 2.9 above. The other two are the same
    // radii 15 degrees on: 2.85 times the sine and cosine gives 0.7376 and 2.7529. A quad thus
    // ends where the next begins.
    p.corners = {pt(0.0, 2.85, -1, -0.5f), pt(0.0, 2.9, 1, 0.5f), pt(0.7376343, 2.7528887, -1, -0.5f),
                 pt(0.75057524, 2.801185, 1, 0.5f)};
    p.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    p.colours = {colour, colour, colour, colour};
    return p;
}

// The corners get a tolerance because the model works them out in double with the library's sine
// and cosine; texture coordinates and colours have to match exactly.
void vlt_expect_near(const FxPrim& got, const FxPrim& want, const char* what, size_t at) {
    for (size_t c = 0; c < 4; ++c) {
        for (size_t l = 0; l < 3; ++l)
            EXPECT_NEAR(got.corners[c][l], want.corners[c][l], 2e-5f) << what << " quad " << at << " corner " << c;
        EXPECT_EQ(got.uv[c], want.uv[c]) << what << " " << at;
        EXPECT_EQ(got.colours[c], want.colours[c]) << what << " " << at;
    }
}

// Three of the colour's bytes grow evenly with the speed, whichever its sign. At a quarter of full
// speed 0x00 to 0x40 gives 0x10, 0x40 to 0xC0 gives 0x60 and 0x00 to 0x30 gives 0x0C, while the
// fourth stays 0x80: 0x1060800C.
TEST(VazidaLiftGlow, RingsMatchThePlainModel) {
    struct Case {
        const char* what;
        uint64_t frame;
        float speed;
        uint32_t colour;
    };
    // 1.5 degrees a frame, round every 120 frames.
    const Case cases[] = {
        {"frame 0, at rest", 0, 0.0f, 0x00408000u},
        {"frame 30, full speed", 30, kVltTopSpeed, 0x40C08030u},
        {"frame 150, half speed down", 150, -kVltTopSpeed / 2, 0x20808018u},
        {"frame 119, a quarter", 119, kVltTopSpeed / 4, 0x1060800Cu},
    };
    for (const Case& c : cases) {
        VltRig r;
        r.tick();
        // The lift is moved off the shaft's axis to show that the rings take x and y from the
        // lift, and their heights from the shaft.
        r.lift().position.x = vlt_w(41.5f);
        r.set_f(vlt_p::kSpeed, c.speed);
        r.level.game.run_frame = c.frame;
        const FxBatch b = vazida_lift_glow(r.level.table, r.level.game, kVltLift);
        ASSERT_TRUE(b.has_value()) << c.what;
        EXPECT_EQ(b->texture, 14u);
        EXPECT_EQ(b->flag_a, 1);
        EXPECT_EQ(b->flag_b, 0);
        // From 10.25 while below 30.25, every 2: ten rings.
        ASSERT_EQ(b->prims.size(), 240u) << c.what;
        // Frame 150 wraps to 30 and so turns by the same 45 degrees as frame 30. A round of 120
        // frames is 180 degrees, twelve whole quads, so the ring looks the same when the count
        // starts over.
        const float turn = static_cast<float>(c.frame % 120) * 0.026179917f;
        for (size_t k = 0; k < 10; ++k)
            for (size_t j = 0; j < 24; ++j)
                vlt_expect_near(b->prims[24 * k + j],
                                vlt_model_quad(turn, k, j, 10.25f + 2.0f * static_cast<float>(k), 0.2f, -0.4f, 41.5f,
                                               kVltY, c.colour),
                                c.what, 24 * k + j);
    }
}

// The rings start at the bottom of the shaft plus the offset and go up by the spacing while below
// the top plus the offset. With spacing 4 that is 10.25, 14.25, 18.25, 22.25 and 26.25; 30.25 is
// no longer below 30.25, so there are five.
TEST(VazidaLiftGlow, CountsItsRingsBetweenTheShaftsEnds) {
    struct Case {
        const char* what;
        float half, spacing, offset;
        size_t rings;
    };
    const Case cases[] = {
        {"spacing 2", 10, 2, 0.25f, 10},
        {"spacing 4: the top itself is not ringed", 10, 4, 0.25f, 5},
        {"spacing 2.5", 10, 2.5f, 0, 8},
        // The offset moves both ends: 12 to 28 and 7 to 23.
        {"offset 2", 10, 4, 2.0f, 5},
        {"offset -3", 10, 4, -3.0f, 5},
        {"spacing 20", 10, 20, 0, 1},
        {"spacing 100", 10, 100, 0, 1},
        {"half-height 0", 0, 2, 0.25f, 0},
        {"half-height -3", -3, 2, 0.25f, 0},
        // g + s = g on the first ring: one ring, no endless loop.
        {"spacing too small to move the height", 10, 1e-7f, 0.25f, 1},
        // Millions of rings asked for: the ring limit.
        {"spacing 0.001", 10, 0.001f, 0.25f, kVazidaLiftRingLimit},
        {"spacing 0.0390625: 512 rings fill the shaft", 10, 0.0390625f, 0.0f, 512},
        {"spacing 0.0390624: 513 would", 10, 0.0390624f, 0.0f, 512},
    };
    for (const Case& c : cases) {
        // The lift is not ticked first: the glow needs the block and the shaft, not a placed lift.
        VltRig r(c.half);
        r.set_f(vlt_p::kRingSpacing, c.spacing);
        r.set_f(vlt_p::kRingOffset, c.offset);
        const FxBatch b = vazida_lift_glow(r.level.table, r.level.game, kVltLift);
        // A shaft with no height still gives a batch, just an empty one, unlike the refused inputs
        // of the next test.
        ASSERT_TRUE(b.has_value()) << c.what;
        ASSERT_EQ(b->prims.size(), 24 * c.rings) << c.what;
        // The first corner of a ring lies on its lower edge, hence the 0.5 taken off. The
        // tolerance is wider than the model's to leave room for rounding over up to 512 rings.
        for (size_t k = 0; k < c.rings; ++k)
            EXPECT_NEAR(b->prims[24 * k].corners[0][2],
                        kVltCentreZ - c.half + c.offset + c.spacing * static_cast<float>(k) - 0.5f, 1e-3f)
                << c.what << " ring " << k;
    }
}

// These inputs give no batch at all. The row of 192 bytes is the accepted neighbour of the 191,
// which pins the block's exact size. A NaN spacing has to be refused as well, although it is
// neither zero nor negative.
TEST(VazidaLiftGlow, NothingWithoutABlockAShaftOrASpacing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint64_t slot;
        size_t block;
        int32_t shaft;
        float spacing;
        bool drawn;
    };
    const Case cases[] = {
        {"slot past the table", 999, vlt_p::kBlock, 1, 2, false},
        {"191 bytes", kVltLift, vlt_p::kBlock - 1, 1, 2, false},
        {"192 bytes", kVltLift, vlt_p::kBlock, 1, 2, true},
        {"no cylinder 2 (a cuboid 2 exists)", kVltLift, vlt_p::kBlock, 2, 2, false},
        {"shaft -1", kVltLift, vlt_p::kBlock, -1, 2, false},
        {"spacing 0", kVltLift, vlt_p::kBlock, 1, 0, false},
        {"spacing -1", kVltLift, vlt_p::kBlock, 1, -1, false},
        {"spacing NaN", kVltLift, vlt_p::kBlock, 1, nan, false},
    };
    for (const Case& c : cases) {
        VltRig r;
        r.set_i(vlt_p::kShaft, c.shaft);
        r.set_f(vlt_p::kRingSpacing, c.spacing);
        r.lift().pvars.resize(c.block);
        EXPECT_EQ(vazida_lift_glow(r.level.table, r.level.game, c.slot).has_value(), c.drawn) << c.what;
    }
    VltRig bare;
    bare.level.game.shared_level_record.reset();
    EXPECT_FALSE(vazida_lift_glow(bare.level.table, bare.level.game, kVltLift).has_value()) << "no level record";
}

// The level's hooks draw the glow record of the lift.
TEST(VazidaLiftGlow, TheLevelHooksDrawIt) {
    // A speed and a frame other than zero give the batch a colour and a turn of its own, so two
    // default batches cannot match by chance. The comparison is exact, as both calls get the same
    // table and game.
    VltRig r;
    r.set_f(vlt_p::kSpeed, 0.05f);
    r.level.game.run_frame = 17;
    const FxBatch drawn = unit_fx_hooks_b2(r.level.table, r.level.game, kVltGlowRecord, kVltLift);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(*drawn, *vazida_lift_glow(r.level.table, r.level.game, kVltLift));
}

// ---- Headless ------------------------------------------------------------------------------

// 1,080 ticks: the hero calls the lift down from the bottom (tick 10),
// boards it (300) and rides up, steps off at the top (600), calls it down
// again (620), stands in the shaft below it (640 to 850) and then waits
// aside.
// The glow is drawn every tick.
struct VltRun {
    // Holds the lift and the last batch drawn; vlt_digest reads both.
    VltRig rig;
    FxBatch glow;
    // The hero is moved before the rig ticks, so the lift reacts on the very tick named here:
    // moved at 10, it leaves at 10.
    void tick(uint64_t t) {
        if (t == 10) rig.hero_at(kVltX + 5, kVltY, kVltBottom);
        if (t == 300) rig.stand_on(true);
        if (t == 600) {
            rig.stand_on(false);
            // Beside the lift at its own end he does not call it, so it rests at the top until
            // tick 620.
            rig.hero_at(kVltX + 4, kVltY, kVltTop);
        }
        if (t == 620) rig.hero_at(kVltX + 5, kVltY, kVltBottom);
        if (t == 640) rig.hero_at(kVltX + 1, kVltY, 16.0f);
        // 5 across takes him out of the shaft. His height of 14 is far from the top end, so the
        // lift is not called back after it comes to rest at the bottom.
        if (t == 850) rig.hero_at(kVltX + 5, kVltY, 14.0f);
        rig.tick();
        glow = vazida_lift_glow(rig.level.table, rig.level.game, kVltLift);
    }
};

// The height goes in as raw bits and the pvars as a whole, so the smallest change in the motion
// shows. Events and calls enter by their number only, not by what they hold.
void vlt_digest(Digest& d, const std::unique_ptr<VltRun>& r) {
    const MobyRecord& m = r->rig.level.table.records[kVltLift];
    d.add(m.state, m.scene_state, m.position.z.bits, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()), static_cast<uint64_t>(r->rig.calls.size()));
    if (r->glow) d.add(*r->glow);
}

// These depend on the script in VltRun::tick, on the 1,080 ticks and on what vlt_digest adds and
// in which order. A change to any of those changes the values even when the lift behaves the same.
const test::GoldenDigests kVltGoldens[] = {
    {"VazidaLiftRide", 1080, 0xa8e6e69e53b817a6,
     {0xadaf01339171d809, 0x7c90655094f9d270, 0xa120b698ee2f3001, 0x62b733e8b9349614, 0xc3f169d66aca4e3e,
      0xc2802aae3c012550, 0x0b76555cc8780558, 0xb81dd0df56e610e6, 0x5040662799869f32, 0xd967a5de7f8ea54d,
      0x469eda1ecef24816, 0xf2f4ad6fa9da0ae2, 0x85f13e126e230f5f, 0xab75223cdeb73488, 0x025a42f04d17f898,
      0x388e4d41e85dc354, 0x5108c412177397cc, 0xafca7359cda1ca1d, 0xc33dcb0486b72253}},
};

TEST(VazidaLiftHeadless, ARideRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VltRun>(); };
    const auto tick = [](std::unique_ptr<VltRun>& r, uint64_t t) { r->tick(t); };
    // Each run builds a new VltRun, so equal digests show that nothing carried over from one run
    // affects the next.
    const auto digests = test::run_headless(build, tick, vlt_digest, 1080);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vlt_digest, 1080)));
    EXPECT_TRUE(test::matches_golden(kVltGoldens, "VazidaLiftRide", digests));
    // Resting ticks may repeat a digest. More than 500 different ones show that the lift really
    // travelled for much of the run.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    VltRun run;
    std::vector<std::pair<uint64_t, uint8_t>> states;
    // Begins as the rig's own state 0, so the placing on tick 0 is recorded as the first change.
    uint8_t state = 0;
    // Starting values that fail the checks below, so the sample at tick 840 has to have been
    // taken.
    float halted = 0.0f, halt_speed = 1.0f;
    for (uint64_t t = 0; t < 1080; ++t) {
        run.tick(t);
        // Adds the tick with the new state and remembers that state in the same step, so each
        // change is listed once.
        if (run.rig.lift().state != state) states.emplace_back(t, state = run.rig.lift().state);
        // The lift leaves at 620 and needs about 130 ticks for the 11.5 units down to 19, so by
        // 840 it has long stopped, and the hero does not move away until 850.
        if (t == 840) {
            halted = run.rig.z();
            halt_speed = run.rig.fv(vlt_p::kSpeed);
        }
    }
    // Placed; called down; rests at the bottom; boarded; carried up, kept
    // travelling until he steps off; called down; halted over him; rests.
    ASSERT_EQ(states.size(), 7u);
    EXPECT_EQ(states[0], (std::pair<uint64_t, uint8_t>{0, 2}));
    EXPECT_EQ(states[1], (std::pair<uint64_t, uint8_t>{10, 3}));
    // Its tick is not pinned, only that it comes between the call and the boarding at 300; from
    // the trip's length it is near 240.
    EXPECT_EQ(states[2].second, 2);
    EXPECT_EQ(states[3], (std::pair<uint64_t, uint8_t>{300, 3}));
    // It reaches the top near tick 530, but rests at 600, the tick on which he steps off.
    EXPECT_EQ(states[4], (std::pair<uint64_t, uint8_t>{600, 2}));
    EXPECT_EQ(states[5], (std::pair<uint64_t, uint8_t>{620, 3}));
    EXPECT_EQ(states[6].second, 2);
    EXPECT_GT(states[6].first, 850u);
    // 18 is the height 2 above him. The lift has to stop above it, and by no more than 1.
    EXPECT_GT(halted, 18.0f) << "halted over the hero at 16";
    EXPECT_LE(halted, 19.0f);
    EXPECT_EQ(halt_speed, 0.0f);
    EXPECT_EQ(run.rig.z(), kVltBottom);
}

}  // namespace
}  // namespace qz::game
