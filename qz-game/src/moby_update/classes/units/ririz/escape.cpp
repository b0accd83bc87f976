// The escape of level 6 (see escape.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace escape_pv = escape_pvar;
namespace escape_st = escape_state;
using host_words::f;
using host_words::h;

// Drives the escape as one state machine per controller, with its settings and counters in the
// private block. Set-up parks and hides groups, the wait and start states follow the linked moby's
// state, the flight moves the camera one path point a tick, and the countdown leads to the fade
// and the hero's end. The update reads the state once, so a state set by a handler first acts on
// the next tick. The countdown text takes another path: the countdown state queues a frame hook,
// which reads the remaining frames from the block when it runs.
constexpr uint64_t kEscapeHookBlock = 195;
constexpr int32_t kEscapeTextX = 250, kEscapeTextY = 375;
// Held in 64 bits because the hook shifts the pulse colour into the high half.
constexpr uint64_t kEscapePulseColour = 0x804040ffu, kEscapeBaseColour = 0x80c0c0c0u;
constexpr uint32_t kEscapeLevel = 6, kEscapeCountdownAddress = 0x3021d8;
constexpr int32_t kEscapeVoiceBase = 20000;
// The help record's voice states: a line speaking, and asked to stop.
constexpr uint32_t kEscapeVoicePlaying = 4, kEscapeVoiceStop = 5;
constexpr uint8_t kEscapeHidden = 18, kEscapeGone = 17, kEscapeFrozen = 15;
constexpr uint16_t kEscapeHideFlag = 0x0001, kEscapeFreezeFlag = 0x0040, kEscapeShownFlag = 0x1000;
constexpr uint16_t kEscapeFlyerClass = 1512;
// The flight places the hero in this state and its end requests state 1. The countdown stops for
// good if it sees this state, so the hero must have left it by then.
constexpr uint32_t kEscapeHeldHero = 114;
// 10800 / 60 = 180 seconds at 60 ticks a second, before scaling by the frame-time factor.
constexpr float kEscapeCountdownFrames = 10800.0f;

int32_t escape_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return gadgetbot_reads::pvar_i32(ctx.table, row, at);
}
void escape_put_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, wrapping_cast<uint32_t>(v));
}
int32_t escape_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
// A value times the frame-time factor (console multiply), truncated.
int32_t escape_times_factor(const ServicesContext& ctx, Ps2Float v) {
    return saturating_cast<int32_t>(formats::ps2_mul(ctx.game.frame_time_factor, v).to_host());
}

// A group id as a byte: ids that do not fit a signed byte name no group.
std::vector<uint64_t> escape_group(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    const int32_t g = escape_i32(ctx, row, at);
    return group_members(ctx, g >= -128 && g <= 127 ? g : 255);
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
bool escape_valid_row(const ServicesContext& ctx, int32_t m) { return m >= 0 && uint64_t(m) < ctx.table.size(); }

// Words 0 and 1 both give slot 0, and word 2 gives slot 1. The message tables hold six ids, so a
// word up to 6 stays inside its table.
uint64_t escape_language_slot(const GameState& game) {
    return game.language_word == 0 ? 0 : uint64_t{game.language_word} - 1;
}

// An id of -1 leaves the help record as it is; id 5 is posted as 20005.
void escape_post(ServicesContext& ctx, int32_t id) {
    if (id != -1) ctx.game.help_state.second_word = id + kEscapeVoiceBase;
}

// A help line being spoken is asked to stop.
void escape_cut_help(ServicesContext& ctx) {
    HelpState& help = ctx.game.help_state;
    if (help.talk_state == kEscapeVoicePlaying && help.busy == 1) help.talk_state = kEscapeVoiceStop;
}

// State 18 also serves as the mark by which escape_show recognises what was hidden here.
void escape_hide(MobyRecord& m) {
    m.state = kEscapeHidden;
    m.kept_in_grid = 0;
    m.flags = uint16_t((m.flags | kEscapeHideFlag) & ~kEscapeShownFlag);
}

// Acts just on mobys still in state 18, so one that has since been given another state is left
// alone. The grid setting comes from the class template because hiding overwrote it with 0.
void escape_show(const ServicesContext& ctx, MobyRecord& m) {
    if (m.state != kEscapeHidden) return;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.state = 0;
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    m.flags = uint16_t((m.flags & ~kEscapeHideFlag) | kEscapeShownFlag);
}

// Mobys in state 127 or above are left untouched.
void escape_put_away(MobyRecord& m, uint8_t state, uint16_t flags) {
    if (m.state >= 127) return;
    m.state = state;
    m.kept_in_grid = 0;
    m.flags = uint16_t((m.flags | flags) & ~kEscapeShownFlag);
}

// The pointer leads into the current shared record. Look the shape up again after
// escape_raise_shape, which replaces that record.
const formats::LevelShape* escape_shape(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

// Returns a copy of the points; a negative or too large path index gives an empty path, which the
// callers handle by its size.
std::vector<Ps2Vec> escape_path(const ServicesContext& ctx, uint64_t row) {
    const int32_t n = escape_i32(ctx, row, escape_pv::kFlightPath);
    if (n < 0 || size_t(n) >= ctx.game.path_table.size()) return {};
    const PathPoints& p = ctx.game.path_table[size_t(n)];
    return std::vector<Ps2Vec>(p.begin(), p.end());
}

// An index outside the path gives the origin instead of reading past the points.
std::array<float, 3> escape_point(const std::vector<Ps2Vec>& p, int64_t i) {
    if (i < 0 || uint64_t(i) >= p.size()) return {0.0f, 0.0f, 0.0f};
    return {h(p[size_t(i)].x), h(p[size_t(i)].y), h(p[size_t(i)].z)};
}

// The rotation (0, -pitch, yaw) of a camera at c looking at q.
std::array<float, 3> escape_view(const std::array<float, 3>& c, const std::array<float, 3>& q) {
    const float yaw = host::angle_of(q[1] - c[1], q[0] - c[0]);
    const float dx = c[0] - q[0], dy = c[1] - q[1];
    const float pitch = host::angle_of(q[2] - c[2], host::sqrt_f32(dx * dx + dy * dy));
    return {0.0f, -pitch, yaw};
}

// Packs 16 bytes: the valid word first, then the bits of x, y and z.
std::array<uint8_t, 16> escape_record(uint32_t valid, const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {valid, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

std::array<Ps2Float, 3> escape_words(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }

void escape_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A nonzero saved state for the respawn group removes the controller before it parks or hides
    // anything.
    if (group_state_lookup(ctx, ctx.game.current_level, t[row].respawn_group) != 0) {
        despawn_moby(ctx, row);
        return;
    }
    for (const uint64_t m : escape_group(ctx, row, escape_pv::kParkedGroup)) t[m].state = 4;
    for (const uint64_t at : {escape_pv::kShownGroups, escape_pv::kShownGroups + 4})
        for (const uint64_t m : escape_group(ctx, row, at)) escape_hide(t[m]);
    t[row].activation_distance = 255;
    t[row].state = escape_st::kWaiting;
}

// Moves on in steps that may take many ticks: the hold group must have no one alive, the linked
// moby is taken from state 1 to 2 once and sent an event, and then its state must reach 4 or more.
void escape_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t g = escape_i32(ctx, row, escape_pv::kHoldGroup);
    if (group_count_alive(ctx, g >= -128 && g <= 127 ? g : 255, -1) != 0) return;
    const int32_t linked = escape_i32(ctx, row, escape_pv::kLinkedMoby);
    if (!escape_valid_row(ctx, linked)) return;
    MobyRecord& l = t[uint64_t(linked)];
    if (l.state == 1) {
        l.state = 2;
        push_moby_event(ctx, 0, 0, uint64_t(linked));
    }
    // State 7 does not count here; it is the one escape_start waits for in the next state.
    if (t[uint64_t(linked)].state < 4 || t[uint64_t(linked)].state == 7) return;
    t[row].state = escape_st::kTriggered;
    escape_post(ctx, escape_i32(ctx, row, escape_pv::kDoneMessages + 4 * escape_language_slot(ctx.game)));
}

// Edits a copy of the level record and swaps it in, so other holders of the old record keep seeing
// the unraised cuboid. The shapes get their own copy too, because the record refers to them
// through a shared pointer.
void escape_raise_shape(ServicesContext& ctx, int32_t n) {
    GameState& g = ctx.game;
    if (escape_shape(ctx, n) == nullptr) return;
    std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*g.shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*copy->shapes);
    formats::LevelShape& box = at(shapes->cuboids, uint64_t(n));
    const uint32_t bits = std::bit_cast<uint32_t>(formats::shape_float(box, 56) + 10.0f);
    // Stores the float lowest byte first: 5.0 raised to 15.0 is 0x41700000, written as 00 00 70
    // 41.
    for (size_t b = 0; b < 4; ++b) at(box.bytes, 56 + b) = uint8_t(bits >> (8 * b));
    copy->shapes = std::move(shapes);
    g.shared_level_record = std::move(copy);
}

// Nothing happens until the linked moby is in state 7; then the whole change of scene is made in a
// single tick.
void escape_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t linked = escape_i32(ctx, row, escape_pv::kLinkedMoby);
    if (!escape_valid_row(ctx, linked) || t[uint64_t(linked)].state != 7) return;
    t[row].state = escape_st::kFlight;
    // The flight begins at point 1 because the opening camera stands there and looks back at point
    // 0.
    escape_put_i32(ctx, row, escape_pv::kFlightPoint, 1);
    if (ctx.sound != nullptr) ctx.sound->set_value(6, 9);
    escape_cut_help(ctx);
    // Putting away comes before parking is lifted and groups are shown. A moby in both a put-away
    // and a shown group leaves state 18 here, so escape_show then passes over it.
    for (const uint64_t m : escape_group(ctx, row, escape_pv::kGoneGroup)) escape_put_away(t[m], kEscapeGone, kEscapeHideFlag);
    for (const uint64_t at : {escape_pv::kFrozenGroups, escape_pv::kFrozenGroups + 4})
        for (const uint64_t m : escape_group(ctx, row, at))
            escape_put_away(t[m], kEscapeFrozen, kEscapeHideFlag | kEscapeFreezeFlag);
    // Wakes just the members still in the parked state 4, not those changed since set-up.
    for (const uint64_t m : escape_group(ctx, row, escape_pv::kParkedGroup))
        if (t[m].state == 4) t[m].state = 0;
    for (const uint64_t at : {escape_pv::kShownGroups, escape_pv::kShownGroups + 4})
        for (const uint64_t m : escape_group(ctx, row, at)) escape_show(ctx, t[m]);
    const int32_t woken = escape_i32(ctx, row, escape_pv::kWokenMoby);
    if (escape_valid_row(ctx, woken)) t[uint64_t(woken)].state = 3;
    escape_raise_shape(ctx, escape_i32(ctx, row, escape_pv::kRaisedShape));

    const std::vector<Ps2Vec> path = escape_path(ctx, row);
    // A view needs two points; with fewer, no camera request is made and the flight state ends on
    // its first tick.
    if (path.size() > 1) {
        const std::array<float, 3> p1 = escape_point(path, 1);
        const std::array<float, 3> view = escape_view(p1, escape_point(path, 0));
        scene_request_0(ctx, escape_words(p1), escape_words(view), 2,
                        wrapping_cast<uint32_t>(escape_frames(ctx, 300)), 0);
        // Written y, x, z: the factors 1.0, 0.0001, 0.0, 1.0, 0.001, 0.0.
        scene_request_3(ctx, {f(0.0001f), f(1.0f), f(0.0f)}, {f(0.001f), f(1.0f), f(0.0f)});
        scene_request_1(ctx, escape_record(1, p1), escape_record(1, view));
    }
    // Looked up after the raise, so it comes from the new level record.
    if (const formats::LevelShape* s = escape_shape(ctx, escape_i32(ctx, row, escape_pv::kHeroShape))) {
        const std::array<float, 3> r = formats::shape_euler(*s);
        hero_snapshot_place(ctx, escape_words(formats::shape_centre(*s)), {f(r[0]), f(r[1]), f(r[2]), f(0.0f)},
                            kEscapeHeldHero, false);
    }
}

// Advances one path point a tick, not scaled by the frame-time factor, so the number of points
// sets the length of the flight.
void escape_flight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = escape_path(ctx, row);
    const int32_t l = escape_i32(ctx, row, escape_pv::kFlightPoint);
    const std::array<float, 3> c = escape_point(path, l);
    escape_put_i32(ctx, row, escape_pv::kFlightPoint, l + 1);
    // A path of under three points ends the flight at once.
    if (int64_t{l} >= int64_t(path.size()) - 2) {
        t[row].state = escape_st::kCountdown;
        escape_help_message(ctx, row, 1);
        escape_put_i32(ctx, row, escape_pv::kFramesLeft, escape_times_factor(ctx, f(kEscapeCountdownFrames)));
        scene_request_5(ctx, 2);
        // Requests hero state 1, which releases the hero from the held state.
        HeroOverride o;
        o.kind = flow_override::kState;
        o.byte_arg = 1;
        o.word_arg = 0;
        hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        ctx.game.camera_hold = 0;
        return;
    }
    for (const uint64_t m : escape_group(ctx, row, escape_pv::kFlightGroup)) {
        MobyRecord& member = t[m];
        // Moving a flyer to state 2 below means it passes this test once, so its wait is drawn a
        // single time.
        if (member.class_id != kEscapeFlyerClass || member.state != 1) continue;
        const Ps2Vec sphere{member.position.x, member.position.y, member.position.z, f(0.25f)};
        // Flyers outside the view stay in state 1 and are tried again next tick; without a view
        // none are held back.
        if (ctx.view != nullptr && sphere_outside_view(*ctx.view, f(64.0f), sphere)) continue;
        member.state = 2;
        // The float at 0x28 ends at byte 44. A shorter block still changes state but takes no draw
        // from the seed.
        if (member.pvars.size() >= 44) {
            const Ps2Float wait = formats::ps2_mul(ps2_rand_float(ctx.seed, f(30.0f), f(60.0f)), ctx.game.frame_time_factor);
            pvar_write_f32(t, m, 0x28, wait);
        }
    }
    // Looks back at the point 29 places behind: at point 50 that is 21, and at point 10 it is held
    // at 0.
    const std::array<float, 3> q = escape_point(path, std::max(int64_t{l} - 29, int64_t{0}));
    scene_request_1(ctx, escape_record(1, c), escape_record(1, escape_view(c, q)));
}

// The order of steps matters: messages, shakes and the text hook come before the tests that stop
// or pause the clock, so they still run on the tick that ends it.
void escape_countdown(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t left = escape_i32(ctx, row, escape_pv::kFramesLeft);
    // Exact matches work because the count falls by one at a time. At factor 1 speech is cut with
    // 30 and 5 seconds left, and the warning comes at 15.
    if (left == escape_frames(ctx, 1800) || left == escape_frames(ctx, 300))
        escape_cut_help(ctx);
    else if (left == escape_frames(ctx, 900))
        escape_help_message(ctx, row, 2);

    // A timer of 0 or 1 shakes at once and draws the next gap, 480 to 600 scaled frames. This
    // stands ahead of the flow mode test, so shakes go on while the count is held.
    const int32_t shake = escape_i32(ctx, row, escape_pv::kShakeTimer);
    if (shake >= 2) {
        escape_put_i32(ctx, row, escape_pv::kShakeTimer, shake - 1);
    } else {
        escape_put_i32(ctx, row, escape_pv::kShakeTimer, 0);
        if (ctx.hero_found) moby_play_sound(ctx, 0, 0, ctx.hero_slot);
        escape_put_i32(ctx, row, escape_pv::kShakeTimer,
                       escape_times_factor(ctx, ps2_rand_float(ctx.seed, f(480.0f), f(600.0f))));
        ctx.game.shake_requests.push_back({f(0.4f), wrapping_cast<uint32_t>(escape_frames(ctx, 60)), 0});
    }
    // Queued anew on each countdown tick in flow mode 0; a level record without the hook simply
    // shows no text.
    if (ctx.game.flow_mode == 0) {
        if (const std::optional<uint16_t> hook = unit_record_at(kEscapeLevel, kEscapeCountdownAddress))
            deferred_push(ctx.game.deferred, {deferred_kind::kFrameHook, 0, *hook, 0, row});
    }
    if (ctx.hero.state == kEscapeHeldHero) {
        t[row].state = escape_st::kStopped;
        return;
    }
    // Any other flow mode holds the remaining frames where they are.
    if (ctx.game.flow_mode != 0) return;
    if (left >= 2) {
        escape_put_i32(ctx, row, escape_pv::kFramesLeft, left - 1);
        return;
    }
    // Reached with 1 or less left, so a count of 10800 runs out on its 10800th unpaused tick.
    escape_put_i32(ctx, row, escape_pv::kFramesLeft, 0);
    t[row].state = escape_st::kRunOut;
    pvar_write_f32(t, row, escape_pv::kFade, f(0.0f));
    pvar_write_u32(t, row, escape_pv::kFadeDelay, wrapping_cast<uint32_t>(escape_frames(ctx, 15)));
    const int32_t target = escape_target_index(t, row);
    if (escape_valid_row(ctx, target)) t[uint64_t(target)].state = 5;
    if (ctx.hero_found) moby_play_sound(ctx, 1, 0, ctx.hero_slot);
}

void escape_run_out(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float fade = h(pvar_read_word(t, row, escape_pv::kFade));
    // Tests the fade stored by an earlier tick, so full fade lasts until this one. State and fade
    // stay as they are, so the override is requested again on each later tick in this state.
    if (fade == 1.0f) {
        HeroOverride o;
        o.kind = flow_override::kNoHealth;
        hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        ctx.game.fade_level = f(0.0f);
        return;
    }
    const int32_t delay = escape_i32(ctx, row, escape_pv::kFadeDelay);
    // The delay ends at 0 and stays there, so from then on the fade moves every tick.
    if (delay >= 2) {
        escape_put_i32(ctx, row, escape_pv::kFadeDelay, delay - 1);
        return;
    }
    escape_put_i32(ctx, row, escape_pv::kFadeDelay, 0);
    // Snapping to exactly 1.0 is what lets the equality test above succeed, since repeated steps
    // of 0.1 need not land on it. From 0 the fade takes nine steps and then this snap.
    if (std::fabs(1.0f - fade) <= 0.1f)
        fade = 1.0f;
    else
        fade = fade < 1.0f ? fade + 0.1f : fade - 0.1f;
    pvar_write_f32(t, row, escape_pv::kFade, f(fade));
    ctx.game.fade_level = f(fade);
}

}  // namespace

// Kind 1 takes a random start message not used in this round; the marks live in the game state,
// not in the block, so they outlast a controller. Other kinds read the warning and draw nothing
// from the seed.
int32_t escape_help_message(ServicesContext& ctx, uint64_t row, int32_t kind) {
    const uint64_t slot = escape_language_slot(ctx.game);
    int32_t id = -1;
    if (kind == 1) {
        const uint32_t r = rand_field15(rand_next(ctx.seed)) % 3;
        auto& words = ctx.game.console_globals;
        const auto word = [&words](uint32_t k) {
            const auto it = words.find(kEscapeStartMessageWords + 4 * k);
            return it == words.end() ? 0u : it->second;
        };
        uint32_t pick = r;
        bool free = false;
        // Searches onward from r, wrapping at 3: with r = 2 and message 2 already marked, the next
        // try is 0.
        for (uint32_t k = 0; k < 3 && !free; ++k) {
            if (word((r + k) % 3) == 0) {
                pick = (r + k) % 3;
                free = true;
            }
        }
        // With all three marked a new round begins: the marks are cleared and r itself is taken.
        if (!free)
            for (uint32_t k = 0; k < 3; ++k) words[kEscapeStartMessageWords + 4 * k] = 0;
        words[kEscapeStartMessageWords + 4 * pick] = 1;
        // Each message has six ids of 4 bytes, hence 24: pick 2 with slot 1 reads 0x68 + 48 + 4 =
        // 0x9c.
        id = escape_i32(ctx, row, escape_pv::kStartMessages + 24 * uint64_t{pick} + 4 * slot);
    } else {
        id = escape_i32(ctx, row, escape_pv::kWarnMessages + 4 * slot);
    }
    escape_post(ctx, id);
    return id;
}

int32_t escape_target_index(const MobyArray& table, uint64_t row) {
    return gadgetbot_reads::pvar_i32(table, row, escape_pvar::kTargetMoby);
}

void ririz_escape_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Comes before the switch because the handlers use fields up to the shake timer, whose last
    // byte is 195. The row itself must lie in the table.
    pvar_extend(t, row, escape_pv::kBlock);
    switch (t[row].state) {
        case escape_st::kSetUp: escape_set_up(ctx, row); break;
        case escape_st::kWaiting: escape_wait(ctx, row); break;
        case escape_st::kTriggered: escape_start(ctx, row); break;
        case escape_st::kFlight: escape_flight(ctx, row); break;
        case escape_st::kCountdown: escape_countdown(ctx, row); break;
        case escape_st::kRunOut: escape_run_out(ctx, row); break;
        default: break;
    }
}

// Reads the count when the hook runs, not when it was queued. More than 195 bytes means the full
// 196-byte block.
void escape_countdown_hook(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() <= kEscapeHookBlock) return;
    const int32_t frames = gadgetbot_reads::pvar_i32(ctx.table, row, escape_pvar::kFramesLeft);
    push_countdown_text(ctx, frames, kEscapeTextX, kEscapeTextY, kEscapePulseColour << 32 | kEscapeBaseColour);
}

}  // namespace qz::game
