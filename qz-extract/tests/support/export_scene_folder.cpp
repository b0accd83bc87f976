/*
 * Extends the texture fixture's level with geometry and a gameplay file that places it, and writes
 * both to one data folder. The core is changed first, then written, and the instances follow in a
 * separate file. Some instances name classes the core lacks, and the flags of the spec damage
 * single parts. Both files must go to level 3, the number fixed in the texture fixture's paths.
 */
#include "qz-extract/tests/support/export_scene_folder.hpp"

#include <array>
#include <vector>

#include "qz-extract/tests/support/export_folder.hpp"
#include "qz-extract/tests/support/export_textures.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::extract::testing {

namespace {

namespace sft = formats::testing;
namespace swt = formats::world_test;

swt::BuiltTiePacket scene_folder_tie_packet(uint8_t texture) {
    swt::TiePacketSpec p;
    p.dinky_single = 4;
    p.strips = {{{0, 1, 2, 3}, 0, texture}};
    return swt::build_tie_packet(p);
}

}  // namespace

std::filesystem::path write_export_scene_folder(const std::filesystem::path& data, const ExportSceneSpec& spec) {
    // The core below is a reference into this level, so each change to it must come before
    // write_export_textures_level turns the level into files.
    ExportTexturesLevel level = export_textures_level();
    sft::CoreWriter& core = level.core;
    // The tfrags block ends where the block after it starts.
    if (spec.tfrags) core.set_block(sft::CoreBlockField::Tfrags, swt::build_tfrag_block({}, 1.5f));
    core.set_block(sft::CoreBlockField::Occlusion, std::vector<uint8_t>(16));

    // Tier 1 stays empty between two filled ones. The tiers use textures 0 and 1, hence the two
    // ad_gifs.
    swt::TieClassSpec two_tiers;
    two_tiers.lods[0] = {scene_folder_tie_packet(0)};
    two_tiers.lods[2] = {scene_folder_tie_packet(1)};
    two_tiers.ad_gifs = 2;
    two_tiers.scale = 0.5f;
    core.add_tie_class(12, swt::build_tie_class(two_tiers));
    swt::TieClassSpec one_tier;
    one_tier.lods[0] = {scene_folder_tie_packet(0)};
    core.add_tie_class(13, swt::build_tie_class(one_tier));
    if (spec.tie_class_damaged) core.add_tie_class(50, std::vector<uint8_t>(40, 0x11));

    swt::ShrubClassSpec shrub;
    shrub.packets = {swt::shrub_vif_list(swt::shrub_input({{4, 4, 0, true}, {3, 3, 1, true}}))};
    shrub.billboard = true;
    core.add_shrub_class(3, swt::build_shrub_class(shrub), sft::billboard_entry(4, 4, 2, 4, {10, 11, 0x8000, 0x8000}));

    // Asking for a damaged sky is enough to get one, even with the plain sky flag off.
    if (spec.sky || spec.sky_damaged) {
        swt::SkySpec sky;
        sky.shells = {{0, {}}, {1, {}}};
        std::vector<uint8_t> block = swt::build_sky(sky);
        if (spec.sky_damaged) block.resize(20);
        core.set_block(sft::CoreBlockField::Sky, block);
    } else {
        // The texture fixture has already set a sky of its own, so leaving the block alone would
        // keep that one; the zero word removes it.
        core.set_word(static_cast<size_t>(sft::CoreBlockField::Sky), 0);
    }
    write_export_textures_level(data, level);

    sft::GameplayWriter w;
    std::array<float, 16> ends_in_zero = swt::kMovedBy10_20_30;
    ends_in_zero[15] = 0.0f;
    std::vector<uint8_t> ties = swt::tie_instance_record(12, ends_in_zero, 0x21);
    // The core has no class 99. It stands between two known classes, so a reader that stops at the
    // missing one loses the tie of class 13.
    for (const int32_t id : {99, 13}) {
        const std::vector<uint8_t> r = swt::tie_instance_record(id, swt::kMovedBy10_20_30, 0x30, 0x7fff);
        ties.insert(ties.end(), r.begin(), r.end());
    }
    w.set_section("tie_instances", swt::counted_section(3, ties));
    // 0xfffffff6 is -10 as a signed word.
    std::vector<uint8_t> shrubs = swt::shrub_instance_record(3, swt::kMovedBy10_20_30, {10, 0xfffffff6, 30}, 0x44);
    const std::vector<uint8_t> missing = swt::shrub_instance_record(7, swt::kMovedBy10_20_30, {1, 2, 3}, 0);
    shrubs.insert(shrubs.end(), missing.begin(), missing.end());
    w.set_section("shrub_instances", swt::counted_section(2, shrubs));
    // Must follow set_section, whose offset it overwrites.
    if (spec.shrub_instances_damaged) w.set_word("shrub_instances", 0x7fffff00);

    std::vector<sft::MobyInstanceFields> mobys(1);
    mobys[0].class_id = 1234;
    mobys[0].scale = 2.0f;
    mobys[0].position = {1, 2, 3};
    mobys[0].rotation = {0.5f, 0.0f, 1.0f};
    mobys[0].pvar_index = 6;
    if (spec.mobys_damaged) mobys[0].size_word = 112;
    std::vector<uint8_t> section = sft::moby_instances_section(mobys);
    // Skips the 16-byte section header to reach offset 72 of the first record.
    section.at(16 + 72) = 4;  // the group
    w.set_section("moby_instances", section);
    write_fixture_gameplay(data, 3, w.bytes());
    return data;
}

}  // namespace qz::extract::testing
