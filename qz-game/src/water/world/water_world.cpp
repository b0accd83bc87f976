/*
 * Finds the water tables of a loaded level by translating addresses known in a reference program
 * through a code match, then reads them from the overlay image. The build runs in a fixed order:
 * gameplay data, the reference programs, the ripple zones by way of level 1, the manager kinds in
 * row order, and last the sea records, which share the matchers made before. A table that fails to
 * read ends the build, except the water look, while a missing reference or routine only skips its
 * part. The finished world can then be asked for the one list of bodies to draw.
 */
#include "qz-game/src/water/world/water_world.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

using formats::FormatError;
using formats::FResult;

namespace {

// Gives each address a run length of 1, the form WaterManagerKind::words takes. Consecutive words
// are written directly as one pair: {0x20b3e0, 6} covers 0x20b3e0 to 0x20b3f4.
std::vector<std::pair<uint32_t, uint64_t>> single_words(std::initializer_list<uint32_t> addresses) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (uint32_t a : addresses) out.emplace_back(a, 1);
    return out;
}

// The rows are filled by position, so they depend on the field order of WaterManagerKind; the last
// three numbers are level, routine and mask stride. A row's index is stored as kind_index, so rows
// must keep their places.
std::vector<WaterManagerKind> make_manager_kinds() {
    std::vector<WaterManagerKind> k(7);
    // With no sources and no words, this row yields only its kind_index in the main loop; its
    // bodies come from the ripple-zone part of the build.
    k[0] = {false, 0, 0, false, 0, "751 ripple zones", {751}, {}, 1, 0x2fd0e8, 4};
    k[1] = {true, 0x1d6880, 48, true, 0x20b380, "831 flood water", {831},
            {{0x20b3e0, 6}, {0x20b3f8, 6}, {0x20b410, 6}, {0x20b428, 6}},
            5, 0x30ca80, 2};
    // 0x161d18 is not in this list, so the words cannot be given as one consecutive run.
    for (auto [a, n] : single_words({0x161d10, 0x161d14, 0x161d1c, 0x161d20, 0x161d24, 0x161d28, 0x161d2c, 0x161d30,
                                     0x161d34}))
        k[1].words.emplace_back(a, n);
    k[2] = {false, 0, 0, false, 0, "982 water plane", {982}, {}, 5, 0x318a68, 2};
    k[3] = {true,
            0x1dce40,
            36,
            true,
            0x204680,
            "902 pools",
            {902, 941, 943, 944, 948, 949, 950, 951, 952, 953, 954, 955, 958, 961, 962, 967, 968, 969, 970, 971},
            single_words({0x161b30, 0x161b34, 0x161b38}),
            7,
            0x30c508,
            2};
    k[4] = {true, 0x1da880, 20, false, 0, "1158 tide", {1158}, single_words({0x161f64}), 11, 0x30e088, 2};
    k[5] = {true, 0x1cbf40, 17, false, 0, "19 rising water", {19}, single_words({0x161388}), 12, 0x2bf140, 2};
    k[6] = {true, 0x1d9bc0, 22, true, 0x1f1e20, "1263 swinging water", {1263, 1393},
            single_words({0x161ef0, 0x161ef4}), 13, 0x309e88, 2};
    return k;
}

constexpr uint32_t kLookAddress = 0x161200;
// The same routine as row 0 of the manager kinds; the two must stay equal.
constexpr uint32_t kRippleZoneRoutine = 0x2fd0e8;

FResult<std::vector<WaterBodySource>> read_water_body_sources(const formats::EeImage& image, uint32_t address,
                                                              uint64_t count) {
    // Checked before the narrowing cast: a count of 0x100000001 would otherwise be read as 1.
    if (count > 0xFFFFFFFFu) return FormatError::msg("implausible water body count");
    QZ_TRY(auto headers, formats::read_body_headers(image, address, static_cast<uint32_t>(count)));
    std::vector<WaterBodySource> out;
    out.reserve(headers.size());
    for (const auto& h : headers) out.push_back(water_body_source_of(h));
    return out;
}

// The class ids of the class-table entries whose routine is `routine`, in table order.
std::vector<uint32_t> classes_of(std::span<const std::array<uint32_t, 3>> class_table, uint32_t routine) {
    // Several classes can share one routine, hence a list; it is empty when none uses it.
    std::vector<uint32_t> out;
    for (const auto& e : class_table)
        if (e[1] == routine) out.push_back(e[0]);
    return out;
}

}  // namespace

const std::vector<WaterManagerKind>& water_manager_kinds() {
    static const std::vector<WaterManagerKind> kinds = make_manager_kinds();
    return kinds;
}

FResult<WaterWorld> water_world_build(formats::Bytes overlay_bytes, const formats::LoadedOverlay& loaded,
                                      const ReferenceProvider& reference_provider, formats::Bytes gameplay_bytes,
                                      const WaterLog& log) {
    // Addresses found through `loaded` are read from this image, so both arguments must describe
    // the same program.
    QZ_TRY(formats::EeImage image, formats::parse_overlay_image(overlay_bytes));

    WaterWorld world;
    QZ_TRY(world.cuboids, formats::read_water_cuboids(gameplay_bytes));
    QZ_TRY(formats::DirectionalLights lights, formats::read_directional_lights(gameplay_bytes));
    QZ_TRY(auto instances, formats::read_moby_instance_records(gameplay_bytes));
    QZ_TRY(formats::PvarBlocks pvars, formats::read_all_pvar_blocks(gameplay_bytes));
    world.light_direction = {lights.records[0].rows[1].x, lights.records[0].rows[1].y};
    const auto class_table = formats::overlay_words(loaded);

    // The reference programs, each asked for once.
    std::map<uint32_t, std::shared_ptr<const formats::LoadedOverlay>> references;
    // Only programs that were found enter the map, so a level missing from it is what match_for
    // reports as null. An empty provider is allowed and finds nothing.
    const auto gather = [&](uint32_t level) {
        if (references.contains(level)) return;
        auto overlay = reference_provider ? reference_provider(level) : nullptr;
        if (overlay) references.emplace(level, std::move(overlay));
    };
    gather(1);
    for (const WaterManagerKind& k : water_manager_kinds()) gather(k.level);
    for (const SeaKind& k : sea_kinds()) gather(k.level);
    gather(9);
    // One matcher per reference level for the whole build.
    std::map<uint32_t, formats::CodeMatch> matches;
    // Map nodes do not move, so a returned pointer stays valid while matchers for other levels are
    // added.
    const auto match_for = [&](uint32_t level) -> formats::CodeMatch* {
        const auto it = references.find(level);
        if (it == references.end()) return nullptr;
        auto [at, fresh] = matches.try_emplace(level);
        if (fresh) at->second = formats::code_match_new(*it->second, loaded);
        return &at->second;
    };

    if (auto match = match_for(1)) {
        if (const auto look_at = formats::code_match_translate(*match, kLookAddress)) {
            // A look that cannot be read leaves the default one in place and the build goes on.
            if (auto look = formats::read_water_look(image, *look_at); look.ok()) world.look = *look;
        }
        // Read apart from the zones below, so a level can have ripple parameters without ripple
        // zones.
        if (const auto params = formats::find_ripple_descriptor(*match)) {
            QZ_TRY(world.ripple_params, formats::read_ripple_tables(image, *params));
        }
        const auto zones = formats::find_water_manager_descriptor(*match);
        const auto params = formats::find_ripple_descriptor(*match);
        if (zones && params) {
            QZ_TRY(formats::WaterManagerData data, formats::read_water_manager_data(image, *zones, *params));
            std::vector<uint32_t> classes;
            if (const auto routine = formats::code_match_single(*match, kRippleZoneRoutine))
                classes = classes_of(class_table, *routine);
            std::vector<int32_t> zone_cuboids;
            // Only the first instance of a ripple-zone class supplies the cuboid list.
            const auto instance = std::find_if(instances.begin(), instances.end(), [&](const auto& r) {
                return std::find(classes.begin(), classes.end(), wrapping_cast<uint32_t>(r.i32(24))) != classes.end();
            });
            if (instance != instances.end()) {
                const int32_t p = instance->pvar_index();
                // A negative index, one past the end or an empty block leaves the list empty.
                if (p >= 0 && static_cast<uint64_t>(p) < pvars.size() && pvars[static_cast<size_t>(p)]) {
                    QZ_TRY(auto words, formats::read_u32_list(*pvars[static_cast<size_t>(p)], data.managers.size()));
                    // The wrapping cast turns 0xffffffff into -1, the mark for a zone without a
                    // cuboid.
                    for (uint32_t w : words) zone_cuboids.push_back(wrapping_cast<int32_t>(w));
                }
            }
            world.ripple_zone_data = std::move(data);
            world.zone_cuboids = std::move(zone_cuboids);
            world.water_class_ids.insert(world.water_class_ids.end(), classes.begin(), classes.end());
        }
    }

    const auto& kinds = water_manager_kinds();
    for (uint64_t row = 0; row < kinds.size(); ++row) {
        const WaterManagerKind& kind = kinds[row];
        auto match = match_for(kind.level);
        if (!match) continue;
        const auto routine = formats::code_match_single(*match, kind.routine);
        if (!routine) continue;
        // The ids come from the loaded class table, not from kind.classes. Row 0 adds its own in
        // the ripple-zone part.
        if (kind.has_sources) {
            const auto classes = classes_of(class_table, *routine);
            world.water_class_ids.insert(world.water_class_ids.end(), classes.begin(), classes.end());
        }
        WaterManagerData data;
        data.kind_index = row;
        if (kind.has_sources) {
            const auto table = formats::code_match_translate(*match, kind.source_table);
            // Once the routine is present, a patch or mask table that does not translate is an
            // error, unlike the console variables below.
            if (!table)
                return FormatError::msg(fmt::format("water port {}: patch table {:#x} not found", row, kind.source_table));
            QZ_TRY(data.sources, read_water_body_sources(image, *table, kind.source_count));
            if (kind.has_masks) {
                const auto masks = formats::code_match_translate(*match, kind.mask_table);
                if (!masks)
                    return FormatError::msg(fmt::format("water port {}: masks {:#x} not found", row, kind.mask_table));
                QZ_TRY(data.masks, formats::read_water_masks(image, *masks, kind.source_count, kind.mask_stride));
            }
        }
        // Only the start of a run is translated. Values are stored under reference addresses, so
        // readers use the same key on every level: word 2 of {0x20b3f8, 6} is under 0x20b400.
        for (const auto& [address, n] : kind.words) {
            const auto at = formats::code_match_translate(*match, address);
            if (!at) continue;
            for (uint32_t i = 0; i < n; ++i) {
                QZ_TRY(uint32_t value, formats::ee_read_u32(image, *at + 4 * i));
                data.words[address + 4 * i] = value;
            }
        }
        world.manager_data.push_back(std::move(data));
    }

    world.sea_records = sea_records_build(image, loaded, match_for, log);
    return world;
}

std::vector<WaterBodySource> water_world_surfaces(const WaterWorld& world) {
    std::vector<WaterBodySource> out;
    // Ripple-zone data wins even when it holds no bodies; the manager kinds are then not looked
    // at.
    if (world.ripple_zone_data) {
        for (const auto& h : world.ripple_zone_data->bodies) out.push_back(water_body_source_of(h));
        return out;
    }
    // manager_data is in row order, so the lowest row with sources is taken; lists of several
    // kinds are not merged.
    for (const WaterManagerData& d : world.manager_data)
        if (!d.sources.empty()) return d.sources;
    return out;
}

}  // namespace qz::game
