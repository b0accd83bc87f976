// The shrub state buffer: its initial bytes, the sway offsets written per
// slot (phase slot × 64, the tick, the offset to the camera), the 6000
// edge, kinds 1 to 3, the cache of tick and camera, the light words and
// point lights left alone; the system's tick and camera; the point-light
// block.
#include "qz-engine/src/world/shrub_sway.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "platform/src/camera.hpp"
#include "platform/src/time.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::engine {
namespace {

float f32_at(const std::vector<uint8_t>& b, size_t at) { return std::bit_cast<float>(formats::load_le32(&b[at])); }

// A float y for which 77² + y², in float arithmetic, is exactly target (NaN
// if there is none near).
float y_for_exactly(float target) {
    // The rounded square root may not square back to the target, so up to 64 neighbours on each
    // side are tried. Near 6000 floats lie about 0.0005 apart, while one step of y near 8.4 moves
    // the sum by only about 0.00002, so several values of y hit the target. A target below 5929
    // gives NaN.
    float up = std::sqrt(target - 5929.0f), down = up;
    for (int k = 0; k < 64; ++k) {
        if (5929.0f + up * up == target) return up;
        if (5929.0f + down * down == target) return down;
        up = std::nextafter(up, 1e9f);
        down = std::nextafter(down, 0.0f);
    }
    return std::nanf("");
}

// Fills only the processor's side of the state. `buffer` keeps its default, so a test that runs
// the system on a buffer has to set it.
ShrubSway sway_of(uint64_t slots, std::vector<ShrubSwayEntry> entries) {
    ShrubSway s;
    s.slots = slots;
    s.bytes = shrub_state_bytes(slots);
    s.entries = std::move(entries);
    return s;
}

TEST(ShrubSway, InitialStateBytes) {
    for (uint64_t slots : {1u, 3u}) {
        // The layout is 8 bytes of sway offsets per slot, then 8 bytes of light words per slot,
        // then the 256-byte point-light block. Both later parts move with the slot count, which is
        // why two counts are tried.
        const std::vector<uint8_t> b = shrub_state_bytes(slots);
        ASSERT_EQ(b.size(), slots * 16 + 256);
        for (uint64_t s = 0; s < slots; ++s) {
            EXPECT_EQ(formats::load_le32(&b[8 * s]), 0u);
            EXPECT_EQ(formats::load_le32(&b[8 * s + 4]), 0u);
            EXPECT_EQ(formats::load_le32(&b[slots * 8 + 8 * s]), 0x0000FFFFu);
            EXPECT_EQ(formats::load_le32(&b[slots * 8 + 8 * s + 4]), 0u);
        }
        for (size_t k = slots * 16; k < b.size(); ++k) EXPECT_EQ(b[k], 0) << k;
    }
}

TEST(ShrubSway, OffsetsPerSlotWithTheCameraAndTick) {
    const std::array<float, 3> camera{1.0f, 2.0f, 3.0f};
    // The camera is subtracted from each position, so slot 1 is at (10, 0, 0) and slot 3 at (0,
    // 10, 0). Their phases are 1 × 64 = 64 and 3 × 64 = 192.
    ShrubSway s = sway_of(4, {{1, 1, {11, 2, 3}}, {3, 2, {1, 12, 3}}});
    ASSERT_TRUE(shrub_sway_update(s, 500, camera));
    EXPECT_EQ(f32_at(s.bytes, 0), 0.0f);
    EXPECT_EQ(f32_at(s.bytes, 16), 0.0f) << "slot 2 does not sway";
    const auto one = formats::shrub_sway(1, 64, 500, {10, 0, 0});
    const auto three = formats::shrub_sway(2, 192, 500, {0, 10, 0});
    ASSERT_TRUE(one && three);
    EXPECT_EQ(f32_at(s.bytes, 8), one->first);
    EXPECT_EQ(f32_at(s.bytes, 12), one->second);
    EXPECT_EQ(f32_at(s.bytes, 24), three->first);
    EXPECT_EQ(f32_at(s.bytes, 28), three->second);
    // Guards against a match of zeros: were both sides zero, the comparisons above would prove
    // nothing.
    EXPECT_NE(one->first, 0.0f);
    EXPECT_EQ(s.cache_valid, 1u);
    EXPECT_EQ(s.cache_tick, 500u);
    EXPECT_EQ(s.cache_camera, camera);
}

TEST(ShrubSway, KindOneDiffersKindsTwoAndThreeAgree) {
    // Indexed by kind, so element 0 stays unused.
    std::array<std::pair<float, float>, 4> got{};
    for (uint16_t kind = 1; kind <= 3; ++kind) {
        ShrubSway s = sway_of(1, {{0, kind, {3, 4, 5}}});
        shrub_sway_update(s, 77, {0, 0, 0});
        got[kind] = {f32_at(s.bytes, 0), f32_at(s.bytes, 4)};
    }
    EXPECT_EQ(got[2], got[3]);
    EXPECT_NE(got[1], got[2]);
}

TEST(ShrubSway, TheSixThousandEdge) {
    // At 6000 the fade is zero but the instance still counts as swaying;
    // just below it sways visibly, just above it has no offset.
    struct Case {
        float d2;
        bool has_offset;
    };
    for (const Case c : {Case{5999.5f, true}, Case{6000.0f, true}, Case{6000.5f, false}}) {
        const float y = y_for_exactly(c.d2);
        ASSERT_FALSE(std::isnan(y)) << c.d2;
        ShrubSway s = sway_of(1, {{0, 2, {77.0f, y, 0}}});
        // Dirties the offset first, so that the zero expected beyond the edge has to be written
        // and cannot simply be left over.
        s.bytes[0] = 0xee;
        shrub_sway_update(s, 3, {0, 0, 0});
        const auto want = formats::shrub_sway(2, 0, 3, {77.0f, y, 0});
        EXPECT_EQ(want.has_value(), c.has_offset) << c.d2;
        const uint32_t bits = formats::load_le32(&s.bytes[0]);
        // Compares bits, not floats, so a negative zero would not pass for the cleared value.
        EXPECT_EQ(bits, want ? std::bit_cast<uint32_t>(want->first) : 0u) << c.d2;
        if (c.d2 < 6000.0f) {
            EXPECT_NE(f32_at(s.bytes, 0), 0.0f);
        }
    }
}

TEST(ShrubSway, TheCacheAndTheLightWords) {
    ShrubSway s = sway_of(2, {{0, 2, {3, 4, 5}}});
    // With two slots the offsets fill bytes 0 to 15, the light words 16 to 31, and the point
    // lights start at 32.
    formats::store_le32(&s.bytes[16], 0x0000F210u);  // slot 0's light word
    s.bytes[32 + 7] = 0x5a;                           // the point-light block
    EXPECT_TRUE(shrub_sway_update(s, 10, {0, 0, 0}));
    const float first = f32_at(s.bytes, 0);
    // The same tick and camera: nothing touched.
    s.bytes[0] ^= 1;
    EXPECT_FALSE(shrub_sway_update(s, 10, {0, 0, 0}));
    s.bytes[0] ^= 1;
    // A new tick, or a moved camera, computes again.
    EXPECT_TRUE(shrub_sway_update(s, 11, {0, 0, 0}));
    EXPECT_NE(f32_at(s.bytes, 0), first);
    EXPECT_TRUE(shrub_sway_update(s, 11, {0, 0, 0.5f}));
    // A NaN camera never equals the cache.
    const float nan = std::nanf("");
    EXPECT_TRUE(shrub_sway_update(s, 11, {nan, 0, 0}));
    // NaN is unequal even to itself, so the second call with the same arguments computes again.
    EXPECT_TRUE(shrub_sway_update(s, 11, {nan, 0, 0}));
    // After all these updates the light words and the point-light byte are unchanged, since an
    // update writes only sway offsets.
    EXPECT_EQ(formats::load_le32(&s.bytes[16]), 0x0000F210u);
    EXPECT_EQ(s.bytes[32 + 7], 0x5a);
    EXPECT_EQ(formats::load_le32(&s.bytes[24]), 0x0000FFFFu);
}

TEST(ShrubSway, TheSystemTakesTheFixedStepsAndTheFirstCamera) {
    platform::World w;
    w.insert_resource(platform::StorageBuffers{});
    ShrubSway s = sway_of(1, {{0, 3, {20, 30, 5}}});
    // The buffer gets its own copy of the initial bytes, so the system has to write the new ones
    // there as well as in the resource. This must come before `s` is moved into the world.
    s.buffer = w.res_mut<platform::StorageBuffers>().add(platform::StorageBuffer{s.bytes, "state"});
    w.insert_resource(std::move(s));
    platform::FixedTime ft;
    ft.step = platform::Duration{1000};
    // 7999 / 1000 gives 7 whole steps; the remainder is dropped, so the tick is 7 and not 8.
    ft.elapsed = platform::Duration{7999};
    w.insert_resource(ft);
    // Without a camera nothing happens.
    shrub_sway_system(w);
    EXPECT_EQ(w.res<ShrubSway>().cache_valid, 0u);
    const platform::Entity cam = w.spawn();
    w.insert(cam, platform::Camera{});
    w.insert(cam, platform::Camera3d{});
    platform::Transform t;
    // Turning render axes back takes (x, y, z) to (x, -z, y). The entry at (20, 30, 5) is then (2,
    // 3, 1) from the camera.
    t.translation = {18, 4, -27};  // console (18, 27, 4)
    w.insert(cam, t);
    shrub_sway_system(w);
    const ShrubSway& after = w.res<ShrubSway>();
    EXPECT_EQ(after.cache_tick, 7u);
    EXPECT_EQ(after.cache_camera, (std::array<float, 3>{18, 27, 4}));
    const auto want = formats::shrub_sway(3, 0, 7, {2, 3, 1});
    ASSERT_TRUE(want);
    const auto* buffer = w.res<platform::StorageBuffers>().get(after.buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(f32_at(buffer->bytes, 0), want->first) << "the buffer holds the new bytes";
    EXPECT_EQ(f32_at(buffer->bytes, 4), want->second);
}

TEST(ShrubSway, SwitchedOffOrWithoutEntriesNothingIsComputed) {
    for (bool enabled : {false, true}) {
        platform::World w;
        // Each pass leaves one reason to do nothing: an entry with the sway off, or the sway on
        // with no entries. The camera is present both times, so its absence cannot be the cause.
        ShrubSway s = sway_of(1, enabled ? std::vector<ShrubSwayEntry>{} : std::vector<ShrubSwayEntry>{{0, 2, {1, 1, 1}}});
        s.enabled = enabled;
        w.insert_resource(std::move(s));
        const platform::Entity cam = w.spawn();
        w.insert(cam, platform::Camera{});
        w.insert(cam, platform::Camera3d{});
        w.insert(cam, platform::Transform{});
        shrub_sway_system(w);
        EXPECT_EQ(w.res<ShrubSway>().cache_valid, 0u) << enabled;
    }
}

TEST(ShrubSway, PointLightBlock) {
    std::array<PointLightRecord, 8> lights{};
    // Only the low byte of the first field switches a light on: 0x101 and 0x1 are on, 0x100 is
    // off.
    lights[0] = {0x101, {0.5f, 0.25f, 0.125f, 2.0f}, {1, 2, 3}, 9};
    lights[1] = {0x100, {1, 1, 1, 1}, {4, 5, 6}, 7};  // first byte 0: off
    lights[7] = {0x1, {0, 0, 0, 1}, {-1, -2, -3}, 4};
    const auto b = pack_point_lights(std::span<const PointLightRecord, 8>(lights));
    const std::vector<uint8_t> v(b.begin(), b.end());
    // Each light takes 32 bytes: the position in render axes, (1, 2, 3) becoming (1, 3, -2), then
    // the last field, then the four colour values.
    const float want0[8] = {1, 3, -2, 9, 0.5f, 0.25f, 0.125f, 2.0f};
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(f32_at(v, 4 * k), want0[k]) << k;
    for (size_t k = 32; k < 64; ++k) EXPECT_EQ(v[k], 0) << k;
    // Light 7 stays at 7 × 32 = 224; lights that are off leave zeros and do not move later ones
    // down.
    EXPECT_EQ(f32_at(v, 7 * 32 + 4), -3.0f);
    EXPECT_EQ(f32_at(v, 7 * 32 + 8), 2.0f);
}

}  // namespace
}  // namespace qz::engine
