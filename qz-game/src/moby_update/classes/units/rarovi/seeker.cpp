// The level-15 seeker orb (see seeker.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/seeker.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/beam_mover.hpp"
#include "qz-game/src/moby_update/classes/units/shared/group_stamp.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rsk_p = rarovi_seeker_pvar;
namespace rsk_s = rarovi_seeker_state;
namespace rsk_g = beam_mover_global;
namespace rsk_h = creature_host;

// Runs one orb per tick and builds the glow for its whole group. A tick settles any pending hit,
// leaves early for a dormant orb or a switched-off alarm, and only then sheds the spark, queues
// the glow and runs one state step. A state set by the hit is therefore acted on in the same tick,
// while one set by a step waits for the next. The glow builder is handed only the table and the
// game state, so the update passes it the view position through console words.
constexpr float kRskRise = 0.033333335f;
// Multiplied together these give the level step of one tick: 10 / 60, about 0.167 units.
constexpr float kRskSpeed = 10.0f, kRskSixtieth = 0.016666668f;
constexpr float kRskClimb = 0.050000004f;
constexpr float kRskReach = 0.5f;
constexpr uint32_t kRskSparkColour = 0x60206080u;
constexpr uint32_t kRskLiveHits = 0x330000u;

// The half size is measured from the centre along unit axes, so 0.2 draws a quad 0.4 units across.
struct RskLayer {
    float half;
    uint32_t colour;
};
constexpr std::array<RskLayer, 4> kRskLayers{{
    {0.2f, 0x40602080u},
    {0.1f, 0x40FF8080u},
    {0.25f, 0x202080FFu},
    {0.3f, 0x10208080u},
}};

// A word that was never written reads as 0, so the alarm counts as off and a view coordinate as
// 0.0.
uint32_t rsk_global(const GameState& g, uint32_t address) {
    const auto it = g.console_globals.find(address);
    return it == g.console_globals.end() ? 0u : it->second;
}

int32_t rsk_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

int32_t rsk_countdown(const MobyArray& t, uint64_t slot) { return rsk_h::pvar_i32(t, slot, rsk_p::kCountdown); }
void rsk_set_countdown(MobyArray& t, uint64_t slot, int32_t v) {
    pvar_write_u32(t, slot, rsk_p::kCountdown, wrapping_cast<uint32_t>(v));
}

// Back to dormant: out of view, hidden and out of the grid.
void rsk_sleep(MobyRecord& m) {
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x1u);
    m.kept_in_grid = 0;
    m.state = rsk_s::kDormant;
}

// A hit with one of the live bits sets the orb off; one without them is
// only consumed; an entry of kind 2 with them stays as it is.
void rsk_hit(ServicesContext& ctx, uint64_t slot) {
    // The mask covers bits 16, 17, 20 and 21 of the hit kind: 0x10000 sets the orb off, while
    // 0x40000 is merely cleared.
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!entry) return;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    MobyRecord& m = ctx.table[slot];
    if ((wrapping_cast<uint32_t>(r.hit_kind) & kRskLiveHits) == 0) {
        m.damage_slot = 255;
        return;
    }
    if (r.source_kind == 2) return;
    m.state = rsk_s::kExploding;
    m.damage_slot = 255;
}

// The glow's call, at most once a frame for the orbs sharing a stamp; with
// no stamp, every frame but frame 0.
void rsk_queue_glow(ServicesContext& ctx, uint64_t slot) {
    const int32_t at_offset = rsk_h::pvar_i32(ctx.table, slot, rsk_p::kStamp);
    const auto stamp = static_cast<uint32_t>(ctx.frame);
    // The four stamp bytes must lie wholly inside the buffer: offset 12 needs at least 16 bytes.
    // The sum is done in 64 bits so a large offset cannot wrap.
    const bool kept = at_offset >= 0 && static_cast<uint64_t>(at_offset) + 4 <= ctx.game.marker_buffer.size();
    if (!kept && stamp == 0) return;
    // This must come after the range test, and it ends the call when another orb sharing the stamp
    // has already queued the glow this frame.
    if (group_stamped_this_tick(ctx.game, at_offset, stamp)) return;
    ctx.game.console_globals[rsk_g::kViewX] = ctx.view_position.x.bits;
    ctx.game.console_globals[rsk_g::kViewY] = ctx.view_position.y.bits;
    ctx.game.console_globals[rsk_g::kViewZ] = ctx.view_position.z.bits;
    // The record number goes in the upper 16 bits of the call word and the kind in the lower ones.
    // Without a record for this level and address nothing is queued.
    const std::optional<uint16_t> record = unit_record_at(kRaroviSeekerLevel, kRaroviSeekerGlowAddress);
    if (record)
        (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
}

// Whoever starts the rise must load the countdown first, because it alone fixes the height gained:
// 60 ticks lift the orb about 2 units. A count of 1 or less ends the rise on this tick.
void rsk_rise(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].position.z = hv::word(hv::load(t[slot].position.z) + kRskRise);
    const int32_t left = rsk_countdown(t, slot);
    if (left >= 2) {
        rsk_set_countdown(t, slot, left - 1);
        return;
    }
    rsk_set_countdown(t, slot, 0);
    t[slot].state = rsk_s::kHoming;
    play_anim_if_new_scaled(ctx, slot, 1, 10);
    // Loads the flight time into the word the rise has just used up. At a frame factor of 1 the
    // 240 ticks allow about 40 units of level flight.
    rsk_set_countdown(t, slot, rsk_frames(ctx, 240));
}

// Steers afresh from the hero's current position each tick, moves, and only then tests for contact
// and for the end of the flight. Either ending just sets the state; the blast follows on the next
// tick.
void rsk_home(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const Ps2Vec& hero = ctx.hero.position;
    const float hx = rsk_h::finite_or_limit(hv::load(hero.x)), hy = rsk_h::finite_or_limit(hv::load(hero.y));
    const float x = hv::load(t[slot].position.x), y = hv::load(t[slot].position.y);
    const float bearing =
        wrap_angle(hv::heading(hy - y, hx - x) + rsk_h::pvar_f32(t, slot, rsk_p::kHeadingOffset));
    const float dz = hv::load(t[slot].position.z) - rsk_h::finite_or_limit(hv::load(ctx.hero.head_point.z));
    // The orb aims for 0.4 to 0.6 units above the head point. The band is wider than one 0.05
    // step, so the orb settles instead of bobbing: 1.0 above sinks by 0.05, 0.5 above holds.
    const float vz = dz > 0.6f ? -kRskClimb : dz < 0.4f ? kRskClimb : 0.0f;
    HostPoint4 step{host::cos_f32(bearing) * kRskSpeed * kRskSixtieth,
                    host::sin_f32(bearing) * kRskSpeed * kRskSixtieth, vz, 0.0f};
    (void)moby_move_collide(ctx, slot, 0.25f, 0.25f, 0.0f, step, 0);
    const Ps2Vec& look = ctx.hero.look_point;
    const std::array<float, 2> aim{rsk_h::finite_or_limit(hv::load(look.x)),
                                   rsk_h::finite_or_limit(hv::load(look.y))};
    const std::array<float, 2> at_now{hv::load(t[slot].position.x), hv::load(t[slot].position.y)};
    // Measured from the position after the move, and on x and y alone, so a height difference does
    // not prevent contact.
    if (rsk_h::flat_gap(aim, at_now) < kRskReach) {
        t[slot].state = rsk_s::kExploding;
        return;
    }
    const int32_t left = rsk_countdown(t, slot);
    if (left >= 2) {
        rsk_set_countdown(t, slot, left - 1);
        // The change to sequence 2 waits for flag 0x2 of sequence 1 and is tried only while flight
        // time is left.
        if (t[slot].anim.current_sequence == 1 && (t[slot].anim.advance_flags & 0x2u) != 0)
            (void)play_anim_scaled(ctx, slot, 2, 10);
        return;
    }
    rsk_set_countdown(t, slot, 0);
    t[slot].state = rsk_s::kExploding;
}

void rsk_explode(ServicesContext& ctx, uint64_t slot) {
    // Taken by value, so the effect and the object query work from the same point.
    const Ps2Vec at_point = ctx.table[slot].position;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.25f, 13.0f, slot, at_point, -1);
    (void)collision_query_objects_ctx(ctx, hv::word(1.0f), hv::word(1.0f), 1.0f, slot, at_point, 0x10001, 0, 1, 0);
    // The orb goes back to sleep rather than being removed, so the same moby can be sent up again.
    rsk_sleep(ctx.table[slot]);
}

// One quad of half-size w about p in the plane of r and u.
FxPrim rsk_quad(const hv::Vec3& p, const hv::Vec3& r, const hv::Vec3& u, const RskLayer& layer) {
    const hv::Vec3 wr = hv::scale(r, layer.half), wu = hv::scale(u, layer.half);
    FxPrim q;
    q.uv = {{{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
    q.corners = {hv::sub(hv::add(p, wr), wu), hv::sub(hv::sub(p, wr), wu), hv::add(hv::add(p, wr), wu),
                 hv::add(hv::sub(p, wr), wu)};
    q.colours = {layer.colour, layer.colour, layer.colour, layer.colour};
    return q;
}

}  // namespace

void rarovi_seeker_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rsk_p::kBlock) return;
    // Comes before the dormant test, so a live hit can also set off a sleeping orb.
    rsk_hit(ctx, slot);
    if (t[slot].state == rsk_s::kDormant) return;
    Ps2Vec dir{};
    // Drawn ahead of the alarm test, so the generator moves on even in a tick that ends there;
    // reordering would shift later random values. The rise step is passed here too, so changing it
    // also alters the sparks.
    ps2_rand_direction(ctx.seed, formats::ps2::kZero, hv::word(kRskRise), dir);
    const Ps2Vec& m = t[slot].position;
    const Ps2Vec spark_at{m.x, m.y, hv::word(hv::load(m.z) + 0.333f), m.w};
    // An awake orb stops here without a blast when the alarm goes off, even if a hit has just set
    // it to explode.
    if (rsk_global(ctx.game, rarovi_alarm_word::kAnyActive) == 0) {
        t[slot].kept_in_grid = 0;
        t[slot].state = rsk_s::kDormant;
        return;
    }
    // A second draw for each spark; the remainder keeps the value within 0 to 254, so a field of
    // 300 gives 45.
    const uint32_t r = rand_next(ctx.seed);
    (void)spawn_particle_type60(ctx, hv::word(0.25f), spark_at, {dir.x, dir.y, dir.z, formats::ps2::kZero},
                                {wrapping_cast<int32_t>(kRskSparkColour), rsk_frames(ctx, 20),
                                 static_cast<int32_t>(rand_field15(r) % 255u), 0});
    rsk_queue_glow(ctx, slot);
    switch (t[slot].state) {
        case rsk_s::kStart: rsk_sleep(t[slot]); break;
        case rsk_s::kRising: rsk_rise(ctx, slot); break;
        case rsk_s::kHoming: rsk_home(ctx, slot); break;
        case rsk_s::kExploding: rsk_explode(ctx, slot); break;
        default: break;
    }
}

// Works from the group of the given slot, so one queued call draws all awake orbs of that group,
// whichever orb queued it.
FxBatch rarovi_seeker_glow(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const uint8_t g = table[slot].group;
    const auto& groups = game.groups.groups;
    if (g >= 128 || g >= groups.size()) return std::nullopt;
    const std::optional<std::vector<uint16_t>>& members = at(groups, g);
    // A list that starts with the end mark 0xFFFF counts as empty.
    if (!members || members->empty() || members->front() == 0xFFFFu) return std::nullopt;
    const hv::Vec3 target{std::bit_cast<float>(rsk_global(game, rsk_g::kViewX)),
                          std::bit_cast<float>(rsk_global(game, rsk_g::kViewY)),
                          std::bit_cast<float>(rsk_global(game, rsk_g::kViewZ))};
    FxPrimBatch batch;
    batch.texture = kRaroviSeekerTexture;
    for (const uint64_t s : member_slots_masked(*members, table)) {
        const MobyRecord& m = table[s];
        if (m.state == rsk_s::kDormant) continue;
        const hv::Vec3 p = hv::point(m.position);
        const hv::Vec3 d = hv::sub(target, p);
        // Heading and pitch of the line from orb to view give two axes at right angles to it. For
        // a view at (3, 0, 3) from the orb the heading is 0 and the pitch 45 degrees, so side is
        // (0, 1, 0) and up about (-0.71, 0, 0.71).
        const float h = hv::heading(d[1], d[0]);
        const float pitch = hv::heading(d[2], hv::flat(d));
        const float sh = host::sin_f32(h), ch = host::cos_f32(h);
        const float sp = host::sin_f32(pitch), cp = host::cos_f32(pitch);
        const hv::Vec3 side{-sh, ch, 0.0f};
        const hv::Vec3 up{-sp * ch, -sp * sh, cp};
        // Each awake orb adds its four quads in table order, so three orbs give 12. If all members
        // sleep, the batch is returned with no quads.
        for (const RskLayer& layer : kRskLayers) batch.prims.push_back(rsk_quad(p, side, up, layer));
    }
    return batch;
}

}  // namespace qz::game
