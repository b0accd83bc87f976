/*
 * Runs a story scene on level 15 together with its captions, an item to pick up and a watcher that
 * asks for help texts. The trigger walks through its states one tick at a time and, while
 * flow_mode is 2, queues a deferred frame hook for the captions. The item waits for the same mode
 * to end before it is given. The units are tied together by shared game state such as the flow
 * mode, console globals, timed text and owned items rather than by direct calls, so a change to
 * one of those can affect several of them.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/story.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/alarm_spawner.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rst_tp = rarovi_story_trigger_pvar;
namespace rst_ts = rarovi_story_trigger_state;
namespace rst_ip = rarovi_story_item_pvar;
namespace rst_is = rarovi_story_item_state;
namespace rst_h = creature_host;
using formats::Ps2Float;

constexpr uint32_t kRstLevel = 15;
constexpr int32_t kRstCinematic = 17;
constexpr uint32_t kRstEndHelp = 17;
constexpr uint32_t kRstSceneText = 15010;
constexpr int32_t kRstSceneTextFrames = 1180;
constexpr uint32_t kRstItemText = 15011;
constexpr int32_t kRstItemTextFrames = 180;
constexpr int32_t kRstItemNameFrames = 300;
constexpr uint32_t kRstItem = 34;
// The item's name when the hero holds the item already.
constexpr uint32_t kRstItemAltName = 71;
// One and a half degrees in radians; added every tick, it turns the item fully round in 240 ticks.
constexpr float kRstTurn = 0.026179941f;
constexpr float kRstPi = 3.1415927f;
constexpr float kRstReach = 3.0f;
constexpr uint16_t kRstHidden = 0x41;
constexpr uint32_t kRstGlowA = 0x4040FFFF, kRstGlowB = 0x1040FFFF;

struct RstCaption {
    int32_t scene;
    int32_t from, to;  // frames, both ends open
    uint32_t text;
};
// Windows of the same scene do not overlap, which lets rarovi_story_captions stop at the first
// match.
constexpr std::array<RstCaption, 4> kRstCaptions{{
    {3, 181, 260, 21098},
    {3, 450, 640, 21099},
    {3, 750, 930, 21100},
    {4, 2300, 2400, 21102},
}};

int32_t rst_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

const formats::LevelShape* rst_cuboid(const ServicesContext& ctx, int32_t n) {
    // Without a level record there are no shapes, so callers must handle a null result as well as
    // a shape number that is not found.
    if (!ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

// Reads three neighbouring 32-bit words as raw console floats. The trigger uses offset 48 for a
// position and 112 for a rotation.
std::array<Ps2Float, 3> rst_words(const formats::LevelShape& box, size_t at) {
    return {Ps2Float::from_bits(box.u32(at)), Ps2Float::from_bits(box.u32(at + 4)),
            Ps2Float::from_bits(box.u32(at + 8))};
}

void rst_hold(ServicesContext& ctx, uint8_t second) {
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.camera_flag = 1;
    s.camera_flag_value = second;
}

void rst_timed_text(GameState& g, uint32_t text, int32_t frames) {
    // The serial goes up on each request, so asking for the same text twice still leaves a visible
    // change.
    g.timed_text.serial = strict_add(g.timed_text.serial, 1u);
    g.timed_text.text_id = text;
    g.timed_text.frames = wrapping_cast<uint32_t>(frames);
}

bool rst_ready(const ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    if (level_request_pending(ctx, m.group)) return false;
    if (ps2_global_read(ctx.game.console_globals, rarovi_alarm_word::kSiren) != 0) return false;
    const int32_t entry = rst_h::pvar_i32(t, slot, rst_tp::kEntry);
    // The shape is looked up before the hero test, so a negative or unknown entry number simply
    // keeps the trigger waiting.
    if (entry < 0 || rst_cuboid(ctx, entry) == nullptr || !hero_in_cuboid(ctx, entry)) return false;
    const int32_t need = rst_h::pvar_i32(t, slot, rst_tp::kPrerequisite);
    // The prerequisite is a table row and must be in range before its state is read. A negative or
    // too large row means the trigger is not ready.
    return need >= 0 && static_cast<uint64_t>(need) < t.size() && t[static_cast<uint64_t>(need)].state == 3;
}

void rst_trigger_step(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[slot].state;
    // The middle steps pause while the flow mode is 2. The range test relies on the numeric order
    // of the state constants, so inserting or renumbering states needs care here.
    if (state >= rst_ts::kPlace && state <= rst_ts::kScene && ctx.game.flow_mode == 2) return;
    const int32_t arrival = rst_h::pvar_i32(t, slot, rst_tp::kArrival);
    switch (state) {
        case rst_ts::kWaiting:
            // Each case returns after setting the next state, so the requests made by the steps
            // are spread over separate ticks.
            if (!rst_ready(ctx, slot)) return;
            level_request_0(ctx, 3, 0);
            t[slot].state = rst_ts::kEndHelp;
            level_request_2(ctx, t[slot].group);
            rst_hold(ctx, 1);
            return;
        case rst_ts::kEndHelp:
            level_request_1(ctx, kRstEndHelp);
            t[slot].state = rst_ts::kPlace;
            return;
        case rst_ts::kPlace:
            level_request_0(ctx, 4, 0);
            t[slot].state = rst_ts::kScene;
            rst_hold(ctx, 0);
            // A missing arrival box skips the move but not the state change, so the scene still
            // goes ahead.
            if (const formats::LevelShape* box = rst_cuboid(ctx, arrival)) {
                const std::array<Ps2Float, 3> r = rst_words(*box, 112);
                hero_snapshot_place(ctx, rst_words(*box, 48), Ps2Vec{r[0], r[1], r[2], Ps2Float{}}, 0, true);
            }
            return;
        case rst_ts::kScene:
            play_cinematic(ctx, kRstCinematic);
            // The restart point uses the same box and the same two word triples as the earlier
            // placement, so a restart matches the spot where the hero was put.
            if (const formats::LevelShape* box = rst_cuboid(ctx, arrival))
                checkpoint_commit(ctx, RestartPoint{rst_words(*box, 48), rst_words(*box, 112)});
            rst_timed_text(ctx.game, kRstSceneText, rst_frames(ctx, kRstSceneTextFrames));
            level_request_5(ctx);
            t[slot].state = rst_ts::kDone;
            return;
        default: return;
    }
}

// The visible count of a caption: one character every four frames from the
// window's start, held at the text's length (or one less on the frames
// where bit 4 of the overshoot is set).
int32_t rst_caption_count(int32_t frame, int32_t start, int32_t length) {
    // With a start of 181, frame 221 gives 40 >> 2 = 10 characters.
    int32_t c = wrapping_sub(frame, start) >> 2;
    // Past the end the last character blinks: for a length of 10, counts 11 to 14 show 9
    // characters and 15 to 18 show all 10, each phase lasting 16 frames.
    if (c > length) c = (wrapping_sub(length, c) & 4) != 0 ? length - 1 : length;
    return c;
}

// One value serves as both x and y, so a caller can move the text just along the diagonal.
void rst_push_caption(GameState& g, std::span<const uint8_t> text, int32_t count, int32_t xy, uint32_t colour) {
    HudTextRequest r;
    r.text.assign(text.begin(), text.end());
    r.x = xy;
    r.y = xy;
    r.colour = colour;
    r.max_chars = wrapping_cast<uint32_t>(count);
    r.no_centring = 1;
    r.font = 2;
    g.hud_asks.texts.push_back(std::move(r));
}

float rst_wrap(float a) {
    // The negated comparison also catches not-a-number, which passes through the subtractions
    // unchanged. A single turn is removed, enough for an angle that grows by a small step each
    // tick.
    if (!(a < kRstPi)) {
        a -= kRstPi;
        a -= kRstPi;
    } else if (a < -kRstPi) {
        a += kRstPi;
        a += kRstPi;
    }
    return a;
}

void rst_item_hand_over(ServicesContext& ctx, uint64_t slot) {
    GameState& g = ctx.game;
    // This text remains just when the item has no name entry; otherwise the request below replaces
    // it in the same call with the name and a longer time.
    rst_timed_text(g, kRstItemText, rst_frames(ctx, kRstItemTextFrames));
    // The alternate choice affects the name shown, while the item marked as owned is 34 in both
    // cases.
    const uint32_t name = ctx.hero.alternate_item != 0 ? kRstItemAltName : kRstItem;
    if (name < g.item_texts.size() && g.item_texts[name] != -1)
        rst_timed_text(g, wrapping_cast<uint32_t>(g.item_texts[name]), rst_frames(ctx, kRstItemNameFrames));
    if (kRstItem < g.owned_items.size()) g.owned_items[kRstItem] = 1;
    g.change_log.push_back({ProgressKind::GiveItem, 1, 0, kRstItem, 0});
    level_request_5(ctx);
    // The moby is not removed here; its next update sees this state and despawns it.
    ctx.table[slot].state = rst_is::kGone;
}

}  // namespace

void rarovi_story_trigger_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rst_tp::kBlock);
    t[slot].activation_distance = 128;
    rst_trigger_step(ctx, slot);
    // The step above may return early in this mode, but control still gets here, so captions keep
    // being queued while the trigger itself is paused.
    if (ctx.game.flow_mode != 2) return;
    const std::optional<uint16_t> record = unit_record_at(kRstLevel, kRaroviStoryCaptionsAddress);
    if (!record) return;
    // The record number fills the upper 16 bits and the call kind the lower ones; a record of 5
    // contributes 0x00050000.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kFrameHook, slot));
}

void rarovi_story_captions(ServicesContext& ctx, uint64_t) {
    GameState& g = ctx.game;
    const SmallUnitWords& scene = g.small_units;
    // A scene word of -1 means no scene is running, so there is nothing to caption.
    if (scene.scene_word == -1) return;
    const int32_t f = scene.scene_frame;
    for (const RstCaption& c : kRstCaptions) {
        if (c.scene != scene.scene_stage) continue;
        const int32_t from = rst_frames(ctx, c.from);
        // Both ends are open and both are scaled. At factor 1 the first window of scene 3 covers
        // frames 182 to 259.
        if (!(from < f && f < rst_frames(ctx, c.to))) continue;
        const std::span<const uint8_t> text = formats::message_text(*g.text_table, c.text);
        // The size is limited to the largest 32-bit value before the cast, so an oversized text
        // cannot turn into a negative length.
        const int32_t count = rst_caption_count(f, from, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
        // The shadow is pushed before the text itself, one unit further along both axes, so the
        // order of the two requests matters.
        rst_push_caption(g, text, count, kRaroviCaptionAt + 1, kRaroviCaptionShadowColour);
        rst_push_caption(g, text, count, kRaroviCaptionAt, kRaroviCaptionColour);
        return;
    }
}

void rarovi_story_item_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rst_ip::kBlock);
    MobyRecord& m = t[slot];
    m.rotation.z = rst_h::w(rst_wrap(rst_h::f(m.rotation.z) + kRstTurn));
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    // The scale is written again on every tick, so a change made elsewhere would not last; a class
    // without a template uses 1.0.
    m.scale = tpl ? tpl->scale : rst_h::w(1.0f);
    switch (m.state) {
        case rst_is::kStart: {
            pulse4_init(ctx, slot, rst_ip::kPulse, {rst_h::w(-1.0f), rst_h::w(-2.25f), rst_h::w(1.25f), rst_h::w(2.5f)},
                        {rst_h::w(2.5f), rst_h::w(3.0f), rst_h::w(3.0f), rst_h::w(2.5f)});
            const std::vector<uint8_t>& owned = ctx.game.owned_items;
            // An item already owned is removed on its first tick, before it can glow or be taken
            // again.
            if (kRstItem < owned.size() && owned[kRstItem] != 0) {
                despawn_moby(ctx, slot);
                return;
            }
            t[slot].state = rst_is::kGlowing;
            // The lift of one unit is applied once, since the start state is left on the same
            // tick.
            t[slot].position.z = rst_h::w(rst_h::f(t[slot].position.z) + 1.0f);
            return;
        }
        case rst_is::kGlowing: {
            const Ps2Vec p = m.position;
            pulse_glow_emit(ctx, slot, rst_ip::kPulse, {rst_h::f(p.x), rst_h::f(p.y), rst_h::f(p.z) + 0.5f}, 1.0f, true,
                            kRstGlowA, kRstGlowB);
            const Ps2Vec& hero = ctx.hero.position;
            const float dx = rst_h::f(p.x) - rst_h::f(hero.x), dy = rst_h::f(p.y) - rst_h::f(hero.y);
            // Written as a negated test so that a distance that is not a number counts as out of
            // reach. Height is ignored.
            if (!(host::sqrt_f32(dx * dx + dy * dy) < kRstReach)) return;
            // The item is hidden at once but stays in the table, because the hand-over still has
            // to run from its later state.
            t[slot].flags = static_cast<uint16_t>(t[slot].flags | kRstHidden);
            level_request_0(ctx, 5, 0);
            t[slot].state = rst_is::kTaken;
            return;
        }
        case rst_is::kTaken:
            // The gift is held back while the flow mode is 2, and given on the first update that
            // finds another mode.
            if (ctx.game.flow_mode == 2) return;
            rst_item_hand_over(ctx, slot);
            return;
        case rst_is::kGone: despawn_moby(ctx, slot); return;
        default: return;
    }
}

namespace {

namespace rsh_p = rarovi_story_hints_pvar;

constexpr uint16_t kRshBarrierClass = 78;
// All three counts are in unscaled frames and go through rst_frames before they are stored or
// compared.
constexpr int32_t kRshFirstThreshold = 1200, kRshRepeatThreshold = 1800, kRshLingerFrames = 3600;
constexpr uint32_t kRshKeyItem = 31, kRshGadgetItem = 4;
constexpr uint64_t kRshValueGiant = 111, kRshValueArea = 110;

// Not busy, no help id pending.
bool rsh_idle(const GameState& g) { return g.help_state.busy == 0 && g.help_state.reset_word == -1; }

bool rsh_barrier_up(const HelpUnitTick& t) {
    const MobyRecord* b = help_watched(t.ctx, t.slot, rsh_p::kBarrier);
    // A watched row that is missing or of another class counts as no barrier, and so do states
    // 253, 254 and 3.
    return b != nullptr && b->class_id == kRshBarrierClass && b->state != 253 && b->state != 254 && b->state != 3;
}

// A byte number beyond the array reads as not set.
bool rsh_level_value(const GameState& g, uint64_t n) { return n < g.level_bytes.size() && g.level_bytes[n] != 0; }

// Hero phases and states of the linger hint.
bool rsh_lingering(const HeroRecord& h) {
    return h.state_kind == 17 || h.state_kind == 18 || h.state == 106 || h.state == 117 || h.state == 118 ||
           h.state == 130;
}

void rsh_linger(const HelpUnitTick& t) {
    const GameState& g = t.ctx.game;
    int32_t b = -1;
    std::optional<uint64_t> found;
    // The first area that holds the hero wins, in the order A, B, C, so overlapping areas have a
    // fixed priority.
    for (uint64_t at_area : {rsh_p::kLingerA, rsh_p::kLingerB, rsh_p::kLingerC}) {
        if (t.in(at_area)) {
            found = at_area;
            break;
        }
    }
    if (!found) {
        // Leaving all three areas drops both the count and the remembered hint, so the wait starts
        // from nothing on the next visit.
        t.put(rsh_p::kLinger, 0);
        t.put(rsh_p::kHinted, -1);
    } else {
        const int32_t c = t.word(*found);
        // An area word equal to the remembered one becomes -1, which ends the function below
        // without a hint while the count goes on.
        b = c == t.word(rsh_p::kHinted) ? -1 : c;
        t.put(rsh_p::kLinger, wrapping_add(t.word(rsh_p::kLinger), 1));
        // Hero state 53 restarts the wait even though the hero is still inside the area.
        if (t.ctx.hero.state == 53) {
            t.put(rsh_p::kLinger, 0);
            t.put(rsh_p::kHinted, -1);
        }
    }
    // The comparison is strict: at factor 1 the count must reach 3601.
    if (b == -1 || !(rst_frames(t.ctx, kRshLingerFrames) < t.word(rsh_p::kLinger))) return;
    // The count is not reset when one of these conditions fails, so the hint comes as soon as they
    // all hold rather than after another full wait.
    if (!rsh_lingering(t.ctx.hero) || !rsh_idle(g) || !t.owns(kRshGadgetItem)) return;
    t.ask(20014, 120);
    t.put(rsh_p::kHinted, b);
    t.put(rsh_p::kLinger, 0);
}

void rsh_watch(const HelpUnitTick& t) {
    ServicesContext& ctx = t.ctx;
    GameState& g = ctx.game;
    const bool calm = help_hero_calm(ctx.hero);
    // The barrier's hint.
    if (rsh_barrier_up(t) && t.in(rsh_p::kBarrierArea) && calm && rsh_idle(g)) {
        // Which of the two barrier hints is used depends on whether the hero owns item 31.
        if (t.owns(kRshKeyItem))
            trigger_help_hint(ctx, 124, 15001, 124);
        else
            repeat_help_hint(ctx, 123, 15000, 123);
    }
    // The scene side's word.
    if (ps2_global_read(g.console_globals, kRaroviStoryHintWord) != 0 && rsh_idle(g) && help_slot_count(g, 137) == 0) {
        t.ask(15007, 137);
        // Cleared once the hint has been asked for; while help is busy the word stays set and the
        // request waits.
        g.console_globals[kRaroviStoryHintWord] = 0;
    }
    const uint8_t body = hero_body_override(ctx);
    if (t.in(rsh_p::kBody3Area) && body == 3 &&
        ps2_global_read(g.console_globals, rarovi_alarm_word::kSiren) == 0 && help_slot_count(g, 136) == 0)
        t.ask(15006, 136);
    // The main area: a repeated hint while the barrier stands.
    const int32_t w = t.word(rsh_p::kMain);
    const bool in_main = t.in(rsh_p::kMain);
    if (in_main) {
        t.put(rsh_p::kMainCount, wrapping_add(t.word(rsh_p::kMainCount), 1));
    } else {
        t.put(rsh_p::kMainCount, 0);
        // The main area and rsh_linger share this remembered word. The reset runs before
        // rsh_linger, so outside the main area that function starts with no remembered hint.
        t.put(rsh_p::kHinted, -1);
    }
    if (in_main && rsh_barrier_up(t) && w != -1 && t.word(rsh_p::kThreshold) < t.word(rsh_p::kMainCount) &&
        t.word(rsh_p::kHinted) != w && calm && rsh_idle(g) && t.owns(kRshKeyItem)) {
        // The first wait is the shorter one set by rarovi_story_hints_update; from here on the
        // longer repeat time applies.
        t.put(rsh_p::kThreshold, rst_frames(ctx, kRshRepeatThreshold));
        // The text is asked for just if slot 125 has not been shown, but the threshold, remembered
        // word and count move on either way.
        if (!help_slot_ever_shown(g, 125)) t.ask(15002, 125);
        t.put(rsh_p::kHinted, w);
        t.put(rsh_p::kMainCount, 0);
    }
    // Level value 111: the giant body's sequence 12 seen.
    if (body == 2 && ctx.hero_found && ctx.hero_slot < ctx.table.size() &&
        ctx.table[ctx.hero_slot].anim.current_sequence == 12)
        help_raise_flag(g, kRshValueGiant);
    // Once value 111 is set the giant hint is no longer needed, and a hint shown before is not
    // asked for again.
    if (t.in(rsh_p::kGiantArea) && body == 2 && !rsh_level_value(g, kRshValueGiant) && rsh_idle(g) &&
        !help_slot_ever_shown(g, 128))
        t.ask(15004, 128);
    if (t.in(rsh_p::kLingerA) && rsh_idle(g) && !t.owns(kRshGadgetItem) && !help_record_met_here(g, 130))
        t.ask(15005, 130);
    rsh_linger(t);
    // Value 110 needs to be raised once, so the area test is skipped when it is already set.
    if (rsh_level_value(g, kRshValueArea)) return;
    if (t.in(rsh_p::kValueArea)) help_raise_flag(g, kRshValueArea);
}

}  // namespace

void rarovi_story_hints_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, rsh_p::kBlock);
    // The first tick sets up the threshold and range and returns, so watching begins one tick
    // later. The state then stays at 1 as far as this function is concerned.
    if (t[slot].state == 0) {
        t[slot].activation_distance = 255;
        help_put_word(t, slot, rsh_p::kThreshold, rst_frames(ctx, kRshFirstThreshold));
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1) return;
    rsh_watch(HelpUnitTick{ctx, slot, help_hero_calm(ctx.hero)});
}

}  // namespace qz::game
