/*
 * Drives a mission character through a chain of states, one step per update: it waits hidden above
 * its place, descends when the hero enters a trigger cuboid, lands, and waits until the mobys it
 * watches are gone. It then passes through a pause and a series of level requests to a cinematic,
 * after which the restart point is moved and the character stays at its resting height. Progress
 * lives in the moby's state byte and private block, whose size is checked once at the start of
 * each update. A linked camera moby, named by a row word in that block, is started and aimed along
 * the way.
 */
#include "qz-game/src/moby_update/classes/mission_npc.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"

namespace qz::game {

namespace {


// Two flag bits that are set and cleared together. They are set while the character waits above
// its place and again from the pause until the cinematic.
constexpr uint16_t kNpcHidden = 0x41;
constexpr uint8_t kNpcNoGroup = 255;
constexpr uint32_t kNpcFlowMission = 4;
constexpr uint16_t kNpcSignalPlace = 188;
constexpr uint8_t kNpcFinalSequence = 2;
constexpr std::array<uint16_t, 1> kNpcBigHeadClasses = {kNpcBigHeadClass};

namespace npc_state {
// The usual path is 0, 1, 2, 3, 4, 5, 6, 7, 8, 10. State 1 jumps to 10 when the group is already
// dealt with, and state 3 jumps to 10 for one class.
inline constexpr uint8_t kPlacing = 0, kHidden = 1, kDescending = 2, kLanding = 3, kWatching = 4, kPause = 5,
                         kFlowOut = 6, kFlowIn = 7, kCinematic = 8, kFinal = 10;
}  // namespace npc_state

int32_t npc_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
float npc_f32(const MobyArray& t, uint64_t slot, uint64_t offset) { return pvar_read_word(t, slot, offset).to_host(); }
void npc_put_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}

// A row word naming a moby of the table.
std::optional<uint64_t> npc_row(const MobyArray& t, int32_t word) {
    // Row words here are plain indices: 0 names the first moby, while a negative or too large word
    // names none. Callers treat none as a link that is not there.
    if (word < 0 || static_cast<uint64_t>(word) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(word);
}

int32_t npc_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

void npc_set_z(MobyRecord& m, float z) { m.position.z = Ps2Float::from_host(z); }

// A non-finite coordinate counts as the largest finite float of its sign.
float npc_finite(float v) {
    // NaN has no sign to clamp by and is passed on unchanged.
    if (std::isnan(v)) return v;
    if (std::isinf(v)) return v > 0.0f ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    return v;
}

bool npc_hero_inside(const ServicesContext& ctx, int32_t cuboid) {
    // With no trigger cuboid the hero never counts as inside, so the character stays hidden unless
    // its group is already dealt with.
    if (cuboid == -1) return false;
    const Ps2Vec& h = ctx.hero.position;
    const Ps2Vec point{Ps2Float::from_host(npc_finite(h.x.to_host())), Ps2Float::from_host(npc_finite(h.y.to_host())),
                       Ps2Float::from_host(npc_finite(h.z.to_host())), h.w};
    return point_in_hero_joint_box(ctx, point, cuboid);
}

// The cuboid's rotation angles become (0, pitch, yaw); the shared table is
// copied first.
void npc_turn_cuboid(GameState& g, const NpcAim& aim) {
    if (!g.shared_level_record || !g.shared_level_record->shapes) return;
    std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*g.shared_level_record);
    // The shapes get their own copy as well, so holders of the old record or the old shapes keep
    // seeing the old angles.
    auto shapes = std::make_shared<formats::LevelShapes>(*copy->shapes);
    formats::LevelShape& box = at(shapes->cuboids, static_cast<uint64_t>(aim.cuboid));
    const std::array<float, 3> angles{0.0f, aim.pitch, aim.yaw};
    for (size_t k = 0; k < 3; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(at(angles, k));
        // Writes each angle as four bytes, lowest first: 1.0 (0x3f800000) goes out as 00 00 80 3f.
        // Pitch lands at byte 116 and yaw at 120.
        for (size_t b = 0; b < 4; ++b) at(box.bytes, 112 + 4 * k + b) = static_cast<uint8_t>(bits >> (8 * b));
    }
    copy->shapes = std::move(shapes);
    g.shared_level_record = std::move(copy);
}

void npc_play_final(ServicesContext& ctx, uint64_t slot) {
    // The check keeps a sequence that is already current from being started again.
    if (ctx.table[slot].anim.current_sequence != kNpcFinalSequence)
        moby_play_anim(ctx, slot, kNpcFinalSequence, 0, npc_frames(ctx, 20));
}

// Records the moby's group signal (its byte at 188) in the visit list.
void npc_visit_note(ServicesContext& ctx, uint64_t reader, uint64_t target) {
    const MobyRecord& m = ctx.table[target];
    // The place is keyed by the target's class and spawn id, not by its table row.
    const VisitPlace place{kNpcSignalPlace, m.class_id, wrapping_cast<uint16_t>(m.spawn_id), 0};
    visit_record_read(ctx, reader, place.code(), 1, 0);
}

void npc_flow(ServicesContext& ctx, uint32_t kind, int32_t value) { ctx.game.flow_requests.push_back({kind, value, 0}); }

// State 1: the group already dealt with, or the hero in the trigger cuboid.
void npc_hidden(ServicesContext& ctx, uint64_t slot) {
    // Tested before anything else, so a finished group gets no intro, camera or descent. The
    // height is not touched here; state 10 sets it from the next update on.
    if (level_request_pending(ctx, ctx.table[slot].respawn_group)) {
        npc_play_final(ctx, slot);
        MobyRecord& m = ctx.table[slot];
        m.state = npc_state::kFinal;
        m.spawn_mark = 255;
        m.flags = static_cast<uint16_t>(m.flags & ~kNpcHidden);
        m.kept_in_grid = 1;
        return;
    }
    // Runs before the trigger test, so the hero need not be near. Setting mission_intro to 1 keeps
    // the request and the flow message from going out again on later updates.
    if (ctx.game.flow_mode == 0 && ctx.game.mission_intro == 0) {
        level_request_0(ctx, 5, 1);
        ctx.game.mission_intro = 1;
        npc_flow(ctx, kNpcFlowMission, 1);
    }
    if (!npc_hero_inside(ctx, npc_i32(ctx.table, slot, npc_pvar::kTrigger))) return;

    MobyRecord& m = ctx.table[slot];
    m.flags = static_cast<uint16_t>(m.flags & ~kNpcHidden);
    m.kept_in_grid = 1;
    if (const std::optional<uint64_t> camera = mission_npc_camera_row(ctx.table, slot)) {
        // The linked moby may have a smaller block, so its size is checked before its words are
        // written. The descent starts either way.
        if (ctx.table[*camera].pvars.size() >= npc_camera_pvar::kSize) {
            npc_put_i32(ctx.table, *camera, npc_camera_pvar::kTicks, npc_frames(ctx, 420));
            ctx.table[*camera].scene_state = 1;
            for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(ctx.table, *camera, npc_camera_pvar::kCleared + 4 * k, 0);
            // The cuboid is turned once, toward the character at the height where it appears.
            // During the descent only the camera's pitch and yaw words follow it.
            if (const std::optional<NpcAim> aim = mission_npc_aim(ctx.table, ctx.game, *camera, slot))
                npc_turn_cuboid(ctx.game, *aim);
        }
    }
    ctx.table[slot].state = npc_state::kDescending;
}

void npc_descend(ServicesContext& ctx, uint64_t slot) {
    const float rest = npc_f32(ctx.table, slot, npc_pvar::kRestHeight);
    float z = ctx.table[slot].position.z.to_host() - kNpcDescent;
    npc_set_z(ctx.table[slot], z);
    if (const std::optional<uint64_t> camera = mission_npc_camera_row(ctx.table, slot)) {
        // The aim reads the height written just above, so it must come after that write. It is
        // taken before the last step is clamped to the resting height.
        const std::optional<NpcAim> aim = mission_npc_aim(ctx.table, ctx.game, *camera, slot);
        if (aim && ctx.table[*camera].pvars.size() >= npc_camera_pvar::kSize) {
            pvar_write_f32(ctx.table, *camera, npc_camera_pvar::kPitch, Ps2Float::from_host(aim->pitch));
            pvar_write_f32(ctx.table, *camera, npc_camera_pvar::kYaw, Ps2Float::from_host(aim->yaw));
        }
    }
    // The landing starts (sequence 1, no blend) as the character reaches its
    // resting height, when the class has a second sequence.
    if (ctx.table[slot].anim.current_sequence == 0 && z - rest <= 0.0f) moby_play_anim(ctx, slot, 1, 0, 0);
    // The last step may overshoot, so the height is pulled back up: with rest at 10 and z at 9.7,
    // z becomes 10. The landing state begins in the same update.
    if (z <= rest) {
        z = rest;
        npc_set_z(ctx.table[slot], z);
        ctx.table[slot].state = npc_state::kLanding;
    }
}

bool npc_watched_gone(const ServicesContext& ctx, uint64_t slot) {
    for (uint64_t k = 0; k < 3; ++k) {
        // A word that names no moby counts as gone, and so does a moby in state 253 or above. With
        // three empty words the wait ends at once; one watched moby in state 252 or below keeps it
        // going.
        const std::optional<uint64_t> row = npc_row(ctx.table, npc_i32(ctx.table, slot, npc_pvar::kWatched + 4 * k));
        if (row && ctx.table[*row].state <= 252) return false;
    }
    return true;
}

// State 8: the cinematic, the respawn marks, the linked mobys and the end
// of the chain.
void npc_finish(ServicesContext& ctx, uint64_t slot) {
    play_cinematic(ctx, 3);
    ctx.table[slot].flags = static_cast<uint16_t>(ctx.table[slot].flags & ~kNpcHidden);
    GameState& g = ctx.game;
    if (const std::optional<uint64_t> camera = mission_npc_camera_row(ctx.table, slot)) {
        const int16_t id = ctx.table[*camera].spawn_id;
        const uint8_t group = ctx.table[*camera].respawn_group;
        // The mark is the group plus 2, wrapping in a byte: group 3 gives 5, and 255 (no group)
        // gives 1.
        const uint8_t mark = wrapping_add(group, uint8_t{2});
        g.respawn_ids[id] = mark;
        // Without a group the lookup is skipped and the mark is always made pending too. With one,
        // it is pending only while the group's state reads 255.
        if (group == kNpcNoGroup || group_state_lookup(ctx, g.current_level, group) == 255)
            g.pending_respawn_ids[id] = mark;
    }
    if (const std::optional<uint64_t> started = npc_row(ctx.table, npc_i32(ctx.table, slot, npc_pvar::kStarted))) {
        // The started moby is driven through the same block layout as the camera, here for 180
        // ticks instead of 420.
        if (ctx.table[*started].pvars.size() >= npc_camera_pvar::kSize) {
            npc_put_i32(ctx.table, *started, npc_camera_pvar::kTicks, npc_frames(ctx, 180));
            ctx.table[*started].scene_state = 1;
        }
    }
    const std::optional<uint64_t> a = npc_row(ctx.table, npc_i32(ctx.table, slot, npc_pvar::kSignalA));
    const std::optional<uint64_t> b = npc_row(ctx.table, npc_i32(ctx.table, slot, npc_pvar::kSignalB));
    // Both signal mobys must exist; if either is missing, neither is signalled or noted.
    if (a && b) {
        ctx.table[*a].scene_state = 2;
        ctx.table[*b].scene_state = 2;
        npc_visit_note(ctx, slot, *a);
        npc_visit_note(ctx, slot, *b);
    }
    if (ctx.table[slot].respawn_group != kNpcNoGroup) level_request_2(ctx, ctx.table[slot].respawn_group);
    // The restart point becomes the final cuboid's place and turn.
    const int32_t set = npc_i32(ctx.table, slot, npc_pvar::kActiveSet);
    // A level without shapes holds no final cuboid.
    if (const formats::LevelShape* box =
            set >= 0 && g.shared_level_record != nullptr
                ? formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, set)
                : nullptr) {
        // Reached only when the active set names an existing cuboid. Otherwise no checkpoint is
        // committed here and the rest of the finish still runs.
        const std::array<float, 3> c = formats::shape_centre(*box);
        const std::array<float, 3> r = formats::shape_euler(*box);
        RestartPoint p;
        for (size_t i = 0; i < 3; ++i) {
            at(p.position, i) = Ps2Float::from_host(at(c, i));
            at(p.rotation, i) = Ps2Float::from_host(at(r, i));
        }
        checkpoint_commit(ctx, p);
    }
    level_request_5(ctx);
    // Value 0 follows the value 1 of the same kind that the hidden state queued at the intro.
    npc_flow(ctx, kNpcFlowMission, 0);
    ctx.table[slot].state = npc_state::kFinal;
}

}  // namespace

// Expects the character's block to be large enough to hold the camera word; mission_npc_update
// makes sure of that before its own calls.
std::optional<uint64_t> mission_npc_camera_row(const MobyArray& table, uint64_t slot) {
    return npc_row(table, npc_i32(table, slot, npc_pvar::kCamera));
}

std::optional<NpcAim> mission_npc_aim(const MobyArray& table, const GameState& game, uint64_t camera,
                                      uint64_t character) {
    // The camera's block only has to reach the end of the cuboid word here, while writing its
    // other words needs the full size.
    if (table[camera].pvars.size() < npc_camera_pvar::kCuboid + 4) return std::nullopt;
    const int32_t index = npc_i32(table, camera, npc_camera_pvar::kCuboid);
    if (!game.shared_level_record) return std::nullopt;
    const formats::LevelShape* box =
        formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
    if (box == nullptr) return std::nullopt;
    const std::array<float, 3> c = formats::shape_centre(*box);
    const Ps2Vec& p = table[character].position;
    const float dx = p.x.to_host() - c[0], dy = p.y.to_host() - c[1], dz = p.z.to_host() - c[2];
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    // The angles run from the cuboid's centre to the character. An offset of (3, 4, 5) has flat =
    // 5, so pitch is -pi / 4 and yaw about 0.927; a character above the centre gives a negative
    // pitch.
    return NpcAim{index, -host::atan2_f32(dz, flat), host::atan2_f32(dy, dx)};
}

void mission_npc_update(ServicesContext& ctx, uint64_t slot) {
    // The reads and writes of the character's block below rely on this check. A moby with a
    // smaller block does nothing at all.
    if (ctx.table[slot].pvars.size() < npc_pvar::kSize) return;
    scene_big_head_manip(ctx, kNpcBigHeadClasses, 0, Ps2Float::from_host(2.75f));
    const int16_t countdown = wrapping_cast<int16_t>(pvar_read_u16(ctx.table, slot, npc_pvar::kCountdown));
    // Counts toward zero and stops there: 5 becomes 4, 1 becomes 0, and a negative value such as
    // -3 becomes 0 in one update.
    if (countdown != 0)
        pvar_write_u16(ctx.table, slot, npc_pvar::kCountdown,
                       wrapping_cast<uint16_t>(static_cast<int16_t>(std::max<int16_t>(countdown, 1) - 1)));

    switch (ctx.table[slot].state) {
        case npc_state::kPlacing: {
            MobyRecord& m = ctx.table[slot];
            m.activation_distance = 255;
            m.state = npc_state::kHidden;
            pvar_write_u16(ctx.table, slot, npc_pvar::kCountdown, 0);
            // The placed height is read before the character is moved, as both other heights
            // derive from it. Placed at 50 with an appear height of 20, it waits at 70 and comes
            // to rest at 50 - kNpcRestBelow.
            const float z = m.position.z.to_host();
            pvar_write_f32(ctx.table, slot, npc_pvar::kRestHeight, Ps2Float::from_host(z - kNpcRestBelow));
            m.kept_in_grid = 0;
            m.flags = static_cast<uint16_t>(m.flags | kNpcHidden);
            npc_set_z(m, z + npc_f32(ctx.table, slot, npc_pvar::kAppearHeight));
            break;
        }
        case npc_state::kHidden: npc_hidden(ctx, slot); break;
        case npc_state::kDescending: npc_descend(ctx, slot); break;
        case npc_state::kLanding:
            if ((ctx.table[slot].anim.advance_flags & 0x2) != 0) {
                npc_play_final(ctx, slot);
                // The class that skips the wait goes straight to the final state, so it never
                // reaches the cinematic, the checkpoint or the closing requests.
                ctx.table[slot].state =
                    ctx.table[slot].class_id == kNpcSkipsWaitClass ? npc_state::kFinal : npc_state::kWatching;
            }
            break;
        case npc_state::kWatching: {
            if (!npc_watched_gone(ctx, slot)) break;
            const uint32_t phase = ctx.hero.state_phase;
            // These two hero phases hold the chain back. Nothing is stored, so both this and the
            // watched mobys are tested again on the next update.
            if (phase == 7 || phase == 20) break;
            // The countdown was already stepped at the top of this update, so the pause loses its
            // first tick only on the next one.
            pvar_write_u16(ctx.table, slot, npc_pvar::kCountdown, wrapping_cast<uint16_t>(npc_frames(ctx, 45)));
            ctx.table[slot].state = npc_state::kPause;
            break;
        }
        case npc_state::kPause: {
            // The step at the top runs first, so the update that brings the countdown to 0 also
            // leaves the pause.
            if (pvar_read_u16(ctx.table, slot, npc_pvar::kCountdown) != 0) break;
            MobyRecord& m = ctx.table[slot];
            pvar_write_u16(ctx.table, slot, npc_pvar::kSavedCull, m.spawn_mark);
            m.flags = static_cast<uint16_t>(m.flags | kNpcHidden);
            m.state = npc_state::kFlowOut;
            level_request_0(ctx, 3, 0);
            break;
        }
        case npc_state::kFlowOut:
            // States 6, 7 and 8 each hold while flow_mode is 2, then act once and move on.
            // Changing the state along with the request keeps it from being sent again.
            if (ctx.game.flow_mode == 2) break;
            level_request_1(ctx, 3);
            ctx.table[slot].state = npc_state::kFlowIn;
            break;
        case npc_state::kFlowIn:
            if (ctx.game.flow_mode == 2) break;
            level_request_0(ctx, 4, 0);
            ctx.table[slot].state = npc_state::kCinematic;
            break;
        case npc_state::kCinematic:
            if (ctx.game.flow_mode == 2) break;
            npc_finish(ctx, slot);
            break;
        // Written on every update, which also brings down a character that skipped the descent and
        // was still at the height where it appears.
        case npc_state::kFinal: npc_set_z(ctx.table[slot], npc_f32(ctx.table, slot, npc_pvar::kRestHeight)); break;
        default: break;  // 9, and above 10
    }
}

}  // namespace qz::game
