#include "qz-engine/src/moby_attach/hero_items_pass.hpp"

#include <cmath>
#include <limits>

#include "core/src/checked.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/travel/pose_frames.hpp"

namespace qz::engine {

using formats::Ps2Float;
using formats::Ps2Mat4;
using formats::Ps2Vec;

namespace {

constexpr float kPassPi = 3.1415927f;

float pass_finite(float v) {
    if (std::isnan(v) || std::isinf(v))
        return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return v;
}

void pass_take_block(AttachedItem& item, const ItemBlock& b) {
    item.state = b.state;
    item.snapshot = b.snapshot ? std::optional<formats::MobyFrame>(*b.snapshot) : std::nullopt;
}

}  // namespace

std::optional<formats::MobyFrame> ItemPoseFrameBuilder::build(const MobyClassAnim& hero,
                                                              const formats::MobyAnimState& state,
                                                              const formats::MobyFrame* snapshot,
                                                              std::span<const formats::JointManipulator> manipulators,
                                                              std::span<const uint8_t> joints, uint8_t mode,
                                                              const MobyClassAnim* item) {
    return game::build_moby_pose(hero, state, snapshot, {}, manipulators, item, joints, mode);
}

std::optional<uint32_t> worn_item_class(uint32_t item_id, const std::optional<std::vector<int32_t>>& item_classes) {
    if (item_classes && item_id < item_classes->size() && (*item_classes)[item_id] >= 1)
        return static_cast<uint32_t>((*item_classes)[item_id]);
    for (const WornItemClass& w : kWornItemClasses)
        if (w.item_id == item_id) return w.class_id;
    return std::nullopt;
}

uint32_t antenna_pulse_colour(int32_t frame_counter) {
    int32_t m = frame_counter % 120;
    if (m < 0) m += 120;
    const float t = static_cast<float>(m) / 120.0f;
    const float a = 2.0f * kPassPi * t - kPassPi;
    Ps2Float arg = Ps2Float::from_host(a);
    if ((arg.bits & 0x7f800000u) == 0) arg = Ps2Float{arg.bits & 0x80000000u};
    const float s = pass_finite(formats::ps2_sincos(arg).sin.to_host());
    const int32_t r = std::min(game::saturating_cast<int32_t>(90.0f * s) + 215, 255);
    const int32_t g = game::saturating_cast<int32_t>(50.0f * s) + 50;
    const int32_t b = game::saturating_cast<int32_t>(10.0f * s) + 20;
    return uint32_t{game::wrapping_cast<uint8_t>(r)} | uint32_t{game::wrapping_cast<uint8_t>(g)} << 8 |
           uint32_t{game::wrapping_cast<uint8_t>(b)} << 16 | uint32_t{128} << 24;
}

void squash_items(std::span<AttachedItem> items, const SquashState& squash) {
    if (squash.on == 0) return;
    const float k = squash.factor;
    const float px = pass_finite(squash.pivot_x), py = pass_finite(squash.pivot_y);
    for (AttachedItem& item : items) {
        if (item.kind == ItemKind::Hand || item.kind == ItemKind::Hook || item.kind == ItemKind::Antenna) continue;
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
        if (!follows) {
            item.shown = 0;
            continue;
        }
        item.shown = (!hero_hidden && game->back_lock == 0) ? 1 : 0;
        pass_take_block(item, *follows);
    }
    // 4: Zinko wears the back block's colour while that block is there,
    // whether or not his own block is.
    for (AttachedItem& item : attach.items) {
        if (item.class_id != kZinkoClass) continue;
        item.colour_on = back_present ? 1 : 0;
        if (back_present) item.colour = game->back->colour;
    }

    // 5: the hero's pose.
    ItemSquash squash;
    if (game && game->squash.on != 0) squash = {true, game->squash.factor};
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
        if (attach.zinko_joints.empty() || !zinko || zinko->shown != 1 || !game) {
            item.shown = 0;
            continue;
        }
        std::vector<formats::JointManipulator> manips;
        for (const JointManipulatorRecord& r : zinko->manipulators) manips.push_back(decode_joint_manipulator(r));
        const formats::PoseJointList list = attach.zinko_joints;
        const std::vector<Ps2Mat4> m = formats::pose_joint_matrices(
            *zinko->anim, zinko->state, zinko->snapshot ? &*zinko->snapshot : nullptr, std::span(&list, 1), {}, manips);
        if (m.empty()) {
            item.shown = 0;
            continue;
        }
        const Ps2Mat4 placed = formats::ps2_matrix_compose_offset(m.front(), zinko->world, zinko->position, zinko->scale);
        item.shown = 1;
        item.position = placed[3];
        item.world = {placed[0], placed[1], placed[2]};
        item.colour_on = 1;
        item.colour = antenna_pulse_colour(static_cast<int32_t>(game->frame_counter));
    }

    // 8: the squash.
    if (game) squash_items(attach.items, game->squash);

    // 11: the gadgets.
    for (AttachedItem& item : attach.items) {
        if (item.kind != ItemKind::Gadget) continue;
        const bool owned = game && item.gadget >= 1 && item.gadget <= 36 && qz::at(game->owned, item.gadget) != 0;
        item.shown = owned && !hero_hidden ? 1 : 0;
    }

    // 12: boots and the head item.
    if (game) {
        const std::optional<uint32_t> boots = worn_item_class(game->boots_item, game->item_classes);
        const std::optional<uint32_t> head = worn_item_class(game->head_item, game->item_classes);
        for (AttachedItem& item : attach.items) {
            if (item.kind != ItemKind::Boot && item.kind != ItemKind::Head) continue;
            const std::optional<uint32_t>& worn = item.kind == ItemKind::Boot ? boots : head;
            const bool shown = worn && item.class_id >= 0 && static_cast<uint32_t>(item.class_id) == *worn && !hero_hidden;
            item.shown = shown ? 1 : 0;
            if (!shown) continue;
            if (item.kind == ItemKind::Head && game->head_mode != 2) {
                if (game->head && game->head->class_id == item.class_id) pass_take_block(item, *game->head);
                continue;
            }
            static constexpr uint8_t kLeftBoot[] = {100, 101, 102, 103};
            static constexpr uint8_t kRightBoot[] = {94, 95, 96, 97};
            static constexpr uint8_t kHelmet[] = {8, 9, 10, 16, 17, 25, 26, 29, 30, 33, 34, 35, 36, 41, 44};
            static constexpr uint8_t kHeadItem[] = {8, 10};
            std::span<const uint8_t> joints = item.kind == ItemKind::Boot ? (item.slot == 2 ? std::span<const uint8_t>(kLeftBoot)
                                                                                               : std::span<const uint8_t>(kRightBoot))
                                              : item.class_id == 433 ? std::span<const uint8_t>(kHelmet)
                                                                     : std::span<const uint8_t>(kHeadItem);
            const uint8_t mode = item.class_id == 433 ? 6 : 0;
            std::optional<formats::MobyFrame> pose =
                poses.build(hero, hero_state, hero_snapshot, game->manipulators, joints, mode, item.anim.get());
            if (!pose) continue;
            item.snapshot = std::move(pose);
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
            const bool shown = hand && item.class_id == hand->class_id && base &&
                               (!hero_hidden || (hand->flag != 0 && game->hand_state == 8));
            item.shown = shown ? 1 : 0;
            if (!shown) continue;
            pass_take_block(item, *hand);
            item.world = hand->world;
            item.position = hand->position;
            item.manipulators = game->manipulator_records;
            if (game->hand_state == 27) item.colour_on = 1, item.colour = game->state27_colour;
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
