/*
 * Sets up a canister moby and supplies three routines for its bots: a test of a possible target,
 * one tick of a hop and a length limit for a vector. The hop's state lives in the creature's
 * private block, so the vertical speed and the result byte carry over there from tick to tick
 * while the position is changed in the table. The hop's fields must be filled in before the first
 * step. Host floats and console operations are mixed, and swapping one for the other can change
 * the last bits of a result.
 */
#include "qz-game/src/moby_update/classes/doom_canister.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kDoomCanisterRange = 255;
constexpr uint16_t kDoomCanisterFlagsHidden = 0x41;
// In frames before scaling; the hop step passes it through the frame time factor.
constexpr int32_t kHopLandingBlend = 10;

float dc_hop_read(const MobyArray& t, uint64_t row, uint64_t offset) { return pvar_read_word(t, row, offset).to_host(); }
void dc_hop_write(MobyArray& t, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(t, row, offset, Ps2Float::from_host(v));
}
uint8_t dc_hop_byte(const MobyArray& t, uint64_t row, uint64_t offset) {
    const MobyRecord& m = t[row];
    return qz::at(m.pvars, offset);
}

}  // namespace

void doom_canister_setup(MobyArray& mobys, uint64_t row, const std::array<float, 3>& position, bool hidden) {
    namespace dc_p = doom_canister_pvar;
    MobyRecord& m = mobys[row];
    m.spawn_mark = kDoomCanisterRange;
    m.activation_distance = kDoomCanisterRange;
    m.always_active = 1;
    m.state = 0;
    m.position.x = Ps2Float::from_host(position[0]);
    m.position.y = Ps2Float::from_host(position[1]);
    m.position.z = Ps2Float::from_host(position[2]);
    // The block is grown before the writes below, which reach offset 56 and need the room.
    pvar_extend(mobys, row, dc_p::kBlockSize);
    for (uint64_t offset = 0; offset <= 12; offset += 4) pvar_write_u32(mobys, row, offset, 0);
    pvar_write_u32(mobys, row, dc_p::kBotFlags, 1);
    pvar_write_u32(mobys, row, dc_p::kTrailTimer, 0);
    pvar_write_u16(mobys, row, dc_p::kPhaseCount, 0);
    // Multiplies the scale already in the record, so a second set-up of the same row would shrink
    // it again: 1 becomes 0.01, then 0.0001.
    m.scale = Ps2Float::from_host(m.scale.to_host() * 0.01f);
    if (hidden) m.flags = static_cast<uint16_t>(m.flags | kDoomCanisterFlagsHidden);
}

bool doom_bot_target_ok(int32_t target_slot, const ServicesContext& ctx, uint64_t row) {
    if (target_slot >= 0) return false;
    const MobyRecord& m = ctx.table[row];
    if ((m.flags & 0x10) == 0) return false;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    // A class without a template fails, and only the low byte of the kind word is compared.
    return tpl.has_value() && (tpl->kind_word & 0xffu) == 5;
}

uint8_t creature_hop_step(ServicesContext& ctx, uint64_t row) {
    namespace dc_h = hop_pvar;
    MobyArray& t = ctx.table;
    // 1. The turn toward the hop's heading, its speed kept at 240.
    const float heading = dc_hop_read(t, row, dc_h::kHeading);
    moby_turn_damped(ctx, row, heading, dc_hop_read(t, row, dc_h::kTurnRate), dc_hop_read(t, row, dc_h::kTurnAcceleration),
                     dc_hop_read(t, row, dc_h::kTurnLimit), dc_h::kTurnSpeed);
    // 2. The move along the hop's heading, then the fall.
    const float across = dc_hop_read(t, row, dc_h::kHorizontalSpeed);
    const float v = dc_hop_read(t, row, dc_h::kVerticalSpeed);
    const float g = dc_hop_read(t, row, dc_h::kGravity);
    Ps2Vec& p = t[row].position;
    p.x = Ps2Float::from_host(p.x.to_host() + host::cos_f32(heading) * across);
    p.y = Ps2Float::from_host(p.y.to_host() + host::sin_f32(heading) * across);
    // The height moves by the speed from before gravity, and the reduced speed is kept for the
    // next tick: with v 0.2 and g 0.05, z rises by 0.2 and 0.15 is stored.
    const float z = p.z.to_host() + v;
    p.z = Ps2Float::from_host(z);
    const float falling = v - g;
    dc_hop_write(t, row, dc_h::kVerticalSpeed, falling);
    // 3. Still rising.
    if (falling >= 0.0f) return dc_hop_byte(t, row, dc_h::kResult);
    // 4. Where the fall reaches in the look-ahead ticks, with console
    // operations: K = (2 a + 10) f, drop = -0.5 g K K + v' K.
    const Ps2Float two = Ps2Float::from_host(2.0f), ten = Ps2Float::from_host(10.0f);
    const Ps2Float k = ps2_mul(ps2_add(ps2_mul(two, pvar_read_word(t, row, dc_h::kLookAhead)), ten),
                               ctx.game.frame_time_factor);
    const Ps2Float gw = Ps2Float::from_host(g), vw = Ps2Float::from_host(falling);
    const Ps2Float drop =
        ps2_add(ps2_mul(ps2_mul(ps2_mul(Ps2Float::from_host(-0.5f), gw), k), k), ps2_mul(vw, k));
    // The drop is negative while falling, so subtracting it lifts the floor by the distance the
    // look-ahead covers. With f 1, a 0, g 0.01 and v' -0.1, K is 10 and the drop -1.5: over a
    // floor at 2 the landing starts once z is 3.5 or less.
    const Ps2Float reach = ps2_sub(pvar_read_word(t, row, dc_h::kFloor), drop);
    if (formats::ps2_order_value(reach) < formats::ps2_order_value(Ps2Float::from_host(z)))
        return dc_hop_byte(t, row, dc_h::kResult);
    // 5. The landing sequence.
    moby_play_anim(ctx, row, dc_hop_byte(t, row, dc_h::kLandingSequence), 0,
                   formats::ps2_scale_frames(ctx.game.frame_time_factor, kHopLandingBlend));
    // Stored as well as returned, because the early returns above hand back whatever this byte
    // holds.
    pvar_write_u8(t, row, dc_h::kResult, kHopLanding);
    return kHopLanding;
}

bool vec3_limit_length_ps2(std::array<Ps2Float, 3>& v, Ps2Float maximum) {
    const Ps2Float x2 = ps2_mul(v[0], v[0]);
    const Ps2Float y2 = ps2_mul(v[1], v[1]);
    const Ps2Float z2 = ps2_mul(v[2], v[2]);
    const Ps2Float length = ps2_add(ps2::kZero, formats::ps2_sqrt(ps2_add(ps2_add(x2, y2), z2)));
    const Ps2Float d = ps2_sub(maximum, length);
    // Read as a signed integer, the difference is at least 1 only when it is above zero; both
    // zeros and negative values fail. So (3, 4, 0) with maximum 5 goes on and is scaled by 1.
    const bool not_longer = std::bit_cast<int32_t>(d.bits) >= 1;
    // A vector of zero length stops here, which keeps a zero divisor out of the division below.
    const bool something = (y2.bits & 0x7fffffffu) != 0 || (length.bits & 0x7fffffffu) != 0;
    if (not_longer || !something) return false;
    const Ps2Float s = ps2_div(maximum, length);
    for (Ps2Float& c : v) c = ps2_mul(c, s);
    return true;
}

}  // namespace qz::game
