/*
 * Drives a held beam weapon. The update reads the pad, the ammunition and the use mode; when the
 * weapon fires, it sets the beam's start and end, lets the reset lay fresh points if a rebuild is
 * due, then runs the step. The step picks targets, moves a 20-point beam, tests it for obstacles,
 * submits hits and feeds arcs and sparks. State between updates lives in the hero's equipment and
 * in the held model's mode byte. The random draws share one seed, so their order is part of the
 * result.
 */
#include "qz-game/src/hero/tesla/rodoz_aved.hpp"

#include <cmath>
#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game {

namespace {

using TV = TeslaVec;

constexpr float kRaPi = 3.14159265f;
constexpr float kRaTwoPi = 6.28318531f;
constexpr float kRaHalfPi = 1.57079633f;
constexpr float kRaSearchCone = 0.5585054f;  // 32 degrees
constexpr float kRaYawCone = 0.7853982f;     // 45 degrees
// These two are float bit patterns, turned into values by Ps2Float::from_bits where they are used;
// they must not be compared or passed on as integers.
constexpr uint32_t kRaKeepAngleBits = 0x40060903u;
constexpr uint32_t kRaHitWord = 0x45afdf66u;

// Height is left out, so in the search a target high above the beam's start is as near as one
// level with it.
float ra_flat(const TV& a, const TV& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

HeroVec3 ra_store(const TV& v) { return {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2])}; }


// |a - b| as an angle: the short way round.
float ra_angle_off(float a, float b) {
    // Headings 3.0 and -3.0 differ by 6.0, which becomes 0.283, the way across the wrap. The two
    // angles must lie within one turn of each other, or the result would go negative.
    float d = std::fabs(a - b);
    if (d >= kRaPi) d = kRaTwoPi - d;
    return d;
}

// v turned by the angle (cosine c, sine s) about the unit axis k.
TV ra_turn(const TV& v, const TV& k, float c, float s, float one_minus_c) {
    // The axis rotation formula: v times c, plus k cross v times s, plus the part of v along k
    // times 1 - c. It keeps the length of v only while k is a unit vector, which is why callers
    // normalise their axes first.
    return hv::add(hv::add(hv::scale(v, c), hv::scale(hv::cross(k, v), s)), hv::scale(k, hv::dot(k, v) * one_minus_c));
}
// Works out the cosine and sine for a drawn angle; the overload above lets a fixed angle pass them
// as constants.
TV ra_turn(const TV& v, const TV& k, float angle) {
    const float c = host::cos_f32(angle);
    return ra_turn(v, k, c, host::sin_f32(angle), 1.0f - c);
}

uint32_t ra_bits(float v) { return Ps2Float::from_host(v).bits; }

// The moby's target block: found, its u16 at byte 4 and its aim height.
struct RaTargetBlock {
    // The defaults are what callers get for a moby without a block: not valid, word 0, and an aim
    // point 0.5 above its position.
    bool valid = false;
    uint16_t word = 0;
    float height = 0.5f;
};
RaTargetBlock ra_target_block(const MobyRecord& m) {
    // Both values are put together byte by byte, lowest byte first, so neither the alignment of
    // the block inside pvars nor the host's byte order matters.
    const auto [found, offset] = moby_target_block(m);
    if (!found) return {};
    const size_t o = offset;
    const uint16_t word = static_cast<uint16_t>(qz::at(m.pvars, o + 4) | qz::at(m.pvars, o + 5) << 8);
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{qz::at(m.pvars, o + 16 + i)} << (8 * i);
    return {true, word, Ps2Float::from_bits(bits).to_host()};
}

bool ra_gone(const MobyRecord& m) { return moby_state::is_removed(m.state); }

// The beam's hits are all built here and differ in the direction, the fourth direction component,
// the damage and the last byte: 1 for the muzzle and for obstacles, 3 for the held targets.
HitTemplate ra_hit(uint64_t hero_row, const TV& direction, float word, float damage, uint8_t last) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = hero_row;
    h.direction = {Ps2Float::from_host(direction[0]), Ps2Float::from_host(direction[1]),
                   Ps2Float::from_host(direction[2]), Ps2Float::from_host(word)};
    h.hit_kind = 0x210000;
    h.strength = Ps2Float::from_host(damage);
    h.direction_present = 1;
    h.hit_value = kRodozAvedClass;
    h.byte_a = 5;
    h.byte_b = last;
    return h;
}

// The horizontal unit vector from the viewer to p (straight up when p is
// above or below it).
TV ra_flat_direction(const TV& viewer, const TV& p) {
    const float dx = p[0] - viewer[0], dy = p[1] - viewer[1];
    const float l = host::sqrt_f32(dx * dx + dy * dy);
    if (l == 0.0f) return {0.0f, 0.0f, 1.0f};
    return {dx / l, dy / l, 0.0f};
}

// A timer counted down the console way: below 2 it goes to 0.
uint16_t ra_count_down(uint16_t t) {
    // The value is read as signed, so 0xffff counts as -1 and goes straight to 0. tesla_beam_reset
    // relies on this to make the arcs start afresh.
    const int16_t v = static_cast<int16_t>(t);
    return v < 2 ? 0 : static_cast<uint16_t>(v - 1);
}

// Leaves hit_wait and hold_ticks alone; callers that also want the damage waits gone clear
// hit_wait themselves.
void ra_clear_targets(TeslaBeam& b) {
    b.targets = {};
    b.unhurtable = {};
}

EffectPayload ra_light(float r, float g, float b, const TV& at, float radius) {
    return {ra_bits(r), ra_bits(g), ra_bits(b), 0, ra_bits(at[0]), ra_bits(at[1]), ra_bits(at[2]), ra_bits(radius)};
}

// What one beam step shares with its helpers. It holds references, so a change made by a helper is
// seen at once by the others, and it must not outlive the call that built it. The viewer and its
// heading are fixed when it is built.
struct RaStep {
    HeroRecord& hero;
    MobyArray& mobys;
    const ItemTickInfo& tick;
    GameServices& game;
    uint32_t& seed;
    TeslaBeam& b;
    bool gold;
    TV viewer;
    float viewer_heading;

    float yaw() const { return hv::load(hero.rotation.z); }
    TV hero_at() const { return hv::point(hero.position); }
    float damage() const { return 2.0f + (gold ? 1.0f : 0.0f); }
};

// Fills the second slot only when the path from the beam's start through the first moby to the
// second is under 15 units: legs of 8 and 6 pass, legs of 8 and 7 do not. If the test fails, the
// slot keeps what it had.
void ra_chain(RaStep& s, uint64_t first, uint64_t second) {
    const TV a0 = hv::point(s.mobys[first].position);
    const TV a1 = hv::point(s.mobys[second].position);
    const float a = hv::length(hv::sub(s.b.start, a0));
    if (a < 15.0f && a + hv::length(hv::sub(a0, a1)) < 15.0f) {
        s.b.targets[1] = {1, second};
        s.b.unhurtable[1] = 0;
    }
}

void ra_search(RaStep& s) {
    TeslaBeam& b = s.b;
    // A lone second target moves up to the main slot, because steering and the chain path start
    // from slot 0. Its unhurtable flag moves with it, and the freed second slot may be filled
    // again below.
    if (b.targets[0].present == 0 && b.targets[1].present != 0) {
        b.targets[0] = b.targets[1];
        b.unhurtable[0] = b.unhurtable[1];
        b.targets[1] = {};
        b.unhurtable[1] = 0;
    }
    const bool main_empty = b.targets[0].present == 0;
    // The search goes on only for a missing main target, or for a missing second one when the
    // weapon is upgraded.
    if (!main_empty && !(s.gold && b.targets[1].present == 0)) return;
    float best = 0.0f, second = 0.0f;
    std::optional<uint64_t> best_row, second_row;
    if (s.tick.env.target_rows)
        for (const uint64_t row : *s.tick.env.target_rows) {
            bool current = false;
            // Rows already held are skipped, so the same moby cannot fill both slots.
            for (const TeslaTargetSlot& t : b.targets) current = current || (t.present != 0 && t.moby == row);
            if (current || row >= s.mobys.size()) continue;
            const MobyRecord& m = s.mobys[row];
            if (m.hero_candidate == 0) continue;
            const auto [found, kind] = s.game.class_lookup(m.class_id);
            if (!found || kind != 5 || ra_gone(m) || !ra_target_block(m).valid) continue;
            const TV p = hv::point(m.position);
            const float distance = ra_flat(b.start, p);
            if (distance > 15.0f) continue;
            // Two cones apply: 32 degrees about the viewer's heading, seen from the viewer, and 45
            // degrees about the hero's yaw, seen from the hero. A target has to lie in both.
            const float off = ra_angle_off(s.viewer_heading, hv::heading(p[1] - s.viewer[1], p[0] - s.viewer[0]));
            if (off > kRaSearchCone) continue;
            const TV h = s.hero_at();
            if (ra_angle_off(s.yaw(), hv::heading(p[1] - h[1], p[0] - h[0])) > kRaYawCone) continue;
            // Nearness gives 0 to 1 and closeness to the centre of view 0 to 1.5, so aim outweighs
            // distance. At 7.5 units and 16 degrees off, the score is 0.5 + 0.75 = 1.25. A score
            // of exactly 0, at both limits, is not taken.
            const float score = (15.0f - distance) / 15.0f + 1.5f * (kRaSearchCone - off) / kRaSearchCone;
            if (score > best) {
                // The old best becomes the runner-up before it is replaced. On equal scores the
                // row met first stays best and the later one can only become second.
                second = best;
                second_row = best_row;
                best = score;
                best_row = row;
            } else if (score > second) {
                second = score;
                second_row = row;
            }
        }
    if (!best_row) return;
    if (main_empty) {
        b.targets[0] = {1, *best_row};
        b.unhurtable[0] = 0;
        s.hero.equipment.trigger_sounds.push_back(1);
        // The runner-up is tried for the chain in the same step, so an upgraded beam can gain both
        // targets at once.
        if (s.gold && second_row) ra_chain(s, *best_row, *second_row);
    } else {
        // With the same row given twice the second leg is zero, so only the distance from the
        // beam's start decides.
        ra_chain(s, *best_row, *best_row);
    }
}

// The segment query of point i: the mobys, then the level. Returns true
// when the beam stops here.
bool ra_collide(RaStep& s, size_t i, const TV& from, std::vector<uint64_t>& passed) {
    // Mobys are asked first, and the level only when no moby was hit. A target-type moby lets the
    // beam through and is noted in `passed`; another moby takes a hit and ends the beam; anything
    // else just ends it.
    TeslaBeam& b = s.b;
    const Ps2Vec a = hv::flushed(from);
    const Ps2Vec c = hv::flushed(b.points[i]);
    const uint64_t hero_row = s.tick.env.hero_row;
    const SegmentQueryHit hit = s.game.query_segment_full(s.mobys, a, c, 0x10, 1, hero_row);
    uint64_t kind = hit.kind;
    uint64_t moby = hit.moby;
    TV point = hv::point(hit.point);
    if (kind == kHitNone && s.tick.env.world) {
        const CollisionResult r = hero_ray_query(*s.tick.env.world, {a.x, a.y, a.z}, {c.x, c.y, c.z}, 0x10);
        kind = r.kind;
        moby = r.moby_index;
        point = hv::point(r.point);
    }
    if (kind == kHitNone) return false;
    // Ending the beam moves point i onto the hit, lowers point_count from 20 to i and sets the end
    // there, which is where the far arcs and the end spark are then placed.
    const auto stop_at = [&] {
        b.points[i] = point;
        b.point_count = narrow<uint16_t>(i);
        b.end = point;
    };
    if (kind != 1) {
        stop_at();
        // Without a main target, the damage pass later in this step sends nothing for slot 0, so a
        // target behind the level is spared.
        b.targets[0] = {};
        return true;
    }
    MobyRecord& m = s.mobys[moby];
    const auto [found, category] = s.game.class_lookup(m.class_id);
    if (found && category == 5 && m.hero_candidate != 0 && ra_target_block(m).valid) {
        passed.push_back(moby);
        // Cleared only while the remaining points are tested; tesla_beam_step sets it back to 1
        // from `passed` after the loop. A new early exit from that loop must still reach the
        // restore.
        m.kept_in_grid = 0;
        return false;
    }
    // Built before stop_at runs, so the hit's direction uses the point as simulated and not the
    // place of impact.
    s.game.submit_hit(s.mobys, moby,
                      ra_hit(hero_row, ra_flat_direction(s.viewer, b.points[i]),
                             Ps2Float::from_bits(kRaHitWord).to_host(), s.damage(), 1));
    stop_at();
    if (m.kept_in_grid != 0) b.targets[0] = {};
    return true;
}

// Arcs 0 and 1 hang on the beam's start, 2 and 3 on its end. An arc gets a new shape when its
// timer runs out; in between its legs are jittered and carried along with the base. A life of 8
// gives one shaping step and seven jittered ones.
void ra_arcs(RaStep& s, const TV& d) {
    TeslaBeam& b = s.b;
    const Ps2Mat4& world = s.hero.rotation_matrix;
    const TV axis_a = hv::unit(hv::point(world[1]));
    const TV axis_b = hv::unit(hv::point(world[2]));
    constexpr std::array<uint16_t, kTeslaArcs> kLife{8, 4, 8, 4};
    constexpr std::array<int32_t, kTeslaArcs> kCentre{4, 2, 4, 2};
    for (size_t p = 0; p < kTeslaArcs; ++p) {
        const TV base = p < 2 ? b.start : b.end;
        auto& pts = b.arcs[p];
        bool regenerate = b.arc_timer[p] == 0;
        if (!regenerate) {
            b.arc_timer[p] = ra_count_down(b.arc_timer[p]);
            regenerate = b.arc_timer[p] == 0;
        }
        if (regenerate) {
            b.arc_timer[p] = kLife[p];
            b.arc_glow[p] = 0;
            const float alpha =
                ps2_rand_signed(s.seed, Ps2Float::from_host(0.5235988f), Ps2Float::from_host(1.0471976f)).to_host();
            const float beta =
                ps2_rand_float(s.seed, Ps2Float::from_host(-1.0471976f), Ps2Float::from_host(0.17453292f)).to_host();
            TV e = hv::scale(d, p < 2 ? 0.4f : 0.5f);
            // A tiny angle skips the turn but not the draw, so the seed advances by the same draws
            // either way.
            if (std::fabs(beta) >= 1e-5f) e = ra_turn(e, axis_a, beta);
            if (std::fabs(alpha) >= 1e-5f) e = ra_turn(e, axis_b, alpha);
            pts[0] = base;
            pts[1] = hv::add(base, e);
            for (size_t k = 0; k < 3; ++k) {
                // Each further leg bends by 10 to 55 degrees from the one before, the middle one
                // the other way, which gives a zigzag. The axis runs from the viewer to the joint,
                // so the bends show across the line of sight.
                float gamma =
                    ps2_rand_float(s.seed, Ps2Float::from_host(0.17453292f), Ps2Float::from_host(0.9599311f)).to_host();
                if (k == 1) gamma = -gamma;
                if (std::fabs(gamma) >= 1e-5f) e = ra_turn(e, hv::unit(hv::sub(pts[k + 1], s.viewer)), gamma);
                pts[k + 2] = hv::add(pts[k + 1], e);
            }
        } else {
            // The legs are all taken from the old points before pts[0] moves to the new base;
            // rebuilding in place would mix old and new points.
            std::array<TV, kTeslaArcPoints - 1> seg{};
            for (size_t k = 0; k + 1 < kTeslaArcPoints; ++k) {
                seg[k] = hv::sub(pts[k + 1], pts[k]);
                for (float& c : seg[k])
                    c = c + ps2_rand_signed(s.seed, ps2::kZero, Ps2Float::from_host(0.1f)).to_host();
            }
            pts[0] = base;
            for (size_t k = 0; k + 1 < kTeslaArcPoints; ++k) pts[k + 1] = hv::add(pts[k], seg[k]);
            const int32_t timer = static_cast<int16_t>(b.arc_timer[p]);
            // The glow peaks midway through the life. For a life of 8, timer 4 gives 32, and
            // timers 7 and 1 both give (1 - 3/15) * 32 = 25.6 before the conversion.
            const float off = std::fabs(static_cast<float>(timer - kCentre[p]));
            b.arc_glow[p] = static_cast<uint16_t>(saturating_cast<int32_t>((1.0f - off / 15.0f) * 32.0f));
        }
    }
}

// A glow sprite's spin: 1 to 8 from one step, its sign from the next.
int32_t ra_spin(uint32_t& seed) {
    // The two draws are separate statements so that their order is fixed: the first gives the
    // size, the second the sign.
    const uint32_t s1 = rand_next(seed);
    const uint32_t s2 = rand_next(seed);
    const int32_t spin = 1 + static_cast<int32_t>((s1 >> 16) & 7u);
    return (s2 & 0x10000u) != 0 ? -spin : spin;
}

// Requests two sparks at the start, spinning opposite ways with the second at half size, and a
// third at the end. It must run after the collision tests have settled b.end, and its draws follow
// those of the arcs.
void ra_sprites(RaStep& s, const TV& d) {
    TeslaBeam& b = s.b;
    const Ps2Mat4& world = s.hero.rotation_matrix;
    const TV axis_a = hv::unit(hv::point(world[1]));
    const TV axis_b = hv::unit(hv::point(world[2]));
    const float alpha =
        ps2_rand_signed(s.seed, Ps2Float::from_host(0.5235988f), Ps2Float::from_host(1.0471976f)).to_host();
    const float beta =
        ps2_rand_float(s.seed, Ps2Float::from_host(-0.5235988f), Ps2Float::from_host(1.0471976f)).to_host();
    const TV v = ra_turn(ra_turn(hv::scale(d, 0.09f), axis_a, beta), axis_b, alpha);
    std::vector<EffectRequest>& out = s.hero.effect_requests;
    const int32_t spin = ra_spin(s.seed);
    const float r = ps2_rand_float(s.seed, Ps2Float::from_host(0.2f), Ps2Float::from_host(0.6f)).to_host();
    const uint32_t bright = b.colour | 0x7f000000u;
    out.emplace_back(SparkRequest{static_cast<uint32_t>(spin), Ps2Float::from_host(r * 0.3f), Ps2Float::from_host(r),
                                  ps2::kZero, 15, bright, ra_store(v), ra_store(b.start), 0});
    out.emplace_back(SparkRequest{static_cast<uint32_t>(-spin), Ps2Float::from_host(r * 0.15f),
                                  Ps2Float::from_host(r * 0.5f), ps2::kZero, 15, 0x307f7f7fu, ra_store(v),
                                  ra_store(b.start), 0});
    const int32_t spin2 = ra_spin(s.seed);
    const float r2 = ps2_rand_float(s.seed, Ps2Float::from_host(0.15f), Ps2Float::from_host(3.0f)).to_host();
    out.emplace_back(SparkRequest{static_cast<uint32_t>(spin2), Ps2Float::from_host(r2 * 0.1f),
                                  Ps2Float::from_host(r2), ps2::kZero, 12, bright, {}, ra_store(b.end), 0});
}

}  // namespace

void tesla_beam_reset(TeslaBeam& b) {
    // Does nothing unless a rebuild was asked for, so it can be called on each firing tick. Start
    // and end must already be set.
    if (b.rebuild != 1) return;
    b.rebuild = 0;
    const TV step = hv::scale(hv::unit(hv::sub(b.end, b.start)), 0.75f);
    b.points[0] = b.start;
    for (size_t k = 1; k < kTeslaPoints; ++k) b.points[k] = hv::add(b.start, hv::scale(step, static_cast<float>(k)));
    // Zeroed together with the new points: the step subtracts the stored noise from each point,
    // and old noise would shift the fresh line.
    b.noise = {};
    b.offsets = {};
    b.zoff = {};
    // Read as signed this is -1, which the first countdown turns into 0, so the four arcs are
    // shaped anew in the next step.
    b.arc_timer = {0xffff, 0xffff, 0xffff, 0xffff};
    b.phase_a = b.phase_b = b.phase_c = 0.0f;
}

// The order matters: targets come first because they set the step length and the steering, then
// the points with their collision tests, then the damage, and last the arcs and sparks, which need
// the final end point.
void tesla_beam_step(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                     uint32_t& seed) {
    TeslaBeam& b = hero.equipment.tesla;
    // 1. The phases.
    b.phase_a = host::one_turn_wrap(b.phase_a + 0.34906584f);
    // The phases move by 20, -46 and 3 degrees per step and are wrapped to one turn.
    b.phase_b = host::one_turn_wrap(b.phase_b - 0.8028514f);
    b.phase_c = host::one_turn_wrap(b.phase_c + 0.05236f);
    // 2. The viewer.
    const TV row_a = hv::point(tick.env.camera_rows[0]);
    const bool camera = tick.env.camera_present;
    // Without a camera the hero's position stands in for the viewer and the heading is 0.
    RaStep s{hero,
             mobys,
             tick,
             game,
             seed,
             b,
             qz::at(hero.equipment.aim.item_upgrade, kRodozAvedItem) != 0,
             camera ? hv::point(tick.env.camera_eye) : hv::point(hero.position),
             camera ? hv::heading(row_a[1], row_a[0]) : 0.0f};
    // 3, 4. The targets.
    ra_search(s);
    // 5. The aim points and the step length.
    std::array<TV, 2> aim{};
    // A slot that is empty or out of range leaves its aim point at the origin.
    for (size_t j = 0; j < 2; ++j)
        if (b.targets[j].present != 0 && b.targets[j].moby < mobys.size()) {
            const MobyRecord& m = mobys[b.targets[j].moby];
            aim[j] = hv::add(hv::point(m.position), {0.0f, 0.0f, ra_target_block(m).height});
        }
    float u = 0.75f;
    if (b.targets[0].present != 0) {
        // With a main target the spacing is a twentieth of the path: 10 units away gives 0.5, and
        // a second target 4 further on gives 0.7. Without one it stays at 0.75.
        float reach = hv::length(hv::sub(b.start, aim[0]));
        if (b.targets[1].present != 0) reach = reach + hv::length(hv::sub(aim[0], aim[1]));
        u = 0.05f * reach;
    }
    b.colour = s.gold ? 0x00207f20u : 0x007f2020u;
    // 6. The muzzle's own damage.
    b.point_count = 20;
    // Whatever touches a 0.3 sphere at the start takes this hit. It has no direction and does not
    // depend on the targets.
    const HitParameters muzzle{0, ra_hit(tick.env.hero_row, {}, 0.0f, s.damage(), 1)};
    game.query_objects(mobys, Ps2Float::from_host(0.3f), hv::flushed(b.start), 0x10, 1, tick.env.hero_row, &muzzle);
    // 7. The direction, turned 10 degrees off the line while it has a target.
    TV d = hv::unit(hv::sub(b.end, b.start));
    if (b.targets[0].present != 0 || b.targets[1].present != 0) {
        // The axis is square to both the beam and gravity_direction, so the turn tips the beam
        // toward that vector. The three constants are the cosine, the sine and one minus the
        // cosine of 10 degrees.
        const TV axis = hv::unit(hv::cross(d, hv::point(hero.gravity_direction)));
        d = ra_turn(d, axis, 0.9848077f, 0.17364818f, 0.01519227f);
    }
    b.points[0] = b.draw_points[0] = b.start;
    const bool steer = b.targets[0].present != 0 && !(s.gold && b.targets[1].present != 0);
    TV step = hv::scale(d, u);
    // 8. The points.
    std::vector<uint64_t> passed;
    // Once the beam stops, the points beyond keep their values from the step before; point_count
    // tells how many belong to the beam.
    bool stopped = false;
    for (size_t i = 1; i < kTeslaPoints && !stopped; ++i) {
        const float fi = static_cast<float>(i);
        // 8.1 The noise.
        const float n = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.1f)).to_host() +
                        0.03f * host::sin_f32(host::one_turn_wrap(fi * 0.017453292f + b.phase_a));
        // The last step's noise comes out before the point follows its neighbour, and the new
        // noise goes in afterwards. Without this the noise would pile up in the height from step
        // to step.
        b.points[i][2] = b.points[i][2] - b.noise[i];
        b.noise[i] = n;
        // 8.2 Following the point before.
        TV delta = hv::sub(b.points[i], b.points[i - 1]);
        // The old link keeps 15 percent of its shape, which makes the beam lag behind the aim: a
        // component of 0.5 with 1.0 wanted becomes 0.925. The link is then scaled back to length
        // u.
        for (size_t k = 0; k < 3; ++k) delta[k] = delta[k] + (step[k] - delta[k]) * 0.85f;
        const float dl = hv::length(delta);
        if (dl == 0.0f) {
            // A zero link has no direction to scale; the point rests on its neighbour and `step`
            // stays as it was.
            b.points[i] = b.points[i - 1];
        } else {
            delta = hv::scale(delta, u / dl);
            b.points[i] = hv::add(b.points[i - 1], delta);
            // The bent link becomes the wanted one for the next point, so a bend travels down the
            // beam.
            step = delta;
        }
        b.points[i][2] = b.points[i][2] + n;
        // 8.3 Steering toward the main target.
        if (steer) {
            const TV v = hv::sub(aim[0], b.points[i]);
            const float vl = hv::length(v);
            if (vl > 0.0f) {
                // Up to point 15 the pull is gentle and the spacing is kept. From point 16 it is
                // strong and the remaining distance is shared out: with 1.5 left at point 16 the
                // link is 1.5 / 3 = 0.5, at 17 half of what remains, at 18 all of it.
                const float weight = i < 16 ? 0.1f : 0.5f;
                const float l = i < 16 ? u : (i < 19 ? vl / static_cast<float>(19 - i) : vl);
                const TV want = hv::scale(v, l / vl);
                for (size_t k = 0; k < 3; ++k) step[k] = step[k] + weight * (want[k] - step[k]);
                // The next point's link is scaled to this length; without it the last points would
                // keep the old spacing and miss the target.
                u = l;
            }
        }
        // 8.4 The displaced copy.
        if (i <= 9) {
            // Only the drawn copy is displaced here; the simulated points that carry the collision
            // tests stay on the line. The sway is level and square to the link, the lift vertical.
            const float bb = host::one_turn_wrap(fi * 0.9948376f + b.phase_b);
            const float cc = host::one_turn_wrap(fi * 0.20943952f + b.phase_c);
            const float z = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(0.1f)).to_host() +
                            0.8f * host::sin_f32(bb) * host::sin_f32(cc);
            b.zoff[i] = z;
            // A vertical link has no heading, so a fixed quarter turn is used.
            const float h = host::one_turn_wrap(delta[0] == 0.0f && delta[1] == 0.0f
                                        ? kRaHalfPi
                                        : host::atan2_f32(delta[1], delta[0]) + kRaHalfPi);
            const float w = 0.5f * host::cos_f32(bb);
            b.offsets[i - 1] = {w * host::cos_f32(h), w * host::sin_f32(h), 0.0f};
            b.draw_points[i] = hv::add(hv::add(b.points[i], b.offsets[i - 1]), {0.0f, 0.0f, z});
        } else {
            // The far half mirrors the near one: point 12 takes the values stored for point 9 in
            // this step, point 19 those of point 2. Points 10 and 11 read entries this loop does
            // not write, zero since the reset.
            b.draw_points[i] = hv::add(hv::add(b.points[i], b.offsets[20 - i]), {0.0f, 0.0f, b.zoff[21 - i]});
        }
        // 8.5 The collision tests.
        if (i == 1) {
            // The first test starts at the hero and not at the muzzle, so an obstacle between the
            // two is found as well.
            const TV from = hv::add(s.hero_at(), hv::scale(hv::point(hero.rotation_matrix[2]), 0.5f));
            stopped = ra_collide(s, i, from, passed);
        } else if (i % 2 == 0) {
            // Testing every second point over two links covers the beam with half the queries. The
            // last index, 19, is odd and gets its own test from point 17.
            stopped = ra_collide(s, i, b.points[i - 2], passed);
        } else if (i == 19) {
            stopped = ra_collide(s, i, b.points[17], passed);
        }
    }
    // 9.
    for (const uint64_t row : passed) mobys[row].kept_in_grid = 1;
    // When the beam was stopped, ra_collide has already put the end at the hit, and this must not
    // overwrite it.
    if (!stopped) b.end = b.points[19];
    // 10. The targets' damage.
    for (size_t j = 0; j < 2; ++j) {
        const TeslaTargetSlot& t = b.targets[j];
        // hit_wait is counted down once per ammunition period in tesla_claw_update, not per tick.
        // A wait of 5 therefore spans five periods of ten firing ticks, and a wait of 1 a single
        // one.
        if (t.present == 0 || b.unhurtable[j] != 0 || b.hit_wait[j] != 0 || t.moby >= mobys.size()) continue;
        const MobyRecord& m = mobys[t.moby];
        game.submit_hit(mobys, t.moby,
                        ra_hit(tick.env.hero_row, ra_flat_direction(s.viewer, hv::point(m.position)),
                               Ps2Float::from_bits(kRaHitWord).to_host(), s.damage(), 3));
        b.hit_wait[j] = ra_target_block(m).word == 1 ? 1 : 5;
    }
    // 11, 12.
    ra_arcs(s, d);
    ra_sprites(s, d);
}

// The mode runs from 0 (set up) to 1 (ready), to 3 while firing and back to 1; 4 means put away.
// The beam is simulated before the mode switch, so on the first firing tick it already runs while
// the mode is still 1.
void tesla_claw_update(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                       uint32_t& seed) {
    // 1.
    if (!hero.held_item) return;
    HeroEquipment& e = hero.equipment;
    TeslaBeam& b = e.tesla;
    TeslaUse& use = e.tesla_use;
    HeldItem& held = *hero.held_item;
    // The use state lives in the held model: every draw starts it at 0.
    uint8_t& mode = held.held_item_mode;
    // The pad may be null, in which case no button counts as pressed, held or released.
    const PadState* pad = tick.env.pad;
    const uint32_t mask = hero.attack_button_mask;
    const bool pressed = pad && (pad->pressed & mask) != 0;
    const bool button = pad && (pad->buttons & mask) != 0;
    const bool released = pad && (pad->released & mask) != 0;
    const uint8_t board_lock = e.aim.board_lock;
    const bool gold = qz::at(e.aim.item_upgrade, kRodozAvedItem) != 0;
    // 2.
    if (pressed && board_lock == 0) b.length = 0.8f;
    // 3.
    if ((hero.state_phase < 2 || hero.state_phase == 9) && use.tesla_bursts > 2)
        e.hero_requests.push_back({0, 20016, 129});
    // 4.
    const uint32_t item = hero.held_item_id;
    // The item id is checked against 36 before it indexes the tables. An item that is not
    // ammunition-limited is never empty.
    const bool empty = item <= 36 && qz::at(e.ammo_limited, item) == 1 && qz::at(hero.item_counts, item) < 1;
    // 5.
    const bool allowed = button && mode != 0 && mode != 4 && board_lock == 0 && hero.state != 114;
    // `allowed` covers the button and the mode, `fires` adds the cooldown and the ammunition. A
    // cooling weapon thus keeps its targets, while letting go of the button drops them.
    const bool fires = allowed && b.cooldown == 0 && !empty;
    if (!allowed) {
        // hit_wait is kept here, so letting go and firing again does not bring the next damage
        // sooner.
        ra_clear_targets(b);
    } else if (empty) {
        ra_clear_targets(b);
        b.hit_wait = {};
    }
    const TV held_at = hv::point(held.held_item_position);
    if (fires) {
        // 6. The ammunition clock.
        bool period = b.ammo_clock == 0;
        // A clock at 0 opens a period at once. It is then set to 10 and counts down on firing
        // ticks only, so holding the beam costs one unit per ten ticks.
        if (!period) {
            b.ammo_clock = ra_count_down(b.ammo_clock);
            period = b.ammo_clock == 0;
        }
        if (period) {
            for (uint16_t& w : b.hit_wait)
                if (w != 0) --w;
            if (item <= 36 && qz::at(e.ammo_limited, item) == 1 && qz::at(hero.item_counts, item) > 0) {
                hero.item_counts[item] = strict_sub(hero.item_counts[item], 1);
                e.shots[item] = strict_add(e.shots[item], 1);
            }
            b.ammo_clock = 10;
        }
        // 7. The light.
        if (b.light == -1)
            b.light = game.add_effect_request(ra_light(0.0f, 0.0f, 0.0f, held_at, 7.5f));
        else if (b.light_level < 10)
            ++b.light_level;
        // 8. The keep tests.
        const TV h = hv::point(hero.position);
        const float yaw = hv::load(hero.rotation.z);
        // The range here is 20 units in three dimensions from the hero, wider than the search's 15
        // in plan from the beam's start, so a target near the search limit is not dropped and
        // found again by turns.
        for (size_t j = 0; j < 2; ++j) {
            TeslaTargetSlot& t = b.targets[j];
            if (t.present == 0) continue;
            // The row is checked before it is used as an index, since a slot outlives the tick
            // that filled it.
            bool keep = t.moby < mobys.size();
            if (keep) {
                const MobyRecord& m = mobys[t.moby];
                const TV p = hv::point(m.position);
                const float off = ra_angle_off(yaw, hv::heading(p[1] - h[1], p[0] - h[0]));
                keep = !(off > Ps2Float::from_bits(kRaKeepAngleBits).to_host()) && m.always_active != 0 &&
                       !(hv::length(hv::sub(p, h)) > 20.0f);
            }
            if (!keep) {
                t = {};
                b.unhurtable[j] = 0;
            }
        }
        // 9. The ends, and the targets held while they cannot be hurt.
        b.start = b.end = hv::add(held_at, {0.0f, 0.0f, 0.7f});
        for (size_t j = 0; j < 2; ++j) {
            TeslaTargetSlot& t = b.targets[j];
            if (t.present == 0) continue;
            // The flag was set at the end of the previous update. One tick in which the target can
            // be hurt starts the count again.
            if (b.unhurtable[j] == 0) {
                b.hold_ticks[j] = 0;
                continue;
            }
            b.hold_ticks[j] = static_cast<int16_t>(b.hold_ticks[j] < INT16_MAX ? b.hold_ticks[j] + 1 : b.hold_ticks[j]);
            const bool short_limit = t.moby < mobys.size() && ra_target_block(mobys[t.moby]).word == 1;
            // A target that stays unhurtable is let go on the 50th tick in a row, or on the 5th
            // when its block's word is 1. The search can then pick another.
            if (b.hold_ticks[j] >= (short_limit ? 5 : 50)) t = {};
        }
        // 10. The reach.
        b.length = b.length + (12.0f + 6.0f * (gold ? 1.0f : 0.0f) - b.length) * 0.07f;
        // 11. The direction.
        if (hero.state == 1) {
            // Without a camera the ends stay on the held model.
            if (tick.env.camera_present) {
                const TV fwd = hv::point(tick.env.camera_rows[0]);
                b.start = {h[0] + 1.2f * fwd[0], h[1] + 1.2f * fwd[1], held_at[2] + 1.2f * fwd[2]};
                // The length has just moved 7 percent of the way to 12, or to 18 when upgraded:
                // the 0.8 set by the press becomes 1.584 on the first firing tick, so the beam
                // grows out instead of appearing at full reach.
                b.end = hv::add(b.start, hv::scale(fwd, b.length));
            }
        } else {
            b.start = hv::point(gun_muzzle_point(hero, tick, 0));
            if (use.model_aim == 1)
                b.end = hv::sub(b.start, hv::scale(hv::point(held.held_item_rows[1]), b.length));
            else
                b.end = hv::add(b.start, hv::scale(hv::unit(hv::point(e.aim.aim_rows[0])), b.length));
        }
        // 12.
        tesla_beam_reset(b);
        // Must follow the reset: after a tick without firing, rebuild is 1 and the points still
        // hold the old beam, which would otherwise be dragged to the new place.
        tesla_beam_step(hero, mobys, tick, game, seed);
        b.drawn = 1;
        b.drawn_frame = static_cast<uint64_t>(tick.frame);
        b.scroll = b.scroll - 0.3f;
        // From 0 the scroll reaches -8.1 after 27 ticks and continues at -0.1, so it never grows
        // without bound.
        if (b.scroll <= -8.0f) b.scroll = b.scroll + 8.0f;
        e.gadget_sound_queue.push_back(GadgetSoundCommand{5, 0, 4, 4, 3, 0, 0});
        b.firing = 1;
    } else {
        // 13.
        b.rebuild = 1;
        // The light dies down by one level per tick instead of going out at once.
        if (b.light_level > 0) --b.light_level;
        if (e.gadget_loops[3].active != 0) e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, 3, 0, 0, 0});
        b.firing = 0;
    }
    // 14.
    for (size_t j = 0; j < 2; ++j) {
        // An empty slot is marked 1 too. ra_search clears the flag when it takes a target, so a
        // new target can be hurt in the same step.
        const TeslaTargetSlot& t = b.targets[j];
        const bool hurtable = t.present != 0 && t.moby < mobys.size() && !ra_gone(mobys[t.moby]) &&
                              (mobys[t.moby].flags & 0x1000) != 0;
        b.unhurtable[j] = hurtable ? 0 : 1;
    }
    // 15. The use state.
    switch (mode) {
        case 0:
            // Mode 1 counts this down after `fires` has been worked out, so the first shot is
            // possible on the 17th tick after this one.
            b.cooldown = 16;
            b.light = game.add_effect_request(ra_light(0.0f, 0.0f, 0.0f, b.start, 0.0f));
            b.rebuild = 1;
            b.point_count = 20;
            ra_clear_targets(b);
            b.hit_wait = {};
            mode = 1;
            break;
        case 1:
            if (b.cooldown != 0) --b.cooldown;
            if (fires) {
                use.weapon_active = 1;
                mode = 3;
            } else if (pressed && board_lock == 0) {
                // A press that cannot fire, because the weapon is still cooling or is empty, plays
                // trigger sound 0 and ends the use.
                ra_clear_targets(b);
                e.trigger_sounds.push_back(0);
                use.weapon_active = 0;
                item_use_finish(hero);
            }
            break;
        case 3:
            // Losing the right to fire ends the burst just like letting go, so running dry or a
            // state change also gets here.
            if (released || !fires || board_lock != 0) {
                const int32_t ticks = e.aim.stance_ticks;
                e.hero_requests.push_back({ticks < 71 ? 2u : 1u, 0, 26});
                // Only short bursts add up. Three in a row with stance_ticks of 29 or less bring
                // the count to 3, above the 2 tested in step 3; a longer one sets it back to 0.
                use.tesla_bursts = ticks > 29 ? 0 : use.tesla_bursts + 1;
                ra_clear_targets(b);
                b.length = 0.0f;
                use.weapon_active = 0;
                item_use_finish(hero);
                mode = 1;
            }
            break;
        default: break;
    }
    // 16. The light follows the aim; put away, it goes.
    if (b.light != -1) {
        // Level 0 to 10 becomes a factor of 0 to 1, so the light also follows the hero while it
        // fades.
        const float k = static_cast<float>(b.light_level) / 10.0f;
        const TV at = hv::add(hv::add(hv::point(hero.position), hv::scale(hv::point(e.aim.aim_rows[0]), 2.0f)),
                             hv::scale(hv::point(e.aim.aim_rows[2]), 2.0f));
        game.set_effect_request(static_cast<uint32_t>(b.light), ra_light(0.7f * k, 0.7f * k, k, at, 7.5f));
    }
    if (hero.held_item_tag == 3) {
        // The handle is set to -1 after the release so that it is not released twice. Mode 4 is
        // refused by `allowed` and has no case in the switch, so this function does not leave it
        // by itself.
        if (b.light != -1) game.clear_effect_request(static_cast<uint32_t>(b.light));
        b.light = -1;
        mode = 4;
    }
}

// Ends the beam outside the normal update and can be called twice, since the light is given back
// only while its handle is not -1. Targets, mode and points stay as they are.
void tesla_claw_stop(HeroRecord& hero, GameServices& game) {
    HeroEquipment& e = hero.equipment;
    TeslaBeam& b = e.tesla;
    if (b.light != -1) {
        game.clear_effect_request(static_cast<uint32_t>(b.light));
        b.light = -1;
    }
    b.drawn = 0;
    b.firing = 0;
    if (e.gadget_loops[3].active != 0) e.gadget_sound_queue.push_back(GadgetSoundCommand{6, 0, 0, 3, 0, 0, 0});
}

}  // namespace qz::game
