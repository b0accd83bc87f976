/*
 * Lets the members of a moby group out one at a time from the releaser's own position. Once
 * group_count_alive returns zero for kParkedState, group_releaser_update takes the first living
 * member, release_place moves it to the releaser, and release_send_off starts it away from the
 * hero. That order matters, because the second step reads the speed scale and position written by
 * the first. The tally that limits releases lives in the releaser's private block.
 */
#include "qz-game/src/moby_update/classes/group_releaser.hpp"

#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using host_words::f;

constexpr float kReleasePi = 3.1415927f;

// Places member `row` at the releaser, with the shared fields a release
// gives it and, in a large enough block, the first creature values.
void release_place(ServicesContext& ctx, uint64_t releaser, uint64_t row) {
    namespace rp = released_pvar;
    MobyArray& t = ctx.table;
    const uint16_t cls = t[row].class_id;
    const std::optional<MobySpawnTemplate> for_grid = ctx.classes.class_spawn_template(cls);
    const std::optional<MobySpawnTemplate> for_scale = ctx.classes.class_spawn_template(cls);
    // A copy, so the values taken from the releaser stay fixed while the member's record is
    // written.
    const MobyRecord from = t[releaser];
    MobyRecord& m = t[row];
    m.activation_distance = 128;
    m.always_active = 1;
    m.spawn_mark = 128;
    m.render_word = from.render_word;
    m.colour = from.colour;
    m.kept_in_grid = for_grid ? for_grid->kept_in_grid : uint8_t{0};
    m.flags |= 0x1020u;
    m.scale = for_scale ? for_scale->scale : ps2::kZero;
    m.position = from.position;
    m.rotation = from.rotation;
    if (t[row].pvars.size() >= rp::kLeastBlock) {
        pvar_write_f32(t, row, rp::kSpeedScale, ps2::kOne);
        pvar_write_f32(t, row, rp::kWaitA, f(3.0f));
        pvar_write_u32(t, row, rp::kMode, 819);
        pvar_write_f32(t, row, rp::kRange, f(30.0f));
    }
    // Must follow the new position and kept_in_grid value, which the grid entry has to reflect.
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
}

// Primes a large enough member to run and turns it away from the hero.
void release_send_off(ServicesContext& ctx, uint64_t row) {
    namespace rp = released_pvar;
    MobyArray& t = ctx.table;
    // The same size test as in release_place, so the speed scale read below has just been set to
    // 1. A smaller member is placed but keeps its state.
    if (t[row].pvars.size() < rp::kLeastBlock) return;
    const float speed = 0.8f * pvar_read_word(t, row, rp::kSpeedScale).to_host();
    pvar_write_u32(t, row, rp::kTurnMode, 8);
    // The speed as an integer in 1/1024 units: 0.8 * 1024 = 819.2, with the fraction lost.
    pvar_write_u32(t, row, rp::kTurnSpeedInt, wrapping_cast<uint32_t>(saturating_cast<int32_t>(speed * 1024.0f)));
    pvar_write_f32(t, row, rp::kTurnRate, f(7.0f));
    pvar_write_f32(t, row, rp::kTurnSpeed, f(speed));
    pvar_write_f32(t, row, rp::kTurnLimit, f(13.0f));
    pvar_write_f32(t, row, rp::kLaunchAcross, ps2::kZero);
    pvar_write_f32(t, row, rp::kLaunchUp, ps2::kZero);
    const MobyRecord& m = t[row];
    const float heading = release_heading(ctx.hero.position.x.to_host(), ctx.hero.position.y.to_host(),
                                          m.position.x.to_host(), m.position.y.to_host());
    creature_jump_start(ctx, row, rp::kRig, heading, 5, 8, 0);
    t[row].state = kReleasedState;
}

}  // namespace

// Adds half a turn to the direction towards the hero, giving the one away from it. With the hero
// at (0, 10) and the member at (0, 0), pi/2 becomes 3 pi/2, which points along -y. Equal positions
// have no direction and give -pi.
float release_heading(float hx, float hy, float x, float y) {
    const float dy = hy - y, dx = hx - x;
    if (dx == 0.0f && dy == 0.0f) return -kReleasePi;
    return host::one_turn_wrap(host::atan2_f32(dy, dx) + kReleasePi);
}

void group_releaser_update(ServicesContext& ctx, uint64_t slot) {
    namespace gp = group_releaser_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < gp::kBlock) return;
    // The first update only arms the releaser, so a release happens on the second at the earliest.
    if (t[slot].state == 0) {
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1) return;
    const int32_t group = wrapping_cast<int32_t>(pvar_read_u32(t, slot, gp::kGroup));
    if (group < 0) return;
    if (group_count_alive(ctx, group, kParkedState) != 0) return;
    const uint32_t count = pvar_read_u32(t, slot, gp::kCount);
    // Counts from 0 to the limit inclusive pass, so a limit of 3 would allow four tries.
    if (count > kReleaseLimit) return;
    // Raised before the search, so a try that finds no living member is used up as well.
    pvar_write_u32(t, slot, gp::kCount, count + 1);
    const auto [found, member] = group_find_first(ctx, group, group_filter::kAlive);
    if (!found) return;
    release_place(ctx, slot, member);
    release_send_off(ctx, member);
}

}  // namespace qz::game
