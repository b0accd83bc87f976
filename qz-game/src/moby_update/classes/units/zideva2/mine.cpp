// The level-18 boss's mine (see mine.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/mine.hpp"

#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"

namespace qz::game {

namespace {

namespace vmnp = vuduza_mine_pvar;
namespace vmns = vuduza_mine_state;
using host_words::f;
using host_words::h;

// Drives one mine that drops to a stored floor height, rolls to a stop, arms itself and then
// creeps toward a nearby target. In the live states the blast check comes before the movement, and
// a mine that goes off or is switched off there does nothing more that frame. Going inert does not
// despawn the moby: its row stays in the table. Hits arrive through the damage slot, while the
// creep reports a close target through the heavy flag, which the next frame's check reads.
constexpr uint32_t kVuduzaMineLiveHits = 0x330000u;
constexpr uint32_t kVuduzaMineHeroHold = 114;
constexpr float kVuduzaMineGravity = 0.0027777781f;
constexpr float kVuduzaMineRollStart = -0.083333336f;
constexpr float kVuduzaMineRollLoss = 0.001388889f;
constexpr float kVuduzaMineCreepPull = 0.0016666669f;
constexpr float kVuduzaMineCreepTop = 0.05f;
constexpr ExplosionRecord kVuduzaMineHeavyBlast{1.5f, 1.0f, 3.0f, 1.5f, 9.0f, 1.5f, 0.0f, 20, 6, 32, 0, 1, 1};
constexpr ExplosionRecord kVuduzaMineLightBlast{0.0f, 0.0f, 1.0f, 0.5f, 9.0f, 0.5f, 0.0f, 5, 2, 8, 0, 1, 0};

float vuduza_mine_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void vuduza_mine_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }

// Ignores height, so a mine high above its target still counts as near.
float vuduza_mine_flat(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The other flag bits are kept. The state matters as much as the flags: the update skips the blast
// check for inert mines, so a mine cannot go off again from there.
void vuduza_mine_make_inert(MobyRecord& m) {
    m.kept_in_grid = 0;
    m.state = vmns::kInert;
    m.flags = static_cast<uint16_t>((m.flags | 0x41u) & ~0x1000u);
}

// A live hit on the mine from anything but kind 2; the slot is cleared in
// every case.
bool vuduza_mine_hit(ServicesContext& ctx, uint64_t row) {
    bool hit = false;
    if (const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, row)) {
        const DamageRecord& r = at(ctx.game.damage_table.records, *e);
        // One common bit with the mask is enough. A hit that fails either test is dropped for
        // good, because the slot is cleared below all the same.
        hit = (wrapping_cast<uint32_t>(r.hit_kind) & kVuduzaMineLiveHits) != 0 && r.source_kind != kNoHitKind;
    }
    ctx.table[row].damage_slot = 255;
    return hit;
}

// The hero holds or stands on the mine: his moby contact (kind 1) or his
// wall contact names it.
bool vuduza_mine_touched(const ServicesContext& ctx, uint64_t row) {
    const HeroRecord& hero = ctx.hero;
    return (hero.collision_hit_kind == kHitMoby && hero.collision_hit_moby == row) ||
           (hero.wall_hit_kind == kHitMoby && hero.wall_hit_moby == row);
}

// The blast check; true when the mine went off or was made inert.
bool vuduza_mine_blast_check(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // While the hero is in his scripted hold the mine is put away without an explosion, whatever
    // hit or touch is pending.
    if (ctx.hero.state == kVuduzaMineHeroHold) {
        vuduza_mine_make_inert(t[row]);
        return true;
    }
    // Taken before the tests below so that the damage slot is cleared even when a touch or the
    // heavy flag decides the blast.
    const bool hit = vuduza_mine_hit(ctx, row);
    const ExplosionRecord* blast = nullptr;
    // Contact and the heavy flag outrank the rest: the fuse is not even counted down in such a
    // frame, and a hit in the same frame does not weaken the blast.
    if (vuduza_mine_touched(ctx, row) || pvar_read_u32(t, row, vmnp::kHeavy) != 0) {
        blast = &kVuduzaMineHeavyBlast;
    } else {
        const uint32_t fuse = pvar_countdown_u32(t, row, vmnp::kFuse);
        if (fuse != 0 || hit) blast = &kVuduzaMineLightBlast;
        else if (t[row].state == vmns::kFalling && vuduza_mine_flat(t[row].position, ctx.hero.position) < 2.0f)
            blast = &kVuduzaMineLightBlast;
    }
    if (blast == nullptr) return false;
    // The blast uses the mine's present position and comes before the mine is made inert.
    explode_at(ctx, *blast, row, t[row].position, 0);
    vuduza_mine_make_inert(t[row]);
    return true;
}

void vuduza_mine_fall(MobyArray& t, uint64_t row) {
    const Ps2Vec v = pvar_read_vec4(t, row, vmnp::kFall);
    MobyRecord& m = t[row];
    // The mine moves by the old speed first; gravity, 1/360 a frame, is taken off afterwards.
    m.position.x = f(h(m.position.x) + h(v.x));
    m.position.y = f(h(m.position.y) + h(v.y));
    m.position.z = f(h(m.position.z) + h(v.z));
    vuduza_mine_set_f32(t, row, vmnp::kRoll, h(v.z) - kVuduzaMineGravity);
    const float floor = vuduza_mine_f32(t, row, vmnp::kFloor);
    // A mine that has sunk below its floor is set exactly onto it, and the fall speed is replaced
    // by the roll's starting value.
    if (floor > h(t[row].position.z)) {
        t[row].position.z = f(floor);
        t[row].state = vmns::kRolling;
        vuduza_mine_set_f32(t, row, vmnp::kRoll, kVuduzaMineRollStart);
    }
}

void vuduza_mine_roll(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float v = vuduza_mine_f32(t, row, vmnp::kRoll);
    // A speed within one loss of zero becomes exactly 0, so it cannot flip sign for ever and the
    // stop test below can rely on equality. From 1/12 with a loss of 1/720 the roll lasts about 60
    // frames and covers about 2.5 units.
    if (v < 0.0f ? -v <= kVuduzaMineRollLoss : v <= kVuduzaMineRollLoss) v = 0.0f;
    else v = v < 0.0f ? v + kVuduzaMineRollLoss : v - kVuduzaMineRollLoss;
    vuduza_mine_set_f32(t, row, vmnp::kRoll, v);
    // The sign of the stored speed does not matter for the motion: its size moves the mine along
    // its heading and turns it about y.
    const float speed = v < 0.0f ? -v : v;
    MobyRecord& m = t[row];
    m.rotation.y = f(h(m.rotation.y) + speed);
    const float heading = h(m.rotation.z);
    m.position.x = f(h(m.position.x) + host::cos_f32(heading) * speed);
    m.position.y = f(h(m.position.y) + host::sin_f32(heading) * speed);
    if (v != 0.0f) return;
    // Reached once, in the frame the speed hits 0. The test keeps a sequence 1 that is already set
    // from starting over.
    if (m.anim.target_sequence != 1) moby_play_anim(ctx, row, 1, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 12));
    // Drops a hit that came in after this frame's blast check, so it does not count against the
    // newly armed mine.
    t[row].damage_slot = 255;
    t[row].state = vmns::kArmed;
}

void vuduza_mine_creep(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].anim.target_sequence == 1 && (t[row].anim.advance_flags & 2u) != 0)
        moby_play_anim(ctx, row, 2, 0, formats::ps2_scale_frames(ctx.game.frame_time_factor, 12));
    // The animation step above still runs for such a mine; just the chase is left out. This and
    // the returns below leave the stored creep speed as it was, to be taken up again later.
    if (t[row].always_active == 0) return;
    TargetPick pick;
    creature_find_target(pick, ctx, row, 6.0f, {}, 0, 0);
    if (pick.found != 1 || pick.mode == target_mode::kNone) return;
    const MobyRecord& target = t[pick.index];
    const Ps2Vec old = t[row].position;
    if (!(vuduza_mine_flat(old, target.position) < 6.0f)) return;
    float fx = h(target.position.x) - h(old.x), fy = h(target.position.y) - h(old.y);
    const float len = host::sqrt_f32(fx * fx + fy * fy);
    // Cuts the pull to 1/600 in the target's direction: a target 3 units off along x adds
    // (0.00167, 0). A shorter offset is used as it is.
    if (len > kVuduzaMineCreepPull) {
        fx = fx / len * kVuduzaMineCreepPull;
        fy = fy / len * kVuduzaMineCreepPull;
    }
    const Ps2Vec c = pvar_read_vec4(t, row, vmnp::kCreep);
    HostPoint4 v{h(c.x) + fx, h(c.y) + fy, h(c.z) - kVuduzaMineGravity, h(c.w) + (h(target.position.w) - h(old.w))};
    const float across = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    // Limits the flat speed alone. In a straight line from rest the cap of 0.05 is reached after
    // about 30 frames.
    if (across > kVuduzaMineCreepTop) {
        v[0] = v[0] / across * kVuduzaMineCreepTop;
        v[1] = v[1] / across * kVuduzaMineCreepTop;
    }
    moby_move_collide(ctx, row, 0.0f, 0.5f, 0.0f, v, 0);
    // What is stored is the distance really covered, not the one asked for, so a mine stopped by a
    // wall does not keep its speed into it.
    const Ps2Vec now = t[row].position;
    float dz = h(now.z) - h(old.z);
    // Climbing is not kept as speed, so a slope cannot throw the mine upward, and a drop is held
    // to 0.05 a frame.
    if (dz > 0.0f) dz = 0.0f;
    else if (dz < -kVuduzaMineCreepTop) dz = -kVuduzaMineCreepTop;
    pvar_write_vec4(t, row, vmnp::kCreep,
                    {f(h(now.x) - h(old.x)), f(h(now.y) - h(old.y)), f(dz), f(h(now.w) - h(old.w))});
    // For the hero, contact in the blast check does this job. Another target needs to be within 2
    // units, height included this time, and the mine then goes off in the next frame.
    if (pick.mode == target_mode::kHero) return;
    const Ps2Vec& p = t[pick.index].position;
    const float dx = h(p.x) - h(now.x), dy = h(p.y) - h(now.y), ez = h(p.z) - h(now.z);
    if (host::sqrt_f32(dx * dx + dy * dy + ez * ez) < 2.0f) pvar_write_u32(t, row, vmnp::kHeavy, 1);
}

}  // namespace

void vuduza_mine_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vmnp::kBlock) return;
    const uint8_t s = t[row].state;
    // Must test the state before the switch: the check can make the mine inert, and moving it
    // after that would be wrong.
    if ((s >= vmns::kFalling && s <= vmns::kArmed) || s > vmns::kInert) {
        if (vuduza_mine_blast_check(ctx, row)) return;
    }
    switch (t[row].state) {
        case vmns::kFresh:
            // A fresh mine does not start to fall; it goes inert in its first frame and stays so
            // until its state is set from elsewhere.
            vuduza_mine_make_inert(t[row]);
            vuduza_mine_set_f32(t, row, vmnp::kInertValue, 0.05f);
            break;
        case vmns::kFalling: vuduza_mine_fall(t, row); break;
        case vmns::kRolling: vuduza_mine_roll(ctx, row); break;
        case vmns::kArmed: vuduza_mine_creep(ctx, row); break;
        case vmns::kRigWait:
            if (creature_rig_update(ctx, row, vmnp::kRig) != 0) {
                t[row].state = vmns::kArmed;
                pvar_write_u16(t, row, vmnp::kRigCleared, 0);
            }
            break;
        default: break;
    }
}

}  // namespace qz::game
