// The arm platform of level 2 (see vazera_units.hpp).
#include <array>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Standing on another moby, or on this one while the ground hold is non-zero, does not count as
// riding.
bool arm_ridden(const ServicesContext& ctx, uint64_t slot) {
    const HeroRecord& hero = ctx.hero;
    return hero.ground_hit_kind == 1 && hero.ground_hit_moby == slot && hero.ground_hold == 0;
}

// The heading of the carrier's joint 0: the direction of its pose's first
// row in x and y (0 when it has none).
float arm_heading(const ServicesContext& ctx, uint64_t carrier) {
    // Read from the pose rather than from the platform's own rotation, so the platform faces
    // wherever the animated arm points.
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, carrier, 0, nullptr);
    return host::angle_of(h(pose[0].y), h(pose[0].x));
}

void arm_set_heading(MobyRecord& m, float heading) { m.rotation.z = f(heading); }

// The voice is released under the carrier's row because the sound events are pushed for the
// carrier, not for the platform. The stored voice becomes -1 even without a sound provider, so
// calling this again finds no old voice.
void arm_stop_sound(ServicesContext& ctx, uint64_t slot, uint64_t carrier) {
    namespace ap = vazera_arm_pvar;
    const uint32_t voice = pvar_read_u32(ctx.table, slot, ap::kVoice);
    if (ctx.sound != nullptr) ctx.sound->release_voice(voice, wrapping_cast<uint32_t>(carrier));
    pvar_write_u32(ctx.table, slot, ap::kVoice, 0xFFFFFFFFu);
}

// Sets off down (state 2, sequence 0, sound 2) or up (state 4, sequence 2,
// sound 0).
void arm_set_off(ServicesContext& ctx, uint64_t slot, uint64_t carrier, bool down) {
    ctx.table[slot].state = down ? 2 : 4;
    moby_set_anim_frame(ctx, carrier, down ? 0 : 2, 0);
    vazera_arm_platform_sound(ctx, slot, carrier, down ? 2 : 0);
}

// Decides whether a platform at rest (3 low, 5 high) leaves, either called by a hero far above or
// below or sent off by a rider. Resting high at z 10 with the hero at z 4 and 8 units away in all,
// the gap of 6 exceeds 5.0 and it goes down; at 17 units away it stays.
void arm_resting(ServicesContext& ctx, uint64_t slot, uint64_t carrier) {
    MobyRecord& m = ctx.table[slot];
    const float px = h(m.position.x), py = h(m.position.y), pz = h(m.position.z);
    const float hx = h(ctx.hero.position.x), hy = h(ctx.hero.position.y), hz = h(ctx.hero.position.z);
    const bool riding = arm_ridden(ctx, slot);
    // A fresh rider skips the distance call and is handled by the ride test below, so the two ways
    // of leaving cannot both fire in one tick.
    if (!riding || m.scene_state != 0) {
        const float dx = hx - px, dy = hy - py, dz = hz - pz;
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 16.0f) {
            if (m.state == 3 && hz - pz > 5.0f) arm_set_off(ctx, slot, carrier, false);
            else if (m.state == 5 && pz - hz > 5.0f) arm_set_off(ctx, slot, carrier, true);
        }
    }
    MobyRecord& w = ctx.table[slot];
    // The mark set on arrival is cleared only once the hero has no ground hit or stands on
    // something else. A non-zero ground hold on this platform ends the riding but keeps the mark.
    if (ctx.hero.ground_hit_kind == 0 || ctx.hero.ground_hit_moby != slot) w.scene_state = 0;
    if (riding && w.scene_state == 0) {
        if (w.state == 5) arm_set_off(ctx, slot, carrier, true);
        else if (w.state == 3) arm_set_off(ctx, slot, carrier, false);
    }
}

// Follows the arm during a trip in either direction, halting it over a hero underneath and
// finishing when the carrier's sequence is done.
void arm_moving(ServicesContext& ctx, uint64_t slot, uint64_t carrier) {
    MobyArray& t = ctx.table;
    arm_set_heading(t[slot], arm_heading(ctx, carrier));
    const bool down = t[slot].state == 2;
    const float px = h(t[slot].position.x), py = h(t[slot].position.y), pz = h(t[slot].position.z);
    const float hx = h(ctx.hero.position.x), hy = h(ctx.hero.position.y), hz = h(ctx.hero.position.z);
    // A hero more than 1.5 under the platform can never be within 1.5 of it
    // in three dimensions: the reach of the catch (and of the release at
    // 2.0) is taken in x and y.
    const float dx = hx - px, dy = hy - py;
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    // The catch and the release leave a gap so the arm does not flicker between them. With the
    // platform at z 10, a hero at z 8 and 1.0 away freezes it; it runs again once he is above z
    // 8.75 or more than 2.0 away. No position meets both tests, so one tick never does both.
    if (pz - hz > 1.5f && d < 1.5f) {
        t[carrier].anim.speed = f(0.0f);
        arm_stop_sound(ctx, slot, carrier);
    }
    // The zero speed itself is the record of the halt; no separate flag is kept, and the sound
    // restarted is the one for the direction still held in the state.
    if (h(t[carrier].anim.speed) == 0.0f && (hz > pz - 1.25f || d > 2.0f)) {
        t[carrier].anim.speed = f(1.0f);
        vazera_arm_platform_sound(ctx, slot, carrier, down ? 2 : 0);
    }
    // Nothing below runs until the carrier's advance flag 2 reports the end of the sequence.
    if ((t[carrier].anim.advance_flags & 2) == 0) return;
    arm_stop_sound(ctx, slot, carrier);
    t[slot].state = down ? 3 : 5;
    moby_play_anim(ctx, carrier, down ? 1 : 3, 0, 0);
    push_moby_event(ctx, down ? 3 : 1, 0, carrier);
    // Set on arrival so that a rider still standing here is not carried straight back on the next
    // tick.
    t[slot].scene_state = 1;
}

}  // namespace

// Overwrites the stored voice without releasing it, so a running sound must be stopped first, as
// the halt and the arrival do.
void vazera_arm_platform_sound(ServicesContext& ctx, uint64_t platform, uint64_t carrier, int32_t value) {
    const int32_t voice = push_moby_event(ctx, 4, value, carrier);
    pvar_write_u32(ctx.table, platform, vazera_arm_pvar::kVoice, wrapping_cast<uint32_t>(voice));
}

void vazera_arm_platform_update(ServicesContext& ctx, uint64_t slot) {
    namespace ap = vazera_arm_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < ap::kBlock) return;
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(t, slot, ap::kCarrier));
    // Without a valid carrier the platform neither moves nor stores a ride record.
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return;
    const uint64_t carrier = static_cast<uint64_t>(index);
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turn = t[slot].rotation;
    // The position is taken from the joint before the state is handled, so the height and distance
    // tests use this tick's place.
    const HostVec4 joint = moby_joint_world(ctx, carrier, 0);
    t[slot].position = {f(joint[0]), f(joint[1]), f(joint[2]), f(joint[3])};
    switch (t[slot].state) {
        // The start only poses the arm at rest high; state 1 then holds the platform out of use
        // until its group reads 255, after which it joins the normal cycle in state 5.
        case 0:
            arm_set_heading(t[slot], arm_heading(ctx, carrier));
            t[slot].state = 1;
            moby_play_anim(ctx, carrier, 3, 0, 0);
            break;
        case 1:
            if (group_state_lookup(ctx, ctx.game.current_level, t[slot].respawn_group) == 255) t[slot].state = 5;
            break;
        case 3:
        case 5: arm_resting(ctx, slot, carrier); break;
        case 2:
        case 4: arm_moving(ctx, slot, carrier); break;
        default: break;
    }
    // The ride record gets the whole move since the last tick, including the jump to the joint on
    // the first one. The heading changes only in states 0, 2 and 4, so at rest the recorded turn
    // is zero.
    const Ps2Vec after = t[slot].position;
    const std::array<Ps2Float, 4> moved{f(h(after.x) - h(before.x)), f(h(after.y) - h(before.y)),
                                        f(h(after.z) - h(before.z)), f(h(after.w) - h(before.w))};
    trigger_record_store(t[slot].pvars, ap::kRide, moved, {turn.x, turn.y, turn.z},
                         {t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z});
}

}  // namespace qz::game
