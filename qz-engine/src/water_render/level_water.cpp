/*
 * Gathers a level's water data from its overlay and gameplay file into one LevelWater.
 * load_level_water drives the work: it parses the overlay, builds the game's water world and,
 * unless the water is switched off, goes on to the strip groups, the fire-field table and the
 * effect meshes. The draw classes come last because they need the strip groups and the water
 * world. A water world that can't be built costs one line on standard error, while a failure in a
 * step wrapped in QZ_TRY ends the load. Bad fire-field quads are reported but stay in the table.
 */
#include "qz-engine/src/water_render/level_water.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/switches.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/level/level_overlay.hpp"

namespace qz::engine {

namespace {

// The level whose overlay the loaded one is matched against to find the water strip lists.
constexpr uint32_t kStripReferenceLevel = 1;
constexpr uint32_t kFireFieldPoints = 12;

// Standard output is flushed first so that the warning lands after the lines already printed when
// both streams share one terminal or file.
void water_say_err(const std::string& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

Res<std::array<Ps2Float, 2>> fire_field_pair(const formats::EeImage& image, uint32_t address) {
    QZ_TRY(const Ps2Float u, formats::ee_read_f32(image, address));
    QZ_TRY(const Ps2Float v, formats::ee_read_f32(image, address + 4));
    return std::array{u, v};
}

template <size_t N>
Res<std::array<uint8_t, N>> fire_field_bytes(const formats::EeImage& image, uint32_t address) {
    // A failed slice returns here, so the copy below runs only with the bytes in hand.
    QZ_TRY(const formats::Bytes b, formats::ee_slice(image, address, N));
    std::array<uint8_t, N> out{};
    std::copy_n(b.begin(), N, out.begin());
    return out;
}

}  // namespace

// Each row gives the level, the table address, the corner alpha address and the point alpha
// address. The level numbers are distinct, so a level matches one row at most.
const std::array<FireFieldSource, 3>& fire_field_sources() {
    static constexpr std::array<FireFieldSource, 3> kSources = {{
        {0, 0x1E11A0, 0x1619A0, 0x1619A8},
        {1, 0x1FA840, 0x161C98, 0x161CA0},
        {14, 0x1E04D0, 0x161D38, 0x161D40},
    }};
    return kSources;
}

bool water_enabled() { return !env_counts_as("QZ_WATER", "0"); }

// The table is one packed block of 0x300 bytes: corners at 0, corner uvs at 0x40, points_a at
// 0x60, points_b at 0x120, quads at 0x1E0, uvs_a at 0x240 and uvs_b at 0x2A0. A vector takes 16
// bytes and a uv pair 8. The first failed read ends the whole read, so no half-filled table is
// returned.
Res<FireFieldTable> read_fire_field(const formats::EeImage& image, const FireFieldSource& source) {
    FireFieldTable t;
    const uint32_t b = source.table;
    for (uint32_t k = 0; k < 4; ++k) {
        QZ_TRY(qz::at(t.corners, k), formats::overlay_read_vec4(image, b + 16 * k));
        QZ_TRY(qz::at(t.corner_uvs, k), fire_field_pair(image, b + 0x40 + 8 * k));
    }
    for (uint32_t i = 0; i < kFireFieldPoints; ++i) {
        QZ_TRY(qz::at(t.points_a, i), formats::overlay_read_vec4(image, b + 0x60 + 16 * i));
        QZ_TRY(qz::at(t.points_b, i), formats::overlay_read_vec4(image, b + 0x120 + 16 * i));
        QZ_TRY(qz::at(t.uvs_a, i), fire_field_pair(image, b + 0x240 + 8 * i));
        QZ_TRY(qz::at(t.uvs_b, i), fire_field_pair(image, b + 0x2A0 + 8 * i));
    }
    for (uint32_t q = 0; q < t.quads.size(); ++q)
        for (uint32_t k = 0; k < 4; ++k) {
            // Four words per quad: corner 3 of quad 5 lies at 0x1E0 + 80 + 12 = 0x23C, the last
            // word before uvs_a.
            QZ_TRY(qz::at(qz::at(t.quads, q), k), formats::ee_read_u32(image, b + 0x1E0 + 16 * q + 4 * k));
        }
    // The alpha lists lie outside the block and have addresses of their own in the source row.
    QZ_TRY(t.corner_alpha, fire_field_bytes<4>(image, source.corner_alpha));
    QZ_TRY(t.point_alpha, fire_field_bytes<12>(image, source.point_alpha));
    return t;
}

// The indices are unsigned, so a stored 0xFFFFFFFF fails the one comparison as well.
bool fire_field_quad_in_range(const std::array<uint32_t, 4>& quad) {
    return std::all_of(quad.begin(), quad.end(), [](uint32_t i) { return i < kFireFieldPoints; });
}

std::optional<std::string> fire_field_quads_warning(const FireFieldTable& table) {
    std::string bad;
    for (size_t q = 0; q < table.quads.size(); ++q) {
        const std::array<uint32_t, 4>& quad = qz::at(table.quads, q);
        // Stops at the first bad point, so a quad {0, 12, 13, 2} is reported once, as point 1
        // naming point 12.
        const auto past = std::find_if(quad.begin(), quad.end(), [](uint32_t i) { return i >= kFireFieldPoints; });
        if (past == quad.end()) continue;
        if (!bad.empty()) bad += ", ";
        bad += fmt::format("quad {} point {} names point {} of {}", q, past - quad.begin(), *past, kFireFieldPoints);
    }
    if (bad.empty()) return std::nullopt;
    return "water: fire-field " + bad + ": not drawn";
}

std::vector<uint16_t> water_draw_classes(std::span<const WaterStripGroup> strip_groups,
                                         std::span<const uint32_t> surface_classes, bool has_surfaces,
                                         std::span<const formats::MobyInstanceRecord> instances) {
    std::vector<uint16_t> classes;
    for (const formats::MobyInstanceRecord& instance : instances) {
        // Strip groups are matched on the low 16 bits, surface classes on the whole word. With a
        // strip group of class 5, the word 0x00010005 yields 5, whatever the surface list holds,
        // because strips are tested first.
        const uint32_t c = instance.u32(24);
        const auto low = static_cast<uint16_t>(c & 0xFFFF);
        std::optional<uint16_t> candidate;
        if (std::any_of(strip_groups.begin(), strip_groups.end(),
                        [&](const WaterStripGroup& g) { return g.class_id == low; }))
            candidate = low;
        else if (has_surfaces && std::find(surface_classes.begin(), surface_classes.end(), c) != surface_classes.end())
            candidate = kWaterSurfaceClass;
        // The list doubles as the draw order, so a repeated class keeps its first place; sorting
        // it would change what is drawn first.
        if (candidate && std::find(classes.begin(), classes.end(), *candidate) == classes.end())
            classes.push_back(*candidate);
    }
    return classes;
}

Res<LevelWater> load_level_water(const std::filesystem::path& data_root, uint32_t level, formats::Bytes gameplay) {
    QZ_TRY(const std::vector<uint8_t> overlay, read_level_file(data_root, level, "overlay.bin"));
    const std::string overlay_name = fmt::format("levels/{:02}/overlay.bin", level);
    QZ_TRY(const formats::LoadedOverlay loaded,
           with_context(with_context(formats::load_level_overlay(overlay), "parsing the level overlay"), overlay_name));
    LevelOverlayCache cache(data_root);
    // The provider holds the cache by reference and must not be kept beyond this call. The strip
    // search below uses the same cache.
    const game::ReferenceProvider provider = [&cache](uint32_t l) { return level_overlay_cached(cache, l); };

    LevelWater out;
    auto world = game::water_world_build(overlay, loaded, provider, gameplay, water_say_err);
    if (world.ok())
        out.water_world = std::make_shared<const game::WaterWorld>(std::move(world).value());
    else
        water_say_err("water: level water data not read (" + world.error().message() + "): no water managers");
    // The water world is built before this test, so the game logic has it even with the water
    // drawing off; the other members then stay empty.
    if (!water_enabled()) return out;

    QZ_TRY(const formats::EeImage image,
           with_context(with_context(formats::parse_overlay_image(overlay), "parsing the level overlay"), overlay_name));
    // Without the reference overlay the strip groups stay empty and the load goes on.
    if (const SharedLevelOverlay reference = level_overlay_cached(cache, kStripReferenceLevel)) {
        const formats::CodeMatch match = formats::code_match_new(*reference, loaded);
        const std::vector<formats::StripList> lists = formats::find_water_strip_lists(match);
        QZ_TRY(out.strip_groups, with_context(formats::read_water_strip_groups(image, lists), overlay_name));
    }
    for (const FireFieldSource& source : fire_field_sources())
        if (source.level == level) {
            QZ_TRY(out.fire_field, with_context(read_fire_field(image, source), overlay_name));
            if (const auto warning = fire_field_quads_warning(*out.fire_field)) water_say_err(*warning);
        }
    out.fx_meshes = build_fx_meshes(image, level);

    std::vector<uint32_t> surface_classes;
    bool has_surfaces = false;
    // Without a water world both stay at their empty values, and no instance can then become
    // kWaterSurfaceClass.
    if (out.water_world) {
        surface_classes = out.water_world->water_class_ids;
        has_surfaces = !game::water_world_surfaces(*out.water_world).empty();
    }
    QZ_TRY(const std::vector<formats::MobyInstanceRecord> instances,
           with_context(formats::read_moby_instance_records(gameplay), fmt::format("levels/{:02}/gameplay_ntsc.bin", level)));
    out.water_classes = water_draw_classes(out.strip_groups, surface_classes, has_surfaces, instances);
    return out;
}

}  // namespace qz::engine
