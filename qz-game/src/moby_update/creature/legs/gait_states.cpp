// The walker's gait state machine: standing, walking, running, the ledge
// states and landing, each playing one gait slot. A transition is decided on
// the tick a foot touches down, by probing the ground half a stride ahead of
// that foot, and the new gait starts at a frame aligned with its contact
// windows.
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"
#include "qz-game/src/moby_update/creature/legs/walker_access.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

using namespace walker_access;

namespace {


// The view stores every value as a float, including the sequence number at index 19. A uint8_t
// fits a float exactly, so the cast gives back the stored number.
uint8_t seq(const GaitView& g) { return saturating_cast<uint8_t>(g[19]); }

// Works for one tick and keeps nothing between ticks: mode, contacts, speed and counters live in
// the moby's private variables at base `w`. At most one of landing, standing, running and walking
// runs per tick.
struct Machine {
    ServicesContext& ctx;
    uint64_t slot;
    uint64_t w;
    const GaitStep& in;
    LegWalkerCollision& collision;

    MobyArray& t() { return ctx.table; }
    GaitView view(uint32_t s) { return in.views != nullptr ? at(*in.views, s) : leg_walker_gait(ctx, slot, w, s); }
    uint8_t mode() { return rb(t(), slot, w + walker::kMode); }
    float error() { return walker_folded_error(t()[slot].rotation.z.to_host(), in.heading); }
    // Gaits are started by frame but the animation service takes a key index, hence the look-up.
    // When no key lies after `start_frame`, anim_key_nearest returns 0xffffffff, which is passed
    // on as -1.
    void play(const GaitView& g, float start_frame, int32_t blend) {
        moby_play_anim(ctx, slot, seq(g), wrapping_cast<int32_t>(anim_key_nearest(ctx, slot, seq(g), start_frame)),
                       blend);
    }
    void release() { creature_release_joints(ctx, slot, w); }

    // Enters a gait from standing, where no foot window has to be matched, so it begins at the
    // record's entry frame g[18]. The contact bits are computed for that same frame, and the
    // request counter is cleared so that the next stand counts from zero.
    void start(uint32_t s, uint8_t m) {
        const GaitView g = view(s);
        play(g, g[18], 10);
        release();
        wb(t(), slot, w + walker::kMode, m);
        wb(t(), slot, w + walker::kContacts, gait_view_contacts(g, g[18]));
        pvar_write_u16(t(), slot, w + walker::kMoveRequests, 0);
    }
    // Starts slot `s` an eighth into the contact window of `leg`, with a blend of a quarter of
    // that window. With a window of 16 frames at natural speed this is 2 frames in and a blend of
    // 4.
    void go(uint32_t s, uint32_t leg, uint8_t m) {
        leg_walker_start_gait(ctx, slot, w, s, leg, 0.125f, 0.25f, in.speed, m);
    }
    // A softer change than go, used when a descent ends: it starts halfway into the window and
    // blends over its full length. The same 16-frame window gives 8 frames in and a blend of 16.
    void go_settled(uint32_t s, uint32_t leg, uint8_t m) {
        leg_walker_start_gait(ctx, slot, w, s, leg, 0.5f, 1.0f, in.speed, m);
    }
    // Changes the mode alone and lets the running animation go on. It suits mode pairs that share
    // a gait slot, such as 2 and 5 on slot 1 or 7 and 10 on slot 4.
    void set(uint8_t m) { leg_walker_set_mode(slot, w, t(), m); }
    void mark() {
        const uint16_t f = pvar_read_u16_e(t(), slot, w + walker::kFlags);
        pvar_write_u16(t(), slot, w + walker::kFlags, static_cast<uint16_t>(f | walker::kFlagSteppedDown));
    }

    // The ground height half a stride ahead of reference k along the
    // requested heading, from `start_z` down to 0.01 (0 without a hit); kept
    // at kAheadHeight.
    float probe_ahead(uint32_t k, float stride, float start_z) {
        const V4 f = rv(t(), slot, w + 16 * uint64_t{k});
        const float half = stride * 0.5f;
        const float x = f[0] + half * host::cos_f32(in.heading);
        const float y = f[1] + half * host::sin_f32(in.heading);
        const Ps2Vec from{Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(start_z),
                          Ps2Float::from_host(f[3])};
        const Ps2Vec to{from.x, from.y, Ps2Float::from_host(0.01f), from.w};
        const CollisionResult hit = collision.segment(ctx, from, to, slot);
        // A miss counts as ground at height 0, so walking sees a foot standing well above 0 as
        // being in front of a drop.
        const float h = hit.kind != kHitNone ? hit.point.z.to_host() : 0.0f;
        wf(t(), slot, w + walker::kAheadHeight, h);
        return h;
    }
    float reference_z(uint32_t k) { return rf(t(), slot, w + 16 * uint64_t{k} + 8); }

    // Waits in the landing mode until bit 1 of `planted` reports leg 0 down, then moves to running
    // in slot 7. The two landing modes differ in the leg whose contact window sets the start frame
    // and the blend.
    void landing(uint8_t m) {
        if ((in.planted & 1) == 0) return;
        const GaitView g = view(7);
        const uint32_t k = m == walker_mode::kLanding1 ? 1 : 0;
        const float d = m == walker_mode::kLanding1 ? g[13] : g[12];
        // A quarter of the window plus two frames, shortened as the speed grows: a window of 8
        // gives 4 frames at natural speed and 2 at twice that.
        const int32_t blend = walker_trunc((d * 0.25f + 2.0f) / (in.speed / g[15]));
        const int32_t tt = walker_trunc(((at(g, 6 + k) + 1.0f) + g[12] * 0.125f) - g[16]);
        const int32_t n = walker_trunc(g[17]);
        const int32_t start = n != 0 ? walker_mod(tt, n) : 0;
        play(g, static_cast<float>(start), blend);
        release();
        wf(t(), slot, w + walker::kFallVelocity, 0.0f);
        // Only leg 0 is known to be down here, so its bit is written directly instead of being
        // derived from the new animation frame.
        wb(t(), slot, w + walker::kContacts, 1);
        wb(t(), slot, w + walker::kMode, walker_mode::kRunning);
        const uint16_t f = pvar_read_u16_e(t(), slot, w + walker::kFlags);
        pvar_write_u16(t(), slot, w + walker::kFlags, static_cast<uint16_t>(f & ~walker::kFlagAirborne));
        probe_ahead(1, g[14], (reference_z(1) + 1.0f) + 0.5f);
    }

    void standing() {
        wf(t(), slot, w + walker::kAheadHeight, 0.0f);
        const GaitView g0 = view(0);
        // A request well above the walking speed skips walking. With a natural walking speed of
        // 0.1, anything over 0.135 starts the run at once.
        if (in.step > 0.0008f && in.speed > 1.35f * g0[15]) {
            start(7, walker_mode::kRunning);
            return;
        }
        // Standing goes on only while the request is nearly still and the heading is within
        // 0.10471976 radians (6 degrees), so turning on the spot also counts as a request to move.
        // Returning here leaves the counter as it is.
        if (in.speed <= 0.0035f && error() <= 0.10471976f) return;
        const uint16_t k = pvar_read_u16(t(), slot, w + walker::kMoveRequests);
        pvar_write_u16(t(), slot, w + walker::kMoveRequests, static_cast<uint16_t>(k + 1));
        // `k` is the count before this tick, so walking starts on the fourth request. The upper
        // bound keeps k + 1 positive when read as a signed 16-bit number.
        if (k >= 3 && k <= 32766) start(0, walker_mode::kWalking);
    }

    void running() {
        const GaitView g0 = view(0), g7 = view(7);
        // 70% of the mean of the two natural speeds. Walking switches to running at 75%, and the
        // gap stops the gait from flickering: with 0.1 and 0.3 the limits are 0.14 and 0.15.
        const float q = (g7[15] + g0[15]) * 0.35f;
        const uint8_t contacts = rb(t(), slot, w + walker::kContacts);
        // Bits 16 and 32 are set only when no contact window holds, so this keeps the gait from
        // changing in the airborne part of the stride.
        if (t()[slot].anim.current_sequence == seq(g7) && (contacts & 0x30) == 0) {
            const float speed = rf(t(), slot, w + walker::kSpeed);
            // The stored speed is compared with <= because the last line of this method holds it
            // at `q` or above. With < a speed resting on that floor could not leave running.
            if (in.speed < q && speed <= q) {
                // Bits 1 and 2 both belong to leg 0; without either of them the walk is lined up
                // with leg 1. The start lies two thirds into that leg's window: a window of 12
                // frames from frame 4 gives frame 12, with the first key at 0.
                const uint32_t h = (contacts & 3) == 0 ? 1 : 0;
                const int32_t tt = walker_trunc(at(g0, 12 + h) * 2.0f / 3.0f + at(g0, 6 + h) - g0[16]);
                const int32_t n = walker_trunc(g0[17]);
                const int32_t start = n != 0 ? walker_mod(tt, n) : 0;
                play(g0, static_cast<float>(start), 10);
                release();
                wb(t(), slot, w + walker::kMode, walker_mode::kWalking);
            } else if ((in.planted & 5) != 0 &&
                       (pvar_read_u16(t(), slot, w + walker::kFlags) & walker::kFlagNoLandingProbe) == 0) {
                const uint32_t k = (in.planted & 1) != 0 ? 1 : 3;
                probe_ahead(k, g0[14], (reference_z(k) + 1.0f) + 0.5f);
            }
        }
        wf(t(), slot, w + walker::kSpeed, std::fmax(rf(t(), slot, w + walker::kSpeed), q));
    }

    // Modes 1 to 11.
    void walking(uint8_t m) {
        // Modes 7 to 11 keep the stepped-down flag, so it lasts through a descent until a
        // touchdown in modes 1 to 6. Clearing comes before the switch, where mark() may set it
        // again on the same tick.
        if ((in.planted & 5) != 0 && m <= 6) {
            const uint16_t f = pvar_read_u16(t(), slot, w + walker::kFlags);
            pvar_write_u16(t(), slot, w + walker::kFlags, static_cast<uint16_t>(f & ~walker::kFlagSteppedDown));
        }
        if (t()[slot].anim.speed.to_host() < 0.25f && in.speed < kStillSpeed && error() < kStillError) {
            moby_play_anim(ctx, slot, rb(t(), slot, w + walker::kStandSequence), 0, 10);
            release();
            wb(t(), slot, w + walker::kMode, walker_mode::kStanding);
            return;
        }
        const GaitView gc = view(static_cast<uint32_t>(at(kModeGaitSlot, m)));
        if (t()[slot].anim.current_sequence == seq(gc)) {
            const GaitView g0 = view(0), g7 = view(7);
            const float r = (g7[15] + g0[15]) * 0.375f;
            const uint8_t contacts = rb(t(), slot, w + walker::kContacts);
            // Both the requested and the stored speed must pass the limit, and the frame must lie
            // outside the windows of bits 2 and 8 and outside the airborne part.
            if (in.speed > r && rf(t(), slot, w + walker::kSpeed) > r && (contacts & (2 | 8 | 16 | 32)) == 0) {
                const float now = moby_anim_frame(ctx, slot);
                const int32_t n = walker_trunc(gc[17]);
                float target = g7[9];
                if (n != 0) {
                    // Counts the frames until each leg's window ends, and the run starts at the
                    // end of the window that closes first. With a cycle of 30, ends at 10 and 25
                    // and frame 12, the counts are 28 and 13, so g7[9] stays. Adding the cycle
                    // first keeps the remainder from going negative.
                    const int32_t t0 = walker_mod(walker_trunc(gc[17] + (gc[8] - now)), n);
                    const int32_t t1 = walker_mod(walker_trunc(gc[17] + (gc[9] - now)), n);
                    if (t0 < t1) target = g7[8];
                }
                const int32_t s7 = walker_trunc(g7[17]);
                const int32_t start =
                    s7 != 0 ? walker_mod(strict_add(s7, walker_trunc(target - g7[16])), s7) : 0;
                const int32_t blend = walker_trunc(10.0f / (in.speed / g7[15]));
                play(g7, static_cast<float>(start), blend);
                release();
                wb(t(), slot, w + walker::kMode, walker_mode::kRunning);
                return;
            }
        }
        // Steps up and down are decided only on a touchdown; on other ticks the mode stays as it
        // is. If both feet are reported, leg 0 wins.
        if ((in.planted & 5) == 0) return;
        const float half = gc[14] * 0.5f;
        const uint32_t k = (in.planted & 1) != 0 ? 1 : 3;
        const float h = probe_ahead(k, gc[14], reference_z(k) + 0.5f);
        // The pitch term corrects the height difference for the body's tilt over half a stride.
        // Ground 0.3 above the foot with a pitch of -0.1 and a half stride of 1 gives a rise of
        // about 0.2.
        const float rise = (h - reference_z(k)) + host::sin_f32(rf(t(), slot, w + walker::kTargetPitch)) * half;
        const float step = rf(t(), slot, w + walker::kStepHeight) * 0.75f;
        const bool b0 = (in.planted & 1) != 0;
        // A gait already climbing (2 to 4) or descending (7 to 9) also accepts a rise exactly on
        // the threshold. With a step height of 0.4 the threshold is 0.3, and a rise of just that
        // is a step up in mode 3 but level in mode 1.
        const bool up_inclusive = m >= 2 && m <= 4;
        const bool down_inclusive = m >= 7 && m <= 9;
        const bool up = up_inclusive ? rise >= step : rise > step;
        const bool down = !up && (down_inclusive ? rise <= -step : rise < -step);
        // Mode 1 is level walking, 2 to 4 climb, 5 and 6 end a climb, 7 to 9 descend, and 10 and
        // 11 end a descent. A stair taken from leg 0 runs 1, 3, 4 and, if level ground is found on
        // leg 0, 5 and then 1. Modes 4 and 9 have no call for more of the same, so their gait
        // loops.
        switch (m) {
            case 1:
                if (up) b0 ? go(2, 0, 3) : go(1, 1, 2);
                else if (down) { mark(); b0 ? go(5, 0, 8) : go(4, 1, 7); }
                break;
            case 2:
                if (up) go(3, 0, 4);
                else if (down) { mark(); go(5, 0, 8); }
                else set(5);
                break;
            case 3:
                if (up) go(3, 1, 4);
                else if (down) { mark(); go(4, 1, 7); }
                else set(6);
                break;
            case 4:
                if (up) break;
                if (down) { mark(); b0 ? go(5, 0, 8) : go(4, 1, 7); }
                else b0 ? go(1, 0, 5) : go(2, 1, 6);
                break;
            case 5:
                if (up) set(2);
                else if (down) { mark(); go(4, 1, 7); }
                else go(0, 1, 1);
                break;
            case 6:
                if (up) set(3);
                else if (down) { mark(); go(5, 0, 8); }
                else go(0, 0, 1);
                break;
            case 7:
                if (up) go(2, 0, 3);
                else if (down) go(6, 0, 9);
                else set(10);
                break;
            case 8:
                if (up) go(1, 1, 2);
                else if (down) go(6, 1, 9);
                else set(11);
                break;
            case 9:
                if (up) b0 ? go(2, 0, 3) : go(1, 1, 2);
                else if (!down) b0 ? go(4, 0, 10) : go(5, 1, 11);
                break;
            case 10:
                if (up) go(1, 1, 2);
                else if (down) set(7);
                else go_settled(0, 1, 1);
                break;
            case 11:
                if (up) go(2, 0, 3);
                else if (down) set(8);
                else go_settled(0, 0, 1);
                break;
            default:
                break;
        }
    }
};

}  // namespace

// The mode is read once, before any handler runs, so a mode set in this tick is first acted on in
// the next. A mode that matches no branch leaves the walker untouched.
void leg_walker_gait_step(ServicesContext& ctx, uint64_t slot, uint64_t w, const GaitStep& in,
                          LegWalkerCollision& collision) {
    Machine machine{ctx, slot, w, in, collision};
    const uint8_t m = machine.mode();
    if (m == walker_mode::kLanding1 || m == walker_mode::kLanding0) machine.landing(m);
    else if (m == walker_mode::kStanding) machine.standing();
    else if (m == walker_mode::kRunning) machine.running();
    else if (m >= 1 && m <= 11) machine.walking(m);
}

}  // namespace qz::game
