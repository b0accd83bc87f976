// The hoverboard rider's logic (group 17): the ride's jumps and ramp jumps,
// its tricks and stance animations, the gates, rings and pickups along the
// track, the jump's score, the crash into water on levels 5 and 16, and the
// respawn point a fallen rider is put back at. Plain floats for the gates
// and the score, console arithmetic where named.
#include "qz-game/src/hero/hoverboard/board_logic.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/hero/afterimage.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/hit_surface.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using host_words::f;
using native::in;
using native::out;
using step_helpers::start;

// The loop window {start, end} of each trick's sequence, and the score
// factor by the number of tricks held in one jump.
constexpr std::array<std::array<int32_t, 2>, 4> kBoardTrickLoops = {{{6, 21}, {6, 21}, {9, 24}, {9, 24}}};
// Indexed by the number of held flags that are set. There are four flags, so the index runs from 0
// to 4 and all five entries can be reached.
constexpr std::array<float, 5> kBoardTrickFactors = {1.0f, 1.0f, 1.5f, 2.25f, 4.0f};

const TrackRecord* ride_track(const HeroTickContext& ctx) { return ctx.view ? ctx.view->track_record() : nullptr; }

// Charges select the second set of animations: 127 for 85, 125 for 82 and 126 for 104. Code that
// tests for a pose therefore has to accept both numbers of a pair.
bool ride_armed(const HeroRecord& hero) { return hero.board_weapon_charges != 0; }
uint8_t ride_jump_sequence(const HeroRecord& hero) { return ride_armed(hero) ? 127 : 85; }
bool ride_is_jump_sequence(uint8_t s) { return s == 85 || s == 127; }

// The frames until the board lands on the ground below, saturated to 16
// bits (60 when no ground is found).
int16_t ride_land_frames(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float t = hero_fall_ticks(hero, args, f(60.0f), hero.board_gravity, f(-1.0f));
    return static_cast<int16_t>(std::clamp(formats::ps2_float_to_int(t), -32768, 32767));
}

BoardCommand ride_command(uint8_t kind, uint32_t value, uint64_t handle) {
    BoardCommand c;
    c.kind = kind;
    c.value = value;
    c.handle = handle;
    return c;
}

// Stops at 0, where a plain subtraction would wrap round to a huge unsigned value. Entries can be
// passed in states 0 and 1, so a higher value works as a countdown until the entry counts again.
uint32_t ride_state_below(uint8_t state) { return state == 0 ? 0u : state - 1u; }

float ride_axis_dot(const std::array<Ps2Float, 3>& axis, float dx, float dy, float dz) {
    return axis[0].to_host() * dx + axis[1].to_host() * dy + axis[2].to_host() * dz;
}

// A gate or ring box around the entry's position: |a_k . d| below the sizes.
bool ride_inside(const TrackMoby& m, float dx, float dy, float dz, std::array<float, 3> size) {
    // The sizes are half extents: 0.5 reaches 0.5 to both sides of the centre. A point exactly on
    // the face is outside, and so is a distance that isn't a number. The axes are used as stored,
    // so their length scales the box.
    for (size_t k = 0; k < 3; ++k)
        if (!(std::fabs(ride_axis_dot(m.axes[k], dx, dy, dz)) < size[k])) return false;
    return true;
}

void ride_respawn(HeroRecord& hero, const HeroFrameArgs& args) {
    // The point has to be found before the hero is moved, because the search starts from his
    // present position and course indices.
    const BoardRespawn p = hero_board_respawn_point(hero, args.ctx());
    hero.board_heading = p.rotation.z;
    hero_set_transform(hero, args, p.position, p.rotation, 107, true);
}

// The jump while it rises, or a new one on Cross.
bool ride_jump(HeroRecord& hero, const HeroFrameArgs& args, Ps2Float launch, bool ramp_over) {
    const uint32_t held = step_helpers::held(args);
    if (hero.board_jump_frames != 0) {
        // The count is already 2 when the first lift is tested, since ride_logic raises it
        // beforehand. Counts 2 and 3 lift without the button, and 4 to 16 only while Cross is
        // held, so a longer press gives a higher jump.
        if (hero.board_jump_frames <= 16 && hero.state != 108 &&
            (hero.board_jump_frames < 4 || (held & pad::kCross) != 0)) {
            const Ps2Float lift = f(0.0098333331f);
            // A fall is cancelled before the lift is added: from -0.03 the new speed is 0.0098,
            // not -0.02.
            const Ps2Float z = hero.effective_velocity.z < ps2::kZero ? ps2::kZero : hero.effective_velocity.z;
            hero.effective_velocity.z = z + lift;
            hero.frame_displacement.z = hero.frame_displacement.z + lift;
            hero.effective_velocity_z.z = hero.effective_velocity.z;
        }
        return false;
    }
    // A board that has just left the ground may still jump during its first three airborne frames.
    // After that it can do so only if no jump has marked it as in the air.
    if (!((hero.airborne_frames < 4 || hero.board_in_air == 0) && hero.board_jump_lock == 0 &&
          step_helpers::pressed(args, pad::kCross, 9)))
        return false;
    // Riding downhill gives a negative launch, which is dropped so that it can't weaken the jump.
    const Ps2Float v = launch < ps2::kZero ? ps2::kZero : launch;
    hero.board_in_air = 1;
    hero.board_jump_frames = 1;
    // The tally is cleared at take-off and not at touchdown, because board_step reads the trick
    // count and the spins when it judges the landing.
    hero.board_trick_held = {};
    hero.board_spin_angles = {};
    hero.board_spin_counts = {};
    hero.board_max_spins = 0;
    hero.board_spin_score = 0;
    hero.board_tricks_count = 0;
    hero.board_trick_frames = 0;
    hero.board_trick_score = 0;
    hero.board_jump_score = 0;
    // The three values have to agree: the displacement moves the hero this tick, and the two
    // velocities carry the rise on.
    const auto set_rise = [&](Ps2Float z) {
        hero.frame_displacement.z = z;
        hero.effective_velocity.z = z;
        hero.effective_velocity_z.z = z;
    };
    // The ordinary jump stays in state 107, where holding Cross can still lift it. A jump from a
    // ramp goes to 108, which has no such lift but starts faster: a launch of 0.1 gives about 0.19
    // here and 0.345 there.
    if (ramp_over) {
        start(hero, args, 10.0f, ride_jump_sequence(hero), 5);
        if (hero.board_active != 0) {
            BoardCommand c;
            c.kind = 3;
            c.sequence_present = 1;
            c.board_sequence = 6;
            c.start_frame = 5;
            c.blend = 10;
            c.board_moby = hero.board_moby;
            hero.board_commands.push_back(c);
        }
        set_rise(v + f(0.09166667f));
        return true;
    }
    set_rise(v + f(0.245f));
    step_helpers::enter(hero, args, 108);
    return true;
}

// One tick of state 107. The order matters: the crash and landing checks come first and may end
// the tick, then the jump, then tricks, gates and score, and last the animation, which uses the
// landing time the tricks have just worked out.
void ride_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // 1-2. The jump lock, the board step, the landing.
    if (hero.board_jump_lock != 0) hero.board_jump_lock -= 1;
    // Must run before the jump counter is cleared below, as it recognises a landing by that
    // counter. True means the state has changed, so nothing of the ride may run after it.
    if (board_step(hero, args)) return;
    if (hero.board_jump_frames != 0) {
        // The counter goes up only in the air. Back on the ground the jump is over and the lock is
        // set to 5. It drops by one at the top of later ticks, so a new jump is possible five
        // ticks on.
        if (hero.airborne_frames != 0) {
            hero.board_jump_frames = strict_add(hero.board_jump_frames, uint16_t{1});
        } else {
            hero.board_in_air = 0;
            hero.board_jump_frames = 0;
            hero.board_jump_lock = 5;
        }
    }
    // 3. The height history.
    qz::at(hero.board_height_history, hero.board_height_index) = formats::ps2_to_ieee(hero.ground_distance);
    // The history is a ring of 32 entries: after index 31 the next write goes to 0 and replaces
    // the oldest value. The count stops at 32, so it tells how many entries are filled.
    hero.board_height_index = static_cast<uint16_t>((hero.board_height_index + 1) % 32);
    hero.board_height_count = std::min<uint16_t>(static_cast<uint16_t>(hero.board_height_count + 1), 32);
    // 4. The launch speed.
    Ps2Float launch = hero.effective_velocity.z;
    // A board sinking faster than 0.025 keeps its own negative speed. Otherwise the launch is the
    // climb along the slope, from 0 up to half the speed. At speed 0.4 a slope with sine 0.3 gives
    // 0.12, and one with sine 0.6 would give 0.24 and is held at 0.2.
    if (f(-0.025f) < hero.effective_velocity.z) {
        const float along = hero.along_speed_xy.to_host();
        const float slope = formats::ps2_sincos(hero.ground_slope).sin.to_host() * along;
        launch = Ps2Float::from_host(std::min(0.5f * along, std::max(slope, 0.0f)));
    }
    // 5. The ramp (surface 5) and the frames after it.
    const bool on_ramp = hero.surface_flags[surface_flag::kSurface5] != 0;
    // The count is refilled on each tick on the ramp and falls once off it: 5, 4, 3, 2, 1, 0.
    // Cross therefore still gives the ramp jump for five ticks after the board has left the
    // surface.
    if (on_ramp)
        hero.board_ramp_frames = 6;
    else if (hero.board_ramp_frames != 0)
        hero.board_ramp_frames -= 1;
    // Also true when the board hasn't touched a ramp at all, so it stands for the ordinary jump.
    const bool ramp_over = hero.board_ramp_frames == 0 && !on_ramp;
    // 6-7. The jump, then the tricks, gates and score.
    if (ride_jump(hero, args, launch, ramp_over)) return;
    // Tricks run before the score, which turns the flags and frames they record into points on the
    // same tick.
    hero_board_tricks(hero, args);
    hero_board_gates(hero, args.ctx());
    hero_board_score(hero, args.ctx());
    // 8. The landing's timing.
    HeroAnimQuery q = args.anim().anim_query();
    if (ride_is_jump_sequence(q.target_seq) && q.to_frame < 12) {
        if (hero.board_land_frames != 0)
            hero_anim_speed_from_motion(hero, f(27.0f), formats::ps2_int_to_float(hero.board_land_frames),
                                        ps2::kHalf, f(-1.0f), q);
        // The fall can speed the landing up to 1.2 at most. The ramp jump uses the same
        // calculation with a limit of 2.2.
        if (f(1.2f) < hero.anim_speed) hero.anim_speed = f(1.2f);
    }
    // 9. The stance: riding or turning.
    const bool turning = hero.board_turn_pose != 0;
    // The stance that fits the pose and the charges. Further down, a finished animation falls back
    // to it.
    const uint8_t w = turning ? (ride_armed(hero) ? 126 : 104) : (ride_armed(hero) ? 125 : 82);
    q = args.anim().anim_query();
    // Only the opposite stance is replaced, so a jump or trick in progress isn't cut short.
    // Turning blends in over 7 and riding straight over 17.
    if ((q.target_seq == 82 || q.target_seq == 125) && turning) start(hero, args, 7.0f, w);
    if ((q.target_seq == 104 || q.target_seq == 126) && !turning) start(hero, args, 17.0f, w);
    // 10. On the ground, and the end of a sequence.
    q = args.anim().anim_query();
    if (hero.contact_frames == 0) {
        // Undoes the speed chosen for the landing, which would otherwise carry over into the
        // riding animation.
        hero.anim_speed = ps2::kOne;
        if (ride_is_jump_sequence(q.target_seq) && q.time < f(25.0f)) {
            // On the ground, a jump animation that hasn't reached frame 25 skips to its landing
            // part at frame 14. The query is read again afterwards, so that the end-of-sequence
            // test sees the animation now playing.
            start(hero, args, 8.0f, ride_jump_sequence(hero), 14);
            q = args.anim().anim_query();
        }
    }
    if ((q.flags & anim_flag::kEnded) != 0 && q.target_seq != w) start(hero, args, 10.0f, w);
}

// One tick of state 108. The landing time is worked out first, since the speed needs it before
// board_step may end the tick. There is no lift and no new jump here, so the arc is settled at
// take-off.
void ramp_jump_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    if (ride_is_jump_sequence(q.target_seq)) {
        hero.board_land_frames = ride_land_frames(hero, args);
        if (hero.board_land_frames != 0)
            hero_anim_speed_from_motion(hero, f(27.0f), formats::ps2_int_to_float(hero.board_land_frames),
                                        ps2::kHalf, f(-1.0f), q);
        if (f(2.2f) < hero.anim_speed) hero.anim_speed = f(2.2f);
    }
    if (board_step(hero, args)) return;
    hero_board_tricks(hero, args);
    hero_board_gates(hero, args.ctx());
    hero_board_score(hero, args.ctx());
}

bool ride_anim_ended(const HeroFrameArgs& args) { return (args.anim().anim_query().flags & anim_flag::kEnded) != 0; }

}  // namespace

void hero_board_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 107: ride_logic(hero, args); return;
        case 108: ramp_jump_logic(hero, args); return;
        case 109: {
            // The crash may carry the board into the water: at 61.35 or lower on level 5, and
            // below 76 on level 16.
            const bool level5 = hero.level == 5 && !(f(61.349998f) < hero.position.z);
            const bool level16 = hero.level == 16 && hero.position.z < f(76.0f);
            if (level5 || level16) {
                // The crash's own frames shorten the wait in the water.
                const int32_t crashed = hero.state_frames;
                // Set before 110 is entered, because the entry copies it into the water and
                // treading levels.
                hero.board_water_level = level5 ? f(61.4f) : f(76.0f);
                step_helpers::enter(hero, args, 110);
                // Has to follow the entry, which writes 70 into the same field. A crash that
                // lasted 20 frames leaves a wait of 50, and one of 60 frames is held at 30.
                hero.board_water_frames = narrow<uint16_t>(std::max(strict_sub(70, crashed), 30));
                return;
            }
            if (ride_anim_ended(args)) ride_respawn(hero, args);
            return;
        }
        case 110:
            // The rider is put back when the wait has run out, or at once when x is below 5 or y
            // is 5 or less.
            if (!(f(5.0f) <= hero.position.x && f(5.0f) < hero.position.y &&
                  hero.state_frames <= int32_t{hero.board_water_frames}))
                ride_respawn(hero, args);
            return;
        default:
            if (ride_anim_ended(args)) ride_respawn(hero, args);
            return;
    }
}

void hero_board_tricks(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroAnimServices& anim = args.anim();
    hero.board_land_frames = ride_land_frames(hero, args);
    const uint32_t buttons = step_helpers::held(args) & 0x0Fu;
    const uint8_t j = ride_jump_sequence(hero);
    if (buttons != 0 && hero.board_tricks_enabled != 0) {
        // With several buttons held, R1 wins over L2 and L2 over R2. The remaining bit of the mask
        // gives trick 0. The result picks the sequence, from 105 to 108, and the slot in the held
        // flags.
        const uint8_t n = (buttons & pad::kR1) != 0 ? 1 : (buttons & pad::kL2) != 0 ? 2 : (buttons & pad::kR2) != 0 ? 3 : 0;
        hero.board_trick = n;
        const HeroAnimQuery q = anim.anim_query();
        if (q.target_seq == 105 + n) {
            // Time counts only once the animation is within two frames of its loop. With a loop
            // starting at 6, that is after frame 4, so a quick tap earns neither the flag nor any
            // frames.
            if (formats::ps2_int_to_float(anim.anim_loop_start()) - ps2::kTwo < q.time) {
                hero.board_trick_held[n] = 1;
                hero.board_trick_frames = strict_add(hero.board_trick_frames, 1);
            }
        } else {
            start(hero, args, 5.0f, static_cast<uint8_t>(105 + n), 2);
            // Given after the start, so that the window goes to the new sequence and not to the
            // one it replaces.
            anim.anim_set_loop(kBoardTrickLoops[n][0], kBoardTrickLoops[n][1]);
        }
    }
    HeroAnimQuery q = anim.anim_query();
    const int32_t s = anim.anim_loop_start();
    const int64_t e = anim.anim_jump_state().second;
    if (buttons == 0 || hero.airborne_frames == 0) {
        // Letting go ends a trick only when the blend into it is complete and the frame lies
        // inside the loop. A release during the entry movement is held back until the loop is
        // reached.
        if (q.target_seq >= 105 && q.target_seq <= 108 && q.target_seq == q.active_seq && s < q.to_frame &&
            int64_t{q.to_frame} < e) {
            // With more than 30 frames to fall, the pose goes back to mid-jump at frame 9. Closer
            // to the ground the blend is fitted to the fall, but with a minimum of 10: 20 frames
            // left blend over 20, and 4 over 10.
            if (hero.board_land_frames > 30)
                start(hero, args, 17.0f, j, 9);
            else
                start(hero, args, static_cast<float>(std::max<int16_t>(hero.board_land_frames, 10)), j, 13);
        }
    }
    q = anim.anim_query();
    if (hero.board_in_air != 0 &&
        (q.target_seq == 82 || q.target_seq == 104 || q.target_seq == 125 || q.target_seq == 126)) {
        // A riding or turning pose in mid-air is replaced by the jump pose, entered at frame 11.
        start(hero, args, 10.0f, j, 11);
        q = anim.anim_query();
    }
    // A jump that outlasts its animation goes back to frame 9, so the pose holds until there is
    // contact.
    if ((q.flags & anim_flag::kEnded) != 0 && hero.contact_frames != 0) start(hero, args, 7.0f, j, 9);
}

void hero_board_gates(HeroRecord& hero, const HeroTickContext& ctx) {
    const TrackRecord* track = ride_track(ctx);
    if (hero.board_active != 1 || !track) return;
    const native::V3 h = native::in3(hero.head_point);
    // Commands are gathered here and appended at the end in the order they were queued. For a
    // passed entry the lowered state comes first and 60 second, so the 60 is the later word for
    // that handle.
    std::vector<BoardCommand> queued;
    int32_t sum = 0;
    const auto passed = [&](const TrackMoby& m) {
        sum = strict_add(sum, m.points);
        queued.push_back(ride_command(0, 60, m.handle));
        queued.push_back(ride_command(4, 1, hero.board_moby));
    };
    // 1. The gates.
    if (track->mobys[0])
        for (const TrackMoby& m : *track->mobys[0]) {
            if (m.class_id != 1139) continue;
            queued.push_back(ride_command(0, ride_state_below(m.state), m.handle));
            const float dx = m.position[0].to_host() - h.x, dy = m.position[1].to_host() - h.y,
                        dz = m.position[2].to_host() - h.z;
            if (m.state <= 1 && ride_inside(m, dx, dy, dz, {0.5f, 2.9f, 2.9f})) passed(m);
        }
    // 2. The rings, their colour pulsing with the frame.
    if (track->mobys[1] && hero.board_in_air == 0) {
        // The second modulo brings negative counts into range: -3 gives 47. The pulse therefore
        // repeats every 50 steps.
        const int32_t k = ((hero.step_count % 50) + 50) % 50;
        const float angle = static_cast<float>(k) / 50.0f * 2.0f * 3.14159265f - 3.14159265f;
        const float s = formats::ps2_sincos(Ps2Float::from_host(angle)).sin.to_host();
        const auto channel = [](float v) { return saturating_cast<int32_t>(host::trunc_f32(v)); };
        const uint32_t r = static_cast<uint8_t>(channel(48.0f * s) + 104);
        // Green would reach 272 at the peak and is cut to 255, as the byte cast would otherwise
        // wrap it to a dark value. Red stays between 56 and 152 and blue between 36 and 84, so
        // they need no limit.
        const uint32_t g = static_cast<uint8_t>(std::min(channel(64.0f * s) + 208, 255));
        const uint32_t b = static_cast<uint8_t>(channel(24.0f * s) + 60);
        // Packed with red in the lowest byte and a fixed 128 in the highest. At step 25 the sine
        // is 0 and the colour is 104, 208, 60.
        const uint32_t colour = r | g << 8 | b << 16 | 128u << 24;
        const native::V3 p = native::in3(hero.position);
        for (const TrackMoby& m : *track->mobys[1]) {
            if (m.class_id != 1140) continue;
            queued.push_back(ride_command(2, colour, m.handle));
            queued.push_back(ride_command(0, ride_state_below(m.state), m.handle));
            const float dx = m.position[0].to_host() - p.x, dy = m.position[1].to_host() - p.y,
                        dz = m.position[2].to_host() - p.z;
            if (m.state <= 1 && ride_inside(m, dx, dy, dz, {1.25f, 2.8f, 1.5f})) passed(m);
        }
    }
    // 3. The pickups of the board weapon.
    if (track->mobys[2])
        for (const TrackMoby& m : *track->mobys[2]) {
            if (m.class_id != 470) continue;
            queued.push_back(ride_command(0, ride_state_below(m.state), m.handle));
            const float dx = m.position[0].to_host() - h.x, dy = m.position[1].to_host() - h.y,
                        dz = m.position[2].to_host() - h.z;
            // Pickups are taken within a radius of 1.5 of the head point, not in a box. They skip
            // the shared helper, so they add no points and are set to 44 instead of 60.
            if (m.state > 1 || !(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 1.5f)) continue;
            queued.push_back(ride_command(0, 44, m.handle));
            if (hero.held_item_id != 36) {
                hero.requested_item = 36;
                hero.requested_item_flag = 1;
            }
            // Charges stop at 3, but the pickup count below still goes up when they are full.
            hero.board_weapon_charges = static_cast<uint8_t>(std::min(hero.board_weapon_charges + 1, 3));
            hero.requested_item = 36;
            hero.board_pickup_count = strict_add(hero.board_pickup_count, 1u);
        }
    // 4. The points, and the commands in order.
    hero.board_combo_points = strict_add(hero.board_combo_points, sum);
    hero.board_commands.insert(hero.board_commands.end(), queued.begin(), queued.end());
}

void hero_board_score(HeroRecord& hero, const HeroTickContext& ctx) {
    const TrackRecord* track = ride_track(ctx);
    if (!track || track->scoring != 1) return;
    // 1. One command for the board's effects a step while any are counted.
    if (hero.board_fx_count != 0) hero.board_commands.push_back(ride_command(8, 0, 30));
    // 2. Full spins about each axis.
    for (size_t k = 0; k < 3; ++k) {
        const float a = hero.board_spin_angles[k].to_host();
        // The limit is 190 degrees, and a counted spin takes a full turn off the angle. An angle
        // of 3.4 becomes about -2.88, so the first spin counts at 190 degrees and the second at
        // 550.
        if (std::fabs(a) > 3.3161256f) {
            hero.board_spin_angles[k] = Ps2Float::from_host(a > 0.0f ? a - 6.28318531f : a + 6.28318531f);
            hero.board_spin_counts[k] = strict_add(hero.board_spin_counts[k], 1);
        }
    }
    // 3. The spin score: 100, 250, 450, 700, ...
    const int32_t h = std::max({hero.board_spin_counts[0], hero.board_spin_counts[1], hero.board_spin_counts[2], 0});
    hero.board_max_spins = h;
    // Further spins are worth 50 more each time: the second adds 150, the third 200, the fourth
    // 250, and a fifth brings the total to 1000.
    hero.board_spin_score = h == 0 ? 0 : 150 * h + ((h - 1) * (h - 2) / 2) * 50 - 50;
    // 4. The tricks held and their score.
    const int32_t count = static_cast<int32_t>(
        std::count_if(hero.board_trick_held.begin(), hero.board_trick_held.end(), [](int32_t t) { return t != 0; }));
    const float factor = kBoardTrickFactors[static_cast<size_t>(count)];
    hero.board_tricks_count = count;
    hero.board_trick_factor = Ps2Float::from_host(factor);
    // Each trick held gives 25 points and 60 frames of holding give 100, in whole numbers. Two
    // tricks held for 90 frames make 50 + 150 = 200, and the factor 1.5 turns that into 300.
    const int32_t base = strict_add(25 * count, strict_mul(100, hero.board_trick_frames) / 60);
    hero.board_trick_score = saturating_cast<int32_t>(static_cast<float>(base) * factor);
    // 5. The jump's score.
    hero.board_jump_score = strict_add(hero.board_spin_score, hero.board_trick_score);
}

// Entries are used in pairs: the even one is a place to stand and the one after it gives the
// direction to face. The nearest place still ahead along the track wins. If all are ruled out, the
// first is used, and without a track, points or an active board the hero's own place is returned.
BoardRespawn hero_board_respawn_point(const HeroRecord& hero, const HeroTickContext& ctx) {
    const TrackRecord* track = ride_track(ctx);
    const BoardRespawn own{hero.position, hero.rotation};
    if (!track || hero.board_active == 0 || track->respawn_points.empty()) return own;
    const std::vector<Ps2Vec>& p = track->respawn_points;
    const size_t n = p.size();
    const auto course_height = [&](int32_t index) {
        // An index outside the track counts as height 0, so a bad index doesn't read past the
        // points and the other index decides the maximum unless it lies below 0.
        return index >= 0 && static_cast<size_t>(index) < track->points.size()
                   ? track->points[static_cast<size_t>(index)].z.to_host()
                   : 0.0f;
    };
    const float top = std::max(course_height(hero.board_course_index), course_height(hero.board_nearest_index));
    const auto wrapped = [](float a) {
        // Folds a difference of headings into 0 to pi, so that turning either way counts the same:
        // 4.5 becomes about 1.78.
        float d = host::fmod_f32(std::fabs(a), 2.0f * 3.14159265f);
        return d > 3.14159265f ? 2.0f * 3.14159265f - d : d;
    };
    size_t best = 0;
    float best_distance = 9999999.0f;
    for (size_t i = 0; i < n; i += 2) {
        const Ps2Vec& q = p[i];
        const Ps2Vec& next = p[(i + 2) % n];
        const float to_point = formats::ps2_to_ieee(ps2_atan2(q.x - hero.position.x, q.y - hero.position.y)).to_host();
        const float along = formats::ps2_to_ieee(ps2_atan2(next.x - q.x, next.y - q.y)).to_host();
        // A place is behind the rider when the way to it differs by more than 90 degrees from the
        // track's direction there, and it is passed over.
        if (wrapped(to_point - along) > 3.14159265f / 2.0f) continue;
        // On level 16 a place must also lie within 4 units of height of the rider's part of the
        // course, or a place near in plan but on another height could be chosen.
        if (hero.level == 16 && hero.board_on_course != 0 && !(std::fabs(q.z.to_host() - top) <= 4.0f)) continue;
        const float dx = q.x.to_host() - hero.position.x.to_host(), dy = q.y.to_host() - hero.position.y.to_host();
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    const Ps2Vec& q = p[best];
    // The stored height is only a starting point: the ground is sought from 2.5 above it down to
    // 0.01. Without a hit the height is 0.
    const CollisionResult hit = step_helpers::segment(ctx, {q.x, q.y, q.z + f(2.5f), q.w}, {q.x, q.y, f(0.01f), q.w}, 2);
    const Ps2Float z = hit.kind == kHitNone ? ps2::kZero : hit.point.z;
    const Ps2Vec& next = p[(best + 1) % n];
    return {{q.x, q.y, z, q.w}, {ps2::kZero, ps2::kZero, ps2_atan2(next.x - q.x, next.y - q.y), ps2::kZero}};
}

void afterimage_step_posed(HeroRecord& hero, const std::optional<BoardTrailPose>& pose, uint8_t fade) {
    // Without a pose there is nothing to add. A fade above 0 then drops the trail at once, while a
    // fade of 0 leaves it as it was.
    if (!pose) {
        if (fade > 0) {
            hero.afterimages.clear();
            hero.afterimages_active = 0;
        }
        return;
    }
    // The trail step takes an animation query, so one is built from the stored pose. The four
    // bytes must stay in this order: active sequence, target sequence, from frame, to frame.
    HeroAnimQuery q;
    q.phase = pose->phase;
    q.active_seq = pose->anim[0];
    q.target_seq = pose->anim[1];
    q.from_frame = pose->anim[2];
    q.to_frame = pose->anim[3];
    afterimage_step(hero, pose->pose, q, fade);
}

}  // namespace qz::game
