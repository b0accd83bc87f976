// The game state: everything the game logic keeps about the running level
// apart from the hero record and the moby table. Created fresh at every level
// start by game_state_new and dropped when the level is left. Class updates
// reach it through the services context, the tick through its services.
//
// Lists are owned by the record; shared members are reference-counted and
// made unique by their writer before an edit (copy on write). Maps are
// ordered maps, so that nothing, not even a digest, depends on hashing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qz-formats/src/level/level_settings.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-formats/src/world/water.hpp"
#include "qz-game/src/game_state/beam_set.hpp"
#include "qz-game/src/game_state/hud_asks.hpp"
#include "qz-game/src/game_state/progress_mirrors.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/game_state/ship_record.hpp"
#include "qz-game/src/game_state/fleet_blocks.hpp"
#include "qz-game/src/game_state/space_scene_words.hpp"
#include "qz-game/src/game_state/controlled_moby.hpp"
#include "qz-game/src/game_state/dialogue_lines.hpp"
#include "qz-game/src/game_state/arc_slots.hpp"
#include "qz-game/src/game_state/bot_records.hpp"
#include "qz-game/src/game_state/tick_queues.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/hero_state/morph_beam.hpp"
#include "qz-game/src/game_state/map_state.hpp"
#include "qz-game/src/moby_runtime/groups.hpp"
#include "qz-game/src/moby_runtime/beam_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/src/game_state/water_record_fields.hpp"
#include "qz-game/src/game_state/level_seed.hpp"
#include "qz-game/src/game_state/life_state.hpp"
#include "qz-game/src/game_state/zadazeru_view.hpp"

namespace qz::game {

struct OverlayMesh;
struct WaterStrips;

using formats::Ps2Float;
using formats::Ps2Vec;

// ---- Progress change log ----------------------------------------------------

enum class ProgressKind : uint8_t {
    ClearFlag = 0,
    Flag = 1,
    GoldWeapon = 2,
    UnlockPlanet = 3,
    Talked = 4,
    GoldBolt = 5,
    GiveItem = 6,
    SkillPoint = 7,
    Owned = 8,
    Acquired = 9,
    MaxHp = 10,
    MetalDetectorDig = 11,
};

// The kind's name as the record's readable form prints it ("GoldBolt").
const char* progress_kind_name(ProgressKind kind);

struct ProgressChange {
    ProgressKind kind = ProgressKind::ClearFlag;
    uint8_t small = 0;  // small value byte
    int32_t value = 0;
    uint64_t index = 0;
    uint64_t extra = 0;
    friend bool operator==(const ProgressChange&, const ProgressChange&) = default;
};

// ---- Requests the engine side reads after each tick ------------------------

struct MessageRequest {
    uint32_t kind = 0;  // 1 talk message of a moby, 2 message with the 0x4000 bit
    int32_t message = 0;
    uint64_t present = 1;
    uint64_t moby_row = 0;
    friend bool operator==(const MessageRequest&, const MessageRequest&) = default;
};

struct SceneRequest {
    uint16_t code = 0;  // 263: a request of the follow camera
    uint16_t word = 0;
    uint32_t argument = 0;
    uint64_t extra = 0;
    SceneRequestBody body{};  // the points or records of kinds 0 and 1
    friend bool operator==(const SceneRequest&, const SceneRequest&) = default;
};

// An item event of class code: a code (262 the helmet collected, 257 a
// collectible, 4 an item sold) and the item it names; a sale also names the
// seller's moby row.
struct ItemEvent {
    uint16_t code = 0;
    uint64_t item = 0;
    uint64_t moby = 0;
    friend bool operator==(const ItemEvent&, const ItemEvent&) = default;
};

// A progress event of class code: its kind (11 a treasure dug up) and two
// words (for kind 11 the treasure's group byte and the level).
struct ProgressEvent {
    uint32_t kind = 0;
    uint32_t code = 0;
    uint64_t index = 0;
    friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

struct FlowRequest {
    uint32_t kind = 0;  // 0, 1, 2, 3, 5 or 10
    int32_t value = 0;
    uint64_t extra = 0;
    friend bool operator==(const FlowRequest&, const FlowRequest&) = default;
};

inline constexpr size_t kRequestHistoryLimit = 64;

// One actor of the scene playing: its moby (none for actors of the scene
// alone), its class animation data and joint lists (shared with the scene
// player), its animation state, position and scale (1024 = 1.0).
struct SceneActor {
    std::optional<uint64_t> moby;
    std::shared_ptr<const formats::MobyBindPose> class_data;
    std::shared_ptr<const std::vector<std::vector<uint8_t>>> joint_lists;
    formats::MobyAnimState anim{};
    std::array<float, 3> position{};
    float scale = 1024.0f;
    uint16_t class_id = 0;
    friend bool operator==(const SceneActor&, const SceneActor&) = default;
};

struct PendingScene {
    std::vector<SceneActor> actors;
    int64_t scene = 0;   // the scene number
    int32_t frame = 0;   // the scene frame
    friend bool operator==(const PendingScene&, const PendingScene&) = default;
};

// ---- Moby runtime bookkeeping ------------------------------------------------

// A class-sound request (40 bytes on the console).
struct MobyEvent {
    uint64_t slot = 0;
    uint64_t frame = 0;
    int32_t sound = 0;
    uint32_t kind = 0;  // 0 a sound at an animation trigger, 4 the looping sound
    std::array<Ps2Float, 3> position{};
    uint16_t class_id = 0;
    uint16_t class_id_again = 0;
    friend bool operator==(const MobyEvent&, const MobyEvent&) = default;
};

struct SoundRequest {
    uint64_t sound = 0;
    uint64_t moby_row = 0;
    friend bool operator==(const SoundRequest&, const SoundRequest&) = default;
};

inline constexpr size_t kEventLogLimit = 1024;

struct EventLogEntry {
    uint64_t sequence = 0;
    uint32_t kind = 0;  // 0, 1 (the value form), 3, or 6 and 7 (a tag alone)
    int32_t value = 0;  // kind 1 only
    std::array<uint32_t, 5> payload{};
    friend bool operator==(const EventLogEntry&, const EventLogEntry&) = default;
};

struct EventLog {
    std::deque<EventLogEntry> entries;
    uint64_t sequence = 0;
    friend bool operator==(const EventLog&, const EventLog&) = default;
};

// Stores the running sequence number in the entry, raises it and drops the
// oldest entries beyond 1,024.
void event_log_append(EventLog& log, EventLogEntry entry);

using VisitEntryBytes = std::array<uint8_t, 20>;

struct VisitRecord {
    std::vector<VisitEntryBytes> entries;
    friend bool operator==(const VisitRecord&, const VisitRecord&) = default;
};

// Where the hero comes back after a death: written when the hero reaches a
// restart point, read by the engine's respawn.
struct RestartRecord {
    uint8_t body = 0;
    int32_t word = 0;
    int32_t set = 0;  // 1 once a restart point was reached
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 3> rotation{};
    int32_t hero_moby_flag = 0;  // 1: hero_moby_word holds the hero moby's render word and colour
    uint64_t hero_moby_word = 0;
    friend bool operator==(const RestartRecord&, const RestartRecord&) = default;
};

using PathPoints = std::vector<Ps2Vec>;

struct CameraOverride {
    uint64_t value = 0;  // low half a float, high half a word
    uint8_t slot = 0;    // parameter pair 0 or 1; 2 ends the list
    friend bool operator==(const CameraOverride&, const CameraOverride&) = default;
};

struct Quad {
    std::array<Ps2Vec, 4> corners{};
    uint32_t colour = 0;
    friend bool operator==(const Quad&, const Quad&) = default;
};

struct StaticQuad {
    uint64_t a = 0, b = 30;
    int32_t x = 0, y = 0;
    uint32_t width = 32, height = 32;
    uint32_t u = 0, v = 0;
    uint32_t texture_width = 32, texture_height = 32;
    uint32_t colour = 0;
    uint16_t last = 512;
    friend bool operator==(const StaticQuad&, const StaticQuad&) = default;
};

// A flag word with the frame that set it.
struct StampedFlag {
    uint32_t word = 0;
    uint64_t stamp = 0;
    friend bool operator==(const StampedFlag&, const StampedFlag&) = default;
};

// A quad the HUD draws on its 512 x 416 target: the corners (x, y) and the
// texture coordinates (u, v), a band's corners in the order first-outer,
// first-inner, second-outer, second-inner; the colour's bytes R, G, B, A.
// `kind` 0 is a flat coloured quad (no texture), 1 a textured quad, 2 a
// textured quad with a level byte (2..253) handed to the HUD with it.
struct HudQuad {
    uint64_t texture = 0;
    std::array<std::array<float, 2>, 4> corners{};
    std::array<std::array<float, 2>, 4> uv{};
    uint32_t colour = 0;
    uint8_t mode = 0;
    uint8_t kind = 1;
    uint8_t level = 0;
    friend bool operator==(const HudQuad&, const HudQuad&) = default;
};

// The look of a drawn line: the three words the line drawer reads, the
// width, the colour and the closing word.
struct LineStyle {
    uint32_t first = 0, second = 0, third = 0;
    float width = 0.0f;
    uint32_t colour = 0;
    uint32_t last = 0;
    friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

// One line segment to draw this frame (host floats): its style, which lives
// as long as the program, and its two ends.
struct LineEffect {
    const LineStyle* style = nullptr;
    std::array<float, 3> start{};
    std::array<float, 3> end{};
    friend bool operator==(const LineEffect&, const LineEffect&) = default;
};

// The lines of one frame: at most kLineEffectsPerFrame, tagged with the frame
// of the first of them.
inline constexpr size_t kLineEffectsPerFrame = 64;
struct LineEffects {
    uint64_t frame = 0;
    std::vector<LineEffect> lines;
    friend bool operator==(const LineEffects&, const LineEffects&) = default;
};

// The point in front of a moby that some classes publish (host floats).
struct FrontPoint {
    uint32_t set = 0;
    std::array<float, 3> position{};
    float heading = 0;
    friend bool operator==(const FrontPoint&, const FrontPoint&) = default;
};

struct HeroPose {
    uint64_t value = 0;
    uint8_t set = 0;
    friend bool operator==(const HeroPose&, const HeroPose&) = default;
};

// An optional moby slot of a talk request.
struct TalkSlot {
    uint32_t tag = 0;  // 1 = present
    uint64_t slot = 0;
    friend bool operator==(const TalkSlot&, const TalkSlot&) = default;
};

struct FrameRequest {
    uint32_t talk_tag = 2;  // 2 = none
    std::array<TalkSlot, 3> talk_slots{};
    int16_t speaker_count = 0;
    uint8_t talk_mode = 0;
    uint8_t pose_flag = 0;
    std::array<Ps2Float, 3> pose_position{};
    Ps2Float pose_heading{};
    uint32_t pose_value = 0;
    uint32_t actor_tag = 2;  // 2 = none
    std::array<uint8_t, 32> actor_bytes{};
    uint32_t actor_word = 0;
    uint32_t snapshot_flag = 0;
    std::array<uint8_t, 8> snapshot_extra{};
    friend bool operator==(const FrameRequest&, const FrameRequest&) = default;
};

struct MobyCommand {
    uint8_t kind = 0;
    uint8_t byte = 0;
    int32_t value = 0;
    uint64_t slot = 0;   // the target: a moby index, an id or a number
    uint64_t extra = 0;  // a second moby index or a racer slot
    std::string text;  // kind 11: the text of the event
    uint8_t byte2 = 0;   // the second byte argument (kind 3's sequence)
    friend bool operator==(const MobyCommand&, const MobyCommand&) = default;
};

struct ItemStat {
    uint32_t bits = 0;
    uint16_t count = 0;
    uint16_t longest = 0;
    friend bool operator==(const ItemStat&, const ItemStat&) = default;
};

// One blob shadow of a frame, computed in host single precision.
struct BlobShadow {
    uint64_t slot = 0;
    float x = 0, y = 0;   // the moby's x and y
    float height = 0;     // the ground height + 0.025
    float size = 0;
    std::array<float, 3> normal{};  // the ground normal
    friend bool operator==(const BlobShadow&, const BlobShadow&) = default;
};

inline constexpr size_t kBlobShadowLimit = 32;

struct BlobShadows {
    uint64_t frame_key = 0;
    std::vector<BlobShadow> entries;  // at most 32
    friend bool operator==(const BlobShadows&, const BlobShadows&) = default;
};

struct LightSlot {
    int32_t state = 0;  // 0 free, 1 on
    std::array<uint32_t, 4> colour{};  // colour and intensity words
    std::array<Ps2Float, 4> sphere{};  // x, y, z, radius
    friend bool operator==(const LightSlot&, const LightSlot&) = default;
};

struct LightSlots {
    std::array<LightSlot, 8> slots{};
    std::array<uint32_t, 8> keys{};
    friend bool operator==(const LightSlots&, const LightSlots&) = default;
};

// One of the 16 bolt glints the bolt pickups start and the hero effects
// step: a turning, brightening then fading sparkle at a position.
struct BoltGlint {
    Ps2Vec position{};
    Ps2Float angle{};
    Ps2Float scale{};
    int16_t ticks = 0;  // ticks left; the entry is idle at 0 and below
    int16_t intensity = 0;
    int16_t owner = 0;
    uint16_t tail = 0;  // the entry's last two bytes, kept when it is cleared
    friend bool operator==(const BoltGlint&, const BoltGlint&) = default;
};

// The timed mode (its countdown, mode code and flag) and what the moby frame
// hook publishes of it and of the hero every tick.
struct TimedMode {
    uint32_t countdown = 0;
    uint32_t mode = 0;
    uint32_t flag = 0;
    uint32_t published_status = 0;  // the hero's status-flags word
    std::array<uint16_t, 2> published_pair{};
    uint32_t published_mode = 0;
    uint8_t published_active = 0;
    friend bool operator==(const TimedMode&, const TimedMode&) = default;
};

struct ParticleTypeCounts {
    std::map<uint8_t, uint64_t> counts;  // particle type -> requests
    uint64_t failed = 0;                 // requests the particle system refused
    friend bool operator==(const ParticleTypeCounts&, const ParticleTypeCounts&) = default;
};

// One collision primitive of a class's debris entry. Kinds 0 and 1: a
// sphere at the offset with radius offset.w; 2: a sphere at joint `index`
// with the radius field; 3: a capsule at the offset of radius offset.w and
// the length field (index read as f32); 4: a capsule between the joints in
// the low 15 and high 16 bits of the index, of the radius field.
//
// The rest of the primitive's first word above the kind byte: bit 17 lets
// debris scatter from it, bit 31 ends the class's list.
namespace debris_shape {
inline constexpr uint32_t kScatters = 0x20000;
inline constexpr uint32_t kLast = 0x80000000u;
}  // namespace debris_shape
struct DebrisPrimitive {
    uint8_t kind = 0;
    uint32_t shape_flags = 0;  // the first word without its kind byte
    uint32_t index = 0;  // i32 for kinds 2 and 4, the f32 length's bits for kind 3
    uint32_t unused = 0;
    float radius = 0.0f;
    std::array<float, 4> offset{};
    friend bool operator==(const DebrisPrimitive&, const DebrisPrimitive&) = default;
};

struct DebrisRecord {
    std::vector<DebrisPrimitive> primitives;
    uint32_t joint_count = 0;
    friend bool operator==(const DebrisRecord&, const DebrisRecord&) = default;
};

struct CollisionOverride {
    uint64_t override_word = 0;
    friend bool operator==(const CollisionOverride&, const CollisionOverride&) = default;
};

struct GaitRecord {
    std::vector<uint8_t> bytes;  // the walker's own layout
    friend bool operator==(const GaitRecord&, const GaitRecord&) = default;
};

// Paths and per-level data shared with the engine, copied on write.
struct SharedLevelRecord {
    std::vector<PathPoints> paths;
    std::vector<std::array<uint8_t, 128>> entries;  // the per-level 128-byte list
    // The level's volume shapes; the cuboids are the boxes of the joint and
    // cuboid tests of class code.
    formats::SharedLevelShapes shapes;
    friend bool operator==(const SharedLevelRecord&, const SharedLevelRecord&) = default;
};

// A mark a scene actor leaves under a lifted joint: a zero word, the point,
// two sizes and its colour word.
struct ActorMark {
    uint32_t kind = 0;
    std::array<formats::Ps2Float, 3> point{};
    formats::Ps2Float size{};
    formats::Ps2Float second_size{};
    uint32_t colour = 0;
    friend bool operator==(const ActorMark&, const ActorMark&) = default;
};

// ---- Interaction and help ----------------------------------------------------

// The help messages asked for, by help index, the oldest first.
struct HelpQueue {
    int32_t count = 0;
    std::array<uint8_t, 150> entries{};
    friend bool operator==(const HelpQueue&, const HelpQueue&) = default;
};

// The help block. The help requests call reset_word the pending help id
// (-1 none), pending_index its help index, second_word the second voice
// word (-1 none); the help table holds two 16-bit words per help index, the
// help id first (-1: an empty entry).
struct HelpState {
    uint32_t kind = 0;  // 0 none, 1 help message
    uint32_t after_kind = 0;  // the word after the kind, cleared with it when the block closes
    uint64_t entry_index = 0;
    std::array<uint8_t, 2> before_open{1, 1};
    uint8_t open = 0;
    std::vector<int32_t> list_a;
    std::vector<int32_t> list_b;
    std::shared_ptr<const std::vector<uint64_t>> shared_words = std::make_shared<const std::vector<uint64_t>>();
    std::shared_ptr<const std::vector<uint16_t>> help_table = std::make_shared<const std::vector<uint16_t>>();
    // The 221 hint slot records of 8 bytes {level mask i32 (bit n: met or
    // shown on level n mod 32, bit 31: met at all), shown count i16 (-1:
    // switched off), stamp u16 (help clock / 600)}: the 148-entry help log,
    // the 36-entry second log and the 37 records of the block after them,
    // saved to and loaded from the start state. Read and written through
    // hint_slot_record and the help log accessors, apart from help_table.
    std::array<uint8_t, 1768> area{};
    int32_t reset_word = -1;  // reset to -1 by an interaction start
    int32_t second_word = -1;
    uint32_t after_second = 0;
    uint32_t word_one = 1;
    std::array<uint32_t, 2> pair{0, 1};
    uint32_t talk_value = 0;  // compared with the open help entry's value + 30000
    uint32_t talk_state = 0;  // set to 5 by an interaction start (unless 6 or 7)
    uint32_t pending_index = 0;
    uint8_t busy = 0;
    HelpQueue queue;
    HelpProgress progress;  // taken from the start state before each tick
    friend bool operator==(const HelpState&, const HelpState&) = default;
};

// The help block with its initial values.
HelpState help_state_new();

// The level's message texts (its language's text block).
using TextTable = std::vector<formats::TextMessage>;

// ---- Level-specific blocks -------------------------------------------------

// The sea and liquid slots of a new water state: one per sea kind row,
// all zero.
std::array<SeaSlot, kSeaSlotCount> game_state_entry_table_new();

// The circle of the level's water fog, active while its byte is set.
struct FogWindow {
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    float height = 0.0f;
    float radius = 0.0f;
    uint8_t active = 0;
    friend bool operator==(const FogWindow&, const FogWindow&) = default;
};

struct WaterWorld;

struct WaterState {
    std::vector<std::vector<uint8_t>> managers;
    std::vector<uint32_t> settings_words;  // copied from the loaded level's settings
    // The level's water bodies, installed by its water managers; none on a
    // level without them (every point is dry).
    std::optional<WaterBodies> water_bodies;
    std::vector<WaterBodySource> water_sources;  // what a rebuild of the bodies copies
    FogWindow fog_window;
    // The level's water description; none on a level without one (or when
    // its build failed: then no water manager runs).
    std::shared_ptr<const WaterWorld> water_world;
    std::map<uint32_t, uint32_t> water_globals;  // console address -> the managers' overrides
    formats::WaterLook water_look;
    uint16_t water_tag = 0;  // the surface tag of rebuilt bodies
    WaterPlane water_plane;
    std::array<SeaSlot, kSeaSlotCount> sea_slots{};  // one per sea kind row
    friend bool operator==(const WaterState&, const WaterState&) = default;
};

// One beam of the vuduza beamers. A beamer claims a free slot, writes the
// emitter pose and the end point every frame while it fires, and releases
// it; the beam manager steps the slot once a frame (ribbons, tip, sparkles,
// lights) and frees a slot that was not refreshed since its last pass.
// Host floats, console world axes.
struct BeamSlot {
    uint64_t in_use = 0;  // 1 while claimed
    uint64_t owner = 0;   // moby index of the claiming beamer
    uint32_t light_start = 0;  // light-table entry at the start; all ones none, below 8 an entry
    uint32_t light_tip = 0;    // the same at the tip
    std::array<std::array<float, 4>, 4> pose{};  // emitter joint: x, y, z axes and position (the start)
    std::array<float, 4> end{};
    std::array<float, 4> tip{};  // the wavy beam's end in the world, w = 1
    std::array<std::array<float, 4>, 20> wave_a{};  // ribbon points in beam space
    std::array<std::array<float, 4>, 20> wave_b{};
    // 0 free, 1 claimed, 2 first firing frame, 3 refreshed, 4 stepped and
    // awaiting the beamer's refresh.
    uint32_t state = 0;
    float phase_a = 0, phase_b = 0, phase_c = 0;
    uint32_t light_flags = 0;  // bit 0 a light at the start, bit 1 at the tip
    uint32_t style = 0;        // 1: the sparkles stick to the owner's points
    float scroll = 0;          // texture scroll of the drawn strips
    friend bool operator==(const BeamSlot&, const BeamSlot&) = default;
};

inline void digest_fields(Digest& d, const BeamSlot& s) {
    d.add(s.in_use, s.owner, s.light_start, s.light_tip, s.pose, s.end, s.tip, s.wave_a, s.wave_b, s.state);
    d.add(s.phase_a, s.phase_b, s.phase_c, s.light_flags, s.style, s.scroll);
}

// One screen-facing flash of the frame, drawn by the effects renderer: its
// texel corners, the frame it was made for, its world position, size,
// colour (red in the low byte) and texture slot.
struct FlashSprite {
    std::array<std::array<int32_t, 2>, 4> texels{};
    uint64_t frame = 0;
    std::array<float, 3> position{};
    float size = 0;
    uint32_t colour = 0;
    uint32_t texture = 0;
    friend bool operator==(const FlashSprite&, const FlashSprite&) = default;
};

struct BeamRecords {
    std::array<BeamSlot, 3> slots{};
    std::array<uint32_t, 3> counters{};
    std::vector<FxPrimBatch> batches;  // the beam draw list: written by the beams' frame hook, copied by the batch dispatcher
    friend bool operator==(const BeamRecords&, const BeamRecords&) = default;
};

// The level-18 finale's effects, kept by its effect unit alone: the target
// it found (the first live class-1435 moby), the frame windows of the flash,
// glow and beam, the sizes and offsets the quad builders reached, the two
// trail points of the previous frame, and what the frame queued for the
// effect drawing (the seat glows and the batches under the console address
// of their hook record). The morph beam keeps a beam record of the hero's
// weapon's kind, fresh at level start.
struct FinaleBatchEntry {
    uint32_t address = 0;
    std::vector<FxPrimBatch> batches;
    friend bool operator==(const FinaleBatchEntry&, const FinaleBatchEntry&) = default;
};

inline MorphBeam finale_fresh_beam() {
    MorphBeam b;
    b.ended = 1;
    return b;
}

struct FinaleEffects {
    uint64_t target_present = 0;
    uint64_t target_row = 0;
    // Flash start and end, glow start and end, beam start and end (scene frames).
    std::array<int32_t, 6> timing{};
    float flash_size = 0;
    int32_t glow_alpha = 0;
    float beam_width = 0;
    std::array<float, 3> flash_weights{};
    std::array<float, 3> glow_offsets{};
    std::array<std::array<float, 4>, 2> trail_points{};
    std::vector<FxBillboard> glow_list;
    std::vector<FinaleBatchEntry> batch_lists;
    MorphBeam beam = finale_fresh_beam();
    friend bool operator==(const FinaleEffects&, const FinaleEffects&) = default;
};

// The sky lightning's bolt: its points in the bolt's own axes (x down the
// bolt from the sky point, z the zigzag), their ages in frames (negative
// until they appear), the three branches, the strike and sky points, and
// the strike's timing, flicker and fade. Plain single precision.
struct LightningRecord {
    uint64_t bolt_valid = 0;
    uint64_t bolt_owner = 0;
    std::vector<std::array<float, 4>> bolt_points;  // 40
    std::vector<int16_t> bolt_ages;                 // 40
    std::array<float, 4> strike_point{};
    std::array<float, 4> sky_point{};
    std::array<std::array<std::array<float, 2>, 16>, 3> branch_offsets{};  // (dx, dz) a step
    std::array<std::array<int16_t, 16>, 3> branch_ages{};
    int32_t strike_timer = 0;
    float flicker_sum = 0.0f;
    int32_t bolt_countdown = 0;
    int32_t bolt_life = 0;
    float fade_step = 0.0f;
    float flicker_angle = 0.0f;
    std::array<int32_t, 3> branch_starts{};
    int16_t flicker_value = 0;
    uint8_t strike_active = 0;
    uint8_t thunder_pending = 0;
    uint8_t fade = 0;
    friend bool operator==(const LightningRecord&, const LightningRecord&) = default;
};

struct LightningRecords {
    LightningRecord record;
    std::vector<FxPrimBatch> batches;  // written by the bolt's frame hook, copied by the batch dispatcher
    friend bool operator==(const LightningRecords&, const LightningRecords&) = default;
};

struct SweepRecord {
    std::array<uint8_t, 1144> area{};
    int32_t marker = -1;
    std::array<uint8_t, 3> colour{0x20, 0x20, 0x7f};
    uint8_t flag = 1;
    friend bool operator==(const SweepRecord&, const SweepRecord&) = default;
};

inline constexpr size_t kBeastEffectCount = 200;

// One particle that crawls along the swamp beast's tongue.
struct TongueCrawler {
    uint64_t handle = 0;  // particle handle + 1; 0 = empty entry
    Ps2Float travelled{};  // along the current segment
    Ps2Float ring_phase{};  // between two ring vertices, 0 up to 1
    Ps2Float phase_speed{};
    Ps2Float crawl_speed{};
    int16_t segment = 0;  // 1..9: between chain points n and n - 1
    uint16_t vertex = 0;  // ring vertex 0..19
    friend bool operator==(const TongueCrawler&, const TongueCrawler&) = default;
};

// The swamp beast's effect block: its tongue, the fire line and the shimmer
// the effect hooks draw. One per game state; the crawler list always holds
// exactly 200 entries.
// What the manned turret and its HUD read: bit 0 of the flag byte forces the
// turret's leaving test (the turret clears it when the hero leaves); a
// non-zero stick option keeps the stick's y sign (it is turned over at 0); a
// non-zero radar option keeps the radar's x sign (mirrored at 0).
struct TurretInputs {
    uint8_t flag_byte = 0;
    uint32_t stick_option = 0;
    uint8_t radar_option = 0;
};

struct BeastFxBlock {
    std::vector<TongueCrawler> crawlers = std::vector<TongueCrawler>(kBeastEffectCount);
    std::array<Ps2Vec, 10> points{};  // the chain: 0 the root at the mouth, 9 the tip
    std::array<std::array<Ps2Vec, 20>, 10> rings{};
    std::array<Ps2Float, 10> spin{};
    Ps2Vec wobble_old{};
    Ps2Vec wobble_new{};
    std::array<int16_t, 10> brightness{};  // the tongue's hook call reads the first
    Ps2Float yaw{};
    Ps2Float tex_u{};
    Ps2Float tex_v{};
    Ps2Float twist{};
    int32_t wobble_count = 0;
    Ps2Float pulse{};
    uint8_t reseed = 0;
    uint8_t clear = 0;
    uint64_t frame_copy = 0;
    Ps2Vec fire_start{};
    Ps2Vec fire_end{};
    std::array<Ps2Float, 3> shimmer_centre{};
    std::array<Ps2Float, 3> view_vector{};
    friend bool operator==(const BeastFxBlock&, const BeastFxBlock&) = default;
};

// The sentries' cone table: each cone vertex's alpha phase (0 keeps its
// alpha) and colour (R, G, B, A bytes), and the viewpoint the last sentry
// frame hook found. Made on first use; the controller animates the alphas.
struct SentryConeTable {
    std::vector<int32_t> phases;
    uint32_t present = 0;
    std::vector<std::array<uint8_t, 4>> colours;
    std::array<Ps2Float, 3> stored_point{};
    friend bool operator==(const SentryConeTable&, const SentryConeTable&) = default;
};

struct SentryRecords {
    SentryConeTable cone_table;
    friend bool operator==(const SentryRecords&, const SentryRecords&) = default;
};

// Four shared records taken from the loaded level.
struct LevelResources {
    std::array<std::shared_ptr<const std::vector<uint8_t>>, 4> records{};
    friend bool operator==(const LevelResources&, const LevelResources&) = default;
};

struct TowerRecord {
    std::array<uint32_t, 4> table{0, 11, 23, 34};
    std::array<Ps2Float, 6> floats{Ps2Float::from_host(0.1f),  Ps2Float::from_host(1.0f),
                                   Ps2Float::from_host(0.33f), Ps2Float::from_host(0.55f),
                                   Ps2Float::from_host(0.22f), Ps2Float::from_host(1.0f)};
    friend bool operator==(const TowerRecord&, const TowerRecord&) = default;
};

struct MissileViews {
    std::array<std::array<uint8_t, 64>, 4> slots{};
    HeroSnapshot snapshot{};
    friend bool operator==(const MissileViews&, const MissileViews&) = default;
};

// What a worn hologram shows: the three points it spans and its colour (set
// by the body step, read by the effect drawing for effect request 18).
struct HologramRecord {
    uint8_t flag = 0;
    std::array<std::array<Ps2Float, 3>, 3> points{};
    uint32_t colour = 0;
    friend bool operator==(const HologramRecord&, const HologramRecord&) = default;
};

struct FlightState {
    std::vector<uint32_t> parameters;
    std::array<std::array<uint8_t, 64>, 32> records{};
    std::array<uint32_t, 2> colours{};
    std::array<int32_t, 2> markers{-1, -1};
    friend bool operator==(const FlightState&, const FlightState&) = default;
};

struct FireField {
    std::array<uint8_t, 64> area{};
    friend bool operator==(const FireField&, const FireField&) = default;
};

// One cell of the level's fire fields (44 bytes on the console): three
// jitter values and a weight (the cell's local point, x, y, z and w, in its
// field's cuboid), two sizes, the texture scroll and its speed per tick, the
// intensity (0 to 127), the fade-in, fade-out and hold ticks left, a flip
// bit (the flame drawn mirrored) and the ember byte (1: an ember, drawn as
// fixed quads and never faded).
struct FireCell {
    std::array<float, 3> jitter{};
    float weight = 0.0f;
    float size_a = 0.0f;
    float size_b = 0.0f;
    float scroll = 0.0f;
    float scroll_speed = 0.0f;
    int32_t intensity = 0;
    int16_t fade_in = 0;
    int16_t fade_out = 0;
    int16_t hold = 0;
    uint8_t flip = 0;
    uint8_t ember = 0;
    friend bool operator==(const FireCell&, const FireCell&) = default;
};

// An entry of the list of fire-field mobys: tag 0 is a live field.
struct FireFieldEntry {
    uint64_t tag = 0;
    uint64_t moby = 0;
    friend bool operator==(const FireFieldEntry&, const FireFieldEntry&) = default;
};

// The flame cells of all the level's fire fields (at most 1200) with the
// allocation cursor, the shared scroll and timings, the placement count and
// the list of fire-field mobys. A field's cells are the run its private
// variables name; its placement is the level cuboid they name.
struct FireCellTable {
    std::vector<FireCell> cells;
    int32_t fire_cursor = 0;
    float fire_scroll = 0.0f;
    int32_t fire_hold_step = 0;
    int32_t fire_fade_in = 0;
    int32_t fire_fade_out = 0;
    float fire_fade_in_rate = 0.0f;
    float fire_fade_out_rate = 0.0f;
    uint64_t fire_placements = 0;
    std::vector<FireFieldEntry> fields;
    friend bool operator==(const FireCellTable&, const FireCellTable&) = default;
};

// ---- Fields of single units and classes --------------------------------------

struct DroneSlots {
    std::array<std::optional<uint64_t>, 15> rows{};  // six drones, nine targets
    Ps2Float phase{};
    uint8_t frame_counter = 0;
    uint8_t period = 0;
    uint8_t count = 0;
    friend bool operator==(const DroneSlots&, const DroneSlots&) = default;
};

// The Dora Dezeri's block. The capture code calls the fields: active the
// vortex's being out; the orientation's last 36 bytes the vortex axes (three
// rows of three floats); slots the cannon slots; held_count the creatures
// stored; status_word the creatures stored while the vortex is out;
// status_a and status_b the vortex feedback; extra_slots the upgrade (ten
// slots instead of five, double bursts); status_c a creature near the mouth.
struct HeldEnemyState {
    uint64_t active = 0;
    uint64_t owner = 0;
    std::array<uint8_t, 64> orientation{};
    std::array<int32_t, 10> slots{};  // moby row + 1, 0 = empty
    uint32_t held_count = 0;
    uint32_t incoming_count = 0;
    uint32_t status_word = 0;
    uint8_t status_a = 0;
    uint8_t status_b = 0;
    uint8_t extra_slots = 0;
    uint8_t status_c = 0;
    std::array<Ps2Float, 3> mouth{};  // the point the creatures are drawn into
    uint32_t burst_count = 0;         // bursts of creatures that ended their flight
    friend bool operator==(const HeldEnemyState&, const HeldEnemyState&) = default;
};

// The vortex axes kept in the orientation block's last 36 bytes.
std::array<std::array<Ps2Float, 3>, 3> held_vortex_axes(const HeldEnemyState& held);
void held_set_vortex_axes(HeldEnemyState& held, const std::array<std::array<Ps2Float, 3>, 3>& axes);

// A camera shake the engine drains each tick.
struct ShakeRequest {
    Ps2Float strength{};
    uint32_t duration = 0;  // ticks
    uint8_t flag = 0;
    friend bool operator==(const ShakeRequest&, const ShakeRequest&) = default;
};

struct ChickenRing {
    std::array<uint32_t, 20> entries{};  // moby row + 1, 0 = empty
    uint64_t next = 0;
    uint8_t morph_mode = 0;  // the mode of the next transformation (0 normal); doubles the bursts
    friend bool operator==(const ChickenRing&, const ChickenRing&) = default;
};

struct RideWords {
    uint32_t word = 0;
    uint32_t kind = 0;
    uint32_t count = 0;
    uint8_t flag = 0;
    friend bool operator==(const RideWords&, const RideWords&) = default;
};

struct GroundProbe {
    uint32_t flag = 0;
    std::array<uint32_t, 3> words{};
    std::array<Ps2Float, 2> floats{};
    friend bool operator==(const GroundProbe&, const GroundProbe&) = default;
};

struct MissionFlags {
    Ps2Float value{};
    uint8_t flag = 0;
    friend bool operator==(const MissionFlags&, const MissionFlags&) = default;
};

// What the teleport booths keep: the booths activated (spawn id -> non-zero,
// and the (level, spawn id) pairs), the enable word of the booths that exist
// only while it is set (item sellers of an even offer read it too), and the
// game's mode word, which holds a booth's walk-in while it reads 4.
struct BoothWords {
    std::map<int16_t, uint8_t> activated_ids;
    std::set<std::pair<int32_t, int16_t>> activated_on_level;
    uint32_t enable_word = 0;
    uint32_t mode_word = 0;
    friend bool operator==(const BoothWords&, const BoothWords&) = default;
};

// A request to the HUD: its kind (2 an item was obtained) and a value.
struct HudRequest {
    uint8_t kind = 0;
    uint64_t value = 0;
    friend bool operator==(const HudRequest&, const HudRequest&) = default;
};

// What the item sellers write and read beside the progress mirrors: the HUD
// requests of the tick and the freeze word (non-zero while the game is
// frozen: a sale's level-flow request waits).
struct SellerWords {
    std::vector<HudRequest> hud_requests;
    uint32_t freeze_word = 0;
    friend bool operator==(const SellerWords&, const SellerWords&) = default;
};

// Where a character that starts a conversation asks the hero to stand:
// the flag (1 set), the place and the heading.
struct InteractionSpot {
    uint8_t flag = 0;
    std::array<Ps2Float, 3> position{};
    Ps2Float heading{};
    friend bool operator==(const InteractionSpot&, const InteractionSpot&) = default;
};

// The timed HUD text: a new serial raises text `text_id` for `frames` frames.
struct TimedText {
    uint32_t serial = 0;
    uint32_t text_id = 0;
    uint32_t frames = 0;
    friend bool operator==(const TimedText&, const TimedText&) = default;
};

struct PickupBlock {
    std::array<uint32_t, 8> words{};
    uint8_t flag = 0;
    friend bool operator==(const PickupBlock&, const PickupBlock&) = default;
};

struct AmmoCounter {
    uint64_t count = 0;
    uint32_t word = 0;
    friend bool operator==(const AmmoCounter&, const AmmoCounter&) = default;
};

// The maps and lists of single level units, each used by the unit that
// names it.
struct UnitMaps {
    std::map<std::string, std::map<uint64_t, std::vector<uint8_t>>> maps;
    std::map<std::string, std::vector<std::vector<uint8_t>>> lists;
    friend bool operator==(const UnitMaps&, const UnitMaps&) = default;
};

// What the small units of levels 0 to 2 share through the game state: the
// marker buffer in which a vuduza pulse light stamps its group's word with
// the frame (so that a group is queued for its glow once a tick), the two
// words the vuduza pose prop reads to hide while the flow mode is 2 (the
// first -1 while no scene plays, from the level's start on, else 0; the
// second a stage; written by the scene side) with the scene's frame word
// beside them, and the pool a floating object bobs in
// when no water body lies under it.
struct UnitPool {
    std::array<Ps2Float, 2> centre{};  // x, y
    Ps2Float level{};
    Ps2Float radius{};
    uint8_t enabled = 0;
    friend bool operator==(const UnitPool&, const UnitPool&) = default;
};
struct SmallUnitWords {
    int32_t scene_word = -1;
    int32_t scene_stage = 0;
    int32_t scene_frame = 0;
    UnitPool pool;
    friend bool operator==(const SmallUnitWords&, const SmallUnitWords&) = default;
};

// ---- The fog the game exchanges with the engine's fog state ------------------

// A linear depth fog as the level settings give it (near, far, the two
// coefficients, the colour).
using FogRecord = formats::LevelFog;

// Raised by one built-in class update: the flag byte and its frame.
struct FogNotice {
    uint8_t flag = 0;
    uint64_t frame = 0;
    friend bool operator==(const FogNotice&, const FogNotice&) = default;
};

// Raised by the guided-missile view and other class updates: the flag byte,
// its frame and a kind byte (0 raises nothing).
struct CutNotice {
    uint8_t flag = 0;
    uint64_t frame = 0;
    uint8_t kind = 0;
    friend bool operator==(const CutNotice&, const CutNotice&) = default;
};

// One fog event: kind 3 switches to the gas fog, kind 2 is ignored, any
// other kind restores the saved fog (argument 1 also ends the under-water look).
struct FogEvent {
    int32_t sequence = 0;
    uint8_t kind = 0;
    uint8_t argument = 0;
    friend bool operator==(const FogEvent&, const FogEvent&) = default;
};
// Game code appends; `count` runs with every append (the next sequence number).
struct FogEventList {
    std::vector<FogEvent> entries;
    uint32_t count = 0;
    friend bool operator==(const FogEventList&, const FogEventList&) = default;
};
// Appends an event numbered with the running count, then counts it.
void push_fog_event(FogEventList& list, uint8_t kind, uint8_t argument);

// The last hero placement: its frame and a byte (2 never placed, 1 placed, 0 cleared).
struct PlacementNotice {
    uint64_t frame = 0;
    uint8_t state = 2;
    friend bool operator==(const PlacementNotice&, const PlacementNotice&) = default;
};

// A fog the game asks for, with the frame it asked in.
struct FogRequest {
    uint8_t flag = 0;
    uint64_t frame = 0;
    FogRecord fog{};
    friend bool operator==(const FogRequest&, const FogRequest&) = default;
};

// The fog in force, as the engine's fog state last reported it.
struct ReportedFog {
    uint8_t flag = 0;
    FogRecord fog{};
    friend bool operator==(const ReportedFog&, const ReportedFog&) = default;
};

// What the camera sees under water: the screen tint (r, g, b, a) and the fog.
// Starts as the engine's default under-water look.
struct UnderwaterLook {
    std::array<uint8_t, 4> tint{24, 48, 144, 64};
    FogRecord fog{0.0f, 32768.0f, 255.0f, 48.0f, {24, 48, 144}};
    friend bool operator==(const UnderwaterLook&, const UnderwaterLook&) = default;
};

// ---- The record ------------------------------------------------------------------

struct GameState {
    // Level and timing scalars.
    uint32_t current_level = 1;
    uint32_t flow_mode = 0;
    int32_t level_value = 0;
    Ps2Float frame_time_factor = formats::ps2::kOne;
    Ps2Float load_factor{};
    Ps2Float load_extra{};
    uint64_t run_frame = 0;
    uint64_t interaction_cooldown_until = 0;
    Ps2Float fade_level{};
    uint8_t camera_word = 0;
    uint8_t camera_hold = 0;  // 1 while a moby holds the camera through a camera command
    uint32_t pad_bits = 0;
    uint8_t prompt_shown = 0;
    uint8_t prompt_shown_after = 0;  // the byte after it, cleared with it
    int32_t last_hit_frame = 0;
    Ps2Float hit_scale = Ps2Float::from_host(720.0f);
    Ps2Float hud_projection_factor = Ps2Float::from_host(0.63f);
    Ps2Float unit_range_value = Ps2Float::from_host(745472.0f);
    std::array<uint8_t, 12> option_bytes{};
    // The overlay probe's eleven flags, handed in by the engine before every
    // tick (all set until it does): a routine that consults flag k runs its
    // ported behaviour only while byte k is 1.
    std::array<uint8_t, 11> overlay_probe{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t language_word = 0;  // the text language; 3 and 5 (mod 6) write prices with a point
    // The save prompt's own words: it may be offered only while the
    // prompt-enabling word is not 0 and the block flag is 0.
    uint32_t save_prompt_word = 0;
    uint8_t save_prompt_block = 0;

    // Progress mirrors: empty here, replaced with fresh copies of the start
    // state before every tick.
    std::vector<uint8_t> owned_items;  // 37 obtained-item flags
    std::vector<uint8_t> level_bytes;  // 128 progress bytes
    std::vector<uint8_t> gold_weapon_flags;  // 40
    std::vector<int32_t> interaction_values;  // 121
    std::vector<uint8_t> planet_flags;  // 20; a write first grows it
    std::vector<std::array<uint8_t, 4>> gold_bolt_flags;  // per level; a write first grows it
    int32_t gold_bolt_count = 0;
    std::vector<uint8_t> gold_weapons_at_entry;  // 40, copied once at level start
    std::vector<std::array<uint8_t, 16>> level_flags16;
    std::vector<uint8_t> story_flags;  // 32; a write first grows it
    int32_t bolts = 0;
    // The flag words that units raise for one another (the level-15 item
    // socket's word 1 once it holds its item, the lift gate's word 0 while it
    // stands open).
    std::array<int32_t, 106> flag_words{};
    // The follow camera's float that lets a scene waiting in camera sub-mode
    // 1 go on once it is not 0.
    Ps2Float camera_float{};
    // The side word the level's sellers publish with a purchase (the change
    // log's kind-10 record carries it too).
    uint32_t side_word = 0;
    // The visit statistics: a counter (it rests at 65535), its maximum, the
    // levels it was counted on (bit 31 once any) and a count.
    uint16_t visit_counter = 0;
    uint16_t visit_maximum = 0;
    uint32_t visit_level_mask = 0;
    int32_t visit_count = 0;
    // The scene operations class code asks of the sound side (two values
    // each), in order; the engine side reads them.
    std::vector<std::array<uint8_t, 2>> sound_scene_ops;
    std::array<int32_t, 5> bolt_drop_state{};
    // The collection rate that scales bolt drops (bolts counted toward it
    // and the frames it runs over; while the frames are 0 no drop is scaled),
    // the drop doubling, the per-level bolt totals (levels above 19 share the
    // last entry) and the count of bolts picked up.
    int32_t rate_bolts = 0;
    int32_t rate_frames = 0;
    int32_t bolt_bonus = 0;
    int32_t times_completed = 0;
    std::array<int32_t, 20> level_bolts{};
    int32_t bolts_picked_up = 0;
    // Set while a drop's moby belongs to a group its level has released:
    // level-placed bolts collected then count toward the collection rate.
    int32_t group_unlisted = 0;
    // Copied in every tick from the start state's progress: widens the reach
    // of bolts and ammo pickups.
    uint8_t wide_reach = 0;
    // Non-zero: the doom-bot dispenser in the hero's hand stops aiming its
    // throw.
    uint32_t aim_block = 0;
    // The frames of the last crate-break sound and the last crate burst: two
    // crates broken within a frame of each other play one sound and trim the
    // second burst.
    int32_t crate_sound_frame = 0;
    int32_t crate_burst_frame = 0;
    // The gold bolt's pick-up: the text it raises, the lock held while its
    // scene plays, and the option that marks the bolt (flag 0x8000) for it.
    TimedText timed_text;
    // The text shown when an item is obtained, by item id (-1 none), and the
    // item events class code raises when it hands over an item.
    std::vector<int32_t> item_texts;
    std::vector<ItemEvent> item_events;
    std::vector<ProgressEvent> progress_events;
    // The class-flag table: the classes whose property flag is set (the
    // air-traffic targets of such a class remove themselves).
    std::vector<uint16_t> flagged_classes;
    // What space travel publishes every tick of a sequence: its kind (0
    // take-off, 3 fly-away, 4 flight, 8 landing, 259 weapon demo) and the
    // ticks since the sequence started (-1 before its first running tick).
    uint32_t space_travel_kind = 0;
    int16_t space_travel_elapsed = 0;
    // The mirror flag that flips the scene camera's side. A take-off or
    // landing scene is played around the level's parked ship (`ship`'s
    // present flag and slot: its matrix rows, position and heading place the
    // camera and the actors), which flies away along the path `ship` names.
    uint8_t scene_mirror = 0;
    SpaceSceneWords space_scene;
    // The planets whose cinematic was asked for (one byte a planet, grown to
    // 20 on first use) and the last request.
    std::vector<uint8_t> cinematic_seen;
    CinematicRequest cinematic_request;
    // The ship's two bytes, the dialog words its boarding touches, and the
    // requests it pushes (by kind) for the engine.
    std::array<uint8_t, 2> ship_bytes{};
    DialogWords dialog;
    std::vector<uint32_t> kind_requests;
    // The dispensers: per level, the takes recorded for each, a nibble a
    // dispenser (the high one for an even serial), and the serial the next
    // one arming takes.
    std::vector<std::array<uint8_t, 16>> dispenser_takes;
    uint8_t dispenser_serial = 0;
    uint8_t scene_lock = 0;
    uint8_t pickup_option = 0;
    // The health pickups: the hero's health ceiling, the cheat bytes (byte 6:
    // each pickup also grants a long immunity) and the leader, the first
    // pickup set up, which owns and turns the eight shared orbit vectors.
    int32_t max_health = 4;
    std::array<uint8_t, 12> cheat_flags{};
    uint32_t pickup_leader_flag = 0;
    uint64_t pickup_leader_index = 0;
    std::array<std::array<float, 3>, 8> pickup_orbits{};
    std::array<std::array<float, 3>, 8> pickup_orbit_axes{};
    ProgressMirrors progress_mirrors;  // further start-state values, copied before each tick

    std::vector<ProgressChange> change_log;

    // Interaction and message state.
    uint64_t interaction_active = 0;
    uint32_t scene_state = 0;  // the scene role of the frame (2 big heads, 6 head scale limited)
    uint64_t interaction_moby = 0;
    // Set to 1 by the dialog side when it hands a conversation back to the
    // moby it was held for (interaction_active 1, interaction_moby); the
    // character clears it with the hold.
    uint8_t interaction_lock = 0;
    InteractionSpot interaction_spot;
    std::vector<uint8_t> message_text;
    uint32_t message_box_state = 0;
    uint32_t message_box_owner = 0;
    int32_t message_box_text_id = 0;
    uint32_t message_box_released = 0;
    uint32_t message_box_owner_seen = 0;
    uint8_t message_showing = 0;
    uint8_t flow_done = 0;
    std::vector<MessageRequest> message_requests;
    int32_t message_seq = 0;
    int32_t message_id = 0;
    uint32_t message_frames = 0;
    std::shared_ptr<const TalkTables> level_tables = std::make_shared<const TalkTables>();  // the level's talk tables
    std::shared_ptr<const TextTable> text_table = std::make_shared<const TextTable>();
    std::map<uint64_t, int32_t> interaction_slots;
    HelpState help_state = help_state_new();
    HelpMachine help_machine;  // the help machine's working state beside the help block
    int32_t prompt_counter = 0;

    // Requests the engine side drains after each tick.
    std::vector<SceneRequest> scene_requests;
    std::vector<FlowRequest> flow_requests;
    // Sixteen words the level's movers and sliders set to 1 while open and to
    // 0 while closed, for other code to read.
    std::array<uint32_t, 16> mover_flags{};
    std::deque<SceneRequest> request_history;  // at most 64, oldest first
    uint32_t flow_word = 0;
    std::vector<SceneCommand> scene_queue;   // pending scene commands
    std::deque<SceneCommand> scene_history;  // the last 64 commands, oldest first
    std::optional<PendingScene> pending_scene;
    std::array<float, 4> scene_fx_last_point{};  // the cut-scene effects' trail point of the last tick
    TickQueues tick_queues;  // hits to count, per-level counters, checkpoint tick
    uint8_t scene_flag = 0;  // set while a scene holds the game: the help texts wait, the voice plays on
    // Set by the help text the engine forces at the first tick, with the word after it at -1.
    uint8_t help_forced = 0;
    int32_t help_forced_word = 0;
    // Nonzero while the game shows something that keeps help texts away (the
    // help machine holds its stage, and a stopped voice line is not cut off).
    uint32_t help_blocked = 0;

    // Moby runtime bookkeeping.
    DamageTable damage_table;
    std::vector<MobyEvent> moby_events;
    std::vector<SoundRequest> sound_requests;
    EventLog event_log;
    VisitRecord visit_record;
    VisitRecord visit_record_saved;  // the visit list as the last restart point found it
    RestartRecord restart_record;
    std::set<std::pair<int32_t, int16_t>> destroyed_ids;  // (level, spawn id)
    std::map<int16_t, uint8_t> respawn_ids;
    std::set<int16_t> active_ids;
    std::map<int16_t, uint8_t> pending_respawn_ids;
    std::map<std::pair<int32_t, uint64_t>, int16_t> destroyed_by_level;
    std::vector<PathPoints> path_table;
    // The level's splines (the currents' courses): points with each one's
    // segment length in its fourth word once a current has prepared it.
    std::vector<std::vector<SplinePoint>> splines;
    std::vector<std::optional<formats::MobyFrame>> class_anim_slots;  // blend snapshots per slot
    MobyGroupTable groups;
    std::vector<CameraOverride> camera_overrides;
    DeferredBlock deferred = deferred_block_new();
    std::vector<uint64_t> flagged_mobys;
    uint8_t deferred_coin = 0;

    uint64_t nearest_pending = 0;
    uint64_t nearest_value = 0;
    uint64_t nearest_published = 0;
    uint64_t nearest_published_value = 0;
    Ps2Float nearest_published_distance{};
    uint64_t nearest_near_count = 0;
    Ps2Float nearest_distance{};
    uint8_t nearest_near = 0;

    std::vector<Quad> streak_quads;  // its length is the streak count
    Ps2Float streak_phase{};
    Ps2Float streak_max_phase{};
    std::array<Ps2Float, 3> streak_origin{};
    std::array<Ps2Float, 3> streak_direction{};
    uint32_t streak_colour = 0;

    uint64_t static_shown = 0;
    uint64_t static_frame = 0;
    std::vector<StaticQuad> static_quads;
    // Appended by class code (the trespasser lock), drawn by the HUD.
    std::vector<HudQuad> hud_quads;
    // The rest of what the game asks of the HUD (hud_asks.hpp).
    HudAsks hud_asks;
    // The aim lines of the thrown weapons, drawn by the engine side.
    LineEffects line_effects;
    // Set to 1 with the frame as its stamp while the trespasser lock is worked.
    StampedFlag lock_worked_flag;

    HeroPose hero_pose;
    FrontPoint front_point;
    std::vector<FrameRequest> frame_requests;
    std::vector<CameraRequest> camera_requests;  // from the follow camera, for the next moby run
    std::vector<MobyCommand> moby_commands;
    BlobShadows blob_shadows;
    LightSlots light_slots;
    HologramRecord hologram;
    std::array<BoltGlint, 16> bolt_glints{};
    TimedMode timed_mode;
    // Two 16-bit accumulators per key, the first and the second lane.
    std::map<int16_t, std::array<int16_t, 2>> shared_angles;
    ParticleTypeCounts particle_types;
    std::array<uint64_t, 3> spawn_counters{};
    uint64_t fx_moby_count = 0;
    std::map<uint16_t, std::array<Ps2Float, 4>> class_spheres;
    std::map<std::string, uint64_t> named_counters;
    // Race and item statistics, written by the engine's game commands.
    std::array<int32_t, 2> race_best{};
    // The level-16 host's: the best of the hero's tally it has kept, and the
    // value its two group arrangements set (76.0 or 100.0).
    int32_t host_best = 0;
    Ps2Float host_arrangement_value{};
    // The level's shared bolt: laid out and animated by every bolt of the
    // level, refreshed and drawn by their hooks; it keeps the last bolt.
    BoltRecord bolt_record{};
    std::array<int32_t, 2> race_record{};
    std::array<int32_t, 2> race_count{};
    uint32_t race_points = 0;
    std::array<ItemStat, 36> item_stats{};
    uint32_t stats_bit = 0;
    int32_t stats_clock = 0;
    SharedSpatialGrid spatial_grid = std::make_shared<SpatialGrid>();
    // The collision of the level's moby classes (installed at level start by
    // install_class_collisions, replaced, never edited) and the pose cache of
    // the moby collision queries.
    std::shared_ptr<const ClassCollisionMap> class_collisions = std::make_shared<const ClassCollisionMap>();
    std::shared_ptr<PoseCache> pose_cache = std::make_shared<PoseCache>();
    uint8_t manipulators_enabled = 0;  // the switch of the class joint manipulators
    std::shared_ptr<const std::map<uint16_t, DebrisRecord>> debris_table =
        std::make_shared<const std::map<uint16_t, DebrisRecord>>();
    CollisionOverride collision_world;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> class_joints;
    std::map<std::pair<int16_t, uint8_t>, GaitRecord> gait_table;
    std::map<uint16_t, std::vector<uint8_t>> class_map_c;
    std::shared_ptr<const SharedLevelRecord> shared_level_record = std::make_shared<const SharedLevelRecord>();
    std::optional<std::pair<uint64_t, HeroSnapshot>> hero_snapshot_cache;  // (frame stamp, snapshot)
    std::vector<ActorMark> actor_marks;
    std::array<uint8_t, 4> actor_head_flags{};
    std::map<uint32_t, uint32_t> console_globals;
    // Counts kept by counter id (level 14's downed ships at 0x15EE08); a
    // missing id counts 0.
    std::map<uint32_t, int32_t> kill_counters;
    // A second table of console words of the same form, kept apart from the
    // first (the control lift and the rorive talkers keep theirs here); read
    // it with ps2_global_read like the first.
    std::map<uint32_t, uint32_t> console_words_b;
    // Words that units keep at offsets of their own (a group's last queued
    // frame, say); the level's data sizes it, reads past its end find none.
    std::vector<uint8_t> marker_buffer;
    std::map<uint64_t, uint64_t> unit_flags;
    // A word the level-11 stomp plate clears when it starts; none of the
    // units reads it.
    uint32_t stomp_plate_word = 0;

    // Level-specific blocks.
    WaterState water_state;
    RideRecord ride;
    BeamRecords beam_records;
    FinaleEffects finale_effects;
    ArcRecords arc_records;
    LightningRecords lightning_records;
    std::array<SweepRecord, 2> sweep_records{};
    BeastFxBlock beast_effects;
    TurretInputs turret_inputs;
    // The trail-length switch (the engine copies it in before every tick).
    uint8_t trail_length_switch = 0;
    // The beams every energy barrier of the level steps and draws.
    BeamSet barrier_beams;
    // The racers' slow-down counter and the race options (a non-zero first
    // byte switches their slow-down off).
    int32_t slow_down_counter = 0;
    std::vector<uint8_t> race_options;
    SentryRecords sentry_records;
    LevelResources level_resources;
    TowerRecord tower_record;
    MissileViews missile_views;
    FlightState flight_state;
    MapState map_state = map_state_new();
    FireField fire_field;
    FireCellTable fire_cells;

    // Fields of single units and classes.
    std::optional<uint64_t> big_head_actor;
    // This frame's flashes (the level-18 flash mobys write them).
    std::vector<FlashSprite> flash_sprites;
    DroneSlots drone_slots;
    HeldEnemyState held_enemies;
    // Class id -> capture kind (0..13), built once by the engine from the
    // level's programs; empty, the built-in list applies.
    std::map<uint16_t, uint8_t> capture_kinds;
    std::vector<ShakeRequest> shake_requests;
    std::map<uint64_t, std::vector<uint8_t>> target_profiles;
    ChickenRing chicken_ring;
    std::vector<uint64_t> path_enemy_list;
    std::array<uint32_t, 3> biter_words{};
    RideWords ride_words;
    GroundProbe ground_probe;
    std::array<Ps2Float, 2> spin_angles{};  // the hologram terminals' two joint angles
    // Shared by every terminal of the level: the angle of their colour pulse.
    Ps2Float terminal_pulse{};
    // Shared by every bolt crank: the hero's speed toward the circle he walks
    // round a crank, and the turn direction (non-zero: clockwise).
    Ps2Float crank_radial_speed{};
    uint8_t crank_turn_direction = 0;
    MissionFlags mission_flags;
    // Set once a mission character has asked for the mission's intro.
    uint8_t mission_intro = 0;
    BoothWords booths;
    SellerWords sellers;
    PickupBlock pickup_block;
    std::array<uint64_t, 2> gunship_words{};
    ShipRecord ship;
    // What one life on the level begins with, the level's shared data bytes
    // and the per-moby values (moby row -> value).
    LifeState life;
    std::vector<uint8_t> shared_data;
    std::map<uint64_t, uint32_t> moby_values;
    LevelSeed level_seed;  // the rest of what level start seeds
    // The countdown texts of the frame (push_countdown_text), drawn by the HUD.
    std::vector<std::vector<uint8_t>> countdown_texts;
    std::array<uint32_t, 5> pause_words{};
    UnitMaps unit_maps;
    SmallUnitWords small_units;
    std::array<int32_t, 2> box_words{};
    AmmoCounter ammo_counter;

    // The fog exchange with the engine's fog state.
    FogNotice fog_notice;
    CutNotice cut_notice;
    FogEventList fog_events;
    PlacementNotice placement_notice;
    FogRequest fog_request;
    ReportedFog reported_fog;
    UnderwaterLook underwater_look;
    // The water move of the pump: set while the surface is being moved, and
    // the level (0..1) that rises and falls around the move.
    uint8_t water_move_flag = 0;
    Ps2Float water_move_level{};
    // The guided bomb's view, written by the bomb's class.
    ZadazeruViewState zadazeru_view;
    // The bomb's view block, its overlay block and the overlay's last 16
    // switches, oldest first.
    MissileViewBlock missile_view;
    ViewOverlayBlock view_overlay;
    std::deque<ViewEvent> view_events;
    // The combat ships' blocks, and the death the tick has still to carry
    // out (a reload pending, the death's id; -1 none).
    ControlledMoby controlled;
    SpecialView special_view;
    uint8_t death_reload = 0;
    int32_t pending_death = -1;
    // The gadgetbots' switch, counter and bubble mesh.
    BotRecords bots;
    // The line the talking units ask for and the dialogue player's answer.
    DialogueLines dialogue;
    // 1 while a ravazi train departs, runs or brakes; each train update
    // starts it at 0.
    uint32_t train_running = 0;
    // The seven glass panes of level 6 in pane order, handed over by the
    // engine at level start; none on other levels or when they did not
    // read. Level data, replaced whole, never edited.
    std::shared_ptr<const std::vector<OverlayMesh>> glass_meshes;
    // The three pool meshes of level 18 in table order, handed over by the
    // engine at level start; none on other levels or when they did not read.
    // Level data, replaced whole, never edited.
    std::shared_ptr<const std::vector<OverlayMesh>> pool_meshes;
    // The pools' water strips of levels 15 and 17, one group per wave-mesh
    // entry, handed over by the engine at level start; none on other levels
    // or when they did not read. Level data, replaced whole, never edited.
    std::shared_ptr<const WaterStrips> water_strips;
    // The towers of the level that are down (1 = destroyed), by the entry
    // each tower names; kept over a restart, so a tower stays destroyed.
    std::array<uint32_t, 16> destroyed_towers{};
    // While the reflect switch is set, a fixture bolt meeting the hero is
    // turned on the first set row of the reflect list.
    uint8_t reflect_switch = 0;
    std::array<std::optional<uint64_t>, 6> reflect_list{};
    // Set once the hero has boarded the arena's combat ship.
    uint8_t ship_boarding = 0;
    // The byte the arena director clears as it hands the hero his own ship
    // back after the boss (nothing reads it yet).
    uint8_t departure_byte = 0;
    // The two flag bytes kept beside the cached hero snapshot: the first set
    // by a help region's refresh, the second whether the hero was outside it.
    std::array<uint8_t, 2> hero_snapshot_flags{};
    // The level-17 ship's status, the fleet sky's values and the remote view.
    ShipStatus ship_status;
    SkyEffects sky_effects;
    RemoteView remote_view;
    // While set, the level-18 boss scales joint 0 of its second child by 2.5.
    uint8_t head_scale_flag = 0;
    // Set to 1.0 when the level-18 boss resumes its ride on the carrier.
    float carrier_scene = 0;
    // One (first, second) value pair per level camera slot, copied in by the
    // camera side each tick; a boss steers its slot's pair.
    std::vector<std::array<float, 2>> camera_pairs;
};

// The scalars, lists and maps of the record in field order, for the per-tick
// digests (the level-specific and single-unit blocks are left out until
// their units use them).
void digest_fields(Digest& d, const SpaceSceneWords& words);
void digest_fields(Digest& d, const GameState& state);

// A fresh record with every initial value; level start fills the rest.
GameState game_state_new();

// ---- Progress setters stated with the record ----------------------------------

// `level_bytes[slot]` := value and a kind-1 change record; a slot past the
// list writes nothing but still logs.
void set_level_byte(GameState& state, uint64_t slot, uint8_t value);

}  // namespace qz::game
