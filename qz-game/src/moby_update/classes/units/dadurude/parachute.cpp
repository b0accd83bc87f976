// The level-11 pickup parachute (see parachute.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dpc = dadurude_parachute_pvar;

// Animation sequence numbers handed to parachute_play; they are not the states of the unit.
constexpr uint8_t kParachuteOpen = 1, kParachuteShotDown = 2, kParachuteHurt = 4;
constexpr uint32_t kParachuteHitBits = 0x330000u;
constexpr uint8_t kParachuteFlashHurt = 250, kParachuteFlashDown = 120;
constexpr float kParachuteCollapseFrame = 13.5f;

// The pickup's row, or -1 when the link names none inside the table.
int64_t parachute_pickup(const MobyArray& t, uint64_t row) {
    // The link holds row + 1, so a stored 0 comes out as -1 and reads as none. The subtraction is
    // signed and 64 bits wide, so it cannot wrap to a large row.
    const int64_t p = static_cast<int64_t>(pvar_read_u32(t, row, dpc::kPickup)) - 1;
    return p >= 0 && static_cast<uint64_t>(p) < t.size() ? p : -1;
}

// Leaves a sequence that is already targeted alone, so a second hit during the hurt sequence does
// not start it over.
void parachute_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    if (ctx.table[row].anim.target_sequence != sequence) moby_play_anim(ctx, row, sequence, 0, blend);
}

void parachute_hang(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, row, kParachuteHitBits);
    HitReaction r;
    creature_hit_react(r, ctx, row, rec, dpc::kHealth, 0, 4);
    // Zero health makes the comparison below hold for any damage of zero or more, so with these
    // two reactions a response of 2 or higher brings the parachute down whatever health was left.
    if (r.reaction_code == 1 || r.reaction_code == 2) pvar_write_f32(t, row, dpc::kHealth, Ps2Float::from_host(0.0f));
    if (r.response >= 2) {
        const float d = r.damage.to_host();
        const float health = pvar_read_word(t, row, dpc::kHealth).to_host();
        // Damage equal to the health is enough: 10 against 10 brings it down, while 4 against 10
        // leaves 6 and plays the hurt sequence.
        if (d >= health) {
            pvar_write_f32(t, row, dpc::kHealth, Ps2Float::from_host(0.0f));
            t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
            pvar_write_u8(t, row, dpc::kFlashLevel, kParachuteFlashDown);
            creature_flash_start(ctx, row, dpc::kFlash);
            parachute_play(ctx, row, kParachuteShotDown, 3);
            const int64_t pickup = parachute_pickup(t, row);
            if (pickup >= 0) {
                MobyRecord& p = t[static_cast<uint64_t>(pickup)];
                // A pickup already in one of these end states keeps it; writing the falling state
                // over it would set it moving again.
                if (p.state != 253 && p.state != 254 && p.state != 255) p.state = kDadurudeParachutePickupFalls;
            }
            t[row].state = 3;
        } else {
            pvar_write_f32(t, row, dpc::kHealth, Ps2Float::from_host(health - d));
            pvar_write_u8(t, row, dpc::kFlashLevel, kParachuteFlashHurt);
            pvar_write_u16(t, row, dpc::kHitTimer,
                           wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 60)));
            creature_flash_start(ctx, row, dpc::kFlash);
            parachute_play(ctx, row, kParachuteHurt, 3);
        }
    }
    // 255 stands for no hit waiting. Hurt, shot down and untouched ticks all pass here, so a hit
    // is not left over for the next tick.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, dpc::kFlash);
    if ((t[row].anim.advance_flags & 0x2u) != 0 && t[row].anim.target_sequence != kParachuteOpen)
        moby_play_anim(ctx, row, kParachuteOpen, 0, 10);
}

void parachute_collapse(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // Fades one step a tick and stops at 0 instead of stepping past it.
    if (m.alpha != 0) --m.alpha;
    const formats::MobyBindPose* cls = ctx.classes.class_data(kDadurudeParachuteClass);
    if (cls != nullptr && anim_frame_of(*cls, m.anim) > kParachuteCollapseFrame) m.state = 4;
}

}  // namespace

void parachute_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dpc::kBlock);
    const int64_t pickup = parachute_pickup(t, row);
    const bool gone = pickup < 0 || t[static_cast<uint64_t>(pickup)].state == 253 ||
                      t[static_cast<uint64_t>(pickup)].state == 254;
    // Runs before the switch, so the removal happens in this same tick. State 3 is left out so
    // that a collapse under way plays to its end even when the pickup has gone.
    if (gone && t[row].state <= 2) t[row].state = 4;
    switch (t[row].state) {
        case 0:
            parachute_play(ctx, row, kParachuteOpen, 15);
            t[row].state = 1;
            return;
        case 1:
            if ((t[row].anim.advance_flags & 0x2u) != 0) {
                t[row].state = 2;
                // Drops a hit that arrived during the opening, so the first hanging tick starts
                // without one.
                t[row].damage_slot = 255;
            }
            return;
        case 2: parachute_hang(ctx, row); return;
        case 3: parachute_collapse(ctx, row); return;
        case 4: despawn_moby(ctx, row); return;
        default: return;
    }
}

}  // namespace qz::game
