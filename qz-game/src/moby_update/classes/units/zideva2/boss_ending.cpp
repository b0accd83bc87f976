// The level-18 boss's defeat and ending, and the routines through which it
// drives the arena's pylons, the countdown moby and the rails (see boss.hpp).
#include <array>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vbe = vuduza_boss_pvar;
using host_words::f;
using host_words::h;

constexpr float kVbeDegree = 0.017453292f;
// One full turn in radians, used to fold bearing differences back to at most half a turn.
constexpr float kVbeTwoPi = 6.2831855f;
// Radians: the rate is 0.1 degree and the top is 6 degrees.
constexpr float kVbeTurnRate = 0.0017453292f, kVbeTurnTop = 0.10471976f;
// The nearest-pylon search compares with a strict less-than, so a pylon exactly 255 away is not
// found.
constexpr float kVbePylonReach = 255.0f;
constexpr float kVbeCharge = 1.5f;
constexpr uint32_t kVbeDischarge = 5;
constexpr uint32_t kVbeCountdownSound = 18;
constexpr uint8_t kVbeDeathSequence = 14;
constexpr float kVbeDeathFrame = 30.0f;
constexpr uint8_t kVbeCountdownRunning = 2, kVbeCountdownStopped = 3;
constexpr uint8_t kVbeRailIntact = 1, kVbeRailCut = 2;
// An all-ones word meaning none. The rail code compares its marker word with it too.
constexpr uint32_t kVbeNoVoice = 0xFFFFFFFFu;
constexpr uint32_t kVbeMenuMode = 33, kVbeEndMovie = 11;

// Radius 0: the blasts hurt nothing.
constexpr ExplosionRecord kVbeSmallBlast{0.0f, 0.0f, 1.0f, 2.5f, 9.0f, 1.0f, 0.0f, 20, 6, 32, 0, -1, 0};
constexpr ExplosionRecord kVbeBigBlast{0.0f, 0.0f, 2.5f, 5.0f, 9.0f, 2.0f, 10.0f, 40, 10, 32, 0, -1, 0};

// Scales a frame count by the game's frame time factor, so the thresholds in this code follow the
// frame rate.
int32_t vbe_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Group numbers arrive as 64-bit values; the pylon routines skip their search for one outside
// -128..127, such as 200.
bool vbe_signed_byte(int64_t n) { return n >= -128 && n <= 127; }

// The word is read as signed, so 0xFFFFFFFF becomes -1 and still passes the signed-byte test.
int64_t vbe_group(const MobyArray& t, uint64_t row) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, vbe::kPylonGroup));
}

// The row is tested first, because indexing the table with a row past its end would be invalid.
bool vbe_block_at_least(const MobyArray& t, uint64_t row, uint64_t size) {
    return row < t.size() && t[row].pvars.size() >= size;
}

// The boss's plain row of the countdown moby, when it names one.
std::optional<uint64_t> vbe_countdown_row(const MobyArray& t, uint64_t row) {
    const int32_t v = wrapping_cast<int32_t>(pvar_read_u32(t, row, vbe::kCountdownIndex));
    // A stored 0xFFFFFFFF reads as -1 and means no countdown. Any other value is the row itself,
    // without the offset of one that the child refs carry.
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

// The offsets are added to the base position kept in the pvars, not to the moby's current
// position.
void vbe_blast(ServicesContext& ctx, uint64_t row, const ExplosionRecord& record, float dx, float dy, float dz) {
    const Ps2Vec b = pvar_read_vec4(ctx.table, row, vbe::kBasePos);
    const Ps2Vec at{f(h(b.x) + dx), f(h(b.y) + dy), f(h(b.z) + dz), f(h(b.w) + 0.0f)};
    explode_at(ctx, record, row, at, 0);
}

// The hero on a pylon, stomping: placed and standing on a class-583 moby in
// the stomp state.
bool vbe_hero_stomps_pylon(const ServicesContext& ctx) {
    const HeroRecord& hero = ctx.hero;
    if (hero.ground_hold != 0 || hero.ground_hit_kind != 1) return false;
    // The bounds check must stay ahead of the class check, which indexes the table with this row.
    if (hero.ground_hit_moby >= ctx.table.size()) return false;
    if (ctx.table[hero.ground_hit_moby].class_id != kVuduzaPylonClass) return false;
    return hero.state == kVuduzaHeroStompState;
}

// Parks the boss in the wait state and records the ending as the state to resume. The caller also
// writes kStage, since that decides which step the ending takes when it runs again.
void vbe_wait_scene(MobyArray& t, uint64_t row) {
    t[row].state = kVuduzaBossSceneWaitState;
    pvar_write_u32(t, row, vbe::kResumeState, kVuduzaBossEndingState);
}

void vbe_despawn_child(ServicesContext& ctx, uint64_t row, uint64_t field) {
    const uint32_t ref = pvar_read_u32(ctx.table, row, field);
    // A ref holds the row plus one, so it is checked before the subtraction; a ref of 0 would wrap
    // to a huge row.
    if (vuduza_boss_ref_valid(ctx.table, ref)) despawn_moby(ctx, ref - 1u);
}

}  // namespace

// Turns gradually towards the point. The turn speed is carried between calls in the kTurnSpeed
// pvar, so each call makes one step and the yaw does not snap.
void vuduza_boss_face(ServicesContext& ctx, uint64_t row, float x, float y) {
    const Ps2Vec& p = ctx.table[row].position;
    const float yaw = host::angle_of(y - h(p.y), x - h(p.x));
    moby_seek_angle(ctx, row, yaw, kVbeTurnRate, kVbeTurnRate, kVbeTurnTop, vbe::kTurnSpeed);
}

// Runs once per update in the defeat state. Timer B drives the blasts and the start of the death
// animation, and the animation's progress then hands over to the ending. The timer must enter
// below the scaled 120-frame mark, because that step is tested by equality.
bool vuduza_boss_defeat(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_boss_face(ctx, row, h(ctx.hero.position.x), h(ctx.hero.position.y));
    vuduza_boss_hover(ctx, row);
    const int32_t i = wrapping_add(wrapping_cast<int32_t>(pvar_read_u32(t, row, vbe::kTimerB)), 1);
    pvar_write_u32(t, row, vbe::kTimerB, wrapping_cast<uint32_t>(i));

    const int32_t p = vbe_frames(ctx, 20);
    // The scaled period can come out as 0, and the remainder would then divide by zero. With a
    // period of 20, small blasts come at counts 20, 40, 60 and so on.
    if (p != 0 && i % p == 0) {
        // The blast lands 6 units out, within 30 degrees either side of the heading. The angle is
        // drawn before the height; both use the same seed, so swapping the draws would change the
        // results.
        const float a = wrap_angle(rand_float_host(ctx.seed, -30.0f, 30.0f) * kVbeDegree +
                                   h(t[row].rotation.z));
        const float up = rand_float_host(ctx.seed, 3.0f, 8.0f);
        vbe_blast(ctx, row, kVbeSmallBlast, 6.0f * host::cos_f32(a), 6.0f * host::sin_f32(a), up);
    }
    if (i == vbe_frames(ctx, 120)) {
        // The sequence is started only if it is not already the target, so a running death
        // animation is not restarted.
        if (t[row].anim.target_sequence != kVbeDeathSequence) moby_play_anim(ctx, row, kVbeDeathSequence, 5, 1);
        const float heading = h(t[row].rotation.z);
        vbe_blast(ctx, row, kVbeBigBlast, 3.0f * host::cos_f32(heading), 3.0f * host::sin_f32(heading), 6.0f);
    }
    const formats::MobyAnimState& anim = t[row].anim;
    // Current and target must both be the death sequence, so reaching frame 30 of the sequence
    // being left does not count.
    if (anim.current_sequence == kVbeDeathSequence && anim.target_sequence == kVbeDeathSequence &&
        anim_frame_reached(ctx, row, kVbeDeathFrame)) {
        t[row].state = kVuduzaBossEndingState;
        if (const std::optional<uint64_t> c = vbe_countdown_row(t, row)) vuduza_boss_stop_countdown(ctx, *c);
    }
    return true;
}

// A stage machine kept in kStage, advancing from 7 to 11 over many updates. It returns true while
// the boss's row still exists and false only after despawning it.
bool vuduza_boss_ending(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    {
        MobyRecord& m = t[row];
        m.kept_in_grid = 0;
        // Clears bit 0x1000 and sets 0x40 and 0x01, so 0x1000 becomes 0x0041. Repeating this on
        // each update changes nothing further.
        m.flags = static_cast<uint16_t>((m.flags & ~0x1000u) | 0x41u);
    }
    const int32_t stage = wrapping_cast<int32_t>(pvar_read_u32(t, row, vbe::kStage));
    // Any lower value, negatives included, counts as the first entry. Writing 7 below keeps this
    // block from running again.
    if (stage < 7) {
        level_request_0(ctx, 3, 0);
        pvar_write_u32(t, row, vbe::kStage, 7);
        const formats::LevelShape* box =
            formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid,
                                 wrapping_cast<int32_t>(pvar_read_u32(t, row, vbe::kFinaleCuboid)));
        // Without the cuboid the front point keeps its earlier contents, and the ending still goes
        // on.
        if (box != nullptr) {
            FrontPoint& anchor = ctx.game.front_point;
            anchor.set = 1;
            anchor.position = {formats::shape_float(*box, 48), formats::shape_float(*box, 52),
                               formats::shape_float(*box, 56)};
            anchor.heading = formats::shape_float(*box, 120);
        }
        vbe_wait_scene(t, row);
        return true;
    }
    switch (stage) {
        case 7: {
            // Zero means the stomp has not come yet. Once nonzero, the counter runs on even if the
            // hero leaves the pylon.
            uint32_t counter = pvar_read_u32(t, row, vbe::kEndingCounter);
            if (counter == 0) {
                if (vbe_hero_stomps_pylon(ctx)) {
                    counter = 1;
                } else {
                    // Repeated on each update until the stomp, so the pylons' charge and hold are
                    // kept topped up.
                    vuduza_boss_charge_pylons(ctx, vbe_group(t, row));
                }
            }
            if (counter != 0) {
                pvar_write_u32(t, row, vbe::kEndingCounter, wrapping_add(counter, 1u));
                // The test uses the value before the increment. With a limit of 40, the stomp
                // update tests 1 and stage 8 is set when 41 is tested, 40 updates later. Widening
                // to 64 bits avoids a mixed signed and unsigned comparison.
                if (int64_t{counter} > int64_t{vbe_frames(ctx, 40)}) {
                    level_request_0(ctx, 4, 0);
                    pvar_write_u32(t, row, vbe::kStage, 8);
                    vbe_wait_scene(t, row);
                }
            }
            return true;
        }
        case 8:
            scene_request_0(ctx, {f(660.6f), f(481.4f), f(112.6f)}, {f(0.0f), f(-0.12f), f(-2.76f)}, 1, 0, 0);
            level_request_0(ctx, 5, 0);
            pvar_write_u32(t, row, vbe::kStage, 9);
            return true;
        case 9:
            // Stages 9 to 11 each hold until flow_mode is back at 0, so a request is not issued
            // while an earlier one still occupies the flow.
            if (ctx.game.flow_mode != 0) return true;
            level_request_7(ctx);
            pvar_write_u32(t, row, vbe::kStage, 10);
            return true;
        case 10:
            if (ctx.game.flow_mode != 0) return true;
            level_request_8(ctx, kVbeEndMovie);
            pvar_write_u32(t, row, vbe::kStage, 11);
            return true;
        case 11:
            if (ctx.game.flow_mode != 0) return true;
            ctx.game.console_globals[kVuduzaFinalApproachGlobal] = 0;
            ctx.game.console_globals[kVuduzaPylonSceneGlobal] = 0;
            level_request_9(ctx, kVbeMenuMode);
            // The children go first because their refs are stored in the boss's own pvars. After
            // the last despawn the row must not be touched, which the false result reports.
            vbe_despawn_child(ctx, row, vbe::kChildARef);
            vbe_despawn_child(ctx, row, vbe::kChildBRef);
            despawn_moby(ctx, row);
            return false;
        default: return true;
    }
}

// Sends the state to its routine. Defeat and ending are tested before the 12 to 20 range, so they
// take precedence, and a state nobody handles leaves the boss as it is and returns true.
bool VuduzaBossBuiltSteps::state(ServicesContext& ctx, uint64_t row, uint8_t state, bool, uint32_t) {
    if (state == kVuduzaBossDefeatState) return vuduza_boss_defeat(ctx, row);
    if (state == kVuduzaBossEndingState) return vuduza_boss_ending(ctx, row);
    if (state >= 12 && state <= 20) return vuduza_boss_attack_state(ctx, row, state);
    if (vuduza_boss_intro_state_built(state)) return vuduza_boss_intro_state(ctx, row, state);
    return true;
}

std::optional<uint64_t> vuduza_boss_nearest_pylon(ServicesContext& ctx, const VuduzaPoint& p, int64_t group) {
    if (!vbe_signed_byte(group)) return std::nullopt;
    std::optional<uint64_t> best;
    float best_d = kVbePylonReach;
    for (uint64_t m : group_members(ctx, static_cast<int32_t>(group))) {
        const MobyRecord& r = ctx.table[m];
        if (r.class_id != kVuduzaPylonClass) continue;
        const float dx = h(r.position.x) - p[0], dy = h(r.position.y) - p[1], dz = h(r.position.z) - p[2];
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // Strict comparison: of two pylons equally near, the first in group order is kept.
        if (d < best_d) {
            best_d = d;
            best = m;
        }
    }
    return best;
}

// Far here is an angle, not a distance: seen from a, it picks the pylon whose horizontal bearing
// differs most from that of b. A pylon exactly in line with b has difference 0 and is never
// chosen.
std::optional<uint64_t> vuduza_boss_far_pylon(ServicesContext& ctx, const VuduzaPoint& a, const VuduzaPoint& b,
                                              int64_t group) {
    if (!vbe_signed_byte(group)) return std::nullopt;
    const float g = host::angle_of(a[1] - b[1], a[0] - b[0]);
    std::optional<uint64_t> best;
    float best_d = 0.0f;
    for (uint64_t m : group_members(ctx, static_cast<int32_t>(group))) {
        const MobyRecord& r = ctx.table[m];
        if (r.class_id != kVuduzaPylonClass) continue;
        const float c = host::angle_of(a[1] - h(r.position.y), a[0] - h(r.position.x));
        float d = creature_host::abs_f(g - c);
        // Bearings of 3.0 and -3.0 differ by 6.0, but the short way round is about 0.28.
        if (d >= host::kPi) d = kVbeTwoPi - d;
        if (d > best_d) {
            best_d = d;
            best = m;
        }
    }
    return best;
}

// Charges one pylon with a countdown of 5, where the group version sets the hold word instead.
// Only the block size is checked, so the caller must pass a pylon's row.
void vuduza_boss_charge_pylon(ServicesContext& ctx, uint64_t pylon) {
    namespace vp = vuduza_pylon_pvar;
    if (!vbe_block_at_least(ctx.table, pylon, vp::kBlock)) return;
    pvar_write_u32(ctx.table, pylon, vp::kCountdown, kVbeDischarge);
    pvar_write_f32(ctx.table, pylon, vp::kCharge, f(kVbeCharge));
}

void vuduza_boss_charge_pylons(ServicesContext& ctx, int64_t group) {
    namespace vp = vuduza_pylon_pvar;
    if (!vbe_signed_byte(group)) return;
    for (uint64_t m : group_members(ctx, static_cast<int32_t>(group))) {
        if (ctx.table[m].class_id != kVuduzaPylonClass || !vbe_block_at_least(ctx.table, m, vp::kBlock)) continue;
        pvar_write_f32(ctx.table, m, vp::kCharge, f(kVbeCharge));
        pvar_write_u32(ctx.table, m, vp::kHold, 1);
    }
}

// May be called repeatedly. The tick count is set only on the change to running, so later calls do
// not reset it, but they do start the sound again once its voice is no longer owned.
void vuduza_boss_start_countdown(ServicesContext& ctx, uint64_t countdown, int32_t frames) {
    namespace vc = vuduza_countdown_pad_pvar;
    MobyArray& t = ctx.table;
    if (!vbe_block_at_least(t, countdown, vc::kBlock)) return;
    if (t[countdown].state != kVbeCountdownRunning) {
        t[countdown].state = kVbeCountdownRunning;
        pvar_write_u32(t, countdown, vc::kTicks, wrapping_cast<uint32_t>(frames));
    }
    const uint32_t voice = pvar_read_u32(t, countdown, vc::kVoice);
    // With a sound service, ownership of the voice decides; without one, the stored word alone
    // tells whether a voice was already requested.
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(voice, wrapping_cast<uint32_t>(countdown))) return;
    } else if (voice != kVbeNoVoice) {
        return;
    }
    pvar_write_u32(t, countdown, vc::kVoice, moby_play_sound(ctx, kVbeCountdownSound, 0, countdown));
}

void vuduza_boss_stop_countdown(ServicesContext& ctx, uint64_t countdown) {
    namespace vc = vuduza_countdown_pad_pvar;
    MobyArray& t = ctx.table;
    // Does nothing unless the countdown is running, so a second call has no effect.
    if (!vbe_block_at_least(t, countdown, vc::kBlock) || t[countdown].state != kVbeCountdownRunning) return;
    t[countdown].state = kVbeCountdownStopped;
    const uint32_t voice = pvar_read_u32(t, countdown, vc::kVoice);
    if (voice != kVbeNoVoice && ctx.sound != nullptr)
        ctx.sound->release_voice(voice, wrapping_cast<uint32_t>(countdown));
    // Cleared even without a sound service, so a later start does not take the old voice for a
    // current one.
    pvar_write_u32(t, countdown, vc::kVoice, kVbeNoVoice);
}

void vuduza_boss_cut_rail(ServicesContext& ctx, uint64_t rail) {
    namespace vr = vuduza_grind_rail_pvar;
    MobyArray& t = ctx.table;
    // Only an intact rail passes, so each cut is counted and marked once.
    if (rail >= t.size() || t[rail].class_id != kVuduzaRailClass || t[rail].state != kVbeRailIntact) return;
    // Only the four-byte marker has to fit in the block. A rail whose block is too short, or whose
    // marker is all ones, is still cut but not counted.
    if (vbe_block_at_least(t, rail, vr::kMarker + 4) && pvar_read_u32(t, rail, vr::kMarker) != kVbeNoVoice)
        bump_named_counter(ctx.game, kVuduzaRailCutCounter);
    t[rail].state = kVbeRailCut;
    vuduza_boss_mark_group(ctx, t[rail].group, 1);
}

// Sets the byte on the group's rail pieces and leaves members of other classes alone.
void vuduza_boss_mark_group(ServicesContext& ctx, int64_t group, uint8_t value) {
    for (uint64_t m : group_members(ctx, wrapping_cast<int32_t>(group)))
        if (ctx.table[m].class_id == kVuduzaRailPieceClass) ctx.table[m].template_byte = value;
}

}  // namespace qz::game
