/*
 * Locates a level's effect tables by walking the instruction words of known routines in the
 * overlay image and collecting the data addresses they form, then reads the tables there. The two
 * scans have three outcomes: nothing for a level past the last scanned one, an error text, or the
 * tables. build_fx_meshes runs both scans and the other mesh readers, logs what fails and leaves
 * that member unset, so one bad table does not stop the rest from loading.
 */
#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"

#include <cstdio>
#include <fmt/format.h>

#include "core/src/checked.hpp"

namespace qz::engine {

namespace {

// The value register gp is taken to hold in the scanned levels. Offsets from it are signed: 0xFFF0
// gives 0x166BF0.
constexpr uint32_t kOverlayGp = 0x166C00;
constexpr uint32_t kLastScannedLevel = 18;
// The nanotech reference count must match exactly, while the ship glass count below is only a
// minimum.
constexpr size_t kNanotechWords = 366, kNanotechReferences = 47;
constexpr size_t kShipGlassWords = 336, kShipGlassAddresses = 6;

struct FxScanRoutines {
    uint32_t nanotech_glow;
    uint32_t ship_glass;
};
// Indexed directly by level number, so the row order matters, and raising kLastScannedLevel
// without adding a row would leave zero addresses.
constexpr std::array<FxScanRoutines, kLastScannedLevel + 1> kFxScanRoutines = {{
    {0x2d9810, 0x2935b8}, {0x301c00, 0x2a70a8}, {0x2e4280, 0x292d28}, {0x2d2b20, 0x27ff00},
    {0x2db9a0, 0x2844b0}, {0x30b820, 0x2bbd08}, {0x2e80c0, 0x2a06b0}, {0x304180, 0x2ba260},
    {0x2fb390, 0x29b940}, {0x2faac0, 0x2aff08}, {0x2cbc00, 0x2840b8}, {0x301f58, 0x2b64b0},
    {0x2f9a70, 0x2a9e40}, {0x2fc650, 0x29d9c8}, {0x2f5b70, 0x299960}, {0x2dd048, 0x281500},
    {0x2d83c0, 0x28c490}, {0x2db4f0, 0x28b818}, {0x2e39a0, 0x293160},
}};

using ScanError = std::string;
template <class T>
using ScanResult = Result<T, ScanError>;

// Sign-extends the low half, as the processor does. With an upper half of 0x210000, the immediate
// 0x8000 becomes 0xFFFF8000 and the unsigned sum wraps to 0x208000.
uint32_t fx_scan_imm(uint32_t word) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)));
}

// The opcodes lb, lh, lw, lbu, lhu, sw, lwc1, ld, swc1 and sd. Adding or removing one changes how
// many references the scan finds and shifts the positions that scan_nanotech_glow relies on.
bool fx_scan_is_load_store(uint32_t opcode) {
    switch (opcode) {
        case 32: case 33: case 35: case 36: case 37: case 43: case 49: case 55: case 57: case 63: return true;
        default: return false;
    }
}

ScanResult<uint32_t> fx_scan_word(const formats::EeImage& image, uint64_t address) {
    // Callers add offsets in 64 bits, so a table running past the address space arrives here as a
    // large value and fails instead of wrapping to a low address. 0xFFFFFFFC is the last place
    // where four bytes fit.
    if (address > 0xFFFFFFFCu) return Err{fmt::format("EE address {:#x} (+0x4) is not in the overlay", address)};
    auto w = formats::ee_read_u32(image, static_cast<uint32_t>(address));
    if (!w) return Err{w.error().message()};
    return *w;
}

// The data addresses that the routine's words form, in word order.
ScanResult<std::vector<uint32_t>> nanotech_references(const formats::EeImage& image, uint32_t start) {
    // The latest lui value by register. Other instructions do not clear it, and the walk follows
    // word order without following branches.
    std::array<std::optional<uint32_t>, 32> upper{};
    std::vector<uint32_t> refs;
    for (size_t i = 0; i < kNanotechWords; ++i) {
        auto word = fx_scan_word(image, uint64_t{start} + 4 * i);
        if (!word) return Err{std::move(word).error()};
        const uint32_t w = *word;
        const uint32_t opcode = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
        const uint32_t imm = fx_scan_imm(w);
        if (opcode == 15) {
            // A lui of 0x0030 stores 0x300000; a later load or addiu on that register with
            // immediate 0x1234 then yields the reference 0x301234.
            qz::at(upper, rt) = (w & 0xFFFF) << 16;
        } else if (fx_scan_is_load_store(opcode)) {
            // Only loads and stores get the gp case; the addiu branch below has none. Duplicates
            // are kept, since position in the list is what identifies a reference.
            if (rs == 28)
                refs.push_back(kOverlayGp + imm);
            else if (const auto& base = qz::at(upper, rs))
                refs.push_back(*base + imm);
        } else if (opcode == 9) {
            if (const auto& base = qz::at(upper, rs)) refs.push_back(*base + imm);
        }
    }
    return refs;
}

// Reads count rows of N consecutive words, keeping the raw bits without conversion to host floats.
// For N = 3, component 1 of row 2 lies at byte 28. The first unreadable word fails the whole
// table.
template <size_t N>
ScanResult<std::vector<std::array<Ps2Float, N>>> nanotech_floats(const formats::EeImage& image, uint32_t address,
                                                                  uint64_t count) {
    std::vector<std::array<Ps2Float, N>> rows(count);
    for (uint64_t i = 0; i < count; ++i)
        for (size_t c = 0; c < N; ++c) {
            auto w = fx_scan_word(image, uint64_t{address} + (4 * N) * i + 4 * c);
            if (!w) return Err{std::move(w).error()};
            qz::at(qz::at(rows, i), c) = Ps2Float::from_bits(*w);
        }
    return rows;
}

// A quad is four little-endian 16-bit vertex indices, 8 bytes in all, so corner 2 of quad 3 lies
// at byte 28 and 32 quads take 256 bytes.
template <size_t N>
ScanResult<std::array<formats::OverlayQuad, N>> nanotech_quads(const formats::EeImage& image, uint32_t address) {
    auto bytes = formats::ee_slice(image, address, 8 * N);
    if (!bytes) return Err{bytes.error().message()};
    std::array<formats::OverlayQuad, N> quads{};
    for (size_t q = 0; q < N; ++q)
        for (size_t k = 0; k < 4; ++k)
            qz::at(qz::at(quads, q), k) = formats::load_le16(bytes->data() + 8 * q + 2 * k);
    return quads;
}

// The vertices a quad list uses (none for an empty list: no vertices).
uint64_t nanotech_vertex_count(std::span<const formats::OverlayQuad> quads) {
    return formats::quad_list_vertex_count(quads).value_or(0);
}

}  // namespace

void fx_log_to_stderr(const std::string& line) {
    // Flushed first so that earlier standard output appears before this line when both streams go
    // to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

FxScan<NanotechGlowTables> scan_nanotech_glow(const formats::EeImage& image, uint32_t level) {
    if (level > kLastScannedLevel) return std::nullopt;
    const uint32_t start = qz::at(kFxScanRoutines, level).nanotech_glow;
    auto scanned = nanotech_references(image, start);
    if (!scanned) return Err{std::move(scanned).error()};
    const std::vector<uint32_t>& ref = *scanned;
    // The tables below are picked by position in this list. One reference more or less would shift
    // the later ones and read unrelated data as a table, so any other count is refused.
    if (ref.size() != kNanotechReferences)
        return Err{fmt::format("{:#x}: {} data references, expected {}", start, ref.size(), kNanotechReferences)};
    auto r = [&](size_t k) { return qz::at(ref, k); };

    NanotechGlowTables t;
// Returns from the enclosing function on the first error, so a partly filled NanotechGlowTables
// never gets out.
#define QZ_FX_READ(target, expr)                           \
    do {                                                   \
        auto qz_fx_v = (expr);                             \
        if (!qz_fx_v) return Err{std::move(qz_fx_v).error()}; \
        target = std::move(*qz_fx_v);                      \
    } while (0)
    QZ_FX_READ(t.strip_vertices, nanotech_floats<3>(image, r(13), 290));
    std::vector<std::array<Ps2Float, 1>> colours;
    QZ_FX_READ(colours, nanotech_floats<1>(image, r(15), 290));
    for (const auto& c : colours) t.strip_colours.push_back(c[0].bits);
    QZ_FX_READ(t.strip_uvs, nanotech_floats<2>(image, r(16), 290));
    uint32_t a = 0, b = 0, c = 0, d = 0;
    // The routine refers to b before a, hence r(3) for b and r(4) for a.
    QZ_FX_READ(b, fx_scan_word(image, r(3)));
    QZ_FX_READ(a, fx_scan_word(image, r(4)));
    QZ_FX_READ(c, fx_scan_word(image, r(5)));
    QZ_FX_READ(d, fx_scan_word(image, r(6)));
    // With two bits per field from the lowest up, (0, 1, 0, 1) packs to 0x44, alpha blending, and
    // (0, 2, 0, 1) to 0x48, additive. These become strip modes 0 and 1.
    if (a != 0 || c != 0 || d != 1 || (b != 1 && b != 2))
        return Err{fmt::format("sphere ALPHA [{}, {}, {}, {}] is neither 0x44 nor 0x48", a, b, c, d)};
    t.strip_mode = b == 1 ? 0 : 1;
    QZ_FX_READ(t.glow_quads, nanotech_quads<32>(image, r(23)));
    QZ_FX_READ(t.second_quads, nanotech_quads<4>(image, r(38)));
    QZ_FX_READ(t.strip_texture, fx_scan_word(image, r(2)));
    // Must follow the glow_quads read, because the number of vertices to load is derived from the
    // indices in those quads. The second mesh has the same dependency.
    QZ_FX_READ(t.glow_vertices, nanotech_floats<3>(image, r(24), nanotech_vertex_count(t.glow_quads)));
    uint32_t word = 0;
    QZ_FX_READ(word, fx_scan_word(image, r(26)));
    t.glow_scale = Ps2Float::from_bits(word);
    QZ_FX_READ(word, fx_scan_word(image, r(27)));
    t.glow_scale_factor = Ps2Float::from_bits(word);
    QZ_FX_READ(word, fx_scan_word(image, r(22)));
    // Drops the top byte: 0x80112233 becomes 0x112233.
    t.glow_colour = word & 0xFFFFFF;
    QZ_FX_READ(word, fx_scan_word(image, r(21)));
    // Reinterpreted as signed, so 0xFFFFFFF0 is an offset of -16.
    t.glow_alpha_offset = static_cast<int32_t>(word);
    QZ_FX_READ(word, fx_scan_word(image, r(0)));
    t.glow_range = Ps2Float::from_bits(word);
    QZ_FX_READ(t.second_vertices, nanotech_floats<3>(image, r(36), nanotech_vertex_count(t.second_quads)));
    QZ_FX_READ(t.second_texture, fx_scan_word(image, r(31)));
    QZ_FX_READ(word, fx_scan_word(image, r(43)));
    t.refraction_value = Ps2Float::from_bits(word);
    std::vector<std::array<Ps2Float, 3>> offset;
    QZ_FX_READ(offset, nanotech_floats<3>(image, r(8), 1));
    t.offset = qz::at(offset, 0);
#undef QZ_FX_READ
    return t;
}

FxScan<ShipGlassTables> scan_ship_glass_tables(const formats::EeImage& image, uint32_t level) {
    if (level > kLastScannedLevel) return std::nullopt;
    const uint32_t start = qz::at(kFxScanRoutines, level).ship_glass;
    std::vector<uint32_t> found;
    // Reads the full range even after six matches, so an unreadable word near the end still fails
    // the scan. The mask keeps the opcode and source register and ignores the destination.
    for (size_t i = 0; i < kShipGlassWords; ++i) {
        auto word = fx_scan_word(image, uint64_t{start} + 4 * i);
        if (!word) return Err{std::move(word).error()};
        // addiu rt, gp, imm
        if ((*word & 0xFFE00000u) == 0x27800000u) found.push_back(kOverlayGp + fx_scan_imm(*word));
    }
    if (found.size() < kShipGlassAddresses)
        return Err{fmt::format("{:#x}: {} gp address references, expected {}", start, found.size(),
                               kShipGlassAddresses)};
    // The first six matches in word order fill the fields in declaration order, so reordering the
    // struct would swap addresses. Further matches are ignored.
    return ShipGlassTables{qz::at(found, 0), qz::at(found, 1), qz::at(found, 2),
                           qz::at(found, 3), qz::at(found, 4), qz::at(found, 5)};
}

LevelFxMeshes build_fx_meshes(const formats::EeImage& image, uint32_t level, const LevelFxMeshReaders& readers,
                              const FxLog& log) {
    LevelFxMeshes out;
    // The outer test separates a level without a scan, which is passed over silently, from a scan
    // that ran and failed, which is logged.
    if (auto glow = scan_nanotech_glow(image, level)) {
        if (glow->ok())
            out.nanotech_glow = std::move(*glow).value();
        else
            log("fx: nanotech glow tables: " + glow->error());
    }
    if (auto glass = scan_ship_glass_tables(image, level)) {
        if (glass->ok())
            out.ship_glass = moby_class_fx_mesh(glass->value(), image, 0, kShipGlassClasses - 1);
        else
            log("fx: ship glass tables: " + glass->error());
    }
    out.pool_meshes = readers.pool_meshes(image, level);
    // The reader is called for any level; the level number only decides whether an empty result is
    // worth a log line. The glass, bubble and water reads below work the same way.
    if (level == 18 && !out.pool_meshes) log("fx: the pool meshes of level 18 did not read");
    out.glass_meshes = readers.glass_meshes(image, level);
    if (level == 6 && !out.glass_meshes) log("fx: the glass meshes of level 6 did not read");
    out.bubble_mesh = game::read_gadgetbot_bubble_mesh(image, level);
    if (!out.bubble_mesh && game::has_gadgetbot_bubble_mesh(level))
        log(fmt::format("fx: the gadgetbot bubble mesh of level {} did not read", level));
    out.water_strips = game::read_water_strips(image, level);
    if (!out.water_strips && (level == 15 || level == 17))
        log(fmt::format("fx: the water strips of level {} did not read", level));
    return out;
}

LevelFxMeshes build_fx_meshes(const formats::EeImage& image, uint32_t level) {
    return build_fx_meshes(image, level, LevelFxMeshReadersOverlay{}, fx_log_to_stderr);
}

}  // namespace qz::engine
