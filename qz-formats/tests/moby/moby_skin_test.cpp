/*
 * Checks how vertex skin blends are decoded, both from commands that work through VU0 slots and
 * from metal vertices that carry joints and weights inline. The slot tests pass a SkinSlots
 * through skin_store, skin_load and skin_vertex, so a command's result depends on what was stored
 * before it, including by the command itself. Errors are compared by their full text, so rewording
 * one breaks these tests.
 */
#include "qz-formats/src/moby/moby_skin.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

using B8 = std::array<uint8_t, 8>;

using test::two_joints;
// The count comes first, then the three joints, then their weights in the same order.
JointBlend three(uint8_t a, uint8_t b, uint8_t c, uint16_t wa, uint16_t wb, uint16_t wc) {
    return JointBlend{3, a, b, c, wa, wb, wc};
}

TEST(MobySkin, StoreAndLoadRules) {
    SkinSlots s;
    EXPECT_EQ(skin_store(s, 6, JointBlend::single(1)).error().message(), "moby skin: unaligned VU0 store address");
    EXPECT_EQ(skin_load(s, 6).error().message(), "moby skin: unaligned VU0 load address");
    EXPECT_EQ(skin_load(s, 8).error().message(), "moby skin: load from a VU0 slot that was never written");
    // The store to 248 succeeds first, so the load error can only be about the area and not about
    // an unwritten slot. Slot 240 is still readable.
    ASSERT_TRUE(skin_store(s, 248, JointBlend::single(3)).ok());
    EXPECT_EQ(skin_load(s, 248).error().message(), "moby skin: load from the VU0 sink/constant area");
    ASSERT_TRUE(skin_store(s, 240, JointBlend::single(3)).ok());
    EXPECT_EQ(*skin_load(s, 240), JointBlend::single(3));
}

// Each case preloads slots 0, 4, 8 with the singles of joints 10, 11, 12 and
// slot 16 with a two-way blend, then runs one vertex.
TEST(MobySkin, VertexCommands) {
    struct Case {
        const char* what;
        uint8_t kind;
        B8 b;
        JointBlend result;  // kind 0: an error is expected
        // Non-null picks the failure branch, where `result` is not compared.
        const char* error;
        uint8_t stored_at;  // slot that must hold `stored` afterwards
        JointBlend stored;
    };
    // Kind 1 stores joint b1 / 2 at b6, blends slots b2 and b3 by weights b4 and b5, and stores
    // the result at b7. In {0, 14, 20, 4, 128, 128, 20, 40} joint 7 goes to slot 20 and is read
    // back from there as the first input. Kind 2 blends slots b2, b3 and b1 by weights b4 to b6,
    // and also stores at b7. Kind 3 stores joint b1 / 2 at b3, then returns slot b2, which may
    // hold a blend.
    const Case cases[] = {
        {"two-way blend of two slots", 1, {0, 40, 0, 4, 100, 156, 32, 36}, two_joints(10, 11, 100, 156), nullptr, 32,
         JointBlend::single(20)},
        {"two-way result is stored at b7", 1, {0, 40, 0, 4, 100, 156, 32, 36}, two_joints(10, 11, 100, 156), nullptr, 36,
         two_joints(10, 11, 100, 156)},
        {"two-way blends with the joint it just stored", 1, {0, 14, 20, 4, 128, 128, 20, 40}, two_joints(7, 11, 128, 128),
         nullptr, 40, two_joints(7, 11, 128, 128)},
        {"two-way weights 128 + 127", 1, {0, 40, 0, 4, 128, 127, 32, 36}, {}, "moby skin: 2-way weights do not sum to 256",
         32, JointBlend::single(20)},
        {"two-way input that is a blend", 1, {0, 40, 16, 4, 128, 128, 32, 36}, {},
         "moby skin: blend input is itself a blend", 0, JointBlend::single(10)},
        {"two-way from an unwritten slot", 1, {0, 40, 0, 24, 128, 128, 32, 36}, {},
         "moby skin: load from a VU0 slot that was never written", 0, JointBlend::single(10)},
        {"two-way store to an unaligned slot", 1, {0, 40, 0, 4, 128, 128, 33, 36}, {},
         "moby skin: unaligned VU0 store address", 0, JointBlend::single(10)},
        {"three-way blend, third slot from b1", 2, {0, 8, 0, 4, 100, 100, 56, 44}, three(10, 11, 12, 100, 100, 56),
         nullptr, 44, three(10, 11, 12, 100, 100, 56)},
        {"three-way with odd b1 loads b1 - 1", 2, {0, 9, 0, 4, 100, 100, 56, 44}, three(10, 11, 12, 100, 100, 56),
         nullptr, 44, three(10, 11, 12, 100, 100, 56)},
        {"three-way weights off by one", 2, {0, 8, 0, 4, 100, 100, 55, 44}, {},
         "moby skin: 3-way weights do not sum to 256", 0, JointBlend::single(10)},
        {"three-way with a blend input", 2, {0, 16, 0, 4, 100, 100, 56, 44}, {},
         "moby skin: blend input is itself a blend", 0, JointBlend::single(10)},
        {"main vertex returns a stored two-way blend", 3, {0, 6, 16, 28, 0, 0, 0, 0}, two_joints(1, 2, 56, 200), nullptr, 28,
         JointBlend::single(3)},
        {"main vertex reads the slot it just wrote", 3, {0, 6, 28, 28, 0, 0, 0, 0}, JointBlend::single(3), nullptr, 28,
         JointBlend::single(3)},
        {"main vertex loading the sink", 3, {0, 6, 244, 28, 0, 0, 0, 0}, {},
         "moby skin: load from the VU0 sink/constant area", 28, JointBlend::single(3)},
    };
    for (const auto& c : cases) {
        SkinSlots s;
        ASSERT_TRUE(skin_store(s, 0, JointBlend::single(10)).ok());
        ASSERT_TRUE(skin_store(s, 4, JointBlend::single(11)).ok());
        ASSERT_TRUE(skin_store(s, 8, JointBlend::single(12)).ok());
        ASSERT_TRUE(skin_store(s, 16, two_joints(1, 2, 56, 200)).ok());
        auto r = skin_vertex(s, c.kind, c.b);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error().message(), c.error) << c.what;
        } else {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            EXPECT_EQ(*r, c.result) << c.what;
        }
        // This runs after failures too: with weights 128 + 127, slot 32 still holds joint 20, so
        // the error does not undo the earlier store.
        ASSERT_TRUE(s.written[c.stored_at]) << c.what;
        EXPECT_EQ(s.blends[c.stored_at], c.stored) << c.what;
    }
}

TEST(MobySkin, MetalVertexBlend) {
    struct Case {
        B8 m;
        JointBlend result;
        const char* error;
    };
    // Bytes 0 to 2 are joints, byte 3 the count, bytes 4 to 6 the weights. Counts 0 and 1 give the
    // first joint whatever the weights are. With count 2, 100 + 155 fails even though the unused
    // third byte would bring it to 256; with count 3, 255 + 1 + 1 fails although the first two
    // reach 256.
    const Case cases[] = {
        {{5, 6, 7, 0, 0, 0, 0, 0}, JointBlend::single(5), nullptr},
        {{5, 6, 7, 1, 9, 9, 9, 0}, JointBlend::single(5), nullptr},
        {{5, 6, 7, 2, 100, 156, 9, 0}, two_joints(5, 6, 100, 156), nullptr},
        {{5, 6, 7, 3, 100, 100, 56, 0}, three(5, 6, 7, 100, 100, 56), nullptr},
        {{5, 6, 7, 2, 100, 155, 1, 0}, {}, "moby metal vertex: weights do not sum to 256"},
        {{5, 6, 7, 3, 255, 1, 1, 0}, {}, "moby metal vertex: weights do not sum to 256"},
        {{5, 6, 7, 4, 64, 64, 128, 0}, {}, "moby metal vertex: joint count > 3"},
    };
    for (const auto& c : cases) {
        auto r = metal_vertex_blend(c.m);
        const std::string what = "joint count " + std::to_string(c.m[3]);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << what;
            EXPECT_EQ(r.error().message(), c.error) << what;
        } else {
            ASSERT_TRUE(r.ok()) << what;
            EXPECT_EQ(*r, c.result) << what;
        }
    }
}

}  // namespace
}  // namespace qz::formats
