// Level 14's electric arcs (see arcs.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/beams.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kArcPi = 3.1415927f;
constexpr float kArcTwoPi = 6.2831855f;

float arc_host(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float arc_word(float v) { return Ps2Float::from_host(v); }

// One turn off when at or past pi (or not a number), one on when below -pi,
// each as two single additions of pi.
float arc_phase_wrap(float x) {
    if (!(x < kArcPi)) return (x - kArcPi) - kArcPi;
    if (x < -kArcPi) return (x + kArcPi) + kArcPi;
    return x;
}

// The fraction of t / 2pi back on the circle, in [-pi, pi).
float arc_circle_angle(float t) {
    // Needs t at 0 or above, as the truncation would leave a negative fraction otherwise. The
    // callers see to it by adding pi to a wrapped phase, and the pi taken off here cancels that:
    // 3pi/2 gives 0.75 of a turn and comes back as pi/2.
    const float v = t / kArcTwoPi;
    return (v - host::trunc_f32(v)) * kArcTwoPi - kArcPi;
}

void arc_light_off(GameState& game, uint32_t& handle) {
    const uint32_t held = handle;
    handle = kNoArcLight;
    // Only handles below 8 name a light slot; others leave the table alone.
    if (held < 8) at(game.light_slots.slots, held).state = 0;
}

void arc_slot_free(GameState& game, ArcSlot& s) {
    // The owner field keeps its old value, which does no harm because voruziz_arcs_owned also asks
    // for `used`.
    s.arc_state = arc_state::kFree;
    s.used = 0;
    arc_light_off(game, s.light_handles[0]);
    arc_light_off(game, s.light_handles[1]);
}

// The slot's light at `where`: an entry taken while none is held (the load
// gate and the first free entry), then switched on and written.
void arc_light(GameState& game, uint32_t& handle, const std::array<float, 3>& where) {
    constexpr std::array<float, 4> kArcLightColour{1.0f, 1.0f, 2.0f, 0.0f};
    if (handle == kNoArcLight) {
        // The payload is colour in words 0 to 3, position in 4 to 6 and the radius 5.0 in word 7,
        // the same values as written to the entry below.
        std::array<uint32_t, 8> payload{};
        for (uint64_t k = 0; k < 4; ++k) at(payload, k) = arc_word(at(kArcLightColour, k)).bits;
        for (uint64_t k = 0; k < 3; ++k) at(payload, 4 + k) = arc_word(at(where, k)).bits;
        payload[7] = arc_word(5.0f).bits;
        const std::optional<uint32_t> taken = slot8_insert(game.light_slots, payload, game.load_factor);
        // When no entry is given the handle stays empty, so the next step of the arc tries again.
        if (taken) handle = *taken;
    }
    if (handle >= 8) return;
    // Rewritten on each call, which lets a light already held follow its moving point.
    LightSlot& entry = at(game.light_slots.slots, handle);
    entry.state = 1;
    for (uint64_t k = 0; k < 4; ++k) at(entry.colour, k) = arc_word(at(kArcLightColour, k)).bits;
    entry.sphere = {arc_word(where[0]), arc_word(where[1]), arc_word(where[2]), arc_word(5.0f)};
}

void arc_queue_hooks(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(14, kArcsHookAddress);
    if (!record) return;
    // The record number fills the upper 16 bits and the kind the lower: record 3 gives 0x30000
    // plus the kind. Without a record nothing is queued and the arcs are not drawn.
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

std::array<float, 3> arc_point3(const ArcVec& v) { return {v[0], v[1], v[2]}; }

}  // namespace

std::optional<uint64_t> voruziz_arcs_owned(const GameState& game, uint64_t owner) {
    for (uint64_t i = 0; i < 3; ++i) {
        const ArcSlot& s = at(game.arc_records.slots, i);
        if (s.used == 1 && s.owner == owner) return i;
    }
    return std::nullopt;
}

// Repeating a claim is harmless: an owner that holds a slot gets true, but its slot is not reset
// and the new flags and variant are ignored. With all three slots taken by others the answer is
// false.
bool voruziz_arcs_claim(GameState& game, uint64_t owner, int32_t light_flags, int32_t spark_variant) {
    if (voruziz_arcs_owned(game, owner)) return true;
    for (ArcSlot& s : game.arc_records.slots) {
        if (s.used != 0) continue;
        s.used = 1;
        s.owner = owner;
        s.light_handles = {kNoArcLight, kNoArcLight};
        s.light_flags = light_flags;
        s.spark_variant = spark_variant;
        s.arc_state = arc_state::kClaimed;
        s.wave_phases = {};
        s.scroll_phase = 0.0f;
        return true;
    }
    return false;
}

// Keeps the slot alive for one more step. The owner has to supply again between two manager
// updates, because an update leaves the slot stepped and the next one frees a slot it still finds
// stepped. A second supply before the update only replaces the points.
bool voruziz_arcs_supply(GameState& game, uint64_t owner, const std::array<ArcVec, 4>& source, const ArcVec& target) {
    const std::optional<uint64_t> held = voruziz_arcs_owned(game, owner);
    if (!held) return false;
    ArcSlot& s = at(game.arc_records.slots, *held);
    if (s.arc_state == arc_state::kClaimed) s.arc_state = arc_state::kFirstSupply;
    else if (s.arc_state == arc_state::kStepped) s.arc_state = arc_state::kSupplied;
    s.source = source;
    s.target = target;
    return true;
}

// Frees the slot and its lights at once, without waiting for the manager to notice that supplies
// have stopped.
bool voruziz_arcs_release(GameState& game, uint64_t owner) {
    const std::optional<uint64_t> held = voruziz_arcs_owned(game, owner);
    if (!held) return false;
    arc_slot_free(game, at(game.arc_records.slots, *held));
    return true;
}

// Builds the arc's own axes at the fourth source vector: d toward the target, side level and
// square to d, up = d x side. For d = (1, 0, 0) that gives side (0, 1, 0) and up (0, 0, 1). The
// zero tests avoid dividing by zero when the target is at the origin or straight above or below
// it.
ArcBasis voruziz_arc_basis(const ArcSlot& s) {
    ArcBasis b;
    b.origin = arc_point3(s.source[3]);
    const std::array<float, 3> v = {s.target[0] - b.origin[0], s.target[1] - b.origin[1], s.target[2] - b.origin[2]};
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (sq != 0.0f) {
        const float l = host::sqrt_f32(sq);
        b.d = {v[0] / l, v[1] / l, v[2] / l};
    }
    const float flat = b.d[0] * b.d[0] + b.d[1] * b.d[1];
    if (flat != 0.0f) {
        const float n = host::sqrt_f32(flat);
        b.side = {-b.d[1] / n, b.d[0] / n, 0.0f / n};
    }
    const auto& d = b.d;
    const auto& e = b.side;
    b.up = {d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2], d[0] * e[1] - d[1] * e[0]};
    return b;
}

// Local x runs along the arc, y to its side and z up; the fourth component is ignored.
std::vector<std::array<float, 3>> points_to_world(std::span<const ArcVec> local, const ArcBasis& basis) {
    std::vector<std::array<float, 3>> out;
    out.reserve(local.size());
    for (const ArcVec& p : local) {
        std::array<float, 3> w{};
        for (uint64_t k = 0; k < 3; ++k)
            at(w, k) = at(basis.origin, k) + p[0] * at(basis.d, k) + p[1] * at(basis.side, k) + p[2] * at(basis.up, k);
        out.push_back(w);
    }
    return out;
}

// Takes one step of a supplied arc: moves the waves on, rewrites both strands in local axes, finds
// the visible end point and gives off sparkles and lights. The random draws come from the seed
// shared through the context, so their number and order are part of the result.
void voruziz_arcs_generate(ServicesContext& ctx, uint64_t slot) {
    ArcSlot& s = at(ctx.game.arc_records.slots, slot);
    const std::array<float, 3> a = arc_point3(s.source[3]);
    const float ex = s.target[0] - a[0], ey = s.target[1] - a[1], ez = s.target[2] - a[2];
    // Twenty points at twentieths of the distance stop one step short of the target: over 10 units
    // the spacing is 0.5 and the last point lies at 9.5.
    const float seg = host::sqrt_f32(ex * ex + ey * ey + ez * ez) / 20.0f;
    // Lays both strands out straight once. The loops below rewrite points 0 to 18 only, so the
    // twentieth has its place from here.
    if (s.arc_state == arc_state::kFirstSupply) {
        s.arc_state = arc_state::kSupplied;
        for (auto& strand : s.strands)
            for (uint64_t k = 0; k < 20; ++k) at(strand, k) = {static_cast<float>(k) * seg, 0.0f, 0.0f, 1.0f};
    }
    // The three waves turn by 10, -46 and 3 degrees a step; wrapping keeps the phases within one
    // turn, as arc_circle_angle needs.
    s.wave_phases[0] = arc_phase_wrap(s.wave_phases[0] + 0.17453292f);
    s.wave_phases[1] = arc_phase_wrap(s.wave_phases[1] + -0.80285144f);
    s.wave_phases[2] = arc_phase_wrap(s.wave_phases[2] + 0.05236f);
    for (uint64_t k = 0; k < 19; ++k) {
        const float kf = static_cast<float>(k);
        // At 36 degrees a point the wave repeats every 10 points, and its height grows along the
        // arc from 0.1 at point 0 through 0.25 at point 10 to 0.37 at point 18.
        const float angle = arc_circle_angle(kf * 36.0f * 0.017453292f + s.wave_phases[0] + kArcPi);
        at(s.strands[0], k) = {kf * seg, 0.0f, (kf / 20.0f * 0.3f + 0.1f) * host::sin_f32(angle), 1.0f};
    }
    for (uint64_t k = 0; k < 19; ++k) {
        const float kf = static_cast<float>(k);
        // The second strand winds 57 degrees a point, while a slower wave of 12 degrees a point
        // swells and shrinks its height. Each point also takes one random draw for jitter.
        const float th1 = arc_circle_angle(kf * 0.99483764f + s.wave_phases[1] + kArcPi);
        const float th2 = arc_circle_angle(kf * 0.20943999f + s.wave_phases[2] + kArcPi);
        const float r = arc_host(ps2_rand_signed(ctx.seed, ps2::kZero, arc_word(0.2f)));
        at(s.strands[1], k) = {kf * seg, 0.3f * host::cos_f32(th1), r + host::sin_f32(th1) * (0.5f * host::sin_f32(th2)),
                               1.0f};
    }
    const ArcBasis basis = voruziz_arc_basis(s);
    // The arc's visible end is point 18 of the first strand, not the target. The sparkles, the
    // second light and the end glow all use it.
    const std::array<float, 3> b = points_to_world(std::span<const ArcVec>(&s.strands[0][18], 1), basis)[0];
    s.end_point = {b[0], b[1], b[2], 1.0f};

    const uint32_t reference = wrapping_cast<uint32_t>(strict_add(s.owner, uint64_t{1}));
    const ArcVec& forward = s.source[0];
    const ArcVec& second = s.source[1];
    const ArcVec from = {a[0], a[1], a[2], 1.0f};
    {
        // A sparkle from the source: its speed is drawn between 0.01 and 0.05, and its direction
        // is swung from the first source axis toward the second by an angle drawn with bounds of
        // 20 and 40 degrees.
        const float m = arc_host(ps2_rand_float(ctx.seed, arc_word(0.01f), arc_word(0.05f)));
        const float ang = arc_host(ps2_rand_signed(ctx.seed, arc_word(0.34906584f), arc_word(0.69813168f)));
        const float c = host::cos_f32(ang) * m, sn = host::sin_f32(ang) * m;
        const ArcVec v = {c * forward[0] + sn * second[0], c * forward[1] + sn * second[1],
                          c * forward[2] + sn * second[2], 0.0f};
        beam_sparkle(ctx, from, v, reference);
    }
    const uint16_t variant = s.spark_variant == 1 ? 1 : 0;
    // True for about one step in three.
    if (rand_field15(rand_next(ctx.seed)) % 3 == 0) {
        const ArcVec near = {a[0] + 0.3f * forward[0], a[1] + 0.3f * forward[1], a[2] + 0.3f * forward[2], 1.0f};
        beam_still_sparkle(ctx, near, reference, variant);
    }
    {
        // Removing this draw would shift every later value taken from the shared seed.
        ps2_rand_float(ctx.seed, arc_word(0.01f), arc_word(0.05f));  // drawn, not used
        beam_sparkle(ctx, s.end_point, random_dir_scaled(ctx, 0.01f, 0.05f), reference);
    }
    if (rand_field15(rand_next(ctx.seed)) % 3 == 0)
        beam_still_sparkle(ctx, s.end_point, reference, static_cast<uint16_t>(variant * 2));
    // Bit 1 lights the source, 0.25 below it, and bit 2 the end, 0.5 above it; flags of 3 light
    // both.
    if ((s.light_flags & 1) != 0) arc_light(ctx.game, s.light_handles[0], {a[0], a[1], a[2] - 0.25f});
    if ((s.light_flags & 2) != 0) arc_light(ctx.game, s.light_handles[1], {b[0], b[1], b[2] + 0.5f});
}

// The manager's step: its first update clears the slots, and later ones advance each supplied arc
// and free those whose owner has gone quiet.
void voruziz_arcs_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (m.state == 0) {
        for (ArcSlot& s : ctx.game.arc_records.slots) {
            s.arc_state = arc_state::kFree;
            s.used = 0;
        }
        m.activation_distance = 255;
        m.state = 1;
        return;
    }
    if (m.state != 1) return;
    bool active = false;
    for (uint64_t i = 0; i < 3; ++i) {
        ArcSlot& s = at(ctx.game.arc_records.slots, i);
        switch (s.arc_state) {
            case arc_state::kFree: break;
            case arc_state::kClaimed:
                // A claimed slot has not been through a step yet and so holds no lights; clearing
                // the two fields is enough to give it back when its owner's state has the 0x80
                // bit.
                if (s.used != 0 && (ctx.table[s.owner].state & 0x80u) != 0) {
                    s.arc_state = arc_state::kFree;
                    s.used = 0;
                }
                break;
            // Still stepped means that no supply came since the last update, so the slot and its
            // lights are given up.
            case arc_state::kStepped: arc_slot_free(ctx.game, s); break;
            default:
                if (s.used != 0) voruziz_arcs_generate(ctx, i);
                s.arc_state = arc_state::kStepped;
                active = true;
                break;
        }
    }
    // One pair of calls serves all slots, however many are active.
    if (active) arc_queue_hooks(ctx, row);
}

namespace {

// A ribbon texture of the manager's block: the word + 40 (in 64 bits), 0 below.
uint64_t arc_texture(const MobyArray& table, uint64_t row, uint64_t offset) {
    // A word of 3 gives 43, and one of -50 gives 0.
    const int64_t v = int64_t{wrapping_cast<int32_t>(pvar_read_u32(table, row, offset))} + 40;
    return v < 0 ? 0 : static_cast<uint64_t>(v);
}

FxPrimBatch arc_glow_list(std::vector<FxPrim> prims, uint8_t mode) {
    FxPrimBatch b;
    b.prims = std::move(prims);
    b.texture = 11;
    b.flag_a = mode;
    b.flag_b = 0;
    return b;
}

}  // namespace

// Builds the frame's draw lists from the stepped slots: for each arc a core and a halo glow at
// both ends, then two ribbons. It also moves the texture scroll on and draws random sizes, so
// calling it twice in a frame would change the picture.
void voruziz_arcs_frame_hook(ServicesContext& ctx, uint64_t row) {
    // The two texture words take the first 8 bytes of the manager's block.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < 8) return;
    const uint64_t tex_halo = arc_texture(ctx.table, row, 0);
    const uint64_t tex_core = arc_texture(ctx.table, row, 4);
    const FxPoint eye = {arc_host(fx_finite_word(ctx.view_position.x)), arc_host(fx_finite_word(ctx.view_position.y)),
                         arc_host(fx_finite_word(ctx.view_position.z))};
    const ArcVec eye4 = {eye[0], eye[1], eye[2], 1.0f};
    // Points already in the world: the identity frame keeps them.
    BeamFrame world;
    world.rows = {BeamVec{1, 0, 0, 0}, BeamVec{0, 1, 0, 0}, BeamVec{0, 0, 1, 0}, BeamVec{0, 0, 0, 1}};
    std::vector<FxPrimBatch> list;
    for (ArcSlot& s : ctx.game.arc_records.slots) {
        // Relies on the numeric order of the states: those below kFirstSupply are skipped.
        if (s.arc_state < arc_state::kFirstSupply || s.used == 0) continue;
        // Moves by 0.2 a call and starts over after 8, so one cycle takes about 40 calls.
        s.scroll_phase = s.scroll_phase - 0.2f;
        if (s.scroll_phase <= -8.0f) s.scroll_phase = s.scroll_phase + 8.0f;
        const FxPoint a = arc_point3(s.source[3]);
        const FxPoint b = arc_point3(s.end_point);
        const float m = arc_host(ps2_rand_float(ctx.seed, arc_word(0.3f), arc_word(0.325f)));
        FxPoint j{};
        // One jitter is shared by the core glows of both ends; the halos, three times as large,
        // get none and stay steady around them.
        for (float& c : j) c = arc_host(ps2_rand_signed(ctx.seed, ps2::kZero, arc_word(0.05f)));
        const FxPoint none{};
        std::vector<FxPrim> core, halo;
        core.push_back(fx_glow_quad(eye, a, m, j, 0xFFFFFFFFu));
        halo.push_back(fx_glow_quad(eye, a, 3.0f * m, none, 0x607F4040u));
        const float n = arc_host(ps2_rand_float(ctx.seed, arc_word(0.2f), arc_word(0.225f)));
        core.push_back(fx_glow_quad(eye, b, n, j, 0xFFFFFFFFu));
        halo.push_back(fx_glow_quad(eye, b, 3.0f * n, none, 0x607F4040u));
        list.push_back(arc_glow_list(std::move(core), 0));
        list.push_back(arc_glow_list(std::move(halo), 1));
        const bool narrow = ctx.table[s.owner].class_id == kNarrowArcClass;
        const ArcBasis basis = voruziz_arc_basis(s);
        // Places a strand's 20 points in the world and adds the two strips that beam_strip makes
        // from them. The strand is passed in local axes, so the basis must come from the same
        // slot.
        const auto ribbon = [&](const std::array<ArcVec, 20>& strand, uint32_t core_alpha, uint32_t halo_alpha) {
            BeamPoints points{};
            const std::vector<std::array<float, 3>> placed = points_to_world(strand, basis);
            for (uint64_t k = 0; k < 20; ++k) at(points, k) = {at(placed, k)[0], at(placed, k)[1], at(placed, k)[2], 1.0f};
            auto strips = beam_strip(s.scroll_phase, world, points, eye4, tex_core, tex_halo, core_alpha, halo_alpha,
                                     narrow);
            list.push_back(std::move(strips[0]));
            list.push_back(std::move(strips[1]));
        };
        ribbon(s.strands[0], 128, 64);
        // The second strand is drawn fainter than the first.
        ribbon(s.strands[1], 48, 16);
    }
    // Replaces the whole list, so a call without visible arcs also clears the batches of the frame
    // before.
    ctx.game.arc_records.batches = std::move(list);
}

}  // namespace qz::game
