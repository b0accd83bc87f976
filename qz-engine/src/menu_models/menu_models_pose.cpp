/*
 * Poses the menus' 3D parts for a frame and writes the result to the canvas views, the joint
 * palette, the instance records and the meshes' transforms. The system takes the pause menu's
 * request, has one optional pose slot filled per part, then turns the slots into matrices and
 * bytes. Models, layouts and slots share one index, the part's place in the roster, and an empty
 * slot means the part is hidden. Animation states, held classes and the last frame number stay in
 * PreviewRt between frames, so a pose depends on the frames before it.
 */
#include "qz-engine/src/menu_models/menu_models_pose.hpp"

#include <algorithm>
#include <cstring>

#include "core/src/checked.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/screen_canvas/same_transform.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/items/joint_block.hpp"
#include "qz-game/src/travel/pose_frames.hpp"

namespace qz::engine::menu_models {

namespace {

using formats::Ps2Float;
using formats::Ps2Mat34;
using formats::Ps2Mat4;
using formats::Ps2Vec;

constexpr float kPosePi = 3.14159265358979f;
constexpr uint32_t kPreviewLightWord = 0x0E0E, kPreviewLightAmbient = 0x202020;
constexpr uint8_t kPreviewLightFactor = 128, kPreviewLightRecord = 14;
constexpr int32_t kPreviewBlendTicks = 10;

// The placements of the fixed models: rotation (0, 0, pi), place and depth.
struct PoseFixedPlace {
    // Absolute scene coordinates: they already hold the 256, 256 and 64 that pose_requested adds
    // to a request's offsets, so they go to pose_slot as they are.
    float x, y, depth;
};
constexpr PoseFixedPlace kHeroPlace{260.0f, 256.0f, 63.4f}, kGirlPlace{258.2f, 256.0f, 62.4f};

Ps2Mat34 pose_euler(float x, float y, float z) {
    return formats::euler_to_matrix(Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z));
}

// The sequence `want`, or the last one there is, from the start.
void pose_restart(PreviewPart& part, uint8_t want) {
    // A part without a pose counts as having no sequences and starts at 0. With three sequences, a
    // wanted 5 becomes 2, the last index.
    const size_t count = part.pose ? part.pose->sequences.size() : 0;
    const uint8_t s = count == 0 ? uint8_t{0} : static_cast<uint8_t>(std::min<size_t>(want, count - 1));
    preview_part_anim_start(part, s);
}

// Moves the animation n single steps and shows the caller only the state after the last one. Code
// that has to react to each step, as the hero's script does, calls this with 1 or runs its own
// loop.
void pose_advance(PreviewPart& part, uint32_t n) {
    if (!part.pose) return;
    for (uint32_t k = 0; k < n; ++k) formats::anim_advance(part.anim, *part.pose);
}

// Without a pose the result is empty. The write-out then copies no joints for the part, and its
// stretch of the palette keeps the bytes it had.
std::vector<Ps2Mat4> pose_whole(const PreviewPart& part) {
    if (!part.pose) return {};
    return formats::evaluate_pose_default(*part.pose, part.anim, part.blend ? &*part.blend : nullptr);
}

// The part's blend frame is handed over by address, because starting a sequence may store there
// the pose to blend from. Later evaluations read that same frame, so the two must stay together in
// the part.
void pose_play(PreviewPart& part, uint8_t sequence, int32_t blend, bool force) {
    if (part.pose) formats::anim_play_sequence(part.anim, *part.pose, sequence, 0, blend, &part.blend, force);
}

PoseSlot pose_slot(std::vector<Ps2Mat4> joints, const Ps2Mat34& rows, float x, float y, float depth) {
    PoseSlot s;
    s.joints = std::move(joints);
    s.rows = rows;
    s.pos = {x, y};
    s.depth = depth;
    return s;
}

// The animated request of steps 4 and 5: a restart when the key changed,
// n steps, the pose at the request's place.
PoseSlot pose_requested(PreviewPart& part, int32_t key, uint8_t restart_sequence, uint32_t n,
                        const std::array<float, 3>& angles, const std::array<float, 2>& pos, float depth) {
    // The restart comes before the steps, so a new request is already n steps into its sequence
    // when first shown. An unchanged key leaves the animation running on.
    if (key != part.anim_key) {
        pose_restart(part, restart_sequence);
        part.anim_key = key;
    }
    pose_advance(part, n);
    // The request's place is an offset from the middle of the menu scene: position (0, 0) with
    // depth 0 becomes (256, 256) and 64, which preview_placement turns into the scene's origin
    // (256, 64, -256).
    return pose_slot(pose_whole(part), pose_euler(angles[0], angles[1], angles[2]), pos[0] + 256.0f,
                     pos[1] + 256.0f, depth + 64.0f);
}

int32_t pose_item_class(const PreviewGameView& game, int32_t item) {
    // The third word of an item's record is its model class. A missing record reads as zeros, so
    // it ends as -1, the same value the held classes start with.
    const int32_t c = static_cast<int32_t>(vec16_get_or_zero(game.items, item)[2]);
    return c < 1 ? -1 : c;
}

std::optional<size_t> pose_part_of(const PreviewRt& rt, uint8_t role, int32_t class_id) {
    // The first match in roster order wins; later parts of the same role and class are not seen by
    // this lookup.
    for (size_t i = 0; i < rt.models.size(); ++i)
        if (at(rt.models, i).role == role && at(rt.models, i).class_id == class_id) return i;
    return std::nullopt;
}

// What a started track does to the parts (its sequences swapped, the hero's
// and the held items' sequences, the extra models).
void pose_track(PreviewRt& rt, size_t hero, const game::TrackStart& start) {
    // The undo runs before the apply, so a slot named in both ends with the new sequence instead
    // of being emptied. Each part has its own sequence list, so the change goes to every part of
    // the class, whatever its role.
    for (const game::PreviewAssignment& a : start.undo)
        for (PreviewPart& p : rt.models)
            if (p.pose && p.class_id == a.assignment.class_id && a.assignment.slot < p.pose->sequences.size())
                p.pose->sequences[a.assignment.slot].reset();
    for (const game::PreviewAssignment& a : start.apply)
        for (PreviewPart& p : rt.models) {
            if (!p.pose || p.class_id != a.assignment.class_id) continue;
            // The list grows just far enough to reach the slot, with empty entries between: slot 9
            // in a list of 4 gives a size of 10. The slot is widened before 1 is added so that its
            // own type cannot wrap.
            if (p.pose->sequences.size() <= a.assignment.slot) p.pose->sequences.resize(size_t{a.assignment.slot} + 1);
            p.pose->sequences[a.assignment.slot] =
                a.index < rt.hud_seqs.size() ? rt.hud_seqs[a.index] : std::nullopt;
        }
    // The sequences are started after the swaps above, so a slot that was just filled plays its
    // new contents.
    pose_play(at(rt.models, hero), start.hero_sequence, kPreviewBlendTicks, true);
    const std::optional<size_t> held3 = pose_part_of(rt, 3, at(rt.held_classes, 0));
    const std::optional<size_t> held4 = pose_part_of(rt, 4, at(rt.held_classes, 1));
    // With the condition owned, the role 4 item plays the held sequence and the role 3 item goes
    // to its sequence 1, if it has one. Otherwise the role 3 item plays the held sequence and the
    // role 4 item is left alone.
    if (start.condition_owned) {
        if (held4) pose_play(at(rt.models, *held4), start.held_sequence, kPreviewBlendTicks, false);
        if (held3 && at(rt.models, *held3).pose && at(rt.models, *held3).pose->sequence(1))
            preview_part_anim_start(at(rt.models, *held3), 1);
    } else if (held3) {
        pose_play(at(rt.models, *held3), start.held_sequence, kPreviewBlendTicks, false);
    }
    // Each started track names its extra models anew. One left over from the previous track loses
    // its entry here, gets no slot in pose_hero and so disappears.
    rt.extras = {};
    for (size_t e = 0; e < start.extras.size(); ++e) {
        const std::optional<game::PreviewExtraModel>& extra = start.extras[e];
        if (!extra) continue;
        for (size_t i = 0; i < rt.models.size(); ++i) {
            PreviewPart& p = at(rt.models, i);
            if (p.role != 13 || p.class_id != extra->class_id) continue;
            // A part serves one extra only. Two extras of the same class take two different parts,
            // say 5 and then 6; if the roster holds just one such part, the second extra stays
            // unused.
            if (std::any_of(rt.extras.begin(), rt.extras.end(),
                            [i](const PreviewExtraSlot& s) { return s.used && s.part == i; }))
                continue;
            // The start at sequence 0 clears what an earlier track left in the part, and the
            // extra's own sequence is then played from there.
            preview_part_anim_start(p, 0);
            pose_play(p, static_cast<uint8_t>(extra->sequence), kPreviewBlendTicks, false);
            at(rt.extras, e) = {true, i};
            break;
        }
    }
}

// The hero's joints of a few items, built into the item's own frame and
// posed from it.
std::vector<Ps2Mat4> pose_from_hero_joints(const PreviewPart& item, const PreviewPart& hero,
                                           std::span<const uint8_t> joints, uint32_t pad) {
    if (!item.pose || !hero.pose) return {};
    const std::optional<formats::MobyFrame> frame = game::build_moby_pose(
        *hero.pose, hero.anim, hero.blend ? &*hero.blend : nullptr, {}, {}, item.pose.get(), joints, pad);
    // When no frame can be built from the hero's joints, the item falls back to its own animation.
    if (!frame) return pose_whole(item);
    formats::MobyAnimState held;
    // Both sequence numbers name the snapshot, so the evaluation takes the frame just built as the
    // whole pose and not one of the item's stored sequences.
    held.current_sequence = formats::kSnapshotSequence;
    held.target_sequence = formats::kSnapshotSequence;
    return formats::evaluate_pose_default(*item.pose, held, &*frame);
}

// The array has 21 places but 15 values; the other six are zero. The caller passes only the first
// 15, since the zeros would otherwise be read as joint 0.
constexpr std::array<uint8_t, 21> kPoseRole4Class433Joints{8, 9, 10, 16, 17, 25, 26, 29, 30, 33, 34, 35, 36, 41, 44};
constexpr std::array<uint8_t, 2> kPoseRole4Joints{8, 10};
constexpr std::array<uint8_t, 4> kPoseRole5Joints{100, 101, 102, 103}, kPoseRole6Joints{94, 95, 96, 97};

// The hero's pose: with his joint list 24, its first joint scaled by the
// hero's joint scale factor.
std::vector<Ps2Mat4> pose_hero_joints(const PreviewRt& rt, const PreviewPart& hero) {
    // Index 2 is joint list 24, the third of the first-joint lists. The present flag is tested and
    // not the joint, because 0 is also a valid joint number.
    const HeroJointFirst& scaled = at(rt.hero_joints, 2);
    if (!hero.pose || !scaled.present) return pose_whole(hero);
    formats::JointManipulator m;
    m.scale = {rt.joint_scale, rt.joint_scale, rt.joint_scale};
    m.joint = scaled.joint;
    const std::array<formats::JointManipulator, 1> override{m};
    // The scale reaches only this evaluation. The attachment points are computed by a separate
    // call without it, so the hero's joint scale does not enter into them.
    return formats::evaluate_pose(*hero.pose, hero.anim, hero.blend ? &*hero.blend : nullptr, {}, override);
}

// Step 7: the hero, his held items at his attachment points and the extra
// models of his page's script.
void pose_hero(PreviewRt& rt, const GadgetsPreview& request, uint32_t n, const PreviewGameView& game,
               ItemJointPose& joint_pose, std::vector<std::optional<PoseSlot>>& slots) {
    const std::optional<size_t> hero_index = pose_part_of(rt, 0, 0);
    // Without a hero part no slot is filled here, so the held items and extras stay hidden too.
    if (!hero_index) return;
    PreviewPart& hero = at(rt.models, *hero_index);
    // The flag is set again whenever a frame has no hero page, so each opening starts the hero and
    // the script afresh while keeping the script's tables. The joint scale is also read only here,
    // so a change made while the page is open shows at the next opening.
    if (rt.hero_first_frame) {
        preview_part_anim_start(hero, 0);
        hero.blend.reset();
        rt.joint_scale = game.joint_scale;
        rt.slot = game::preview_slot_new(rt.slot.tables);
        rt.hero_first_frame = false;
    }
    // The held items of roles 3, 4 and 5.
    const std::array<int32_t, 3> held_items{request.hero_items[0], request.hero_items[2], request.hero_items[1]};
    // Runs in step with held_items and held_classes. The request's order differs: roles 3, 4 and 5
    // take its items 0, 2 and 1.
    const std::array<uint8_t, 3> held_roles{3, 4, 5};
    std::optional<int32_t> selected;
    for (size_t k = 0; k < 3; ++k) {
        const int32_t c = pose_item_class(game, at(held_items, k));
        // The comparison is by class, not by item, so changing to another item with the same model
        // neither restarts the part nor selects a new animation.
        if (c == at(rt.held_classes, k)) continue;
        at(rt.held_classes, k) = c;
        if (const std::optional<size_t> p = pose_part_of(rt, at(held_roles, k), c)) preview_part_anim_start(at(rt.models, *p), 0);
        // If several roles change in one frame, the last in the order 3, 4, 5 decides which item
        // the script is told about.
        selected = at(held_items, k);
    }
    if (selected) game::preview_select_anim(rt.slot, *selected, rt.hero_seq_base);
    const std::array<uint32_t, 3> held_ids{static_cast<uint32_t>(held_items[0]), static_cast<uint32_t>(held_items[1]),
                                           static_cast<uint32_t>(held_items[2])};
    // The hero and his script go forward one step at a time, because the flag the script listens
    // to belongs to a single step. With n at 3 and a track starting on the second step, the third
    // step already plays the new sequence.
    for (uint32_t k = 0; k < n; ++k) {
        pose_advance(hero, 1);
        const bool tick = (hero.anim.advance_flags & 2) != 0;
        if (const std::optional<game::TrackStart> start = game::preview_next_track(rt.slot, tick, held_ids, game.items))
            pose_track(rt, *hero_index, *start);
    }
    const Ps2Mat34 rows = pose_euler(0.0f, 0.0f, kPosePi);
    slots.at(*hero_index) = pose_slot(pose_hero_joints(rt, hero), rows, kHeroPlace.x, kHeroPlace.y, kHeroPlace.depth);
    // The attachment points in the hero's placement.
    std::vector<formats::PoseJointList> lists;
    // The lists go in the order of the attachments, so matrix number a belongs to attachment
    // number a.
    for (const HeroAttachment& a : rt.attachments) lists.push_back(a.joints);
    const std::vector<Ps2Mat4> points =
        hero.pose && !lists.empty()
            ? formats::pose_matrices(*hero.pose, hero.anim, hero.blend ? &*hero.blend : nullptr, lists)
            : std::vector<Ps2Mat4>{};
    const Ps2Vec place{Ps2Float::from_host(kHeroPlace.x), Ps2Float::from_host(kHeroPlace.y),
                       Ps2Float::from_host(kHeroPlace.depth), formats::ps2::kZero};
    // The points are composed with the hero's own scale, rows and place, so that they follow the
    // hero as he is drawn.
    const Ps2Float hero_scale = Ps2Float::from_host(at(rt.parts, *hero_index).scale);
    // Finds the point by its id, not by its index, as the two part ways once a list did not read:
    // if lists 0, 1 and 3 are there, id 3 sits at index 2. The slot comes back without joints,
    // which the caller fills in. An id that is not there gives nothing, and the part stays hidden.
    const auto attachment = [&](int64_t id) -> std::optional<PoseSlot> {
        for (size_t a = 0; a < rt.attachments.size() && a < points.size(); ++a) {
            if (at(rt.attachments, a).id != id) continue;
            const Ps2Mat4 m = formats::ps2_matrix_compose_offset(at(points, a), rows, place, hero_scale);
            PoseSlot s;
            s.rows = pick_matrix_rows(m, 0, 1, 2);
            s.pos = {m[3].x.to_host(), m[3].y.to_host()};
            s.depth = m[3].z.to_host();
            return s;
        }
        return std::nullopt;
    };
    // Each held part at its point.
    const int32_t role2_class = pose_item_class(game, request.hero_items[3]);
    // Roles 5 and 6 are two parts of one item: both follow the request's item 1.
    const int32_t role56_class = pose_item_class(game, request.hero_items[1]);
    const std::array<uint8_t, 3> shown12{request.hero_kind, request.hero_flags[0], request.hero_flags[1]};
    for (size_t i = 0; i < rt.models.size(); ++i) {
        PreviewPart& p = at(rt.models, i);
        std::optional<PoseSlot> at_point;
        std::vector<Ps2Mat4> joints;
        // True while the part is to be posed from its own animation after the switch. The cases
        // that borrow the hero's joints fill in the joints themselves and clear it, which also
        // skips the n steps below.
        bool whole = true;
        switch (p.role) {
        case 1:
            at_point = attachment(5);
            break;
        case 2:
            if (p.class_id != role2_class) break;
            // The animation starts over only when the class changes; otherwise each frame would
            // throw it back to its first step.
            if (p.class_id != rt.role2_class) {
                rt.role2_class = p.class_id;
                preview_part_anim_start(p, 0);
                if (p.class_id == 607) {
                    pose_play(p, 6, kPreviewBlendTicks, false);
                    p.loops = 8;
                } else {
                    pose_play(p, 1, kPreviewBlendTicks, false);
                }
            }
            at_point = attachment(5);
            break;
        case 3: {
            if (p.class_id != at(rt.held_classes, 0)) break;
            // The second word of the item's record is the attachment id. A missing record gives id
            // 0, the first attachment list.
            const int32_t id = static_cast<int32_t>(vec16_get_or_zero(game.items, request.hero_items[0])[1]);
            at_point = attachment(id);
            const int32_t item = request.hero_items[0];
            if (at_point && p.pose && hero.pose && (item == 17 || item == 20 || item == 25)) {
                // These items skip the common loop below, so their n steps are taken here. Their
                // pose borrows hero joints 55 to 70, both ends included, which makes 16 joints.
                pose_advance(p, n);
                joints = joint_pose.pose(*p.pose, p.anim, p.blend ? &*p.blend : nullptr, *hero.pose, hero.anim,
                                         hero.blend ? &*hero.blend : nullptr, 55, 70);
                whole = false;
            }
            break;
        }
        case 4:
            if (p.class_id != at(rt.held_classes, 1)) break;
            at_point = attachment(4);
            if (p.class_id == 433)
                joints = pose_from_hero_joints(p, hero, std::span<const uint8_t>(kPoseRole4Class433Joints).first(15), 6);
            else
                joints = pose_from_hero_joints(p, hero, kPoseRole4Joints, 0);
            whole = false;
            break;
        case 5:
        case 6:
            if (p.class_id != role56_class) break;
            at_point = attachment(p.role == 5 ? 2 : 3);
            joints = pose_from_hero_joints(p, hero, p.role == 5 ? std::span<const uint8_t>(kPoseRole5Joints)
                                                                : std::span<const uint8_t>(kPoseRole6Joints),
                                           0);
            whole = false;
            break;
        case 12: {
            // Each class has its own switch in the request: 407 the hero kind, 614 the first hero
            // flag, any other the second. Only the value 1 shows the part, so a hero kind other
            // than 1 hides class 407 even with the page open.
            const size_t k = p.class_id == 407 ? 0 : p.class_id == 614 ? 1 : 2;
            if (at(shown12, k) != 1) break;
            // Attachment ids are places in kHeroAttachmentLists, so 8 stands for joint list 30 and
            // 7 for joint list 29.
            at_point = attachment(p.class_id == 407 ? 8 : 7);
            break;
        }
        default:
            // The remaining roles are not placed on the hero here; the extra models among them get
            // their slots after the loop.
            continue;
        }
        // A part without a point gets no slot, and its animation stands still until it has one
        // again.
        if (!at_point) continue;
        if (whole) {
            for (uint32_t k = 0; k < n; ++k) {
                formats::anim_advance(p.anim, *p.pose);
                // Class 607's sequence 6 loops a few times, then goes on to 1.
                if (p.role == 2 && p.class_id == 607 && p.anim.current_sequence == 6 && (p.anim.advance_flags & 2)) {
                    // The count starts at 8 and drops at the end of each loop, so the eighth end
                    // brings it to 0 and starts sequence 1. It cannot go below 0, where the
                    // unsigned byte would wrap to 255.
                    p.loops = p.loops > 0 ? static_cast<uint8_t>(p.loops - 1) : 0;
                    if (p.loops == 0) pose_play(p, 1, kPreviewBlendTicks, false);
                }
            }
            joints = pose_whole(p);
        }
        at_point->joints = std::move(joints);
        slots.at(i) = std::move(*at_point);
    }
    // Forgets the class once nothing is held there, so taking the same item up again starts its
    // animation from the beginning.
    if (role2_class < 1) rt.role2_class = -1;
    // The extra models at the hero's place, with their own animation.
    for (const PreviewExtraSlot& e : rt.extras) {
        if (!e.used) continue;
        PreviewPart& p = at(rt.models, e.part);
        pose_advance(p, n);
        slots.at(e.part) = pose_slot(pose_whole(p), rows, kHeroPlace.x, kHeroPlace.y, kHeroPlace.depth);
    }
}

Ps2Vec pose_light_row(const std::array<uint32_t, 4>& w) {
    // The words are taken as the bits of floats, without a numeric conversion.
    return {Ps2Float::from_bits(w[0]), Ps2Float::from_bits(w[1]), Ps2Float::from_bits(w[2]), Ps2Float::from_bits(w[3])};
}

void pose_set_visibility(platform::World& w, platform::Entity e, platform::Visibility v) {
    if (!w.alive(e)) return;
    // An entity that already has the wanted visibility is not written, so it does not count as
    // changed.
    if (const platform::Visibility* now = w.get<platform::Visibility>(e); now && *now == v) return;
    w.insert(e, v);
}

}  // namespace

uint32_t preview_elapsed(uint64_t frame, uint64_t last) {
    // A frame number that went backwards gives 0 steps, where the unsigned subtraction would give
    // a huge count. The cap is applied in 64 bits before narrowing: a gap of 4294967297 frames
    // would otherwise be cut down to 1.
    if (frame < last) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(frame - last, kMaxPreviewSteps));
}

std::array<screen_canvas::CanvasView, 5> preview_canvas_views(const GadgetsPreview& r) {
    const std::array<float, 4> dark{8.0f / 255.0f, 8.0f / 255.0f, 16.0f / 255.0f, 1.0f};
    const auto view = [&](bool on, const std::array<int32_t, 4>& rect, bool gold) {
        screen_canvas::CanvasView v;
        v.clear_colour = dark;
        // A canvas that is off keeps the default view apart from its clear colour, so equal
        // requests give equal views and the caller's comparison holds.
        if (!on) return v;
        v.state = gold ? 1 : 0;
        // The bolt's canvas is cleared to black with alpha 0, while the others are cleared to an
        // opaque dark blue.
        if (gold) v.clear_colour = {0.0f, 0.0f, 0.0f, 0.0f};
        const float x = static_cast<float>(rect[0]), y = static_cast<float>(rect[1]);
        const float wd = static_cast<float>(rect[2]), ht = static_cast<float>(rect[3]);
        v.rect = {x, y, wd, ht};
        // The scale below divides the half sizes 256 and 208, which gives about 406.35 across and
        // 426.01 down.
        v.projection = {256.0f / 0.63f, 208.0f / 0.48825f};
        // The middle of the rectangle: x 100, y 40, width 200 and height 120 give the centre (200,
        // 100).
        v.centre = {x + wd * 0.5f, y + ht * 0.5f};
        v.fixed_scale = 1;
        v.scale = {0.63f, 0.48825f};
        return v;
    };
    // The order must be that of the canvas indexes in PreviewRt, since the system pairs the two by
    // position.
    return {view(r.hero_kind != kPreviewAbsent, r.hero_rect, false),
            view(r.item_kind != kPreviewAbsent, r.item_rect, false),
            view(r.ammo.kind != kPreviewAbsent, r.ammo_rect, false),
            view(r.bolt.kind != kPreviewAbsent, r.bolt_rect, true),
            view(r.girl_tag != kGirlPoseAbsent, r.girl_rect, false)};
}

std::array<uint32_t, 4> vec16_get_or_zero(const std::vector<std::array<uint32_t, 4>>* table, int32_t index) {
    // A negative index reads record 0, not zeros; only a missing table or an index past its end
    // gives four zeros.
    const size_t i = static_cast<size_t>(std::max(index, 0));
    if (!table || i >= table->size()) return {};
    return at(*table, i);
}

Ps2Mat34 pick_matrix_rows(const Ps2Mat4& m, size_t i, size_t j, size_t k) { return {at(m, i), at(m, j), at(m, k)}; }

std::vector<Ps2Mat4> ItemPoseFromHeroJoints::pose(const formats::MobyBindPose& item, const formats::MobyAnimState& state,
                                                  const formats::MobyFrame* blend, const formats::MobyBindPose& hero,
                                                  const formats::MobyAnimState& hero_state,
                                                  const formats::MobyFrame* hero_blend, uint8_t first_joint,
                                                  uint8_t last_joint) {
    const std::optional<formats::MobyFrame> hand = formats::snapshot_pose_default(hero, hero_state, hero_blend);
    // With no snapshot of the hero, or with a reversed joint range, the item is shown in its own
    // animation.
    if (!hand || last_joint < first_joint) return formats::evaluate_pose_default(item, state, blend);
    std::vector<uint8_t> joints;
    // The counter is wider than the joint numbers: with a last joint of 255, a byte would wrap to
    // 0 and the loop would not end.
    for (unsigned j = first_joint; j <= last_joint; ++j) joints.push_back(static_cast<uint8_t>(j));
    game::ItemClassRecord rest;
    // The block is built from the hero's snapshot against the item's own joint records; the rest
    // of the record keeps its default values.
    rest.pose.joint_records = item.joint_records;
    const formats::MobyFrame block = game::joint_block_build(*hand, rest, joints);
    // The rotations alone, as the item's captured pose.
    formats::MobyFrame rotations;
    rotations.quaternions = block.quaternions;
    // Each rotation takes 8 bytes at the front of the payload, so 16 of them take 128 bytes. What
    // follows in the block is left out, and a shorter payload is copied only as far as it goes.
    const size_t rotation_bytes = std::min(block.payload.size(), 8 * block.quaternions.size());
    rotations.payload.assign(block.payload.begin(), block.payload.begin() + static_cast<std::ptrdiff_t>(rotation_bytes));
    // Shown from its start: the captured pose itself, no step toward a next frame.
    formats::MobyAnimState held = state;
    held.current_sequence = formats::kSnapshotSequence;
    held.phase = formats::ps2::kZero;
    return formats::evaluate_pose_default(item, held, &rotations);
}

uint8_t item_flag_of_class(const std::optional<game::ItemClassTable>& classes, const std::array<uint8_t, 37>& flags,
                           int32_t class_id) {
    if (!classes) return 0;
    // The position in the class table is also the index of the flag, and the first entry of the
    // class decides. At most 36 entries are searched, which keeps the index inside the 37 flags
    // however long the table is.
    const size_t n = std::min<size_t>(classes->entries.size(), 36);
    for (size_t k = 0; k < n; ++k)
        if (int32_t{at(classes->entries, k).second} == class_id) return at(flags, k);
    return 0;
}

PreviewGameView preview_game_view(const gameplay::Play& play, const PreviewRt& rt) {
    PreviewGameView view;
    // The view borrows: it points into the item table here and the function below refers to the
    // play state, so it must not outlive either of them.
    view.items = &rt.item_table;
    view.joint_scale = play.game.tick.hero.head_scale.to_host();
    view.item_flag = [&play](int32_t class_id) {
        return item_flag_of_class(play.item_classes, play.game.tick.hero.equipment.aim.item_upgrade, class_id);
    };
    return view;
}

std::vector<std::optional<PoseSlot>> preview_pose_frame(PreviewRt& rt, const GadgetsPreview& request,
                                                        const PreviewGameView& game, ItemJointPose& joints) {
    std::vector<std::optional<PoseSlot>> slots(rt.models.size());
    const uint32_t n = preview_elapsed(request.frame, rt.last_frame);
    // The frame is stored even when nothing is requested, so a part that is shown later advances
    // only by the frames since the previous call and not by the whole time it was hidden.
    rt.last_frame = request.frame;
    if (request.hero_kind != kPreviewAbsent)
        pose_hero(rt, request, n, game, joints, slots);
    else
        rt.hero_first_frame = true;
    if (request.item_kind != kPreviewAbsent) {
        // The key joins both animation numbers, so a change in either restarts the part: 3 and 2
        // give 3002. The second number is also the sequence to restart with.
        const int32_t key = game::strict_add(game::strict_mul(request.item_anim_a, 1000), int32_t{request.item_anim_b});
        for (size_t i = 0; i < rt.models.size(); ++i) {
            PreviewPart& p = at(rt.models, i);
            // For item kind 1 the role 8 parts are taken whatever their class; role 7 parts must
            // have the requested class. The loop does not stop at the first match, so every
            // matching part gets a slot.
            if (!((p.role == 8 && request.item_kind == 1) || (p.role == 7 && p.class_id == request.item_class))) continue;
            at(slots, i) = pose_requested(p, key, request.item_anim_b, n, request.item_angles, request.item_pos,
                                      request.item_depth);
        }
    }
    const std::array<std::pair<const PreviewEntry*, uint8_t>, 2> entries{{{&request.ammo, 9}, {&request.bolt, 10}}};
    for (const auto& [entry, role] : entries) {
        // The end mark closes the whole list, so on the ammunition entry it hides the bolt too,
        // whereas an absent entry is merely passed over.
        if (entry->kind == kPreviewEndOfEntries) break;
        if (entry->kind == kPreviewAbsent) continue;
        for (size_t i = 0; i < rt.models.size(); ++i) {
            PreviewPart& p = at(rt.models, i);
            if (p.role != role || p.class_id != entry->class_id) continue;
            // The class serves as the key, so the part starts sequence 0 when first shown and
            // carries on from where it stood after being hidden.
            at(slots, i) = pose_requested(p, entry->class_id, 0, n, entry->angles, entry->pos, entry->depth);
        }
    }
    if (request.girl_tag != kGirlPoseAbsent) {
        const formats::MobyFrame* snapshot =
            request.girl_tag != kGirlPoseNoBlend && request.girl_snapshot ? &*request.girl_snapshot : nullptr;
        for (size_t i = 0; i < rt.models.size(); ++i) {
            PreviewPart& p = at(rt.models, i);
            if (p.role != 11 || !p.pose) continue;
            // Her animation is not advanced here: the request brings the finished state each
            // frame, and the elapsed steps do not touch it.
            p.anim = request.girl_anim;
            at(slots, i) = pose_slot(formats::evaluate_pose_default(*p.pose, p.anim, snapshot), pose_euler(0, 0, kPosePi),
                                 kGirlPlace.x, kGirlPlace.y, kGirlPlace.depth);
        }
    }
    return slots;
}

platform::Mat4 preview_placement(const platform::Mat4& basis, const PoseSlot& slot, float scale) {
    // The console's rows and place in render axes, as for every moby:
    // (x, y, z) becomes (x, z, -y).
    const float k = scale / 1024.0f;
    // Column r of the result is row r of the slot, turned into render axes and scaled. The place
    // gets the same turn but no scale, so a part's size does not move it.
    const auto column = [&](size_t r) {
        const Ps2Vec& v = at(slot.rows, r);
        return platform::Vec4{v.x.to_host() * k, v.z.to_host() * k, -v.y.to_host() * k, 0.0f};
    };
    return basis * platform::Mat4::from_columns(column(0), column(1), column(2),
                                                {slot.pos[0], slot.depth, -slot.pos[1], 1.0f});
}

platform::Mat4 preview_scene_basis(const platform::Transform& anchor, const platform::Mat4& scene) {
    // Undoes the menu scene's matrix and then applies the anchor: a model standing exactly at the
    // scene matrix ends up exactly at the anchor, so the scene moves along with it.
    return anchor.matrix() * scene.inverse();
}

PreviewWrite preview_write_out(PreviewRt& rt, std::span<const std::optional<PoseSlot>> slots,
                               const platform::Transform& anchor, const PreviewGameView& game) {
    PreviewWrite out;
    out.placed.resize(rt.models.size());
    const platform::Mat4 basis = preview_scene_basis(anchor, rt.scene);
    // The level's lights with the menu light in its record.
    std::optional<formats::DirectionalLights> lights = rt.lights;
    if (lights) {
        // The lights are a copy, so the level's own record 14 in PreviewRt stays as it was while
        // this frame uses the menu light in its place.
        formats::LightRecord& menu = at(lights->records, kPreviewLightRecord);
        menu.rows = {pose_light_row(rt.light_words_a), pose_light_row(rt.light_words_b), Ps2Vec{}, Ps2Vec{}};
    }
    for (size_t i = 0; i < rt.models.size() && i < slots.size(); ++i) {
        PreviewPart& p = at(rt.models, i);
        // This comes before the slot test, so a hidden part also follows its flag and has the
        // right material by the time it appears. The variant starts at 2, which makes the first
        // flag of 0 or 1 count as a change.
        if (p.role == 3 || p.role == 7) {
            const uint8_t flag = game.item_flag ? game.item_flag(p.class_id) : 0;
            if (flag != p.variant) {
                p.variant = flag;
                out.materials.push_back({i, p.class_id, flag});
            }
        }
        const std::optional<PoseSlot>& slot = at(slots, i);
        // A part without a slot keeps its old palette and instance bytes; the missing entry in
        // placed is what hides it.
        if (!slot) continue;
        const MenuModelPartLayout& layout = at(rt.parts, i);
        // The palette is shared by all parts, so a pose with more joints than the layout reserved
        // is cut off before it runs into the next part's matrices.
        const size_t count = std::min<size_t>(slot->joints.size(), layout.palette_size);
        for (size_t m = 0; m < count; ++m) {
            // A matrix takes 64 bytes, four rows of four words: with base 10, joint 2 starts at
            // byte 768.
            const size_t offset = (size_t{layout.palette_base} + m) * 64;
            if (offset + 64 > rt.palette_bytes.size()) break;
            for (size_t r = 0; r < 4; ++r)
                for (size_t c = 0; c < 4; ++c) {
                    const uint32_t bits = slot->joints[m][r][static_cast<int>(c)].bits;
                    std::memcpy(rt.palette_bytes.data() + offset + 16 * r + 4 * c, &bits, 4);
                }
        }
        std::optional<formats::MobyLightMatrices> light;
        if (lights) {
            const formats::MobyLightMatrix matrix{slot->rows[0], slot->rows[1], slot->rows[2]};
            // Parts of roles 3 and 7 whose flag is 1 get their light from a different set-up than
            // the rest, with the same words and factor. The variant must therefore be brought up
            // to date before this point.
            light = (p.role == 3 || p.role == 7) && p.variant == 1
                        ? formats::moby_light_setup(matrix, *lights, kPreviewLightWord, kPreviewLightAmbient,
                                                    kPreviewLightFactor)
                        : formats::light_matrices(matrix, *lights, kPreviewLightWord, kPreviewLightAmbient,
                                                  kPreviewLightFactor);
        }
        const std::array<uint8_t, kMobyInstanceBytes> record = menu_render::moby_instance_record_bytes(
            preview_placement(basis, *slot, layout.scale), light ? &*light : nullptr, layout.palette_base);
        // The record's position is the part's index, so hidden parts keep their place and the
        // others do not shift.
        if ((i + 1) * kMobyInstanceBytes <= rt.instance_bytes.size())
            std::copy(record.begin(), record.end(),
                      rt.instance_bytes.begin() + static_cast<std::ptrdiff_t>(i * kMobyInstanceBytes));
        // The transform is read back from the record's first 64 bytes, so the entity stands where
        // the instance data says and not at a second, separately rounded result.
        at(out.placed, i) = moby_record_transform(std::span<const uint8_t>(record).subspan(0, 64));
    }
    return out;
}

void set_part_material(platform::Commands& commands, MobyGroupRenderState& group, const PreviewMaterialChange& change) {
    // A negative class cannot be turned into the unsigned number the switch takes, so such a
    // change is dropped.
    if (change.class_id < 0) return;
    switch_metal_variant(commands, group.cache, game::narrow<uint32_t>(change.part),
                         static_cast<uint32_t>(change.class_id), change.variant == 1);
}

void menu_models_pose_system(platform::World& w, ItemJointPose& joints) {
    PreviewRt* rt = w.resource_bypass_change<PreviewRt>();
    if (!rt) return;
    platform::Transform anchor;
    // The first fly camera that has a transform is the anchor; with none, the default transform is
    // used.
    for (const platform::Entity e : w.entities_with<FlyCam>())
        if (const platform::Transform* t = w.get<platform::Transform>(e)) {
            anchor = *t;
            break;
        }
    // The request counts only while the pause menu's mode is on.
    GadgetsPreview request;
    if (const GadgetsPreview* wanted = w.resource<GadgetsPreview>()) {
        const gameplay::MenuMode* mode = w.resource<gameplay::MenuMode>();
        if (mode && mode->mode == 3)
            request = *wanted;
        else
            request.frame = wanted->frame;
    }
    // The canvases.
    if (const screen_canvas::Canvases* canvases = w.resource<screen_canvas::Canvases>()) {
        const std::array<screen_canvas::CanvasView, 5> views = preview_canvas_views(request);
        for (size_t k = 0; k < views.size() && k < rt->canvases.size(); ++k) {
            const uint64_t index = at(rt->canvases, k);
            // The view is compared through the read-only resource first, and the mutable one is
            // fetched only for a real difference, so an unchanged frame does not mark the canvases
            // as changed.
            if (index >= canvases->list.size() || at(canvases->list, index).view == at(views, k)) continue;
            at(w.res_mut<screen_canvas::Canvases>().list, index).view = at(views, k);
        }
    }
    const gameplay::Play* play = w.resource<gameplay::Play>();
    // Without a play state the view is empty: items read as zero records, which makes every held
    // class -1.
    const PreviewGameView game = play ? preview_game_view(*play, *rt) : PreviewGameView{};
    const std::vector<std::optional<PoseSlot>> slots = preview_pose_frame(*rt, request, game, joints);
    const PreviewWrite write = preview_write_out(*rt, slots, anchor, game);
    if (rt->group)
        for (const PreviewMaterialChange& change : write.materials) set_part_material(w.commands(), *rt->group, change);
    for (size_t i = 0; i < rt->models.size(); ++i) {
        PreviewPart& p = at(rt->models, i);
        const bool shown = at(write.placed, i).has_value();
        // Visibility is written only when the part appears or disappears, for all its meshes
        // together.
        if (shown != p.shown) {
            for (const platform::Entity e : p.entities)
                pose_set_visibility(w, e, shown ? platform::Visibility::Inherited : platform::Visibility::Hidden);
            p.shown = shown;
        }
        if (!shown) continue;
        for (const platform::Entity e : p.entities) {
            if (!w.alive(e)) continue;
            // A mesh that already stands in the right place is left alone, so a still model causes
            // no transform changes.
            if (const platform::Transform* t = w.get<platform::Transform>(e); t && same_transform(*t, *at(write.placed, i)))
                continue;
            w.insert(e, *at(write.placed, i));
        }
    }
    // The buffers come last, when both byte arrays hold this frame's data. The store is fetched
    // without marking it changed, and each buffer is written only if its bytes differ.
    if (platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>(); buffers && rt->group) {
        write_storage_buffer_if_changed(*buffers, rt->group->instance_buffer, rt->instance_bytes);
        write_storage_buffer_if_changed(*buffers, rt->group->palette_buffer, rt->palette_bytes);
    }
}

}  // namespace qz::engine::menu_models
