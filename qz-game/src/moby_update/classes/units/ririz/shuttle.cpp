// The level-6 shuttle (see shuttle.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/map_pulse.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

namespace qz::game {

namespace {

namespace shuttle_pv = shuttle_pvar;
namespace shuttle_st = shuttle_state;
using host_words::f;
using host_words::h;

// Runs a ride craft as a state machine, one step a tick, keeping its progress in the moby's state
// byte and pvar block. The docked step picks a route and raises kStartRide; starting the ride sets
// the first camera view and the hero's place. Each riding tick then advances kProgress and samples
// the camera, look and flight paths with it, until arrival moves the craft to the stop's cuboid.
// Route, stop and scales must be written before the ride starts, because the first view, the
// scaling and the arrival read them back. A ride flagged kAutoRide goes on to the exit states
// instead of settling at the dock.
constexpr float kShuttleIdleScale = 2.2f;
// Factors on the class's template scale, not absolute sizes: with a template scale of 0.5, large
// gives 1.1 and small 0.3.
constexpr float kShuttleSmall = 0.6f, kShuttleLarge = 2.2f;
constexpr float kShuttlePi = 3.1415927f;
constexpr float kShuttleExitReach = 3.5f;
constexpr float kShuttleExitTurn = 3.14159f;
// Passed along with the offer text and compared with message_box_owner, so a confirm press counts,
// and the box is closed, only while the box is the shuttle's own.
constexpr int32_t kShuttleOwner = 10;
// Indexed by route, so it must stay in step with kShuttleRoutes. Routes 1 and 4 share a text; both
// end at stop 0.
constexpr std::array<int32_t, 5> kShuttleRouteTexts{6018, 6021, 6022, 6020, 6021};
constexpr int32_t kShuttleHelpText = 6010;
constexpr uint32_t kShuttleHelpEntry = 83;
constexpr int32_t kShuttlePlanetText = 6011;
constexpr uint32_t kShuttleHeldHero = 114;
constexpr uint8_t kShuttleDockedPose = 2, kShuttleFlyingPose = 0;
// Indices into the level's byte list, not pvar offsets.
constexpr uint64_t kShuttleStop1Byte = 33, kShuttleDoneByte = 36;
constexpr uint32_t kShuttleExitItem = 30;
constexpr int32_t kShuttleExitPlanet = 5;
constexpr uint8_t kShuttleFlowOverride = 7;
constexpr uint32_t kRideFlashColour = 0x80808080u, kRideFlashParameter = 0x101040u;

int32_t shuttle_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return gadgetbot_reads::pvar_i32(ctx.table, row, at);
}
float shuttle_f32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return h(pvar_read_word(ctx.table, row, at));
}
void shuttle_put_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, wrapping_cast<uint32_t>(v));
}
void shuttle_put_f32(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
// Passes a frame count through the game's frame-time factor. Durations below, such as the ride's
// 1200, are therefore base counts and not fixed numbers of ticks.
int32_t shuttle_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// One turn at the most, NaN taken down a turn, each turn as two additions.
float shuttle_wrap(float a) {
    // An angle of 4.0 becomes about -2.283, and exactly pi becomes -pi, so an input within one
    // turn of the range lands in [-pi, pi). An input of 10 would still be outside, so pass only
    // the sum or difference of two angles that are already in range.
    if (a >= kShuttlePi || std::isnan(a)) return a - kShuttlePi - kShuttlePi;
    if (a < -kShuttlePi) return a + kShuttlePi + kShuttlePi;
    return a;
}

// Callers must test the result: a negative index and a level without a shared record both give
// null.
const formats::LevelShape* shuttle_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

using ShuttlePath = std::vector<Ps2Vec>;

// A copy of level path n; empty for an index outside the table.
ShuttlePath shuttle_path(const ServicesContext& ctx, int32_t n) {
    // The result is a copy, so the list a ride tick works on keeps its values even when
    // shuttle_path_event writes into the path table during that tick.
    if (n < 0 || size_t(n) >= ctx.game.path_table.size()) return {};
    const PathPoints& p = ctx.game.path_table[size_t(n)];
    return ShuttlePath(p.begin(), p.end());
}

// Point i as (x, y, z); a point outside the list reads as zero.
std::array<float, 3> shuttle_point(const ShuttlePath& p, int64_t i) {
    // The ride asks for the point after the last one when the camera path is at its end. The
    // camera's fraction is 0 there, so the zero point adds nothing to the result.
    if (i < 0 || uint64_t(i) >= p.size()) return {0.0f, 0.0f, 0.0f};
    const Ps2Vec& v = p[size_t(i)];
    return {h(v.x), h(v.y), h(v.z)};
}

// Distance in the ground plane; the height difference is left out.
float shuttle_flat(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}
// The y difference goes in first and the x difference second; shuttle_rise likewise passes the
// height before the flat distance.
float shuttle_heading(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return host::angle_of(b[1] - a[1], b[0] - a[0]);
}
// Callers negate this angle before they use it as a pitch.
float shuttle_rise(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return host::angle_of(b[2] - a[2], shuttle_flat(a, b));
}

// Word 0 flags whether the vector counts, and the other three words are the bits of x, y and z,
// which fills the 16 bytes exactly. The ride uses the flag to send a camera position without
// angles, and later angles without a position.
std::array<uint8_t, 16> shuttle_camera_record(uint32_t valid, const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {valid, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

bool shuttle_group_done(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return level_request_pending(ctx, pvar_read_u32(ctx.table, row, at));
}

// The test keeps a sequence that is already current from being started again, so callers may ask
// for a pose without knowing which one is playing.
void shuttle_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    if (ctx.table[row].anim.current_sequence != sequence) moby_play_anim(ctx, row, sequence, 0, blend);
}

// A byte past the end of the list counts as not set, and the write is then left to set_level_byte.
// A byte that is already nonzero is not written again.
void shuttle_mark_stop_1(ServicesContext& ctx) {
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    if (kShuttleStop1Byte >= bytes.size() || bytes[kShuttleStop1Byte] == 0) set_level_byte(ctx, kShuttleStop1Byte, 1);
}

// Each entry takes two words, so entry 83 is read at word 166. An entry past the table reads as 0,
// which shuttle_first_route takes as help still to be shown. The table pointer must be set before
// this is called.
uint16_t shuttle_help_word(const GameState& game) {
    const std::vector<uint16_t>& table = *game.help_state.help_table;
    const uint64_t k = 2 * uint64_t{kShuttleHelpEntry};
    return k < table.size() ? table[k] : 0;
}

// Either of the first two options being nonzero is enough.
bool shuttle_help_desk_on(const GameState& game) {
    const auto& o = game.help_state.progress.options;
    return o[0] != 0 || o[1] != 0;
}

// Does nothing when the context carries no sound service.
void shuttle_music(ServicesContext& ctx, uint32_t track, uint32_t parameter) {
    if (ctx.sound != nullptr) ctx.sound->set_value(track, parameter);
}

// Runs once from state kStartUp and leaves the craft docked with stop 0 and route 0 recorded. The
// position is not touched, so stop 0 here is only a record of where the craft stands.
void shuttle_start_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    set_shuttle_at_stop_1(ctx.game, false);
    // The group answer decides between two starts: either the members of the event group, which a
    // ride would otherwise blow apart, are removed at once, or the done byte is cleared so that
    // the automatic ride can set it on arrival.
    if (shuttle_group_done(ctx, row, shuttle_pv::kDoneGroup)) {
        const int32_t g = shuttle_i32(ctx, row, shuttle_pv::kEventGroup);
        const auto& groups = ctx.game.groups.groups;
        // A negative index, one past the list or an empty entry leaves nothing to remove.
        if (g >= 0 && size_t(g) < groups.size() && groups[size_t(g)]) {
            for (const uint64_t m : member_slots_masked(*groups[size_t(g)], t)) despawn_moby(ctx, m);
        }
    } else {
        set_level_byte(ctx, kShuttleDoneByte, 0);
    }
    t[row].spawn_mark = 128;
    t[row].activation_distance = 255;
    t[row].state = shuttle_st::kDocked;
    // The craft takes over the hero's render word and colour as they are at this tick; with no
    // hero found both are zeroed.
    if (ctx.hero_found) {
        t[row].render_word = t[ctx.hero_slot].render_word;
        t[row].colour = t[ctx.hero_slot].colour;
    } else {
        t[row].render_word = 0;
        t[row].colour = {0, 0, 0, 0};
    }
    shuttle_play(ctx, row, kShuttleDockedPose, 0);
    shuttle_put_i32(ctx, row, shuttle_pv::kStop, 0);
    shuttle_put_i32(ctx, row, shuttle_pv::kRoute, 0);
}

// The stop where a route ends and the scale factors at its two ends; the ride blends between them
// by its progress.
struct ShuttleRoute {
    int32_t end_stop;
    float start_scale, end_scale;
};
// Route 0 leads to stop 1 and shrinks from 2.2 to 0.6; routes 1 and 2 lead to stop 0 and grow
// back. Routes 3 and 4 go to stop 2 and back to stop 0 at full size. The row number also indexes
// the texts and the five-entry path lists in the pvars.
constexpr std::array<ShuttleRoute, 5> kShuttleRoutes{{{1, kShuttleLarge, kShuttleSmall},
                                                      {0, kShuttleSmall, kShuttleLarge},
                                                      {0, kShuttleSmall, kShuttleLarge},
                                                      {2, kShuttleLarge, kShuttleLarge},
                                                      {0, kShuttleLarge, kShuttleLarge}}};

// From this call on kStop names the ride's destination and no longer the place where the craft
// rests; shuttle_arrive relies on that.
void shuttle_apply_route(ServicesContext& ctx, uint64_t row, int32_t route) {
    shuttle_put_i32(ctx, row, shuttle_pv::kRoute, route);
    // A route outside the table is still recorded in kRoute, but stop, scales and music stay as
    // they were.
    if (route < 0 || size_t(route) >= kShuttleRoutes.size()) return;
    const ShuttleRoute& r = kShuttleRoutes[size_t(route)];
    shuttle_put_i32(ctx, row, shuttle_pv::kStop, r.end_stop);
    shuttle_put_f32(ctx, row, shuttle_pv::kScaleStart, r.start_scale);
    shuttle_put_f32(ctx, row, shuttle_pv::kScaleEnd, r.end_scale);
    if (route == 0) shuttle_music(ctx, 4, 8);
    if (route == 1) shuttle_music(ctx, 0, 10);
}

// Route 0, or none when the help desk has the shuttle's first help to show.
int32_t shuttle_first_route(ServicesContext& ctx) {
    // Asking for a route can also request help. While the help word is 0 and the help options are
    // on, the result is -1, so no offer text appears and no press can start a ride; once the word
    // is nonzero the same call gives route 0.
    if (shuttle_help_word(ctx.game) == 0 && shuttle_help_desk_on(ctx.game)) {
        help_request(ctx.game, kShuttleHelpText, kShuttleHelpEntry);
        return -1;
    }
    return 0;
}

// Picks the route from the resting stop, stores it in kOffered and shows its text. Stop 1 gives
// route 1 and stop 2 gives route 4, both leading back to stop 0. With any other stop value than 0,
// 1 or 2 the stored offer is kept, except that route 0 goes through the help check again.
void shuttle_offer_route(ServicesContext& ctx, uint64_t row) {
    const int32_t s = shuttle_i32(ctx, row, shuttle_pv::kStop);
    int32_t route = shuttle_i32(ctx, row, shuttle_pv::kOffered);
    if (s == 0) {
        // At stop 0 two groups decide. If the first is not done, route 0 is offered through the
        // help check; if only the first is done, route 3; if both are done, -1.
        if (shuttle_group_done(ctx, row, shuttle_pv::kDoneGroup))
            route = shuttle_group_done(ctx, row, shuttle_pv::kLaterGroup) ? -1 : 3;
        else
            route = shuttle_first_route(ctx);
    } else if (s == 1) {
        route = 1;
    } else if (s == 2) {
        route = 4;
    } else if (route == 0) {
        route = shuttle_first_route(ctx);
    }
    shuttle_put_i32(ctx, row, shuttle_pv::kOffered, route);
    // An offer of -1 is stored too, but shows no text and cannot be confirmed.
    if (route >= 0 && size_t(route) < kShuttleRouteTexts.size())
        show_message_text(ctx.game, kShuttleOwner, kShuttleRouteTexts[size_t(route)]);
}

// The first points of the route's camera and look paths.
struct ShuttleView {
    // The pitch here is the plain rise towards the look point; shuttle_start_ride negates it.
    std::array<float, 3> from;
    float yaw, pitch;
};
ShuttleView shuttle_first_view(const ServicesContext& ctx, uint64_t row, int32_t route) {
    // A route of -1 is raised to 0, since it would otherwise index before the path lists. Route 2
    // reads the camera path at 0x60 + 8 = 0x68.
    const int32_t v = std::max(route, 0);
    const ShuttlePath a = shuttle_path(ctx, shuttle_i32(ctx, row, shuttle_pv::kCameraPaths + 4 * uint64_t(v)));
    const ShuttlePath b = shuttle_path(ctx, shuttle_i32(ctx, row, shuttle_pv::kLookPaths + 4 * uint64_t(v)));
    // Only the first points matter here; a missing path reads as the zero point.
    const std::array<float, 3> a0 = shuttle_point(a, 0), b0 = shuttle_point(b, 0);
    return {a0, shuttle_heading(a0, b0), shuttle_rise(a0, b0)};
}

// Expects route, stop and scales to be in the pvars already. Progress is not reset here:
// shuttle_arrive puts it back to 0 at the end of each ride.
void shuttle_start_ride(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Cleared at once, because the docked step tests this flag on every tick and would otherwise
    // set off again as soon as the craft has docked.
    shuttle_put_i32(ctx, row, shuttle_pv::kStartRide, 0);
    t[row].state = shuttle_st::kRiding;
    GameState& g = ctx.game;
    // Only the shuttle's own box is closed; a message with another owner stays up.
    if (g.message_box_owner == uint32_t{kShuttleOwner} && g.message_showing != 0) {
        g.message_box_state = 0;
        g.message_box_owner = 0;
        g.message_box_released += 1;
    }
    shuttle_play(ctx, row, kShuttleFlyingPose, 0);
    level_request_3(ctx, wrapping_cast<uint32_t>(shuttle_scaled(ctx, 10)));
    // The ride adds this turn to the heading, so what the last ride left, up to half a turn, must
    // not carry over.
    shuttle_put_f32(ctx, row, shuttle_pv::kTurn, 0.0f);

    const ShuttleView view = shuttle_first_view(ctx, row, shuttle_i32(ctx, row, shuttle_pv::kRoute));
    const std::array<Ps2Float, 3> at_point{f(view.from[0]), f(view.from[1]), f(view.from[2])};
    // Pitch and yaw are passed as the second and third angles with no roll, and the same point and
    // angles go into the camera records below, so both requests describe one view.
    scene_request_0(ctx, at_point, {f(0.0f), f(-view.pitch), f(view.yaw)}, 2, wrapping_cast<uint32_t>(shuttle_scaled(ctx, 300)),
                    0);
    scene_request_3(ctx, {f(0.001f), f(1.0f), f(1.0f)}, {f(0.001f), f(1.0f), f(1.0f)});
    scene_request_1(ctx, shuttle_camera_record(1, view.from), shuttle_camera_record(1, {0.0f, -view.pitch, view.yaw}));

    // Without the cuboid the hero is left where he is. Only the cuboid's z rotation is used, which
    // keeps the hero upright in a tilted cuboid.
    if (const formats::LevelShape* c = shuttle_cuboid(ctx, shuttle_i32(ctx, row, shuttle_pv::kHeroCuboid))) {
        const std::array<float, 3> p = formats::shape_centre(*c);
        const std::array<float, 3> r = formats::shape_euler(*c);
        hero_snapshot_place(ctx, {f(p[0]), f(p[1]), f(p[2])}, {f(0.0f), f(0.0f), f(r[2]), f(0.0f)}, kShuttleHeldHero,
                            false);
    }
    push_moby_event(ctx, 2, 0, row);
}

// Works in three steps: offer or accept a route, start a ride if one is flagged, and otherwise
// move the idle craft between stops as the hero walks through trigger cuboids.
void shuttle_docked(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const HelpState& help = g.help_state;
    const bool help_up = shuttle_help_desk_on(g) && (help.open != 0 || help.kind != 0);
    // Standing on something is not enough; the moby under the hero must be this very row.
    const bool aboard = ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == row;
    const auto board_word = g.console_globals.find(kShuttleBoardRequest);
    const uint32_t w = board_word == g.console_globals.end() ? 0 : board_word->second;
    // A board request counts wherever the hero is. Without one he must be aboard with ground_hold
    // at 0 and no help showing, so open help holds back the offer but not a request.
    const bool boards = help_up || !aboard ? w != 0 : ctx.hero.ground_hold == 0 || w != 0;

    if (boards) {
        // Comes before the request is handled, because it writes its own choice to kOffered, which
        // a request then replaces with 2.
        shuttle_offer_route(ctx, row);
        if (w != 0) {
            shuttle_put_i32(ctx, row, shuttle_pv::kStartRide, 1);
            set_shuttle_at_stop_1(g, false);
            shuttle_put_i32(ctx, row, shuttle_pv::kOffered, 2);
            // The request is used up here, so it starts one ride and not one on each return to the
            // dock.
            g.console_globals[kShuttleBoardRequest] = 0;
            shuttle_apply_route(ctx, row, 2);
        } else {
            const int32_t route = shuttle_i32(ctx, row, shuttle_pv::kOffered);
            // The press must be new in this tick, the box must belong to the shuttle and the offer
            // must be a real route; otherwise a press meant for another message could launch the
            // craft.
            if ((ctx.hero.input.pad.pressed & 0x10u) != 0 && g.message_box_owner == uint32_t{kShuttleOwner} &&
                route >= 0) {
                shuttle_put_i32(ctx, row, shuttle_pv::kStartRide, 1);
                set_shuttle_at_stop_1(g, false);
                shuttle_apply_route(ctx, row, route);
            }
        }
    }
    // Tested outside the boarding branch because shuttle_auto_wait also raises this flag, and the
    // hero need not be aboard then.
    if (shuttle_i32(ctx, row, shuttle_pv::kStartRide) != 0) {
        shuttle_start_ride(ctx, row);
        return;
    }
    // While an offer stands the craft must not be moved to another stop under the hero.
    if (boards) return;
    // The first match wins: at stop 2 the cuboid for stop 0 is tested before the one for stop 1.
    // At stop 1 no branch applies, so the craft leaves that stop only by a ride.
    const int32_t s = shuttle_i32(ctx, row, shuttle_pv::kStop);
    if (s == 2 && hero_in_cuboid(ctx, shuttle_i32(ctx, row, shuttle_pv::kToStop0))) {
        shuttle_place_at_cuboid(ctx, row, shuttle_i32(ctx, row, shuttle_pv::kStops));
        shuttle_put_i32(ctx, row, shuttle_pv::kStop, 0);
        set_shuttle_at_stop_1(g, false);
    } else if (s == 0 && hero_in_cuboid(ctx, shuttle_i32(ctx, row, shuttle_pv::kToStop2))) {
        // The stop cuboids are 4-byte entries, so stop 2 is found 8 bytes after stop 0.
        shuttle_place_at_cuboid(ctx, row, shuttle_i32(ctx, row, shuttle_pv::kStops + 8));
        shuttle_put_i32(ctx, row, shuttle_pv::kStop, 2);
        set_shuttle_at_stop_1(g, false);
    } else if (s != 1 && hero_in_cuboid(ctx, shuttle_i32(ctx, row, shuttle_pv::kToStop1))) {
        shuttle_place_at_cuboid(ctx, row, shuttle_i32(ctx, row, shuttle_pv::kStops + 4));
        shuttle_put_i32(ctx, row, shuttle_pv::kStop, 1);
        // Only this branch sets the word to true; it and the level byte must follow the stop
        // number, since shuttle_at_stop_1 reads the word and not the pvar.
        set_shuttle_at_stop_1(g, true);
        shuttle_mark_stop_1(ctx);
    }
}

// Writes the same stop and scales as row 2 of the route table, then leaves the start to the docked
// step, which finds kStartRide raised on the next tick. kAutoRide is what sends the arrival on to
// the exit states.
void shuttle_auto_wait(ServicesContext& ctx, uint64_t row) {
    if (!hero_in_cuboid(ctx, shuttle_i32(ctx, row, shuttle_pv::kAutoCuboid))) return;
    shuttle_put_i32(ctx, row, shuttle_pv::kRoute, 2);
    shuttle_put_i32(ctx, row, shuttle_pv::kStop, 0);
    shuttle_put_f32(ctx, row, shuttle_pv::kScaleStart, kShuttleSmall);
    shuttle_put_f32(ctx, row, shuttle_pv::kScaleEnd, kShuttleLarge);
    shuttle_put_i32(ctx, row, shuttle_pv::kStartRide, 1);
    shuttle_put_i32(ctx, row, shuttle_pv::kAutoRide, 1);
    ctx.table[row].state = shuttle_st::kDocked;
}

// Tests the sign before the unsigned conversion; it checks the row's range only.
bool shuttle_valid_row(const ServicesContext& ctx, int32_t m) { return m >= 0 && uint64_t(m) < ctx.table.size(); }

// Ends a ride: places the craft, puts the hero beside it and chooses between docking and the exit
// sequence. It expects kStop to hold the destination that was written when the ride was chosen.
void shuttle_arrive(ServicesContext& ctx, uint64_t row, float template_scale) {
    MobyArray& t = ctx.table;
    t[row].state = shuttle_st::kSettling;
    // The next ride starts from this value.
    shuttle_put_f32(ctx, row, shuttle_pv::kProgress, 0.0f);
    const int32_t s = shuttle_i32(ctx, row, shuttle_pv::kStop);
    // Stop 2 gives 0xa0 + 8 = 0xa8, the third cuboid number.
    const uint64_t stop_at = wrapping_cast<uint64_t>(int64_t{shuttle_pv::kStops} + 4 * int64_t{s});
    shuttle_place_at_cuboid(ctx, row, shuttle_i32(ctx, row, stop_at));
    // Has to follow the move, because shuttle_place_at_cuboid changes only position and rotation.
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    t[row].scale = f(template_scale);
    set_shuttle_at_stop_1(ctx.game, s == 1);
    if (s == 1) shuttle_mark_stop_1(ctx);

    const MobyRecord& m = t[row];
    const float fx = h(m.matrix[0]), fy = h(m.matrix[1]), fz = h(m.matrix[2]);
    const float length = host::sqrt_f32(fx * fx + fy * fy + fz * fz);
    // Scales the direction in matrix[0..2] to a length of 2, so a length of 4 gives 0.5. A zero
    // direction gives 0 instead of a division by zero, and the hero then stands at the craft's
    // position plus matrix[8..10].
    const float k = length == 0.0f ? 0.0f : 2.0f / length;
    const std::array<Ps2Float, 3> behind{f(h(m.position.x) + h(m.matrix[8]) - fx * k),
                                         f(h(m.position.y) + h(m.matrix[9]) - fy * k),
                                         f(h(m.position.z) + h(m.matrix[10]) - fz * k)};
    // The hero faces half a turn away from the craft: a craft heading of 1.0 gives 4.14, wrapped
    // to about -2.14.
    const float heading = shuttle_wrap(h(m.rotation.z) + kShuttlePi);
    hero_snapshot_place(ctx, behind, {f(0.0f), f(0.0f), f(heading), f(0.0f)}, 0, false);

    // Overrides the settling state set above, and therefore starts the docked pose itself, with
    // the same blend that the settling step uses. Clearing the flag lets a later ride dock in the
    // normal way.
    if (shuttle_i32(ctx, row, shuttle_pv::kAutoRide) != 0) {
        set_level_byte(ctx, kShuttleDoneByte, 1);
        const int32_t exit = shuttle_i32(ctx, row, shuttle_pv::kExitMoby);
        if (shuttle_valid_row(ctx, exit)) moby_start_map_pulse(ctx, uint64_t(exit));
        shuttle_put_i32(ctx, row, shuttle_pv::kAutoRide, 0);
        t[row].state = shuttle_st::kAtExit;
        shuttle_play(ctx, row, kShuttleDockedPose, shuttle_scaled(ctx, 30));
    }
    scene_request_5(ctx, 0);
}

// Advances the ride by one tick. One progress value drives all three paths, so they start and end
// together even when their point counts differ.
void shuttle_ride(ServicesContext& ctx, uint64_t row, float template_scale) {
    MobyArray& t = ctx.table;
    const int32_t v = std::max(shuttle_i32(ctx, row, shuttle_pv::kRoute), 0);
    const int32_t path_a = shuttle_i32(ctx, row, shuttle_pv::kCameraPaths + 4 * uint64_t(v));
    const ShuttlePath a = shuttle_path(ctx, path_a);
    const ShuttlePath b = shuttle_path(ctx, shuttle_i32(ctx, row, shuttle_pv::kLookPaths + 4 * uint64_t(v)));
    const ShuttlePath c = shuttle_path(ctx, shuttle_i32(ctx, row, shuttle_pv::kFlightPaths + 4 * uint64_t(v)));

    // With an unscaled count of 1200, a full ride takes 1200 ticks.
    const float step = 1.0f / float(shuttle_scaled(ctx, 1200));
    float progress = shuttle_f32(ctx, row, shuttle_pv::kProgress);
    // Snaps to exactly 1 once the rest is no more than a step. Added steps would carry rounding
    // errors past 1, and the arrival test at the end compares for equality.
    if (step >= std::fabs(1.0f - progress))
        progress = 1.0f;
    else
        progress = progress < 1.0f ? progress + step : progress - step;
    shuttle_put_f32(ctx, row, shuttle_pv::kProgress, progress);

    // Number of segments, one less than the points: 11 points give 10, and progress 0.37 lies at
    // 3.7, so index 3 and, on the camera path, fraction 0.7. The size is made signed first, so an
    // empty path gives -1 and not a huge unsigned number.
    const float span_a = float(int64_t(a.size()) - 1), span_b = float(int64_t(b.size()) - 1);
    const float span_c = float(int64_t(c.size()) - 1);
    const int32_t ia = saturating_cast<int32_t>(span_a * progress);
    const int32_t ib = saturating_cast<int32_t>(span_b * progress);
    const int32_t ic = saturating_cast<int32_t>(span_c * progress);
    const float fa = span_a * progress - float(ia);
    const float fr = span_c * progress - float(ia);

    const std::array<float, 3> c0 = shuttle_point(c, ic), c1 = shuttle_point(c, int64_t{ic} + 1);
    MobyRecord& m = t[row];
    m.position.x = f(c0[0] + (c1[0] - c0[0]) * fr);
    m.position.y = f(c0[1] + (c1[1] - c0[1]) * fr);
    m.position.z = f(c0[2] + (c1[2] - c0[2]) * fr);

    const std::array<float, 3> a0 = shuttle_point(a, ia), a1 = shuttle_point(a, int64_t{ia} + 1);
    const std::array<float, 3> cam{a0[0] + (a1[0] - a0[0]) * fa, a0[1] + (a1[1] - a0[1]) * fa,
                                   a0[2] + (a1[2] - a0[2]) * fa};
    // Sends the position alone; the second record is flagged 0, so the zeros in it are not meant
    // as angles.
    scene_request_1(ctx, shuttle_camera_record(1, cam), shuttle_camera_record(0, {0.0f, 0.0f, 0.0f}));

    float pitch = 0.0f, heading = 0.0f;
    // The first segment has no earlier one to blend from, so the craft points straight along it.
    if (ic < 1) {
        const std::array<float, 3> p0 = shuttle_point(c, 0), p1 = shuttle_point(c, 1);
        pitch = -shuttle_rise(p0, p1);
        heading = shuttle_heading(p0, p1);
    } else {
        const std::array<float, 3> p0 = shuttle_point(c, int64_t{ic} - 1), p1 = c0, p2 = c1;
        const float h1 = shuttle_heading(p0, p1);
        // The difference is wrapped before blending so that the craft turns the short way: from
        // 3.0 to -3.0 is +0.283 and not -6.0.
        const float d = shuttle_wrap(shuttle_heading(p1, p2) - h1);
        heading = shuttle_wrap(h1 + d * fr);
        const float r1 = shuttle_rise(p0, p1), r2 = shuttle_rise(p1, p2);
        // A blend of the two rises, already negated for use as a pitch: with rises 0.2 and 0.5 and
        // a fraction of 0.5 it gives -0.15 - 0.2 = -0.35.
        pitch = shuttle_wrap(shuttle_wrap(r1 - r2) * fr - r1);
        const float turn = shuttle_f32(ctx, row, shuttle_pv::kTurn);
        // As the craft turns about, the cosine carries the pitch from its full value through 0 to
        // its opposite, so the hull stays in line with the path when it flies tail first. A turn
        // of 0 changes nothing.
        pitch = host::cos_f32(turn) * pitch;
        heading = shuttle_wrap(heading + turn);
    }
    t[row].rotation.y = f(pitch);
    t[row].rotation.z = f(heading);

    // Until both paths have passed their first point no angles are sent, and the view from
    // shuttle_start_ride stands.
    if (ia > 0 && ib > 0) {
        const std::array<float, 3> q0 = shuttle_point(b, ib), q1 = shuttle_point(b, int64_t{ib} + 1);
        // Angles are taken from the moving camera to each of two look points and then blended,
        // with the difference wrapped as for the heading.
        const float y0 = shuttle_heading(cam, q0), y1 = shuttle_heading(cam, q1);
        const float yaw = shuttle_wrap(y0 + shuttle_wrap(y1 - y0) * fr);
        const float e0 = shuttle_rise(cam, q0), e1 = shuttle_rise(cam, q1);
        const float look_pitch = shuttle_wrap(shuttle_wrap(e0 - e1) * fr - e0);
        scene_request_1(ctx, shuttle_camera_record(0, {0.0f, 0.0f, 0.0f}),
                        shuttle_camera_record(1, {0.0f, look_pitch, yaw}));
    }

    const float s0 = shuttle_f32(ctx, row, shuttle_pv::kScaleStart), s1 = shuttle_f32(ctx, row, shuttle_pv::kScaleEnd);
    // On route 0 at half way: 2.2 - 1.6 * 0.5 = 1.4 times the template scale. This replaces the
    // idle scale that the update sets at the start of each tick.
    t[row].scale = f(template_scale * (s0 - (s0 - s1) * progress));
    // In the last fifth of the ride the craft is turned towards half a turn. Angle and speed are
    // both stored, so the motion builds up over the ticks, and the new angle shows in the heading
    // from the next tick.
    if (progress > 0.8f) {
        float turn = shuttle_f32(ctx, row, shuttle_pv::kTurn), speed = shuttle_f32(ctx, row, shuttle_pv::kTurnSpeed);
        angle_seek_accel(kShuttlePi, 0.0034906589f, 0.0034906589f, 0.10471976f, turn, speed);
        shuttle_put_f32(ctx, row, shuttle_pv::kTurn, turn);
        shuttle_put_f32(ctx, row, shuttle_pv::kTurnSpeed, speed);
    }
    // Runs before the arrival so that the last point can still set off its event. An empty camera
    // path gives index -1 at full progress, hence the clamp before the unsigned conversion.
    shuttle_path_event(ctx, row, path_a, a, uint64_t(std::max(ia, 0)));
    if (progress == 1.0f) shuttle_arrive(ctx, row, template_scale);
}

// Waits, tick after tick, until the hero is near the exit moby, then hands over to the level flow.
// Without a valid exit row the craft stays in this state.
void shuttle_at_exit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t exit = shuttle_i32(ctx, row, shuttle_pv::kExitMoby);
    if (!shuttle_valid_row(ctx, exit)) return;
    const MobyRecord& e = t[uint64_t(exit)];
    const float dx = h(ctx.hero.position.x) - h(e.position.x), dy = h(ctx.hero.position.y) - h(e.position.y);
    // Height is ignored. In this negated form a NaN distance also counts as too far.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < kShuttleExitReach)) return;
    // Taken before the exit moby is despawned, since the checkpoint at the end needs the same
    // place again.
    const std::array<Ps2Float, 3> point{e.position.x, e.position.y, e.position.z};
    const std::array<Ps2Float, 3> rotation{e.rotation.x, e.rotation.y,
                                           f(shuttle_wrap(h(e.rotation.z) + kShuttleExitTurn))};
    hero_snapshot_place(ctx, point, {rotation[0], rotation[1], rotation[2], f(0.0f)}, kShuttleHeldHero, true);
    shuttle_music(ctx, 0, 10);
    level_request_0(ctx, 12, 0);
    despawn_moby(ctx, uint64_t(exit));
    play_cinematic(ctx, kShuttleExitPlanet);
    t[row].state = shuttle_st::kExitFlow;
    // Only the low byte of the group word is passed on.
    const uint8_t group = uint8_t(pvar_read_u32(t, row, shuttle_pv::kDoneGroup) & 0xffu);
    level_request_2(ctx, group);
    checkpoint_commit(ctx, {point, rotation});
}

// Raises the sequence number with each notice, even when the text is the same as before.
void shuttle_notice(ServicesContext& ctx) {
    GameState& g = ctx.game;
    g.message_seq = g.message_seq + 1;
    g.message_id = kShuttlePlanetText;
    g.message_frames = wrapping_cast<uint32_t>(shuttle_scaled(ctx, 1180));
}

// Takes one step per tick and waits while flow_mode is 2. The order is kExitFlow, kExitItem,
// kExitDone, which is not the order of the state numbers.
void shuttle_exit_steps(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (ctx.game.flow_mode == 2) return;
    const uint8_t state = t[row].state;
    if (state == shuttle_st::kExitFlow) {
        level_request_1(ctx, 5);
        t[row].state = shuttle_st::kExitItem;
    } else if (state == shuttle_st::kExitItem) {
        // A missing inventory is treated like a missing item: the notice is shown and the craft
        // docks again at once.
        if (ctx.inventory != nullptr && ctx.inventory->item_byte(kShuttleExitItem) != 0) {
            level_request_0(ctx, 5, 0);
            t[row].state = shuttle_st::kExitDone;
            return;
        }
        shuttle_notice(ctx);
        t[row].state = shuttle_st::kDocked;
        HeroOverride o;
        o.kind = kShuttleFlowOverride;
        hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        level_request_5(ctx);
    } else {
        // Reached from kExitDone: with the item in hand the notice and the return to the dock come
        // only after the flow request made in the step before.
        shuttle_notice(ctx);
        level_request_5(ctx);
        t[row].state = shuttle_st::kDocked;
    }
}

}  // namespace

// A word that was never written reads as false.
bool shuttle_at_stop_1(const GameState& game) {
    const auto it = game.console_globals.find(kShuttleAtStop1Word);
    return it != game.console_globals.end() && it->second != 0;
}

void set_shuttle_at_stop_1(GameState& game, bool at_stop_1) {
    game.console_globals[kShuttleAtStop1Word] = at_stop_1 ? 1u : 0u;
}

// Keeps the w of position and rotation. It does not refresh the grid.
void shuttle_place_at_cuboid(ServicesContext& ctx, uint64_t row, int32_t n) {
    const formats::LevelShape* c = shuttle_cuboid(ctx, n);
    if (c == nullptr) return;
    const std::array<float, 3> p = formats::shape_centre(*c);
    const std::array<float, 3> r = formats::shape_euler(*c);
    MobyRecord& m = ctx.table[row];
    m.position = {f(p[0]), f(p[1]), f(p[2]), m.position.w};
    m.rotation = {f(r[0]), f(r[1]), f(r[2]), m.rotation.w};
}

// Runs the shared work, then the step for the current state, then records the motion. A state set
// during a step takes effect on the next tick, because the switch looks at it once.
void ririz_shuttle_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Must come first, as the steps read and write pvars up to the end of this block.
    pvar_extend(t, row, shuttle_pv::kBlock);
    // Copies from before the step, needed for the motion record at the end.
    const Ps2Vec start = t[row].position, start_rotation = t[row].rotation;
    const float template_scale = ctx.classes.template_scale(kRirizShuttleClass);
    // Set in every state; the riding and arrival steps overwrite it later in the same tick.
    t[row].scale = f(kShuttleIdleScale * template_scale);

    const auto flash = ctx.game.console_globals.find(kShuttleFlashRequest);
    // Served in every state. The word is cleared so that one request gives one flash.
    if (flash != ctx.game.console_globals.end() && flash->second != 0) {
        flash->second = 0;
        const Ps2Vec& p = ctx.hero.position;
        spawn_class1898(ctx, {p.x, p.y, p.z, f(0.0f)}, shuttle_scaled(ctx, 25), wrapping_cast<int32_t>(kRideFlashColour),
                        int32_t{kRideFlashParameter});
    }

    switch (t[row].state) {
        case shuttle_st::kStartUp: shuttle_start_up(ctx, row); break;
        case shuttle_st::kDocked: shuttle_docked(ctx, row); break;
        case shuttle_st::kAutoWait: shuttle_auto_wait(ctx, row); break;
        case shuttle_st::kRiding: shuttle_ride(ctx, row, template_scale); break;
        // Lasts a single tick, after which the docked pose is blended in.
        case shuttle_st::kSettling:
            t[row].state = shuttle_st::kDocked;
            shuttle_play(ctx, row, kShuttleDockedPose, shuttle_scaled(ctx, 30));
            break;
        case shuttle_st::kAtExit: shuttle_at_exit(ctx, row); break;
        case shuttle_st::kExitItem:
        case shuttle_st::kExitFlow:
        case shuttle_st::kExitDone: shuttle_exit_steps(ctx, row); break;
        default: break;
    }

    // The move is the position now minus the position at the start of the tick. A jump to a stop's
    // cuboid is therefore recorded as movement too.
    const MobyRecord& m = t[row];
    trigger_record_store(t[row].pvars, shuttle_pv::kMotion,
                         {f(h(m.position.x) - h(start.x)), f(h(m.position.y) - h(start.y)),
                          f(h(m.position.z) - h(start.z)), f(h(m.position.w) - h(start.w))},
                         {start_rotation.x, start_rotation.y, start_rotation.z},
                         {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
