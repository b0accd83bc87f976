/*
 * Gathers a level's tie data in one pass whose steps feed each other: classes and instances are
 * parsed first, the instances are then matched to classes, the light step uses that match, and the
 * texture step collects the textures the classes name. The per-instance vectors run parallel to
 * the instances, so one index serves them all. A parse error ends the load with the file's name in
 * it; a texture whose mip chain does not decode only leads to a plainer substitute or to no entry.
 */
#include "qz-engine/src/world/tie_level.hpp"

#include <cstring>
#include <set>
#include <unordered_map>

#include "qz-engine/src/settings/env.hpp"
#include "qz-formats/src/world/kep2_instances.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/lights.hpp"

namespace qz::engine {

namespace {

using SteadyClock = std::chrono::steady_clock;


}  // namespace

std::chrono::nanoseconds lap_time(std::chrono::steady_clock::time_point& start) {
    const SteadyClock::time_point now = SteadyClock::now();
    const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start);
    start = now;
    return d;
}

uint8_t tie_class_texture(const formats::TieClass& cls, size_t ad_gif) {
    return ad_gif < kTieTexturedAdGifs ? cls.table_entry.bytes[16 + ad_gif] : uint8_t{255};
}

TieLightBlock neutral_tie_light_block() {
    TieLightBlock b;
    b.fill(0x80);
    return b;
}

bool world_lights_off() {
    const std::optional<std::string> v = env_text("QZ_NO_LIGHT");
    return v && *v != "0";
}

std::vector<std::optional<uint32_t>> match_instance_classes(std::span<const int32_t> class_ids,
                                                            std::span<const int32_t> instance_ids) {
    // Assigning through by_id overwrites, so the later of two equal ids stays: classes {5, 7, 5}
    // and instances {5, 9} give {2, none}.
    std::unordered_map<int32_t, uint32_t> by_id;
    for (size_t i = 0; i < class_ids.size(); ++i) by_id[class_ids[i]] = static_cast<uint32_t>(i);
    std::vector<std::optional<uint32_t>> out;
    out.reserve(instance_ids.size());
    for (int32_t id : instance_ids) {
        const auto it = by_id.find(id);
        out.push_back(it == by_id.end() ? std::nullopt : std::optional<uint32_t>(it->second));
    }
    return out;
}

Res<TieLevelData> load_tie_level_data(const formats::CoreHeader& header, formats::Bytes core, formats::Bytes gs_ram,
                                      formats::Bytes gameplay, std::span<const formats::LevelTexture> level_textures,
                                      const LevelFileNames& names) {
    SteadyClock::time_point clock = SteadyClock::now();
    TieLevelData out;
    QZ_TRY(out.classes, in_level_file(formats::read_tie_classes(header, core), "parsing tie classes", names.core));
    QZ_TRY(out.instances, in_level_file(header.second_game ? formats::kep2_tie_instances(gameplay)
                                                           : formats::read_tie_instances(gameplay),
                                        "parsing tie instances", names.gameplay));
    std::vector<int32_t> class_ids, instance_ids;
    for (const formats::TieClass& c : out.classes) class_ids.push_back(c.class_id);
    for (const formats::TieInstance& t : out.instances) instance_ids.push_back(t.o_class);
    out.instance_class = match_instance_classes(class_ids, instance_ids);
    out.parse_time = lap_time(clock);

    // LightTies
    const TieLightBlock neutral = neutral_tie_light_block();
    // Neither case reads the directional lights, so an error in them cannot stop such a load.
    if (header.second_game || world_lights_off()) {
        out.instance_lights.assign(out.instances.size(), neutral);
    } else {
        QZ_TRY(formats::DirectionalLights lights,
               in_level_file(formats::read_directional_lights(gameplay), "parsing directional lights", names.gameplay));
        out.instance_lights.reserve(out.instances.size());
        for (size_t i = 0; i < out.instances.size(); ++i) {
            // There is no class to compute colours from, yet the instance needs a block to keep
            // the vector parallel to the instances.
            if (!out.instance_class[i]) {
                out.instance_lights.push_back(neutral);
                continue;
            }
            const std::array<uint32_t, 64> colours =
                formats::tie_instance_colours(out.classes[*out.instance_class[i]], out.instances[i], lights);
            TieLightBlock block;
            // Colour k fills bytes 4k to 4k + 3, low byte first; the 64 colours cover all 256
            // bytes of the block, which starts uninitialised.
            for (size_t k = 0; k < colours.size(); ++k) formats::store_le32(&block[4 * k], colours[k]);
            out.instance_lights.push_back(block);
        }
    }
    out.light_time = lap_time(clock);

    std::set<uint64_t> used;
    for (const formats::TieClass& c : out.classes)
        for (size_t k = 0; k < c.ad_gifs.size() && k < kTieTexturedAdGifs; ++k)
            if (tie_class_texture(c, k) != 255) used.insert(tie_class_texture(c, k));
    for (uint64_t index : used) {
        // An index past the table gets no entry in textures and no substitute either.
        if (index >= header.tie_textures.size()) continue;
        auto chain = formats::read_mip_textures(header.blocks, core, gs_ram, header.tie_textures[index]);
        if (chain.ok() && !chain->empty()) {
            out.textures[index] = std::move(chain).value();
            continue;
        }
        // The first list 2 texture with this index stands in as a chain of level 0 alone; when
        // none matches, the map stays without the index.
        for (const formats::LevelTexture& t : level_textures) {
            if (t.kind != formats::LevelTextureKind::Texture || t.list != kTieTextureList || t.index != index)
                continue;
            out.textures[index] = MipChain{t.image};
            ++out.mip_fallbacks;
            break;
        }
    }
    out.texture_time = lap_time(clock);
    return out;
}

}  // namespace qz::engine
