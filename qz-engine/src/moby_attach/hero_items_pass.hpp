// One placement pass of the hero's items after a game tick: which items are
// shown, what they play, what colour they carry and where they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-formats/src/moby/anim/anim_layers.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::engine {

// A pose and place the game keeps for an item (the hand model, the hook,
// Zinko, the head item).
struct ItemBlock {
    const formats::MobyFrame* snapshot = nullptr;
    formats::MobyAnimState state;
    formats::Ps2Mat34 world{};
    formats::Ps2Vec position{};
    int16_t class_id = 0;
    uint8_t flag = 0;
};

// The worn back item.
struct BackBlock {
    uint32_t on = 0;
    uint32_t colour = 0;
    int16_t class_id = 0;
    ItemBlock block;
};

struct SquashState {
    uint32_t on = 0;
    float factor = 1.0f;
    float pivot_x = 0, pivot_y = 0;
};

// The cut-scene actor the items follow in scene states 2 and 6: his class
// data (may be none: nothing is placed), his row's animation state and
// manipulators, axes, position and scale.
struct SceneActorBody {
    std::shared_ptr<const MobyClassAnim> cls;
    formats::MobyAnimState state;
    std::vector<formats::JointManipulator> manipulators;
    formats::Ps2Mat34 world{};
    formats::Ps2Vec position{};
    formats::Ps2Float scale{};
};

// What the pass reads of the game after its tick.
struct HeroItemInputs {
    uint32_t light_word = 0;
    std::array<uint8_t, 3> colour{};
    std::optional<ItemBlock> hand, hook, zinko, head;
    std::optional<BackBlock> back;
    uint32_t boots_item = 0, head_item = 0, head_mode = 0;
    // The item-class list of the game: the class of each item id (none: no list).
    std::optional<std::vector<int32_t>> item_classes;
    std::array<uint8_t, 37> owned{}, variants{};
    uint8_t hide_held = 0, active_body = 0, hidden = 0;
    uint32_t scene_state = 0;  // the scene role of the frame (0 outside cut-scenes)
    // In scene states 2 and 6: how many alive mobys of the hero's class the
    // scene lists for the state, and the last of them.
    uint32_t actor_count = 0;
    std::optional<SceneActorBody> actor;
    int16_t back_lock = 0;
    uint32_t hand_state = 0, state27_colour = 0, hand_colour_state = 0, hand_colour_on = 0, hand_colour = 0;
    uint32_t frame_counter = 0;
    SquashState squash;
    std::vector<formats::AnimLayer> layers;  // laid over the hero's pose
    std::vector<formats::JointManipulator> manipulators;  // of the hero's row, on his joints
    std::vector<JointManipulatorRecord> manipulator_records;  // of his record, copied to hand items
    uint64_t tick = 0;  // the game's tick counter: the gadget glows step once per new value
    // Zinko's look (a spring and the console joint of Zinko it turns, while
    // the flag is set) and the wiggle timer of his ride.
    game::JointSpring look{};
    int16_t look_joint = 0;
    uint8_t look_flag = 0;
    int16_t wiggle_timer = 0;
};

// Zinko's manipulators for one pass: his look on the mapped look joint, then
// while the wiggle timer runs the four wiggle rows (last first) weighted by
// the ramp at the timer, their offsets times his scale; both need the back
// block. `remap` takes Zinko's console joints to his class's (255: none).
std::vector<JointManipulatorRecord> zinko_manipulators(const HeroItemInputs& game, std::span<const uint8_t> remap,
                                                       formats::Ps2Float scale);

// The gadget glow colour factor of a phase: 0.5 plus half its console sine.
formats::Ps2Float gadget_glow_factor(formats::Ps2Float phase);

// One glow step of the owned gadgets that glow (the first Riv-o-Verer, Roda
// Dadorod and Zuvudevir): their phases step on, their colours follow, and the
// Zuvudevir's rotor turns on its pivot joint.
void gadget_glow_step(std::span<AttachedItem> items, const HeroItemInputs& game);

// The class worn for an item id: the game's list when it has a class of 1
// or more there, else the fixed table (an id past the list takes the table
// too); none for any other id.
std::optional<uint32_t> worn_item_class(uint32_t item_id, const std::optional<std::vector<int32_t>>& item_classes);

// The antenna's pulse colour for a frame counter (read as signed: -1 is 119).
uint32_t antenna_pulse_colour(int32_t frame_counter);

// Squashes the items (all but hand items, the hook and the antenna) toward
// the pivot: x and y of their axes and of their distance from the pivot
// times the factor, once for Zinko, the right boot and the Roda Dadorod,
// twice for every other item.
void squash_items(std::span<AttachedItem> items, const SquashState& squash);

// Builds the snapshot of a few hero joints that a boot or a head item shows,
// renumbered for the item's own skeleton (`item`, none when its class has no
// animation data) with `mode` unturned joints after them; none: the item
// keeps its state.
class ItemPoseBuilder {
public:
    virtual ~ItemPoseBuilder() = default;
    virtual std::optional<formats::MobyFrame> build(const MobyClassAnim& hero, const formats::MobyAnimState& state,
                                                    const formats::MobyFrame* snapshot,
                                                    std::span<const formats::JointManipulator> manipulators,
                                                    std::span<const uint8_t> joints, uint8_t mode,
                                                    const MobyClassAnim* item) = 0;
};
// The game's pose-frame builder (build_moby_pose).
class ItemPoseFrameBuilder final : public ItemPoseBuilder {
public:
    std::optional<formats::MobyFrame> build(const MobyClassAnim& hero, const formats::MobyAnimState& state,
                                            const formats::MobyFrame* snapshot,
                                            std::span<const formats::JointManipulator> manipulators,
                                            std::span<const uint8_t> joints, uint8_t mode,
                                            const MobyClassAnim* item) override;
};

// One pass; `game` is none outside play (title world, menus).
void hero_items_pass(MobyAttach& attach, const MobyClassAnim& hero, const formats::MobyAnimState& hero_state,
                     const formats::MobyFrame* hero_snapshot, const HeroItemInputs* game, ItemPoseBuilder& poses);

}  // namespace qz::engine
