/*
 * Runs a guided-bomb launcher tick by tick. zadazeru_handler counts the wait down, checks whether
 * the last bomb has ended and, on a valid press, settles the ammunition and calls zadazeru_fire.
 * That takes its pose from zadazeru_launch_pose, hands it to the launcher inside the game services
 * and keeps the report in the hero's ZadazeruState. Later ticks read that state back to decide
 * whether another launch may start.
 */
#include "qz-game/src/hero/gadgets/zadazeru.hpp"

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr float kZdAhead = 0.6f;
constexpr float kZdCameraAhead = 0.3f;
constexpr float kZdCameraBelow = 0.35f;
// The state kinds a launch may start from: 0, 1, 8 and 12.
constexpr uint32_t kZdLaunchKinds = 0x1103;
constexpr uint32_t kZdWalkToPoint = 101;
constexpr uint32_t kZdScriptedHold = 114;

float zd_load(Ps2Float x) { return camera_load(x).to_host(); }
ZadazeruPoint zd_point(const Ps2Vec& v) { return {zd_load(v.x), zd_load(v.y), zd_load(v.z)}; }
ZadazeruPoint zd_point(const std::array<Ps2Float, 3>& v) { return {zd_load(v[0]), zd_load(v[1]), zd_load(v[2])}; }

void zd_play(HeldItem& held, const ItemClassRecord& cls, uint8_t sequence) {
    formats::anim_play(held.layer.anim, cls.pose, sequence, 0, 0, &held.layer.snapshot);
}

// The bomb is gone once its slot holds no running moby of its class.
bool zd_missile_gone(const MobyArray& mobys, uint64_t moby) {
    // An index past the array counts as gone, and the class test below catches a slot that another
    // kind of moby has taken since.
    if (moby >= mobys.size()) return true;
    const MobyRecord& m = mobys[moby];
    return m.class_id != kZadazeruMissileClass || m.state >= 128;
}

bool zd_hero_free(const HeroRecord& hero) {
    // The range test must come before the shift, because shifting a 32-bit value by 32 or more is
    // undefined. Kind 8 gives 0x1103 >> 8 = 0x11, whose lowest bit is set, so it passes; kind 2
    // gives 0x440 and fails.
    const bool kind_ok = hero.state_kind < 32 && ((kZdLaunchKinds >> hero.state_kind) & 1u) != 0;
    return kind_ok && hero.state != kZdWalkToPoint && hero.state != kZdScriptedHold && hero.standing_word != 0;
}

// Just ahead of the camera, a little below its view.
ZadazeruPose zd_camera_pose(const ItemTickInfo& tick) {
    const ZadazeruPoint c = zd_point(tick.env.camera_eye);
    const ZadazeruPoint f = zd_point(tick.env.camera_rows[0]);
    const ZadazeruPoint g = zd_point(tick.env.camera_rows[2]);
    ZadazeruPose p;
    p.heading = hv::heading(f[1], f[0]);
    // Negated because the pose counts pitch positive downwards.
    p.pitch = -hv::heading(f[2], hv::flat(f));
    const float lf = hv::length(f), lg = hv::length(g);
    for (size_t k = 0; k < 3; ++k) {
        // Dividing by the row's length makes the offsets real distances whatever the row's scale;
        // a zero row adds nothing instead of dividing by zero.
        const float ahead = lf == 0.0f ? 0.0f : f[k] * kZdCameraAhead / lf;
        const float below = lg == 0.0f ? 0.0f : g[k] * kZdCameraBelow / lg;
        p.point[k] = c[k] + ahead - below;
    }
    return p;
}

}  // namespace

// Tries three cases in order: the camera pose while the hero aims in state 1, a level shot along
// his heading, and a shot tilted with the held model. The camera case needs both the camera and
// its third row, since zd_camera_pose reads both.
ZadazeruPose zadazeru_launch_pose(const HeroRecord& hero, const ItemTickInfo& tick) {
    const HeroEquipment& e = hero.equipment;
    if (hero.state == 1 && e.aim.cinematic_aim != 0 && tick.env.camera_present && tick.env.camera_row_c_present)
        return zd_camera_pose(tick);
    ZadazeruPose p;
    p.heading = zd_load(hero.rotation.z);
    const float ch = host::cos_f32(p.heading), sh = host::sin_f32(p.heading);
    if (!hero.held_item || e.tesla_use.model_aim == 0) {
        const ZadazeruPoint base = hero.held_item ? zd_point(hero.held_item->held_item_position) : zd_point(hero.position);
        p.point = {base[0] + kZdAhead * ch, base[1] + kZdAhead * sh, base[2]};
        p.pitch = -0.0f;
        return p;
    }
    const ZadazeruPoint r = zd_point(hero.held_item->held_item_rows[1]);
    const ZadazeruPoint held = zd_point(hero.held_item->held_item_position);
    // A held item is certain from here on, as the branch above returns without one. Only the pitch
    // comes from the model; the heading stays the hero's.
    p.pitch = hv::heading(r[2], hv::flat(r));
    const float flat = kZdAhead * host::cos_f32(p.pitch);
    // The distance to the held model stays 0.6 at any tilt: a pitch of 30 degrees puts the point
    // about 0.52 ahead and 0.3 lower.
    p.point = {held[0] + flat * ch, held[1] + flat * sh, held[2] - kZdAhead * host::sin_f32(p.pitch)};
    return p;
}

void zadazeru_fire(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game, const ItemClassRecord& cls,
                   ZadazeruLauncher& launcher) {
    // 1.
    const ZadazeruPose pose = zadazeru_launch_pose(hero, tick);
    // 2.
    if (hero.held_item && hero.held_item->layer.anim.target_sequence != 3) zd_play(*hero.held_item, cls, 3);
    // 3.
    const ZadazeruPoint origin =
        hero.held_item ? zd_point(hero.held_item->held_item_position) : zd_point(hero.position);
    // 4.
    ZadazeruLaunchReport report;
    game.run_with_services([&](ServicesContext& ctx) {
        // The report is written through the reference capture and read straight after the call, so
        // the callback has to run before run_with_services returns.
        report = launcher.launch(ctx, pose.heading, pose.pitch, origin, pose.point);
    });
    // 5.
    ZadazeruState& z = hero.equipment.zadazeru;
    z.zadazeru_out = report.launched ? 1 : 0;
    z.zadazeru_moby = report.moby;
    if (report.launched) {
        hero.state_request = 1;
        hero.state_request_state = kZadazeruSteerState;
    }
    // The wait starts whether or not a bomb left, so a failed launch is not tried again on the
    // next tick.
    z.zadazeru_wait = kZadazeruWait;
}

void zadazeru_handler(HeroRecord& hero, const MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                      ZadazeruLauncher& launcher) {
    // 1.
    const ItemClassRecord* found =
        hero.held_item && tick.env.model ? tick.env.model->class_record(hero.held_item->held_item_class) : nullptr;
    // Without a class record the whole tick is skipped: the wait does not count down and an ended
    // bomb is not noticed until a later call.
    if (!found) return;
    const ItemClassRecord cls = item_class_clone(*found);
    HeroEquipment& e = hero.equipment;
    ZadazeruState& z = e.zadazeru;
    // 2.
    const bool ready = z.zadazeru_wait == 0 || z.zadazeru_wait == 1;
    // The count drops after ready was taken, so a wait of 1 already counts as over. A launch sets
    // 60, the next call sees 60, and the 60th call after the launch sees 1 and may fire.
    if (z.zadazeru_wait > 0) --z.zadazeru_wait;
    // 3.
    bool free = true;
    if (z.zadazeru_out != 0) {
        // The stored index means something only while zadazeru_out is set; clearing the flag here
        // keeps a reused slot from blocking later launches.
        free = zd_missile_gone(mobys, z.zadazeru_moby);
        if (free) z.zadazeru_out = 0;
    }
    // 4.
    const PadState* pad = tick.env.pad;
    const bool pressed = pad && (pad->pressed & hero.attack_button_mask) != 0;
    if (ready && pressed && free && e.aim.board_lock == 0 && zd_hero_free(hero)) {
        // Only an item marked as limited is counted. With none left the press just queues trigger
        // sound 0, and the wait is not restarted.
        if (qz::at(e.ammo_limited, kZadazeruItem) == 1 && qz::at(hero.item_counts, kZadazeruItem) < 1) {
            e.trigger_sounds.push_back(0);
        } else {
            if (qz::at(e.ammo_limited, kZadazeruItem) == 1) {
                hero.item_counts[kZadazeruItem] = strict_sub(hero.item_counts[kZadazeruItem], 1);
                e.shots[kZadazeruItem] = strict_add(e.shots[kZadazeruItem], 1);
            }
            zadazeru_fire(hero, tick, game, cls, launcher);
        }
    }
    // 5.
    HeldItem& held = *hero.held_item;
    // The test for sequence 1 keeps the resting sequence from being started over on each tick that
    // carries the flag.
    if ((held.layer.anim.advance_flags & 2) != 0 && held.layer.anim.target_sequence != 1) zd_play(held, cls, 1);
}

}  // namespace qz::game
