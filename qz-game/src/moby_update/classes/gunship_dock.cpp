// The support gunship's dock (kind 58): the slow turn toward the bearing the
// gunship hands it and the animation states its commands drive.
#include <algorithm>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

namespace {

namespace gdf = gunship_dock_field;
namespace gdh = creature_host;

constexpr uint32_t kDockHeroItemMode = 5;

// The hero has the gunship's item out: its item mode 5 with the mode byte set.
bool dock_hero_mode(const HeroRecord& hero) { return hero.item_snapshot != 0 && hero.item_mode == kDockHeroItemMode; }

// The end bit of the animation: states 2, 4, 6 and 7 wait on it, while 1, 3 and 5 wait on a
// command.
bool dock_ended(const MobyRecord& m) { return (m.anim.advance_flags & 2u) != 0; }

// Starts the sequence unless it is the one most recently started, then
// moves to the next state.
void dock_go(ServicesContext& ctx, uint64_t m, uint8_t sequence, int32_t blend, uint8_t next) {
    // The sequence may already be the running one; it is then not restarted, but the state still
    // moves on.
    if (ctx.table[m].anim.target_sequence != sequence) moby_play_anim(ctx, m, sequence, 0, gdh::scaled_frames(ctx, blend));
    ctx.table[m].state = next;
}

void dock_turn(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float heading = gdh::f(t[m].rotation.z);
    const float e = wrap_angle(gdh::pvar_f32(t, m, gdf::kBearing) - heading);
    float s = gdh::pvar_f32(t, m, gdf::kTurnSpeed);
    s = s - 0.0015998853f * s + std::clamp(e / 0.15707964f, -1.0f, 1.0f) * 0.0017453295f;
    // Bounding the step by the error itself stops an overshoot: with 0.001 left and a speed of
    // 0.01 the dock turns 0.001, lands on the bearing and keeps only that much speed.
    const float ae = gdh::abs_by_compare(e);
    s = std::clamp(s, -ae, ae);
    t[m].rotation.z = gdh::w(wrap_angle(heading + s));
    gdh::set_pvar_f32(t, m, gdf::kTurnSpeed, s);
}

}  // namespace

// Command and end bit are read once at the top, so a call moves at most one state. The round goes
// from 1 through 2 to 3, on a launch through 4, 5 and 6 back to 3, and by way of 7 to 1 again.
void gunship_dock_anim_step(ServicesContext& ctx, uint64_t m) {
    MobyRecord& d = ctx.table[m];
    const uint8_t c = d.scene_state;
    const bool ended = dock_ended(d);
    const bool rest = c == 1 || c == 7;
    switch (d.state) {
        case 0:
            if (d.anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, 0);
            d.state = 1;
            // Starting from its own heading leaves the error at 0 until another bearing is
            // written.
            if (d.pvars.size() >= 4) pvar_write_f32(ctx.table, m, gdf::kBearing, d.rotation.z);
            return;
        case 1:
            if (c == 3 || c == 4 || c == 5) dock_go(ctx, m, 1, 10, 2);
            return;
        case 2:
            if (ended) dock_go(ctx, m, 2, 3, 3);
            return;
        case 3:
            if (rest) {
                dock_go(ctx, m, 6, 3, 7);
            } else if (c == 4 || c == 5) {
                dock_go(ctx, m, 3, 3, 4);
            }
            return;
        case 4:
            if (ended) dock_go(ctx, m, 4, 3, kGunshipDockLaunched);
            return;
        case 5:
            if (c == 1 || c == 3 || c == 6 || c == 7) dock_go(ctx, m, 5, 3, 6);
            return;
        case 6:
            if (ended) dock_go(ctx, m, rest ? 6 : 2, 3, rest ? 7 : 3);
            return;
        case 7:
            if (ended) dock_go(ctx, m, 0, 3, 1);
            return;
        default: return;
    }
}

void gunship_dock_update(ServicesContext& ctx, uint64_t m) {
    const MobyRecord& d = ctx.table[m];
    // State 0 is left out because the bearing is only seeded in the step below; turning first
    // would chase whatever the block held.
    if (d.pvars.size() >= gdf::kTurnBlock && d.state != 0 && dock_hero_mode(ctx.hero)) dock_turn(ctx, m);
    gunship_dock_anim_step(ctx, m);
}

}  // namespace qz::game
