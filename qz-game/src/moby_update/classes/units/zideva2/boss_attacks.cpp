// The level-18 boss's attack hub and attacks (see boss.hpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vba = vuduza_boss_attack_pvar;
using host_words::f;
using host_words::h;

// Chooses the boss's next attack and runs one tick of whichever attack is under way. The hub,
// state 12, waits for an animation to wrap, draws an attack and fills the three timer words in the
// block; the attack states then count those words down tick by tick, each giving them its own
// meaning, so a state must be entered with its timers already set. The drawn attacks end by
// storing their state number as the last attack and returning to 12, which the next draw reads.
// The beam sweep is reached through the dive, state 18, and the hub does not draw state 20.
constexpr float kVuduzaAttackTurnRate = 0.0017453292f;
// 6 degrees in radians; the rate above is 0.1 degree.
constexpr float kVuduzaAttackTurnTop = 0.10471976f;
// A byte offset into the block, the same 880 as vuduza_boss_pvar::kTurnSpeed, not a speed.
constexpr uint64_t kVuduzaAttackTurnSpeed = 880;
constexpr float kVuduzaAttackPi = 3.14159265f;
constexpr float kVuduzaAttackTwoPi = 6.2831853f;
constexpr float kVuduzaChaseReach = 32.0f;
constexpr float kVuduzaAuraRadius = 5.8f;
constexpr uint8_t kVuduzaCycleDone = 0x2;  // the animation wrapped to frame 0
// Compared with the hero's state_kind; the test for 22 in the chase reads the separate state
// field.
constexpr uint32_t kVuduzaHeroGrinding = 15;
constexpr uint32_t kVuduzaHeroTargetKind = 2;
// The same bits as -1 in the signed loop sound word.
constexpr uint32_t kVuduzaNoVoice = 0xFFFFFFFFu;
constexpr uint8_t kVuduzaOrbResting = 8;

// The attack state of each draw k and the attacks each stage allows.
constexpr std::array<uint8_t, 6> kVuduzaAttackStates{13, 14, 15, 16, 17, 19};
// Rows are stages 0 to 5, columns the draw k. Stage 0 allows k 0 and 2, so the ring volley and the
// lob barrage alternate there. Since the last attack is refused, a row with a single allowed entry
// would leave nothing to accept after that attack and would run through all 100 draws.
constexpr std::array<std::array<bool, 6>, 6> kVuduzaAttacksAllowed{{
    {true, false, true, false, false, false},
    {true, false, true, true, false, false},
    {true, false, true, true, true, false},
    {true, false, true, true, true, true},
    {true, true, true, true, true, true},
    {true, true, true, false, true, true},
}};

int32_t vuduza_attack_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void vuduza_attack_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}
// The header's S(n). Timers have to be both set and compared through this scaling: the orb launch
// tests its timer for equality with S(30), which an unscaled count could step past.
int32_t vuduza_attack_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// One tick of a countdown: true on the tick it is (or becomes) 0.
bool vuduza_attack_count(MobyArray& t, uint64_t row, uint64_t at) {
    // A count of 2 goes to 1 and answers false, then to 0 and answers true. A count already at 0
    // answers true again on each later call without a write, so callers must set it again or leave
    // the state. A negative count is treated as 1 and ends at once.
    int32_t v = vuduza_attack_i32(t, row, at);
    if (v != 0) {
        v = std::max(v, 1) - 1;
        vuduza_attack_set_i32(t, row, at, v);
    }
    return v == 0;
}

void vuduza_attack_play(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    (void)moby_play_anim_if_new(ctx, row, sequence, 0, vuduza_attack_frames(ctx, 20));
}

VuduzaPoint vuduza_attack_cuboid_centre(const ServicesContext& ctx, uint32_t index) {
    // Without a level record or a matching cuboid the result is the zero point, which callers
    // measure from as they do from any other centre.
    if (!ctx.game.shared_level_record) return {};
    const formats::LevelShape* box = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                          formats::ShapeKind::Cuboid, wrapping_cast<int32_t>(index));
    if (box == nullptr) return {};
    return {formats::shape_float(*box, 48), formats::shape_float(*box, 52), formats::shape_float(*box, 56),
            formats::shape_float(*box, 60)};
}

VuduzaPoint vuduza_attack_point(const Ps2Vec& p) { return {h(p.x), h(p.y), h(p.z), h(p.w)}; }
Ps2Vec vuduza_attack_vec(const VuduzaPoint& p) { return {f(p[0]), f(p[1]), f(p[2]), f(p[3])}; }

// Horizontal distance: z and w are ignored, so height differences never count toward the ranges
// tested with it.
float vuduza_attack_flat(const VuduzaPoint& a, const VuduzaPoint& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Turns the boss toward p.
void vuduza_attack_face(ServicesContext& ctx, uint64_t row, const VuduzaPoint& p) {
    const Ps2Vec& at = ctx.table[row].position;
    // The y difference goes first. The bearing is measured from the boss's drawn position, which
    // includes the hover bob, but the bob is vertical and does not affect it.
    const float yaw = host::angle_of(p[1] - h(at.y), p[0] - h(at.x));
    (void)moby_seek_angle(ctx, row, yaw, kVuduzaAttackTurnRate, kVuduzaAttackTurnRate, kVuduzaAttackTurnTop,
                          kVuduzaAttackTurnSpeed);
}

// The target's position while the target reference names a row of the
// table, else the hero's.
VuduzaPoint vuduza_attack_target(const ServicesContext& ctx, uint64_t row) {
    // The reference is a row plus 1, so 0 wraps to 0xFFFFFFFF, fails the bound and selects the
    // hero. The bound is the whole test here; the moby's state is not looked at.
    const uint32_t target = pvar_read_u32(ctx.table, row, vba::kTargetRef) - 1u;
    if (uint64_t{target} < ctx.table.size()) return vuduza_attack_point(ctx.table[target].position);
    return vuduza_attack_point(ctx.hero.position);
}

// The ground height below (x, y) from `top` down, 0 without a hit.
float vuduza_attack_ground(ServicesContext& ctx, float x, float y, float top, Ps2Float w) {
    // The probe runs straight down and stops at z 0.01, so ground lower than that is not found. A
    // miss gives 0, which the callers' height tests then judge: with the base point at z 40, a
    // miss differs by 40 and the spot is rejected.
    const CollisionResult hit = collision_segment_query(ctx, {f(x), f(y), f(top), w}, {f(x), f(y), f(0.01f), w}, 2,
                                                        0, 0);
    return hit.kind == kHitNone ? 0.0f : h(hit.point.z);
}

// The dive cuboid farthest round the arena from the hero as the boss sees
// both: the first with any angle between them, then each wider one.
void vuduza_attack_choose_dive(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const VuduzaPoint b = vuduza_attack_point(pvar_read_vec4(t, row, vba::kBasePos));
    const VuduzaPoint hero = vuduza_attack_point(ctx.hero.position);
    // Both bearings are taken toward the boss, from the hero here and from each cuboid below.
    // Reversing both leaves the angle between them unchanged, so the comparison is the same as
    // from the boss outward.
    const float a = host::angle_of(b[1] - hero[1], b[0] - hero[0]);
    float best = 0.0f;
    for (uint64_t i = 0; i < 3; ++i) {
        const uint32_t cuboid = pvar_read_u32(t, row, vba::kDiveCuboids + 4 * i);
        const VuduzaPoint c = vuduza_attack_cuboid_centre(ctx, cuboid);
        float d = std::fabs(a - host::angle_of(b[1] - c[1], b[0] - c[0]));
        // Folds the difference to the shorter way round: bearings 3.0 and -2.5 differ by 5.5,
        // which becomes about 0.78. Without this, two nearly equal directions on either side of
        // the half turn would look farthest apart.
        if (d >= kVuduzaAttackPi) d = kVuduzaAttackTwoPi - d;
        // The strict comparison keeps the earlier cuboid on a tie. If no angle exceeds 0, the dive
        // cuboid word keeps its former value.
        if (d > best) {
            best = d;
            pvar_write_u32(t, row, vba::kDiveCuboid, cuboid);
        }
    }
}

VuduzaPoint vuduza_attack_joint(const ServicesContext& ctx, uint64_t row, uint32_t joint) {
    const HostVec4 j = moby_joint_world(ctx, row, joint);
    return {j[0], j[1], j[2], j[3]};
}

// (x, y, z) scaled to length `len`; zero for a zero vector.
std::array<float, 3> vuduza_attack_scaled(float x, float y, float z, float len) {
    const float n = host::sqrt_f32(x * x + y * y + z * z);
    // Avoids dividing by zero. A negative len is valid and reverses the direction: (0, 2, 0)
    // scaled to -4.3 gives (0, -4.3, 0), which is how the ring volley and the orb launch reach the
    // other side of the boss.
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / n * len, y / n * len, z / n * len};
}

bool vuduza_attack_cycle_done(const MobyArray& t, uint64_t row) {
    return (t[row].anim.advance_flags & kVuduzaCycleDone) != 0;
}
uint8_t vuduza_attack_sequence(const MobyArray& t, uint64_t row) { return t[row].anim.target_sequence; }

// The number passed must be the one the draw produces, because vuduza_boss_pick_attack compares it
// with the drawn state. The beam sweep therefore stores 14, not the 18 it was entered through. The
// animation is left to the caller.
void vuduza_attack_back_to_hub(MobyArray& t, uint64_t row, uint32_t attack) {
    pvar_write_u32(t, row, vba::kLastAttack, attack);
    t[row].state = 12;
}

// The ground height below p from `from` down, 0 without a hit.
float vuduza_attack_ground_below(ServicesContext& ctx, const VuduzaPoint& p, float from) {
    return vuduza_attack_ground(ctx, p[0], p[1], from, f(p[3]));
}

}  // namespace

uint8_t vuduza_boss_pick_attack(ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    // Read unsigned, so a negative stage becomes a large number and fails the stage < 6 test
    // before the table is indexed.
    const uint32_t stage = pvar_read_u32(t, row, vba::kStage);
    const uint32_t last = pvar_read_u32(t, row, vba::kLastAttack);
    uint8_t s = 0;
    for (int draw = 0; draw < 100; ++draw) {
        // Refused draws advance the shared generator too, so the number of tries affects every
        // random value drawn afterwards.
        const uint32_t k = rand_field15(rand_next(ctx.seed)) % 6u;
        s = kVuduzaAttackStates[k];
        const bool allowed = stage < 6 && kVuduzaAttacksAllowed[stage][k] && s != last;
        bool accept = allowed;
        // Draw 4 is state 17. At stage 4 after a beam sweep, draw 1 fails as the repeated attack
        // and draw 4 fails here, leaving draws 0, 2, 3 and possibly 5.
        if (k == 4) {
            accept = allowed && last != 14;
        } else if (k == 5) {
            // Word 12 bytes on is the fourth stage cuboid. The hero's distance from its centre is
            // measured horizontally.
            const VuduzaPoint intro = vuduza_attack_cuboid_centre(ctx, pvar_read_u32(t, row, vba::kStageCuboids + 12));
            accept = allowed && pvar_read_u32(t, row, vba::kCloseViewDone) == 0 &&
                     vuduza_attack_flat(vuduza_attack_point(ctx.hero.position), intro) <= kVuduzaChaseReach;
        }
        if (accept) return s;
    }
    return s;
}

bool vuduza_boss_state_12(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_attack_face(ctx, row, vuduza_attack_target(ctx, row));
    vuduza_boss_hover(ctx, row);
    // An attack starts on the tick the current animation wraps, so the sequence the last attack
    // left playing runs to its end first. Facing and hovering above continue meanwhile.
    if ((t[row].anim.advance_flags & kVuduzaCycleDone) == 0) return true;
    const uint8_t s = vuduza_boss_pick_attack(ctx, row);
    switch (s) {
    case 13: {
        t[row].state = 13;
        vuduza_attack_play(ctx, row, 2);
        // Zero lets the shot animation follow without delay once the opening animation 2 has
        // finished.
        vuduza_attack_set_i32(t, row, vba::kTimerA, 0);
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        // 330, 420 or 510 frames before scaling, the span in which new shots may start.
        vuduza_attack_set_i32(t, row, vba::kTimerB,
                              vuduza_attack_frames(ctx, 330 + 90 * static_cast<int32_t>(r % 3u)));
        // The closing span shrinks with the stage: (6 - 0) x 30 = 180 frames at stage 0, 30 at
        // stage 5. The wrapping arithmetic keeps an extreme stage value from overflowing a signed
        // integer.
        const int32_t stage = vuduza_attack_i32(t, row, vba::kStage);
        vuduza_attack_set_i32(t, row, vba::kTimerC,
                              vuduza_attack_frames(ctx, wrapping_mul(wrapping_sub(6, stage), 30)));
        pvar_write_f32(t, row, vba::kShotSide, ps2_rand_float(ctx.seed, f(-0.333f), f(0.333f)));
        break;
    }
    case 14:
        // The draw says 14 but the state is 18, the dive that leads into it. State 18 does not
        // count these timers, so the 900 and 180 frames begin once the sweep itself runs, however
        // long the dive takes.
        t[row].state = 18;
        vuduza_attack_play(ctx, row, 0);
        vuduza_attack_choose_dive(ctx, row);
        vuduza_attack_set_i32(t, row, vba::kTimerB, vuduza_attack_frames(ctx, 900));
        vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 180));
        break;
    case 15:
        t[row].state = 15;
        vuduza_attack_play(ctx, row, 10);
        vuduza_attack_set_i32(t, row, vba::kTimerA, 0);
        vuduza_attack_set_i32(t, row, vba::kTimerB, vuduza_attack_frames(ctx, 600));
        vuduza_attack_set_i32(t, row, vba::kTimerC, vuduza_attack_frames(ctx, 360));
        break;
    case 17:
        t[row].state = 17;
        vuduza_attack_play(ctx, row, 11);
        // Starting at 10, below 30, means the first orb comes at the timer's 0, on the -4.3 side.
        // State 17 counts this timer during animation 12, so the opening animation 11 is not
        // charged to it.
        vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 10));
        vuduza_attack_set_i32(t, row, vba::kTimerB, vuduza_attack_frames(ctx, 600));
        break;
    case 19: {
        t[row].state = 19;
        vuduza_attack_play(ctx, row, 1);
        // Within 16 units the boss holds back for 90 frames before it follows; farther away it
        // sets off at once.
        const bool close = vuduza_attack_flat(vuduza_attack_point(t[row].position),
                                              vuduza_attack_point(ctx.hero.position)) < 16.0f;
        vuduza_attack_set_i32(t, row, vba::kTimerA, close ? vuduza_attack_frames(ctx, 90) : 0);
        vuduza_attack_set_i32(t, row, vba::kTimerB, vuduza_attack_frames(ctx, 600));
        vuduza_attack_set_i32(t, row, vba::kTimerC, vuduza_attack_frames(ctx, 600));
        const std::optional<uint64_t> aura =
            vuduza_boss_spawn_aura(ctx, kVuduzaAuraRadius, row, pvar_read_vec4(t, row, vba::kBasePos));
        // Stored as row plus 1, so a failed spawn leaves 0, which the chase does not take for a
        // moby.
        pvar_write_u32(t, row, vba::kAuraRef, aura ? wrapping_cast<uint32_t>(*aura + 1) : 0u);
        break;
    }
    // The draw returns entries of the state table and the other five have cases above, so this is
    // state 16, the mine throw.
    default:
        t[row].state = 16;
        vuduza_attack_play(ctx, row, 6);
        vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 15));
        vuduza_attack_set_i32(t, row, vba::kTimerB, vuduza_attack_frames(ctx, 360));
        break;
    }
    return true;
}

bool vuduza_boss_state_13(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const VuduzaPoint target = vuduza_attack_target(ctx, row);
    vuduza_attack_face(ctx, row, target);
    vuduza_boss_hover(ctx, row);
    const int32_t timer_b = vuduza_attack_i32(t, row, vba::kTimerB);
    // The shot side acts as a tangent against 1: 0.333 turns the head by about 0.32 radians. That
    // matches the bend the shot gets below when the matrix's facing row has unit length.
    if (vuduza_attack_i32(t, row, vba::kTimerA) < wrapping_add(timer_b, vuduza_attack_i32(t, row, vba::kTimerC)))
        pvar_write_f32(t, row, vba::kHeadYaw, f(host::angle_of(h(pvar_read_word(t, row, vba::kShotSide)), 1.0f)));
    if (vuduza_attack_sequence(t, row) == 2) {
        if (vuduza_attack_cycle_done(t, row)) vuduza_attack_play(ctx, row, 4);
    } else if (vuduza_attack_count(t, row, vba::kTimerA) && vuduza_attack_i32(t, row, vba::kTimerB) != 0) {
        vuduza_attack_play(ctx, row, 4);
    }
    if (vuduza_attack_sequence(t, row) == 4) {
        if (anim_frame_reached(ctx, row, 1.0f)) {
            vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 90));
            pvar_write_u32(t, row, vba::kCloseViewTimer, wrapping_cast<uint32_t>(vuduza_attack_frames(ctx, 300)));
            const VuduzaPoint j = vuduza_attack_joint(ctx, row, 0);
            const std::array<Ps2Float, 16>& mx = t[row].matrix;
            const float side_len = h(pvar_read_word(t, row, vba::kShotSide));
            const std::array<float, 3> side = vuduza_attack_scaled(h(mx[4]), h(mx[5]), h(mx[6]), side_len);
            // Adding the side vector to the facing bends the shot; scaling the sum afterwards sets
            // the speed, so a larger bend does not make the bomb faster.
            const float dx = h(mx[0]) + side[0], dy = h(mx[1]) + side[1], dz = h(mx[2]) + side[2];
            const float dw = h(mx[3]) + h(mx[7]);
            // Half the distance spread over 60 frames: 40 units away gives 20 / 60, about 0.33 a
            // frame. From 60 units on it stays at 30 / 60 = 0.5.
            const float speed = std::min(30.0f, 0.5f * vuduza_attack_flat(j, target)) / 60.0f;
            const std::array<float, 3> v = vuduza_attack_scaled(dx, dy, dz, speed);
            const Ps2Vec at = vuduza_attack_vec(j);
            (void)vuduza_boss_spawn_ring(ctx, 64.0f, 0.3f, at, {f(v[0]), f(v[1]), f(v[2]), f(dw)}, row);
            vuduza_boss_impact_fx(ctx, row, at);
            // The next shot's offset is drawn now, after this shot has used the old one, so the
            // head can turn to it before the next bomb leaves.
            pvar_write_f32(t, row, vba::kShotSide, ps2_rand_signed(ctx.seed, f(0.133f), f(0.333f)));
        } else if (vuduza_attack_cycle_done(t, row)) {
            vuduza_attack_play(ctx, row, 3);
        }
    }
    // The early return makes the two timers run one after the other: the third starts counting on
    // the tick the second reaches 0. At stage 0 with the shortest draw that is about 330 + 180
    // frames.
    if (!vuduza_attack_count(t, row, vba::kTimerB)) return true;
    if (!vuduza_attack_count(t, row, vba::kTimerC)) return true;
    vuduza_attack_back_to_hub(t, row, 13);
    vuduza_attack_play(ctx, row, 5);
    return true;
}

bool vuduza_boss_state_18(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_attack_face(ctx, row, vuduza_attack_point(pvar_read_vec4(t, row, vba::kTargetPoint)));
    const VuduzaPoint c = vuduza_attack_cuboid_centre(ctx, pvar_read_u32(t, row, vba::kDiveCuboid));
    // The state holds until the move reports arrival; nothing else ends the dive.
    if (!vuduza_boss_move_to(ctx, row, 0.20000002f, c)) return true;
    t[row].state = 14;
    if (vuduza_attack_sequence(t, row) != 7) (void)moby_play_anim(ctx, row, 7, 0, vuduza_attack_frames(ctx, 20));
    // The sweep reads the aim point at the top of its first tick, before it refreshes it, so it
    // must be set here.
    pvar_write_vec4(t, row, vba::kAimPoint, vuduza_attack_vec(vuduza_attack_target(ctx, row)));
    return true;
}

bool vuduza_boss_state_14(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const VuduzaPoint aim = vuduza_attack_point(pvar_read_vec4(t, row, vba::kAimPoint));
    vuduza_attack_face(ctx, row, aim);
    const VuduzaPoint j19 = vuduza_attack_joint(ctx, row, 19);
    // The body manipulator takes the angle from the boss's own heading to the aim as seen from
    // joint 19. It covers what the limited turning of the whole boss has not yet reached; wrapping
    // keeps it to the shorter way round.
    const float e = wrap_angle(host::angle_of(aim[1] - j19[1], aim[0] - j19[0]) - h(t[row].rotation.z));
    pvar_write_f32(t, row, vba::kBodyYaw, f(e));
    pvar_write_f32(t, row, vba::kBobBias, f(-3.0f));
    // Animation 7 from the dive, and later the firing animation 9, both pass into 8 when they
    // wrap.
    if (vuduza_attack_cycle_done(t, row) && vuduza_attack_sequence(t, row) != 8) vuduza_attack_play(ctx, row, 8);
    if (vuduza_attack_i32(t, row, vba::kTimerA) != 0) {
        const uint32_t beam = pvar_read_u32(t, row, vba::kBeamRef);
        // The tick that spawns a beam does not count the timer. If no slot was free the word stays
        // 0 and the spawn is tried again next tick, with the charge time still intact.
        if (!vuduza_boss_ref_valid(t, beam)) {
            const std::optional<uint64_t> spawned = vuduza_boss_spawn_beam(
                ctx, row, vuduza_attack_vec(vuduza_attack_joint(ctx, row, 1)), vuduza_attack_frames(ctx, 85));
            pvar_write_u32(t, row, vba::kBeamRef, spawned ? wrapping_cast<uint32_t>(*spawned + 1) : 0u);
        } else if (pvar_countdown_u32(t, row, vba::kTimerA) == 0) {
            const int32_t left = vuduza_attack_i32(t, row, vba::kTimerA);
            // The beam grows over the last 90 frames of the charge: at factor 1, 45 frames left
            // gives 0.5. With more than 90 left the value would be negative, so the clamp holds
            // the size at 0, as in the first half of the opening 180.
            const float size = std::clamp(
                1.0f - static_cast<float>(left) / (90.0f * h(ctx.game.frame_time_factor)), 0.0f, 1.0f);
            const Ps2Vec j1 = vuduza_attack_vec(vuduza_attack_joint(ctx, row, 1));
            vuduza_boss_aim_beam(ctx, beam - 1u, j1, size, {}, false);
            // The aim follows the target until 15 frames remain, then stays fixed, so a target
            // that moves late is not followed.
            if (vuduza_attack_frames(ctx, 15) < left)
                pvar_write_vec4(t, row, vba::kAimPoint, vuduza_attack_vec(vuduza_attack_target(ctx, row)));
        } else {
            if (vuduza_attack_sequence(t, row) != 9) (void)moby_play_anim(ctx, row, 9, 0, 0);
            vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 120));
            const VuduzaPoint j1 = vuduza_attack_joint(ctx, row, 1);
            // Read again rather than taken from aim, which is the value from the start of the
            // tick.
            const VuduzaPoint a = vuduza_attack_point(pvar_read_vec4(t, row, vba::kAimPoint));
            // The zero z keeps the direction level, so the full 180 units are horizontal; the end
            // point's height comes from the joint plus 2.
            const std::array<float, 3> u = vuduza_attack_scaled(a[0] - j1[0], a[1] - j1[1], 0.0f, 180.0f);
            const VuduzaPoint to{j1[0] + u[0], j1[1] + u[1], j1[2] + 2.0f, a[3]};
            vuduza_boss_aim_beam(ctx, beam - 1u, vuduza_attack_vec(j1), 1.0f, vuduza_attack_vec(to), true);
            // Forgetting the beam makes the next tick spawn a new one and keeps this state from
            // repositioning the one just fired.
            pvar_write_u32(t, row, vba::kBeamRef, 0);
            // The second timer is tested at the moment of firing, so the attack does not end with
            // a beam still held. It can therefore last past its 900 frames until the current
            // charge completes.
            if (vuduza_attack_i32(t, row, vba::kTimerB) == 0) vuduza_attack_back_to_hub(t, row, 14);
        }
    }
    vuduza_attack_set_i32(t, row, vba::kTimerB, std::max(vuduza_attack_i32(t, row, vba::kTimerB), 1) - 1);
    return true;
}

bool vuduza_boss_state_15(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_attack_face(ctx, row, vuduza_attack_target(ctx, row));
    vuduza_boss_hover(ctx, row);
    // Kept because it also chooses the joint: 2 for the lob at frame 1, 3 for the one at frame 16.
    const bool first = anim_frame_reached(ctx, row, 1.0f);
    if (first || anim_frame_reached(ctx, row, 16.0f)) {
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        const bool hero_kind = pvar_read_u32(t, row, vba::kTargetKind) == kVuduzaHeroTargetKind;
        const VuduzaPoint point = vuduza_attack_point(pvar_read_vec4(t, row, vba::kTargetPoint));
        VuduzaPoint q = point;
        // When the target is the hero the point is scattered on every draw; the one exact shot in
        // five applies to other targets.
        if (r % 5u != 0 || hero_kind) {
            const VuduzaPoint a = hero_kind ? vuduza_attack_point(ctx.hero.position) : point;
            const float angle = h(ps2_rand_angle(ctx.seed));
            const float d = h(ps2_rand_float(ctx.seed, f(1.0f), f(10.0f)));
            q = {a[0] + d * host::cos_f32(angle), a[1] + d * host::sin_f32(angle), a[2], a[3]};
        }
        if (ctx.hero.state_kind == kVuduzaHeroGrinding) {
            const VuduzaPoint c = vuduza_attack_cuboid_centre(ctx, pvar_read_u32(t, row, vba::kArenaCuboid));
            const float d = vuduza_attack_flat(q, c);
            // Pulls a scattered point back onto the circle about the arena: 40 units out along x
            // becomes 29 out in the same direction. The division is reached with d above 29, so it
            // cannot be by zero.
            if (d > 29.0f) {
                q[0] = c[0] + (q[0] - c[0]) / d * 29.0f;
                q[1] = c[1] + (q[1] - c[1]) / d * 29.0f;
            }
        }
        const float g = vuduza_attack_ground_below(ctx, q, q[2] + 0.5f);
        // A point without ground near the boss's height costs the shot; no second point is tried
        // until the next firing frame.
        if (std::fabs(g - h(pvar_read_vec4(t, row, vba::kBasePos).z)) < 5.0f) {
            const Ps2Vec at = vuduza_boss_fire_lob(ctx, row, first ? 2u : 3u, vuduza_attack_vec(q), 2u);
            vuduza_boss_impact_fx(ctx, row, at);
        }
    }
    // The countdown stands first so that it runs on every tick, whatever the damage test says.
    const bool ended = vuduza_attack_count(t, row, vba::kTimerB) ||
                       (h(pvar_read_word(t, row, vba::kDamageGrinding)) > 25.0f &&
                        vuduza_attack_i32(t, row, vba::kStage) <= 3);
    if (ended) vuduza_attack_back_to_hub(t, row, 15);
    return true;
}

bool vuduza_boss_state_17(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_attack_face(ctx, row, vuduza_attack_point(ctx.hero.position));
    vuduza_boss_hover(ctx, row);
    if (vuduza_attack_cycle_done(t, row) && vuduza_attack_sequence(t, row) != 12) vuduza_attack_play(ctx, row, 12);
    const int64_t group = vuduza_attack_i32(t, row, vba::kOrbGroup);
    const int32_t pause = vuduza_attack_frames(ctx, 60);
    if (vuduza_attack_sequence(t, row) == 12) {
        // Counting comes before the reading below, so both tests see this tick's value. A throw
        // that fails at 0 leaves the timer there and is retried next tick; one that fails at 30 is
        // passed over as the count goes on.
        const bool at_zero = vuduza_attack_count(t, row, vba::kTimerA);
        const bool at_thirty = vuduza_attack_i32(t, row, vba::kTimerA) == vuduza_attack_frames(ctx, 30);
        if (at_zero || at_thirty) {
            const float side = at_thirty ? 4.3f : -4.3f;
            const VuduzaPoint b = vuduza_attack_point(pvar_read_vec4(t, row, vba::kBasePos));
            const std::array<Ps2Float, 16>& mx = t[row].matrix;
            const std::array<float, 3> s = vuduza_attack_scaled(h(mx[4]), h(mx[5]), h(mx[6]), side);
            // Raised by 0.5 so that the ground probe starts above a floor level with the base
            // point.
            const VuduzaPoint l{b[0] + s[0], b[1] + s[1], b[2] + s[2] + 0.5f, b[3] + h(mx[7])};
            const float g = vuduza_attack_ground_below(ctx, l, l[2]);
            if (std::fabs(g - b[2]) < 1.0f) {
                const Ps2Vec down{f(l[0]), f(l[1]), f(g), f(l[3])};
                // Taken from the base point's distance to the spot, since the launch gets the same
                // ground point as start and target. 4.3 units over 60 frames is about 0.072 a
                // frame.
                const float speed = vuduza_attack_flat(l, b) / static_cast<float>(pause);
                // The launch is evaluated first and so happens at either mark; the timer is set
                // again after the one at 0. The cycle is then 60, an orb at 30 on the +4.3 side,
                // an orb at 0 on the other.
                if (vuduza_boss_launch_1906(ctx, group, down, down, speed) &&
                    vuduza_attack_i32(t, row, vba::kTimerA) == 0)
                    vuduza_attack_set_i32(t, row, vba::kTimerA, pause);
            }
        }
    }
    int n = 0;
    // For a group outside a signed byte the count stays 0.
    if (group >= -128 && group <= 127)
        for (const uint64_t m : group_members(ctx, static_cast<int32_t>(group)))
            n += t[m].class_id == kVuduzaBossOrbClass && t[m].state != kVuduzaOrbResting ? 1 : 0;
    const int32_t timer_a = vuduza_attack_i32(t, row, vba::kTimerA);
    // A value above S(60) marks the long pause, since ordinary throws set the timer to no more
    // than that. The second timer keeps running meanwhile, so the attack still ends within its 600
    // frames.
    if (n >= 11 && timer_a < pause) vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 1000));
    // Clearing the second timer ends the attack on this same tick, through the countdown just
    // below.
    if (n < 3 && pause < timer_a) vuduza_attack_set_i32(t, row, vba::kTimerB, 0);
    if (vuduza_attack_count(t, row, vba::kTimerB)) {
        vuduza_attack_back_to_hub(t, row, 17);
        if (vuduza_attack_sequence(t, row) != 13)
            (void)moby_play_anim(ctx, row, 13, 0, vuduza_attack_frames(ctx, 20));
    }
    return true;
}

bool vuduza_boss_state_19(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const VuduzaPoint hero = vuduza_attack_point(ctx.hero.position);
    vuduza_attack_face(ctx, row, hero);
    // The countdown stays true once it has ended, so the chase step then runs on every tick of the
    // state.
    if (vuduza_attack_count(t, row, vba::kTimerA)) vuduza_boss_chase(ctx, row);
    const uint32_t aura = pvar_read_u32(t, row, vba::kAuraRef);
    if (vuduza_boss_ref_valid(t, aura) && t[aura - 1u].pvars.size() >= vuduza_aura_pvar::kBlock) {
        t[aura - 1u].position = pvar_read_vec4(t, row, vba::kBasePos);
        pvar_write_f32(t, aura - 1u, vuduza_aura_pvar::kRadius, f(kVuduzaAuraRadius));
        const int32_t left = wrapping_cast<int32_t>(pvar_read_u32(t, aura - 1u, vuduza_aura_pvar::kFramesLeft));
        // Each tick adds 2 frames up to a limit of 20: 3 left becomes 5, 19 becomes 20. When the
        // state ends nothing tops it up any more, so the aura is left with at most 20 scaled
        // frames.
        pvar_write_u32(t, aura - 1u, vuduza_aura_pvar::kFramesLeft,
                       wrapping_cast<uint32_t>(std::min(wrapping_add(left, 2), vuduza_attack_frames(ctx, 20))));
    }
    const uint32_t voice = pvar_read_u32(t, row, vba::kLoopSound);
    // With a sound service the voice must still belong to this row; without one, the stored -1 is
    // the sole sign that no sound was started.
    const bool silent = ctx.sound != nullptr ? !ctx.sound->voice_owned(voice, wrapping_cast<uint32_t>(row))
                                             : voice == kVuduzaNoVoice;
    if (silent) vuduza_attack_set_i32(t, row, vba::kLoopSound, push_moby_event(ctx, 14, 4, row));

    const bool grinding = ctx.hero.state_kind == kVuduzaHeroGrinding;
    bool leave = false;
    // The third timer is reached when the second has ended and the hero is grinding, so a grinding
    // hero can extend the chase by up to another 600 frames.
    if (vuduza_attack_count(t, row, vba::kTimerB))
        leave = !grinding || pvar_countdown_u32(t, row, vba::kTimerC) != 0;
    if (grinding && ctx.hero.grind_path && ctx.game.shared_level_record && ctx.game.shared_level_record->shapes) {
        const auto& paths = ctx.game.shared_level_record->shapes->grind_paths;
        // The bounds and empty checks must precede back(). The end tested is the path's last
        // point, within 3 units horizontally, whichever way the hero travels.
        if (*ctx.hero.grind_path < paths.size() && !paths[*ctx.hero.grind_path].points.empty() &&
            vuduza_attack_flat(hero, vuduza_attack_point(paths[*ctx.hero.grind_path].points.back())) <= 3.0f)
            leave = true;
    }
    if (ctx.hero.state == 22 && vuduza_attack_flat(vuduza_attack_point(t[row].position), hero) < 12.0f) leave = true;
    // The arena test runs when nothing else has ended the chase: within 35.8 of the third cuboid's
    // centre the state goes on, and beyond it control falls through to the clean-up.
    if (!leave) {
        const VuduzaPoint c = vuduza_attack_cuboid_centre(ctx, pvar_read_u32(t, row, vba::kStageCuboids + 8));
        if (vuduza_attack_flat(hero, c) <= 35.8f) return true;
    }
    // The voice is released before the word is cleared, because the word holds the sole handle
    // used to stop it.
    const uint32_t playing = pvar_read_u32(t, row, vba::kLoopSound);
    if (playing != kVuduzaNoVoice && ctx.sound != nullptr)
        ctx.sound->release_voice(playing, wrapping_cast<uint32_t>(row));
    pvar_write_u32(t, row, vba::kLoopSound, kVuduzaNoVoice);
    vuduza_attack_back_to_hub(t, row, 19);
    vuduza_attack_play(ctx, row, 0);
    return true;
}

bool vuduza_boss_state_16(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vuduza_attack_face(ctx, row, vuduza_attack_point(ctx.hero.position));
    vuduza_boss_hover(ctx, row);
    if (vuduza_attack_count(t, row, vba::kTimerA)) {
        const VuduzaPoint c = vuduza_attack_cuboid_centre(ctx, pvar_read_u32(t, row, vba::kArenaCuboid));
        const float top = c[2] + 5.5f;
        const Ps2Vec& p = t[row].position;
        const std::array<Ps2Float, 16>& mx = t[row].matrix;
        const float rx = h(mx[0]), ry = h(mx[1]), rz = h(mx[2]);
        const float len = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
        // Normalises the facing row to 3 units, so a mine starts 3 ahead of the boss and 3 up. A
        // zero row gives no forward offset instead of a division by zero.
        const float k = len != 0.0f ? 3.0f / len : 0.0f;
        const VuduzaPoint start{h(p.x) + rx * k, h(p.y) + ry * k, h(p.z) + rz * k + 3.0f, h(p.w) + h(mx[3])};
        const float a = h(ps2_rand_angle(ctx.seed));
        const float d = h(ps2_rand_float(ctx.seed, f(3.0f), f(29.0f)));
        const float tx = c[0] + d * host::cos_f32(a), ty = c[1] + d * host::sin_f32(a);
        const float g = vuduza_attack_ground(ctx, tx, ty, top, f(0.0f));
        const float base_z = h(pvar_read_vec4(t, row, vba::kBasePos).z);
        if (std::fabs(g - base_z) < 5.0f) {
            // The speed that covers the distance to the drawn point in 60 scaled frames: 30 units
            // away gives 0.5 a frame at factor 1.
            const float speed = vuduza_attack_flat(start, {tx, ty, 0.0f, 0.0f}) /
                                static_cast<float>(vuduza_attack_frames(ctx, 60));
            // 18 to 20 times 60 gives a fuse of 1,080 to 1,200 frames at factor 1.
            const float fuse_frames = h(ps2_rand_float(ctx.seed, f(18.0f), f(20.0f))) * 60.0f *
                                      h(ctx.game.frame_time_factor);
            (void)vuduza_boss_throw_mine(ctx, row, vuduza_attack_i32(t, row, vba::kMineGroup),
                                         vuduza_attack_vec(start), vuduza_attack_vec({tx, ty, g, 0.0f}), speed,
                                         saturating_cast<int32_t>(fuse_frames));
        }
        // Set again even when the ground test failed, so a rejected point uses up its interval
        // instead of being redrawn next tick.
        vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 15));
    }
    if (vuduza_attack_count(t, row, vba::kTimerB)) {
        pvar_write_u32(t, row, vba::kLastAttack, 16);
        t[row].state = 12;
    }
    return true;
}

bool vuduza_boss_state_20(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!vuduza_attack_count(t, row, vba::kTimerA)) return true;
    vuduza_attack_set_i32(t, row, vba::kTimerA, vuduza_attack_frames(ctx, 20));
    VuduzaPoint above = vuduza_attack_point(pvar_read_vec4(t, row, vba::kBasePos));
    above[2] += 4.0f;
    // True means no idle drone was left, so the state repeats its release until a call finds none.
    // The last attack is not changed here, and the next draw still refuses the one stored before.
    if (vuduza_boss_launch_drones(ctx, true, row, vuduza_attack_i32(t, row, vba::kDroneGroup),
                                  vuduza_attack_vec(above)))
        t[row].state = 12;
    return true;
}

// The result follows VuduzaBossSteps::state, where false means the boss has removed itself. None
// of these states does that, so every path answers true.
bool vuduza_boss_attack_state(ServicesContext& ctx, uint64_t row, uint8_t state) {
    switch (state) {
    case 12: return vuduza_boss_state_12(ctx, row);
    case 13: return vuduza_boss_state_13(ctx, row);
    case 14: return vuduza_boss_state_14(ctx, row);
    case 15: return vuduza_boss_state_15(ctx, row);
    case 16: return vuduza_boss_state_16(ctx, row);
    case 17: return vuduza_boss_state_17(ctx, row);
    case 18: return vuduza_boss_state_18(ctx, row);
    case 19: return vuduza_boss_state_19(ctx, row);
    case 20: return vuduza_boss_state_20(ctx, row);
    default: return true;
    }
}

}  // namespace qz::game
