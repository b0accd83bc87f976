// The timed target group of level 13 (see timed_targets.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/timed_targets.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace ztp = zidedi_timed_targets_pvar;
namespace zts = zidedi_timed_targets_state;
namespace zte = zidedi_timed_targets_event;
using host_words::f;
using host_words::h;

// Runs a group of shootable targets against a countdown kept by one of them, the master. The first
// target to set itself up claims that role and writes its row into the others, so a destroyed
// target can find the master and raise its count. After its own state step each target runs the
// master check, which goes on only in the running state that a first destruction gives the master.
// That check either steps the countdown or, once the counts match, moves the group to success.
// Expiry sends the group to reset, which arms the targets again but keeps the roles.
constexpr std::array<uint8_t, 4> kZidediTimedRest{0x80, 0x80, 0x80, 0x00};
constexpr std::array<uint8_t, 4> kZidediTimedGreen{0x00, 0xff, 0x00, 0x00};

int32_t zidedi_timed_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Reads the field as signed, which lets a countdown hold -1 for off.
int16_t zidedi_timed_i16(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, row, at));
}

void zidedi_timed_put_i16(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u16(t, row, at, wrapping_cast<uint16_t>(v));
}

// Gives a reference into the moby's own block, so it must not be kept across a call that may grow
// that block.
uint8_t& zidedi_timed_byte(MobyArray& t, uint64_t row, uint64_t at) { return qz::at(t[row].pvars, at); }

// The master's row from 128 when it names a moby whose block holds the
// group's fields.
std::optional<uint64_t> zidedi_timed_master(const MobyArray& t, uint64_t row) {
    const uint32_t plus_one = pvar_read_u32(t, row, ztp::kMaster);
    // The row is stored plus one so that a zeroed field means no master: 8 names row 7, and 0
    // names nobody.
    if (plus_one == 0 || plus_one - 1u >= t.size()) return std::nullopt;
    const uint64_t master = plus_one - 1u;
    if (t[master].pvars.size() < ztp::kBlock) return std::nullopt;
    return master;
}

void zidedi_timed_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A target already marked by another one skips the claim, which is what keeps one master for
    // the targets it marked.
    if (zidedi_timed_byte(t, row, ztp::kMember) == 0) {
        uint8_t count = 0;
        const uint32_t me = wrapping_cast<uint32_t>(strict_add(row, uint64_t{1}));
        pvar_write_u32(t, row, ztp::kMaster, me);
        for (const uint64_t member : group_members_filtered(ctx, t[row].group, group_filter::kAlive)) {
            // The size test keeps the writes to the member mark and the master field inside the
            // other target's block.
            if (member != row && t[member].class_id == kZidediTimedTargetClass && t[member].pvars.size() >= ztp::kBlock) {
                zidedi_timed_byte(t, member, ztp::kMember) = 1;
                pvar_write_u32(t, member, ztp::kMaster, me);
            }
            // The member count is a byte.
            count = wrapping_add(count, uint8_t{1});
        }
        zidedi_timed_byte(t, row, ztp::kMemberCount) = count;
    }
    zidedi_timed_put_i16(t, row, ztp::kFlashCountdown, 0);
    zidedi_timed_put_i16(t, row, ztp::kMain, 0);
    zidedi_timed_put_i16(t, row, ztp::kTick, 0);
    pvar_write_u16(t, row, ztp::kDestroyed, 0);
    zidedi_timed_byte(t, row, ztp::kDestroyedCount) = 0;
    t[row].colour = kZidediTimedRest;
    t[row].state = zts::kArmed;
}

// Restores colour, health and the destroyed fields, and leaves the member mark, master row and
// member count alone, so the next round needs no new claim.
void zidedi_timed_reset(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].colour = kZidediTimedRest;
    pvar_write_u16(t, row, ztp::kDestroyed, 0);
    zidedi_timed_byte(t, row, ztp::kDestroyedCount) = 0;
    pvar_write_f32(t, row, ztp::kHealth, f(static_cast<float>(zidedi_timed_i16(t, row, ztp::kFullHealth))));
    t[row].state = zts::kArmed;
}

void zidedi_timed_success(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The countdown restored on success runs on here, in the master only. From 300 it takes 299
    // calls to reach 1, and the next call resets the group; -1 leaves the group flashing.
    if (zidedi_timed_byte(t, row, ztp::kMember) == 0 && zidedi_timed_i16(t, row, ztp::kMain) != -1)
        zidedi_u462_timers(ctx, row);
    const int16_t flash = zidedi_timed_i16(t, row, ztp::kFlashCountdown);
    if (flash >= 2) {
        zidedi_timed_put_i16(t, row, ztp::kFlashCountdown, flash - 1);
        return;
    }
    // Setup zeroes the countdown, so the first success tick of the first round sets a colour at
    // once. After that the colour changes every 20 scaled frames, blue first while the phase byte
    // is 0.
    zidedi_timed_put_i16(t, row, ztp::kFlashCountdown, zidedi_timed_frames(ctx, 20));
    MobyRecord& m = t[row];
    m.colour[0] = 0;
    m.colour[3] = 0;
    uint8_t& phase = zidedi_timed_byte(t, row, ztp::kFlashPhase);
    if (phase != 0) {
        m.colour[1] = 255;
        m.colour[2] = 0;
        phase = 0;
    } else {
        m.colour[1] = 0;
        m.colour[2] = 255;
        phase = 1;
    }
}

// Applies this tick's hit to the health and, on destruction, reports to the master. The caller
// uses it only for armed or running targets that are not yet destroyed.
void zidedi_timed_take_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = creature_hit_record(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, ztp::kHealth, 0, 4);
    // Clearing the health before the comparison lets any accepted hit destroy the target, even one
    // with a damage of 0.
    if (r.step == 1 || r.step == 2) pvar_write_f32(t, row, ztp::kHealth, f(0.0f));
    bool destroyed = false;
    if (r.record.source_kind != kNoHitKind && r.response >= 2) {
        const float s = creature_host::finite_or_limit(h(r.damage));
        const float health = h(pvar_read_word(t, row, ztp::kHealth));
        // Damage equal to the health destroys: 5 against 5 does, while 4 against 5 leaves 1.
        if (s >= health) {
            pvar_write_f32(t, row, ztp::kHealth, f(0.0f));
            t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
            pvar_write_u8(t, row, ztp::kFlashRed, 120);
            destroyed = true;
        } else {
            pvar_write_f32(t, row, ztp::kHealth, f(health - s));
            pvar_write_u8(t, row, ztp::kFlashRed, 250);
            pvar_write_u16(t, row, ztp::kHurt, wrapping_cast<uint16_t>(zidedi_timed_frames(ctx, 60)));
        }
        creature_flash_start(ctx, row, ztp::kFlash);
    }
    // The slot is released whether or not the hit counted, so the same record is not taken again
    // next tick.
    t[row].damage_slot = 255;
    // Runs before the early return, so a flash started by an earlier hit goes on in ticks without
    // one.
    creature_flash_tick(ctx, row, ztp::kFlash);
    if (!destroyed) return;
    if (const std::optional<uint64_t> master = zidedi_timed_master(t, row)) {
        // Only the first destruction of a round finds the master armed; later ones just raise the
        // count. The master's time value decides whether a countdown is set, and the destroyed
        // target's own value gives its length.
        if (t[*master].state == zts::kArmed) {
            zidedi_timed_byte(t, *master, ztp::kDestroyedCount) = 0;
            t[*master].state = zts::kRunning;
            if (wrapping_cast<int32_t>(pvar_read_u32(t, *master, ztp::kTime)) > 0) {
                const int32_t own = wrapping_cast<int32_t>(pvar_read_u32(t, row, ztp::kTime));
                zidedi_timed_put_i16(t, *master, ztp::kMain, zidedi_timed_frames(ctx, own));
            }
        }
        // The destroyed count is a byte.
        uint8_t& count = zidedi_timed_byte(t, *master, ztp::kDestroyedCount);
        count = wrapping_add(count, uint8_t{1});
    }
    push_moby_event(ctx, zte::kDestroyed, 0, row);
    // Set after the flash tick, and it lasts until reset or success because a destroyed target no
    // longer takes hits.
    t[row].colour = kZidediTimedGreen;
    pvar_write_u16(t, row, ztp::kDestroyed, 1);
}

void zidedi_timed_master_check(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].state != zts::kRunning) return;
    if (zidedi_timed_byte(t, row, ztp::kDestroyedCount) < zidedi_timed_byte(t, row, ztp::kMemberCount)) {
        // A negative time value means no time limit: the group then waits for the remaining
        // targets without a countdown.
        if (wrapping_cast<int32_t>(pvar_read_u32(t, row, ztp::kTime)) >= 0) zidedi_u462_timers(ctx, row);
        return;
    }
    group_set_state(ctx, t[row].group, zts::kSuccess);
    push_moby_event(ctx, zte::kSuccess, 0, row);
    // The success state keeps using the main countdown, so it is reloaded here, replacing what was
    // left of the round's time.
    zidedi_timed_put_i16(t, row, ztp::kMain, zidedi_timed_i16(t, row, ztp::kRestore));
    t[row].state = zts::kSuccess;
}

}  // namespace

void zidedi_u462_timers(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t main = zidedi_timed_i16(t, row, ztp::kMain);
    if (main >= 2) {
        const int32_t m = main - 1;
        zidedi_timed_put_i16(t, row, ztp::kMain, m);
        const int16_t tick = zidedi_timed_i16(t, row, ztp::kTick);
        if (tick >= 2) {
            zidedi_timed_put_i16(t, row, ztp::kTick, tick - 1);
            return;
        }
        // The lower bound of 1 guards the division below against a scaled interval of 0.
        const int32_t every = std::max(zidedi_timed_frames(ctx, 40), 1);
        // With unscaled frames, 400 left gives 5 + 10 = 15 frames to the next tick event and 40
        // left gives 6, while 2000 left would give 55 and is held at 45.
        const int32_t next = std::min(zidedi_timed_frames(ctx, 45), strict_add(zidedi_timed_frames(ctx, 5), m / every));
        zidedi_timed_put_i16(t, row, ztp::kTick, next);
        push_moby_event(ctx, zte::kTick, 0, row);
        return;
    }
    // Reached with a countdown of 1 or less, which includes -1, so a caller for which -1 means off
    // has to test for it first.
    zidedi_timed_put_i16(t, row, ztp::kMain, 0);
    pvar_write_u16(t, row, ztp::kDestroyed, 0);
    zidedi_timed_byte(t, row, ztp::kDestroyedCount) = 0;
    push_moby_event(ctx, zte::kExpired, 0, row);
    group_set_state(ctx, t[row].group, zts::kReset);
    t[row].state = zts::kReset;
}

void zidedi_timed_targets_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ztp::kBlock);
    const uint8_t state = t[row].state;
    const bool armed = state == zts::kArmed || state == zts::kRunning;
    // Destroyed targets that are still armed or running fall to the switch, where neither state
    // has a case, so they simply wait.
    if (armed && pvar_read_u16(t, row, ztp::kDestroyed) == 0) {
        zidedi_timed_take_hits(ctx, row);
    } else {
        switch (state) {
            case zts::kStart: zidedi_timed_start(ctx, row); break;
            case zts::kReset: zidedi_timed_reset(ctx, row); break;
            case zts::kSuccess: zidedi_timed_success(ctx, row); break;
            default: break;
        }
    }
    // Reads the state afresh, so a master set running by its own destruction in this tick is
    // checked in the same tick.
    zidedi_timed_master_check(ctx, row);
}

}  // namespace qz::game
