// The floors that move the hero themselves: the slippery floor that slides
// him (state 47, and the slide that the wrench and jump motions use there),
// the sinking floor that drags him down and turns him with its pull (49),
// and the sinking liquid he can jump out of twice in a row before it drowns
// him (104, 105, 123). Native single precision with sanitised reads and
// flushed stores, except where a console operation is named.
#include <algorithm>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/fx/water_fx.hpp"
#include "qz-game/src/hero/hit_surface.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using native::in;
using native::out;
using step_helpers::start;

constexpr uint32_t kCross = 0x40;

struct V2 {
    float x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float length_of(V2 a) { return host::sqrt_f32(dot(a, a)); }
V2 xy(const Ps2Vec& v) { return {in(v.x), in(v.y)}; }

// The vector shortened to `limit` when it is longer.
V2 limited(V2 v, float limit) {
    // With a limit of zero or more, a zero vector never reaches the division. For example (3, 4)
    // with limit 2.5 is halved to (1.5, 2).
    const float l = length_of(v);
    return l > limit ? v * (limit / l) : v;
}

// The kinds used here are 0 for a sound on entry, 1 to begin the held voice and 2 to end it, with
// the voice itself as the value.
void sound(HeroRecord& hero, uint32_t kind, uint32_t value) { hero.state_sound_requests.push_back({kind, value}); }

// The death of the sinking liquid: below 1.2 under its surface or after
// `limit` frames, once.
void sink_death_test(HeroRecord& hero, int32_t limit) {
    const bool under = in(hero.position.z) < in(hero.liquid_surface_height) - 1.2f;
    // The event is held back while position_invalid is nonzero; the promise of a single death
    // rests on that field.
    if ((under || hero.state_frames >= limit) && hero.position_invalid == 0) hero_death_event(hero);
}

// The sinking floor's particle: seven draws, then two plain steps for the
// variant and the random byte.
void sink_particle(HeroRecord& hero, uint32_t& seed) {
    // Each draw moves the shared seed on, so the order is part of the result. Adding, dropping or
    // swapping a draw changes this particle and everything drawn after it.
    const float a = rand_float_host(seed, -0.25f, 0.25f);
    const float b = rand_float_host(seed, -0.25f, 0.25f);
    const float c = rand_float_host(seed, -0.1f, 0.4f);
    const float e = rand_float_host(seed, -0.011666667f, 0.011666667f);
    const float g1 = rand_float_host(seed, -0.011666667f, 0.011666667f);
    const float g = rand_float_host(seed, 0.016666668f, 0.033333335f);
    const float h = rand_float_host(seed, 37800.0f, 75600.0f);
    const uint32_t r1 = rand_next(seed);
    const uint32_t r2 = rand_next(seed);
    const Ps2Vec& p = hero.position;
    const Ps2Vec& d = hero.frame_displacement;
    SinkParticleRequest r;
    // The upper bits of each draw are used, giving a variant from 0 to 7 and a byte from 0 to 255.
    r.variant = (r1 >> 16) & 0x7u;
    r.random = (r2 >> 16) & 0xFFu;
    r.value = out(h);
    r.point = {out(in(p.x) + a), out(in(p.y) + b), out(in(p.z) + c), p.w};
    // The particle follows nine tenths of the hero's last movement. The small sideways spread goes
    // both ways, while the vertical extra is positive, so particles rise relative to him.
    r.velocity = {out(0.9f * in(d.x) + e), out(0.9f * in(d.y) + g1), out(0.9f * in(d.z) + g), out(0.9f * in(d.w))};
    hero.effect_requests.emplace_back(r);
}

void sinking_floor_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    uint32_t& seed = args.rng();
    // A held voice of -1 means none is running. Setting 0 keeps the request from being repeated
    // each frame, until floor_surface_step puts -1 back on leaving.
    if (hero.held_voice == -1) {
        sound(hero, 1, hero.level == 15 ? 29 : 6);
        hero.held_voice = 0;
    }
    if (hero.level != 15) {
        hero_bubbles(hero, seed, &args.anim(), 4, 2);
        sink_particle(hero, seed);
    }
    const native::V3 pull = native::in3(hero.extra_displacement);
    const float p = host::sqrt_f32(native::dot(pull, pull));
    // A pull of about 0.0083 or less is too weak to give a direction, so the hero keeps his yaw.
    // The turn rate is an eighth of the pull: 0.08 gives 0.01.
    hero.target_heading = p > 0.008333334f ? out(host::atan2_f32(pull.y, pull.x)) : hero.rotation.z;
    const Ps2Float old_yaw = hero.rotation.z;
    const Ps2Float rate = out(p * 0.125f);
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, rate, f(0.2f), f(0.06981317f));
    else
        hero.turn_remaining = formats::ps2_turn_toward(hero.target_heading, rate, f(0.2f), f(0.06981317f),
                                                       hero.rotation.z, hero.yaw_speed, 0);
    // The yaw turned in this frame, taken the short way round. From 3.1 to -3.1 the plain
    // difference is 6.2, which becomes about 0.083. The old yaw has to be saved before the turn
    // for this.
    Ps2Float o = formats::ps2_abs(formats::ps2_sub(hero.rotation.z, old_yaw));
    if (!(o < ps2::kPi)) o = formats::ps2_sub(formats::ps2_add(ps2::kPi, ps2::kPi), o);
    // The order matters: the velocity is cleared, the push is applied, and z is written last, so
    // that the push has no say in the sinking.
    hero.velocity = {};
    hero_apply_push_velocity(hero, f(0.0013888889f));
    // Each frame sinks 0.0139 more than the last one moved, and never less than 0.0111. A
    // standstill gives -0.0139, and a rise of 0.05 is turned into -0.0111.
    hero.velocity.z = out(std::min(in(hero.frame_displacement.z) - 0.013888889f, -0.011111111f));
    const float turn = in(o);
    // The lean is nine times the turn, up to 12 degrees. The threshold is the turn at which both
    // branches agree, so the lean does not jump there.
    const float l = turn > 0.023271058f ? 0.20943952f : 9.0f * turn;
    formats::ps2_turn_toward(out(l * 0.5f), f(0.007f), f(0.17f), f(0.020362174f), hero.rotation.x,
                             hero.sink_roll_speed, 0);
    // The pitch toward the tilt of the floor begins only after 100 frames in the state.
    if (hero.state_frames > 100)
        formats::ps2_turn_toward(formats::ps2_neg(sink_tilt(hero)), f(0.035f), f(0.3f), f(0.031997703f),
                                 hero.rotation.y, hero.sink_pitch_speed, 0);
    std::array<JointSpring, 17>& b = hero.spring_bank;
    b[1].stiffness = f(0.009f);
    b[1].damping = f(0.22f);
    b[2].stiffness = f(0.04f);
    b[2].damping = f(0.2f);
    b[3].stiffness = f(0.02f);
    b[3].damping = f(0.2f);
    // The sway follows the lean: at the full 0.209 the impulses are about 0.73 and 0.44, and with
    // no turn they are zero.
    b[1].angle_impulse[0] = out(3.5f * l);
    b[1].angle_impulse[2] = out(2.1f * l);
}

}  // namespace

EnterOutcome floor_surface_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                                 uint32_t previous_phase) {
    switch (state) {
        case 47: return hero_walk_enter(hero, args, 47, start_anim);
        case 49:
            hero.item_stowed = 1;
            hero.activity_code = 3;
            hero.state_kind = 16;
            hero.sink_params = {};
            // The roll and pitch speeds carry over between frames, so they are cleared here to let
            // the turning start from rest.
            hero.sink_roll_speed = ps2::kZero;
            hero.sink_pitch_speed = ps2::kZero;
            // The last movement is carried into the sinking as push velocity instead of being cut
            // off.
            hero.push_velocity = hero.frame_displacement;
            if (start_anim) start(hero, args, 15.0f, 100);
            return EnterOutcome::Done;
        case 104: {
            // Counts the jumps made in a row. Coming back straight from 105 counts on, and so does
            // one state in between, unless that state is 7 or its kind is 0. Anything else starts
            // again at 0. The first entry has 0, the landing after one jump 1, and after two jumps
            // 2, when floor_surface_step allows no more.
            const bool again = hero.prev_state == 105 ||
                               (hero.prev_state != 7 && hero.prev_prev_state == 105 && hero.prev_state_kind != 0);
            hero.sink_escape_count = again ? strict_add(hero.sink_escape_count, 1) : 0;
            hero.state_kind = 25;
            hero.activity_code = 0;
            sound(hero, 0, 9);
            hero.state_fx_code = 104;
            hero.target_speed = ps2::kZero;
            hero.ground_speed = ps2::kZero;
            if (start_anim) start(hero, args, 8.0f, 113);
            return EnterOutcome::Done;
        }
        case 105: {
            // The refusal is tested first, so a blocked jump leaves no sound and no changed fields
            // from this case behind.
            if (hero.jump_block != 0) return step_helpers::enter_refused(hero, previous_phase);
            sound(hero, 0, 10);
            // The common entry runs before the jump values are written, so the numbers below stand
            // whatever it sets.
            hero_jump_common_entry(hero, args.rng());
            hero.state_kind = 25;
            const float z = in(hero.position.z), surface = in(hero.liquid_surface_height);
            // The depth under the surface is added to the jump, so that he clears the surface by
            // the same height however far he has sunk. At 0.5 deep the height is 2.2 and the
            // maximum 2.25; above the surface nothing is added.
            const float d = surface > z ? surface - z : 0.0f;
            hero.jump_low_capsule_frame = 5;
            hero.jump_low_capsule_bottom = f(0.6f);
            hero.jump_apex_anim_time = f(18.0f);
            hero.jump_land_anim_time = f(30.0f);
            hero.jump_land_anim_frame = f(12.0f);
            hero.jump_height = out(d + 1.7f);
            hero.jump_base_height = out(d + 1.7f);
            hero.jump_max_height = out(d + 1.75f);
            hero.jump_hold_steps = 19;
            if (start_anim) start(hero, args, 5.0f, 7);
            return EnterOutcome::Done;
        }
        case 123:
            hero.state_kind = 25;
            hero.activity_code = 0;
            if (hero.level == 15) hero_burn_flames(hero, args.rng(), hero.liquid_surface_height);
            // This is far more than the 151 frames after which the state's death test applies.
            hero.no_collide_frames = 10000;
            sound(hero, 0, 9);
            hero.state_fx_code = 104;
            if (start_anim) start(hero, args, 8.0f, 113);
            return EnterOutcome::Done;
        default: return EnterOutcome::Done;
    }
}

void floor_surface_step(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 47: hero_walk_state(hero, args); return;
        case 105: hero_jump_logic(hero, args); return;
        case 49:
            // The hero stays in this state while either the surface flag or the countdown is
            // nonzero; both must be zero before he leaves.
            if (hero.surface_flags[surface_flag::kSink] != 0 || hero.request_countdown != 0) return;
            if (hero.held_voice != -1) sound(hero, 2, static_cast<uint32_t>(hero.held_voice));
            hero.held_voice = -1;
            // The change is made without its animation, and the idle is then started here with a
            // blend of 17. The push velocity is written after a successful change, so the entry of
            // state 0 cannot overwrite it and the floor's last pull carries on.
            if (hero_set_state(hero, args, 0, false)) {
                start(hero, args, 17.0f, hero_idle_sequence(hero));
                hero.push_velocity = hero.extra_displacement_applied;
            }
            return;
        case 104: {
            const int32_t n = hero.sink_escape_count;
            // The wait grows with each jump: the first is possible once more than 15 frames have
            // passed, the second after more than 40, and a third never.
            if (n < 2 && 25 * n + 15 < hero.state_frames && step_helpers::pressed(args, kCross, 7))
                hero_set_state(hero, args, 105, true);
            sink_death_test(hero, 171);
            return;
        }
        case 123: sink_death_test(hero, 151); return;
        default: return;
    }
}

// True means the state's motion was handled here; false leaves it to the caller.
bool floor_surface_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    switch (hero.state) {
        case 47:
            slippery_motion(hero, args);
            // This replaces the z that slippery_motion left. In the air the last vertical movement
            // goes on with 0.0069 more fall each frame; on the ground a steady downward speed
            // presses him to the floor.
            hero.velocity.z = hero.airborne_frames != 0
                                  ? formats::ps2_sub(hero.frame_displacement.z, f(0.0069444445f))
                                  : formats::ps2_sub(ps2::kZero, f(0.041666664f));
            return true;
        case 49: sinking_floor_motion(hero, args); return true;
        case 104: {
            hero.velocity = {};
            const float depth = in(hero.liquid_surface_height) - in(hero.position.z);
            // Down to this depth he sinks at the quick rate, and below it at a quarter of that.
            // The depth is 0.5 at first and 1.0 after one jump. After two it is 1.5, beyond the
            // 1.2 at which he dies, so the slow part is never reached.
            const float quick = static_cast<float>(hero.sink_escape_count + 1) * 0.5f;
            hero.velocity.z = depth <= quick ? f(-0.016666668f) : f(-0.0041666669f);
            return true;
        }
        case 105: hero_jump_motion(hero, args, ps2::kZero); return true;
        case 123: hero.velocity = {ps2::kZero, ps2::kZero, f(-0.016666668f), ps2::kZero}; return true;
        default: return false;
    }
}

void slippery_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    // 1-2. The stick's wish and the turn toward it.
    hero_stick_heading(hero, ctx, ps2::kOne);
    // The turn comes before state 19 may reset the target heading, so it still uses the heading
    // from the stick.
    if (hero.gravity_mode != 0)
        hero_turn_to_input(hero, f(0.02f), f(0.2f), f(0.061086524f));
    else
        hero.turn_remaining = formats::ps2_turn_toward(hero.target_heading, f(0.02f), f(0.2f), f(0.061086524f),
                                                       hero.rotation.z, hero.yaw_speed, 0);
    // 3-4. The wished velocity.
    float s = 0.0f;
    // State 21 leaves the wish at zero, so there the hero only slides on. State 19 uses a fixed
    // 0.4, and with a weak stick it goes where he faces. The others take the speed from
    // target_speed.
    if (hero.state == 21) {
        hero.target_speed = ps2::kZero;
    } else if (hero.state == 19) {
        if (in(hero.stick_magnitude) < 0.2f) hero.target_heading = hero.rotation.z;
        hero.target_speed = f(0.4f);
        s = 0.4f;
    } else {
        s = in(hero.target_speed);
    }
    const float heading = in(hero.target_heading);
    // The top wished speed is 0.0983 at s = 1; state 19 asks for about 0.0393.
    const V2 w0 = V2{host::cos_f32(heading), host::sin_f32(heading)} * s * 0.09833334f;
    // 5. A push from outside adds to the wish.
    const bool pushed = !hero.walk_push_active.is_zero() && in(hero.walk_push_active) > 0.0f;
    native::V3 push{};
    if (pushed) {
        hero_external_push(hero, f(0.7f), ps2::kZero);
        push = native::in3(hero.external_displacement);
        // The push is taken into the wish here, and the field is cleared so that it does not act a
        // second time.
        hero.external_displacement = {};
    }
    const V2 pxy{push.x, push.y};
    const V2 w = pushed ? w0 + pxy : w0;
    // 6. How far the velocity runs against the wish.
    const V2 v = xy(hero.velocity);
    const float q = dot(w, v);
    // Gives 1 when the velocity runs straight against the wish, 0.5 at 120 degrees apart, and 0
    // from a right angle down. A negative dot product means that neither vector is zero, so the
    // divisions hold.
    const float r = std::clamp(q < 0.0f ? -q / length_of(w) / length_of(v) : 0.0f, 0.0f, 1.0f);
    // 7. The acceleration limit.
    const bool no_direction = ctx.pad == nullptr || ctx.pad->no_direction != 0;
    // A missing pad counts as no direction and gives a small fixed limit. Otherwise full stick
    // gives 0.00068, and a full reversal about 0.00124.
    float a = no_direction ? 0.00030555556f : r * 0.00055555557f + s * 0.00068055559f;
    const float frame_speed = in(hero.frame_speed);
    // The order of these two tests matters: state 19 gets a strong start for its first frames, but
    // a speed above the top one has the last word.
    if (hero.state == 19 && frame_speed < 0.050000004f && hero.state_frames < 15) a = 0.0030555557f;
    if (frame_speed > 0.09833334f) a = 0.0036111111f;
    const float push_length = length_of(pxy);
    // A push without a horizontal part gives no limit of its own.
    if (pushed && push_length > 0.0f) {
        const float w0_length = length_of(w0);
        const float k = w0_length > 0.0f ? -dot(w0, pxy) / w0_length : -dot(w0, pxy);
        // The limit depends on how the push lies to the stick's wish: 0 straight against it,
        // 0.00083 across it or with no wish, and 0.00167 along it. It can only raise the limit
        // found above.
        float m = (push_length - k) / push_length * 0.00083333335f;
        if (in(hero.stick_magnitude) < 0.3f && m < 0.00083333335f) m = 0.00083333335f;
        a = std::max(a, m);
    }
    // 8. The step toward the wish.
    const V2 u = xy(hero.effective_velocity_xy);
    // The step starts from the effective velocity and cannot overshoot the wish. From rest with
    // full stick on flat ground it takes about 145 steps to reach top speed.
    const V2 step = limited(w - u, a);
    V2 vel = u + step;
    // 9. The pull downhill.
    const float slope = in(hero.ground_slope);
    // Slopes of 5 degrees or less do not pull. Above that, the horizontal part of the normal gives
    // the way down, and both the target speed and the step grow with the slope. At 45 degrees they
    // are 0.133 and 0.00236, at 10 degrees about 0.030 and 0.00052.
    if (slope > 0.08726646f) {
        const float g = host::atan2_f32(in(hero.ground_normal.y), in(hero.ground_normal.x));
        const V2 t = V2{host::cos_f32(g), host::sin_f32(g)} * (0.13333334f * slope / 0.7853982f);
        vel = vel + limited(t - vel, slope * 0.0023611111f / 0.7853982f);
    }
    // 10-11. The velocity and its part along the wish.
    hero.velocity = {out(vel.x), out(vel.y), formats::ps2_flush_zero(hero.effective_velocity_xy.z),
                     formats::ps2_flush_zero(hero.effective_velocity_xy.w)};
    const float along = dot(w, xy(hero.velocity));
    const float wish = dot(w, w) + push.z * push.z;
    // This is the velocity along the wish as a share of the top speed, so 1 is full speed ahead
    // and a negative value is sliding backwards. It is taken before the walls are handled. The
    // test avoids dividing by zero when there is no wish.
    hero.slide_forward_ratio = out(wish > 0.0f ? along / (host::sqrt_f32(wish) * 0.09833334f) : along);
    // 12. Walls.
    hero_wall_block(hero, ctx, false);
    // 13. Onto a slope from flat ground: slowed once by the pitch.
    const float pitch = in(hero.ground_pitch);
    // This acts when the pitch goes from under 1 degree to over 5 between two calls; a floor that
    // steepens gradually does not set it off. A pitch of 30 degrees leaves 0.866 of the speed.
    if (pitch > 0.08726646f && in(hero.slide_last_pitch) < 0.017453292f) {
        const float c = host::cos_f32(pitch);
        hero.velocity.x = out(in(hero.velocity.x) * c);
        hero.velocity.y = out(in(hero.velocity.y) * c);
        hero.velocity.z = out(in(hero.velocity.z) * c);
    }
    // Stored after the test above, which needs the pitch of the previous call.
    hero.slide_last_pitch = hero.ground_pitch;
    // 14. Held to the ground.
    const float ground = in(hero.ground_height);
    // The snap works both up and down, but only within 0.15, so a hero well clear of the ground is
    // not pulled onto it.
    if (std::fabs(in(hero.position.z) - ground) < 0.15f) hero.position.z = out(ground);
}

}  // namespace qz::game
