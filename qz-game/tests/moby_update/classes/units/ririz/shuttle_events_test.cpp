// The shuttle's path events: which code pairs fire and what they mark, the
// cuboid blast with its fire sprites and sparks drawn in order, the group
// thrown apart from its centre, and a ride over a path of events pinned.
#include "qz-game/src/moby_update/classes/units/ririz/shuttle_events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kShuttle = 1;
constexpr int32_t kShuttleRidePath = 2;

Ps2Vec shv(float x, float y, float z, float w = 0.0f) { return {test::f32(x), test::f32(y), test::f32(z), test::f32(w)}; }

// The shuttle in row 1 with its cuboid words naming cuboids 0..7 (cuboid k
// at x = 100 + 10 k, its first row the drift (k, 0, 1, 0)) and its group
// word naming group 3: rows 2..5 at (120 ± 2, 120 ± 2), radii 1024, 1024,
// 2048 and 512.
struct ShuttleRoom : test::BotRoom {
    ParticleSystem particles;
    ShuttleRoom() : BotRoom(8, 200) {
        run.install(ctx, &particles);
        MobyRecord& m = moby(kShuttle);
        m.class_id = 1301;
        m.state = 1;
        m.position = test::vec(110, 110, 9);
        m.pvars.assign(0x100, 0);
        for (uint32_t k = 0; k < 8; ++k) set_u32(kShuttle, shuttle_pvar::kCuboids + 4 * k, k);
        set_u32(kShuttle, shuttle_pvar::kEventGroup, 3);
        formats::LevelShapes shapes;
        for (int k = 0; k < 8; ++k) {
            formats::ShapeRecord c = test::cuboid_at(100.0f + 10.0f * float(k), 120, 12);
            test::put_shape_float(c, 0, float(k));
            test::put_shape_float(c, 8, 1.0f);
            shapes.cuboids.push_back(c);
        }
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        const float xs[] = {118, 122, 118, 122}, ys[] = {118, 118, 122, 122}, radii[] = {1024, 1024, 2048, 512};
        std::vector<uint16_t> members;
        for (uint64_t k = 0; k < 4; ++k) {
            MobyRecord& g = moby(2 + k);
            g.class_id = 1410;
            g.state = 1;
            g.position = shv(xs[k], ys[k], 8, 0.5f);
            g.bounds = shv(0, 0, 0, radii[k]);
            members.push_back(uint16_t(2 + k));
        }
        game().groups.groups.resize(4);
        game().groups.groups[3] = members;
    }
    void ride_path(std::vector<float> codes) {
        game().path_table.resize(kShuttleRidePath + 1);
        PathPoints& p = game().path_table[kShuttleRidePath];
        p.clear();
        for (size_t k = 0; k < codes.size(); ++k) p.push_back(shv(float(k), 0, 0, codes[k]));
    }
    std::vector<float> codes() {
        std::vector<float> out;
        for (const Ps2Vec& v : game().path_table[kShuttleRidePath]) out.push_back(v.w.to_host());
        return out;
    }
    void event(uint64_t index) {
        const PathPoints& p = game().path_table[kShuttleRidePath];
        shuttle_path_event(ctx, kShuttle, kShuttleRidePath, p, index);
    }
    std::vector<uint32_t> sounds() {
        std::vector<uint32_t> out;
        for (const auto& s : game().sound_requests) out.push_back(s.sound);
        return out;
    }
    // The blasts' own fire sprites (the explosion effect's are smaller).
    std::vector<test::RecordingParticles::Type11Spawn> sprites() {
        std::vector<test::RecordingParticles::Type11Spawn> out;
        for (const auto& s : run.particles.type11)
            if (s.a.to_host() >= 2000000.0f) out.push_back(s);
        return out;
    }
    size_t fires() { return sprites().size(); }
};

TEST(ShuttleEvents, EachPointFiresOnceByItsCodeAndTheOneBefore) {
    struct Case {
        const char* what;
        std::vector<float> codes;
        uint64_t index;
        std::vector<uint32_t> sounds;  // 0 a blast, 1 the group event
        size_t fires;                  // fire sprites: 6 a cuboid blast, 1 a member
        float blast_x;                 // the first fire sprite's x, when there is one
        std::vector<float> after;
    };
    const Case cases[] = {
        {"the first point, code 0", {0, 5, 5}, 0, {0}, 6, 100, {-1, 5, 5}},
        {"code 3 after a fired point", {-1, 3, -1}, 1, {0}, 6, 130, {-1, -1, -1}},
        {"both fired: nothing", {-1, -1, -1}, 1, {}, 0, 0, {-1, -1, -1}},
        {"the current code picks the cuboid", {6, 2}, 1, {0}, 6, 120, {-1, -1}},
        {"a fraction is cut toward zero", {-1, 4.9f}, 1, {0}, 6, 140, {-1, -1}},
        {"codes 8 and 9: marked, nothing set off", {8, 9}, 1, {}, 0, 0, {-1, -1}},
        {"code 12: marked, nothing set off", {-1, 12}, 1, {}, 0, 0, {-1, -1}},
        {"code 8 alone: marked, nothing set off", {-1, 8}, 1, {}, 0, 0, {-1, -1}},
        {"code 7, the last cuboid", {-1, 7}, 1, {0}, 6, 170, {-1, -1}},
        {"code 10 now: the group", {2, 10}, 1, {1}, 4, 118, {-1, -1}},
        {"code 10 before, fired now: the group", {10, -1}, 1, {1}, 4, 118, {-1, -1}},
        {"past the list: codes 0 and 0", {-1}, 3, {0}, 6, 100, {-1}},
        // -1 after an unfired 5 reads the word before the cuboids: the group
        // word, 3.
        {"a fired point after an unfired one", {5, -1}, 1, {0}, 6, 130, {-1, -1}},
        {"a code below -52: the sound, no blast", {0, -60}, 1, {0}, 0, 0, {-1, -1}},
        {"-52 reads the block's first word", {0, -52}, 1, {0}, 6, 100, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShuttleRoom r;
        r.ride_path(c.codes);
        r.event(c.index);
        EXPECT_EQ(r.sounds(), c.sounds);
        EXPECT_EQ(r.fires(), c.fires);
        if (c.fires > 0) {
            EXPECT_EQ(r.sprites()[0].position.x.to_host(), c.blast_x);
        }
        EXPECT_EQ(r.codes(), c.after);
        // A second pass over the same point finds it fired.
        const size_t fired = r.fires();
        r.event(c.index);
        if (c.index < c.codes.size()) {
            EXPECT_EQ(r.fires(), fired) << "fired twice";
        }
    }
}

TEST(ShuttleEvents, WhatIsSkipped) {
    // A missing cuboid: the sound alone.
    ShuttleRoom missing;
    missing.set_u32(kShuttle, shuttle_pvar::kCuboids + 4 * 2, 99);
    missing.ride_path({-1, 2});
    missing.event(1);
    EXPECT_EQ(missing.sounds(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(missing.fires(), 0u);
    // The block just long enough for the last cuboid word, and a byte short.
    for (const size_t block : {size_t{0xf0}, size_t{0xef}}) {
        SCOPED_TRACE(block);
        ShuttleRoom r;
        r.moby(kShuttle).pvars.resize(block);
        r.ride_path({-1, 7});
        r.event(1);
        EXPECT_EQ(r.sounds(), (std::vector<uint32_t>{0}));
        EXPECT_EQ(r.fires(), block == 0xf0 ? 6u : 0u);
    }
    // Group 0 is a group like any other; the flash lasts 25 ticks.
    ShuttleRoom first;
    first.set_u32(kShuttle, shuttle_pvar::kEventGroup, 0);
    first.game().groups.groups[0] = std::vector<uint16_t>{4};
    first.ride_path({-1, 10});
    first.event(1);
    EXPECT_EQ(first.moby(4).state, 2);
    EXPECT_EQ(first.moby(2).state, 1);
    size_t flashes = 0;
    for (uint64_t row = 9; row < first.ctx.table.size(); ++row) {
        if (first.moby(row).class_id != 1898 || first.moby(row).state >= 128) continue;
        ++flashes;
        EXPECT_EQ(first.moby(row).position, shv(426, 189.75f, 173.07f, 0));
        EXPECT_EQ(first.f(row, 4), 2.0f / 25.0f);
    }
    EXPECT_EQ(flashes, 1u);
    // An invalid path index: the event from the ride's points, nothing marked.
    ShuttleRoom lost;
    lost.ride_path({-1, 2});
    const PathPoints copy = lost.game().path_table[kShuttleRidePath];
    shuttle_path_event(lost.ctx, kShuttle, 9, copy, 1);
    EXPECT_EQ(lost.fires(), 6u);
    EXPECT_EQ(lost.codes(), (std::vector<float>{-1, 2}));
    // An unused group, a group past the table, an empty group: the sound and
    // the flash alone.
    for (const int32_t g : {1, 7, -1, 0}) {
        SCOPED_TRACE(g);
        ShuttleRoom r;
        r.game().groups.groups[0] = std::vector<uint16_t>{};
        r.set_u32(kShuttle, shuttle_pvar::kEventGroup, uint32_t(g));
        r.ride_path({-1, 10});
        r.event(1);
        EXPECT_EQ(r.sounds(), (std::vector<uint32_t>{1}));
        EXPECT_EQ(r.fires(), 0u);
        EXPECT_EQ(r.run.particles.type02.size(), 0u);
        for (uint64_t k = 2; k < 6; ++k) EXPECT_EQ(r.moby(k).state, 1);
    }
}

TEST(ShuttleEvents, ABlastsSpritesAndSparksInOrder) {
    ShuttleRoom r;
    shuttle_blast(r.ctx, 6.0f, kShuttle, shv(50, 60, 70, 0.25f), test::vec(1, 0, 0.5f), 2);
    ASSERT_EQ(r.fires(), 2u);
    ASSERT_EQ(r.run.particles.type02.size(), 10u);
    for (const auto& s : r.sprites()) {
        EXPECT_EQ(s.a.to_host(), 2400000.0f);
        EXPECT_EQ(s.b.to_host(), 6.0f * 0.16666667f);
        EXPECT_EQ(s.position, shv(50, 60, 70, 0.25f));
        EXPECT_EQ(s.vector, test::vec(1, 0, 0.5f));
        EXPECT_GE(s.ints[2], 15);
        EXPECT_LE(s.ints[2], 20);
        EXPECT_GE(s.ints[3], 25);
        EXPECT_LE(s.ints[3], 30);
        EXPECT_EQ(s.ints[4], 0);
    }
    for (const Type02Params& p : r.run.particles.type02) {
        EXPECT_EQ(p.options, 0x1000e);
        EXPECT_EQ(p.position.w.to_host(), 0.25f);
        EXPECT_LE(std::hypot(p.position.x.to_host() - 50, p.position.y.to_host() - 60, p.position.z.to_host() - 70),
                  1.0001f);
        // The spark's sizes: 0.05..0.1 and 0.025..0.05 of the blast's.
        EXPECT_GE(p.start_size.to_host(), 0.3f - 1e-5f);
        EXPECT_LE(p.start_size.to_host(), 0.6f + 1e-5f);
        EXPECT_GE(p.end_size.to_host(), 0.15f - 1e-5f);
        EXPECT_LE(p.end_size.to_host(), 0.3f + 1e-5f);
        // Start colour bytes: red 255 (or 254), green 64..255, blue 0, alpha 96.
        EXPECT_GE(p.start_colour & 0xffu, 254u);
        EXPECT_GE((p.start_colour >> 8) & 0xffu, 64u);
        EXPECT_EQ((p.start_colour >> 16) & 0xffu, 0u);
        EXPECT_GE(p.start_colour >> 24, 95u);
        EXPECT_LE(p.start_colour >> 24, 96u);
        EXPECT_GE(p.end_colour >> 24, 47u);
        EXPECT_LE(p.end_colour >> 24, 48u);
        EXPECT_GE(p.time_a, 20);
        EXPECT_LE(p.time_a, 40);
        EXPECT_GE(p.time_c, 203);
        EXPECT_LE(p.time_c, 254);
    }
    // One sprite and five sparks more for a count one higher: four steps a
    // sprite, eighteen a spark (and the spawn's own one).
    ShuttleRoom one, two;
    const uint32_t s0 = one.ctx.seed;
    shuttle_blast(one.ctx, 6.0f, kShuttle, test::vec(50, 60, 70), test::vec(0, 0, 0), 1);
    shuttle_blast(two.ctx, 6.0f, kShuttle, test::vec(50, 60, 70), test::vec(0, 0, 0), 2);
    EXPECT_EQ(test::steps_between(s0, two.ctx.seed) - test::steps_between(s0, one.ctx.seed), 4 + 5 * 19);
}

// The seed n steps back (the generator's multiplier inverted).
uint32_t shuttle_rewind(uint32_t seed, int n) {
    for (int k = 0; k < n; ++k) seed = (seed - 12345u) * 0xeeb9eb65u;
    return seed;
}

Ps2Vec shuttle_model_direction(uint32_t& seed, float a, float b) {
    Ps2Vec d{};
    ps2_rand_direction(seed, test::f32(a), test::f32(b), d);
    return d;
}

// Each byte trunc((1 - c) x + c y) of its pair, from the low byte up.
uint32_t shuttle_model_colour(float c, const std::array<std::array<float, 2>, 4>& pairs) {
    uint32_t out = 0;
    for (size_t k = 0; k < 4; ++k) out |= uint32_t((1.0f - c) * pairs[k][0] + c * pairs[k][1]) << (8 * k);
    return out;
}

TEST(ShuttleEvents, SparksAsTheirDrawsMakeThem) {
    // A blast's last spark: twelve draws (eighteen steps), then the spawn's
    // own one; the blast at P with the drift D.
    ShuttleRoom r;
    const Ps2Vec at = shv(50, 60, 70, 0.25f), drift = test::vec(1, 0, 0.5f);
    shuttle_blast(r.ctx, 6.0f, kShuttle, at, drift, 1);
    uint32_t seed = shuttle_rewind(r.ctx.seed, 19);
    const Ps2Vec off = shuttle_model_direction(seed, 0, 1.0f), d1 = shuttle_model_direction(seed, 0, 0.9f);
    const float s1 = rand_float_host(seed, 0, 30.0f);
    const Ps2Vec d2 = shuttle_model_direction(seed, 0, 0.9f);
    const float s2 = rand_float_host(seed, 0, 10.0f);
    const float k1 = rand_float_host(seed, 0.05f, 0.1f), k2 = rand_float_host(seed, 0.025f, 0.05f);
    const float c1 = rand_float_host(seed, 0, 1.0f), c2 = rand_float_host(seed, 0, 1.0f);
    const float l1 = rand_float_host(seed, 20.0f, 40.0f), l2 = rand_float_host(seed, 60.0f, 72.0f);
    const float l3 = rand_float_host(seed, 203.2f, 254.0f);
    const Type02Params& p = r.run.particles.type02.back();
    EXPECT_EQ(p.position, shv(50 + off.x.to_host(), 60 + off.y.to_host(), 70 + off.z.to_host(), 0.25f));
    const float a1 = s1 / 60.0f, a2 = s2 / 60.0f;
    EXPECT_EQ(p.velocity[0].to_host(), a1 * (d1.x.to_host() + 1.0f));
    EXPECT_EQ(p.velocity[1].to_host(), a1 * (d1.y.to_host() + 0.0f));
    EXPECT_EQ(p.velocity[2].to_host(), a1 * (d1.z.to_host() + 0.5f));
    EXPECT_EQ(p.end_velocity[0].to_host(), a2 * (d2.x.to_host() + 1.0f));
    EXPECT_EQ(p.end_velocity[2].to_host(), a2 * (d2.z.to_host() + 0.5f));
    EXPECT_EQ(p.start_size.to_host(), k1 * 6.0f);
    EXPECT_EQ(p.end_size.to_host(), k2 * 6.0f);
    EXPECT_EQ(p.start_colour, shuttle_model_colour(c1, {{{255, 255}, {64, 255}, {0, 0}, {96, 96}}}));
    EXPECT_EQ(p.end_colour, shuttle_model_colour(c2, {{{128, 128}, {32, 128}, {0, 0}, {48, 48}}}));
    EXPECT_EQ(p.time_a, int32_t(l1));
    EXPECT_EQ(p.time_b, int32_t(l2));
    EXPECT_EQ(p.time_c, int32_t(l3));

    // The blast's fire sprite, four steps before its five sparks: two
    // colours, then the two lives drawn from 15..20 and 25..30.
    ShuttleRoom one;
    one.ctx.seed = r.ctx.seed;
    shuttle_blast(one.ctx, 6.0f, kShuttle, at, drift, 1);
    uint32_t fire = shuttle_rewind(one.ctx.seed, 5 * 19 + 4);
    const uint32_t u1 = rand_next(fire), u2 = rand_next(fire), u3 = rand_next(fire), u4 = rand_next(fire);
    const auto sprite = one.sprites().back();
    EXPECT_EQ(uint32_t(sprite.ints[0]), kFireColours[0][rand_field15(u1) % 6]);
    EXPECT_EQ(uint32_t(sprite.ints[1]), kFireColours[1][rand_field15(u2) % 6]);
    EXPECT_EQ(sprite.ints[2], int32_t(15 + rand_field15(u3) % 6));
    EXPECT_EQ(sprite.ints[3], int32_t(25 + rand_field15(u4) % 6));

    // The group's last spark, about a lone member of radius 1024 (seven
    // steps for the two directions, seven draws, the spawn's step).
    ShuttleRoom g;
    g.game().groups.groups[3] = std::vector<uint16_t>{2};
    g.ride_path({-1, 10});
    g.event(1);
    seed = shuttle_rewind(g.ctx.seed, 14);
    const Ps2Vec goff = shuttle_model_direction(seed, 0, 0.5f), dir = shuttle_model_direction(seed, 0, 0.6666667f);
    const float e1 = rand_float_host(seed, 2.0f, 1.0f), e2 = rand_float_host(seed, 2.0f, 1.0f);
    const float gc1 = rand_float_host(seed, 0, 1.0f), gc2 = rand_float_host(seed, 0, 1.0f);
    const float gc3 = rand_float_host(seed, 0, 1.0f);
    const float j1 = rand_float_host(seed, -0.2f, 0.2f), j2 = rand_float_host(seed, -0.2f, 0.2f);
    const Type02Params& q = g.run.particles.type02.back();
    EXPECT_EQ(q.position, shv(118 + goff.x.to_host(), 118 + goff.y.to_host(), 8 + goff.z.to_host(), 0.5f));
    EXPECT_EQ(q.velocity, (std::array<Ps2Float, 3>{dir.x, dir.y, dir.z}));
    EXPECT_EQ(q.start_size.to_host(), e1);
    EXPECT_EQ(q.end_size.to_host(), e2);
    EXPECT_EQ(q.start_colour, shuttle_model_colour(gc1, {{{255, 255}, {128, 255}, {64, 64}, {128, 128}}}));
    EXPECT_EQ(q.end_colour, shuttle_model_colour(gc2, {{{255, 255}, {128, 255}, {64, 64}, {128, 128}}}));
    EXPECT_EQ(q.time_a, int32_t(gc3 + 1.0f));
    EXPECT_EQ(q.time_b, int32_t((j1 + 1.0f) * 240.0f));
    EXPECT_EQ(q.time_c, int32_t((j2 + 1.0f) * 240.0f));
    EXPECT_EQ(q.options, 0x10019);
    ASSERT_NE(g.ctx.particles, nullptr);
}

TEST(ShuttleEvents, TheGroupFliesApartFromItsCentre) {
    ShuttleRoom r;
    r.ride_path({-1, 10});
    r.event(1);
    EXPECT_EQ(r.fires(), 4u) << "a blast of one sprite at each member";
    EXPECT_EQ(r.run.particles.type02.size(), 4u * 5 + 4u * 20);
    // Radii 1024, 1024, 2048, 512 of the largest 2048: 0.75, 0.75, 0.5 and
    // 0.875 a tick, away from the centre (120, 120, 8).
    const float speeds[] = {0.75f, 0.75f, 0.5f, 0.875f};
    for (uint64_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const uint64_t m = 2 + k;
        EXPECT_EQ(r.moby(m).state, 2);
        EXPECT_EQ(r.moby(m).position.w.to_host(), 0.5f);
        const float vx = r.f(m, 0x00), vy = r.f(m, 0x04), vz = r.f(m, 0x08);
        EXPECT_NEAR(std::hypot(vx, vy, vz), speeds[k], 1e-6f);
        EXPECT_GT(vx * (r.moby(m).position.x.to_host() - 120.0f), 0.0f);
        EXPECT_EQ(vz, 0.0f);
        EXPECT_EQ(r.f(m, 0x0c), 6.0f);
        EXPECT_LE(std::hypot(r.f(m, 0x10), r.f(m, 0x14), r.f(m, 0x18)), 0.0043633236f + 1e-7f);
        EXPECT_EQ(r.f(m, 0x1c), 0.0f);
    }
    EXPECT_EQ(r.moby(5).scene_state, 30) << "the last member's signal";
    EXPECT_EQ(r.moby(2).scene_state, 0);
    // The member sparks: byte 9 of each spawned particle 228, sprite 0x10019.
    size_t marked = 0;
    for (const Type02Params& p : r.run.particles.type02) marked += p.options == 0x10019 ? 1 : 0;
    EXPECT_EQ(marked, 80u);

    // Every member of radius 0: each at 0.5 (no 0/0); one at the centre
    // stays where it is.
    ShuttleRoom flat;
    for (uint64_t k = 0; k < 4; ++k) flat.moby(2 + k).bounds = shv(0, 0, 0, 0);
    flat.game().groups.groups[3] = std::vector<uint16_t>{2, 3, 6};
    flat.moby(6).class_id = 1410;
    flat.moby(6).state = 1;
    flat.moby(6).position = test::vec(120, 118, 8);  // the centre of 118, 122 and 120
    flat.ride_path({-1, 10});
    flat.event(1);
    EXPECT_NEAR(std::hypot(flat.f(2, 0), flat.f(2, 4)), 0.5f, 1e-6f);
    EXPECT_NEAR(std::hypot(flat.f(3, 0), flat.f(3, 4)), 0.5f, 1e-6f);
    EXPECT_EQ(flat.f(6, 0), 0.0f);
    EXPECT_EQ(flat.f(6, 4), 0.0f);
    EXPECT_FALSE(std::isnan(flat.f(2, 0)));
}

TEST(ShuttleEvents, AMemberWithAShortBlockIsGrownWhenThrown) {
    ShuttleRoom r;
    r.moby(7).pvars.assign(8, 0xab);
    shuttle_fling_member(r.ctx, 7, shv(1, 2, 3, 6), shv(4, 5, 6, 0));
    EXPECT_EQ(r.moby(7).pvars.size(), 32u);
    EXPECT_EQ(r.moby(7).state, 2);
    EXPECT_EQ(r.f(7, 0x08), 3.0f);
    EXPECT_EQ(r.f(7, 0x18), 6.0f);
    r.moby(8).pvars.assign(64, 0xab);
    shuttle_fling_member(r.ctx, 8, shv(1, 2, 3, 6), shv(4, 5, 6, 0));
    EXPECT_EQ(r.moby(8).pvars.size(), 64u) << "a longer block keeps its length";
    EXPECT_EQ(r.moby(8).pvars[0x20], 0xab);
}

// A ride over a path of ten points with codes, the index moving one point
// every 24 ticks; run twice and pinned.
struct ShuttleRide {
    ShuttleRoom r;
    ShuttleRide() { r.ride_path({0, -1, 3, 3, 8, 10, -1, 7, 5, 2}); }
    void tick(uint64_t k) {
        r.ctx.frame = k + 1;
        r.event(k / 24);
    }
};

void shuttle_ride_digest(Digest& d, const std::unique_ptr<ShuttleRide>& run) {
    ShuttleRoom& r = run->r;
    d.add(r.ctx.seed, r.run.particles.type11.size(), r.run.particles.type02.size(), r.game().sound_requests.size());
    for (const Ps2Vec& p : r.game().path_table[kShuttleRidePath]) d.add(p.w);
    for (uint64_t m = 2; m < 6; ++m) d.add(r.ctx.table[m].state, r.ctx.table[m].pvars, r.ctx.table[m].scene_state);
}

const test::GoldenDigests kShuttleRideGoldens[] = {
    {"ShuttleRide", 240, 0x8ac412caa2649689,
     {0xb51287cc273add45, 0x780fb2e35e3941da, 0x138846cf701fc85c, 0x68dc7bd205859854, 0x4105f339d1b0b592}},
};

TEST(ShuttleEvents, ARideOverItsEventsIsPinned) {
    const auto build = [] { return std::make_unique<ShuttleRide>(); };
    const auto tick = [](std::unique_ptr<ShuttleRide>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, shuttle_ride_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shuttle_ride_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kShuttleRideGoldens, "ShuttleRide", digests));
    ShuttleRide ride;
    for (uint64_t k = 0; k < 240; ++k) ride.tick(k);
    EXPECT_EQ(ride.r.codes(), std::vector<float>(10, -1.0f)) << "every point fired";
    // Blasts at points 0, 2, 3, 7, 8 and 9, the group at 5; the 8 at 4 is
    // only marked.
    EXPECT_EQ(ride.r.sounds(), (std::vector<uint32_t>{0, 0, 0, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace qz::game
