// The level-18 boss's ring bomb: the bounce under gravity with no ground
// below (ground height 0) and its end under height 10, the push-back contact
// while it flies, the throb of its colour against a plain model, the landed
// wait and the event to the boss, the spreading ring with its edge sparks
// only while small, its request and end, the wall's fade, the guards, and a
// headless run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vrp = vuduza_ring_pvar;

// Exercises the ring bomb through its states: 0 bouncing, 1 landed, 2 spreading, 3 at its end.
// VuduzaRingRig places one bomb in a chosen state, and tick() runs vuduza_shots_ring_frame with a
// contact recorder, so push-back calls can be read back. Tests compare the record, particles,
// events, damage table and seed with plain models worked out beside them; those models have to
// follow the routine's order of growth, movement and random draws. The wall hook is called
// straight on the table, and VuduzaRingRun goes through the routine table and is hashed against
// pinned digests.
constexpr uint64_t kRingRow = 14;
// The ring's registry row. The same number picks its routine and its wall hook and forms the upper
// half of the deferred call's kind: 287 << 16 | 9 is 0x011F0009.
constexpr uint16_t kRingRegistryRow = 287;

Ps2Float ring_word(float v) { return Ps2Float::from_host(v); }
Ps2Vec ring_point(float x, float y, float z, float w = 1.0f) {
    return {ring_word(x), ring_word(y), ring_word(z), ring_word(w)};
}

// The owner word holds the boss's row plus one, so that 0 can mean no owner. The zeroed block
// leaves radius, wait and pulse at 0 for a test to set. always_active starts at 1, which the
// shadow needs and which the bomb gives up when it starts to spread.
struct VuduzaRingRig {
    test::Zideva2Arena arena;
    test::RecordingRingContacts contacts;
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m() { return arena.m(kRingRow); }
    GameState& game() { return arena.level.game; }
    explicit VuduzaRingRig(uint8_t state = 0, float z = 50.0f) {
        MobyRecord& s = m();
        s.class_id = kVuduzaRingClass;
        s.state = state;
        s.pvars.assign(64, 0);
        s.position = ring_point(40, 40, z);
        s.always_active = 1;
        pvar_write_vec4(t(), kRingRow, vrp::kVelocity, ring_point(0.1f, 0.0f, 0.2f, 0.0f));
        set_f(vrp::kGrowth, 0.1f);
        set_f(vrp::kMaxRadius, 10.0f);
        set(vrp::kOwner, test::kZideva2BossRow + 1);
        arena.hero_at(0, 0, 0);
    }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(t(), kRingRow, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kRingRow, at, ring_word(v)); }
    float f32(uint64_t at) { return pvar_read_word(t(), kRingRow, at).to_host(); }
    void tick() {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_shots_ring_frame(ctx, kRingRow, contacts);
    }
    bool gone() { return moby_state::is_removed(m().state); }
};

// ---- Bounce ----------------------------------------------------------------------------------

// The game's contacts are the frame's blob shadows: the bouncing bomb over a
// floor 4 units below leaves its shadow there, sized by its height; with no
// floor, or while not always active, none.
TEST(VuduzaShotsRing, TheGamesContactIsTheBombsShadowOnTheFloor) {
    struct Case {
        const char* what;
        bool floor;
        uint8_t always_active;
        bool shadow;
    };
    for (const Case c : {Case{"over a floor", true, 1, true}, Case{"no floor", false, 1, false},
                         Case{"not always active", true, 0, false}}) {
        VuduzaRingRig r;
        r.m().always_active = c.always_active;
        if (c.floor) {
            test::LevelBuilder floor;
            floor.floor(6, 14, 6, 14, 46.0);
            r.arena.level.world->level = floor.build();
        }
        // Goes through vuduza_shots_ring_update and not the rig's tick: the tick hands in the
        // recorder, which would take the contact instead of letting the game's own contacts leave
        // a shadow.
        ServicesContext ctx = r.arena.context();
        vuduza_shots_ring_update(ctx, kRingRow);
        EXPECT_EQ(r.m().state, 0) << c.what;
        const std::vector<BlobShadow>& shadows = r.game().blob_shadows.entries;
        ASSERT_EQ(shadows.size(), c.shadow ? 1u : 0u) << c.what;
        if (!c.shadow) continue;
        const float z = r.m().position.z.to_host();
        EXPECT_EQ(shadows[0].slot, kRingRow);
        EXPECT_NEAR(shadows[0].height, 46.025f, 1e-4f);
        // After one frame the bomb is at 50.1972, or 4.1972 above the floor, so the size is (8 -
        // 4.1972) / 8 = 0.4753. The shadow itself lies 0.025 above the floor.
        EXPECT_NEAR(shadows[0].size, (8.0f - (z - 46.0f)) * 0.125f, 1e-4f) << "radius 1, by its height";
        EXPECT_FLOAT_EQ(shadows[0].x, r.m().position.x.to_host());
    }
}


TEST(VuduzaShotsRing, BouncesUnderGravityAndEndsBelowHeightTen) {
    VuduzaRingRig r;
    r.tick();
    EXPECT_NEAR(r.m().position.x.to_host(), 40.1f, 1e-5f);
    // Gravity takes 1/360 off the climb before the move, so the bomb rises by 0.197222 to
    // 50.197222. Moving first would give 50.2, well outside the tolerance.
    EXPECT_NEAR(r.m().position.z.to_host(), 50.0f + 0.2f - 0.002777778f, 1e-5f) << "gravity first, then the move";
    EXPECT_NEAR(pvar_read_word(r.t(), kRingRow, vrp::kVelocity + 8).to_host(), 0.2f - 0.002777778f, 1e-7f);
    EXPECT_EQ(r.m().state, 0) << "no ground below: height 0, far below";
    EXPECT_NEAR(r.m().rotation.y.to_host(), 0.14544411f, 1e-7f);
    ASSERT_EQ(r.contacts.calls.size(), 1u);
    EXPECT_EQ(r.contacts.calls[0], (std::pair<float, uint64_t>{1.0f, kRingRow}));
    EXPECT_GT(r.game().particle_types.counts.at(2), 0u) << "a spark a frame";
    {
        VuduzaRingRig w;
        pvar_write_vec4(w.t(), kRingRow, vrp::kVelocity, ring_point(0.0f, 0.0f, 0.2f, 0.25f));
        w.tick();
        EXPECT_FLOAT_EQ(w.m().position.w.to_host(), 1.25f) << "all four words move";
    }

    // The height is judged after the move: 10.2 falls to about 10.097 and stays, 10.05 falls to
    // about 9.947 and ends. A bomb at 9 ends though it is still climbing, since 9.497 is below 10.
    const struct {
        float z, vz;
        bool gone;
    } cases[] = {{10.2f, -0.1f, false}, {10.05f, -0.1f, true}, {9.0f, 0.5f, true}, {0.2f, 0.0f, true},
                 // Gravity takes the climb to nothing: it stays at exactly 10, not below.
                 {10.0f, 0.002777778f, false}};
    for (const auto& c : cases) {
        VuduzaRingRig q(0, c.z);
        pvar_write_vec4(q.t(), kRingRow, vrp::kVelocity, ring_point(0, 0, c.vz, 0));
        q.tick();
        EXPECT_EQ(q.gone(), c.gone) << c.z << " " << c.vz;
        if (!c.gone) {
            EXPECT_EQ(q.m().state, 0) << c.z;
        }
        // A bomb that ends makes no contact in that frame, so the height has to be checked before
        // the push-back.
        EXPECT_EQ(q.contacts.calls.size(), c.gone ? 0u : 1u) << c.z;
    }
    // Flying on, the bomb falls and ends below 10 without landing.
    VuduzaRingRig fall(0, 30.0f);
    int ticks = 0;
    while (!fall.gone() && ticks < 1000) {
        fall.tick();
        ++ticks;
        if (!fall.gone()) {
            EXPECT_EQ(fall.m().state, 0);
        }
    }
    EXPECT_TRUE(fall.gone());
}

// The model: the angle on by pi/10, s = (sin + 1) / 2, green and blue 32 s + 192 (1 - s).
TEST(VuduzaShotsRing, ColourThrobsWithItsPulseAngle) {
    for (const float start : {0.0f, 1.0f, 2.9f, -2.0f}) {
        VuduzaRingRig r;
        r.set_f(vrp::kPulse, start);
        vuduza_shots_ring_pulse(r.t(), kRingRow);
        float a = start + 0.31415927f;
        // The angle wraps to stay below pi: 2.9 goes on to 3.2142 and comes back as -3.0690. Pi is
        // taken off twice instead of two pi once because the result is compared bit for bit, and
        // the rounding may differ.
        if (a >= 3.1415927f) a = (a - 3.1415927f) - 3.1415927f;
        EXPECT_EQ(r.f32(vrp::kPulse), a) << start;
        const float s = (host::sin_f32(a) + 1.0f) / 2.0f;
        // Cut to a whole number, not rounded: from angle 0 the pulse reaches 0.31416, s is 0.6545,
        // and 192 - 160 * 0.6545 = 87.28 gives 87.
        const auto gb = static_cast<uint8_t>(static_cast<int32_t>(32.0f * s + 192.0f * (1.0f - s)));
        EXPECT_EQ(r.m().colour, (std::array<uint8_t, 4>{192, gb, gb, 128})) << start;
    }
}

// ---- Landed and spreading ----------------------------------------------------------------------

TEST(VuduzaShotsRing, LandedBombWaitsThenTellsTheBossAndBecomesARing) {
    VuduzaRingRig r(1);
    // A wait of 3 lasts through two frames and ends in the third, the one that counts it down to
    // 0; the change to a ring happens in that same frame.
    r.set(vrp::kWait, 3);
    const size_t events = r.game().moby_events.size();
    r.tick();
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(pvar_read_u32(r.t(), kRingRow, vrp::kWait), 1u);
    r.tick();
    EXPECT_EQ(r.m().state, 2);
    EXPECT_EQ(pvar_read_u32(r.t(), kRingRow, vrp::kWait), 0u);
    EXPECT_EQ(r.m().always_active, 0);
    EXPECT_EQ(r.m().kept_in_grid, 0);
    EXPECT_EQ(r.m().flags & 1, 1);
    // The radius was 0 in the block, so the 0.5 is set by the change itself; the first growth
    // comes a frame later.
    EXPECT_EQ(r.f32(vrp::kRadius), 0.5f);
    ASSERT_EQ(r.game().moby_events.size(), events + 1);
    EXPECT_EQ(r.game().moby_events.back().sound, 15);
    EXPECT_EQ(r.game().moby_events.back().slot, kRingRow);
}

TEST(VuduzaShotsRing, RingGrowsRequestsItsWallAndThrowsSparksOnlyWhileSmall) {
    // The radius is tested against 3 after it has grown: 2.85 becomes 2.95 and still throws
    // sparks, 2.95 becomes 3.05 and throws none.
    const struct {
        float radius;
        bool sparks;
    } cases[] = {{0.5f, true}, {2.85f, true}, {2.95f, false}, {6.0f, false}};
    for (const auto& c : cases) {
        VuduzaRingRig r(2);
        r.set_f(vrp::kRadius, c.radius);
        const uint32_t seed = r.arena.level.seed;
        r.tick();
        EXPECT_NEAR(r.f32(vrp::kRadius), c.radius + 0.1f, 1e-6f);
        EXPECT_EQ(r.arena.level.seed != seed, c.sparks) << c.radius << ": the edge draws";
        ASSERT_EQ(r.game().deferred.calls.size(), 1u);
        EXPECT_EQ(r.game().deferred.calls[0], deferred_call_of(uint32_t{kRingRegistryRow} << 16 | 9, kRingRow));
        EXPECT_EQ(r.m().state, 2);
    }
    VuduzaRingRig end(2);
    end.set_f(vrp::kRadius, 9.95f);
    // 9.95 grows to 10.05, past 10, which moves the ring to state 3; the removal itself waits for
    // the next frame.
    end.tick();
    EXPECT_EQ(end.m().state, 3) << "past the maximum";
    end.tick();
    EXPECT_TRUE(end.gone());
    EXPECT_EQ(unit_registry()[kRingRegistryRow].name, "624 ring");
}

// The edge sparks of a small ring seen by a narrow view that cuts it: every
// pair sits on a chord of the ring at z + 0.5 (never past its ends, never
// on a chord the view leaves out), flies off radially at the growth, the
// second flat, living 45 and 120 frames.
TEST(VuduzaShotsRing, EdgeSparksLieOnTheVisibleChordsAndFlyOutward) {
    // The angle of one of 64 chords, 2 * 3.14159 / 64, with the same shortened pi that the walk
    // below starts from; a more exact pi would let the chord ends drift from the start angle.
    constexpr float kChord = 0.09817469f;
    // The eye stands 20 units south of the ring's centre at the sparks' height and looks north
    // through a narrow frustum, so parts of the ring fall outside it to the left and right.
    const ViewRecord view = view_frustum_record({40.0f, 20.0f, 50.5f}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.1f, 0.1f);
    size_t sparks = 0, hidden_chords = 0;
    for (const float radius : {0.9f, 1.6f, 2.4f, 2.8f}) {
        VuduzaRingRig r(2);
        r.set_f(vrp::kRadius, radius);
        ServicesContext ctx = r.arena.context();
        // The rig's tick builds its own context without this view, so the frame is run by hand
        // here. The context holds a pointer, and view has to outlive the call.
        ctx.view = &view;
        vuduza_shots_ring_frame(ctx, kRingRow, r.contacts);
        // The sparks are thrown after the ring has grown, so the model works with the new radius.
        const float rr = radius + 0.1f;
        std::vector<bool> hidden;
        float a = -3.14159f;
        for (int k = 0; k < 64; ++k) {
            const float n = a + kChord;
            const float sx = 40.0f + rr * host::cos_f32(a), sy = 40.0f + rr * host::sin_f32(a);
            const float ex = 40.0f + rr * host::cos_f32(n), ey = 40.0f + rr * host::sin_f32(n);
            const float half = std::hypot(ex - sx, ey - sy) * 0.5f;
            // A chord counts as hidden when a sphere round its middle, with half the chord's
            // length as radius, is outside the view. The sphere covers the whole chord, so one
            // that is partly in view may still throw sparks.
            hidden.push_back(sphere_outside_view(view, ring_word(48.0f),
                                                 ring_point((sx + ex) * 0.5f, (sy + ey) * 0.5f, 50.5f, half)));
            a = n;
        }
        for (const bool h : hidden) hidden_chords += h ? 1 : 0;
        const auto& got = r.arena.level.rig->particles.type60;
        ASSERT_EQ(got.size() % 2, 0u);
        sparks += got.size() / 2;
        for (size_t i = 0; i < got.size(); i += 2) {
            const auto& one = got[i];
            const auto& two = got[i + 1];
            const float dx = one.position.x.to_host() - 40.0f, dy = one.position.y.to_host() - 40.0f;
            const float d = std::hypot(dx, dy);
            EXPECT_LE(d, rr + 1e-4f) << radius << ": on the chord, never past its end";
            // A point on a straight chord dips inside the circle, furthest in the middle, where
            // its distance is the radius times the cosine of half the chord's angle: for 2.9 that
            // is 2.8965.
            EXPECT_GE(d, rr * std::cos(kChord / 2) - 1e-4f) << radius;
            EXPECT_EQ(one.position.z.to_host(), 50.5f);
            EXPECT_EQ(one.position.w.to_host(), 1.0f);
            float angle = std::atan2(dy, dx);
            // Turns the spark's angle back into the number of its chord; an angle of 0 gives
            // 3.14159 / 0.09817469 = 32. The clamp keeps an angle at either end of the walk, where
            // pi and 3.14159 differ, inside the 64 entries.
            const auto k = static_cast<size_t>(std::clamp((angle + 3.14159f) / kChord, 0.0f, 63.0f));
            EXPECT_FALSE(hidden[k]) << radius << " chord " << k << ": out of view";
            // The direction runs from the ring's centre to the spark, which sits 0.5 higher, so
            // the length takes in 0.25. At d = 1 that is 1.118, and the growth of 0.1 splits into
            // 0.0894 outward and 0.0447 up.
            const float len = std::sqrt(d * d + 0.25f);
            EXPECT_NEAR(one.velocity.x.to_host(), dx / len * 0.1f, 1e-6f);
            EXPECT_NEAR(one.velocity.y.to_host(), dy / len * 0.1f, 1e-6f);
            EXPECT_NEAR(one.velocity.z.to_host(), 0.5f / len * 0.1f, 1e-6f);
            EXPECT_EQ(one.velocity.w.to_host(), 0.0f);
            EXPECT_EQ(two.position, one.position);
            // The second spark drops the upward part without being scaled back up to the growth,
            // so it is a little slower than the first.
            EXPECT_EQ(two.velocity.x, one.velocity.x);
            EXPECT_EQ(two.velocity.y, one.velocity.y);
            EXPECT_EQ(two.velocity.z.to_host(), 0.0f) << "the second stays flat";
            EXPECT_EQ(one.size.to_host(), 2.0f);
            EXPECT_EQ(one.ints[0], two.ints[0]) << "one colour for the pair";
            EXPECT_EQ(static_cast<uint32_t>(one.ints[0]) & 0xffff00ffu, 0x80100080u);
            EXPECT_EQ(one.ints[1], 45);
            EXPECT_EQ(two.ints[1], 120);
            for (const auto* s : {&one, &two}) {
                EXPECT_GE(s->ints[2], 0);
                EXPECT_LT(s->ints[2], 255);
                EXPECT_EQ(s->ints[3], 0);
            }
        }
    }
    EXPECT_GT(sparks, 20u) << "about a quarter of the visible chords";
    EXPECT_GT(hidden_chords, 40u) << "the view cuts the ring";
    // Of 256 chords between 41 and 215 must be hidden, so both the drawn and the skipped case
    // really occur; otherwise the check against hidden[k] could pass without testing anything.
    EXPECT_LT(hidden_chords, 4u * 64u - 40u);

    // A ring of no size at a height where half a unit is lost throws its
    // sparks from its centre: they have no direction and stay put.
    VuduzaRingRig flat(2, 16777216.0f);
    // From 2^24 on, neighbouring 32-bit floats lie 2 apart, so z + 0.5 rounds back to z. With
    // radius and growth 0 the direction is then a zero vector, and bringing it to length must give
    // zero instead of dividing by zero.
    flat.set_f(vrp::kGrowth, 0.0f);
    flat.tick();
    const auto& got = flat.arena.level.rig->particles.type60;
    ASSERT_FALSE(got.empty());
    for (const auto& s : got) {
        EXPECT_EQ(s.velocity.x.to_host(), 0.0f);
        EXPECT_EQ(s.velocity.y.to_host(), 0.0f);
        EXPECT_EQ(s.velocity.z.to_host(), 0.0f);
    }
}

// A small ball of class kRingBallClass for the wall to cross: the class's
// collision a sphere, the moby kept in the grid at (x, y, z).
constexpr uint16_t kRingBallClass = 3901;
// Copies the class map before adding the ball and then swaps the pointer in, so a map shared with
// other holders stays as it was.
void ring_ball_class(VuduzaRingRig& r) {
    auto map = r.game().class_collisions ? std::make_shared<ClassCollisionMap>(*r.game().class_collisions)
                                         : std::make_shared<ClassCollisionMap>();
    test::ClassCollisionSpec ball;
    ball.primitives = {test::fixed_sphere({0, 0, 0}, 1024.0f)};
    (*map)[kRingBallClass] = test::read_class_collision(ball);
    r.game().class_collisions = map;
}
// Writes bounds and matrix by hand, as no update of the ball runs before the grid is built. Bounds
// are in 1/1024 units, so x = 46 becomes 47104, and a ball of size 1 gets a radius of 2048, twice
// its own. The matrix has no rotation.
void ring_place_ball(VuduzaRingRig& r, uint64_t row, float x, float y, float z, float size, uint16_t flags) {
    MobyRecord& m = r.arena.m(row);
    m.class_id = kRingBallClass;
    m.state = 0;
    m.position = ring_point(x, y, z);
    m.scale = ring_word(size);
    m.kept_in_grid = 1;
    m.always_active = 1;
    m.flags = flags;
    m.bounds = {ring_word(x * 1024.0f), ring_word(y * 1024.0f), ring_word(z * 1024.0f),
                ring_word(2.0f * size * 1024.0f)};
    m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
}

// The wall of a grown ring (radius 6 round (40, 40), at height 50.5) hits
// what its edge crosses: a small ball on the edge that takes hits is hit,
// one at the centre, above or below the wall is not; the owner is spared
// while it is valid; a ball that takes no hits does not shield one behind it
// on the same chord.
TEST(VuduzaShotsRing, WallHitsWhatCrossesItsEdge) {
    constexpr uint64_t kTarget = test::kZideva2FirstScenery, kBlocker = test::kZideva2FirstScenery + 1;
    struct Case {
        const char* what;
        float x, y, z, size;
        uint32_t owner;  // the ring's owner word
        uint8_t target_state;
        bool blocker, hit;
    };
    // The ring grows from 5.9 to 6 in the tick, so its edge passes x = 46. An owner word of
    // kTarget + 1 makes the ball the owner: state 252 still counts as valid and spares it, 253
    // does not. In the last case blocker and target lie at angles of about 0.020 and 0.079 seen
    // from the centre, 0.35 apart, so the two balls of size 0.1 do not touch.
    const Case cases[] = {
        {"on the edge", 46.0f, 40.0f, 50.5f, 1.0f, test::kZideva2BossRow + 1, 0, false, true},
        {"at the centre", 40.0f, 40.0f, 50.5f, 1.0f, test::kZideva2BossRow + 1, 0, false, false},
        {"above the wall", 46.0f, 40.0f, 52.0f, 1.0f, test::kZideva2BossRow + 1, 0, false, false},
        {"below the wall", 46.0f, 40.0f, 30.0f, 1.0f, test::kZideva2BossRow + 1, 0, false, false},
        {"the owner", 46.0f, 40.0f, 50.5f, 1.0f, kTarget + 1, 0, false, false},
        {"an owner in state 252", 46.0f, 40.0f, 50.5f, 1.0f, kTarget + 1, 252, false, false},
        {"a removed owner", 46.0f, 40.0f, 50.5f, 1.0f, kTarget + 1, 253, false, true},
        {"no owner", 46.0f, 40.0f, 50.5f, 1.0f, 0, 0, false, true},
        {"behind a ball that takes no hits", 45.977f, 40.47f, 50.5f, 0.1f, test::kZideva2BossRow + 1, 0, true,
         true},
    };
    for (const Case& c : cases) {
        VuduzaRingRig r(2);
        r.set_f(vrp::kRadius, 5.9f);
        r.set(vrp::kOwner, c.owner);
        ring_ball_class(r);
        ring_place_ball(r, kTarget, c.x, c.y, c.z, c.size, moby_flag::kTakesHits);
        if (c.blocker) ring_place_ball(r, kBlocker, 45.994f, 40.118f, 50.5f, 0.1f, 0);
        // The grid is built while the target is in state 0 and the state is written afterwards, so
        // the ball has been through the build as a live one even when it then stands as removed.
        r.arena.level.build_grid();
        r.arena.m(kTarget).state = c.target_state;
        const auto before = r.game().damage_table.head;
        r.tick();
        EXPECT_EQ(r.game().damage_table.head != before, c.hit) << c.what;
        if (c.hit) {
            EXPECT_NE(r.arena.m(kTarget).damage_slot, 255) << c.what;
        }
    }
}

// The wall's hit pushes toward the hero: across (hero - ring) scaled to a
// fifteenth of a unit (nothing across when he stands on the centre), up a
// fifteenth, the hero's w less the ring's; strength 3, kind 0x00010001, the
// ring its source. A plain model of the push against the hit the ball takes.
TEST(VuduzaShotsRing, WallHitPushesTowardTheHeroAtAFifteenth) {
    constexpr uint64_t kTarget = test::kZideva2FirstScenery;
    const struct {
        const char* what;
        float x, y, w;
    } heroes[] = {{"south-west", 0.0f, 0.0f, 1.0f},
                  {"on the centre", 40.0f, 40.0f, 1.0f},
                  {"east, w 2.5", 43.0f, 36.0f, 2.5f},
                  {"north", 40.0f, 47.0f, 0.25f}};
    for (const auto& c : heroes) {
        VuduzaRingRig r(2);
        r.set_f(vrp::kRadius, 5.9f);
        r.arena.hero_at(c.x, c.y, 20.0f);
        r.arena.level.hero.position.w = ring_word(c.w);
        ring_ball_class(r);
        ring_place_ball(r, kTarget, 46.0f, 40.0f, 50.5f, 1.0f, moby_flag::kTakesHits);
        r.arena.level.build_grid();
        r.tick();
        const uint8_t slot = r.arena.m(kTarget).damage_slot;
        ASSERT_LT(slot, kDamageRingSize) << c.what;
        const DamageRecord& hit = r.game().damage_table.records[slot];
        const float dx = c.x - 40.0f, dy = c.y - 40.0f;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float fifteenth = 1.0f / 15.0f;
        // A hero at (43, 36) is (3, -4) from the centre, 5 long, so the push across is (0.6, -0.8)
        // / 15 = (0.04, -0.0533). A hero on the centre gives length 0, where the division has to
        // be left out.
        const float px = len == 0.0f ? 0.0f : dx / len * fifteenth, py = len == 0.0f ? 0.0f : dy / len * fifteenth;
        EXPECT_NEAR(hit.direction.x.to_host(), px, 1e-7f) << c.what;
        EXPECT_NEAR(hit.direction.y.to_host(), py, 1e-7f) << c.what;
        // The upward fifteenth is not scaled together with the part across, so it is the same for
        // all four heroes, even the one on the centre.
        EXPECT_EQ(hit.direction.z.to_host(), fifteenth) << c.what;
        EXPECT_EQ(hit.direction.w.to_host(), c.w - 1.0f) << c.what;
        EXPECT_EQ(hit.strength.to_host(), 3.0f) << c.what;
        EXPECT_EQ(hit.hit_kind, 0x00010001) << c.what;
        EXPECT_EQ(hit.direction_present, 1u) << c.what;
        EXPECT_EQ(hit.source_kind, 1u) << c.what;
        EXPECT_EQ(hit.source, kRingRow) << c.what;
        EXPECT_EQ(hit.target, kTarget) << c.what;
    }
}

TEST(VuduzaShotsRing, GuardsShortBlocksHoldsCutScenesAndOtherStates) {
    // Holds and cut-scenes remove the bouncing bomb and the spreading ring alike, while a short
    // block or state 4 leaves the record where it is.
    const struct {
        const char* what;
        size_t block;
        uint8_t state;
        uint32_t hero_state, flow;
        bool gone, moved;
    } cases[] = {
        {"55 bytes", 55, 0, 0, 0, false, false},   {"held hero", 64, 0, 114, 0, true, false},
        {"cut-scene", 64, 2, 0, 2, true, false},   {"state 4", 64, 4, 0, 0, false, false},
        {"bouncing", 64, 0, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        VuduzaRingRig r(c.state);
        r.m().pvars.resize(c.block);
        r.arena.level.hero.state = c.hero_state;
        r.game().flow_mode = c.flow;
        r.tick();
        EXPECT_EQ(r.gone(), c.gone) << c.what;
        EXPECT_EQ(r.m().position.x.to_host() != 40.0f, c.moved) << c.what;
    }
}

// The draws of a frame as the routines make them: the bomb's spark takes two
// directions of three draws and seven floats, and the spark's spawn one of
// its own; the spread of a large ring
// takes none; the lob's trail a direction, a float and one draw each for
// the puff and the spark.
TEST(VuduzaShotsRing, DrawsPerFrame) {
    const struct {
        const char* what;
        uint8_t state;
        float radius;
        int steps;
    } cases[] = {{"bouncing: the spark", 0, 0.0f, 14}, {"a ring past radius 3", 2, 5.0f, 0}, {"landed", 1, 0.0f, 0}};
    for (const auto& c : cases) {
        // The step count has to be the same with and without a particle system, since later draws
        // go on from the same seed.
        for (const bool particles : {true, false}) {
            VuduzaRingRig r(c.state);
            r.arena.level.with_providers = particles;
            r.set_f(vrp::kRadius, c.radius);
            // A wait of 5 keeps the landed bomb landed through the tick, so that case measures the
            // waiting state and not the change to a ring.
            r.set(vrp::kWait, 5);
            const uint32_t before = r.arena.level.seed;
            r.tick();
            EXPECT_EQ(test::steps_between(before, r.arena.level.seed), c.steps) << c.what << " " << particles;
        }
    }
    for (const bool particles : {true, false}) {
        VuduzaRingRig r;
        r.arena.level.with_providers = particles;
        // The row becomes a lob shell by its class, with the ring's block kept; 50 flight frames
        // keep it from arriving in the measured frame, so the 6 draws are the trail's.
        MobyRecord& lob = r.m();
        lob.class_id = kVuduzaLobClass;
        pvar_write_u32(r.t(), kRingRow, vuduza_lob_pvar::kFrames, 50);
        const uint32_t before = r.arena.level.seed;
        ServicesContext ctx = r.arena.context();
        vuduza_shots_lob_update(ctx, kRingRow);
        EXPECT_EQ(test::steps_between(before, r.arena.level.seed), 6) << "a lob frame " << particles;
    }
}

// The bomb's spark against the record the draws make, in their order, over
// seeds enough that every draw's range shows in the whole frame counts it
// is cut to.
TEST(VuduzaShotsRing, SparkRecordFollowsItsDraws) {
    std::vector<int32_t> lives, tails;
    for (const uint32_t start : {0u, 1u, 7u, 12345u, 0x9e3779b9u, 0xdeadbeefu, 0x01020304u, 0x7fffffffu, 0x80000000u,
                                 0xffffffffu, 424242u, 31337u, 0x55aa55aau, 0xa5a5a5a5u, 99u, 1000003u}) {
        SCOPED_TRACE(start);
        VuduzaRingRig r;
        r.arena.level.seed = start;
        // A copy of the start seed replays the routine's draws. The model must make them in the
        // same order, both directions before the floats, because what a draw returns depends on
        // how far the seed has moved.
        uint32_t seed = start;
        r.tick();
        ASSERT_EQ(r.arena.level.rig->particles.type02.size(), 1u);
        const Type02Params& got = r.arena.level.rig->particles.type02[0];
        const auto w = [](float v) { return Ps2Float::from_host(v); };
        const auto draw = [&](float lo, float hi) { return ps2_rand_float(seed, w(lo), w(hi)).to_host(); };
        Ps2Vec a{}, b{};
        ps2_rand_direction(seed, w(0.0f), w(0.016666668f), a);
        ps2_rand_direction(seed, w(0.0f), w(0.5f), b);
        const float w1 = draw(0.75f, 0.5f), w2 = draw(0.333f, 0.25f);
        const float c = draw(0, 1), d = draw(0, 1), o = draw(0, 1), p = draw(-0.5f, 0.5f), q = draw(-0.5f, 0.5f);
        // p runs from -0.5 to 0.5, so the life is 30 frames give or take half, cut to a whole
        // number: p = 0.25 gives 37.5 and so 37.
        const int32_t life = static_cast<int32_t>((p + 1.0f) * 30.0f);
        EXPECT_NEAR(got.position.x.to_host(), 40.0f + b.x.to_host(), 1e-5f);
        EXPECT_NEAR(got.position.z.to_host(), 50.0f + b.z.to_host(), 1e-5f);
        EXPECT_NEAR(got.velocity[0].to_host(), 0.05f + a.x.to_host(), 1e-6f) << "half the bomb's velocity";
        // This is half of the climb of 0.2 before gravity has been taken off, and the position
        // above is likewise the one before the move: the spark is made from the bomb as the frame
        // found it.
        EXPECT_NEAR(got.velocity[2].to_host(), 0.1f + a.z.to_host(), 1e-6f);
        EXPECT_EQ(got.start_size.to_host(), w1);
        EXPECT_EQ(got.end_size.to_host(), w2);
        EXPECT_NEAR(got.end_velocity[2].to_host(), static_cast<float>(life) * -0.0011111113f, 1e-7f);
        const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); };
        EXPECT_EQ(got.start_colour, 255u | byte(128.0f + 127.0f * c) << 8 | 64u << 16 | 128u << 24);
        // One draw moves three channels together: d = 0.5 gives red 96, green 48 and blue 8, with
        // the top byte fixed at 128.
        EXPECT_EQ(got.end_colour, byte(64.0f + 64.0f * d) | byte(64.0f - 32.0f * d) << 8 |
                                      byte(16.0f * (1.0f - d)) << 16 | 128u << 24);
        EXPECT_EQ(got.time_a, static_cast<int32_t>(o + 1.0f));
        EXPECT_EQ(got.time_b, life);
        EXPECT_EQ(got.time_c, static_cast<int32_t>((q + 1.0f) * 10.0f));
        EXPECT_EQ(got.options, 0x00010019);
        lives.push_back(got.time_b);
        tails.push_back(got.time_c);
    }
    // Lives of 15 to 44 frames and tails of 5 to 14, and not all alike.
    for (const int32_t l : lives) {
        EXPECT_GE(l, 15);
        EXPECT_LE(l, 44);
    }
    for (const int32_t t : tails) {
        EXPECT_GE(t, 5);
        EXPECT_LE(t, 14);
    }
    EXPECT_GT(*std::ranges::max_element(tails) - *std::ranges::min_element(tails), 4);
    EXPECT_GT(*std::ranges::max_element(lives) - *std::ranges::min_element(lives), 12);
}

// ---- Wall hook ----------------------------------------------------------------------------------

TEST(VuduzaShotsRing, WallFadesOverItsLastTwentyGrowthSteps) {
    // The fade fits (maximum - radius) / (20 * growth), held between 0 and 1: with 10 and 0.1 the
    // wall starts to fade at 8, has 0.5 left at 9 and 0.25 at 9.5, and at 10.5 nothing.
    const struct {
        float radius;
        float fade;
    } cases[] = {{3.0f, 1.0f}, {8.0f, 1.0f}, {9.0f, 0.5f}, {9.5f, 0.25f}, {10.5f, 0.0f}};
    VuduzaRingRig full(2);
    full.set_f(vrp::kRadius, 8.0f);
    const auto reference = vuduza_shots_ring_hook(full.t(), full.game(), kRingRow);
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(reference->prims.size(), 144u) << "36 segments of four bands";
    EXPECT_EQ(reference->texture, 14u);
    EXPECT_EQ(reference->flag_a, 1u);
    EXPECT_EQ(reference->flag_b, 0u);
    for (const auto& c : cases) {
        VuduzaRingRig r(2);
        r.set_f(vrp::kRadius, c.radius);
        const auto batch = vuduza_shots_ring_hook(r.t(), r.game(), kRingRow);
        ASSERT_TRUE(batch.has_value());
        // Band 1 of segment 0, whose phase does not depend on the whole radius step.
        uint32_t most = 0;
        // The top byte of a colour is its alpha. Taking the largest over the wall makes 0 mean
        // that no quad shows, while a single visible quad is enough otherwise.
        for (const FxPrim& q : batch->prims) most = std::max(most, q.colours[0] >> 24);
        uint32_t ref = 0;
        for (const FxPrim& q : reference->prims) ref = std::max(ref, q.colours[0] >> 24);
        if (c.fade == 0.0f) {
            EXPECT_EQ(most, 0u) << c.radius;
        } else {
            EXPECT_GT(most, 0u) << c.radius;
        }
        const float hr = std::hypot(batch->prims[0].corners[0][0] - 40.0f, batch->prims[0].corners[0][1] - 40.0f);
        EXPECT_NEAR(hr, c.radius, 1e-3f) << "band 0 on the radius";
    }
    const FxBatches via = unit_fx_hooks_b(full.t(), full.game(), kRingRegistryRow, kRingRow);
    ASSERT_EQ(via.size(), 1u);
    EXPECT_EQ(via[0], *reference);
    full.m().class_id = 628;
    EXPECT_FALSE(vuduza_shots_ring_hook(full.t(), full.game(), kRingRow).has_value());
    full.m().class_id = kVuduzaRingClass;
    full.m().pvars.resize(55);
    EXPECT_FALSE(vuduza_shots_ring_hook(full.t(), full.game(), kRingRow).has_value());
}

// ---- Headless ---------------------------------------------------------------------------------------

// Ring bombs thrown every 90 ticks, landed and spreading by turns (a bomb is
// put down as landed every other throw), 600 ticks through the routine table.
struct VuduzaRingRun {
    test::Zideva2Arena arena;
    std::vector<DeferredCall> queued;
    uint32_t thrown = 0;
    void tick(uint64_t t) {
        MobyArray& tab = arena.level.table;
        if (t % 90 == 1) {
            // Throws fall on ticks 1, 91, 181 and so on, and the four rows from 13 come round
            // after 360 ticks. A throw writes class, state, block and position anew, whatever the
            // row still held.
            const uint64_t row = 13 + (thrown % 4);
            ++thrown;
            MobyRecord& s = tab.records[row];
            s.class_id = kVuduzaRingClass;
            // thrown was raised above, so the first throw is odd and bounces from height 40, the
            // second is put down as landed at 20.333, and so on by turns.
            s.state = thrown % 2 == 0 ? 1 : 0;
            s.pvars.assign(64, 0);
            s.position = ring_point(100 + static_cast<float>(thrown), 100, thrown % 2 == 0 ? 20.333f : 40.0f);
            pvar_write_vec4(tab, row, vrp::kVelocity, ring_point(0.05f, -0.03f, 0.25f, 0.0f));
            pvar_write_f32(tab, row, vrp::kGrowth, ring_word(0.05f + 0.01f * static_cast<float>(thrown % 3)));
            pvar_write_f32(tab, row, vrp::kMaxRadius, ring_word(6.0f));
            pvar_write_u32(tab, row, vrp::kWait, 20);
            pvar_write_u32(tab, row, vrp::kOwner, test::kZideva2BossRow + 1);
        }
        const float a = static_cast<float>(t) * 0.03f;
        // The hero circles (100, 100) at 4 units, once in about 209 ticks, so the rings, which
        // spread up to 6 near there, can cross his path.
        arena.hero_at(100.0f + 4.0f * std::cos(a), 100.0f + 4.0f * std::sin(a), 20.0f);
        ServicesContext ctx = arena.context();
        ++arena.frame;
        const auto routines = unit_routines();
        for (uint64_t s = 0; s < tab.size(); ++s)
            if (tab[s].class_id == kVuduzaRingClass && tab[s].state < 128) routines[kRingRegistryRow](ctx, s);
        queued = arena.level.game.deferred.calls;
        arena.level.game.deferred.calls.clear();
    }
};

// Colour is hashed because the throb changes it. The event count and the seed show an extra event
// or random draw even where the records agree. Changing the fields or their order calls for new
// goldens.
void vuduza_ring_digest(Digest& d, const std::unique_ptr<VuduzaRingRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.colour, m.pvars);
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    d.add(static_cast<uint64_t>(l.game.moby_events.size()));
    d.add(l.seed);
}

const test::GoldenDigests kVuduzaRingGoldens[] = {
    {"VuduzaShotsRing", 600, 0x08cb3530b2d4859e,
     {0xd27bf6f1426cb343, 0x1376c5aaac87c53c, 0x76d10bb02c0bca7b, 0x5f6772a727315fa6, 0x3beaa7de837a1129,
      0xa2c845fd281374e1, 0x6ccbcb584a3ab369, 0xcd684ec72d42d11d, 0xc5dabe877cad3da2, 0x8a40f95093580756,
      0x4cebf9a36c9799ae}},
};

TEST(VuduzaShotsRingHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaRingRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaRingRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_ring_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_ring_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaRingGoldens, "VuduzaShotsRing", digests));
    // More than 500 distinct digests over 600 ticks are required, so a run in which the bombs
    // stood still fails even if it repeats itself.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
