/*
 * Builds the list of water records for a loaded level from a fixed catalogue of kinds. Each
 * catalogue row names a level, a routine whose unique match shows that the kind is present, and a
 * payload of addresses and constants. The build first reads the grid tables that several kinds
 * share, then walks the rows in order and lets the builder pick a reader by the row's variant.
 * Addresses in the rows are not image addresses: they go through the level's code match before
 * anything is read. A kind that cannot be read is left out, and the rest still build.
 */
#include "qz-game/src/water/world/sea_records.hpp"

#include <fmt/format.h>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/water/sea/sea_reads.hpp"

namespace qz::game {

using formats::FormatError;
using formats::FResult;

namespace {

// Grid rows share variant 0 and differ in their state record, value and flags. The second number
// is variant + 2 here and in every other row except the two strips rows, which are written out by
// hand with 1 and 0.
SeaKind grid(std::string_view name, std::vector<uint16_t> classes, uint32_t level, uint32_t routine, uint32_t state,
             float value, uint32_t flags) {
    return {0, 2, name, std::move(classes), level, routine, SeaGridPayload{state, value, flags}};
}
SeaKind plain(uint8_t variant, std::string_view name, std::vector<uint16_t> classes, uint32_t level,
              uint32_t routine) {
    return {variant, static_cast<uint8_t>(variant + 2), name, std::move(classes), level, routine, std::monostate{}};
}
// The argument order is not the descriptor's order: second comes last in the call but third in the
// descriptor. The routine is stored twice, once in the kind for the presence test and once in the
// descriptor.
SeaKind glass(std::string_view name, uint16_t cls, uint32_t level, uint32_t routine, uint64_t count,
              std::array<uint32_t, 4> strips, float parameter, uint16_t texture, uint8_t alpha, bool bounds,
              uint32_t start, uint32_t second) {
    return {7, 9, name, {cls}, level, routine,
            SeaGlassDescriptor{count, routine, second, strips, parameter, texture, alpha, bounds, start}};
}

// Packs one pool row. b and c are each a flag followed by an address, dfg holds the addresses d,
// e, f and g in that order, and distances holds full_alpha, visible and fade. In every row visible
// equals full_alpha + fade, as in 15 + 20 = 35 or 20 + 64 = 84.
SeaPoolDescriptor pool(std::optional<uint32_t> a, std::array<uint32_t, 2> b, std::array<uint32_t, 2> c,
                       std::array<SeaStripSet, 3> sets, bool first_colours, bool window, uint32_t routine,
                       uint32_t second, std::array<uint32_t, 4> dfg, std::array<float, 3> distances) {
    SeaPoolDescriptor p;
    p.address_a = a;
    p.flag_b = b[0], p.address_b = b[1];
    p.flag_c = c[0], p.address_c = c[1];
    p.sets = sets;
    if (first_colours) {
        // One colour per strip set, used by recolour: the first three numbers replace red, green
        // and blue, and the fourth scales the alpha already in the strip.
        p.colours = {{{0.7f, 1.0f, 0.9f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.7f}, {0.5f, 0.5f, 0.5f, 1.0f}}};
        p.values = {44, 41, 42, 43};
    } else {
        p.colours = {{{0.5f, 0.5f, 0.65f, 0.5f}, {0.25f, 0.25f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}}};
        p.values = {58, 59, 60, 61};
    }
    p.height_window = window ? 1 : 0;
    p.lower = window ? 170.0f : 0.0f;
    p.upper = window ? 180.0f : 0.0f;
    p.routine = routine;
    p.second = second;
    p.address_d = dfg[0], p.address_e = dfg[1], p.address_f = dfg[2], p.address_g = dfg[3];
    p.full_alpha = distances[0], p.visible = distances[1], p.fade = distances[2];
    return p;
}

// The position of a row matters, because sea_records_build stores it as kind_index. Adding or
// moving a row renumbers the records of the rows after it.
std::vector<SeaKind> make_sea_kinds() {
    std::vector<SeaKind> k;
    k.push_back(grid("994 liquid", {994}, 3, 0x2dc9b0, 0x1dc1a0, 0.6666667f, 0x20));
    k.push_back(grid("879 sea", {879}, 5, 0x316110, 0x211b20, 1.0f, 0x10180));
    k.push_back(grid("460 / 317 liquid", {460, 317}, 7, 0x2f8058, 0x1d3400, 1.0f, 0x10080));
    k.push_back(grid("1018 sea", {1018}, 7, 0x30d440, 0x208560, 0.6666667f, 0x10280));
    k.push_back(grid("327 liquid", {327}, 8, 0x2da0f0, 0x1d7060, 0.6666667f, 0x380));
    k.push_back(grid("1260 liquid", {1260}, 14, 0x303370, 0x1e9c60, 0.6666667f, 0x40));
    k.push_back(plain(1, "1111 ocean", {1111}, 11, 0x30b358));
    k.push_back(plain(2, "1901 Rerer liquid", {1901}, 12, 0x30bff0));
    k.push_back(plain(3, "854 Vazera liquids", {854}, 2, 0x2ea198));
    k.push_back({4, 1, "293 Rerer strips", {293}, 12, 0x2e7208,
                 SeaStripsPayload{uint64_t{12}, 47, 0x1f5480, {0x2c, 0x2d}, 0x1cb7a0}});
    k.push_back({4, 0, "1418 Voruziz strips", {1418}, 14, 0x307a80,
                 SeaStripsPayload{std::nullopt, 19, 0x1f5f80, {0x2e, 0x2f}, 0x1cba20}});
    k.push_back(plain(5, "1848 env overlay", {1848}, 1, 0x30f208));
    k.push_back({6, 8, "1903 pool overlay", {1903}, 11, 0x31e2f0,
                 pool(std::nullopt, {1, 0x1624fc}, {0, 0x1624fc},
                      {{{{0x162550, 0x162540, 0x162570, 0x162530}, 4},
                        {{0x1ff6f0, 0x1ff6d0, 0x1ff730, 0x1f9a78}, 8},
                        {{0x1f99e8, 0x1f99b8, 0x1f9a48, 0x1f4978}, 11}}},
                      true, true, 0x31e2f0, 0x31db50, {0x1624e8, 0x1f14d0, 0x162508, 0x162520}, {15, 35, 20})});
    k.push_back({6, 8, "1919 pool overlay", {1919}, 11, 0x31f150,
                 pool(std::nullopt, {1, 0x1625cc}, {0, 0x1625cc},
                      {{{{0x215190, 0x215148, 0x215220, 0x207900}, 17},
                        {{0x207888, 0x207860, 0x2078d8, 0x200728}, 9},
                        {{0x217710, 0x2176f8, 0x217740, 0x215268}, 5}}},
                      true, true, 0x31f150, 0x31e930, {0x1625b8, 0x200710, 0x1625d8, 0x1625f0}, {80, 100, 20})});
    k.push_back(glass("1943 reflection", 1943, 16, 0x2e8e80, 3, {0x161ef0, 0x161f00, 0x161f20, 0x161f30}, 2.0f, 41,
                      64, true, 0, 0x2e8d40));
    k.push_back(glass("1947 reflection", 1947, 16, 0x2e93b0, 1, {0x161f40, 0x161f60, 0x161f70, 0x161f78}, 2.0f, 41,
                      64, true, 1, 0x2e9270));
    k.push_back(glass("1948 reflection", 1948, 16, 0x2e98e0, 2, {0x161f90, 0x161f98, 0x161fa8, 0x161fb0}, 2.0f, 41,
                      64, true, 1, 0x2e97a0));
    k.push_back(glass("1952 reflection", 1952, 16, 0x2e9df0, 3, {0x161fb8, 0x161fc8, 0x161fe8, 0x161ff8}, 2.0f, 41,
                      64, false, 0, 0x2e9ce0));
    k.push_back(glass("1953 reflection", 1953, 16, 0x2ea128, 3, {0x162008, 0x162018, 0x162038, 0x162048}, 2.0f, 41,
                      64, true, 1, 0x2e9fe8));
    k.push_back({6, 8, "600 Zurorad pool overlay", {600}, 8, 0x2f1548,
                 pool(std::nullopt, {0, 0x161dd4}, {1, 0x161dd8},
                      {{{{0x1e82a0, 0x1e8268, 0x1e8310, 0x1e2858}, 13},
                        {{0x1e27c8, 0x1e2798, 0x1e2828, 0x1ddf40}, 11},
                        {{0x1ddee0, 0x1ddec0, 0x1ddf20, 0x1db518}, 8}}},
                      false, false, 0x2f1548, 0x2f0dc8, {0x161dc0, 0x1db500, 0x161de0, 0x161df8}, {20, 84, 64})});
    k.push_back({6, 8, "1649 Zurorad pool overlay", {1649}, 8, 0x3097b0,
                 pool(uint32_t{0x162390}, {0, 0x162394}, {1, 0x162398},
                      {{{{0x1f84e8, 0x1f84c8, 0x1f8528, 0x1f4c60}, 8},
                        {{0x1f4c18, 0x1f4c00, 0x1f4c48, 0x1f01c8}, 6},
                        {{0x1623d8, 0x1623d0, 0x1623e8, 0x1623c8}, 2}}},
                      false, false, 0x3097b0, 0x309030, {0x162380, 0x1ef790, 0x1623a0, 0x1623b8}, {20, 84, 64})});
    // Row 13, counted from zero, is the 1919 pool. A row added above it would make this index hit
    // the 1903 pool without any error, while a row removed above it would make it hit a glass row,
    // where std::get throws.
    std::get<SeaPoolDescriptor>(k[13].payload).volume_mode = 1;
    k.push_back(glass("1907 fleet glass", 1907, 17, 0x2f57a0, 2, {0x1623f0, 0x1623f8, 0x162408, 0x162410}, 4.0f, 48,
                      32, false, 0, 0x2f5690));
    k.push_back(glass("1908 fleet glass", 1908, 17, 0x2f5ab8, 1, {0x162420, 0x162440, 0x162450, 0x162458}, 4.0f, 48,
                      32, false, 0, 0x2f59a8));
    k.push_back(glass("1910 fleet glass", 1910, 17, 0x2f5dd0, 2, {0x162460, 0x162468, 0x162478, 0x162480}, 4.0f, 48,
                      32, false, 0, 0x2f5cc0));
    k.push_back(glass("1911 fleet glass", 1911, 17, 0x2f60e8, 1, {0x162490, 0x1624b0, 0x1624c0, 0x1624c8}, 4.0f, 48,
                      32, false, 0, 0x2f5fd8));
    k.push_back(glass("1913 fleet glass", 1913, 17, 0x2f6400, 2, {0x1624d0, 0x1624d8, 0x1624e8, 0x1624f0}, 4.0f, 48,
                      32, false, 0, 0x2f62f0));
    k.push_back(glass("1918 fleet glass", 1918, 17, 0x2f6718, 1, {0x162500, 0x162520, 0x162530, 0x162538}, 4.0f, 48,
                      32, false, 0, 0x2f6608));
    return k;
}

// Translates the address through the match before reading, and hands on the error of whichever of
// the two steps fails.
FResult<uint32_t> read_u32_at(const formats::EeImage& image, formats::CodeMatch& match, uint32_t address) {
    QZ_TRY(uint32_t at, sea_translate(match, address));
    return formats::ee_read_u32(image, at);
}

uint8_t clamp_byte(float v) {
    // Written as a negated test so that a NaN also gives 0. Both limits are tested before the cast
    // because converting a float outside the byte's range is undefined; values between them are
    // cut, not rounded, so 63.75 gives 63.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

uint32_t with_bytes(uint32_t colour, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    (void)colour;
    // Red goes in the lowest byte and alpha in the highest, which is why callers read the old
    // alpha as c >> 24. The bytes 142, 124, 117, 0 give 0x00757C8E.
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// Red, green and blue are the same for every vertex of the set, so they are worked out once; alpha
// keeps its variation from vertex to vertex and is only scaled. With a fourth number of 0.7, an
// alpha of 128 becomes 89.
void recolour(std::vector<formats::LiquidStrip>& strips, const std::array<float, 4>& set) {
    const uint8_t r = clamp_byte(set[0] * 255.0f), g = clamp_byte(set[1] * 255.0f), b = clamp_byte(set[2] * 255.0f);
    for (formats::LiquidStrip& s : strips)
        for (uint32_t& c : s.colours) c = with_bytes(c, r, g, b, clamp_byte(static_cast<float>(c >> 24) * set[3]));
}

// Wraps a mesh and leaves the strip's other fields at their defaults; glass_bounds fills in the
// bounds later for the glass kinds that ask for them.
SeaStrip plain_strip(formats::LiquidMesh mesh) {
    SeaStrip s;
    s.mesh = std::move(mesh);
    return s;
}

std::vector<SeaStrip> plain_strips(std::vector<formats::LiquidMesh> meshes) {
    std::vector<SeaStrip> out;
    out.reserve(meshes.size());
    for (auto& m : meshes) out.push_back(plain_strip(std::move(m)));
    return out;
}

// An address in the terms of the level 5 match, so it must be translated through that match and no
// other.
constexpr uint32_t kTablesAddress = 0x1cb380;

using Tables = std::optional<formats::LiquidGridTables>;

// Reads everything before it builds anything, so a failure in any read gives no lava at all
// instead of one mesh of the two. The first mesh has two layers whose fixed alphas come from the
// state packet; the second has a single layer and a constant colour.
FResult<std::vector<StripMesh>> lava_meshes(const formats::EeImage& image, formats::CodeMatch& match) {
    QZ_TRY(uint32_t packet_at, sea_translate(match, 0x16eaa0));
    QZ_TRY(formats::StripState packet, formats::read_strip_state_packet(image, packet_at));
    QZ_TRY(uint32_t a_at, sea_translate(match, 0x1f3080));
    QZ_TRY(auto a_strips, formats::read_liquid_flow_meshes(image, a_at, 108));
    QZ_TRY(uint32_t b_at, sea_translate(match, 0x1f63c0));
    QZ_TRY(auto b_strips, formats::read_liquid_meshes(image, b_at, 10, false));
    const Ps2Float one = ps2::kOne, two = Ps2Float::from_host(2.0f), half = Ps2Float::from_host(0.5f);
    StripMesh a;
    a.strips = plain_strips(std::move(a_strips));
    a.layers = {{1, one, ps2::kZero, 1, 0x2c, 0x1410, packet.alpha1_fix}, {1, two, half, 1, 0x2c, 0x1410, packet.alpha2_fix}};
    a.shading = 1;
    a.texture_scale = Ps2Float::from_host(256.0f);
    a.byte = 1;
    StripMesh b;
    b.strips = plain_strips(std::move(b_strips));
    b.layers = {{0, half, ps2::kZero, 2, 0, 0, 0}};
    b.shading = 0;
    b.colour = with_bytes(0, 142, 124, 117, 0);
    b.texture_scale = Ps2Float::from_host(256.0f);
    b.byte = 0;
    std::vector<StripMesh> out;
    out.push_back(std::move(a));
    out.push_back(std::move(b));
    return out;
}

// Sets a bounding sphere from the first strip of the mesh only; further strips do not widen it. A
// mesh without strips gets no bounds, while a first strip without points gets bounds with a zero
// centre and radius.
void glass_bounds(SeaStrip& strip) {
    if (strip.mesh.strips.empty()) {
        strip.has_bounds = false;
        return;
    }
    const auto& points = strip.mesh.strips.front().positions;
    strip.has_bounds = true;
    if (points.empty()) {
        strip.centre = {};
        strip.radius = 0.0f;
        return;
    }
    // The extremes start at the opposite ends so that the first point replaces both. This needs
    // coordinates within -1024 to 1024: on an axis where every value is above 1024, the smallest
    // would stay at 1024.
    std::array<float, 3> largest{-1024.0f, -1024.0f, -1024.0f}, smallest{1024.0f, 1024.0f, 1024.0f};
    for (const auto& p : points)
        for (size_t i = 0; i < 3; ++i) {
            const float v = Ps2Float{p[i]}.to_host();
            if (v > largest[i]) largest[i] = v;
            if (v < smallest[i]) smallest[i] = v;
        }
    for (size_t i = 0; i < 3; ++i) strip.centre[i] = (largest[i] + smallest[i]) * 0.5f;
    // A second pass is needed because the centre is known only once all points have been seen.
    // Points (0, 0, 0) and (6, 8, 0) give the centre (3, 4, 0) and the radius 5.
    float radius = 0.0f;
    for (const auto& p : points) {
        const float dx = Ps2Float{p[0]}.to_host() - strip.centre[0];
        const float dy = Ps2Float{p[1]}.to_host() - strip.centre[1];
        const float dz = Ps2Float{p[2]}.to_host() - strip.centre[2];
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        if (d > radius) radius = d;
    }
    strip.radius = radius;
}

// Holds references only, so the image, the match lookup, the log and the tables must all outlive
// it. Its methods change none of these, and each builds one record independently of the others.
struct Builder {
    const formats::EeImage& image;
    const LevelCodeMatch& level_code_match;
    const WaterLog& log;
    const Tables& tables;

    // With no log set, the line is dropped and the build goes on as usual.
    void say(const SeaKind& kind, const std::string& text) const {
        if (log) log(fmt::format("sea: {}: {}", kind.name, text));
    }

    // A record, or none after its line was written.
    std::optional<SeaRecord> build(const SeaKind& kind, formats::CodeMatch& match) const {
        // Readers that return an optional write their own log lines; those that return an FResult
        // pass through report, which writes the line for them. A new reader has to follow one of
        // the two ways, or its failure goes unlogged.
        switch (kind.variant) {
            case 0: return liquid_grid(kind, match);
            case 1: return ocean(kind, match);
            case 2: return report(kind, rerer_liquid(match));
            case 3: return vazera(kind, match);
            case 4: return report(kind, strips(kind, match));
            case 5: return report(kind, env_overlay(match));
            case 6: return report(kind, pool_overlay(kind, match));
            case 7: return report(kind, glass_mesh(kind, match));
        }
        return std::nullopt;
    }

    // Turns a failed read into one log line and no record, so that an error in one kind does not
    // stop the kinds after it.
    std::optional<SeaRecord> report(const SeaKind& kind, FResult<SeaRecord> r) const {
        if (!r.ok()) {
            say(kind, r.error().message());
            return std::nullopt;
        }
        return std::move(*r);
    }

    // Needs the shared tables and the kind's own state record; without either it writes a line and
    // gives no record. The lava meshes are an extra that the grid can do without.
    std::optional<SeaRecord> liquid_grid(const SeaKind& kind, formats::CodeMatch& match) const {
        if (!tables) {
            say(kind, "the liquid grid module's tables are not on this level");
            return std::nullopt;
        }
        const auto& payload = std::get<SeaGridPayload>(kind.payload);
        const auto at = formats::code_match_translate(match, payload.state_record);
        if (!at) {
            say(kind, fmt::format("state record {:#x} not found", payload.state_record));
            return std::nullopt;
        }
        auto state = formats::read_liquid_grid(image, *at);
        if (!state.ok()) {
            say(kind, state.error().message());
            return std::nullopt;
        }
        // The tables are copied, not moved, because later grid rows and the Vazera liquids use the
        // same ones.
        SeaGrid g{std::move(*state), *tables, {}};
        // The lava is looked up through level 9's match, not through the kind's own, and again for
        // each grid that is built. If its routine has no unique match, the grid simply keeps an
        // empty lava list; if the routine is there but a read fails, a line is written and the
        // grid is still returned.
        if (auto lava_match = level_code_match(9); lava_match && formats::code_match_unique(*lava_match, 0x2ef750)) {
            auto meshes = lava_meshes(image, *lava_match);
            if (meshes.ok())
                g.lava = std::move(*meshes);
            else
                say(kind, fmt::format("the lava meshes: {}", meshes.error().message()));
        }
        return SeaRecord{0, std::move(g), 0};
    }

    // An address the match cannot place leaves the ocean out without a line;
    // a read that fails there is reported like any other.
    std::optional<SeaRecord> ocean(const SeaKind& kind, formats::CodeMatch& match) const {
        const auto a = formats::code_match_translate(match, 0x161df8);
        const auto b = formats::code_match_translate(match, 0x1d9af0);
        if (!a || !b) return std::nullopt;
        auto words = formats::read_ocean_words(image, *a, *b);
        if (!words.ok()) {
            say(kind, words.error().message());
            return std::nullopt;
        }
        SeaOcean o;
        // The four words from the second address fill places 0 to 3 and the two from the first
        // address fill 4 and 5, the reverse of the order in which the addresses are passed to the
        // read.
        for (size_t i = 0; i < 4; ++i) o.words.at(i) = words->at_b.at(i);
        o.words[4] = words->at_a[0];
        o.words[5] = words->at_a[1];
        return SeaRecord{1, o, 0};
    }

    // Takes its addresses from the code, since the catalogue row of this kind carries no payload.
    // A failure in any read drops the whole record, including strips already read.
    FResult<SeaRecord> rerer_liquid(formats::CodeMatch& match) const {
        SeaRererLiquid r;
        QZ_TRY(r.set_a, sea_read_strips(image, match, {{0x205a08, 0x2059e0, 0x205a58, 0x1fbd10}, 10}));
        QZ_TRY(r.set_b, sea_read_strips(image, match, {{0x208ab0, 0x208a98, 0x208ae0, 0x205a80}, 5}));
        // Gives every vertex of a set one fixed colour, with only green differing between the two
        // sets, and halves the stored alpha: 128 becomes 64.
        const auto recolour_set = [](std::vector<formats::LiquidStrip>& set, uint8_t green) {
            for (auto& s : set)
                for (uint32_t& c : s.colours) c = with_bytes(c, 25, green, 102, static_cast<uint8_t>((c >> 24) / 2));
        };
        recolour_set(r.set_a, 153);
        recolour_set(r.set_b, 127);
        QZ_TRY(uint32_t word, read_u32_at(image, match, 0x1620d4));
        r.byte = static_cast<uint8_t>(word & 0xFFu);
        QZ_TRY(uint32_t a, sea_translate(match, 0x1620d8));
        QZ_TRY(r.values[0], formats::ee_read_f32(image, a));
        QZ_TRY(uint32_t b, sea_translate(match, 0x1620dc));
        QZ_TRY(r.values[1], formats::ee_read_f32(image, b));
        // Fills values 2 to 5 from four consecutive words, 0x1620e0 to 0x1620ec; each address is
        // passed with the match, so it is placed by itself and not by an offset from a translated
        // start.
        for (uint32_t i = 0; i < 4; ++i) {
            QZ_TRY(r.values[2 + i], sea_read_f32(image, match, 0x1620e0 + 4 * i));
        }
        return SeaRecord{2, std::move(r), 0};
    }

    std::optional<SeaRecord> vazera(const SeaKind& kind, formats::CodeMatch& match) const {
        if (!tables) {
            say(kind, "the liquid grid module's tables are not on this level");
            return std::nullopt;
        }
        // Pairs a record's address with its tag: one record with tag 0, five with tag 1 and one
        // with tag 2. The list is ordered by tag, not by address, so 0x1f3c60 stands last.
        static constexpr std::pair<uint32_t, uint32_t> kRecords[] = {{0x1f3c00, 0}, {0x1f3cd0, 1}, {0x1f3d30, 1},
                                                                      {0x1f3d90, 1}, {0x1f3dd0, 1}, {0x1f3e10, 1},
                                                                      {0x1f3c60, 2}};
        auto records = sea_collect_records(kRecords, image, match);
        // The records are taken as a whole: one error from the collection leaves out the entire
        // kind.
        if (!records.ok()) {
            say(kind, records.error().message());
            return std::nullopt;
        }
        SeaVazeraLiquids v;
        for (auto& [grid, tag] : *records) v.records.emplace_back(std::move(grid), uint64_t{tag});
        v.tables = *tables;
        return SeaRecord{3, std::move(v), 0};
    }

    // Draws one set of strips in two layers, each with its own texture from the row and its own
    // fixed alpha from the state packet. The packet and the mesh table are translated separately.
    FResult<SeaRecord> strips(const SeaKind& kind, formats::CodeMatch& match) const {
        const auto& p = std::get<SeaStripsPayload>(kind.payload);
        QZ_TRY(uint32_t packet_at, sea_translate(match, p.packet));
        QZ_TRY(formats::StripState packet, formats::read_strip_state_packet(image, packet_at));
        QZ_TRY(uint32_t table_at, sea_translate(match, p.table));
        // The count is 64 bits wide in the row but 32 in the reader, so it is checked before the
        // cast; otherwise 0x100000001 would quietly become 1.
        if (p.count > 0xFFFFFFFFu) return FormatError::msg("strip count out of range");
        QZ_TRY(auto meshes, formats::read_liquid_meshes(image, table_at, static_cast<uint32_t>(p.count), true));
        StripMesh m;
        m.strips = plain_strips(std::move(meshes));
        m.layers = {{0, ps2::kOne, ps2::kZero, 0, p.textures[0], 0, packet.alpha1_fix},
                    {2, ps2::kZero, ps2::kZero, 0, p.textures[1], 0, packet.alpha2_fix}};
        m.shading = 0;
        m.colour = with_bytes(0, 128, 128, 128, 128);
        m.texture_scale = Ps2Float::from_host(256.0f);
        return SeaRecord{4, std::move(m), 0};
    }

    // The shared reader for meshes described by four separate tables, used by the environment
    // overlay and the glass kinds. All four addresses have to translate before any mesh is read,
    // and their order is the order the reader expects.
    FResult<std::vector<formats::LiquidMesh>> pointer_mesh(formats::CodeMatch& match,
                                                           const std::array<uint32_t, 4>& tables4,
                                                           uint64_t count) const {
        std::array<uint32_t, 4> at{};
        for (size_t i = 0; i < 4; ++i) {
            QZ_TRY(at[i], sea_translate(match, tables4[i]));
        }
        if (count > 0xFFFFFFFFu) return FormatError::msg("strip count out of range");
        return formats::read_pointer_meshes(image, at[0], at[1], at[2], at[3], static_cast<uint32_t>(count));
    }

    // Gives the same record number and payload type as the strips and glass kinds, so the record
    // number tells which payload is held and not which variant built it.
    FResult<SeaRecord> env_overlay(formats::CodeMatch& match) const {
        QZ_TRY(auto meshes, pointer_mesh(match, {0x202ea0, 0x208108, 0x208138, 0x208150}, 5));
        StripMesh m;
        m.strips = plain_strips(std::move(meshes));
        m.layers = {{6, Ps2Float::from_host(2.0f), ps2::kZero, 0, 40, 0, 32}};
        m.shading = 2;
        m.texture_scale = Ps2Float::from_host(256.0f);
        return SeaRecord{4, std::move(m), 0};
    }

    // Gathers a pool overlay from three strip sets and a group of separately placed values. All of
    // these are required except address_a, and one failed read drops the overlay.
    FResult<SeaRecord> pool_overlay(const SeaKind& kind, formats::CodeMatch& match) const {
        const auto& p = std::get<SeaPoolDescriptor>(kind.payload);
        SeaPoolOverlay o;
        for (size_t s = 0; s < 3; ++s) {
            const SeaStripSet& set = p.sets[s];
            if (set.count > 0xFFFFFFFFu) return FormatError::msg("strip count out of range");
            QZ_TRY(o.sets[s], sea_read_strips(image, match, {set.tables, static_cast<uint32_t>(set.count)}));
            // Set s always goes with colour s, so the order of the sets in a catalogue row must
            // match the order of the colours chosen in pool.
            recolour(o.sets[s], p.colours[s]);
        }
        // Translated once and then stepped by 4, so the four floats of the sphere must lie next to
        // each other in the image.
        QZ_TRY(uint32_t d, sea_translate(match, p.address_d));
        for (uint32_t i = 0; i < 4; ++i) {
            QZ_TRY(o.sphere[i], formats::ee_read_f32(image, d + 4 * i));
        }
        QZ_TRY(uint32_t b, read_u32_at(image, match, p.address_b));
        QZ_TRY(uint32_t c, read_u32_at(image, match, p.address_c));
        // Only the 1649 row gives this address. For the other pools flag and byte keep the
        // defaults of SeaPoolOverlay.
        if (p.address_a) {
            QZ_TRY(uint32_t a, read_u32_at(image, match, *p.address_a));
            o.flag = true;
            o.byte = static_cast<uint8_t>(a & 0xFFu);
        }
        // Packs the low bytes of two words, b below and c above: words 0x01 and 0x02 give 0x0201.
        o.half = static_cast<uint16_t>((c & 0xFFu) << 8 | (b & 0xFFu));
        // The six pairs come from three addresses: places 0 to 2 from e, 3 and 4 from f, and 5
        // from g.
        for (uint32_t j = 0; j < 3; ++j) {
            QZ_TRY(o.pairs[j], sea_read_f32_pair(image, match, p.address_e, j));
        }
        for (uint32_t j = 0; j < 2; ++j) {
            QZ_TRY(o.pairs[3 + j], sea_read_f32_pair(image, match, p.address_f, j));
        }
        QZ_TRY(o.pairs[5], sea_read_f32_pair(image, match, p.address_g, 0));
        return SeaRecord{5, std::move(o), 0};
    }

    // Glass is a single layer whose texture, fixed alpha and parameter come from the row. Bounds
    // are worked out only for rows that ask for them, one sphere per strip. The texture scale is
    // 512 here, against 256 for the other strip meshes.
    FResult<SeaRecord> glass_mesh(const SeaKind& kind, formats::CodeMatch& match) const {
        const auto& g = std::get<SeaGlassDescriptor>(kind.payload);
        QZ_TRY(auto meshes, pointer_mesh(match, g.strips, g.count));
        StripMesh m;
        m.strips = plain_strips(std::move(meshes));
        if (g.bounds)
            for (SeaStrip& s : m.strips) glass_bounds(s);
        m.layers = {{3, Ps2Float::from_host(g.parameter), ps2::kZero, 0, g.texture, 0, g.fixed_alpha}};
        m.shading = 2;
        m.texture_scale = Ps2Float::from_host(512.0f);
        return SeaRecord{4, std::move(m), 0};
    }
};

}  // namespace

// The catalogue is built on the first call and lives until the program ends, so references to it
// stay valid. A record's kind_index is an index into this list.
const std::vector<SeaKind>& sea_kinds() {
    static const std::vector<SeaKind> kinds = make_sea_kinds();
    return kinds;
}

std::vector<SeaRecord> sea_records_build(const formats::EeImage& image, const formats::LoadedOverlay& loaded,
                                         const LevelCodeMatch& level_code_match, const WaterLog& log) {
    (void)loaded;
    // Stays empty, without a log line, when level 5 has no match, the address cannot be placed or
    // the read fails. The kinds that need the tables report it themselves, and the others build
    // without them.
    Tables tables;
    if (auto match = level_code_match(5)) {
        if (const auto at = formats::code_match_translate(*match, kTablesAddress)) {
            auto read = formats::read_liquid_grid_tables(image, *at);
            if (read.ok()) tables = *read;
        }
    }
    const Builder builder{image, level_code_match, log, tables};
    std::vector<SeaRecord> out;
    const auto& kinds = sea_kinds();
    for (uint64_t row = 0; row < kinds.size(); ++row) {
        const SeaKind& kind = kinds[row];
        auto match = level_code_match(kind.level);
        // A kind counts as present only if its routine is matched exactly once in its level.
        // Absence is normal here, so such a row is passed over without a line.
        if (!match || !formats::code_match_unique(*match, kind.routine)) continue;
        if (auto record = builder.build(kind, *match)) {
            // Readers do not know their row, so the index is set here. Records keep the
            // catalogue's order, but rows left out make the position in the result differ from
            // kind_index.
            record->kind_index = row;
            out.push_back(std::move(*record));
        }
    }
    return out;
}

}  // namespace qz::game
