// Level 14's talkers and item pickup (see talkers.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/talkers.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace tpv = voruziz_talker_pvar;
namespace tst = voruziz_talker_state;
namespace ppv = voruziz_pickup_pvar;
namespace pst = voruziz_pickup_state;
using host_words::f;
using host_words::h;

// Runs two talking characters and one item pickup as per-tick state machines, with their progress
// kept in each moby's state byte and its pvar block. Each update first grows the pvar block, and
// the talkers then release a finished conversation before their state switch runs. The switch
// therefore sees the talk as over on that same tick and can act on its result word. A talker that
// has paid out is recorded as finished and despawned, and the helpers report this so that the
// update returns without touching the row again. The pickup finds its resting height once, swings
// around it, and hands over its item before its message is posted.
constexpr float kTalkersPi = 3.1415927f;
// As the range word counts half the reach, this lets a talk start from up to 510 away.
constexpr float kWideRange = 255.0f;
// A respawn group of 255 stands for no group, so no group completion is requested for it.
constexpr uint8_t kNoGroup = 255;
// These are offsets into the linked cart's pvars, not the talker's own. The highest write is a u16
// at 292, which fits the 296 bytes the cart is extended to first.
constexpr uint64_t kCartBlock = 296, kCartDirection = 172, kCartUseB = 292;
constexpr uint32_t kPda = 32, kPickupItem = 21;
using voruziz_words::kHiddenSkip;
// Radians per tick, which is 1.5 degrees, so a full turn takes 240 ticks. It is not scaled by the
// frame time.
constexpr float kPickupSpin = 0.02617994f;
constexpr float kPickupSwing = 0.4f, kPickupLift = 0.8f;

constexpr std::array<uint16_t, 1> kPdaGiverClasses = {kVoruzizPdaGiverClass};
constexpr std::array<uint16_t, 1> kCinemaClasses = {kVoruzizCinemaTalkerClass};

// The head and body records, their joints and glance words at the block
// offset; the eyes 2.0 up, the whole pitch to the head.
constexpr LookConfig kPdaGiverLook = talker_look(voruziz_pda_giver_pvar::kLook, voruziz_pda_giver_pvar::kLook + 256, 404, 408);
// The last two offsets must stay inside the 368-byte block that the update extends to before it
// looks around.
constexpr LookConfig kCinemaLook = talker_look(voruziz_cinema_talker_pvar::kLook, voruziz_cinema_talker_pvar::kLook + 256, 352, 356);

using voruziz_words::i32_at;

// A negative index gives null, which callers take as "no such cuboid".
const formats::LevelShape* cuboid(const GameState& g, int32_t index) {
    if (index < 0) return nullptr;
    return formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// Reads three floats 4 bytes apart from byte offset `from`: 48 reads 48, 52 and 56. The callers
// take a cuboid's position at 48 and its rotation at 112.
std::array<Ps2Float, 3> shape_lanes(const formats::LevelShape& s, size_t from) {
    return {f(formats::shape_float(s, from)), f(formats::shape_float(s, from + 4)), f(formats::shape_float(s, from + 8))};
}

bool held_for(const GameState& g, uint64_t row) { return g.interaction_active == 1 && g.interaction_moby == row; }

int32_t frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// The sequence number goes up even when the same text is posted twice. The duration is given in
// nominal frames and scaled to the current frame time before it is stored.
void post_message(ServicesContext& ctx, int32_t text, int32_t duration) {
    GameState& g = ctx.game;
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = text;
    g.message_frames = wrapping_cast<uint32_t>(frames(ctx, duration));
}

// Recorded as finished for this level and the game; then the level goes on
// and the talker leaves.
void leave_for_good(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // The id is copied while the row still holds the talker, and the despawn comes last. Callers
    // must return without using the row afterwards.
    const int16_t id = ctx.table[row].spawn_id;
    g.destroyed_ids.insert({wrapping_cast<int32_t>(g.current_level), id});
    g.active_ids.insert(id);
    level_request_5(ctx);
    despawn_moby(ctx, row);
}

// A talk that ended: the lock and the interaction released, shown again and
// the dialog moved on.
void talk_ended(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // Both tests are needed: the lock alone could belong to a talk held by another moby, which
    // must not be released from here.
    if (g.interaction_lock != 1 || !held_for(g, row)) return;
    g.interaction_lock = 0;
    g.interaction_active = 0;
    ctx.table[row].flags = static_cast<uint16_t>(ctx.table[row].flags & ~1u);
    interact_show_dialog(ctx, row, 0, true);
}

// The first tick: none when already used or without its two cuboid words.
bool talker_start(ServicesContext& ctx, uint64_t row, uint64_t first, uint64_t second, bool gone) {
    MobyArray& t = ctx.table;
    // For the PDA giver `first` is the cart link rather than a cuboid, so a giver without a cart
    // is removed too. On false the row has been despawned and the caller has to stop.
    if (gone || moby_spawn_id_marked(ctx.game, t, row) || i32_at(t, row, first) == -1 || i32_at(t, row, second) == -1) {
        despawn_moby(ctx, row);
        return false;
    }
    (void)interact_script_fetch(ctx, row, 0);
    // Until this byte is 1, hero_in_pvar_volume answers false, so neither the respawn group nor
    // the checkpoint is touched before the script fetch.
    at(t[row].pvars, tpv::kEnabled) = 1;
    t[row].state = tst::kIdle;
    return true;
}

// A talk still running (or the level flow busy).
bool talk_running(const ServicesContext& ctx, uint64_t row) { return ctx.game.flow_mode == 2 || held_for(ctx.game, row); }

void set_range(MobyArray& t, uint64_t row, float range) { pvar_write_f32(t, row, tpv::kRange, f(range)); }

// The link is a plain row number, so it is checked against the table at each use. With no valid
// row the callers skip the cart and carry on with the talk.
std::optional<uint64_t> linked_cart(const MobyArray& t, uint64_t row) {
    const int32_t c = i32_at(t, row, voruziz_pda_giver_pvar::kCart);
    if (c < 0 || static_cast<uint64_t>(c) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(c);
}

// State 1 of the PDA giver: in its cuboid the cart is switched to its second
// path; a talk places the hero 3.0 ahead of it, facing it.
void pda_idle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // This test also has effects of its own: it can complete the respawn group and commit the
    // checkpoint, so it should run once per tick.
    if (hero_in_pvar_volume(ctx, row, voruziz_pda_giver_pvar::kCheckpoint)) {
        if (const std::optional<uint64_t> cart = linked_cart(t, row)) {
            pvar_extend(t, *cart, kCartBlock);
            // The sign of the cart's direction word picks the scene state: -1.0 gives 2, while 0.0
            // and 1.0 give 1.
            t[*cart].scene_state = h(pvar_read_word(t, *cart, kCartDirection)) < 0.0f ? 2 : 1;
            pvar_write_u16(t, *cart, kCartUseB, 1);
        }
        set_range(t, row, kWideRange);
    } else {
        // The range is rewritten on each idle tick, ahead of the interaction step, so leaving the
        // cuboid shrinks the reach again. Here 1.7 means 3.4 units.
        set_range(t, row, 1.7f);
    }
    if (!moby_interact_step(ctx, row, 0).started) return;
    const MobyRecord& m = t[row];
    const float heading = h(m.rotation.z);
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    // With the giver at (10, 5) and heading 0 the spot is (13, 5), and adding half a turn to the
    // heading makes the hero look back at the giver.
    spot.position = {f(h(m.position.x) + 3.0f * host::cos_f32(heading)), f(h(m.position.y) + 3.0f * host::sin_f32(heading)),
                     m.position.z};
    spot.heading = f(wrap_angle(heading + kTalkersPi));
    t[row].state = tst::kTalking;
}

// State 2 of the PDA giver; false once it has left.
bool pda_talking(ServicesContext& ctx, uint64_t row, TalkerNeighbours& neighbours) {
    MobyArray& t = ctx.table;
    if (talk_running(ctx, row)) return true;
    // Going back to idle before the result is read means that any result other than 3 or 4 leaves
    // the giver ready for another talk.
    t[row].state = tst::kIdle;
    const int16_t result = wrapping_cast<int16_t>(pvar_read_u16(t, row, tpv::kResult));
    if (result != 3 && result != 4) return true;
    // Result 4 posts text 21469 and result 3 posts 14003; the item and the departure are the same
    // for both.
    post_message(ctx, result == 4 ? 21469 : 14003, 180);
    grant_item(ctx, kPda, 1);
    if (const std::optional<uint64_t> cart = linked_cart(t, row)) {
        pvar_extend(t, *cart, kCartBlock);
        // Undoes what pda_idle set on the cart, then has the cart recorded through the neighbour
        // interface. This comes before the giver leaves, because the link is read from the giver's
        // own pvars.
        t[*cart].scene_state = 0;
        pvar_write_u16(t, *cart, kCartUseB, 0);
        neighbours.moby_mark_destroyed(ctx, *cart);
    }
    leave_for_good(ctx, row);
    return false;
}

void look_around(ServicesContext& ctx, uint64_t row, const LookConfig& look) {
    // The hero-tracking step yields the gain and damping that the joint update then applies, so
    // the order is fixed.
    const auto [gain, damping] = look_at_hero_step(ctx, row, look);
    look_joints_update(ctx, row, look, gain, damping);
}

void pickup_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // When its group is already pending the pickup goes at once, before the pulse record or the
    // resting height is set up.
    if (level_request_pending(ctx, t[row].respawn_group)) {
        despawn_moby(ctx, row);
        return;
    }
    pulse4_init(ctx, row, ppv::kPulse, {f(-1.0f), f(-2.25f), f(1.25f), f(2.5f)}, {f(2.5f), f(3.0f), f(3.0f), f(2.5f)});
    const Ps2Vec p = t[row].position;
    // Probes straight down from 0.5 above the spawn point to a height of 0.01. A hit at 12.0 puts
    // the rest height at 12.8, and a miss counts as ground 0, giving 0.8.
    const CollisionResult hit = collision_segment_query(ctx, Ps2Vec{p.x, p.y, formats::ps2_add(p.z, f(0.5f)), Ps2Float{}},
                                                        Ps2Vec{p.x, p.y, f(0.01f), Ps2Float{}}, 2, 0, 0);
    const float ground = hit.kind == kHitNone ? 0.0f : h(formats::ps2_to_ieee(hit.point.z));
    MobyRecord& m = t[row];
    m.rotation.x = f(0.0f);
    m.rotation.y = f(-1.5707964f);
    m.position.z = f(ground + kPickupLift);
    m.state = pst::kLying;
    // Saved after the height is corrected, since the lying state derives each later position from
    // this point.
    pvar_write_vec4(t, row, ppv::kRest, m.position);
}

void pickup_lying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.rotation.z = f(wrap_angle(h(m.rotation.z) + kPickupSpin));
    const Ps2Vec rest = pvar_read_vec4(t, row, ppv::kRest);
    // The position is rebuilt from the rest point each tick instead of being moved on, so rounding
    // cannot make the item drift. Matrix entries 4 to 7 give the direction of the 0.4 offset.
    m.position = {f(h(rest.x) + kPickupSwing * h(m.matrix[4])), f(h(rest.y) + kPickupSwing * h(m.matrix[5])),
                  f(h(rest.z) + kPickupSwing * h(m.matrix[6])), f(h(rest.w) + kPickupSwing * h(m.matrix[7]))};
    pulse_glow_emit(ctx, row, ppv::kPulse, {h(rest.x), h(rest.y), h(rest.z) + 0.1f}, 1.0f, true, 0x4040FFFFu, 0x1040FFFFu);
    // Spin and glow run every tick, but the reach test runs on every tenth frame.
    if (ctx.frame % 10 != 0) return;
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = h(t[row].position.x) - h(hero.x), dy = h(t[row].position.y) - h(hero.y);
    // Both limits are strict: under 1.0 across and under 2.0 in height, measured from the swung
    // position, not the rest point. The negated form also turns a NaN distance into "not reached".
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 1.0f) || !(std::fabs(h(t[row].position.z) - h(hero.z)) < 2.0f)) return;
    // Has to be read before the grant, because pickup_picked uses it to choose the message.
    // Without an inventory it counts as not owned.
    pvar_write_u32(t, row, ppv::kHadItem, ctx.inventory != nullptr ? ctx.inventory->item_byte(kPickupItem) : 0u);
    grant_item(ctx, kPickupItem, 1);
    level_request_0(ctx, 6, 0);
    t[row].state = pst::kPicked;
}

void pickup_picked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The item stays in the table but hidden while the flow mode is 2; the group request, message
    // and despawn wait until that is over.
    if (ctx.game.flow_mode == 2) {
        t[row].flags = static_cast<uint16_t>(t[row].flags | kHiddenSkip);
        return;
    }
    const uint8_t group = t[row].respawn_group;
    if (!level_request_pending(ctx, group)) {
        // Group 255 skips this request, but the level request below is still made.
        if (group != kNoGroup) level_request_2(ctx, group);
        level_request_5(ctx);
    }
    post_message(ctx, pvar_read_u32(t, row, ppv::kHadItem) != 0 ? 21472 : 14002, 180);
    help_request(ctx.game, 14000, 122);
    despawn_moby(ctx, row);
}

void pickup_shrinking(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const std::optional<MobySpawnTemplate> spawn = ctx.classes.class_spawn_template(m.class_id);
    // One step is 2% of the class scale, or 0.02 without a template, so an item at class scale is
    // gone after about 50 ticks.
    const float step = 0.02f * (spawn ? h(spawn->scale) : 1.0f);
    const float s = h(m.scale);
    // The last partial step is clamped to zero, so the scale cannot cross over and change sign.
    // Negative scales climb towards zero in the same way.
    if (std::fabs(s) <= step) {
        m.scale = f(0.0f);
        despawn_moby(ctx, row);
        return;
    }
    const float next = s > 0.0f ? s - step : s + step;
    m.scale = f(next);
    if (next == 0.0f) despawn_moby(ctx, row);
}

}  // namespace

bool hero_in_pvar_volume(ServicesContext& ctx, uint64_t row, uint64_t checkpoint) {
    MobyArray& t = ctx.table;
    if (at(t[row].pvars, tpv::kEnabled) != 1) return false;
    const int32_t c = i32_at(t, row, tpv::kTalkCuboid);
    if (cuboid(ctx.game, c) == nullptr || !point_in_hero_joint_box(ctx, ctx.hero.position, c)) return false;
    const uint8_t group = t[row].respawn_group;
    // A pending group means the work below was already requested, so returning here keeps the
    // checkpoint from being committed again while the hero stays inside.
    if (level_request_pending(ctx, group)) return true;
    if (group != kNoGroup) level_request_2(ctx, group);
    if (const formats::LevelShape* at_checkpoint = cuboid(ctx.game, i32_at(t, row, checkpoint))) {
        RestartPoint point;
        point.position = shape_lanes(*at_checkpoint, 48);
        point.rotation = shape_lanes(*at_checkpoint, 112);
        checkpoint_commit(ctx, point);
    }
    return true;
}

void voruziz_pda_giver_update_with(ServicesContext& ctx, uint64_t row, TalkerNeighbours& neighbours) {
    namespace pv = voruziz_pda_giver_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, row, pv::kBlock);
    // Must precede the switch: it clears the interaction that talk_running tests.
    talk_ended(ctx, row);
    scene_big_head_manip(ctx, kPdaGiverClasses, 1, f(2.75f));
    // The ground band and shadow byte are refreshed only for an always-active giver less than 28
    // units from the view position, measured in three dimensions.
    if (t[row].always_active != 0) {
        const Ps2Vec& eye = ctx.view_position;
        const Ps2Vec& p = t[row].position;
        const float dx = h(p.x) - h(eye.x), dy = h(p.y) - h(eye.y), dz = h(p.z) - h(eye.z);
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 28.0f) {
            moby_ground_band(ctx, row);
            t[row].shadow_byte = 22;
        }
    }
    switch (t[row].state) {
        case tst::kStart:
            if (!talker_start(ctx, row, pv::kCart, pv::kCheckpoint, false)) return;
            break;
        case tst::kIdle: pda_idle(ctx, row); break;
        case tst::kTalking:
            if (!pda_talking(ctx, row, neighbours)) return;
            break;
        case tst::kLeave: despawn_moby(ctx, row); return;
        default: break;
    }
    look_around(ctx, row, kPdaGiverLook);
}

void GameTalkerNeighbours::moby_mark_destroyed(ServicesContext& ctx, uint64_t row) {
    qz::game::moby_mark_destroyed(ctx, row);
}

void voruziz_pda_giver_update(ServicesContext& ctx, uint64_t row) {
    // It holds no state, so one instance can serve every giver.
    static GameTalkerNeighbours neighbours;
    voruziz_pda_giver_update_with(ctx, row, neighbours);
}

void voruziz_cinema_talker_update(ServicesContext& ctx, uint64_t row) {
    namespace cv = voruziz_cinema_talker_pvar;
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    pvar_extend(t, row, cv::kBlock);
    talk_ended(ctx, row);
    scene_big_head_manip(ctx, kCinemaClasses, 1, f(2.75f));
    switch (t[row].state) {
        case tst::kStart: {
            // A nonzero level byte 15 removes the talker on its first tick; an array too short to
            // hold that byte counts as unset.
            const bool flagged = g.level_bytes.size() > 15 && at(g.level_bytes, 15) != 0;
            if (!talker_start(ctx, row, cv::kCheckpoint, cv::kPlacement, flagged)) return;
            break;
        }
        case tst::kIdle:
            set_range(t, row, hero_in_pvar_volume(ctx, row, cv::kCheckpoint) ? kWideRange : 3.0f);
            if (moby_interact_step(ctx, row, 0).started) {
                // If the index names no cuboid the talk still starts, and the interaction spot is
                // left as it was.
                if (const formats::LevelShape* place = cuboid(g, i32_at(t, row, cv::kPlacement))) {
                    InteractionSpot& spot = g.interaction_spot;
                    spot.flag = 1;
                    spot.position = shape_lanes(*place, 48);
                    // Byte 120 is the third lane of the rotation at 112, the turn about z.
                    spot.heading = f(formats::shape_float(*place, 120));
                }
                t[row].state = tst::kTalking;
            }
            break;
        case tst::kTalking:
            if (talk_running(ctx, row)) break;
            t[row].state = tst::kIdle;
            // Here result 3 is no success: anything but 4 returns the talker to idle.
            if (wrapping_cast<int16_t>(pvar_read_u16(t, row, tpv::kResult)) == 4) {
                play_cinematic(ctx, 15);
                post_message(ctx, 14001, 1180);
                leave_for_good(ctx, row);
                return;
            }
            break;
        case tst::kLeave: despawn_moby(ctx, row); return;
        default: break;
    }
    look_around(ctx, row, kCinemaLook);
}

void voruziz_item_pickup_update(ServicesContext& ctx, uint64_t row) {
    // Comes before the switch because all the states that use the rest point, owned word or pulse
    // record expect the full block.
    pvar_extend(ctx.table, row, ppv::kBlock);
    switch (ctx.table[row].state) {
        case pst::kStart: pickup_start(ctx, row); break;
        case pst::kLying: pickup_lying(ctx, row); break;
        case pst::kPicked: pickup_picked(ctx, row); break;
        case pst::kShrinking: pickup_shrinking(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
