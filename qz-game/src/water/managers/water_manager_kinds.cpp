// The level-specific water managers: flood water (kind 1), pools (3), tide
// (4), rising water (5) and swinging water (6). Each manager moby owns one
// body, whose index is a word of its private variables; its z is that
// body's water level.
#include <algorithm>
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/water/managers/water_managers.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::game {

namespace {

// Private words of a manager, by word number.
Ps2Float wk_word_f32(ServicesContext& ctx, uint64_t slot, uint64_t word) {
    // Word n starts at byte 4 * n, so word 5 is read at byte 20. water_body_add and
    // water_group_level_at take byte offsets instead: a body index in word 3 here is offset 12
    // there.
    return pvar_read_word(ctx.table, slot, 4 * word);
}
int32_t wk_word_i32(ServicesContext& ctx, uint64_t slot, uint64_t word) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, 4 * word));
}
void wk_set_f32(ServicesContext& ctx, uint64_t slot, uint64_t word, Ps2Float v) {
    pvar_write_f32(ctx.table, slot, 4 * word, v);
}
void wk_set_f32(ServicesContext& ctx, uint64_t slot, uint64_t word, float v) {
    pvar_write_f32(ctx.table, slot, 4 * word, Ps2Float::from_host(v));
}
void wk_set_i32(ServicesContext& ctx, uint64_t slot, uint64_t word, int32_t v) {
    pvar_write_u32(ctx.table, slot, 4 * word, wrapping_cast<uint32_t>(v));
}

// Level arithmetic mostly runs on host floats; the result goes back to the console's form when it
// is stored in a moby or a private word.
float wk_host(Ps2Float v) { return v.to_host(); }
Ps2Float wk_console(float v) { return Ps2Float::from_host(v); }

// Durations are scaled when a timer is set; the countdowns then take off a plain 1 per update.
int32_t wk_scaled_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// An address that has not been written gives the value in the level data of this kind, or 0 when
// there is none.
uint32_t wk_global(const ServicesContext& ctx, uint64_t kind, uint32_t address) {
    return water_global_read(ctx.game.water_state, kind, address);
}
int32_t wk_global_i32(const ServicesContext& ctx, uint64_t kind, uint32_t address) {
    return wrapping_cast<int32_t>(wk_global(ctx, kind, address));
}
float wk_global_f32(const ServicesContext& ctx, uint64_t kind, uint32_t address) {
    return Ps2Float::from_bits(wk_global(ctx, kind, address)).to_host();
}
// A write takes no kind. The addresses form one space shared by the kinds, and a written value
// hides the level's own from then on.
void wk_set_global(ServicesContext& ctx, uint32_t address, uint32_t value) {
    water_global_write(ctx.game.water_state, address, value);
}
// The first count goes on from the level's value, because the read falls back to it.
void wk_count_global(ServicesContext& ctx, uint64_t kind, uint32_t address) {
    wk_set_global(ctx, address, strict_add(wk_global(ctx, kind, address), 1u));
}

// A byte of the moby's signal (the byte group commands set).
bool wk_signal_has(const MobyRecord& m, uint8_t mask) { return (m.scene_state & mask) != 0; }

bool wk_hero_in_state(const HeroRecord& hero, uint32_t state, uint32_t sub_state) {
    return hero.state == state && hero.state_phase == sub_state;
}

// z moved by seek_with_braking toward the target, the speed in `speed_word`.
void wk_seek_level(ServicesContext& ctx, uint64_t slot, float target, float rate, float top, uint64_t speed_word) {
    float value = wk_host(ctx.table[slot].position.z);
    float speed = wk_host(wk_word_f32(ctx, slot, speed_word));
    // Value and speed come back changed. The speed has to be stored, since the next update's seek
    // starts from it.
    seek_with_braking(target, rate, rate, top, value, speed);
    ctx.table[slot].position.z = wk_console(value);
    wk_set_f32(ctx, slot, speed_word, speed);
}

// Needed after a rebuild: the links are kept in the container's bodies, and a rebuild replaces
// those.
void wk_link_all(WaterState& water) {
    if (!water.water_bodies) return;
    const size_t n = water.water_bodies->bodies.size();
    for (size_t i = 0; i < n; ++i) water_bodies_link(water, static_cast<int64_t>(i));
}

// Kinds 1, 3 and 6 after their state: the level as the body's base height,
// the mask, kind 3's surface tag, tick ownership and the mask override.
void wk_common_tail(ServicesContext& ctx, uint64_t slot, uint64_t kind, int64_t body) {
    WaterState& water = ctx.game.water_state;
    const MobyRecord& m = ctx.table[slot];
    const Ps2Float z = m.position.z;
    // The height is written before the view test, so a body out of view still follows its
    // manager's level.
    water_body_write_base(water, body, z);
    uint16_t mask = 0;
    if (!water_manager_out_of_view(ctx, m, kind)) {
        const uint64_t b = static_cast<uint64_t>(body);
        // In states 3 to 7 flood and pool bodies show only strictly between their two heights.
        // With lower 10 and upper 20, a level of exactly 10 or 20 gives mask 0. Flood state 8 is
        // outside this range and takes the table's mask at any level.
        if ((kind == 1 || kind == 3) && m.state >= 3 && m.state <= 7) {
            const Ps2Float lower = wk_word_f32(ctx, slot, 1), upper = wk_word_f32(ctx, slot, 0);
            mask = lower < z && z < upper ? water_mask_read(water, kind, b) : uint16_t{0};
        } else {
            mask = water_mask_read(water, kind, b);
        }
        if (kind == 3 && m.kept_in_grid != 1) mask = 0;
    }
    water_body_write_mask(water, body, mask);
    if (kind == 3) water_body_write_tag(water, body, water.water_tag);
    // This does something for body 0 alone, so the container is stepped once per round of managers
    // and not once per body.
    water_manager_tick_owner(ctx, slot, body);
    // The override must come last: it replaces the mask written above, even a 0 from the view
    // test.
    water_mask_override(ctx, kind, body);
}

// ---- Kind 1, flood water -------------------------------------------------------

// Words: 0 upper, 1 lower, 2 start raised, 3 linked, 4 mode, 5 body, 6 timer,
// 7 trigger word, 8 speed, 9 moving.
constexpr uint64_t kFloodKind = 1;
// water_group_level skips group members of any other class, as it reads the flood's private words
// from each member it moves.
constexpr uint16_t kFloodClass = 831;

// Stretches the six rise stages by a factor s that grows by 1/70 per count above 1: a count of 8
// gives 1.1, and from 29 on it stays at 1.4. Frame counts are multiplied and speeds divided by s,
// so a stage covers about the same height in more time.
void wk_flood_speed_tables(ServicesContext& ctx) {
    const int32_t q = wk_global_i32(ctx, kFloodKind, 0x161d1c);
    const float s = std::min((static_cast<float>(q) - 1.0f) * 0.014285714f + 1.0f, 1.4f);
    if (q < 2) return;
    // The scaled values go to tables of their own. The source tables at 0x20b410 and 0x20b428 stay
    // as they were, so several managers can run this without the factor building up.
    for (uint32_t i = 0; i < 6; ++i) {
        const float frames = static_cast<float>(wk_global_i32(ctx, kFloodKind, 0x20b410 + 4 * i));
        wk_set_global(ctx, 0x20b3e0 + 4 * i, wrapping_cast<uint32_t>(saturating_cast<int32_t>(frames * s)));
        const float speed = wk_global_f32(ctx, kFloodKind, 0x20b428 + 4 * i) / s;
        wk_set_global(ctx, 0x20b3f8 + 4 * i, Ps2Float::from_host(speed).bits);
    }
}

// False when the build of the bodies failed (the update ends; again next tick).
bool wk_flood_state0(ServicesContext& ctx, uint64_t slot, int32_t body) {
    WaterState& water = ctx.game.water_state;
    // The manager of body 0 does the set-up shared by the flood bodies. If another manager runs
    // first, its mask and height go to the source records, and the rebuild copies them from there.
    if (body == 0) {
        wk_set_global(ctx, 0x161d28, ctx.table[slot].position.z.bits);
        wk_set_global(ctx, 0x161d20, 0);
        wk_set_global(ctx, 0x161d2c, 0);
        if (!water_bodies_rebuild(water, kFloodKind, false, water_tag::kRebuilt)) return false;
        // The look is changed after the rebuild because the rebuild resets its values.
        water.water_look.colour_b = {0, 11, 62};
        water.water_look.values[1] = Ps2Float::from_host(20480.0f);
        water.water_look.values[3] = Ps2Float::from_host(26.0f);
        // The new container's mask is written at once, not left to the tail, so that body 0 has
        // its table mask before the links are made.
        water_body_write_mask(water, 0, water_mask_read(water, kFloodKind, 0));
        wk_link_all(water);
    }
    MobyRecord& m = ctx.table[slot];
    m.spawn_mark = 0;
    m.flags |= 1;
    const int32_t mode = wk_word_i32(ctx, slot, 4);
    if (wk_word_i32(ctx, slot, 3) != 0) {
        if (mode >= 0) {
            ctx.table[slot].activation_distance = 255;
            wk_flood_speed_tables(ctx);
        }
        MobyRecord& r = ctx.table[slot];
        // A stored group state of 255 skips the rise: the manager starts in state 7 at 44, the
        // same height at which state 8 sends its group to state 7.
        if (group_state_lookup(ctx, ctx.game.current_level, r.respawn_group) == 255) {
            r.state = 7;
            r.position.z = Ps2Float::from_host(44.0f);
        } else {
            r.state = 3;
            wk_set_i32(ctx, slot, 6, wk_scaled_frames(ctx, 60));
            if (wk_word_f32(ctx, slot, 1) > r.position.z) water_body_write_mask(water, body, 0);
        }
    } else if (mode < 0) {
        // With a negative mode the two heights come from the placed level. A manager placed at 20
        // gets lower 20 and upper 24.5, and starts at 24.5 when word 2 is set.
        const float z = wk_host(m.position.z);
        wk_set_f32(ctx, slot, 1, z);
        wk_set_f32(ctx, slot, 0, z + 4.5f);
        if (wk_word_i32(ctx, slot, 2) != 0) {
            m.state = 1;
            m.position.z = wk_console(z + 4.5f);
        } else {
            m.state = 2;
        }
    } else {
        m.state = 2;
        // With a mode of 0 or more the lower height is given in word 1, and the placed level is
        // dropped.
        m.position.z = wk_word_f32(ctx, slot, 1);
    }
    if (body == 47) ctx.table[slot].kept_in_grid = 0;
    return true;
}

// States 1 and 2 seek the upper and the lower height. Bit 0x08 of the signal sends the group from
// 1 to 2, bit 0x04 from 2 to 1.
void wk_flood_moving_states(ServicesContext& ctx, uint64_t slot, int32_t body) {
    MobyRecord& m = ctx.table[slot];
    // Taken before any state change, so the update that receives a signal still seeks the old
    // height; the new one applies from the next update.
    const bool raising = m.state == 1;
    if (wk_signal_has(m, raising ? 0x08 : 0x04)) {
        // Word 9 holds the level still until a first signal has come. It is not cleared again
        // here, so later updates keep seeking.
        wk_set_i32(ctx, slot, 9, 1);
        group_set_state(ctx, ctx.table[slot].group, raising ? 2 : 1);
    } else if (raising) {
        m.scene_state = 2;
    } else if (wk_word_i32(ctx, slot, 4) >= 0 &&
               group_state_lookup(ctx, ctx.game.current_level, m.respawn_group) == 255) {
        // A stored group state of 255 puts the manager at its upper height directly, without
        // waiting for a signal.
        m.state = 1;
        m.position.z = wk_word_f32(ctx, slot, 0);
    }
    if (wk_word_i32(ctx, slot, 9) != 0) {
        const float target = wk_host(wk_word_f32(ctx, slot, raising ? 0 : 1));
        // The factors turn per-second figures into per-tick ones at 60 ticks a second: a value of
        // 4 gives a rate of about 0.00111 and a top speed of about 0.0667.
        const float rate = static_cast<float>(wk_global_i32(ctx, kFloodKind, 0x161d30)) * (1.0f / 3600.0f);
        const float top = static_cast<float>(wk_global_i32(ctx, kFloodKind, 0x161d34)) * (1.0f / 60.0f);
        wk_seek_level(ctx, slot, target, rate, top, 8);
        water_group_level(ctx, slot);
    }
    // The value 1 has neither signal bit set, so a handled signal is not seen again in state 2.
    if (!raising) ctx.table[slot].scene_state = 1;
    water_random_drip(ctx.seed, ctx.game.water_state, body, 200, Ps2Float::from_host(-0.05f));
}

// Height is left out, so a hero far above or below the manager still counts as near.
float wk_hero_distance_xy(const MobyRecord& m, const std::array<Ps2Float, 3>& p) {
    const float dx = wk_host(m.position.x) - wk_host(p[0]), dy = wk_host(m.position.y) - wk_host(p[1]);
    return host::sqrt_f32(dx * dx + dy * dy);
}

void wk_flood_state3(ServicesContext& ctx, uint64_t slot, int32_t body) {
    const std::array<Ps2Float, 3> p = hero_position(ctx.hero);
    const MobyRecord& m = ctx.table[slot];
    const float d = wk_hero_distance_xy(m, p);
    const Ps2Float z = m.position.z;
    // The recorded height is only ever raised here. When several levels above the hero are in
    // reach, the highest one stays, whatever order the managers run in.
    if (d < 16.0f && z > p[2] && ctx.hero.state_kind == 17 && z > hero_snapshot(ctx).water_height)
        hero_snapshot_refresh(ctx).water_height = z;
    const HeroRecord& hero = ctx.hero;
    // The index is checked against the table here because the test below uses it to look up the
    // class.
    const bool on_moby = hero.ground_hit_kind == 1 && hero.ground_hit_moby < ctx.table.size();
    if (on_moby && wk_word_i32(ctx, slot, 4) >= 0 && d < 10.0f &&
        ctx.table[hero.ground_hit_moby].class_id == 830 && hero.riding == 0) {
        wk_set_i32(ctx, slot, 7, 0);
        // Only this manager enters state 8. The other flood managers of its group get their level
        // from water_group_level.
        ctx.table[slot].state = 8;
        wk_set_global(ctx, 0x161d20, 0);
        // Stage 0 lasts for the first entry of the frame table, which wk_flood_speed_tables may
        // have stretched.
        wk_set_i32(ctx, slot, 6, wk_scaled_frames(ctx, wk_global_i32(ctx, kFloodKind, 0x20b3e0)));
    }
    water_random_drip(ctx.seed, ctx.game.water_state, body, 50, Ps2Float::from_host(-0.01f));
}

// False when the manager is gone (the update ends).
bool wk_flood_state7(ServicesContext& ctx, uint64_t slot, int32_t body) {
    if (wk_word_i32(ctx, slot, 4) >= 0) {
        // Each update that finds the hero in this state adds to the count from which
        // wk_flood_speed_tables works out its factor at the next set-up.
        if (wk_hero_in_state(ctx.hero, 106, 2)) wk_count_global(ctx, kFloodKind, 0x161d1c);
        return true;
    }
    if (ctx.table[slot].position.z > wk_word_f32(ctx, slot, 0)) {
        // The body is hidden before the moby goes, because the tail that would otherwise set its
        // mask is skipped: the slot must not be used after the despawn.
        water_body_write_mask(ctx.game.water_state, body, 0);
        despawn_moby(ctx, slot);
        return false;
    }
    return true;
}

void wk_flood_state8(ServicesContext& ctx, uint64_t slot) {
    const int32_t timer = wk_word_i32(ctx, slot, 6);
    // A timer of 3 goes to 2, then 1, and the third update moves to the next stage, so a stage
    // lasts as many updates as its timer says.
    if (timer > 1) {
        // The rise below goes on during the countdown; the timer only decides when the speed
        // changes.
        wk_set_i32(ctx, slot, 6, timer - 1);
    } else if (wk_global_i32(ctx, kFloodKind, 0x161d20) > 4) {
        // Stage 5 is the last one. It has no end of its own, and the level keeps rising at its
        // speed until the group leaves state 8.
        wk_set_i32(ctx, slot, 6, 0);
    } else {
        const int32_t t = wk_global_i32(ctx, kFloodKind, 0x161d20);
        wk_set_global(ctx, 0x161d20, wrapping_cast<uint32_t>(strict_add(t, 1)));
        // The base is already one entry past the start of the frame table. Leaving stage 0 reads
        // entry 1, and leaving stage 4 reads entry 5, the last of the six.
        const uint32_t at = 0x20b3e4 + 4 * static_cast<uint32_t>(std::max(t, 0));
        wk_set_i32(ctx, slot, 6, wk_scaled_frames(ctx, wk_global_i32(ctx, kFloodKind, at)));
    }
    // The clamp keeps the index inside the six speeds, whatever the stage word holds.
    const int32_t u = std::clamp(wk_global_i32(ctx, kFloodKind, 0x161d20), 0, 5);
    const float rise = wk_global_f32(ctx, kFloodKind, 0x20b3f8 + 4 * static_cast<uint32_t>(u)) * (1.0f / 60.0f);
    ctx.table[slot].position.z = wk_console(wk_host(ctx.table[slot].position.z) + rise);
    water_group_level(ctx, slot);
    const Ps2Float z = ctx.table[slot].position.z;
    wk_set_global(ctx, 0x161d28, z.bits);
    const std::array<Ps2Float, 3> p = hero_position(ctx.hero);
    const float dx = wk_host(p[0]) - 211.0f, dy = wk_host(p[1]) - 338.0f, dz = wk_host(p[2]) - 25.0f;
    // This fires once per set-up, when the hero first comes within 6 units of the point. The flag
    // is set even if the level is still too low, so a later visit cannot jump to stage 5. A jump
    // changes the speed from the next update, as this one has already risen.
    if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 6.0f && wk_global(ctx, kFloodKind, 0x161d2c) == 0) {
        wk_set_global(ctx, 0x161d2c, 1);
        if (wk_host(z) > wk_global_f32(ctx, kFloodKind, 0x161d24)) wk_set_global(ctx, 0x161d20, 5);
    }
    if (wk_hero_in_state(ctx.hero, 106, 2)) wk_count_global(ctx, kFloodKind, 0x161d1c);
    // The whole group changes state, which ends the rise and hands its managers to
    // wk_flood_state7.
    if (wk_host(z) >= 44.0f) group_set_state(ctx, ctx.table[slot].group, 7);
}

// ---- Kind 3, pools -------------------------------------------------------------

// Words: 0 upper, 1 lower, 2 start raised, 3 triggered, 4 cuboid, 5 body,
// 6 timer, 7 trigger word.
constexpr uint64_t kPoolsKind = 3;

// False when the update ends.
bool wk_pools_state0(ServicesContext& ctx, uint64_t slot, int32_t body) {
    WaterState& water = ctx.game.water_state;
    ctx.table[slot].flags |= 0x81;
    // Only body 0 builds the container. A failed build returns before the state changes, so the
    // next update tries again.
    if (body == 0) {
        if (!water_bodies_rebuild(water, kPoolsKind, false, water_tag::kPools)) return false;
        water_body_write_mask(water, 0, water_mask_read(water, kPoolsKind, 0));
        if (water.water_bodies) {
            water_bodies_agitate(*water.water_bodies, ctx.seed);
            wk_link_all(water);
        }
    }
    MobyRecord& m = ctx.table[slot];
    // Without word 3 the pool moves between its two heights on signals, in states 1 and 2. With
    // it, the pool goes once through states 3 to 7.
    if (wk_word_i32(ctx, slot, 3) == 0) {
        m.state = wk_word_i32(ctx, slot, 2) != 0 ? 1 : 2;
        return true;
    }
    m.state = 3;
    // This timer does not run in state 3; state 4 counts it down once the hero has entered the
    // cuboid.
    wk_set_i32(ctx, slot, 6, wk_scaled_frames(ctx, 60));
    if (wk_word_f32(ctx, slot, 1) > m.position.z) {
        if (body < 0) return false;
        water_body_write_mask(water, body, 0);
    }
    return true;
}

void wk_pools_moving_states(ServicesContext& ctx, uint64_t slot, int32_t body) {
    MobyRecord& m = ctx.table[slot];
    const bool raising = m.state == 1;
    // One number does two jobs: it is the state to change to, and the signal value that tells the
    // group's members to move.
    const uint8_t next = raising ? 2 : 1;
    if (wk_signal_has(m, raising ? 0x08 : 0x04)) {
        group_set_state(ctx, m.group, next);
    } else {
        const std::vector<uint64_t> members = group_members(ctx, m.group);
        // The first member leads. It moves without being told; the others wait until its signal
        // reaches them, so a group starts together.
        const bool leader = !members.empty() && members.front() == slot;
        if (leader || ctx.table[slot].scene_state == next) {
            const float z = wk_host(ctx.table[slot].position.z);
            const float target = wk_host(wk_word_f32(ctx, slot, raising ? 0 : 1));
            // At most 1/15 per update, and the last step is just what remains, so the level lands
            // on the target without passing it. A gap of 0.5 takes 8 updates.
            const float step = std::clamp(target - z, -1.0f / 15.0f, 1.0f / 15.0f);
            ctx.table[slot].position.z = wk_console(z + step);
        }
        // Sent only while the leader's own byte differs, so the signal is not repeated on every
        // update. The values 1 and 2 contain neither 0x04 nor 0x08 and cannot set off a state
        // change.
        if (leader && ctx.table[slot].scene_state != next) group_set_signal_b(ctx, ctx.table[slot].group, next);
    }
    water_random_drip(ctx.seed, ctx.game.water_state, body, 200, Ps2Float::from_host(-0.05f));
}

// False when the manager is gone.
bool wk_pools_later_states(ServicesContext& ctx, uint64_t slot, int32_t body) {
    MobyRecord& m = ctx.table[slot];
    switch (m.state) {
        case 3: {
            const int32_t c = wk_word_i32(ctx, slot, 4);
            const auto& cuboids = ctx.game.water_state.water_world->cuboids;
            // The index is checked before use. One that is negative or too large leaves the pool
            // waiting in state 3.
            if (c >= 0 && static_cast<uint64_t>(c) < cuboids.size() &&
                point_in_cuboid(cuboid_volume_of(cuboids[static_cast<size_t>(c)]), hero_position(ctx.hero))) {
                wk_set_i32(ctx, slot, 7, 0);
                group_set_state(ctx, m.group, 4);
            }
            break;
        }
        case 4: {
            const int32_t timer = wk_word_i32(ctx, slot, 6);
            if (timer > 1) {
                wk_set_i32(ctx, slot, 6, timer - 1);
            } else {
                // The timer for state 5 is set on the way in, since state 5 only counts down.
                wk_set_i32(ctx, slot, 6, wk_scaled_frames(ctx, 1800));
                m.state = 5;
            }
            break;
        }
        case 5: {
            // Over 1800 updates this adds up to about 9.6 units.
            m.position.z = wk_console(wk_host(m.position.z) + 0.0053333333f);
            const int32_t timer = wk_word_i32(ctx, slot, 6);
            if (timer > 1) {
                wk_set_i32(ctx, slot, 6, timer - 1);
            } else {
                wk_set_i32(ctx, slot, 6, 0);
                m.state = 6;
            }
            break;
        }
        case 6:
            // From here the height, not a timer, ends the rise, at 54.
            m.position.z = wk_console(wk_host(m.position.z) + 0.007f);
            if (wk_host(m.position.z) >= 54.0f) m.state = 7;
            break;
        case 7:
            // State 7 no longer moves the level. A pool whose upper height is at or above its
            // level therefore stays, and one above it is removed.
            if (m.position.z > wk_word_f32(ctx, slot, 0)) {
                if (body >= 0) water_body_write_mask(ctx.game.water_state, body, 0);
                despawn_moby(ctx, slot);
                return false;
            }
            break;
        default: break;
    }
    return true;
}

// ---- Kinds 4 and 5, tide and rising water -------------------------------------

// Mask by view (far 64), then tick ownership.
void wk_open_water_tail(ServicesContext& ctx, uint64_t slot, uint64_t kind, int32_t body, bool cuboid_says_off) {
    if (body < 0) return;
    WaterState& water = ctx.game.water_state;
    const bool off = cuboid_says_off || water_manager_out_of_view(ctx, ctx.table[slot], kind);
    // The mask is all blocks or none; no table is read for these two kinds.
    water_body_write_mask(water, body, off ? uint16_t{0} : uint16_t{0xFFFF});
    water_manager_tick_owner(ctx, slot, body);
}

// The rate and top speed are 4 units per second squared and 4 units per second, expressed per tick
// at 60 ticks a second.
constexpr float kOpenWaterRate = 0.0011111111f;
constexpr float kOpenWaterTop = 0.06666667f;

}  // namespace

// Gives the group's flood managers the level of this one. When it is not linked, each member keeps
// its own lower height as a base: level 12 over lower 10 puts a member with lower 30 at 32.
void water_group_level(ServicesContext& ctx, uint64_t slot) {
    const Ps2Float z = ctx.table[slot].position.z;
    const bool linked = wk_word_i32(ctx, slot, 3) != 0;
    const float lower = wk_host(wk_word_f32(ctx, slot, 1));
    for (uint64_t member : group_members(ctx, ctx.table[slot].group)) {
        if (ctx.table[member].class_id != kFloodClass) continue;
        Ps2Float level = z;
        const float member_lower = wk_host(wk_word_f32(ctx, member, 1));
        // Equal lower heights use z unchanged, which avoids the rounding of a subtraction and an
        // addition.
        if (!linked && member_lower != lower) level = wk_console(wk_host(z) - lower + member_lower);
        ctx.table[member].position.z = level;
        // Written at once, so the member's body follows even if its manager has already run in
        // this round. A negative body index writes nothing.
        water_body_write_base(ctx.game.water_state, wk_word_i32(ctx, member, 5), level);
    }
}

void water_flood_update(ServicesContext& ctx, uint64_t slot) {
    const int32_t body = wk_word_i32(ctx, slot, 5);
    switch (ctx.table[slot].state) {
        case 0:
            // An early return skips the tail, here because there may be no container yet and in
            // state 7 because the moby is gone.
            if (!wk_flood_state0(ctx, slot, body)) return;
            break;
        case 1:
        case 2: wk_flood_moving_states(ctx, slot, body); break;
        case 3: wk_flood_state3(ctx, slot, body); break;
        case 7:
            if (!wk_flood_state7(ctx, slot, body)) return;
            break;
        case 8: wk_flood_state8(ctx, slot); break;
        default: break;
    }
    if (body >= 0) wk_common_tail(ctx, slot, kFloodKind, body);
}

void water_pools_update(ServicesContext& ctx, uint64_t slot) {
    // The pool uses words 0 to 7, which take 32 bytes.
    if (ctx.table[slot].pvars.size() < 32) return;
    const int32_t body = wk_word_i32(ctx, slot, 5);
    switch (ctx.table[slot].state) {
        case 0:
            if (!wk_pools_state0(ctx, slot, body)) return;
            break;
        case 1:
        case 2: wk_pools_moving_states(ctx, slot, body); break;
        default:
            if (!wk_pools_later_states(ctx, slot, body)) return;
            break;
    }
    if (body >= 0) wk_common_tail(ctx, slot, kPoolsKind, body);
}

void water_tide_update(ServicesContext& ctx, uint64_t slot) {
    constexpr uint64_t kind = 4;
    MobyRecord& m = ctx.table[slot];
    switch (m.state) {
        case 0:
            // The body number is stored at byte 4, which is word 1 in the reads below.
            water_body_add(ctx, slot, kind, 0x161f64, 4, {56, 57});
            ctx.table[slot].state = 1;
            break;
        case 1:
            wk_set_global(ctx, 0x161f64, 0);
            // Linking waits for a second update because it compares positions that the other
            // managers write into their bodies in their own state 0.
            water_bodies_link(ctx.game.water_state, wk_word_i32(ctx, slot, 1));
            m.state = 2;
            break;
        case 2:
        case 3: {
            const bool rising = m.state == 2;
            if (wk_signal_has(m, rising ? 0x08 : 0x04)) {
                // The tide stands still until a first signal sets this word.
                wk_set_i32(ctx, slot, 2, 1);
                group_set_state(ctx, m.group, rising ? 3 : 2);
            }
            // Overwrites the signal byte, so a signal bit counts for one update.
            ctx.table[slot].scene_state = rising ? 2 : 1;
            if (wk_word_i32(ctx, slot, 2) != 0) {
                // The speed is kept in word 0, and the body index in word 1 is the byte offset 4
                // passed below.
                wk_seek_level(ctx, slot, rising ? 137.0f : 132.36f, kOpenWaterRate, kOpenWaterTop, 0);
                water_group_level_at(ctx, slot, 4);
            }
            water_random_drip(ctx.seed, ctx.game.water_state, wk_word_i32(ctx, slot, 1), 200,
                              Ps2Float::from_host(-0.03f));
            break;
        }
        default: break;
    }
    // The index is read afresh, since state 0 has only just stored it.
    wk_open_water_tail(ctx, slot, kind, wk_word_i32(ctx, slot, 1), false);
}

void water_rising_update(ServicesContext& ctx, uint64_t slot) {
    constexpr uint64_t kind = 5;
    // The last word read is number 6, which ends at byte 28.
    if (ctx.table[slot].pvars.size() < 28) return;
    switch (ctx.table[slot].state) {
        case 0: {
            pvar_write_u32(ctx.table, slot, 0, 3);
            // Word 0 was just set to 3, so the first value is 43; a word 1 of 2 makes the second
            // 42.
            const std::array<uint32_t, 2> extra{strict_add(pvar_read_u32(ctx.table, slot, 0), 40u),
                                                strict_add(pvar_read_u32(ctx.table, slot, 4), 40u)};
            water_body_add(ctx, slot, kind, 0x161388, 12, extra);
            ctx.table[slot].state = 1;
            break;
        }
        case 1:
            wk_set_global(ctx, 0x161388, 0);
            water_bodies_link(ctx.game.water_state, wk_word_i32(ctx, slot, 3));
            ctx.table[slot].state = 2;
            // The target starts at the manager's own level, so nothing moves before the first
            // signal.
            wk_set_f32(ctx, slot, 4, ctx.table[slot].position.z);
            break;
        case 2: {
            MobyRecord& m = ctx.table[slot];
            if (wk_signal_has(m, 0x04)) {
                wk_set_i32(ctx, slot, 5, 1);
                // Signals add up: from a level of 20, two of them set the target to 30, even if
                // the second comes before 25 is reached.
                wk_set_f32(ctx, slot, 4, wk_host(wk_word_f32(ctx, slot, 4)) + 5.0f);
            }
            // Clears the signal bit; without this the target would climb by 5 on every update.
            m.scene_state = 1;
            if (wk_word_i32(ctx, slot, 5) != 0) {
                wk_seek_level(ctx, slot, wk_host(wk_word_f32(ctx, slot, 4)), kOpenWaterRate, kOpenWaterTop, 2);
                water_group_level_at(ctx, slot, 12);
                const std::array<Ps2Float, 3> p = hero_position(ctx.hero);
                const MobyRecord& r = ctx.table[slot];
                if (creature_host::abs_f(wk_host(p[0]) - wk_host(r.position.x)) < 8.0f ||
                    creature_host::abs_f(wk_host(p[1]) - wk_host(r.position.y)) < 8.0f)
                    hero_snapshot_refresh(ctx).water_height = r.position.z;
            }
            water_random_drip(ctx.seed, ctx.game.water_state, wk_word_i32(ctx, slot, 3), 200,
                              Ps2Float::from_host(-0.05f));
            break;
        }
        default: break;
    }
    const int32_t c = wk_word_i32(ctx, slot, 6);
    bool cuboid_off = false;
    // An index of -1 means no cuboid test. Any other unusable index hides the water, as does a
    // view position outside the cuboid; the hero's position plays no part.
    if (c != -1) {
        const auto& cuboids = ctx.game.water_state.water_world->cuboids;
        const std::array<Ps2Float, 3> viewer{ctx.view_position.x, ctx.view_position.y, ctx.view_position.z};
        cuboid_off = c < 0 || static_cast<uint64_t>(c) >= cuboids.size() ||
                     !point_in_cuboid(cuboid_volume_of(cuboids[static_cast<size_t>(c)]), viewer);
    }
    wk_open_water_tail(ctx, slot, kind, wk_word_i32(ctx, slot, 3), cuboid_off);
}

void water_swinging_update(ServicesContext& ctx, uint64_t slot) {
    constexpr uint64_t kind = 6;
    if (ctx.table[slot].pvars.size() < 20) return;
    const RideRecord& ride = ctx.game.ride;
    if (ride.active != 0 && ride.moby < ctx.table.size()) {
        const MobyRecord& r = ctx.table[ride.moby];
        // Returning here skips the tail as well, so during such a ride the manager of body 0
        // neither steps the container nor asks for a draw.
        if (r.class_id == 69 && r.state != 253 && r.state != 254 && ctx.hero.state == 50) return;
    }
    WaterState& water = ctx.game.water_state;
    const int32_t body = wk_word_i32(ctx, slot, 4);
    if (ctx.table[slot].state == 0) {
        ctx.table[slot].flags |= 1;
        wk_set_f32(ctx, slot, 2, wk_host(wk_word_f32(ctx, slot, 2)) * 0.017453292f);
        // From degrees per second to radians per tick at 60 ticks a second: 90 becomes about
        // 0.0262.
        wk_set_f32(ctx, slot, 3, wk_host(wk_word_f32(ctx, slot, 3)) * 0.017453292f * 0.016666668f);
        if (body == 0) {
            if (!water_bodies_rebuild(water, kind, false, water_tag::kSwinging)) return;
            ctx.table[slot].activation_distance = 255;
            water_body_write_mask(water, 0, water_mask_read(water, kind, 0));
            if (water.water_bodies) {
                water_bodies_agitate(*water.water_bodies, ctx.seed);
                wk_link_all(water);
            }
        }
        ctx.table[slot].spawn_mark = 0;
        ctx.table[slot].state = 1;
    } else if (ctx.table[slot].state == 1) {
        const float high = wk_host(wk_word_f32(ctx, slot, 0)), low = wk_host(wk_word_f32(ctx, slot, 1));
        const float h = (high - low) * 0.5f;
        const Ps2Float angle = wk_word_f32(ctx, slot, 2);
        // The level follows a cosine about the middle of the two heights. With high 30 and low 20,
        // an angle of 0 gives 30, a quarter turn 25 and a half turn 20.
        ctx.table[slot].position.z = wk_console(host::cos_f32(wk_host(angle)) * h + low + h);
        const HeroRecord& hero = ctx.hero;
        const bool held = hero.state_kind == 20 || hero.state_kind == 25 || hero.state == 61 || hero.state == 123 ||
                          hero.state == 124;
        // While the hero is in one of these states the angle stands still and so does the level;
        // the swing then goes on from the same point.
        if (!held) wk_set_f32(ctx, slot, 2, formats::angle_add_wrap(angle, wk_word_f32(ctx, slot, 3)));
        // The common tail writes the tag for kind 3 only, so this kind does it here.
        if (body >= 0) water_body_write_tag(water, body, water.water_tag);
        water_random_drip(ctx.seed, water, body, 200, Ps2Float::from_host(-0.05f));
    }
    if (body >= 0) wk_common_tail(ctx, slot, kind, body);
}

}  // namespace qz::game
