// Space scenes of any shape through the step: the input read as a scene
// lump, and a two-chunk scene of the test writer with words of its first
// chunk replaced by the input; each scene that loads is faded into and
// played tick by tick (chunks loaded, the camera from its keys, the actors
// placed around a scene origin or a demo placement, posed and removed) with
// the fade length, kind, placement and pads from the input. Nothing may stop
// the program: short camera tables, short tracks and scenes of any length
// are the data's, not impossible states.
// Then the fly-away from a parked ship of any matrix along level paths of any
// shape, its camera between joints of the input, and the flight through
// scenes of the input (some variants missing, the final flight or not, an
// arrival at any tick); the fly-away without its ship or path only moves the
// camera and is left to the engine to end. With every float of the input
// finite (no exponent 255), no NaN comes of the host floats worked out from
// them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/travel/space/fly_away.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/tests/support/fly_away_fakes.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/scene_actor_fakes.hpp"
#include "qz-game/tests/support/space_kind_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace {

using namespace qz;

struct SpaceFuzzBytes {
    std::span<const uint8_t> data;
    size_t at = 0;
    uint8_t u8() { return at < data.size() ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    // Any bits, or (finite) an exponent below 255.
    formats::Ps2Float real(bool finite) {
        const uint32_t w = u32();
        if (finite && ((w >> 23) & 0xFFu) == 0xFFu) return formats::Ps2Float::from_bits(w & ~(1u << 30));
        return formats::Ps2Float::from_bits(w);
    }
};

// No NaN: a host float worked out in plain floats and kept as console bits
// shows one as the exponent 255 with a fraction. (Squares of points more than
// about 1.8e19 apart overflow to infinity, which is not a NaN.)
void space_fuzz_no_nan(float v) {
    if (std::isnan(v)) std::abort();
}
void space_fuzz_no_nan(formats::Ps2Float v) {
    if (v.exponent() == 0xFFu && (v.bits & 0x7FFFFFu) != 0) std::abort();
}

// The joint records of the input, by index.
// The scene kind of a fuzzed scene: the chunk advanced, the camera and the
// actors placed (as the weapon demonstration places them when `demo`); at
// tick `length` the actors go and the sequence ends.
game::test::RecordingSpaceKindSteps::SceneStep fuzz_scene(int32_t length, bool demo) {
    return [length, demo](game::SpaceTravel& t, game::ServicesContext& ctx, uint32_t, game::SpaceTravelFrame& frame) {
        game::advance_space_chunk(t, ctx);
        if (t.tick >= length) {
            game::remove_space_actors(t, ctx);
            t.mode = game::space_mode::kIdle;
            return;
        }
        const game::SpacePlacement at = game::space_placement(t, ctx, demo);
        if (game::space_camera_from_key(t, ctx, at, !demo, ctx.game.scene_mirror != 0, frame))
            game::place_space_actors(t, ctx, at, nullptr, frame);
    };
}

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
    game.ship.present = in.u8() & 1;
    game.ship.slot = 1;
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
    const bool demo = (in.u8() & 1) != 0;
    game::test::RecordingSpaceKindSteps steps(fuzz_scene((*travel.scene)->chunks.front().end_tick, demo));
    // Or the scenes' own steps: the take-off and landing with their class
    // effects, the weapon demonstration at its placement.
    game::GameSceneActorManips manips;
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

void play_fly_away(SpaceFuzzBytes& in) {
    const bool finite = (in.u8() & 1) != 0;
    game::test::SyntheticLevel level = game::test::SyntheticLevelBuilder()
                                           .static_moby(531, {in.real(finite), in.real(finite), in.real(finite),
                                                              in.real(finite)})
                                           .dynamic_slots(in.u8() % 4)
                                           .build();
    game::MobyArray& table = level.play->tick.mobys;
    game::GameState& game = level.play->game;
    game.current_level = in.u8() % 20;
    game.ship.ship_number = in.u8();
    game.ship.present = in.u8() & 1;
    game.ship.slot = 1;
    for (auto& w : table.records[1].matrix) w = in.real(finite);
    table.records[1].rotation = {in.real(finite), in.real(finite), in.real(finite), in.real(finite)};
    for (size_t p = in.u8() % 4; p > 0; --p) {
        game::PathPoints path;
        for (size_t k = in.u8() % 24; k > 0; --k)
            path.push_back({in.real(finite), in.real(finite), in.real(finite), in.real(finite)});
        game.path_table.push_back(std::move(path));
    }
    game.ship.saved_private[0] = static_cast<int32_t>(in.u8() % 6) - 1;
    set_fly_away_camera_joints(game.ship, {static_cast<int32_t>(in.u8() % 4) - 1, static_cast<int32_t>(in.u8() % 4) - 1});
    game::test::RecordingCameraJoints joints;
    for (uint32_t j = 0; j < 3; ++j)
        if ((in.u8() & 1) != 0)
            joints.joints[j] = {{in.real(finite), in.real(finite), in.real(finite)}, in.real(finite), in.real(finite)};
    level.play->tick.hero.view_angles = {in.real(finite), in.real(finite), in.real(finite)};
    const game::Ps2Vec view{in.real(finite), in.real(finite), in.real(finite), in.real(finite)};

    game::test::MobyRunRig fakes;
    game::ParticleSystem particles = game::particle_system_new(std::nullopt, {});
    game::test::RecordingSceneActorManips manips;
    game::GameShipShadows shadows;
    game::SpaceScenes scenes(manips, shadows, joints);
    game::SpaceTravel travel;
    const auto context = [&](uint64_t tick) {
        game::ServicesContext ctx =
            game::services_context_new(table, level.play->tick.hero, level.play->tick.seed, *level.classes, game, tick);
        ctx.view_position = view;
        fakes.install(ctx, &particles);
        return ctx;
    };
    {
        game::ServicesContext ctx = context(0);
        (void)game::start_fly_away_or_revisit(travel, ctx, static_cast<int32_t>(in.u8()), std::nullopt, 0);
    }
    // The pad of the input, then the skip held: the fade to black ends it.
    // Without the ship or a path only the camera moves, and the engine ends
    // the sequence.
    const bool ends = game.ship.present == 1 && game.ship.saved_private[0] >= 0;
    for (uint32_t tick = 0; tick < (ends ? 6000u : 400u) && game::is_space_travel_active(travel); ++tick) {
        game::ServicesContext ctx = context(tick);
        game.deferred.calls.clear();
        game.scene_requests.clear();
        const uint32_t pad = tick < 3000 ? in.u8() : 0x10u;
        const game::SpaceTravelFrame frame = game::space_travel_step(travel, ctx, pad, 0, scenes);
        if (!finite) continue;
        space_fuzz_no_nan(frame.fade);
        space_fuzz_no_nan(frame.glow);
        for (const game::FlyAwayPoint& p : travel.path) space_fuzz_no_nan(p.bank);
        space_fuzz_no_nan(travel.first_pitch);
        space_fuzz_no_nan(travel.first_yaw);
        space_fuzz_no_nan(travel.first_segment_length);
        space_fuzz_no_nan(travel.camera_blend);
        space_fuzz_no_nan(travel.camera_blend_rate);
    }
    if (ends && game::is_space_travel_active(travel)) std::abort();
}

void play_flight(std::shared_ptr<const formats::CutScene> scene, SpaceFuzzBytes& in) {
    game::test::SyntheticLevel level = game::test::SyntheticLevelBuilder().static_moby(13).dynamic_slots(6).build();
    game::GameState& game = level.play->game;
    game.ship.ship_number = in.u8();
    level.classes->data[0] = game::test::encoded_class_data();
    level.classes->data[532] = game::test::encoded_class_data();
    for (uint16_t cls : {532u, 533u}) {
        std::vector<std::vector<uint8_t>> lists(in.u8() % 4);
        for (auto& l : lists)
            for (size_t k = in.u8() % 3; k > 0; --k) l.push_back(in.u8());
        game.class_joints[cls] = std::move(lists);
    }
    if ((in.u8() & 1) != 0) {
        game::MobySpawnTemplate t;
        t.scale = formats::Ps2Float::from_bits(in.u32());
        level.classes->templates[532] = t;
    }
    level.play->tick.seed = in.u32();
    std::vector<std::optional<game::SharedScene>> list;
    for (size_t v = in.u8() % 6; v > 0; --v)
        list.push_back((in.u8() & 3) != 0 ? std::optional<game::SharedScene>(scene) : std::nullopt);
    game::SceneClassTable classes;
    if ((in.u8() & 1) != 0) classes[1289].scale = formats::Ps2Float::from_bits(in.u32());
    const bool final = (in.u8() & 1) != 0;
    const uint32_t planet = in.u8() % 24;
    const uint32_t arrive_at = in.u16() % 2000;

    game::test::RecordingSceneActorManips manips;
    game::GameShipShadows shadows;
    game::SpaceScenes scenes(manips, shadows);
    game::SpaceTravel travel;
    std::vector<game::SpaceRequest> requests;
    {
        game::ServicesContext ctx =
            game::services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                       *level.classes, game, 0);
        (void)game::start_flight(travel, ctx, std::move(list), final, planet, std::move(classes), requests);
    }
    for (uint32_t tick = 0; tick < 40000 && game::is_space_travel_active(travel); ++tick) {
        if (tick == arrive_at) travel.arrival = 1;
        game::ServicesContext ctx =
            game::services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                       *level.classes, game, tick);
        const game::SpaceTravelFrame frame = game::space_travel_step(travel, ctx, in.u8(), 0, scenes);
        space_fuzz_no_nan(frame.fade);
        space_fuzz_no_nan(frame.flight.variant_weight);
        for (const auto& corner : frame.flight.planet_corners)
            for (float c : corner) space_fuzz_no_nan(c);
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
    if (auto scene = formats::load_scene_lump(in.data, 1, formats::SceneRegion::Ntsc); scene.ok()) {
        const auto lump = std::make_shared<const formats::CutScene>(std::move(*scene));
        const size_t after_lump = in.at;
        play_space_scene(lump, in);
        in.at = after_lump;
        play_flight(lump, in);
    }

    static const std::vector<uint8_t> plain = space_writer_chunk();
    std::vector<uint8_t> chunk = plain;
    in.at = 0;
    const size_t edits = in.u8() % 16;
    for (size_t e = 0; e < edits; ++e) {
        const size_t at = (size_t{in.u16()} * 4) % chunk.size();
        const uint32_t word = in.u32();
        for (size_t b = 0; b < 4 && at + b < chunk.size(); ++b) chunk[at + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    const size_t after_edits = in.at;
    in.at = 0;
    play_fly_away(in);
    in.at = after_edits;
    auto first = formats::read_scene_chunk(chunk, 0, formats::SceneRegion::Ntsc);
    if (!first.ok()) return 0;
    std::vector<formats::SceneChunk> chunks{*first, *first};
    auto scene = formats::assemble_scene(2, formats::SceneRegion::Ntsc, std::move(chunks));
    if (!scene.ok()) return 0;
    const auto shared = std::make_shared<const formats::CutScene>(std::move(*scene));
    play_space_scene(shared, in);
    in.at = after_edits;
    play_flight(shared, in);
    return 0;
}
