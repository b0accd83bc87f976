// The crawler nest (see crawler_nest.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/crawler_nest.hpp"

#include <optional>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace cnp = crawler_nest_pvar;
namespace cns = crawler_nest_state;

// Runs the nest as a state machine held in the moby's state byte and a 12-byte block. The update
// waits for the hero to enter a cuboid, plays the opening animation, then gives its ticks to the
// release step, which counts a timer down and drops one dormant group member at the nest's
// position. A release takes the member out of the dormant state, so the next pass over the same
// group finds another. Once no dormant member is left the nest is done and later ticks change
// nothing.
constexpr uint64_t kCrawlerNestLeapBlock = 384;
constexpr int32_t kCrawlerNestReleaseFrames = 20;

int32_t crawler_nest_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return static_cast<int32_t>(pvar_read_u32(t, row, at));
}

// Must follow a write to the rotation, or the matrix keeps the old facing.
void crawler_nest_rebuild_rows(MobyRecord& m) {
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    for (size_t r = 0; r < 3; ++r) {
        m.matrix[4 * r] = rows[r].x;
        m.matrix[4 * r + 1] = rows[r].y;
        m.matrix[4 * r + 2] = rows[r].z;
        m.matrix[4 * r + 3] = rows[r].w;
    }
}

// A timer of 0 or 1 releases on this tick. A release sets it to 20 scaled frames: from 20,
// nineteen ticks count down to 1 and the twentieth releases again.
void crawler_nest_release_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t timer = crawler_nest_i32(t, row, cnp::kTimer);
    if (timer > 1) {
        pvar_write_u32(t, row, cnp::kTimer, static_cast<uint32_t>(timer - 1));
        return;
    }
    pvar_write_u32(t, row, cnp::kTimer, 0);
    const int32_t g = crawler_nest_i32(t, row, cnp::kGroup);
    // A value past a signed byte names no group.
    const bool fits = g >= -128 && g <= 127;
    bool released = false;
    if (fits) {
        const formats::Ps2Vec at = t[row].position;
        for (const uint64_t member : group_members(ctx, g)) {
            if (member >= t.size()) continue;
            if (crawler_nest_release(ctx, member, at)) {
                released = true;
                break;
            }
        }
    }
    // Also reached when the group id is out of range or the group is empty.
    if (!released) {
        t[row].state = cns::kDone;
        return;
    }
    pvar_write_u32(t, row, cnp::kTimer,
                   static_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, kCrawlerNestReleaseFrames)));
}

}  // namespace

bool crawler_nest_release(ServicesContext& ctx, uint64_t member, const formats::Ps2Vec& at) {
    MobyArray& t = ctx.table;
    if (member >= t.size() || t[member].state != crawler_state::kDormant) return false;
    MobyRecord& m = t[member];
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    m.position = at;
    m.state = crawler_state::kFalling;
    // Clears 0x1000, 0x0040 and 0x0001, then sets 0x1000: flags of 0x0041 become 0x1000, and the
    // other bits stay.
    m.flags = static_cast<uint16_t>((m.flags & ~0x1041u) | 0x1000u);
    m.rotation = {};
    m.rotation.z = ps2_rand_angle(ctx.seed);
    crawler_nest_rebuild_rows(m);
    // A shorter block skips the leap and with it the second draw from the seed; the member still
    // falls with a random facing.
    if (m.pvars.size() >= kCrawlerNestLeapBlock) {
        pvar_write_u32(t, member, 0x134, 0);
        pvar_write_u32(t, member, 0x144, 5);
        pvar_write_u8(t, member, 0x15d, 3);
        pvar_write_f32(t, member, crawler_pvar::kLeapRise, formats::Ps2Float::from_host(0.033333335f));
        pvar_write_f32(t, member, crawler_pvar::kLeapGravity, formats::Ps2Float::from_host(0.0055555557f));
        pvar_write_f32(t, member, crawler_pvar::kLeapSpeed, formats::Ps2Float::from_host(0.033333335f));
        const float heading = ps2_rand_angle(ctx.seed).to_host();
        creature_jump_start(ctx, member, crawler_pvar::kRig, heading, 2, 1, 0);
        // Byte 0x12b less 128 (modulo 256): the top bit of word 0x128 flips.
        pvar_write_u32(t, member, 0x128, pvar_read_u32(t, member, 0x128) ^ 0x80000000u);
    }
    return true;
}

void crawler_nest_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (row >= t.size() || t[row].pvars.size() < cnp::kBlock) return;
    switch (t[row].state) {
        case cns::kClosed:
            // The sign test comes first, so a negative cuboid is not looked up.
            if (crawler_nest_i32(t, row, cnp::kCuboid) >= 0 && hero_in_cuboid(ctx, crawler_nest_i32(t, row, cnp::kCuboid))) {
                t[row].state = cns::kOpening;
                if (t[row].anim.target_sequence != 1) moby_play_anim(ctx, row, 1, 0, 5);
            }
            break;
        case cns::kOpening:
            if (moby_anim_flag1(t, row) != 0) {
                // A group above 127 still goes on to releasing, where the release step finds no
                // member and finishes.
                t[row].state = crawler_nest_i32(t, row, cnp::kGroup) < 0 ? cns::kDone : cns::kReleasing;
                if (t[row].anim.target_sequence != 2) moby_play_anim(ctx, row, 2, 0, 5);
            }
            break;
        case cns::kReleasing:
            crawler_nest_release_step(ctx, row);
            break;
        default:
            break;
    }
}

}  // namespace qz::game
