// The level-11 panel door (see panel_door.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-formats/src/level/shapes.hpp"

namespace qz::game {

namespace {

namespace dpd = dadurude_panel_door_pvar;

// Spawns the door's panels, then watches a controller moby and plays a camera scene when its
// scene_state asks for one. The scene fades out, cuts to the first camera cuboid, moves to the
// second while the progress runs from 0 to 1, and fades back. The door's block holds the panel
// slots, the progress and a fade value that runs from -1 to 1 and must be set to -1 before each
// fade. Every tick ends with the layout call, after the state step has updated the progress.
constexpr float kPanelDoorPi = 3.1415927f;
constexpr uint16_t kPanelDoorDrawDistance = 64;
constexpr int32_t kPanelDoorFadeFrames = 20;
// The progress run of the camera move: step, acceleration, top speed.
constexpr float kPanelDoorOpenStep = 0.000055555563f;
constexpr float kPanelDoorOpenAccel = 0.000055555563f;
constexpr float kPanelDoorOpenTop = 0.0033333337f;

Ps2Float panel_door_w(float v) { return Ps2Float::from_host(v); }
float panel_door_f32(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_word(t, row, at).to_host(); }
int32_t panel_door_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void panel_door_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, panel_door_w(v)); }
// Turns away the -1 of an absent moby as well as any index past the table's end.
bool panel_door_valid(const MobyArray& t, int32_t index) {
    return index >= 0 && static_cast<uint64_t>(index) < t.size();
}

// Half a turn off at or above pi (and for a NaN), half a turn on below -pi.
float panel_door_wrap(float a) {
    // Pi is taken off twice, a whole turn: 4.0 becomes about -2.283, and pi itself becomes -pi.
    // One turn is enough for the difference of two angles that each lie within pi of zero.
    if (!(a < kPanelDoorPi)) return (a - kPanelDoorPi) - kPanelDoorPi;
    if (a < -kPanelDoorPi) return (a + kPanelDoorPi) + kPanelDoorPi;
    return a;
}

// Returns null for a negative index or when there is no level record, so callers must test the
// result.
const formats::LevelShape* panel_door_cuboid(const ServicesContext& ctx, int32_t index) {
    if (index < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

std::array<uint8_t, 16> panel_door_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> r{};
    // Four 32-bit words fill the 16 bytes exactly: a leading 1, then the bits of x, y and z.
    const uint32_t words[4] = {1u, panel_door_w(v[0]).bits, panel_door_w(v[1]).bits, panel_door_w(v[2]).bits};
    std::memcpy(r.data(), words, sizeof(words));
    return r;
}

std::array<Ps2Float, 3> panel_door_words(const std::array<float, 3>& v) {
    return {panel_door_w(v[0]), panel_door_w(v[1]), panel_door_w(v[2])};
}

// The fade value one step toward 1, the screen fade following it; whether
// the value crossed from below 0 to 0 or more.
bool panel_door_fade_step(ServicesContext& ctx, uint64_t row, float& v) {
    const float before = panel_door_f32(ctx.table, row, dpd::kFade);
    // With 20 frames left unscaled the step is 0.05, so a full run from -1 to 1 takes about 40
    // ticks.
    const float step =
        1.0f / static_cast<float>(formats::ps2_scale_frames(ctx.game.frame_time_factor, kPanelDoorFadeFrames));
    // Compared with the distance left, so the value lands on exactly 1 and the callers' test for
    // the end is met.
    v = step >= 1.0f - before ? 1.0f : before + step;
    panel_door_set_f32(ctx.table, row, dpd::kFade, v);
    // The level rises from 0 at -1 to its peak of 1 at 0, then falls back to 0 at 1.
    ctx.game.fade_level = panel_door_w(1.0f - std::fabs(v));
    // True on one tick of a run only, as the value never falls: -0.03 to 0.02 reports it, the next
    // step doesn't.
    return before < 0.0f && v >= 0.0f;
}

void panel_door_start(ServicesContext& ctx, uint64_t row) {
    for (uint64_t k = 0; k < kDadurudeDoorPanels; ++k) {
        const SlotSpawn s = spawn_moby(ctx, kDadurudeDoorPanelClass);
        MobyArray& t = ctx.table;
        // Panel k has its slot at kPanels + 4 x k, with -1 for one that could not be spawned.
        pvar_write_u32(t, row, dpd::kPanels + 4 * k, s.taken ? wrapping_cast<uint32_t>(s.slot) : 0xffffffffu);
        if (!s.taken) continue;
        MobyRecord& p = t[s.slot];
        const MobyRecord& door = t[row];
        p.always_active = 1;
        if (ctx.hero_found && ctx.hero_slot < t.size()) {
            p.render_word = t[ctx.hero_slot].render_word;
            p.colour = t[ctx.hero_slot].colour;
        }
        p.spawn_mark = kPanelDoorDrawDistance;
        p.flags = door.flags;
        p.position = door.position;
        p.rotation = door.rotation;
    }
    panel_door_set_f32(ctx.table, row, dpd::kProgress, 0.0f);
    ctx.table[row].state = 1;
}

void panel_door_watch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t controller = panel_door_i32(t, row, dpd::kController);
    // Without a valid controller the door stays in state 1 and asks again on the next tick.
    if (!panel_door_valid(t, controller)) return;
    // A scene_state of 1 plays the whole scene; 2 skips it and puts the door straight into its
    // finished state with full progress. Other values keep it waiting.
    switch (t[static_cast<uint64_t>(controller)].scene_state) {
        case 1:
            t[row].state = 2;
            panel_door_set_f32(t, row, dpd::kFade, -1.0f);
            push_moby_event(ctx, 0, 0, row);
            return;
        case 2:
            panel_door_set_f32(t, row, dpd::kProgress, 1.0f);
            t[row].state = 5;
            return;
        default:
            return;
    }
}

void panel_door_fade_out(ServicesContext& ctx, uint64_t row) {
    float v = 0.0f;
    // The hero and the camera are moved at the crossing, where the fade level is at or near its
    // peak, so the cut is covered.
    if (panel_door_fade_step(ctx, row, v)) {
        const MobyArray& t = ctx.table;
        const int32_t controller = panel_door_i32(t, row, dpd::kController);
        // A missing controller only skips placing the hero; the camera request below is still
        // made.
        if (panel_door_valid(t, controller)) {
            const MobyRecord& c = t[static_cast<uint64_t>(controller)];
            hero_snapshot_place(ctx, {c.position.x, c.position.y, c.position.z}, c.rotation, kDadurudeDoorHeroHold,
                                true);
        }
        if (const formats::LevelShape* a = panel_door_cuboid(ctx, panel_door_i32(t, row, dpd::kCameraFrom))) {
            scene_request_0(ctx, panel_door_words(formats::shape_centre(*a)), panel_door_words(formats::shape_euler(*a)),
                            1, 0, 0);
        }
    } else if (v >= 1.0f) {
        // The opening starts only after the fade has run to its end, so the camera move is seen
        // from its beginning.
        ctx.table[row].state = 3;
    }
}

void panel_door_open(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float p = panel_door_f32(t, row, dpd::kProgress);
    float speed = panel_door_f32(t, row, dpd::kSpeed);
    // Stored before the seek changes it, so the block holds both the previous and the current
    // progress.
    panel_door_set_f32(t, row, dpd::kLastProgress, p);
    seek_with_braking(1.0f, kPanelDoorOpenStep, kPanelDoorOpenAccel, kPanelDoorOpenTop, p, speed);
    panel_door_set_f32(t, row, dpd::kProgress, p);
    panel_door_set_f32(t, row, dpd::kSpeed, speed);
    const formats::LevelShape* a = panel_door_cuboid(ctx, panel_door_i32(t, row, dpd::kCameraFrom));
    const formats::LevelShape* b = panel_door_cuboid(ctx, panel_door_i32(t, row, dpd::kCameraTo));
    // Without both cuboids the camera isn't moved, but the progress still runs and the door
    // reaches its next state.
    if (a != nullptr && b != nullptr) {
        const std::array<float, 3> pa = formats::shape_centre(*a), pb = formats::shape_centre(*b);
        const std::array<float, 3> ea = formats::shape_euler(*a), eb = formats::shape_euler(*b);
        std::array<float, 3> point{}, angles{};
        for (size_t i = 0; i < 3; ++i) {
            at(point, i) = at(pa, i) + p * (at(pb, i) - at(pa, i));
            // Wrapping the difference takes the short way round. From 3.0 to -3.0 the difference
            // -6.0 becomes about 0.283; at progress 0.75 the sum 3.212 wraps to about -3.071.
            at(angles, i) = panel_door_wrap(at(ea, i) + p * panel_door_wrap(at(eb, i) - at(ea, i)));
        }
        scene_request_1(ctx, panel_door_record(point), panel_door_record(angles));
    }
    if (p >= 1.0f) {
        t[row].state = 4;
        // Arms the second fade; without the -1 its crossing of 0 would not be reported and the
        // scene would not be ended.
        panel_door_set_f32(t, row, dpd::kFade, -1.0f);
    }
}

void panel_door_fade_back(ServicesContext& ctx, uint64_t row) {
    float v = 0.0f;
    if (panel_door_fade_step(ctx, row, v)) {
        const HeroRecord& hero = ctx.hero;
        // The hero is put where he already stands, this time with 0 in place of the hold passed at
        // the first cut.
        hero_snapshot_place(ctx, {hero.position.x, hero.position.y, hero.position.z}, hero.rotation, 0, true);
        scene_request_5(ctx, 3);
    } else if (v >= 1.0f) {
        ctx.table[row].state = 5;
    }
}

}  // namespace

void panel_door_layout(ServicesContext& ctx, uint64_t row) { fan_children_place(ctx, row); }

void panel_door_update(ServicesContext& ctx, uint64_t row) {
    // A block that is too short skips the layout too, so such a door does nothing at all.
    if (ctx.table[row].pvars.size() < dpd::kBlock) return;
    switch (ctx.table[row].state) {
        case 0: panel_door_start(ctx, row); break;
        case 1: panel_door_watch(ctx, row); break;
        case 2: panel_door_fade_out(ctx, row); break;
        case 3: panel_door_open(ctx, row); break;
        case 4: panel_door_fade_back(ctx, row); break;
        default: break;
    }
    // Also runs once the door is finished, and on the tick when the skipped scene sets the
    // progress to 1.
    panel_door_layout(ctx, row);
}

}  // namespace qz::game
