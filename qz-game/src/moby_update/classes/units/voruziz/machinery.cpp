// Level 14's cued prop, group lift, group watcher and folding tower (see
// machinery.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/machinery.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace mcp_pv = voruziz_cued_prop_pvar;
namespace mlf_pv = voruziz_lift_pvar;
namespace mtw_pv = voruziz_tower_pvar;
using voruziz_words::f32_at;
using voruziz_words::i16_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i16;
using voruziz_words::put_i32;

// The constants below feed the four update functions at the end of the file. The camera class is
// compared with ctx.camera_mode, and the two state-like values of 2 are unrelated: one is the
// hero's body override, the other the state of a finished trigger.
constexpr uint32_t kMachineryCameraClass = 20;
constexpr uint8_t kMachineryBodyOutOfGrid = 2;
constexpr uint8_t kMachineryTriggerDone = 2;
// Two flag bits that are set together while a lift member is sunk and cleared together once it
// rises.
constexpr uint16_t kMachineryHidden = 0x0041;
constexpr float kMachinerySink = 20.0f;
constexpr float kMachineryHalfPi = 1.5707964f;
constexpr float kMachineryReach = 0.48f;
constexpr uint32_t kMachineryStoryFlag = 23;
constexpr int32_t kMachineryMessage = 21462;
// Height of tower segment k at index k - 1, in steps of 1.05. The start-up uses it along world z,
// the swing along the base's third matrix row.
constexpr std::array<float, 6> kMachinerySegmentRise = {0.0f, 1.05f, 2.1f, 3.15f, 4.2f, 5.25f};

Ps2Float mch_f(float v) { return Ps2Float::from_host(v); }
float mch_h(Ps2Float v) { return v.to_host(); }

int32_t mch_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// 1 / T, and 0 for a span of no ticks: the move is then complete at once.
float mch_rate(int32_t ticks) { return ticks == 0 ? 0.0f : 1.0f / static_cast<float>(ticks); }

// Guards the signed row numbers held in pvars: a negative number or one past the table gives no
// row instead of a bad index.
std::optional<uint64_t> mch_row(const MobyArray& t, int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// A trigger number that names no row counts as not finished, so the machine waiting on it goes on
// waiting.
bool mch_trigger_done(const MobyArray& t, int32_t n) {
    const std::optional<uint64_t> r = mch_row(t, n);
    return r && t[*r].state == kMachineryTriggerDone;
}

// The id goes into two sets, and only destroyed_ids pairs it with the level number. The lift asks
// moby_spawn_id_marked at start-up and then skips its whole sequence.
void mch_mark_finished(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const int16_t id = ctx.table[row].spawn_id;
    g.destroyed_ids.insert({wrapping_cast<int32_t>(g.current_level), id});
    g.active_ids.insert(id);
}

bool mch_sequence_ended(const MobyRecord& m) { return (m.anim.advance_flags & 2u) != 0; }

// ---- The cued prop ------------------------------------------------------------------

void mch_prop_grid(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // Runs on every tick, so the prop leaves the grid for as long as the override is 2 and gets
    // its class template's setting back on the first tick after. A class without a template gets
    // 0.
    if (hero_body_override(ctx) == kMachineryBodyOutOfGrid) {
        m.kept_in_grid = 0;
        return;
    }
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

// A countdown above 1 counts down; true when it has run out (it is then 0).
bool mch_prop_count(MobyArray& t, uint64_t row) {
    // A countdown of 3 goes 3, 2, 1 with false and reports true on the third call. A start value
    // of 1, 0 or below is true on the first call, so a zero delay costs one tick in the waiting
    // state.
    const int32_t c = i32_at(t, row, mcp_pv::kCountdown);
    if (c > 1) {
        put_i32(t, row, mcp_pv::kCountdown, c - 1);
        return false;
    }
    put_i32(t, row, mcp_pv::kCountdown, 0);
    return true;
}

// State and animation sequence change in one place, with the sequence started at frame 0, because
// several states are left only when their sequence ends.
void mch_prop_to(ServicesContext& ctx, uint64_t row, uint8_t state, uint8_t sequence) {
    ctx.table[row].state = state;
    moby_set_anim_frame(ctx, row, sequence, 0);
}

// ---- The lift -----------------------------------------------------------------------

std::vector<uint64_t> mch_lift_members(const ServicesContext& ctx, int32_t group) {
    // Cut to 64 because the pvar block has 64 home heights (32 + 64 * 4 = 288 bytes). Home k
    // belongs to a member only by its place in this list, so mch_lift_start and mch_lift_rise rely
    // on the same members coming out in the same order.
    std::vector<uint64_t> m = group_members_filtered(ctx, group, group_filter::kPresent);
    if (m.size() > mlf_pv::kMembers) m.resize(mlf_pv::kMembers);
    return m;
}

void mch_lift_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t group = i32_at(t, row, mlf_pv::kGroup);
    // A lift without a group, trigger or event word removes itself, and nothing may touch its row
    // afterwards.
    if (group < 0 || i32_at(t, row, mlf_pv::kTrigger) < 0 || i32_at(t, row, mlf_pv::kEvent) < 0) {
        despawn_moby(ctx, row);
        return;
    }
    // This test comes before any member is moved, so a lift that has already run leaves its group
    // visible at the height it finds it. State 3 has no case in the update and is the resting
    // state.
    if (moby_spawn_id_marked(ctx.game, t, row)) {
        t[row].state = 3;
        return;
    }
    t[row].state = 1;
    const std::vector<uint64_t> members = mch_lift_members(ctx, group);
    for (size_t k = 0; k < members.size(); ++k) {
        MobyRecord& m = t[members[k]];
        // The home height has to be saved before z is lowered, since the rise computes both of its
        // end points from it.
        pvar_write_f32(t, row, mlf_pv::kHomes + 4 * k, m.position.z);
        m.flags = static_cast<uint16_t>(m.flags | kMachineryHidden);
        m.position.z = mch_f(mch_h(m.position.z) - kMachinerySink);
    }
}

void mch_lift_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!mch_trigger_done(t, i32_at(t, row, mlf_pv::kTrigger))) return;
    // The mark is set when the rise begins, not when it ends.
    mch_mark_finished(ctx, row);
    t[row].state = 2;
    const int32_t ticks = mch_frames(ctx, 120);
    // Countdown and rate come from the same tick count, so countdown * rate starts at 1 and falls
    // to 0 during the rise.
    put_i32(t, row, mlf_pv::kCountdown, ticks);
    put_f32(t, row, mlf_pv::kRate, mch_rate(ticks));
    const int32_t event = i32_at(t, row, mlf_pv::kEvent);
    if (event >= 0) push_flag_event(ctx, event);
}

// The ease 2m - m^2 of the rise's progress m, in the console's order.
float mch_lift_ease(float m) { return m * 2.0f + (m * 0.0f * m * m - m * m) + 0.0f; }

void mch_lift_rise(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The count is lowered before it is used, so the first call already moves the members, and the
    // clamp keeps it at 0 for a span of no ticks.
    const int32_t countdown = std::max(i32_at(t, row, mlf_pv::kCountdown) - 1, 0);
    put_i32(t, row, mlf_pv::kCountdown, countdown);
    // Progress m runs from 0 to 1. With 120 ticks, the 60th call has countdown 60 and m = 0.5, the
    // ease gives 1 - 0.25 = 0.75, and the members stand 15 above the low point, 5 below home.
    const float m = 1.0f - static_cast<float>(countdown) * f32_at(t, row, mlf_pv::kRate);
    const float e = mch_lift_ease(m);
    const std::vector<uint64_t> members = mch_lift_members(ctx, i32_at(t, row, mlf_pv::kGroup));
    for (size_t k = 0; k < members.size(); ++k) {
        const float home = f32_at(t, row, mlf_pv::kHomes + 4 * k);
        // Each height is worked out anew from the stored home, not added to the last position, so
        // rounding doesn't build up over the rise.
        const float low = home - kMachinerySink;
        MobyRecord& member = t[members[k]];
        // Clearing the bits on each step is harmless after the first; the first step is the one
        // that shows the members, still close to their low point.
        member.flags = static_cast<uint16_t>(member.flags & ~kMachineryHidden);
        member.position.z = mch_f(low + (home - low) * e);
    }
    if (countdown == 0) t[row].state = 3;
}

// ---- The tower ----------------------------------------------------------------------

std::optional<uint64_t> mch_tower_link(const MobyArray& t, uint64_t row, uint64_t at) {
    // Links are stored as row + 1, so a zeroed field means no link: 5 is row 4, and 0 becomes -1,
    // which mch_row turns down. Widening to 64 bits first keeps the subtraction from overflowing.
    return mch_row(t, int64_t{i32_at(t, row, at)} - 1);
}

// k runs from 1 to 6. The offset is 4 * k, so k = 0 would read the base's link at offset 0 instead
// of a segment's.
std::optional<uint64_t> mch_tower_segment(const MobyArray& t, uint64_t row, uint64_t k) {
    return mch_tower_link(t, row, mtw_pv::kSegments * k);
}

// Moves p by `by` along row `axis` of the 4x4 matrix, whose elements 4 * axis to 4 * axis + 3 are
// that row; w is shifted like the rest.
Ps2Vec mch_shifted(const Ps2Vec& p, const std::array<Ps2Float, 16>& matrix, uint64_t axis, float by) {
    return {mch_f(mch_h(p.x) + by * mch_h(at(matrix, 4 * axis))), mch_f(mch_h(p.y) + by * mch_h(at(matrix, 4 * axis + 1))),
            mch_f(mch_h(p.z) + by * mch_h(at(matrix, 4 * axis + 2))),
            mch_f(mch_h(p.w) + by * mch_h(at(matrix, 4 * axis + 3)))};
}

void mch_tower_sound_at(ServicesContext& ctx, uint64_t row, uint64_t k) {
    if (const std::optional<uint64_t> s = mch_tower_segment(ctx.table, row, k))
        push_moby_event_ex(ctx, 0, 0, *s, kVoruzizTowerSegmentClass);
}

void mch_tower_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The hinge point, 0.48 from the tower along its first matrix row. The segments are stacked
    // over it and the base is moved to it.
    const Ps2Vec inner = mch_shifted(t[row].position, t[row].matrix, 0, kMachineryReach);
    // State 0 runs again on later ticks until a base exists, so an existing link must prevent a
    // second spawn. When no slot is taken the link stays 0 and the next tick tries again.
    if (!mch_tower_link(t, row, mtw_pv::kBase)) {
        const SlotSpawn base = spawn_moby(ctx, kVoruzizTowerBaseClass);
        if (base.taken && base.slot < t.size()) {
            MobyRecord& b = t[base.slot];
            b.position = t[row].position;
            b.rotation = t[row].rotation;
            b.activation_distance = 64;
            b.always_active = 1;
            b.state = 0;
            b.spawn_mark = 64;
            moby_refresh_grid(ctx.game, t, ctx.classes, base.slot);
            put_i32(t, row, mtw_pv::kBase, wrapping_cast<int32_t>(base.slot + 1));
            // The shift follows the grid refresh, which therefore still works with the tower's own
            // position. The swing refreshes the base again on each of its ticks.
            t[base.slot].position = mch_shifted(t[base.slot].position, t[row].matrix, 0, kMachineryReach);
        }
    }
    for (uint64_t k = 1; k <= 6; ++k) {
        // Segments linked on an earlier pass are skipped, so a repeated start-up doesn't place
        // them twice.
        if (mch_tower_segment(t, row, k)) continue;
        // The level's numbers are plain rows, without the + 1 of the links. They lie at offsets 40
        // to 60 for k = 1 to 6, which leaves the rate at offset 36 untouched.
        const std::optional<uint64_t> e = mch_row(t, i32_at(t, row, mtw_pv::kLevelSegments + 4 * k));
        if (!e) continue;
        put_i32(t, row, mtw_pv::kSegments * k, wrapping_cast<int32_t>(*e + 1));
        Ps2Vec p = inner;
        // Adding -0.0 leaves a number as it is, even the sign of a zero, so only z changes:
        // segment 3 stands 2.1 above the hinge point.
        p.x = mch_f(mch_h(p.x) + -0.0f);
        p.y = mch_f(mch_h(p.y) + -0.0f);
        p.z = mch_f(mch_h(p.z) + at(kMachinerySegmentRise, k - 1));
        p.w = mch_f(mch_h(p.w) + -0.0f);
        t[*e].position = p;
    }
    put_i32(t, row, mtw_pv::kVoice, -1);
    // Without a base the state stays 0 and the whole start-up is repeated on the next tick.
    if (i32_at(t, row, mtw_pv::kBase) != 0) t[row].state = 1;
}

void mch_tower_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!mch_trigger_done(t, i32_at(t, row, mtw_pv::kTrigger))) return;
    t[row].state = 2;
    // Step n drives segment n + 1, so 5 begins with segment 6, the highest, and the sound below is
    // played at that same segment.
    put_i16(t, row, mtw_pv::kStep, 5);
    const int32_t ticks = mch_frames(ctx, 15);
    put_i16(t, row, mtw_pv::kTimer, ticks);
    // The count is narrowed to 16 bits, the width of the timer field, before the rate is taken
    // from it.
    put_f32(t, row, mtw_pv::kRate, mch_rate(wrapping_cast<int16_t>(ticks)));
    mch_tower_sound_at(ctx, row, 6);
}

void mch_tower_flip(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t timer = std::max(int32_t{i16_at(t, row, mtw_pv::kTimer)} - 1, 0);
    put_i16(t, row, mtw_pv::kTimer, timer);
    const int32_t step = i16_at(t, row, mtw_pv::kStep);
    // The clamp keeps the segment number within 1 to 6 whatever the step field holds.
    const uint64_t s = static_cast<uint64_t>(std::clamp(step, 0, 5)) + 1;
    if (const std::optional<uint64_t> seg = mch_tower_segment(t, row, s)) {
        // The angle goes from near 0 to a quarter turn. With 15 ticks, a timer of 14 gives 6
        // degrees, 5 gives 60 and 0 gives the full 90.
        const float y = kMachineryHalfPi - static_cast<float>(timer) * f32_at(t, row, mtw_pv::kRate) * kMachineryHalfPi;
        t[*seg].rotation.y = mch_f(wrap_angle(y));
    }
    if (timer != 0) return;
    // Reloaded for the next segment while the rate set in mch_tower_wait is kept. After the last
    // segment the swing's 120 scaled frames replace this value.
    put_i16(t, row, mtw_pv::kTimer, mch_frames(ctx, 15));
    const int32_t next = step - 1;
    put_i16(t, row, mtw_pv::kStep, next);
    if (next >= 0) {
        if (next <= 5) mch_tower_sound_at(ctx, row, static_cast<uint64_t>(next) + 1);
    } else if (next == -1) {
        // Step 0 was segment 1, so -1 means all six steps are through and the swing begins.
        t[row].state = 3;
        const int32_t ticks = mch_frames(ctx, 120);
        put_i16(t, row, mtw_pv::kTimer, ticks);
        put_f32(t, row, mtw_pv::kRate, mch_rate(wrapping_cast<int16_t>(ticks)));
    }
}

void mch_tower_loop(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = i32_at(t, row, mtw_pv::kVoice);
    // With a sound service the voice must still belong to this row; a lost or ended one is
    // replaced by a new event. Without the service, any stored value but -1 counts as playing.
    const bool playing = ctx.sound != nullptr
                             ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))
                             : voice != -1;
    if (!playing) put_i32(t, row, mtw_pv::kVoice, push_moby_event(ctx, 0, 4, row));
}

void mch_tower_swing(ServicesContext& ctx, uint64_t row, uint64_t base) {
    MobyArray& t = ctx.table;
    mch_tower_loop(ctx, row);
    const int32_t timer = std::max(int32_t{i16_at(t, row, mtw_pv::kTimer)} - 1, 0);
    put_i16(t, row, mtw_pv::kTimer, timer);
    // Same countdown form as the flip, ending exactly on the full swing of about 182 degrees when
    // the timer reaches 0.
    t[base].rotation.y =
        mch_f(kVoruzizTowerSwing - static_cast<float>(timer) * f32_at(t, row, mtw_pv::kRate) * kVoruzizTowerSwing);
    // Stands between the new rotation and the reads of the base's matrix below. Keep that order,
    // since the segments are placed from that matrix.
    moby_refresh_grid(ctx.game, t, ctx.classes, base);
    // Segments are set afresh from the base on each tick, at their rise along its third matrix
    // row: segment 4 is 3.15 away from it. They follow the swing without being turned here.
    for (uint64_t k = 1; k <= 6; ++k)
        if (const std::optional<uint64_t> seg = mch_tower_segment(t, row, k))
            t[*seg].position = mch_shifted(t[base].position, t[base].matrix, 2, at(kMachinerySegmentRise, k - 1));
    if (timer != 0) return;
    const int32_t v = i32_at(t, row, mtw_pv::kVoice);
    // The loop's voice is given back before its number is forgotten; after the -1 nothing could
    // release it.
    if (ctx.sound != nullptr && v != -1) ctx.sound->release_voice(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
    put_i32(t, row, mtw_pv::kVoice, -1);
    t[row].state = 4;
    for (uint64_t k = 1; k <= 6; ++k)
        if (const std::optional<uint64_t> seg = mch_tower_segment(t, row, k)) t[*seg].state = 2;
}

}  // namespace

void voruziz_cued_prop_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, mcp_pv::kBlock);
    mch_prop_grid(ctx, row);
    // The cue is looked at only in states 0 and 3. A camera that leaves during the delay or the
    // opening sequence doesn't break it off; the prop finishes opening and then goes to state 4.
    const bool cued = ctx.camera_mode == kMachineryCameraClass;
    switch (t[row].state) {
        case 0:
            if (pvar_read_u32(t, row, mcp_pv::kSwitch) != 0 && cued) {
                t[row].state = 1;
                put_i32(t, row, mcp_pv::kCountdown, mch_frames(ctx, i32_at(t, row, mcp_pv::kDelay)));
            }
            break;
        case 1:
            if (mch_prop_count(t, row)) mch_prop_to(ctx, row, 2, 1);
            break;
        case 2:
            if (mch_sequence_ended(t[row])) mch_prop_to(ctx, row, 3, 2);
            break;
        case 3:
            if (!cued) mch_prop_to(ctx, row, 4, 0);
            break;
        // States 5 to 7 wait for the running sequence, hold on sequence 2 for the countdown, play
        // sequence 3 and return to state 0, where the prop can be cued again.
        case 5:
            if (mch_sequence_ended(t[row])) mch_prop_to(ctx, row, 6, 2);
            break;
        case 6:
            if (mch_prop_count(t, row)) mch_prop_to(ctx, row, 7, 3);
            break;
        case 7:
            if (mch_sequence_ended(t[row])) mch_prop_to(ctx, row, 0, 0);
            break;
        default: break;
    }
}

void voruziz_group_lift_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, mlf_pv::kBlock);
    switch (ctx.table[row].state) {
        case 0: mch_lift_start(ctx, row); break;
        case 1: mch_lift_wait(ctx, row); break;
        case 2: mch_lift_rise(ctx, row); break;
        default: break;
    }
}

void voruziz_group_watch_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, voruziz_watcher_pvar::kBlock);
    GameState& g = ctx.game;
    const int32_t group = i32_at(t, row, voruziz_watcher_pvar::kGroup);
    // The size test comes first because the index would otherwise be read from a list that may be
    // too short.
    const bool told = kMachineryStoryFlag < g.story_flags.size() && at(g.story_flags, kMachineryStoryFlag) != 0;
    // Checked on each tick in any state, before the state handling below. The story flag set here
    // is what keeps the announcement from coming again.
    if (group != -1 && group_count_alive(ctx, group, -1) == 0 && !told) {
        story_flag_set(ctx, kMachineryStoryFlag);
        if (ctx.sound != nullptr) ctx.sound->play_sound(1, 0, ctx.seed);
        g.message_seq = strict_add(g.message_seq, 1);
        g.message_id = kMachineryMessage;
        g.message_frames = 0xFFFFFFFFu;
    }
    MobyRecord& m = t[row];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1 || g.scene_state != 2 || !g.pending_scene) return;
    // A copy for the tick: the effect may not change the scene's list.
    const PendingScene scene = *g.pending_scene;
    // The effect goes to the actor at index 1, hence the need for at least two actors.
    if ((scene.scene == 3 || scene.scene == 4 || scene.scene == 5) && scene.actors.size() >= 2)
        creature_motion_fx(ctx, scene.actors[1]);
}

void voruziz_tower_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, mtw_pv::kBlock);
    switch (t[row].state) {
        case 0: mch_tower_start(ctx, row); break;
        case 1: mch_tower_wait(ctx, row); break;
        case 2: mch_tower_flip(ctx, row); break;
        case 3:
            // The link is looked up again on each tick, and the swing simply pauses if it names no
            // row.
            if (const std::optional<uint64_t> base = mch_tower_link(t, row, mtw_pv::kBase)) mch_tower_swing(ctx, row, *base);
            break;
        default: break;
    }
}

}  // namespace qz::game
