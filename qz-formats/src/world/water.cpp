/*
 * Decodes the static water data from an EE memory image, where records name their parts by 32-bit
 * EE address, and reads the water cuboids from the gameplay file by offset. The manager reader
 * gathers body headers, manager words, tags, quads and a byte block, then runs the ripple reader,
 * which checks its order tables against one another. Strip groups are built list by list through
 * the single-strip reader. The readers share no state, and the first failed read or check returns
 * its error and drops whatever was built so far.
 */
#include "qz-formats/src/world/water.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::formats {

namespace {


// One order table: 46 signed byte offsets into records of `size` bytes.
FResult<std::array<uint16_t, kRippleElements>> read_order(const EeImage& image, uint32_t base, int32_t size) {
    std::array<uint16_t, kRippleElements> out{};
    for (uint32_t i = 0; i < kRippleElements; ++i) {
        QZ_TRY(Bytes b, ee_slice(image, base + 2 * i, 2));
        const int32_t entry = static_cast<int16_t>(load_le16(b.data()));
        // The sign needs its own test: -12 with size 12 passes the other two, and the cast below
        // would turn its index -1 into 65535. With size 12, entry 36 gives index 3, 3264 gives the
        // highest accepted index 272, and 3276 is refused.
        if (entry < 0 || entry % size != 0 || entry / size >= 273)
            return FormatError::msg(fmt::format("bad sub-block order entry {} at {:#x}", entry, base));
        out[i] = static_cast<uint16_t>(entry / size);
    }
    return out;
}

}  // namespace

FResult<RippleTables> read_ripple_tables(const EeImage& image, const RippleDescriptor& d) {
    RippleTables t;
    for (uint32_t k = 0; k < 9; ++k) {
        QZ_TRY(t.params[k], ee_read_f32(image, d.params + 4 * k));
    }
    for (uint32_t i = 0; i < kRippleElements; ++i) {
        QZ_TRY(t.pairs[i][0], ee_read_u32(image, d.pairs + 8 * i));
        QZ_TRY(t.pairs[i][1], ee_read_u32(image, d.pairs + 8 * i + 4));
    }
    for (uint32_t i = 0; i < kRippleElements; ++i) {
        QZ_TRY(t.words[i], ee_read_u32(image, d.words + 4 * i));
    }
    // The three tables hold the same order scaled by different record sizes, so index 5 is stored
    // as 60, 20 and 40. Once divided down they must match exactly, which is why a single order is
    // enough for the result.
    QZ_TRY(t.order, read_order(image, d.colour_order, 12));
    QZ_TRY(auto env_uv, read_order(image, d.env_uv_order, 4));
    if (env_uv != t.order) return FormatError::msg("ripple colour / env-UV / position order tables disagree");
    QZ_TRY(auto position, read_order(image, d.position_order, 8));
    if (position != t.order) return FormatError::msg("ripple colour / env-UV / position order tables disagree");
    return t;
}

FResult<WaterLook> read_water_look(const EeImage& image, uint32_t address) {
    QZ_TRY(Bytes r, ee_slice(image, address, 24));
    const uint8_t* p = r.data();
    WaterLook look;
    for (size_t i = 0; i < 4; ++i) look.colour_a[i] = p[i];
    for (size_t i = 0; i < 3; ++i) look.colour_b[i] = p[4 + i];
    // The floats start at 8, after the seven colour bytes; byte 7 is not kept.
    for (size_t i = 0; i < 4; ++i) look.values[i] = Ps2Float{load_le32(p + 8 + 4 * i)};
    return look;
}

FResult<std::vector<uint16_t>> read_water_masks(const EeImage& image, uint32_t address, uint64_t count,
                                                uint64_t stride) {
    std::vector<uint16_t> out;
    // The cap keeps a huge count from reserving memory before a read has had the chance to fail;
    // longer lists still grow past 4096.
    out.reserve(static_cast<size_t>(std::min<uint64_t>(count, 4096)));
    // Dividing the remaining address space by the stride tests the limit without a product that
    // could overflow. From 0xFFFFFFF0 with stride 8 the quotient is 1, so mask 1 is tried and mask
    // 2 refused. A stride of 0 skips the division and reads the same mask `count` times.
    for (uint64_t i = 0; i < count; ++i) {
        // A mask past the top of the address space is no more in the overlay
        // than one past its last section.
        if (stride != 0 && i > (0xFFFFFFFFull - address) / stride)
            return FormatError::msg(fmt::format("EE address {:#x} (+{:#x}) is not in the overlay",
                                                uint64_t{address} + i * stride, 2));
        const uint64_t at = uint64_t{address} + i * stride;
        QZ_TRY(Bytes b, ee_slice(image, static_cast<uint32_t>(at), 2));
        out.push_back(load_le16(b.data()));
    }
    return out;
}

FResult<WaterStrip> read_water_strip(const EeImage& image, uint32_t a) {
    QZ_TRY(Bytes r, ee_slice(image, a, 96));
    const uint8_t* p = r.data();
    const uint32_t n = load_le32(p + 12);
    // The count is unsigned here, so a negative stored value fails the upper limit, and the
    // message prints it signed again. The limit also keeps the vertex slice at 65536 bytes or
    // less.
    if (n < 3 || n > 4096)
        return FormatError::msg(fmt::format("strip {:#x}: implausible vertex count {}", a, static_cast<int32_t>(n)));
    WaterStrip s;
    // The record's first three words are EE addresses: 16 bytes per vertex, 8 per pair, and one
    // 16-byte block. The slices are taken before the resizes, so the loop below stays inside them.
    QZ_TRY(Bytes v, ee_slice(image, load_le32(p), 16 * uint64_t{n}));
    QZ_TRY(Bytes pr, ee_slice(image, load_le32(p + 4), 8 * uint64_t{n}));
    QZ_TRY(Bytes blk, ee_slice(image, load_le32(p + 8), 16));
    s.vertices.resize(n);
    s.pairs.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 4; ++k) s.vertices[i][k] = load_le32(v.data() + 16 * i + 4 * k);
        for (size_t k = 0; k < 2; ++k) s.pairs[i][k] = load_le32(pr.data() + 8 * i + 4 * k);
    }
    for (size_t k = 0; k < 4; ++k) s.block[k] = Ps2Float{load_le32(blk.data() + 4 * k)};
    s.word_16 = load_le32(p + 16);
    s.word_20 = load_le32(p + 20);
    s.float_24 = Ps2Float{load_le32(p + 24)};
    s.word_28 = load_le32(p + 28);
    s.float_32 = Ps2Float{load_le32(p + 32)};
    s.float_36 = Ps2Float{load_le32(p + 36)};
    s.word_40 = load_le32(p + 40);
    s.word_44 = load_le32(p + 44);
    s.word_48 = load_le32(p + 48);
    s.word_52 = load_le32(p + 52);
    s.word_56 = load_le32(p + 56);
    s.half_60 = load_le16(p + 60);
    for (size_t k = 0; k < 4; ++k) s.floats_64[k] = Ps2Float{load_le32(p + 64 + 4 * k)};
    // Bytes 62-63 and 84-91 of the record are not kept, hence the jump from 80 to 92.
    s.word_80 = load_le32(p + 80);
    s.float_92 = Ps2Float{load_le32(p + 92)};
    s.address = a;
    return s;
}

FResult<std::vector<StripGroup>> read_water_strip_groups(const EeImage& image, std::span<const StripList> lists) {
    std::vector<StripGroup> out;
    for (const StripList& l : lists) {
        // A list with a count of 0 still yields a group, so groups stay in step with `lists` by
        // index.
        StripGroup g{{}, l.first, l.class_id, l.kind};
        for (uint32_t i = 0; i < l.count; ++i) {
            QZ_TRY(WaterStrip s, read_water_strip(image, l.first + 96 * i));
            g.strips.push_back(std::move(s));
        }
        out.push_back(std::move(g));
    }
    return out;
}

FResult<std::vector<BodyHeader>> read_body_headers(const EeImage& image, uint32_t first, uint32_t count) {
    std::vector<BodyHeader> out;
    for (uint32_t i = 0; i < count; ++i) {
        // The slice asks for 80 bytes though the last field kept ends at 72, so a record cut short
        // in its tail is an error too. Bytes 32-67 are skipped.
        QZ_TRY(Bytes b, ee_slice(image, first + kWaterBodyStride * i, 80));
        const uint8_t* p = b.data();
        BodyHeader h;
        h.floats_0 = {Ps2Float{load_le32(p)}, Ps2Float{load_le32(p + 4)}};
        h.float_8 = Ps2Float{load_le32(p + 8)};
        h.words_12 = {load_le32(p + 12), load_le32(p + 16)};
        h.word_20 = load_le32(p + 20);
        h.word_24 = load_le32(p + 24);
        h.byte_28 = p[28];
        h.byte_29 = p[29];
        h.half_30 = load_le16(p + 30);
        h.word_68 = load_le32(p + 68);
        out.push_back(h);
    }
    return out;
}

FResult<WaterManagerData> read_water_manager_data(const EeImage& image, const ManagerDescriptor& d,
                                                  const RippleDescriptor& ripple) {
    WaterManagerData out;
    QZ_TRY(out.bodies, read_body_headers(image, d.bodies, d.body_count));
    for (uint32_t i = 0; i < d.manager_count; ++i) {
        // Manager i is spread over three parallel word arrays, gathered here into one triple.
        std::array<uint32_t, 3> m;
        QZ_TRY(m[0], ee_read_u32(image, d.manager_a + 4 * i));
        QZ_TRY(m[1], ee_read_u32(image, d.manager_b + 4 * i));
        QZ_TRY(m[2], ee_read_u32(image, d.manager_c + 4 * i));
        out.managers.push_back(m);
    }
    for (uint32_t i = 0; i < d.body_count; ++i) {
        // Tags are 16-bit values spaced 4 bytes apart; the upper half of each slot is ignored.
        QZ_TRY(Bytes b, ee_slice(image, d.body_tags + 4 * i, 2));
        out.body_tags.push_back(load_le16(b.data()));
    }
    for (uint32_t j = 0; j < 5; ++j) {
        QZ_TRY(Bytes b, ee_slice(image, d.quads + 16 * j, 16));
        for (size_t k = 0; k < 4; ++k) out.quads[j][k] = load_le32(b.data() + 4 * k);
    }
    QZ_TRY(Bytes blk, ee_slice(image, d.block, 20));
    // std::copy does no bounds check, so `block` must have room for the 20 bytes sliced above.
    std::copy(blk.begin(), blk.end(), out.block.begin());
    QZ_TRY(out.ripple, read_ripple_tables(image, ripple));
    out.bodies_address = d.bodies;
    return out;
}

RippleTables clone_ripple_tables(const WaterManagerData& data) { return data.ripple; }

FResult<std::vector<WaterCuboid>> read_water_cuboids(Bytes gameplay) {
    // The word at byte 96 is the section's offset, and 0 means there is no section, which gives an
    // empty list and not an error.
    QZ_TRY(uint32_t s, read_u32_at(gameplay, 96));
    if (s == 0) return std::vector<WaterCuboid>{};
    QZ_TRY(uint32_t n, read_u32_at(gameplay, s));
    if (n > 65536) return FormatError::msg("implausible cuboid count");
    std::vector<WaterCuboid> out;
    for (uint64_t i = 0; i < n; ++i) {
        // Records follow a 16-byte section head whose first word is the count. With the section at
        // 4096, cuboid 2 starts at 4096 + 16 + 256 = 4368. The sum is done in 64 bits, so it
        // cannot wrap before the bounds check.
        const uint64_t at = uint64_t{s} + 16 + 128 * i;
        QZ_TRY(Bytes rec, sub_slice(gameplay, at, 128, "cuboid"));
        WaterCuboid c;
        // Only the first 112 of the 128 bytes are kept. The reads are dereferenced unchecked
        // because the last one, at byte 108, lies within the slice.
        for (size_t w = 0; w < 28; ++w) c.words[w] = *read_u32_at(rec, 4 * w);
        out.push_back(c);
    }
    return out;
}

FResult<std::vector<uint32_t>> read_u32_list(Bytes bytes, uint64_t count) {
    std::vector<uint32_t> out;
    // Nothing is reserved from `count`, so an oversized one fails at the first word past the end.
    // Bytes beyond the last word asked for are ignored.
    for (uint64_t i = 0; i < count; ++i) {
        QZ_TRY(uint32_t v, read_u32_at(bytes, 4 * i));
        out.push_back(v);
    }
    return out;
}

}  // namespace qz::formats
