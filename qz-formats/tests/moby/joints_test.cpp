/*
 * Checks three steps between a raw class block and posed vertices: reading joint lists, building a
 * bind pose, and transforming scaled points. The joint list cases encode one good class, then
 * damage fresh copies of its bytes and compare the exact error text. The bind pose case fills a
 * class by hand with fewer matrices and records than joints, to see what the gaps become. The
 * point transform is pinned with small numbers, including zeros whose sign matters.
 */
#include "qz-formats/src/moby/joints.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;

using test::f;

// Copies the first 72 bytes as the separate header that read_joint_list takes beside the block.
// There is no length check, so b must hold at least 72 bytes.
std::array<uint8_t, 72> header_of(const std::vector<uint8_t>& b) {
    std::array<uint8_t, 72> h{};
    std::memcpy(h.data(), b.data(), 72);
    return h;
}

TEST(JointLists, ReadsAndRejects) {
    test::ClassSpec c;
    // Two lists, the second with both parts empty: an empty list must read as an empty JointList
    // and not as an error.
    c.joint_lists = {{{1, 2, 3}, {7}}, {{}, {}}};
    std::vector<uint8_t> b = test::encode_class(c);
    const auto h = header_of(b);
    auto l0 = read_joint_list(b, h, 0);
    ASSERT_TRUE(l0.ok()) << l0.error().message();
    EXPECT_EQ(*l0, (JointList{{1, 2, 3}, {7}}));
    auto l1 = read_joint_list(b, h, 1);
    ASSERT_TRUE(l1.ok());
    EXPECT_EQ(*l1, JointList{});

    // The word at header offset 28 locates the table, which starts with a count followed by one
    // pointer per list. At list0 come two 16-bit lengths, then the bytes of both parts from list0
    // + 4. With lengths 3 and 1, the 0xff terminator sits at list0 + 4 + 4, which the terminator
    // case overwrites.
    const uint32_t table = *read_u32_at(Bytes(b), 28);
    const uint32_t list0 = *read_u32_at(Bytes(b), table + 4);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, std::array<uint8_t, 72>&)> damage;
        int64_t n;
        std::string error;
    };
    // Header damage goes to hh and body damage to bb, because the reader takes the table offset
    // from the header argument. A first length of 200 is reported as a 200-byte read at list0 + 4,
    // so that part is bounds-checked by its own length.
    const Case cases[] = {
        {"no table", [](auto&, auto& hh) { hh[28] = hh[29] = hh[30] = hh[31] = 0; }, 0, "class has no joint lists"},
        {"list past the count", [](auto&, auto&) {}, 2, "joint list 2 of 2"},
        {"negative count", [&](auto& bb, auto&) { bb[table] = bb[table + 1] = bb[table + 2] = bb[table + 3] = 0xff; },
         0, "joint list 0 of -1"},
        {"null pointer", [&](auto& bb, auto&) { std::memset(bb.data() + table + 4, 0, 4); }, 0,
         "null joint list pointer"},
        {"length with bit 15", [&](auto& bb, auto&) { bb[list0 + 3] = 0x80; }, 0, "negative joint list length"},
        {"terminator 0xfe", [&](auto& bb, auto&) { bb[list0 + 4 + 4] = 0xfe; }, 0,
         "joint list without 0xff terminator"},
        {"table past the end", [&](auto& bb, auto& hh) { hh[28] = static_cast<uint8_t>(bb.size() - 2), hh[29] = static_cast<uint8_t>((bb.size() - 2) >> 8); }, 0,
         FormatError::range("u32", b.size() - 2, 4, b.size()).message()},
        {"parts past the end", [&](auto& bb, auto&) { bb[list0] = 200; }, 0,
         FormatError::range("joint list", list0 + 4, 200, b.size()).message()},
    };
    for (const auto& cs : cases) {
        // Each case damages its own copies, so one case cannot affect the next.
        std::vector<uint8_t> bb = b;
        auto hh = h;
        cs.damage(bb, hh);
        auto r = read_joint_list(bb, hh, cs.n);
        ASSERT_FALSE(r.ok()) << cs.what;
        EXPECT_EQ(r.error().message(), cs.error) << cs.what;
    }
}

TEST(BindPose, FillsMissingJoints) {
    MobyClass c;
    // Header byte 8 is the joint count. It is 5 here with 3 matrices and 2 common transforms, so
    // the later joints have no data of their own.
    c.header[8] = 5;
    for (int i = 0; i < 3; ++i) {
        Ps2Mat4 m = identity_matrix();
        m[3].x = f(static_cast<float>(i + 1));
        c.skeleton.push_back(m);
    }
    // One 16-byte common transform: three floats, then the parent word. It is copied into entry 1,
    // while entry 0 is not set here.
    ByteWriter w;
    w.f32(1).f32(2).f32(3).u32(test::parent_word(0));
    c.common_transforms.resize(2);
    std::memcpy(c.common_transforms[1].data(), w.bytes.data(), 16);
    std::vector<std::optional<MobySequence>> seqs(2);
    seqs[1] = MobySequence{};
    const MobyBindPose p = moby_class_bind_pose(c, std::move(seqs));
    EXPECT_EQ(p.joint_count, 5u);
    ASSERT_EQ(p.bind.size(), 5u);
    // Joint 2 is the last with a matrix and keeps its translation of 3. Joints 3 and 4 fall back
    // to identity, and joints without a common transform get a zero record and a zero word.
    EXPECT_EQ(p.bind[2][3].x, f(3));
    EXPECT_EQ(p.bind[3], identity_matrix());
    EXPECT_EQ(p.bind[4], identity_matrix());
    EXPECT_EQ(p.joint_records[1], (std::array<Ps2Float, 3>{f(1), f(2), f(3)}));
    EXPECT_EQ(p.joint_records[4], (std::array<Ps2Float, 3>{}));
    EXPECT_EQ(p.joint_words[1], 0x70000000u);
    EXPECT_EQ(p.joint_words[2], 0u);
    // A sequence slot without a value and an index past the list both give a null pointer, so
    // callers need one check for both.
    EXPECT_EQ(p.sequence(0), nullptr);
    EXPECT_NE(p.sequence(1), nullptr);
    EXPECT_EQ(p.sequence(2), nullptr);

    // The joint count in the header sets the size of the pose: three matrices with a count of 0
    // still give an empty bind.
    MobyClass empty;
    empty.skeleton = c.skeleton;
    EXPECT_TRUE(moby_class_bind_pose(empty, {}).bind.empty());
}

TEST(TransformPointsScaled, ScalesThenTransforms) {
    // Rows: x axis -> (0, 1, 0), y -> (-1, 0, 0), z -> (0, 0, 2); lane 3 of each row.
    const Ps2Mat34 m = {Ps2Vec{f(0), f(1), f(0), f(0.5f)}, Ps2Vec{f(-1), f(0), f(0), f(0)},
                        Ps2Vec{f(0), f(0), f(2), f(0)}};
    // The offset's w of 99 must not show up in any result. For point (1, 2, 3, 1) at scale 1024, x
    // = 10 - 2 = 8, y = 20 + 1 = 21, z = 30 + 6 = 36, and w = 1 * 0.5 + 1 = 1.5, where the last 1
    // is the point's own w.
    const Ps2Vec off{f(10), f(20), f(30), f(99)};
    const std::vector<Ps2Vec> pts = {{f(1), f(2), f(3), f(1)}, {f(4), f(0), f(0), f(0)}, {f(1), f(1), f(1), f(-2)}};
    struct Case {
        const char* what;
        float scale;
        std::vector<Ps2Vec> want;
    };
    // The factor is scale / 1024 and applies to x, y and z but not to the point's w. At 2048 the
    // first point acts as (2, 4, 6), so its w becomes 2 * 0.5 + 1 = 2.
    const Case cases[] = {
        {"scale 1024 is unscaled", 1024.0f,
         {{f(8), f(21), f(36), f(1.5f)}, {f(10), f(24), f(30), f(2)}, {f(9), f(21), f(32), f(-1.5f)}}},
        {"scale 2048 doubles", 2048.0f,
         {{f(6), f(22), f(42), f(2)}, {f(10), f(28), f(30), f(4)}, {f(8), f(22), f(34), f(-1)}}},
    };
    for (const auto& c : cases) {
        const auto r = transform_points_scaled(pts, m, off, f(c.scale));
        ASSERT_EQ(r.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r[i], c.want[i]) << c.what << " point " << i;
    }
    // A scale with an exponent field below 11 gives zero: only the offset and
    // lane 3's w term remain.
    const auto tiny = transform_points_scaled(pts, m, off, Ps2Float::from_bits(10u << 23 | 0x7fffff));
    // With x, y and z scaled to zero, w is the point's own value: 1 for the first point and -2 for
    // the third.
    EXPECT_EQ(tiny[0], (Ps2Vec{f(10), f(20), f(30), f(1)}));
    EXPECT_EQ(tiny[2].w, f(-2));
    // The zero terms keep their signs: -0 + -0 in lane 3 of (0, 0, 0, -0).
    const std::vector<Ps2Vec> neg = {{f(-1), f(0), f(0), Ps2Float::from_bits(0x80000000u)}};
    const Ps2Mat34 zero_lane3 = {Ps2Vec{f(1), f(0), f(0), f(0)}, Ps2Vec{f(0), f(1), f(0), f(0)},
                                 Ps2Vec{f(0), f(0), f(1), f(0)}};
    // The raw bits are compared, so a result of -0 would fail here.
    EXPECT_EQ(transform_points_scaled(neg, zero_lane3, off, f(1024))[0].w.bits, 0u);
}

}  // namespace
}  // namespace qz::formats
