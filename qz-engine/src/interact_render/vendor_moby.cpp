/*
 * Spawns, poses and voices the vendor's moby and works out where its screen joints lie. Spawning
 * takes a slot in the moby table, places it from the follow camera's view, and refreshes the grid
 * entry last. The animation commands and class sounds find the moby by its row in that table and
 * do nothing when the row is past its end. The commands change the row's animation state through
 * class data from the level's class map, and the screen joints are computed from that state
 * together with the row's matrix, position and scale.
 */
#include "qz-engine/src/interact_render/vendor_moby.hpp"

#include <algorithm>
#include <array>

#include "core/src/checked.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::engine::interact_render {

namespace {

// Values of a command's `kind` as apply_moby_anim_commands switches on them; any other kind is
// ignored.
constexpr uint8_t kVendorMobySetPose = 0, kVendorMobyPlay = 1, kVendorMobySpeed = 2;

// Puts the animation state straight on one frame, without a blend: current and target sequence
// become the same, and step and trigger count come from the new sequence. Both checks stand before
// the first write, so a sequence or frame the class does not have leaves the state as it was.
void vendor_moby_set_pose(game::MobyRecord& m, const formats::MobyBindPose& cls,
                          const game::vendor::VendorAnimCommand& c) {
    const formats::MobySequence* s = cls.sequence(c.sequence);
    if (s == nullptr) return;
    const int32_t n = s->frame_count();
    // Only the upper end is limited: with 10 frames a value of 25 gives frame 9. With no frames,
    // value 0 gives -1, which becomes 255 as a byte and is turned away by the size test below.
    const uint8_t f = game::wrapping_cast<uint8_t>(std::min(c.value, n - 1));
    // The next frame stays on the last one instead of going round to the start: with 10 frames,
    // frame 4 is followed by 5 and frame 9 by 9 again.
    const int32_t next = int32_t{f} + 1 >= n ? n - 1 : int32_t{f} + 1;
    if (f >= s->frames.size()) return;
    formats::MobyAnimState& a = m.anim;
    a.current_sequence = c.sequence;
    a.target_sequence = c.sequence;
    a.current_frame = f;
    a.next_frame = game::wrapping_cast<uint8_t>(next);
    a.step = at(s->frames, f).step();
    // Clears bit 1 and keeps the other bits, so 7 becomes 5.
    a.advance_flags = game::wrapping_cast<uint8_t>(a.advance_flags & ~2u);
    a.trigger_count = s->trigger_count();
}

constexpr float kVendorMobyAhead = 3.8f, kVendorMobyBack = 1.5f;
constexpr uint16_t kVendorMobySpawnMark = 64, kVendorMobySpawnFlag = 0x100;
constexpr uint8_t kVendorMobySpawnState = 3;

// Drops w and limits the other three parts, so an infinity or NaN in the camera cannot spread into
// the placement's sums.
std::array<float, 3> vendor_moby_row(const formats::Ps2Vec& v) {
    using game::creature_host::finite_or_limit;
    return {finite_or_limit(v.x.to_host()), finite_or_limit(v.y.to_host()), finite_or_limit(v.z.to_host())};
}

// An infinite or NaN value as the largest float of its sign.
formats::Ps2Float vendor_moby_finite(formats::Ps2Float f) {
    // An exponent of all ones marks an infinity or NaN; every other bit pattern passes unchanged.
    // Otherwise only the sign bit survives: 0xff800000, minus infinity, becomes 0xff7fffff.
    if ((f.bits & 0x7f800000u) != 0x7f800000u) return f;
    return formats::Ps2Float::from_bits((f.bits & 0x80000000u) | 0x7f7fffffu);
}

}  // namespace

VendorPlacement spawned_vendor_placement(const game::CameraOutput& camera) {
    using formats::Ps2Float;
    using game::creature_host::finite_or_limit;
    const std::array<float, 3> p = {finite_or_limit(camera.eye[0].to_host()), finite_or_limit(camera.eye[1].to_host()),
                                    finite_or_limit(camera.eye[2].to_host())};
    const std::array<float, 3> r0 = vendor_moby_row(camera.rows[0]), r1 = vendor_moby_row(camera.rows[1]),
                               r2 = vendor_moby_row(camera.rows[2]);
    VendorPlacement out;
    std::array<float, 3> spot{};
    // With the camera at the origin, r0 = (1, 0, 0) and r2 = (0, 0, 1), the spot is (3.8, 0,
    // -1.5).
    for (size_t k = 0; k < 3; ++k) {
        const float ahead = p[k] + kVendorMobyAhead * r0[k];
        spot[k] = ahead - kVendorMobyBack * r2[k];
    }
    out.position = {Ps2Float::from_host(spot[0]), Ps2Float::from_host(spot[1]), Ps2Float::from_host(spot[2]),
                    formats::ps2::kZero};
    // Adding pi turns the vendor back towards the camera. atan2 gives -pi to pi, so the sum lies
    // between 0 and 2 pi and taking off one turn is enough: 2.0 becomes 5.14, then -1.14.
    const float h = game::host::one_turn_wrap(game::host::atan2_f32(r0[1], r0[0]) + game::host::kPi);
    out.rotation = {formats::ps2::kZero, formats::ps2::kZero, Ps2Float::from_host(h), formats::ps2::kZero};
    // Negating rows 0 and 1 while keeping row 2 is a half turn about row 2, the counterpart in the
    // matrix of the pi added to the heading. Change one and the other must follow.
    for (size_t k = 0; k < 3; ++k) {
        at(out.rows, 0)[k] = Ps2Float::from_host(-r0[k]);
        at(out.rows, 1)[k] = Ps2Float::from_host(-r1[k]);
        at(out.rows, 2)[k] = Ps2Float::from_host(r2[k]);
    }
    for (size_t r = 0; r < 3; ++r) at(out.rows, r)[3] = formats::ps2::kZero;
    return out;
}

// The template is looked up before a slot is taken, so a level without the vendor class leaves the
// moby table untouched. The result is the new moby's row in the table.
std::optional<uint64_t> spawn_vendor_moby(gameplay::Play& play) {
    // A level without a class map gets an empty one, so the provider has a table to look in.
    const auto templates =
        play.class_templates ? play.class_templates : std::make_shared<const game::ClassTemplateTable>();
    const game::TemplateClassProvider classes(templates);
    if (!classes.class_spawn_template(kVendorMobyClass)) return std::nullopt;
    game::MobyArray& table = play.game.tick.mobys;
    const game::SlotSpawn taken = game::spawn_moby_slot(table, classes, kVendorMobyClass, play.tick());
    if (!taken.taken) return std::nullopt;
    // The blend snapshot belongs to the slot, so it is cleared here to keep an earlier one from
    // mixing into the new vendor's pose.
    game::blend_snapshot_clear(play.game.game, taken.slot);
    const VendorPlacement place = spawned_vendor_placement(play.game.tick.camera.view);
    game::MobyRecord& m = table[taken.slot];
    m.position = place.position;
    m.rotation = place.rotation;
    // The record keeps its matrix as one flat run, four values to a row: row 1, column 2 is
    // element 6.
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 4; ++c) at(m.matrix, 4 * r + c) = at(at(place.rows, r), c);
    m.spawn_mark = kVendorMobySpawnMark;
    m.flags = game::wrapping_cast<uint16_t>(m.flags | kVendorMobySpawnFlag);
    m.state = kVendorMobySpawnState;
    // Runs once the position and matrix are written; any earlier and the grid would be refreshed
    // from the values the slot was spawned with.
    game::moby_refresh_grid(play.game.game, table, classes, taken.slot);
    return taken.slot;
}

void VendorSceneVoice::end_scene_audio(gameplay::AudioState& audio) { audio_out::end_scene_audio(audio); }

void VendorSceneVoice::scene_audio_command(gameplay::AudioState& audio, const game::SceneEvent& event) {
    game::scene_audio_command(audio, event);
}

void VendorSceneVoice::stop_scene_voice(gameplay::AudioState& audio, bool release) {
    audio_out::stop_scene_voice(audio, release);
}

void VendorSceneVoice::sound_frame(gameplay::AudioState& audio, const gameplay::Play& play) {
    // The output is borrowed, so it must outlive this object.
    if (output_ != nullptr) audio_out::mix_menu_play_frame(*output_, audio, play);
}

std::vector<formats::JointList> read_class_joint_lists(formats::Bytes class_bytes, uint32_t n) {
    std::vector<formats::JointList> out;
    const auto parsed = formats::parse_moby_class(class_bytes);
    if (!parsed) return out;
    // A list that cannot be read ends the loop instead of being skipped, so an entry's index in
    // the result is its list number in the class, and the result may be shorter than `n`.
    for (uint32_t k = 0; k < n; ++k) {
        auto list = formats::read_joint_list(class_bytes, parsed.value().header, k);
        if (!list) break;
        out.push_back(std::move(list).value());
    }
    return out;
}

const formats::MobyBindPose* class_data_lookup(const game::ClassTemplateTable* map, uint16_t class_id) {
    if (map == nullptr) return nullptr;
    const auto found = map->find(class_id);
    if (found == map->end()) return nullptr;
    // The pointer is borrowed: it is good only as long as the map's entry keeps its class data.
    return found->second.class_data.get();
}

void refresh_sequence_flag(game::MobyRecord& moby, const formats::MobyBindPose& cls) {
    // Reads the target sequence, so it has to run after a play command has changed it.
    moby.looping_sound = formats::sequence_flag(cls, moby.anim.target_sequence);
}

void apply_moby_anim_commands(gameplay::Play& play, bool present, uint64_t moby,
                              std::span<const game::vendor::VendorAnimCommand> commands) {
    if (!present || moby >= play.game.tick.mobys.size()) return;
    // Looked up by the fixed vendor class, not by the row's own class id, so the row given must
    // hold a vendor.
    const formats::MobyBindPose* cls = class_data_lookup(play.class_templates.get(), kVendorMobyClass);
    if (cls == nullptr) return;
    std::vector<std::optional<formats::MobyFrame>>& slots = play.game.game.class_anim_slots;
    // Row 7 needs 8 entries. The list only grows, so the other mobys' entries stay, and it grows
    // before the loop because anim_play is handed the address of one entry.
    const uint64_t needed = game::strict_add(moby, uint64_t{1});
    if (slots.size() < needed) game::anim_slots_resize(slots, needed, std::optional<formats::MobyFrame>{});
    game::MobyRecord& m = play.game.tick.mobys[moby];
    for (const game::vendor::VendorAnimCommand& c : commands) {
        switch (c.kind) {
            case kVendorMobySetPose: vendor_moby_set_pose(m, *cls, c); break;
            case kVendorMobyPlay:
                if (formats::anim_play(m.anim, *cls, c.sequence, c.value, c.blend, &at(slots, moby)))
                    refresh_sequence_flag(m, *cls);
                break;
            case kVendorMobySpeed: m.anim.speed = formats::Ps2Float::from_host(c.speed); break;
            default: break;
        }
    }
}

std::vector<gameplay::SoundRequest> play_vendor_sounds(gameplay::Play& play, const InteractSound& sound, bool present,
                                                       uint64_t moby, std::span<const uint8_t> indices,
                                                       const gameplay::SoundListener& listener) {
    std::vector<gameplay::SoundRequest> made;
    if (!present || moby >= play.game.tick.mobys.size()) return made;
    const game::MobyRecord& m = play.game.tick.mobys[moby];
    // All requests are made before the first is played, and they are returned even when there is
    // no audio to play them. A repeated index makes a request of its own.
    for (const uint8_t index : indices)
        made.push_back({moby, play.tick(), int32_t{index}, 0, {m.position.x, m.position.y, m.position.z}, m.class_id,
                        m.class_id});
    if (sound.audio == nullptr || sound.starts == nullptr) return made;
    const gameplay::SoundStartContext ctx{1, play.game.tick.hero_row, listener};
    for (const gameplay::SoundRequest& r : made) sound.starts->play_request(*sound.audio, ctx, r, play.game.tick.seed);
    return made;
}

std::vector<std::array<float, 3>> joint_points(const formats::MobyBindPose& cls, const formats::MobyAnimState& state,
                                               std::span<const formats::PoseJointList> lists,
                                               const formats::Ps2Mat34& matrix, formats::Ps2Float scale,
                                               const formats::Ps2Vec& offset) {
    std::vector<std::array<float, 3>> out;
    // An empty list names no joint to place. Leaving out just its point would shift the later ones
    // against their lists, so the whole result is dropped.
    if (lists.empty() || std::ranges::any_of(lists, [](const formats::PoseJointList& l) { return l.empty(); }))
        return out;
    const std::vector<formats::Ps2Vec> at_joints = formats::pose_joints_vec(cls, state, nullptr, lists);
    const std::vector<formats::Ps2Vec> placed = formats::transform_points_scaled(at_joints, matrix, offset, scale);
    out.reserve(placed.size());
    // Conversion to host floats comes last, which keeps the posing and the transform in console
    // arithmetic.
    for (const formats::Ps2Vec& p : placed) out.push_back({p.x.to_host(), p.y.to_host(), p.z.to_host()});
    return out;
}

std::vector<std::array<float, 3>> vendor_screen_joints(const game::MobyRecord& moby, const formats::MobyBindPose& cls,
                                                       std::span<const formats::JointList> lists) {
    std::vector<formats::PoseJointList> pose_lists;
    pose_lists.reserve(lists.size());
    for (const formats::JointList& l : lists) pose_lists.push_back(l.first);
    // Rebuilds three rows from the flat matrix, limiting each value before any arithmetic uses it.
    formats::Ps2Mat34 rows{};
    for (size_t r = 0; r < 3; ++r) {
        formats::Ps2Vec& row = at(rows, r);
        row = {vendor_moby_finite(at(moby.matrix, 4 * r)), vendor_moby_finite(at(moby.matrix, 4 * r + 1)),
               vendor_moby_finite(at(moby.matrix, 4 * r + 2)), vendor_moby_finite(at(moby.matrix, 4 * r + 3))};
    }
    const formats::Ps2Vec offset{vendor_moby_finite(moby.position.x), vendor_moby_finite(moby.position.y),
                                 vendor_moby_finite(moby.position.z), formats::ps2::kOne};
    // The moby's own scale, as a numerator over 1024.
    const formats::Ps2Float scale =
        formats::ps2_mul(vendor_moby_finite(moby.scale), formats::Ps2Float::from_host(1024.0f));
    // A moby scale of 0.5 arrives here as 512, which joint_points takes as half the model's size.
    return joint_points(cls, moby.anim, pose_lists, rows, scale, offset);
}

}  // namespace qz::engine::interact_render
