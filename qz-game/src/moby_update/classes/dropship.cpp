/*
 * Runs one tick of a flyer that carries passengers, as a phase machine kept in the ship's private
 * block. A tick moves the ship if it is flying, counts down to the next release, then either
 * releases one passenger or poses the seated ones; the set-up tick, a parked ship and a removed
 * one return before that. Flight comes from the DropshipFlight passed in and must run first,
 * because both the landing test and the seat positions read what it leaves behind. Ship and
 * passengers share only the seat rows and the flag bits set on each passenger: while seated it is
 * posed from here, and release hands it back.
 */
#include "qz-game/src/moby_update/classes/dropship.hpp"

#include <algorithm>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dropship_pv = dropship_pvar;
using host_words::f;
using host_words::h;

constexpr float kDropshipPi = 3.1415927f;
constexpr float kDropshipSeatBack = 1.75f;
// Bit 6 is also the low bit of the mode that ds_anim_mode_two reads, so that test cannot pass
// while the ship is hidden.
constexpr uint16_t kDropshipHidden = 0x41;
constexpr uint16_t kDropshipCarried = 0x6;  // skipped by the update order, bounds kept by the carrier

int32_t ds_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void ds_put_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
int32_t ds_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The path the flyer block names, null when it names none.
const PathPoints* ds_path(const ServicesContext& ctx, uint64_t slot) {
    const int32_t path = ds_i32(ctx.table, slot, dropship_pv::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return nullptr;
    return &at(ctx.game.path_table, static_cast<uint64_t>(path));
}

// The row in a seat, when it names a moby of the table.
std::optional<uint64_t> ds_seat(const ServicesContext& ctx, uint64_t slot, uint64_t seat) {
    // Seats are four bytes apart: seat 3 is read at 336 + 12 = 348.
    const int32_t row = ds_i32(ctx.table, slot, dropship_pv::kSeats + 4 * seat);
    if (row < 0 || static_cast<uint64_t>(row) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(row);
}

void ds_camera_counter(ServicesContext& ctx, uint64_t slot) {
    if (ds_i32(ctx.table, slot, dropship_pv::kCamera) != -1) bump_named_counter(ctx.game, kDropshipCameraCounter);
}

// The parked and the emptied ship ask for their sequence on each tick; the comparison keeps one
// that is already current from being started again.
void ds_play_unless(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t blend) {
    if (ctx.table[slot].anim.current_sequence != sequence) moby_play_anim(ctx, slot, sequence, 0, blend);
}

// The landing animation has settled: the animation mode held in flag bits 6 and 7 reads 2.
bool ds_anim_mode_two(const MobyRecord& m) { return ((m.flags >> 6) & 3u) == 2u; }

// Releases the passenger of the first occupied seat; false when every seat is empty.
bool ds_release(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    for (uint64_t seat = 0; seat < dropship_pv::kSeatCount; ++seat) {
        const std::optional<uint64_t> row = ds_seat(ctx, slot, seat);
        if (!row) continue;
        const MobyRecord& ship = t[slot];
        MobyRecord& p = t[*row];
        // Puts the passenger back in the update order; from here on its own class code moves it.
        p.flags &= static_cast<uint16_t>(~kDropshipCarried);
        // Measured from the ship to the hero, not from the passenger's seat, so the seat it left
        // makes no difference to its heading.
        const float yaw = host::angle_of(h(ctx.hero.position.y) - h(ship.position.y),
                                         h(ctx.hero.position.x) - h(ship.position.x));
        p.rotation = {f(0.0f), f(0.0f), f(yaw), f(0.0f)};
        // Other classes get only the cleared flag and the heading. So does a class 459 passenger
        // whose block is under 496 bytes, since the fields written below lie at 464 to 493.
        if (p.class_id == kDropshipPassenger340) {
            p.state = 2;
        } else if (p.class_id == kDropshipPassenger427) {
            p.state = 4;
        } else if (p.class_id == kDropshipPassenger459 && p.pvars.size() >= dropship_passenger459_pvar::kSize) {
            namespace lp = dropship_passenger459_pvar;
            pvar_write_u32(t, *row, lp::kReleased, 1);
            pvar_write_u16(t, *row, lp::kTimer, wrapping_cast<uint16_t>(ds_frames(ctx, 30)));
            const Ps2Vec a = pvar_read_vec4(t, slot, dropship_pv::kLookAhead);
            const Ps2Vec& s = t[slot].position;
            pvar_write_vec4(t, *row, lp::kLeap,
                            {f(h(a.x) - h(s.x)), f(h(a.y) - h(s.y)), f(h(a.z) - h(s.z)), f(h(a.w) - h(s.w))});
        }
        // Emptying the seat stops ds_carry from pulling the passenger back and lets the next call
        // go on to the next occupied seat.
        ds_put_i32(t, slot, dropship_pv::kSeats + 4 * seat, -1);
        const uint32_t r = rand_next(ctx.seed);
        // A remainder of 0 to 10 plus 20 gives a wait of 20 to 30 ticks, not scaled by the frame
        // time.
        pvar_write_u16(t, slot, dropship_pv::kCountdown, wrapping_cast<uint16_t>(int32_t(rand_field15(r) % 11 + 20)));
        return true;
    }
    return false;
}

// Every seated passenger at its seat, facing backwards, animated and kept in the grid here.
void ds_carry(ServicesContext& ctx, uint64_t slot, uint16_t phase) {
    MobyArray& t = ctx.table;
    for (uint64_t seat = 0; seat < dropship_pv::kSeatCount; ++seat) {
        const std::optional<uint64_t> row = ds_seat(ctx, slot, seat);
        if (!row) continue;
        const MobyRecord ship = t[slot];
        MobyRecord& p = t[*row];
        // While the ship waits, a passenger's hidden bits are left as they are; from phase 2 on
        // they are cleared.
        if (phase != 1) p.flags &= static_cast<uint16_t>(~kDropshipHidden);
        const float s = dropship_seat_across(seat);
        // Adds element i of matrix row 0, scaled by the seat's offset, and element i of row 2,
        // scaled by 1.75, so the seats turn with the ship.
        const auto lane = [&](size_t i, Ps2Float base) {
            return f(h(base) + s * h(at(ship.matrix, i)) + kDropshipSeatBack * h(at(ship.matrix, 8 + i)));
        };
        p.position = {lane(0, ship.position.x), lane(1, ship.position.y), lane(2, ship.position.z), ship.position.w};
        // Half a turn from the ship's heading, brought back into [-pi, pi). A heading of 1.0 gives
        // 4.14, which becomes -2.14; a heading already in range never needs the second branch.
        float yaw = h(ship.rotation.z) + kDropshipPi;
        if (yaw >= kDropshipPi) {
            yaw -= kDropshipPi;
            yaw -= kDropshipPi;
        } else if (yaw < -kDropshipPi) {
            yaw += kDropshipPi;
            yaw += kDropshipPi;
        }
        p.rotation = {ship.rotation.x, ship.rotation.y, f(yaw), ship.rotation.w};
        // A carried passenger is skipped by the update order, so its animation and its grid entry
        // advance only if done here, the grid after the new position is written.
        moby_anim_advance(ctx, *row);
        moby_refresh_grid(ctx.game, t, ctx.classes, *row);
        t[*row].flags |= kDropshipCarried;
    }
}

}  // namespace

// Seat 0 gives -1.0 and seat 7 gives 2.5, so the row of seats is not centred on the ship.
float dropship_seat_across(uint64_t seat) { return -1.0f + 0.5f * static_cast<float>(seat); }

void dropship_update_with(ServicesContext& ctx, uint64_t slot, DropshipFlight& flight) {
    MobyArray& t = ctx.table;
    // The fields used below reach up to byte 408; a ship with a shorter block is left alone.
    if (t[slot].pvars.size() < dropship_pv::kSize) return;
    const int32_t trigger = ds_i32(t, slot, dropship_pv::kTrigger);
    if (trigger == -1) {
        ds_play_unless(ctx, slot, 5, 0);
        return;
    }
    switch (pvar_read_u16(t, slot, dropship_pv::kPhase)) {
        case 0:
            ds_put_i32(t, slot, dropship_pv::kWord404, -1);
            pvar_write_u16(t, slot, dropship_pv::kPhase, 1);
            // Cleared on the first tick, so whatever wants the ship kept at the end of its path
            // has to set this afterwards.
            pvar_write_u32(t, slot, dropship_pv::kStays, 0);
            pvar_write_u32(t, slot, dropship_pv::kLanded, 0);
            t[slot].activation_distance = 255;
            t[slot].flags |= kDropshipHidden;
            return;
        case 1:
            // Without a level record the cuboid is not tested and the ship goes on waiting.
            if (ctx.game.shared_level_record != nullptr && hero_in_cuboid(ctx, trigger)) {
                pvar_write_u16(t, slot, dropship_pv::kPhase, 2);
                t[slot].flags &= static_cast<uint16_t>(~kDropshipHidden);
                ds_camera_counter(ctx, slot);
                // The stop point from the points as loaded, before the
                // flyer code rewrites their w with segment lengths.
                if (const PathPoints* points = ds_path(ctx, slot)) {
                    const auto stop = std::find_if(points->begin(), points->end(),
                                                   [](const Ps2Vec& p) { return h(p.w) == 1.0f; });
                    if (stop != points->end()) ds_put_i32(t, slot, dropship_pv::kStopPoint, narrow<int32_t>(stop - points->begin()));
                }
            }
            break;
        case 2:
            flight.flyer_group_update(ctx, slot);
            ds_camera_counter(ctx, slot);
            if (const PathPoints* points = ds_path(ctx, slot)) {
                const int32_t k = ds_i32(t, slot, dropship_pv::kSegment);
                // kLanded makes the landing happen once, although the segment can stay at the stop
                // point for many ticks.
                if (k == ds_i32(t, slot, dropship_pv::kStopPoint) && pvar_read_u32(t, slot, dropship_pv::kLanded) == 0) {
                    ds_play_unless(ctx, slot, 2, ds_frames(ctx, 20));
                    // With no wait left, the first release depends only on the landing animation
                    // settling.
                    pvar_write_u16(t, slot, dropship_pv::kCountdown, 0);
                    pvar_write_u32(t, slot, dropship_pv::kLanded, 1);
                } else if (static_cast<int64_t>(points->size()) == int64_t{k} + 2 &&
                           pvar_read_u32(t, slot, dropship_pv::kStays) == 0) {
                    despawn_moby(ctx, slot);
                    return;
                }
            }
            break;
        default: break;
    }
    const int16_t left = wrapping_cast<int16_t>(pvar_read_u16(t, slot, dropship_pv::kCountdown));
    // Runs before the release test and stops at 0, so a wait of 20 set by one release allows the
    // next on the 20th tick after it.
    pvar_write_u16(t, slot, dropship_pv::kCountdown, wrapping_cast<uint16_t>(std::max<int32_t>(left - 1, 0)));
    if (pvar_read_u32(t, slot, dropship_pv::kLanded) != 0 && pvar_read_u16(t, slot, dropship_pv::kCountdown) == 0 &&
        ds_anim_mode_two(t[slot])) {
        // Once all seats are empty the ship changes to sequence 0. Either way the tick ends here,
        // so passengers still seated are not posed again until the next one.
        if (!ds_release(ctx, slot)) ds_play_unless(ctx, slot, 0, ds_frames(ctx, 20));
        return;
    }
    // The phase is read again because the trigger may just have changed it to 2; the passengers
    // then appear on the same tick as the ship.
    ds_carry(ctx, slot, pvar_read_u16(t, slot, dropship_pv::kPhase));
}

// The leading :: picks the free function; the bare name would find this member and call itself
// without end.
void DropshipFlyerFlight::flyer_group_update(ServicesContext& ctx, uint64_t slot) {
    ::qz::game::flyer_group_update(ctx, slot);
}

// The flight object holds no state, so making a new one each tick loses nothing.
void dropship_update(ServicesContext& ctx, uint64_t slot) {
    DropshipFlyerFlight flight;
    dropship_update_with(ctx, slot, flight);
}

}  // namespace qz::game
