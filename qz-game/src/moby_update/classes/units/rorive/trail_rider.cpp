// The trail rider (see trail_rider.hpp): the update, the path's turn
// weights, and the group's glows and trails.
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace trp = trail_rider_pvar;
namespace rdh = creature_host;

// The low byte of both keys is zero, so OR-ing in a one-byte group number gives each group its own
// word in the console globals: group 3 stamps its glows under 0x2d6f4803.
constexpr uint32_t kRiderGlowKey = 0x2d6f4800u, kRiderTrailsKey = 0x2d792000u;
constexpr uint32_t kRiderRedTint = 0x80000080u, kRiderGreyTint = 0x80202020u;
constexpr uint32_t kRiderGlowA = 0x001e1eb4u, kRiderGlowB = 0x001eb41eu;
constexpr uint8_t kRiderNoGroup = 255;

// The trail points in the rider's frame (rows 0, 1, 2 of its world matrix).
constexpr std::array<std::array<float, 3>, 3> kRiderTrailPoints{{
    {-1.2f, 0.4f, 0.45f},
    {-1.5f, 0.0f, -0.3f},
    {-1.2f, -0.4f, 0.45f},
}};
// Entry k holds the history of entry k of kRiderTrailPoints, so the two arrays must keep the same
// order and length.
constexpr std::array<uint64_t, 3> kRiderHistories{trp::kTrailA, trp::kTrailB, trp::kTrailC};

float rider_f(const MobyArray& t, uint64_t m, uint64_t at) { return rdh::pvar_f32(t, m, at); }
void rider_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { rdh::set_pvar_f32(t, m, at, v); }

// The rider's path: a path of the table with points (a path without points
// leaves the rider where it is, as an index outside the table does).
PathPoints* rider_own_path(ServicesContext& ctx, uint64_t m) {
    const int32_t p = rdh::pvar_i32(ctx.table, m, trp::kPath);
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    // This points into the path table itself, not at a copy, because rider_start has the turn
    // weights written into these points.
    PathPoints& points = qz::at(ctx.game.path_table, static_cast<uint64_t>(p));
    return points.empty() ? nullptr : &points;
}

float rider_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = rdh::f(b.x) - rdh::f(a.x), dy = rdh::f(b.y) - rdh::f(a.y), dz = rdh::f(b.z) - rdh::f(a.z);
    return host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
}

// A console comparison of the strength with 0: a positive number (an
// exponent of all ones counts as one), a zero exponent as zero.
bool rider_strength_positive(Ps2Float s) { return (s.bits & 0x80000000u) == 0 && (s.bits & 0x7F800000u) != 0; }

// The tick's hit: a record of this moby with bit 0x10000, not of kind 2;
// its strength. A record of this moby without the bit clears the slot.
std::optional<Ps2Float> rider_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint8_t slot = t[m].damage_slot;
    if (slot == 255 || slot >= ctx.game.damage_table.records.size()) return std::nullopt;
    // A slot number alone proves nothing: the record may belong to another moby, so its target is
    // compared before the slot is cleared or a strength is returned. An accepted hit leaves the
    // slot as it is.
    const DamageRecord& rec = qz::at(ctx.game.damage_table.records, slot);
    if (rec.target != m) return std::nullopt;
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x10000u) == 0) {
        t[m].damage_slot = 255;
        return std::nullopt;
    }
    if (rec.source_kind == 2) return std::nullopt;
    return rec.strength;
}

// Queues the group's draw call of (key, address, kind) once a frame.
void rider_request(ServicesContext& ctx, uint64_t m, uint32_t key_base, uint32_t address, uint8_t kind) {
    // A key that was never stamped reads as 0, so frame 0 could not be told from "not queued yet";
    // nothing is queued on it.
    if (ctx.frame == 0) return;
    const uint32_t key = key_base | ctx.table[m].group;
    const uint32_t stamp = static_cast<uint32_t>(ctx.frame);
    const auto found = ctx.game.console_globals.find(key);
    if ((found == ctx.game.console_globals.end() ? 0u : found->second) == stamp) return;
    // The stamp is set before the record lookup, so a group whose address has no record is not
    // looked up again in the same frame.
    ctx.game.console_globals[key] = stamp;
    if (const std::optional<uint16_t> record = unit_record_at(kTrailRiderLevel, address))
        deferred_push(ctx.game.deferred, {kind, 0, *record, 0, m});
}

// Advances a stored angle by one step, folds it and returns the new value. The folding keeps the
// angle small however long the rider lives, so the step is not lost to rounding.
float rider_pulse(MobyArray& t, uint64_t m, uint64_t at, float step) {
    const float a = wrap_angle(rider_f(t, m, at) + step);
    rider_setf(t, m, at, a);
    return a;
}

// Runs once, in state 0. Both pulse angles start at random values so that riders do not pulse in
// step; the two draws share the generator's seed, so changing their order changes the values each
// one gets.
void rider_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].scale = rdh::w(ctx.classes.template_scale(t[m].class_id) * 0.5f);
    t[m].activation_distance = 255;
    t[m].spawn_mark = 255;
    pvar_write_f32(t, m, trp::kTint, ps2_rand_angle(ctx.seed));
    pvar_write_u32(t, m, trp::kVoice, 0xFFFFFFFFu);
    pvar_write_f32(t, m, trp::kGlowPulse, ps2_rand_angle(ctx.seed));
    if (PathPoints* path = rider_own_path(ctx, m)) {
        rider_path_prepare(*path);
        // A path of one point gets length 0, which rider_ride takes as "do not advance".
        rider_setf(t, m, trp::kFirstLeg, path->size() > 1 ? rider_gap(qz::at(*path, 0), qz::at(*path, 1)) : 0.0f);
        // The parameter counts in points, not in distance: a start of 0.25 on a path of 12 points
        // gives 3.0.
        rider_setf(t, m, trp::kParam, static_cast<float>(path->size()) * rider_f(t, m, trp::kStart));
    }
    t[m].state = 1;
}

// Steps the path parameter and takes position and rotation from the sample. The step is worked out
// from the first segment only and used along the whole path: a first leg of 10 gives 0.05 a tick,
// whatever the length of the other segments.
void rider_ride(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    PathPoints* path = rider_own_path(ctx, m);
    if (path == nullptr) return;
    const float count = static_cast<float>(path->size());
    const float leg = rider_f(t, m, trp::kFirstLeg);
    float param = rider_f(t, m, trp::kParam);
    // A first segment of no length would make the step 0.5 / 0 and the ride
    // NaN: the parameter then stays.
    if (leg != 0.0f) param = param + 0.5f / leg;
    // Only a value beyond the count wraps, and the excess is kept so the lap closes without a
    // jump: with 12 points, 12.04 becomes 0.04 while exactly 12.0 stays.
    if (param > count) param = param - count;
    rider_setf(t, m, trp::kParam, param);
    const PathPoints points = *path;
    const PathSample s = path_sample(points, points.size(), true, param, true);
    t[m].position = rdh::words(s.position);
    // The fourth orientation component goes into x as well as w; the first one is not used.
    t[m].rotation = rdh::point(s.orientation[3], s.orientation[1], s.orientation[2], s.orientation[3]);
}

// Keeps one voice running for the rider. With a sound system, the stored voice counts only while
// it is found and still owned by this moby, otherwise a new event is pushed. Without one, the
// stored number is all there is to go by, so an event is pushed only while it is -1.
void rider_sound(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t voice = rdh::pvar_i32(t, m, trp::kVoice);
    if (ctx.sound != nullptr) {
        const VoiceOwner q = sound_voice_query(ctx, voice);
        if (q.found && q.owner == m) return;
    } else if (voice != -1) {
        return;
    }
    pvar_write_u32(t, m, trp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, m)));
}

// Records the three trail points in rings of 16. The head moves on every fourth frame; on the
// frames between, the newest entry is overwritten, so the ribbons stay attached to the rider. It
// must run after rider_ride, whose new position it uses.
void rider_history(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (ctx.frame % 4 == 0) {
        pvar_write_u16(t, m, trp::kHead, static_cast<uint16_t>((pvar_read_u16(t, m, trp::kHead) + 1u) & 15u));
        const int16_t length = rdh::pvar_i16(t, m, trp::kLength);
        const float limit = ctx.game.trail_length_switch != 0 ? 16.0f : 5.0f;
        // The limit only stops growth: a length that reached 16 stays 16 when the switch goes back
        // to 0.
        if (static_cast<float>(length) < limit)
            pvar_write_u16(t, m, trp::kLength, static_cast<uint16_t>(length + 1));
    }
    const uint64_t head = pvar_read_u16(t, m, trp::kHead) & 15u;
    const MobyRecord& r = t[m];
    const rdh::Vec4 p = rdh::vec(r.position);
    for (size_t k = 0; k < kRiderTrailPoints.size(); ++k) {
        const std::array<float, 3>& local = qz::at(kRiderTrailPoints, k);
        std::array<float, 3> at{};
        for (uint64_t c = 0; c < 3; ++c)
            qz::at(at, c) = ((local[0] * rdh::f(qz::at(r.matrix, c)) + local[1] * rdh::f(qz::at(r.matrix, 4 + c))) +
                             local[2] * rdh::f(qz::at(r.matrix, 8 + c))) +
                            qz::at(p, c);
        // An entry takes 16 bytes, so a ring of 16 fills 0x100 bytes, exactly the distance from
        // one history to the next. A head above 15 would write into the neighbouring field.
        pvar_write_vec4(t, m, qz::at(kRiderHistories, k) + 16 * head, rdh::point(at[0], at[1], at[2], 1.0f));
    }
}

// One tick of flight. The ride comes first because the history and the grid test need the new
// position; the hit comes last, so a rider that is hit still finishes this tick and is destroyed
// on its next update.
void rider_fly(ServicesContext& ctx, uint64_t m, const std::optional<Ps2Float>& hit) {
    MobyArray& t = ctx.table;
    // The step is 2 pi / 30, a full pulse in 30 ticks. The tint lasts only for riders that
    // rider_glow turns away, since that function overwrites the same colour later in the tick.
    const float tint = rider_pulse(t, m, trp::kTint, 0.20943953f);
    t[m].colour_override = rgba_lerp_ps2(rdh::w((host::sin_f32(tint) + 1.0f) * 0.5f), kRiderRedTint, kRiderGreyTint);
    rider_ride(ctx, m);
    rider_sound(ctx, m);
    rider_history(ctx, m);
    // A rider without a group is drawn by no hook: it queues nothing.
    if (t[m].group != kRiderNoGroup)
        rider_request(ctx, m, kRiderTrailsKey, kTrailRiderTrailsAddress, deferred_kind::kBatches);
    const rdh::Vec4 p = rdh::vec(t[m].position);
    // Near or beyond the low x and y edges the rider is taken out of the grid; once both
    // coordinates are 8 or more, the class template's own setting returns, or 0 if there is no
    // template.
    if (p[0] < 8.0f || p[1] < 8.0f) {
        t[m].kept_in_grid = 0;
    } else {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kTrailRiderClass);
        t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    }
    if (hit && rider_strength_positive(*hit)) t[m].state = 2;
}

// The event is pushed and the debris spawned while the row still holds the rider, since both take
// their data from it; the despawn has to come last.
void rider_destroyed(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, m);
    for (int k = 0; k < 3; ++k) {
        const int32_t life = rdh::scaled_frames(ctx, 90);
        // The record is fetched anew on each pass, so no reference is held across a spawn into the
        // same table.
        const MobyRecord& r = t[m];
        Ps2Vec velocity =
            rdh::point(0.15f * rdh::f(qz::at(r.matrix, 0)), 0.15f * rdh::f(qz::at(r.matrix, 1)),
                       0.15f * rdh::f(qz::at(r.matrix, 2)) + 0.08f, 0.15f * rdh::f(qz::at(r.matrix, 3)));
        Ps2Vec spin{};
        (void)spawn_moby_spread(ctx, m, kTrailRiderDebrisClass, r.position, r.rotation, life, 0, velocity, spin,
                                Ps2Vec{});
    }
    despawn_moby(ctx, m);
}

// Prepares what rorive_trail_rider_glows later reads: joint positions and colour go into the
// block, because the drawing function sees the table as const and computes neither.
void rider_glow(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].group == kRiderNoGroup || t[m].always_active == 0) return;
    for (uint32_t j = 0; j < 3; ++j)
        rdh::set_pvar_vec(t, m, trp::kJoints + 16 * j, moby_joint_world(ctx, m, j));
    const float a = rider_pulse(t, m, trp::kGlowPulse, 0.031997703f);
    t[m].colour_override = rgba_lerp_ps2(rdh::w(host::sin_f32(a) * 0.5f + 0.5f), kRiderGlowA, kRiderGlowB);
    // The blend's top byte is replaced by a fixed 0x30: 0x001e1eb4 is stored as 0x301e1eb4.
    pvar_write_u32(t, m, trp::kGlowColour, (t[m].colour_override & 0x00FFFFFFu) | 0x30000000u);
    rider_request(ctx, m, kRiderGlowKey, kTrailRiderGlowsAddress, deferred_kind::kBillboards);
}

// The group's members (entries AND 0x7fff inside the table); none for a
// row outside the table, a group of 128 or more, past the table or empty.
std::vector<uint64_t> rider_group(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return {};
    const uint8_t g = table[row].group;
    // The bound of 128 also turns away 255, the mark of a rider without a group.
    if (g >= 128 || g >= game.groups.groups.size()) return {};
    const std::optional<std::vector<uint16_t>>& entry = qz::at(game.groups.groups, g);
    if (!entry || entry->empty()) return {};
    return member_slots_masked(*entry, table);
}

// The block is grown only in the update, so a group member that has not run yet may have a shorter
// one; the size test keeps the drawing functions from reading past its end.
bool rider_drawn(const MobyRecord& r) { return r.class_id == kTrailRiderClass && r.pvars.size() >= trp::kBlock; }

}  // namespace

// Works in two passes, because the scale depends on the sharpest turn and is known only once every
// turn has been measured. Writing w does not disturb the headings, which use x and y alone.
void rider_path_prepare(std::span<formats::Ps2Vec> points) {
    const size_t n = points.size();
    if (n < 3 || rdh::f(qz::at(points, 0).w) != -1.0f) return;
    const auto heading = [&](size_t a, size_t b) {
        const Ps2Vec& p = qz::at(points, a);
        const Ps2Vec& q = qz::at(points, b);
        return creature_angle_to(rdh::f(p.x), rdh::f(p.y), rdh::f(q.x), rdh::f(q.y));
    };
    std::vector<float> turns(n);
    float greatest = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        // The path is closed, so the neighbours wrap: with 4 points, point 0 follows point 3, and
        // point 3 leads to point 0.
        const size_t before = i == 0 ? n - 1 : i - 1;
        const size_t after = i + 1 == n ? 0 : i + 1;
        // Without folding, a small turn across the pi seam would look like a near full circle:
        // incoming 3.0 and outgoing -3.0 give -6.0, folded to about 0.283.
        qz::at(turns, i) = wrap_angle(heading(i, after) - heading(before, i));
        const float size = rdh::abs_by_compare(qz::at(turns, i));
        // The first and last points do not count towards the greatest turn but are scaled with the
        // rest, so their weights can exceed pi/3.
        if (i >= 1 && i + 1 < n && size > greatest) greatest = size;
    }
    // With a greatest turn of 0.5236 the scale is 2, and a turn of -0.25 is stored as -0.5; the
    // sign keeps the direction of the turn.
    const float scale = 1.0471976f / greatest;
    for (size_t i = 0; i < n; ++i) qz::at(points, i).w = rdh::w(qz::at(turns, i) * scale);
}

void rorive_trail_rider_update(ServicesContext& ctx, uint64_t row) {
    // Returns before anything else, so below this height the state, the pulses and the damage slot
    // all stay as they were.
    if (rdh::f(ctx.view_position.z) < kTrailRiderCameraFloor) return;
    pvar_ensure_len(ctx, row, trp::kBlock);
    // Read in every state, since the call may also clear the damage slot, but only rider_fly acts
    // on the result.
    const std::optional<Ps2Float> hit = rider_hit(ctx, row);
    switch (ctx.table[row].state) {
        case 0: rider_start(ctx, row); break;
        case 1: rider_fly(ctx, row, hit); break;
        // Returns instead of breaking: the row has been despawned and must not reach rider_glow.
        case 2: rider_destroyed(ctx, row); return;
        default: break;
    }
    rider_glow(ctx, row);
}

// The row serves only to find the group, so whichever member queued the call, the result covers
// all of them.
FxBillboards rorive_trail_rider_glows(const MobyArray& table, const GameState& game, uint64_t row) {
    FxBillboards out;
    for (uint64_t s : rider_group(table, game, row)) {
        const MobyRecord& r = table[s];
        if (!rider_drawn(r) || r.always_active == 0) continue;
        const uint32_t colour = pvar_read_u32(table, s, trp::kGlowColour);
        for (uint64_t j = 0; j < 3; ++j) {
            const rdh::Vec4 p = rdh::pvar_vec(table, s, trp::kJoints + 16 * j);
            out.push_back({0.45f, 0.4f, {p[0], p[1], p[2]}, colour});
        }
    }
    return out;
}

FxPrimBatch rorive_trail_rider_trails(const MobyArray& table, const GameState& game, uint64_t row) {
    FxPrimBatch batch;
    batch.texture = kTrailRiderTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    // Must match the limit in rider_history, so that the fade spans the length to which the trails
    // grow.
    const float limit = game.trail_length_switch != 0 ? 16.0f : 5.0f;
    const float phase = static_cast<float>(game.run_frame & 3u);
    std::vector<TrailQuad> colours;
    // Colours depend on a segment's age alone, so one table serves every member and all three
    // ribbons. The phase runs 0 to 3, the same period of four in which the ring head advances.
    trail_colour_quads({limit, phase, 0, 16}, colours);
    for (uint64_t s : rider_group(table, game, row)) {
        const MobyRecord& r = table[s];
        if (!rider_drawn(r) || r.state != 1) continue;
        const int16_t recorded = rdh::pvar_i16(table, s, trp::kLength);
        // The clamp keeps k inside both the ring and the 16 colour entries, whatever the block
        // holds.
        const int32_t count = recorded < 0 ? 0 : (recorded > 16 ? 16 : recorded);
        // Reads only the low byte of the 16-bit head, which is enough because rider_history keeps
        // it in 0..15.
        const uint32_t head = qz::at(r.pvars, trp::kHead);
        for (int32_t k = 0; k < count; ++k) {
            // Unsigned arithmetic makes the wrap work below zero: with head 0 and k 0 the
            // subtraction gives 0xFFFFFFFF, and the mask turns it into 15.
            const uint64_t older = (head - static_cast<uint32_t>(k) - 1u) & 15u;
            const uint64_t newer = (head - static_cast<uint32_t>(k)) & 15u;
            for (uint64_t history : kRiderHistories) {
                const rdh::Vec4 a = rdh::pvar_vec(table, s, history + 16 * older);
                const rdh::Vec4 b = rdh::pvar_vec(table, s, history + 16 * newer);
                FxPrim q;
                q.uv = {{{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.5f}}};
                // The quad is widened along world z, 0.3 in all, so the ribbons stay upright when
                // the rider banks.
                q.corners = {{{a[0], a[1], a[2] + 0.15f},
                              {a[0], a[1], a[2] - 0.15f},
                              {b[0], b[1], b[2] + 0.15f},
                              {b[0], b[1], b[2] - 0.15f}}};
                q.colours = qz::at(colours, static_cast<uint64_t>(k));
                batch.prims.push_back(q);
            }
        }
    }
    return batch;
}

}  // namespace qz::game
