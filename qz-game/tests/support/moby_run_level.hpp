// The level of the moby-run tests: a moby table, a hero, a seed and a game
// state built in code, with class data made by the moby encoders (sequences
// carrying bounding spheres, looping sounds and sound triggers) and the
// recording fakes of the run's neighbours. `context()` builds the services
// context of a run over it.
//
//   MobyRunLevel level = MobyRunLevel::wide(300);    // the headless level
//   MobyRunHolder holder;
//   ServicesContext ctx = level.context(frame);
//   moby_frame_run(holder, ctx);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {

// One sequence of an encoded class.
struct SequenceShape {
    std::array<float, 4> sphere{};  // centre and radius, world units x 1024
    uint8_t looping_sound = 255;
    std::vector<uint32_t> triggers;  // time (sixteenths) << 16 | sound
    std::vector<int16_t> frame_times;  // one frame per entry, its time in sixteenths
    float frame_step = 0.25f;
};

// A class of one joint with the given sequences (nullopt: an empty slot).
formats::MobyBindPose encoded_class(const std::vector<std::optional<SequenceShape>>& sequences);

// The classes of the tests: 100 (a looping sound and a trigger on sequence 0,
// a second sequence of another sphere), 101 (no sounds), 102 (sequence 1
// missing), 103 (triggers only).
void add_test_classes(FakeClassProvider& classes);

// A scene actor for the playing-scene tests at the point, scale 2048. When
// `lists` is not 0 the actor is posed: a one-joint class whose pose turns,
// stretches and moves its joint (translation (40, -20, 60) x 1/1024 a frame
// of its two), with `lists` joint lists, each naming joint 0 except list
// `empty_list`, which is empty.
SceneActor scene_test_actor(uint16_t class_id, std::optional<uint64_t> moby, std::array<float, 3> position,
                            uint32_t lists = 0, uint32_t empty_list = ~0u);

struct MobyRunLevel {
    MobyArray table;
    HeroRecord hero;
    uint32_t seed = 1234;
    GameState game = game_state_new();
    std::unique_ptr<FakeClassProvider> classes = std::make_unique<FakeClassProvider>();
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    std::unique_ptr<CollisionWorld> world = std::make_unique<CollisionWorld>();
    std::unique_ptr<MobyRunRig> rig = std::make_unique<MobyRunRig>();
    MobyRunHolder holder;
    bool with_providers = true;
    Ps2Vec view_position{};  // the activity test's point (the follow camera's, in a game)  // the sound provider, particle system and unported hook of the rig

    // `statics` level mobys after the hero's moby (slot 0) and `dynamic` free slots.
    static MobyRunLevel plain(uint64_t statics, uint64_t dynamic);
    // The headless level: about `count` mobys of every kind (statics and
    // dynamics, groups, priorities 0 to 255, grid-kept ones, class data with
    // triggers and looping sounds) and class updates of the test's own that
    // call the moby services.
    static MobyRunLevel wide(uint64_t count);  // viewed from the middle of the level

    // A services context of a run at `frame`, the rig's routines installed
    // (and its providers when with_providers).
    ServicesContext context(uint64_t frame);
    // A scene playing (flow mode 2) with its number, frame and actors.
    void play_scene(int64_t number, int32_t frame, std::vector<SceneActor> actors);
    // Enters every kept-in-grid moby before the first free slot into a fresh
    // grid, as the engine does at level start.
    void build_grid();
};

// What a headless tick leaves: seed, records, grid, the game state's lists
// and events, and the run holder.
void digest_fields(Digest& d, const MobyRunLevel& level);

}  // namespace qz::game::test
