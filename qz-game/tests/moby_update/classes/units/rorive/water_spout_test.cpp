// The water spouts of level 5: the done group that starts stopped, the one
// signal that starts the whole group, the droplets against a plain model of
// their draws (the largest of three speeds), the splash rings that wait for
// the falling time, the rising water that stops a spout, the shared voice
// that moves only to a strictly nearer spout, and a headless run of three
// spouts of one group over a water body and one without, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/water_spout.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace wsp = water_spout_pvar;

constexpr uint64_t kSpoutSwitch = 5;

// Spouts 1..3 in group 1 over water body 0 (surface 0, the spouts 5 above
// it: a falling time of exactly 60 ticks), spout 4 in group 2 over no body;
// spout 1 and 4 linked to the switch in slot 5, 2 and 3 to nothing. All
// share the voice entry at byte 8 of a 16-byte marker buffer (-1: none).
struct SpoutRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    test::RecordingLevelGroups groups;  // no group done on the level
    uint64_t frame = 1;
    SpoutRig() {
        level.game.current_level = 5;
        level.game.marker_buffer.assign(16, 0);
        set_entry(-1);
        level.game.groups.groups.assign(4, std::nullopt);
        level.game.groups.groups[1] = std::vector<uint16_t>{1, 2, 3};
        level.game.groups.groups[2] = std::vector<uint16_t>{4};
        WaterBodies bodies;
        bodies.bodies.resize(1);
        bodies.bodies[0].words[water_word::kBaseHeight] = std::bit_cast<uint32_t>(0.0f);
        level.game.water_state.water_bodies = bodies;
        add(1, 1, 0, kSpoutSwitch, {10.0f, 0.0f, 5.0f});
        add(2, 1, 0, -1, {20.0f, 0.0f, 5.0f});
        add(3, 1, 0, -1, {30.0f, 0.0f, 5.0f});
        add(4, 2, -1, kSpoutSwitch, {40.0f, 0.0f, 5.0f});
        MobyRecord& sw = level.table.records[kSpoutSwitch];
        sw.class_id = 856;
        sw.state = 1;
        sw.scene_state = 0;
        level.rig->sound.owner_moves = true;
    }
    void add(uint64_t s, uint8_t group, int32_t body, int64_t link, std::array<float, 3> at) {
        MobyRecord& m = level.table.records[s];
        m.class_id = kWaterSpoutClass;
        m.state = 0;
        m.group = group;
        m.respawn_group = static_cast<uint8_t>(10 + s);
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        m.matrix = {};
        // Row 0 (the stream) along +x, row 1 (the side) along +y.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.pvars.assign(wsp::kBlock, 0);
        pvar_write_u32(level.table, s, wsp::kBody, static_cast<uint32_t>(body));
        pvar_write_u32(level.table, s, wsp::kLink, static_cast<uint32_t>(link));
        pvar_write_u32(level.table, s, wsp::kVoiceSlot, 8);
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    int32_t entry() const {
        const auto& b = level.game.marker_buffer;
        return static_cast<int32_t>(uint32_t{b[8]} | uint32_t{b[9]} << 8 | uint32_t{b[10]} << 16 |
                                    uint32_t{b[11]} << 24);
    }
    void set_entry(int32_t v) {
        for (int i = 0; i < 4; ++i) level.game.marker_buffer[8 + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
    }
    void camera(float x, float y = 0.0f, float z = 5.0f) { level.view_position = {f(x), f(y), f(z), f(0.0f)}; }
    ServicesContext context(uint64_t at_frame) {
        ServicesContext ctx = level.context(at_frame);
        ctx.level_groups = &groups;
        return ctx;
    }
    void tick(std::initializer_list<uint64_t> slots) {
        ServicesContext ctx = context(frame++);
        for (uint64_t s : slots) water_spout_update(ctx, s);
    }
    // Every spout pouring, the counters and events cleared.
    void pour() {
        for (uint64_t s = 1; s <= 4; ++s) m(s).state = 2;
        level.game.moby_events.clear();
    }
    uint64_t count(uint8_t type) const {
        const auto it = level.game.particle_types.counts.find(type);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    auto& sound() { return level.rig->sound; }
};

TEST(WaterSpout, RowRunsTheSpout) {
    EXPECT_EQ(test::only_row_routine("U191 855"), &water_spout_update);
}

TEST(WaterSpout, SetUpWaitsUnlessItsRespawnGroupIsDone) {
    struct Case {
        const char* name;
        std::function<void(SpoutRig&)> change;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"group not done: waiting", [](SpoutRig&) {}, 1},
        {"a queued kind-2 request names the group",
         [](SpoutRig& r) {
             ServicesContext ctx = r.context(99);
             level_request_2(ctx, 11);
         },
         3},
        {"the level's group table says done", [](SpoutRig& r) { r.groups.state = 255; }, 3},
        {"a request for another group", [](SpoutRig& r) {
             ServicesContext ctx = r.context(99);
             level_request_2(ctx, 12);
         },
         1},
        {"block of 19 bytes: nothing at all", [](SpoutRig& r) { r.m(1).pvars.assign(19, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpoutRig rig;
        c.change(rig);
        rig.tick({1});
        EXPECT_EQ(rig.m(1).state, c.state_after);
    }
    // A stopped spout never pours again.
    SpoutRig rig;
    rig.m(1).state = 3;
    rig.m(kSpoutSwitch).scene_state = 1;
    for (int i = 0; i < 5; ++i) rig.tick({1});
    EXPECT_EQ(rig.m(1).state, 3);
    EXPECT_EQ(rig.count(50), 0u);
}

TEST(WaterSpout, OneSignalStartsTheWholeGroup) {
    struct Case {
        const char* name;
        std::function<void(SpoutRig&)> change;
        std::array<uint8_t, 4> states;  // of spouts 1..4 after spout 1's tick
    };
    const Case cases[] = {
        {"no signal", [](SpoutRig&) {}, {1, 1, 1, 1}},
        {"signal: spouts 1..3, not 4", [](SpoutRig& r) { r.m(kSpoutSwitch).scene_state = 1; }, {2, 2, 2, 1}},
        {"linked row past the table",
         [](SpoutRig& r) {
             r.m(kSpoutSwitch).scene_state = 1;
             pvar_write_u32(r.level.table, 1, wsp::kLink, 100000);
         },
         {1, 1, 1, 1}},
        {"linked row just past the table",
         [](SpoutRig& r) {
             r.m(kSpoutSwitch).scene_state = 1;
             pvar_write_u32(r.level.table, 1, wsp::kLink, static_cast<uint32_t>(r.level.table.size()));
         },
         {1, 1, 1, 1}},
        {"negative link",
         [](SpoutRig& r) {
             r.m(kSpoutSwitch).scene_state = 1;
             pvar_write_u32(r.level.table, 1, wsp::kLink, 0xFFFFFFFFu);
         },
         {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpoutRig rig;
        rig.tick({1, 2, 3, 4});
        c.change(rig);
        rig.tick({1});
        for (uint64_t s = 1; s <= 4; ++s) EXPECT_EQ(rig.m(s).state, c.states[s - 1]) << s;
    }
}

// The droplets' draws as plainly written: per droplet the kind, the side,
// three speeds of which the largest counts, the fine kind's lift, the size,
// (the particle's own two draws), then the ring bit.
struct SpoutModelDrop {
    float x, y, z, vx, size;
    uint32_t colour;
};

TEST(WaterSpout, DropletsFollowAPlainModelOfTheirDraws) {
    SpoutRig rig;
    rig.pour();
    rig.camera(1000.0f);
    rig.level.particles = std::make_unique<ParticleSystem>();
    rig.m(1).matrix[4] = f(0.6f);
    rig.m(1).matrix[5] = f(0.8f);  // the side axis tilted, of length 1
    uint32_t seed = rig.level.seed;
    std::vector<SpoutModelDrop> model;
    for (int k = 0; k < 3; ++k) {
        const bool fine = ps2_rand_float(seed, f(0.0f), f(100.0f)).to_host() <= 30.0f;
        const float side = ps2_rand_float(seed, f(-0.2f), f(0.2f)).to_host();
        const float least = fine ? 1.5f : 2.5f;
        float best = -1.0f;
        for (int d = 0; d < 3; ++d) best = std::max(best, ps2_rand_float(seed, f(least), f(4.0f)).to_host());
        const float lift = fine ? ps2_rand_float(seed, f(-0.4f), f(0.4f)).to_host() + 0.049999997f : 0.099999994f;
        const float size = ps2_rand_float(seed, f(0.8f), f(1.2f)).to_host() * (fine ? 0.15f : 0.5f);
        ps2_rand_float(seed, f(0.0f), f(255.0f));  // the chip's rotation
        ps2_rand_float(seed, f(-3.0f), f(3.0f));   // and its turn
        rand_next(seed);                           // the ring bit: no ring before the falling time
        model.push_back({10.0f + 0.6f * side, 0.8f * side, 5.0f + lift, best / 60.0f, size, fine ? 0x60F0A0A0u : 0x20404030u});
    }
    rig.tick({1});
    EXPECT_EQ(rig.level.seed, seed);
    EXPECT_EQ(rig.count(50), 3u);
    EXPECT_EQ(rig.count(46), 0u);
    const ParticleSystem& ps = *rig.level.particles;
    ASSERT_EQ(ps.live_count, 3);
    size_t k = 0;
    for (const Particle& p : ps.particles) {
        if (k == 3) break;
        if (p.u32(4) != model[k].colour) continue;
        SCOPED_TRACE(k);
        const Ps2Vec at = p.vec4_at(16), v = p.vec4_at(32);
        EXPECT_FLOAT_EQ(at.x.to_host(), model[k].x);
        EXPECT_FLOAT_EQ(at.y.to_host(), model[k].y);
        EXPECT_FLOAT_EQ(at.z.to_host(), model[k].z);
        EXPECT_FLOAT_EQ(v.x.to_host(), model[k].vx);
        EXPECT_EQ(v.y.to_host(), 0.0f);
        EXPECT_EQ(p.f32(48).to_host(), 0.0f);  // the floor: the surface
        EXPECT_FLOAT_EQ(p.f32(12).to_host(), model[k].size * 210000.0f);
        ++k;
    }
    EXPECT_EQ(k, 3u);
    // A spout with zero rows: the droplets start on the spout and do not move.
    SpoutRig flat;
    flat.pour();
    flat.camera(1000.0f);
    flat.m(1).matrix = {};
    flat.tick({1});
    int seen = 0;
    for (const Particle& p : flat.level.particles->particles) {
        if (p.type() != 50) continue;
        const Ps2Vec at = p.vec4_at(16), v = p.vec4_at(32);
        EXPECT_EQ(at.x.to_host(), 10.0f);
        EXPECT_EQ(at.y.to_host(), 0.0f);
        EXPECT_EQ(v.x.to_host(), 0.0f);
        EXPECT_EQ(v.y.to_host(), 0.0f);
        EXPECT_EQ(v.z.to_host(), 0.0f);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

// Past the falling time, with the stream tilted: every droplet's draws and,
// on its ring bit, the ring's angle, radius, size and spin; the ring lands
// where a droplet of the top speed would, T x 4 / 60 along the stream.
TEST(WaterSpout, RingsFollowAPlainModelOfTheirDraws) {
    SpoutRig rig;
    rig.pour();
    rig.camera(1000.0f);
    MobyRecord& m = rig.m(1);
    m.matrix[0] = f(0.6f);
    m.matrix[1] = f(0.8f);  // row 0 in the x-y plane
    pvar_write_u32(rig.level.table, 1, wsp::kTicks, 1000);
    struct Ring {
        float x, y, size, spin;
    };
    std::vector<Ring> rings;
    const float fall = std::sqrt(5.0f * 2.0f / 0.0027777778f);
    for (int round = 0; round < 8; ++round) {
        rig.level.particles = std::make_unique<ParticleSystem>();
        uint32_t seed = rig.level.seed;
        rings.clear();
        for (int k = 0; k < 3; ++k) {
            const bool fine = ps2_rand_float(seed, f(0.0f), f(100.0f)).to_host() <= 30.0f;
            ps2_rand_float(seed, f(-0.2f), f(0.2f));
            for (int d = 0; d < 3; ++d) ps2_rand_float(seed, f(fine ? 1.5f : 2.5f), f(4.0f));
            if (fine) ps2_rand_float(seed, f(-0.4f), f(0.4f));
            ps2_rand_float(seed, f(0.8f), f(1.2f));
            ps2_rand_float(seed, f(0.0f), f(255.0f));
            ps2_rand_float(seed, f(-3.0f), f(3.0f));
            if (!rand_bit16(rand_next(seed))) continue;
            const float angle = ps2_rand_angle(seed).to_host();
            const float r = ps2_rand_float(seed, f(0.0f), f(1.25f)).to_host();
            const float size = ps2_rand_float(seed, f(1.0f), f(1.5f)).to_host();
            const float spin = rand_bit16(rand_next(seed)) ? 2.0f : -2.0f;
            rand_next(seed);                          // the puff's alpha
            ps2_rand_float(seed, f(0.0f), f(256.0f));  // and its angle
            rings.push_back({10.0f + 0.6f * fall * 0.06666667f + r * host::cos_f32(angle),
                             0.8f * fall * 0.06666667f + r * host::sin_f32(angle), size, spin});
        }
        rig.tick({1});
        ASSERT_EQ(rig.level.seed, seed);
        size_t k = 0;
        for (const Particle& p : rig.level.particles->particles) {
            if (p.type() != 46) continue;
            ASSERT_LT(k, rings.size());
            const Ps2Vec at = p.vec4_at(16);
            EXPECT_FLOAT_EQ(at.x.to_host(), rings[k].x);
            EXPECT_FLOAT_EQ(at.y.to_host(), rings[k].y);
            EXPECT_FLOAT_EQ(at.z.to_host(), 0.05f);
            EXPECT_FLOAT_EQ(p.f32(12).to_host(), rings[k].size * 210000.0f);
            EXPECT_EQ(p.f32(52).to_host(), rings[k].spin);
            EXPECT_EQ(p.u32(56), std::bit_cast<uint32_t>(0.0f));  // the surface
            ++k;
        }
        EXPECT_EQ(k, rings.size());
    }
    EXPECT_GT(rig.count(46), 4u);
}

TEST(WaterSpout, RingsWaitForTheFallingTimeAndNeedAWaterBody) {
    SpoutRig rig;
    rig.pour();
    rig.camera(1000.0f);
    // 60 ticks to fall 5 units: no ring until the counter passes 60.
    for (int t = 1; t <= 60; ++t) rig.tick({1});
    EXPECT_EQ(rig.count(46), 0u);
    EXPECT_EQ(rig.count(50), 180u);
    for (int t = 61; t <= 120; ++t) rig.tick({1});
    EXPECT_GT(rig.count(46), 20u);
    EXPECT_LT(rig.count(46), 160u);
    // Without a body: droplets every tick, never a ring, the floor at minus infinity.
    SpoutRig dry;
    dry.pour();
    dry.camera(1000.0f);
    for (int t = 1; t <= 200; ++t) dry.tick({4});
    EXPECT_EQ(dry.count(46), 0u);
    EXPECT_EQ(dry.count(50), 600u);
    EXPECT_EQ(dry.m(4).state, 2);
    EXPECT_EQ(dry.level.particles->particles[0].f32(48).to_host(), -std::numeric_limits<float>::infinity());
    // A body index past the list and a missing body list both count as none.
    for (const int32_t body : {1, 7}) {
        SpoutRig r;
        r.pour();
        r.camera(1000.0f);
        pvar_write_u32(r.level.table, 1, wsp::kBody, static_cast<uint32_t>(body));
        for (int t = 1; t <= 100; ++t) r.tick({1});
        EXPECT_EQ(r.count(46), 0u);
    }
    // Without a particle system the requests are still counted and no spawn fails.
    SpoutRig bare;
    bare.pour();
    bare.camera(1000.0f);
    bare.level.particles.reset();
    for (int t = 1; t <= 100; ++t) bare.tick({1});
    EXPECT_EQ(bare.count(50), 300u);
    EXPECT_GT(bare.count(46), 0u);
    EXPECT_EQ(bare.level.game.particle_types.failed, 0u);
}

TEST(WaterSpout, RisingWaterStopsTheSpoutAfterThatTicksDroplets) {
    struct Case {
        const char* name;
        uint32_t surface_bits;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"surface below the spout", std::bit_cast<uint32_t>(4.5f), 2},
        {"surface level with the spout", std::bit_cast<uint32_t>(5.0f), 2},
        {"surface above the spout", std::bit_cast<uint32_t>(5.5f), 3},
        {"an infinite surface reads as the largest float", 0x7F800000u, 3},
        {"a NaN surface of minus sign reads as the lowest float", 0xFFC00000u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpoutRig rig;
        rig.pour();
        rig.camera(1000.0f);
        rig.level.game.water_state.water_bodies->bodies[0].words[water_word::kBaseHeight] = c.surface_bits;
        rig.tick({1});
        EXPECT_EQ(rig.m(1).state, c.state_after);
        EXPECT_EQ(rig.count(50), 3u);
        rig.tick({1});
        EXPECT_EQ(rig.count(50), c.state_after == 3 ? 3u : 6u);
    }
}

TEST(WaterSpout, OneSharedVoiceMovesOnlyToAStrictlyNearerSpout) {
    struct Case {
        const char* name;
        float camera_x;
        std::function<void(SpoutRig&)> change;
        std::vector<uint64_t> order;
        int32_t owner;  // of the voice after the tick; -1: no voice
        size_t events;
        uint64_t voice = 0;
    };
    const Case cases[] = {
        {"the nearest takes it over", 0.0f, [](SpoutRig&) {}, {3, 2, 1}, 1, 1},
        {"a farther spout leaves it", 0.0f, [](SpoutRig&) {}, {1, 2, 3}, 1, 1},
        {"a tie keeps the owner", 15.0f, [](SpoutRig&) {}, {1, 2}, 1, 1},
        {"an owner that stopped loses it", 0.0f, [](SpoutRig& r) { r.m(1).state = 3; }, {1, 3}, 3, 0},
        {"camera 64 or more away from all: nothing", -54.0f, [](SpoutRig&) {}, {1, 2, 3}, -1, 0},
        {"just within 64", -53.9f, [](SpoutRig&) {}, {1}, 1, 1},
        {"an owner of another class: a new voice", 0.0f,
         [](SpoutRig& r) {
             r.sound().voices[0] = {true, kSpoutSwitch, 1};
             r.set_entry(0);
         },
         {2}, 2, 1, 1},
        {"the camera straight above, just within 64", 0.0f, [](SpoutRig& r) { r.camera(10.0f, 0.0f, 68.9f); },
         {1}, 1, 1},
        {"the camera straight above, 64 away: nothing", 0.0f, [](SpoutRig& r) { r.camera(10.0f, 0.0f, 69.0f); },
         {1}, -1, 0},
        {"the entry names voice 2, playing for a spout", 0.0f,
         [](SpoutRig& r) {
             r.sound().voices[2] = {true, 2, 13};
             r.set_entry(2);
         },
         {2}, 2, 0, 2},
        {"an entry outside the buffer: voice 0 is asked", 0.0f,
         [](SpoutRig& r) {
             r.sound().voices[0] = {true, 2, 1};
             for (uint64_t s = 1; s <= 3; ++s) pvar_write_u32(r.level.table, s, wsp::kVoiceSlot, 13);
         },
         {1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpoutRig rig;
        rig.pour();
        rig.camera(c.camera_x);
        if (std::string_view(c.name).find("stopped") != std::string_view::npos) {
            rig.sound().voices[0] = {true, 1, 13};
            rig.set_entry(0);
        }
        c.change(rig);
        for (uint64_t s : c.order) rig.tick({s});
        if (c.owner < 0) {
            EXPECT_FALSE(rig.sound().voices[c.voice].active);
            EXPECT_TRUE(rig.sound().owners_set.empty());
        } else {
            EXPECT_TRUE(rig.sound().voices[c.voice].active);
            EXPECT_EQ(rig.sound().voices[c.voice].owner, static_cast<uint32_t>(c.owner));
            if (c.events > 0) {
                EXPECT_EQ(rig.entry(), static_cast<int32_t>(c.voice));
            }
        }
        EXPECT_EQ(rig.level.game.moby_events.size(), c.events);
        for (const MobyEvent& e : rig.level.game.moby_events) {
            EXPECT_EQ(e.sound, 0);
            EXPECT_EQ(e.kind, 13);
        }
    }
    // The voice sits 2.5 along the stream from the spout.
    {
        SpoutRig rig;
        rig.pour();
        rig.camera(0.0f);
        rig.m(1).matrix[0] = f(1.0f);
        rig.m(1).matrix[1] = f(2.0f);
        rig.m(1).matrix[2] = f(2.0f);  // length 3
        rig.tick({1});
        ASSERT_EQ(rig.sound().owner_points.size(), 1u);
        const std::array<Ps2Float, 3> at = rig.sound().owner_points[0];
        EXPECT_FLOAT_EQ(at[0].to_host(), 10.0f + 2.5f / 3.0f);
        EXPECT_FLOAT_EQ(at[1].to_host(), 5.0f / 3.0f);
        EXPECT_FLOAT_EQ(at[2].to_host(), 5.0f + 5.0f / 3.0f);
    }
    // An entry at the buffer's first byte is used.
    {
        SpoutRig rig;
        rig.pour();
        rig.camera(0.0f);
        rig.level.game.marker_buffer.assign(16, 0xFF);
        rig.sound().voices[0] = {true, 7, 1};
        pvar_write_u32(rig.level.table, 1, wsp::kVoiceSlot, 0);
        rig.tick({1});
        EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
        EXPECT_EQ(rig.level.game.marker_buffer[0], 1);  // the voice now playing for spout 1
        EXPECT_EQ(rig.level.game.marker_buffer[3], 0);
        EXPECT_EQ(rig.sound().voices[1].owner, 1u);
    }
    // And one whose four bytes end the buffer.
    {
        SpoutRig rig;
        rig.pour();
        rig.camera(0.0f);
        rig.level.game.marker_buffer.resize(12);
        rig.tick({1});
        EXPECT_EQ(rig.entry(), 0);
    }
    // Several spouts pouring: only one voice plays, and the entry holds it.
    SpoutRig rig;
    rig.pour();
    rig.camera(25.0f);
    for (int t = 0; t < 10; ++t) rig.tick({1, 2, 3});
    int playing = 0;
    for (const auto& v : rig.sound().voices) playing += v.active ? 1 : 0;
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(rig.entry(), 0);
    EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
    EXPECT_EQ(rig.sound().voices[0].owner, 2u);  // 5 from the camera; 3 is as near, 1 farther
}

// ---- Headless run ---------------------------------------------------------------------------------

// The four spouts: the camera walks along them, the switch signals at tick
// 100, the voice ends at tick 300, the water rises over the spouts from tick
// 450 (spout 4, over no body, pours on).
struct SpoutRun {
    SpoutRig rig;
    void tick(uint64_t t) {
        rig.camera(-20.0f + 0.1f * static_cast<float>(t), 2.0f, 6.0f);
        if (t == 100) rig.m(kSpoutSwitch).scene_state = 1;
        if (t == 300) rig.sound().voices = {};
        if (t >= 450)
            rig.level.game.water_state.water_bodies->bodies[0].words[water_word::kBaseHeight] =
                std::bit_cast<uint32_t>(0.05f * static_cast<float>(t - 450));
        rig.tick({1, 2, 3, 4});
    }
};

void spout_digest(Digest& d, const std::unique_ptr<SpoutRun>& r) {
    for (uint64_t s = 1; s <= 4; ++s) d.add(r->rig.m(s).state, r->rig.m(s).pvars);
    d.add(r->rig.level.game.marker_buffer);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    for (const MobyEvent& e : r->rig.level.game.moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    for (const auto& [voice, owner] : r->rig.sound().owners_set) d.add(voice, owner);
    for (const auto& [type, n] : r->rig.level.game.particle_types.counts) d.add(type, n);
    d.add(r->rig.level.game.particle_types.failed);
    const ParticleSystem& ps = *r->rig.level.particles;
    d.add(static_cast<int64_t>(ps.live_count));
    for (const Particle& p : ps.particles) d.add(p.u32(4), p.u32(16), p.u32(20), p.u32(24), p.u32(32));
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kSpoutGoldens[] = {
    {"WaterSpouts", 600, 0x32a72191eebb0e75,
     {0x987f90fe73bcdb1f, 0x987f90fe73bcdb1f, 0x2edc3369100f6a61, 0x93487a3fb0510a22, 0xd57ea24b095ef8f7,
      0xac1e4006309d2211, 0x594330fe68abcd78, 0x523b1966cb52f0dd, 0x469bcec80c7d0708, 0xa0fa6e778d79f4cd,
      0xbefa452469dac1ce}},
};

TEST(WaterSpoutHeadless, SpoutsPourRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SpoutRun>(); };
    const auto tick = [](std::unique_ptr<SpoutRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, spout_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, spout_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSpoutGoldens, "WaterSpouts", digests));
    SpoutRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    for (uint64_t s = 1; s <= 3; ++s) EXPECT_EQ(run.rig.m(s).state, 3);
    EXPECT_EQ(run.rig.m(4).state, 2);
}

}  // namespace
}  // namespace qz::game
