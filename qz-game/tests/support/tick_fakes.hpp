// Recording fakes of every service and seam the game tick calls. Each logs
// its calls in one shared CallLog, in order, and returns scripted answers;
// TickRig bundles them with the hooks and runs one tick. The hero core and
// the state services made without a log are quiet (benches run them so); the
// hero core made over a real one runs the routines a test names on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/game_services_fakes.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game/tests/support/tick_sound_fakes.hpp"

namespace qz::game::test {

// The hero core's routines, as bits: the ones a recording hero core hands on
// to a real core.
namespace hero_routine {
inline constexpr uint32_t kInit = 1u << 0, kFrameUpdate = 1u << 1, kSetState = 1u << 2, kReset = 1u << 3,
                          kSetTransform = 1u << 4, kStartAnim = 1u << 5, kEndBody = 1u << 6,
                          kMobyCommands = 1u << 7, kEffectSpawns = 1u << 8, kBodyTick = 1u << 9,
                          kMobyRequests = 1u << 10, kItemStep = 1u << 11, kScaleStep = 1u << 12,
                          kFadeStep = 1u << 13, kAll = (1u << 14) - 1;
}  // namespace hero_routine

// The recording fake of the hero core. Every routine is logged (when a log
// is given); its answer is scripted in the fields below, or, for the
// routines named in `real_routines`, that of the real core it was made over
// (the fake's own answer and effects then stay out).
struct RecordingHeroCore final : HeroCoreRoutines {
    RecordingHeroCore() = default;
    explicit RecordingHeroCore(CallLog& l) : log(&l) {}
    RecordingHeroCore(HeroCoreRoutines& core, uint32_t routines, CallLog* l = nullptr)
        : log(l), real(&core), real_routines(routines) {}
    CallLog* log = nullptr;
    HeroCoreRoutines* real = nullptr;
    uint32_t real_routines = 0;
    HeroFrameResult result{};              // the frame update's answer
    std::vector<uint64_t> fx_rows;          // the rows the effects step moved
    bool clear_edits = true;                // the moby commands step empties the list
    uint32_t camera_z_bits = 0;             // what the last frame update's context held
    std::optional<PendingHit> last_pending_hit;  // the hero's pending hit the last frame update saw
    std::array<uint32_t, 2> items_seen{};        // the hero's current and requested items it saw
    std::optional<uint32_t> request_item;        // the requested item it leaves, if any
    // A test's look at the hero as the frame update begins and after it
    // ends, and as a state change begins.
    std::function<void(Play&, const HeroTickContext&)> before_frame_update;
    std::function<void(Play&)> after_frame_update;
    std::function<void(Play&, uint32_t state)> before_set_state;
    HeroRecord hero_init_from_moby(MobyRecord& hero_moby, const HeroSource& source, uint32_t& seed) override;
    HeroFrameResult hero_frame_update(Play& play, MobyRecord& controlled, const HeroTickContext& ctx,
                                      HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) override;
    bool hero_set_state(Play& play, const HeroFrameArgs& args, uint32_t state, uint8_t flag) override;
    bool hero_reset(Play& play, const HeroFrameArgs& args, uint8_t body, uint32_t state, const BodySwitchRequest& request,
                    const ItemCallback* item_callback) override;
    void hero_set_transform(Play& play, const HeroFrameArgs& args, const Ps2Vec& position, const Ps2Vec& rotation,
                            uint32_t state, uint32_t flag) override;
    void hero_start_anim(Play& play, HeroAnimServices& anim, uint32_t& seed, uint32_t sequence, uint8_t blend,
                         int32_t start_frame) override;
    void hero_end_body(Play& play, const HeroFrameArgs& args, uint32_t reason) override;
    void hero_moby_commands_apply(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services,
                                  uint64_t frame) override;
    std::vector<uint64_t> hero_effect_spawns(Play& play, MobyArray& table, uint64_t controlled_row,
                                             GameServices& services, TickSoundServices& sound, uint32_t& seed,
                                             uint64_t frame) override;
    void hero_body_tick(Play& play, MobyArray& table, uint64_t hero_row, HeroAnimServices& anim,
                        GameServices& services, TickSoundServices& sound, uint32_t& seed, uint64_t frame) override;
    void hero_flush_moby_requests(Play& play, MobyArray& table, uint64_t hero_row, GameServices& services) override;
    void hero_item_step(Play& play, const HeroFrameArgs& args, const ItemModel* model) override;
    void hero_scale_step(Play& play) override;
    void hero_fade_step(HeroRecord& hero, Ps2Float& level) override;

private:
    template <class... Args>
    void note(std::string_view name, const Args&... args) {
        if (log) log->add(name, args...);
    }
    bool passes(uint32_t routine) const { return real != nullptr && (real_routines & routine) != 0; }
};

struct RecordingCameras final : CameraRoutines {
    explicit RecordingCameras(CallLog& l) : log(l) {}
    CallLog& log;
    // What the step saw and what it does: a test's camera behaviour (the
    // request block it fills, the view it makes), run inside the step.
    std::optional<CameraContext> step_env;
    bool step_snapshot = false;
    std::function<void(FollowCamera&)> on_step;
    FollowCamera follow_camera_new(const CameraContext& context, const CameraSettings& settings) override;
    std::optional<CameraSettings> last_settings;  // the settings of the last new camera
    std::array<Ps2Vec, 4> follow_camera_current_pose(const FollowCamera& camera) override;
    void follow_camera_apply_commands(FollowCamera& camera, const std::vector<CameraCommand>& commands,
                                      const CameraContext& env) override;
    CameraOutput follow_camera_step(FollowCamera& camera, const CameraContext& env) override;
};

struct RecordingItems final : ItemRoutines {
    explicit RecordingItems(CallLog& l) : log(l) {}
    CallLog& log;
    // Runs inside the board's step (the requests a test's ride makes).
    std::function<void(Play&)> on_hoverboard;
    void hero_snapshot_apply(const HeroSnapshot& snapshot, Play& play) override;
    void hoverboard_step(Play& play) override;
    void item_select(Play& play, ItemSelection& items, uint32_t& seed, const ItemEnv& env) override;
    void items_step(Play& play, ItemSelection& items, MobyArray& table, HeroAnimServices& anim, uint32_t& seed,
                    const ItemEnv& env, GameServices& services) override;
    void gadget_step(Play& play, MobyRecord& hero_moby, TickSoundServices& sound, uint32_t& seed) override;
    void item_step(Play& play, MobyRecord& hero_moby, HeroAnimServices& anim, const CollisionWorld& world,
                   const MobyAnimSnapshot* snapshot, TickSoundServices& sound, uint32_t& seed) override;
    void item_resync(const ItemResyncData& data) override;
    // What the last resync was handed.
    std::optional<ItemResyncData> last_resync;
    // Pad bits the items step asks to count as released (as a put-away does).
    uint16_t release_bits = 0;
};

struct RecordingCheats final : CheatRoutines {
    explicit RecordingCheats(CallLog& l) : log(l) {}
    CallLog& log;
    CheatEvent answer{};
    CheatEvent cheat_step(CheatRecord& record, uint8_t enabled, const CheatInputs& inputs,
                          const std::vector<CheatEntry>& cheats, std::array<uint8_t, 12>& progress) override;
};

struct RecordingStages final : TickStageRoutines {
    explicit RecordingStages(CallLog& l) : log(l) {}
    CallLog& log;
    std::vector<uint64_t> targets;  // tick_targets' answer
    TickContext tick_context_new(const MobyArray& table, uint64_t controlled_row) override;
    std::optional<SpecialClassRecord> special_class_record(const MobyArray& table, uint64_t row,
                                                           const SharedLevelRecord* level_record) override;
    std::optional<TargetRecord> target_record(const MobyArray& table, uint64_t row) override;
    std::vector<uint64_t> live_rows_prefix(const MobyArray& table) override;
    std::vector<uint64_t> tick_targets(const Play& play, TickStateServices* services) override;
    void hero_overrides_apply(const HeroSnapshot& snapshot, Play& play, const HeroFrameArgs& args,
                              const ItemCallback* item_callback) override;
    CameraStageResult camera_stage(Play& play, TickStateServices* services, uint64_t controlled_row,
                                   const CollisionWorld& world) override;
};

struct RecordingAudioHook final : TickAudioHook {
    explicit RecordingAudioHook(CallLog& l) : log(l) {}
    CallLog& log;
    void tick_audio(const MobyArray& table, const HeroRecord& hero, const CameraOutput& view, uint32_t seed,
                    uint64_t frame) override;
};

// The state services over a game state, logging every operation; the lists
// it hands out are the game state's own, so a test scripts them there.
struct RecordingStateServices final : TickStateServices {
    explicit RecordingStateServices(GameState& g) : game(g) {}
    RecordingStateServices(CallLog& l, GameState& g) : log(&l), game(g) {}
    CallLog* log = nullptr;
    GameState& game;
    std::optional<HeroSnapshot> snapshot;            // handed out once by take_hero_snapshot
    std::vector<std::vector<CameraCommand>> commands;  // one list per take_camera_commands, in order
    std::optional<DamageRecord> damage;               // damage_of's answer
    std::optional<std::vector<uint64_t>> near;        // active_mobys_near's answer
    Ps2Vec near_position{};                           // what active_mobys_near was asked last
    std::map<uint8_t, std::vector<uint64_t>> groups;  // group_members' answers (empty for the others)
    std::vector<std::pair<uint64_t, HitTemplate>> hits;  // submit_damage's calls
    std::vector<CameraRequest> camera_requests;       // push_camera_request's calls
    struct RaceRequests {
        RaceEventRequest event;
        RaceTurnRequest turn;
        PathPlaceRequest place;
    };
    std::vector<RaceRequests> race_requests;  // push_race_requests' calls
    // With a class provider moby_collision gives the table's moby part over
    // the game state; without one it gives none.
    std::shared_ptr<const MobyClassProvider> classes;
    std::shared_ptr<const MobyAnimSnapshot> anim_snapshot(const MobyArray& table) override;
    void refresh_moby(MobyArray& table, uint64_t slot) override;
    void submit_damage(MobyArray& table, uint64_t slot, const HitTemplate& hit) override;
    std::shared_ptr<const WaterQuery> water_query() override;
    std::optional<DamageRecord> damage_of(const MobyArray& table, uint64_t slot) override;
    std::optional<HeroSnapshot> take_hero_snapshot() override;
    std::optional<PathPoints> path_copy(uint64_t index) override;
    std::vector<CameraOverride> take_camera_overrides() override;
    std::vector<CameraCommand> take_camera_commands() override;
    std::optional<std::vector<uint64_t>> active_mobys_near(const MobyArray& table, const Ps2Vec& position) override;
    std::shared_ptr<const SharedLevelRecord> shared_level_record() override;
    std::vector<uint64_t> group_members(uint8_t group) override;
    SlotSpawn spawn_moby(MobyArray& table, uint16_t class_id, uint64_t frame) override;
    void despawn_moby(MobyArray& table, uint64_t slot, uint64_t frame) override;
    uint32_t flow_mode() override;
    std::optional<HeldMobyRecord> held_moby_record(const MobyArray& table, uint64_t slot) override;
    void queue_moby_commands(std::vector<MobyCommand> commands) override;
    Ps2Float fade_level() override;
    void set_fade_level(Ps2Float level) override;
    Ps2Float hud_projection_factor() override;
    void set_hud_projection_factor(Ps2Float factor) override;
    void set_camera_word(uint8_t word) override;
    void push_scene_request_263(uint32_t value) override;
    void push_camera_request(const CameraRequest& request) override;
    void push_race_requests(const RaceEventRequest& event, const RaceTurnRequest& turn,
                            const PathPlaceRequest& place) override;
    std::shared_ptr<const HeldMobyQueryContext> moby_collision(const MobyArray& table) override;

private:
    template <class... Args>
    void note(std::string_view name, const Args&... args) {
        if (log) log->add(name, args...);
    }
};

// Keeps each tick's hand-over of the hero's engine requests, in order (not
// in the call log, so the call-order tests keep their shape).
struct RecordingEngineRequests final : EngineRequestHandler {
    std::vector<std::vector<EngineRequest>> handed;
    void handle_engine_requests(std::span<const EngineRequest> requests) override {
        handed.emplace_back(requests.begin(), requests.end());
    }
};

// Every fake, the hooks and the routine table, over one log.
struct TickRig {
    explicit TickRig(Play& play);
    CallLog log;
    RecordingHeroCore hero{log};
    RecordingCameras cameras{log};
    RecordingItems items{log};
    RecordingCheats cheats{log};
    RecordingStages stages{log};
    RecordingHeroAnim anim{log};
    RecordingGameServices services{log};
    RecordingTickSound sound{log};
    RecordingAudioHook audio{log};
    RecordingEngineRequests engine_requests;
    RecordingStateServices state;
    TickHooks hooks;
    bool with_services = true;
    bool with_audio = true;
    CollisionWorld world;

    TickRoutines routines() { return {&hero, &cameras, &items, &cheats, &stages, &engine_requests}; }
    // One tick; the log then holds this tick's calls only.
    TickOutcome tick(Play& play, std::optional<std::span<const uint8_t>> pad_report);
};

}  // namespace qz::game::test
