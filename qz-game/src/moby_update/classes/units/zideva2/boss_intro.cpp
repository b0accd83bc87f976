// The level-18 boss's start, its wait for the hero and its reload resumes,
// the intro fight, the cut-scene wait, the carrier rides, the stage arrival,
// the path travel lobbing shells at the pads, and the flight to the pylons
// against the countdown (see boss.hpp).
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vbp = vuduza_boss_pvar;
namespace vbi = vuduza_boss_intro_pvar;
using host_words::f;
using host_words::h;

// State bytes of the boss's moby. The hub, drones and lost values have no case in the dispatcher
// at the end; the code here only sets them or compares against them.
constexpr uint8_t kVbiWait = 1, kVbiIntroFight = 2, kVbiCarrierWait = 3, kVbiApproachStart = 4,
                  kVbiCarrierLaunch = 5, kVbiCarrierRide = 8, kVbiArrival = 9, kVbiTravel = 10, kVbiPathEnd = 11,
                  kVbiHub = 12, kVbiDrones = 20, kVbiPylonFlight = 21, kVbiLost = 25;
constexpr uint8_t kVbiCarrierLanded = 3;
constexpr uint8_t kVbiIntroBody = 2;
constexpr uint8_t kVbiSceneCutState = 2;  // the pending-flow mode while a cut-scene plays
constexpr uint8_t kVbiAnimEnded = 0x2;
// Two flag bits that vbi_hold sets and vbi_release clears as a pair.
constexpr uint16_t kVbiFlagsHeld = 0x41;
constexpr uint16_t kVbiModeWord = 0x200;
// The intro fight runs while health is above the floor, so 49 points of damage from 350 bring it
// to 301 and end it.
constexpr float kVbiStartHealth = 350.0f, kVbiIntroFloor = 301.0f;
constexpr float kVbiResumeReach = 50.0f;
// A speed of zero climbs to the travel speed in about 36 steps (0.2 / 0.0055556), and the drop
// from there to the end speed takes about 6.
constexpr float kVbiTravelSpeed = 0.20000002f, kVbiEndSpeed = 0.16666667f, kVbiSpeedStep = 0.005555556f;
constexpr float kVbiArrivalStep = 0.083333336f;
// The ahead limit is compared with a dot product in world units, not with a cosine, so a farther
// pad passes it at a wider angle.
constexpr float kVbiPadReach = 24.0f, kVbiPadAhead = 0.333f, kVbiPadFar = 1024.0f;
constexpr float kVbiHeroReach = 50.0f;

// Durations are written as unscaled frame counts and go through here before use. A count that has
// already been scaled must not be passed in again.
int32_t vbi_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
uint32_t vbi_u32(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_u32(t, row, at); }
int32_t vbi_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
// Pvars hold console float words: h turns such a word into a host float for arithmetic and f turns
// the result back before it is stored.
float vbi_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void vbi_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
void vbi_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}
uint32_t vbi_global(const ServicesContext& ctx, uint32_t address) {
    return ps2_global_read(ctx.game.console_globals, address);
}

// A level's plain row (not +1): 0 <= v < the moby count.
std::optional<uint64_t> vbi_plain_row(const MobyArray& t, int32_t v) {
    // The sign test comes first because the cast would turn -1 into a huge row number.
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

// Read as signed before widening, so a stored -1 stays -1 and does not become 4294967295.
int64_t vbi_group_at(const MobyArray& t, uint64_t row, uint64_t at) { return vbi_i32(t, row, at); }

// Returns null when no level record is loaded. The index is reinterpreted as signed, so 0xFFFFFFFF
// is looked up as -1.
const formats::LevelShape* vbi_cuboid(const ServicesContext& ctx, uint32_t index) {
    if (!ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid,
                                wrapping_cast<int32_t>(index));
}

// A cuboid's centre and rotation angles; zero when there is none.
struct VbiBox {
    std::array<float, 3> centre{};
    std::array<float, 3> angles{};
};
// The zero box cannot be told from a real one at the origin. Code that must know the difference,
// such as vbi_carrier_launch and vbi_scene_wait, calls vbi_cuboid itself.
VbiBox vbi_box(const ServicesContext& ctx, uint32_t index) {
    const formats::LevelShape* box = vbi_cuboid(ctx, index);
    if (box == nullptr) return {};
    return {formats::shape_centre(*box), formats::shape_euler(*box)};
}
std::array<Ps2Float, 3> vbi_words3(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }

// An unsigned index makes one bound check enough: -1 arrives as 0xFFFFFFFF and gives null. A path
// that exists but has no points is not null, so callers test for empty as well. The pointer goes
// straight into the path table and owns nothing.
const PathPoints* vbi_path(const ServicesContext& ctx, uint32_t index) {
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    if (index >= paths.size()) return nullptr;
    return &paths[index];
}
// The path's first point when it has one.
std::optional<Ps2Vec> vbi_first_point(const ServicesContext& ctx, uint32_t index) {
    const PathPoints* p = vbi_path(ctx, index);
    if (p == nullptr || p->empty()) return std::nullopt;
    return p->front();
}

VuduzaPoint vbi_point(const Ps2Vec& p) { return {h(p.x), h(p.y), h(p.z), h(p.w)}; }
Ps2Vec vbi_vec(const HostVec4& p) { return {f(p[0]), f(p[1]), f(p[2]), f(p[3])}; }

// Takes the blend in unscaled frames and scales it here, whereas vbi_start expects a blend its
// caller has already scaled.
void vbi_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    (void)moby_play_anim_if_new(ctx, row, sequence, 0, vbi_frames(ctx, blend));
}
// The explicit start of a sequence not requested yet.
void vbi_start(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend_frames) {
    if (ctx.table[row].anim.target_sequence != sequence) (void)moby_play_anim(ctx, row, sequence, 0, blend_frames);
}

// Only the two flag bits change. States that also want the boss out of the grid clear kept_in_grid
// themselves.
void vbi_hold(MobyRecord& m) { m.flags = static_cast<uint16_t>(m.flags | kVbiFlagsHeld); }
void vbi_release(ServicesContext& ctx, MobyRecord& m) {
    m.flags = static_cast<uint16_t>(m.flags & ~kVbiFlagsHeld);
    // States such as the start state write 0 to kept_in_grid, so the value to restore is taken
    // from the class's spawn template, or 0 when the class has none.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

void vbi_face_hero(ServicesContext& ctx, uint64_t row) {
    vuduza_boss_face(ctx, row, h(ctx.hero.position.x), h(ctx.hero.position.y));
}

// The path's first point as the base point (unchanged when it has none) and
// the heading from there toward the hero.
void vbi_take_path(ServicesContext& ctx, uint64_t row, uint32_t path) {
    MobyArray& t = ctx.table;
    // The index is stored even when the path has no points; just the base point keeps its old
    // value then.
    pvar_write_u32(t, row, vbp::kPathIndex, path);
    if (const std::optional<Ps2Vec> p = vbi_first_point(ctx, path)) pvar_write_vec4(t, row, vbp::kBasePos, *p);
    // Read back after the write above, so the heading starts from the new path point, or from the
    // old base when the path gave none.
    const Ps2Vec b = pvar_read_vec4(t, row, vbp::kBasePos);
    const Ps2Vec& hero = ctx.hero.position;
    t[row].rotation.z = f(host::angle_of(h(hero.y) - h(b.y), h(hero.x) - h(b.x)));
}

// The speed one step of `step` nearer the target, the target once within it.
float vbi_seek(float v, float target, float step) {
    // Snapping inside one step stops the speed from swinging around its target: with a step of
    // 0.0056, 0.197 goes straight to 0.2 instead of 0.2026.
    const float d = target - v;
    if (d < step && d > -step) return target;
    return d > 0.0f ? v + step : v - step;
}

// The hero placed and not moved yet, or standing on a pad.
bool vbi_hero_busy(const ServicesContext& ctx) {
    const HeroRecord& hero = ctx.hero;
    // The hold alone is enough to count as busy, whatever the hero stands on.
    if (hero.ground_hold != 0) return true;
    // The row is checked against the table size before it is used as an index, so these conditions
    // must stay in this order.
    return hero.ground_hit_kind == 1 && hero.ground_hit_moby < ctx.table.size() &&
           ctx.table[hero.ground_hit_moby].class_id == kVuduzaSinkPadClass;
}

void vbi_hide_stage_groups(ServicesContext& ctx, uint64_t row) {
    // The three group ids are consecutive 4-byte words, at offsets 0, 4 and 8 from kStageGroups.
    for (uint64_t k = 0; k < 3; ++k) vuduza_boss_hide_group(ctx, vbi_group_at(ctx.table, row, vbp::kStageGroups + 4 * k));
}

std::optional<uint64_t> vbi_ref(const MobyArray& t, uint64_t row, uint64_t at) {
    // References are stored as row plus one with 0 for none, so a stored 8 means row 7. Level data
    // instead holds plain rows, which go through vbi_plain_row.
    const uint32_t v = vbi_u32(t, row, at);
    if (!vuduza_boss_ref_valid(t, v)) return std::nullopt;
    return uint64_t{v} - 1u;
}

// The inverse of vbi_ref: row 7 is stored as 8, and no row as 0.
uint32_t vbi_ref_of(const std::optional<uint64_t>& r) {
    return r ? wrapping_cast<uint32_t>(*r + 1u) : 0u;
}

// ---- States ---------------------------------------------------------------------------

void vbi_start_state(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    // Movement works on this base point rather than on the moby's own position, so it has to start
    // out at the spawn position.
    pvar_write_vec4(t, row, vbp::kBasePos, m.position);
    // Leaving state 0 at once makes this setup run a single time.
    m.state = kVbiWait;
    m.activation_distance = 255;
    m.spawn_mark = kVbiModeWord;
    vbi_hold(m);
    m.kept_in_grid = 0;
    pvar_write_u8(t, row, vbp::kHitBlock + 8, 3);
    vbi_set_f32(t, row, vbp::kHitBlock, 500.0f);
    vbi_set_f32(t, row, vbp::kHitBlock + 16, 4.0f);
    pvar_write_u16(t, row, vbp::kHitBlock + 4, 500);
    // The level gives the carrier as a plain row. It is checked and turned into a plus-one
    // reference here, so later states can use vbi_ref and see 0 when the row is invalid.
    const std::optional<uint64_t> carrier = vbi_plain_row(t, vbi_i32(t, row, vbi::kCarrierIndex));
    pvar_write_u32(t, row, vbi::kCarrierRef, vbi_ref_of(carrier));
    // Offset 12 is the fourth stage path. It holds until the intro or a stage start writes another
    // index.
    pvar_write_u32(t, row, vbp::kPathIndex, vbi_u32(t, row, vbp::kStagePaths + 12));
    pvar_write_u32(t, row, vbp::kCurrentGroup, vbi_u32(t, row, vbp::kStageGroups));
    pvar_write_u32(t, row, vbp::kPathPoint, 1);
    vbi_set_i32(t, row, vbi::kHealthShown, -1);
    vbi_set_f32(t, row, vbp::kHealth, kVbiStartHealth);
    vbi_set_f32(t, row, vbp::kBobAmplitude, 0.75f);
    vbi_set_f32(t, row, vbp::kMoveSpeed, 0.0f);
    vbi_hide_stage_groups(ctx, row);
}

bool vbi_near_cuboid(const ServicesContext& ctx, uint32_t cuboid) {
    // The cuboid serves as a point: the test is a 3D distance under 50 from its centre, whatever
    // its own size.
    const std::array<float, 3> c = vbi_box(ctx, cuboid).centre;
    const Ps2Vec& p = ctx.hero.position;
    const float dx = h(p.x) - c[0], dy = h(p.y) - c[1], dz = h(p.z) - c[2];
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kVbiResumeReach;
}

void vbi_wait_state(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec& hero = ctx.hero.position;
    // The tests run in a fixed order and the first match wins: the intro cuboid, the start region,
    // then the cuboids of the three stages. Where these areas overlap, the earlier one decides how
    // the fight begins. With no match the boss stays in this state and tests again on the next
    // call.
    const int32_t intro = vbi_i32(t, row, vbi::kIntroCuboid);
    // Being in the cuboid is not enough; the hero must also be wearing the intro body.
    if (intro != -1 && hero_in_cuboid(ctx, intro) && hero_body_override(ctx) == kVbiIntroBody) {
        MobyRecord& m = t[row];
        m.state = kVuduzaBossSceneWaitState;
        vbi_hold(m);
        level_request_0(ctx, 0, 0);
        // The scene wait copies this word into the state byte once the scene is over, so it must
        // be set whenever that state is entered.
        pvar_write_u32(t, row, vbp::kResumeState, kVbiIntroFight);
        vbi_set_i32(t, row, vbp::kTimerB, vbi_frames(ctx, 600));
        pvar_write_u32(t, row, vbp::kArenaCuboid, vbi_u32(t, row, vbp::kStageCuboids + 12));
        vbi_play(ctx, row, 10, 10);
        return;
    }
    const int32_t region = vbi_i32(t, row, vbi::kStartRegion);
    // The region is tested on x and y alone, so the hero's height does not matter.
    if (region >= 0 && region_contains(ctx, static_cast<uint64_t>(region), h(hero.x), h(hero.y))) {
        vbi_release(ctx, t[row]);
        t[row].state = kVbiTravel;
        vbi_take_path(ctx, row, vbi_u32(t, row, vbp::kStagePaths));
        vuduza_boss_show_group(ctx, vbi_group_at(t, row, vbp::kStageGroups));
        // The factor is 6/7, which takes the starting 350 to 300, just under the floor where the
        // intro fight would have ended.
        vbi_set_f32(t, row, vbp::kHealth, vbi_f32(t, row, vbp::kHealth) * 0.85714287f);
        return;
    }
    if (vbi_near_cuboid(ctx, vbi_u32(t, row, vbp::kStageCuboids))) {
        // The three stage resumes pass the fractions 6/7, 5/7 and 4/7, one seventh less for each
        // later stage.
        vuduza_boss_resume_stage(row, ctx, 0, 0, 0.85714287f, vbp::kStagePaths, vbp::kStageCuboids);
        return;
    }
    if (vbi_near_cuboid(ctx, vbi_u32(t, row, vbp::kStageCuboids + 4))) {
        vuduza_boss_resume_stage(row, ctx, 1, 1, 0.71428573f, vbp::kStagePaths + 4, vbp::kStageCuboids + 4);
        return;
    }
    if (!vbi_near_cuboid(ctx, vbi_u32(t, row, vbp::kStageCuboids + 8))) return;
    // vbi_scene_wait sets this global during scene 3. While it is zero the third stage resumes as
    // usual; once set, the boss goes directly to its ending state at stage 7 with the pylons
    // charged.
    if (vbi_global(ctx, kVuduzaPylonSceneGlobal) == 0) {
        vuduza_boss_resume_stage(row, ctx, 1, 2, 0.5714286f, vbp::kStagePaths + 8, vbp::kStageCuboids + 8);
        vbi_set_i32(t, row, vbp::kTimerB, vbi_frames(ctx, 360));
        return;
    }
    vuduza_boss_charge_pylons(ctx, vbi_group_at(t, row, vbp::kPylonGroup));
    vuduza_boss_stop_loop_sound(ctx, row);
    MobyRecord& m = t[row];
    m.state = kVuduzaBossEndingState;
    m.kept_in_grid = 0;
    vbi_hold(m);
    vbi_set_i32(t, row, vbp::kStage, 7);
}

void vbi_intro_fight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vbi_face_hero(ctx, row);
    vuduza_boss_hover(ctx, row);
    if (vbi_f32(t, row, vbp::kHealth) > kVbiIntroFloor) {
        const formats::MobyAnimState& anim = t[row].anim;
        if (anim.target_sequence == 10) {
            // Sequence 10 gives two shots per pass, at frames 1 and 16.
            if (anim_frame_reached(ctx, row, 1.0f) || anim_frame_reached(ctx, row, 16.0f)) {
                const Ps2Vec aim = ctx.hero.head_point;
                const float bz = h(pvar_read_vec4(t, row, vbp::kBasePos).z);
                // The boss holds fire unless the hero's head is within 5 units of its base height.
                const float dz = h(aim.z) - bz;
                if (dz < 5.0f && dz > -5.0f)
                    (void)vuduza_boss_fire_lob(ctx, row, t[row].anim.current_frame < 15 ? 2u : 3u, aim, 0);
            }
        } else if ((anim.advance_flags & kVbiAnimEnded) != 0) {
            // When another sequence has run to its end, the boss goes back to the firing sequence.
            vbi_play(ctx, row, 10, 20);
        }
        return;
    }

    // The intro fight is over: the hero leaves his body and is placed, the
    // first stage's scenery shows and the scene of the boss's flight plays.
    const HeroRecord& hero = ctx.hero;
    const uint8_t body = hero_body_override(ctx);
    // The body's row is checked against the table before use. The worn body is taken out of the
    // grid and held, as it is no longer needed.
    if (body != 0 && hero.body_moby && *hero.body_moby < t.size()) {
        MobyRecord& b = t[*hero.body_moby];
        b.kept_in_grid = 0;
        vbi_hold(b);
    }
    const uint32_t mode = ctx.game.flow_mode;
    // Becomes 1 only if the hero has an active body with a valid row, and is handed on in the
    // override below.
    uint8_t cut = 0;
    if (hero.body_moby && hero.active_body != 0 && *hero.body_moby < t.size()) {
        MobyRecord& b = t[*hero.body_moby];
        b.flags = static_cast<uint16_t>(b.flags & ~0x6u);
        cut = 1;
    }
    HeroOverride o;
    o.kind = hero_override::kEndBody;
    o.byte_arg = cut;
    o.word_arg = mode;
    (void)hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);

    // One cuboid supplies both the hero's placement and the restart point, so a restart puts the
    // hero back where this scene left him.
    const VbiBox place = vbi_box(ctx, vbi_u32(t, row, vbi::kHeroPlaceCuboid));
    hero_snapshot_place(ctx, vbi_words3(place.centre),
                        {f(place.angles[0]), f(place.angles[1]), f(place.angles[2]), f(0.0f)}, 0, true);
    const uint32_t flow = vbi_u32(t, row, vbi::kIntroFlowArg);
    // The request takes a byte, so larger words, including a stored -1, are skipped instead of
    // being cut down to a wrong number.
    if (flow < 256) level_request_2(ctx, static_cast<uint8_t>(flow));
    (void)checkpoint_commit(ctx, RestartPoint{vbi_words3(place.centre), vbi_words3(place.angles)});

    vuduza_boss_show_group(ctx, vbi_group_at(t, row, vbp::kStageGroups));
    level_request_0(ctx, 1, 0);
    vbi_hold(t[row]);
    t[row].state = kVuduzaBossSceneWaitState;
    vbi_start(ctx, row, 10, vbi_frames(ctx, 20));

    // After the scene the boss goes on to the travel state, from point 0 of the first stage path
    // and at zero speed, so vbi_travel has to build the speed up again.
    pvar_write_u32(t, row, vbp::kResumeState, kVbiTravel);
    pvar_write_u32(t, row, vbp::kPathPoint, 0);
    vbi_set_f32(t, row, vbp::kMoveSpeed, 0.0f);
    vbi_take_path(ctx, row, vbi_u32(t, row, vbp::kStagePaths));
    vbi_set_i32(t, row, vbi::kHealthShown, -1);
}

void vbi_carrier_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A reference of 0 wraps to the largest 64-bit value and fails the size test, so without a
    // carrier the boss goes on waiting here.
    const uint64_t c = uint64_t{vbi_u32(t, row, vbi::kCarrierRef)} - 1u;
    if (c >= t.size() || t[c].state != kVbiCarrierLanded) return;
    // The boss jumps to the saved stage start, and the arrival state then moves it from there to
    // its path.
    pvar_write_vec4(t, row, vbp::kBasePos, pvar_read_vec4(t, row, vbi::kStageStartPos));
    t[row].rotation = pvar_read_vec4(t, row, vbi::kStageStartRot);
    t[row].state = kVbiArrival;
    vbi_play(ctx, row, 7, 20);
    vuduza_boss_show_group(ctx, vbi_group_at(t, row, vbp::kCurrentGroup));
    // The previous stage's scenery; a stage past the three groups hides none.
    const int32_t before = std::max(vbi_i32(t, row, vbp::kStage) - 1, 0);
    if (before < 3) vuduza_boss_hide_group(ctx, vbi_group_at(t, row, vbp::kStageGroups + 4 * uint64_t(before)));
    const Ps2Vec j1 = vbi_vec(moby_joint_world(ctx, row, 1));
    const std::optional<uint64_t> beam = vuduza_boss_spawn_beam(ctx, row, j1, 300);
    // Stores 0 if no beam was spawned, which vbi_arrival accepts.
    pvar_write_u32(t, row, vbi::kBeamRef, vbi_ref_of(beam));
}

void vbi_approach_start(ServicesContext& ctx, uint64_t row) {
    // Returning without a state change makes the boss try again on the next call, until the hero
    // is off the pads and free to move.
    if (vbi_hero_busy(ctx)) return;
    MobyArray& t = ctx.table;
    // Marks the approach as begun, so the next time stage 2 reaches its path end vbi_path_end
    // picks the pylon flight instead of this state.
    ctx.game.console_globals[kVuduzaFinalApproachGlobal] = 1;
    t[row].state = kVuduzaBossSceneWaitState;
    pvar_write_u32(t, row, vbp::kResumeState, kVbiCarrierLaunch);
    const VuduzaPoint hero = vbi_point(ctx.hero.position);
    // Stored before the scene is requested because vbi_scene_wait charges this pylon during scene
    // 2.
    pvar_write_u32(t, row, vbi::kPylonRef,
                   vbi_ref_of(vuduza_boss_nearest_pylon(ctx, hero, vbi_group_at(t, row, vbp::kPylonGroup))));
    vuduza_boss_hold(t, row);
    level_request_0(ctx, 2, 0);
    vbi_hide_stage_groups(ctx, row);
}

Ps2Vec vbi_add(const Ps2Vec& m, float x, float y, float z) {
    return {f(h(m.x) + x), f(h(m.y) + y), f(h(m.z) + z), f(h(m.w) + 0.0f)};
}

void vbi_carrier_launch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Cleared before a new countdown starts. If it stayed set, vbi_pylon_flight would send the
    // boss straight back to this state.
    ctx.game.console_globals[kVuduzaCountdownOutGlobal] = 0;
    const std::optional<uint64_t> countdown = vbi_plain_row(t, vbi_i32(t, row, vbp::kCountdownIndex));
    const Ps2Vec origin{f(0.0f), f(0.0f), f(0.0f), f(0.0f)};
    const Ps2Vec mp = countdown ? t[*countdown].position : origin;
    if (const std::optional<uint64_t> carrier = vbi_ref(t, row, vbi::kCarrierRef)) {
        Ps2Vec q = origin;
        // The fourth component carries the cuboid's third rotation angle along with its centre.
        // Without a cuboid the whole vector stays zero.
        if (const formats::LevelShape* box = vbi_cuboid(ctx, vbi_u32(t, row, vbi::kLaunchCuboid))) {
            const std::array<float, 3> c = formats::shape_centre(*box);
            q = {f(c[0]), f(c[1]), f(c[2]), f(formats::shape_euler(*box)[2])};
        }
        // Both points lie 6 units from the countdown moby on the ground plane, 45 degrees apart
        // (4.2426405 is 6 times the cosine of 45 degrees), at heights 5 and 7. The angles that
        // follow are 10 and 180 degrees, then 30 and 225; 180 and 225 are the headings from those
        // points back to the moby.
        const std::array<Ps2Vec, 5> v{
            vbi_add(mp, 6.0f, 0.0f, 5.0f),
            vbi_add(mp, 4.2426405f, 4.2426405f, 7.0f),
            Ps2Vec{f(0.0f), f(0.17453292f), f(3.1415927f), f(0.0f)},
            Ps2Vec{f(0.0f), f(0.5235988f), f(3.9269907f), f(0.0f)},
            q,
        };
        moby_launch_setup(ctx, *carrier, v, 420, 10, 1);
    }
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // These are the raw words 1 and 3. Going through f would store the bit patterns of 1.0 and 3.0
    // instead.
    s.copied_vectors[0].x = Ps2Float{1u};
    s.copied_vectors[0].y = Ps2Float{3u};
    t[row].state = kVbiCarrierRide;
    // The boss moves on to the ride even when the level names no valid countdown moby; just the
    // timer is skipped then.
    if (countdown) vuduza_boss_start_countdown(ctx, *countdown, vbi_frames(ctx, 1800));
}

void vbi_scene_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // While the cut-scene mode lasts this branch handles scene events and returns. The first call
    // after it ends releases the boss and resumes the stored state.
    if (g.flow_mode == kVbiSceneCutState) {
        if (!g.pending_scene) return;
        const int32_t frame = g.pending_scene->frame;
        if (g.pending_scene->scene == 3) {
            // A window rather than one exact frame, because the frame count may step past a single
            // value. The pylons are charged on each call that falls inside it.
            if (vbi_frames(ctx, 950) < frame && frame < vbi_frames(ctx, 960))
                vuduza_boss_charge_pylons(ctx, vbi_group_at(t, row, vbp::kPylonGroup));
            // The global makes this happen once per scene 3: the finale checkpoint is committed,
            // then the flag is set so that a reload near the third stage cuboid leads to the
            // ending. It is set even if the cuboid is missing.
            if (vbi_global(ctx, kVuduzaPylonSceneGlobal) == 0) {
                if (const formats::LevelShape* box = vbi_cuboid(ctx, vbi_u32(t, row, vbp::kFinaleCuboid)))
                    (void)checkpoint_commit(ctx, RestartPoint{vbi_words3(formats::shape_centre(*box)),
                                                              vbi_words3(formats::shape_euler(*box))});
                g.console_globals[kVuduzaPylonSceneGlobal] = 1;
            }
        } else if (g.pending_scene->scene == 2) {
            // Both ends count here, unlike the window for scene 3, and the charge is repeated
            // throughout.
            if (vbi_frames(ctx, 2600) <= frame && frame <= vbi_frames(ctx, 2870))
                if (const std::optional<uint64_t> pylon = vbi_ref(t, row, vbi::kPylonRef))
                    vuduza_boss_charge_pylon(ctx, *pylon);
        }
        return;
    }
    // Undoes the hold taken on entry, whichever state comes next.
    vbi_release(ctx, t[row]);
    const uint32_t resume = vbi_u32(t, row, vbp::kResumeState);
    t[row].state = static_cast<uint8_t>(resume);
    if (resume == kVbiLost) {
        HeroOverride o;
        o.kind = flow_override::kNoHealth;
        (void)hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
    } else if (resume == kVbiCarrierLaunch) {
        g.carrier_scene = 1.0f;
    }
}

// The carrier's launch progress: 1.0 without a carrier, 0 for a block too
// short to hold it.
float vbi_carrier_progress(const MobyArray& t, uint64_t row) {
    const std::optional<uint64_t> c = vbi_ref(t, row, vbi::kCarrierRef);
    if (!c) return 1.0f;
    // The block size is checked before the read because the progress word lies in the carrier's
    // pvars, not in the boss's.
    if (t[*c].pvars.size() < vbi::kCarrierBlock) return 0.0f;
    return vbi_f32(t, *c, vbi::kCarrierProgress);
}

void vbi_carrier_ride(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vbi_hold(t[row]);
    if (const std::optional<uint64_t> c = vbi_ref(t, row, vbi::kCarrierRef)) {
        // A carrier whose block is too short keeps the boss here, while having no carrier at all
        // lets it go on at once.
        if (t[*c].pvars.size() < vbi::kCarrierBlock || vbi_f32(t, *c, vbi::kCarrierProgress) < 1.0f) return;
    }
    t[row].state = kVbiHub;
    // Clears the flags directly instead of calling vbi_release, so kept_in_grid is left as it was.
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~kVbiFlagsHeld);
    vbi_start(ctx, row, 0, vbi_frames(ctx, 10));
}

void vbi_place_beam(ServicesContext& ctx, uint64_t beam, const Ps2Vec& j1, float p) {
    MobyArray& t = ctx.table;
    if (t[beam].pvars.size() < vbi::kBeamBlock) return;
    t[beam].position = j1;
    // The hold is renewed to 5 frames on each call, so it does not run down while the arrival
    // keeps placing the beam.
    vbi_set_i32(t, beam, vbi::kBeamHold, vbi_frames(ctx, 5));
    // Twice the progress, capped at 1: 0.3 gives size 0.6, and full size is reached at 0.5, just
    // where vbi_arrival starts to fire the beam.
    vbi_set_f32(t, beam, vbi::kBeamSize, std::min(2.0f * p, 1.0f));
}

void vbi_arrival(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vbi_face_hero(ctx, row);
    const std::optional<Ps2Vec> first = vbi_first_point(ctx, vbi_u32(t, row, vbp::kPathIndex));
    // With no path point the target is the base point itself, which makes the distance below zero.
    const VuduzaPoint p = vbi_point(first ? *first : pvar_read_vec4(t, row, vbp::kBasePos));
    const bool arrived = vuduza_boss_move_to(ctx, row, 20.0f, p);
    // Drives the beam and the exit. Without a carrier it is 1.0, so the firing window is skipped
    // and the last branch applies immediately.
    const float progress = vbi_carrier_progress(t, row);

    if (t[row].anim.target_sequence == 7) {
        // Sequence 7 must finish before 8 starts, and the base point is not stepped here until
        // then.
        if ((t[row].anim.advance_flags & kVbiAnimEnded) != 0) vbi_play(ctx, row, 8, 10);
    } else {
        VuduzaPoint b = vbi_point(pvar_read_vec4(t, row, vbp::kBasePos));
        const float dx = p[0] - b[0], dy = p[1] - b[1], dz = p[2] - b[2];
        const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // Avoids dividing by zero when the base is already on the target. Otherwise the base moves
        // 1/12 of a unit straight toward it.
        if (len != 0.0f) {
            const float k = kVbiArrivalStep / len;
            b[0] = b[0] + dx * k;
            b[1] = b[1] + dy * k;
            b[2] = b[2] + dz * k;
        }
        b[3] = p[3];
        pvar_write_vec4(t, row, vbp::kBasePos, {f(b[0]), f(b[1]), f(b[2]), f(b[3])});
    }

    const std::optional<uint64_t> beam = vbi_ref(t, row, vbi::kBeamRef);
    const Ps2Vec j1 = vbi_vec(moby_joint_world(ctx, row, 1));
    // Inside this window the beam is fired at the arena's centre. Clearing the reference makes
    // that happen once, and later calls no longer place or resize the beam.
    if (progress > 0.5f && progress < 0.7f) {
        vbi_start(ctx, row, 9, 0);
        if (beam) {
            const std::array<float, 3> c = vbi_box(ctx, vbi_u32(t, row, vbp::kArenaCuboid)).centre;
            vuduza_boss_aim_beam(ctx, *beam, j1, 1.0f, {f(c[0]), f(c[1]), f(c[2]), f(0.0f)}, true);
            pvar_write_u32(t, row, vbi::kBeamRef, 0);
        }
        return;
    }
    // From 0.7 up to this value neither branch applies and just the beam, if still referenced, is
    // placed. The boss then leaves only after it has also reached its path point.
    if (progress >= 0.729f) {
        vbi_play(ctx, row, 0, 20);
        if (arrived) {
            t[row].state = kVbiTravel;
            // Two sets of four rail rows lie one after the other: stage 1 uses the first and any
            // other stage the second. For i = 2 the offsets are 8 and 24.
            const uint64_t k = vbi_i32(t, row, vbp::kStage) == 1 ? 0 : 16;
            for (uint64_t i = 0; i < 4; ++i) {
                const std::optional<uint64_t> rail = vbi_plain_row(t, vbi_i32(t, row, vbi::kRailRows + k + 4 * i));
                if (rail) vuduza_boss_cut_rail(ctx, *rail);
            }
        }
    }
    if (beam) vbi_place_beam(ctx, *beam, j1, progress);
}

// The length of path n as a signed count; `missing` when there is no path.
int32_t vbi_path_length(const ServicesContext& ctx, uint32_t n, int32_t missing) {
    const PathPoints* p = vbi_path(ctx, n);
    if (p == nullptr) return missing;
    // Capped so that the cast cannot turn a huge size into a negative count.
    return static_cast<int32_t>(std::min<size_t>(p->size(), size_t{INT32_MAX}));
}

void vbi_travel(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vbi_face_hero(ctx, row);
    // The speed moves one step per call, upward from rest or downward if the boss arrives faster
    // than the travel speed.
    const float speed = vbi_seek(vbi_f32(t, row, vbp::kMoveSpeed), kVbiTravelSpeed, kVbiSpeedStep);
    vbi_set_f32(t, row, vbp::kMoveSpeed, speed);
    if (speed != 0.0f) vuduza_boss_follow_path(ctx, row);

    // Called on every update, not just on firing frames, because it also arms nearby pads and sets
    // others sinking. Moving it behind the frame test would change when the pads react.
    const std::optional<uint64_t> pad = vuduza_boss_pick_pad(ctx, row);
    if (pad && (anim_frame_reached(ctx, row, 1.0f) || anim_frame_reached(ctx, row, 16.0f))) {
        const MobyRecord& m = t[row];
        // The first matrix row serves as the forward vector, both for the shot's start and for its
        // direction.
        const float fx = h(m.matrix[0]), fy = h(m.matrix[1]), fz = h(m.matrix[2]), fw = h(m.matrix[3]);
        const Ps2Vec b = pvar_read_vec4(t, row, vbp::kBasePos);
        // The lob starts one forward vector ahead of the base point and 6 units above it.
        const Ps2Vec start{f(h(b.x) + fx + 0.0f), f(h(b.y) + fy + 0.0f), f(h(b.z) + fz + 6.0f),
                           f(h(b.w) + fw + 0.0f)};
        const float len = host::sqrt_f32(fx * fx + fy * fy + fz * fz);
        // Scales the forward vector to a length of 1/6, or to zero if it has no length. The fourth
        // component is passed on unscaled.
        const float k = len != 0.0f ? 0.16666667f / len : 0.0f;
        const Ps2Vec velocity{f(fx * k), f(fy * k), f(fz * k), f(fw)};
        const Ps2Vec target = t[*pad].position;
        // The limits are 30 and 45 degrees for yaw, and 20 and 30 for pitch, which is negated.
        // Both draws advance the same seed, so swapping them would change the random sequence that
        // follows.
        const float yaw = h(ps2_rand_signed(ctx.seed, f(0.5235988f), f(0.7853982f)));
        const float pitch = -h(ps2_rand_float(ctx.seed, f(0.34906584f), f(0.5235988f)));
        (void)vuduza_boss_spawn_lob(ctx, yaw, pitch, start, velocity, target, vbi_frames(ctx, 60), 5);
    }

    // A missing path counts as empty: the end index is -2.
    const int32_t end = vbi_path_length(ctx, vbi_u32(t, row, vbp::kPathIndex), 0) - 2;
    if (vbi_i32(t, row, vbp::kPathPoint) == end) {
        vbi_play(ctx, row, 0, 20);
        t[row].state = kVbiPathEnd;
    }
}

void vbi_path_end(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t index = vbi_u32(t, row, vbp::kPathIndex);
    const int32_t n = vbi_path_length(ctx, index, 0);
    // Follows the path until the point index equals the path's length: 10 for a path of 10 points.
    if (vbi_i32(t, row, vbp::kPathPoint) != n) {
        vbi_set_f32(t, row, vbp::kMoveSpeed, vbi_seek(vbi_f32(t, row, vbp::kMoveSpeed), kVbiEndSpeed, kVbiSpeedStep));
        vuduza_boss_follow_path(ctx, row);
        return;
    }
    const Ps2Vec& at = t[row].position;
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = h(hero.x) - h(at.x), dy = h(hero.y) - h(at.y);
    // At the end of the path the boss waits until the hero is within 50 units on the ground plane
    // and neither held nor on a pad. The height difference is ignored.
    if (host::sqrt_f32(dx * dx + dy * dy) >= kVbiHeroReach || vbi_hero_busy(ctx)) return;

    vbi_set_f32(t, row, vbp::kMoveSpeed, 0.0f);
    const PathPoints* path = vbi_path(ctx, index);
    // Puts the base exactly on the last point, so the next state does not start from wherever the
    // movement stopped.
    if (path != nullptr && !path->empty()) pvar_write_vec4(t, row, vbp::kBasePos, path->back());
    const int32_t stage = vbi_i32(t, row, vbp::kStage);
    // There are four stage cuboids, so the slot is clamped to 0 through 3; stage 5, for example,
    // reads the fourth.
    const uint64_t slot = static_cast<uint64_t>(std::min(std::max(stage, 0), 3));
    pvar_write_u32(t, row, vbp::kArenaCuboid, vbi_u32(t, row, vbp::kStageCuboids + 4 * slot));
    if (stage != 2) {
        t[row].state = kVbiHub;
    } else if (vbi_global(ctx, kVuduzaFinalApproachGlobal) == 0) {
        t[row].state = kVbiApproachStart;
    } else {
        t[row].state = kVbiPylonFlight;
        const VuduzaPoint base = vbi_point(pvar_read_vec4(t, row, vbp::kBasePos));
        const std::optional<uint64_t> pylon =
            vuduza_boss_far_pylon(ctx, base, vbi_point(hero), vbi_group_at(t, row, vbp::kPylonGroup));
        pvar_write_u32(t, row, vbi::kPylonRef, vbi_ref_of(pylon));
    }
}

// The countdown the boss gives the hero from a pylon, by stage.
int32_t vbi_pylon_countdown(int32_t stage) {
    switch (stage) {
        case 0: return 3600;
        case 1: return 2700;
        case 2: return 1800;
        case 3: return 1200;
        case 4: return 900;
        // Covers stage 5 and up, and would also take a negative stage.
        default: return 600;
    }
}

void vbi_pylon_flight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Without a valid pylon the boss does not move, and the countdown test at the end is then the
    // one way out of this state.
    if (const std::optional<uint64_t> pylon = vbi_ref(t, row, vbi::kPylonRef)) {
        const VuduzaPoint p = vbi_point(t[*pylon].position);
        vuduza_boss_face(ctx, row, p[0], p[1]);
        vuduza_boss_charge_pylon(ctx, *pylon);
        if (vuduza_boss_move_to(ctx, row, kVbiTravelSpeed, p)) {
            // Read before the increment, so the countdown and the next state both go by the old
            // stage. Stage 4 starts a 900-frame countdown, goes to the drones and leaves 5 stored.
            const int32_t stage = vbi_i32(t, row, vbp::kStage);
            if (const std::optional<uint64_t> c = vbi_plain_row(t, vbi_i32(t, row, vbp::kCountdownIndex)))
                vuduza_boss_start_countdown(ctx, *c, vbi_frames(ctx, vbi_pylon_countdown(stage)));
            vbi_set_i32(t, row, vbi::kTimerA, 0);
            t[row].state = stage == 4 ? kVbiDrones : kVbiHub;
            pvar_write_u32(t, row, vbi::kCloseViewDone, 1);
            vbi_set_i32(t, row, vbp::kStage, wrapping_add(stage, 1));
        }
    }
    // Comes last on purpose: if the countdown has run out, the carrier launch replaces any state
    // set above on the same call.
    if (vbi_global(ctx, kVuduzaCountdownOutGlobal) != 0) t[row].state = kVbiCarrierLaunch;
}

}  // namespace

// Has to agree with the cases of the switch below; a state added there must be added here too.
bool vuduza_boss_intro_state_built(uint8_t s) { return s <= 5 || (s >= 7 && s <= 11) || s == kVbiPylonFlight; }

// The result is true even for a state with no case, so it does not tell whether anything ran;
// vuduza_boss_intro_state_built answers that.
bool vuduza_boss_intro_state(ServicesContext& ctx, uint64_t row, uint8_t state) {
    switch (state) {
        case 0: vbi_start_state(ctx, row); break;
        case kVbiWait: vbi_wait_state(ctx, row); break;
        case kVbiIntroFight: vbi_intro_fight(ctx, row); break;
        case kVbiCarrierWait: vbi_carrier_wait(ctx, row); break;
        case kVbiApproachStart: vbi_approach_start(ctx, row); break;
        case kVbiCarrierLaunch: vbi_carrier_launch(ctx, row); break;
        case kVuduzaBossSceneWaitState: vbi_scene_wait(ctx, row); break;
        case kVbiCarrierRide: vbi_carrier_ride(ctx, row); break;
        case kVbiArrival: vbi_arrival(ctx, row); break;
        case kVbiTravel: vbi_travel(ctx, row); break;
        case kVbiPathEnd: vbi_path_end(ctx, row); break;
        case kVbiPylonFlight: vbi_pylon_flight(ctx, row); break;
        default: break;
    }
    return true;
}

// Besides choosing a target for the lob, this changes the pads of the current group, so calling it
// is never a pure query.
std::optional<uint64_t> vuduza_boss_pick_pad(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int64_t group = vbi_group_at(t, row, vbp::kCurrentGroup);
    // Only ids that fit a signed byte are accepted as groups; the check also makes the later cast
    // to 32 bits lossless.
    if (group < -128 || group > 127) return std::nullopt;
    const MobyRecord& boss = t[row];
    const float fx = h(boss.matrix[0]), fy = h(boss.matrix[1]), fz = h(boss.matrix[2]);
    const VuduzaPoint b = vbi_point(pvar_read_vec4(t, row, vbp::kBasePos));
    std::optional<uint64_t> best;
    float best_d = kVbiPadFar;
    for (uint64_t member : group_members(ctx, static_cast<int32_t>(group))) {
        MobyRecord& m = t[member];
        if (m.class_id != kVuduzaSinkPadClass) continue;
        // This applies to all such pads of the group, whatever their distance from the boss.
        if (m.state == vuduza_sink_pads_state::kIdleSecond) m.state = vuduza_sink_pads_state::kSinking;
        const float dx = h(m.position.x) - b[0], dy = h(m.position.y) - b[1], dz = h(m.position.z) - b[2];
        // Arming goes by ground distance, while the choice below uses the 3D distance. A pad 20
        // units away and 30 below is armed, yet counts as about 36 away.
        if (host::sqrt_f32(dx * dx + dy * dy) < kVbiPadReach)
            (void)vuduza_boss_arm_pad(ctx, member, wrapping_cast<uint32_t>(vbi_frames(ctx, 60)),
                                      wrapping_cast<uint32_t>(vbi_frames(ctx, 240)));
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // The pad must lie in front of the boss. Starting the best distance at 1024 rules out
        // anything farther, and the strict comparison keeps the first of two equally distant pads.
        if (fx * dx + fy * dy + fz * dz > kVbiPadAhead && d < best_d) {
            best_d = d;
            best = member;
        }
    }
    return best;
}

bool vuduza_boss_arm_pad(ServicesContext& ctx, uint64_t pad, uint32_t delay, uint32_t duration) {
    namespace vsp = vuduza_sink_pads_pvar;
    MobyArray& t = ctx.table;
    // A pad that is not idle is refused, so calling this on each update while the boss is near
    // does not restart a pad's delay. The size test protects the two writes below.
    if (pad >= t.size() || t[pad].state != vuduza_sink_pads_state::kIdle || t[pad].pvars.size() < vsp::kBlock)
        return false;
    t[pad].state = vuduza_sink_pads_state::kArmed;
    pvar_write_u32(t, pad, vsp::kArmWord, duration);
    pvar_write_u32(t, pad, vsp::kCountdown, delay);
    return true;
}

}  // namespace qz::game
