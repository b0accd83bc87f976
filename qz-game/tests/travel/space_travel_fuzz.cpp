// Space scenes of any shape through the step: the input read as a scene
// lump, and a two-chunk scene of the test writer with words of its first
// chunk replaced by the input; each scene that loads is faded into and
// played tick by tick (chunks loaded, the camera from its keys, the actors
// placed around a scene origin or a demo placement, posed and removed) with
// the fade length, kind, placement and pads from the input. Nothing may stop
// the program: short camera tables, short tracks and scenes of any length
// are the data's, not impossible states.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace {

using namespace qz;

struct SpaceFuzzBytes {
    std::span<const uint8_t> data;
    size_t at = 0;
    uint8_t u8() { return at < data.size() ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
};

struct FuzzSceneSteps final : game::SpaceKindSteps {
    int32_t length = 0;
    bool demo = false;
    void scene_step(game::SpaceTravel& t, game::ServicesContext& ctx, uint32_t, game::SpaceTravelFrame& frame) override {
        game::advance_space_chunk(t, ctx);
        if (t.tick >= length) {
            game::remove_space_actors(t, ctx);
            t.mode = game::space_mode::kIdle;
            return;
        }
        const game::SpacePlacement at = game::space_placement(t, ctx, demo);
        if (game::space_camera_from_key(t, ctx, at, !demo, ctx.game.scene_mirror != 0, frame))
            game::place_space_actors(t, ctx, at, nullptr, frame);
    }
    void fly_away_step(game::SpaceTravel&, game::ServicesContext&, uint32_t, game::SpaceTravelFrame&) override {}
    void flight_step(game::SpaceTravel&, game::ServicesContext&, game::SpaceTravelFrame&) override {}
    void fly_away_prepare(game::SpaceTravel&, game::ServicesContext&, game::SpaceTravelFrame&) override {}
};

void play_space_scene(std::shared_ptr<const formats::CutScene> scene, SpaceFuzzBytes& in) {
    game::test::SyntheticLevel level = game::test::SyntheticLevelBuilder().static_moby(74).dynamic_slots(6).build();
    level.classes->data[0] = game::test::encoded_class_data();
    level.classes->data[1289] = game::test::encoded_class_data();
    game::MobyArray& table = level.play->tick.mobys;
    game::GameState& game = level.play->game;
    table.records[1].state = 1;
    for (size_t k = 0; k < 16; ++k) table.records[1].matrix[k] = formats::Ps2Float::from_bits(in.u32());
    table.records[1].position = {formats::Ps2Float::from_bits(in.u32()), formats::Ps2Float::from_bits(in.u32()),
                                 formats::Ps2Float::from_bits(in.u32()), formats::Ps2Float::from_bits(in.u32())};
    game.scene_origin_flag = in.u8() & 1;
    game.scene_origin = 1;
    game.scene_mirror = in.u8() & 1;
    game.ship.ship_number = in.u8();

    game::SpaceTravel travel;
    travel.scene = std::move(scene);
    const uint32_t kinds[] = {game::space_kind::kTakeOff, game::space_kind::kLanding, game::space_kind::kWeaponDemo};
    travel.kind = kinds[in.u8() % 3];
    travel.mode = game::space_mode::kFading;
    travel.fade_length = 1 + in.u8() % 24;
    travel.audio_pending = 1;
    travel.audio_id = 10000 + in.u8();
    travel.fade = formats::Ps2Float::from_bits(in.u32());
    for (auto& w : travel.demo_rotation) w = formats::Ps2Float::from_bits(in.u32());
    travel.demo_heading = formats::Ps2Float::from_bits(in.u32());
    FuzzSceneSteps steps;
    steps.demo = in.u8() & 1;
    steps.length = (*travel.scene)->chunks.front().end_tick;
    // Or the scenes' own steps: the take-off and landing with their class
    // effects, the weapon demonstration at its placement.
    game::SceneActorManipsStandIn manips;
    game::GameShipShadows shadows;
    game::SpaceScenes scenes(manips, shadows);
    const bool real = (in.u8() & 1) != 0;
    game::SpaceKindSteps& chosen = real ? static_cast<game::SpaceKindSteps&>(scenes) : steps;
    if (real) travel.demo_placement_present = 1;
    game.current_level = in.u8() % 16;
    {
        game::ServicesContext ctx =
            game::services_context_new(table, level.play->tick.hero, level.play->tick.seed, *level.classes, game, 0);
        game::load_space_chunk(travel, ctx, 0);
    }
    for (uint32_t tick = 0; tick < 40000 && game::is_space_travel_active(travel); ++tick) {
        game::ServicesContext ctx =
            game::services_context_new(table, level.play->tick.hero, level.play->tick.seed, *level.classes, game, tick);
        (void)game::space_travel_step(travel, ctx, in.u8(), 0, chosen);
    }
    if (game::is_space_travel_active(travel)) std::abort();
}

std::vector<uint8_t> space_writer_chunk() {
    using namespace formats::testing;
    SceneChunkSpec c = scene_chunk_of(150, 0, formats::SceneRegion::Ntsc, {3});
    for (uint32_t cls : {0u, 533u, 1289u}) c.actors.push_back(scene_track_actor(cls, 30));
    return scene_chunk_bytes(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SpaceFuzzBytes in{std::span<const uint8_t>(data, size)};
    if (auto scene = formats::load_scene_lump(in.data, 1, formats::SceneRegion::Ntsc); scene.ok())
        play_space_scene(std::make_shared<const formats::CutScene>(std::move(*scene)), in);

    static const std::vector<uint8_t> plain = space_writer_chunk();
    std::vector<uint8_t> chunk = plain;
    in.at = 0;
    const size_t edits = in.u8() % 16;
    for (size_t e = 0; e < edits; ++e) {
        const size_t at = (size_t{in.u16()} * 4) % chunk.size();
        const uint32_t word = in.u32();
        for (size_t b = 0; b < 4 && at + b < chunk.size(); ++b) chunk[at + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    auto first = formats::read_scene_chunk(chunk, 0, formats::SceneRegion::Ntsc);
    if (!first.ok()) return 0;
    std::vector<formats::SceneChunk> chunks{*first, *first};
    auto scene = formats::assemble_scene(2, formats::SceneRegion::Ntsc, std::move(chunks));
    if (scene.ok()) play_space_scene(std::make_shared<const formats::CutScene>(std::move(*scene)), in);
    return 0;
}
