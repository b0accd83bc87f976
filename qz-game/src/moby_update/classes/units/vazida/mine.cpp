// The floating mine: arming, hover, trigger, blast and return (see mine.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/mine_glow.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vmn_p = vazida_mine_pvar;
namespace vmn_s = vazida_mine_state;
namespace vmn_h = creature_host;

constexpr uint32_t kMineLevel = 16;
constexpr uint16_t kMineSparedShooterClass = 643;
constexpr uint32_t kMineLiveHits = 0x00230000u;
constexpr float kMineHover = 0.7f;
constexpr float kMineProbeUp = 0.5f;
// An absolute height, not a distance below the mine, so ground lower than this is not found.
constexpr float kMineProbeFloor = 0.01f;
constexpr float kMineHoverGain = 0.03f;
constexpr float kMineHoverDamping = 0.3f;
constexpr float kMineViewFar = 64.0f;
constexpr float kMineViewRadius = 3.0f;
// Both bits are set by the blast and cleared together on the return, whatever they held before.
constexpr uint16_t kMineHiddenFlags = 0x41;

// Touched: a blast of 3.0 carrying a hit of 1.0; set off otherwise: no
// reach. Shells 3.0 and 5.0, the far shells beyond 9.0, effect scale 1.0,
// glow 15.0; 10 sparks, 20 fire pairs, 60 embers, one debris piece; no
// sound; a shake.
constexpr ExplosionRecord kMineTouchedBlast{3.0f, 1.0f, 3.0f, 5.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 1, -1, 1};
// Differs from the touched blast only in its first two numbers, reach and hit; the visible effect
// is the same.
constexpr ExplosionRecord kMineHitBlast{0.0f, 0.0f, 3.0f, 5.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 1, -1, 1};

// The carrier's row while the word names a moby of the table.
std::optional<uint64_t> vmn_carrier(const MobyArray& t, uint64_t row) {
    // The word holds the row plus one, so 6 means row 5, and 0 becomes -1, which reads as no
    // carrier. The 64-bit arithmetic keeps the subtraction from overflowing on any stored word.
    const int64_t n = static_cast<int64_t>(vmn_h::pvar_i32(t, row, vmn_p::kCarrier)) - 1;
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// Waits for the carrier to let go or, for a placed mine, settles it and arms it within a single
// tick.
void vmn_idle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Forgets any measured height, so that vmn_hover measures afresh where the mine is when it
    // becomes armed, not where it was spawned.
    vmn_h::set_pvar_f32(t, row, vmn_p::kRest, -1.0f);
    if (const std::optional<uint64_t> carrier = vmn_carrier(t, row)) {
        // One of two ways a carried mine gets armed: the carrier's state has reached 128 or more.
        // The other is the mine drone setting the armed state itself at the end of its outward
        // path.
        if (t[*carrier].state >= 128) t[row].state = vmn_s::kArmed;
    } else {
        t[row].position.z = vmn_h::w(vazida_mine_ground_height(ctx, row));
        // The limits are 0.6 to 1.2 degrees in radians for x, then 0.4 to 0.8 for y and 0.2 to 0.4
        // for z. The draws share the game's seed, so their number and order affect later random
        // results. A carried mine got its rates from the drone at its spawn.
        pvar_write_f32(t, row, vmn_p::kSpin, ps2_rand_float(ctx.seed, vmn_h::w(0.010471975f), vmn_h::w(0.02094395f)));
        pvar_write_f32(t, row, vmn_p::kSpin + 4,
                       ps2_rand_float(ctx.seed, vmn_h::w(0.006981317f), vmn_h::w(0.013962634f)));
        pvar_write_f32(t, row, vmn_p::kSpin + 8,
                       ps2_rand_float(ctx.seed, vmn_h::w(0.0034906585f), vmn_h::w(0.006981317f)));
        t[row].state = vmn_s::kArmed;
    }
    mine_glow_pulse(t, row, vmn_p::kGlow, vmn_p::kSpin);
}

// The hover toward the rest height; false when a carried mine went with it.
bool vmn_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Measured once per arming and then kept, so the mine holds its height instead of querying the
    // collision on each tick.
    if (vmn_h::pvar_f32(t, row, vmn_p::kRest) < 0.0f)
        vmn_h::set_pvar_f32(t, row, vmn_p::kRest, vazida_mine_ground_height(ctx, row));
    Ps2Float lift = pvar_read_word(t, row, vmn_p::kLift);
    const Ps2Float gap = formats::ps2_sub(pvar_read_word(t, row, vmn_p::kRest), t[row].position.z);
    // The vertical speed in the block is carried from tick to tick: the step adjusts it by the gap
    // to the rest height and damps it, and the result is then added to the height.
    formats::ps2_damped_step(gap, vmn_h::w(kMineHoverGain), vmn_h::w(kMineHoverDamping), Ps2Float{}, lift);
    lift = formats::ps2_to_ieee(lift);
    pvar_write_f32(t, row, vmn_p::kLift, lift);
    t[row].position.z = formats::ps2_to_ieee(formats::ps2_add(t[row].position.z, lift));
    // Rows from first_dynamic up were spawned during play. Such a mine lasts only while the hero
    // grinds, whereas placed mines in lower rows are unaffected.
    if (row >= t.first_dynamic && ctx.hero.state_kind != hero_kind::kGrind) {
        despawn_moby(ctx, row);
        return false;
    }
    return true;
}

// Whether the mine goes off this tick; `touched` tells whether the hero
// touched it.
bool vmn_set_off(ServicesContext& ctx, uint64_t row, bool& touched) {
    // Set before any return, because the caller picks the blast by it even when a hit was the
    // cause.
    touched = ctx.hero.collision_hit_kind == kHitMoby && ctx.hero.collision_hit_moby == row;
    const DamageRecord hit = creature_hit_record(ctx, row, kMineLiveHits);
    // Three cases: with no hit only a touch counts; a hit of source kind 0 always sets the mine
    // off; for other kinds the source is looked up as a row, and a shooter of the spared class has
    // no effect unless the hero touches the mine too.
    if (hit.source_kind == kNoHitKind) return touched;
    if (hit.source_kind == 0) return true;
    const bool spared = hit.source < ctx.table.size() && ctx.table[hit.source].class_id == kMineSparedShooterClass;
    return !spared || touched;
}

void vmn_explode(ServicesContext& ctx, uint64_t row, bool touched) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, row);
    // Must come before the despawn below, as it still uses the row and its position.
    explode_at(ctx, touched ? kMineTouchedBlast : kMineHitBlast, row, t[row].position, 0);
    if (row >= t.first_dynamic) {
        despawn_moby(ctx, row);
        return;
    }
    // A placed mine keeps its row and is only hidden, so vmn_hidden can bring it back on the same
    // spot.
    MobyRecord& m = t[row];
    m.activation_distance = 255;
    m.flags = static_cast<uint16_t>(m.flags | kMineHiddenFlags);
    m.damage_slot = 255;
    m.kept_in_grid = 0;
    m.state = vmn_s::kHidden;
}

void vmn_armed(ServicesContext& ctx, uint64_t row) {
    // False means the row has just been despawned, so nothing may touch it afterwards. On other
    // levels the hover is skipped, and with it the grind test.
    if (ctx.game.current_level == kMineLevel && !vmn_hover(ctx, row)) return;
    bool touched = false;
    if (vmn_set_off(ctx, row, touched)) {
        vmn_explode(ctx, row, touched);
        return;
    }
    mine_glow_pulse(ctx.table, row, vmn_p::kGlow, vmn_p::kSpin);
}

void vmn_hidden(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    // Tests a sphere of radius 3 around the mine, so it reappears only when the whole
    // neighbourhood is out of view and nobody sees it pop in. Without a view it stays hidden.
    if (ctx.view != nullptr &&
        sphere_outside_view(*ctx.view, vmn_h::w(kMineViewFar),
                            {m.position.x, m.position.y, m.position.z, vmn_h::w(kMineViewRadius)})) {
        // Straight back to armed, not idle: height, spin rates and glow phase are still valid from
        // before the blast.
        m.state = vmn_s::kArmed;
        m.flags = static_cast<uint16_t>(m.flags & ~kMineHiddenFlags);
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        // The blast cleared this value, so it is fetched from the class again, with 0 when the
        // class has no template.
        m.kept_in_grid = tpl ? tpl->kept_in_grid : uint8_t{0};
    }
    mine_glow_pulse(t, row, vmn_p::kGlow, vmn_p::kSpin);
}

}  // namespace

// The probe begins above the mine so that ground level with its centre is still hit. A mine at z
// 15 probes from 15.5 down to 0.01; ground at 12 gives 12.7.
float vazida_mine_ground_height(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position;
    const Ps2Vec top{p.x, p.y, formats::ps2_add(p.z, vmn_h::w(kMineProbeUp)), p.w};
    const Ps2Vec floor{p.x, p.y, vmn_h::w(kMineProbeFloor), p.w};
    const CollisionResult hit = collision_segment_query(ctx, top, floor, 2, 0, 0);
    const float g = hit.kind != kHitNone ? hit.point.z.to_host() : 0.0f;
    if (!std::isfinite(g)) return vmn_h::finite_or_limit(g);
    return g + kMineHover;
}

// Each tick runs one state. Idle leads to armed; armed leads to the blast, which removes a spawned
// mine or hides a placed one; hidden leads back to armed. The block is grown first, as every state
// reads or writes fields in it.
void vazida_mine_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, vmn_p::kBlock);
    switch (ctx.table[row].state) {
        case vmn_s::kIdle: vmn_idle(ctx, row); return;
        case vmn_s::kArmed: vmn_armed(ctx, row); return;
        case vmn_s::kHidden: vmn_hidden(ctx, row); return;
        default: return;
    }
}

}  // namespace qz::game
