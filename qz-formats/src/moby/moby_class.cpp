/*
 * Turns a class block into a MobyClass by reading its fixed header and following the offsets in
 * it, which count from the start of the block. Level classes are located through the core's block
 * list, while gadget classes are unpacked from WAD streams first; both then go through
 * read_moby_class_header. Sequence pointers are only collected there, and parse_moby_sequences
 * resolves them in a separate step. A stand-alone mesh can later replace the packet groups of a
 * parsed class. Most readers return an error on bad data, but read_core_image answers with an
 * empty optional.
 */
#include "qz-formats/src/moby/moby_class.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace qz::formats {

Ps2Mat4 identity_matrix() {
    Ps2Mat4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = ps2::kOne;
    return m;
}

namespace {

struct PacketGroups {
    std::vector<MobyPacket> g0, g1, metal;
};

// All groups index one table of 16-byte entries. With c0 = 3 and c1 = 2, g0 takes entries 0 to 2
// and g1 entries 3 and 4. The metal group starts at first_metal, which may lie inside the other
// two, so entries can be shared.
FResult<PacketGroups> read_groups(bool second_game, Bytes data, uint64_t table, uint8_t c0, uint8_t c1, uint8_t m,
                                  uint8_t first_metal) {
    PacketGroups out;
    QZ_TRY(out.g0, read_packet_group(second_game, data, table, 0, c0, false));
    QZ_TRY(out.g1, read_packet_group(second_game, data, table, c0, c1, false));
    QZ_TRY(out.metal, read_packet_group(second_game, data, table, first_metal, m, true));
    return out;
}

}  // namespace

// Offsets below 1 mean the part is absent and leave its vector empty, which is not an error. A
// part that is present but does not fit in the block fails the whole class.
FResult<MobyClass> read_moby_class_header(bool second_game, Bytes data) {
    QZ_TRY(Bytes header, sub_slice(data, 0, 72, "moby class header"));
    MobyClass c;
    std::memcpy(c.header.data(), header.data(), 72);
    const uint64_t sequences = c.header[12];
    if (sequences > 0) {
        // The pointer array follows the header directly, so it needs no offset of its own. Values
        // are kept raw, including those below 1, so that slot numbers stay intact.
        QZ_TRY(Bytes pointers, sub_slice(data, 72, sequences * 4, "moby sequence pointers"));
        for (uint64_t i = 0; i < sequences; ++i) c.sequence_pointers.push_back(*read_u32_at(pointers, 4 * i));
    }
    const int32_t table = *read_i32_at(header, 0);
    if (table > 0) {
        const uint8_t c0 = c.header[4], c1 = c.header[5], m = c.header[6], f = c.header[7];
        // Keeping f at or below c0 + c1 means f + m never exceeds c0 + c1 + m, so the range check
        // below covers the metal group too. With counts 3, 2 and 1, f may be 0 to 5 and 96 bytes
        // are checked.
        if (m != 0 && f > c0 + c1) return FormatError::msg("moby class: metal packets past the packet table");
        QZ_CHECK(check_range(data, static_cast<uint64_t>(table), (uint64_t{c0} + c1 + m) * 16, "moby packet table"));
        QZ_TRY(PacketGroups g, read_groups(second_game, data, static_cast<uint64_t>(table), c0, c1, m, f));
        c.packets0 = std::move(g.g0);
        c.packets1 = std::move(g.g1);
        c.metal_packets = std::move(g.metal);
    }
    const uint64_t joints = c.header[8];
    const int32_t skeleton = *read_i32_at(header, 20);
    // The skeleton stays empty if either the joint count or the offset is missing;
    // moby_class_bind_pose then fills in identity matrices.
    if (joints != 0 && skeleton > 0) {
        QZ_TRY(Bytes s, sub_slice(data, static_cast<uint64_t>(skeleton), joints * 64, "moby skeleton"));
        c.skeleton.resize(joints);
        // Sixteen words per joint, row by row, moved as raw bits. Word 6 of joint 2 is read at 64
        // * 2 + 24 = 152 and lands in row 1, lane 2.
        for (uint64_t j = 0; j < joints; ++j)
            for (uint64_t i = 0; i < 16; ++i)
                c.skeleton[j][i / 4][static_cast<int>(i % 4)] = Ps2Float::from_bits(*read_u32_at(s, 64 * j + 4 * i));
    }
    const int32_t common = *read_i32_at(header, 24);
    if (joints != 0 && common > 0) {
        QZ_TRY(c.common_transforms, (read_pod_array<std::array<uint8_t, 16>>(data, static_cast<uint64_t>(common),
                                                                             joints, "moby common trans")));
    }
    return c;
}

FResult<MobyClass> parse_moby_class(Bytes data) { return read_moby_class_header(false, data); }

// Matches on both offset and name prefix, since a block of another kind does not qualify even at
// the same offset. Callers here skip entries with an offset below 1 first; a negative one would
// widen to a huge unsigned value and match nothing sensible.
FResult<Bytes> moby_class_block(std::span<const CoreBlock> blocks, const Record32& entry, Bytes core) {
    const int32_t offset = entry.i32(0);
    for (const auto& b : blocks) {
        if (b.offset != static_cast<uint64_t>(offset) || b.name.size() <= 10 || !b.name.starts_with("moby_class/"))
            continue;
        return sub_slice(core, b.offset, b.size, "moby class blob");
    }
    return FormatError::msg(fmt::format("moby class {}: no core block", entry.i32(4)));
}

// Results keep table order but leave out unused entries, so a position in the result is not a
// table index; use class_id instead. One class that fails to parse fails the whole load.
FResult<std::vector<LevelMobyClass>> load_moby_class_blob(const CoreHeader& header, Bytes core) {
    std::vector<LevelMobyClass> out;
    for (const auto& entry : header.moby_classes) {
        if (entry.i32(0) < 1) continue;
        QZ_TRY(Bytes block, moby_class_block(header.blocks, entry, core));
        auto cls = read_moby_class_header(header.second_game, block);
        if (!cls.ok()) return FormatError::msg(fmt::format("moby class {}: {}", entry.i32(4), cls.error().message()));
        out.push_back({std::move(cls).value(), entry, entry.i32(4)});
    }
    return out;
}

FResult<std::vector<GadgetClass>> load_gadget_classes(const CoreHeader& header, Bytes data) {
    std::vector<GadgetClass> out;
    for (const Record16& g : header.gadgets) {
        const int32_t id = g.i32(4), offset = g.i32(0), size = g.i32(8);
        // The minimum of 16 bytes also covers the magic and the size word at bytes 3 to 6 read
        // below.
        if (offset < 1 || size < 16) return FormatError::msg(fmt::format("gadget {}: bad table entry", id));
        QZ_TRY(Bytes stream, sub_slice(data, static_cast<uint64_t>(offset), static_cast<uint64_t>(size), "gadget stream"));
        if (!(stream[0] == 'W' && stream[1] == 'A' && stream[2] == 'D') ||
            *read_u32_at(stream, 3) != static_cast<uint32_t>(size))
            return FormatError::msg(fmt::format("gadget {}: not a WAD stream of the table's size", id));
        // Takes the first table entry with this id, and does not ask whether that entry has an
        // offset of its own.
        const auto entry = std::find_if(header.moby_classes.begin(), header.moby_classes.end(),
                                        [id](const Record32& e) { return e.i32(4) == id; });
        if (entry == header.moby_classes.end())
            return FormatError::msg(fmt::format("gadget {}: no moby class table entry", id));
        GadgetClass gc;
        // Unpacking comes before parsing because the offsets in the class header refer to the
        // unpacked block, not to the stream.
        QZ_TRY(gc.bytes, wad_decompress(stream));
        auto cls = read_moby_class_header(false, gc.bytes);
        if (!cls.ok()) return FormatError::msg(fmt::format("gadget {}: {}", id, cls.error().message()));
        gc.cls = std::move(cls).value();
        gc.gadget_entry = g;
        gc.class_entry = *entry;
        gc.class_id = id;
        out.push_back(std::move(gc));
    }
    return out;
}

// The buffer starts with the same four count bytes as class header bytes 4 to 7, followed by the
// packet table offset. The target is changed only after every group has been read, so an error
// leaves it as it was.
FResult<void> read_moby_mesh(bool second_game, Bytes buffer, MobyClass& target) {
    if (buffer.size() < 4) return FormatError::range("u8", buffer.size(), 1, buffer.size());
    QZ_TRY(uint32_t table, read_u32_at(buffer, 4));
    const uint8_t c0 = buffer[0], c1 = buffer[1], m = buffer[2], f = buffer[3];
    if (m != 0 && f > c0 + c1) return FormatError::msg("moby mesh: metal packets past the packet table");
    QZ_CHECK(check_range(buffer, table, (uint64_t{c0} + c1 + m) * 16, "moby mesh packet table"));
    QZ_TRY(PacketGroups g, read_groups(second_game, buffer, table, c0, c1, m, f));
    target.packets0 = std::move(g.g0);
    target.packets1 = std::move(g.g1);
    target.metal_packets = std::move(g.metal);
    // Keeps the header's counts in step with the groups just replaced.
    std::memcpy(target.header.data() + 4, buffer.data(), 4);
    return {};
}

FResult<std::vector<std::optional<MobySequence>>> parse_moby_sequences(Bytes data,
                                                                       std::span<const uint32_t> pointers) {
    std::vector<std::optional<MobySequence>> out;
    out.reserve(pointers.size());
    for (uint32_t p : pointers) {
        // An empty entry is pushed rather than skipped, so entry i still belongs to pointer i and
        // MobyBindPose::sequence can look it up by slot.
        if (static_cast<int32_t>(p) < 1) {
            out.emplace_back();
            continue;
        }
        QZ_TRY(MobySequence s, read_moby_sequence(data, p, 0, 0));
        out.emplace_back(std::move(s));
    }
    return out;
}

Ps2Mat34 moby_rotation_matrix(const Ps2Vec& rotation, uint32_t flags) {
    Ps2Mat34 m = euler_to_matrix(rotation.x, rotation.y, rotation.z);
    if (flags & 0x8000) {
        for (int i = 0; i < 3; ++i) m[1][i] = m[1][i].is_zero() ? ps2::kZero : ps2_neg(m[1][i]);
    }
    return m;
}

void copy_mat4(Ps2Mat4& destination, const Ps2Mat4& source) {
    for (size_t row = 0; row < 4; ++row) destination[row] = source[row];
}

// The layout is width, height, two words kept as they are, then one byte per pixel. The pixels are
// a view into data, which must outlive the result.
std::optional<CoreImage> read_core_image(int32_t image_offset, Bytes data) {
    if (image_offset <= 0) return std::nullopt;
    const uint64_t at = static_cast<uint64_t>(image_offset);
    if (!in_bounds(data.size(), at, 16)) return std::nullopt;
    CoreImage img;
    img.width = *read_i32_at(data, at);
    img.height = *read_i32_at(data, at + 4);
    if (img.width < 0 || img.height < 0) return std::nullopt;
    img.word8 = *read_u32_at(data, at + 8);
    img.word12 = *read_u32_at(data, at + 12);
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the bounds check.
    const uint64_t n = uint64_t(static_cast<uint32_t>(img.width)) * static_cast<uint32_t>(img.height);
    if (!in_bounds(data.size(), at + 16, n)) return std::nullopt;
    img.pixels = data.subspan(at + 16, n);
    return img;
}

}  // namespace qz::formats
