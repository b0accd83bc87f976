/*
 * Runs a chicken that flees the hero, and turns other mobys into chickens. chicken_update is the
 * tick: it settles lifetime, damage and death first, then lets ChickenTick choose a state and work
 * out a step, and only afterwards writes the position, applies the fall and fits the body to the
 * ground. chicken_transform spawns the replacement, removes or keeps the target and enters the new
 * chicken in a ring of 20 that pushes out the oldest entry. State between ticks lives in the
 * moby's private block, and the random draws share one seed, so their order affects every later
 * draw.
 */
#include "qz-game/src/moby_update/classes/chicken.hpp"

#include <bit>
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ckpv = chicken_pvar;
using ChickenPoint = std::array<float, 4>;

constexpr float kChickenPi = 3.1415927f;
constexpr float kChickenTwoPi = 6.2831855f;
constexpr float kChickenHalfPi = 1.5707964f;
constexpr float kChickenWalk = 0.016666668f;
constexpr float kChickenTrot = 0.033333335f;
constexpr float kChickenGravity = 0.0027222226f;
// A share of the remaining tilt and not a fixed step: a gap of 0.5 closes by about 0.052 in one
// update, the next one by a little less.
constexpr float kChickenTiltRate = 0.104719765f;
// The live-hit bits of a damage record: a record with none of them is stale.
constexpr uint32_t kChickenLiveHit = 0x1830000u | 0x330000u;
// The blast of a chicken made in a non-zero mode.
constexpr ExplosionRecord kChickenBlast{0.0f, 2.0f, 4.0f, 3.0f, 9.0f, 1.0f, 12.0f, 0, 0, 0, 1, -1, 1};

Ps2Float ck_w(float v) { return Ps2Float::from_host(v); }
float ck_h(Ps2Float v) { return v.to_host(); }

float ck_f32(const MobyArray& t, uint64_t row, uint64_t offset) { return pvar_read_word(t, row, offset).to_host(); }
void ck_set_f32(MobyArray& t, uint64_t row, uint64_t offset, float v) { pvar_write_f32(t, row, offset, ck_w(v)); }
int32_t ck_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}
void ck_set_i32(MobyArray& t, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(t, row, offset, wrapping_cast<uint32_t>(v));
}

// A word with an all-ones exponent as the largest finite value of its sign.
float ck_finite(Ps2Float v) { return creature_host::finite_or_limit(v.to_host()); }

// Above the limit; a factor with an all-ones exponent counts as above when
// its sign is clear (a positive not-a-number included).
bool ck_above(Ps2Float v, float limit) {
    // Such a word would become an infinity or a not-a-number on the host, and a not-a-number fails
    // every comparison. The sign bit decides instead: 0x7fc00000 counts as above, 0xff800000 does
    // not.
    if ((v.bits & 0x7f800000u) == 0x7f800000u) return (v.bits & 0x80000000u) == 0;
    return v.to_host() > limit;
}
bool ck_loaded(const GameState& g, float limit) { return ck_above(g.load_factor, limit) || ck_above(g.load_extra, limit); }

// atan2(y, x), 0 when both are 0.
float ck_atan2(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }

// The heading from the hero to the point.
float ck_away(const Ps2Vec& p, const Ps2Vec& hero) {
    // The difference runs from the hero to the point, so a chicken that turns to this heading has
    // its back to the hero and each step ahead is a step away.
    return ck_atan2(ck_h(p.y) - ck_finite(hero.y), ck_h(p.x) - ck_finite(hero.x));
}

// |a - b| folded into 0..pi.
float ck_angle_gap(float a, float b) {
    // Both angles must lie within -pi to pi, or one fold is not enough. Headings 3.0 and -3.0
    // differ by 6.0, which folds to about 0.283.
    float d = std::fabs(a - b);
    if (d > kChickenPi) d = kChickenTwoPi - d;
    return d;
}

// The pitch and roll of a chicken of heading h on ground of normal n.
std::pair<float, float> ck_ground_tilt(const Ps2Vec& normal, float h) {
    const float nx = ck_h(normal.x), ny = ck_h(normal.y), nz = ck_h(normal.z);
    const float c = host::cos_f32(h), s = host::sin_f32(h);
    // The normal is turned into the chicken's own frame: a is its part across the heading, b its
    // part along it. For the normal (0.6, 0, 0.8), heading 0 gives a = 0 and b = 0.6, so only the
    // second angle is set, to about 0.64. At heading pi/2 the same slope lies across the chicken
    // and only the first angle is set.
    const float a = ny * c - nx * s;
    const float b = ny * s + nx * c;
    return {-ck_atan2(a, host::sqrt_f32(nz * nz + b * b)), ck_atan2(b, nz)};
}

// Straight down from half a unit above the point to height 0.01.
CollisionResult ck_ground_query(ServicesContext& ctx, uint64_t row, const Ps2Vec& p, uint32_t flags) {
    // The half unit lets a point that has sunk slightly into the ground still find the surface
    // above it.
    const Ps2Vec from{p.x, p.y, ck_w(ck_h(p.z) + 0.5f), p.w};
    const Ps2Vec to{p.x, p.y, ck_w(0.01f), p.w};
    return collision_segment_query(ctx, from, to, flags, 1, row);
}
// A miss reads as height 0, the same as real ground at 0, so callers that must tell them apart
// check the kind as well.
float ck_hit_height(const CollisionResult& r) { return r.kind == kHitNone ? 0.0f : ck_h(r.point.z); }

int32_t ck_scaled(const ServicesContext& ctx, int32_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}
// One of the two pecking sequences: 1 when bit 16 of a fresh step is 0.
uint8_t ck_peck_sequence(ServicesContext& ctx) { return rand_bit16(rand_next(ctx.seed)) ? 0 : 1; }

void ck_sound(ServicesContext& ctx, uint64_t row, int32_t sound) { push_moby_event(ctx, sound, 0, row); }

bool ck_present(const MobyRecord& m) {
    return !moby_state::is_removed(m.state);
}

ChickenPoint ck_point(const Ps2Vec& p) { return {ck_h(p.x), ck_h(p.y), ck_h(p.z), ck_h(p.w)}; }
Ps2Vec ck_words(const ChickenPoint& p) { return {ck_w(p[0]), ck_w(p[1]), ck_w(p[2]), ck_w(p[3])}; }

// The sizes of one update, relative to a normal chicken of scale o.
struct ChickenSizes {
    float o = 1.0f;
    float walk = 0, trot = 0;
    GroundStepParams step{};
};

// The walker's step toward the target (or, without one, on the spot): the
// record starts as the position and holds the resulting point.
struct ChickenStep {
    ChickenPoint record{};
    bool moved = false;
};

// Holds one update's choice of state and step. The constructor starts the record at the current
// position, so a state that takes no step yields no displacement. The distances form pairs with a
// gap between them, which keeps a chicken from flickering between states: it stirs below 5 and
// rests again beyond 6, bolts below 3 and slows beyond 4, all multiplied by its relative size. A
// chicken of size 2 stirs below 10.
class ChickenTick {
public:
    ChickenTick(ServicesContext& ctx, uint64_t row, const ChickenSizes& sizes, float away, float hero_dist)
        : ctx_(ctx), row_(row), s_(sizes), away_(away), dist_(hero_dist) {
        step_.record = ck_point(ctx.table[row].position);
    }

    const ChickenStep& result() const { return step_; }

    void idle() {
        MobyArray& t = ctx_.table;
        if ((t[row_].anim.advance_flags & 0x2) != 0) play_anim_scaled(ctx_, row_, ck_peck_sequence(ctx_), 5);
        const bool run_out = pvar_countdown_u16(t, row_, ckpv::kIdleTimer) != 0;
        // With the pause over and the hero near, the chicken tries to walk off at once, and a
        // refused step only buys a new pause. While the pause still runs, a hero this near makes
        // it turn first if it is more than 30 degrees off the away heading.
        if (run_out && dist_ < 5.0f * s_.o) {
            if (toward(s_.walk)) {
                to_walking();
            } else {
                idle_pause();
            }
        } else if (dist_ < 5.0f * s_.o && ck_angle_gap(heading(), away_) > 0.5235988f) {
            on_spot();
            t[row_].state = chicken_state::kTurning;
            play_anim_scaled(ctx_, row_, 3, 10);
        } else {
            on_spot();
        }
    }

    void turning() {
        MobyArray& t = ctx_.table;
        turn();
        on_spot();
        const bool run_out = pvar_countdown_u16(t, row_, ckpv::kIdleTimer) != 0;
        if (run_out && dist_ < 5.0f * s_.o) {
            const ChickenPoint ahead = chicken_point_ahead(row_, t, s_.walk, ck_point(t[row_].position));
            // The walk starts only if the ground one step ahead is within a trot's length of the
            // chicken's own height, so it does not set off over a ledge. Otherwise it goes on
            // turning on the spot.
            const GroundBelow g = probe_ground_below(ctx_, ck_words(ahead), 0.5f, 0);
            if (std::fabs(g.height - ahead[2]) <= s_.trot) to_walking();
        } else if (ck_angle_gap(heading(), away_) <= 0.08726646f || dist_ > 6.0f * s_.o) {
            chicken_start_idle(row_, ctx_);
        }
    }

    void walking() {
        MobyArray& t = ctx_.table;
        if (dist_ > 6.0f * s_.o) {
            t[row_].state = chicken_state::kIdle;
            idle_pause();
            play_anim_scaled(ctx_, row_, ck_peck_sequence(ctx_), 5);
            on_spot();
            return;
        }
        turn();
        if (dist_ >= 3.0f * s_.o) {
            // Despite its name, trot takes any step length: here the chicken keeps walking because
            // the hero is between 3 and 6 away.
            trot(s_.walk);
        } else if (toward(kChickenTrot)) {
            t[row_].state = chicken_state::kRunning;
            play_anim_scaled(ctx_, row_, 2, 10);
        } else {
            chicken_start_idle(row_, ctx_);
        }
    }

    void running() {
        const bool run_out = pvar_countdown_u16(ctx_.table, row_, ckpv::kIdleTimer) != 0;
        // Slowing down needs both the run-out idle timer and the distance, so a chicken that
        // bolted during a pause keeps running until that pause has been counted off here.
        if (run_out && dist_ > 4.0f * s_.o) {
            turn();
            if (toward(s_.walk)) {
                to_walking();
            } else {
                chicken_start_idle(row_, ctx_);
            }
        } else {
            turn();
            trot(s_.trot);
        }
    }

private:
    float heading() const { return ck_h(ctx_.table[row_].rotation.z); }
    void turn() { moby_turn_damped(ctx_, row_, away_, 0.00021816618f, 0.00043633237f, 0.01308997f, ckpv::kTurnSpeed); }
    void idle_pause() {
        const int32_t r = ps2_rand_range(ctx_.seed, ck_scaled(ctx_, 60), ck_scaled(ctx_, 180));
        pvar_write_u16(ctx_.table, row_, ckpv::kIdleTimer, wrapping_cast<uint16_t>(r));
    }
    void to_walking() {
        ctx_.table[row_].state = chicken_state::kWalking;
        play_anim_scaled(ctx_, row_, 3, 10);
    }
    bool step(ChickenPoint* target) {
        // The record is reset first because the ground step changes it in place. An answer other
        // than 1 counts as refused, though the record may still have shifted.
        step_.record = ck_point(ctx_.table[row_].position);
        const bool accepted = creature_ground_step(ctx_, row_, s_.step, step_.record, target, 0) == 1;
        step_.moved = accepted;
        return accepted;
    }
    void on_spot() {
        // A null target runs the ground step without a goal. Its answer is then dropped, so
        // chicken_update takes the result through ck_slide, which limits it to a walk's length and
        // checks the ground.
        step(nullptr);
        step_.moved = false;
    }
    // A step toward the point d ahead: accepted, or one that still took the
    // chicken forward.
    bool toward(float d) {
        const MobyArray& t = ctx_.table;
        ChickenPoint target = chicken_point_ahead(row_, t, d, ck_point(t[row_].position));
        const bool accepted = step(&target);
        // A step that was refused but still carried the record forward lets the state go on. Since
        // moved stays false, the shift itself is applied by ck_slide.
        return accepted || chicken_moved_forward(row_, s_.o, t, step_.record);
    }
    void trot(float d) {
        if (!toward(d)) chicken_start_idle(row_, ctx_);
    }

    ServicesContext& ctx_;
    uint64_t row_;
    ChickenSizes s_;
    float away_, dist_;
    ChickenStep step_;
};

// The frames of the next cluck: 120 to 300 scaled frames.
int16_t ck_cluck_delay(ServicesContext& ctx) {
    return wrapping_cast<int16_t>(ps2_rand_range(ctx.seed, ck_scaled(ctx, 120), ck_scaled(ctx, 300)));
}

// One dying chicken's feathers and puffs, from its position at the start of
// the update.
void ck_feathers(ServicesContext& ctx, const Ps2Vec& start, float o) {
    const float x = ck_h(start.x), y = ck_h(start.y), z = ck_h(start.z);
    // The size is cut to a whole number before the product: 1.9 gives 20 feathers, 4.0 gives 80,
    // and anything below 1.0 gives none.
    const int32_t n = strict_mul(saturating_cast<int32_t>(o), 20);
    for (int32_t k = 0; k < n; ++k) {
        // Each draw gets its own statement because all of them advance the same seed; folding them
        // into one expression would leave their order to the compiler.
        const float d = ck_h(ps2_rand_float(ctx.seed, ck_w(0.0f), ck_w(0.37f)));
        const float a1 = ck_h(ps2_rand_angle(ctx.seed));
        const float a2 = ck_h(ps2_rand_angle(ctx.seed));
        const float lift = ck_h(ps2_rand_float(ctx.seed, ck_w(0.25f), ck_w(0.5f)));
        const float s = ck_h(ps2_rand_float(ctx.seed, ck_w(0.0016666668f), ck_w(0.016666668f)));
        const float a3 = ck_h(ps2_rand_angle(ctx.seed));
        const float a4 = ck_h(ps2_rand_angle(ctx.seed));
        const int32_t life = ps2_rand_range(ctx.seed, ck_scaled(ctx, 30), ck_scaled(ctx, 57));
        const float r = d * o;
        const float c2 = host::cos_f32(a2), c4 = host::cos_f32(a4), so = s * o;
        Type22Request q;
        // The offset is a point on a sphere of radius r, at most 0.37 times the size, raised by
        // the lift. Words 4 to 6 hold a second, independent direction of length so.
        q.words[0] = ck_w(x + (r * host::cos_f32(a1)) * c2).bits;
        q.words[1] = ck_w(y + (r * host::sin_f32(a1)) * c2).bits;
        q.words[2] = ck_w(z + (r * host::sin_f32(a2) + lift * o)).bits;
        q.words[3] = start.w.bits;
        q.words[4] = ck_w(so * (host::cos_f32(a3) * c4)).bits;
        q.words[5] = ck_w(so * (host::sin_f32(a3) * c4)).bits;
        q.words[6] = ck_w(so * host::sin_f32(a4)).bits;
        q.words[7] = 0;
        q.words[8] = ck_w(150000.0f * o).bits;
        q.words[9] = 0x3f7f7f7fu;
        q.words[10] = 0x002f2f2fu;
        q.words[11] = wrapping_cast<uint32_t>(life);
        spawn_particle_type22(ctx, q);
    }
}

// The death of a chicken: its blast or feathers, its puffs and its cry; a
// level chicken is left lying, a transformed one removed.
void ck_die(ServicesContext& ctx, uint64_t row, const Ps2Vec& start, float o) {
    MobyArray& t = ctx.table;
    // Read up front, since the lying branch below sets the word back to 0.
    const uint32_t mode = pvar_read_u32(t, row, ckpv::kMorphMode);
    if (mode != 0) {
        const Ps2Vec at_point = t[row].position;
        explode_at(ctx, kChickenBlast, row, at_point, wrapping_cast<uint8_t>(mode));
        AreaHit hit;
        hit.source = row;
        hit.strength = ck_w(1.0f);
        hit.push_size = 1.0f;
        hit.push_height = 1.0f;
        hit.flags = 0x830000;
        hit.reaction_class = 2;
        hit.severity = 1;
        area_hit(ctx, ck_w(3.0f), at_point, hit);
    } else {
        ck_feathers(ctx, start, o);
    }
    // Five to eight puffs, thinned under load: 7 become 3 above 0.85 and a single one above 1.0.
    // The draw is made in any case, so the seed advances the same way whatever the load.
    int32_t puffs = wrapping_cast<int32_t>((rand_next(ctx.seed) >> 16) & 3u) + 5;
    if (ck_loaded(ctx.game, 0.85f)) puffs >>= 1;
    if (ck_loaded(ctx.game, 1.0f)) puffs = 1;
    for (int32_t k = 0; k < puffs; ++k) spawn_burst_random(ctx, start, o);
    ck_sound(ctx, row, 1);
    // The lifetime decides what is left: negative means the body stays in the table as lying,
    // anything else removes the row.
    if (ck_i32(t, row, ckpv::kLifetime) < 0) {
        MobyRecord& m = t[row];
        m.kept_in_grid = 0;
        // The mask clears 0x1000, 0x40 and 0x1, then the last two are set again; the other flags
        // stay as they were.
        m.flags = static_cast<uint16_t>((m.flags & 0xefbeu) | 0x41u);
        pvar_write_u32(t, row, ckpv::kMorphMode, 0);
        m.state = chicken_state::kLying;
        m.scene_state = 0;
        return;
    }
    despawn_moby(ctx, row);
}

// The lifetime's count and the thinning under load: true when the chicken
// was removed.
bool ck_lifetime(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    int32_t life = ck_i32(t, row, ckpv::kLifetime);
    // A negative lifetime opts out of both the countdown and the thinning under load.
    if (life < 0) return false;
    const bool visible = t[row].always_active != 0;
    if (life > 1) {
        life -= 1;
        ck_set_i32(t, row, ckpv::kLifetime, life);
    } else {
        // A chicken whose count has ended stays at 0 while always_active is set, and goes on the
        // first update that finds it clear.
        ck_set_i32(t, row, ckpv::kLifetime, 0);
        if (!visible) {
            despawn_moby(ctx, row);
            return true;
        }
    }
    const auto draw = [&] { return static_cast<int32_t>(rand_field15(rand_next(ctx.seed))); };
    if (ck_loaded(ctx.game, 0.9f) && !visible) {
        // One draw in 199 removes the chicken; otherwise its lifetime is replaced by 20 to 30.
        // Above a load of 1.0 the block below follows in the same update, with a second chance of
        // one in 24.
        if (draw() % 199 == 0) {
            despawn_moby(ctx, row);
            return true;
        }
        ck_set_i32(t, row, ckpv::kLifetime, draw() % 11 + 20);
    }
    if (ck_loaded(ctx.game, 1.0f)) {
        const int32_t d = draw();
        if (!visible) {
            if (d % 24 == 0) {
                despawn_moby(ctx, row);
                return true;
            }
        } else if (d % 99 == 0) {
            // Zero health is picked up by the death check later in the same update, so this
            // chicken dies with its effects and does not simply vanish.
            ck_set_f32(t, row, ckpv::kHealth, 0.0f);
        } else {
            ck_set_i32(t, row, ckpv::kLifetime, draw() % 11 + 20);
        }
    }
    return false;
}

// The hit of this tick, unless the chicken is still shaking off the last.
void ck_damage(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t cooldown = ck_i32(t, row, ckpv::kHitCooldown);
    if (cooldown > 1) {
        ck_set_i32(t, row, ckpv::kHitCooldown, cooldown - 1);
    } else {
        ck_set_i32(t, row, ckpv::kHitCooldown, 0);
        const uint8_t slot = t[row].damage_slot;
        const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
        // The target check guards against a slot number whose record belongs to another moby.
        if (slot != 255 && slot < records.size() && at(records, slot).target == row) {
            const DamageRecord& r = at(records, slot);
            if ((wrapping_cast<uint32_t>(r.hit_kind) & kChickenLiveHit) != 0 && r.source_kind != 2) {
                ck_sound(ctx, row, 1);
                ck_set_f32(t, row, ckpv::kHealth, ck_f32(t, row, ckpv::kHealth) - r.strength.to_host());
                // Set to 25, the cooldown spends 24 updates counting down to 1, and the 25th can
                // take a hit again.
                ck_set_i32(t, row, ckpv::kHitCooldown, ck_scaled(ctx, 25));
            }
        }
    }
    // Cleared during the cooldown too, so a hit that lands then is lost and not kept for later.
    t[row].damage_slot = 255;
}

// The displacement toward the step's point, at most a walk long, taken when
// the ground there lies within a walk of the chicken's height.
void ck_slide(ServicesContext& ctx, uint64_t row, const ChickenPoint& to, float walk) {
    MobyArray& t = ctx.table;
    const ChickenPoint p = ck_point(t[row].position);
    float dx = to[0] - p[0], dy = to[1] - p[1], dz = to[2] - p[2];
    const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // The whole displacement is shortened, keeping its direction: at a walk of 1/60, a shift of
    // 0.05 is cut to a third.
    if (len > walk) {
        const float k = walk / len;
        dx *= k;
        dy *= k;
        dz *= k;
    }
    const Ps2Vec moved{ck_w(p[0] + dx), ck_w(p[1] + dy), ck_w(p[2] + dz), ck_w(to[3])};
    // A displacement that leaves every word as it is has nothing to take,
    // whatever the ground under it.
    if (moved == t[row].position) return;
    const float g = ck_hit_height(ck_ground_query(ctx, row, moved, 34));
    // The ground is compared with the old height, so a rise or drop of more than a walk's length
    // refuses the move altogether.
    if (std::fabs(g - p[2]) <= walk) t[row].position = moved;
}

}  // namespace

float chicken_hero_distance(uint64_t row, float x, float y, const MobyArray& mobys) {
    // Height is left out: a hero straight above the chicken is at distance 0.
    const Ps2Vec& p = mobys[row].position;
    const float dx = ck_h(p.x) - x, dy = ck_h(p.y) - y;
    return host::sqrt_f32(dx * dx + dy * dy);
}

std::array<float, 4> chicken_point_ahead(uint64_t row, const MobyArray& mobys, float d,
                                         const std::array<float, 4>& origin) {
    const float h = ck_h(mobys[row].rotation.z);
    return {origin[0] + host::cos_f32(h) * d, origin[1] + host::sin_f32(h) * d, origin[2] + 0.0f, origin[3] + 0.0f};
}

bool chicken_moved_forward(uint64_t row, float d, const MobyArray& mobys, const std::array<float, 4>& point) {
    const MobyRecord& m = mobys[row];
    const float dx = point[0] - ck_h(m.position.x), dy = point[1] - ck_h(m.position.y);
    const float dz = point[2] - ck_h(m.position.z);
    // Written as a negated comparison so that a not-a-number is refused as well. A zero
    // displacement can pass this angle test, but it fails the length test below.
    if (!(ck_angle_gap(ck_h(m.rotation.z), ck_atan2(dy, dx)) < kChickenHalfPi)) return false;
    return host::sqrt_f32((dx * dx + dy * dy) + dz * dz) > d * 0.01f;
}

void chicken_start_idle(uint64_t row, ServicesContext& ctx) {
    ctx.table[row].state = chicken_state::kIdle;
    // The pause is drawn before the pecking sequence; swapping the two would change both results
    // for the same seed.
    const int32_t r = ps2_rand_range(ctx.seed, ck_scaled(ctx, 60), ck_scaled(ctx, 180));
    pvar_write_u16(ctx.table, row, ckpv::kIdleTimer, wrapping_cast<uint16_t>(r));
    moby_play_anim(ctx, row, ck_peck_sequence(ctx), 0, ck_scaled(ctx, 5));
}

std::optional<uint64_t> chicken_transform(ServicesContext& ctx, uint64_t row, uint8_t mode) {
    MobyArray& t = ctx.table;
    (void)t[row];
    const SlotSpawn s = spawn_moby(ctx, kChickenClass);
    // With no free slot the target is left untouched and the caller gets no row.
    if (!s.taken) return std::nullopt;
    const uint64_t c = s.slot;
    t[c].activation_distance = 127;
    t[c].always_active = 1;
    t[c].spawn_mark = 127;
    t[c].pvars.resize(ckpv::kSize, 0);
    // The colour: the target's header colour when it has one.
    const std::array<PvarOffset, 5> offsets = moby_target_offsets(t, row);
    if (offsets[1].present) {
        const std::vector<uint8_t>& b = t[row].pvars;
        const uint64_t m = offsets[1].offset;
        t[c].colour = {at(b, m + 4), at(b, m + 5), at(b, m + 6), 0};
    } else {
        t[c].render_word = t[row].render_word;
        t[c].colour = t[row].colour;
    }
    t[c].anim.speed = ps2_rand_float(ctx.seed, ck_w(0.85f), ck_w(1.15f));
    t[c].position = t[row].position;
    t[c].rotation = {};
    t[c].rotation.z = ck_w(ck_away(t[c].position, ctx.hero.position));
    // Onto the ground under the target, unless the target stood above it.
    if (ck_hit_height(ck_ground_query(ctx, c, t[c].position, 2)) >= ck_h(t[c].position.z)) {
        const CollisionResult g = ck_ground_query(ctx, c, t[c].position, 2);
        if (g.kind != kHitNone) {
            t[c].position.z = g.point.z;
            const auto [pitch, roll] = ck_ground_tilt(g.normal, ck_h(t[c].rotation.z));
            t[c].rotation.x = ck_w(pitch);
            t[c].rotation.y = ck_w(roll);
        }
    }
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kChickenClass);
    t[c].kept_in_grid = tpl ? tpl->kept_in_grid : uint8_t{0};
    ck_sound(ctx, c, 1);
    t[c].state = chicken_state::kIdle;
    pvar_write_u16(t, c, ckpv::kIdleTimer, 0);
    pvar_write_u16(t, c, ckpv::kCluckTimer, wrapping_cast<uint16_t>(ck_cluck_delay(ctx)));
    ck_set_i32(t, c, ckpv::kLifetime, -1);
    // Health is 1 in mode 0, 4 in mode 1 and 7 in mode 2; the same factor sets the scale the
    // chicken grows to.
    ck_set_f32(t, c, ckpv::kHealth, static_cast<float>(mode) * 3.0f + 1.0f);
    pvar_write_u32(t, c, ckpv::kMorphMode, mode);
    t[c].scene_state = mode;
    // The target goes, unless its header asks to be kept.
    moby_on_destroyed(ctx, row, 0, -1);
    const std::array<PvarOffset, 5> kept = moby_target_offsets(t, row);
    if (kept[0].present && at(t[row].pvars, uint64_t{kept[0].offset} + 14) == 1) {
        at(t[row].pvars, uint64_t{kept[0].offset} + 14) = 2;
    } else {
        despawn_moby(ctx, row);
    }
    spawn_particle_type05(ctx, ck_w(1000000.0f), ck_w(0.0f), t[c].position, {127, 127, 127}, ck_scaled(ctx, 15));
    // Must stay ahead of the install block, which writes words at 16 and 20 inside these 32 bytes.
    for (uint64_t k = 0; k < 32; ++k) at(t[c].pvars, k) = 0;
    // The ring of the last 20: the chicken pushed out is told to leave. An
    // entry that names the new chicken's own row (its old holder gone) or a
    // row past the table (another level's) names no older chicken.
    ChickenRing& ring = ctx.game.chicken_ring;
    const uint64_t i = ring.next;
    // Entries hold the row plus one, so that 0 can mean an empty place.
    const uint32_t old = at(ring.entries, i);
    bool install = mode == 0;
    if (old != 0 && old - 1 != c && old - 1 < t.size()) {
        const uint64_t o = old - 1;
        if (t[o].class_id == kChickenClass && ck_present(t[o])) {
            if (t[o].state == chicken_state::kRigged) {
                // If the chicken being pushed out is still rigged, the new one starts with no
                // health, dies in its own update and gets no rig values.
                ck_set_f32(t, c, ckpv::kHealth, 0.0f);
                t[c].flags = static_cast<uint16_t>(t[c].flags & ~moby_flag::kTarget);
                install = false;
            }
            // A lifetime of 1 runs out at its next count, and the chicken is removed once
            // always_active is clear. The size test keeps the write away from a shorter block.
            if (t[o].pvars.size() > 399) ck_set_i32(t, o, ckpv::kLifetime, 1);
        }
    }
    // Reached only in mode 0. The last word written ends at byte 400, so the block must be at
    // least that long.
    if (install) {
        pvar_write_u32(t, c, 16, 128);
        pvar_write_u32(t, c, 20, 224);
        t[c].flags = static_cast<uint16_t>(t[c].flags | 0x1020u);
        ck_set_f32(t, c, 344, 0.0f);
        ck_set_f32(t, c, 348, 0.05f);
        ck_set_f32(t, c, 352, 0.863f);
        ck_set_i32(t, c, 356, 4);
        ck_set_i32(t, c, 360, 3);
        ck_set_f32(t, c, 364, 0.625f);
        pvar_write_u16(t, c, 380, 0xffffu);
        pvar_write_u16(t, c, 382, 0xffffu);
        for (uint64_t offset : {384u, 388u, 392u, 396u}) ck_set_i32(t, c, offset, -1);
    }
    at(ring.entries, i) = narrow<uint32_t>(c + 1);
    if (mode != 0) t[c].flags = static_cast<uint16_t>(t[c].flags & ~moby_flag::kTarget);
    ring.next = i == 19 ? 0 : i + 1;
    // Comes last, after the position and flags have their final values.
    moby_refresh_grid(ctx.game, t, ctx.classes, c);
    return c;
}

void chicken_transform_call(ChickenTransformRequest& request, ServicesContext& ctx) {
    // The class has to be read before the transform, which may remove the target.
    if (ctx.game.current_level == 5 && ctx.table[request.target].class_id == 625) story_flag_raise(ctx, 8);
    request.result = chicken_transform(ctx, request.target, ctx.game.chicken_ring.morph_mode);
}

std::optional<uint64_t> MorphRayChickens::morph(ServicesContext& ctx, uint64_t moby, int32_t) {
    ChickenTransformRequest request{moby, std::nullopt};
    chicken_transform_call(request, ctx);
    return request.result;
}

void chicken_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[row].pvars.size() < ckpv::kShortest) return;
    // 2.
    const Ps2Vec start = t[row].position;
    const float away = ck_away(start, ctx.hero.position);
    const Ps2Float anim_speed = t[row].anim.speed;
    // 3.
    if (t[row].state == chicken_state::kPlaced) {
        t[row].state = chicken_state::kIdle;
        pvar_write_u16(t, row, ckpv::kIdleTimer, 0);
        ck_set_i32(t, row, ckpv::kLifetime, -1);
        pvar_write_u16(t, row, ckpv::kCluckTimer, wrapping_cast<uint16_t>(ck_cluck_delay(ctx)));
        ck_set_f32(t, row, ckpv::kHealth, 1.0f);
    }
    // 4.
    if (t[row].state == chicken_state::kLying) return;
    // 5.
    const uint32_t mode = pvar_read_u32(t, row, ckpv::kMorphMode);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, mode == 0 ? 7.7f : 5.0f, row, 0, row,
                          ckpv::kHeadManip);
    // 6.
    if (ck_lifetime(ctx, row)) return;
    // 7.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kChickenClass);
    const float ts = tpl ? ck_finite(tpl->scale) : 0.0f;
    if (mode > 0) {
        const float scale = ck_h(t[row].scale);
        // The scale closes a tenth of the gap per update. In mode 1 with a template scale of 1 the
        // goal is 4, so a chicken at 1 goes to 1.3 and then to 1.57.
        t[row].scale = ck_w(scale + ((static_cast<float>(mode) * 3.0f + 1.0f) * ts - scale) * 0.1f);
    }
    ChickenSizes s;
    // The size is relative to the template, with 1 standing in for a missing or zero scale to
    // avoid dividing by zero.
    s.o = ts == 0.0f ? 1.0f : ck_h(t[row].scale) / ts;
    s.walk = kChickenWalk * s.o;
    s.trot = kChickenTrot * s.o;
    s.step = {0.2f * s.o, 0.5f * s.o, ck_i32(t, row, ckpv::kLifetime) < 0 ? 0.333f : s.trot, 0.2617994f};
    const float hero_dist = chicken_hero_distance(row, ck_h(ctx.hero.position.x), ck_h(ctx.hero.position.y), t);
    // 8.
    ck_damage(ctx, row);
    // 9.
    if (ck_f32(t, row, ckpv::kHealth) < 1.0f) {
        ck_die(ctx, row, start, s.o);
        return;
    }
    // 10.
    const int16_t cluck = wrapping_cast<int16_t>(pvar_read_u16(t, row, ckpv::kCluckTimer));
    if (cluck > 1) {
        pvar_write_u16(t, row, ckpv::kCluckTimer, wrapping_cast<uint16_t>(static_cast<int16_t>(cluck - 1)));
    } else {
        pvar_write_u16(t, row, ckpv::kCluckTimer, 0);
        // Remainders 75 to 99 pick sound 1, a chance of about one in four.
        ck_sound(ctx, row, rand_field15(rand_next(ctx.seed)) % 100 > 74 ? 1 : 0);
        pvar_write_u16(t, row, ckpv::kCluckTimer, wrapping_cast<uint16_t>(ck_cluck_delay(ctx)));
    }
    // 11.
    ChickenTick tick(ctx, row, s, away, hero_dist);
    switch (t[row].state) {
        case chicken_state::kIdle: tick.idle(); break;
        case chicken_state::kTurning: tick.turning(); break;
        case chicken_state::kWalking: tick.walking(); break;
        case chicken_state::kRunning: tick.running(); break;
        case chicken_state::kRigged:
            if (creature_rig_update(ctx, row, ckpv::kRig) != 0) {
                t[row].state = chicken_state::kPlaced;
                pvar_write_u16(t, row, ckpv::kRigMark, 0);
            }
            // Two bits must both be 0, so a puff appears in about one update in four. The return
            // below skips the step, the fall and the ground fit, which the rig replaces.
            if ((rand_next(ctx.seed) & 0x30000u) == 0) spawn_burst_random(ctx, start, s.o);
            return;
        default: break;
    }
    // 12.
    const ChickenStep& step = tick.result();
    if (step.moved) {
        t[row].position = ck_words(step.record);
    } else {
        ck_slide(ctx, row, step.record, s.walk);
    }
    // 13.
    float fall = ck_f32(t, row, ckpv::kFallSpeed) + kChickenGravity;
    ck_set_f32(t, row, ckpv::kFallSpeed, fall);
    float z = ck_h(t[row].position.z) - fall;
    t[row].position.z = ck_w(z);
    const Ps2Vec fallen = t[row].position;
    const CollisionResult under = ck_ground_query(ctx, row, fallen, 2);
    const float g = ck_hit_height(under);
    // A standing chicken passes through here as well: from z 5.0 at rest it sinks by 0.0027, finds
    // ground at 5.0 just above it, and is put back with its fall speed cleared.
    if (z < g && g < z + 0.25f * s.o) {
        ck_set_f32(t, row, ckpv::kFallSpeed, 0.0f);
        t[row].position.z = ck_w(g);
    }
    // The health is only read at the death check, so the chicken dies in its next update.
    if (under.kind != kHitNone && (under.surface_word & 0x8000001fu) == 0) ck_set_f32(t, row, ckpv::kHealth, 0.0f);
    // 14. The same query again; unless the landing moved the chicken, its
    // answer is the one just had.
    const CollisionResult ground = t[row].position == fallen ? under : ck_ground_query(ctx, row, t[row].position, 2);
    if (ground.kind != kHitNone) {
        // A hit sets the height however far below it lies, so the fall itself shows only where the
        // query finds no ground.
        t[row].position.z = ground.point.z;
        const auto [pitch, roll] = ck_ground_tilt(ground.normal, ck_h(t[row].rotation.z));
        const float rx = ck_h(t[row].rotation.x), ry = ck_h(t[row].rotation.y);
        // The inner wrap makes the tilt take the short way round, the outer one keeps the stored
        // angle in range.
        t[row].rotation.x = ck_w(wrap_angle(rx + kChickenTiltRate * wrap_angle(pitch - rx)));
        t[row].rotation.y = ck_w(wrap_angle(ry + kChickenTiltRate * wrap_angle(roll - ry)));
    }
    // 15.
    if (ck_h(t[row].position.z) < 0.0f) despawn_moby(ctx, row);
    // 16.
    if (ck_present(t[row])) t[row].anim.speed = anim_speed;
}

}  // namespace qz::game
