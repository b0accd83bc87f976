/*
 * Runs the throwing gloves from one shared cycle, with each glove's differences kept in a kGloves
 * row of functions and rule numbers. glove_input turns a button press into the throw state or the
 * item pose; glove_handler later sees that motion reach its release tick, sets held_item_mode to 3
 * and lets the object go in the same call. Between throws the handler keeps one object at the hand
 * and makes a new one when the row's rule allows. All of this state lives in the hero's
 * GloveBlock, where object means something only while hold is set.
 */
#include "qz-game/src/hero/gloves/glove_cycle.hpp"

#include <algorithm>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/item_step.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

using formats::ps2_flush_zero;

namespace {

constexpr uint16_t kBombClasses[] = {kBombClass};
constexpr uint16_t kMineClasses[] = {kMineClass};
constexpr uint16_t kDecoyClasses[] = {kDecoyClass, kGoldDecoyClass};
constexpr uint16_t kCanisterClasses[] = {kCanisterClass};
// 0x8481 has bits 0, 7, 10 and 15 set, which gives 10, 17, 20 and 25.
constexpr uint32_t kGloveMask = 0x8481;  // bits id - 10 of ids 10, 17, 20 and 25
constexpr uint32_t kThrowSound = 26;
constexpr uint32_t kThrowState = 35;
constexpr uint32_t kLookStance = 30;
constexpr int32_t kThrowCooldown = 20;
constexpr int32_t kMineWait = 10;

// The largest finite float of its sign for an infinity or NaN.
float gc_load(Ps2Float x) { return camera_load(x).to_host(); }

// The glove spends ammunition and has none left.
bool gc_out_of_ammo(const HeroRecord& hero, uint32_t id) {
    // Ids above 36 are never looked up in the tables and count as unlimited. gc_usable is the
    // exact opposite of this test, so the two must change together.
    return id <= 36 && qz::at(hero.equipment.ammo_limited, id) == 1 && qz::at(hero.item_counts, id) == 0;
}
bool gc_usable(const HeroRecord& hero, uint32_t id) {
    return id > 36 || qz::at(hero.equipment.ammo_limited, id) != 1 || qz::at(hero.item_counts, id) != 0;
}

bool gc_counts_as_object(const GloveRecord& r, const MobyRecord& m) {
    return std::find(r.classes.begin(), r.classes.end(), m.class_id) != r.classes.end();
}

void gc_spawn(HeroRecord& hero, MobyArray& mobys, const GloveRecord& r, const GloveCall& call) {
    // A spawn that fails still overwrites the object index, so hold has to be tested before the
    // index is used.
    const GloveSpawn s = r.spawn(hero, mobys, call);
    hero.equipment.gloves.hold = s.first ? 1 : 0;
    hero.equipment.gloves.object = s.second;
}

// The launch frame of the held model: its attach joint's world matrix and
// that joint's world position, else the model's rows and position.
std::pair<Ps2Mat4, Ps2Vec> gc_launch_frame(const HeldItem& held, const ItemClassRecord& cls) {
    const HeroVec3& p = held.held_item_position;
    // The posed joint is used only when the class has a first attach point with entries; an empty
    // list drops to the model's own rows below.
    if (!cls.attach_points.empty() && !cls.attach_points[0].empty()) {
        const formats::MobyFrame* snapshot = held.layer.snapshot ? &*held.layer.snapshot : nullptr;
        const std::vector<Ps2Mat4> posed =
            formats::pose_matrices(cls.pose, held.layer.anim, snapshot, std::span(&cls.attach_points[0], 1));
        const Ps2Mat4 m = formats::ps2_matrix_compose_offset(qz::at(posed, 0), held.held_item_rows,
                                                             Ps2Vec{p[0], p[1], p[2], ps2::kZero}, cls.scale);
        const std::optional<Ps2Vec> t = held_attach_point(held, cls, 0);
        // The matrix's own translation row stands in when the attach point cannot be found.
        return {m, t ? *t : m[3]};
    }
    const auto flush = [](const Ps2Vec& v) {
        return Ps2Vec{ps2_flush_zero(v.x), ps2_flush_zero(v.y), ps2_flush_zero(v.z), ps2_flush_zero(v.w)};
    };
    const Ps2Vec t{ps2_flush_zero(p[0]), ps2_flush_zero(p[1]), ps2_flush_zero(p[2]), ps2::kZero};
    // The matrix row carries w = 1 as a position, while the vector returned beside it keeps w = 0.
    const Ps2Mat4 m{flush(held.held_item_rows[0]), flush(held.held_item_rows[1]), flush(held.held_item_rows[2]),
                    Ps2Vec{t.x, t.y, t.z, ps2::kOne}};
    return {m, t};
}

GlovePoint gc_launch_point(const Ps2Mat4& m, const Ps2Vec& t, const GlovePoint& o) {
    const std::array<float, 3> r0{gc_load(m[0].x), gc_load(m[0].y), gc_load(m[0].z)};
    const std::array<float, 3> r1{gc_load(m[1].x), gc_load(m[1].y), gc_load(m[1].z)};
    const std::array<float, 3> r2{gc_load(m[2].x), gc_load(m[2].y), gc_load(m[2].z)};
    const std::array<float, 3> tt{gc_load(t.x), gc_load(t.y), gc_load(t.z)};
    GlovePoint out{};
    for (size_t c = 0; c < 3; ++c)
        qz::at(out, c) = ((o[0] * qz::at(r0, c) + o[1] * qz::at(r1, c)) + o[2] * qz::at(r2, c)) + qz::at(tt, c);
    return out;
}

HeroVec3 gc_store(const GlovePoint& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2])};
}

}  // namespace

// The item ids here have to agree with kGloveMask: glove_by_id asks the mask first, so a row whose
// id lacks its bit is never found.
const std::array<GloveRecord, 4> kGloves{{
    {kBombClasses, bomb_glove_aim, bomb_glove_spawn, bomb_glove_release, 10, 0x2d8330, {0.0f, -0.09f, -0.02f}, 0, 0,
     0, 1},
    {kMineClasses, mine_glove_aim, mine_glove_spawn, mine_glove_release, 17, 0x2d7738, {0.0f, -0.09f, -0.02f}, 2, 2,
     1, 1},
    {kDecoyClasses, decoy_glove_aim, decoy_glove_spawn, decoy_glove_release, 25, 0x2ed5d8, {0.0f, -0.19f, -0.11f},
     1, 0, 2, 0},
    {kCanisterClasses, doom_glove_aim, doom_glove_spawn, doom_glove_release, 20, 0x2dd6c0, {0.01f, -0.14f, -0.05f},
     1, 1, 2, 0},
}};

// The test for 10 comes first because the subtraction is unsigned: id 9 would wrap to a huge
// number. The limit of 16 keeps the shift within the mask's bits.
bool item_is_glove_id(uint32_t id) { return id >= 10 && id - 10 < 16 && ((kGloveMask >> (id - 10)) & 1u) != 0; }

const GloveRecord* glove_by_id(uint32_t id) {
    if (!item_is_glove_id(id)) return nullptr;
    for (const GloveRecord& r : kGloves)
        if (r.item_id == id) return &r;
    return nullptr;
}

// Forgets the held object without despawning it. The counters go back to 0, so a glove with the
// warm-up rule waits its three calls again.
void glove_throw_records_clear(HeroRecord& hero) {
    GloveBlock& g = hero.equipment.gloves;
    g.hold = 0;
    g.warm_up = 0;
    g.cooldown = 0;
    g.launch_point[0] = ps2::kZero;
    g.launch_point[1] = ps2::kZero;
}

void glove_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game, uint32_t& seed,
                   GloveObjects& objects) {
    // 1, 2.
    const uint32_t id = hero.held_item_id;
    const GloveRecord* found = glove_by_id(id);
    if (!found || !hero.held_item || !tick.env.model) return;
    const GloveRecord& r = *found;
    const ItemClassRecord* listed = tick.env.model->class_record(hero.held_item->held_item_class);
    if (!listed) return;
    const ItemClassRecord cls = item_class_clone(*listed);
    GloveBlock& g = hero.equipment.gloves;
    HeldItem& held = *hero.held_item;
    // 3.
    if (r.warm_up == 1 && g.warm_up < 3) {
        ++g.warm_up;
        return;
    }
    // 4, 5.
    const auto [frame, attach] = gc_launch_frame(held, cls);
    g.launch_point = gc_store(gc_launch_point(frame, attach, r.launch_offset));
    g.frame = frame;
    // 6. The held object must still be one of this glove's; it is marked held.
    if (g.hold == 1) {
        // The slot may have been freed or taken by another moby since the last call. This check
        // comes before the aim, the release and the move to the hand, which all use the index
        // without testing it again.
        const bool kept = g.object < mobys.size() && mobys[g.object].state <= 252 &&
                          gc_counts_as_object(r, mobys[g.object]);
        if (kept)
            mobys[g.object].held_marker = 1;
        else
            g.hold = 0;
    }
    // 7.
    if (hero.state == 1) {
        hero.state_request = 1;
        hero.state_request_state = kLookStance;
    }
    // 8.
    if (g.cooldown > 0) --g.cooldown;
    // 9. The throw trigger.
    if (g.cooldown == 0 && hero.equipment.aim.board_lock == 0) {
        const bool usable = gc_usable(hero, id);
        const bool pose_release = hero.item_pose_active != 0 && hero.equipment.aim.stance_ticks == 17;
        // A stance that is only requested counts too, so a press on the very tick that step 7 asks
        // for it is accepted.
        const bool look_stance =
            hero.state == kLookStance || (hero.state_request == 1 && hero.state_request_state == kLookStance);
        const bool pressed =
            tick.env.pad && (hero.attack_button_mask & tick.env.pad->pressed) != 0 && look_stance;
        // A press needs ammunition, but the 17th stance tick of the item pose and frame 16 of the
        // throw state trigger without it. Those two moments are how a motion begun by glove_input
        // ends in a throw.
        const bool trigger = (pressed && (usable || pose_release)) || (!pressed && pose_release) ||
                             (hero.state == kThrowState && hero.state_frames == 16);
        if (trigger) {
            HeroSoundCommand c;
            c.kind = sound_command::kPlayOnce;
            c.sound = kThrowSound;
            hero.sound_commands.push_back(c);
            // Triggers can come with a count of 0, so the count is tested before it is lowered and
            // stays at 0.
            if (id <= 36 && qz::at(hero.equipment.ammo_limited, id) == 1 && qz::at(hero.item_counts, id) > 0) {
                qz::at(hero.item_counts, id) = strict_sub(qz::at(hero.item_counts, id), 1);
                qz::at(hero.equipment.shots, id) = strict_add(qz::at(hero.equipment.shots, id), 1);
            }
            // The switch below reads this mode in the same call, so the release happens on the
            // trigger's own tick.
            held.held_item_mode = 3;
        }
    }
    // 10, 11.
    const GloveCall call{tick, game, seed, objects};
    GloveLaunch launch{{0.0f, 0.0f, 0.0f}, {gc_load(g.launch_point[0]), gc_load(g.launch_point[1]),
                                             gc_load(g.launch_point[2])}};
    // Aimed before the switch, because a release in mode 3 needs the result; with nothing held the
    // aim start stays at zero.
    if (g.hold != 0) launch.aim_start = r.aim(hero, mobys, tick, g.object);
    // 12.
    switch (held.held_item_mode) {
        case 0:
            g.hold = 0;
            held.held_item_mode = 1;
            [[fallthrough]];
        case 1:
            if ((held.layer.anim.advance_flags & 0x2) != 0) held.held_item_mode = 2;
            break;
        case 3:
            // With an object in hand it is released and the cooldown starts. Without one, rule 0
            // makes an object and leaves the mode at 3, so the next call can release it; the other
            // rules go to mode 4 with the hand empty, and rule 1 also queues a sound.
            if (g.hold != 0) {
                r.release(hero, mobys, call, g.object, launch);
                g.throws = strict_add(g.throws, 1);
                g.hold = 0;
                if (r.respawn_rule == 2) g.mine_cooldown = kMineWait;
                held.held_item_mode = 4;
                g.cooldown = kThrowCooldown;
            } else if (r.empty_throw == 0) {
                gc_spawn(hero, mobys, r, call);
            } else {
                if (r.empty_throw == 1) hero.equipment.trigger_sounds.push_back(0);
                held.held_item_mode = 4;
                g.cooldown = kThrowCooldown;
            }
            break;
        case 4:
            // Waits for the throwing motion to end, whichever of the two it was, before the glove
            // is ready again.
            if (hero.state != kThrowState && hero.item_pose_active == 0) held.held_item_mode = 2;
            break;
        case 5:
            held.held_item_mode = 6;
            break;
        case 6:
            // Leaves the whole handler, so the steps below neither move an object nor make a new
            // one.
            if (r.cancel_rule == 2) return;
            if (g.hold == 1) {
                // A negative frame is raised to 0 before it is narrowed to an unsigned number.
                game.despawn_moby_at(mobys, g.object, narrow<uint64_t>(std::max(tick.frame, 0)));
                if (r.cancel_rule == 1) g.hold = 0;
            }
            break;
        default:
            break;
    }
    // 13.
    g.placed = 0;
    // A throw sets this wait to 10 and it drops to 9 in the same call, so the ninth call after
    // that reaches 0 and may make the next object.
    if (r.respawn_rule == 2 && g.mine_cooldown > 0) --g.mine_cooldown;
    // 14. The object follows the hand.
    if (g.hold != 0) {
        MobyRecord& m = mobys[g.object];
        // The old w is kept, as only the place changes.
        m.position = {g.launch_point[0], g.launch_point[1], g.launch_point[2], m.position.w};
        g.placed = 1;
        g.placed_object = g.object;
        g.placed_point = g.launch_point;
        // Returning here keeps the glove to one object at a time. An object made below is first
        // moved to the hand on the next call.
        return;
    }
    // 15. A new object when the rule allows.
    const bool usable = gc_usable(hero, id);
    bool create = false;
    if (r.respawn_rule == 2) create = usable && g.mine_cooldown == 0;
    if (r.respawn_rule == 1) create = usable;
    // Rule 0 also makes an object for an item pose that is already running, so its release has
    // something to throw even without ammunition.
    if (r.respawn_rule == 0) create = usable || hero.item_pose_active != 0;
    if (create) gc_spawn(hero, mobys, r, call);
}

// Starts the throwing motion only; ammunition is spent later, by the trigger in glove_handler.
void glove_input(HeroRecord& hero, const HeroFrameArgs& args) {
    // 1, 2.
    const float f = args.anim().anim_query().time.to_host();
    const uint32_t k = hero.state_kind;
    const uint32_t s = hero.state;
    // Kind 0 may throw from any state but 30, where glove_handler takes the press directly. Other
    // kinds must be listed, or be in the throw state with the animation past 25, which lets a new
    // throw follow a late one.
    if (!(k == 0 && s != kLookStance)) {
        const bool kind_ok = k == 1 || k == 5 || k == 12 || k == 15 || (k == 4 && hero.jump_item_use != 0);
        if (!kind_ok && !(s == kThrowState && f > 25.0f)) return;
    }
    // 3.
    if (hero.item_pose_active != 0) return;
    // 4, 5.
    const PadState* pad = args.ctx().pad;
    if (!pad) return;
    const uint32_t frames = hero.equipment.held_frames;
    // The look back for a press is never longer than held_frames: 3 frames give a window of 3, and
    // from 7 on it stays at 7.
    const int32_t window = frames < 7 ? narrow<int32_t>(frames) : 7;
    const bool pressed = pad_history_any(*pad, hero.attack_button_mask, window);
    if (!pressed && !(frames >= 9 && frames <= 16 && (pad->buttons & 0x20) != 0)) return;
    // 6.
    if (gc_out_of_ammo(hero, hero.held_item_id)) {
        if (hero.held_item) hero.equipment.trigger_sounds.push_back(0);
        return;
    }
    // 7.
    if (k == 0 || k == 12 || s == 3 || (k == 1 && hero.stick_magnitude.to_host() < 0.7f))
        hero_set_state(hero, args, kThrowState, true);
    else
        hero_item_pose_begin(hero, args);
}

}  // namespace qz::game
