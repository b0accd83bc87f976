// The swamp level's lift (see lift.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/lift.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace zlp = zezadu_lift_pvar;
namespace zlph = zezadu_lift_phase;
using host_words::f;
using host_words::h;

constexpr uint8_t kRideEndOverride = 7;

float lift_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void lift_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t lift_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void lift_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
// Pauses are written as plain frame counts and pass through the frame time factor here, as the
// travel time does in lift_step.
int32_t lift_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float lift_flat(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Writes -1 even without a sound service, so repeated calls during a pause find no voice and
// release nothing.
void lift_stop_sound(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = lift_i32(ctx.table, slot, zlp::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    lift_put_i32(ctx.table, slot, zlp::kVoice, -1);
}

// A stored voice number does not prove the sound is still this lift's, since another moby may own
// that voice by now, so the owner is compared too. Without a sound service a stored number counts
// as running, which keeps lift_travel from pushing the event again.
bool lift_sound_runs(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = lift_i32(ctx.table, slot, zlp::kVoice);
    if (voice == -1) return false;
    if (ctx.sound == nullptr) return true;
    const VoiceOwner v = sound_voice_query(ctx, voice);
    return v.found && v.owner == slot;
}

// Runs while the state is 0 and sets it to 1, so it is not repeated. The start byte becomes the
// phase as it stands: 0 gives the rest phase at the last point with progress 1, while 1 gives the
// bottom phase at the first point with progress 0.
void lift_set_up(ServicesContext& ctx, uint64_t slot, uint8_t mode, const PathPoints& points) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    lift_put(t, slot, zlp::kWord32, 0.0f);
    pvar_write_u16(t, slot, zlp::kShort36, 0);
    pvar_write_u8(t, slot, zlp::kByte40, 4);
    pvar_write_u8(t, slot, zlp::kByte62, 5);
    const uint8_t start = at(m.pvars, zlp::kStartByte);
    m.scene_state = start;
    const float s = start == 0 ? 1.0f : 0.0f;
    lift_put(t, slot, zlp::kProgress, s);
    m.position = s == 1.0f ? points.back() : points.front();
    pvar_write_u16(t, slot, zlp::kPause, 0);
    lift_put(t, slot, zlp::kSpeed, 0.0f);
    lift_put(t, slot, zlp::kHeightChange, 0.0f);
    m.state = 1;
    m.activation_distance = 255;
    m.spawn_mark = 255;
    lift_put_i32(t, slot, zlp::kVoice, -1);
    if (mode == 1) {
        // Takes back what zezadu_lift_update sets while the respawn group is inactive: the same
        // two flag bits, and the grid value, which comes from the class template again.
        m.flags &= static_cast<uint16_t>(~0x41u);
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    }
}

void lift_travel(ServicesContext& ctx, uint64_t slot, uint8_t mode, const PathPoints& points, bool ridden) {
    MobyArray& t = ctx.table;
    const HeroRecord& hero = ctx.hero;
    // lift_step counts the pause down. Zeroing the speed makes the lift ramp up afresh afterwards.
    // The height change keeps its last value, so a lift stopped on its way down looks for the hero
    // again as soon as the pause ends.
    if (pvar_read_u16(t, slot, zlp::kPause) != 0) {
        lift_put(t, slot, zlp::kSpeed, 0.0f);
        lift_stop_sound(ctx, slot);
        return;
    }
    const float mz = h(t[slot].position.z), hz = h(hero.position.z);
    // The height change is the previous tick's move, so a negative value means the lift is
    // descending. With the lift at height 10, a hero close by at 8 stops it, one at 9.5 is too
    // near its level and one at 5 is too far below.
    if (lift_f32(t, slot, zlp::kHeightChange) < 0.0f && lift_flat(t[slot].position, hero.position) < 2.0f &&
        mz - hz > 1.0f && std::fabs(hz - mz) < 4.0f) {
        pvar_write_u16(t, slot, zlp::kPause, wrapping_cast<uint16_t>(lift_frames(ctx, 30)));
        lift_put(t, slot, zlp::kSpeed, 0.0f);
        lift_stop_sound(ctx, slot);
        return;
    }
    if (!lift_sound_runs(ctx, slot)) lift_put_i32(t, slot, zlp::kVoice, push_moby_event(ctx, 0, 4, slot));
    const float full = lift_f32(t, slot, zlp::kFullSpeed);
    // The speed gains a sixtieth of full speed a tick and is capped by magnitude, so negative
    // speeds work too. With a full speed of 1/240, the first 60 ticks cover only 30.5/240 of the
    // path, and the end is passed at about tick 270 instead of 240.
    float v = lift_f32(t, slot, zlp::kSpeed) + full * 0.016666668f;
    if (std::fabs(full) < std::fabs(v)) v = full;
    lift_put(t, slot, zlp::kSpeed, v);
    float s = lift_f32(t, slot, zlp::kProgress) + v;
    // The negated range test also catches a NaN progress, which is then replaced by 0 or 1 below.
    const bool left = !(s >= 0.0f && s <= 1.0f);
    if (left) {
        if (lift_i32(t, slot, zlp::kNoHold) == 0 && ridden) {
            HeroSnapshot& snap = hero_snapshot_refresh(ctx);
            HeroOverride o;
            o.kind = kRideEndOverride;
            hero_snapshot_add_override(snap, o);
        }
        if (!(full > 0.0f)) {
            t[slot].scene_state = zlph::kBottom;
            s = 0.0f;
        } else {
            // Mode 1 waits in its own phase for the rider to leave; mode 0 starts the rest timer
            // at once.
            t[slot].scene_state = mode == 1 ? zlph::kTopRidden : zlph::kRest;
            s = 1.0f;
        }
        // This pause also holds back re-arming in lift_step, which needs the count at 0.
        pvar_write_u16(t, slot, zlp::kPause, wrapping_cast<uint16_t>(lift_frames(ctx, 15)));
        lift_put(t, slot, zlp::kSpeed, 0.0f);
        lift_stop_sound(ctx, slot);
    }
    lift_put(t, slot, zlp::kProgress, s);
    const float old_z = h(t[slot].position.z);
    t[slot].position = path_platform_point(points, s);
    lift_put(t, slot, zlp::kHeightChange, h(t[slot].position.z) - old_z);
}

}  // namespace

void lift_step(ServicesContext& ctx, uint64_t slot, uint8_t mode) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, zlp::kBlock);
    const int32_t path = lift_i32(t, slot, zlp::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return;
    const PathPoints points = at(ctx.game.path_table, static_cast<uint64_t>(path));
    // A path without points would be read at its first and last point: it
    // counts as a missing one.
    if (points.empty()) return;
    // Read as signed, so a stored value of 0x8000 or more is negative and becomes 0 instead of a
    // very long pause.
    const int32_t pause = static_cast<int16_t>(pvar_read_u16(t, slot, zlp::kPause));
    pvar_write_u16(t, slot, zlp::kPause, wrapping_cast<uint16_t>(std::max<int32_t>(pause - 1, 0)));
    // Copied before set-up and the phases, so the ride record below covers jumps to an end point
    // as well as travel.
    const Ps2Vec old = t[slot].position;
    if (t[slot].state == 0) lift_set_up(ctx, slot, mode, points);

    const bool ridden = path_platform_ridden(ctx.hero, slot);
    const bool holds = lift_i32(t, slot, zlp::kNoHold) == 0;
    switch (t[slot].scene_state) {
        case zlph::kRest: {
            const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[slot].class_id);
            const float rest = tpl ? h(tpl->scale) : 0.0f;
            // The moby's own scale serves as the rest timer. It loses a sixtieth of the template
            // scale a tick, so the rest lasts about a second whatever that scale is, and the full
            // scale is put back at the drop. Without a template nothing is subtracted and a
            // positive scale never runs out.
            const float timer = h(t[slot].scale) - rest / 60.0f;
            t[slot].scale = f(timer);
            if (timer < 0.0f) {
                t[slot].scale = f(rest);
                t[slot].position = points.front();
                t[slot].scene_state = zlph::kBottom;
                lift_put(t, slot, zlp::kProgress, 0.0f);
            }
            break;
        }
        case zlph::kBottom:
            // Being ridden is not enough: the start uses up the armed mark, so a hero who stays on
            // the platform cannot set it off again.
            if (ridden && pvar_read_u16(t, slot, zlp::kArmed) != 0) {
                if (holds) hero_snapshot_set_slot0(ctx, 114, 1);
                t[slot].scene_state = zlph::kTravelling;
                // Seconds become ticks: 4 seconds at a factor of 1 give 240 ticks and a full speed
                // of 1/240 of the path.
                const Ps2Float seconds = formats::ps2_flush_zero(f(lift_f32(t, slot, zlp::kTravel) * 60.0f));
                const float ticks = h(formats::ps2_to_ieee(formats::ps2_mul(seconds, ctx.game.frame_time_factor)));
                pvar_write_u16(t, slot, zlp::kArmed, 0);
                lift_put(t, slot, zlp::kFullSpeed, 1.0f / ticks);
            }
            break;
        case zlph::kTravelling: lift_travel(ctx, slot, mode, points, ridden); break;
        case zlph::kTopRidden:
            if (!ridden && mode == 1) t[slot].scene_state = zlph::kRest;
            break;
        default: break;
    }

    const MobyRecord& m = t[slot];
    // Stored on standing ticks too, so an old move does not linger in the record and keep carrying
    // the hero.
    trigger_record_store(t[slot].pvars, zlp::kRide,
                         {f(h(m.position.x) - h(old.x)), f(h(m.position.y) - h(old.y)),
                          f(h(m.position.z) - h(old.z)), f(h(m.position.w) - h(old.w))},
                         {m.rotation.x, m.rotation.y, m.rotation.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
    // Arms the next ride once the hero is off, more than 2 units away on the flat and no pause is
    // left.
    const bool off = !path_platform_ridden(ctx.hero, slot) || ctx.hero.ground_hold != 0;
    if (off && lift_flat(t[slot].position, ctx.hero.position) > 2.0f && pvar_read_u16(t, slot, zlp::kPause) == 0)
        pvar_write_u16(t, slot, zlp::kArmed, 1);
}

void zezadu_lift_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (ctx.level_groups->entry_byte(m.respawn_group) == 255) {
        lift_step(ctx, slot, 1);
        return;
    }
    // The step is skipped here, so phase, pause and rest timer stand still while the lift is
    // hidden.
    m.kept_in_grid = 0;
    m.flags |= 0x41;
}

void zezadu_lift_mode0_update(ServicesContext& ctx, uint64_t slot) { lift_step(ctx, slot, 0); }

}  // namespace qz::game
