// The water spout (see water_spout.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/water_spout.hpp"

#include <array>
#include <bit>
#include <limits>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type46.hpp"
#include "qz-game/src/particles/type48.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace wsp = water_spout_pvar;
namespace wss = water_spout_state;

// How far ahead of the emitter, along row 0, the voice is placed.
constexpr float kSpoutVoiceReach = 2.5f;
// One fifteenth: the forward distance per tick of the fastest droplet, 4.0 / 60. Multiplied by the
// fall time it gives how far ahead of the spout such a droplet meets the water.
constexpr float kSpoutRingLead = 0.06666667f;

// What sets the two droplet kinds apart. least_speed is the lower end of the speed draw in units a
// second (the upper end is 4.0 for both), and size is multiplied by a draw from 0.8 to 1.2.
struct SpoutKind {
    float least_speed;
    float size;
    uint32_t colour;
    uint64_t sprite;
};
// Final sizes run from 0.12 to 0.18 here and from 0.4 to 0.6 for the coarse kind.
constexpr SpoutKind kSpoutFine{1.5f, 0.15f, 0x60F0A0A0u, 1};
constexpr SpoutKind kSpoutCoarse{2.5f, 0.5f, 0x20404030u, 0};
// One unit of the last place below 0.05 and 0.1.
constexpr uint32_t kSpoutFineLift = 0x3D4CCCCCu, kSpoutCoarseLift = 0x3DCCCCCCu;

Ps2Float spout_w(float v) { return Ps2Float::from_host(v); }
float spout_h(Ps2Float v) { return v.to_host(); }

// Row r takes the four matrix words from 4 * r on, so row 1 is words 4 to 7.
std::array<float, 4> spout_row(const MobyRecord& m, uint64_t r) {
    return {spout_h(qz::at(m.matrix, 4 * r)), spout_h(qz::at(m.matrix, 4 * r + 1)),
            spout_h(qz::at(m.matrix, 4 * r + 2)), spout_h(qz::at(m.matrix, 4 * r + 3))};
}

// The row's x, y, z scaled to length `length` (zero for a zero row).
std::array<float, 3> spout_scaled(const std::array<float, 4>& row, float length) {
    const float n = host::sqrt_f32((row[0] * row[0] + row[1] * row[1]) + row[2] * row[2]);
    // A zero row has no direction, and the division below would give no usable number.
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f};
    // The row (0, 2, 0) at length 2.5 gives k = 1.25 and the result (0, 2.5, 0). A negative length
    // turns the direction round, which the sideways offset of a droplet relies on.
    const float k = length / n;
    return {row[0] * k, row[1] * k, row[2] * k};
}

// Distance from the camera to the moby, used both for the hearing limit and to decide which of two
// spouts is nearer.
float spout_reach(const ServicesContext& ctx, const MobyRecord& m) {
    const float dx = spout_h(m.position.x) - spout_h(ctx.view_position.x);
    const float dy = spout_h(m.position.y) - spout_h(ctx.view_position.y);
    const float dz = spout_h(m.position.z) - spout_h(ctx.view_position.z);
    return host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
}

// The voice entry's offset when its four bytes lie inside the marker buffer.
std::optional<uint64_t> spout_voice_entry(const ServicesContext& ctx, uint64_t row) {
    const int32_t at = static_cast<int32_t>(pvar_read_u32(ctx.table, row, wsp::kVoiceSlot));
    // The sign is tested before the widening, since a negative number would turn into a huge
    // unsigned offset. After that the offset is below 2^31, so adding 4 cannot wrap.
    if (at < 0) return std::nullopt;
    const uint64_t offset = static_cast<uint64_t>(at);
    if (offset + 4 > ctx.game.marker_buffer.size()) return std::nullopt;
    return offset;
}

int32_t spout_entry_read(const ServicesContext& ctx, uint64_t offset) {
    uint32_t v = 0;
    // The entry is put together byte by byte, lowest byte first, so its offset needs no alignment.
    // spout_entry_write uses the same order.
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{qz::at(ctx.game.marker_buffer, offset + i)} << (8 * i);
    return static_cast<int32_t>(v);
}

void spout_entry_write(ServicesContext& ctx, uint64_t offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (uint64_t i = 0; i < 4; ++i) qz::at(ctx.game.marker_buffer, offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

// With a zero row 0 the point falls on the emitter itself.
std::array<Ps2Float, 3> spout_voice_point(const MobyRecord& m) {
    const std::array<float, 3> d = spout_scaled(spout_row(m, 0), kSpoutVoiceReach);
    return {spout_w(spout_h(m.position.x) + d[0]), spout_w(spout_h(m.position.y) + d[1]),
            spout_w(spout_h(m.position.z) + d[2])};
}

void spout_start_voice(ServicesContext& ctx, uint64_t row, const std::optional<uint64_t>& entry) {
    const int32_t voice = push_moby_event(ctx, 0, 13, row);
    // A negative result is stored as well: the next spout to read the entry sees it and asks for
    // the voice again. Without an entry the number is kept nowhere.
    if (entry) spout_entry_write(ctx, *entry, voice);
    if (voice >= 0 && ctx.sound != nullptr)
        ctx.sound->set_voice_owner(static_cast<uint32_t>(voice), static_cast<uint32_t>(row),
                                   spout_voice_point(ctx.table[row]));
}

// Keeps the shared voice going and decides who owns it. A missing or finished voice is started
// anew, and a running one only changes owner, so several spouts do not each start their own.
void spout_sound(ServicesContext& ctx, uint64_t row) {
    const float reach = spout_reach(ctx, ctx.table[row]);
    // The limit is strict: at exactly 64.0 the spout neither starts nor claims the voice.
    if (!(reach < kWaterSpoutSoundReach)) return;
    const std::optional<uint64_t> entry = spout_voice_entry(ctx, row);
    const int32_t voice = entry ? spout_entry_read(ctx, *entry) : 0;
    if (voice < 0 || ctx.sound == nullptr) {
        spout_start_voice(ctx, row, entry);
        return;
    }
    const VoiceQuery q = ctx.sound->query_voice(static_cast<uint32_t>(voice));
    const MobyArray& t = ctx.table;
    // The owner's row is checked against the table size before it is used as an index. A freed
    // row, or one now held by another class, counts as a lost voice, just as an inactive one does.
    if (!q.active || q.owner >= t.size() || t[q.owner].state == moby_state::kFree ||
        t[q.owner].class_id != kWaterSpoutClass) {
        spout_start_voice(ctx, row, entry);
        return;
    }
    if (q.owner == row) return;
    // The comparison is strict, so two spouts at equal distance do not pass the voice back and
    // forth: an owner at 20.0 keeps it against another at 20.0 but loses it to one at 19.9.
    if (t[q.owner].state != wss::kPouring || reach < spout_reach(ctx, t[q.owner]))
        ctx.sound->set_voice_owner(static_cast<uint32_t>(voice), static_cast<uint32_t>(row),
                                   spout_voice_point(t[row]));
}

// The surface under the stream: the body's height word (an exponent of all
// ones read as the largest finite float of its sign), minus infinity
// without a body.
float spout_surface(const ServicesContext& ctx, uint64_t row) {
    const int32_t body = static_cast<int32_t>(pvar_read_u32(ctx.table, row, wsp::kBody));
    const std::optional<WaterBodies>& bodies = ctx.game.water_state.water_bodies;
    // Minus infinity makes the fall time infinite, so droplets still pour but the ring test in
    // spout_droplet can never pass.
    if (body < 0 || !bodies || static_cast<uint64_t>(body) >= bodies->bodies.size())
        return -std::numeric_limits<float>::infinity();
    const uint32_t bits = qz::at(bodies->bodies, static_cast<uint64_t>(body)).words[water_word::kBaseHeight];
    if ((bits & 0x7F800000u) == 0x7F800000u) return std::bit_cast<float>((bits & 0x80000000u) | 0x7F7FFFFFu);
    return std::bit_cast<float>(bits);
}

// Throws one droplet and sometimes adds a splash ring. Every draw moves the shared seed on, so
// adding, dropping or reordering a draw changes all random results that follow.
void spout_droplet(ServicesContext& ctx, uint64_t row, float surface, float fall, uint32_t ticks) {
    const MobyRecord& m = ctx.table[row];
    // Draws up to 30 out of 100 are fine, so about three droplets in ten.
    const bool fine = !(spout_h(ps2_rand_float(ctx.seed, spout_w(0.0f), spout_w(100.0f))) > 30.0f);
    const SpoutKind& kind = fine ? kSpoutFine : kSpoutCoarse;
    const std::array<float, 4> ahead = spout_row(m, 0);
    const float q = spout_h(ps2_rand_float(ctx.seed, spout_w(-0.2f), spout_w(0.2f)));
    const std::array<float, 3> side = spout_scaled(spout_row(m, 1), q);
    float speed = spout_h(ps2_rand_float(ctx.seed, spout_w(kind.least_speed), spout_w(4.0f)));
    // The fastest of three draws is kept, which crowds the speeds toward 4.0. For the coarse kind
    // the average is about 3.6, where a single even draw would give 3.25.
    for (int k = 0; k < 2; ++k) {
        const float s = spout_h(ps2_rand_float(ctx.seed, spout_w(kind.least_speed), spout_w(4.0f)));
        if (s > speed) speed = s;
    }
    // Speeds are drawn per second and the particle moves per tick, hence the 60: 3.0 becomes 0.05.
    const std::array<float, 3> v = spout_scaled(ahead, speed / 60.0f);
    const Ps2Vec velocity{spout_w(v[0]), spout_w(v[1]), spout_w(v[2]), qz::at(m.matrix, 3)};
    // Only the fine kind spends a draw here, landing between about -0.35 and 0.45. The coarse kind
    // has a fixed lift just under 0.1.
    const float lift = fine ? spout_h(ps2_rand_float(ctx.seed, spout_w(-0.4f), spout_w(0.4f))) +
                                  std::bit_cast<float>(kSpoutFineLift)
                            : std::bit_cast<float>(kSpoutCoarseLift);
    const Ps2Vec position{spout_w(spout_h(m.position.x) + side[0]), spout_w(spout_h(m.position.y) + side[1]),
                          spout_w((spout_h(m.position.z) + side[2]) + lift), m.position.w};
    const float size = spout_h(ps2_rand_float(ctx.seed, spout_w(0.8f), spout_w(1.2f))) * kind.size;
    // Counted before the particle system is looked at, so the count rises even when there is none
    // or the spawn fails.
    particle_type_count(ctx.game, 50);
    if (ctx.particles != nullptr &&
        !particle_type50_spawn(*ctx.particles, ctx.seed, spout_w(size), spout_w(surface),
                               spout_w(kWaterSpoutGravity), position, velocity, kind.colour, kind.sprite)
             .first)
        particle_spawn_failed(ctx.game);
    // Drawn for each droplet before the time test, so the draw is spent even while no ring can
    // appear yet.
    const uint32_t g = rand_next(ctx.seed);
    // Rings wait until the first droplets can have reached the water, then follow about half of
    // the droplets. With the surface 2 units below, fall is about 37.9, so the first ring can come
    // on tick 38.
    if (!(static_cast<float>(ticks) > fall) || !rand_bit16(g)) return;
    const float angle = spout_h(ps2_rand_angle(ctx.seed));
    const float r = spout_h(ps2_rand_float(ctx.seed, spout_w(0.0f), spout_w(1.25f)));
    const float ring = spout_h(ps2_rand_float(ctx.seed, spout_w(1.0f), spout_w(1.5f)));
    const float spin = rand_bit16(rand_next(ctx.seed)) ? 2.0f : -2.0f;
    // The ring lies up to 1.25 units from the landing point, in a random direction. Row 0 goes in
    // unscaled, so the lead is right for a row of unit length: a fall of 37.9 ticks puts the
    // centre about 2.5 units ahead.
    const Ps2Vec at{spout_w((spout_h(m.position.x) + ahead[0] * fall * kSpoutRingLead) + r * host::cos_f32(angle)),
                    spout_w((spout_h(m.position.y) + ahead[1] * fall * kSpoutRingLead) + r * host::sin_f32(angle)),
                    spout_w(surface + 0.05f), m.position.w};
    particle_type_count(ctx.game, 46);
    if (ctx.particles != nullptr &&
        !particle_type46_spawn(*ctx.particles, ctx.seed, spout_w(ring), spout_w(spin), at, Ps2Vec{},
                               spout_w(surface).bits)
             .first)
        particle_spawn_failed(ctx.game);
}

void spout_pour(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Counted before use, so the first pouring tick is 1.
    const uint32_t ticks = pvar_read_u32(t, row, wsp::kTicks) + 1u;
    pvar_write_u32(t, row, wsp::kTicks, ticks);
    spout_sound(ctx, row);
    const float surface = spout_surface(ctx, row);
    const float z = spout_h(t[row].position.z);
    // The state changes at once but this tick still runs to its end; from the next update on the
    // spout falls into the default case.
    if (surface > z) t[row].state = wss::kStopped;
    // Time to drop from rest through the height h, sqrt(2h / g) in ticks. The gravity is 10 units
    // per second squared at 60 ticks a second (10 / 3600). Lift and any vertical part of the throw
    // are left out.
    const float fall = host::sqrt_f32((z - surface) * 2.0f / kWaterSpoutGravity);
    for (int k = 0; k < 3; ++k) spout_droplet(ctx, row, surface, fall, ticks);
}

}  // namespace

void water_spout_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The reads and writes below rely on the full 20 bytes.
    if (t[slot].pvars.size() < wsp::kBlock) return;
    switch (t[slot].state) {
        case wss::kSetUp:
            t[slot].state = level_request_pending(ctx, t[slot].respawn_group) ? wss::kStopped : wss::kWaiting;
            return;
        case wss::kWaiting: {
            const int32_t link = static_cast<int32_t>(pvar_read_u32(t, slot, wsp::kLink));
            // A spout with no valid link stays in this state unless another spout of its group
            // starts it.
            if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return;
            const MobyRecord& linked = t[static_cast<uint64_t>(link)];
            if (linked.state == moby_state::kFree || linked.scene_state == 0) return;
            // The first spout to see the signal switches the group. It returns here, so its own
            // pouring begins on a later update.
            group_set_state(ctx, t[slot].group, wss::kPouring);
            return;
        }
        case wss::kPouring:
            spout_pour(ctx, slot);
            return;
        default:
            return;
    }
}

}  // namespace qz::game
