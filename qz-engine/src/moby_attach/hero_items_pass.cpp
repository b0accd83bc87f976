/*
 * Updates the pose, matrix, visibility and colour of the hero's items for one pass, from his
 * animation and HeroItemInputs. Later steps of hero_items_pass overwrite earlier ones, so their
 * order matters: items first get their slot joint's matrix, then the squash, then the joint of a
 * cut-scene actor, and shown hand items and the hook end on the matrices of their own blocks.
 * Zinko's records and matrix have to be ready before the antenna is hung on him. Glow phases and
 * colours live in the items and move on only when the tick in the inputs changes.
 */
#include "qz-engine/src/moby_attach/hero_items_pass.hpp"

#include <cmath>
#include <limits>

#include "core/src/checked.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/src/travel/pose_frames.hpp"

namespace qz::engine {

using formats::Ps2Float;
using formats::Ps2Mat4;
using formats::Ps2Vec;

namespace {

constexpr float kPassPi = 3.1415927f;

// Replaces NaN and the infinities by the largest finite float of the same sign, so that later
// arithmetic and integer conversions start from a finite number.
float pass_finite(float v) {
    if (std::isnan(v) || std::isinf(v))
        return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return v;
}

// Copies the animation state and the snapshot together. A block without a snapshot clears the
// item's old one, which would otherwise outlive the state it belonged to.
void pass_take_block(AttachedItem& item, const ItemBlock& b) {
    item.state = b.state;
    item.snapshot = b.snapshot ? std::optional<formats::MobyFrame>(*b.snapshot) : std::nullopt;
}

// The weight of the wiggle over its 22-tick cycle.
constexpr std::array<float, 22> kWiggleRamp = {0.0f, 0.2f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f,
                                               1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
// One wiggle record in Zinko's own units: the offset is still to be multiplied by the item's
// scale, and the joint still has to go through the remap.
struct WiggleRow {
    uint8_t joint;  // Zinko's console joint
    std::array<float, 4> rotation;
    std::array<float, 3> offset;
};
// Joints 2 and 4, and likewise 3 and 5, have the same x and z offsets and opposite y offsets.
// zinko_manipulators walks the rows from last to first.
constexpr std::array<WiggleRow, 4> kWiggleRows = {{
    {2, {0.14938f, -0.04963f, 0.31572f, 0.93568f}, {1808.79f, 426.97f, 1522.16f}},
    {3, {0.16208f, -0.05551f, 0.31456f, 0.93361f}, {1821.16f, 410.78f, 2293.52f}},
    {4, {0.00056f, 0.00288f, 0.43953f, 0.89819f}, {1808.79f, -426.97f, 1522.16f}},
    {5, {-0.0009f, -0.00443f, 0.43679f, 0.89951f}, {1821.16f, -410.78f, 2293.52f}},
}};

constexpr int16_t kRivOVererClass = 614;
constexpr int16_t kRodaDadorodClass = 618;
constexpr int16_t kZuvudevirClass = 407;

// Zinko's class joint for one of his console joints (none: past the map, or 255).
std::optional<uint8_t> zinko_joint(std::span<const uint8_t> remap, int64_t console_joint) {
    if (console_joint < 0 || static_cast<uint64_t>(console_joint) >= remap.size()) return std::nullopt;
    const uint8_t j = remap[static_cast<size_t>(console_joint)];
    if (j == 255) return std::nullopt;
    return j;
}

// Saturates instead of wrapping, so a mix that leaves 0 to 255 ends at the nearer limit and cannot
// spill into the neighbouring channel.
uint8_t gadget_glow_byte(float v) { return game::saturating_cast<uint8_t>(v); }

// Packs red into the lowest byte and alpha into the highest: (210, 30, 30, 0) gives 0x001e1ed2.
uint32_t gadget_glow_rgba(float r, float g, float b, float a) {
    return uint32_t{gadget_glow_byte(r)} | uint32_t{gadget_glow_byte(g)} << 8 | uint32_t{gadget_glow_byte(b)} << 16 |
           uint32_t{gadget_glow_byte(a)} << 24;
}

// The sum is made in console float arithmetic and wrapped at pi, so a phase that is stored and
// stepped again stays within one turn.
Ps2Float glow_phase_step(float phase, float step) {
    return game::wrap_angle_pi(formats::ps2_add(Ps2Float::from_host(phase), Ps2Float::from_host(step)));
}

void gadget_glow_set(AttachedItem& item, uint32_t rgba) {
    item.colour_on = 1;
    item.colour = rgba;
}

// The gadget number owned in the game's table.
bool gadget_owned(const AttachedItem& item, const HeroItemInputs& game) {
    // Gadget numbers run from 1 to 36 and index the table directly. The range test comes first, so
    // an item with gadget 0 counts as not owned and the table is not read for it.
    return item.gadget >= 1 && item.gadget <= 36 && qz::at(game.owned, item.gadget) != 0;
}

// Returns a pointer into the caller's items, or null when the level has none of that class. With
// several of one class only the first is found.
AttachedItem* first_item_of_class(std::span<AttachedItem> items, int16_t class_id) {
    for (AttachedItem& item : items)
        if (item.class_id == class_id) return &item;
    return nullptr;
}

// The rotor of the Zuvudevir: its first record turned about x by the phase.
void zuvudevir_rotor(AttachedItem& item, Ps2Float p) {
    // The first call only adds a neutral record for the pivot joint, if the item has one, and
    // returns. Turning starts with the next glow step, and an item without records is left alone.
    if (item.first_time == 0) {
        if (item.pivot != 0) {
            formats::JointManipulator neutral;
            neutral.joint = item.pivot_joint;
            item.manipulators.push_back(encode_joint_manipulator(neutral));
        }
        item.first_time = 1;
        return;
    }
    if (item.manipulators.empty()) return;
    // Half-angle quaternion for a turn of -p about x, found without halving the angle. The branch
    // on the sign of the cosine keeps root at sqrt(2) or more, so the division cannot blow up near
    // a half turn. With p = 0, c is 2 and root is 2, giving x = 0 and w = 1; with p = pi, c is -2
    // and x becomes 1 with w near 0.
    const float c = 2.0f * game::host::cos_f32(p.to_host());
    const float sn = game::host::sin_f32(p.to_host());
    const float root = game::host::sqrt_f32(std::fabs(c) + 2.0f);
    float x = 0, w = 0;
    if (c >= 0) {
        x = -sn / root;
        w = root / 2.0f;
    } else {
        x = root / 2.0f;
        w = -sn / root;
    }
    formats::JointManipulator m = decode_joint_manipulator(item.manipulators.front());
    m.quaternion = {x, 0.0f, 0.0f, w};
    const JointManipulatorRecord turned = encode_joint_manipulator(m);
    // Only the first 16 elements of the new record are written back. The rest of the stored record
    // stays exactly as it was instead of passing through a decode and an encode.
    std::copy(turned.begin(), turned.begin() + 16, item.manipulators.front().begin());
}

}  // namespace

// Puts the look record, if any, ahead of the wiggle records. Both need the back inputs, and a
// joint that the remap does not know is skipped, so the result can hold from zero to five records.
std::vector<JointManipulatorRecord> zinko_manipulators(const HeroItemInputs& game, std::span<const uint8_t> remap,
                                                       Ps2Float scale) {
    std::vector<JointManipulatorRecord> out;
    const bool back = game.back.has_value();
    if (game.look_flag != 0 && back)
        if (const std::optional<uint8_t> j = zinko_joint(remap, game.look_joint))
            out.push_back(gameplay::pose_manipulator_record(game::hero_attachment_pose(game.look, *j)));
    if (game.wiggle_timer != 0 && back) {
        // The timer counts as unsigned 64-bit after sign extension.
        const uint64_t t = static_cast<uint64_t>(int64_t{game.wiggle_timer});
        // A timer of 25 gives index 3 and weight 0.6. A timer of -1 becomes 2^64 - 1, which leaves
        // 15 and also gives 0.6; a signed remainder would be -1 and fall outside the table.
        const float w = qz::at(kWiggleRamp, t % kWiggleRamp.size());
        const float s = scale.to_host();
        // Counts down, so the records come out for console joints 5, 4, 3, 2. The decrement sits
        // in the test because k is unsigned.
        for (size_t k = kWiggleRows.size(); k-- > 0;) {
            const WiggleRow& row = kWiggleRows[k];
            const std::optional<uint8_t> j = zinko_joint(remap, row.joint);
            if (!j) continue;
            formats::JointManipulator m;
            m.quaternion = row.rotation;
            m.h = w;
            m.translation = {row.offset[0] * s, row.offset[1] * s, row.offset[2] * s};
            m.joint = *j;
            m.mode = 1;
            out.push_back(encode_joint_manipulator(m));
        }
    }
    return out;
}

// Maps the sine to the range 0 to 1 as sin / 2 + 0.5: phase 0 gives 0.5 and a quarter turn gives
// about 1.
Ps2Float gadget_glow_factor(Ps2Float phase) {
    Ps2Float h = formats::ps2_sincos(phase).sin;
    // Halves the sine by taking one from its exponent field. With an exponent below 2 that would
    // leave the normal range or borrow into the sign bit, so such values become a zero of the same
    // sign.
    h = h.exponent() < 2 ? Ps2Float{h.bits & 0x80000000u} : Ps2Float{h.bits - (1u << 23)};
    return formats::ps2_add(h, Ps2Float::from_host(0.5f));
}

// Advances the three glowing gadgets by one step, each only while owned. The second must be
// handled before the third, whose phase is derived from it. A phase moves on even when glow_word
// is 0; only the colour is then left alone.
void gadget_glow_step(std::span<AttachedItem> items, const HeroItemInputs& game) {
    const bool scene = game.scene_state == 2;
    AttachedItem* riv = first_item_of_class(items, kRivOVererClass);
    if (riv && gadget_owned(*riv, game)) {
        // 0.0349066 is two degrees, so outside the scene state a full cycle takes 180 steps; in
        // the scene state it runs slower.
        const Ps2Float phase = glow_phase_step(riv->glow_phase, scene ? 0.0203622f : 0.0349066f);
        riv->glow_phase = phase.to_host();
        if (riv->glow_word != 0) {
            const float f = gadget_glow_factor(phase).to_host();
            // Blends between two colours: a factor of 1 gives (80, 80, 40) and 0 gives the grey
            // (210, 210, 210).
            const float rg = 80.0f * f + 210.0f * (1.0f - f);
            gadget_glow_set(*riv, gadget_glow_rgba(rg, rg, 40.0f * f + 210.0f * (1.0f - f), 0.0f));
        }
    }
    AttachedItem* roda = first_item_of_class(items, kRodaDadorodClass);
    std::optional<float> roda_phase;
    if (roda && gadget_owned(*roda, game)) {
        const Ps2Float phase = glow_phase_step(roda->glow_phase, scene ? 0.0261799f : 0.0494510f);
        roda->glow_phase = phase.to_host();
        roda_phase = roda->glow_phase;
        if (roda->glow_word != 0) {
            if (scene) {
                const float f = gadget_glow_factor(phase).to_host();
                gadget_glow_set(*roda, gadget_glow_rgba(80.0f * f + 210.0f * (1.0f - f), 30.0f, 30.0f, 0.0f));
            } else {
                const float ph = phase.to_host();
                // The base is (210, 30, 30) while the phase lies between 0 and 110 degrees, about
                // 39 of the 127 steps of a cycle, and (40, 230, 30) for the rest.
                const uint32_t base = ph > 0.0f && ph < 1.9198622f ? 0x1e1ed2u : 0x1ee628u;
                // The mix feeds on its own last result, with glow_word as the start value while no
                // override is set. Each step takes 7 percent of the base and 93 percent of the
                // current colour: red 100 against a base of 210 gives 14.7 + 93 = 107.7. Blue is
                // 30 in both bases, hence the constant 2.1, and alpha only decays.
                const uint32_t g = roda->colour_on != 0 ? roda->colour : roda->glow_word;
                auto part = [](uint32_t v) { return static_cast<float>(v); };
                gadget_glow_set(*roda, gadget_glow_rgba(0.07f * part(base & 0xfa) + 0.93f * part(g & 0xff),
                                             0.07f * part((base >> 8) & 0xfe) + 0.93f * part((g >> 8) & 0xff),
                                             0.93f * part((g >> 16) & 0xff) + 2.1f, 0.93f * part(g >> 24)));
            }
        }
    }
    AttachedItem* zuv = first_item_of_class(items, kZuvudevirClass);
    if (zuv && gadget_owned(*zuv, game)) {
        // This phase is not stored in the item: it is the second gadget's new phase plus a fixed
        // lead, or the lead alone when that gadget is absent or not owned. The rotor turns by the
        // same phase.
        const Ps2Float p = glow_phase_step(roda_phase.value_or(0.0f), scene ? 0.0232711f : 0.0319977f);
        if (zuv->glow_word != 0) {
            const float f = gadget_glow_factor(p).to_host();
            gadget_glow_set(*zuv, gadget_glow_rgba(80.0f * f + 170.0f * (1.0f - f), 80.0f * f + 200.0f * (1.0f - f),
                                        150.0f * f + 170.0f * (1.0f - f), 0.0f));
        }
        zuvudevir_rotor(*zuv, p);
    }
}

// Leaves the work to build_moby_pose, which takes the item's class before the joints and the mode.
// When no frame comes back, hero_items_pass keeps the item's earlier pose.
std::optional<formats::MobyFrame> ItemPoseFrameBuilder::build(const MobyClassAnim& hero,
                                                              const formats::MobyAnimState& state,
                                                              const formats::MobyFrame* snapshot,
                                                              std::span<const formats::JointManipulator> manipulators,
                                                              std::span<const uint8_t> joints, uint8_t mode,
                                                              const MobyClassAnim* item) {
    return game::build_moby_pose(hero, state, snapshot, {}, manipulators, item, joints, mode);
}

// An entry of 1 or more in the game's table wins. A missing table, an id past its end or an entry
// below 1 falls back to the fixed list: item 28 then gives class 173, and an id in neither gives
// none.
std::optional<uint32_t> worn_item_class(uint32_t item_id, const std::optional<std::vector<int32_t>>& item_classes) {
    if (item_classes && item_id < item_classes->size() && (*item_classes)[item_id] >= 1)
        return static_cast<uint32_t>((*item_classes)[item_id]);
    for (const WornItemClass& w : kWornItemClasses)
        if (w.item_id == item_id) return w.class_id;
    return std::nullopt;
}

// Colour of a pulse that repeats after 120 frames. Frame 60 has sine 0 and gives (215, 50, 20);
// frame 90 has sine 1 and gives (255, 100, 30), with red capped from 305; frame 30 has sine -1 and
// gives (125, 0, 10). Alpha stays 128.
uint32_t antenna_pulse_colour(int32_t frame_counter) {
    int32_t m = frame_counter % 120;
    // The remainder of a negative counter is negative in C++; adding 120 brings it back to 0 to
    // 119.
    if (m < 0) m += 120;
    const float t = static_cast<float>(m) / 120.0f;
    const float a = 2.0f * kPassPi * t - kPassPi;
    Ps2Float arg = Ps2Float::from_host(a);
    // Flushes a denormal angle to a zero of the same sign before it goes to the console sine.
    if ((arg.bits & 0x7f800000u) == 0) arg = Ps2Float{arg.bits & 0x80000000u};
    const float s = pass_finite(formats::ps2_sincos(arg).sin.to_host());
    const int32_t r = std::min(game::saturating_cast<int32_t>(90.0f * s) + 215, 255);
    const int32_t g = game::saturating_cast<int32_t>(50.0f * s) + 50;
    const int32_t b = game::saturating_cast<int32_t>(10.0f * s) + 20;
    return uint32_t{game::wrapping_cast<uint8_t>(r)} | uint32_t{game::wrapping_cast<uint8_t>(g)} << 8 |
           uint32_t{game::wrapping_cast<uint8_t>(b)} << 16 | uint32_t{128} << 24;
}

// Scales x and y of the axes and of the position's distance from the pivot, leaving z alone. Hand
// items, the hook and the antenna are passed over.
void squash_items(std::span<AttachedItem> items, const SquashState& squash) {
    if (squash.on == 0) return;
    const float k = squash.factor;
    const float px = pass_finite(squash.pivot_x), py = pass_finite(squash.pivot_y);
    for (AttachedItem& item : items) {
        if (item.kind == ItemKind::Hand || item.kind == ItemKind::Hook || item.kind == ItemKind::Antenna) continue;
        // Items outside this group take the factor twice. With factor 0.5, pivot 10 and x = 14,
        // one round gives 12 and two give 11.
        const bool once = item.class_id == kZinkoClass || (item.kind == ItemKind::Boot && item.slot == 3) ||
                          item.class_id == 618;
        for (int round = 0; round < (once ? 1 : 2); ++round) {
            for (Ps2Vec& axis : item.world) {
                axis.x = Ps2Float::from_host(axis.x.to_host() * k);
                axis.y = Ps2Float::from_host(axis.y.to_host() * k);
            }
            item.position.x = Ps2Float::from_host(px + (item.position.x.to_host() - px) * k);
            item.position.y = Ps2Float::from_host(py + (item.position.y.to_host() - py) * k);
        }
    }
}

// `game` may be null: the light and colour then keep their last values, the back items, antenna,
// gadgets, hand items and hook are hidden, and boots and head items keep the flag they had. The
// pass counter still goes up.
void hero_items_pass(MobyAttach& attach, const MobyClassAnim& hero, const formats::MobyAnimState& hero_state,
                     const formats::MobyFrame* hero_snapshot, const HeroItemInputs* game, ItemPoseBuilder& poses) {
    const bool hero_hidden = game && (game->hidden != 0 || game->active_body != 0);
    // 1: the light.
    if (game) {
        attach.hero_light = game->light_word;
        attach.hero_colour = game->colour;
    }
    const std::optional<ItemBlock> hand = game ? game->hand : std::nullopt;
    const std::optional<ItemBlock> hook = game ? game->hook : std::nullopt;
    const bool back_present = game && game->back;

    // 3: the back items.
    for (AttachedItem& item : attach.items) {
        if (item.kind != ItemKind::Back) continue;
        const ItemBlock* follows = nullptr;
        if (back_present) {
            if (item.class_id == kZinkoClass) {
                if (game->zinko) follows = &*game->zinko;
            } else if (item.class_id == game->back->class_id && game->back->on != 0) {
                follows = &game->back->block;
            }
        }
        // A back item with nothing to follow is only hidden; its last state and snapshot stay in
        // place.
        if (!follows) {
            item.shown = 0;
            continue;
        }
        item.shown = (!hero_hidden && game->back_lock == 0) ? 1 : 0;
        // Taken even when the lock or a hidden hero keeps the item out of sight, so it has the
        // current pose as soon as it shows again.
        pass_take_block(item, *follows);
    }
    // 4: Zinko's look and wiggle; he wears the back colour while the back is
    // worn, followed or not.
    for (AttachedItem& item : attach.items) {
        if (item.class_id != kZinkoClass) continue;
        if (game)
            item.manipulators = zinko_manipulators(*game, attach.zinko_remap, item.scale);
        else
            item.manipulators.clear();
        item.colour_on = back_present ? 1 : 0;
        if (back_present) item.colour = game->back->colour;
    }

    // 5: the hero's pose.
    ItemSquash squash;
    if (game && game->squash.on != 0) squash = {true, game->squash.factor};
    // With the back inputs present, back items are not advanced here, since step 3 has just copied
    // the state of those that follow a block and a further step would run ahead of it. The wrench
    // plays by itself only without game inputs.
    place_hero_items(attach, hero, hero_state, hero_snapshot, !game || !back_present, !game,
                     game ? std::span<const formats::AnimLayer>(game->layers) : std::span<const formats::AnimLayer>{},
                     game ? std::span<const formats::JointManipulator>(game->manipulators)
                          : std::span<const formats::JointManipulator>{},
                     squash);

    // 6: the antenna on Zinko.
    const AttachedItem* zinko = nullptr;
    for (const AttachedItem& item : attach.items)
        if (item.class_id == kZinkoClass) {
            zinko = &item;
            break;
        }
    for (AttachedItem& item : attach.items) {
        if (item.kind != ItemKind::Antenna) continue;
        // Zinko's flag was settled in step 3, so the antenna disappears in the same pass as he
        // does.
        if (attach.zinko_joints.empty() || !zinko || zinko->shown != 1 || !game) {
            item.shown = 0;
            continue;
        }
        std::vector<formats::JointManipulator> manips;
        // Uses the records made in step 4, so the antenna follows his look and wiggle.
        for (const JointManipulatorRecord& r : zinko->manipulators) manips.push_back(decode_joint_manipulator(r));
        const formats::PoseJointList list = attach.zinko_joints;
        const std::vector<Ps2Mat4> m = formats::pose_joint_matrices(
            *zinko->anim, zinko->state, zinko->snapshot ? &*zinko->snapshot : nullptr, std::span(&list, 1), {}, manips);
        if (m.empty()) {
            item.shown = 0;
            continue;
        }
        // Needs Zinko's matrix from place_hero_items and reads it before squash_items changes it.
        // The first three rows of the result are the axes and the fourth is the position.
        const Ps2Mat4 placed = formats::ps2_matrix_compose_offset(m.front(), zinko->world, zinko->position, zinko->scale);
        item.shown = 1;
        item.position = placed[3];
        item.world = {placed[0], placed[1], placed[2]};
        item.colour_on = 1;
        item.colour = antenna_pulse_colour(static_cast<int32_t>(game->frame_counter));
    }

    // 8: the squash.
    if (game) squash_items(attach.items, game->squash);

    // 9: in the scene states the items follow the cut-scene actor: every
    // slot's item is put on his joint of that slot, its axes normalised.
    const bool actor_scene = game && (game->scene_state == 2 || game->scene_state == 6);
    const uint32_t actors = actor_scene ? game->actor_count : 0;
    if (actor_scene && game->actor && game->actor->cls) {
        const SceneActorBody& actor = *game->actor;
        std::vector<formats::PoseJointList> lists;
        lists.reserve(attach.slot_joints.size());
        for (const SlotJoints& s : attach.slot_joints) lists.push_back(s.joints);
        const std::vector<Ps2Mat4> joints =
            formats::pose_joint_matrices(*actor.cls, actor.state, nullptr, lists, {}, actor.manipulators);
        // Matrix k belongs to entry k of slot_joints. The smaller count guards against fewer
        // matrices than lists coming back.
        const size_t pairs = std::min(lists.size(), joints.size());
        for (size_t k = 0; k < pairs; ++k) {
            const Ps2Mat4 m = formats::ps2_matrix_compose_offset(joints[k], actor.world, actor.position, actor.scale);
            for (AttachedItem& item : attach.items) {
                if (item.slot != attach.slot_joints[k].slot) continue;
                if (item.kind == ItemKind::Hook || item.kind == ItemKind::Antenna) continue;
                item.position = m[3];
                item.world = {m[0], m[1], m[2]};
                // Normalising takes the actor's scale out of the axes again. As they were just
                // replaced, nothing of the hero's own squash is left in them either.
                formats::ps2_normalize_axes(item.world);
            }
        }
    }

    // 10: the gadget glows, once per new game tick for each actor and for
    // the hero himself.
    uint32_t glow_steps = 0;
    // Several passes within one tick step the glow only in the first, so its speed does not depend
    // on the pass rate. last_tick starts empty, so the first pass with game inputs counts as a new
    // tick.
    if (game && attach.last_tick != game->tick) {
        attach.last_tick = game->tick;
        // Two actors and a hero with active_body 0 give three steps in one tick; no actors and
        // another active body give none.
        glow_steps = actors + (game->active_body == 0 ? 1 : 0);
    }
    for (uint32_t k = 0; k < glow_steps; ++k) gadget_glow_step(attach.items, *game);

    // 11: the gadgets, shown while owned and followed; shown ones play on
    // when the glow stepped.
    for (AttachedItem& item : attach.items) {
        if (item.kind != ItemKind::Gadget) continue;
        const bool owned = game && gadget_owned(item, *game);
        // In the scene states the actors decide, so gadgets can show while the hero himself is
        // hidden.
        const bool followed = actor_scene ? actors > 0 : !hero_hidden;
        item.shown = owned && followed ? 1 : 0;
        // Advances once however many glow steps were made.
        if (item.shown == 1 && glow_steps > 0) formats::anim_advance(item.state, *item.anim);
    }

    // 12: boots and the head item.
    if (game) {
        const std::optional<uint32_t> boots = worn_item_class(game->boots_item, game->item_classes);
        const std::optional<uint32_t> head = worn_item_class(game->head_item, game->item_classes);
        for (AttachedItem& item : attach.items) {
            if (item.kind != ItemKind::Boot && item.kind != ItemKind::Head) continue;
            const std::optional<uint32_t>& worn = item.kind == ItemKind::Boot ? boots : head;
            // The sign test comes before the cast, since a negative class id would turn into a
            // large unsigned number.
            const bool shown = worn && item.class_id >= 0 && static_cast<uint32_t>(item.class_id) == *worn && !hero_hidden;
            item.shown = shown ? 1 : 0;
            if (!shown) continue;
            if (item.kind == ItemKind::Head && game->head_mode != 2) {
                // A block of another class is ignored; the item still shows, in the pose it had.
                if (game->head && game->head->class_id == item.class_id) pass_take_block(item, *game->head);
                continue;
            }
            static constexpr uint8_t kLeftBoot[] = {100, 101, 102, 103};
            static constexpr uint8_t kRightBoot[] = {94, 95, 96, 97};
            static constexpr uint8_t kHelmet[] = {8, 9, 10, 16, 17, 25, 26, 29, 30, 33, 34, 35, 36, 41, 44};
            static constexpr uint8_t kHeadItem[] = {8, 10};
            // Boots choose their joints by slot, 2 for the left and any other for the right; head
            // items choose by class, with 433 having a longer list and its own mode.
            std::span<const uint8_t> joints = item.kind == ItemKind::Boot ? (item.slot == 2 ? std::span<const uint8_t>(kLeftBoot)
                                                                                               : std::span<const uint8_t>(kRightBoot))
                                              : item.class_id == 433 ? std::span<const uint8_t>(kHelmet)
                                                                     : std::span<const uint8_t>(kHeadItem);
            const uint8_t mode = item.class_id == 433 ? 6 : 0;
            std::optional<formats::MobyFrame> pose =
                poses.build(hero, hero_state, hero_snapshot, game->manipulators, joints, mode, item.anim.get());
            if (!pose) continue;
            item.snapshot = std::move(pose);
            // Starts from a fresh state and points both sequences at the snapshot, held, so the
            // item shows the frame just built and not a sequence it was playing earlier.
            item.state = formats::MobyAnimState{};
            item.state.current_sequence = formats::kSnapshotSequence;
            item.state.target_sequence = formats::kSnapshotSequence;
            item.state.hold = 1;
        }
    }

    // 13 and 14: hand items and the hook.
    const bool base = game && game->hide_held == 0;
    for (AttachedItem& item : attach.items) {
        if (item.kind == ItemKind::Hand) {
            if (game) {
                uint8_t variant = 0;
                if (game->item_classes)
                    for (size_t k = 0; k < std::min<size_t>(game->item_classes->size(), 37); ++k)
                        if ((*game->item_classes)[k] == item.class_id) {
                            variant = qz::at(game->variants, k) != 0 ? 1 : 0;
                            break;
                        }
                item.variant = variant;
            }
            // hide_held must be 0 in either case. A hidden hero still shows the item when its
            // block carries the flag, the hand state is 8 and no scene state is set.
            const bool shown = hand && item.class_id == hand->class_id && base &&
                               (!hero_hidden || (hand->flag != 0 && game->hand_state == 8 && game->scene_state == 0));
            item.shown = shown ? 1 : 0;
            if (!shown) continue;
            pass_take_block(item, *hand);
            // Replaces the matrix from the earlier steps, the cut-scene actor's included.
            item.world = hand->world;
            item.position = hand->position;
            item.manipulators = game->manipulator_records;
            if (game->hand_state == 27) item.colour_on = 1, item.colour = game->state27_colour;
            // Comes second on purpose of order: when both colours apply, this one replaces the
            // colour of state 27.
            if (game->hand_colour_state == game->hand_state && game->hand_colour_on != 0)
                item.colour_on = 1, item.colour = game->hand_colour;
        } else if (item.kind == ItemKind::Hook) {
            const bool shown = base && !hero_hidden && hook;
            item.shown = shown ? 1 : 0;
            if (!shown) continue;
            pass_take_block(item, *hook);
            item.world = hook->world;
            item.position = hook->position;
        }
    }

    // 15.
    attach.pass = attach.pass + 1;
}

}  // namespace qz::engine
