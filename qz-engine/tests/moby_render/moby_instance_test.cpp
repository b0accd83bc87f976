// The 208-byte instance record and write_moby_instance: the record's cases
// (render axes, scale, the light part kept or replaced, moved and hidden
// flags, slots out of range or without geometry), and the encoder and the
// write against plain models on random inputs.
#include "qz-engine/src/moby_render/moby_occlusion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::engine {
namespace {

constexpr std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

float f32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return std::bit_cast<float>(v);
}

formats::MobyLightMatrices lights_of(uint32_t seed) {
    formats::MobyLightMatrices m;
    for (size_t r = 0; r < 8; ++r)
        for (int l = 0; l < 4; ++l) m.rows[r][l] = formats::Ps2Float{seed + uint32_t(4 * r + l)};
    return m;
}

// Two slots: 0 placed, 1 without geometry; three instance records.
MobyOcclusion two_slots() {
    MobyOcclusion s;
    s.slots.resize(2);
    s.slots[0].occupied = true;
    s.instance_bytes.assign(2 * kMobyInstanceBytes, 0);
    s.hidden.assign(3, 0);
    s.moved.assign(3, 0);
    return s;
}

TEST(MobyInstanceRecord, RenderAxesAndScale) {
    const auto r = encode_moby_instance({1, 3, 5}, kIdentity, 1024, nullptr);
    const std::vector<uint8_t> b(r.begin(), r.end());
    const float expected[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 5, -3, 1};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(f32_at(b, 4 * i), expected[i]) << i;
    // Scale 512 halves the rows, not the position.
    const auto h = encode_moby_instance({1, 3, 5}, {0, 2, 0, 0, 0, 4, 6, 0, 0}, 512, nullptr);
    const std::vector<uint8_t> hb(h.begin(), h.end());
    const float half[12] = {0, 0, -1, 0, 0, 2, 0, 0, 3, 0, 0, 0};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(f32_at(hb, 4 * i), half[i]) << i;
    EXPECT_EQ(f32_at(hb, 56), -3.0f);
    for (size_t i = 64; i < 192; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(MobyInstanceRecord, WriteCases) {
    const formats::MobyLightMatrices lit = lights_of(0x40000000);
    struct Step {
        uint64_t slot;
        std::array<float, 3> p;
        std::array<float, 9> rot;
        const formats::MobyLightMatrices* lights;
        uint8_t hidden;
        bool dirty;  // after the step, cleared before the next
        bool moved;  // slot's moved flag after the step, cleared before the next
    };
    const std::array<float, 9> turned = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const Step steps[] = {
        {0, {1, 2, 3}, kIdentity, &lit, 0, true, true},       // first write, with lights
        {0, {1, 2, 3}, kIdentity, &lit, 0, false, false},     // identical: nothing
        {0, {1, 2, 3}, kIdentity, nullptr, 1, false, false},  // no lights: the light part stays
        {0, {1, 2, 3}, turned, nullptr, 0, true, false},      // only turns: dirty, not moved
        {0, {1, 2, 4}, turned, nullptr, 0, true, true},       // moves
        {1, {7, 8, 9}, kIdentity, nullptr, 1, true, true},    // no geometry: record and flags still written
        {2, {7, 8, 9}, kIdentity, nullptr, 1, false, false},  // past the slots: nothing
    };
    MobyOcclusion s = two_slots();
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& st = steps[i];
        s.dirty = false;
        for (auto& m : s.moved) m = 0;
        const auto before = s.instance_bytes;
        s.write_moby_instance(st.slot, st.p, st.rot, 1024, st.lights, st.hidden);
        EXPECT_EQ(s.dirty, st.dirty);
        EXPECT_EQ(s.moved[st.slot], st.moved ? 1 : 0);
        if (st.slot < 2) {
            EXPECT_EQ(s.hidden[st.slot], st.hidden);
            EXPECT_EQ(s.slots[st.slot].world_translation, (std::array<float, 3>{st.p[0], st.p[2], -st.p[1]}));
        } else {
            EXPECT_EQ(s.hidden[2], 0);
            EXPECT_EQ(s.instance_bytes, before);
        }
    }
    // The light part of slot 0 is the first call's; bytes 192-207 never written.
    const auto lit_record = encode_moby_instance({1, 2, 4}, turned, 1024, &lit);
    EXPECT_EQ(std::memcmp(s.instance_bytes.data(), lit_record.data(), 192), 0);
    EXPECT_EQ(f32_at(s.instance_bytes, 176), float(lit.rows[7][0].bits & 0xffff));
    // The occupied slot's LOD block follows; the empty one's does not.
    EXPECT_EQ(s.slots[0].lod.position, (std::array<float, 3>{1, 2, 4}));
    EXPECT_EQ(s.slots[1].lod.position, (std::array<float, 3>{}));
    // A NaN position counts as moved every time.
    s.moved[0] = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.write_moby_instance(0, {nan, 0, 0}, turned, 1024, nullptr, 0);
    s.moved[0] = 0;
    s.write_moby_instance(0, {nan, 0, 0}, turned, 1024, nullptr, 0);
    EXPECT_EQ(s.moved[0], 1);
}

TEST(MobyInstanceRecord, ShortCopyKeepsFlags) {
    MobyOcclusion s = two_slots();
    s.instance_bytes.resize(kMobyInstanceBytes + 100);  // slot 1's 64 bytes fit, its 192 do not
    const formats::MobyLightMatrices lit = lights_of(1);
    s.write_moby_instance(1, {1, 1, 1}, kIdentity, 1024, &lit, 1);
    EXPECT_FALSE(s.dirty);
    EXPECT_EQ(s.moved[1], 1);
    EXPECT_EQ(s.hidden[1], 1);
    s.write_moby_instance(1, {1, 1, 1}, kIdentity, 1024, nullptr, 1);
    EXPECT_TRUE(s.dirty);
}

// The plain model of the record's first 192 bytes, written field by field.
std::vector<uint8_t> plain_record(const std::array<float, 3>& p, const std::array<float, 9>& r, float scale,
                                  const formats::MobyLightMatrices* lights) {
    std::vector<float> f;
    const float s = scale / 1024.0f;
    for (int row = 0; row < 3; ++row) {
        const float x = r[3 * row], y = r[3 * row + 1], z = r[3 * row + 2];
        f.insert(f.end(), {x * s, z * s, -y * s, 0.0f});
    }
    f.insert(f.end(), {p[0], p[2], -p[1], 1.0f});
    std::vector<uint8_t> out(192, 0);
    std::memcpy(out.data(), f.data(), 64);
    if (lights) {
        std::memcpy(out.data() + 64, lights->rows.data(), 112);
        for (int k = 0; k < 4; ++k) {
            const float a = static_cast<float>(lights->rows[7][k].bits % 65536);
            std::memcpy(out.data() + 176 + 4 * k, &a, 4);
        }
    }
    return out;
}

TEST(MobyInstanceRecord, EncoderMatchesAPlainModel) {
    formats::test::SplitMix rng{208};
    auto any = [&] { return std::bit_cast<float>(rng.u32() & 0xBFFFFFFF); };  // finite
    for (int i = 0; i < 200; ++i) {
        std::array<float, 3> p{any(), any(), any()};
        std::array<float, 9> r{};
        for (auto& v : r) v = any();
        const float scale = float(rng.below(4096));
        const formats::MobyLightMatrices lit = lights_of(rng.u32());
        const bool with = rng.below(2) == 0;
        const auto got = encode_moby_instance(p, r, scale, with ? &lit : nullptr);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), plain_record(p, r, scale, with ? &lit : nullptr)) << i;
    }
}

// write_moby_instance against a plain model of its steps, over random calls
// on three slots (slot 1 without geometry, slot 2's record cut short, slot 3
// past the slots) whose arguments repeat often enough to leave records alone.
TEST(MobyInstanceRecord, WritesMatchAPlainModel) {
    struct Model {
        std::vector<uint8_t> bytes;
        std::vector<std::array<float, 3>> translation, lod_position;
        std::vector<uint8_t> moved, hidden;
        bool dirty = false;
    };
    MobyOcclusion s;
    s.slots.resize(3);
    s.slots[0].occupied = s.slots[2].occupied = true;
    s.instance_bytes.assign(2 * kMobyInstanceBytes + 100, 0);
    s.hidden.assign(4, 0);
    s.moved.assign(4, 0);
    Model m{s.instance_bytes, std::vector<std::array<float, 3>>(3), std::vector<std::array<float, 3>>(3), s.moved,
            s.hidden};
    const formats::MobyLightMatrices lit[2] = {lights_of(0x3f000000), lights_of(0x41000000)};
    formats::test::SplitMix rng{0x1107};
    auto pick = [&](std::initializer_list<float> v) { return *(v.begin() + rng.below(uint32_t(v.size()))); };
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        const uint64_t slot = rng.below(4);
        const std::array<float, 3> p{pick({0, 1}), pick({2, -2}), pick({3, std::numeric_limits<float>::quiet_NaN()})};
        std::array<float, 9> r = kIdentity;
        r[rng.below(9)] = pick({0, 1, 0.5f});
        const float scale = pick({1024, 512});
        const int light = int(rng.below(3)) - 1;  // -1: none
        const formats::MobyLightMatrices* lights = light < 0 ? nullptr : &lit[light];
        const uint8_t hide = uint8_t(rng.below(2));
        s.write_moby_instance(slot, p, r, scale, lights, hide);
        // The model, step by step.
        if (slot < 3) {
            if (slot != 1) m.lod_position[slot] = p;
            const std::array<float, 3> q{p[0], p[2], -p[1]};
            if (!(q[0] == m.translation[slot][0] && q[1] == m.translation[slot][1] && q[2] == m.translation[slot][2])) {
                m.translation[slot] = q;
                m.moved[slot] = 1;
            }
            m.hidden[slot] = hide;
            const std::vector<uint8_t> record = plain_record(p, r, scale, lights);
            const size_t length = lights ? 192 : 64, at = slot * kMobyInstanceBytes;
            if (at + length <= m.bytes.size() && !std::equal(record.begin(), record.begin() + length, m.bytes.begin() + at)) {
                std::copy(record.begin(), record.begin() + length, m.bytes.begin() + at);
                m.dirty = true;
            }
        }
        ASSERT_EQ(s.instance_bytes, m.bytes);
        ASSERT_EQ(s.dirty, m.dirty);
        ASSERT_EQ(s.moved, m.moved);
        ASSERT_EQ(s.hidden, m.hidden);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(std::memcmp(s.slots[k].world_translation.data(), m.translation[k].data(), 12), 0) << k;
            EXPECT_EQ(std::memcmp(s.slots[k].lod.position.data(), m.lod_position[k].data(), 12), 0) << k;
        }
        // Both sides clear their flags now and then, as the LOD pass does.
        if (rng.below(8) == 0) {
            s.dirty = m.dirty = false;
            std::fill(s.moved.begin(), s.moved.end(), 0);
            std::fill(m.moved.begin(), m.moved.end(), 0);
        }
    }
}

}  // namespace
}  // namespace qz::engine
