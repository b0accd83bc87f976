#include "qz-formats/src/moby/anim/moby_anim.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;
using test::FrameSpec;
using test::SequenceSpec;

FrameSpec two_joint_frame() {
    FrameSpec f;
    f.step = 0.25f;
    f.word4 = 0x1234;
    f.quats = {{1, 2, 3, 32767}, {-4, -5, -6, -32768}};
    f.scales = {{4096, 2048, 8192, 1, 0x80}};
    f.translations = {{-7, 8, 9, 0}};
    return f;
}

// A raw frame header with the given fields and qwc x 16 payload bytes.
std::vector<uint8_t> frame_header(uint16_t qwc, uint16_t q, uint16_t s, uint16_t x, uint16_t t) {
    ByteWriter w;
    w.f32(1.0f).u16(0).u16(qwc).u16(q).u16(s).u16(x).u16(t).zeros(uint64_t{qwc} * 16);
    return w.bytes;
}

TEST(MobySequence, ReadsFramesTriggersAndHeader) {
    SequenceSpec s;
    s.frames = {two_joint_frame(), FrameSpec{}};
    s.triggers = {0x00100007, 0x00350001};
    s.flags = 0x80;
    s.step = 0.5f;
    s.head[0] = 0xaa;
    ByteWriter w;
    w.zeros(48);
    w.raw(test::encode_sequence(s, 48));
    auto r = read_moby_sequence_at(w.bytes, 48);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->frame_count(), 2);
    EXPECT_EQ(r->flags(), 0x80);
    EXPECT_EQ(r->trigger_count(), 2);
    EXPECT_EQ(r->step(), Ps2Float::from_host(0.5f));
    EXPECT_EQ(r->header[0], 0xaa);
    EXPECT_EQ(r->triggers, (std::vector<uint32_t>{0x00100007, 0x00350001}));
    ASSERT_EQ(r->frames.size(), 2u);
    const MobyFrame& f = r->frames[0];
    EXPECT_EQ(f.step(), Ps2Float::from_host(0.25f));
    EXPECT_EQ(f.quaternions, (std::vector<std::array<int16_t, 4>>{{1, 2, 3, 32767}, {-4, -5, -6, -32768}}));
    ASSERT_EQ(f.scale_records.size(), 1u);
    EXPECT_EQ(f.scale_records[0], (std::array<uint8_t, 8>{0, 0x10, 0, 0x08, 0, 0x20, 1, 0x80}));
    ASSERT_EQ(f.translation_records.size(), 1u);
    EXPECT_EQ(f.translation_records[0], (std::array<uint8_t, 8>{0xf9, 0xff, 8, 0, 9, 0, 0, 0}));
    EXPECT_EQ(f.payload.size(), 32u);  // (Q 16 + S 8 + T 8 + 8) / 16 quadwords
    EXPECT_EQ(f.header[4], 0x34);
    EXPECT_TRUE(r->frames[1].quaternions.empty());
    EXPECT_EQ(r->frames[1].payload.size(), 0u);

    // Frame pointers count from the buffer, not from the sequence.
    auto moved = read_moby_sequence_at(Bytes(w.bytes).subspan(48), 0);
    ASSERT_FALSE(moved.ok());
}

TEST(MobySequence, EmptySequence) {
    std::vector<uint8_t> bytes = test::encode_sequence(SequenceSpec{}, 0);
    ASSERT_EQ(bytes.size(), 28u);
    auto r = read_moby_sequence_at(bytes, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->frames.empty());
    EXPECT_TRUE(r->triggers.empty());
}

TEST(MobySequence, FrameChecks) {
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        const char* error;  // null: reads
    };
    const Case cases[] = {
        {"Q 16, S 1, X 24, T 1 needs qwc 2", frame_header(2, 16, 1, 24, 1), nullptr},
        {"the same with qwc 3", frame_header(3, 16, 1, 24, 1), "moby frame at 0x10: qwc mismatch"},
        {"an empty frame has qwc 0", frame_header(0, 0, 0, 0, 0), nullptr},
        {"translation offset below the quaternions", frame_header(1, 16, 0, 8, 0),
         "moby frame at 0x10: quat bytes 0x10 / translation offset 0x8 inconsistent"},
        {"quaternion bytes not a multiple of 8", frame_header(1, 12, 0, 12, 0),
         "moby frame at 0x10: quat bytes 0xc / translation offset 0xc inconsistent"},
        {"scale count", frame_header(2, 16, 2, 24, 0), "moby frame at 0x10: scale count mismatch"},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        w.zeros(16).raw(c.frame);
        auto r = read_moby_frame(w.bytes, 16);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error().message(), c.error) << c.what;
        } else {
            EXPECT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        }
    }
}

TEST(MobySequence, RangeFailures) {
    SequenceSpec s;
    s.frames = {two_joint_frame()};
    s.triggers = {1, 2};
    const std::vector<uint8_t> good = test::encode_sequence(s, 0);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        FormatError error;
    };
    const Case cases[] = {
        {"27-byte header", cut(27), FormatError::range("moby sequence header", 0, 28, 27)},
        {"pointers cut", cut(31), FormatError::range("moby frame pointers", 28, 4, 31)},
        {"triggers cut", cut(39), FormatError::range("moby sequence triggers", 32, 8, 39)},
        {"frame header cut", cut(48 + 15), FormatError::range("moby frame header", 48, 16, 63)},
        {"frame payload cut", cut(good.size() - 1),
         FormatError::range("moby frame payload", 64, 32, good.size() - 1)},
    };
    for (const auto& c : cases) {
        auto r = read_moby_sequence_at(c.bytes, 0);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.error) << c.what << ": " << r.error().message();
    }
}

TEST(MobySequence, FramePointerNibbles) {
    struct Case {
        uint32_t pointer;
        const char* error;
    };
    const Case cases[] = {
        {0x10000040, "moby sequence: frame pointer 0x10000040 has a non-zero top nibble"},
        {0x70000040, "moby sequence: frame pointer 0x70000040 has a non-zero top nibble"},
        {0xf0000040, "moby sequence: frame pointer 0xf0000040 has a non-zero top nibble"},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        w.zeros(16).u8(1).zeros(11).u32(c.pointer);
        auto r = read_moby_sequence_at(w.bytes, 0);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.error);
    }
}

TEST(MobySequence, ReadU64Padded) {
    MobyFrame f;
    for (uint8_t i = 0; i < 20; ++i) f.payload.push_back(i + 1);
    EXPECT_EQ(read_u64_padded(f, 0), 0x0807060504030201ull);
    EXPECT_EQ(read_u64_padded(f, 2), 0x0000000014131211ull);
    EXPECT_EQ(read_u64_padded(f, 3), 0u);
    EXPECT_EQ(read_u64_padded(f, UINT64_MAX / 4), 0u);
    f.payload.push_back(21);  // an odd tail: lane 2 of record 2 is still incomplete
    EXPECT_EQ(read_u64_padded(f, 2), 0x0000000014131211ull);
}

// ---- Packed frames

// The block of base records and one frame of streams.
struct Packed {
    std::vector<std::array<uint16_t, 3>> base;  // per joint; low two bits are the mode
    std::vector<std::array<uint16_t, 4>> records;  // L scales then C translations: x, y, z, bytes 6-7
    uint8_t scales = 0;
    uint16_t duration = 4;
    std::vector<uint32_t> delta_words;
    std::vector<uint16_t> raw;
    std::vector<uint8_t> byte_deltas;
    std::vector<uint8_t> signs;  // the sign and record stream
};

struct PackedBytes {
    std::vector<uint8_t> bytes;
    uint64_t block = 0, frame = 0;
};

PackedBytes lay_out(const Packed& p) {
    ByteWriter w;
    const uint32_t raw_at = static_cast<uint32_t>(4 * p.delta_words.size());
    const uint32_t bytes_at = raw_at + static_cast<uint32_t>(2 * p.raw.size());
    const uint32_t signs_at = bytes_at + static_cast<uint32_t>(p.byte_deltas.size());
    w.u32(raw_at | bytes_at << 10 | signs_at << 21);
    for (const auto& b : p.base) w.u16(b[0]).u16(b[1]).u16(b[2]);
    w.u8(p.scales).u8(static_cast<uint8_t>(p.records.size() - p.scales));
    for (const auto& r : p.records) w.u16(r[0]).u16(r[1]).u16(r[2]).u16(r[3]);
    const uint64_t frame = w.size();
    w.u16(p.duration).u16(0xbeef);
    for (uint32_t d : p.delta_words) w.u32(d);
    for (uint16_t r : p.raw) w.u16(r);
    w.raw(p.byte_deltas).raw(p.signs);
    return {w.bytes, 0, frame};
}

uint32_t tenbit(int a, int b, int c) {
    return (static_cast<uint32_t>(a) & 0x3ff) | (static_cast<uint32_t>(b) & 0x3ff) << 10 |
           (static_cast<uint32_t>(c) & 0x3ff) << 20;
}

TEST(MobyPackedFrame, ExpandsEveryCodingMode) {
    Packed p;
    p.base.assign(9, {0, 0, 0});
    p.base[1] = {0x0101, 0x0002, 0x0003};  // modes 1, 2, 3
    p.base[2] = {0x0002, 0x0002, 0x0002};  // mode 2 three times: the fourth field starts a new word
    p.records = {{0x1000, 0x1000, 0x1000, 0x8003}, {10, 20, 30, 0x0004}};
    p.scales = 1;
    p.duration = 4;
    p.delta_words = {tenbit(3, -1, 511), tenbit(-512, 0, 0)};
    p.raw = {0x1234};
    p.byte_deltas = {static_cast<uint8_t>(-2)};
    // Sign byte (joint 1 negative), second sign byte (joint 8 negative), then
    // the record modes: scale (2, 1, 0) with a u16 and a byte, translation (3, 0, 1) with a byte.
    p.signs = {0x02, 0x01, 0x06, 0x00, 0x20, 0xff, 0x13, 5};
    const PackedBytes b = lay_out(p);
    auto r = decode_packed_frame(b.bytes, b.block, b.frame, 9);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 16u + 6 * 16);
    auto frame = read_moby_frame(*r, 0);
    ASSERT_TRUE(frame.ok()) << frame.error().message();
    EXPECT_EQ(frame->step(), Ps2Float::from_host(0.25f));
    EXPECT_EQ(frame->header[4] | frame->header[5] << 8, 0xbeef);
    ASSERT_EQ(frame->quaternions.size(), 9u);
    // w from single-precision arithmetic: the exact value for joint 2 is 32639.9998.
    EXPECT_EQ(frame->quaternions[0], (std::array<int16_t, 4>{0, 0, 0, 32767}));
    EXPECT_EQ(frame->quaternions[1], (std::array<int16_t, 4>{0x00f9, 0x000e, 0x1234, -32433}));
    EXPECT_EQ(frame->quaternions[2], (std::array<int16_t, 4>{-2, 0x07fe, static_cast<int16_t>(0xf802), 32640}));
    EXPECT_EQ(frame->quaternions[7], (std::array<int16_t, 4>{0, 0, 0, 32767}));
    EXPECT_EQ(frame->quaternions[8], (std::array<int16_t, 4>{0, 0, 0, -32767}));
    ASSERT_EQ(frame->scale_records.size(), 1u);
    EXPECT_EQ(frame->scale_records[0], (std::array<uint8_t, 8>{0x00, 0x20, 0xfc, 0x0f, 0x00, 0x10, 0x03, 0x80}));
    ASSERT_EQ(frame->translation_records.size(), 1u);
    EXPECT_EQ(frame->translation_records[0], (std::array<uint8_t, 8>{10, 0, 20, 0, 50, 0, 4, 0}));
}

TEST(MobyPackedFrame, StepsSignsAndEmptyJointLists) {
    struct Case {
        const char* what;
        uint16_t duration;
        uint32_t joints;
        std::vector<uint8_t> signs;
        float step;
        int16_t w0;
    };
    const Case cases[] = {
        {"duration 0 gives step 0", 0, 1, {0}, 0.0f, 32767},
        {"duration 4 gives 0.25", 4, 1, {1}, 0.25f, -32767},
        {"duration 3 gives the IEEE third", 3, 1, {0}, 1.0f / 3.0f, 32767},
        {"no joints still reads one sign byte", 1, 0, {0}, 1.0f, 0},
    };
    for (const auto& c : cases) {
        Packed p;
        p.base.assign(c.joints, {0, 0, 0});
        p.duration = c.duration;
        p.signs = c.signs;
        const PackedBytes b = lay_out(p);
        auto r = decode_packed_frame(b.bytes, b.block, b.frame, c.joints);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        auto f = read_moby_frame(*r, 0);
        ASSERT_TRUE(f.ok()) << c.what;
        EXPECT_EQ(f->step(), Ps2Float::from_host(c.step)) << c.what;
        if (c.joints) {
            EXPECT_EQ(f->quaternions[0][3], c.w0) << c.what;
        }
        // Without its sign byte the frame fails.
        Packed q = p;
        q.signs.clear();
        const PackedBytes e = lay_out(q);
        auto bad = decode_packed_frame(e.bytes, e.block, e.frame, c.joints);
        ASSERT_FALSE(bad.ok()) << c.what;
        EXPECT_EQ(bad.error(), FormatError::range("u8", e.bytes.size(), 1, e.bytes.size())) << c.what;
    }
}

// When two streams run short, the read that comes first in the expansion
// names the fault: a joint's x, y, z before its sign byte, and a record's
// stored u16 before the base words that it makes unnecessary.
TEST(MobyPackedFrame, ShortStreamsFailInReadingOrder) {
    // Joint 0 takes x from the raw stream; both it and the sign stream are empty.
    Packed joint;
    joint.base = {{0x0003, 0, 0}};
    const PackedBytes a = lay_out(joint);
    auto r = decode_packed_frame(a.bytes, a.block, a.frame, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::range("u16", a.bytes.size(), 2, a.bytes.size()));

    // Frame first, then a block whose only record is cut after two bytes; the
    // record's modes are all 2, so its words come from the stream and only
    // the copy of bytes 6-7 reaches past the end.
    ByteWriter w;
    w.u16(1).u16(0);                                     // frame: duration, word 4
    w.u8(0).u8(0x2a).u16(0x1111).u16(0x2222).u16(0x3333);  // sign byte, modes, three u16
    const uint64_t block = w.size();
    w.u32(0).u8(1).u8(0).u16(0x4444);  // layout word, L 1, C 0, two bytes of the record
    r = decode_packed_frame(w.bytes, block, 0, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::range("u16", block + 6 + 6, 2, w.size()));
    w.u16(0x5555).u16(0x6666).u16(0x0780);
    r = decode_packed_frame(w.bytes, block, 0, 0);
    ASSERT_TRUE(r.ok()) << r.error().message();
    auto f = read_moby_frame(*r, 0);
    ASSERT_TRUE(f.ok()) << f.error().message();
    ASSERT_EQ(f->scale_records.size(), 1u);
    EXPECT_EQ(f->scale_records[0], (std::array<uint8_t, 8>{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x80, 0x07}));
}

TEST(MobyPackedFrame, InsideASequence) {
    Packed p;
    p.base = {{0, 0, 0}, {0x0003, 0, 0}};
    p.raw = {0x4000};
    p.signs = {0};
    const PackedBytes b = lay_out(p);
    // Sequence at 0 with one packed frame and one trigger; packed block at
    // trigger start + 4 x 2.
    ByteWriter w;
    w.zeros(16).u8(1).u8(0).u8(1).u8(2).zeros(4).f32(0.0f);
    const uint32_t block_at = 28 + 4 + 8;
    const uint32_t frame_at = block_at + static_cast<uint32_t>(b.frame);
    w.u32(0xf0000000u | frame_at).u32(0x00100001).zeros(4).raw(b.bytes);
    auto packed = read_moby_sequence(w.bytes, 0, 1, 2);
    ASSERT_TRUE(packed.ok()) << packed.error().message();
    ASSERT_EQ(packed->frames.size(), 1u);
    EXPECT_EQ(packed->frames[0].quaternions[1], (std::array<int16_t, 4>{0x4000, 0, 0, 28377}));
    // Only bit 0 of the options word allows packed frames.
    EXPECT_FALSE(read_moby_sequence(w.bytes, 0, 2, 2).ok());
    EXPECT_TRUE(read_moby_sequence(w.bytes, 0, 3, 2).ok());
}

}  // namespace
}  // namespace qz::formats
