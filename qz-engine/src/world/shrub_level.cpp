/*
 * Loads a level's shrubs into one ShrubLevelData. Classes and instances are parsed first and
 * matched, because the lighting needs the match and the texture steps need the classes. Each
 * instance then gets a block of vertex colours, the textures that the classes' primitives use are
 * decoded, and last the billboard pictures. Parse and light errors end the load, while a picture
 * that can't be decoded only leaves its entry out.
 */
#include "qz-engine/src/world/shrub_level.hpp"

#include <set>

#include "core/src/log.hpp"
#include "qz-formats/src/world/kep2_instances.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr size_t kTextureSlots = 16;

}  // namespace

ShrubLightBlock neutral_shrub_light_block() {
    ShrubLightBlock b;
    b.fill(0x80);
    return b;
}

// The class's table entry holds one texture number per slot in bytes 16 to 31, so slot 3 reads
// byte 19. 255 stands for no texture and is also the answer for a slot past the end.
uint8_t shrub_class_texture(const formats::ShrubClass& cls, size_t slot) {
    return slot < kTextureSlots ? cls.table_entry.bytes[16 + slot] : uint8_t{255};
}

// Gives one block per instance in the same order, because the billboard build looks blocks up by
// instance index. An instance without a class therefore gets a neutral block and is not skipped.
std::vector<ShrubLightBlock> light_shrubs(std::span<const formats::ShrubInstance> instances,
                                          std::span<const std::optional<uint32_t>> instance_class,
                                          std::span<const formats::ShrubClass> classes,
                                          const formats::DirectionalLights& lights) {
    std::vector<ShrubLightBlock> out;
    out.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        if (i >= instance_class.size() || !instance_class[i]) {
            out.push_back(neutral_shrub_light_block());
            continue;
        }
        const auto colours = formats::shrub_instance_colours(classes[*instance_class[i]], instances[i], lights);
        ShrubLightBlock block;
        // Each colour takes four bytes, so colour 5 starts at byte 20.
        for (size_t k = 0; k < colours.size(); ++k) formats::store_le32(&block[4 * k], colours[k]);
        out.push_back(block);
    }
    return out;
}

Res<std::vector<ShrubLightBlock>> shrub_light_step(formats::Bytes gameplay,
                                                   std::span<const formats::ShrubInstance> instances,
                                                   std::span<const std::optional<uint32_t>> instance_class,
                                                   std::span<const formats::ShrubClass> classes) {
    // Checked before the lights are read, so with lighting off, bad light data can't fail the
    // load.
    if (world_lights_off()) return std::vector<ShrubLightBlock>(instances.size(), neutral_shrub_light_block());
    QZ_TRY(formats::DirectionalLights lights,
           with_context(formats::read_directional_lights(gameplay), "parsing directional lights"));
    return light_shrubs(instances, instance_class, classes, lights);
}

Res<ShrubLevelData> load_shrub_level_data(const formats::CoreHeader& header, formats::Bytes core,
                                          formats::Bytes gs_ram, formats::Bytes gameplay,
                                          std::span<const formats::LevelTexture> level_textures,
                                          const LevelFileNames& names) {
    SteadyClock::time_point clock = SteadyClock::now();
    ShrubLevelData out;
    QZ_TRY(out.classes, in_level_file(formats::read_shrub_classes(header, core), "parsing shrub classes", names.core));
    QZ_TRY(out.instances, in_level_file(header.second_game ? formats::kep2_shrub_instances(gameplay)
                                                           : formats::read_shrub_instances(gameplay),
                                        "parsing shrub instances", names.gameplay));
    std::vector<int32_t> class_ids, instance_ids;
    for (const formats::ShrubClass& c : out.classes) class_ids.push_back(c.class_id);
    for (const formats::ShrubInstance& s : out.instances) instance_ids.push_back(s.o_class);
    // One entry per instance, empty where no class has its id; later steps must test it before
    // indexing the classes.
    out.instance_class = match_instance_classes(class_ids, instance_ids);
    out.parse_time = lap_time(clock);

    // LightShrubs
    if (header.second_game) {
        // Second-game levels skip the directional lights, and every instance gets the neutral
        // block.
        out.instance_lights.assign(out.instances.size(), neutral_shrub_light_block());
    } else {
        QZ_TRY(out.instance_lights, of_level_file(shrub_light_step(gameplay, out.instances, out.instance_class,
                                                                   out.classes),
                                                  names.gameplay));
    }
    out.light_time = lap_time(clock);

    // Collects each texture number once, however many primitives share it, and only those some
    // primitive draws with; slots that no primitive uses are not decoded.
    std::set<uint64_t> used;
    for (const formats::ShrubClass& c : out.classes)
        for (const formats::ShrubPacket& p : c.packets)
            for (const formats::ShrubPrimitive& prim : p.primitives)
                if (prim.texture < kTextureSlots && shrub_class_texture(c, prim.texture) != 255)
                    used.insert(shrub_class_texture(c, prim.texture));
    for (uint64_t index : used) {
        if (index < header.shrub_textures.size()) {
            // A failed or empty mip chain is not an error: control falls to the search below, as
            // it does for an index past the header's list.
            auto chain = formats::read_mip_textures(header.blocks, core, gs_ram, header.shrub_textures[index]);
            if (chain.ok() && !chain->empty()) {
                out.textures[index] = std::move(chain).value();
                continue;
            }
        }
        for (const formats::LevelTexture& t : level_textures) {
            if (t.kind != formats::LevelTextureKind::Texture || t.list != kShrubTextureList || t.index != index)
                continue;
            // The first match becomes a chain of a single level and is counted. If nothing
            // matches, the index gets no entry in textures.
            out.textures[index] = MipChain{t.image};
            ++out.mip_fallbacks;
            break;
        }
    }
    out.texture_time = lap_time(clock);

    for (size_t ci = 0; ci < out.classes.size(); ++ci) {
        const formats::ShrubClass& c = out.classes[ci];
        const formats::Record16 description = formats::shrub_billboard(c.table_entry);
        // A first value of 0 means that the class has no billboard picture, so it is passed over
        // without a warning.
        if (description.i16(0) == 0) continue;
        auto pictures = formats::read_billboard_mip_pictures(gs_ram, description);
        if (!pictures.ok()) {
            log_warn("shrubs", "shrub class {}: billboard texture not decoded ({})", c.class_id,
                     pictures.error().message());
            // The class stays without an entry in billboards, and the billboard build counts it as
            // missing if it would otherwise draw it.
            continue;
        }
        out.billboards[ci] = std::move(pictures).value();
    }
    return out;
}

}  // namespace qz::engine
