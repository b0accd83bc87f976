// Area hits over the arena: the radial push and its direction, the skip,
// the offer rule, the facing push, the explosion that ends a moby and the
// stepped segment sweep.
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::f;
// Runs the area-hit calls on a small arena and checks which mobys are offered a hit and what the
// stored damage record says. A fresh Area is built for each case, because records, events and
// shake requests pile up in its game state. A test then places mobys, makes the call and reads the
// result back through the moby's damage slot. Moby 1 is the source throughout and mobys 2 to 5
// start on the same spot as it, so a test moves those whose distance matters. Where a blast or
// sweep may do nothing, the tests count shake requests or damage table entries instead of reading
// a record.
constexpr uint64_t kSource = 1;

// The source gets class 77 and the others 102 to 105, so the class stored in a record shows which
// moby it was taken from.
struct Area : test::ArenaRig {
    Area() : ArenaRig(6) {
        moby(kSource).class_id = 77;
        place(kSource, 120, 120, 8);
        for (uint64_t m = 2; m < 6; ++m) {
            moby(m).class_id = static_cast<uint16_t>(100 + m);
            place(m, 120, 120, 8);
        }
    }
    // Slot 255 means the moby holds no record, so a null result tells a test that the moby was
    // passed over. Rule out null before reading a field.
    const DamageRecord* record_of(uint64_t m) {
        if (moby(m).damage_slot == 255) return nullptr;
        return &game().damage_table.records[moby(m).damage_slot];
    }
    // The values differ from one another so that a swapped field shows up in the record. A test
    // changes its copy for what it needs, and size is the length of the push in the ground plane.
    AreaHit hit(float size = 2.0f) {
        AreaHit h;
        h.source = kSource;
        h.strength = w(1.5f);
        h.push_size = size;
        h.push_height = 0.25f;
        h.flags = 0x10000;
        h.reaction_class = 3;
        h.severity = 4;
        return h;
    }
    void takes_hits(uint64_t m) { moby(m).flags |= moby_flag::kTakesHits; }
};

TEST(RadialOfferList, PushesAwayFromTheCentreInTheGroundPlane) {
    struct Case {
        float dx, dy, px, py;
    };
    // The offset picks the angle and never the length: (0, 5) and (0, 1) both give a push of 2
    // along y. A moby exactly on the centre has no direction and is pushed along +x. The tiny
    // numbers are what single-precision sine and cosine leave at a quarter and a half turn, for
    // example 2 * cos(pi / 2) = -8.74e-8.
    for (const Case& c : {Case{0, 0, 2, 0}, Case{3, 0, 2, 0}, Case{0, 5, -8.742278e-08f, 2}, Case{-1, 0, -2, 1.7484555e-07f}, Case{0, 1, -8.742278e-08f, 2},
                          Case{1, 1, 1.4142135f, 1.4142135f}}) {
        Area a;
        a.takes_hits(2);
        // The moby stands one unit above the centre, yet the z checked below is 0.25, the hit's
        // push_height. The height difference must not leak into the push.
        a.place(2, 120 + c.dx, 120 + c.dy, 9);
        const uint64_t list[] = {2};
        radial_offer_list(a.ctx, list, point(120, 120, 8), a.hit());
        const DamageRecord* r = a.record_of(2);
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(f(r->direction.x), c.px) << c.dx << "," << c.dy;
        EXPECT_NEAR(f(r->direction.y), c.py, 1e-6f) << c.dx << "," << c.dy;
        EXPECT_EQ(f(r->direction.z), 0.25f);
        EXPECT_EQ(r->direction.w.bits, kPlanarPushMarker);
        EXPECT_EQ(r->source, kSource);
        EXPECT_EQ(r->hit_kind, 0x10000);
        EXPECT_EQ(r->direction_present, 0x10000u) << "the flags word, not 1";
        EXPECT_EQ(r->hit_value, 77) << "the source's class";
        EXPECT_EQ(r->byte_a, 3);
        EXPECT_EQ(r->byte_b, 4);
        EXPECT_EQ(r->strength, w(1.5f));
    }
}

TEST(RadialOfferList, TheSkipAndTheOfferRule) {
    Area a;
    for (uint64_t m = 2; m < 6; ++m) a.takes_hits(m);
    // 3 holds a stronger hit, 4 an equal one, 5 a weaker one.
    AreaHit first = a.hit();
    // These offers carry reaction class 9 and the later one carries 3, so byte_a tells which of
    // the two a moby kept. Against the later strength of 1.5, the stored 2.0 wins, the equal 1.5
    // gives way and 1.0 is beaten.
    for (auto [m, s] : {std::pair{3ull, 2.0f}, std::pair{4ull, 1.5f}, std::pair{5ull, 1.0f}}) {
        first.strength = w(s);
        first.reaction_class = 9;
        const uint64_t one[] = {m};
        radial_offer_list(a.ctx, one, point(120, 120, 8), first);
    }
    AreaHit h = a.hit();
    h.skip = true;
    h.skip_index = 2;
    const uint64_t list[] = {2, 3, 4, 5};
    radial_offer_list(a.ctx, list, point(120, 120, 8), h);
    EXPECT_EQ(a.record_of(2), nullptr) << "skipped";
    EXPECT_EQ(a.record_of(3)->byte_a, 9) << "the stronger stored hit stays";
    EXPECT_EQ(a.record_of(4)->byte_a, 3) << "an equal one is replaced";
    EXPECT_EQ(a.record_of(5)->byte_a, 3);
}

TEST(AreaHit, OffersToTheMobysWithinTheRadius) {
    Area a;
    // Moby 2 is 1 from the centre and moby 3 is 10 away, against a radius of 2. The source stays
    // half a unit below the centre, well in reach, so its missing record shows it was left out and
    // not merely missed.
    a.place(2, 121, 120, 8.5f);
    a.place(3, 130, 120, 8.5f);
    for (uint64_t m : {1ull, 2ull, 3ull}) {
        a.solid(m, 0.5f);
    }
    EXPECT_EQ(area_hit(a.ctx, w(2.0f), point(120, 120, 8.5f), a.hit()), 1u) << "the source is the query's own moby";
    ASSERT_NE(a.record_of(2), nullptr);
    EXPECT_FLOAT_EQ(f(a.record_of(2)->direction.x), 2.0f);
    EXPECT_EQ(a.record_of(3), nullptr);
    EXPECT_EQ(a.record_of(1), nullptr);
}

TEST(CollisionQueryObjectsCtx, PushesAlongTheSourcesFacing) {
    for (const bool matrix : {false, true}) {
        Area a;
        // The moby lies along +x from the centre, so a radial push would be (3, 0). Neither
        // expected direction is that, which tells the facing push from the radial one.
        a.place(2, 121, 120, 8.5f);
        a.solid(2, 0.5f);
        // A heading of a quarter turn gives a push of 3 * (cos, sin) = (0, 3). With flag 0x100
        // set, the first two matrix entries replace the heading, and (-1, 0) gives (-3, 0). The
        // heading stays set in both cases to show that the matrix wins.
        a.moby(kSource).rotation.z = w(1.5707964f);
        if (matrix) {
            a.moby(kSource).flags |= 0x100;
            a.moby(kSource).matrix[0] = w(-1.0f);
            a.moby(kSource).matrix[1] = w(0.0f);
        }
        EXPECT_EQ(collision_query_objects_ctx(a.ctx, w(2.0f), w(1.0f), 3.0f, kSource, point(120, 120, 8.5f), 0x40, 1,
                                              2, 16),
                  1u);
        const DamageRecord* r = a.record_of(2);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(f(r->direction.x), matrix ? -3.0f : 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(f(r->direction.y), matrix ? 0.0f : 3.0f);
        EXPECT_EQ(f(r->direction.z), 1.0f);
        EXPECT_EQ(r->direction.w.bits, kPlanarPushMarker);
        // This call stores a plain 1 here, while the radial offer stores its flags word, so code
        // that reads the field should test for nonzero.
        EXPECT_EQ(r->direction_present, 1u);
        EXPECT_EQ(r->hit_kind, 0x40);
    }
}

TEST(MobyExplodeAndDespawn, InsideTheLevelBoxAndOutside) {
    for (const bool inside : {true, false}) {
        Area a;
        // Size 2 makes the blast radius 0.5 * 2 + 1 = 2. Moby 3 has radius 0.5, so even its near
        // side, 2.3 away, stays outside.
        a.ctx.hero.explosion_size = 2;
        a.place(2, 120.5f, 120, 9);
        a.solid(2, 0.5f);
        a.place(3, 122.8f, 120, 9.5f);  // 2.8 from the raised centre: beyond 0.5 k + 1
        a.solid(3, 0.5f);
        if (!inside) a.place(kSource, 1021.5f, 120, 8);
        // Events are counted from here, so any the arena queued during setup do not disturb the
        // check.
        const size_t events = a.game().moby_events.size();
        moby_explode_and_despawn(a.ctx, kSource);
        EXPECT_GE(a.moby(kSource).state, moby_state::kRemovedStatic) << "despawned in every case";
        // The blast queues its shake (no view record here) whenever it runs.
        EXPECT_EQ(a.game().shake_requests.size(), inside ? 1u : 0u);
        EXPECT_EQ(a.game().moby_events.size() - events, inside ? 1u : 0u);
        // Outside the box there is no event, record or shake request, so the reads below would
        // index empty lists.
        if (!inside) continue;
        EXPECT_EQ(a.game().moby_events.back().sound, 4) << "kind 4 with a size";
        const DamageRecord* r = a.record_of(2);
        ASSERT_NE(r, nullptr) << "within 0.5 k + 1 of the raised centre";
        EXPECT_EQ(r->strength, w(3.0f));
        EXPECT_EQ(r->byte_a, 2);
        EXPECT_EQ(r->byte_b, 3);
        EXPECT_EQ(a.record_of(3), nullptr) << "outside the blast";
        // The common blast's shake, 25 frames at the frame-time factor 1.
        EXPECT_EQ(a.game().shake_requests[0].duration, 25u);
    }
}

// The level box holds 2 to 1021 on each axis, both ends included.
TEST(MobyExplodeAndDespawn, TheLevelBoxEdges) {
    struct Case {
        float v;
        bool inside;
    };
    // One axis at a time is moved to an edge while the others stay well inside, so a bound missing
    // on a single axis fails by itself. The shake request stands for the blast, since the moby is
    // despawned either way.
    for (int axis = 0; axis < 3; ++axis) {
        for (const Case c : {Case{2.0f, true}, Case{1021.0f, true}, Case{1.999f, false}, Case{1021.001f, false}}) {
            Area a;
            float p[3] = {120, 120, 8};
            p[axis] = c.v;
            a.place(kSource, p[0], p[1], p[2]);
            moby_explode_and_despawn(a.ctx, kSource);
            EXPECT_EQ(a.game().shake_requests.size(), c.inside ? 1u : 0u) << axis << " " << c.v;
        }
    }
}

TEST(CollisionSweepSteps, StopsAtTheFirstStepThatHits) {
    struct Case {
        int32_t steps;
        int records;
    };
    // The moby of radius 1 at x 120 meets the blade at x 119.33 and 120.67
    // (steps of a third), not at 122 (one step) nor at 118.67 (a sixth).
    for (const Case& c : {Case{0, 0}, Case{-2, 0}, Case{3, 1}, Case{1, 0}, Case{6, 1}}) {
        Area a;
        // The blade spans y 123 to 127 at height 9, so the moby at y 125 is level with its middle
        // and the x distance alone decides a hit.
        a.place(2, 120, 125, 9);
        a.solid(2, 1.0f);
        HitTemplate offer;
        offer.source_kind = 1;
        offer.source = kSource;
        offer.strength = w(1.0f);
        // The table's head moves on as records are stored, so its change counts them. The cast
        // back to a byte keeps the count right when the head wraps: from 255 to 0 the difference
        // is -255, which becomes 1. With three steps both 119.33 and 120.67 are in reach, yet one
        // record is expected because the sweep ends at the first.
        const uint8_t head = a.game().damage_table.head;
        // The blade sweeps from x 118 to x 122 across the moby at y 125.
        collision_sweep_steps(a.ctx, point(122, 123, 9), point(122, 127, 9), point(118, 123, 9), point(118, 127, 9),
                              kSource, offer, c.steps);
        EXPECT_EQ(int(uint8_t(a.game().damage_table.head - head)), c.records) << c.steps;
    }
}

}  // namespace
}  // namespace qz::game
