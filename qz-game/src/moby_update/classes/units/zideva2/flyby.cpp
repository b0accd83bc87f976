// The level-18 fly-by camera (see flyby.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/flyby.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"

namespace qz::game {

namespace {

namespace vfbp = vuduza_flyby_pvar;
namespace vfbs = vuduza_flyby_state;
namespace vfbh = creature_host;

constexpr float kVfbFadeStep = 0.06666667f;  // a fifteenth a tick
constexpr float kVfbHelpAfter = 0.2f;        // the move waits for the help message from here
// The values vuduza_flyby_finish sends with its scene request, telling the two kinds of move
// apart.
constexpr uint8_t kVfbWithoutHelp = 2, kVfbWithHelp = 3;

// One fade step toward the goal, landing on it from within a step.
float vfb_fade_toward(float fade, float goal) {
    // A step that would pass the goal returns the goal itself: 0.98 towards 1 gives exactly 1. The
    // tests against 1 and 0 that end the fades below rely on this.
    if (fade < goal) return fade + kVfbFadeStep < goal ? fade + kVfbFadeStep : goal;
    if (fade > goal) return fade - kVfbFadeStep > goal ? fade - kVfbFadeStep : goal;
    return fade;
}

// The unit keeps its own fade in its pvars; the caller decides whether the result goes to the
// game's fade level.
float vfb_fade_step(MobyArray& t, uint64_t row, float goal) {
    const float fade = vfb_fade_toward(vfbh::pvar_f32(t, row, vfbp::kFade), goal);
    vfbh::set_pvar_f32(t, row, vfbp::kFade, fade);
    return fade;
}

// The HUD is kept hidden the tick after each tick the camera is held.
void vfb_hold_stamp(ServicesContext& ctx) { ctx.game.hud_asks.hidden = {1, ctx.frame}; }

std::array<Ps2Float, 3> vfb_xyz(const vfbh::Vec4& v) { return {vfbh::w(v[0]), vfbh::w(v[1]), vfbh::w(v[2])}; }

// A camera record {mode 1, three floats}.
std::array<uint8_t, 16> vfb_record(float a, float b, float c) {
    const uint32_t words[4] = {1u, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b), std::bit_cast<uint32_t>(c)};
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

void vfb_place_hero(ServicesContext& ctx, uint64_t row, uint32_t hero_state, bool scene) {
    const vfbh::Vec4 p = vfbh::pvar_vec(ctx.table, row, vfbp::kHoldPoint);
    // The fourth component of the hold point is not a position: it goes in as the z of the second
    // vector.
    hero_snapshot_place(ctx, vfb_xyz(p), vfbh::point(0.0f, 0.0f, p[3]), hero_state, scene);
}

// No help message shown or waiting, and a help table whose first id is not -1.
bool vfb_help_free(const GameState& g) {
    const std::vector<uint16_t>& table = *g.help_state.help_table;
    // The emptiness test must come first, because front() needs at least one entry. An id of
    // 0xffff reads as -1.
    const bool has_table = !table.empty() && wrapping_cast<int16_t>(table.front()) != -1;
    return help_state_free(g) && has_table;
}

void vfb_fade_out(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vfb_hold_stamp(ctx);
    const float fade = vfb_fade_step(t, row, 1.0f);
    // Only raises the game's level, so a stronger fade already set by something else is kept.
    if (fade > ctx.game.fade_level.to_host()) ctx.game.fade_level = vfbh::w(fade);
    // The cut to the start view and the hold on the hero wait for the full fade, about fifteen
    // ticks from 0, so the jump is not seen.
    if (fade < 1.0f) return;
    ctx.game.camera_hold = 1;
    vuduza_flyby_hold_hero(ctx, row);
    scene_request_0(ctx, vfb_xyz(vfbh::pvar_vec(t, row, vfbp::kCamStart)),
                    vfb_xyz(vfbh::pvar_vec(t, row, vfbp::kAnglesStart)), 1, 0, 0);
    if (pvar_read_u32(t, row, vfbp::kWithHelp) != 1) {
        t[row].state = vfbs::kMove;
        return;
    }
    GameState& g = ctx.game;
    // When the help is busy no message is queued, but the move with help starts all the same.
    if (vfb_help_free(g)) {
        g.help_state.reset_word = kVuduzaFlybyHelpText;
        g.help_state.pending_index = kVuduzaFlybyHelpTag;
        queue_help_message(ctx, static_cast<int16_t>(kVuduzaFlybyHelpText));
    }
    t[row].state = vfbs::kMoveWithHelp;
}

void vfb_move(ServicesContext& ctx, uint64_t row) {
    vfb_hold_stamp(ctx);
    const float p = vuduza_flyby_step(ctx, row);
    ctx.game.fade_level = vfbh::w(vfb_fade_step(ctx.table, row, 0.0f));
    // The end is tested before the hold, so the hero is not put back into the held state on the
    // tick that releases him.
    if (p >= 1.0f) {
        vuduza_flyby_finish(ctx, row, kVfbWithoutHelp);
    } else if (ctx.hero.state != kVuduzaFlybyHeldHero) {
        vuduza_flyby_hold_hero(ctx, row);
    }
}

void vfb_move_with_help(ServicesContext& ctx, uint64_t row) {
    const float p = vuduza_flyby_step(ctx, row);
    const HelpState& help = ctx.game.help_state;
    // The move goes on until progress 1, or until the message is gone once progress has passed
    // 0.2. Closing the message early therefore cuts the flight short, while a message still open
    // at progress 1 does not prolong it.
    if (p < 1.0f && (p <= kVfbHelpAfter || help.open != 0 || help.reset_word != -1)) {
        // The hold comes first: a tick that has to put the hero back does not lighten the picture.
        if (ctx.hero.state != kVuduzaFlybyHeldHero) {
            vuduza_flyby_hold_hero(ctx, row);
        } else {
            ctx.game.fade_level = vfbh::w(vuduza_flyby_fade_in(ctx.table, row));
        }
        return;
    }
    // The camera keeps stepping while the picture fades out, as the step above runs every tick in
    // this state.
    const float fade = vfb_fade_step(ctx.table, row, 1.0f);
    ctx.game.fade_level = vfbh::w(fade);
    if (fade < 1.0f) return;
    // The flight may have been cut short, at 0.4 say, so the stored progress is set to its end
    // value.
    vfbh::set_pvar_f32(ctx.table, row, vfbp::kProgress, 1.0f);
    vuduza_flyby_finish(ctx, row, kVfbWithHelp);
}

void vfb_fade_back(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (vfbh::pvar_f32(t, row, vfbp::kFade) > 0.0f) ctx.game.fade_level = vfbh::w(vfb_fade_step(t, row, 0.0f));
    // The fade is read again after the step, so the tick that reaches 0 also goes idle. A fade
    // already at 0 goes idle at once and leaves the game's level alone.
    if (!(vfbh::pvar_f32(t, row, vfbp::kFade) > 0.0f)) t[row].state = vfbs::kIdle;
}

}  // namespace

float vuduza_flyby_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t delay = pvar_read_u32(t, row, vfbp::kDelay);
    // A delay of n holds the start for n - 1 ticks: 3 becomes 2, then 1, and the third tick moves.
    // 0 and 1 both move at once. The camera request below is still made while waiting.
    if (delay >= 2) {
        pvar_write_u32(t, row, vfbp::kDelay, delay - 1);
    } else {
        pvar_write_u32(t, row, vfbp::kDelay, 0);
        float progress = vfbh::pvar_f32(t, row, vfbp::kProgress);
        float speed = vfbh::pvar_f32(t, row, vfbp::kSpeed);
        const float accel = vfbh::pvar_f32(t, row, vfbp::kAccel);
        // Progress and speed are changed in place, so both must be written back for the next tick
        // to continue from them.
        seek_with_braking(1.0f, accel, accel, vfbh::pvar_f32(t, row, vfbp::kSpeedLimit), progress, speed);
        vfbh::set_pvar_f32(t, row, vfbp::kProgress, progress);
        vfbh::set_pvar_f32(t, row, vfbp::kSpeed, speed);
    }
    const float p = vfbh::pvar_f32(t, row, vfbp::kProgress);
    const vfbh::Vec4 s = vfbh::pvar_vec(t, row, vfbp::kCamStart), e = vfbh::pvar_vec(t, row, vfbp::kCamEnd);
    const vfbh::Vec4 as = vfbh::pvar_vec(t, row, vfbp::kAnglesStart), ae = vfbh::pvar_vec(t, row, vfbp::kAnglesEnd);
    // Progress blends start and end linearly: 10 to 20 at 0.25 gives 12.5.
    const float x = p * (e[0] - s[0]) + s[0];
    const float y = p * (e[1] - s[1]) + s[1];
    const float z = (e[2] - s[2]) * p + s[2];
    // The difference is wrapped before it is scaled, so the camera turns the short way round: 3.0
    // to -3.0 goes on by about 0.28 instead of back by 6. The first angle is not blended and is
    // sent as 0.
    const float a1 = wrap_angle(as[1] + wrap_angle(ae[1] - as[1]) * p);
    const float a2 = wrap_angle(as[2] + wrap_angle(ae[2] - as[2]) * p);
    scene_request_1(ctx, vfb_record(x, y, z), vfb_record(0.0f, a1, a2));
    return p;
}

float vuduza_flyby_fade_in(MobyArray& table, uint64_t row) { return vfb_fade_step(table, row, 0.0f); }

void vuduza_flyby_hold_hero(ServicesContext& ctx, uint64_t row) {
    vfb_place_hero(ctx, row, kVuduzaFlybyHeldHero, true);
}

void vuduza_flyby_finish(ServicesContext& ctx, uint64_t row, uint8_t value) {
    // Undoes the hold that the fade out set, and puts the hero at the same hold point in state 0.
    // The state left behind fades the picture back in.
    ctx.game.camera_hold = 0;
    vfb_place_hero(ctx, row, 0, false);
    scene_request_5(ctx, value);
    ctx.table[row].state = vfbs::kFadeIn;
}

void vuduza_flyby_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A block that is too short would put the pvar offsets out of range, so such a moby does
    // nothing at all.
    if (t[row].pvars.size() < vfbp::kBlock) return;
    switch (t[row].state) {
        case vfbs::kSetup:
            t[row].activation_distance = 255;
            // No case here leaves the idle state, so a flight begins only when the state is set to
            // kFadeOut from outside this function.
            t[row].state = vfbs::kIdle;
            break;
        case vfbs::kFadeOut: vfb_fade_out(ctx, row); break;
        case vfbs::kMove: vfb_move(ctx, row); break;
        case vfbs::kMoveWithHelp: vfb_move_with_help(ctx, row); break;
        case vfbs::kFadeIn: vfb_fade_back(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
