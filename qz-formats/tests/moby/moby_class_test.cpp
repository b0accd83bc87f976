/*
 * Covers reading a moby class from bytes, on its own, from the class table of a core, and from
 * compressed gadget streams. Most cases start from full_class, encode it with the test encoder,
 * patch a few header bytes and then check either the parsed class or the error. The loader tests
 * build a CoreHeader whose table entries point into a byte buffer, so offsets, ids and block
 * extents have to agree. Stand-alone meshes, sequence lists, the mirrored rotation and some small
 * helpers are tested at the end.
 */
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/class_index.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats {
namespace {

using test::ByteWriter;
using test::ClassSpec;

// Sixteen floats, four per row, with s on the first three diagonal places and 1 on the last. A
// different s for each joint shows which matrix ended up where.
std::array<float, 16> scaled_identity(float s) {
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

// The shared starting point of these tests: 2 + 1 + 1 = 4 packets, 3 joints and 3 sequence slots,
// the middle one absent. Packets name different joints within the ordinary groups, so a packet
// read into the wrong group or order is noticed. Expected errors below depend on these counts, so
// a change here shifts them.
ClassSpec full_class() {
    ClassSpec c;
    c.group0 = {test::single_joint_packet(0), test::single_joint_packet(1)};
    c.group1 = {test::single_joint_packet(2)};
    c.metal = {test::metal_packet(1)};
    c.joint_count = 3;
    c.skeleton = {scaled_identity(1), scaled_identity(2), scaled_identity(3)};
    c.common = {{0, 0, 0, 0}, {1, 2, 3, test::parent_word(0)}, {4, 5, 6, test::parent_word(1)}};
    test::SequenceSpec s;
    s.frames = {test::FrameSpec{}};
    c.sequences = {s, std::nullopt, s};
    return c;
}

// Little-endian order, lowest byte first: 0x01020304 becomes 04 03 02 01.
std::array<uint8_t, 4> u32_bytes(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
// Overwrites four bytes in place without changing the size. The caller must keep at + 4 within b,
// as nothing is checked here. Negative values are stored as two's complement, so -16 becomes f0 ff
// ff ff.
void patch_i32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    const auto bytes = u32_bytes(static_cast<uint32_t>(v));
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
}

TEST(MobyClass, ReadsGroupsSkeletonAndSequencePointers) {
    const std::vector<uint8_t> bytes = test::encode_class(full_class());
    auto r = parse_moby_class(bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    const MobyClass& c = *r;
    EXPECT_EQ(c.joint_count(), 3);
    ASSERT_EQ(c.packets0.size(), 2u);
    ASSERT_EQ(c.packets1.size(), 1u);
    ASSERT_EQ(c.metal_packets.size(), 1u);
    // The joint number identifies the packet: joint 1 belongs to the second packet of group 0, and
    // joint 2 to the one in group 1.
    EXPECT_EQ(c.packets0[1].vertices[0].blend(), JointBlend::single(1));
    EXPECT_EQ(c.packets1[0].vertices[2].blend(), JointBlend::single(2));
    EXPECT_TRUE(c.metal_packets[0].metal);
    EXPECT_EQ(c.metal_packets[0].vertices[0].blend(), JointBlend::single(1));
    ASSERT_EQ(c.skeleton.size(), 3u);
    EXPECT_EQ(c.skeleton[2][2].z, Ps2Float::from_host(3.0f));
    ASSERT_EQ(c.common_transforms.size(), 3u);
    // Byte 12 is the low byte of the entry's fourth word, after three floats of 4 bytes each.
    EXPECT_EQ(c.common_transforms[2][12], 0x40);  // the parent word 0x70000040
    ASSERT_EQ(c.sequence_pointers.size(), 3u);
    // The absent sequence is stored as pointer 0 and keeps its slot, so the indexes of later
    // sequences do not shift.
    EXPECT_EQ(c.sequence_pointers[1], 0u);
    EXPECT_EQ(0, std::memcmp(c.header.data(), bytes.data(), 72));

    // Sequences are parsed in a second step from the same block, using the pointers found in the
    // first. The result has one slot per pointer, empty where the pointer is 0.
    auto seqs = parse_moby_sequences(bytes, c.sequence_pointers);
    ASSERT_TRUE(seqs.ok()) << seqs.error().message();
    ASSERT_EQ(seqs->size(), 3u);
    EXPECT_TRUE((*seqs)[0].has_value());
    EXPECT_FALSE((*seqs)[1].has_value());
    EXPECT_EQ((*seqs)[2]->frames.size(), 1u);
}

// Each case builds its bytes when the loop reaches it, and either checks the class or expects an
// error. The header fields patched here are the packet table offset at 0, counts at 4 to 6, the
// joint count at 8, the sequence count at 12, and the skeleton and common transform offsets at 20
// and 24.
TEST(MobyClass, HeaderEdges) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        std::function<void(const MobyClass&)> check;  // null: an error is expected
        std::string error;
    };
    const auto plain = [] { return test::encode_class(full_class()); };
    const Case cases[] = {
        {"71 bytes", [] { return std::vector<uint8_t>(71); }, nullptr,
         "read out of bounds for moby class header at 0x0 (+0x48) in a 0x47-byte buffer"},
        {"72 zero bytes", [] { return std::vector<uint8_t>(72); },
         [](const MobyClass& c) {
             // A bare 72-byte header is the smallest valid class: zero counts and offsets mean
             // empty parts, not errors.
             EXPECT_TRUE(c.packets0.empty() && c.skeleton.empty() && c.sequence_pointers.empty());
         },
         ""},
        {"table offset 0 with counts",
         [&] {
             auto b = plain();
             // The packet counts stay nonzero, so this shows that an offset of 0 alone is enough
             // to mean no packets.
             patch_i32(b, 0, 0);
             return b;
         },
         [](const MobyClass& c) { EXPECT_TRUE(c.packets0.empty() && c.packets1.empty() && c.metal_packets.empty()); },
         ""},
        {"negative table offset",
         [&] {
             auto b = plain();
             // A negative offset is treated like 0. It must not be turned into a large unsigned
             // offset and reported as out of bounds.
             patch_i32(b, 0, -16);
             return b;
         },
         [](const MobyClass& c) { EXPECT_TRUE(c.packets0.empty() && c.metal_packets.empty()); }, ""},
        {"metal group at the end of the table",
         [] {
             ClassSpec c = full_class();
             // The table now has 2 + 1 + 2 = 5 entries and the metal group takes the last two, so
             // a group that ends exactly at the table's end is accepted.
             c.metal = {test::metal_packet(0), test::metal_packet(2)};
             return test::encode_class(c);
         },
         [](const MobyClass& c) { EXPECT_EQ(c.metal_packets.size(), 2u); }, ""},
        {"metal group one past",
         [] {
             ClassSpec c = full_class();
             // The table has 2 + 1 + 1 = 4 entries, numbered 0 to 3, so a metal group starting at
             // entry 4 lies just past it.
             c.first_metal = 4;
             return test::encode_class(c);
         },
         nullptr, "moby class: metal packets past the packet table"},
        {"no metal packets: first index unchecked",
         [] {
             ClassSpec c = full_class();
             c.metal.clear();
             // An empty metal group reads no entry, so its first index may be anything, even 200
             // in a table of 3.
             c.first_metal = 200;
             return test::encode_class(c);
         },
         [](const MobyClass& c) { EXPECT_TRUE(c.metal_packets.empty()); }, ""},
        {"metal group may overlap group 1",
         [] {
             ClassSpec c = full_class();
             // The packet is encoded as group 1 but built as a metal packet, so that it still
             // parses once the counts are patched to make entry 2 the metal group. The patched
             // table has 2 + 0 + 1 = 3 entries, and first index 2 plus one packet just fits.
             c.group1 = {test::metal_packet(2)};
             c.metal = {};
             c.first_metal = 2;
             auto b = test::encode_class(c);
             b[6] = 1;  // one metal packet: the table's entry 2
             b[5] = 0;
             return b;
         },
         [](const MobyClass& c) {
             EXPECT_TRUE(c.packets1.empty());
             ASSERT_EQ(c.metal_packets.size(), 1u);
             EXPECT_EQ(c.metal_packets[0].vertices[0].blend(), JointBlend::single(2));
         },
         ""},
        {"joint count 0 ignores skeleton and common offsets",
         [&] {
             auto b = plain();
             b[8] = 0;
             // Both offsets point far outside the block. The class still parses because no joints
             // means neither is followed.
             patch_i32(b, 20, 0x7ffffff0);
             patch_i32(b, 24, 0x7ffffff0);
             return b;
         },
         [](const MobyClass& c) { EXPECT_TRUE(c.skeleton.empty() && c.common_transforms.empty()); }, ""},
        {"skeleton past the end",
         [&] {
             auto b = plain();
             // 200 matrices of 64 bytes need 12800 bytes, more than the block holds after the
             // skeleton offset.
             b[8] = 200;
             return b;
         },
         nullptr, "moby skeleton"},
        {"common transforms past the end",
         [&] {
             auto b = plain();
             // Three joints need 3 * 16 = 48 bytes of common transforms, but only 40 remain from
             // this offset.
             patch_i32(b, 24, static_cast<int32_t>(b.size() - 40));
             return b;
         },
         nullptr, "moby common trans"},
        {"sequence pointers past the end",
         [] {
             std::vector<uint8_t> b(80);
             // Three 4-byte pointers right after the 72-byte header would end at byte 84 of an
             // 80-byte buffer.
             b[12] = 3;
             return b;
         },
         nullptr, "read out of bounds for moby sequence pointers at 0x48 (+0xc) in a 0x50-byte buffer"},
        {"packet table past the end",
         [&] {
             auto b = plain();
             // Four table entries of 16 bytes need 64 bytes, and only 48 are left.
             patch_i32(b, 0, static_cast<int32_t>(b.size() - 48));
             return b;
         },
         nullptr, "moby packet table"},
        {"a failing packet fails the class",
         [] {
             ClassSpec c = full_class();
             // The damaged packet is the one in group 1. Its error comes back unchanged and the
             // two good packets before it are not returned.
             c.group1[0].entry_transfer_count = 9;
             return test::encode_class(c);
         },
         nullptr, "moby packet: entry/table transfer count mismatch"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = c.bytes();
        auto r = parse_moby_class(bytes);
        if (c.check) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            c.check(*r);
        } else {
            ASSERT_FALSE(r.ok()) << c.what;
            // Range errors carry offsets that depend on the encoder's layout, so these cases
            // compare the label alone unless the table gives the whole message. Other errors are
            // compared as full text.
            if (r.error().is_range() && !c.error.starts_with("read out of bounds"))
                EXPECT_EQ(r.error().label, c.error) << c.what;
            else
                EXPECT_EQ(r.error().message(), c.error) << c.what;
        }
    }
}

// The same bytes parse with the flag set and fail without it, which shows that the flag reaches
// the packet reader.
TEST(MobyClass, SecondGameLayoutIsHandedToThePackets) {
    ClassSpec c = full_class();
    c.second_game = true;
    const auto bytes = test::encode_class(c);
    EXPECT_TRUE(read_moby_class_header(true, bytes).ok());
    EXPECT_FALSE(read_moby_class_header(false, bytes).ok());
}

// Table entries give an offset and a class id, and the loader has to find a core block that starts
// at that offset. The core holds a good class at 0 and a broken one at b_at, aligned to 16 bytes.
TEST(MobyClass, CoreClassTable) {
    const auto a = test::encode_class(full_class());
    ClassSpec broken = full_class();
    // An epilogue of 0 makes the first packet invalid, which the failing class case below expects
    // to see reported.
    broken.group0[0].epilogue = 0;
    const auto b = test::encode_class(broken);
    ByteWriter core;
    core.raw(a).align(16);
    const uint64_t b_at = core.size();
    core.raw(b);
    const auto entry = test::class_table_entry;
    // Builds a header from a block list and a class table, so that each case can vary the two
    // separately. The header lives only during the call.
    auto load = [](std::vector<CoreBlock> blocks, std::vector<Record32> table, Bytes core) {
        CoreHeader h;
        h.blocks = std::move(blocks);
        h.moby_classes = std::move(table);
        return load_moby_class_blob(h, core);
    };
    const std::vector<CoreBlock> blocks = {
        {"moby_clas/0001", 0, a.size()},  // too short a name: not a class block
        {"tfrags", 0, 16},
        {"moby_class/0001", 0, a.size()},
        {"moby_class/0002", b_at, b.size()},
        {"moby_class/0003", b_at + b.size(), 1},
    };
    struct Case {
        const char* what;
        std::vector<Record32> table;
        size_t classes;
        std::string error;
    };
    // Offset 48 lies inside the first class block, yet it is an error, because the offset must
    // match the start of a block. The next case finds its block, but that block's one byte begins
    // where the core ends. In the last case the message names id 12 from the table, not the 0002
    // of the block name.
    const Case cases[] = {
        {"entries with offset 0 or below are skipped", {entry(0, 5), entry(-1, 6), entry(0, 7)}, 0, ""},
        {"no block at the offset", {entry(48, 9)}, 0, "moby class 9: no core block"},
        {"block outside the core", {entry(static_cast<int32_t>(b_at + b.size()), 9)}, 0,
         FormatError::range("moby class blob", b_at + b.size(), 1, core.size()).message()},
        {"a failing class", {entry(static_cast<int32_t>(b_at), 12)}, 0,
         "moby class 12: moby packet: epilogue vertex count 0"},
    };
    for (const auto& c : cases) {
        auto r = load(blocks, c.table, core.bytes);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            EXPECT_EQ(r->size(), c.classes) << c.what;
        } else {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_EQ(r.error().message(), c.error) << c.what;
        }
    }
    // The offset-0 entry is found only by its full "moby_class/" name.
    std::vector<CoreBlock> named = {blocks[0], blocks[2]};
    const std::vector<Record32> zero = {entry(0, 5)};
    auto r = load(named, zero, core.bytes);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());  // offset 0 is skipped before any lookup
    const std::vector<Record32> one = {entry(static_cast<int32_t>(b_at), 3)};
    // The good class is now copied over the broken one at b_at, with the buffer cut or grown to
    // end with it, so the same offset loads this time.
    named = {{"moby_class/0002", b_at, a.size()}};
    std::vector<uint8_t> core2 = core.bytes;
    core2.resize(b_at + a.size());
    std::copy(a.begin(), a.end(), core2.begin() + b_at);
    auto r2 = load(named, one, core2);
    ASSERT_TRUE(r2.ok()) << r2.error().message();
    ASSERT_EQ(r2->size(), 1u);
    // The id comes from the table entry, although the block is named 0002.
    EXPECT_EQ((*r2)[0].class_id, 3);
    EXPECT_EQ((*r2)[0].cls.packets0.size(), 2u);
}

// A gadget entry names a compressed stream by offset and size, and a class id that must also be in
// the moby class table. The stream is unpacked and then parsed as a class.
TEST(MobyClass, GadgetStreams) {
    const auto plain = test::encode_class(full_class());
    const std::vector<uint8_t> stream = wad_pack(plain);
    ByteWriter data;
    // The 32 leading bytes keep the stream away from offset 0, which is refused, and provide zeros
    // for the case that is not a WAD stream.
    data.zeros(32).raw(stream);
    const uint32_t size = static_cast<uint32_t>(stream.size());
    // A 16-byte table record of offset, id, size and a zero word.
    auto gadget = [](int32_t offset, int32_t id, int32_t size) {
        Record16 e;
        ByteWriter w;
        w.i32(offset).i32(id).i32(size).u32(0);
        std::copy(w.bytes.begin(), w.bytes.end(), e.bytes.begin());
        return e;
    };
    // Writes only the low byte of the id, which is enough for ids up to 255. Byte 8 is a marker
    // that shows later that the record was carried through to the result.
    auto class_entry = [](int32_t id) {
        Record32 e;
        e.bytes[4] = static_cast<uint8_t>(id);
        e.bytes[8] = 0x77;
        return e;
    };
    CoreHeader h;
    // Id 7 is listed twice, but the result has one class: the count follows the gadget table, not
    // the class table.
    h.moby_classes = {class_entry(3), class_entry(7), class_entry(7)};
    h.gadgets = {gadget(32, 7, static_cast<int32_t>(size))};
    auto r = load_gadget_classes(h, data.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].class_id, 7);
    EXPECT_EQ((*r)[0].bytes, plain);
    EXPECT_EQ((*r)[0].cls.packets0.size(), 2u);
    EXPECT_EQ((*r)[0].class_entry.bytes[8], 0x77);

    std::vector<uint8_t> broken_class = plain;
    // One byte short of the 72-byte class header. The stream itself unpacks, so the failure comes
    // from the class parser and gets the gadget prefix.
    broken_class.resize(71);
    ByteWriter broken;
    broken.zeros(32).raw(wad_pack(broken_class));
    struct Case {
        const char* what;
        Record16 entry;
        Bytes data;
        std::string error;
    };
    // The checks are separated by one byte where possible. Size 15 is a bad entry while 16 passes
    // on to the WAD check, and there fails on the zeros at offset 16. One byte more than the
    // stream runs past the data, and one byte less stays inside the data but disagrees with the
    // stream's own size.
    const Case cases[] = {
        {"offset 0", gadget(0, 7, static_cast<int32_t>(size)), data.bytes, "gadget 7: bad table entry"},
        {"size 15", gadget(32, 7, 15), data.bytes, "gadget 7: bad table entry"},
        {"past the data", gadget(32, 7, static_cast<int32_t>(size) + 1), data.bytes,
         FormatError::range("gadget stream", 32, size + 1, data.size()).message()},
        {"size one short", gadget(32, 7, static_cast<int32_t>(size) - 1), data.bytes,
         "gadget 7: not a WAD stream of the table's size"},
        {"not a WAD stream", gadget(16, 7, 16), data.bytes, "gadget 7: not a WAD stream of the table's size"},
        {"no class table entry", gadget(32, 9, static_cast<int32_t>(size)), data.bytes,
         "gadget 9: no moby class table entry"},
        {"a class too short", gadget(32, 3, static_cast<int32_t>(broken.size() - 32)), broken.bytes,
         "gadget 3: read out of bounds for moby class header at 0x0 (+0x48) in a 0x47-byte buffer"},
    };
    for (const auto& c : cases) {
        // Only the gadget entry changes between cases. The class table stays, so ids 3 and 7 are
        // known and 9 is not.
        h.gadgets = {c.entry};
        auto e = load_gadget_classes(h, c.data);
        ASSERT_FALSE(e.ok()) << c.what;
        EXPECT_EQ(e.error().message(), c.error) << c.what;
    }
}

TEST(MobyClass, StandAloneMesh) {
    // A mesh buffer: the four counts, the packet table offset, then packets.
    ByteWriter w;
    // The counts are one packet in group 0, none in group 1 and one metal packet, with the metal
    // group starting at entry 1. The table offset is written as 0 and patched once the packets are
    // in place.
    w.u8(1).u8(0).u8(1).u8(1).u32(0);
    // The packet data goes into the buffer now and the returned 16-byte entries are kept, since
    // the table follows the packets.
    const auto e0 = test::append_packet(w, test::single_joint_packet(4), false);
    const auto e1 = test::append_packet(w, test::metal_packet(5), false);
    w.align(16);
    w.put_u32(4, static_cast<uint32_t>(w.size()));
    w.raw(e0).raw(e1);
    MobyClass target;
    // The target begins with stale values. Reading a mesh must replace the packet groups and
    // header bytes 4 to 7 but leave the joint count in byte 8 alone, so 33 survives.
    target.header[4] = 9;
    target.header[8] = 33;
    target.packets1.resize(3);
    ASSERT_TRUE(read_moby_mesh(false, w.bytes, target).ok());
    EXPECT_EQ(target.packets0.size(), 1u);
    EXPECT_TRUE(target.packets1.empty());
    EXPECT_EQ(target.metal_packets.size(), 1u);
    EXPECT_EQ(target.header[4], 1);
    EXPECT_EQ(target.header[7], 1);
    EXPECT_EQ(target.header[8], 33);

    struct Case {
        std::vector<uint8_t> bytes;
        std::string error;
    };
    std::vector<uint8_t> past = w.bytes;
    // Metal entries would be 2 to 2, in a table of 1 + 0 + 1 = 2 entries.
    past[3] = 2;
    std::vector<uint8_t> table = w.bytes;
    // The counts now add up to 3 + 0 + 1 = 4 entries, or 64 bytes, while the table has just the 32
    // bytes at the end of the buffer.
    table[0] = 3;
    const Case cases[] = {
        {{1, 2, 3}, "read out of bounds for u8 at 0x3 (+0x1) in a 0x3-byte buffer"},
        {{}, "read out of bounds for u8 at 0x0 (+0x1) in a 0x0-byte buffer"},
        {{1, 2, 3, 4, 5, 6, 7}, "read out of bounds for u32 at 0x4 (+0x4) in a 0x7-byte buffer"},
        {past, "moby mesh: metal packets past the packet table"},
        {table, FormatError::range("moby mesh packet table", w.size() - 32, 64, w.size()).message()},
    };
    for (const auto& c : cases) {
        auto r = read_moby_mesh(false, c.bytes, target);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error().message(), c.error);
    }
}

TEST(MobyClass, SequenceListFailsOnItsFirstBadSequence) {
    std::vector<uint8_t> bytes(64);
    bytes[16] = 1;  // one frame whose pointer has top nibble 1
    bytes[31] = 0x10;
    // Neither pointer is followed. Taken as a sequence at offset 0, these bytes would have a frame
    // pointer of 0x10000000, and 0xffffffff would be far out of bounds. Both still get a slot in
    // the list.
    const uint32_t pointers[] = {0xffffffffu, 0};
    auto r = parse_moby_sequences(bytes, pointers);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 2u);
    // The 28-byte sequence header at 60 would end at 88 in a 64-byte buffer. The 0 before it is
    // skipped, so this is the error that comes back.
    const uint32_t bad[] = {0, 60};
    auto e = parse_moby_sequences(bytes, bad);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), FormatError::range("moby sequence header", 60, 28, 64));
}

// Bit 15 of the second argument selects the mirror, so 0x7fff, with all lower bits set, must give
// the plain matrix. Mirroring negates x, y and z of row 1 and leaves its w and the other two rows
// as they are.
TEST(MobyClass, RotationMatrixMirror) {
    const Ps2Vec rot{Ps2Float::from_host(0.3f), Ps2Float::from_host(-1.1f), Ps2Float::from_host(2.0f), {}};
    const Ps2Mat34 plain = euler_to_matrix(rot.x, rot.y, rot.z);
    EXPECT_EQ(moby_rotation_matrix(rot, 0x7fff), plain);
    const Ps2Mat34 mirrored = moby_rotation_matrix(rot, 0x8000);
    EXPECT_EQ(mirrored[0], plain[0]);
    EXPECT_EQ(mirrored[2], plain[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mirrored[1][i].bits, plain[1][i].bits ^ 0x80000000u) << i;
    EXPECT_EQ(mirrored[1].w, plain[1].w);
    // No rotation: row 1 is (0, 1, 0); its zeros stay +0 rather than -0.
    const Ps2Mat34 none = moby_rotation_matrix(Ps2Vec{}, 0x8000);
    // Flipping the sign bit alone would give 0x80000000 here, so the bits are compared to pin +0.
    EXPECT_EQ(none[1].x.bits, 0u);
    EXPECT_EQ(none[1].y, Ps2Float::from_host(-1.0f));
    EXPECT_EQ(none[1].z.bits, 0u);
}

// Every class of the level is in the map, each id once; an id loaded twice
// maps to its later class, whose meshes the level draws it with.
TEST(MobyClass, ClassIndexByIdTakesEveryClassTheLastOfAnId) {
    EXPECT_TRUE(class_index_by_id({}).empty());
    std::vector<LevelMobyClass> classes(5);
    // Id 71 is at indexes 1 and 2 and must map to 2. The negative id checks that ids are used as
    // signed keys.
    const int32_t ids[] = {608, 71, 71, -3, 5};
    for (size_t i = 0; i < classes.size(); ++i) classes[i].class_id = ids[i];
    const std::unordered_map<int32_t, uint64_t> want{{608, 0}, {71, 2}, {-3, 3}, {5, 4}};
    EXPECT_EQ(class_index_by_id(classes), want);
}

TEST(MobyClass, SmallHelpers) {
    // A 16-byte buffer with the three letters passes. One byte less or a lower-case letter fails.
    std::vector<uint8_t> wad(16);
    wad[0] = 'W', wad[1] = 'A', wad[2] = 'D';
    EXPECT_TRUE(is_wad(wad));
    EXPECT_FALSE(is_wad(Bytes(wad).first(15)));
    wad[2] = 'd';
    EXPECT_FALSE(is_wad(wad));

    Ps2Mat4 m = identity_matrix(), copy{};
    // One value off the identity, so the comparison would notice a copy that left out the fourth
    // row.
    m[3].y = Ps2Float::from_host(5.0f);
    copy_mat4(copy, m);
    EXPECT_EQ(copy, m);

    ByteWriter w;
    // The image header starts at offset 8 with width 2, height 3 and two more words, followed by 2
    // * 3 = 6 one-byte pixels.
    w.zeros(8).i32(2).i32(3).u32(8).u32(12).raw({1, 2, 3, 4, 5, 6});
    auto img = read_core_image(8, w.bytes);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 2);
    EXPECT_EQ(img->word12, 12u);
    EXPECT_EQ(img->pixels.size(), 6u);
    EXPECT_EQ(img->pixels[5], 6);
    // Offsets of 0 or below give no image, as does a buffer one byte too short for its pixels.
    // These are empty results, not errors with a message.
    EXPECT_FALSE(read_core_image(0, w.bytes).has_value());
    EXPECT_FALSE(read_core_image(-8, w.bytes).has_value());
    EXPECT_FALSE(read_core_image(8, Bytes(w.bytes).first(w.size() - 1)).has_value());
    // Byte 12 is the height, 4 bytes into the image header at 8.
    w.put_i32(12, -3);
    EXPECT_FALSE(read_core_image(8, w.bytes).has_value());
}

}  // namespace
}  // namespace qz::formats
