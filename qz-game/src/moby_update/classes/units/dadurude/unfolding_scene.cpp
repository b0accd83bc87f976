// The level-11 unfolding scene (see unfolding_scene.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/unfolding_scene.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace ufp = dadurude_unfolding_pvar;
using host_words::f;
using host_words::h;

constexpr float kUfPi = 3.1415927f;
constexpr float kUfTurn = 6.2831855f;
constexpr float kUfSixthTurn = 0.5235988f;  // pi / 6
constexpr float kUfDegree = 0.017453292f;
constexpr float kUfFadeStep = 0.06666667f;
constexpr uint16_t kUfDrawDistance = 64;
constexpr uint16_t kUfSlidingClass = 1155;

// The braking seeks' rates, as their words.
constexpr float uf_rate(uint32_t bits) { return std::bit_cast<float>(bits); }
// Rates are progress per tick per tick and tops are progress per tick, on a scale where 0 is
// folded and 1 is done. Stage 0 builds up at half the rate of the later stages and has half their
// top.
constexpr float kUfSlowRate = uf_rate(0x3991A2B5u);   // 1 / 3600
constexpr float kUfSlowTop = uf_rate(0x3C888889u);    // 1 / 60
constexpr float kUfRate = uf_rate(0x3A11A2B5u);       // 1 / 1800
constexpr float kUfBrakeFast = uf_rate(0x3A91A2B5u);  // 1 / 900
constexpr float kUfTop = uf_rate(0x3D088889u);        // 1 / 30
constexpr float kUfGlideRate = uf_rate(0x38690455u);  // 1 / 18000
constexpr float kUfGlideTop = uf_rate(0x3B5A740Fu);   // 1 / 300

constexpr uint32_t uf_stage_address(uint32_t i) { return kUnfoldingStageAddress + 4 * i; }

// One turn off at or above pi (and for a NaN), one turn on below -pi.
float uf_wrap(float x) {
    // The test is negated so that pi itself and a NaN both take this branch. One turn is the most
    // it corrects: 4.57 becomes -1.71, but 10 becomes 3.72, still above pi, so callers must pass
    // sums within a turn of the range.
    if (!(x < kUfPi)) return x - kUfTurn;
    if (x < -kUfPi) return x + kUfTurn;
    return x;
}

// An address nobody has written reads as word 0, which is also 0.0f, so an unset stage counts as
// not started.
uint32_t uf_value(const GameState& game, uint32_t address) {
    const auto it = game.console_globals.find(address);
    return it == game.console_globals.end() ? 0u : it->second;
}
float uf_value_f32(const GameState& game, uint32_t address) { return std::bit_cast<float>(uf_value(game, address)); }
void uf_put(GameState& game, uint32_t address, uint32_t v) { game.console_globals[address] = v; }
void uf_put_f32(GameState& game, uint32_t address, float v) { uf_put(game, address, std::bit_cast<uint32_t>(v)); }
float uf_stage(const GameState& game, uint32_t i) { return uf_value_f32(game, uf_stage_address(i)); }

int32_t uf_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}

// The row a value names, when it is a moby of the table.
std::optional<uint64_t> uf_named(const MobyArray& t, int32_t v) {
    // The -1 kept for a part whose spawn failed ends here as no row, which is how the loops over
    // the part sets skip it.
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}
// The row of part k of a set (an absent value is row 0).
int32_t uf_part_row(const GameState& game, const UnfoldingPartSet& set, uint32_t k) {
    return wrapping_cast<int32_t>(uf_value(game, set.address + 4 * k));
}

const formats::LevelShape* uf_cuboid(const ServicesContext& ctx, int32_t index) {
    // Null for a negative index or when the level record is not loaded; callers then leave out the
    // camera request and the scene runs on without it.
    if (index < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

using UfV3 = std::array<float, 3>;

float uf_length(float x, float y, float z) { return host::sqrt_f32((x * x + y * y) + z * z); }

// The unit's fade one step toward the goal, the screen fade following it.
float uf_fade_step(ServicesContext& ctx, uint64_t row, float goal) {
    float v = h(pvar_read_word(ctx.table, row, ufp::kFade));
    // Landing on the goal itself matters because callers compare the result with exactly 1 or 0.
    // From 0.95 toward 1 the 0.05 left is within a step, so the result is 1.0 and not 1.0167.
    if (std::fabs(goal - v) <= kUfFadeStep) {
        v = goal;
    } else {
        v = goal > v ? v + kUfFadeStep : v - kUfFadeStep;
    }
    pvar_write_f32(ctx.table, row, ufp::kFade, f(v));
    // The stored fade and the screen fade are written together, so the unit's own word is the one
    // the next step starts from.
    ctx.game.fade_level = f(v);
    return v;
}

std::array<uint8_t, 16> uf_record(const UfV3& v) {
    std::array<uint8_t, 16> r{};
    // The first word is the integer 1, not a float; the three coordinates follow as float bits,
    // filling the 16 bytes exactly.
    const uint32_t words[4] = {1u, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                               std::bit_cast<uint32_t>(v[2])};
    std::memcpy(r.data(), words, sizeof(words));
    return r;
}

std::array<Ps2Float, 3> uf_words(const UfV3& v) { return {f(v[0]), f(v[1]), f(v[2])}; }

void uf_start(ServicesContext& ctx, uint64_t row) {
    {
        MobyRecord& m = ctx.table[row];
        m.always_active = 0;
        m.kept_in_grid = 0;
        m.flags = static_cast<uint16_t>(m.flags | 0x1u);
        m.scene_state = 0;
    }
    // The inclusive bound clears seven words on purpose of layout: 0x161EC4 + 4 x 6 is 0x161EDC,
    // the camera glide value, so the glide also starts from 0.
    for (uint32_t i = 0; i <= kUnfoldingStages; ++i) uf_put(ctx.game, uf_stage_address(i), 0);
    for (const UnfoldingPartSet& set : kUnfoldingPartSets) {
        for (uint32_t k = 0; k < set.count; ++k) {
            const SlotSpawn s = spawn_moby(ctx, set.class_id);
            // The word is written even when no slot was free. Left absent it would read as 0 and
            // name row 0, and the pose would then move an unrelated moby.
            uf_put(ctx.game, set.address + 4 * k, s.taken ? wrapping_cast<uint32_t>(s.slot) : 0xFFFFFFFFu);
            if (!s.taken) continue;
            MobyArray& t = ctx.table;
            MobyRecord& p = t[s.slot];
            p.spawn_mark = kUfDrawDistance;
            // Without a hero in the table the part keeps the render word and colour its spawn gave
            // it.
            if (ctx.hero_found && ctx.hero_slot < t.size()) {
                p.render_word = t[ctx.hero_slot].render_word;
                p.colour = t[ctx.hero_slot].colour;
            }
            p.position = t[row].position;
            p.rotation = t[row].rotation;
            // Bit 0x1 keeps the part hidden until the set-up clears it. Sliding parts also get
            // 0x20, which stays: 0x21 with 0x1 cleared leaves 0x20.
            p.flags = static_cast<uint16_t>(p.flags | (set.class_id == kUfSlidingClass ? 0x21u : 0x1u));
            if (set.class_id == kUfSlidingClass) {
                // The block is extended before the writes below, since the last of them changes
                // byte 92.
                pvar_extend(t, s.slot, 96);
                pvar_write_u32(t, s.slot, 8, 32);
                at(t[s.slot].pvars, 92) = static_cast<uint8_t>(at(t[s.slot].pvars, 92) | 0x1u);
            }
            t[s.slot].always_active = 0;
            t[s.slot].kept_in_grid = 0;
        }
    }
    // Posing needs every part row stored and the stages cleared, so it comes after both loops and
    // gives the folded pose.
    voruziz_rail_bot_pose_parts(ctx, row);
    ctx.table[row].state = 1;
}

void uf_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> link = uf_named(t, uf_i32(t, row, ufp::kLink));
    // The class is checked as well as the state, so a row holding some other kind of moby in state
    // 2 does not start the scene.
    if (link && t[*link].class_id == kDadurudeUnfoldingLinkClass && t[*link].state == 2) t[row].state = 2;
}

void uf_set_up(ServicesContext& ctx, uint64_t row) {
    // Returns each tick until the fade is full. What follows therefore runs once, behind the full
    // fade, because the state moves on in the same tick.
    if (uf_fade_step(ctx, row, 1.0f) < 1.0f) return;
    MobyArray& t = ctx.table;
    t[row].state = 3;
    // With no valid link the hero is neither moved nor held, yet the view, the parts and the scene
    // still go ahead.
    if (const std::optional<uint64_t> link = uf_named(t, uf_i32(t, row, ufp::kLink))) {
        const Ps2Vec l = t[*link].position;
        // The probe starts 5 above the linked moby, and its result is a raw float word, used below
        // as the hero's height in place of the link's own z.
        const uint32_t ground = probe_ground_height(ctx, f(0.5f), {l.x, l.y, f(h(l.z) + 5.0f), l.w}, 0);
        const Ps2Vec u = t[row].position;
        // Measured from the link to the unit, so the hero stands at the link's x and y and faces
        // the unfolding parts.
        const float heading = host::angle_of(h(u.y) - h(l.y), h(u.x) - h(l.x));
        hero_snapshot_place(ctx, {l.x, l.y, Ps2Float{ground}}, {f(0.0f), f(0.0f), f(heading), f(0.0f)},
                            kUnfoldingHeroHold, true);
    }
    const formats::LevelShape* a = uf_cuboid(ctx, uf_i32(t, row, ufp::kCuboidA));
    const formats::LevelShape* b = uf_cuboid(ctx, uf_i32(t, row, ufp::kCuboidB));
    if (a != nullptr && b != nullptr)
        scene_request_0(ctx, uf_words(formats::shape_centre(*a)), uf_words(formats::shape_euler(*b)), 1, 0, 0);
    for (const UnfoldingPartSet& set : kUnfoldingPartSets) {
        for (uint32_t k = 0; k < set.count; ++k) {
            const std::optional<uint64_t> part = uf_named(t, uf_part_row(ctx.game, set, k));
            if (!part) continue;
            const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[*part].class_id);
            MobyRecord& p = t[*part];
            p.flags = static_cast<uint16_t>(p.flags & ~0x1u);
            p.always_active = 1;
            // The spawn had forced this to 0; the class template supplies the proper value again,
            // or 0 when the class has none.
            p.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        }
    }
    (void)push_moby_event(ctx, 0, 0, row);
}

// The stages form two chains with thresholds. Stage 0 past 0.9 starts 1, and 1 past 0.5 starts 2;
// then 1 complete starts 3 and 2 complete starts 4. Stage 4 past 0.9 starts 5, whose completion
// begins the closing fade.
void uf_unfold(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    if (uf_stage(g, 0) < 1.0f) voruziz_rail_bot_seek_stage(g, 0, kUfSlowRate, kUfSlowRate, kUfSlowTop);
    if (uf_stage(g, 0) > 0.9f) {
        // The event belongs to the stage's first tick, so the zero test must come before the seek
        // that moves the value off 0. Swapped, the event would be missed.
        if (uf_stage(g, 1) == 0.0f) (void)push_moby_event(ctx, 1, 0, row);
        if (uf_stage(g, 1) < 1.0f) voruziz_rail_bot_seek_stage(g, 1, kUfRate, kUfRate, kUfTop);
    }
    if (uf_stage(g, 1) > 0.5f) {
        if (uf_stage(g, 2) == 0.0f) (void)push_moby_event(ctx, 1, 0, row);
        if (uf_stage(g, 2) < 1.0f) voruziz_rail_bot_seek_stage(g, 2, kUfRate, kUfRate, kUfTop);
    }
    if (uf_stage(g, 1) >= 1.0f && uf_stage(g, 3) < 1.0f) voruziz_rail_bot_seek_stage(g, 3, kUfRate, kUfRate, kUfTop);
    if (uf_stage(g, 2) >= 1.0f && uf_stage(g, 4) < 1.0f) voruziz_rail_bot_seek_stage(g, 4, kUfRate, kUfRate, kUfTop);
    // The last stage brakes at 1/900, twice the rate at which it gathers speed.
    if (uf_stage(g, 4) > 0.9f && uf_stage(g, 5) < 1.0f)
        voruziz_rail_bot_seek_stage(g, 5, kUfRate, kUfBrakeFast, kUfTop);
    // Posed after the seeks, so the parts show this tick's stage values.
    voruziz_rail_bot_pose_parts(ctx, row);
    MobyArray& t = ctx.table;
    // A skip needs the seen flag from an earlier run and some button down. It is latched in
    // scene_state, so letting go of the button does not call the fade back.
    if (g.level_bytes.size() > kUnfoldingSeenFlag && g.level_bytes[kUnfoldingSeenFlag] != 0 &&
        ctx.hero.button_word != 0)
        t[row].scene_state = 1;
    // One call serves both fades. The state is entered at fade 1, so a goal of 0 first uncovers
    // the scene; stage 5 complete or a skip turns the goal to 1 and covers it again.
    const float fade =
        uf_fade_step(ctx, row, uf_stage(g, 5) >= 1.0f || t[row].scene_state != 0 ? 1.0f : 0.0f);
    float w = uf_value_f32(g, kUnfoldingGlideAddress), speed = uf_value_f32(g, kUnfoldingGlideSpeedAddress);
    // The glide runs on its own slow clock, independent of the stages, and its speed is kept
    // between ticks so that it can build up.
    seek_with_braking(1.0f, kUfGlideRate, kUfGlideRate, kUfGlideTop, w, speed);
    uf_put_f32(g, kUnfoldingGlideAddress, w);
    uf_put_f32(g, kUnfoldingGlideSpeedAddress, speed);
    const formats::LevelShape* a = uf_cuboid(ctx, uf_i32(t, row, ufp::kCuboidA));
    const formats::LevelShape* b = uf_cuboid(ctx, uf_i32(t, row, ufp::kCuboidB));
    if (a != nullptr && b != nullptr) {
        const UfV3 ea = formats::shape_centre(*a), eb = formats::shape_centre(*b);
        const UfV3 ta = formats::shape_euler(*a), tb = formats::shape_euler(*b);
        UfV3 eye{}, target{};
        for (size_t i = 0; i < 3; ++i) {
            // Straight blend by the glide: from 10 to 30 at w = 0.25 gives 15. The angles below
            // are blended the same way with no wrap, so a pair such as 3 and -3 passes through 0.
            at(eye, i) = at(ea, i) + (at(eb, i) - at(ea, i)) * w;
            at(target, i) = at(ta, i) + (at(tb, i) - at(ta, i)) * w;
        }
        scene_request_1(ctx, uf_record(eye), uf_record(target));
    }
    // The ending waits for the full fade, which hides the jump to the final pose. A skip on the
    // first tick finds the fade still at 1 and ends at once.
    if (fade < 1.0f) return;
    // A skip can arrive with stages half done; setting them to 1 gives the same end pose as a full
    // run. The parts must be posed again, as the earlier pose used the old values.
    for (uint32_t i = 0; i < kUnfoldingStages; ++i) uf_put_f32(g, uf_stage_address(i), 1.0f);
    voruziz_rail_bot_pose_parts(ctx, row);
    t[row].state = 4;
    scene_request_5(ctx, 3);
    const HeroRecord& hero = ctx.hero;
    // The hero is put back where he already is; the change is the hold word, 0 in place of the one
    // given at set-up.
    hero_snapshot_place(ctx, {hero.position.x, hero.position.y, hero.position.z}, hero.rotation, 0, true);
    set_level_byte(g, kUnfoldingSeenFlag, 1);
}

void uf_fade_in(ServicesContext& ctx, uint64_t row) {
    // State 5 has no case in the update, so the unit rests there with its parts in place.
    if (uf_fade_step(ctx, row, 0.0f) == 0.0f) ctx.table[row].state = 5;
}

// Places a part and refreshes its matrix and grid cells.
void uf_place(ServicesContext& ctx, uint64_t part, const Ps2Vec& position, const Ps2Vec& rotation) {
    ctx.table[part].position = position;
    ctx.table[part].rotation = rotation;
    // The refresh cannot be put off: the parts riding on the arms read the arms' matrices later in
    // the same pose.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, part);
}

UfV3 uf_scaled(const std::array<float, 4>& v, float k) { return {v[0] * k, v[1] * k, v[2] * k}; }

// xyz x 22 / |xyz|, zero for a zero row.
UfV3 uf_reach(const formats::Ps2Vec& z2) {
    const float x = h(z2.x), y = h(z2.y), z = h(z2.z);
    const float n = uf_length(x, y, z);
    // Avoids dividing by zero; the part then gets no reach from the centre. Otherwise the length
    // is 22 whatever the row's scale, so (0, 0, 2) gives (0, 0, 22).
    if (n == 0.0f) return {};
    return {x * 22.0f / n, y * 22.0f / n, z * 22.0f / n};
}

}  // namespace

void voruziz_rail_bot_seek_stage(GameState& game, uint32_t i, float accel, float brake, float top) {
    float value = uf_value_f32(game, uf_stage_address(i));
    // Each stage has its own speed word, so stages that overlap do not disturb one another. Keep i
    // below 6: index 6 would fall on the camera glide and its speed.
    float speed = uf_value_f32(game, kUnfoldingSpeedAddress + 4 * i);
    seek_with_braking(1.0f, accel, brake, top, value, speed);
    uf_put_f32(game, uf_stage_address(i), value);
    uf_put_f32(game, kUnfoldingSpeedAddress + 4 * i, speed);
}

// Each placement is worked out afresh from the unit's pose and the stages, with nothing
// accumulated, so repeated calls agree. The arms must be placed before the parts that ride on
// them.
void voruziz_rail_bot_pose_parts(ServicesContext& ctx, uint64_t row) {
    const GameState& g = ctx.game;
    std::array<float, kUnfoldingStages> s{};
    for (uint32_t i = 0; i < kUnfoldingStages; ++i) at(s, i) = uf_stage(g, i);
    // The fold angle in degrees: 90 at stage 0 = 0, 45 at 0.5 and 0 when the stage is done. Ring
    // and arms share it.
    const float a = (1.0f - s[0]) * 90.0f;
    const MobyRecord& u = ctx.table[row];
    const float px = h(u.position.x), py = h(u.position.y), pz = h(u.position.z), pw = h(u.position.w);
    const float heading = h(u.rotation.z);
    const Ps2Float whole = u.rotation.w;
    const Ps2Vec urot = u.rotation;
    const std::array<float, 4> r0{h(u.matrix[0]), h(u.matrix[1]), h(u.matrix[2]), h(u.matrix[3])};
    const std::array<float, 4> r1{h(u.matrix[4]), h(u.matrix[5]), h(u.matrix[6]), h(u.matrix[7])};
    const float n0 = uf_length(r0[0], r0[1], r0[2]);
    const float n1 = uf_length(r1[0], r1[1], r1[2]);
    // The centre: 14 along the x row (none along a zero row) and 14 down.
    std::array<float, 4> c{px, py, pz - 14.0f, pw + r0[3]};
    if (n0 != 0.0f) {
        // Dividing by the row's length keeps the offset at 14 for a scaled unit: a row of length 2
        // gives k = 7.
        const float k = 14.0f / n0;
        c = {px + r0[0] * k, py + r0[1] * k, (pz + r0[2] * k) - 14.0f, pw + r0[3]};
    }
    const UfV3 axis = n1 != 0.0f ? UfV3{r1[0] / n1, r1[1] / n1, r1[2] / n1} : UfV3{};

    // The ring and the arms: a reach of 22 along the Euler z row from the
    // centre, moved 6 along the unit's side row.
    const auto reach_place = [&](uint64_t part, float side, float pitch0, float yaw, float pitch) {
        const formats::Ps2Mat34 m = formats::euler_to_matrix(f(pitch0), f(kUfSixthTurn), f(yaw));
        const UfV3 e = uf_reach(m[2]);
        // The shift is subtracted, so side -1 moves a part 6 along the side row and side 1 moves
        // it 6 the other way.
        const float k = 6.0f * side;
        const Ps2Vec position{f((c[0] + e[0]) - k * axis[0]), f((c[1] + e[1]) - k * axis[1]),
                              f((c[2] + e[2]) - k * axis[2]), f((c[3] + h(m[2].w)) + r1[3])};
        // The position came from pitch0 while the part is turned by pitch, so an arm can swing
        // without its place shifting.
        uf_place(ctx, part, position, {f(pitch), f(kUfSixthTurn), f(yaw), whole});
    };

    const UnfoldingPartSet& ring = kUnfoldingPartSets[0];
    for (uint32_t k = 0; k < ring.count; ++k) {
        const std::optional<uint64_t> part = uf_named(ctx.table, uf_part_row(g, ring, k));
        if (!part) continue;
        const float side = k <= 2 ? -1.0f : 1.0f;
        const float yaw = uf_wrap(side * 1.5707964f + heading);
        // The three parts of a side sit 30 degrees apart. Folded, they pitch at -120, -90 and -60
        // degrees; with stage 0 done they reach -30, 0 and 30.
        const float pitch = static_cast<float>(k % 3) * kUfSixthTurn - (30.0f + a) * kUfDegree;
        reach_place(*part, side, pitch, yaw, pitch);
    }

    const UnfoldingPartSet& arms = kUnfoldingPartSets[1];
    for (uint32_t j = 0; j < arms.count; ++j) {
        const std::optional<uint64_t> part = uf_named(ctx.table, uf_part_row(g, arms, j));
        if (!part) continue;
        const float swing = j % 2 == 1 ? -1.0f : 1.0f;
        const float side = j >= 2 ? 1.0f : -1.0f;
        const float yaw = uf_wrap(side * 1.5707964f + heading);
        const float p0 = static_cast<float>(j % 2) * kUfSixthTurn - (a + 15.0f) * kUfDegree;
        // The swing runs from 80 degrees to 15 for even arms, on stage 2, and to -15 for odd arms,
        // on stage 1. Added to the final p0 of -15 or 15, both end at pitch 0.
        const float t = uf_wrap(swing * 0.2617994f - 1.3962634f);
        const float w = uf_wrap((swing == -1.0f ? s[1] : s[2]) * t + 1.3962634f);
        reach_place(*part, side, p0, yaw, uf_wrap(p0 + w));
    }

    // The parts on the arms: 0.89 back along the arm's y row and 5.32 along
    // its z row, turned on the arm's y axis by their stage.
    const UnfoldingPartSet& spun = kUnfoldingPartSets[2];
    for (uint32_t m = 0; m < spun.count; ++m) {
        const std::optional<uint64_t> arm = uf_named(ctx.table, uf_part_row(g, arms, m));
        const std::optional<uint64_t> part = uf_named(ctx.table, uf_part_row(g, spun, m));
        if (!arm || !part) continue;
        const MobyRecord& am = ctx.table[*arm];
        const std::array<float, 4> a1{h(am.matrix[4]), h(am.matrix[5]), h(am.matrix[6]), h(am.matrix[7])};
        const std::array<float, 4> a2{h(am.matrix[8]), h(am.matrix[9]), h(am.matrix[10]), h(am.matrix[11])};
        const float l1 = uf_length(a1[0], a1[1], a1[2]), l2 = uf_length(a2[0], a2[1], a2[2]);
        // The negative factor points the offset against the row; a zero row drops its offset
        // instead of dividing by zero.
        const UfV3 q1 = l1 != 0.0f ? uf_scaled(a1, -0.89f / l1) : UfV3{};
        const UfV3 q2 = l2 != 0.0f ? uf_scaled(a2, -5.32f / l2) : UfV3{};
        const Ps2Vec position{f((h(am.position.x) + q1[0]) + q2[0]), f((h(am.position.y) + q1[1]) + q2[1]),
                              f((h(am.position.z) + q1[2]) + q2[2]), f((h(am.position.w) + a1[3]) + a2[3])};
        // Odd parts use stage 3 and even ones stage 4, which start when stages 1 and 2 have
        // finished swinging the matching arms. A full stage adds 240 degrees to the arm's 30, and
        // 270 wraps to -90.
        const float spin = uf_wrap((m % 2 == 1 ? s[3] : s[4]) * 4.1887903f + h(am.rotation.y));
        uf_place(ctx, *part, position, {am.rotation.x, f(spin), am.rotation.z, am.rotation.w});
    }

    // The sliding parts: out along the unit's x row as the last stage ends.
    const UnfoldingPartSet& slide = kUnfoldingPartSets[3];
    for (uint32_t n = 0; n < slide.count; ++n) {
        const std::optional<uint64_t> part = uf_named(ctx.table, uf_part_row(g, slide, n));
        if (!part) continue;
        // The distance shrinks as stage 5 grows: 17 to 3.75 for even parts, 24.5 to 11.25 for odd
        // ones. With the cap of 20, odd parts do not move until the stage passes about 0.34.
        const float r = (static_cast<float>(n % 2) * 7.5f + 3.75f) + (1.0f - s[5]) * 13.25f;
        float m = r < 20.0f ? r : 20.0f;  // a NaN gives 20
        // The first two parts lie on the near side of the point 14 along the row, the other two
        // beyond it. At the end the offsets from the unit are 10.25, 2.75, 17.75 and 25.25.
        if (n <= 1) m = -m;
        float ox = 0.0f, oy = 0.0f;
        if (n0 != 0.0f) {
            ox = r0[0] * (m + 14.0f) / n0;
            oy = r0[1] * (m + 14.0f) / n0;
        }
        uf_place(ctx, *part, {f(px + ox), f(py + oy), f(pz - 0.2f), f(pw + r0[3])},
                 {urot.x, urot.y, urot.z, whole});
    }
}

void dadurude_unfolding_scene_update(ServicesContext& ctx, uint64_t row) {
    // Checked before any state runs, since each of them may read or write the block's words.
    if (ctx.table[row].pvars.size() < ufp::kBlock) return;
    switch (ctx.table[row].state) {
        case 0: uf_start(ctx, row); break;
        case 1: uf_wait(ctx, row); break;
        case 2: uf_set_up(ctx, row); break;
        case 3: uf_unfold(ctx, row); break;
        case 4: uf_fade_in(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
