/*
 * Cuts global lumps and archive spans into separately owned parts, and checks file names before
 * they are joined to a folder. The title world reader builds a 256-byte header from the lump's own
 * words, puts the lump's first bytes behind it and has the ordinary core header reader parse the
 * result. The logo reader takes the same kind of lump but unpacks it for itself, so the two can be
 * called in either order. Damaged effect textures leave gaps in the result, while a damaged armour
 * texture fails the whole read.
 */
#include "qz-formats/src/level/title_world.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::formats {
namespace {

std::vector<uint8_t> copy_of(Bytes b) { return {b.begin(), b.end()}; }

}  // namespace

FResult<TitleWorldLump> read_title_world(Bytes file) {
    QZ_TRY(auto unpacked, wad_decompress_if_packed(file));
    // This views the local unpacked buffer, which ends with the function, so each section that is
    // returned goes through copy_of.
    const Bytes lump(unpacked);
    QZ_TRY(int32_t base, read_i32_at(lump, 4));
    // With base held between 1 and the lump's size, the subtraction for core_length cannot wrap
    // and the copy of the first base bytes stays inside the lump. A base equal to the size passes
    // and gives empty core data.
    if (base <= 0 || uint64_t(base) > lump.size())
        return FormatError::msg(fmt::format("title world: data base {:#x}", static_cast<uint32_t>(base)));
    uint32_t words[28];
    for (uint64_t i = 0; i < 28; ++i) {
        QZ_TRY(words[i], read_u32_at(lump, 8 + 4 * i));
    }
    // Takes a byte position in the lump, which must be a multiple of 4 from 8 to 0x74: word(0x74)
    // is words[27], the last one read.
    auto word = [&](size_t at) { return words[(at - 8) / 4]; };
    const uint64_t core_length = lump.size() - uint64_t(base);

    TitleWorldLump out;
    // Offsets that count from the lump's start are moved by 256 so that they
    // point into the copy of the lump behind the header.
    out.core_index.assign(256, 0);
    auto& index = out.core_index;
    set_u32(index, 0, word(8));
    // A lump offset of 0x400 becomes 0x500 here, because 256 header bytes come before the copied
    // lump.
    set_u32(index, 4, word(12) + 256);
    set_u32(index, 8, word(16));
    set_u32(index, 16, word(20));
    // Nine pairs fill header bytes 24 to 95. The first word of a pair is copied unchanged and only
    // the second, an offset from the lump's start, is moved by 256.
    for (size_t i = 0; i < 9; ++i) {
        set_u32(index, 24 + 8 * i, word(0x18 + 8 * i));
        set_u32(index, 28 + 8 * i, word(0x1C + 8 * i) + 256);
    }
    set_u32(index, 96, word(0x60));
    set_u32(index, 100, word(0x64));
    set_u32(index, 104, word(0x68));
    set_u32(index, 108, word(0x6C) + 256);
    set_u32(index, 140, static_cast<uint32_t>(core_length));
    set_u32(index, 144, word(0x70));
    set_u32(index, 148, word(0x74));
    // The moved offsets have nothing to point at until these bytes are appended, so this comes
    // before the header is parsed.
    index.insert(index.end(), lump.begin(), lump.begin() + base);
    QZ_TRY(out.header, read_core_header(index, core_length));

    const Bytes core = lump.subspan(base);
    out.core_data = copy_of(core);

    QZ_TRY(int32_t gs_start, read_i32_at(lump, 0));
    const uint64_t gs_at = static_cast<uint32_t>(gs_start);
    QZ_CHECK(check_range(lump, gs_at, 0, "title world GS image"));
    // An image start at or after base is no error and leaves gs_image empty. With a start of 0x800
    // and a base of 0x5000, 0x4800 bytes are copied.
    if (gs_at < uint64_t(base)) out.gs_image = copy_of(lump.subspan(gs_at, base - gs_at));

    QZ_TRY(uint32_t gameplay_at, read_u32_at(lump, 0x7C));
    QZ_CHECK(check_range(core, gameplay_at, 0, "title world gameplay block"));
    out.gameplay = copy_of(core.subspan(gameplay_at));

    QZ_TRY(uint32_t chunks_at, read_u32_at(lump, 0x80));
    QZ_TRY(uint32_t chunks_end, read_u32_at(lump, 0x84));
    // A reversed pair counts as an empty range; without the test the unsigned subtraction would
    // wrap to a huge size.
    const uint64_t chunks_size = chunks_end < chunks_at ? 0 : chunks_end - chunks_at;
    QZ_TRY(Bytes chunks, sub_slice(core, chunks_at, chunks_size, "title world scene chunks"));
    out.scene_chunks = copy_of(chunks);
    return out;
}

FResult<TitleLogo> read_title_logo(Bytes file) {
    QZ_TRY(auto unpacked, wad_decompress_if_packed(file));
    const Bytes lump(unpacked);
    QZ_TRY(uint32_t c, read_u32_at(lump, 4));
    QZ_TRY(uint32_t logo_at, read_u32_at(lump, 132));
    QZ_TRY(Bytes logo, sub_slice(lump, uint64_t{c} + logo_at, kTitleLogoSize, "title logo"));
    TitleLogo out;
    out.logo = RgbaPicture{copy_of(logo), kTitleLogoWidth, kTitleLogoHeight};

    QZ_TRY(uint32_t count, read_u32_at(lump, 88));
    if (count > kMaxTitleFxTextures) return FormatError::msg(fmt::format("title world: {} FX textures", count));
    // The table's position counts from the lump's start, whereas the texture data it refers to
    // counts from the data base in c.
    QZ_TRY(uint32_t table, read_u32_at(lump, 92));
    QZ_TRY(uint32_t data_at, read_u32_at(lump, 104));
    const uint64_t data_start = uint64_t{c} + data_at;
    // A data start past the end gives an empty view, so the textures come out unreadable but the
    // logo is still returned.
    const Bytes data = data_start < lump.size() ? lump.subspan(data_start) : Bytes{};
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = uint64_t{table} + 16 * i;
        QZ_TRY(int32_t palette_at, read_i32_at(lump, at));
        QZ_TRY(int32_t pixels_at, read_i32_at(lump, at + 4));
        QZ_TRY(int32_t width, read_i32_at(lump, at + 8));
        QZ_TRY(int32_t height, read_i32_at(lump, at + 12));
        std::optional<RgbaPicture> picture;
        if (palette_at >= 0 && pixels_at >= 0 && width >= 1 && height >= 1) {
            const auto pixels = sub_slice(data, uint64_t(pixels_at), uint64_t(width) * uint64_t(height), "fx pixels");
            const auto palette = sub_slice(data, uint64_t(palette_at), kPaletteSize, "fx palette");
            if (pixels.ok() && palette.ok()) {
                auto rgba = indexed_texture_rgba(*pixels, uint32_t(width), uint32_t(height), *palette);
                if (rgba.ok()) picture = std::move(*rgba);
            }
        }
        // An entry is pushed even when its picture could not be read, so effects[i] stays table
        // entry i.
        out.effects.push_back(std::move(picture));
    }
    return out;
}

FResult<ArmourMesh> read_armour(Bytes archive, ArchiveSpan mesh, ArchiveSpan textures) {
    // Subtracting the offset from the archive size avoids adding offset and size, which could
    // overflow. In a 1000-byte archive, offset 900 with size 300 is cut to 100.
    auto cut = [&](ArchiveSpan s) { return s.offset > archive.size() ? 0 : std::min(s.size, archive.size() - s.offset); };
    QZ_TRY(Bytes span, sub_slice(archive, textures.offset, cut(textures), "armour textures"));
    QZ_TRY(uint32_t count, read_u32_at(span, 0));
    if (count > kMaxArmourTextures) return FormatError::msg(fmt::format("armour: {} textures", count));
    ArmourMesh out;
    for (uint64_t i = 0; i < count; ++i) {
        QZ_TRY(uint32_t at, read_u32_at(span, 4 + 4 * i));
        QZ_TRY(Pif2Image image, read_pif2(span, at));
        QZ_TRY(RgbaPicture picture, indexed_to_rgba(image.pixels, image.width, image.height, image.palette));
        out.textures.push_back(std::move(picture));
    }
    QZ_TRY(Bytes mesh_bytes, sub_slice(archive, mesh.offset, cut(mesh), "armour mesh"));
    out.mesh = copy_of(mesh_bytes);
    return out;
}

FResult<std::string> checked_data_file_name(std::string_view name) {
    std::string out(name);
    // Runs before the checks so that a name split by back slashes is tested part by part as well.
    std::replace(out.begin(), out.end(), '\\', '/');
    auto refuse = [&](std::string_view why) {
        return FormatError::msg(fmt::format("data file name {} {}", debug_str(name), why));
    };
    if (out.empty()) return refuse("is empty");
    for (unsigned char ch : out)
        if (ch < 0x20 || ch == 0x7F) return refuse("holds a control character");
    if (out.front() == '/') return refuse("is absolute");
    if (out.find(':') != std::string::npos) return refuse("names a drive");
    size_t start = 0;
    // The <= lets a trailing slash produce one last empty part: for "a/" the second pass starts at
    // 2, the length, and the name is refused.
    while (start <= out.size()) {
        const size_t end = std::min(out.find('/', start), out.size());
        const std::string_view part(out.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return refuse("has an empty, \".\" or \"..\" part");
        start = end + 1;
    }
    return out;
}

}  // namespace qz::formats
