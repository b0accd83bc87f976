// The swamp mines: the conveyor's hits, set-up and carrying with the
// respawn of removed mines; the conveyor mine's ride, trigger, chase and
// blast; the hunter mine's spin, wake and chase; the bob, contact and ground
// steps they share.
#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace mnh = creature_host;
namespace mcv = mine_conveyor_pv;
namespace cmv = conveyor_mine_pv;
namespace hmv = hunter_mine_pv;
namespace cms = conveyor_mine_state;
namespace hms = hunter_mine_state;
using SwampMineVec = mnh::Vec4;

// Runs two kinds of mine and the conveyor that carries one of them. The conveyor's update walks a
// point per mine round a closed loop of region vertices and writes it into the mine's private
// block; the riding mine's own update then moves it onto that point until something wakes it.
// Removed mines stay in the conveyor's care, which counts down their delay and puts them back into
// play. The hunter mine has no conveyor and spins in place until it wakes. Both chase a target,
// sharing the bob, contact and ground steps, and end in a blast or a removal.
constexpr float kSwampMinePi = 3.14159265f;
constexpr float kSwampMineTwoPi = 6.28318531f;
// One sixtieth: turns a speed per second into a distance per tick, so a speed of 3 gives 0.05.
constexpr float kSwampMineTick = 0.016666668f;
constexpr float kSwampMineTurnDamping = 0.052359883f, kSwampMineTurnLimit = 0.104719765f;

int32_t swamp_mine_i32(const MobyArray& t, uint64_t m, uint64_t at) { return mnh::pvar_i32(t, m, at); }
void swamp_mine_set_i32(MobyArray& t, uint64_t m, uint64_t at, int32_t v) {
    pvar_write_u32(t, m, at, wrapping_cast<uint32_t>(v));
}
uint8_t swamp_mine_u8(const MobyArray& t, uint64_t m, uint64_t offset) { return at(t[m].pvars, offset); }
float swamp_mine_f32(const MobyArray& t, uint64_t m, uint64_t at) { return mnh::pvar_f32(t, m, at); }
SwampMineVec swamp_mine_pos(const MobyArray& t, uint64_t m) { return mnh::vec(t[m].position); }

// A zero offset gives heading 0 without calling the arctangent.
float swamp_mine_heading_to(float dx, float dy) { return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

// Folded into [-pi, pi).
float swamp_mine_fold(float a) {
    // Adds or takes off a single turn, so the input must lie less than one turn outside the range.
    // For example 3.5 becomes 3.5 - 6.283 = -2.783.
    if (!(a < kSwampMinePi)) return a - kSwampMineTwoPi;
    if (a < -kSwampMinePi) return a + kSwampMineTwoPi;
    return a;
}

bool swamp_mine_removed(const MobyRecord& m) {
    return moby_state::is_removed(m.state);
}

bool swamp_mine_of_family(uint16_t class_id) {
    return std::find(kMineFamilyClasses.begin(), kMineFamilyClasses.end(), class_id) != kMineFamilyClasses.end();
}

// The moby a slot word names, when it is a slot of the table.
std::optional<uint64_t> swamp_mine_slot(const MobyArray& t, int32_t n) {
    // The sign is tested before the cast, which would turn a negative number into a huge index.
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// The moby's hit of this tick: its own damage entry with a live-hit bit of
// 0x230000; an entry without one clears the slot.
DamageRecord swamp_mine_hit_record(ServicesContext& ctx, uint64_t m) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, m);
    if (!e) return none;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    // Without a live bit the entry is let go here, so the mine does not look at it again on the
    // next tick.
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x230000u) == 0) {
        ctx.table[m].damage_slot = 255;
        return none;
    }
    return rec;
}

// What hit the mine this tick: nothing (no hit, or one too weak to count), a
// moby of some class, or a hit without a source (which harms nobody).
struct SwampMineHit {
    bool hit = false;
    std::optional<uint16_t> from;
};

SwampMineHit swamp_mine_hit_source(ServicesContext& ctx, uint64_t m) {
    HitReaction r;
    creature_hit_react(r, ctx, m, swamp_mine_hit_record(ctx, m), 32, 0, 4);
    // Responses of 0 and 1, and negative ones, count as no hit at all.
    if (wrapping_cast<int32_t>(r.response) < 2) return {};
    SwampMineHit out;
    out.hit = true;
    const DamageRecord& rec = r.record;
    // The source is used as a slot number only when bit 0 of its kind is set and it lies inside
    // the table. Otherwise the hit stands but `from` stays empty.
    if ((rec.source_kind & 1u) != 0 && rec.source < ctx.table.size()) out.from = ctx.table[rec.source].class_id;
    return out;
}

// A hit that harms the mine: one from a moby whose class is not among `spared`.
bool swamp_mine_harmed(const SwampMineHit& h, std::initializer_list<uint16_t> spared) {
    // A hit without a known source class is dropped here, so the callers' lists only need to name
    // classes.
    if (!h.hit || !h.from) return false;
    return std::find(spared.begin(), spared.end(), *h.from) == spared.end();
}

// A sphere of 0.75 around the point 0.75 above the mine, carrying a hit along
// `v`: true when it meets a moby and the last one met is not of the family.
bool swamp_mine_contact(ServicesContext& ctx, uint64_t m, const SwampMineVec& v) {
    MobyArray& t = ctx.table;
    HitTemplate hit;
    // Names the mine as the source in the form swamp_mine_hit_source reads: bit 0 set and a slot
    // number.
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = mnh::words(v);
    hit.hit_kind = 65537;
    hit.strength = mnh::w(1.0f);
    hit.direction_present = 1;
    const SwampMineVec p = swamp_mine_pos(t, m);
    const Ps2Vec centre = mnh::point(p[0], p[1], p[2] + 0.75f, p[3]);
    const std::vector<uint64_t> met =
        collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, mnh::w(0.75f), centre, 16, 1, m, hit);
    // The empty test must come first, since back() needs at least one element. A family mine met
    // last gives false, so it does not set this mine off.
    return !met.empty() && !swamp_mine_of_family(t[met.back()].class_id);
}

// Onto the ground a probe of 0.55 finds just below the mine's middle.
void swamp_mine_snap_to_ground(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const SwampMineVec p = swamp_mine_pos(t, m);
    const CollisionResult r =
        collision_probe_ctx(ctx, mnh::point(p[0], p[1], p[2] + 0.55f, p[3]), mnh::w(0.55f), 0, 1, m);
    // Without a hit, or with bit 0 of the surface word clear, the mine keeps its height.
    if (r.kind == kHitNone || (r.surface_word & 1u) == 0) return;
    const SwampMineVec h = mnh::vec(r.point);
    // Takes back the 0.55 the probe was raised by: a point at height 10.55 sets the mine down at
    // 10.0. The w component stays the mine's own.
    t[m].position = mnh::point(h[0], h[1], h[2] - 0.55f, p[3]);
}

void swamp_mine_ground_band(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].always_active == 0) return;
    // The ground band is worked out only for mines within 27 units of the view.
    if (creature_host::gap3(swamp_mine_pos(t, m), mnh::vec(ctx.view_position)) > 27.0f) return;
    moby_ground_band(ctx, m);
    t[m].shadow_byte = 21;
}

// Whether the linked moby lies within 20 across and 3 in height.
bool swamp_mine_linked_near(const MobyArray& t, uint64_t m, uint64_t linked_at) {
    const int32_t n = swamp_mine_i32(t, m, linked_at);
    // Zero also means no link here, so a mine cannot be linked to slot 0, unlike the slots
    // swamp_mine_slot accepts.
    if (n <= 0 || static_cast<uint64_t>(n) >= t.size()) return false;
    const SwampMineVec a = swamp_mine_pos(t, m), b = swamp_mine_pos(t, static_cast<uint64_t>(n));
    return creature_host::flat_gap(a, b) <= 20.0f && mnh::abs_by_compare(b[2] - a[2]) <= 3.0f;
}

void swamp_mine_sequence_two_after_one(ServicesContext& ctx, uint64_t m) {
    const formats::MobyAnimState& a = ctx.table[m].anim;
    // The target test keeps sequence 2 from being requested again on every tick while the change
    // to it is still under way.
    if (a.target_sequence != 2 && a.current_sequence == 1 && (a.advance_flags & 2u) != 0)
        moby_play_anim(ctx, m, 2, 0, 10);
}

void swamp_mine_blast(ServicesContext& ctx, uint64_t m) {
    // Only sets off the explosion; the mine stays in play until the caller despawns it.
    explode_at(ctx, kMineBlast, m, ctx.table[m].position, 0);
}

// The conveyor's respawn delay in ticks (0 without a conveyor).
int32_t swamp_mine_respawn_ticks(ServicesContext& ctx, std::optional<uint64_t> conveyor) {
    // The block size is checked because the conveyor's block is extended only when its own update
    // runs.
    if (!conveyor || ctx.table[*conveyor].pvars.size() < mcv::kBlock) return 0;
    return mnh::scaled_frames(ctx, swamp_mine_i32(ctx.table, *conveyor, mcv::kRespawnDelay));
}

void swamp_mine_remove_for_respawn(ServicesContext& ctx, uint64_t m, std::optional<uint64_t> conveyor) {
    // Leaves the delay in the mine's block, where conveyor_carry counts it down while the mine is
    // out of play. Without a conveyor the word is left as it was.
    if (conveyor) swamp_mine_set_i32(ctx.table, m, cmv::kCountdown, swamp_mine_respawn_ticks(ctx, conveyor));
    despawn_moby(ctx, m);
}

// A removed mine back in play, as its class spawns it.
void swamp_mine_respawn_reset(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A class without a template gets zeros for its flags, grid setting and scale.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
    MobyRecord& r = t[m];
    r.state = cms::kStart;
    r.scene_state = mine_bob_phase::kNone;
    r.flags = tpl ? tpl->extra_flags : 0;
    r.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    r.spawn_mark = 255;
    r.scale = tpl ? tpl->scale : formats::ps2::kZero;
    r.reserved_7f80 = 32640;
    // The word from the update distance on: -65025.
    r.activation_distance = 0xff;
    // The four bytes ff 01 ff ff, lowest first, make 0xffff01ff, which is the -65025 named above.
    r.always_active = 0x01;
    r.applied_sequence = 0xff;
    r.template_byte = 0xff;
    r.damage_slot = 255;
    r.free_since = 0;
    // The mine takes over the hero's render word and colour; with no hero in the table it keeps
    // its own.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        r.render_word = t[ctx.hero_slot].render_word;
        r.colour = t[ctx.hero_slot].colour;
    }
    // Comes after the state, flags and grid setting are restored. The caller has already put the
    // mine at its new position.
    moby_refresh_grid(ctx.game, t, ctx.classes, m);
    // Refills the float at the header from the 16-bit word four bytes after it, so a stored 20
    // becomes 20.0. A mine without the header is left alone.
    const PvarOffset header = moby_target_offsets(t, m)[0];
    if (header.present)
        mnh::set_pvar_f32(t, m, header.offset, static_cast<float>(pvar_read_u16(t, m, header.offset + 4)));
}

// The region's vertex loop as spline points, each with its edge length.
std::vector<SplinePoint> swamp_mine_loop(const GameState& game, int32_t path) {
    // The index is used unchecked; zezadu_mines_update has already turned away invalid and empty
    // paths.
    const PathPoints& points = game.path_table[static_cast<size_t>(path)];
    std::vector<SplinePoint> out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const SwampMineVec p = mnh::vec(points[i]);
        out[i] = {p[0], p[1], p[2], p[3]};
    }
    return out;
}

// Drops the edge length held in w, which must not end up in a position.
SwampMineVec swamp_mine_spline_vec(const SplineVec& p) { return {p.x, p.y, p.z, 0.0f}; }

void conveyor_take_hit(ServicesContext& ctx, uint64_t c) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, c, swamp_mine_hit_record(ctx, c), mcv::kHealth, 0, 4);
    // With the health at zero, a hit of zero or more damage passes the test below and destroys the
    // conveyor.
    if (r.step == 1 || r.step == 2) mnh::set_pvar_f32(t, c, mcv::kHealth, 0.0f);
    if (wrapping_cast<int32_t>(r.response) > 1) {
        const float health = swamp_mine_f32(t, c, mcv::kHealth), damage = mnh::f(r.damage);
        // Damage equal to the health is enough to kill: 10 against 10 destroys it, 4 against 10
        // leaves 6.
        if (damage >= health) {
            mnh::set_pvar_f32(t, c, mcv::kHealth, 0.0f);
            // Passes the conveyor's end on to its group; a mine given this state blows itself up
            // in its own update.
            group_set_state(ctx, swamp_mine_i32(t, c, mcv::kGroup), cms::kConveyorKilled);
            explode_at(ctx, kMineConveyorBlast, c, t[c].position, 0);
            // Comes last, so the conveyor is left in the removed state that zezadu_mines_update
            // tests for on return.
            despawn_moby(ctx, c);
            return;
        }
        mnh::set_pvar_f32(t, c, mcv::kHealth, health - damage);
        pvar_write_u8(t, c, mcv::kFlashValue, 250);
        pvar_write_u16(t, c, mcv::kAfterHit, wrapping_cast<uint16_t>(mnh::scaled_frames(ctx, 60)));
        creature_flash_start(ctx, c, mcv::kFlash);
    }
    // Frees the slot whether or not the hit counted, so one entry is not applied on two ticks.
    t[c].damage_slot = 255;
}

std::vector<uint64_t> conveyor_members(const ServicesContext& ctx, uint64_t c) {
    const int32_t group = swamp_mine_i32(ctx.table, c, mcv::kGroup);
    // A group outside 0 to 127 gives an empty list, and the conveyor then has nothing to place or
    // carry.
    if (group < 0 || group > 127) return {};
    return group_members_filtered(ctx, group, group_filter::kPresent);
}

void conveyor_setup(ServicesContext& ctx, uint64_t c, int32_t path, const std::vector<uint64_t>& members) {
    MobyArray& t = ctx.table;
    // Has to run before the loop is copied, because swamp_mine_loop takes the edge lengths along
    // in w.
    swamp_region_edge_lengths(ctx.game, path);
    // The state stays 0 on this path, so the set-up is tried again next tick until the group has
    // members.
    if (members.empty()) return;
    moby_blob_shadow(ctx, 1.5f, c);
    const std::vector<SplinePoint> loop = swamp_mine_loop(ctx.game, path);
    const SwampMineVec me = swamp_mine_pos(t, c);
    float nearest = 1e11f;
    int32_t start = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const float d = creature_host::gap3(me, {loop[i].x, loop[i].y, loop[i].z, 0.0f});
        // Only a strictly smaller distance replaces the best one, so the earlier of two equally
        // near vertices wins.
        if (d < nearest) nearest = d, start = static_cast<int32_t>(i);
    }
    swamp_mine_set_i32(t, c, mcv::kStartVertex, start);
    SplineCursor cursor{start, 0.0f};
    SwampMineVec spot = {loop[0].x, loop[0].y, loop[0].z, 0.0f};
    const int32_t wanted = swamp_mine_i32(t, c, mcv::kCount);
    const float spacing = swamp_mine_f32(t, c, mcv::kSpacing);
    int32_t placed = 0;
    for (const uint64_t m : members) {
        if (placed >= wanted) break;
        // Enlarges the block before the writes below, which would otherwise fall outside it.
        pvar_extend(t, m, cmv::kBlock);
        // Stored as slot plus one, so that zero can mean no conveyor: slot 7 is kept as 8, and
        // conveyor_mine_update takes the one off again.
        swamp_mine_set_i32(t, m, cmv::kConveyor, wrapping_cast<int32_t>(static_cast<uint32_t>(c) + 1u));
        t[m].position = mnh::words(spot);
        mnh::set_pvar_vec(t, m, cmv::kPoint, spot);
        mnh::set_pvar_vec(t, m, cmv::kHome, spot);
        swamp_mine_set_i32(t, m, cmv::kSegment, cursor.index);
        swamp_mine_set_i32(t, m, cmv::kSegmentNext, cursor.index + 1);
        // The cursor keeps its place between passes, so the next spot is one more spacing further
        // along the loop.
        spot = swamp_mine_spline_vec(spline_point_at(loop, loop.size(), true, spacing, cursor).point);
        ++placed;
    }
    // Lowers the count to what the group could supply: 8 wanted with 5 members becomes 5, and
    // conveyor_carry then works with 5.
    if (placed < wanted) swamp_mine_set_i32(t, c, mcv::kCount, placed);
    if (swamp_mine_u8(t, c, mcv::kVulnerable) == 0) {
        t[c].kept_in_grid = 0;
        t[c].flags = static_cast<uint16_t>(t[c].flags & ~moby_flag::kCollected);
    }
    if (swamp_mine_u8(t, c, mcv::kSolid) == 0) t[c].flags = static_cast<uint16_t>(t[c].flags | 0x1u);
    // Set last, so carrying starts on the next tick with each placed mine's block filled in.
    t[c].state = 1;
}

void conveyor_carry(ServicesContext& ctx, uint64_t c, int32_t path, const std::vector<uint64_t>& members) {
    MobyArray& t = ctx.table;
    const std::vector<SplinePoint> loop = swamp_mine_loop(ctx.game, path);
    // The loop must have at least one point, or the clamp below would get an upper bound of -1.
    // The caller sees to that.
    const int32_t last = static_cast<int32_t>(loop.size()) - 1;
    const int32_t count = swamp_mine_i32(t, c, mcv::kCount);
    const float step = swamp_mine_f32(t, c, mcv::kSpeed) * kSwampMineTick;
    const int32_t delay = swamp_mine_i32(t, c, mcv::kRespawnDelay);
    const int32_t start = swamp_mine_i32(t, c, mcv::kStartVertex);
    int32_t seen = 0;
    for (const uint64_t m : members) {
        if (seen >= count) break;
        // Counted before the block test, so a member with a short block still uses up one of the
        // places.
        ++seen;
        if (t[m].pvars.size() < cmv::kBlock) continue;
        // A stored segment outside the loop is pulled back into range before it is used as an
        // index.
        const int32_t segment = std::clamp(swamp_mine_i32(t, m, cmv::kSegment), 0, last);
        const SplinePoint& v = at(loop, static_cast<size_t>(segment));
        const SwampMineVec was = mnh::pvar_vec(t, m, cmv::kPoint);
        // Rebuilds the place on the edge from the straight distance between the segment's vertex
        // and the old point. With the vertex at (0,0,0), the point at (2,0,0) and a step of 0.05,
        // the mine moves on to 2.05.
        SplineCursor cursor{segment, creature_host::gap3({v.x, v.y, v.z, 0.0f}, was)};
        const SwampMineVec now = swamp_mine_spline_vec(spline_point_at(loop, loop.size(), true, step, cursor).point);
        // The point moves on even while its mine is chasing or removed, so the mine's place on the
        // belt is kept for its return.
        mnh::set_pvar_vec(t, m, cmv::kPoint, now);
        swamp_mine_set_i32(t, m, cmv::kSegment, cursor.index);
        swamp_mine_set_i32(t, m, cmv::kSegmentNext, cursor.index + 1);
        // A mine in play moves itself in its own update, so only removed ones go further here. A
        // delay of -1 means they do not come back.
        if (delay == -1 || !swamp_mine_removed(t[m])) continue;
        const SwampMineVec p = swamp_mine_pos(t, m);
        mnh::set_pvar_vec(t, m, cmv::kVelocity, {now[0] - p[0], now[1] - p[1], now[2] - p[2], now[3] - p[3]});
        // The removed mine follows its point, so a respawn finds it already in the right place.
        t[m].position = mnh::words(now);
        const int32_t left = swamp_mine_i32(t, m, cmv::kCountdown);
        // A countdown of 3 goes to 2, then 1, and on the third tick to 0, when the mine may
        // return.
        if (left > 1) {
            swamp_mine_set_i32(t, m, cmv::kCountdown, left - 1);
        } else {
            swamp_mine_set_i32(t, m, cmv::kCountdown, 0);
            // A mine whose delay has run out still waits until its point is on the segment of the
            // start vertex, so mines re-enter the belt at one place.
            if (cursor.index == start) swamp_mine_respawn_reset(ctx, m);
        }
    }
    moby_blob_shadow(ctx, 1.5f, c);
}

// The chase's homing: the velocity pulled toward the target by 0.0083 a
// tick (in height only while the mine does not bob), at most 0.1667 long.
void conveyor_mine_home_in(MobyArray& t, uint64_t m, const SwampMineVec& target) {
    const SwampMineVec p = swamp_mine_pos(t, m);
    // While the mine bobs, its height belongs to mine_bob_step; pulling on it here as well would
    // spoil the hop.
    const bool level = t[m].scene_state == mine_bob_phase::kNone;
    const SwampMineVec d = {target[0] - p[0], target[1] - p[1], level ? target[2] - p[2] : 0.0f,
                            level ? target[3] - p[3] : 0.0f};
    SwampMineVec v = mnh::pvar_vec(t, m, cmv::kVelocity);
    const float n = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Guards the division when the mine is exactly on its target; the velocity then carries on
    // unchanged.
    if (n > 0.0f) {
        const float k = 0.008333335f / n;
        for (size_t i = 0; i < 4; ++i) v[i] = v[i] + d[i] * k;
    }
    const float speed = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // From rest and in a straight line the limit is reached after about 20 ticks, 20 times 0.00833
    // being 0.1667. The direction is kept and only the length is cut.
    if (speed > 0.16666667f) {
        const float k = 0.16666667f / speed;
        for (size_t i = 0; i < 4; ++i) v[i] = v[i] * k;
    }
    mnh::set_pvar_vec(t, m, cmv::kVelocity, v);
    t[m].position = mnh::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
}

// Whether the riding mine wakes: its linked moby near, or the target seen
// within range and the half-angle of its heading while the conveyor is more
// than 2 away.
bool conveyor_mine_triggered(const ServicesContext& ctx, uint64_t m, uint64_t c, const TargetPick& target) {
    const MobyArray& t = ctx.table;
    if (swamp_mine_linked_near(t, m, cmv::kLinked)) return true;
    if (target.found == 0) return false;
    const SwampMineVec p = swamp_mine_pos(t, m), q = mnh::vec(target.position);
    if (creature_host::gap3(p, q) > swamp_mine_f32(t, c, mcv::kRange)) return false;
    // Close to the conveyor a seen target does not wake the mine; a linked moby, tested earlier,
    // still does.
    if (creature_host::flat_gap(p, swamp_mine_pos(t, c)) <= 2.0f) return false;
    const float toward = swamp_mine_heading_to(q[0] - p[0], q[1] - p[1]);
    // The fold gives the shorter way round: headings 3.0 and -3.0 differ by 6.0, which becomes
    // -0.283, so the angle off is 0.283.
    const float off = mnh::abs_by_compare(swamp_mine_fold(toward - mnh::f(t[m].rotation.z)));
    // The stored half-angle is in degrees, so 45 becomes 0.785 radians.
    return off < swamp_mine_f32(t, c, mcv::kHalfAngle) * 0.017453292f;
}

void conveyor_mine_chase(ServicesContext& ctx, uint64_t m, std::optional<uint64_t> c, const TargetPick& target) {
    MobyArray& t = ctx.table;
    swamp_mine_sequence_two_after_one(ctx, m);
    // Runs before the position is read, so the move worked out from p includes this tick's bob.
    mine_bob_step(ctx, m, cmv::kBob);
    const SwampMineVec p = swamp_mine_pos(t, m), q = mnh::vec(target.position);
    moby_turn_damped(ctx, m, swamp_mine_heading_to(q[0] - p[0], q[1] - p[1]), 0.00087266474f, kSwampMineTurnDamping,
                     kSwampMineTurnLimit, cmv::kTurnSpeed);
    float pitch_speed = swamp_mine_f32(t, m, cmv::kPitchSpeed);
    // The level distance and the height difference give the climb angle, positive when the target
    // is higher.
    const float climb = swamp_mine_heading_to(creature_host::flat_gap(p, q), q[2] - p[2]);
    const float pitch = angular_approach(mnh::f(t[m].rotation.x), climb, 0.00087266474f, kSwampMineTurnDamping,
                                         kSwampMineTurnLimit, pitch_speed);
    t[m].rotation.x = mnh::w(pitch);
    // angular_approach updates the turning speed it is handed, and storing it lets the next tick
    // carry on from there.
    mnh::set_pvar_f32(t, m, cmv::kPitchSpeed, pitch_speed);
    conveyor_mine_home_in(t, m, q);
    if (creature_host::gap3(swamp_mine_pos(t, m), mnh::pvar_vec(t, m, cmv::kHome)) > 64.0f)
        swamp_mine_remove_for_respawn(ctx, m, c);
    if (swamp_mine_contact(ctx, m, mnh::pvar_vec(t, m, cmv::kVelocity))) {
        swamp_mine_blast(ctx, m);
        swamp_mine_set_i32(t, m, cmv::kCountdown, swamp_mine_respawn_ticks(ctx, c));
        despawn_moby(ctx, m);
    }
    swamp_mine_snap_to_ground(ctx, m);
    if (swamp_mine_i32(t, m, cmv::kCountdown) == 0) swamp_mine_remove_for_respawn(ctx, m, c);
}

}  // namespace

void mine_bob_step(ServicesContext& ctx, uint64_t m, uint64_t offset) {
    MobyArray& t = ctx.table;
    const uint8_t phase = t[m].scene_state;
    // Outside the two phases the timer is not looked at, so phase and timer must be set together
    // to start a hop.
    if (phase != mine_bob_phase::kRising && phase != mine_bob_phase::kSinking) return;
    const SwampMineVec p = swamp_mine_pos(t, m);
    const float rise = phase == mine_bob_phase::kRising ? 0.1f : -0.1f;
    t[m].position.z = mnh::w(p[2] + rise);
    const int32_t timer = swamp_mine_i32(t, m, offset);
    // A timer of 7 gives seven rising steps, the last at timer 1, for 0.7 in all. If the game
    // scales 7 frames to the same 7, seven sinking steps then bring the mine back down.
    if (timer > 1) {
        swamp_mine_set_i32(t, m, offset, timer - 1);
    } else if (phase == mine_bob_phase::kRising) {
        swamp_mine_set_i32(t, m, offset, mnh::scaled_frames(ctx, 7));
        t[m].scene_state = mine_bob_phase::kSinking;
    } else {
        swamp_mine_set_i32(t, m, offset, 0);
        t[m].scene_state = mine_bob_phase::kNone;
    }
}

void zezadu_mines_update(ServicesContext& ctx, uint64_t c) {
    MobyArray& t = ctx.table;
    // Done on every tick before the first read, so a conveyor placed with a shorter block still
    // has all its fields.
    pvar_extend(t, c, mcv::kBlock);
    if (swamp_mine_u8(t, c, mcv::kVulnerable) != 0) {
        conveyor_take_hit(ctx, c);
        // The hit just destroyed the conveyor, so there is nothing left to flash or carry.
        if (swamp_mine_removed(t[c])) return;
    }
    creature_flash_tick(ctx, c, mcv::kFlash);
    const int32_t path = swamp_mine_i32(t, c, mcv::kPath);
    // A region without points has no loop to carry the mines on: it counts
    // as no path at all.
    if (!region_index_valid(ctx.game, path) || ctx.game.path_table[static_cast<size_t>(path)].empty()) return;
    const std::vector<uint64_t> members = conveyor_members(ctx, c);
    // Set-up and carrying fall on different ticks, and a conveyor in another state does neither.
    if (t[c].state == 0) {
        conveyor_setup(ctx, c, path, members);
    } else if (t[c].state == 1) {
        conveyor_carry(ctx, c, path, members);
    }
}

void conveyor_mine_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // conveyor_setup extends the blocks of the mines it places, so a mine with a shorter block
    // waits here until then.
    if (t[m].pvars.size() < cmv::kBlock) return;
    // An unset word of zero becomes -1, which gives no slot, and the mine stays idle.
    const std::optional<uint64_t> c = swamp_mine_slot(t, swamp_mine_i32(t, m, cmv::kConveyor) - 1);
    // A conveyor that has not run its first tick yet has no carrying block.
    if (!c || t[*c].pvars.size() < mcv::kBlock) return;
    TargetPick target;
    creature_find_target(target, ctx, m, swamp_mine_f32(t, *c, mcv::kRange), {}, 0, 0);
    swamp_mine_ground_band(ctx, m);
    if (swamp_mine_harmed(swamp_mine_hit_source(ctx, m), {867, 871, 1112})) {
        swamp_mine_blast(ctx, m);
        // Called only when a hit destroys the mine; touching a target or losing the conveyor ends
        // it without this call.
        moby_on_destroyed(ctx, m, 0, -1);
        swamp_mine_set_i32(t, m, cmv::kCountdown, swamp_mine_respawn_ticks(ctx, c));
        despawn_moby(ctx, m);
    }
    switch (t[m].state) {
        case cms::kStart: {
            t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kCollected);
            mnh::set_pvar_vec(t, m, cmv::kVelocity, {0.0f, 0.0f, 0.0f, 0.0f});
            const SwampMineVec p = swamp_mine_pos(t, m), to = mnh::pvar_vec(t, m, cmv::kPoint);
            // Home becomes the place where the mine starts or restarts, and the 64-unit limit of
            // the chase is measured from there.
            mnh::set_pvar_vec(t, m, cmv::kHome, p);
            t[m].rotation.x = mnh::w(0.0f);
            t[m].rotation.z = mnh::w(swamp_mine_heading_to(to[0] - p[0], to[1] - p[1]));
            pvar_write_u8(t, m, 41, 0);
            t[m].state = cms::kRiding;
            t[m].scene_state = mine_bob_phase::kNone;
            break;
        }
        case cms::kRiding: {
            const SwampMineVec p = swamp_mine_pos(t, m), to = mnh::pvar_vec(t, m, cmv::kPoint);
            // The gap to the conveyor's point is this tick's movement. It is stored as the
            // velocity, so a mine that wakes starts its chase with the belt's motion.
            const SwampMineVec v = {to[0] - p[0], to[1] - p[1], to[2] - p[2], to[3] - p[3]};
            mnh::set_pvar_vec(t, m, cmv::kVelocity, v);
            moby_turn_damped(ctx, m, swamp_mine_heading_to(v[0], v[1]), 0.0017453295f, kSwampMineTurnDamping,
                             kSwampMineTurnLimit, cmv::kTurnSpeed);
            // The conveyor has already worked out the point, so the mine takes it over whole and
            // does no loop arithmetic of its own.
            t[m].position = mnh::words(to);
            if (conveyor_mine_triggered(ctx, m, *c, target)) {
                moby_play_anim_if_new(ctx, m, 1, 0, 10);
                mnh::set_pvar_f32(t, m, cmv::kChaseSpeed, swamp_mine_f32(t, *c, mcv::kSpeed) * kSwampMineTick);
                swamp_mine_set_i32(t, m, cmv::kCountdown, mnh::scaled_frames(ctx, 600));
                // Phase and timer are set together so that the chase opens with a hop.
                t[m].scene_state = mine_bob_phase::kRising;
                swamp_mine_set_i32(t, m, cmv::kBob, mnh::scaled_frames(ctx, 7));
                t[m].state = cms::kChasing;
            }
            break;
        }
        case cms::kChasing: conveyor_mine_chase(ctx, m, c, target); break;
        // Reached when conveyor_take_hit sets this state for the group. The mine still looks up
        // its conveyor's slot above to learn the respawn delay.
        case cms::kConveyorKilled:
            swamp_mine_blast(ctx, m);
            swamp_mine_set_i32(t, m, cmv::kCountdown, swamp_mine_respawn_ticks(ctx, c));
            despawn_moby(ctx, m);
            break;
        default: break;
    }
    moby_blob_shadow(ctx, 0.7f, m);
}

void hunter_mine_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < hmv::kBlock) return;
    TargetPick target;
    creature_find_target(target, ctx, m, 8.0f, {}, 0, 0);
    swamp_mine_ground_band(ctx, m);
    if (swamp_mine_harmed(swamp_mine_hit_source(ctx, m), {869, 871, 1110})) {
        swamp_mine_blast(ctx, m);
        moby_on_destroyed(ctx, m, 0, -1);
        despawn_moby(ctx, m);
        // Leaves at once, so a destroyed hunter mine runs none of its states.
        return;
    }
    const SwampMineVec q = mnh::vec(target.position);
    switch (t[m].state) {
        case hms::kStart: {
            t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kCollected);
            // Kept as the centre of the 64-unit limit on the chase.
            mnh::set_pvar_vec(t, m, hmv::kHome, swamp_mine_pos(t, m));
            t[m].state = hms::kWaiting;
            const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
            t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
            moby_blob_shadow(ctx, 0.7f, m);
            return;
        }
        case hms::kWaiting: {
            // Refilled on every waiting tick, because a mine woken through its group skips the
            // wake-up block below and starts its chase with this value.
            swamp_mine_set_i32(t, m, hmv::kCountdown, mnh::scaled_frames(ctx, 600));
            // Six degrees a tick, so a full turn takes 60 ticks. The fold keeps the heading from
            // growing without end.
            t[m].rotation.z = mnh::w(swamp_mine_fold(mnh::f(t[m].rotation.z) + 0.104719765f));
            const bool seen = target.found != 0 && creature_host::gap3(swamp_mine_pos(t, m), q) <= 8.0f;
            if (swamp_mine_linked_near(t, m, hmv::kLinked) || seen) {
                mnh::set_pvar_f32(t, m, hmv::kSpeed, 0.0f);
                swamp_mine_set_i32(t, m, hmv::kCountdown, mnh::scaled_frames(ctx, 600));
                t[m].scene_state = mine_bob_phase::kRising;
                swamp_mine_set_i32(t, m, hmv::kBob, mnh::scaled_frames(ctx, 7));
                // One mine that wakes wakes its whole group; with -1 only the mine itself changes
                // state, just below.
                const int32_t group = swamp_mine_i32(t, m, hmv::kGroup);
                if (group != -1) group_set_state(ctx, group, hms::kWaking);
                t[m].state = hms::kWaking;
            }
            moby_blob_shadow(ctx, 0.7f, m);
            return;
        }
        case hms::kWaking:
            moby_play_anim_if_new(ctx, m, 1, 0, 10);
            t[m].state = hms::kChasing;
            // Goes on to the chase below, so the first chase step falls on the same tick.
            break;
        case hms::kChasing: break;
        default: return;
    }
    // The chase.
    swamp_mine_sequence_two_after_one(ctx, m);
    // Grows from 0 to the limit of 0.1 in about 12 ticks.
    const float speed = std::min(swamp_mine_f32(t, m, hmv::kSpeed) + 0.008333335f, 0.10000001f);
    mnh::set_pvar_f32(t, m, hmv::kSpeed, speed);
    mine_bob_step(ctx, m, hmv::kBob);
    const SwampMineVec p = swamp_mine_pos(t, m);
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // Scales the gap down to one step: a gap of (3, 4, 0) is 5 long, and at speed 0.1 gives a step
    // of (0.06, 0.08, 0). A zero gap gives no step and avoids dividing by zero.
    const float k = n > 0.0f ? speed / n : 0.0f;
    const SwampMineVec step = {dx * k, dy * k, dz * k, q[3]};
    t[m].position = mnh::words({p[0] + step[0], p[1] + step[1], p[2] + step[2], p[3] + step[3]});
    // Too far from home, the mine goes without a blast.
    if (creature_host::gap3(swamp_mine_pos(t, m), mnh::pvar_vec(t, m, hmv::kHome)) > 64.0f) {
        despawn_moby(ctx, m);
        return;
    }
    // The step is handed on as the direction of the hit.
    if (swamp_mine_contact(ctx, m, step)) {
        swamp_mine_blast(ctx, m);
        despawn_moby(ctx, m);
        return;
    }
    swamp_mine_snap_to_ground(ctx, m);
    const int32_t left = swamp_mine_i32(t, m, hmv::kCountdown);
    // A countdown of 600 reaches 1 after 599 chase ticks, and the 600th sets off the blast even if
    // nothing was touched.
    if (left > 1) {
        swamp_mine_set_i32(t, m, hmv::kCountdown, left - 1);
    } else {
        swamp_mine_set_i32(t, m, hmv::kCountdown, 0);
        swamp_mine_blast(ctx, m);
        despawn_moby(ctx, m);
    }
}

}  // namespace qz::game
