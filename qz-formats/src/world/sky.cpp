/*
 * Turns the level's sky block into shells of clusters, then textures and triangle lists on
 * request. read_sky runs first: it copies the header, effects bytes and texture definitions out of
 * the block and has read_cluster decode and check each cluster. The resulting Sky feeds
 * read_sky_texture and decode_sky_textures, which also take the buffer that holds the pixels and
 * palettes. sky_shell_mesh needs just a shell and one of its clusters. The shell's flags decide
 * how a cluster's per-vertex words are read, so they are kept raw until then.
 */
#include "qz-formats/src/world/sky.hpp"

#include <cstring>

#include <fmt/format.h>

namespace qz::formats {

namespace {


FormatError negative(std::string_view what) { return FormatError::msg(fmt::format("sky: negative {} offset", what)); }

// Offsets nest: data_offset counts from the start of the block, and the vertex, st and face
// offsets count from data_offset. `raw` must point at 32 readable bytes, which read_sky's slice of
// cluster headers provides.
FResult<SkyCluster> read_cluster(Bytes block, const uint8_t* raw, int16_t texture_count) {
    SkyCluster c;
    std::memcpy(c.header.bytes.data(), raw, 32);
    const Record32& h = c.header;
    c.data_offset = h.i32(16);
    c.vertex_count = h.u16(20);
    c.face_count = h.u16(22);
    c.vertex_offset = h.u16(24);
    c.st_offset = h.u16(26);
    c.face_offset = h.u16(28);
    c.data_size = h.i16(30);
    const uint16_t fields[] = {c.vertex_count, c.face_count, c.vertex_offset, c.st_offset, c.face_offset};
    bool bad = c.data_offset < 0 || c.data_size < 0;
    // A set top bit is refused in the unsigned fields, so counts and offsets stay at or below
    // 32767.
    for (uint16_t f : fields) bad = bad || (f & 0x8000);
    const int64_t size = c.data_size, vc = c.vertex_count, fc = c.face_count;
    // The 64-bit operands keep these sums from wrapping. With data_size 100 and 10 vertices,
    // vertex_offset 16 ends at 96 and passes, while 24 ends at 104 and fails.
    bad = bad || c.vertex_offset + 8 * vc > size || c.st_offset + 4 * vc > size || c.face_offset + 4 * fc > size;
    if (bad) return FormatError::msg("sky cluster arrays outside data_size");

    const uint64_t base = static_cast<uint64_t>(c.data_offset);
    QZ_TRY(Bytes v, sub_slice(block, base + c.vertex_offset, 8 * uint64_t(vc), "sky vertices"));
    QZ_TRY(Bytes st, sub_slice(block, base + c.st_offset, 4 * uint64_t(vc), "sky st"));
    QZ_TRY(Bytes f, sub_slice(block, base + c.face_offset, 4 * uint64_t(fc), "sky faces"));
    c.vertices.resize(vc);
    for (int64_t k = 0; k < vc; ++k)
        for (size_t l = 0; l < 4; ++l) c.vertices[k][l] = static_cast<int16_t>(load_le16(v.data() + 8 * k + 2 * l));
    c.entries.resize(vc);
    // Stored undecoded, because whether a word is s and t or a colour depends on the shell's
    // flags, which are not passed in here.
    for (int64_t k = 0; k < vc; ++k) c.entries[k] = load_le32(st.data() + 4 * k);
    c.faces.resize(fc);
    for (int64_t k = 0; k < fc; ++k) {
        std::memcpy(c.faces[k].data(), f.data() + 4 * k, 4);
        const auto& face = c.faces[k];
        // Checked once here so that the .at() lookups in sky_shell_mesh don't throw for a cluster
        // read this way. Indices are single bytes, so a face can reach only the first 256 vertices
        // of its cluster.
        for (int i = 0; i < 3; ++i)
            if (face[i] >= vc) return FormatError::msg("sky face index out of range");
        // 255 means no texture and skips the bound. The bound is the header's count, not the size
        // of the table that was read; read_sky_texture tests its index against the table itself.
        if (face[3] != 255 && face[3] >= texture_count) return FormatError::msg("sky face texture out of range");
    }
    return c;
}

}  // namespace

uint16_t SkyHeader::shell_count() const { return load_le16(&bytes[6]); }
int16_t SkyHeader::texture_count() const { return static_cast<int16_t>(load_le16(&bytes[12])); }
int16_t SkyHeader::fx_size() const { return static_cast<int16_t>(load_le16(&bytes[14])); }
uint32_t SkyHeader::texture_defs_offset() const { return load_le32(&bytes[16]); }
int32_t SkyHeader::texture_data_offset() const { return static_cast<int32_t>(load_le32(&bytes[20])); }
uint32_t SkyHeader::fx_offset() const { return load_le32(&bytes[24]); }
// Valid for k from 0 to 7: k = 7 reads bytes 60 to 63, the last four of the 64-byte header.
int32_t SkyHeader::shell_offset(size_t k) const { return static_cast<int32_t>(load_le32(&bytes[32 + 4 * k])); }

// Stops at the first error and returns no partial Sky. An absent effects list or texture table is
// not an error and leaves its vector empty.
FResult<Sky> read_sky(Bytes block) {
    Sky sky;
    QZ_TRY(sky.header.bytes, read_bytes_at<64>(block, 0, "sky header"));
    const SkyHeader& h = sky.header;
    // Has to come before the shell loop, since the header has room for just eight shell offsets.
    if (h.shell_count() > 8) return FormatError::msg("sky: shell count out of range");
    if (h.fx_size() >= 1 && h.fx_offset() != 0) {
        QZ_TRY(Bytes fx, sub_slice(block, h.fx_offset(), static_cast<uint64_t>(h.fx_size() & 0x7fff), "sky fx list"));
        sky.fx.assign(fx.begin(), fx.end());
    }
    // Both tests must hold before the table is read; a zero or negative count, or a zero offset,
    // means no definitions.
    if (h.texture_count() >= 1 && h.texture_defs_offset() != 0) {
        const uint64_t n = static_cast<uint64_t>(h.texture_count() & 0x7fff);
        QZ_TRY(Bytes defs, sub_slice(block, h.texture_defs_offset(), 16 * n, "sky texture defs"));
        for (uint64_t k = 0; k < n; ++k) {
            const uint8_t* d = defs.data() + 16 * k;
            sky.texture_defs.push_back({static_cast<int32_t>(load_le32(d)), static_cast<int32_t>(load_le32(d + 4)),
                                        static_cast<int32_t>(load_le32(d + 8)), static_cast<int32_t>(load_le32(d + 12))});
        }
    }
    // A shell starts with a 16-byte head, of which the first two words are used, followed directly
    // by 32 bytes per cluster. For a shell at 256, cluster 2 has its header at 256 + 16 + 64 =
    // 336.
    for (size_t k = 0; k < h.shell_count(); ++k) {
        const int32_t o = h.shell_offset(k);
        if (o < 0) return negative("shell");
        const uint64_t at = static_cast<uint64_t>(o);
        SkyShell shell;
        QZ_TRY(shell.cluster_count, read_u32_at(block, at));
        QZ_TRY(shell.flags, read_u32_at(block, at + 4));
        // Bounds the work before the headers are sliced: at most 10000 clusters, or 320000 header
        // bytes.
        if (shell.cluster_count > 10000) return FormatError::msg("sky: implausible cluster count");
        QZ_TRY(Bytes headers, sub_slice(block, at + 16, 32 * uint64_t{shell.cluster_count}, "sky cluster headers"));
        for (uint32_t c = 0; c < shell.cluster_count; ++c) {
            QZ_TRY(SkyCluster cl, read_cluster(block, headers.data() + 32 * c, h.texture_count()));
            shell.clusters.push_back(std::move(cl));
        }
        sky.shells.push_back(std::move(shell));
    }
    return sky;
}

// Both offsets are relative to texture_data_offset. The sign tests precede the casts because a
// negative int32_t would turn into a huge uint64_t; after them, the 64-bit sums of two offsets
// cannot wrap.
FResult<RawTexture> read_sky_texture(Bytes data, const Sky& sky, size_t index) {
    if (index >= sky.texture_defs.size()) return FormatError::msg("sky texture index outside the table");
    const SkyTextureDef& d = sky.texture_defs[index];
    if (d.width <= 0 || d.height <= 0) return FormatError::msg("sky texture with no pixels");
    const int32_t base = sky.header.texture_data_offset();
    if (base < 0) return negative("texture data");
    if (d.texture_offset < 0) return negative("texture");
    if (d.palette_offset < 0) return negative("palette");
    const uint64_t w = static_cast<uint64_t>(d.width), hgt = static_cast<uint64_t>(d.height);
    QZ_TRY(Bytes pixels, sub_slice(data, uint64_t(base) + uint64_t(d.texture_offset), w * hgt, "sky texture pixels"));
    QZ_TRY(Bytes palette, sub_slice(data, uint64_t(base) + uint64_t(d.palette_offset), kPaletteSize, "sky palette"));
    return RawTexture{pixels, palette, static_cast<uint32_t>(w), static_cast<uint32_t>(hgt)};
}

// Succeeds only if every definition decodes, so a texture's position in the result equals its
// table index and matches the texture number in the faces.
FResult<std::vector<SkyTexture>> decode_sky_textures(Bytes data, const Sky& sky) {
    std::vector<SkyTexture> out;
    for (size_t i = 0; i < sky.texture_defs.size(); ++i) {
        QZ_TRY(RawTexture raw, read_sky_texture(data, sky, i));
        QZ_TRY(RgbaPicture picture, indexed_to_rgba(raw.pixels, raw.width, raw.height, raw.palette));
        out.push_back({std::move(picture), raw.width, raw.height, static_cast<uint32_t>(i), sky.texture_defs[i]});
    }
    return out;
}

// Expands the indexed faces, so a vertex shared by two faces is written twice. `cluster` should
// come from `shell`, whose flags select the meaning of its entries.
std::vector<SkyVertex> sky_shell_mesh(const SkyShell& shell, const SkyCluster& cluster) {
    std::vector<SkyVertex> out;
    out.reserve(3 * cluster.faces.size());
    for (const auto& face : cluster.faces) {
        for (int corner = 0; corner < 3; ++corner) {
            const size_t v = face[corner];
            const auto& p = cluster.vertices.at(v);
            SkyVertex sv{p[0], p[1], p[2], 255, 0.0f, 0.0f, 0};
            const uint32_t e = cluster.entries.at(v);
            // In a coloured shell the entry is the whole colour, alpha included. The texture stays
            // 255 and s and t stay 0, whatever the face's fourth byte holds.
            if (shell.flags != 0) {
                sv.colour = e;
            } else {
                sv.texture = face[3];
                // The low half is s and the high half t, in 1/4096. An entry of 0x08001000 gives s
                // = 4096/4096 = 1.0 and t = 2048/4096 = 0.5.
                sv.s = static_cast<float>(e & 0xffff) * (1.0f / 4096.0f);
                sv.t = static_cast<float>(e >> 16) * (1.0f / 4096.0f);
                // Textured vertices have no colour of their own, so red, green and blue are set to
                // 0x80 and the alpha comes from the low byte of the vertex's fourth value: 0x40
                // there gives 0x40808080.
                sv.colour = 0x00808080u | (static_cast<uint32_t>(p[3] & 0xff) << 24);
            }
            out.push_back(sv);
        }
    }
    return out;
}

}  // namespace qz::formats
