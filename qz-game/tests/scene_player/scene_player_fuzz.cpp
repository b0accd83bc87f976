// The scene player over scenes of any shape: the input read as a scene lump,
// and a two-chunk scene of the test writer with words of its first chunk
// (end frame, camera keys, actor records and tracks, subtitles) replaced by
// the input; each scene that loads is played to its end with start values
// and pads from the input. Nothing may stop the program: short camera tables
// and short tracks end the scene on their frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"

namespace {

using namespace qz;

struct SceneFuzzBytes {
    std::span<const uint8_t> data;
    size_t at = 0;
    uint8_t u8() { return at < data.size() ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
};

void play_scene(std::shared_ptr<const formats::CutScene> scene, SceneFuzzBytes& in) {
    game::ScenePlayer p;
    p.scene = std::move(scene);
    p.phase = in.u8() % 3;
    p.language = in.u8();
    p.skip_word = in.u8() & 1;
    p.skip_count = static_cast<int8_t>(in.u8());
    p.skip_flag_a = in.u8() & 1;
    p.subtitles_on = in.u8() & 1;
    p.fade_in_cover = formats::Ps2Float::from_bits(in.u32());
    p.instant_cover = in.u8() & 1;
    for (int i = 0; i < 40000 && p.phase != game::kSceneFinished; ++i) {
        const uint32_t held = in.u8(), pressed = in.u8() & 1 ? game::kScenePadStart : 0;
        (void)game::scene_player_step(p, game::scene_pad(held, pressed));
    }
    if (p.phase != game::kSceneFinished) std::abort();
}

std::vector<uint8_t> writer_chunk() {
    using namespace formats::testing;
    SceneChunkSpec c = scene_chunk_of(120, 0, formats::SceneRegion::Ntsc, {3});
    for (uint32_t cls : {0u, 1289u}) c.actors.push_back(scene_track_actor(cls, 30));
    c.subtitles = {{5, 60, {std::string("a"), std::string("bb")}}};
    return scene_chunk_bytes(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SceneFuzzBytes in{std::span<const uint8_t>(data, size)};
    if (auto scene = formats::load_scene_lump(in.data, 1, formats::SceneRegion::Ntsc); scene.ok())
        play_scene(std::make_shared<const formats::CutScene>(std::move(*scene)), in);

    static const std::vector<uint8_t> plain = writer_chunk();
    std::vector<uint8_t> chunk = plain;
    in.at = 0;
    const size_t edits = in.u8() % 16;
    for (size_t e = 0; e < edits; ++e) {
        const size_t at = (size_t{in.u16()} * 4) % chunk.size();
        const uint32_t word = in.u32();
        for (size_t b = 0; b < 4 && at + b < chunk.size(); ++b) chunk[at + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    const auto region = in.u8() & 1 ? formats::SceneRegion::Pal : formats::SceneRegion::Ntsc;
    auto first = formats::read_scene_chunk(chunk, 0, region);
    if (!first.ok()) return 0;
    std::vector<formats::SceneChunk> chunks{*first};
    const int32_t per = formats::scene_ticks_per_chunk(region);
    for (int32_t start = per; start < first->end_tick && chunks.size() < 8; start += per) chunks.push_back(*first);
    auto scene = formats::assemble_scene(2, region, std::move(chunks));
    if (scene.ok()) play_scene(std::make_shared<const formats::CutScene>(std::move(*scene)), in);
    return 0;
}
