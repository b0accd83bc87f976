// The level-15 sliding door and lift gate (see small.hpp).
#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace rdoor_p = rarovi_door_pvar;
namespace rgate_p = rarovi_gate_pvar;
namespace rdoor_s = rarovi_door_state;
using host_words::f;
using host_words::h;

// The door's full slide takes 0.6 seconds of 60 ticks.
constexpr float kRdoorSlideTime = 0.6f;
// The gate's steps a tick: 4.25 / 36 raising, 4.25 / 7.2 lowering.
constexpr float kRgateRaiseStep = 0.11805556f, kRgateLowerStep = 0.5902778f;
// The progress byte that keeps a lowering gate down.
constexpr uint64_t kRgateDownByte = 16;
// The hero's body the lowering gate opens for.
constexpr uint8_t kRgateBody = 2;
// One number serves both kinds of link; for a timed panel it is the solved state.
constexpr uint8_t kRdoorLinkDone = 4;
// The timed switch panels' class, the other kind of link.
constexpr uint16_t kRdoorPanelClass = 1209;

int32_t rdoor_i(const MobyArray& t, uint64_t slot, uint64_t at) { return creature_host::pvar_i32(t, slot, at); }
void rdoor_set_i(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
float rdoor_f(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void rdoor_set_f(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

// The sign is tested before the cast, so -1, the value for no link, never becomes a huge row.
bool rdoor_row(const MobyArray& t, int32_t row) { return row >= 0 && static_cast<uint64_t>(row) < t.size(); }

// Tests the view position instead of the hero, with each coordinate passed through finite_or_limit
// first.
bool rdoor_camera_in(const ServicesContext& ctx, int32_t cuboid) {
    const Ps2Vec& v = ctx.view_position;
    return point_in_level_cuboid(ctx, cuboid,
                                 {creature_host::finite_or_limit(h(v.x)), creature_host::finite_or_limit(h(v.y)),
                                  creature_host::finite_or_limit(h(v.z))});
}

// The camera counts too, so a door does not go on closing around a view that is still inside after
// the hero has left.
bool rdoor_anyone_in(const ServicesContext& ctx, int32_t cuboid) {
    return hero_in_cuboid(ctx, cuboid) || rdoor_camera_in(ctx, cuboid);
}

// The moving sound, started again whenever its voice no longer plays for
// the moby.
void rdoor_sound(ServicesContext& ctx, uint64_t slot, uint64_t voice_at) {
    const int32_t voice = rdoor_i(ctx.table, slot, voice_at);
    // Without a sound service any stored value but -1 counts as playing. With one, the voice must
    // still belong to this moby; a voice that ended or went to another moby leads to a new event.
    const bool playing = ctx.sound == nullptr
                             ? voice != -1
                             : voice >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice),
                                                                    wrapping_cast<uint32_t>(slot));
    if (playing) return;
    rdoor_set_i(ctx.table, slot, voice_at, push_moby_event(ctx, 0, 4, slot));
}

void rdoor_sound_stop(ServicesContext& ctx, uint64_t slot, uint64_t voice_at) {
    const int32_t voice = rdoor_i(ctx.table, slot, voice_at);
    // Ownership is checked first, because the voice may by now play for another moby, whose sound
    // must go on.
    if (ctx.sound != nullptr && voice >= 0 &&
        ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot)))
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    // Written even when nothing was released, so the next movement starts its sound anew.
    rdoor_set_i(ctx.table, slot, voice_at, -1);
}

// ---- The sliding door ------------------------------------------------------------------------

void rdoor_place(MobyArray& t, uint64_t slot) {
    // Works from the saved home each time instead of adding to the present position, so x and y
    // cannot drift over many runs. With heading 0 and offset 2 the door stands 2 below home in x;
    // height and w stay those of home.
    const Ps2Vec home = pvar_read_vec4(t, slot, rdoor_p::kHome);
    const float offset = rdoor_f(t, slot, rdoor_p::kOffset);
    const float heading = h(t[slot].rotation.z);
    Ps2Vec& p = t[slot].position;
    p.x = f(h(home.x) - offset * host::cos_f32(heading));
    p.y = f(h(home.y) - offset * host::sin_f32(heading));
    p.z = home.z;
    p.w = home.w;
}

// The class is checked with the state, since 4 in a moby of some other class says nothing about a
// finished link. A link outside the table counts as not done.
bool rdoor_link_done(const MobyArray& t, uint64_t slot) {
    const int32_t link = rdoor_i(t, slot, rdoor_p::kLink);
    if (!rdoor_row(t, link)) return false;
    const MobyRecord& l = t[static_cast<uint64_t>(link)];
    return (l.class_id == kRaroviSocketClass || l.class_id == kRdoorPanelClass) && l.state == kRdoorLinkDone;
}

void rdoor_closed(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    rdoor_set_f(t, slot, rdoor_p::kOffset, 0.0f);
    const bool linked = rdoor_link_done(t, slot);
    // A one-shot door whose spawn id is already marked opens without hero or link. It runs the
    // whole slide again and ends in kStays.
    if (rdoor_i(t, slot, rdoor_p::kOneShot) != 0 && moby_spawn_id_marked(ctx.game, t, slot)) {
        t[slot].state = rdoor_s::kOpening;
        return;
    }
    // Only the hero or a finished link opens a shut door; the camera counts just for a door that
    // is open or closing.
    if (hero_in_cuboid(ctx, rdoor_i(t, slot, rdoor_p::kOpenCuboid)) || linked) t[slot].state = rdoor_s::kOpening;
}

void rdoor_opening(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    rdoor_sound(ctx, slot, rdoor_p::kVoice);
    const float distance = rdoor_f(t, slot, rdoor_p::kDistance);
    // The step follows the distance, so every door takes the same time: a distance of 3.6 gives 6
    // a second, or 0.1 a tick.
    float offset = rdoor_f(t, slot, rdoor_p::kOffset) + (distance / kRdoorSlideTime) * host_words::kSixtieth;
    // The test is strict: an offset exactly at the distance waits one more tick, and the overshoot
    // is then cut back to the distance.
    if (offset > distance) {
        rdoor_sound_stop(ctx, slot, rdoor_p::kVoice);
        offset = distance;
        // Only a door with neither a link nor the one-shot flag may close again. The others are
        // marked and go to kStays, a state the door's update leaves alone.
        if (rdoor_i(t, slot, rdoor_p::kLink) == -1 && rdoor_i(t, slot, rdoor_p::kOneShot) == 0) {
            t[slot].state = rdoor_s::kOpen;
        } else {
            moby_mark_destroyed(ctx, slot);
            t[slot].state = rdoor_s::kStays;
        }
    }
    rdoor_set_f(t, slot, rdoor_p::kOffset, offset);
    rdoor_place(t, slot);
}

void rdoor_closing(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    rdoor_sound(ctx, slot, rdoor_p::kVoice);
    const float distance = rdoor_f(t, slot, rdoor_p::kDistance);
    // The negative time turns the step round, so the offset shrinks at the speed it grew with.
    float offset = rdoor_f(t, slot, rdoor_p::kOffset) + (distance / -kRdoorSlideTime) * host_words::kSixtieth;
    if (offset < 0.0f) {
        rdoor_sound_stop(ctx, slot, rdoor_p::kVoice);
        offset = 0.0f;
        t[slot].state = rdoor_s::kClosed;
    }
    rdoor_set_f(t, slot, rdoor_p::kOffset, offset);
    rdoor_place(t, slot);
    // Comes after the test for fully closed, so somebody in the cuboid wins even on the tick the
    // door shuts. The slide then turns back from the offset it has reached.
    if (rdoor_anyone_in(ctx, rdoor_i(t, slot, rdoor_p::kOpenCuboid))) t[slot].state = rdoor_s::kOpening;
}

// ---- The lift gate ---------------------------------------------------------------------------

bool rgate_down_for_good(const GameState& g) {
    // Level data too short to hold the byte counts as zero, and the gate works normally.
    return g.level_bytes.size() > kRgateDownByte && g.level_bytes[kRgateDownByte] != 0;
}

// The travel itself is positive for both kinds: from a home height of 10, a travel of 4 gives 14
// for a raising gate and 6 for a lowering one.
void rgate_height(MobyArray& t, uint64_t slot, bool raising, float travel) {
    const float home_z = h(pvar_read_vec4(t, slot, rgate_p::kHome).z);
    t[slot].position.z = f(raising ? home_z + travel : home_z - travel);
}

void rgate_set_up(ServicesContext& ctx, uint64_t slot, bool raising) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    // Saved before the drop further down, because rgate_height measures from the undisturbed
    // height.
    pvar_write_vec4(t, slot, rgate_p::kHome, m.position);
    m.state = rdoor_s::kClosed;
    rdoor_set_i(t, slot, rgate_p::kHeldOpen, 0);
    if (raising) return;
    m.activation_distance = 255;
    if (rgate_down_for_good(ctx.game)) {
        // The level byte puts the gate down at once, with no movement and no sound.
        m.state = rdoor_s::kStays;
        m.position.z = f(h(m.position.z) - kRaroviLiftGateTravel);
    }
}

void rgate_closed(ServicesContext& ctx, uint64_t slot, bool raising) {
    MobyArray& t = ctx.table;
    rdoor_set_f(t, slot, rgate_p::kTravel, 0.0f);
    // Flag word 0 follows the lowering gate, 1 once it is open and 0 when it is back up. Raising
    // gates leave it alone.
    if (!raising) at(ctx.game.flag_words, 0) = 0;
    const int32_t link = rdoor_i(t, slot, rgate_p::kLink);
    // Without a link the hero in the cuboid opens the gate; a lowering gate also asks for the
    // right body.
    if (link == -1) {
        if (hero_in_cuboid(ctx, rdoor_i(t, slot, rgate_p::kOpenCuboid)) &&
            (raising || hero_body_override(ctx) == kRgateBody))
            t[slot].state = rdoor_s::kOpening;
    } else if (!rdoor_row(t, link) || t[static_cast<uint64_t>(link)].state >= 253) {
        // A link outside the table or in state 253 and above counts as gone. The gate still waits
        // for the siren word to be zero, then opens with kHeldOpen set, which stops rgate_open
        // from closing it.
        if (ps2_global_read(ctx.game.console_globals, rarovi_alarm_word::kSiren) == 0) {
            t[slot].state = rdoor_s::kOpening;
            rdoor_set_i(t, slot, rgate_p::kHeldOpen, 1);
        }
    }
    // Tested last, so it overrides an opening chosen just above and puts the gate fully down in
    // this tick.
    if (!raising && rgate_down_for_good(ctx.game)) {
        t[slot].state = rdoor_s::kStays;
        rgate_height(t, slot, false, kRaroviLiftGateTravel);
    }
}

void rgate_opening(ServicesContext& ctx, uint64_t slot, bool raising, float step) {
    MobyArray& t = ctx.table;
    rdoor_sound(ctx, slot, rgate_p::kVoice);
    float travel = rdoor_f(t, slot, rgate_p::kTravel) + step;
    if (travel > kRaroviLiftGateTravel) {
        rdoor_sound_stop(ctx, slot, rgate_p::kVoice);
        travel = kRaroviLiftGateTravel;
        t[slot].state = rdoor_s::kOpen;
    }
    rdoor_set_f(t, slot, rgate_p::kTravel, travel);
    rgate_height(t, slot, raising, travel);
}

void rgate_open(ServicesContext& ctx, uint64_t slot, bool raising) {
    MobyArray& t = ctx.table;
    if (!raising) at(ctx.game.flag_words, 0) = 1;
    const int32_t keep = rdoor_i(t, slot, rgate_p::kKeepCuboid);
    const bool kept = hero_in_cuboid(ctx, keep) || rdoor_camera_in(ctx, keep);
    // Two reasons to close: hero and camera have both left the keep cuboid, or the hero stands in
    // the close cuboid, even while still kept.
    const bool leave = !kept || hero_in_cuboid(ctx, rdoor_i(t, slot, rgate_p::kCloseCuboid));
    if (leave && rdoor_i(t, slot, rgate_p::kHeldOpen) == 0) t[slot].state = rdoor_s::kClosing;
}

void rgate_closing(ServicesContext& ctx, uint64_t slot, bool raising, float step) {
    MobyArray& t = ctx.table;
    rdoor_sound(ctx, slot, rgate_p::kVoice);
    float travel = rdoor_f(t, slot, rgate_p::kTravel) - step;
    if (travel < 0.0f) {
        rdoor_sound_stop(ctx, slot, rgate_p::kVoice);
        travel = 0.0f;
        t[slot].state = rdoor_s::kClosed;
        // A lowering gate that is back up waits in kStays instead of kClosed, so it does not open
        // again until rgate_down finds the hero out of that body.
        if (!raising) {
            t[slot].state = rdoor_s::kStays;
            at(ctx.game.flag_words, 0) = 0;
        }
    }
    rdoor_set_f(t, slot, rgate_p::kTravel, travel);
    rgate_height(t, slot, raising, travel);
    // Neither body nor link is asked here: hero or camera in the open cuboid turns the gate back
    // from its present travel, and this also overrides the kStays set above.
    if (rdoor_anyone_in(ctx, rdoor_i(t, slot, rgate_p::kOpenCuboid))) t[slot].state = rdoor_s::kOpening;
}

// Two kinds of gate share this state: one kept down by the level byte, and one back up that waits
// for the hero to change body.
void rgate_down(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (rgate_down_for_good(ctx.game)) {
        rgate_height(t, slot, false, kRaroviLiftGateTravel);
        at(ctx.game.flag_words, 0) = 1;
        return;
    }
    if (hero_body_override(ctx) == kRgateBody) return;
    t[slot].state = rdoor_s::kClosed;
    rgate_height(t, slot, false, 0.0f);
    at(ctx.game.flag_words, 0) = 0;
}

}  // namespace

void rarovi_linked_door_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rdoor_p::kBlock);
    switch (t[slot].state) {
        case rdoor_s::kSetUp:
            // Every later position is worked out from this point, so it is taken once, before the
            // first slide.
            pvar_write_vec4(t, slot, rdoor_p::kHome, t[slot].position);
            t[slot].state = rdoor_s::kClosed;
            break;
        case rdoor_s::kClosed: rdoor_closed(ctx, slot); break;
        case rdoor_s::kOpening: rdoor_opening(ctx, slot); break;
        case rdoor_s::kOpen: {
            const int32_t keep = rdoor_i(t, slot, rdoor_p::kKeepCuboid);
            // Without a keep cuboid the door begins to close on the tick after it has opened; then
            // only the open cuboid, tested while closing, turns it back.
            if (keep == -1 || !rdoor_anyone_in(ctx, keep)) t[slot].state = rdoor_s::kClosing;
            break;
        }
        case rdoor_s::kClosing: rdoor_closing(ctx, slot); break;
        default: break;
    }
}

void rarovi_lift_gate_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rgate_p::kBlock);
    // The kind of gate is not stored but read from the close cuboid every tick: -1 makes it a
    // raising gate, anything else a lowering one.
    const bool raising = rdoor_i(t, slot, rgate_p::kCloseCuboid) == -1;
    const float step = raising ? kRgateRaiseStep : kRgateLowerStep;
    switch (t[slot].state) {
        case rdoor_s::kSetUp: rgate_set_up(ctx, slot, raising); break;
        case rdoor_s::kClosed: rgate_closed(ctx, slot, raising); break;
        case rdoor_s::kOpening: rgate_opening(ctx, slot, raising, step); break;
        case rdoor_s::kOpen: rgate_open(ctx, slot, raising); break;
        case rdoor_s::kClosing: rgate_closing(ctx, slot, raising, step); break;
        case rdoor_s::kStays: rgate_down(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
