// The drifting rocks of level 13 (see rocks.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"

#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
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
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace zrp = zidedi_rocks_pvar;
namespace zrs = zidedi_rocks_state;
using host_words::f;
using host_words::h;

// Goes into the fourth lane of the stored home. zr_go_home and zr_hidden copy all four lanes back,
// so the position's w returns to 20 along with x, y and z.
constexpr float kZrHomeW = 20.0f;
constexpr float kZrNear = 40.0f;
// One sixtieth: turns a speed per second into a step per tick, so a launch speed of 6 moves the
// rock 0.1 a tick.
constexpr float kZrPerTick = 0.016666668f;
constexpr float kZrDegree = 0.0174532924f;
// Probe radius of a rock at its full class scale. It shrinks with the ratio, so a rock at half
// scale probes 3.1.
constexpr float kZrProbe = 6.2f;
// Largest change of velocity that one hit can give, in units per tick.
constexpr float kZrPushCap = 0.33333334f;
constexpr float kZrBlastReach = 20.0f;
constexpr float kZrSplitStop = 0.2f;
constexpr float kZrKeep = 0.75f;
constexpr float kZrSpread = 0.5f;
constexpr float kZrLow = 20.0f, kZrHigh = 1003.0f;
constexpr uint8_t kZrShown = 100;
constexpr uint8_t kZrMountedHeroState = 50;
constexpr uint16_t kZrShipClass = 69;
constexpr uint16_t kZrHiddenFlag = moby_flag::kSimple;
constexpr uint32_t kZrHitBits = 0x330000u;
// Frame counts before zr_scaled applies the frame-time factor.
constexpr int32_t kZrFragmentHide = 120, kZrRockHide = 360, kZrCooldownFrames = 30;

// Host-float copy of a console vector. The w lane is carried through most of the sums, but
// zr_length ignores it.
struct ZrV4 {
    float x = 0, y = 0, z = 0, w = 0;
};

ZrV4 zr_host(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec zr_word(const ZrV4& v) { return {f(v.x), f(v.y), f(v.z), f(v.w)}; }
ZrV4 zr_read(const MobyArray& t, uint64_t row, uint64_t at) { return zr_host(pvar_read_vec4(t, row, at)); }
void zr_write(MobyArray& t, uint64_t row, uint64_t at, const ZrV4& v) { pvar_write_vec4(t, row, at, zr_word(v)); }
// Leaves w out on purpose: the vector read at kLaunch has the starting scale in that lane, which
// would otherwise distort the launch direction.
float zr_length(const ZrV4& v) { return host::sqrt_f32(v.x * v.x + v.y * v.y + v.z * v.z); }
int32_t zr_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void zr_put_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

int32_t zr_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

float zr_class_scale(const ServicesContext& ctx, uint64_t row) {
    return ctx.classes.template_scale(ctx.table[row].class_id);
}

// A class without a spawn template gives 0, which leaves the moby out of the grid.
uint8_t zr_template_grid(const ServicesContext& ctx, uint64_t row) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(ctx.table[row].class_id);
    return t ? t->kept_in_grid : 0;
}

float zr_hero_distance(const ServicesContext& ctx, uint64_t row) {
    const Ps2Vec& p = ctx.table[row].position;
    const Ps2Vec& q = ctx.hero.position;
    const float dx = h(p.x) - h(q.x), dy = h(p.y) - h(q.y), dz = h(p.z) - h(q.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// zr_spawn_fragment sets this word to 1. It decides between despawning and hiding in zr_hide, and
// selects the length of the hide countdown.
bool zr_is_fragment(const MobyArray& t, uint64_t row) { return zr_i32(t, row, zrp::kFragment) != 0; }

// Out of play: a fragment is removed, a rock hides at its starting size.
void zr_hide(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (zr_is_fragment(t, row)) {
        despawn_moby(ctx, row);
        return;
    }
    MobyRecord& m = t[row];
    m.kept_in_grid = 0;
    m.state = zrs::kHidden;
    // zr_hidden clears this flag again when the rock comes back.
    m.flags = static_cast<uint16_t>(m.flags | kZrHiddenFlag);
    m.always_active = 0;
    // Splitting shrinks the rock, so the size saved by zr_start has to be put back before it is
    // used again.
    m.scale = pvar_read_word(t, row, zrp::kStartScale);
}

bool zr_hero_flies_the_ship(const ServicesContext& ctx) {
    if (ctx.hero.state != kZrMountedHeroState) return false;
    const ControlledMoby& c = ctx.game.controlled;
    // The row is checked against the table before it is used as an index.
    return c.flag == 1 && c.row < ctx.table.size() && ctx.table[c.row].class_id == kZrShipClass;
}

// First run: saves what later states restore or read (home, launch direction, starting scale,
// number of splits). The state then becomes kHome, so zr_go_home finishes the setup on the next
// update.
void zr_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    zr_write(t, row, zrp::kHome, {h(m.position.x), h(m.position.y), h(m.position.z), kZrHomeW});
    // The first three floats of the matrix become the direction zr_wait launches along.
    for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, row, zrp::kLaunch + 4 * k, qz::at(m.matrix, k));
    pvar_write_f32(t, row, zrp::kStartScale, m.scale);
    // One random bit picks two or three generations. Each fragment split off uses up one.
    const uint16_t generations = rand_bit16(rand_next(ctx.seed)) ? 3 : 2;
    pvar_write_u16(t, row, zrp::kGenerations, generations);
    if (h(t[row].scale) < zr_class_scale(ctx, row)) t[row].reserved_byte = 0;
    t[row].state = zrs::kHome;
}

void zr_go_home(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].position = pvar_read_vec4(t, row, zrp::kHome);
    // All three lanes must be cleared first, because zidedi_rocks_randomise writes at most two of
    // them and an old spin would survive in the rest.
    for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, row, zrp::kSpin + 4 * k, f(0.0f));
    zidedi_rocks_randomise(t, ctx.seed, row);
    zr_write(t, row, zrp::kVelocity, {});
    t[row].scale = pvar_read_word(t, row, zrp::kStartScale);
    if (h(t[row].scale) > zr_class_scale(ctx, row)) t[row].reserved_byte = kZrShown;
    t[row].state = zrs::kWaiting;
}

// Holds the rock at home until the hero flies the ship and is nearer than 40. A rock with
// always_active set, as zr_hidden leaves it, skips the distance test.
void zr_wait(ServicesContext& ctx, uint64_t row, float d) {
    MobyArray& t = ctx.table;
    if (!zr_hero_flies_the_ship(ctx)) return;
    if (!(d < kZrNear) && t[row].always_active == 0) return;
    const float speed = h(ps2_rand_float(ctx.seed, f(1.0f), f(10.0f)));
    // Three words: the fourth lane read here is the starting scale.
    const ZrV4 dir = zr_read(t, row, zrp::kLaunch);
    const float l = zr_length(dir);
    // A launch direction of zero length keeps this zero velocity instead of dividing by zero. The
    // rock still enters the drifting state and just spins in place.
    ZrV4 v{};
    if (l != 0.0f) {
        const float k = speed * kZrPerTick / l;
        v = {dir.x * k, dir.y * k, dir.z * k, 0.0f};
    }
    zr_write(t, row, zrp::kVelocity, v);
    t[row].state = zrs::kDrifting;
}

// Whether the probe's hit is the rock's last partner again: the level for
// a last partner of 0, else the moby of row last partner - 1.
bool zr_repeats(const MobyArray& t, uint64_t row, const CollisionResult& hit) {
    const uint64_t last = pvar_read_u32(t, row, zrp::kLastPartner);
    if (hit.kind == kHitLevel) return last == 0;
    // Partners are stored as row + 1 so that row 0 stays distinct from the level's 0.
    return last == hit.moby_index + 1;
}

// The probe of the tick; true when it met anything (which ends the tick).
bool zr_probe(ServicesContext& ctx, uint64_t row, float s) {
    MobyArray& t = ctx.table;
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, f(kZrProbe * s), 0, 1, row);
    if (hit.kind == kHitNone) return false;
    // Returns before the velocity is touched, so staying in contact with the same partner doesn't
    // reflect the rock again on each probe.
    if (zr_repeats(t, row, hit)) return true;
    pvar_write_vec4(t, row, zrp::kVelocity, reflect_off_plane_ps2(pvar_read_vec4(t, row, zrp::kVelocity), hit.normal));
    // Moves only x, y and z to the reported point; w keeps its value.
    if ((hit.has_push_out & 1u) != 0) {
        MobyRecord& m = t[row];
        m.position.x = hit.point.x, m.position.y = hit.point.y, m.position.z = hit.point.z;
    }
    // Two rocks of this class bounce off each other whole. Meeting the level or another kind of
    // moby also shatters the rock.
    const bool rock = hit.kind == kHitMoby && hit.moby_index < t.size() && t[hit.moby_index].class_id == kZidediRockClass;
    if (!rock) zidedi_rocks_shatter(ctx, row, s);
    return true;
}

// A hit of the tick pushes the rock and shatters it, unless it came from
// another rock; the damage slot is cleared either way.
void zr_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, row, kZrHitBits);
    const bool from_rock =
        rec.source_kind == kHitMoby && rec.source < t.size() && t[rec.source].class_id == kZidediRockClass;
    if (rec.source_kind != kNoHitKind && !from_rock) {
        const ZrV4 d = zr_host(to_ieee_lanes(rec.direction));
        const float l = zr_length(d);
        // Shortens long pushes and leaves the others alone: a length of 0.5 gives k = 0.667 and a
        // push of 0.333, while 0.2 stays 0.2. A zero length takes the 1.0 branch, so nothing is
        // divided by zero.
        const float k = l > kZrPushCap ? kZrPushCap / l : 1.0f;
        ZrV4 v = zr_read(t, row, zrp::kVelocity);
        v.x += d.x * k, v.y += d.y * k, v.z += d.z * k;
        // The push must be stored before the shatter, which reads the velocity back and passes it
        // on to the fragments.
        zr_write(t, row, zrp::kVelocity, v);
        zidedi_rocks_shatter(ctx, row, zidedi_rocks_ratio(h(t[row].scale), zr_class_scale(ctx, row)));
    }
    t[row].damage_slot = 255;
}

// One tick of flight. The move comes first and happens near or far; after it, distance, then
// cooldown, then a probe contact can each end the tick before hits are looked at.
void zr_drift(ServicesContext& ctx, uint64_t row, float d) {
    MobyArray& t = ctx.table;
    const uint16_t cooldown = pvar_read_u16(t, row, zrp::kCooldown);
    if (cooldown != 0) pvar_write_u16(t, row, zrp::kCooldown, static_cast<uint16_t>(cooldown - 1));
    const ZrV4 v = zr_read(t, row, zrp::kVelocity);
    const ZrV4 p = zr_host(t[row].position);
    t[row].position = zr_word({p.x + v.x, p.y + v.y, p.z + v.z, p.w + v.w});

    if (!(d < kZrNear) && t[row].always_active == 0) {
        const int32_t left = zr_i32(t, row, zrp::kHideCountdown);
        // Counts consecutive far ticks. From 3 it goes to 2, then 1, and the third far tick hides
        // the rock; a countdown of 0 hides it at once.
        if (left > 1) {
            zr_put_i32(t, row, zrp::kHideCountdown, left - 1);
            return;
        }
        zr_put_i32(t, row, zrp::kHideCountdown, 0);
        zr_hide(ctx, row);
        return;
    }
    // Refilled on each near tick, so a short trip out of range doesn't add up with earlier ones.
    zr_put_i32(t, row, zrp::kHideCountdown, zr_scaled(ctx, zr_is_fragment(t, row) ? kZrFragmentHide : kZrRockHide));
    // During the cooldown the rock neither probes nor takes hits, and it stays out of the grid,
    // where the split put it. This gives new pieces time to separate. The count was lowered above,
    // so a cooldown of 1 ends on this same tick.
    if (pvar_read_u16(t, row, zrp::kCooldown) != 0) return;
    t[row].kept_in_grid = zr_template_grid(ctx, row);
    const float s = zidedi_rocks_ratio(h(t[row].scale), zr_class_scale(ctx, row));
    // Spreads the probes over two ticks: even rows probe on even frames, odd rows on odd ones. A
    // contact must end the tick here, since the shatter may already have hidden or despawned the
    // row.
    if ((ctx.frame & 1u) == (row & 1u) && zr_probe(ctx, row, s)) return;
    zr_take_hit(ctx, row);
}

// Brings a hidden rock back only while its home lies outside the view, so that it doesn't pop up
// on screen. Without a view it stays hidden.
void zr_hidden(ServicesContext& ctx, uint64_t row) {
    if (ctx.view == nullptr) return;
    MobyArray& t = ctx.table;
    const Ps2Vec home = pvar_read_vec4(t, row, zrp::kHome);
    // The mark is read as signed 16 bits, so 0xffff would give a reach of -1.
    const float reach = static_cast<float>(static_cast<int16_t>(t[row].spawn_mark));
    if (!sphere_outside_view(*ctx.view, f(reach), home)) return;
    MobyRecord& m = t[row];
    m.kept_in_grid = zr_template_grid(ctx, row);
    m.position = home;
    // Lets zr_wait launch the returned rock at any distance once the hero flies the ship.
    m.always_active = 1;
    m.flags = static_cast<uint16_t>(m.flags & ~kZrHiddenFlag);
    m.state = zrs::kHome;
}

float zr_clamp(float v) { return v < kZrLow ? kZrLow : (v > kZrHigh ? kZrHigh : v); }

// Runs after each state's own step unless the row was removed, so waiting rocks turn too. The
// clamp stops the position at 20 or 1003 on each axis but leaves the velocity unchanged.
void zr_after(MobyArray& t, uint64_t row) {
    MobyRecord& m = t[row];
    m.position.x = f(zr_clamp(h(m.position.x)));
    m.position.y = f(zr_clamp(h(m.position.y)));
    m.position.z = f(zr_clamp(h(m.position.z)));
    const ZrV4 spin = zr_read(t, row, zrp::kSpin);
    MobyRecord& n = t[row];
    n.rotation.x = f(wrap_angle(h(n.rotation.x) + spin.x));
    n.rotation.y = f(wrap_angle(h(n.rotation.y) + spin.y));
    n.rotation.z = f(wrap_angle(h(n.rotation.z) + spin.z));
}

// One fragment of the split, at the rock's position moved by u and p.
void zr_spawn_fragment(ServicesContext& ctx, uint64_t row, const ZrV4& u, const ZrV4& p, float size) {
    const SlotSpawn s = spawn_moby(ctx, kZidediRockFragmentClass);
    // With no slot free the fragment is dropped, but the caller still takes its size and
    // generation off the rock.
    if (!s.taken) return;
    MobyArray& t = ctx.table;
    const uint64_t n = s.slot;
    // zidedi_rocks_update ignores rows whose block is shorter than kBlock, so a fragment with a
    // short block would never move.
    if (t[n].pvars.size() < zrp::kBlock) pvar_extend(t, n, zrp::kFragmentBlock);
    const ZrV4 at = zr_host(t[row].position);
    const uint16_t generations = pvar_read_u16(t, row, zrp::kGenerations);
    MobyRecord& m = t[n];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = t[row].spawn_mark;
    m.scene_state = 0;
    m.reserved_byte = 0;
    m.position = zr_word({at.x + u.x + p.x, at.y + u.y + p.y, at.z + u.z + p.z, at.w + u.w + p.w});
    m.scale = f(size);
    m.kept_in_grid = 0;
    // Starts in flight and skips zr_start, so no home or starting scale is stored for it; zr_hide
    // despawns fragments and needs neither.
    m.state = zrs::kDrifting;
    zr_write(t, n, zrp::kVelocity, p);
    // Names the parent as last partner, so touching it on the way out counts as a repeat and
    // causes no bounce. A parent in row 41 is stored as 42.
    pvar_write_u32(t, n, zrp::kLastPartner, wrapping_cast<uint32_t>(row + 1));
    zr_put_i32(t, n, zrp::kFragment, 1);
    pvar_write_u16(t, n, zrp::kCooldown, wrapping_cast<uint16_t>(zr_scaled(ctx, kZrCooldownFrames)));
    // The caller lowers the parent's own count only after this call, so a parent at 3 gives a
    // fragment at 2 and then drops to 2 itself.
    pvar_write_u16(t, n, zrp::kGenerations, static_cast<uint16_t>(generations - 1));
    zidedi_rocks_randomise(t, ctx.seed, n);
    moby_refresh_grid(ctx.game, t, ctx.classes, n);
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[n].render_word = t[ctx.hero_slot].render_word;
        t[n].colour = t[ctx.hero_slot].colour;
    }
}

}  // namespace

// Size relative to the class, used for the probe radius, the blast and the limit on splitting. A
// scale of 0.5 in a class of scale 2 gives 0.25.
float zidedi_rocks_ratio(float scale, float class_scale) {
    // A class without a template has the scale 0: its ratio counts as 0
    // rather than an infinite probe and blast.
    return class_scale == 0.0f ? 0.0f : scale / class_scale;
}

// Gives a random spin and a random orientation. The draws share one seed, so changing their order
// changes all later random results.
void zidedi_rocks_randomise(MobyArray& table, uint32_t& seed, uint64_t row) {
    namespace zrp = zidedi_rocks_pvar;
    // Two draws, up to 30 and then up to 180 degrees a second; the second bound comes to about
    // 0.052 radians a tick. If both pick the same lane the second replaces the first, so the rock
    // spins about one axis or two.
    for (const float bound : {30.0f, 180.0f}) {
        const float v = h(ps2_rand_float(seed, f(-bound), f(bound)));
        // Masking the top bit and taking the remainder gives lane 0, 1 or 2, so the fourth is
        // never written.
        const uint64_t lane = (rand_next(seed) & 0x7fffffffu) % 3u;
        pvar_write_f32(table, row, zrp::kSpin + 4 * lane, f(v * kZrDegree * kZrPerTick));
    }
    MobyRecord& m = table[row];
    m.rotation.x = ps2_rand_angle(seed);
    m.rotation.y = ps2_rand_angle(seed);
    m.rotation.z = ps2_rand_angle(seed);
}

// Blows the rock up and splits off one or two fragments, or puts it out of play when no
// generations are left. The rock itself survives a split as the largest-numbered share's
// remainder: what the fragments take is subtracted from its scale.
void zidedi_rocks_shatter(ServicesContext& ctx, uint64_t row, float x) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 0, 0, row);
    if (pvar_read_u16(t, row, zrp::kCooldown) == 0) {
        // Beyond 20 units from the hero the first two values of the blast are zero; the others
        // depend on size alone.
        const bool near = !(zr_hero_distance(ctx, row) > kZrBlastReach);
        const ExplosionRecord blast{near ? 7.0f * x : 0.0f,
                                    near ? 10.0f * x : 0.0f,
                                    4.0f * x,
                                    2.0f * x,
                                    9.0f,
                                    1.0f,
                                    15.0f * x,
                                    saturating_cast<int32_t>(10.0f * x),
                                    saturating_cast<int32_t>(3.0f * x),
                                    saturating_cast<int32_t>(16.0f * x),
                                    1,
                                    -1,
                                    0};
        explode_at(ctx, blast, row, t[row].position, 0);
    }
    t[row].reserved_byte = 0;
    // Tested after the blast, so a last-generation piece still explodes before it disappears.
    if (pvar_read_u16(t, row, zrp::kGenerations) < 1) {
        zr_hide(ctx, row);
        return;
    }
    const float class_scale = zr_class_scale(ctx, row);
    for (int pass = 0; pass < 2; ++pass) {
        const float r = h(ps2_rand_float(ctx.seed, f(0.25f), f(0.75f)));
        // Read again on each pass, so the second fragment takes its share of what the first one
        // left. From a scale of 2 with r = 0.5 both times, the fragments get 1 and 0.5 and the
        // rock keeps 0.5.
        const float size = h(t[row].scale);
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, f(0.083333336f), f(0.16666667f), d);
        ZrV4 v = zr_read(t, row, zrp::kVelocity);
        v = {v.x * kZrKeep, v.y * kZrKeep, v.z * kZrKeep, v.w * kZrKeep};
        // The loss is stored on the rock, so it adds up: 0.75 of the speed is left after one
        // fragment and 0.5625 after two.
        zr_write(t, row, zrp::kVelocity, v);
        const ZrV4 dh = zr_host(d);
        const ZrV4 p{dh.x + v.x, dh.y + v.y, dh.z + v.z, dh.w + v.w};
        const float l = zr_length(p);
        ZrV4 u{};
        // Offsets the fragment half a unit along its own velocity, so it starts clear of the
        // rock's centre. A zero velocity leaves the offset at zero.
        if (l != 0.0f) {
            const float k = kZrSpread / l;
            u = {p.x * k, p.y * k, p.z * k, p.w * k};
        }
        zr_spawn_fragment(ctx, row, u, p, size * r);
        const uint16_t generations = pvar_read_u16(t, row, zrp::kGenerations);
        t[row].scale = f(h(t[row].scale) - size * r);
        pvar_write_u16(t, row, zrp::kGenerations, static_cast<uint16_t>(generations - 1));
        // Stopping at a count of 1 keeps the 16-bit number from wrapping below 0 on another pass.
        // A rock at a fifth of its class scale or less isn't split further either.
        if (generations == 1 || zidedi_rocks_ratio(h(t[row].scale), class_scale) <= kZrSplitStop) break;
        // Drawn before the pass is tested, so a second pass that gets here uses up a random number
        // too, although its result changes nothing.
        const bool again = rand_bit16(rand_next(ctx.seed));
        if (pass != 0 || !again) break;
    }
    // Out of the grid until zr_drift sees the cooldown end and restores the template's value.
    t[row].kept_in_grid = 0;
    pvar_write_u16(t, row, zrp::kCooldown, wrapping_cast<uint16_t>(zr_scaled(ctx, kZrCooldownFrames)));
}

// The usual cycle is start, home, waiting, drifting, hidden and home again. The state is read once
// per call, so a change made by one step takes effect on the next update.
void zidedi_rocks_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zrp::kBlock) return;
    const float d = zr_hero_distance(ctx, row);
    switch (t[row].state) {
        case zrs::kStart: zr_start(ctx, row); break;
        case zrs::kWaiting: zr_wait(ctx, row, d); break;
        case zrs::kDrifting: zr_drift(ctx, row, d); break;
        case zrs::kHome: zr_go_home(ctx, row); break;
        case zrs::kHidden: zr_hidden(ctx, row); break;
        default: break;
    }
    // A despawned fragment's row must be left alone; a hidden rock still goes through zr_after.
    if (moby_state::is_removed(t[row].state)) return;
    zr_after(t, row);
}

}  // namespace qz::game
