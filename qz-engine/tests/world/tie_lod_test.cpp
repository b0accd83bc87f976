// Tie levels of detail: the record of one instance under the occlusion
// gate, the culling tests, the switch distances with their morph, the fog
// value and the sway; the state's buffer and the world lights' tail; a
// random set of instances against a plainly written model.
#include "qz-engine/src/world/tie_lod.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <cstring>
#include <random>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/world/tie.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using test_support::ScopedEnv;

// A camera at the render origin looking down -z: console +y is render -z,
// so an instance at console (0, D, 0) lies at depth D.
TieLodFrame frame_at_origin() {
    // The camera position and the mask, cap, sway and LOD switches keep their defaults; a test
    // that needs another value edits the returned frame.
    TieLodFrame f;
    f.camera.right = {1, 0, 0};
    f.camera.up = {0, 1, 0};
    f.camera.back = {0, 0, 1};
    f.fog = {100.0f * 1024, 420.0f * 1024, 200.0f, 40.0f, {}};
    return f;
}

// With the frame above, the depth alone picks the level. The switch distances 10, 20 and 40 lie
// far inside the draw distance of 720, so a test can reach every level without being culled by
// distance.
TieInstanceInfo info_at(float depth, float radius = 1.0f) {
    TieInstanceInfo i;
    i.sphere = {0.0f, depth, 0.0f, radius};
    i.draw_distance = 720.0f;
    i.lod_distances = {10.0f, 20.0f, 40.0f};
    return i;
}

// Floats are compared by their bits, since a plain comparison would take 0 and -0 as equal.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const game::test::GoldenDigests kTieLodGoldens[] = {
    {"TieLod.MovingCamera", 120, 0xb509e592f03940e0,
     {0x3a1ff5070d6f45fa, 0xdb74bef65c04b9ed, 0xaaf5f7ba7462ab3d}},
};

// A switch distance still belongs to the nearer level, and t runs from 0 to 1 across the band
// before the next switch. At depth 15, t = (15 - 10) / (20 - 10) = 0.5, w = 0.5 · 256 = 128 and
// the weight is 256 - 128 = 128. At depth 25, t = 5 / 20 = 0.25, w = 64 and the weight is 192. LOD
// 1 morphs over its whole band and needs a single count, while LOD 0 is counted apart with and
// without the morph.
TEST(TieLod, DistancesAndMorph) {
    struct Case {
        const char* what;
        float depth;
        uint32_t lod;
        float t, weight;
        TieLodCount count;
    };
    const Case cases[] = {
        {"near", 5.0f, 0, 0.0f, 256.0f, kTieLod0},
        {"exactly at d0", 10.0f, 0, 0.0f, 256.0f, kTieLod0},
        {"half way to d1", 15.0f, 0, 0.5f, 128.0f, kTieLod0Morph},
        {"exactly at d1", 20.0f, 0, 1.0f, 0.0f, kTieLod0Morph},
        {"a quarter way to d2", 25.0f, 1, 0.25f, 192.0f, kTieLod1},
        {"exactly at d2", 40.0f, 1, 1.0f, 0.0f, kTieLod1},
        {"just beyond d2", std::nextafter(40.0f, 100.0f), 2, 0.0f, 256.0f, kTieLod2},
    };
    const TieLodFrame f = frame_at_origin();
    for (const Case& c : cases) {
        // No case expects kTieCulled, so a call that leaves the count untouched fails.
        TieLodCount count = kTieCulled;
        const TieLodRecord r = tie_lod_record(info_at(c.depth), 0, 0, f, count);
        // The low byte holds the level; the mask drops the fog value in the bits above it.
        EXPECT_EQ(r.word & 0xff, c.lod) << c.what;
        EXPECT_EQ(bits(r.t), bits(c.t)) << c.what << ": t " << r.t;
        EXPECT_EQ(bits(r.w), bits(c.t * 256.0f)) << c.what;
        EXPECT_EQ(bits(r.weight), bits(c.weight)) << c.what << ": weight " << r.weight;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

// Level 3 stands for an instance that is not drawn, whatever the reason; only the count tells an
// occluded one from a culled one.
TEST(TieLod, CullingAndSwitches) {
    struct Case {
        const char* what;
        TieInstanceInfo info;
        std::function<void(TieLodFrame&)> edit;
        TieLodCount count;
        uint32_t lod;
    };
    auto none = [](TieLodFrame&) {};
    TieInstanceInfo wide = info_at(50.0f);
    // The numbers are 40 - 1.18 = 38.8 against 31.5, so even the sphere's near edge lies outside.
    wide.sphere[0] = 40.0f;  // |x| - r·1.18 > 0.63 · 50
    TieInstanceInfo high = info_at(50.0f);
    // Console z is render y. 30 less about 1.11 for the radius is still above 24.4.
    high.sphere[2] = 30.0f;  // render y 30 over 0.48825 · 50
    TieInstanceInfo classless = info_at(5.0f);
    // A draw distance of zero marks an instance without a class. At depth 5 it would otherwise be
    // drawn at LOD 0.
    classless.draw_distance = 0.0f;
    // All bits of a mask are alike, so the result does not hang on which bit the occlusion word
    // 0x0101 selects.
    formats::OcclusionMask clear{}, open{};
    open.fill(0xff);
    // The first two cases lie on either side of the near test: -0.5 + 0.25 is below 1/32, 0.5 +
    // 0.25 is above it. The detail factor multiplies the switch distances, so a factor of 1000
    // moves the first one from 10 to 10,000 and depth 700 stays at LOD 0.
    const Case cases[] = {
        {"behind the camera, very close", info_at(-0.5f, 0.25f), none, kTieCulled, 3},
        {"just in front", info_at(0.5f, 0.25f), none, kTieLod0, 0},
        {"beyond the draw distance", info_at(721.0f, 0.5f), none, kTieCulled, 3},
        {"within 720 without the cap", info_at(200.0f), none, kTieLod2, 2},
        {"beyond 144 with the cap", info_at(200.0f), [](TieLodFrame& f) { f.cap = true; }, kTieCulled, 3},
        {"within 144 with the cap", info_at(140.0f), [](TieLodFrame& f) { f.cap = true; }, kTieLod2, 2},
        {"left of the frustum", wide, none, kTieCulled, 3},
        {"above the frustum", high, none, kTieCulled, 3},
        {"without a class", classless, none, kTieCulled, 3},
        {"LOD off", info_at(300.0f), [](TieLodFrame& f) { f.lod_off = true; }, kTieLod0, 0},
        {"detail factor 1000", info_at(700.0f), [](TieLodFrame& f) { f.detail_factor = 1000.0f; }, kTieLod0, 0},
        {"mask bit clear", info_at(5.0f), [&](TieLodFrame& f) { f.mask = &clear; }, kTieOccluded, 3},
        {"mask bit set", info_at(5.0f), [&](TieLodFrame& f) { f.mask = &open; }, kTieLod0, 0},
    };
    for (const Case& c : cases) {
        TieLodFrame f = frame_at_origin();
        c.edit(f);
        TieLodCount count = kTieLod2;
        const TieLodRecord r = tie_lod_record(c.info, 0x0101, 0, f, count);
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(r.word & 0xff, c.lod) << c.what;
        if (c.lod == 3) {
            EXPECT_EQ(r.word, 3u) << c.what << ": no fog when not drawn";
            EXPECT_EQ(r.weight, 0.0f) << c.what;
        }
    }
    // Bit 15 hides the instance under any mask.
    TieLodFrame f = frame_at_origin();
    f.mask = &open;
    TieLodCount count = kTieLod0;
    // This is the word 0x0101 with bit 15 added; the table above draws the same instance under the
    // same open mask without that bit.
    EXPECT_EQ(tie_lod_record(info_at(5.0f), 0x8101, 0, f, count).word, 3u);
    EXPECT_EQ(count, kTieOccluded);
}

TEST(TieLod, FogValue) {
    // Near 100 and far 420 world units (raw: × 1024), limits 200 and 40:
    // k = -160 / 320, the value 250 - e / 2.
    constexpr float kNear = 100.0f * 1024, kFar = 420.0f * 1024;
    struct Case {
        // The fog distances are raw while e is in world units, so tie_fog_value has to bring them
        // to one scale.
        formats::LevelFog fog;
        float e;
        uint32_t want;
    };
    // The value is held between the two limits before it is held to 0 .. 255. With limits 300 and
    // 280, depth 0 gives 306.25, then 300, then 255.
    const Case cases[] = {
        {{kNear, kFar, 200, 40, {}}, 0.0f, 200},    // clamped to the first limit
        {{kNear, kFar, 200, 40, {}}, 100.0f, 200},  // at the near distance
        {{kNear, kFar, 200, 40, {}}, 250.0f, 125},
        {{kNear, kFar, 200, 40, {}}, 251.0f, 124},  // 124.5 truncated
        {{kNear, kFar, 200, 40, {}}, 1000.0f, 40},  // clamped to the second limit
        {{kNear, kFar, 300, 280, {}}, 0.0f, 255},   // then to 0 .. 255
        {{kNear, kFar, -20, -40, {}}, 500.0f, 0},
        // Near and far equal: the division by zero gives the largest float.
        {{kNear, kNear, 200, 40, {}}, 0.0f, 200},
        {{kNear, kNear, 200, 40, {}}, 50.0f, 40},
        // A span whose exponent falls to 10 or less divides to zero as well.
        {{0.0f, 1e-36f, 200, 40, {}}, 50.0f, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tie_fog_value(c.fog, c.e), c.want) << c.fog.near << ".." << c.fog.far << " at " << c.e;
    // The value goes into bits 8-15 of a drawn record.
    TieLodCount count;
    const TieLodRecord r = tie_lod_record(info_at(250.0f), 0, 0, frame_at_origin(), count);
    // Depth 250 lies beyond the last switch distance of 40, hence level 2 under the fog value 125.
    EXPECT_EQ(r.word, (125u << 8) | 2u);
}

// Sway is worked out for culled instances too, so a record can carry level 3 and a sway that is
// not zero.
TEST(TieLod, SwayOfDrawnAndCulledInstances) {
    TieInstanceInfo i = info_at(5.0f);
    i.sway = true;
    i.sway_mode = 2;
    i.base = {3.0f, 4.0f, 5.0f};
    TieLodFrame f = frame_at_origin();
    f.camera.position = {1.0f, 2.0f, -3.0f};
    f.tick = 1000;
    // The offset is the base less the camera in console axes. The render position (1, 2, -3) is
    // console (1, 3, 2), and (3, 4, 5) - (1, 3, 2) = (2, 1, 3). The second argument comes from the
    // instance index 17, times 64.
    const auto want = formats::tie_sway(2, 17 * 64, 1000, {2.0f, 1.0f, 3.0f});
    ASSERT_TRUE(want.has_value());
    // At 720 the instance is drawn: it lies at depth 2 and its sphere reaches into the view. At 0
    // it is culled, and the sway must come out the same to the bit.
    for (float draw : {720.0f, 0.0f}) {
        i.draw_distance = draw;
        TieLodCount count;
        const TieLodRecord r = tie_lod_record(i, 0, 17, f, count);
        EXPECT_EQ(bits(r.sway[0]), bits(want->first)) << draw;
        EXPECT_EQ(bits(r.sway[1]), bits(want->second)) << draw;
    }
    // The frame's switch overrides the instance's own sway flag.
    f.sway = false;
    TieLodCount count;
    EXPECT_EQ(tie_lod_record(i, 0, 17, f, count).sway, (std::array<float, 2>{0, 0}));
    // Occluded instances do not sway.
    formats::OcclusionMask clear{};
    // Sway goes back on, so that the zeros below can only come from the mask.
    f.sway = true;
    f.mask = &clear;
    EXPECT_EQ(tie_lod_record(i, 0, 17, f, count).sway, (std::array<float, 2>{0, 0}));
}

TEST(TieLod, StateBufferAndLightWords) {
    // The switches are read while the state is built, so they must be set first. The blanks around
    // the 0 do not keep it from turning LOD off.
    ScopedEnv env({{"QZ_TIE_LOD", " 0 "}, {"QZ_TIE_CPU_CULL", "1"}, {"QZ_SWAY", "0"}});
    platform::StorageBuffers buffers;
    TieLodState s = tie_lod_state_new({info_at(5), info_at(6)}, {0x0101, 0x0102}, {}, buffers);
    EXPECT_TRUE(s.lod_off);
    EXPECT_TRUE(s.cpu_cull);
    EXPECT_FALSE(s.sway);
    const auto* b = buffers.get(s.buffer);
    ASSERT_NE(b, nullptr);
    // The buffer holds a 32-byte record per instance, then a 16-byte slot per instance for its
    // light word, then a 256-byte light block: 64 + 32 + 256 = 352 bytes for two instances.
    ASSERT_EQ(b->bytes.size(), 2 * 32 + 2 * 16 + 256u);
    // Every record starts as not drawn, and every light word as 0xffff until the world lights are
    // written.
    EXPECT_EQ(b->bytes[0], 3);
    EXPECT_EQ(b->bytes[32], 3);
    EXPECT_EQ(formats::load_le32(&b->bytes[64]), 0xffffu);
    EXPECT_EQ(formats::load_le32(&b->bytes[80]), 0xffffu);
    // No real number of instances equals this value, so the first counts always differ from it.
    EXPECT_EQ(s.last_counts[0], UINT64_MAX);

    // Three words for two instances; a block longer than 256 bytes.
    const uint16_t words[] = {0x0012, 0x3456, 0x7777};
    std::vector<uint8_t> block(300, 0x5a);
    // Surplus input is dropped: the third word's slot would start at byte 96, where the light
    // block begins, and only 256 of the 300 block bytes fit. The buffer must keep its size.
    s.write_world_light_words(words, block, buffers);
    b = buffers.get(s.buffer);
    EXPECT_EQ(formats::load_le32(&b->bytes[64]), 0x0012u);
    EXPECT_EQ(formats::load_le32(&b->bytes[80]), 0x3456u);
    EXPECT_EQ(b->bytes[96], 0x5a);
    EXPECT_EQ(b->bytes.back(), 0x5a);
    EXPECT_EQ(b->bytes.size(), 2 * 32 + 2 * 16 + 256u);

    s.set_instance_entities(5, {platform::Entity{}});  // past the end: ignored
    // The list has one entry per instance from the start, and a write past it must not make it
    // grow.
    EXPECT_EQ(s.instance_entities.size(), 2u);
}

TEST(TieLodDeath, OneOcclusionWordPerInstance) {
    platform::StorageBuffers buffers;
    EXPECT_DEATH(tie_lod_state_new({info_at(5), info_at(6)}, {1}, {}, buffers), "one occlusion word per tie instance");
}

// The model: the same decisions written out from the rules, one by one.
TieLodRecord model(const TieInstanceInfo& in, const TieLodFrame& f) {
    TieLodRecord r;
    const float dx = in.sphere[0] - f.camera.position[0];
    // Console (x, y, z) is render (x, z, -y); the camera position is already in render axes.
    const float dy = in.sphere[2] - f.camera.position[1];
    const float dz = -in.sphere[1] - f.camera.position[2];
    const auto& Z = f.camera.back;
    const auto& X = f.camera.right;
    const auto& Y = f.camera.up;
    const float depth = -(Z[0] * dx + Z[1] * dy + Z[2] * dz);
    const float rad = in.sphere[3];
    float dist = in.draw_distance;
    if (dist == 0.0f) return r;
    if (depth + rad <= 1.0f / 32.0f) return r;
    // The radius stands on both sides, so apart from rounding this compares the depth of the
    // centre with the draw distance.
    if (depth - rad > dist - rad) return r;
    // The square root is the secant of the half angle. It turns the radius, measured square to the
    // frustum's side plane, into a distance along the camera's x axis, so a sphere that just
    // touches the plane is kept.
    if (std::fabs(X[0] * dx + X[1] * dy + X[2] * dz) - rad * std::sqrt(f.camera.tan_x * f.camera.tan_x + 1.0f) >
        f.camera.tan_x * depth)
        return r;
    if (std::fabs(Y[0] * dx + Y[1] * dy + Y[2] * dz) - rad * std::sqrt(f.camera.tan_y * f.camera.tan_y + 1.0f) >
        f.camera.tan_y * depth)
        return r;
    // A sphere whose centre is behind the camera can still reach in front of it; its depth counts
    // as 0, which selects LOD 0.
    const Ps2Float e = Ps2Float::from_host(depth > 0.0f ? depth : 0.0f);
    Ps2Float d[3];
    for (int k = 0; k < 3; ++k) d[k] = Ps2Float::from_host(in.lod_distances[k] * f.detail_factor);
    int lod = 0;
    Ps2Float t{};
    bool morph = false;
    // Only a strictly negative difference moves to the next level, which keeps an instance exactly
    // at a switch distance in the nearer one.
    if ((d[0] - e).negative()) {
        if ((d[2] - e).negative()) {
            lod = 2;
        } else {
            const int from = (d[1] - e).negative() ? 1 : 0;
            lod = from;
            // The tests above give d[from] < e <= d[from + 1], so the divisor is positive and t
            // ends at 1.
            t = (e - d[from]) / (d[from + 1] - d[from]);
            morph = true;
        }
    }
    Ps2Float w{};
    // Adding 8 to the exponent field multiplies by 256: 0.5 has exponent 126, and 134 means 128. A
    // zero has to be left out, as the addition would turn it into a small number above zero.
    if (morph && t.exponent() != 0) w = Ps2Float{t.bits + (8u << 23)};
    r.word = tie_fog_value(f.fog, e.to_host()) << 8 | uint32_t(lod);
    r.t = t.to_host();
    r.w = w.to_host();
    r.weight = (Ps2Float::from_host(256.0f) - w).to_host();
    return r;
}

TEST(TieLod, RandomInstancesAgainstTheModel) {
    // The seed is fixed, and the case number in each message finds a failing instance again.
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> pos(-300.0f, 300.0f), far(0.0f, 400.0f), rad(0.0f, 8.0f), ang(-3.1f, 3.1f);
    size_t drawn = 0, morphing = 0;
    for (int k = 0; k < 4000; ++k) {
        TieLodFrame f = frame_at_origin();
        // A camera turned about render y by a random angle.
        const float a = ang(rng);
        f.camera.position = {pos(rng) / 10, pos(rng) / 10, pos(rng) / 10};
        // Right and back stay at right angles and of length one; an angle of 0 gives back the
        // camera of frame_at_origin.
        f.camera.right = {std::cos(a), 0, -std::sin(a)};
        f.camera.back = {std::sin(a), 0, std::cos(a)};
        f.detail_factor = (k % 4 == 0) ? 2.0f : 1.0f;
        TieInstanceInfo in;
        in.sphere = {pos(rng), pos(rng), pos(rng) / 4, rad(rng)};
        in.draw_distance = (k % 7 == 0) ? 0.0f : far(rng);
        const float d0 = far(rng) / 4;
        // The last distance is always at least about 1 beyond the first, but the middle one may
        // lie past the last. Draws of 400 and then 0 give d0 + 100 and d0 + 1, and depths beyond
        // the last must still take LOD 2.
        in.lod_distances = {d0, d0 + far(rng) / 4, d0 + far(rng) / 2 + 1.0f};
        TieLodCount count;
        const TieLodRecord got = tie_lod_record(in, 0, uint32_t(k), f, count);
        const TieLodRecord want = model(in, f);
        ASSERT_EQ(got.word, want.word) << "case " << k;
        ASSERT_EQ(bits(got.t), bits(want.t)) << "case " << k;
        ASSERT_EQ(bits(got.w), bits(want.w)) << "case " << k;
        ASSERT_EQ(bits(got.weight), bits(want.weight)) << "case " << k;
        drawn += (got.word & 0xff) != 3;
        morphing += got.t != 0.0f;
    }
    // The random set reaches both sides of every test.
    EXPECT_GT(drawn, 200u);
    EXPECT_GT(morphing, 50u);
}

// The LOD buffer of 300 instances, some swaying, over 120 frames of a
// camera that flies a circle while turning: one digest of the buffer's
// bytes per frame.
std::vector<uint64_t> tie_lod_buffer_digests() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f), rad(0.5f, 6.0f);
    std::vector<TieInstanceInfo> infos;
    for (int k = 0; k < 300; ++k) {
        TieInstanceInfo in;
        in.sphere = {pos(rng), pos(rng), pos(rng) / 8, rad(rng)};
        in.draw_distance = 150.0f + pos(rng) / 2;
        in.lod_distances = {15.0f, 40.0f, 90.0f};
        in.sway = k % 3 == 0;
        infos.push_back(in);
    }
    platform::App app;
    platform::World& w = app.world();
    w.insert_resource(platform::StorageBuffers{});
    TieLodState state = tie_lod_state_new(infos, std::vector<uint16_t>(infos.size(), 0xffff),
                                          {100.0f * 1024, 420.0f * 1024, 200.0f, 40.0f, {}},
                                          w.res_mut<platform::StorageBuffers>());
    // The handle is copied out first because the state moves into the world on the next line.
    const platform::Handle<platform::StorageBuffer> buffer = state.buffer;
    w.insert_resource(std::move(state));
    w.insert_resource(platform::FixedTime{});
    // The system runs inside app.update, so the loop has to set the camera and the clock before
    // that call.
    app.add_system(platform::schedule::PostUpdate, update_tie_lods());
    const platform::Entity cam = w.spawn();
    w.insert(cam, platform::Camera{});
    w.insert(cam, platform::Camera3d{});
    w.insert(cam, platform::Transform{});
    std::vector<uint64_t> digests;
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 120; ++frame) {
        // The last frame reaches 5.95 radians, just short of a full circle. The camera turns 1.3
        // times as fast, so it does not keep one side towards the centre.
        const float a = 0.05f * float(frame);
        platform::Transform t;
        t.translation = {60.0f * std::cos(a), 2.0f, 60.0f * std::sin(a)};
        t.rotation = platform::Quat::from_axis_angle({0, 1, 0}, 1.3f * a);
        *w.get_mut<platform::Transform>(cam) = t;
        platform::FixedTime& ft = w.res_mut<platform::FixedTime>();
        // Setting the clock by hand ties the time to the frame number, and both runs see the same
        // times.
        ft.steps_run = uint64_t(frame);
        ft.elapsed = ft.step * frame;
        app.update();
        // The hash is 64-bit FNV-1a, started afresh each frame, so a digest that differs points at
        // its own frame.
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t b : w.res<platform::StorageBuffers>().get(buffer)->bytes) h = (h ^ b) * 0x100000001b3ull;
        digests.push_back(h);
    }
    ::testing::internal::GetCapturedStdout();
    return digests;
}

TEST(TieLod, BufferDigestsOfAMovingCameraRepeat) {
    // Values set in the caller's environment would change the buffer and with it the digests.
    ScopedEnv env({{"QZ_TIE_LOD", std::nullopt}, {"QZ_TIE_CPU_CULL", std::nullopt}, {"QZ_SWAY", std::nullopt}});
    const std::vector<uint64_t> first = tie_lod_buffer_digests();
    // Comparing two runs first tells results that vary from run to run apart from a steady change
    // against the golden values.
    EXPECT_EQ(tie_lod_buffer_digests(), first) << "two runs of the same frames";
    EXPECT_TRUE(game::test::matches_golden(kTieLodGoldens, "TieLod.MovingCamera", first));
    size_t changed = 0;
    for (size_t k = 1; k < first.size(); ++k) changed += first[k] != first[k - 1];
    EXPECT_GT(changed, 100u) << "the moving camera and the sway change the buffer nearly every frame";
}

TEST(TieLod, Line) {
    // Six different numbers make any two swapped counts show in the text.
    EXPECT_EQ(tie_lods_line({1, 2, 3, 4, 5, 6}),
              "tie LODs: occluded 1, culled 2, LOD0 3 + 4 morphing, LOD1 5 (morphing), LOD2 6");
}

}  // namespace
}  // namespace qz::engine
