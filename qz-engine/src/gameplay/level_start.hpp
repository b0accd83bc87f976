// Level start: once per entered level, as soon as the level's moby render
// state exists, the whole play state is built from the loaded level and
// inserted; a level it cannot start runs without a game tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/cameras/camera_settings.hpp"
#include "qz-game/src/game_state/progress.hpp"

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kLevelStartSystem{"level_start_system"};

// The moby table of a level and where its placed instances went.
struct LevelMobyTable {
    game::MobyArray table;
    std::vector<std::optional<uint64_t>> instance_map;  // per instance considered: its moby row
    std::vector<uint64_t> not_created;                  // the instances considered but not created
    bool adopted = false;
    uint64_t adopted_index = 0;
    // The class templates the table was built with; the tick's class
    // provider shares them.
    std::shared_ptr<const game::ClassTemplateTable> templates;
};
// The moby-table build from the level's placed instances, the adopted
// instance, the start state's level records and the level number.
using MobyTableFn = std::function<Res<LevelMobyTable>(const LevelData& level, const AdoptedInstance* adopted,
                                                      const StartState* start, uint32_t level_number)>;
struct MobyTableSlot {
    MobyTableFn build;
};
// The game logic's table build over the level's placed instances and the
// class templates of its moby classes, with the start state's level records
// when there is a start state.
Res<LevelMobyTable> moby_table_from_level(const LevelData& level, const AdoptedInstance* adopted,
                                          const StartState* start, uint32_t level_number);
// The start state's level records laid out as the game's per-level save
// sections, one per level, each holding what the moby table build reads of
// it: the killed-ever bits at byte 2048, the 64 slot words at 2304 and the
// 16 mission bytes at 2560 (the rest is zero).
std::vector<std::vector<uint8_t>> moby_level_table(const StartState& start);

// The steps of the start that the hero placement, hand items, level cameras,
// game-state seeding and instance refresh fill; they run in this order.
class LevelStartSteps {
public:
    virtual ~LevelStartSteps() = default;
    virtual void hero_placement(platform::World& w, Play& play) = 0;
    virtual void hand_items(platform::World& w, Play& play) = 0;
    virtual void game_state_seeding(platform::World& w, Play& play) = 0;
    virtual void level_cameras(platform::World& w, Play& play) = 0;
    virtual void joint_lists(platform::World& w, Play& play) = 0;
    virtual void load_pass(platform::World& w, Play& play) = 0;
    virtual void hero_meshes(platform::World& w, Play& play) = 0;
    virtual void instance_refresh(platform::World& w, Play& play) { refresh_moby_instances(w, play); }
};
class NoLevelStartSteps final : public LevelStartSteps {
public:
    void hero_placement(platform::World&, Play&) override {}
    void hand_items(platform::World&, Play&) override {}
    void game_state_seeding(platform::World&, Play&) override {}
    void level_cameras(platform::World&, Play&) override {}
    void joint_lists(platform::World&, Play&) override {}
    void load_pass(platform::World&, Play&) override {}
    void hero_meshes(platform::World&, Play&) override {}
};
struct LevelStartStepsSlot {
    std::shared_ptr<LevelStartSteps> steps;
};

// The first instance (of the first min(instances, spawn records)) of class 0
// with a spawn record.
std::optional<uint64_t> hero_instance(const LevelData& level);

// The table's own idea of the hero: the first moby of class 0 in a state of
// 252 or below that is marked as a hero candidate.
std::optional<uint64_t> moby_table_hero(const game::MobyArray& table);

// What the line after the hero meshes says of the hero and the moby table.
struct HeroSummary {
    uint64_t instance = 0;
    uint64_t moby = 0;
    uint64_t class_slot = 0;
    std::array<float, 3> position{};  // the hero record's, after its set-up
    float yaw = 0;
    int64_t fidget_timer = 0;
    float death_height = 0;
    uint64_t static_count = 0;
    uint64_t not_created = 0;
    uint64_t not_created_hidden = 0;
    uint64_t dynamic_slots = 0;
    std::optional<uint64_t> ship;  // the adopted moby
    bool ship_hidden_by_npc = false;
    uint64_t hero_entities_hidden = 0;
    uint64_t mesh_entities = 0;
    uint32_t palette_slots = 0;
};
HeroSummary hero_summary(const Play& play, float death_height);
// "gameplay: Brannik = instance … palette slots)\n"; a float that is not
// finite shows as the largest finite float of its sign.
std::string hero_summary_line(const HeroSummary& s);
// "gameplay: moby load pass: … palette matrices each)\n".
std::string load_pass_line(const LoadPassReport& r);

// The follow camera's start record from the game's options summary: the
// summary's first 64-bit word, its pair of flag bytes (yaw, pitch) as one
// 16-bit value byte-swapped, and its mirror byte stored twice.
game::CameraStartRecord slot_record_init(const game::ProgressSummary& summary);
// The camera start record of a level start and the kept animation byte: from
// the start state's summary unless its last byte is 2, else the default
// record and 0.
struct CameraStart {
    game::CameraStartRecord record = game::default_camera_start_record();
    uint8_t kept_anim_byte = 0;
};
CameraStart camera_start_of(const StartState* start);
// The tick state of a level start: the hero made from `hero_row`'s moby, the
// death height (a zero exponent reads as a zero of its sign) and the fixed
// hero seed 1234; with it the follow camera's settings read from `camera`,
// which the play state keeps for every rebuild of the camera.
struct StartedTick {
    game::TickState tick;
    game::CameraSettings camera;
};
StartedTick start_tick_state(const game::CollisionWorld* collision, game::MobyArray table, uint64_t hero_row,
                             const game::CameraStartRecord& camera, float death_height);

// The switches read at every level start.
std::optional<int32_t> parse_hud_help(std::string_view value);
// (moby row, frame stamp) pairs; "hero" stands for `hero_row`.
std::vector<PendingHit> parse_debug_hits(std::string_view value, uint64_t hero_row);
// The hits on rows of a moby table of `rows` rows; each hit on another row
// adds a line to `notes` (the row, the table's size) and is left out.
std::vector<PendingHit> hits_on_table(const std::vector<PendingHit>& hits, size_t rows, std::string& notes);
bool play_trace_enabled();

// The instance refresh over the play state's table: its bound mobys every
// tick, the others once they change; the hero drawn by his own meshes leaves
// his placed slot alone.
InstanceRefresh play_instance_refresh(const Play& play);

// Builds the play state; the error is the line that ended the start.
struct StartFailure {
    std::string line;
};
std::variant<Play, StartFailure> build_play(platform::World& w, const LevelData& level);

// The system with its started flag.
platform::SystemFn level_start_system();

}  // namespace qz::engine::gameplay
