/*
 * Runs the cast and the camera of a scene chunk on state kept in SpaceTravel. Loading a chunk
 * fills actor_slots, one entry for each actor index, and the slots carry over to later chunks
 * until the cast is removed. A tick advances the chunk frame first, then makes the camera and
 * places the actors from that frame and one placement. Keys and tracks are stored relative to the
 * placement, whose rows, position and heading carry them into the world.
 */
#include "qz-game/src/travel/space/space_actors.hpp"

#include <algorithm>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/travel/space/actor_poses.hpp"

namespace qz::game {

namespace {

// A scene names this class where the player's own ship goes.
constexpr uint16_t kSceneShipClass = 533;
constexpr uint16_t kFirstShipClass = 531;
constexpr uint16_t kActorFlags = moby_flag::kSimple | moby_flag::kNoUpdate | moby_flag::kNoRefresh;
constexpr uint16_t kManipulatedFlag = 0x10;

// Null covers a missing scene and a chunk number past the last one, so running off the end of a
// scene leaves callers with nothing to do.
const formats::SceneChunk* loaded_chunk(const SpaceTravel& travel) {
    if (!travel.scene || !*travel.scene) return nullptr;
    const formats::CutScene& scene = **travel.scene;
    if (travel.chunk >= scene.chunks.size()) return nullptr;
    return &qz::at(scene.chunks, travel.chunk);
}

// Weights the three rows by x, y and z and adds the position: offset (1, 0, 0) lands at row 0 plus
// the position.
std::array<Ps2Float, 3> placed(const SpacePlacement& at, Ps2Float x, Ps2Float y, Ps2Float z) {
    std::array<Ps2Float, 3> out{};
    for (size_t j = 0; j < 3; ++j) {
        const int k = static_cast<int>(j);
        qz::at(out, j) = ((x * at.rows[0][k] + y * at.rows[1][k]) + z * at.rows[2][k]) + at.position[k];
    }
    return out;
}

// Takes off or adds a single full turn, as two steps of pi, so the input must lie within three pi
// of zero. 4.0 becomes about -2.283; pi itself becomes -pi, while -pi stays.
Ps2Float wrapped_yaw(Ps2Float a) {
    if (a >= ps2::kPi) return (a - ps2::kPi) - ps2::kPi;
    if (a < ps2::kZero - ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

std::array<Ps2Float, 3> track_sample(const std::vector<std::array<uint32_t, 4>>& track, uint64_t k,
                                     const std::array<Ps2Float, 3>& otherwise) {
    if (k >= track.size()) return otherwise;
    const auto& s = qz::at(track, k);
    return {Ps2Float{s[0]}, Ps2Float{s[1]}, Ps2Float{s[2]}};
}

}  // namespace

SpacePlacement space_placement(const SpaceTravel& travel, const ServicesContext& ctx, bool demo) {
    SpacePlacement at;
    if (demo) {
        const auto& m = travel.demo_rotation;
        for (size_t r = 0; r < 3; ++r)
            at.rows[static_cast<int>(r)] = {qz::at(m, 4 * r), qz::at(m, 4 * r + 1), qz::at(m, 4 * r + 2),
                                            qz::at(m, 4 * r + 3)};
        at.position = travel.demo_position;
        at.heading = travel.demo_heading;
        return at;
    }
    const MobyRecord& origin = ctx.table[ctx.game.ship.slot];
    for (size_t r = 0; r < 3; ++r)
        at.rows[static_cast<int>(r)] = {qz::at(origin.matrix, 4 * r), qz::at(origin.matrix, 4 * r + 1),
                                        qz::at(origin.matrix, 4 * r + 2), qz::at(origin.matrix, 4 * r + 3)};
    at.position = origin.position;
    at.heading = origin.rotation.z;
    return at;
}

// The chunk number moves even when the scene has no such chunk; the slots then stay as they were.
void load_space_chunk(SpaceTravel& travel, ServicesContext& ctx, uint64_t chunk) {
    travel.chunk = chunk;
    travel.chunk_frame = 0;
    const formats::SceneChunk* c = loaded_chunk(travel);
    if (!c) return;
    for (size_t i = 0; i < c->actors.size(); ++i) {
        // Slots are matched by actor index, so a moby spawned for an earlier chunk is kept along
        // with its class, whatever class this chunk names. A slot whose spawn failed is tried
        // again here.
        if (i < travel.actor_slots.size() && qz::at(travel.actor_slots, i).state != actor_slot::kNoMoby) continue;
        const uint32_t actor_class = qz::at(c->actors, i).class_id;
        uint16_t class_id = wrapping_cast<uint16_t>(actor_class);
        // The ship number is held to 2: ship 0 spawns class 531, ship 1 spawns 532, and ship 2 or
        // above spawns 533.
        if (actor_class == kSceneShipClass)
            class_id = narrow<uint16_t>(kFirstShipClass + std::min<uint32_t>(ctx.game.ship.ship_number, 2));
        const SlotSpawn spawned = spawn_moby(ctx, class_id);
        if (spawned.taken) {
            MobyRecord& m = ctx.table[spawned.slot];
            m.reserved_word = 511;
            m.template_byte = 255;
            m.flags |= kActorFlags;
            m.kept_in_grid = 0;
            const std::optional<MobySpawnTemplate> spawn = ctx.classes.class_spawn_template(class_id);
            if (spawn && spawn->width_a != 0) m.template_width_a = 24;
            const auto scene_class = travel.scene_classes.find(class_id);
            // The scene's own scale is used only for a class without a spawn template.
            if (!spawn && scene_class != travel.scene_classes.end()) m.scale = scene_class->second.scale;
            if (ctx.hero_found) {
                const MobyRecord& hero = ctx.table[ctx.hero_slot];
                m.zone_light = hero.zone_light;
                m.colour = hero.colour;
            } else {
                m.zone_light = 0;
                m.colour = {56, 56, 56, 0};
            }
        }
        // A failed spawn still gets a slot, which keeps slot i lined up with actor i.
        if (travel.actor_slots.size() <= i) travel.actor_slots.resize(i + 1);
        qz::at(travel.actor_slots, i) = {spawned.taken ? actor_slot::kSpawned : actor_slot::kNoMoby, spawned.slot, class_id};
    }
}

void remove_space_actors(SpaceTravel& travel, ServicesContext& ctx) {
    // The list is emptied before the first despawn, so a second call finds nothing to remove.
    const std::vector<SpaceActorSlot> slots = std::exchange(travel.actor_slots, {});
    for (const SpaceActorSlot& s : slots) {
        if (s.state == actor_slot::kEnd) break;
        if (s.state == actor_slot::kSpawned) despawn_moby(ctx, s.moby);
    }
}

std::vector<std::pair<uint64_t, uint64_t>> space_actor_pairs(const SpaceTravel& travel) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    out.reserve(travel.actor_slots.size());
    for (const SpaceActorSlot& s : travel.actor_slots) out.emplace_back(s.state, s.moby);
    return out;
}

void advance_space_chunk(SpaceTravel& travel, ServicesContext& ctx) {
    travel.tick = strict_add(travel.tick, 1);
    travel.chunk_frame = strict_add(travel.chunk_frame, 1);
    // Frame 95 steps to 96, which loads the next chunk and returns the frame to 0, so a key is
    // never looked up at 96. The tick keeps counting across chunks.
    if (travel.chunk_frame >= kSpaceChunkFrames) load_space_chunk(travel, ctx, strict_add(travel.chunk, uint64_t{1}));
}

bool space_camera_from_key(SpaceTravel& travel, const ServicesContext& ctx, const SpacePlacement& at,
                           bool origin_needed, bool mirror, SpaceTravelFrame& frame) {
    const formats::SceneChunk* c = loaded_chunk(travel);
    if (!c || travel.chunk_frame < 0 || static_cast<uint64_t>(travel.chunk_frame) >= c->cameras.size()) return false;
    if (origin_needed && ctx.game.ship.present != 1) return false;
    SceneCameraKey key = qz::at(c->cameras, static_cast<uint64_t>(travel.chunk_frame));
    const std::array<Ps2Float, 3> p = placed(at, key.x, key.y, key.z);
    key.x = p[0];
    key.y = p[1];
    key.z = p[2];
    key.rot_z = wrapped_yaw(key.rot_z + at.heading);
    SceneCamera camera = scene_camera_eval(key);
    if (mirror) {
        // With up (0, 0, 1) and forward (1, 0, 0) the side becomes (0, 1, 0).
        const CameraAxis& u = camera.up;
        const CameraAxis& fw = camera.forward;
        camera.side = {u[1] * fw[2] - u[2] * fw[1], u[2] * fw[0] - u[0] * fw[2], u[0] * fw[1] - u[1] * fw[0]};
    }
    travel.camera = camera;
    frame.camera = camera;
    return true;
}

void place_space_actors(SpaceTravel& travel, ServicesContext& ctx, const SpacePlacement& at, SpaceActorWork* work,
                        SpaceTravelFrame& frame) {
    const formats::SceneChunk* c = loaded_chunk(travel);
    if (!c) return;
    const uint64_t f = static_cast<uint64_t>(std::max(travel.chunk_frame, 0));
    // Tracks hold one sample for two frames. Frame 6 uses sample 3 alone; frame 7 mixes samples 3
    // and 4 half and half, or takes sample 4 alone when its camera key is a cut, so the actor
    // isn't drawn midway between two shots.
    const uint64_t a = f / 2, b = a + 1;
    const bool odd = (f & 1) != 0;
    const bool cut = f < c->cameras.size() && qz::at(c->cameras, f).cut != 0;
    const Ps2Float blend = odd ? (cut ? ps2::kOne : ps2::kHalf) : ps2::kZero;
    const Ps2Float rest = ps2::kOne - blend;
    for (size_t i = 0; i < c->actors.size(); ++i) {
        const formats::SceneActor& actor = qz::at(c->actors, i);
        SpaceActorSlot slot{actor_slot::kNoMoby, 0, actor.class_id};
        if (i < travel.actor_slots.size()) slot = qz::at(travel.actor_slots, i);
        // A track without the first sample puts the actor at the placement's position; without the
        // second, the first is held.
        const std::array<Ps2Float, 3> sa = track_sample(actor.track, a, {});
        const std::array<Ps2Float, 3> sb = track_sample(actor.track, b, sa);
        const std::array<Ps2Float, 3> world =
            placed(at, sb[0] * blend + sa[0] * rest, sb[1] * blend + sa[1] * rest, sb[2] * blend + sa[2] * rest);
        const bool has_moby = slot.state == actor_slot::kSpawned;
        SpaceActorDraw draw;
        if (has_moby) {
            MobyRecord& m = ctx.table[slot.moby];
            m.position.x = world[0];
            m.position.y = world[1];
            m.position.z = world[2];
            m.applied_sequence = 255;
            m.rotation.z = at.heading;
            m.anim.current_frame = wrapping_cast<uint8_t>(a);
            m.anim.next_frame = wrapping_cast<uint8_t>(b);
            m.anim.phase = blend;
            const std::optional<ActorPose> pose = actor_pose(travel, ctx.classes, i, slot.class_id, &actor.sequence);
            if (pose) {
                const uint8_t sequence = qz::at(travel.pose_cache, i).sequence;
                m.anim.current_sequence = sequence;
                m.anim.target_sequence = sequence;
                attach_actor_pose(ctx.table, ctx.game, slot.moby, *pose);
                frame.actor_poses.push_back({slot.moby, *pose});
            } else {
                // The position was written straight into the record, so without a pose the grid is
                // brought up to date here.
                moby_refresh_grid(ctx.game, ctx.table, ctx.classes, slot.moby);
            }
            // Runs once position and pose are set, so the work sees this tick's placement. The
            // flag and tint are read afterwards so that what it changes reaches the draw record.
            if (work) work->actor_placed(travel, ctx, i, slot.moby);
            const MobyRecord& after = ctx.table[slot.moby];
            if (after.flags & kManipulatedFlag) {
                draw.has_tint = 1;
                draw.tint = after.colour_override;
            }
        }
        // Actors without a moby get a record too; the slot state tells them apart.
        draw.slot_state = slot.state;
        draw.moby = slot.moby;
        draw.actor = i;
        draw.chunk = travel.chunk;
        draw.class_id = slot.class_id;
        draw.blend = blend;
        draw.position = world;
        draw.heading = at.heading;
        draw.key_a = wrapping_cast<uint8_t>(a);
        draw.key_b = wrapping_cast<uint8_t>(b);
        frame.actor_draws.push_back(draw);
    }
    travel.actor_draws = frame.actor_draws;
}

}  // namespace qz::game
