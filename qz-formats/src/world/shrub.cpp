/*
 * Reads shrub classes and instances, and works out which triangles a shrub packet draws by
 * following the console's own steps. A packet's VIF list is unpacked into a model of the input
 * buffer; tags, ad-gifs and vertices are decoded from there and placed in a model of the output
 * buffer, which is then walked as the GS would read it. The walk yields primitives holding vertex
 * indices and a texture slot, and shrub_packet_triangles turns them into triangles. The remaining
 * functions derive billboard scales, GS texture registers and texture coordinates from the parsed
 * data.
 */
#include "qz-formats/src/world/shrub.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "qz-formats/src/containers/vif.hpp"

namespace qz::formats {

namespace {


constexpr size_t kInputQwords = 0x76;
constexpr size_t kOutputSlots = 0xa8;

FormatError shrub_packet_error(std::string_view text) { return FormatError::msg(fmt::format("shrub packet: {}", text)); }

using Qword = std::array<uint32_t, 4>;

// Keeps a written flag per quadword, because the buffer starts as zeros and a real zero could not
// otherwise be told from a place no unpack filled.
struct InputBuffer {
    std::array<Qword, kInputQwords> q{};
    std::array<bool, kInputQwords> written{};

    // The index is signed so that a sum of header values that comes out negative is refused here
    // and does not wrap to a large index.
    FResult<Qword> read(int64_t p, const char* label) const {
        if (p < 0 || static_cast<uint64_t>(p) >= kInputQwords)
            return shrub_packet_error(fmt::format("{} outside the input buffer", label));
        if (!written[static_cast<size_t>(p)])
            return shrub_packet_error(fmt::format("{} reads an input quadword no unpack wrote", label));
        return q[static_cast<size_t>(p)];
    }
};

// Replays the VIF list on an empty buffer. Codes or modes that would make the plain copy below
// differ from what the VIF does are errors, not ignored.
FResult<InputBuffer> fill_input(Bytes list) {
    QZ_TRY(auto commands, vif_unpack(list));
    InputBuffer in;
    size_t unpacks = 0;
    for (const VifCommand& c : commands) {
        if (c.is_unpack()) {
            const uint8_t f = c.format();
            if (f != kVifV4_32 && f != kVifV4_16) return shrub_packet_error("unpack is neither V4_32 nor V4_16");
            if (!(c.imm & 0x8000)) return shrub_packet_error("unpack without FLG (not TOPS-relative)");
            const uint64_t address = c.imm & 0x3ff, n = c.num;
            // A NUM of 0 means 256 quadwords to the VIF, which could not fit either.
            if (n == 0 || address + n > kInputQwords)
                return shrub_packet_error("unpack runs past the 0x76-qw input buffer");
            // USN picks zero extension for 16-bit data: 0xffff becomes 0x0000ffff with it and
            // 0xffffffff without. It has no effect on 32-bit data.
            const bool usn = (c.imm & 0x4000) != 0;
            for (uint64_t k = 0; k < n; ++k) {
                Qword& q = in.q[address + k];
                for (size_t w = 0; w < 4; ++w) {
                    if (f == kVifV4_32) {
                        q[w] = load_le32(c.data.data() + 16 * k + 4 * w);
                    } else {
                        const uint16_t h = load_le16(c.data.data() + 8 * k + 2 * w);
                        q[w] = usn ? uint32_t{h} : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
                    }
                }
                in.written[address + k] = true;
            }
            ++unpacks;
            continue;
        }
        switch (c.cmd) {
            case 0x00:  // NOP
                break;
            case 0x01:  // STCYCL
                // Equal CL and WL make the VIF write quadwords one after another; unequal values
                // would skip or fill, which the copy loop does not model.
                if ((c.imm & 0xff) != (c.imm >> 8)) return shrub_packet_error("STCYCL with CL != WL");
                break;
            case 0x05:  // STMOD
                // Other modes add row register values to the unpacked data, so the words stored
                // above would be wrong.
                if ((c.imm & 3) != 0) return shrub_packet_error("STMOD mode != 0");
                break;
            default:
                return shrub_packet_error(fmt::format("unexpected VIF code {}", c.cmd));
        }
    }
    if (unpacks != 3) return shrub_packet_error(fmt::format("expected 3 unpacks, got {}", unpacks));
    return in;
}

// Writes words low byte first on any host. N must be 16 times the number of quadwords, as in both
// uses here, or the writes would leave the array.
template <size_t N>
std::array<uint8_t, N> qwords_bytes(std::span<const Qword> qs) {
    std::array<uint8_t, N> out{};
    for (size_t k = 0; k < qs.size(); ++k)
        for (size_t w = 0; w < 4; ++w)
            for (size_t b = 0; b < 4; ++b) out[16 * k + 4 * w + b] = static_cast<uint8_t>(qs[k][w] >> (8 * b));
    return out;
}

// Drops the upper halves, which undoes the widening of V4_16 data and gives back the stored 16
// bits.
std::array<uint16_t, 4> low_halves(const Qword& q) {
    return {static_cast<uint16_t>(q[0]), static_cast<uint16_t>(q[1]), static_cast<uint16_t>(q[2]),
            static_cast<uint16_t>(q[3])};
}

// What the output model holds in a quadword: number is the index of the tag, ad-gif or vertex it
// came from, and sub is its position within that item. Together they let the walk see when one
// item has overwritten part of another.
enum class SlotKind : uint8_t { Empty, GifTag, AdGif, Vertex };
struct Slot {
    SlotKind kind = SlotKind::Empty;
    uint8_t sub = 0;
    size_t number = 0;
};

}  // namespace

FResult<ShrubPacket> read_shrub_packet(Bytes list) {
    QZ_TRY(InputBuffer in, fill_input(list));
    ShrubPacket pk;

    QZ_TRY(Qword head, in.read(0, "packet header"));
    for (size_t k = 0; k < 4; ++k) pk.header[k] = static_cast<int32_t>(head[k]);
    const int64_t textures = pk.header[0], tags = pk.header[1], vcount = pk.header[2], vtq = pk.header[3];
    if (textures < 1 || tags < 1) return shrub_packet_error("texture_count and gif_tag_count must be >= 1");
    // The sum is taken in 64 bits, so extreme 32-bit header values cannot overflow before the
    // comparison.
    if (vcount < 0 || vtq < 0 || vtq + 2 * vcount > static_cast<int64_t>(kInputQwords))
        return shrub_packet_error("vertex tables outside the input buffer");

    std::vector<Qword> tag_q;
    // The header is quadword 0, the tags follow it, then four quadwords per texture. With 2 tags
    // and 1 texture, the tags are at 1 and 2 and the ad-gif at 3 to 6.
    for (int64_t k = 0; k < tags; ++k) {
        QZ_TRY(Qword q, in.read(1 + k, "GIF tag"));
        tag_q.push_back(q);
        pk.gif_tags.push_back(qwords_bytes<16>(std::span<const Qword>(&q, 1)));
    }
    std::vector<std::array<Qword, 4>> blocks;
    for (int64_t k = 0; k < textures; ++k) {
        std::array<Qword, 4> b;
        for (int64_t j = 0; j < 4; ++j) {
            QZ_TRY(Qword q, in.read(1 + tags + 4 * k + j, "ad-gif"));
            b[static_cast<size_t>(j)] = q;
        }
        blocks.push_back(b);
        pk.ad_gifs.push_back(qwords_bytes<64>(b));
    }
    // Keeps the raw tables at the length the header declares. The vertices decoded below take
    // their number from the stop bit, and use vcount only to find where part 2 begins.
    for (int64_t i = 0; i < vcount; ++i) {
        QZ_TRY(Qword p1, in.read(vtq + i, "vertex part 1"));
        QZ_TRY(Qword p2, in.read(vtq + vcount + i, "vertex part 2"));
        pk.part1.push_back(low_halves(p1));
        pk.part2.push_back(low_halves(p2));
    }
    // The program runs until the vertex whose stop bit is set, then draws
    // four more: the packet's real vertex count.
    int64_t stop = 2;
    // Starts at vertex 2, so a stop bit on vertex 0 or 1 is not looked at. A stop at vertex 6
    // gives 10 vertices in all. If no bit is set, the loop ends when in.read fails.
    for (;; ++stop) {
        QZ_TRY(Qword p2, in.read(vtq + vcount + stop, "vertex stop scan"));
        if (p2[3] & 0x8000) break;
    }
    for (int64_t i = 0; i < stop + 4; ++i) {
        QZ_TRY(Qword p1, in.read(vtq + i, "vertex part 1"));
        QZ_TRY(Qword p2, in.read(vtq + vcount + i, "vertex part 2"));
        // The class holds 24 normals, so indices run from 0 to 23. The mask removes the stop bit,
        // which shares this halfword.
        if ((p2[3] & 0x7fff) > 23) return shrub_packet_error("normal index > 23");
        ShrubVertex v;
        for (size_t k = 0; k < 3; ++k) v.position[k] = static_cast<int16_t>(p1[k]);
        v.gs_slot = static_cast<int16_t>(p1[3]);
        v.texture = {static_cast<int16_t>(p2[0]), static_cast<int16_t>(p2[1])};
        v.third = static_cast<uint16_t>(p2[2]);
        v.normal = static_cast<uint8_t>(p2[3]);
        v.stop = static_cast<uint8_t>((p2[3] >> 15) & 1);
        pk.vertices.push_back(v);
    }

    std::array<Slot, kOutputSlots> out{};
    // A later placement replaces an earlier one, so the order below matters: tags, then ad-gifs,
    // then vertices. Overlaps are not refused here; the walk reports those that break an item it
    // has to read.
    auto place = [&](int64_t slot, Slot s) -> FResult<void> {
        if (slot < 0 || slot >= static_cast<int64_t>(kOutputSlots))
            return shrub_packet_error("GS slot outside the 0xa8-qw output buffer");
        out[static_cast<size_t>(slot)] = s;
        return {};
    };
    // The tag's fourth word carries its output slot. Three register descriptors need only the low
    // 12 bits of the third word, which leaves the fourth free.
    for (size_t k = 0; k < tag_q.size(); ++k) QZ_CHECK(place(int64_t{tag_q[k][3]}, {SlotKind::GifTag, 0, k}));
    for (size_t k = 0; k < blocks.size(); ++k)
        for (uint8_t j = 0; j < 5; ++j) QZ_CHECK(place(int64_t{blocks[k][0][3]} + j, {SlotKind::AdGif, j, k}));
    // A vertex fills three slots in a row, one for each register that the vertex tags name.
    for (size_t v = 0; v < pk.vertices.size(); ++v)
        for (uint8_t j = 0; j < 3; ++j) QZ_CHECK(place(int64_t{pk.vertices[v].gs_slot} + j, {SlotKind::Vertex, j, v}));

    // Walk the output as the GS reads it.
    size_t c = 0;
    // Stays -1 until an ad-gif has been met, which is how drawing without a texture is noticed.
    int texture = -1;
    // Ends without a step limit because c grows on each pass, by 5 for an ad-gif and by at least 1
    // for a tag, until a tag has EOP set or c leaves the buffer.
    for (;;) {
        if (c > 0xa7) return shrub_packet_error("GIF runs past the output buffer");
        const Slot& s = out[c];
        if (s.kind == SlotKind::AdGif && s.sub == 0) {
            // All five slots must still belong to the same block in the right order, or a later
            // placement has replaced part of it.
            for (uint8_t j = 1; j < 5; ++j) {
                if (c + j >= kOutputSlots || out[c + j].kind != SlotKind::AdGif || out[c + j].sub != j ||
                    out[c + j].number != s.number)
                    return shrub_packet_error("ad-gif block partly overwritten");
            }
            const uint32_t slot = blocks[s.number][3][0];
            if (slot > 15) return shrub_packet_error("ad-gif texture slot out of range");
            texture = static_cast<int>(slot);
            c += 5;
            continue;
        }
        if (s.kind != SlotKind::GifTag) return shrub_packet_error(fmt::format("no GIF tag at GS slot {}", c));
        const Qword& tag = tag_q[s.number];
        const uint64_t low = uint64_t{tag[0]} | (uint64_t{tag[1]} << 32);
        // Selects FLG and NREG (bits 58 to 63) and PRE (bit 46). The expected value means PACKED,
        // three registers and PRIM taken from the tag; 0x412 lists ST, RGBAQ and XYZF2 from the
        // lowest nibble up.
        constexpr uint64_t mask = (uint64_t{0x3f} << 58) | (uint64_t{1} << 46);
        if ((low & mask) != (0x3000400000000000ull & mask) || (tag[2] & 0xfff) != 0x412)
            return shrub_packet_error("vertex GIF tag is not PACKED ST/RGBAQ/XYZF2 with PRIM");
        // The low three bits of the PRIM field give the type: 3 is a triangle list, 4 a triangle
        // strip.
        const uint32_t type = (low >> 47) & 7;
        if (type != 3 && type != 4) return shrub_packet_error(fmt::format("unexpected GS primitive type {}", type));
        if (texture < 0) return shrub_packet_error("vertices drawn before any ad-gif");
        const size_t nloop = low & 0x7fff;
        ShrubPrimitive prim;
        for (size_t j = 0; j < nloop; ++j) {
            // Vertex data starts right after the tag: for a tag at slot 5, vertex j = 2 occupies
            // slots 12 to 14.
            const size_t base = c + 1 + 3 * j;
            if (base + 2 > 0xa7) return shrub_packet_error("GIF runs past the output buffer");
            const Slot& a = out[base];
            bool one = a.kind == SlotKind::Vertex && a.sub == 0;
            // The three slots must be parts 0, 1 and 2 of one vertex; that lets the primitive
            // store a vertex index in place of the raw register data.
            for (uint8_t k = 1; one && k < 3; ++k)
                one = out[base + k].kind == SlotKind::Vertex && out[base + k].sub == k && out[base + k].number == a.number;
            if (!one) return shrub_packet_error(fmt::format("GIF reads a vertex slot not written by one vertex at {}", base));
            prim.vertices.push_back(static_cast<uint16_t>(a.number));
        }
        prim.texture = static_cast<uint8_t>(texture);
        prim.type = static_cast<uint8_t>(type);
        pk.primitives.push_back(std::move(prim));
        // With an NLOOP of 0 the primitive is stored without vertices and the walk moves on by the
        // tag alone.
        c += 1 + 3 * nloop;
        if (low & 0x8000) break;
    }
    return pk;
}

std::vector<ShrubTriangle> shrub_packet_triangles(const ShrubPacket& packet) {
    std::vector<ShrubTriangle> out;
    for (const ShrubPrimitive& p : packet.primitives) {
        const auto& i = p.vertices;
        if (p.type == 4) {
            for (size_t j = 2; j < i.size(); ++j) {
                // Odd triangles are listed backwards to keep one winding along the strip: vertices
                // 0, 1, 2, 3 give (0, 1, 2) and (3, 2, 1). Strips of fewer than three vertices
                // give nothing.
                if (j % 2 == 0) {
                    out.push_back({i[j - 2], i[j - 1], i[j], p.texture});
                } else {
                    out.push_back({i[j], i[j - 1], i[j - 2], p.texture});
                }
            }
        } else {
            // One or two vertices left over at the end of a list are dropped.
            for (size_t j = 0; j + 2 < i.size(); j += 3) out.push_back({i[j], i[j + 1], i[j + 2], p.texture});
        }
    }
    return out;
}

std::array<uint32_t, 4> ShrubClassHeader::bsphere_bits() const {
    return {load_le32(&bytes[0]), load_le32(&bytes[4]), load_le32(&bytes[8]), load_le32(&bytes[12])};
}
float ShrubClassHeader::mip_distance() const { return std::bit_cast<float>(load_le32(&bytes[16])); }
float ShrubClassHeader::scale() const { return std::bit_cast<float>(scale_bits()); }
float ShrubBillboard::fade_distance() const { return std::bit_cast<float>(load_le32(&bytes[0])); }
float ShrubBillboard::width() const { return std::bit_cast<float>(load_le32(&bytes[4])); }
float ShrubBillboard::height() const { return std::bit_cast<float>(load_le32(&bytes[8])); }
float ShrubBillboard::z_ofs() const { return std::bit_cast<float>(load_le32(&bytes[12])); }

// Parses one class blob, in which packet, normal and billboard offsets all count from the blob's
// start. Normals are required, while a billboard offset below 1 means there is none and leaves the
// optional empty. One bad packet fails the whole class.
FResult<ShrubClass> read_shrub_class(Bytes cls) {
    ShrubClass sc;
    QZ_TRY(sc.header.bytes, read_bytes_at<64>(cls, 0, "shrub class header"));
    const uint64_t count = sc.header.packet_count();
    if (count > 1000) return FormatError::msg("implausible shrub packet count");
    QZ_TRY(Bytes table, sub_slice(cls, 64, 8 * count, "shrub packet table"));
    for (uint64_t k = 0; k < count; ++k) {
        const int32_t offset = static_cast<int32_t>(load_le32(table.data() + 8 * k));
        const int32_t size = static_cast<int32_t>(load_le32(table.data() + 8 * k + 4));
        // Checked while still signed; once cast to 64 bits, a negative value would become an
        // enormous offset.
        if (offset < 0 || size < 0) return FormatError::msg("negative shrub packet offset/size");
        QZ_TRY(Bytes list, sub_slice(cls, static_cast<uint64_t>(offset), static_cast<uint64_t>(size), "shrub packet"));
        QZ_TRY(ShrubPacket pk, read_shrub_packet(list));
        pk.table_offset = offset;
        pk.table_size = size;
        sc.packets.push_back(std::move(pk));
    }
    const int32_t normals = sc.header.normals_offset();
    if (normals < 1) return FormatError::msg("shrub class without normals");
    using Normal = std::array<int16_t, 4>;
    QZ_TRY(sc.normals, read_pod_array<Normal>(cls, static_cast<uint64_t>(normals), 24, "shrub normals"));
    const int32_t billboard = sc.header.billboard_offset();
    if (billboard >= 1) {
        QZ_TRY(auto raw, read_bytes_at<64>(cls, static_cast<uint64_t>(billboard), "shrub billboard"));
        sc.billboard = ShrubBillboard{raw};
    }
    return sc;
}

FResult<std::vector<ShrubClass>> read_shrub_classes(const CoreHeader& header, Bytes core) {
    return detail::load_classes<ShrubClass>(std::span<const Record48>(header.shrub_classes), header.blocks, core,
                                            "shrub_class/", "shrub class", "shrub class blob",
                                            [](Bytes blob) { return read_shrub_class(blob); });
}

FResult<std::vector<ShrubInstance>> read_shrub_instances(Bytes gameplay) {
    return detail::read_instance_section<ShrubInstance>(gameplay, 60, "shrub instance section",
                                                        "implausible shrub instance count", "shrub instances");
}

namespace {

uint32_t scale_half(float v) {
    int64_t i;
    // NaN needs its own branch: both comparisons below are false for it, and casting it to an
    // integer is undefined. Other values saturate to the 32-bit range, lose their fraction towards
    // zero and are capped at 0x10000.
    if (std::isnan(v)) {
        i = 0;
    } else if (v > 2147483520.0f) {
        i = 0x7fffffff;
    } else if (v < -2147483648.0f) {
        i = INT32_MIN;
    } else {
        i = static_cast<int64_t>(v);
    }
    if (i > 0x10000) i = 0x10000;
    return static_cast<uint32_t>(static_cast<int32_t>(i));
}

}  // namespace

// Packs two scales with 12 fraction bits: the mean length of the first two matrix groups in the
// low half, the length of the third in the high half. An identity matrix gives 0x1000 in each, so
// 0x10001000.
uint32_t billboard_scale(const std::array<float, 16>& m) {
    auto len = [&](size_t g) {
        const float x = m[4 * g], y = m[4 * g + 1], z = m[4 * g + 2];
        // Float addition rounds at each step, so regrouping this sum could change the last bit of
        // the result.
        return std::sqrt(z * z + (x * x + y * y));
    };
    const float h = (len(1) + len(0)) * 0.5f * 4096.0f;
    const float v = len(2) * 4096.0f;
    return scale_half(h) | (scale_half(v) << 16);
}

// Builds the register values for a texture uploaded at texture_base. GS block pointers count units
// of 256 bytes, so the base is shifted down by 8 and added to each stored pointer.
BillboardRegisters billboard_gs_registers(const ShrubBillboard& billboard, const BillboardTexture& t,
                                          int32_t texture_base) {
    const int64_t a = texture_base >> 8;
    const int64_t w = t[0], h = t[1], n = t[2], cbp = t[3];
    auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
    // Rounds down to a whole power, so 64 gives 6; zero is handled apart because 31 - 32 would be
    // negative.
    auto log2 = [](int64_t v) -> uint64_t {
        const uint32_t x = static_cast<uint32_t>(v);
        return x == 0 ? 0 : static_cast<uint64_t>(31 - std::countl_zero(x));
    };
    // Buffer widths count 64 texels and must not reach 0 for small textures: a width of 128 gives
    // 2 for the base level, then 1, 1 and 1 for the smaller ones, the last two raised from 0.
    auto at_least_one = [](int64_t v) { return static_cast<uint64_t>(v < 1 ? 1 : v); };
    BillboardRegisters r;
    r.tex1 = (u(n - 1) << 2) | (u(billboard.tex1_mmin()) << 6) | (uint64_t{billboard.tex1_k()} << 32) | 0x20;
    r.tex0 = u(t[4] + a) | (at_least_one(w >> 6) << 14) | (uint64_t{0x13} << 20) | (log2(w) << 26) |
             (log2(h) << 30) | (uint64_t{1} << 34) | (u(cbp + a) << 37) | (uint64_t{1} << 63);
    r.miptbp1 = u(t[5] + a) | (at_least_one(w >> 7) << 14) | (u(t[6] + a) << 20) | (at_least_one(w >> 8) << 34) |
                (u(t[7] + a) << 40) | (at_least_one(w >> 9) << 54);
    return r;
}

// Texture coordinates have 12 fraction bits: 4096 is 1.0 and 6144 is 1.5, so the 16-bit range
// covers -8 up to just below 8.
std::array<float, 2> shrub_vertex_st(const ShrubVertex& v) {
    return {static_cast<float>(v.texture[0]) * (1.0f / 4096.0f), static_cast<float>(v.texture[1]) * (1.0f / 4096.0f)};
}

}  // namespace qz::formats
