/*
 * Runs an electric fist from button press to drawn quads. A press puts the hero into the lunge
 * state, and the state step brings him back to state 0 once the animation is far enough along.
 * Strike points gathered in the hero record are taken out in one go, turned into object queries,
 * and end up as counters, sounds and sparks. Separately, the handler reads the hero's state and
 * the held model's frame to drive the glow and the arcs, which it keeps in the equipment's block;
 * the mesh builder later reads that block without changing it. Sparks and arcs draw from a
 * generator seed passed by reference, so the order of the draws is part of the result.
 */
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"

#include <algorithm>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/hero/items/item_closures.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;

using FistPoint = std::array<float, 3>;

// The pair through which points enter and leave host floats. Arc points are stored in console
// form, so whatever is computed from a stored point should start from the value read back, not
// from the one before storing.
FistPoint fist_in(const std::array<Ps2Float, 3>& p) { return {in(p[0]), in(p[1]), in(p[2])}; }
std::array<Ps2Float, 3> fist_out(const FistPoint& p) { return {out(p[0]), out(p[1]), out(p[2])}; }

// s turned by theta about the unit axis u.
FistPoint fist_rotate(const FistPoint& s, const FistPoint& u, float theta) {
    // Rodrigues' formula: s cos + (u x s) sin + u (u . s)(1 - cos). It keeps the length of s only
    // while u has length 1. With s = (1, 0, 0), u = (0, 0, 1) and a quarter turn, the first and
    // last terms vanish and the cross product gives (0, 1, 0).
    const float c = host::cos_f32(theta);
    const float sn = host::sin_f32(theta);
    const FistPoint a = hv::scale(s, c);
    const FistPoint b = hv::scale(hv::cross(u, s), sn);
    const FistPoint d = hv::scale(u, hv::dot(u, s) * (1.0f - c));
    return hv::add(hv::add(a, b), d);
}

}  // namespace

void dodovovi_input(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t k = hero.state_kind;
    const bool kind_ok = k == 0 || k == 1 || (k == 4 && hero.jump_item_use != 0);
    if (!kind_ok || hero.state == 1) return;
    const PadState* pad = args.ctx().pad;
    if (!pad) return;
    // The look back is never longer than the held frame count: at 3 held frames only 3 pad frames
    // are searched, at 25 the cap of 10 applies.
    const uint32_t window = std::min(hero.equipment.held_frames, 10u);
    if (!pad_history_any(*pad, hero.attack_button_mask, narrow<int32_t>(window)) || !hero.held_item) return;
    // The state change receives the whole hero record, so the held model is tested again before
    // its sound is queued.
    hero_set_state(hero, args, kDodovoviLunge, true);
    if (hero.held_item) hero.equipment.trigger_sounds.push_back(0);
}

void dodovovi_state_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    // Frame 20 itself still belongs to the lunge; the hero leaves on the first query above it.
    // While the active and target sequences differ the time is not considered at all.
    if (hero.held_item && q.active_seq == q.target_seq && !(in(q.time) <= 20.0f)) hero_set_state(hero, args, 0, false);
}

// The lunge's state step of the hero core.
void dodovovi_step(HeroRecord& hero, const HeroFrameArgs& args) { dodovovi_state_step(hero, args); }

HitTemplate dodovovi_hit(uint64_t hero_row, Ps2Float dir_x, Ps2Float dir_y, uint16_t held_class) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = hero_row;
    // Only x and y follow the strike point; the last two lanes are the same for every hit.
    h.direction = {formats::ps2_flush_zero(dir_x), formats::ps2_flush_zero(dir_y), Ps2Float::from_host(1.3f),
                   Ps2Float::from_bits(0x45afdf66u)};
    h.hit_kind = 0x30000;
    h.strength = Ps2Float::from_host(3.0f);
    h.direction_present = 1;
    h.hit_value = wrapping_cast<int16_t>(held_class);
    h.byte_a = 0;
    h.byte_b = 3;
    return h;
}

std::vector<std::vector<DodovoviQueryHit>> dodovovi_query(ServicesContext& ctx, std::span<const StrikePoint> points,
                                                          uint64_t hero_row, uint16_t held_class) {
    // The answer stays parallel to the points: a point that finds nothing still gets its own empty
    // list, and the caller counts strikes by the number of lists.
    std::vector<std::vector<DodovoviQueryHit>> lists;
    lists.reserve(points.size());
    for (const StrikePoint& p : points) {
        const Ps2Vec centre{formats::ps2_flush_zero(p.x), formats::ps2_flush_zero(p.y), formats::ps2_flush_zero(p.z),
                            ps2::kZero};
        const std::vector<uint64_t> found = collision_query_objects_with(
            moby_routines(ctx), ctx.table, ctx.game, ctx.classes, ctx.collision_world, Ps2Float::from_host(0.8f),
            centre, 0, p.flag != 0 ? 1 : 0, hero_row, dodovovi_hit(hero_row, p.dir_x, p.dir_y, held_class));
        std::vector<DodovoviQueryHit>& hits = lists.emplace_back();
        for (const uint64_t row : found) {
            // The row is read after the query has delivered its hits, so class and position are
            // those the moby has by then. A class without a spawn template keeps class_known false
            // and category 0, which the caller must not take for a real category.
            const MobyRecord& m = ctx.table[row];
            DodovoviQueryHit h;
            h.moby = row;
            if (const auto t = ctx.classes.class_spawn_template(m.class_id)) {
                h.class_known = true;
                h.category = wrapping_cast<uint8_t>(t->kind_word);
            }
            h.position = {m.position.x, m.position.y, m.position.z};
            hits.push_back(h);
        }
    }
    return lists;
}

void dodovovi_strikes(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                      uint32_t& seed) {
    if (hero.dodovovi_strike_points.empty()) return;
    // The points are moved out and the member cleared before the held model is checked, so each
    // point is used for one drain at most and none waits for a later model. The explicit clear is
    // needed because a moved-from vector has no guaranteed content.
    const std::vector<StrikePoint> taken = std::move(hero.dodovovi_strike_points);
    hero.dodovovi_strike_points.clear();
    if (!hero.held_item) return;
    HeroEquipment& e = hero.equipment;
    DodovoviBlock& b = e.dodovovi;
    // Cleared only on a drain that has points and a held model; on other ticks the list keeps the
    // hits of the last such drain.
    b.strike_hits.clear();
    const uint16_t held_class = hero.held_item->held_item_class;
    std::vector<std::vector<DodovoviQueryHit>> lists;
    game.run_with_services(
        [&](ServicesContext& ctx) { lists = dodovovi_query(ctx, taken, tick.env.hero_row, held_class); });
    for (const std::vector<DodovoviQueryHit>& hits : lists) {
        // Points are counted whether or not they hit, and a moby found by two points counts twice.
        // Three points finding 2, 0 and 1 mobys add 3 strikes and 3 hits, but queue at most one
        // hit sound, since swing_hit stays set from the first non-empty list on.
        b.strike_count = saturating_add(b.strike_count, int32_t{1});
        b.hit_count = saturating_add(b.hit_count, narrow<int32_t>(hits.size()));
        if (!hits.empty() && e.swing_hit == 0) {
            e.trigger_sounds.push_back(1);
            b.hit_sound_count = saturating_add(b.hit_sound_count, int32_t{1});
            e.swing_hit = 1;
        }
        for (const DodovoviQueryHit& h : hits) {
            // A row outside the table is still listed, with class -1 in place of a read past the
            // end.
            const int16_t class_id = h.moby < mobys.size() ? wrapping_cast<int16_t>(mobys[h.moby].class_id) : int16_t{-1};
            b.strike_hits.push_back({h.moby, class_id});
            if (h.class_known && (h.category == 5 || h.category == 9)) {
                // The burst starts 0.5 above the moby's position, and spark_count rises by one per
                // burst, not per spark.
                std::array<Ps2Float, 3> at{h.position[0], h.position[1], out(in(h.position[2]) + 0.5f)};
                spawn_spark_burst(hero, seed, at, 4);
                b.spark_count = saturating_add(b.spark_count, int32_t{1});
            }
        }
    }
}

void dodovovi_arcs_step(std::array<WallArc, kDodovoviArcs>& arcs, bool active, const FistPoint& centre,
                        const FistPoint& eye, uint32_t& seed) {
    const FistPoint view = hv::unit_divided(hv::sub(centre, eye));
    for (WallArc& arc : arcs) {
        // Ageing comes first, so an arc born with life 2 is redrawn once at life 1 and reaches 0
        // on the tick after. On that same tick it is born again if the fist is active; otherwise
        // it stays dead.
        arc.life = arc.life > 0 ? narrow<uint16_t>(arc.life - 1) : uint16_t{0};
        if (arc.life > 0) {
            std::array<FistPoint, 4> jitter{};
            // All twelve jitter values of an arc are drawn before any point moves, lane by lane;
            // another order would give other shapes from the same seed.
            for (FistPoint& j : jitter)
                for (float& lane : j) lane = in(ps2_rand_signed(seed, ps2::kZero, out(0.1f)));
            // The old first point must be saved before the centre overwrites it, because the loop
            // rebuilds each point from its old segment. Without jitter, old x values 0, 0.3, 0.5
            // and a centre now at 1 give 1, 1.3, 1.5, so the arc follows the fist. Jitter adds up
            // along the arc: the last point carries all four offsets.
            FistPoint old_prev = fist_in(arc.points[0]);
            FistPoint new_prev = centre;
            arc.points[0] = fist_out(centre);
            for (size_t i = 1; i < 5; ++i) {
                const FistPoint old_i = fist_in(arc.points[i]);
                const FistPoint p = hv::add(hv::add(hv::sub(old_i, old_prev), jitter[i - 1]), new_prev);
                arc.points[i] = fist_out(p);
                old_prev = old_i;
                new_prev = fist_in(arc.points[i]);
            }
            arc.brightness = 32;
        } else if (active) {
            arc.life = 2;
            arc.brightness = 64;
            const float a1 = in(ps2_rand_angle(seed));
            const float a2 = in(ps2_rand_angle(seed));
            const float length = in(ps2_rand_float(seed, out(0.2f), out(0.2f)));
            // The two angles give a unit direction, so s is exactly `length` long. The turns below
            // keep that length, which makes the four segments of an arc equally long.
            FistPoint s{length * (host::cos_f32(a1) * host::cos_f32(a2)),
                        length * (host::sin_f32(a1) * host::cos_f32(a2)), length * host::sin_f32(a2)};
            FistPoint prev = centre;
            arc.points[0] = fist_out(centre);
            for (size_t j = 1; j < 5; ++j) {
                const float alpha = in(ps2_rand_float(seed, out(0.17453292f), out(0.7853982f)));
                if (alpha >= 0.00001f || alpha <= -0.00001f) {
                    const FistPoint axis = j == 1 ? view : hv::unit_divided(hv::sub(prev, eye));
                    // Odd segments turn one way and even ones back, which makes the zigzag, and
                    // the axis runs from the eye to the previous point so that the bends show on
                    // screen. Turns of 0.3, 0.5, 0.2 and 0.4 leave headings of about 0.3, -0.2, 0
                    // and -0.4 from the start. A turn within 0.00001 of zero is skipped.
                    s = fist_rotate(s, axis, j % 2 == 1 ? alpha : -alpha);
                }
                arc.points[j] = fist_out(hv::add(prev, s));
                prev = fist_in(arc.points[j]);
            }
        }
    }
}

void dodovovi_handler(HeroRecord& hero, const ItemTickInfo& tick, GameServices& game, uint32_t& seed) {
    if (!hero.held_item) return;
    HeldItem& held = *hero.held_item;
    DodovoviBlock& b = hero.equipment.dodovovi;
    uint8_t& mode = held.held_item_mode;
    bool active = false;
    // 1.
    if (mode == 0) {
        // The new mode is seen by the test below, so the first tick already runs the glow logic.
        // In a mode other than 0 and 2 the fist is never active, but living arcs still age out.
        mode = 2;
        for (WallArc& arc : b.arcs) arc.life = 0;
        b.glow_in = 5;
        b.glow_out = 20;
    }
    // 2, 3.
    if (mode == 2) {
        const ItemClassRecord* cls = tick.env.model ? tick.env.model->class_record(held.held_item_class) : nullptr;
        if (hero.state == kDodovoviLunge) {
            // Without a class record the frame counts as 0, which keeps the fist inactive.
            const float f = cls ? anim_frame_of(cls->pose, held.layer.anim) : 0.0f;
            if (cls && f >= 6.0f) {
                active = true;
                // The ramp counts ticks while the hold is bound to animation frames. From 5 the
                // glow goes 0.2, 0.4, 0.6, 0.8, and the next tick takes the other branch and gives
                // 1. If frame 12 comes before that, the ramp still finishes first, and then the
                // fade starts at 19/20 = 0.95 and falls to 0 on its twentieth tick.
                if (b.glow_in > 1) {
                    --b.glow_in;
                    b.glow = out(1.0f - static_cast<float>(b.glow_in) / 5.0f);
                } else {
                    b.glow_in = 0;
                    if (f >= 12.0f) {
                        if (b.glow_out > 0) {
                            --b.glow_out;
                            b.glow = out(static_cast<float>(b.glow_out) / 20.0f);
                        } else {
                            b.glow = ps2::kZero;
                        }
                    } else {
                        b.glow = out(1.0f);
                    }
                }
            }
        } else {
            // Each tick outside the lunge rearms both counters, so the next lunge ramps up afresh.
            // The glow value itself is left alone, and arcs still alive are drawn with it.
            b.glow_in = 5;
            b.glow_out = 20;
            if (cls) formats::anim_play(held.layer.anim, cls->pose, 1, 0, 12, &held.layer.snapshot);
        }
    }
    // 4.
    const Ps2Vec& row = held.held_item_rows[1];
    const FistPoint r{in(row.x), in(row.y), in(row.z)};
    const FistPoint centre = hv::sub(fist_in(held.held_item_position), hv::scale(r, 0.5f));
    // With no camera present the arcs are built as if seen from the origin.
    const FistPoint eye = tick.env.camera_present ? fist_in(tick.env.camera_eye) : FistPoint{};
    // 5, 6.
    const bool living = std::any_of(b.arcs.begin(), b.arcs.end(), [](const WallArc& a) { return a.life != 0; });
    // Life is tested before the arcs age, so the tick on which the last arc dies still marks the
    // drawing. After that the block is left untouched.
    if (!living && !active) return;
    dodovovi_arcs_step(b.arcs, active, centre, eye, seed);
    b.wall_drawn = 1;
    b.wall_tick = tick.frame;
    // The raw position and axis are stored, not the centre; the mesh builder takes off half the
    // axis again, so the two offsets must stay equal for square and arcs to share a centre.
    b.fist_position = held.held_item_position;
    b.fist_axis = {row.x, row.y, row.z};
    const uint64_t hero_row = tick.env.hero_row;
    game.run_with_services([hero_row](ServicesContext& ctx) { dodovovi_effect_request(ctx.game, hero_row); });
}

void build_dodovovi_mesh(std::vector<FxKeyedQuad>& out, const DodovoviBlock& block, const TeslaVec& eye,
                         const TeslaVec& down, bool dim) {
    const float glow = in(block.glow);
    // 1.
    for (const WallArc& arc : block.arcs) {
        if (arc.life == 0) continue;
        const float x = static_cast<float>(arc.brightness) * glow;
        // At glow 0.5 a fresh arc of brightness 64 gets alpha 32, and on its second tick, at
        // brightness 32, alpha 16. With the glow between 0 and 1 the mask cuts nothing off.
        const uint32_t alpha = wrapping_cast<uint32_t>(saturating_cast<int32_t>(x)) & 0xffu;
        std::array<TeslaVec, 5> points{};
        for (size_t k = 0; k < 5; ++k) points[k] = fist_in(arc.points[k]);
        fx_strip_prims(out, points, 5, StripStyle{0.05f, 0.5f, 0.2f}, {alpha, alpha}, {0xffffffu, 0x7f2020u}, 0.0f,
                       eye);
    }
    // 2.
    const FistPoint g = hv::sub(fist_in(block.fist_position), hv::scale(fist_in(block.fist_axis), 0.5f));
    const FistPoint n = hv::unit_divided(hv::sub(eye, g));
    const FistPoint w = hv::unit_divided(hv::cross(down, n));
    // w and n are perpendicular unit vectors, so v has length 1 without a division.
    const FistPoint v = hv::cross(w, n);
    // The square is moved 0.2 from the centre toward the eye and reaches 0.75 to each side, 1.5
    // across.
    const FistPoint c = hv::add(g, hv::scale(n, 0.2f));
    const FistPoint w75 = hv::scale(w, 0.75f);
    const FistPoint v75 = hv::scale(v, 0.75f);
    const int32_t a = saturating_cast<int32_t>((dim ? 48.0f : 127.0f) * glow);
    // Alpha goes into the top byte over a fixed colour: at full glow 127 gives 0x7f7f4040, dimmed
    // 48 gives 0x307f4040.
    const uint32_t colour = (wrapping_cast<uint32_t>(a) << 24) | 0x7f4040u;
    FxKeyedQuad q;
    q.texture = 8;
    // The corners run in zigzag order, both on the -w side and then both on the +w side, and the
    // uv pairs below follow the same order; change them together.
    q.prim.corners = {hv::add(hv::sub(c, w75), v75), hv::sub(hv::sub(c, w75), v75), hv::add(hv::add(c, w75), v75),
                      hv::sub(hv::add(c, w75), v75)};
    q.prim.uv = {std::array<float, 2>{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    q.prim.colours = {colour, colour, colour, colour};
    out.push_back(q);
}

}  // namespace qz::game
