// The guided bomb and its flight zones on the unit arena (floor z 8 over
// x, y 80..160, the wall y = 160, the ramp from x 160; the square outline of
// path 0 over x, y 96..124; cuboid 0 around (140, 140, 8)): the launch and
// what it starts, the wall between the hand and the start point, speed and
// boost, the flight sound's pitch, the steering with its pitch limit against
// a plain model, the ground following of the first second, the contacts
// (the hero spared for 40 ticks, the level, other mobys), the button, the
// ends of a flight, the detonation and the lingering view's camera, the
// help hold, the glow's placement against a plain model, the flight zones,
// and a 600-tick run under a pad script.
#include "qz-game/src/moby_update/classes/zadazeru.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/pyro_glow.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace zt = creature_host;
namespace zp = zadazeru_pvar;
using V3 = std::array<float, 3>;

// Rows of the moby table that the tests fill by hand: row 2 becomes the flight zone, row 3 the
// obstacle. Row 0 is the hero's, so a damage record with target 0 is a hit on him.
constexpr uint64_t kZoneRow = 2, kBlocker = 3;
constexpr float kPi = 3.1415927f;

// The rig adds one bomb to the arena. Its accessors go through the row in `bomb`, which the latest
// launch sets. Before a launch that row is 0, the hero's, so a test launches first and reads or
// pokes the bomb afterwards.
struct BombRig : test::UnitArena {
    BombRig() : UnitArena(3) {
        // The launch spawns a moby of each of these two classes, so both need a template before
        // the first launch; a default one is enough here.
        level.level.classes->templates[kZadazeruMissileClass] = MobySpawnTemplate{};
        level.level.classes->templates[kZadazeruGlowClass] = MobySpawnTemplate{};
        hero_at(100, 100);
        // The flight zones count only while the hero is in this state; with another state their
        // counter goes back to 0, as ReenteringOrNotSteeringResetsTheCount checks.
        ctx.hero.state = kZadazeruSteerState;
        // This count is handed on to the glow's block, where the glow placement test expects the
        // same 32.
        ctx.hero.position_history_count = 32;
        // Keeps the hero's alternate point out of the camera's distance;
        // TheAnchorPointCountsWhenNearer sets the link to 5 to bring it in.
        ctx.hero.alt_link = -2;
    }
    // Without `from` the hand and the start point are the same, so no wall can lie between them. A
    // failed launch is reported but does not stop the test, and `bomb` then takes the report's
    // row.
    uint64_t launch(const V3& start, float heading = 0.0f, float pitch = 0.0f, std::optional<V3> from = {}) {
        const V3 f = from ? *from : V3{start[0], start[1], start[2]};
        const ZadazeruLaunchReport r = zadazeru_launch_hook({heading, pitch, f, start}, ctx);
        EXPECT_TRUE(r.launched);
        bomb = r.moby;
        return r.moby;
    }
    uint64_t bomb = 0;
    float fv(uint64_t at) { return zt::pvar_f32(ctx.table, bomb, at); }
    int32_t iv(uint64_t at) { return zt::pvar_i32(ctx.table, bomb, at); }
    void set_f(uint64_t at, float v) { zt::set_pvar_f32(ctx.table, bomb, at, v); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, bomb, at, static_cast<uint32_t>(v)); }
    MobyRecord& b() { return moby(bomb); }
    V3 at_point() { return {zt::f(b().position.x), zt::f(b().position.y), zt::f(b().position.z)}; }
    // A removed bomb's record is still read after this turns true: the tests look at its life,
    // voice and camera words once the flight is over.
    bool gone() { return b().state >= moby_state::kRemovedStatic; }
    // A blast is recognised by the shake it asks for. Requests pile up and the rig does not clear
    // them, so this stays true after the first blast. A hit on the hero asks for no shake and
    // therefore does not count here.
    bool exploded() { return !game().shake_requests.empty(); }
    void update() {
        // The frame moves on before the update, so stamps written during the tick can be compared
        // with ctx.frame after it.
        ctx.frame += 1;
        zadazeru_update(ctx, bomb);
    }
    // Ticks until the bomb is gone or n ran; the ticks run.
    int fly(int n) {
        int k = 0;
        while (k < n && !gone()) {
            update();
            ++k;
        }
        return k;
    }
    // The last camera command of the view (kind 8) as the camera reads it.
    CameraCommand last_camera() {
        // Takes the newest scene request without checking that it is a camera command. The list
        // must not be empty, and std::get throws if the newest body is not a payload.
        const SceneRequest& r = game().scene_requests.back();
        CameraCommand c;
        c.kind = static_cast<uint8_t>(r.code);
        c.payload = std::get<ScenePayload>(r.body).bytes;
        return c;
    }
    // A flight zone in the static row: zone 0 the outline of path 0 between
    // the heights, zone 1 cuboid `cuboid`, the rest empty.
    void zone(float z_low, float z_high, int32_t cuboid = -1) {
        MobyRecord& m = moby(kZoneRow);
        m.class_id = kFlightZoneClass;
        m.state = 0;
        // Twenty zones of 16 bytes fill the first 320 bytes and leave 4 more. The zone update
        // leaves a block one byte shorter alone.
        m.pvars.assign(324, 0);
        MobyArray& t = ctx.table;
        for (uint64_t z = 0; z < 20; ++z) {
            // The first word of a zone is its path index and the fourth its cuboid index, and -1
            // means none in both. Zeroed words would name path 0 and cuboid 0 in all twenty zones.
            pvar_write_u32(t, kZoneRow, 16 * z, static_cast<uint32_t>(-1));
            pvar_write_u32(t, kZoneRow, 16 * z + 12, static_cast<uint32_t>(-1));
        }
        pvar_write_u32(t, kZoneRow, 0, 0);
        zt::set_pvar_f32(t, kZoneRow, 4, z_low);
        zt::set_pvar_f32(t, kZoneRow, 8, z_high);
        // Zone 1 starts at byte 16, so its cuboid word is at 28. The default of -1 leaves that
        // zone empty.
        pvar_write_u32(t, kZoneRow, 16 + 12, static_cast<uint32_t>(cuboid));
    }
    int32_t outside() { return zt::pvar_i32(ctx.table, kZoneRow, flight_zone_pvar::kOutside); }
};

// ---- The launch ---------------------------------------------------------------

TEST(ZadazeruBomb, TheLaunchStartsTheBombItsGlowViewOverlayCameraAndSound) {
    BombRig r;
    // The hand is one unit behind the start point over open floor, so the check between the two
    // points finds nothing.
    const uint64_t row = r.launch({110, 100, 10}, 0.5f, 0.1f, V3{109, 100, 10});
    const MobyRecord& m = r.b();
    EXPECT_EQ(m.class_id, kZadazeruMissileClass);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.pvars.size(), zp::kBlock);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 255);
    EXPECT_EQ(zt::f(m.rotation.y), 0.1f);
    EXPECT_EQ(zt::f(m.rotation.z), 0.5f);
    EXPECT_EQ(r.at_point(), (V3{110, 100, 10}));
    EXPECT_EQ(m.scene_state, 0) << "nothing between the hand and the start point";
    EXPECT_EQ(r.iv(zp::kLife), 3000);
    EXPECT_EQ(r.fv(zp::kSpeed), 0.0f);
    EXPECT_EQ(r.fv(zp::kHover), 0.4f);
    EXPECT_EQ(r.fv(zp::kTargetSpeed), 0.40000004f);
    EXPECT_EQ(r.iv(zp::kCameraOn), 1);
    EXPECT_EQ(r.iv(zp::kVoice), 0) << "the provider's first voice";
    EXPECT_EQ(r.log().count("sound.play_event"), 1u);
    // The glow.
    const int32_t glow = r.iv(zp::kGlow);
    // The word holds the glow's row plus one, which leaves 0 for no glow. The assertion ends the
    // test before a 0 could turn into a huge unsigned row in the next line.
    ASSERT_GT(glow, 0);
    const MobyRecord& e = r.moby(static_cast<uint64_t>(glow - 1));
    EXPECT_EQ(e.class_id, kZadazeruGlowClass);
    EXPECT_EQ(e.flags, 0x0304);
    EXPECT_EQ(e.alpha, 80);
    EXPECT_EQ(e.activation_distance, 255);
    EXPECT_EQ(e.always_active, 1);
    EXPECT_EQ(e.spawn_mark, 255);
    EXPECT_EQ(e.state, 0);
    EXPECT_GE(e.pvars.size(), zp::kGlowBlock);
    for (size_t k : {3u, 7u, 11u}) EXPECT_EQ(e.matrix[k], ps2::kZero);
    // The view, overlay and ring.
    const GameState& g = r.game();
    EXPECT_EQ(g.missile_view.active, 1);
    EXPECT_EQ(g.missile_view.missile, row);
    EXPECT_EQ(g.missile_view.stamp_a, (ViewStamp{1, r.ctx.frame, 1}));
    EXPECT_EQ(g.missile_view.stamp_b, (ViewStamp{1, r.ctx.frame, 0}));
    EXPECT_EQ(g.view_overlay, (ViewOverlayBlock{1, 64, 96, 64, 1, 3, 0, 1, 1, 1}));
    ASSERT_EQ(g.view_events.size(), 1u);
    EXPECT_EQ(g.view_events[0], (ViewEvent{1, 3, 0}));
    EXPECT_EQ(g.zadazeru_view.active, 1u);
    EXPECT_EQ(g.zadazeru_view.overlay, 1);
    EXPECT_EQ(g.zadazeru_view.distance_cap, 1);
    // The camera's start command: sub-mode 0, the life, the angles.
    ASSERT_EQ(g.scene_requests.size(), 1u);
    const CameraCommand c = r.last_camera();
    EXPECT_EQ(c.kind, 8);
    // The word at offset 4 is the camera's sub-mode: 0 starts the view, 1 is sent during the
    // flight and the lingering view, and 2 releases it.
    EXPECT_EQ(c.u32_at(4), 0u);
    EXPECT_EQ(c.f32_at(32), m.rotation.y);
    EXPECT_EQ(c.f32_at(36), m.rotation.z);
    EXPECT_EQ(c.u32_at(40), 3000u);
    EXPECT_EQ(r.game().help_machine.keep, 1) << "the help held";
}

TEST(ZadazeruBomb, NoFreeSlotLaunchesNothing) {
    BombRig r;
    // Gives each free row a live state and a class, so the spawn finds no row to take.
    for (MobyRecord& m : r.ctx.table.records)
        if (m.state >= moby_state::kRemoved) {
            m.state = 1;
            m.class_id = 90;
        }
    // Calls the launch itself, because the rig's helper expects a launch to succeed.
    const ZadazeruLaunchReport rep = zadazeru_launch(r.ctx, 0, 0, {100, 100, 10}, {101, 100, 10});
    EXPECT_EQ(rep, ZadazeruLaunchReport{});
    // A launch that gets no row must leave the view and the camera as they were; otherwise the
    // player would be held in a missile view without a missile.
    EXPECT_EQ(r.game().missile_view, MissileViewBlock{});
    EXPECT_TRUE(r.game().scene_requests.empty());
}

TEST(ZadazeruBomb, AStartPointBehindAWallDetonatesOnTheFirstUpdate) {
    BombRig r;
    // The heading points along +y and the wall at y 160 lies between the hand at 158 and the start
    // point at 161.
    r.launch({110, 161, 10}, kPi / 2, 0.0f, V3{110, 158, 10});
    // The launch only marks the blocked start in scene_state. The first update acts on the mark,
    // detonates and clears it.
    EXPECT_EQ(r.b().scene_state, 1);
    EXPECT_NEAR(zt::f(r.b().position.y), 160.0f, 1e-3f) << "put at the wall";
    r.update();
    EXPECT_TRUE(r.exploded());
    EXPECT_EQ(r.b().scene_state, 0);
    // A lingering view runs from life -1 down to -100. Starting at -100 leaves nothing of it, and
    // the following update removes the bomb.
    EXPECT_EQ(r.iv(zp::kLife), -100) << "within the first 30 ticks: the view does not linger";
    EXPECT_EQ(r.b().flags & 1, 1);
    r.update();
    EXPECT_TRUE(r.gone());
}

// ---- Speed, sound and steering ----------------------------------------------------

TEST(ZadazeruBomb, SpeedFollowsTheTargetAndBoostRaisesIt) {
    struct Case {
        const char* name;
        uint32_t held;
        float goal;
    };
    const Case cases[] = {{"cruise", 0, 0.40000003f}, {"boost (cross)", pad::kCross, 0.5666667f}};
    for (const Case& c : cases) {
        BombRig r;
        r.launch({100, 100, 12});
        r.ctx.hero.input.pad.buttons = c.held;
        // The two values the launch sets, so the model and the bomb start level.
        float target = 0.40000004f, speed = 0.0f;
        for (int k = 0; k < 30; ++k) {
            r.update();
            // The target eases first and the speed then follows the new target, so the order
            // matters. With boost the first tick gives a target of 0.4 + 0.16667 * 0.1 = 0.41667
            // and a speed of 0.00417. The results are compared exactly, so even a rearranged
            // formula with other rounding would fail.
            target = target + (c.goal - target) * 0.1f;
            speed = std::min(0.5666667f, speed + (target - speed) * 0.01f);
        }
        EXPECT_EQ(r.fv(zp::kTargetSpeed), target) << c.name;
        EXPECT_EQ(r.fv(zp::kSpeed), speed) << c.name;
        // The pitch comes from the target, not from the slower speed. After 30 boosted ticks the
        // target is about 0.5596, so (0.5596 - 2.4) * 100 = -184.04, which the cast cuts to -184.
        const auto pitch = static_cast<int32_t>((target - 2.4f) * 100.0f);
        // Reads the last logged call, so the pitch must stay the final logged call of an update.
        EXPECT_EQ(r.log().calls().back(), test::call("sound.set_voice_pitch", 0u, pitch)) << c.name;
    }
}

TEST(ZadazeruBomb, WithoutASoundProviderTheVoiceStaysNone) {
    BombRig r;
    // The provider has to go before the launch, since the launch is what asks for the voice.
    r.ctx.sound = nullptr;
    r.launch({100, 100, 12});
    // With -1 as the voice, the update must skip the pitch call as well.
    EXPECT_EQ(r.iv(zp::kVoice), -1);
    r.update();
    EXPECT_EQ(r.log().count("sound.set_voice_pitch"), 0u);
}

// A plain model of one steering tick's angles.
struct Steer {
    float sx = 0, sy = 0, roll = 0, pitch = 0, heading = 0;
    void step(float stick_x, float stick_y) {
        // The eased stick is updated first and the angles use the new values. For a stick of 0.8
        // the first step gives sx 0.08, a roll of 0.08 * 0.06 = 0.0048 and a heading change of
        // 0.08 * -0.01227 = -0.00098.
        sx = sx + (stick_x - sx) * 0.1f;
        sy = sy + (stick_y - sy) * 0.1f;
        roll = roll + (sx - roll) * 0.06f;
        const auto wrap = [](float a) {
            // Brings an angle into -pi up to but not including pi: 3.5 becomes about -2.783. Pi is
            // taken off twice instead of 2 pi once, which can round differently, and the angles
            // are compared exactly. A NaN takes the first branch and stays NaN.
            a = std::fmod(a, 6.2831855f);
            if (a >= kPi || a != a) return (a - kPi) - kPi;
            if (a < -kPi) return (a + kPi) + kPi;
            return a;
        };
        pitch = wrap(sy * -0.012271847f + pitch);
        // The check is at pi / 2 but the value put back is 1.5698, a little short of it. A pitch
        // between the two is left as it is.
        if (pitch >= 1.5707964f) pitch = 1.5698f;
        if (pitch <= -1.5707964f) pitch = -1.5698f;
        heading = wrap(sx * -0.012271847f + heading);
    }
};

TEST(ZadazeruBomb, SteeringFollowsThePlainModelAndStartsAfterFiveTicks) {
    BombRig r;
    // At z 30 the bomb is far above the hover height, so the ground following of the first second
    // does not add its own pitch to the one compared here.
    r.launch({100, 100, 30});
    r.ctx.hero.stick = {zt::w(0.8f), zt::w(-0.5f)};
    Steer s;
    for (int k = 1; k <= 60; ++k) {
        r.update();
        // The first five updates must leave all the angles at zero; the model takes its first step
        // with the sixth.
        if (k >= 6) s.step(0.8f, -0.5f);
        ASSERT_EQ(r.fv(zp::kSteerX), s.sx) << k;
        ASSERT_EQ(zt::f(r.b().rotation.x), s.roll) << k;
        ASSERT_EQ(zt::f(r.b().rotation.y), s.pitch) << k;
        ASSERT_EQ(zt::f(r.b().rotation.z), s.heading) << k;
    }
    // Makes sure the stick really turned the bomb, since a model and a bomb that both stood still
    // would agree as well.
    EXPECT_NE(s.heading, 0.0f);
}

TEST(ZadazeruBomb, SteeringNeverPitchesPastTheLimit) {
    struct Case {
        const char* name;
        float stick_y;
        float limit;
    };
    const Case cases[] = {{"stick back: nose up", 1.0f, -1.5698f}, {"stick forward: nose down", -1.0f, 1.5698f}};
    for (const Case& c : cases) {
        BombRig r;
        // High enough that the nose-down case is still in the air when the pitch reaches its
        // limit.
        r.launch({120, 120, 500});
        r.ctx.hero.stick = {zt::w(0.0f), zt::w(c.stick_y)};
        float extreme = 0.0f;
        // A full stick settles at 0.01227 a tick, so about 128 such steps cover the quarter turn.
        // 400 ticks leave room for the easing at the start and for many ticks at the limit.
        for (int k = 0; k < 400 && !r.gone(); ++k) {
            r.update();
            const float p = zt::f(r.b().rotation.y);
            // Keeps the largest pitch of the whole flight with its sign, so going past the limit
            // for a single tick would already fail.
            if (std::fabs(p) > std::fabs(extreme)) extreme = p;
        }
        EXPECT_EQ(extreme, c.limit) << c.name;
    }
}

// ---- Ground following --------------------------------------------------------------

TEST(ZadazeruBomb, TheFirstSecondKeepsTheBombAboveTheFloor) {
    BombRig r;
    r.launch({100, 100, 8.1f});  // below the hover height over the floor (8.4)
    r.set_f(zp::kSpeed, 0.2f);
    r.update();
    EXPECT_FLOAT_EQ(r.at_point()[2], 8.1f + 0.10000001f) << "at most 0.1 a tick";
    EXPECT_LT(zt::f(r.b().rotation.y), 0.0f) << "the nose lifts";
    EXPECT_GE(zt::f(r.b().rotation.y), -0.026179941f);
    // The floor at 8 and the hover of 0.4 give 8.4. The first update lifted the bomb from 8.1 to
    // about 8.2, the second brings it to about 8.3, and the third finds it within 0.1 and sets the
    // height exactly instead of overshooting.
    r.update();
    r.update();
    EXPECT_FLOAT_EQ(r.at_point()[2], 8.4f) << "snapped at the hover height within 0.1";
    const float pitch = zt::f(r.b().rotation.y);
    // The nose is still raised, so this tick carries the bomb above the hover height. From there
    // neither its height nor its pitch is corrected.
    r.update();
    EXPECT_GT(r.at_point()[2], 8.4f) << "above it, left alone";
    EXPECT_EQ(zt::f(r.b().rotation.y), pitch);
}

TEST(ZadazeruBomb, AfterTheFirstSecondTheGroundIsNotFollowed) {
    BombRig r;
    r.launch({100, 100, 8.1f});
    // The life counts down from 3000 by one a tick, so 61 less stands for a flight already past
    // its first 60 ticks.
    r.set_i(zp::kLife, 3000 - 61);
    r.set_f(zp::kSpeed, 0.2f);
    r.update();
    EXPECT_FLOAT_EQ(r.at_point()[2], 8.1f);
}

// ---- Contacts -----------------------------------------------------------------------

TEST(ZadazeruBomb, TheHeroIsIgnoredForFortyTicksThenHitWithoutDamage) {
    struct Case {
        const char* name;
        int32_t life;  // before the tick: tick k after the launch counts it down from 3001 - k
        bool hits;
    };
    const Case cases[] = {{"tick 1", 3000, false}, {"tick 39", 3001 - 39, false}, {"tick 40", 3001 - 40, true},
                          {"tick 41", 3001 - 41, true}};
    for (const Case& c : cases) {
        BombRig r;
        r.solid(0, 0.5f);
        r.follow(0);
        // The hero stands at x 100, so a step of about 0.5 along +x from 99.3 brings the bomb into
        // him.
        r.launch({99.3f, 100, 8.0f});
        r.set_i(zp::kLife, c.life);
        r.set_f(zp::kSpeed, 0.5f);
        // The speed eases towards the target, so raising only the speed would not be enough to pin
        // it. With both at 0.5 the tick flies at almost exactly 0.5.
        r.set_f(zp::kTargetSpeed, 0.5f);
        r.update();
        // Either a removed bomb or a negative life counts as a hit, because a hit on the hero
        // leaves no shake to look for.
        EXPECT_EQ(r.gone() || r.iv(zp::kLife) < 0, c.hits) << c.name;
        EXPECT_FALSE(r.exploded()) << c.name << ": no blast on the hero";
        if (c.hits) {
            EXPECT_EQ(r.iv(zp::kVoice), -1) << c.name;
            EXPECT_EQ(r.log().count("sound.release"), 1u) << c.name;
            // The flight's hit on him: along the flight (+x), lifted, strength 6.
            const DamageRecord* found = nullptr;
            // Records with a hit kind of 0 are passed over as unused; of several matches the last
            // one is kept.
            for (const DamageRecord& d : r.game().damage_table.records)
                if (d.target == 0 && d.source == r.bomb && d.hit_kind != 0) found = &d;
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found->direction, zt::point(1.0f, 0.0f, 1.0f, 5627.9248f)) << c.name;
            EXPECT_EQ(zt::f(found->strength), 6.0f) << c.name;
            EXPECT_EQ(static_cast<uint32_t>(found->hit_kind), 0x00830000u) << c.name;
            EXPECT_EQ(found->hit_value, 172) << c.name;
            EXPECT_EQ(found->byte_a, 3) << c.name;
            EXPECT_EQ(found->byte_b, 2) << c.name;
        }
    }
}

TEST(ZadazeruBomb, AnotherMobyOrTheLevelDetonates) {
    struct Case {
        const char* name;
        V3 start;
        bool moby;
    };
    const Case cases[] = {{"a moby ahead", {130, 130, 9}, true}, {"the wall ahead", {130, 159.7f, 9}, false}};
    for (const Case& c : cases) {
        BombRig r;
        MobyRecord& o = r.moby(kBlocker);
        o.class_id = 90;
        o.state = 1;
        // The blocker is there in both cases, but the wall case starts almost 30 units away from
        // it in y and cannot touch it.
        r.place(kBlocker, 130.5f, 130, 9);
        r.solid(kBlocker, 0.3f);
        r.follow(kBlocker);
        // The moby case flies along +x towards 130.5, the wall case along +y from 159.7 towards
        // 160.
        r.launch(c.start, c.moby ? 0.0f : kPi / 2);
        r.ctx.hero.aim_heading = zt::w(kPi);  // the lingering camera leaves the speed alone
        // Well past the ground following and the first 30 ticks. A detonation within those ticks
        // would set the life to -100 and skip the lingering view expected below.
        r.set_i(zp::kLife, 2000);
        r.set_f(zp::kSpeed, 0.5f);
        r.set_f(zp::kTargetSpeed, 0.5f);
        r.update();
        EXPECT_TRUE(r.exploded()) << c.name;
        EXPECT_EQ(r.iv(zp::kLife), -1) << c.name << ": the view lingers";
        EXPECT_EQ(r.fv(zp::kSpeed), 0.02f) << c.name;
    }
}

// The blast of a detonation away from the hero: one shake, the bomb's
// blast sound (its class sound 1) and one debris piece (the aimed one).
TEST(ZadazeruBomb, TheDetonationBlastsWithItsSoundAShakeAndOneDebrisPiece) {
    BombRig r;
    MobySpawnTemplate piece;
    piece.scale = ps2::kOne;
    r.level.level.classes->templates[kExplosionDebrisClass] = piece;
    r.launch({120, 120, 30});
    r.ctx.view_position = zt::point(125, 120, 30, 1);  // near enough for the aimed piece
    // Drops the events of the launch, so the count below holds only those of the detonation.
    r.game().moby_events.clear();
    zadazeru_detonate(r.ctx, r.bomb, false, 2000);
    EXPECT_EQ(r.game().shake_requests.size(), 1u);
    size_t sounds = 0;
    for (const MobyEvent& e : r.game().moby_events)
        if (e.slot == r.bomb && e.sound == 1) ++sounds;
    EXPECT_EQ(sounds, 1u);
    size_t debris = 0;
    for (const MobyRecord& m : r.ctx.table.records)
        if (m.class_id == kExplosionDebrisClass && m.state < 128) ++debris;
    EXPECT_EQ(debris, 1u);
}

TEST(ZadazeruBomb, TheButtonDetonatesOnlyAfterTheFirstSecond) {
    struct Case {
        const char* name;
        int32_t life;
        bool detonates;
    };
    // Before tick k the life is 3001 - k, so tick 60 starts at 2941 and still ignores the button,
    // while tick 61 starts at 2940 and takes it.
    const Case cases[] = {{"tick 60", 3000 - 59, false}, {"tick 61", 3000 - 60, true}};
    for (const Case& c : cases) {
        BombRig r;
        r.launch({120, 120, 30});
        r.set_i(zp::kLife, c.life);
        r.ctx.hero.input.pad.pressed = pad::kCircle;
        r.update();
        EXPECT_EQ(r.exploded(), c.detonates) << c.name;
    }
}

// ---- Ends ---------------------------------------------------------------------------

TEST(ZadazeruBomb, AFlightEndsOnTheHerosStateAndControl) {
    struct Case {
        const char* name;
        uint32_t kind, state, control;
        bool ends;
    };
    // Each row differs from the last one, which keeps flying, in a single column, so a failure
    // points to the kind, the state or the control word alone. Of the kinds listed only 6 and 12
    // let the flight go on.
    const Case cases[] = {
        {"kind 2", 2, 29, 1, true},      {"kind 3", 3, 29, 1, true},   {"kind 4", 4, 29, 1, true},
        {"kind 5", 5, 29, 1, true},      {"kind 6", 6, 29, 1, false},  {"kind 7", 7, 29, 1, true},
        {"kind 10", 10, 29, 1, true},    {"kind 12", 12, 29, 1, false}, {"kind 13", 13, 29, 1, true},
        {"hurt", 0, 22, 1, true},        {"death", 0, 61, 1, true},    {"walk to point", 0, 101, 1, true},
        {"scripted hold", 0, 114, 1, true}, {"no control", 0, 29, 0, true}, {"steering", 0, 29, 1, false},
    };
    for (const Case& c : cases) {
        BombRig r;
        r.launch({120, 120, 30});
        r.ctx.hero.state_kind = c.kind;
        r.ctx.hero.state = c.state;
        r.ctx.hero.standing_word = c.control;
        r.update();
        // One update must be enough: these endings remove the bomb at once, without a lingering
        // view.
        EXPECT_EQ(r.gone(), c.ends) << c.name;
    }
}

TEST(ZadazeruBomb, TheEndHandsTheViewBack) {
    BombRig r;
    r.launch({120, 120, 30});
    const uint64_t glow = static_cast<uint64_t>(r.iv(zp::kGlow) - 1);
    r.ctx.hero.standing_word = 0;
    r.update();
    ASSERT_TRUE(r.gone());
    const GameState& g = r.game();
    EXPECT_EQ(g.missile_view.active, 0);
    EXPECT_EQ(r.last_camera().u32_at(4), 2u) << "the release";
    EXPECT_EQ(r.iv(zp::kCameraOn), 0);
    ASSERT_TRUE(g.hero_snapshot_cache);
    // The bomb does not write the hero's state itself but leaves an override for it in the
    // snapshot cache. PadFlight, which does not apply overrides, therefore sets the standing state
    // on its own.
    const HeroOverride& o = g.hero_snapshot_cache->second.overrides[0];
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.byte_arg, 1);
    EXPECT_EQ(o.word_arg, 0u) << "back to standing";
    EXPECT_EQ(g.view_overlay.on, 0);
    EXPECT_EQ(g.view_overlay.flag, 0u);
    EXPECT_EQ(g.view_events.back(), (ViewEvent{2, 1, 1}));
    EXPECT_EQ(g.help_machine.keep, 0);
    // The glow learns of the bomb's end through this byte, which holds 1 while the bomb flies.
    EXPECT_EQ(r.moby(glow).pvars[zp::kGlowParentState], 253);
    EXPECT_EQ(g.zadazeru_view.active, 0u);
    EXPECT_EQ(g.zadazeru_view.overlay, 0);
}

TEST(ZadazeruBomb, LeavingTheWorldOrRunningOutEndsWithoutABlast) {
    struct Case {
        const char* name;
        V3 start;
        int32_t life;
    };
    // The first case crosses 1018.5 within one tick, from 1018.4 at a speed of about 0.5. The
    // second starts with a life of 1, which this tick counts down to 0.
    const Case cases[] = {{"past x 1018.5", {1018.4f, 120, 500}, 2000}, {"life runs out", {120, 120, 500}, 1}};
    for (const Case& c : cases) {
        BombRig r;
        r.launch(c.start);
        r.set_i(zp::kLife, c.life);
        r.set_f(zp::kSpeed, 0.5f);
        r.update();
        EXPECT_TRUE(r.gone()) << c.name;
        EXPECT_FALSE(r.exploded()) << c.name;
    }
}

// ---- Detonation and the lingering view ----------------------------------------------

TEST(ZadazeruBomb, TheLingeringViewFadesTheOverlayAndEndsAfterAHundredTicks) {
    BombRig r;
    r.launch({120, 120, 30});
    r.set_i(zp::kLife, 2000);
    r.ctx.hero.input.pad.pressed = pad::kCircle;
    r.update();
    ASSERT_EQ(r.iv(zp::kLife), -1);
    // Lets go of the button, so the ticks that follow show the view running out by itself.
    r.ctx.hero.input.pad.pressed = 0;
    const V3 blast = r.at_point();
    // The life is -1 and loses one with each update, so the 99th reaches -100 and removes the
    // bomb. The bound of 200 only keeps the loop finite if it does not.
    const int ran = r.fly(200);
    EXPECT_EQ(ran, 99) << "life -2 .. -100";
    EXPECT_EQ(r.at_point(), blast) << "it stays put";
    const GameState& g = r.game();
    EXPECT_EQ(g.view_events.size(), 16u) << "the ring keeps 16";
    // A distance of 15 between the first and the last of 16 entries means the ring holds the
    // newest events in a row and dropped the oldest ones.
    EXPECT_EQ(g.view_events.front().counter + 15, g.view_events.back().counter);
}

TEST(ZadazeruBomb, TheLingeringCameraPullsBackOrForward) {
    struct Case {
        const char* name;
        V3 view;      // the context's hero position (the hero stands at 100, 100)
        float aim;    // the hero's aim heading
        float b;      // the camera's b
        float speed;  // the bomb's speed after the command
    };
    // The view point is 0.5 from the hero in the first two rows, nearer than 0.7, so the pull is
    // the missing 0.2. It is negative and stops the bomb when he faces the point along +x, and
    // positive and leaves the speed alone when he faces away. At a distance of 2 the command
    // carries the speed 0.3, which then eases to 0.291.
    const Case cases[] = {
        {"near, facing it: forward", {100.5f, 100, 8}, 0.0f, -(0.7f - 0.5f), 0.0f},
        {"near, turned away: back", {100.5f, 100, 8}, kPi, 0.7f - 0.5f, 0.3f},
        {"far: the speed, eased", {102, 100, 8}, 0.0f, 0.3f, 0.97f * 0.3f},
    };
    for (const Case& c : cases) {
        BombRig r;
        r.launch({120, 120, 30});
        // A life of 0 already counts as lingering; a positive one sends no pull at all, as
        // FlyingAndLivingCamerasCarryNoPull checks.
        r.set_i(zp::kLife, 0);
        r.set_f(zp::kSpeed, 0.3f);
        r.set_f(zp::kSteerX, 0.5f);
        r.ctx.view_position = zt::point(c.view[0], c.view[1], c.view[2], 1);
        r.ctx.hero.aim_heading = zt::w(c.aim);
        zadazeru_camera_command(r.ctx, r.bomb);
        const CameraCommand k = r.last_camera();
        EXPECT_EQ(k.u32_at(4), 1u) << c.name;
        EXPECT_EQ(zt::f(k.f32_at(8)), 0.5f) << c.name;
        EXPECT_FLOAT_EQ(zt::f(k.f32_at(12)), c.b) << c.name;
        EXPECT_FLOAT_EQ(r.fv(zp::kSpeed), c.speed) << c.name;
        // The steering eases off by 3 percent a command in each of the three cases, whatever
        // happens to the speed.
        EXPECT_EQ(r.fv(zp::kSteerX), 0.97f * 0.5f) << c.name;
    }
}

TEST(ZadazeruBomb, TheAnchorPointCountsWhenNearer) {
    BombRig r;
    r.launch({120, 120, 30});
    r.set_i(zp::kLife, 0);
    r.set_f(zp::kSpeed, 0.3f);
    // Three units from the hero, which alone would count as far. The alternate point below is only
    // 0.25 from here, so the pull is measured from that and becomes 0.45.
    r.ctx.view_position = zt::point(103, 100, 8, 1);
    r.ctx.hero.aim_heading = zt::w(kPi);
    r.ctx.hero.alt_link = 5;
    r.ctx.hero.alt_point = zt::point(103.25f, 100, 8, 1);
    zadazeru_camera_command(r.ctx, r.bomb);
    EXPECT_FLOAT_EQ(zt::f(r.last_camera().f32_at(12)), 0.7f - 0.25f);
}

TEST(ZadazeruBomb, FlyingAndLivingCamerasCarryNoPull) {
    BombRig r;
    r.launch({120, 120, 30});
    r.update();
    const MissileViewBlock& v = r.game().missile_view;
    EXPECT_EQ(v.stamp_a, (ViewStamp{1, r.ctx.frame, 1}));
    EXPECT_EQ(v.stamp_b, (ViewStamp{1, r.ctx.frame, 0}));
    EXPECT_EQ(v.stamp_c, (ViewStamp{1, r.ctx.frame, 0}));
    const CameraCommand k = r.last_camera();
    EXPECT_EQ(k.u32_at(4), 1u);
    EXPECT_EQ(k.u32_at(8), 0u);
    EXPECT_EQ(k.u32_at(12), 0u);
    EXPECT_EQ(k.u32_at(40), 2999u);
    EXPECT_EQ(k.u32_at(44), 0u) << "nothing after the life";
    const MobyRecord& m = r.b();
    // The camera's point starts at offset 16 and lies 0.12 from the bomb along the third row of
    // its matrix.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(zt::f(k.f32_at(16 + 4 * i)),
                  zt::f(m.position[static_cast<int>(i)]) + 0.12f * zt::f(m.matrix[8 + i]));
}

// ---- The help hold ---------------------------------------------------------------

TEST(ZadazeruBomb, TheHelpHoldParksEachStage) {
    struct Case {
        uint8_t stage;
        uint32_t ticks;
        uint8_t held_stage;
        uint32_t held_ticks;
    };
    // Stage 0 parks at 8, keeps its ticks and alone resets the word. Stages 1 to 3 park at 7 and
    // stage 5 at 6, all with the ticks back at 0, while stage 4 parks at 6 with 3 ticks. Stages 6
    // to 8 are parked already and stay as they are.
    const Case cases[] = {{0, 5, 8, 5}, {1, 5, 7, 0}, {2, 5, 7, 0}, {3, 5, 7, 0}, {4, 1, 6, 3},
                          {5, 9, 6, 0}, {6, 2, 6, 2}, {7, 2, 7, 2}, {8, 2, 8, 2}};
    for (const Case& c : cases) {
        BombRig r;
        // The help has to be in its stage before the launch, because the launch is what parks it.
        r.game().help_state.open = c.stage;
        r.game().help_state.reset_word = 44;
        r.game().help_machine.ticks_in_stage = c.ticks;
        r.launch({120, 120, 30});
        EXPECT_EQ(r.game().help_state.open, c.held_stage) << int(c.stage);
        EXPECT_EQ(r.game().help_machine.ticks_in_stage, c.held_ticks) << int(c.stage);
        EXPECT_EQ(r.game().help_state.reset_word, c.stage == 0 ? -1 : 44) << int(c.stage);
        EXPECT_EQ(r.game().help_machine.keep, 1);
        EXPECT_EQ(r.game().help_machine.repeat_delay, 60);
        // Held already: the next tick leaves the stage alone.
        r.game().help_state.open = 2;
        r.update();
        EXPECT_EQ(r.game().help_state.open, 2) << int(c.stage);
    }
}

// ---- The glow and the fins ---------------------------------------------------------

TEST(ZadazeruBomb, TheGlowRidesOnTheTailAsThePlainModelPlacesIt) {
    BombRig r;
    r.launch({120, 120, 30}, 0.7f, 0.2f);
    const uint64_t glow = static_cast<uint64_t>(r.iv(zp::kGlow) - 1);
    MobyRecord& m = r.b();
    // Uneven values that do not form a rotation, so a mixed-up row or column in the product gives
    // a visibly different result.
    const float rows[3][3] = {{0.6f, 0.7f, -0.2f}, {-0.3f, 0.5f, 0.8f}, {0.75f, -0.4f, 0.5f}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) m.matrix[4 * i + k] = zt::w(rows[i][k]);
    MobyRecord& e = r.moby(glow);
    e.rotation.x = zt::w(0.3f);
    e.rotation.y = zt::w(-0.6f);
    zt::set_pvar_f32(r.ctx.table, glow, zp::kGlowSize, 0.3f);
    zadazeru_sync_linked(r.ctx, r.bomb);
    // cy and sy are the float cosine and sine of -pi / 2, the fixed z turn of the glow that the
    // bits checked further down stand for.
    const float cr = host::cos_f32(0.3f), sr = host::sin_f32(0.3f), cp = host::cos_f32(-0.6f),
                sp = host::sin_f32(-0.6f), cy = -4.371139e-8f, sy = -1.0f;
    // The glow's own turn from its roll, its pitch and the fixed z angle. Since sy is -1, products
    // with it are written as plain negations: the -cp in the first row is cp * sy.
    const float w[3][3] = {{cy * cp, -cp, -sp},
                           {sr * sp * cy - cr * sy, cr * cy - sr * sp, sr * cp},
                           {cr * sp * cy + sr * sy, cy * sr - cr * sp, cr * cp}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) {
            // The glow's turn is applied first and the bomb's matrix after it, so the glow follows
            // the bomb's attitude.
            const float want = w[i][0] * rows[0][k] + w[i][1] * rows[1][k] + w[i][2] * rows[2][k];
            EXPECT_EQ(zt::f(e.matrix[4 * i + k]), want) << i << k;
        }
    // The offset of 0.11 runs along the second row of the glow's new matrix, so the matrix has to
    // be finished before the position is set.
    EXPECT_EQ(zt::f(e.position.x), 120.0f + 0.11f * zt::f(e.matrix[4]));
    EXPECT_EQ(zt::f(e.position.z), 30.0f + 0.11f * zt::f(e.matrix[6]));
    EXPECT_EQ(e.rotation.z.bits, 0xbfc90fdbu);
    EXPECT_EQ(zt::pvar_f32(r.ctx.table, glow, zp::kGlowSize), 0.3f + 0.05f);
    EXPECT_EQ(e.pvars[zp::kGlowParentState], 1);
    EXPECT_EQ(e.pvars[zp::kGlowParentFlag], 0);
    EXPECT_EQ(zt::pvar_i16(r.ctx.table, glow, zp::kGlowHeroCount), 32);
    // The glow's own update keeps it while the bomb lives.
    pyro_glow_update(r.ctx, glow);
    EXPECT_LT(e.state, moby_state::kRemovedStatic);
}

TEST(ZadazeruBomb, TheGlowSizeSettlesAtFortyFiveHundredths) {
    struct Case {
        float from, to;
    };
    // The size moves by 0.05 towards 0.45 from either side. At 0.45 it must stay put and not swing
    // around the value.
    const Case cases[] = {{0.6f, 0.6f - 0.05f}, {0.45f, 0.45f}, {0.0f, 0.05f}};
    for (const Case& c : cases) {
        BombRig r;
        r.launch({120, 120, 30});
        const uint64_t glow = static_cast<uint64_t>(r.iv(zp::kGlow) - 1);
        zt::set_pvar_f32(r.ctx.table, glow, zp::kGlowSize, c.from);
        zadazeru_sync_linked(r.ctx, r.bomb);
        EXPECT_EQ(zt::pvar_f32(r.ctx.table, glow, zp::kGlowSize), c.to) << c.from;
    }
}

TEST(ZadazeruBomb, AGlowWordOutsideTheTableIsLeftAlone) {
    BombRig r;
    r.launch({120, 120, 30});
    // The word would name row 99999, far past the table. Both the sync and the ending, which tells
    // the glow about the bomb's removal, have to check the row before they touch it.
    r.set_i(zp::kGlow, 100000);
    zadazeru_sync_linked(r.ctx, r.bomb);
    r.ctx.hero.standing_word = 0;
    r.update();
    EXPECT_TRUE(r.gone());
}

// ---- The blast effects -------------------------------------------------------------

// The generator steps from one seed to another.
uint64_t steps_between(uint32_t from, uint32_t to) {
    // `from` is a copy, so the caller's seed is not advanced. A result of 1000000 means the second
    // seed was not reached within the bound.
    uint64_t n = 0;
    while (from != to && n < 1000000) {
        rand_next(from);
        ++n;
    }
    return n;
}

TEST(ZadazeruBomb, NearerBlastsThrowFewerFirePairs) {
    struct Case {
        float distance;
        uint64_t pairs;
    };
    // The pairs are the whole part of the distance plus 2, at most 10: 3.5 gives 3 + 2 = 5 and 7.9
    // gives 9, while 8.0 already reaches the cap.
    const Case cases[] = {{0.5f, 2}, {3.5f, 5}, {7.9f, 9}, {8.0f, 10}, {30.0f, 10}};
    std::vector<uint64_t> steps;
    for (const Case& c : cases) {
        BombRig r;
        r.launch({120, 120, 30});
        r.ctx.view_position = zt::point(120 + c.distance, 120, 30, 1);
        const uint32_t before = r.ctx.seed;
        zadazeru_blast_fx(r.ctx, r.bomb);
        steps.push_back(steps_between(before, r.ctx.seed));
    }
    // Each pair draws the same number of times.
    const uint64_t per_pair = (steps[4] - steps[0]) / 8;
    // The nearest and the farthest blast differ by 10 - 2 = 8 pairs, and draws that both make
    // cancel out in the difference. A value of 0 would let all the comparisons below pass without
    // showing anything.
    ASSERT_GT(per_pair, 0u);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(steps[k] - steps[0], (cases[k].pairs - 2) * per_pair) << cases[k].distance;
}

// A blast shell as the blast leaves it: size, life, colour and alpha.
struct Shell {
    float size;
    int32_t life;
    std::array<uint8_t, 4> colour;
    uint8_t alpha;
    // Lets the two lists be compared whole, so the number of shells and their order in the table
    // count as well as their values.
    friend bool operator==(const Shell&, const Shell&) = default;
};

TEST(ZadazeruBomb, ABusyFrameTakesTwoBlastShellsFewer) {
    // The two shells a busy frame leaves out. They come before the fire shells in the table, which
    // is why they lead the expected list.
    const std::vector<Shell> grey = {{3, 15, {127, 127, 127, 0}, 32}, {2, 24, {127, 32, 0, 0}, 32}};
    const std::vector<Shell> fire = {
        {3, 20, {127, 64, 0, 0}, 48}, {2, 27, {96, 16, 0, 0}, 64}, {1, 29, {32, 0, 0, 0}, 32}};
    struct Case {
        float load;
        bool busy;
    };
    // The load of 0.95 itself already counts as busy: 0.94 gives all five shells, 0.95 only the
    // three fire shells.
    const Case cases[] = {{0.5f, false}, {0.94f, false}, {0.95f, true}, {1.2f, true}};
    for (const Case& c : cases) {
        BombRig r;
        MobySpawnTemplate shell;
        shell.scale = ps2::kOne;
        r.level.level.classes->templates[kBlastShellClass] = shell;
        r.launch({120, 120, 30});
        r.game().load_factor = zt::w(c.load);
        zadazeru_blast_fx(r.ctx, r.bomb);
        std::vector<Shell> got;
        for (uint64_t row = 0; row < r.ctx.table.size(); ++row) {
            const MobyRecord& m = r.moby(row);
            if (m.class_id != kBlastShellClass || m.state >= 128) continue;
            got.push_back({zt::pvar_f32(r.ctx.table, row, 24), zt::pvar_i32(r.ctx.table, row, 20), m.colour, m.alpha});
            EXPECT_EQ(m.position, r.b().position);
            // The owner is stored as its row plus one, like the bomb's own word for its glow.
            EXPECT_EQ(zt::pvar_i32(r.ctx.table, row, 16), static_cast<int32_t>(r.bomb + 1)) << "the bomb's";
        }
        std::vector<Shell> want = c.busy ? std::vector<Shell>{} : grey;
        want.insert(want.end(), fire.begin(), fire.end());
        EXPECT_EQ(got, want) << c.load;
    }
}

// Five blasts about the point, each with its fire pairs: every pair's
// colours from the two fire rows, its lives within 15..20 and 25..30, its
// size a / 60 less the nearness term, at the blast's jittered point.
TEST(ZadazeruBomb, TheDetonationsFirePairsDrawColoursAndLivesAroundThePoint) {
    BombRig r;
    ParticleSystem ps;
    r.ctx.particles = &ps;
    r.launch({120, 120, 30});
    r.ctx.view_position = zt::point(150, 120, 30, 1);  // far: ten pairs a blast
    // `true` marks a detonation on the hero. It still draws all its fire but asks for no shake, as
    // the end of the test checks.
    zadazeru_detonate(r.ctx, r.bomb, true, 2000);
    const auto& fires = r.run.particles.type11;
    // Five blasts with ten pairs each.
    ASSERT_EQ(fires.size(), 50u);
    int32_t low1 = 99, high1 = 0, low2 = 99, high2 = 0;
    float smallest = 1.0f, largest = 0.0f;
    for (const auto& f : fires) {
        EXPECT_EQ(zt::f(f.a), 400000.0f);
        // A size drawn as 8 to 10 and divided by 60; the view point is far enough away that
        // nothing is taken off for nearness.
        EXPECT_GE(zt::f(f.b), 8.0f / 60.0f);
        EXPECT_LE(zt::f(f.b), 10.0f / 60.0f);
        smallest = std::min(smallest, zt::f(f.b)), largest = std::max(largest, zt::f(f.b));
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(zt::f(f.position[k]) - (k == 2 ? 30.0f : 120.0f)), 1.5f);
        EXPECT_NE(std::find(kFireColours[0].begin(), kFireColours[0].end(), static_cast<uint32_t>(f.ints[0])),
                  kFireColours[0].end());
        EXPECT_NE(std::find(kFireColours[1].begin(), kFireColours[1].end(), static_cast<uint32_t>(f.ints[1])),
                  kFireColours[1].end());
        low1 = std::min(low1, f.ints[2]), high1 = std::max(high1, f.ints[2]);
        low2 = std::min(low2, f.ints[3]), high2 = std::max(high2, f.ints[3]);
    }
    EXPECT_LT(smallest, 8.5f / 60.0f) << "sizes drawn over 8 .. 10";
    EXPECT_GT(largest, 9.5f / 60.0f);
    // Comparing the lowest and highest lives exactly pins both ends of the range, where a check of
    // each life would only bound it. Fifty draws over six values are plenty to meet both ends.
    EXPECT_EQ(low1, 15);
    EXPECT_EQ(high1, 20);
    EXPECT_EQ(low2, 25);
    EXPECT_EQ(high2, 30);
    // The blasts are set off at jittered points around the bomb, so its own position has to be
    // back unchanged afterwards.
    EXPECT_EQ(r.at_point(), (V3{120, 120, 30})) << "back at the point";
    EXPECT_TRUE(r.game().shake_requests.empty()) << "no blast on the hero";
}

// The blast's push: a moby beside the point is offered a hit of strength 6
// along the bearing from the point, lifted by 1; none on the hero's blast.
TEST(ZadazeruBomb, TheBlastPushesTheMobysAroundItButNotWhenItHitTheHero) {
    for (const bool on_hero : {false, true}) {
        BombRig r;
        MobyRecord& o = r.moby(kBlocker);
        o.class_id = 90;
        o.state = 1;
        // One unit from the bomb in both x and y, so the bearing is pi / 4 and the push is about
        // (0.707, 0.707, 1).
        r.place(kBlocker, 121, 121, 30);
        r.solid(kBlocker, 0.5f);
        r.follow(kBlocker);
        r.launch({120, 120, 30});
        zadazeru_detonate(r.ctx, r.bomb, on_hero, 2000);
        const DamageRecord* found = nullptr;
        for (const DamageRecord& d : r.game().damage_table.records)
            if (d.target == kBlocker && d.source == r.bomb && d.hit_kind != 0) found = &d;
        if (on_hero) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        // Uses the host's own functions for the bearing, because the direction is compared
        // exactly.
        const float a = host::atan2_f32(1.0f, 1.0f);
        EXPECT_EQ(zt::f(found->direction.x), host::cos_f32(a));
        EXPECT_EQ(zt::f(found->direction.y), host::sin_f32(a));
        EXPECT_EQ(zt::f(found->direction.z), 1.0f);
        EXPECT_EQ(zt::f(found->strength), 6.0f);
        EXPECT_EQ(static_cast<uint32_t>(found->hit_kind), 0x00830000u);
        EXPECT_EQ(found->byte_a, 3);
        EXPECT_EQ(found->byte_b, 2);
    }
}

// ---- Flight zones ------------------------------------------------------------------

TEST(FlightZone, ContainsByOutlineBetweenItsHeightsOrByCuboid) {
    BombRig r;
    r.zone(5.0f, 20.0f, 0);
    const std::vector<FlightZone> zones = flight_zones_of(r.moby(kZoneRow).pvars);
    struct Case {
        const char* name;
        V3 p;
        bool inside;
    };
    // Both heights are exclusive, so z 5 and z 20 are outside. The heights belong to zone 0 alone;
    // the cuboid of zone 1 is enough by itself for a point beside the square.
    const Case cases[] = {
        {"in the square", {110, 110, 10}, true},     {"on the low height", {110, 110, 5}, false},
        {"on the high height", {110, 110, 20}, false}, {"above", {110, 110, 21}, false},
        {"beside the square", {130, 110, 10}, false}, {"in cuboid 0", {140, 140, 8}, true},
        {"beside cuboid 0", {143, 140, 8}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(flight_zone_contains(r.game(), zones, c.p), c.inside) << c.name;
    const std::vector<FlightZone> none(3);
    EXPECT_FALSE(flight_zone_contains(r.game(), none, {110, 110, 10})) << "empty zones";
    // The heights 0 to 50 would let the point in, so only the missing path 7 and cuboid 99 keep it
    // out. Each index has to be checked against its list before it is used.
    const std::vector<FlightZone> far{{7, 0, 50, 99}};
    EXPECT_FALSE(flight_zone_contains(r.game(), far, {110, 110, 10})) << "indexes past the lists";
}

TEST(FlightZone, CountsTicksOutsideAndEndsTheFlightAfterNinety) {
    BombRig r;
    r.zone(0.0f, 40.0f);
    // The height fits the zone, but x 130 is past the square's edge at 124, so the bomb is outside
    // from the start.
    r.launch({130, 110, 30});
    r.game().deferred.calls.clear();
    // Only the zone is updated here. The bomb stays where it was launched, so nothing but the zone
    // can end its flight.
    for (int k = 1; k <= 90; ++k) {
        flight_zone_update(r.ctx, kZoneRow);
        ASSERT_EQ(r.outside(), k);
        ASSERT_FALSE(r.gone()) << k;
    }
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit) << "one a tick until the queue is full";
    EXPECT_EQ(r.game().deferred.calls.back(), deferred_call_of(deferred_kind::kScreenStatic, kZoneRow));
    EXPECT_EQ(r.moby(kZoneRow).activation_distance, 255);
    // The 90th tick outside is still allowed; the flight ends when the count goes past 90.
    flight_zone_update(r.ctx, kZoneRow);
    EXPECT_EQ(r.outside(), 91);
    EXPECT_TRUE(r.gone());
}

TEST(FlightZone, ReenteringOrNotSteeringResetsTheCount) {
    struct Case {
        const char* name;
        uint32_t hero_state;
        V3 back;
    };
    // The first row brings the bomb back into the square. In the second it stays outside, so only
    // the hero's state can reset the count.
    const Case cases[] = {{"re-entered", kZadazeruSteerState, {110, 110, 30}},
                          {"the hero not steering", 0, {130, 110, 30}}};
    for (const Case& c : cases) {
        BombRig r;
        r.zone(0.0f, 40.0f);
        r.launch({130, 110, 30});
        for (int k = 0; k < 50; ++k) flight_zone_update(r.ctx, kZoneRow);
        r.ctx.hero.state = c.hero_state;
        r.place(r.bomb, c.back[0], c.back[1], c.back[2]);
        const size_t calls = r.game().deferred.calls.size();
        flight_zone_update(r.ctx, kZoneRow);
        EXPECT_EQ(r.outside(), 0) << c.name;
        EXPECT_EQ(r.game().deferred.calls.size(), calls) << c.name;
    }
}

TEST(FlightZone, NoStaticWithoutTheOverlayNorIntoAFullQueueNorWithAShortBlock) {
    BombRig r;
    r.zone(0.0f, 40.0f);
    r.launch({130, 110, 30});
    // Switching off the overlay stops the static but not the counting: the count is 2 after this
    // update and the next one.
    r.game().view_overlay.switch_a = 0;
    r.game().deferred.calls.clear();
    flight_zone_update(r.ctx, kZoneRow);
    EXPECT_TRUE(r.game().deferred.calls.empty());
    r.game().view_overlay.switch_a = 1;
    // Fills the queue to its limit, so another call must be dropped and not appended.
    r.game().deferred.calls.assign(kDeferredQueueLimit, DeferredCall{});
    flight_zone_update(r.ctx, kZoneRow);
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
    EXPECT_EQ(r.outside(), 2);
    r.moby(kZoneRow).pvars.resize(323);
    // A marker value. The zone update would set 255 here, so a 7 that survives shows the short
    // block was left before anything was written.
    r.moby(kZoneRow).activation_distance = 7;
    flight_zone_update(r.ctx, kZoneRow);
    EXPECT_EQ(r.moby(kZoneRow).activation_distance, 7);
}

// ---- 600 ticks under a pad script -----------------------------------------------------

// Flight one from (100, 110, 10) along +x: steered left from tick 10, boosted
// from tick 20 to 60, detonated by the button at tick 90, the view lingering.
// Flight two from (110, 100, 10) along +y at tick 300: it leaves the zone's
// square and ends when it has stayed out for 91 ticks.
struct PadFlight : BombRig {
    PadFlight() {
        zone(0.0f, 40.0f);
        // The run draws random numbers and its digest takes in the seed, so repeatable digests
        // need a fixed start.
        ctx.seed = 0x5529u;
    }
    void tick(uint64_t t) {
        // The frame follows the script's own clock; tick does not go through the rig's update,
        // which would advance the frame itself.
        ctx.frame = t;
        PadState& pad = ctx.hero.input.pad;
        pad.pressed = t == 90 ? pad::kCircle : 0;
        pad.buttons = t >= 20 && t < 60 ? pad::kCross : 0;
        ctx.hero.stick = {zt::w(t >= 10 && t < 40 ? -0.6f : 0.0f), zt::w(t >= 30 && t < 50 ? 0.4f : 0.0f)};
        // The launch comes before the update pass, so a new bomb is already updated in the tick
        // that launches it.
        if (t == 0) launch({100, 110, 10});
        if (t == 300) {
            ctx.hero.state = kZadazeruSteerState;
            launch({110, 100, 10}, kPi / 2);
        }
        MobyArray& tb = ctx.table;
        // The size is read again on each step and the rows go in order, so a moby spawned into a
        // later row is still updated in the same tick. A different order would change the pinned
        // digests.
        for (uint64_t row = 0; row < tb.size(); ++row) {
            if (tb[row].state >= 128) continue;
            if (tb[row].class_id == kZadazeruMissileClass) zadazeru_update(ctx, row);
            else if (tb[row].class_id == kZadazeruGlowClass) pyro_glow_update(ctx, row);
            else if (tb[row].class_id == kFlightZoneClass) flight_zone_update(ctx, row);
        }
        // The zone stops counting once the hero no longer steers, so this also takes its counter
        // back to 0 after the second flight.
        if (gone()) ctx.hero.state = 0;  // the override's standing state
    }
};

// Pinned digests of the whole run. A deliberate change to anything pad_digest takes in needs new
// values here, and the tick count has to match the run.
const test::GoldenDigests kPadFlightGoldens[] = {
    {"PadFlight", 600, 0x95e91db93f36b08b,
     {0x0c8a54b32773ee12, 0x33c219f3972ffb7a, 0x4aeadeca1dc928c8, 0x16443fd7aa517bdd, 0x5dc4fe3baab93a8d,
      0x33499775b819b3ba, 0xf0f751df5fa45943, 0xf31c131e525e8582, 0x48e67ecf26e1cb92, 0xd0ee0c0b73d6a6ca,
      0xd0ee0c0b73d6a6ca}},
};

auto pad_build = [] { return std::make_unique<PadFlight>(); };
auto pad_tick = [](std::unique_ptr<PadFlight>& f, uint64_t t) { f->tick(t); };
auto pad_digest = [](Digest& d, const std::unique_ptr<PadFlight>& f) {
    const MobyArray& t = f->ctx.table;
    // Starts after the hero's row and the one behind it; rows without a class are left out too.
    // The row number is part of the digest, so a moby landing in another row shows up.
    for (uint64_t r = 2; r < t.size(); ++r) {
        const MobyRecord& m = t[r];
        if (m.class_id == 0) continue;
        d.add(r, m.position, m.rotation, m.matrix, m.pvars, m.state, m.flags, m.scene_state);
    }
    const GameState& g = f->game();
    d.add(f->ctx.seed, g.shake_requests.size(), g.deferred.calls.size(), g.scene_requests.size(), g.zadazeru_view.active,
          g.zadazeru_view.overlay);
    // Only the newest camera payload is taken in; the earlier ones appear just through the number
    // of requests added above.
    if (!g.scene_requests.empty()) d.add(std::get<ScenePayload>(g.scene_requests.back().body).bytes);
    d.add(g.missile_view.active, g.view_overlay.counter, g.view_overlay.mode, g.help_machine.keep);
};

TEST(ZadazeruHeadless, APadScriptedFlightRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(pad_build, pad_tick, pad_digest, 600);
    // A second run from a fresh rig tells the two failures apart: if the runs differ, something is
    // not repeatable; if only the pinned values differ, the behaviour has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(pad_build, pad_tick, pad_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPadFlightGoldens, "PadFlight", digests));
    // Guards against a digest that hardly moves, which would repeat perfectly and prove little.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // Runs the script once more by hand, because a digest cannot say when a flight ended or what
    // ended it.
    PadFlight f;
    int first_end = -1, second_end = -1;
    uint64_t first_bomb = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        f.tick(t);
        // Kept apart because the launch at tick 300 overwrites f.bomb with the second bomb's row.
        if (t == 0) first_bomb = f.bomb;
        if (first_end < 0 && f.moby(first_bomb).state >= moby_state::kRemovedStatic) first_end = static_cast<int>(t);
        if (t >= 300 && second_end < 0 && f.gone()) second_end = static_cast<int>(t);
        if (t == 89) {
            EXPECT_FALSE(f.exploded());
        }
        if (t == 90) {
            EXPECT_TRUE(f.exploded()) << "the button";
        }
    }
    // The button sets the life to -1 at tick 90, and 99 more updates take it to -100, so the bomb
    // is removed at tick 189.
    EXPECT_EQ(first_end, 90 + 99) << "the view lingered";
    EXPECT_GT(second_end, 300);
    EXPECT_EQ(f.game().shake_requests.size(), 1u) << "the zones end the second flight without a blast";
    EXPECT_EQ(f.outside(), 0);
}

}  // namespace
}  // namespace qz::game
