/*
 * Turns a press of the attack button into a rope shot and flies the hook that follows. The input
 * pass scores the listed points, stores the best of each kind with flags for whether it is in
 * sight, and puts the hero into state 44 or 36. The handler reads that hero state and runs a phase
 * machine, one phase a tick, that sends the hook out, holds it and reels it back. Both passes
 * share the hero's vivavezev state and equipment block. The handler's phases in turn set hero
 * states, so input, hero movement and hook steer one another.
 */
#include "qz-game/src/hero/gadgets/vivavezev_item.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/items/items.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

namespace {

using native::in;
using native::in3;
using native::out;
using native::V3;

constexpr float kVivaItemPi = 3.14159265f;
// 40 degrees of wave phase a tick, so the rope's wave repeats after nine steps.
constexpr float kWaveStep = 0.6981317f;
// The rope counts as taut once its amplitude is below this. From 0.28, a factor of 0.9 needs five
// steps (0.184 after four, 0.165 after five), while a factor of 0.4 needs one (0.112).
constexpr float kWaveTight = 0.168f;
constexpr uint64_t kVivaReticleSprite = 36;

float viva_item_length(V3 v) { return host::sqrt_f32(native::dot(v, v)); }
float viva_item_flat(V3 v) { return host::sqrt_f32(v.x * v.x + v.y * v.y); }
std::array<Ps2Float, 3> viva_item_store(V3 v) { return {out(v.x), out(v.y), out(v.z)}; }

// |a - b| by the console's subtraction, folded into [0, pi] the console way.
float viva_item_fold(float a, float b) {
    // The fold is a single subtraction from two pi, so the inputs must differ by less than a full
    // turn. For 3.0 and -3.0 the difference is 6.0, which folds to about 0.283.
    const Ps2Float pi = Ps2Float::from_host(kVivaItemPi);
    Ps2Float u = formats::ps2_abs(formats::ps2_sub(Ps2Float::from_host(a), Ps2Float::from_host(b)));
    if (u >= pi) u = formats::ps2_sub(formats::ps2_add(pi, pi), u);
    return u.to_host();
}

// Target parameters are raw little-endian words, so the bits are reinterpreted as a console float,
// not converted from an integer.
float viva_item_word_float(const uint8_t* p) { return in(Ps2Float::from_bits(formats::load_le32(p))); }
uint32_t viva_item_word0(const SpecialClassRecord& t) { return formats::load_le32(t.block_0.data()); }
float viva_item_param4(const SpecialClassRecord& t) { return viva_item_word_float(t.block_0.data() + 4); }
uint32_t viva_item_kind8(const SpecialClassRecord& t) { return formats::load_le32(t.block_0.data() + 8); }
int32_t viva_item_joint(const SpecialClassRecord& t) {
    return static_cast<int32_t>(formats::load_le32(t.block_28.data()));
}
float viva_item_radius(const SpecialClassRecord& t) { return viva_item_word_float(t.block_28.data() + 4); }

// The hero inside the unit box of the target's joint frame.
bool viva_item_in_joint_box(const HeroRecord& hero, const SpecialClassRecord& t) {
    // A negative joint or an entry that was not found leaves no frame to measure in, so the hero
    // counts as outside.
    if (viva_item_joint(t) < 0 || t.entry_found == 0) return false;
    const V3 p = in3(hero.position);
    const formats::LevelShape frame{t.entry};
    const std::array<float, 3> l = formats::point_to_shape_space(frame, {p.x, p.y, p.z});
    return std::fabs(l[0]) <= 1.0f && std::fabs(l[1]) <= 1.0f && l[2] >= -1.0f && l[2] <= 1.0f;
}

// Within the target's own radius (0: no radius).
bool viva_item_within_radius(const HeroRecord& hero, const SpecialClassRecord& t) {
    const float r = viva_item_radius(t);
    // Standing exactly on the radius still counts as inside, because only a strictly greater
    // distance fails.
    return r == 0.0f || !(viva_item_length(in3(t.position) - in3(hero.position)) > r);
}

// The segment from half a unit above the hero to the point meets nothing.
bool viva_item_in_sight(const HeroRecord& hero, const HeroFrameArgs& args, const std::array<Ps2Float, 3>& point) {
    const V3 p = in3(hero.position);
    // Starting above the hero's position keeps ground at the feet from blocking the line. The end
    // is the bare target point, without that lift.
    const Ps2Vec from{out(p.x), out(p.y), out(p.z + 0.5f), {}};
    const Ps2Vec to{point[0], point[1], point[2], {}};
    return hero_segment_query(args.ctx(), from, to, 2).kind == kHitNone;
}

struct VivaChoice {
    // Stays null while no candidate has beaten the huge starting score. Lower scores win.
    const SpecialClassRecord* target = nullptr;
    float score = 100000000.0f;
};

// The record of the moby in the tick's list, if it is there.
const SpecialClassRecord* viva_item_find(const HeroFrameArgs& args, uint64_t row) {
    if (!args.ctx().view) return nullptr;
    for (const SpecialClassRecord& r : args.ctx().view->special_records().records)
        if (r.row == row) return &r;
    return nullptr;
}

// Where a target is now: the live position while its moby is in the tick's list, otherwise the
// position stored when it was picked. Reading it again each tick lets the hook follow a moving
// target, and a target that drops out of the list still has a usable point.
V3 viva_item_current(const HeroFrameArgs& args, uint64_t found, uint64_t row, const std::array<Ps2Float, 3>& stored) {
    if (found != 0)
        if (const SpecialClassRecord* r = viva_item_find(args, row)) return in3(r->position);
    return in3(stored);
}

bool viva_item_finished(const formats::MobyAnimState& a) { return (a.advance_flags & 0x2u) != 0; }

// Starts the sequence with a blend of 10 unless it is already the target.
void viva_item_play(ModelLayer& layer, const ItemClassRecord* cls, uint8_t sequence) {
    // The phases ask for the same sequence on many ticks, and without this test each request would
    // start the blend again. It also means a finished sequence is not replayed by asking for it
    // again.
    if (!cls || layer.anim.target_sequence == sequence) return;
    formats::anim_play(layer.anim, cls->pose, sequence, 0, 10, &layer.snapshot);
}

// The hero's stop after a shot: idle with the idle sequence.
void viva_item_idle(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_set_state(hero, args, 0, true);
    hero_start_anim(hero, args, Ps2Float::from_host(14.0f), hero_idle_sequence(hero), 0);
}

// What one handler tick works on. It holds references into the hero and the caller's arguments, so
// it must not outlive the call. In the state, flags[1] is the phase and values holds the wave's
// phase, width and amplitude in that order.
struct VivaHandlerTick {
    HeroRecord& hero;
    const HeroFrameArgs& args;
    const ItemClassRecord* held_class;
    V3 attach;
    VivavezevState& state;
    VivavezevBlock& block;

    uint8_t& phase() { return state.flags[1]; }
    bool has_hook() const { return state.rope_pose.has_value(); }
    V3 hook() const { return in3(block.hook.position); }
    void set_hook(V3 p) { block.hook.position = viva_item_store(p); }
    float wave_phase() const { return in(state.values[0]); }
    float wave_amplitude() const { return in(state.values[2]); }

    // Publishes the rope for drawing. The handler switches it off at the start of each tick, so a
    // phase that doesn't call this shows no rope. The hook position is copied here: a call before
    // the hook moves draws the rope to where the hook was, a call after draws it to the new place.
    void rope() {
        VivavezevRope& r = block.rope;
        r.on = 1;
        r.start = viva_item_store(attach);
        r.end = has_hook() ? block.hook.position : viva_item_store(attach);
        r.phase = state.values[0];
        r.width = state.values[1];
        r.amplitude = state.values[2];
    }
    void held_play(uint8_t sequence) {
        if (hero.held_item) viva_item_play(hero.held_item->layer, held_class, sequence);
    }
    void held_play_when_done(uint8_t sequence) {
        if (hero.held_item && viva_item_finished(hero.held_item->layer.anim)) held_play(sequence);
    }
    void wave(float amplitude, float phase_value) {
        state.values = {out(phase_value), out(1.0f), out(amplitude)};
    }
    // Advances the wave and scales its amplitude. A factor below one damps it, which is how the
    // rope pulls taut after the hook grips.
    void wave_step(float factor) {
        state.values[0] = out(wave_phase() + kWaveStep);
        state.values[2] = out(wave_amplitude() * factor);
    }
    // The hook moved by its speed toward p; true when it got there.
    bool hook_toward(V3 p, float speed) {
        const V3 d = p - hook();
        const float l = viva_item_length(d);
        // Snapping when the rest is no longer than one step prevents overshoot and also keeps a
        // zero length out of the division below. With 5 units to go at speed 2 the rest runs 5, 3,
        // 1, and the third call arrives.
        if (!(speed < l)) {
            set_hook(p);
            return true;
        }
        set_hook(hook() + d * (speed / l));
        return false;
    }
    bool line_blocked(V3 p) { return !viva_item_in_sight(hero, args, viva_item_store(p)); }
};

// Steps the hook's own animation, with anim_state following the phase. It runs before the phases,
// so it sees the phase left by the previous tick. A pull shot takes it through 1, 3, 4, 5, 7 and
// back to 1; the swing phases 9 to 14 don't move it out of 1.
void viva_item_hook_anim(VivaHandlerTick& t, const ItemClassRecord& cls) {
    ModelLayer& layer = *t.state.rope_pose;
    formats::MobyAnimState& a = layer.anim;
    uint8_t& s = t.block.hook.anim_state;
    const uint8_t phase = t.phase();
    formats::anim_advance(a, cls.pose);
    // Taken before the switch, so a sequence started below is not judged by the end of the one
    // before it.
    const bool done = viva_item_finished(a);
    switch (s) {
        case 0:
            if (done) {
                viva_item_play(layer, &cls, 1);
                a.speed = ps2::kOne;
                s = 1;
            }
            break;
        case 1:
            if (phase == 2) {
                viva_item_play(layer, &cls, 3);
                s = 3;
            }
            break;
        case 3:
            if (done) {
                viva_item_play(layer, &cls, 4);
                s = 4;
            }
            break;
        case 4:
            if (phase == 3 || phase == 4 || phase == 5) {
                viva_item_play(layer, &cls, 5);
                s = 5;
            }
            break;
        case 5:
            // Freezes the grip on its last frame while the hook holds. The speed goes back to one
            // when the hook lets go.
            if (done) a.speed = ps2::kZero;
            if (phase == 6 || phase == 7) {
                a.speed = ps2::kOne;
                viva_item_play(layer, &cls, 7);
                s = 7;
            }
            break;
        case 7:
            if (done) {
                viva_item_play(layer, &cls, 1);
                s = 1;
            }
            break;
        default: break;
    }
}

void viva_item_reticles(VivaHandlerTick& t) {
    HeroRecord& hero = t.hero;
    // Draws only in the two look states, and only from their second frame count on.
    if ((hero.state != 1 && hero.state != 30) || hero.state_frames < 2) return;
    const int64_t key = hero.equipment.deferred_tick;
    hit_list_push(hero, key, HitListEntry{0, {}, kVivaReticleSprite, ps2::kOne, 0, 0xFF0000FFu});
    std::optional<V3> at;
    // A pull point in sight takes the marker first. A swing point needs only to be chosen, not in
    // sight, so its marker can show while swing_ok is 0.
    if (t.block.pull_ok != 0 && hero.pull_target_kind != 0)
        at = viva_item_current(t.args, 1, hero.pull_target_handle, t.state.pull_point);
    else if (hero.swing_target_kind != 0)
        at = viva_item_current(t.args, 1, hero.swing_target_handle, t.state.swing_point);
    if (at)
        hit_list_push(hero, key,
                      HitListEntry{1, viva_item_store(*at), kVivaReticleSprite, Ps2Float::from_host(0.5f), 0,
                                   0xFF00FF00u});
}

// Runs one phase a tick. A pull goes 1, 2, 3, 4, 5, 6, 7 and back to 1, and a swing goes 1, 9, 11,
// 12, 13, 14 and back to 1. A pull that is blocked or let go jumps to 6, so the hook is still
// reeled in.
void viva_item_phases(VivaHandlerTick& t) {
    HeroRecord& hero = t.hero;
    const HeroFrameArgs& args = t.args;
    VivavezevBlock& b = t.block;
    VivavezevState& s = t.state;
    uint8_t& phase = t.phase();
    const V3 pull = viva_item_current(args, hero.pull_target_kind, hero.pull_target_handle, s.pull_point);
    const V3 anchor = viva_item_current(args, hero.swing_anchor_kind, hero.swing_anchor_handle, s.swing_pivot);
    const bool airborne = hero.airborne_frames != 0;
    switch (phase) {
        case 0:
        case 1:
            if (hero.held_item && viva_item_finished(hero.held_item->layer.anim)) {
                t.held_play(1);
                phase = 1;
            }
            if (t.has_hook()) {
                // At rest the hook rides on the held model, so a shot starts from the attach point
                // of the same tick.
                t.set_hook(t.attach);
                if (hero.held_item) b.hook.rows = hero.held_item->held_item_rows;
            }
            if (hero.state == 36 || (hero.state_kind == 15 && b.grind_fire != 0)) {
                t.wave(0.28f, 0.0f);
                b.hook.speed = out(0.4f);
                t.held_play(3);
                s.targets.push_back(vivavezev_event::kFired);
                phase = 2;
            } else if (hero.state == 44) {
                // Speed is distance over ticks, so the hook takes about the same time at any
                // range. From 14 units it flies 2.8 a tick and lands in about five ticks, or 2.0 a
                // tick and about seven after a long hold.
                const float divisor = hero.equipment.held_frames >= 30 ? 7.0f : 5.0f;
                b.hook.speed = out(viva_item_length(anchor - t.hook()) / divisor);
                t.wave(0.28f, 0.0f);
                t.held_play(3);
                s.targets.push_back(vivavezev_event::kFired);
                phase = 9;
            }
            break;
        case 2: {
            t.rope();
            t.held_play_when_done(4);
            float speed = in(b.hook.speed);
            if ((hero.prev_state_kind == 2 || hero.prev_state_kind == 4) && in(hero.ground_distance) > 2.0f)
                speed = 0.8000001f;
            else if (hero.state_kind == 15)
                speed = speed + in(hero.grind_speed);
            // The speed is stored back, so on a rail grind_speed is added again on each tick of
            // flight: from 0.4 with a grind speed of 0.2 it goes 0.6, then 0.8.
            b.hook.speed = out(speed);
            // The line is tested from the hero, not from the hook, so moving behind an obstacle in
            // mid-flight ends the shot. The hero has to leave the firing state here, as no pull
            // will follow.
            if (t.line_blocked(pull)) {
                if (in(hero.ground_distance) > 0.5f)
                    hero_set_state(hero, args, 6, true);
                else
                    viva_item_idle(hero, args);
                phase = 6;
            } else if (t.hook_toward(pull, speed)) {
                phase = 3;
            }
            break;
        }
        case 3:
            // Its own phase so that the grip event is sent once; the handler clears the events on
            // the next tick.
            s.targets.push_back(vivavezev_event::kAttached);
            t.rope();
            t.set_hook(pull);
            phase = 4;
            break;
        case 4:
            if (t.line_blocked(pull)) {
                hero_set_state(hero, args, airborne ? 6 : 0, true);
                phase = 6;
                break;
            }
            t.held_play_when_done(4);
            t.rope();
            t.wave_step(0.9f);
            // Holds the hero back until the rope is taut, which takes five ticks from 0.28.
            if (t.wave_amplitude() >= kWaveTight) break;
            b.grind_fire = 0;
            // The pull starts only if the hook is more than 3.5 units away and the attack button
            // is still down. Closer than that the hero just returns to state 0, and with the
            // button up the release is flagged.
            if (t.has_hook() && viva_item_length(t.hook() - in3(hero.position)) > 3.5f) {
                const bool held = args.ctx().pad && (args.ctx().pad->buttons & hero.attack_button_mask) != 0;
                if (held) {
                    s.targets.push_back(vivavezev_event::kPullStarted);
                    hero_set_state(hero, args, b.pull_kind == 0 ? 37 : 38, true);
                    phase = 5;
                } else {
                    s.vivavezev_released = 1;
                    viva_item_idle(hero, args);
                    phase = 6;
                }
            } else {
                hero_set_state(hero, args, 0, true);
                phase = 6;
            }
            break;
        case 5:
            t.set_hook(pull);
            t.held_play_when_done(4);
            t.wave_step(0.9f);
            t.rope();
            // The hero's movement ends the pull by leaving 37 and 38; the hook only watches for
            // that.
            if (hero.state != 37 && hero.state != 38) phase = 6;
            break;
        case 6:
        case 13:
            t.rope();
            // Sets the reel-in speed once. Phases 6 and 13 stay apart because only the swing's
            // return, 14, may turn into a new shot.
            b.hook.speed = out(1.3333334f);
            if (phase == 13) t.held_play_when_done(4);
            phase = phase == 6 ? 7 : 14;
            break;
        case 7:
        case 14:
            // A new swing may begin before the hook is home. It flies from where it is, a tenth of
            // the distance a tick, and with a wave of zero the rope is already taut, so phase 11
            // passes at once.
            if (phase == 14 && hero.state == 44) {
                b.hook.speed = out(viva_item_length(anchor - t.hook()) / 10.0f);
                t.wave(0.0f, 0.0f);
                t.held_play(3);
                phase = 9;
                break;
            }
            if (viva_item_length(t.attach - t.hook()) > in(b.hook.speed)) {
                t.hook_toward(t.attach, in(b.hook.speed));
                t.rope();
            } else {
                // The last step lands on the attach point without publishing the rope, so the rope
                // disappears on this tick.
                t.set_hook(t.attach);
                t.held_play(1);
                phase = 1;
            }
            break;
        case 9:
            t.rope();
            t.held_play_when_done(4);
            if (t.hook_toward(anchor, in(b.hook.speed))) {
                s.targets.push_back(vivavezev_event::kAttached);
                phase = 11;
            }
            break;
        case 10:
            t.rope();
            phase = 11;
            break;
        case 11:
            t.held_play_when_done(4);
            t.rope();
            t.wave_step(0.39999998f);
            if (t.wave_amplitude() < kWaveTight) {
                // Raised only once the rope is taut, a tick or more after the hook has gripped.
                s.swing_control = 1;
                phase = 12;
            }
            break;
        case 12:
            // Without an anchor the hook stays where it last was instead of jumping to the stored
            // pivot.
            if (hero.swing_anchor_kind != 0) t.set_hook(anchor);
            t.held_play_when_done(4);
            t.wave_step(0.39999998f);
            t.rope();
            if (hero.state != 44) phase = 13;
            break;
        default: break;
    }
}

}  // namespace

SwingScore swing_target_score(const HeroRecord& hero, const SpecialRecordsView& list, const SpecialClassRecord& t,
                              float yaw, float reach, float cone, float tilt) {
    const V3 p = in3(hero.position);
    const V3 q = in3(t.position);
    const V3 d = q - p;
    const float h = viva_item_flat(d);
    const float u = viva_item_fold(host::atan2_f32(d.y, d.x), yaw);
    const float w = viva_item_fold(host::atan2_f32(d.z, h), 0.0f);
    float cone_value = u;
    float tilt_value = w;
    float angle = u;
    // In the look states the aim is the camera's: both angles are measured from the eye, and the
    // larger must fit the cone. The distance below is still the hero's, so reach doesn't depend on
    // the camera.
    if (hero.state == 1 || hero.state == 30) {
        const V3 c = in3(list.camera.eye);
        const V3 e = q - c;
        const float heading = in(list.camera.values[0]);
        const float pitch = in(list.camera.values[1]);
        const float u1 = viva_item_fold(host::atan2_f32(e.y, e.x), heading);
        const float w1 = viva_item_fold(host::atan2_f32(e.z, viva_item_flat(e)), -pitch);
        cone_value = std::max(u1, w1);
        tilt_value = w1;
        angle = u1 + w1;
    }
    const float distance = viva_item_length(d);
    // A rejected target returns a score of 0, which would beat any real one, so callers must test
    // usable before comparing.
    if (cone > 0.0f && cone_value > cone) return {};
    if (tilt > 0.0f && tilt < tilt_value) return {};
    if (distance > reach) return {};
    // Being off the aim costs more the farther the target is. A target 10 away and 0.5 radians off
    // scores 15 and loses to one 14 away dead ahead, which scores 14.
    return {true, angle * distance + distance};
}

// Refreshes the targets first and looks at the button last, so the markers and flags stay current
// on ticks without a press.
void vivavezev_input(HeroRecord& hero, const HeroFrameArgs& args) {
    VivavezevBlock& b = hero.equipment.vivavezev;
    VivavezevState& s = hero.vivavezev_state;
    const bool look = hero.state == 1 || hero.state == 30;
    // 1, 2. Swing points.
    b.swing_ok = 0;
    const TickView* view = args.ctx().view;
    if (!view) {
        hero.swing_target_kind = 0;
    } else {
        const SpecialRecordsView list = view->special_records();
        // 45 degrees each way by default, 5 when looking, and 70 by 65 in state 45.
        float cone = 0.7853982f;
        float tilt = 0.7853982f;
        if (look) {
            cone = tilt = 0.0872665f;
        } else if (hero.state == 45) {
            cone = 1.2217305f;
            tilt = 1.1344640f;
        }
        const float z = in(hero.position[2]);
        VivaChoice best;
        for (const SpecialClassRecord& t : list.records) {
            if (t.class_id != kSwingPointClass || viva_item_word0(t) == 0 || t.flag_bit0 != 0) continue;
            // Points more than 3 units below the hero are dropped; there is no such limit upward.
            if (z - in(t.position[2]) > 3.0f || !viva_item_within_radius(hero, t)) continue;
            const float radius = viva_item_radius(t);
            const SwingScore sc =
                swing_target_score(hero, list, t, in(hero.rotation.z), radius == 0.0f ? 16.0f : radius, cone, tilt);
            if (!sc.usable || viva_item_in_joint_box(hero, t)) continue;
            // A point that is not always active pays 10 extra: at 12 it counts as 22 and loses to
            // an always active one at 18. On equal scores the earlier record stays.
            const float score = t.always_active != 0 ? sc.score : sc.score + 10.0f;
            if (score < best.score) best = {&t, score};
        }
        // 3.
        if (best.target) {
            hero.swing_target_kind = 1;
            hero.swing_target_handle = best.target->row;
            s.swing_point = best.target->position;
            // Sight is tested for the winner alone. If it is blocked, swing_ok stays 0 and the
            // next best point is not tried.
            if (viva_item_in_sight(hero, args, best.target->position)) {
                b.swing_score = out(best.score);
                b.swing_ok = 1;
            }
        } else {
            hero.swing_target_kind = 0;
        }
    }
    // 4.
    if (hero.state_kind == 13) return;
    // 5. Pull points.
    b.pull_ok = 0;
    if (view) {
        const SpecialRecordsView list = view->special_records();
        // On a rail the pull points are looked for along the rail.
        const float yaw = hero.state_kind == 15 ? in(hero.boots.grind_yaw) : in(hero.rotation.z);
        const float cone = look ? 0.0872665f : 0.5235988f;
        // A negative tilt means no vertical limit, so outside the look states a pull point may be
        // at any height within reach.
        const float tilt = look ? 0.0872665f : -1.0f;
        VivaChoice best;
        for (const SpecialClassRecord& t : list.records) {
            if (t.class_id != kPullPointClass || t.flag_bit0 != 0 || viva_item_word0(t) != 0) continue;
            if (!viva_item_within_radius(hero, t)) continue;
            const float radius = viva_item_radius(t);
            const SwingScore sc = swing_target_score(hero, list, t, yaw, radius == 0.0f ? 30.0f : radius, cone, tilt);
            if (!sc.usable) continue;
            // Measured flat, so a point almost straight overhead is rejected however high it is.
            if (viva_item_flat(in3(t.position) - in3(hero.position)) < 4.0f || viva_item_in_joint_box(hero, t))
                continue;
            const float score = t.always_active != 0 ? sc.score : sc.score + 10.0f;
            if (score < best.score) best = {&t, score};
        }
        // When nothing is found the old pull target is left in place, so pull_ok, not
        // pull_target_kind, tells whether there is one to fire at.
        if (best.target) {
            const SpecialClassRecord& t = *best.target;
            hero.pull_target_kind = 1;
            hero.pull_target_handle = t.row;
            s.pull_point = t.position;
            b.pull_kind = viva_item_kind8(t);
            b.pull_score = out(best.score);
            b.pull_param = out(viva_item_param4(t));
            if (viva_item_in_sight(hero, args, t.position)) b.pull_ok = 1;
        }
    }
    // 6, 7.
    const uint32_t k = hero.state_kind;
    if (!(k == 0 || k == 1 || k == 2 || k == 4 || k == 5 || k == 15)) return;
    // In the air the press is looked for further back in the pad history, so one made slightly
    // early still counts.
    const int32_t window = hero.airborne_frames != 0 ? 8 : 5;
    const PadState* pad = args.ctx().pad;
    const bool pressed = pad && (pad_history_any(*pad, hero.attack_button_mask, window) ||
                                 ((pad->buttons & hero.attack_button_mask) != 0 && hero.equipment.held_frames >= 16));
    if (!pressed) return;
    // 8.
    if (b.swing_ok != 0 && b.pull_ok != 0) {
        // The lower score wins and a tie goes to the pull. The loser's flag is cleared, which the
        // markers see too.
        if (b.pull_score > b.swing_score)
            b.pull_ok = 0;
        else
            b.swing_ok = 0;
    }
    // While the countdown runs no state is set, but the target flags stay as found.
    const bool blocked = hero.vivavezev_countdown != 0;
    if (b.swing_ok != 0) {
        if (!blocked && hero.state != 44) hero_set_state(hero, args, 44, true);
    } else if (b.pull_ok != 0) {
        if (!blocked) hero_set_state(hero, args, 36, true);
    }
}

void vivavezev_handler(HeroRecord& hero, const HeroFrameArgs& args, const ItemModel* model) {
    // 1.
    if (!hero.held_item) return;
    VivavezevState& s = hero.vivavezev_state;
    VivavezevBlock& b = hero.equipment.vivavezev;
    // 2.
    if (s.flags[0] == 0) {
        s.rope_pose.reset();
        s.targets.clear();
        b.rope.on = 0;
        s.values = {};
        s.flags = {1, 0};
    }
    // Cleared each tick, so rope and events describe this tick only and a reader has to take them
    // before the next run.
    b.rope.on = 0;
    s.targets.clear();
    // 3.
    if (hero.state == 1) hero_set_state(hero, args, 30, true);
    // 4. The attach point.
    const HeldItem& held = *hero.held_item;
    const ItemClassRecord* held_class = model ? model->class_record(held.held_item_class) : nullptr;
    std::optional<Ps2Vec> point = held_class ? held_attach_point(held, *held_class, 0) : std::nullopt;
    // Without a model, class or attach point the held item's own position stands in, so the hook
    // still flies.
    const V3 attach = point ? in3(*point) : in3(held.held_item_position);
    VivaHandlerTick t{hero, args, held_class, attach, s, b};
    // 5. The hook's animation.
    const ItemClassRecord* hook_class = model ? model->class_record(kVivavezevHookClass) : nullptr;
    if (s.rope_pose && hook_class) viva_item_hook_anim(t, *hook_class);
    // 6. A new hook.
    if (!s.rope_pose) {
        ModelLayer& layer = s.rope_pose.emplace();
        b.hook = VivavezevHook{held.held_item_rows, viva_item_store(attach), Ps2Float::from_bits(0x3ECCCCCEu), 0};
        if (hook_class) formats::anim_play(layer.anim, hook_class->pose, 0, 0, 0, &layer.snapshot);
    }
    // 7, 8, 9.
    viva_item_reticles(t);
    // Last, because it moves the hook and may change the hero's state, while the markers above
    // must use the state as it was before.
    viva_item_phases(t);
}

}  // namespace qz::game
