// The collision services (ground probes, the ground band, the ray and sphere
// submissions) and the sound and shadow services, over a level with a floor
// at height 5 and a moby with a collision sphere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/points.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;

using formats::test::f;
using test::point_at;

constexpr float kFloor = 5.0f;

// A floor of surface 3 at height 5 over x, y in 32..72 (the ground band's
// flags 0x22 leave out surface 0); slot 2 is a moby of class 900 at
// (50, 50, 10) with a collision sphere of one world unit, kept in the grid.
struct WorldFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    void SetUp() override {
        level.world->level = test::LevelBuilder().floor(8, 17, 8, 17, kFloor, 3).build();
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 1024.0f)};
        (*map)[900] = test::read_class_collision(spec);
        level.game.class_collisions = map;
        MobyRecord& m = level.table.records[2];
        m.class_id = 900;
        m.position = point_at(50, 50, 10);
        m.scale = ps2::kOne;
        m.kept_in_grid = 1;
        m.always_active = 1;
        m.bounds = {f(50 * 1024.0f), f(50 * 1024.0f), f(10 * 1024.0f), f(2048.0f)};
        m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        level.build_grid();
        for (uint64_t s : {1, 3}) {
            level.table.records[s].position = point_at(40, 40, 5.5f);
            level.table.records[s].always_active = 1;
        }
    }
    ServicesContext ctx(uint64_t frame = 1) { return level.context(frame); }
    HitTemplate hit() {
        HitTemplate h;
        h.source_kind = 2;
        h.strength = f(3.0f);
        return h;
    }
};

TEST_F(WorldFixture, GroundProbes) {
    ServicesContext c = ctx();
    const GroundBelow below = probe_ground_below(c, point_at(40, 40, 9), 1.0f, 0);
    const CollisionResult down = collision_segment_query(c, point_at(40, 40, 10), point_at(40, 40, 0.01f), 2, 0, 0);
    ASSERT_EQ(down.kind, kHitLevel);
    EXPECT_TRUE(below.hit);
    EXPECT_EQ(below.height, down.point.z.to_host());
    EXPECT_NEAR(below.height, kFloor, 1e-5f);
    EXPECT_EQ(below.surface, 3);
    EXPECT_FALSE(probe_ground_below(c, point_at(10, 10, 9), 0.0f, 0).hit) << "no floor there";
    EXPECT_EQ(probe_ground_below(c, point_at(10, 10, 9), 0.0f, 0), (GroundBelow{0.0f, -1, false}));
    EXPECT_EQ(probe_ground_height(c, f(1.0f), point_at(40, 40, 9), 0), down.point.z.bits);
    EXPECT_EQ(probe_ground_height(c, f(1.0f), point_at(10, 10, 9), 0), 0u);
    EXPECT_FALSE(probe_ground_below(c, point_at(40, 40, 4), 0.0f, 0).hit) << "starting under the floor";
}

// Over the moby of slot 2 both probes look through its collision sphere
// (they query with flag 2: class meshes only) and find the floor under it.
TEST_F(WorldFixture, GroundProbesLookThroughCollisionPrimitives) {
    ServicesContext c = ctx();
    const Ps2Vec above = point_at(50, 50, 14);
    ASSERT_EQ(collision_segment_query(c, above, point_at(50, 50, 0.01f), 0, 0, 0).kind, kHitMoby);
    const GroundBelow below = probe_ground_below(c, above, 0.0f, 0);
    EXPECT_TRUE(below.hit);
    EXPECT_EQ(below.surface, 3);
    EXPECT_NEAR(below.height, kFloor, 1e-5f);
    EXPECT_NEAR(Ps2Float::from_bits(probe_ground_height(c, ps2::kZero, above, 0)).to_host(), kFloor, 1e-5f);
}

// Both probes start at p.z + dz: probe_ground_below adds as the host does,
// probe_ground_height as the console does (the sum truncated). The hit height
// of a segment depends on where it starts, so over many starts each probe
// must give what a segment from its own sum gives, and some of the starts
// tell the two sums apart.
TEST_F(WorldFixture, EachGroundProbeStartsAtItsOwnSum) {
    ServicesContext c = ctx();
    const Ps2Vec down = point_at(40, 40, 0.01f);
    int told_apart = 0;
    for (uint32_t k = 0; k < 300; ++k) {
        const Ps2Float z = Ps2Float::from_bits(f(9.0f).bits + (k * 2654435761u) % (1u << 20));
        const Ps2Float dz = Ps2Float::from_bits(f(0.3f).bits + (k * 40503u) % (1u << 20));
        const Ps2Vec p{f(40), f(40), z, ps2::kOne};
        const Ps2Vec host_start{f(40), f(40), f(z.to_host() + dz.to_host()), ps2::kOne};
        const Ps2Vec console_start{f(40), f(40), ps2_add(z, dz), ps2::kOne};
        const CollisionResult host = collision_segment_query(c, host_start, down, 2, 0, 0);
        const CollisionResult console = collision_segment_query(c, console_start, down, 2, 0, 0);
        ASSERT_EQ(host.kind, kHitLevel);
        ASSERT_EQ(console.kind, kHitLevel);
        EXPECT_EQ(probe_ground_below(c, p, dz.to_host(), 0).height, host.point.z.to_host()) << k;
        EXPECT_EQ(probe_ground_height(c, dz, p, 0), console.point.z.bits) << k;
        if (host.point.z != console.point.z) ++told_apart;
    }
    EXPECT_GT(told_apart, 10) << "the starts must tell the two sums apart";
}

TEST_F(WorldFixture, TheGroundBand) {
    struct Case {
        const char* name;
        float z;
        float low, high;
    };
    const Case cases[] = {
        {"10 units above the floor", 15.0f, kFloor - 0.2f, kFloor + 0.2f},
        {"just above it", 5.3f, kFloor - 0.2f, kFloor + 0.2f},
        {"more than 16 above: not reached", 22.0f, 0.0f, 0.0f},
        {"at 0.3 the probe runs from 0.8 to 0.5 and finds nothing", 0.3f, 0.0f, 0.0f},
        {"a floor 0.55 above the moby is out of reach", 4.45f, 0.0f, 0.0f},
    };
    ServicesContext c = ctx();
    for (const Case& k : cases) {
        level.table.records[1].position = point_at(40, 40, k.z);
        level.table.records[1].ground_band = {f(9), f(9)};
        moby_ground_band(c, 1);
        const auto& band = level.table.records[1].ground_band;
        // The hit height carries the segment's rounding: within a few units
        // in the last place of the floor.
        EXPECT_NEAR(band[0].to_host(), k.low, 2e-6f) << k.name;
        EXPECT_NEAR(band[1].to_host(), k.high, 2e-6f) << k.name;
        if (k.low == 0.0f) {
            EXPECT_EQ(band, (std::array<Ps2Float, 2>{})) << k.name;
        }
    }
}

// Over a floor at 0.5625 (just above the band's lowest reach of 0.5) the band
// is found; over a floor of surface 0 the ground probe reports kind 0, and a
// surface word of 31 none.
TEST_F(WorldFixture, TheBandReachesDownToHalfAUnitAndSurfaceZeroIsAKind) {
    level.world->level = test::LevelBuilder()
                             .floor(8, 17, 8, 17, kFloor, 3)
                             .floor(20, 22, 20, 22, 0.5625, 3)
                             .floor(20, 22, 8, 10, 2.0, 0)
                             .floor(24, 26, 8, 10, 2.0, 31)
                             .build();
    ServicesContext c = ctx();
    level.table.records[1].position = point_at(84, 84, 0.9f);
    moby_ground_band(c, 1);
    const auto& band = level.table.records[1].ground_band;
    EXPECT_NEAR(band[0].to_host(), 0.5625f - 0.2f, 2e-6f);
    EXPECT_NEAR(band[1].to_host(), 0.5625f + 0.2f, 2e-6f);
    const GroundBelow zero = probe_ground_below(c, point_at(84, 36, 3), 0.0f, 0);
    EXPECT_TRUE(zero.hit);
    EXPECT_EQ(zero.surface, 0);
    const GroundBelow none = probe_ground_below(c, point_at(100, 36, 3), 0.0f, 0);
    EXPECT_TRUE(none.hit);
    EXPECT_EQ(none.surface, -1);
}

// The hero's own moby (slot 0) as a flat plate of class mesh at height 7 over
// the floor: the ground probes and the band take no moby out (each queries
// with no moby ignored), and a ray that hits a mesh triangle (no collision
// primitive) writes the extra index -1.
TEST_F(WorldFixture, AMeshPlateInSlotZeroIsGroundAndARayHitOnItHasNoExtra) {
    test::ClassCollisionSpec plate;
    plate.vertices = {{-1024, -1024, 0}, {1024, -1024, 0}, {1024, 1024, 0}, {-1024, 1024, 0}};
    plate.faces = {{0, 1, 2, 3}, {0, 2, 3, 3}, {0, 2, 1, 3}, {0, 3, 2, 3}};
    auto map = std::make_shared<ClassCollisionMap>(*level.game.class_collisions);
    (*map)[901] = test::read_class_collision(plate);
    level.game.class_collisions = map;
    MobyRecord& m = level.table.records[0];
    m.class_id = 901;
    m.position = point_at(40, 40, 7);
    m.scale = ps2::kOne;
    m.kept_in_grid = 1;
    m.bounds = {f(40 * 1024.0f), f(40 * 1024.0f), f(7 * 1024.0f), f(2048.0f)};
    m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
    level.build_grid();
    ServicesContext c = ctx();
    const CollisionResult top = collision_segment_query(c, point_at(40, 40, 9), point_at(40, 40, 0.01f), 2, 0, 0);
    ASSERT_EQ(top.kind, kHitMoby);
    ASSERT_EQ(top.sub_kind, 0u) << "a mesh triangle";
    EXPECT_EQ(probe_ground_height(c, ps2::kZero, point_at(40, 40, 9), 0), top.point.z.bits);
    level.table.records[1].position = point_at(40, 40, 7.3f);
    moby_ground_band(c, 1);
    EXPECT_NEAR(level.table.records[1].ground_band[0].to_host(), 6.8f, 2e-6f) << "the plate, not the floor";

    m.flags = moby_flag::kTakesHits;
    const CollisionResult r = collision_ray_full(level.table, level.game, *level.classes, level.world.get(),
                                                 point_at(40, 40, 9), point_at(40, 40, 6), 0, 0, 0, hit());
    ASSERT_EQ(r.kind, kHitMoby);
    ASSERT_EQ(level.game.damage_table.head, 1);
    EXPECT_EQ(level.game.damage_table.records[0].target, 0u);
    EXPECT_EQ(level.game.damage_table.records[0].extra_index, -1);
}

TEST_F(WorldFixture, SegmentHits) {
    ServicesContext c = ctx();
    const auto ground = collision_segment_hit(c, point_at(40, 40, 9), point_at(40, 40, 1), 0, 0, 0);
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->kind, 0u);
    EXPECT_EQ(ground->position, (Ps2Vec{f(40), f(40), f(kFloor), ps2::kZero}));
    EXPECT_EQ(ground->normal.w, ps2::kZero);
    const auto moby = collision_segment_hit(c, point_at(50, 50, 14), point_at(50, 50, 6), 0, 0, 0);
    ASSERT_TRUE(moby);
    EXPECT_EQ(moby->kind, 1u);
    EXPECT_EQ(moby->slot, 2u);
    EXPECT_FALSE(collision_segment_hit(c, point_at(20, 20, 9), point_at(20, 20, 6), 0, 0, 0));
}

TEST_F(WorldFixture, ARayHitsDamageOnlyMobysThatTakeHits) {
    const CollisionResult r = collision_ray_full(level.table, level.game, *level.classes, level.world.get(),
                                                 point_at(50, 50, 14), point_at(50, 50, 6), 0, 0, 0, hit());
    EXPECT_EQ(r.kind, kHitMoby);
    EXPECT_EQ(level.game.damage_table.head, 0) << "no flag 0x4000: the hit is reported, no record";
    level.table.records[2].flags = moby_flag::kTakesHits;
    const CollisionResult again = collision_ray_full(level.table, level.game, *level.classes, level.world.get(),
                                                     point_at(50, 50, 14), point_at(50, 50, 6), 0, 0, 0, hit());
    EXPECT_EQ(again, r);
    ASSERT_EQ(level.game.damage_table.head, 1);
    const DamageRecord& d = level.game.damage_table.records[0];
    EXPECT_EQ(d.target, 2u);
    EXPECT_EQ(d.source_kind, 2u);
    EXPECT_EQ(d.hit_point, (Ps2Vec{r.point.x, r.point.y, r.point.z, ps2::kZero}));
    EXPECT_EQ(d.extra_index, r.sub_kind != 0 ? int32_t(r.primitive_index) : -1);
    // Ignoring the moby, the ray reaches the floor under it.
    const CollisionResult floor = collision_ray_full(level.table, level.game, *level.classes, level.world.get(),
                                                     point_at(50, 50, 14), point_at(50, 50, 1), 0, 1, 2, hit());
    EXPECT_EQ(floor.kind, kHitLevel);
}

// A particle's collision request hits with the hit template its 16 option
// bytes spell: the hit kind, the strength, the direction flag (words at 0, 4
// and 8), the hit value (the half at 12) and two bytes.
TEST_F(WorldFixture, AParticleCollisionRequestHitsWithItsOptionBytes) {
    level.table.records[2].flags |= 0x4000;
    std::array<uint8_t, 16> o{};
    for (uint8_t i = 0; i < 16; ++i) o[i] = static_cast<uint8_t>(0x10 + i);
    level.particles->collision_requests = {{point_at(50, 50, 14), point_at(50, 50, 6), o, 0}};
    ServicesContext c = ctx();
    moby_frame_run(level.holder, c);
    const DamageTable& d = level.game.damage_table;
    ASSERT_EQ(d.head, 1u);
    const DamageRecord& r = d.records[0];
    EXPECT_EQ(r.target, 2u);
    EXPECT_EQ(r.hit_kind, static_cast<int32_t>(0x13121110));
    EXPECT_EQ(r.strength.bits, 0x17161514u);
    EXPECT_EQ(r.direction_present, 0x1b1a1918u);
    EXPECT_EQ(r.hit_value, static_cast<int16_t>(0x1d1c));
    EXPECT_EQ(r.byte_a, 0x1e);
    EXPECT_EQ(r.byte_b, 0x1f);
}

TEST_F(WorldFixture, AnInfiniteCoordinateIsQueriedAtTheLargestValue) {
    Ps2Vec inf = point_at(50, 50, 14);
    inf.x = Ps2Float{0x7f800000};
    Ps2Vec largest = inf;
    largest.x = Ps2Float{0x7f7fffff};
    const CollisionResult a = collision_ray_full(level.table, level.game, *level.classes, nullptr, inf,
                                                 point_at(50, 50, 6), 0, 0, 0, hit());
    const CollisionResult b = collision_ray_full(level.table, level.game, *level.classes, nullptr, largest,
                                                 point_at(50, 50, 6), 0, 0, 0, hit());
    EXPECT_EQ(a, b);
}

TEST_F(WorldFixture, SphereQueriesSubmitInListOrder) {
    level.rig->neighbours.sphere_answer = {3, 2, 1};
    level.table.records[3].flags = moby_flag::kTakesHits;
    level.table.records[2].flags = moby_flag::kTakesHits;
    ServicesContext c = ctx();
    EXPECT_EQ(collision_query_ctx(c, f(2.0f), point_at(Ps2Float{0xff800000}.to_host(), 50, 10), 4, 0, 0, std::nullopt), 3u);
    EXPECT_EQ(level.game.damage_table.head, 0) << "no template: nothing written";
    EXPECT_THAT(level.rig->log.calls(),
                ElementsAre("mobys_sphere([-3.4028235e38(0xff7fffff), 50.0(0x42480000), "
                            "10.0(0x41200000), 0.0(0x00000000)], 2.0(0x40000000), 4, 0, 0)"));
    EXPECT_EQ(collision_query_ctx(c, f(2.0f), point_at(50, 50, 10), 0, 0, 0, hit()), 3u);
    ASSERT_EQ(level.game.damage_table.head, 2);
    EXPECT_EQ(level.game.damage_table.records[0].target, 3u);
    EXPECT_EQ(level.game.damage_table.records[1].target, 2u);
    EXPECT_EQ(level.game.damage_table.records[1].hit_point, (Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}));
}

TEST_F(WorldFixture, ClassSoundsAreRecordedWithOrWithoutAProvider) {
    ServicesContext c = ctx(12);
    EXPECT_EQ(moby_play_sound(c, 40, 0, 2), 7u);
    EXPECT_THAT(level.rig->log.calls(), ElementsAre("sound.play_from(40, 0, 2, 12)"));
    c.sound = nullptr;
    EXPECT_EQ(moby_play_sound(c, 41, 0, 3), 0xFFFFFFFFu);
    EXPECT_EQ(level.game.sound_requests, (std::vector<SoundRequest>{{40, 2}, {41, 3}}));
}

TEST_F(WorldFixture, BlobShadows) {
    ServicesContext c = ctx(3);
    moby_blob_shadow(c, 2.0f, 1);  // 0.5 above the floor
    ASSERT_EQ(level.game.blob_shadows.entries.size(), 1u);
    const BlobShadow& s = level.game.blob_shadows.entries[0];
    EXPECT_EQ(s.slot, 1u);
    EXPECT_EQ(s.x, 40.0f);
    EXPECT_NEAR(s.height, kFloor + 0.025f, 1e-5f);
    EXPECT_NEAR(s.size, 2.0f * ((8.0f - 0.5f) * 0.125f), 1e-5f);
    EXPECT_GT(s.normal[2], 0.0f);
    EXPECT_EQ(level.game.deferred.calls, (std::vector<DeferredCall>{{9, 0, 254, 0, 1}}));

    level.table.records[3].position = point_at(40, 40, 25.0f);  // 20 above: the smallest factor
    moby_blob_shadow(c, 2.0f, 3);
    EXPECT_EQ(level.game.blob_shadows.entries.back().size, 2.0f * 0.25f);
    level.table.records[3].always_active = 0;
    moby_blob_shadow(c, 2.0f, 3);
    EXPECT_EQ(level.game.blob_shadows.entries.size(), 2u) << "only always-active mobys";

    for (int i = 0; i < 40; ++i) moby_blob_shadow(c, 1.0f, 1);
    EXPECT_EQ(level.game.blob_shadows.entries.size(), 32u) << "a 33rd shadow in one frame is ignored";
    EXPECT_EQ(level.game.deferred.calls.size(), 32u);
    ServicesContext next = ctx(4);
    moby_blob_shadow(next, 1.0f, 1);
    EXPECT_EQ(level.game.blob_shadows.entries.size(), 1u) << "the next frame starts empty";
    EXPECT_EQ(level.game.blob_shadows.frame_key, 4u);
    level.table.records[1].position = point_at(10, 10, 5.5f);  // no ground below
    moby_blob_shadow(next, 1.0f, 1);
    EXPECT_EQ(level.game.blob_shadows.entries.size(), 1u);
}

TEST_F(WorldFixture, AFullQueueDropsTheShadowsCall) {
    level.game.deferred.calls.assign(64, DeferredCall{1, 0, 0, 0, 0});
    ServicesContext c = ctx(3);
    moby_blob_shadow(c, 1.0f, 1);
    EXPECT_EQ(level.game.blob_shadows.entries.size(), 1u);
    EXPECT_EQ(level.game.deferred.calls.size(), 64u);
}

}  // namespace
}  // namespace qz::game
