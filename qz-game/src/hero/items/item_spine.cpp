/*
 * Carries the hero's held item through a tick: it draws the model, places it on the hand, lights
 * it, picks the next item and calls the handler. items_update fixes that order and ends in
 * item_dispatch, which runs the selection. A change of item passes through held_item_tag: 2 while
 * a model is out, 3 once a switch is decided, 0 after the next dispatch has dropped the model, and
 * later item_draw builds the new one. HeroEquipment holds what the steps share, such as the next
 * item, the attachments, the lights and the gadget sound queue.
 */
#include "qz-game/src/hero/items/item_spine.hpp"

#include <algorithm>
#include <utility>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/hero/gloves/glove_cycle.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/hero/items/joint_block.hpp"
#include "qz-game/src/hero/melee/wrench_swing.hpp"
#include "qz-game/src/hero/zevi/pda.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

namespace {

constexpr uint32_t kSquare = 0x80;
constexpr uint32_t kCircle = 0x20;
constexpr uint16_t kWrenchClass = 71;

// For these ids item_place copies the hand's finger pose into the model instead of running its
// sequence, and item_draw clears the throw records.
bool item_is_glove(uint32_t id) { return id == 10 || id == 17 || id == 20 || id == 25; }

bool item_is_gun(uint32_t id) {
    switch (id) {
        case 9: case 11: case 13: case 14: case 15: case 16: case 18: case 19: case 22: case 23: case 26:
            return true;
        default:
            return false;
    }
}

// Each id here is also in item_is_gun, so a switch to 13 starts both selection countdowns at 70,
// while a switch to 14 starts only the first.
bool item_is_heavy_gun(uint32_t id) { return id == 9 || id == 11 || id == 13 || id == 16 || id == 23; }

// The layers the hand's pose is read with: the item layers, the hold layers
// and the hand pose.
std::array<ItemLayer, 5> hero_item_pose_layers(const HeroRecord& hero) {
    return {hero.item_layers[0], hero.item_layers[1], hero.hold_layers[0], hero.hold_layers[1],
            hero.hand_pose_layer};
}

// Without a pad no button counts as pressed, so the selection then follows requests and marks
// alone.
uint32_t pad_pressed(const ItemTickInfo& tick) { return tick.env.pad ? tick.env.pad->pressed : 0; }

const ItemClassRecord* held_class(const HeroRecord& hero, const ItemTickInfo& tick) {
    if (!hero.held_item || !tick.env.model) return nullptr;
    return tick.env.model->class_record(hero.held_item->held_item_class);
}

// The wide signed index lets a uint32 id be checked at both ends before it is narrowed. The result
// points into the model's own slot list and is null for an id outside it, so callers must handle
// null.
const ItemSlotEntry* slot_entry(const ItemModel* model, int64_t item) {
    if (!model || item < 0 || static_cast<uint64_t>(item) >= model->slots.size()) return nullptr;
    return &model->slots[static_cast<size_t>(item)];
}

// ---- Drawing -------------------------------------------------------------------

HeldItem held_model_new(const ItemClassRecord& cls) {
    HeldItem m;
    formats::MobyAnimState& a = m.layer.anim;
    a.speed = ps2::kOne;
    a.step = ps2::kOne;
    const std::vector<std::optional<formats::MobySequence>>& seqs = cls.pose.sequences;
    if (!seqs.empty()) {
        // The player keeps the first sequence's trigger count; a class with a
        // single still pose is not advanced, and held when that pose's flag
        // byte has its top bit set.
        const formats::MobySequence* first = cls.pose.sequence(0);
        if (first) a.trigger_count = first->trigger_count();
        if (seqs.size() == 1 && first && first->frames.size() < 2) {
            a.speed = ps2::kZero;
            // The shift binds before the mask: flags 0x80 give 1 and 0x7F give 0. A held pose also
            // keeps item_dispatch from restarting sequence 1, which it does only with hold at 0.
            a.hold = static_cast<uint8_t>(first->flags() >> 7 & 1);
        }
    }
    m.held_item_class = cls.class_id;
    m.held_item_mode = 0;
    return m;
}

void item_draw(HeroRecord& hero, ItemSelection& selection, const ItemTickInfo& tick) {
    HeroEquipment& e = hero.equipment;
    uint32_t h = e.next_item;
    // A pending next item wins, then the wrench if it was the last one switched to, then the
    // selected item. When all of these are 0 the next line falls back to the wrench, so the hand
    // does not stay empty for want of a choice.
    if (h == 0) h = selection.wrench_drawn != 0 ? item_id::kWrench : selection.selected;
    if (h == 0) h = item_id::kWrench;
    const ItemSlotEntry* entry = slot_entry(tick.env.model, std::max<int64_t>(h, 0));
    const uint16_t model_class = entry ? entry->model_class : 0;
    const uint8_t flags = entry ? entry->class_flags : 0;
    // Written before the class is looked up. If the class is missing, the id is set but held_item
    // stays empty, and items_update tries the draw again on a later tick.
    hero.held_item_id = h;
    const ItemClassRecord* cls = tick.env.model ? tick.env.model->class_record(model_class) : nullptr;
    if (!cls) return;
    HeldItem m = held_model_new(*cls);
    hero.held_item_tag = 2;
    if (h == item_id::kWrench) {
        hero.attack_button_mask = kSquare;
        // The wrench goes straight to sequence 1. Other items keep the fresh player state, and
        // item_dispatch moves them to sequence 1 once their first sequence has finished.
        formats::anim_play(m.layer.anim, cls->pose, 1, 0, 1, &m.layer.snapshot);
    } else {
        hero.attack_button_mask = kCircle;
    }
    e.class_flags = flags;
    hero.held_item_layer_mode = flags;
    hero.held_item = std::move(m);
    // A fresh spring bank and empty lists keep the previous item's moving parts from being applied
    // to the new model's joints.
    hero.item_spring_bank = hero_item_spring_bank();
    e.attach_slots.clear();
    e.attachments.clear();
    // The detector's beam off, its turn and colour at rest, its head cleared.
    e.detector.beam_on = 0;
    e.detector.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    e.detector.beam_colour = 0x80808080u;
    e.detector.head = {};
    if (item_is_glove(h)) glove_throw_records_clear(hero);
}

// ---- Placement -------------------------------------------------------------------

// One tick of the held model's sequence: the sound triggers it crosses, and
// when it crosses none the sequence's own sound (255: none) on gadget loop 2,
// started on a tick whose counter is a multiple of 4 and asked for again on
// each such tick while it plays; a loop whose sound is no longer the
// sequence's is stopped.
void held_model_sequence_tick(HeroRecord& hero, const ItemClassRecord& cls, int32_t tick) {
    HeroEquipment& e = hero.equipment;
    formats::MobyAnimState& a = hero.held_item->layer.anim;
    // A copy, because the advance changes the player in place and the trigger test needs the state
    // on both sides of it.
    const formats::MobyAnimState before = a;
    const bool blending = before.current_sequence != before.target_sequence;
    formats::anim_advance(a, cls.pose);
    const bool blend_done = blending && a.current_sequence == a.target_sequence;
    // On the tick a blend lands on its target, the two states belong to different sequences, so
    // neither the triggers nor the loop are looked at.
    if (blend_done) return;
    const formats::TriggerCrossing t = formats::anim_trigger_crossed(before, a, cls.pose);
    if (t.crossed) {
        // Only the low 16 bits are kept: a trigger of 0x00030012 is stored as 0x12, which is 18.
        // Returning here leaves the loop as it was for this tick.
        e.trigger_sounds.push_back(static_cast<int32_t>(t.trigger & 0xFFFFu));
        return;
    }
    constexpr uint64_t kLoop = 2;
    // Read from the target sequence, so during a blend the loop already follows the incoming
    // sequence.
    const uint8_t s = formats::sequence_flag(cls.pose, a.target_sequence);
    const bool fourth = tick % 4 == 0;
    const GadgetSoundCommand start{5, 0, s, 4, kLoop, 0, 0};
    if (e.gadget_loops[kLoop].active != 0) {
        if (e.loop2_sound_playing != 0 && s != 255 && s == e.loop2_sound) {
            if (fourth) e.gadget_sound_queue.push_back(start);
        } else {
            // If the loop plays sound 12 and the sequence now asks for 40, the stop is queued
            // here. Sound 40 starts only once the loop reads inactive, on a tick divisible by 4.
            e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, kLoop, 0, 0, 0});
            e.loop2_sound_playing = 0;
        }
    } else if (s != 255 && fourth) {
        e.gadget_sound_queue.push_back(start);
        e.loop2_sound_playing = 1;
        e.loop2_sound = s;
    }
}

// The glove model's joints 1..16 take the pose of the hand's joints 55..70:
// the rotations of the block built from the hero's layered pose become the
// model's captured pose, which its player then shows as it is.
void glove_fingers_follow_hand(HeroRecord& hero, HeroAnimServices& anim, const ItemClassRecord* cls,
                               std::span<const uint8_t> joints) {
    static constexpr std::array<uint8_t, 16> kHandJoints{55, 56, 57, 58, 59, 60, 61, 62,
                                                         63, 64, 65, 66, 67, 68, 69, 70};
    const std::array<ItemLayer, 5> layers = hero_item_pose_layers(hero);
    const std::optional<formats::MobyFrame> pose = anim.anim_pose_snapshot(joints, layers);
    // Without a class or a pose the model keeps the snapshot it had.
    if (!cls || !pose) return;
    const formats::MobyFrame block = joint_block_build(*pose, *cls, kHandJoints);
    HeldItem& held = *hero.held_item;
    formats::MobyFrame rotations;
    rotations.quaternions = block.quaternions;
    // Takes the eight bytes per quaternion at the front of the payload and drops the rest: 16
    // quaternions keep 128 bytes. The block must hold at least that many.
    rotations.payload.assign(block.payload.begin(),
                             block.payload.begin() + static_cast<std::ptrdiff_t>(8 * block.quaternions.size()));
    held.layer.snapshot = std::move(rotations);
    held.layer.anim.current_sequence = formats::kSnapshotSequence;
    held.layer.anim.current_frame = 0;
    held.layer.anim.phase = ps2::kZero;
}

// Finds the world matrix of the hand joint that the item's slot names, and hangs the model on it.
// Each early return leaves the model's rows and position and the hand point as the last successful
// placement set them.
void item_place(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick) {
    const ItemModel* model = tick.env.model;
    if (!hero.held_item || !model) return;
    const ItemSlotEntry* entry = slot_entry(model, hero.held_item_id);
    // An item without a slot entry uses slot 0, and an attach slot of 12 would be brought down to
    // 8. The check below still has to reject a slot beyond the model's joint lists.
    const int32_t slot = std::clamp(entry ? entry->attach_slot : 0, 0, 8);
    if (static_cast<size_t>(slot) >= model->attach_joints.size()) return;
    const std::vector<uint8_t>& joints = model->attach_joints[static_cast<size_t>(slot)];
    if (joints.empty()) return;
    const std::optional<Ps2Mat4> world = hero_joint_world(hero, mobys, anim, tick.env.hero_row, joints);
    if (!world) return;
    const Ps2Mat4& p = *world;
    const std::array<Ps2Float, 3> translation{p[3].x, p[3].y, p[3].z};
    const ItemClassRecord* cls = model->class_record(hero.held_item->held_item_class);
    HeldItem& held = *hero.held_item;
    // A thrown model keeps running its sequence but is not moved with the hand, so its rows and
    // position are left alone. The hand point is still updated at the end.
    if (hero.equipment.model_thrown != 0) {
        if (cls) held_model_sequence_tick(hero, *cls, tick.frame);
    } else if (item_is_glove(hero.held_item_id)) {
        held.held_item_position = translation;
        // The glove keeps the joint's rows as composed, with the hero's scale in them, unlike the
        // normalised rows of the other items.
        held.held_item_rows = {p[0], p[1], p[2]};
        glove_fingers_follow_hand(hero, anim, cls, joints);
    } else {
        if (cls) held_model_sequence_tick(hero, *cls, tick.frame);
        Ps2Mat34 rows{p[0], p[1], p[2]};
        // Normalising takes the hero's scale out of the axes. held_attach_point brings in the item
        // class's own scale instead.
        formats::ps2_normalize_axes(rows);
        held.held_item_rows = rows;
        held.held_item_position = translation;
    }
    hero.equipment.hand_point = translation;
}

}  // namespace

std::optional<Ps2Mat4> hero_joint_world(const HeroRecord& hero, const MobyArray& mobys, HeroAnimServices& anim,
                                        uint64_t hero_row, std::span<const uint8_t> joints) {
    if (joints.empty()) return std::nullopt;
    // The same five layers that pose the glove's fingers, so the item and the fingers follow one
    // pose of the hand.
    const std::array<ItemLayer, 5> layers = hero_item_pose_layers(hero);
    const std::vector<Ps2Mat4> m = anim.anim_pose_joints_layered(joints, layers);
    if (m.empty()) return std::nullopt;
    // hero_row has to name a row of the table. It is read only after the pose is known to have
    // given a matrix.
    const MobyRecord& moby = mobys[hero_row];
    const Ps2Mat34 rows{Ps2Vec{moby.matrix[0], moby.matrix[1], moby.matrix[2], moby.matrix[3]},
                        Ps2Vec{moby.matrix[4], moby.matrix[5], moby.matrix[6], moby.matrix[7]},
                        Ps2Vec{moby.matrix[8], moby.matrix[9], moby.matrix[10], moby.matrix[11]}};
    // Only the first matrix of the pose is used, carried into the world by the hero moby's rows,
    // position and scale.
    return formats::ps2_matrix_compose_offset(m[0], rows, moby.position, moby.scale);
}

// Poses one of the class's attach points with the model's own player, takes the translation row,
// then applies the class scale, the held rows and the held position. It relies on item_place:
// called before it in a tick, it answers for the earlier placement. An index out of range or an
// empty joint list gives nothing.
std::optional<Ps2Vec> held_attach_point(const HeldItem& held, const ItemClassRecord& cls, size_t index) {
    if (index >= cls.attach_points.size() || cls.attach_points[index].empty()) return std::nullopt;
    const formats::MobyFrame* snapshot = held.layer.snapshot ? &*held.layer.snapshot : nullptr;
    const std::vector<Ps2Mat4> posed =
        formats::pose_matrices(cls.pose, held.layer.anim, snapshot, std::span(&cls.attach_points[index], 1));
    const Ps2Vec point = qz::at(posed, 0)[3];
    const Ps2Vec offset{held.held_item_position[0], held.held_item_position[1], held.held_item_position[2],
                        ps2::kZero};
    const std::vector<Ps2Vec> world =
        formats::transform_points_scaled(std::span(&point, 1), held.held_item_rows, offset, cls.scale);
    return qz::at(world, 0);
}

// The held item's attach point as host floats. It is empty when nothing is held, when the class is
// unknown or when the class lacks that point, so callers must test it.
std::optional<std::array<float, 3>> hero_weapon_joint(const HeroRecord& hero, const ItemModel* model, uint32_t point) {
    if (!hero.held_item || model == nullptr) return std::nullopt;
    const ItemClassRecord* cls = model->class_record(hero.held_item->held_item_class);
    if (cls == nullptr) return std::nullopt;
    const std::optional<Ps2Vec> p = held_attach_point(*hero.held_item, *cls, point);
    if (!p) return std::nullopt;
    return std::array<float, 3>{formats::ps2_to_ieee(p->x).to_host(), formats::ps2_to_ieee(p->y).to_host(),
                                formats::ps2_to_ieee(p->z).to_host()};
}

namespace {

// ---- Lights and glow ---------------------------------------------------------

float host_wrap(float a) {
    // Corrects by one turn at most: 3.2 becomes about -3.083. That is enough here because callers
    // add a small step to an angle that was already wrapped.
    constexpr float kPi = 3.14159265f;
    if (a > kPi) a -= 2.0f * kPi;
    if (a < -kPi) a += 2.0f * kPi;
    return a;
}

// Byte 0 is the lowest: byte 1 of 0x301EAA1E is 0xAA and byte 3 is 0x30.
uint8_t colour_byte(uint32_t c, int i) { return static_cast<uint8_t>(c >> (8 * i)); }

// Keeps the low eight bits of each value without clamping, so 260 would be stored as 4.
uint32_t pack_bytes(const std::array<int32_t, 4>& b) {
    uint32_t c = 0;
    for (int i = 0; i < 4; ++i) c |= uint32_t{static_cast<uint8_t>(b[static_cast<size_t>(i)])} << (8 * i);
    return c;
}

int32_t trunc_i(float v) { return saturating_cast<int32_t>(v); }

// Each byte `t` of the target faded in by `k`, the rest kept from `prev`.
uint32_t fade_bytes(uint32_t target, uint32_t prev, float k) {
    // With k 0.13, a byte going from 0 to 150 becomes 19 and then 36. The dropped fraction makes a
    // rising fade settle a little short: at 143 the step is 0.13 * 7, less than 1, and the byte
    // stays there.
    std::array<int32_t, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] =
            trunc_i(k * static_cast<float>(colour_byte(target, i)) + (1.0f - k) * static_cast<float>(colour_byte(prev, i)));
    return pack_bytes(out);
}

Ps2Float hf(float v) { return Ps2Float::from_host(v); }

void held_item_glow(HeroRecord& hero) {
    HeroEquipment& e = hero.equipment;
    const uint32_t id = hero.held_item_id;
    if (id < 13 || id > 20) return;
    // Item 16 shows no glow until held_frames reaches 51. selection_switch restarts the count at
    // 3, so that takes 48 more dispatches with the item out.
    if (id == 16 && e.held_frames < 51) return;
    HeldGlow& g = e.held_glow;
    // The last colour counts only if this same item was glowing. Another item fades in from 0,
    // although the angle carries on from wherever it was.
    const uint32_t prev = g.item == id && g.on != 0 ? g.colour : 0;
    const bool active = hero.item_pose_active != 0;
    float angle = g.angle.to_host();
    uint32_t colour = prev;
    std::optional<ItemLight> light;
    if (id == 13) {
        angle = host_wrap(angle + 0.07853982f);
        // A step of 0.0785 makes a turn in about 80 ticks. For a third of it byte 0 receives the
        // larger addend, and for the rest byte 1 does. The decay to 0.95 bounds the sum, as 10.5 /
        // 0.05 is 210, so neither byte passes 255.
        const bool in_range = angle > 0.0f && angle < 2.0943952f;
        const std::array<int32_t, 4> b{
            trunc_i(static_cast<float>(colour_byte(prev, 0)) * 0.95f + (in_range ? 10.5f : 1.0f)),
            trunc_i(static_cast<float>(colour_byte(prev, 1)) * 0.95f + (in_range ? 1.0f : 10.5f)),
            trunc_i(static_cast<float>(colour_byte(prev, 2)) * 0.95f + 1.0f),
            trunc_i(static_cast<float>(colour_byte(prev, 3)) * 0.95f + 2.0f)};
        colour = pack_bytes(b);
        light = ItemLight{1, {hf(0.1f), hf(0.03f), {}, {}}, {}, colour};
    } else if (id == 16) {
        angle = host_wrap(angle + (active ? 0.0785398f : 0.0523599f));
        const float s = host::sin_f32(angle);
        const int32_t a = trunc_i(20.0f * s + 30.0f);
        const int32_t b = trunc_i(90.0f * s + 150.0f);
        // Use swaps the first two bytes. At angle 0, a is 30 and b is 150, giving 30, 150, 30 when
        // idle and 150, 30, 30 in use.
        const std::array<int32_t, 4> t = active ? std::array<int32_t, 4>{b, a, a, 32} : std::array<int32_t, 4>{a, b, a, 32};
        const uint32_t target = pack_bytes(t);
        colour = fade_bytes(target, prev, 0.13f);
        // The light's top byte rises by one per held frame, from 1 at frame 51 to 32 at frame 82,
        // and stays there. The light itself takes the unfaded target, while the stored colour is
        // the faded one.
        const int32_t alpha = std::min(strict_sub(static_cast<int32_t>(e.held_frames), 50), 32);
        light = ItemLight{257, {hf(0.15f), hf(0.04f), {}, {}}, {}, (target & 0x00FFFFFFu) | uint32_t{static_cast<uint8_t>(alpha)} << 24};
    } else if (id == 17 || id == 20) {
        angle = host_wrap(angle + 0.072722055f);
        const float limit = id == 17 ? 2.2689281f : 2.4434609f;
        // The dim part covers 130 degrees of the turn for item 17 and 140 for item 20, about 31
        // and 34 ticks out of 86.
        const bool bright = angle <= 0.0f || angle >= limit;
        uint32_t target = id == 17 ? (bright ? 0x28C8C8C8u : 0x280A0A0Au) : (bright ? 0x00DCDCDCu : 0x000A0A0Au);
        target &= 0xFFDEDEDEu;
        colour = fade_bytes(target, prev, 0.07f);
        const uint8_t b1 = colour_byte(colour, 1);
        // The light keeps byte 1 and a fifth of bytes 0 and 2. Its top byte is about 0.16 of byte
        // 1, worked out in integers: 200 gives 32.
        const std::array<int32_t, 4> lc{trunc_i(static_cast<float>(colour_byte(colour, 0)) * 0.2f), b1,
                                        trunc_i(static_cast<float>(colour_byte(colour, 2)) * 0.2f),
                                        static_cast<int32_t>(((uint32_t{b1} * 0x28F600u) & 0x3F000000u) >> 24)};
        const std::array<Ps2Float, 4> offsets = id == 17
            ? std::array<Ps2Float, 4>{hf(0.01734525f), hf(-0.03917729f), hf(0.0962345f), hf(0.15f)}
            : std::array<Ps2Float, 4>{hf(0.01710421f), hf(-0.09391942f), hf(0.14095412f), hf(0.17f)};
        light = ItemLight{2, offsets, hf(0.1f), pack_bytes(lc)};
    } else if (id == 19) {
        // The angle runs about three times faster in use. This branch leaves the light unset, so
        // item 19 stores a glow colour but adds nothing to item_lights.
        angle = host_wrap(angle + (active ? 0.1221731f : 0.0378155f));
        const float s = host::sin_f32(angle);
        std::array<int32_t, 4> t{};
        if (active) {
            const int32_t a = trunc_i(30.0f * s + 50.0f);
            const int32_t f = trunc_i(90.0f * s + 170.0f);
            t = {a, a, f, 128};
        } else {
            const int32_t a = trunc_i(40.0f * s + 70.0f);
            const int32_t u = trunc_i(70.0f * s + 100.0f);
            t = {u, a, a, 128};
        }
        colour = fade_bytes(pack_bytes(t), prev, 0.15f);
    } else {
        return;  // 14, 15 and 18 have no glow of their own
    }
    g.item = id;
    g.angle = Ps2Float::from_host(angle);
    g.colour = colour;
    g.on = 1;
    if (light) e.item_lights.push_back(*light);
}

// ---- Selection helpers ----------------------------------------------------------

void selection_switch(HeroRecord& hero, ItemSelection& selection, uint32_t& seed) {
    HeroEquipment& e = hero.equipment;
    // Restarts the count that delays item 16's glow. item_dispatch adds one to it on each tick
    // that begins with the tag at 2.
    e.held_frames = 3;
    hero.back_fidget_timer = wrapping_cast<uint32_t>(ps2_rand_range(seed, 0, 40)) + 50;
    if (item_is_gun(e.next_item)) hero.item_select_countdown_a = 70;
    if (item_is_heavy_gun(e.next_item)) {
        e.hold_pose = 3;
        hero.item_select_countdown_b = 70;
    }
    // An item still in use is ended before its model goes away, and a use waiting to begin is
    // dropped with it.
    if (hero.item_pose_active != 0) {
        hero.item_pose_begin_request = 0;
        item_use_finish(hero);
    }
    for (ItemLayer& l : hero.hold_layers)
        if (l.state != 2) l.state = 1;
    selection.wrench_drawn = e.next_item == item_id::kWrench ? 1 : 0;
    e.model_thrown = 0;
    selection.requested = 0;
    hero.reset_mark = 0;
    // item_dispatch tests the tag before it calls the selection, so the 3 set here is acted on at
    // the next dispatch. The old model stays in hand for the rest of this tick.
    hero.held_item_tag = 3;
}

void drone_launch_step(HeroRecord& hero, GameServices& game, ItemHandlers& handlers) {
    HeroEquipment& e = hero.equipment;
    // The request is consumed before any check, so a launch that is refused is not tried again by
    // itself.
    if (std::exchange(e.drone_launch_pending, uint8_t{0}) == 0) return;
    const size_t d = item_id::kDrones;
    const bool limited = e.ammo_limited[d] == 1;
    if (limited && hero.item_counts[d] == 0) return;
    const bool launched = handlers.drone_launch(hero, ps2_to_ieee(hero.rotation.z), game);
    // Only a successful launch of a limited item costs one: 3 left becomes 2, and the shots go up
    // by one. The count is tested again because the handler was given the hero record and may have
    // changed it.
    if (launched && limited && hero.item_counts[d] > 0) {
        hero.item_counts[d] = strict_sub(hero.item_counts[d], 1);
        e.shots[d] = strict_add(e.shots[d], 1);
    }
}

void attachment_slots_step(HeroRecord& hero, const ItemTickInfo& tick) {
    HeroEquipment& e = hero.equipment;
    for (uint8_t k = 0; k < 3; ++k) {
        JointSpring& s = hero.item_spring_bank[k];
        // A low half of 0xFFFF marks a spring without a joint, which is left out of the step.
        if ((s.code & 0xFFFFu) == 0xFFFFu) continue;
        // Replaces the top byte with 5 and keeps the lower 24 bits, so 0x00000002 becomes
        // 0x05000002 and the joint index survives.
        s.code = (s.code & 0x00FFFFFFu) | uint32_t{5} << 24;
        joint_spring_step(s);
        // Checked so that a spring active for many ticks is listed once. The list keeps the order
        // in which the springs became active.
        const bool listed = std::find(e.attach_slots.begin(), e.attach_slots.end(), k) != e.attach_slots.end();
        if (s.active != 0 && !listed) e.attach_slots.push_back(k);
        if (s.active == 0) std::erase(e.attach_slots, k);
    }
    std::vector<uint8_t> joint_map;
    if (tick.env.model && hero.held_item)
        for (const auto& [cls, list] : tick.env.model->class_attach_map)
            if (cls == hero.held_item->held_item_class) {
                // The first entry for the held class wins. With no entry the map stays empty, and
                // attachments_rebuild then produces an empty list.
                joint_map = list;
                break;
            }
    attachments_rebuild(hero, joint_map);
}

}  // namespace

// ---- The table's side of the hero core --------------------------------------

uint8_t TableItemHandlers::item_tag(uint32_t item) {
    // An id without a row in the item table answers 0.
    const HeroItemEntry* e = item_by_id(item);
    return e ? static_cast<uint8_t>(e->kind) : 0;
}

void TableItemHandlers::run_item_handler(uint32_t item, HeroRecord& hero, const HeroFrameArgs& args) {
    handlers_.run_deferred(item, hero, args, model_);
}

// ---- Selection --------------------------------------------------------------------

uint32_t item_select(HeroRecord& hero, ItemSelection& selection, uint32_t& seed, const ItemTickInfo& tick) {
    // Works out whether the hand should change item this tick and, if so, starts the put-away.
    // Each path returns 0; the outcome is in next_item, the selection and the held item's tag. The
    // later steps may overwrite next_item, so their order sets which input wins.
    HeroEquipment& e = hero.equipment;
    const uint32_t held = hero.held_item_id;
    const bool wrench_held = held == item_id::kWrench;
    // 1.
    if (held != 8 && held != 9 && held != 23 && e.switch_mode == 2) e.switch_mode = 0;
    // 2. Latching the wrench.
    const bool board_kind = hero.state_kind == 22;
    // The mark makes step 4 go back to the wrench without a button press.
    if (!wrench_held && hero.item_stowed != 0 && (!board_kind || hero.hoverboard_flag == 0)) hero.reset_mark = 1;
    if (held == item_id::kBoardWeapon && !board_kind) hero.reset_mark = 1;
    // With the wrench out and items stowed, only the drones and the board weapon get through. A
    // request for kZuvovuzaz is dropped, while any other stays pending for a later tick.
    if (wrench_held && hero.item_stowed != 0) {
        const uint32_t r = selection.requested;
        if (r == item_id::kZuvovuzaz) {
            selection.requested = 0;
            return 0;
        }
        if (r != item_id::kDrones && r != item_id::kBoardWeapon) return 0;
    }
    // 3.
    if (hero.attack_block != 0 && (wrench_held || hero.reset_mark == 0)) {
        hero.reset_mark = 0;
        return 0;
    }
    bool changed = false;
    const uint32_t pressed = pad_pressed(tick);
    // 4.
    if (!wrench_held && ((pressed & kSquare) != 0 || hero.reset_mark != 0)) {
        e.next_item = item_id::kWrench;
        changed = true;
        // The item is remembered only when the mark forced the wrench, not on a plain press of
        // square. Step 6 can then bring it back.
        if (hero.reset_mark != 0 && held != item_id::kZuvovuzaz && held != 0) hero.item_return_id = held;
    }
    // 5.
    if ((pressed & kCircle) != 0 && hero.item_stowed == 0 && selection.selected != 0 && selection.selected != held) {
        // Comes after the wrench step, so with square and circle pressed together the selected
        // item wins.
        e.next_item = selection.selected;
        changed = true;
    }
    // 6.
    if (std::exchange(hero.item_redraw_request, 0u) != 0 && hero.item_return_id != 0 && hero.item_return_id != held) {
        const uint32_t v = hero.item_return_id == item_id::kEmpty ? 0 : hero.item_return_id;
        hero.item_return_id = 0;
        selection.selected = v;
        e.next_item = v;
        changed = true;
    }
    // 7.
    if (std::exchange(selection.drone_launch, uint8_t{0}) != 0) {
        // Launching drones does not change the held item. drone_launch_step picks the flag up
        // right after the selection, and a request made on the same tick is discarded.
        e.drone_launch_pending = 1;
        selection.requested = 0;
    } else {
        const uint32_t r = selection.requested;
        if (r == 0) {
        } else if (r == item_id::kZuvovuzaz) {
            const uint32_t s = hero.state;
            const uint32_t k = hero.state_kind;
            // The item is accepted only in these hero states, with no other body active or
            // pending. The request is cleared either way, so a refused one is not retried.
            if (!(s >= 101 && s <= 103) && !hero.body_switch && hero.active_body == 0 &&
                (k == 0 || k == 1 || k == 2 || k == 4) && hero.equipment.disguise_blocked == 0) {
                hero_switch_effect(hero, 24);
                e.next_item = item_id::kZuvovuzaz;
                selection.previous = selection.selected;
                selection.selected = item_id::kZuvovuzaz;
                changed = true;
            }
            selection.requested = 0;
        } else if (r == e.next_item) {
            selection.requested = 0;
        } else if (r == item_id::kBoardWeapon) {
            // The selected item is left untouched, so circle can still bring it back after the
            // board weapon.
            e.next_item = item_id::kBoardWeapon;
            changed = true;
        } else if (r == item_id::kEmpty) {
            e.next_item = 0;
            selection.selected = 0;
            changed = true;
        } else {
            // The earlier selection is recorded only when something other than the wrench is held,
            // so choosing several items from the wrench keeps the older one.
            if (!wrench_held) selection.previous = selection.selected;
            e.next_item = r;
            selection.selected = r;
            changed = true;
        }
    }
    // 8. The countdown.
    if (e.switch_mode == 1 && hero.item_switch_lockout == 0) hero.item_switch_lockout = e.switch_delay;
    const bool counts = changed && e.switch_mode != 2;
    if (hero.item_switch_lockout != 0) {
        hero.item_switch_lockout = static_cast<uint16_t>(std::max<uint16_t>(hero.item_switch_lockout, 1) - 1);
        // A change made while the count is 1 brings it to 0 and passes, while one made at 2 leaves
        // 1 and returns before the switch.
        if (!(hero.item_switch_lockout == 0 && counts)) return 0;
    } else if (!counts) {
        return 0;
    }
    // 9. The switch.
    selection_switch(hero, selection, seed);
    // Starts sequence 2 on the old model, which is still in hand until the next dispatch drops it.
    if (hero.held_item && tick.env.model) {
        if (const ItemClassRecord* cls = tick.env.model->class_record(hero.held_item->held_item_class))
            formats::anim_play(hero.held_item->layer.anim, cls->pose, 2, 0, 2, &hero.held_item->layer.snapshot);
    }
    return 0;
}

// ---- Dispatch -------------------------------------------------------------------

void item_dispatch(HeroRecord& hero, ItemSelection& selection, MobyArray& mobys, HeroAnimServices& anim,
                   uint32_t& seed, const ItemTickInfo& tick, GameServices& game, ItemHandlers& handlers) {
    // Settles what the item in hand does this tick: leftovers of other items are stopped first,
    // then the selection runs, then the handler. With an empty hand, or on the tick the model is
    // put away, it returns before any handler.
    HeroEquipment& e = hero.equipment;
    // 1. The flame thrower goes out when another item is held.
    if (hero.held_item_id != kDodirudidItem) {
        const DodirudidState& flame = e.dodirudid;
        // Any one of the three signs is enough to call for the stop, since the flame, its light
        // and its sound loop are tracked separately.
        if (flame.flame_moby_present != 0 || flame.light_slot != 0xffffffffu || e.gadget_loops[0].active != 0)
            dodirudid_stop(e.dodirudid, hero, mobys, tick, game);
    }
    handlers.stop_items_not_held(hero, game);
    // 2. The PDA's notice, once after it opened.
    pda_notice_call(hero, game);
    // 3, 4. With nothing in hand the held model's sound loop is stopped.
    if (!hero.held_item) {
        if (e.gadget_loops[2].active != 0) {
            e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, 2, 0, 0, 0});
            e.loop2_sound_playing = 0;
        }
        // The selection still runs with an empty hand, so requests and button presses are heard
        // between two items.
        item_select(hero, selection, seed, tick);
        drone_launch_step(hero, game, handlers);
        return;
    }
    // 5, 6.
    if (hero.held_item_tag == 2) {
        e.held_frames = wrapping_add(e.held_frames, 1u);
        item_select(hero, selection, seed, tick);
        drone_launch_step(hero, game, handlers);
        attachment_slots_step(hero, tick);
        // A finished sequence gives way to the hold sequence 1. The restart
        // keeps the finished bit: the handler below reads it this tick as the
        // end of the draw (the Z.E.V.I. and the other drawn items leave their
        // drawing mode on it); the next advance clears it.
        if (hero.held_item && (hero.held_item->layer.anim.advance_flags & 0x2) != 0 &&
            hero.held_item->layer.anim.hold == 0)
            if (const ItemClassRecord* cls = held_class(hero, tick)) {
                formats::MobyAnimState& a = hero.held_item->layer.anim;
                formats::anim_play(a, cls->pose, 1, 0, 2, &hero.held_item->layer.snapshot);
                a.advance_flags = static_cast<uint8_t>(a.advance_flags | 0x2u);
            }
    } else if (hero.held_item_tag == 3) {
        e.put_away_count = wrapping_add(e.put_away_count, uint8_t{1});
        // items_update draws only when this value is below the frame. An item put away at tick 100
        // sets 102, so the next model appears at tick 103 at the earliest.
        e.draw_not_before = strict_add(tick.frame, 2);
        hero.held_item_tag = 0;
        hero.held_item_id = 0;
        hero.held_item.reset();
        return;
    }
    // 9. The handler.
    const HeroItemEntry* row = item_by_id(hero.held_item_id);
    if (!row) return;
    if (row->kind == ItemHandlerKind::kDirect) {
        if (row->item_id == item_id::kWrench) {
            // The wrench handler needs the wrench's own model in hand, so the class is checked as
            // well as the item id.
            if (hero.held_item && hero.held_item->held_item_class == kWrenchClass)
                wrench_handler(hero, mobys, anim, tick, game, seed, handlers);
        } else {
            handlers.run_handler(hero.held_item_id, hero, mobys, anim, tick, game, seed);
        }
    } else if (row->kind == ItemHandlerKind::kDeferred) {
        // A deferred item is not run here. The request, the item and the tick are noted in the
        // hero record, and the item runs when run_item_handler is called for it.
        hero.item_trigger_request = 1;
        hero.item_trigger_item = hero.held_item_id;
        e.deferred_tick = tick.frame;
    }
}

// ---- Attachments -------------------------------------------------------------------

void attachments_rebuild(HeroRecord& hero, std::span<const uint8_t> joint_map) {
    // Built from nothing and moved in at the end, so a spring that went quiet leaves no old turn
    // behind.
    std::vector<JointManipulator> list;
    // The Dezuz Urarador's beam turns joint 3 of the map by its rotation.
    const DetectorBlock& d = hero.equipment.detector;
    if (hero.held_item_id == kDezuzUraradorItem && d.beam_on != 0 && joint_map.size() > 3 && joint_map[3] != 255) {
        JointManipulator beam;
        for (size_t i = 0; i < 4; ++i) beam.rotation[i] = Ps2Float::from_host(d.rotation[i]);
        beam.joint = joint_map[3];
        list.push_back(beam);
    }
    for (const uint8_t b : hero.equipment.attach_slots) {
        // The spring bank is used for slots 0 to 2 only.
        if (b > 2) continue;
        const JointSpring& s = hero.item_spring_bank[b];
        // Read as signed, so 0xFFFF becomes -1 and is skipped. With a map of 4, 255, 7, an index
        // of 2 turns joint 7, while an index of 1 is skipped because 255 stands for no joint.
        const int16_t j = static_cast<int16_t>(s.code & 0xFFFFu);
        if (j < 0 || static_cast<size_t>(j) >= joint_map.size()) continue;
        const uint8_t m = joint_map[static_cast<size_t>(j)];
        if (m == 255) continue;
        list.push_back(hero_attachment_pose(s, m));
    }
    hero.equipment.attachments = std::move(list);
}

// ---- Lights -------------------------------------------------------------------------

void item_lights_step(HeroRecord& hero, bool slot_b_occupied, bool held_visible) {
    HeroEquipment& e = hero.equipment;
    // The list is rebuilt each tick, so a light that is not pushed again goes out.
    e.item_lights.clear();
    if (slot_b_occupied && hero.head_item == 5) {
        e.item_lights.push_back(ItemLight{3, {hf(0.057f), hf(0.15f), {}, {}}, {}, 0x301EAA1Eu});
        e.item_lights.push_back(ItemLight{259, {hf(0.057f), hf(0.15f), {}, {}}, {}, 0x301EAA1Eu});
    }
    const float angle = host_wrap(e.pulse_angle.to_host() + 0.03781547f);
    e.pulse_angle = Ps2Float::from_host(angle);
    // Maps the sine to a weight from 0 to 1 that mixes two colours over about 166 ticks. At angle
    // 0 the weight is 0.5 and the bytes are 80, 95, 100 and 128. The pulse runs on even when the
    // held item is hidden.
    const float w = host::sin_f32(angle) * 0.5f + 0.5f;
    const std::array<int32_t, 4> b{trunc_i(50.0f * w + 110.0f * (1.0f - w)), trunc_i(140.0f * (1.0f - w) + 50.0f * w),
                                   trunc_i(90.0f * w + 110.0f * (1.0f - w)), trunc_i(128.0f * w + 128.0f * (1.0f - w))};
    e.glow_colour = pack_bytes(b);
    if (held_visible) held_item_glow(hero);
}

void hero_light_step(HeroRecord& hero, uint64_t hero_moby, GameServices& game) {
    HeroEquipment& e = hero.equipment;
    // 255 stands for no light and is set anew each tick.
    e.hero_light.type = 255;
    // The glider and the thruster pack on his back glow while not busy.
    if ((hero.pack_item == 2 || hero.pack_item == 3) && hero.pack_busy == 0)
        e.hero_light = HeroLight{4, hf(0.015f), {hf(0.057f), hf(0.08f)}, 0x280000C0u};
    // The call is queued only when there is something to light. The item lights must be rebuilt
    // before this test, or it would answer for the last tick.
    if (e.hero_light.type == 255 && e.item_lights.empty()) return;
    game.run_with_services(queue_moby_call(hero_moby));
}

// ---- The per-tick update -------------------------------------------------------------

void items_update(HeroRecord& hero, ItemSelection& selection, MobyArray& mobys, HeroAnimServices& anim,
                  uint32_t& seed, const ItemTickInfo& tick, GameServices& game, ItemHandlers& handlers) {
    // Runs the item steps in an order they depend on: drawing before placement, so a new model is
    // on the hand in its first tick, and the dispatch last, so a switch decided there shows from
    // the next tick on.
    HeroEquipment& e = hero.equipment;
    // 1. Wet, blocked and hidden.
    const uint32_t k = hero.state_kind;
    const uint32_t st = hero.state;
    const bool wet = k == 17 || k == 18 || st == 106 || st == 117 || st == 118 || st == 130;
    // These two flags are only raised here, not cleared when the state ends. Both hold back the
    // selection later in this same tick.
    if (hero.gravity_mode == 1 || k == 21 || k == 22 || wet) {
        hero.item_stowed = 1;
        hero.attack_block = 1;
    }
    // The whole chain of conditions is the test of the ?: operator, so any one of them gives 1.
    // Low gravity_mode values play no part, unlike above, while kind 3 and state 18 count here
    // only.
    hero.item_hidden_state = wet || k == 3 || k == 21 || k == 22 || hero.state == 18 ? 1 : 0;
    // 2. The strike of a landing jump attack.
    if ((hero.wrench_slam_request & 1) != 0) {
        hero.wrench_slam_request = 0;
        // The first four values go to the object query as its point, and the last four become the
        // direction of the hit.
        const std::array<Ps2Float, 8>& v = hero.wrench_slam.values;
        HitParameters hit;
        hit.hit.source_kind = 1;
        hit.hit.source = tick.env.hero_row;
        hit.hit.direction = {v[4], v[5], v[6], v[7]};
        hit.hit.hit_kind = 0x10000;
        hit.hit.strength = hf(2.0f);
        hit.hit.direction_present = 1;
        hit.hit.hit_value = kWrenchClass;
        game.query_objects(mobys, hf(0.4f), Ps2Vec{v[0], v[1], v[2], v[3]}, 16, 1, tick.env.hero_row, &hit);
    }
    // 3.
    handlers.steps_before_draw(hero, mobys, anim, tick, game, seed);
    // 4. A pending sequence for the held model.
    if (hero.held_item && std::exchange(hero.held_model_anim_request, 0u) != 0)
        if (const ItemClassRecord* cls = held_class(hero, tick))
            formats::anim_play(hero.held_item->layer.anim, cls->pose, hero.held_model_anim_seq,
                               static_cast<int32_t>(hero.held_model_anim_start_frame),
                               static_cast<int32_t>(hero.held_model_anim_blend), &hero.held_item->layer.snapshot);
    // 5. Drawing.
    e.trigger_sounds.clear();
    // A pending request holds the draw back until item_select has dealt with it, so the old choice
    // is not drawn first. Only request 36 lets the draw go ahead.
    if (!hero.held_item && e.draw_not_before < tick.frame && (selection.requested == 0 || selection.requested == 36))
        item_draw(hero, selection, tick);
    // 6, 7. Placement.
    item_place(hero, mobys, anim, tick);
    // 8. Lights.
    const bool slot_b = hero.head_channel_state != 0;
    // A tag of 0 means the last model has been put away and no new one drawn, so no glow is worked
    // out.
    const bool visible = hero.held_item_tag != 0 && hero.hide_request == 0;
    // The hero's cinematic byte (raised by the tick's hero commands and the PDA,
    // cleared at every state change) puts the item lights out.
    const bool cinematic = hero.moby_flag_request != 0;
    item_lights_step(hero, slot_b && !cinematic, visible && !cinematic);
    // Must follow item_lights_step, which sets this tick's glow colour. The row is checked because
    // it comes from the caller.
    if (tick.env.hero_row < mobys.size()) mobys.records[tick.env.hero_row].colour_override = e.glow_colour;
    // 9. The hero's own light, and the light hook's call for his moby.
    if (hero.active_body == 0) hero_light_step(hero, tick.env.hero_row, game);
    // 10.
    item_dispatch(hero, selection, mobys, anim, seed, tick, game, handlers);
}

}  // namespace qz::game
