// The extra metal records: the strength against a plain model (with the
// distances where it starts and ends, and a sphere far behind the camera),
// and the system on a small world: camera, shared slots, empty records, the
// alpha and glow kept.
#include "qz-engine/src/moby_render/extra_metal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/containers/bytes.hpp"

namespace qz::engine {
namespace {

// Straight from the rule, in wide arithmetic: the near side's distance in
// whole 1/1024 units (saturated to 32 bits), its shortfall from 24 units in
// 128ths, at most 128.
uint32_t plain_strength(float z, float r) {
    const double d = double(z - r);
    long double m = std::isnan(d) ? 0.0L : std::trunc((long double)d);
    m = std::clamp<long double>(m, -2147483648.0L, 2147483647.0L);
    const long double a = 24576.0L - m;
    if (a <= 0) return 0;
    return uint32_t(std::min<long double>(std::floor(a / 128.0L), 128.0L));
}

TEST(ExtraMetal, TheStrengthFollowsTheNearSidesDistance) {
    struct Case {
        float z, r;
        uint32_t want;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {24576, 0, 0},          // 24 units: nothing
        {24575, 0, 0},          // one unit nearer: 1 / 128 rounds down
        {24576 + 2048, 2048, 0},  // 24 units plus the radius
        {16384 + 1024, 1024, 64},
        {8192, 0, 128},         // 8 units
        {8193, 0, 127},
        {0, 0, 128},
        {-1e20f, 0, 128},       // far behind: the difference does not wrap
        {-2147483648.0f, 0, 128},
        {1e20f, 0, 0},
        {-inf, 0, 128},
        {std::nanf(""), 0, 128},  // NaN reads as 0: nearer than 8 units
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extra_metal_strength(c.z, c.r), c.want) << c.z << " " << c.r;
        EXPECT_EQ(plain_strength(c.z, c.r), c.want) << "model: " << c.z << " " << c.r;
    }
    std::mt19937 rng(108);
    for (int i = 0; i < 20000; ++i) {
        float z, r;
        if (i % 3 == 0) {
            z = std::bit_cast<float>(uint32_t(rng()));
            r = std::bit_cast<float>(uint32_t(rng()));
        } else {
            z = float(int32_t(rng() % 80000) - 20000);
            r = float(rng() % 8000);
        }
        ASSERT_EQ(extra_metal_strength(z, r), plain_strength(z, r)) << z << " " << r;
    }
}

TEST(ExtraMetal, TheScaleIsTheFirstRowsLengthSummedInTheRecordsOrder) {
    // First rows (render axes) whose squared length rounds to 1 + 2^-23 when
    // summed x, y, z but to 1 + 2^-22 in the game axes' order x, z, y; the
    // scale s is then 1 or 1 + 2^-23. A sphere of radius 1024 units at
    // 16385/1024 units beyond its radius in front of the camera: with s = 1 the
    // near side is 16385 away (strength 63), with the larger s just nearer (64).
    const float a = std::ldexp(1.0f, -12), b = 1.25f * std::ldexp(1.0f, -12);
    const float d = 1064961.0f / 1024.0f;
    const ExtraMetalCamera camera{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    struct Case {
        std::array<float, 3> row0;
        uint32_t metal;
    };
    const Case cases[] = {{{1, 0, 0}, 63}, {{1, a, b}, 63}, {{1, b, a}, 64}};
    for (const Case& c : cases) {
        std::array<uint8_t, 64> rows{};
        const float words[16] = {c.row0[0], c.row0[1], c.row0[2], 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -d, 1};
        for (size_t k = 0; k < 16; ++k) formats::store_le32(rows.data() + 4 * k, std::bit_cast<uint32_t>(words[k]));
        const auto record = extra_metal_record(rows, {0, 0, 0, 1024}, camera, {});
        ASSERT_TRUE(record);
        EXPECT_EQ(formats::load_le32(record->data() + 8), c.metal) << c.row0[1] << " " << c.row0[2];
    }
}

// One slot at game (0, d, 0) in front of a camera at the origin looking
// along game +y, radius 1 unit.
struct MetalWorld {
    platform::World world;
    platform::Handle<platform::StorageBuffer> instances, lods;
    MetalWorld() {
        platform::StorageBuffers buffers;
        std::vector<uint8_t> bytes(2 * 208, 0);
        const auto record = encode_moby_instance({0, 17, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1024, nullptr);
        std::copy(record.begin(), record.begin() + 64, bytes.begin());  // slot 0; slot 1 stays empty
        instances = buffers.add({bytes, "instances"});
        std::vector<uint8_t> lod = moby_lod_record_defaults(2);
        MobyLodRecord old;
        old.alpha = 77;
        old.lod_tint = 5;
        old.glow = 0xabcdef;
        encode_moby_lod_record(std::span<uint8_t>(lod).subspan(0, 64), old);
        lods = buffers.add({lod, "lod"});
        world.insert_resource(std::move(buffers));
    }
    void camera() {
        const platform::Entity e = world.spawn();
        world.insert(e, WorldCamera{});
        world.insert(e, platform::Transform{});
    }
    void metal(uint32_t slot) {
        const platform::Entity e = world.spawn();
        world.insert(e, ExtraMetal{instances, lods, {0, 0, 0, 1}, slot, false});
    }
    const platform::StorageBuffers& buffers() { return world.res<platform::StorageBuffers>(); }
    std::span<const uint8_t> lod(uint32_t slot) {
        return std::span<const uint8_t>(buffers().get(lods)->bytes).subspan(64 * size_t{slot}, 64);
    }
};

TEST(ExtraMetal, TheSystemRewritesTheSlotsMetalOnce) {
    {
        MetalWorld w;
        w.metal(0);
        const std::vector<uint8_t> before = w.buffers().get(w.lods)->bytes;
        update_extra_metal_lod(w.world);
        EXPECT_EQ(w.buffers().get(w.lods)->bytes, before) << "no world camera: nothing changes";
    }
    MetalWorld w;
    w.camera();
    w.metal(0);
    w.metal(0);  // a second entity of the same slot and buffer
    w.metal(1);  // an empty record
    const std::vector<uint8_t> slot1(w.lod(1).begin(), w.lod(1).end());
    const uint64_t version = *w.buffers().version(w.lods);
    update_extra_metal_lod(w.world);
    EXPECT_EQ(*w.buffers().version(w.lods), version + 1) << "one write for the shared slot";
    // 17 units minus the 1-unit radius: (24576 − 16384) / 128 = 64.
    const auto lod = w.lod(0);
    EXPECT_EQ(lod[0], 77) << "alpha kept";
    EXPECT_EQ(formats::load_le32(lod.data() + 4), 0u) << "the tint word becomes 0";
    EXPECT_EQ(formats::load_le32(lod.data() + 8), 64u);
    EXPECT_EQ(formats::load_le32(lod.data() + 12), 0xabcdefu) << "glow kept";
    EXPECT_EQ(std::vector<uint8_t>(w.lod(1).begin(), w.lod(1).end()), slot1) << "the empty slot is left alone";
    update_extra_metal_lod(w.world);
    EXPECT_EQ(*w.buffers().version(w.lods), version + 1) << "unchanged bytes are not written again";
}

}  // namespace
}  // namespace qz::engine
