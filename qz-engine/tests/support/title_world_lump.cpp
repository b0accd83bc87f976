/*
 * Packs a synthetic level and a scene into one title lump. synthetic_title_lump makes the parts
 * and title_lump_bytes joins them behind a header, whose words are filled in as each part's place
 * becomes known. The order of the appends therefore fixes the offsets.
 */
#include "qz-engine/tests/support/title_world_lump.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/src/scene_player/camera.hpp"

namespace qz::engine::test_support {
namespace {

uint32_t title_lump_word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void title_lump_put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
// Zero-pads to the next multiple of 16: 200 bytes become 208, and 208 stay as they are.
void title_lump_align(std::vector<uint8_t>& b) { b.resize((b.size() + 15) / 16 * 16, 0); }

}  // namespace

std::vector<uint8_t> title_lump_bytes(const TitleLumpParts& p) {
    // The furthest index word read below ends at byte 152, so this bound covers all the header
    // copies.
    if (p.index.size() < 200) throw std::logic_error("title lump: a core index of at least 200 bytes");
    // The index's tables stay where they are: its offsets are the lump's.
    std::vector<uint8_t> lump = p.index;
    // Words are read from the untouched index, since the next line clears the lump's own copy of
    // the first 144 bytes.
    const auto& index = p.index;
    std::memset(lump.data(), 0, 0x90);
    title_lump_put(lump, 8, title_lump_word(index, 0));
    title_lump_put(lump, 12, title_lump_word(index, 4));
    title_lump_put(lump, 16, title_lump_word(index, 8));
    title_lump_put(lump, 20, title_lump_word(index, 16));
    // Nine pairs go back to the offsets they had in the index, 24 to 95; only the words around
    // them move.
    for (size_t i = 0; i < 9; ++i) {
        title_lump_put(lump, 0x18 + 8 * i, title_lump_word(index, 24 + 8 * i));
        title_lump_put(lump, 0x1C + 8 * i, title_lump_word(index, 28 + 8 * i));
    }
    for (size_t at : {0x60u, 0x64u, 0x68u, 0x6Cu}) title_lump_put(lump, at, title_lump_word(index, at));
    title_lump_put(lump, 0x70, title_lump_word(index, 144));
    title_lump_put(lump, 0x74, title_lump_word(index, 148));
    title_lump_align(lump);
    // The padded index size is also where the GS image starts, so it must be taken before the
    // image is appended.
    title_lump_put(lump, 0, static_cast<uint32_t>(lump.size()));
    lump.insert(lump.end(), p.gs_image.begin(), p.gs_image.end());
    title_lump_align(lump);
    const size_t base = lump.size();
    title_lump_put(lump, 4, static_cast<uint32_t>(base));
    lump.insert(lump.end(), p.core.begin(), p.core.end());
    title_lump_align(lump);
    // From here on offsets count from the core's start, not the lump's. With a core of 100 bytes,
    // a gameplay file of 40 and a scene of 10, the three words are 112, 160 and 170; the last is
    // the scene's end, which is not padded.
    title_lump_put(lump, 0x7C, static_cast<uint32_t>(lump.size() - base));
    lump.insert(lump.end(), p.gameplay.begin(), p.gameplay.end());
    title_lump_align(lump);
    title_lump_put(lump, 0x80, static_cast<uint32_t>(lump.size() - base));
    lump.insert(lump.end(), p.scene.begin(), p.scene.end());
    title_lump_put(lump, 0x84, static_cast<uint32_t>(lump.size() - base));
    return lump;
}

std::vector<uint8_t> synthetic_title_lump(bool ship_actors) {
    namespace ft = formats::testing;
    SyntheticLevelSpec spec;
    spec.ties = 2;
    spec.shrubs = 3;
    spec.sky = true;
    spec.sky_star_records = 4;
    spec.particle_banks = true;
    // Both sets come from the same spec, so the index from one fits the unpacked core data from
    // the other.
    const auto files = first_game_level_files(1, spec);
    const auto plain = first_game_level_plain(1, spec);
    ft::SceneChunkSpec chunk = ft::scene_chunk_of(90, 0, formats::SceneRegion::Ntsc);
    chunk.actors = {ft::scene_track_actor(1034, 46), ft::scene_track_actor(1270, 46)};
    if (ship_actors) {
        // Sample k is shown on the frames 2k and 2k + 1, seen by camera key 2k.
        for (size_t i = 0; i < chunk.actors.size(); ++i) {
            ft::SceneActorSpec& a = chunk.actors[i];
            a.class_id = 531;
            for (size_t k = 0; k < a.track.size(); ++k) {
                // The key is held at the last camera: with 90 cameras, sample 45 would ask for key
                // 90 and gets 89.
                const game::SceneCamera c = game::scene_camera_eval(chunk.cameras.at(std::min(2 * k, chunk.cameras.size() - 1)));
                for (size_t axis = 0; axis < 3; ++axis) {
                    const float at = c.position[axis].to_host() + 12.0f * c.forward[axis].to_host() +
                                     3.0f * static_cast<float>(i) * c.side[axis].to_host();
                    // Tracks hold the raw bits of the console's float format, not host floats.
                    a.track[k][axis] = formats::Ps2Float::from_host(at).bits;
                }
            }
        }
    }
    const std::vector<std::vector<uint8_t>> chunks{formats::wad_pack(ft::scene_chunk_bytes(chunk))};
    // The five parts follow TitleLumpParts' field order; all are byte vectors, so the compiler
    // would accept a swapped pair.
    return title_lump_bytes({files.at("levels/01/core_index.bin"), plain.at("levels/01/core_data.bin"),
                             files.at("levels/01/gs_ram.bin"), plain.at("levels/01/gameplay_ntsc.bin"),
                             ft::scene_lump_bytes(chunks)});
}

}  // namespace qz::engine::test_support
