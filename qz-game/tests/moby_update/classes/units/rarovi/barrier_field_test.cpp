// The level-15 barrier field: its setup (up, or down at once when its spawn
// id is gone), what brings it down (the link in state 2, its group done),
// the draws of a tick with and without the particle system, its sparkles,
// the hum, the contact point and the plane's edges, the fade over 62
// updates, the shimmer's layers against a plain model of their waves and
// the fade's colours, a short block, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace bft_p = barrier_field_pvar;
namespace bft_s = barrier_field_state;

// The barrier and the moby it is linked to. The shimmer record is the value that the barrier's
// deferred calls carry and that the hook dispatcher answers to.
constexpr uint64_t kBftBarrier = 1, kBftLink = 2;
constexpr uint8_t kBftGroup = 5;
constexpr uint16_t kBftShimmerRecord = 379;

// One barrier at (100, 100, 8) with its link in state 1, which leaves it standing, and the hero
// well away from it. The seed is fixed so that a test can replay the draws. The mote pool belongs
// to the rig but is connected only on request.
struct RaroviBarrierRig : test::RaroviArena {
    ParticleSystem pool;
    explicit RaroviBarrierRig(float heading = 0.0f) : RaroviArena(4) {
        ctx.seed = 0x7a31u;
        barrier(kBftBarrier, 100, 100, 8, static_cast<int32_t>(kBftLink), kBftGroup, heading);
        moby(kBftLink).class_id = 600;
        moby(kBftLink).state = 1;
        hero_at(130, 130, 8);
    }
    void with_particles() { ctx.particles = &pool; }
    // Deferred calls are cleared before the update, so shimmer_calls counts this tick alone. Sound
    // events and mote counts are not cleared and add up over the ticks. The first tick after
    // building is the barrier's setup, which is why most tests tick once before they measure.
    void tick() {
        ++ctx.frame;
        game().run_frame = ctx.frame + 1;
        game().deferred.calls.clear();
        rarovi_barrier_field_update(ctx, kBftBarrier);
    }
    MobyRecord& b() { return moby(kBftBarrier); }
    std::vector<MobyEvent>& events() { return game().moby_events; }
    std::array<float, 4> contact() {
        const Ps2Vec v = pvar_read_vec4(ctx.table, kBftBarrier, bft_p::kContact);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    int32_t fade() { return static_cast<int32_t>(pvar_read_u32(ctx.table, kBftBarrier, bft_p::kFade)); }
    // A call counts when its kind, record and slot all match, so other deferred calls are ignored.
    size_t shimmer_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls)
            n += c.kind == deferred_kind::kBatches && c.value == kBftShimmerRecord && c.argument == kBftBarrier ? 1 : 0;
        return n;
    }
    // Total of type 71 requests since the rig was built, placed or not; no entry yet means 0.
    uint64_t motes() {
        const auto it = game().particle_types.counts.find(71);
        return it == game().particle_types.counts.end() ? 0 : it->second;
    }
};

// ---- Setup and release ---------------------------------------------------------------

TEST(RaroviBarrierField, SetsUpOrStaysDownWhenItsSpawnIdIsGone) {
    // Spawn id 42 is recorded in one of two places. In the pending set the entry's value decides:
    // 3 brings the barrier down, 0 leaves it up just as a missing entry does. In the destroyed set
    // the level has to match too: (15, 42) counts, (14, 42) doesn't.
    struct Case {
        const char* what;
        int pending;       // -1: not in the pending set, else its entry
        bool destroyed;    // (level 15, spawn id) recorded
        int32_t level;     // the level the destroyed pair names
        uint8_t state;
    };
    const Case cases[] = {
        {"nothing recorded: up", -1, false, 15, bft_s::kUp},
        {"pending with a nonzero entry: down", 3, false, 15, bft_s::kDown},
        {"pending with entry 0: up", 0, false, 15, bft_s::kUp},
        {"destroyed on this level: down", -1, true, 15, bft_s::kDown},
        {"destroyed on another level: up", -1, true, 14, bft_s::kUp},
    };
    for (const Case& c : cases) {
        RaroviBarrierRig r;
        r.b().spawn_id = 42;
        // Both bytes start at values that neither outcome writes, so 255 and 0 afterwards show
        // that the down branch wrote them, and 7 and 1 that the up branch left them alone.
        r.b().kept_in_grid = 1;
        r.b().scene_state = 7;
        if (c.pending >= 0) r.game().pending_respawn_ids[42] = static_cast<uint8_t>(c.pending);
        if (c.destroyed) r.game().destroyed_ids.insert({c.level, int16_t{42}});
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.b().state, c.state) << c.what;
        EXPECT_EQ(r.b().always_active, 0) << c.what;
        EXPECT_NE(r.b().flags & 0x1, 0) << c.what << ": its own model hidden";
        const bool down = c.state == bft_s::kDown;
        EXPECT_EQ(r.b().scene_state, down ? 255 : 7) << c.what;
        EXPECT_EQ(r.b().kept_in_grid, down ? 0 : 1) << c.what;
        EXPECT_EQ(r.ctx.seed, seed) << c.what << ": setup draws nothing";
        EXPECT_EQ(r.shimmer_calls(), 0u) << c.what;
        EXPECT_EQ(r.b().pvars.size(), bft_p::kBlock) << c.what;
    }
}

// In the "no link" case slot 2 does go to state 2, but the barrier's link is -1, so it is not
// looked at. Index 4000 lies far past the small table and has to be skipped before any read.
TEST(RaroviBarrierField, ComesDownWhenItsLinkOrGroupSaysSo) {
    struct Case {
        const char* what;
        int32_t link;
        uint8_t link_state;
        bool flow_request;  // a kind-2 request for its group queued
        uint8_t group_state;
        bool down;
    };
    const Case cases[] = {
        {"link up: stays", static_cast<int32_t>(kBftLink), 1, false, 0, false},
        {"link in state 2", static_cast<int32_t>(kBftLink), 2, false, 0, true},
        {"link in state 3: stays", static_cast<int32_t>(kBftLink), 3, false, 0, false},
        {"no link", -1, 2, false, 0, false},
        {"a link past the table is ignored", 4000, 2, false, 0, false},
        {"its group's request queued", -1, 1, true, 0, true},
        {"its group done in the table", -1, 1, false, 255, true},
        {"its group in another state", -1, 1, false, 254, false},
    };
    for (const Case& c : cases) {
        RaroviBarrierRig r;
        r.set_i32(kBftBarrier, bft_p::kLink, c.link);
        // Two ticks come before the cause is applied: the first sets the barrier up, the second
        // starts its hum. The voice is kept to check that a barrier which stays up goes on with
        // the same one.
        r.tick();
        ASSERT_EQ(r.b().state, bft_s::kUp) << c.what;
        r.tick();
        const uint8_t voice = r.b().scene_state;
        ASSERT_NE(voice, 255) << c.what << ": humming";
        r.moby(kBftLink).state = c.link_state;
        if (c.flow_request) {
            FlowRequest q;
            q.kind = 2;
            q.value = kBftGroup;
            r.game().flow_requests.push_back(q);
        }
        r.groups.states[kBftGroup] = c.group_state;
        const uint32_t seed = r.ctx.seed;
        // Taken as a base because the check is for one release more, whatever the provider has
        // already recorded.
        const size_t releases = r.run.sound.releases.size();
        r.tick();
        EXPECT_EQ(r.b().state, c.down ? bft_s::kFading : bft_s::kUp) << c.what;
        if (c.down) {
            EXPECT_EQ(r.b().scene_state, 255) << c.what;
            EXPECT_EQ(r.b().kept_in_grid, 0) << c.what;
            EXPECT_EQ(r.run.sound.releases.size(), releases + 1) << c.what << ": the hum stopped";
            EXPECT_EQ(r.ctx.seed, seed) << c.what << ": no sparkles that tick";
            // The tick that brings it down asks for no shimmer, so there is one empty tick between
            // standing and fading. The headless count at the end relies on this.
            EXPECT_EQ(r.shimmer_calls(), 0u) << c.what;
        } else {
            EXPECT_EQ(r.b().scene_state, voice) << c.what;
            EXPECT_EQ(r.shimmer_calls(), 1u) << c.what;
        }
    }
}

// ---- Sparkles, draws and sound ---------------------------------------------------------

// 16 x (7 + 3) draws a tick, plus one for each mote the particle system
// places; without a particle system the motes are only counted.
TEST(RaroviBarrierField, EachTickDrawsItsSparklesInOrder) {
    // Worked through: 16 x 10 = 160 steps with no system, 160 + 16 = 176 with each mote placed,
    // and 160 + 5 = 165 with room for five, where the other 11 are counted as failed.
    struct Case {
        const char* what;
        bool particles;
        uint32_t room;  // slots the pool hands out
        uint32_t steps;
        uint64_t failed;
    };
    const Case cases[] = {
        {"no particle system", false, kParticlePoolSize, 160, 0},
        {"every mote placed", true, kParticlePoolSize, 176, 0},
        {"room for five", true, 5, 165, 11},
    };
    for (const Case& c : cases) {
        RaroviBarrierRig r;
        if (c.particles) r.with_particles();
        // The provider hands out this many slots and refuses the rest. A refused mote has still
        // made its ten draws, but not the extra one.
        r.run.particles.refuse_after = c.room;
        r.tick();
        const uint32_t before = r.ctx.seed;
        r.tick();
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), c.steps) << c.what;
        EXPECT_EQ(r.motes(), 16u) << c.what << ": every request counted";
        EXPECT_EQ(r.game().particle_types.failed, c.failed) << c.what;
        // The provider keeps the parameters of refused requests too, so there are 16 even when
        // only five were placed.
        EXPECT_EQ(r.run.particles.type71.size(), c.particles ? 16u : 0u) << c.what;
        EXPECT_EQ(r.shimmer_calls(), 1u) << c.what;
    }
}

// Each mote: on the barrier's slab (x within 0.25 of the plane, y within 5,
// z from 0 to 5 up), two motions in the plane of length 1/H, its colour from
// the three plain steps after its seven draws, its phases H/4, H/2, H/4.
TEST(RaroviBarrierField, ItsSparklesLieOnThePlaneWithTheirColoursAndPhases) {
    // H is 30 frames times the frame factor. At factor 1 the quarter is 30 / 4 = 7.5, cut to 7,
    // and the half 15; at factor 2 H is 60, giving 15 and 30.
    struct Case {
        const char* what;
        float factor, heading;
        uint16_t quarter, half;
    };
    const Case cases[] = {
        {"frame factor 1", 1.0f, 0.0f, 7, 15},
        {"frame factor 2, turned a quarter", 2.0f, 1.5707964f, 15, 30},
    };
    for (const Case& c : cases) {
        RaroviBarrierRig r(c.heading);
        r.with_particles();
        r.game().frame_time_factor = Ps2Float::from_host(c.factor);
        r.tick();
        // Copied after the setup tick. The loop below moves this copy through the same draws as
        // the barrier, mote by mote.
        uint32_t seed = r.ctx.seed;
        r.tick();
        const auto& motes = r.run.particles.type71;
        ASSERT_EQ(motes.size(), 16u) << c.what;
        const float cs = std::cos(c.heading), sn = std::sin(c.heading);
        const float inv = 1.0f / (30.0f * c.factor);
        for (const Type71Params& m : motes) {
            // The seven draws are skipped without looking at their values; the position and motion
            // they decide are checked by their bounds further down.
            seed = rand_steps(seed, 7);
            const uint32_t s1 = rand_step(seed), s2 = rand_step(s1), s3 = rand_step(s2);
            seed = rand_step(s3);  // the placed mote's own step
            // The colour bytes use the three steps in reverse order: red from the last, green from
            // the middle one, blue from the first. Red and green run from 0x60 to 0x7F, blue from
            // 0x20 to 0x2F.
            const uint32_t red = 0x60 + ((s3 >> 16) & 0x1F), green = 0x60 + ((s2 >> 16) & 0x1F);
            const uint32_t blue = 0x20 + ((s1 >> 16) & 0xF);
            EXPECT_EQ(m.colour_a, red | green << 8 | blue << 16 | 0x60u << 24) << c.what;
            EXPECT_EQ(m.colour_b, 0x60808080u) << c.what;
            EXPECT_EQ(m.size, 0.125f) << c.what;
            // Stored as slot plus one.
            EXPECT_EQ(m.reference, kBftBarrier + 1) << c.what;
            EXPECT_EQ(m.length1, c.quarter) << c.what;
            EXPECT_EQ(m.length2, c.half) << c.what;
            EXPECT_EQ(m.length3, c.quarter) << c.what;
            const float dx = m.position.x.to_host() - 100.0f, dy = m.position.y.to_host() - 100.0f;
            // Turns the offset back into the barrier's own axes: across is the distance from the
            // plane, along the distance sideways on it. At a quarter turn these are dy and -dx.
            const float across = dx * cs + dy * sn, along = -dx * sn + dy * cs;
            const float up = m.position.z.to_host() - 8.0f;
            EXPECT_LE(std::fabs(across), 0.25f + 1e-4f) << c.what;
            EXPECT_LE(std::fabs(along), 5.0f + 1e-4f) << c.what;
            EXPECT_GE(up, -1e-4f) << c.what;
            EXPECT_LE(up, 5.0f + 1e-4f) << c.what;
            for (const std::array<float, 3>& v : {m.velocity1, m.velocity2}) {
                EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), inv, 1e-6f) << c.what;
                // The part of the motion across the plane; 0 means the mote slides along the face
                // and doesn't leave it.
                EXPECT_NEAR(v[0] * cs + v[1] * sn, 0.0f, 1e-6f) << c.what << ": in the plane";
            }
        }
        // The copy has made 16 x 11 = 176 steps. Ending on the same seed proves that the tick
        // draws nothing before, between or after the motes.
        EXPECT_EQ(seed, r.ctx.seed) << c.what;
    }
}

// The barrier's scene_state byte holds the voice of its hum, with 255 for none. The three rigs
// cover a voice the provider can report on, no provider at all, and no provider with a voice byte
// already set.
TEST(RaroviBarrierField, HumsWhileItsVoicePlays) {
    RaroviBarrierRig r;
    r.tick();
    r.tick();
    ASSERT_EQ(r.events().size(), 1u);
    EXPECT_EQ(r.events()[0].sound, 0);
    EXPECT_EQ(r.events()[0].kind, 4);
    EXPECT_EQ(r.events()[0].slot, kBftBarrier);
    const uint8_t voice = r.b().scene_state;
    EXPECT_NE(voice, 255);
    r.tick();
    EXPECT_EQ(r.events().size(), 1u) << "not started again while it plays";
    // Ends the voice on the provider's side while the barrier's byte still names it, so the next
    // tick has to notice and start the hum anew.
    r.run.sound.voices[voice].active = false;
    r.tick();
    EXPECT_EQ(r.events().size(), 2u) << "started again once it stopped";
    // Without a sound provider: an event every tick, the byte kept at none.
    RaroviBarrierRig quiet;
    quiet.ctx.sound = nullptr;
    quiet.tick();
    // With no provider the byte stays at 255, so each of the three ticks finds no voice and adds
    // an event.
    for (int i = 0; i < 3; ++i) quiet.tick();
    EXPECT_EQ(quiet.events().size(), 3u);
    EXPECT_EQ(quiet.b().scene_state, 255);
    // A voice byte left by the level without a provider: nothing started.
    RaroviBarrierRig kept;
    kept.ctx.sound = nullptr;
    kept.tick();
    // Set after the setup tick. A byte other than 255 counts as a playing voice when there is no
    // provider to ask, so no event is added.
    kept.b().scene_state = 4;
    kept.tick();
    EXPECT_TRUE(kept.events().empty());
}

// ---- The contact point -------------------------------------------------------------------

TEST(RaroviBarrierField, KeepsTheHeroLookPointOnItsFace) {
    // The contact is the look point dropped straight onto the plane. At heading 0 the plane faces
    // along x, so (103, 102, 10.5) becomes (100, 102, 10.5); at a quarter turn it faces along y,
    // so (97, 104, 9) becomes (97, 100, 9). In the names h is the height above the foot and w the
    // distance sideways from the middle. All four edges are outside: h = 0, h = 5 and w = 5 or -5
    // give zeros, while w = 4.99 still counts.
    struct Case {
        const char* what;
        float heading;
        std::array<float, 3> look;
        std::array<float, 3> contact;  // all zero: off the face
    };
    const float q = 1.5707964f;
    const Case cases[] = {
        {"in front", 0.0f, {103, 102, 10.5f}, {100, 102, 10.5f}},
        {"behind, the same", 0.0f, {96, -2 + 100, 12}, {100, 98, 12}},
        {"turned a quarter", q, {97, 104, 9}, {97, 100, 9}},
        {"at the foot: h = 0", 0.0f, {101, 100, 8}, {0, 0, 0}},
        {"at the top: h = 5", 0.0f, {101, 100, 13}, {0, 0, 0}},
        {"at the side: w = 5", 0.0f, {101, 105, 10}, {0, 0, 0}},
        {"at the other side: w = -5", 0.0f, {101, 95, 10}, {0, 0, 0}},
        {"just inside the side", 0.0f, {101, 104.99f, 10}, {100, 104.99f, 10}},
        {"above", 0.0f, {100, 100, 20}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        RaroviBarrierRig r(c.heading);
        r.tick();
        // Set after the setup tick, so the next tick is the first to work from it.
        r.ctx.hero.look_point = creature_host::point(c.look[0], c.look[1], c.look[2], 1.0f);
        r.tick();
        const std::array<float, 4> got = r.contact();
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.contact[i], 2e-5f) << c.what << " lane " << i;
        // The fourth lane stays 0 on and off the face, so it can't be used to tell the two apart.
        EXPECT_EQ(got[3], 0.0f) << c.what;
    }
    // Leaving the face clears it.
    RaroviBarrierRig r;
    // A point at y 102 is on the face and y 110 is 10 to the side. Without the clearing, the first
    // contact would still be there after the second move.
    r.tick();
    r.ctx.hero.look_point = creature_host::point(103, 102, 10.5f, 1.0f);
    r.tick();
    r.ctx.hero.look_point = creature_host::point(103, 110, 10.5f, 1.0f);
    r.tick();
    EXPECT_EQ(r.contact(), (std::array<float, 4>{0, 0, 0, 0}));
}

// ---- The fade -----------------------------------------------------------------------------

// 62 updates: the first 61 count up and ask for the shimmer, the 62nd finds
// 61 and puts it down; then nothing.
TEST(RaroviBarrierField, FadesOverSixtyTwoUpdates) {
    RaroviBarrierRig r;
    r.tick();
    r.ctx.hero.look_point = creature_host::point(103, 102, 10.5f, 1.0f);
    r.tick();
    // Makes sure there is a contact to lose, as the zeros expected during the fade would otherwise
    // prove nothing.
    ASSERT_NE(r.contact()[2], 0.0f);
    r.moby(kBftLink).state = 2;
    // This tick only changes the state; the counter is still 0 after it, so the first pass of the
    // loop reads 1.
    r.tick();
    ASSERT_EQ(r.b().state, bft_s::kFading);
    for (int k = 1; k <= 61; ++k) {
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.fade(), k);
        EXPECT_EQ(r.b().state, bft_s::kFading) << k;
        EXPECT_EQ(r.shimmer_calls(), 1u) << k;
        EXPECT_EQ(r.contact(), (std::array<float, 4>{0, 0, 0, 0})) << k;
        // A fading barrier throws no sparkles, so the seed stands still.
        EXPECT_EQ(r.ctx.seed, seed) << k;
    }
    r.tick();
    EXPECT_EQ(r.fade(), 62);
    EXPECT_EQ(r.b().state, bft_s::kDown);
    EXPECT_EQ(r.shimmer_calls(), 0u);
    // The link is still in state 2 here, and a barrier that is down neither starts its fade again
    // nor counts on.
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.fade(), 62) << "down: nothing more";
    EXPECT_EQ(r.shimmer_calls(), 0u);
}

// ---- The shimmer -----------------------------------------------------------------------------

struct BftLayerModel {
    // The first period and wave move the texture window in u, the second pair in v. The rgb values
    // are the layer's colour before the fade, red first.
    double p1, p2;
    bool sine1, sine2;
    std::array<uint32_t, 3> rgb;
};
// A hand-written copy of what the shimmer is expected to use, kept apart from its code so that a
// change there shows up as a mismatch.
const BftLayerModel kBftLayerModels[] = {
    {2.0, 2.6, true, true, {31, 27, 9}},     {2.8, 2.2, false, true, {17, 21, 25}},
    {3.9, 2.52, false, false, {23, 28, 9}},  {1.8, 3.28, true, false, {9, 21, 34}},
    {1.45, 2.13, false, false, {31, 20, 9}}, {1.8, 3.14, true, false, {25, 29, 33}},
};

// Gives the wave's value for a frame: the frame divided by the period is an angle in degrees,
// moved down by 180. With period 2.0, frame 100 is 50 - 180 = -130 degrees, whose sine is about
// -0.77.
double bft_wave(uint64_t frame, double period, bool sine) {
    // The period's 360 multiple as the single-precision product, truncated.
    const float turn = static_cast<float>(period) * 360.0f;
    // The frame count wraps after this many frames, and the single-precision product matters: 2.6
    // x 360 comes out just under 936 and is cut to 935, so frame 987 wraps to 52 and not 51. The
    // lower limit of 1 keeps the remainder below from dividing by zero for tiny periods.
    const auto n = static_cast<uint64_t>(std::max(1.0f, std::trunc(turn)));
    const double a = (static_cast<double>(frame % n) / period - 180.0) * 3.14159265358979 / 180.0;
    return sine ? std::sin(a) : std::cos(a);
}

// The three frames include 987, which is past the wrap of the shorter periods, so the wrapping is
// tested as well as the waves.
TEST(RaroviBarrierField, TheShimmerDrawsSixLayersOfWaves) {
    for (uint64_t frame : {uint64_t{1}, uint64_t{100}, uint64_t{987}}) {
        RaroviBarrierRig r(0.5f);
        r.game().run_frame = frame;
        // Called with no tick before it: the position, the heading and a zeroed block are enough
        // to draw from, and the state isn't asked for.
        const FxBatches layers = barrier_field_shimmer(r.ctx.table, r.game(), kBftBarrier);
        ASSERT_EQ(layers.size(), 6u) << "even before its first update";
        const float cs = std::cos(0.5f), sn = std::sin(0.5f);
        for (size_t i = 0; i < 6; ++i) {
            const FxPrimBatch& g = layers[i];
            const BftLayerModel& m = kBftLayerModels[i];
            EXPECT_EQ(g.texture, 44u);
            EXPECT_EQ(g.flag_a, 1);
            EXPECT_EQ(g.flag_b, i % 2);
            ASSERT_EQ(g.prims.size(), 2u);
            const double s1 = bft_wave(frame, m.p1, m.sine1), s2 = bft_wave(frame, m.p2, m.sine2);
            // The window is half the texture wide and its start swings between 0.125 and 0.375, so
            // it ends at 0.875 at most. The strip's further 0.125 then reaches just 1.0 and stays
            // inside the texture.
            const double ua = 0.125 * s1 + 0.25, ub = ua + 0.5, va = 0.125 * s2 + 0.25, vb = va + 0.5;
            const FxPrim& film = g.prims[0];
            const FxPrim& strip = g.prims[1];
            // Corners go lower, upper at one end and then lower, upper at the other, the same
            // order as in the local positions below.
            const double uv_film[4][2] = {{ua, va}, {ua, vb}, {ub, va}, {ub, vb}};
            const double uv_strip[4][2] = {{ua, vb}, {ua, vb + 0.125}, {ub, vb}, {ub, vb + 0.125}};
            // Sideways position and height in the barrier's own axes. The film covers the face, 10
            // wide and 5 high; the strip sits on its top edge and is 1 high.
            const float local_film[4][2] = {{-5, 0}, {-5, 5}, {5, 0}, {5, 5}};
            const float local_strip[4][2] = {{-5, 5}, {-5, 6}, {5, 5}, {5, 6}};
            // The layers stand 0.1 apart from -0.25 to 0.25, which is the depth of the slab that
            // the sparkles lie in.
            const float x = -0.25f + 0.1f * static_cast<float>(i);
            // Red is in the low byte and the top byte is a fixed 0x80. Layer 0, with 31, 27 and 9,
            // gives 0x80091B1F.
            const uint32_t colour = m.rgb[0] | m.rgb[1] << 8 | m.rgb[2] << 16 | 0x80000000u;
            for (size_t k = 0; k < 4; ++k) {
                for (size_t l = 0; l < 2; ++l) {
                    EXPECT_NEAR(film.uv[k][l], uv_film[k][l], 2e-5) << frame << " layer " << i << " corner " << k;
                    EXPECT_NEAR(strip.uv[k][l], uv_strip[k][l], 2e-5) << frame << " layer " << i << " corner " << k;
                }
                for (const auto& [prim, local] : {std::pair{&film, local_film}, std::pair{&strip, local_strip}}) {
                    const float y = local[k][0], z = local[k][1];
                    // Turns the local corner by the barrier's heading and moves it to the
                    // barrier's place; the height is simply added to z 8.
                    EXPECT_NEAR(prim->corners[k][0], 100.0f + x * cs - y * sn, 1e-4f) << i << " " << k;
                    EXPECT_NEAR(prim->corners[k][1], 100.0f + x * sn + y * cs, 1e-4f) << i << " " << k;
                    EXPECT_NEAR(prim->corners[k][2], 8.0f + z, 1e-4f) << i << " " << k;
                }
            }
            EXPECT_EQ(film.colours, (std::array<uint32_t, 4>{colour, colour, colour, colour})) << i;
            // The strip's upper corners are black with the same top byte, so the colour runs out
            // toward its upper edge.
            EXPECT_EQ(strip.colours, (std::array<uint32_t, 4>{colour, 0x80000000u, colour, 0x80000000u})) << i;
        }
    }
}

// The fade takes every layer toward black by counter / 60 (bytes truncated).
TEST(RaroviBarrierField, TheShimmerFadesByTheCounter) {
    // The share kept is 1 - counter / 60 and stops at 0, so 61, the last count that still asks for
    // a shimmer, is as black as 60. At 15, a byte of 31 becomes 23.25 and is cut to 23.
    struct Case {
        int32_t fade;
        double keep;  // the share of each byte kept
    };
    const Case cases[] = {{0, 1.0}, {15, 0.75}, {30, 0.5}, {45, 0.25}, {60, 0.0}, {61, 0.0}};
    for (const Case& c : cases) {
        RaroviBarrierRig r;
        // Written straight into the block of a barrier that has not been updated, so the colours
        // are shown to follow the counter and not the state.
        r.set_i32(kBftBarrier, bft_p::kFade, c.fade);
        const FxBatches layers = barrier_field_shimmer(r.ctx.table, r.game(), kBftBarrier);
        ASSERT_EQ(layers.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            // The top byte isn't faded; it stays 0x80 when the three colour bytes have reached 0.
            uint32_t colour = 0x80000000u;
            for (size_t l = 0; l < 3; ++l)
                colour |= static_cast<uint32_t>(std::floor(kBftLayerModels[i].rgb[l] * c.keep)) << (8 * l);
            EXPECT_EQ(layers[i].prims[0].colours[0], colour) << c.fade << " layer " << i;
            EXPECT_EQ(layers[i].prims[1].colours[2], colour) << c.fade << " layer " << i;
            EXPECT_EQ(layers[i].prims[1].colours[1], 0x80000000u) << c.fade << " layer " << i;
        }
    }
}

// The table's size is the first slot past its end, so that call must return nothing without
// reading a record. The block has to have its first 24 bytes: 23 give no layers, 24 give all six.
TEST(RaroviBarrierField, TheShimmerNeedsTheMobyAndItsBlock) {
    RaroviBarrierRig r;
    EXPECT_TRUE(barrier_field_shimmer(r.ctx.table, r.game(), r.ctx.table.size()).empty());
    r.b().pvars.resize(23);
    EXPECT_TRUE(barrier_field_shimmer(r.ctx.table, r.game(), kBftBarrier).empty());
    r.b().pvars.resize(24);
    EXPECT_EQ(barrier_field_shimmer(r.ctx.table, r.game(), kBftBarrier).size(), 6u);
    // The dispatcher's record runs it.
    LevelUnitHooks hooks;
    EXPECT_EQ(unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), kBftShimmerRecord, kBftBarrier),
              barrier_field_shimmer(r.ctx.table, r.game(), kBftBarrier));
    // Starting from layer 4, just 4 and 5 are left, so a count that runs too far is cut to two
    // layers.
    EXPECT_EQ(barrier_field_layers({}, 4, 9).size(), 2u) << "layers past the sixth give nothing";
}

// ---- Headless -------------------------------------------------------------------------------

// The barrier up with the hero walking across its face and away, its hum
// cut once at tick 200, its link going to state 2 at tick 400: the fade,
// then down.
struct RaroviBarrierRun {
    // The drawn list holds the batches of the latest tick and nothing older.
    RaroviBarrierRig rig;
    FxBatches drawn;
    RaroviBarrierRun() { rig.with_particles(); }
    void tick(uint64_t t) {
        const float s = static_cast<float>(t);
        // The look point passes through the plane on a slant. Its y is within 5 of the middle from
        // about tick 61 to 259, and its height, 1 + 0.01 x t, stays below 5 all that time, so the
        // contact is set for about 200 ticks.
        rig.ctx.hero.look_point = creature_host::point(96.0f + 0.02f * s, 92.0f + 0.05f * s, 9.0f + 0.01f * s, 1.0f);
        // The byte is an index into the provider's voices, and 255 for no voice would be past the
        // end, hence the limit.
        if (t == 200 && rig.b().scene_state < 30) rig.run.sound.voices[rig.b().scene_state].active = false;
        if (t == 400) rig.moby(kBftLink).state = 2;
        // A tick asks for 16 motes, so the pool is emptied while there is still room for about two
        // ticks, and none is refused for want of space.
        if (rig.pool.created_count > kParticlePoolSize - 32) rig.pool = ParticleSystem{};
        rig.tick();
        drawn.clear();
        LevelUnitHooks hooks;
        // Does the drawing side's part: each batch call queued by the update is handed to the hook
        // dispatcher with its record and slot, and the layers it returns are collected.
        for (const DeferredCall& c : rig.game().deferred.calls)
            if (c.kind == deferred_kind::kBatches)
                for (FxPrimBatch& b : unit_fx_hooks_b_with(hooks, rig.ctx.table, rig.game(), c.value, c.argument))
                    drawn.push_back(std::move(b));
    }
};

// Takes in the barrier's own fields, the seed and the running counts, then the geometry and
// colours of what was drawn, so a change that touches just the shimmer is noticed too.
void barrier_digest(Digest& d, const std::unique_ptr<RaroviBarrierRun>& r) {
    const MobyRecord& m = r->rig.moby(kBftBarrier);
    d.add(m.state, m.scene_state, m.kept_in_grid, m.flags, m.pvars, r->rig.ctx.seed,
          static_cast<uint64_t>(r->rig.events().size()), static_cast<uint64_t>(r->rig.run.particles.type71.size()),
          r->rig.motes(), r->rig.game().particle_types.failed);
    for (const FxPrimBatch& b : r->drawn) {
        d.add(b.texture, b.flag_a, b.flag_b);
        for (const FxPrim& p : b.prims) d.add(p.uv, p.corners, p.colours);
    }
}

const test::GoldenDigests kBarrierGoldens[] = {
    {"RaroviBarrierField", 600, 0x2ebff4028114ede7,
     {0x72926533349827d0, 0xc9b7f6b4697f50e0, 0xe97c427d7d6560e5, 0xdb17a32d646825a3, 0x2df89dab71084544,
      0x3aebdc66526ff603, 0xd42aef1897e01db3, 0x7f726574ef0148ae, 0x878790648264b42f, 0x878790648264b42f,
      0x878790648264b42f}},
};

TEST(RaroviBarrierFieldHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RaroviBarrierRun>(); };
    const auto tick = [](std::unique_ptr<RaroviBarrierRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, barrier_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, barrier_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBarrierGoldens, "RaroviBarrierField", digests));
    // Each drawing tick differs from the one before, in its waves or in its fade. Once the barrier
    // is down nothing changes, so the last ticks share one digest and the number of distinct ones
    // has to stay below 600.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // A separate run, because the digests can't tell how often the barrier drew or had a contact.
    const auto run = build();
    size_t drawn_ticks = 0, contact_ticks = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run->tick(t);
        drawn_ticks += run->drawn.size() == 6 ? 1 : 0;
        // The height is a reliable sign of a contact: on the face it is above 8, and it is 0 when
        // the contact is cleared.
        contact_ticks += run->rig.contact()[2] != 0.0f ? 1 : 0;
    }
    // Tick 0 is the setup and tick 400 the change to fading, and neither draws. Ticks 401 to 461
    // draw the fade, and tick 462 puts the barrier down.
    EXPECT_EQ(drawn_ticks, 399u + 61u) << "up from tick 1 to 399, then the 61 fading draws";
    EXPECT_GT(contact_ticks, 100u);
    EXPECT_EQ(run->rig.b().state, bft_s::kDown);
    EXPECT_EQ(run->rig.events().size(), 2u) << "the hum, and once more after its cut";
}

}  // namespace
}  // namespace qz::game
