/*
 * Answers the tick's questions about the game state and carries out its changes, borrowing the
 * state cell anew for each operation. Results are handed out as copies, shared pointers or query
 * objects, so the caller holds no borrow between calls. The query objects for water and collision
 * keep a reference to the cell and borrow it again at each question, so they must not outlive it.
 * Queues such as scene requests, overrides and shakes are emptied as they are taken, and scene
 * requests are turned into fixed-layout camera commands on the way.
 */
#include "qz-game/src/moby_update/services/tick_state_services.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/moby_snapshot.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::game {

namespace {

// The water question over the same cell, borrowed for each question.
class CellWaterQuery final : public WaterQuery {
public:
    explicit CellWaterQuery(const GameStateCell& cell) : cell_(cell) {}
    bool in_water_fog_zone(const std::array<Ps2Float, 3>& position) const override {
        return qz::game::in_water_fog_zone(cell_.borrow()->water_state, position);
    }
    std::pair<bool, Ps2Float> water_view_height(const Ps2Vec& point) const override {
        // The borrow is named so that it lasts while the water bodies are read through it.
        const auto game = cell_.borrow();
        // A level without water bodies answers not found with height 0.
        if (!game->water_state.water_bodies) return {false, {}};
        const WaterHeight h = water_height_at(*game->water_state.water_bodies, point.x, point.y, point.z);
        return {h.found, h.height};
    }

private:
    const GameStateCell& cell_;
};

// The moby table as the hero's queries see it: the views straight from the
// table, the poses through the class provider and the cell's blend
// snapshots, the cell borrowed for each pose.
class CellCollisionSource final : public MobyCollisionSource {
public:
    // The table and the cell are held by reference and must outlive this object; the class
    // provider is kept alive by shared ownership.
    CellCollisionSource(const MobyArray& table, std::shared_ptr<const MobyClassProvider> classes,
                        const GameStateCell& cell)
        : table_(table), classes_(std::move(classes)), cell_(cell) {}
    MobyCollisionView moby_collision_view(uint64_t slot) const override {
        return qz::game::moby_collision_view(table_, slot);
    }
    std::vector<Ps2Vec> moby_pose_points(uint64_t slot, uint32_t n) const override {
        // A slot past the table still yields n points, all zero-initialised, so callers can index
        // the result as usual.
        if (slot >= table_.size()) return std::vector<Ps2Vec>(n);
        const MobyRecord& m = table_[slot];
        // The snapshot pointer below points into the game state, so this borrow has to last until
        // the pose is computed.
        const auto game = cell_.borrow();
        const formats::MobyFrame* snapshot = nullptr;
        // The snapshot list grows on demand and may be shorter than the moby table, hence the size
        // test before the entry is read.
        if (slot < game->class_anim_slots.size() && game->class_anim_slots[slot])
            snapshot = &*game->class_anim_slots[slot];
        return pose_joint_positions(classes_->class_data(m.class_id), m.anim, snapshot, n);
    }

private:
    const MobyArray& table_;
    std::shared_ptr<const MobyClassProvider> classes_;
    const GameStateCell& cell_;
};

// A request as the camera's 48-byte command: the code's low byte is the
// kind and its high byte the option; the word fills bytes 2 and 3, the
// argument the u32 at 4 and the extra word the u64 at 8. Kind 5 carries its
// end kind in the word, which the command reads as its option. The points
// of kind 0 are the sub-kind and value bytes, the position at 4, the angles
// at 16 and the tick count at 28; the two records of kind 1 sit at 4 and 20.
CameraCommand command_of(const SceneRequest& r) {
    CameraCommand c;
    // A code of 0x0105 splits into kind 5 and option 1. These general fields go in first, since
    // the cases below overwrite some of them.
    c.kind = wrapping_cast<uint8_t>(r.code);
    c.option = wrapping_cast<uint8_t>(r.code >> 8);
    c.put_i16_at_2(wrapping_cast<int16_t>(r.word));
    c.put_u32(4, r.argument);
    c.put_u64(8, r.extra);
    if (c.kind == scene_kind::kLevel) c.option = wrapping_cast<uint8_t>(r.word);
    if (const ScenePoints* p = std::get_if<ScenePoints>(&r.body)) {
        c.option = p->sub_kind;
        c.option2 = p->value;
        c.option3 = 0;
        for (size_t i = 0; i < 3; ++i) {
            // The two triples land at 4, 8, 12 and at 16, 20, 24, ending just before the word at
            // 28.
            c.put_f32(4 + 4 * i, at(p->point, i));
            c.put_f32(16 + 4 * i, at(p->second, i));
        }
        c.put_u32(28, p->word);
    } else if (const SceneRecordPair* pair = std::get_if<SceneRecordPair>(&r.body)) {
        for (size_t i = 0; i < 16; ++i) {
            // The payload starts at byte 4 of the command, so payload index 16 is command byte 20.
            at(c.payload, i) = at(pair->records[0], i);
            at(c.payload, 16 + i) = at(pair->records[1], i);
        }
    } else if (const ScenePayload* bytes = std::get_if<ScenePayload>(&r.body)) {
        c.payload = bytes->bytes;
    }
    return c;
}

}  // namespace

std::vector<CameraCommand> hero_requests_drain(GameState& game) {
    // The scene requests with two more for each pending scene command.
    const std::vector<SceneRequest> taken = scene_commands_drain(game);
    std::vector<CameraCommand> out;
    out.reserve(taken.size());
    for (const SceneRequest& r : taken) {
        out.push_back(command_of(r));
        // The history keeps the request itself rather than the command, with its body still typed.
        // The oldest entries leave from the front once the limit is passed.
        game.request_history.push_back(r);
        while (game.request_history.size() > kRequestHistoryLimit) game.request_history.pop_front();
    }
    return out;
}

std::shared_ptr<const MobyAnimSnapshot> GameStateTickServices::anim_snapshot(const MobyArray& table) {
    return std::make_shared<const MobyAnimSnapshot>(moby_anim_snapshot(table, *cell_.borrow()));
}

void GameStateTickServices::refresh_moby(MobyArray& table, uint64_t slot) {
    // The exclusive borrow lasts for the whole call, so the refresh must not be started while
    // another borrow of the cell is alive.
    moby_refresh_grid(*cell_.borrow_mut(), table, *classes_, slot);
}

void GameStateTickServices::submit_damage(MobyArray& table, uint64_t slot, const HitTemplate& hit) {
    damage_submit(table, cell_.borrow_mut()->damage_table, slot, hit);
}

std::shared_ptr<const WaterQuery> GameStateTickServices::water_query() {
    // The query reads the live state at each question and is no copy of the water as it stands
    // now.
    return std::make_shared<const CellWaterQuery>(cell_);
}

std::optional<DamageRecord> GameStateTickServices::damage_of(const MobyArray& table, uint64_t slot) {
    const uint8_t c = table[slot].damage_slot;
    const auto g = cell_.borrow();
    const std::vector<DamageRecord>& ring = g->damage_table.records;
    // 255 means no record. The target test catches an entry that belongs to another moby: if slot
    // 7 names entry 3 and that entry's target is 9, the answer is none.
    if (c == 255 || c >= ring.size() || ring[c].target != slot) return std::nullopt;
    return ring[c];
}

std::optional<HeroSnapshot> GameStateTickServices::take_hero_snapshot() {
    // Taking empties the cache, so a second call gets nothing until a new snapshot is stored. The
    // first half of the cached pair is dropped.
    auto taken = std::exchange(cell_.borrow_mut()->hero_snapshot_cache, std::nullopt);
    if (!taken) return std::nullopt;
    return std::move(taken->second);
}

std::optional<PathPoints> GameStateTickServices::path_copy(uint64_t index) {
    const auto g = cell_.borrow();
    if (index >= g->path_table.size()) return std::nullopt;
    // The path is copied out, so later changes to the table do not reach the caller.
    return at(g->path_table, index);
}

// The overrides, then the shakes that explosions and effects queued, as the
// pair {strength, frames} of the channel their kind byte names.
std::vector<CameraOverride> GameStateTickServices::take_camera_overrides() {
    auto g = cell_.borrow_mut();
    std::vector<CameraOverride> out = std::exchange(g->camera_overrides, {});
    // Strength bits fill the low 32 bits and the duration the high 32: strength 1.0 (0x3F800000)
    // for 10 frames packs to 0x0000000A3F800000. Both queues are left empty.
    for (const ShakeRequest& s : std::exchange(g->shake_requests, {}))
        out.push_back({uint64_t{s.strength.bits} | uint64_t{s.duration} << 32, s.flag});
    return out;
}

std::vector<CameraCommand> GameStateTickServices::take_camera_commands() {
    return hero_requests_drain(*cell_.borrow_mut());
}

std::optional<std::vector<uint64_t>> GameStateTickServices::active_mobys_near(const MobyArray& table,
                                                                             const Ps2Vec& position) {
    return moby_update_order(table, position, cell_.borrow()->groups).order;
}

std::shared_ptr<const SharedLevelRecord> GameStateTickServices::shared_level_record() {
    // The caller shares ownership, so the record stays valid after the borrow ends.
    return cell_.borrow()->shared_level_record;
}

std::vector<uint64_t> GameStateTickServices::group_members(uint8_t group) {
    // Group bytes from 128 up name no group and give an empty list, as do an index past the table
    // and an unset entry.
    if ((group & 0x80) != 0) return {};
    const auto g = cell_.borrow();
    const auto& groups = g->groups.groups;
    if (group >= groups.size() || !groups[group]) return {};
    return {groups[group]->begin(), groups[group]->end()};
}

SlotSpawn GameStateTickServices::spawn_moby(MobyArray& table, uint16_t class_id, uint64_t frame) {
    // The slot step needs just the table and the classes, so the cell is borrowed for writing only
    // once a slot has been taken.
    const SlotSpawn taken = spawn_moby_slot(table, *classes_, class_id, frame);
    if (taken.taken) blend_snapshot_clear(*cell_.borrow_mut(), taken.slot);
    return taken;
}

void GameStateTickServices::despawn_moby(MobyArray& table, uint64_t slot, uint64_t frame) {
    table[slot];  // a slot past the table stops here, before anything changes
    // One borrow covers both the grid's unsharing and the release, so no other borrower can come
    // between them.
    const auto g = cell_.borrow_mut();
    spatial_grid_make_mut(g->spatial_grid);
    despawn_moby_at(table, *g, slot, frame);
}

uint32_t GameStateTickServices::flow_mode() { return cell_.borrow()->flow_mode; }

std::optional<HeldMobyRecord> GameStateTickServices::held_moby_record(const MobyArray& table, uint64_t slot) {
    return qz::game::held_moby_record(*cell_.borrow(), table, slot);
}

void GameStateTickServices::queue_moby_commands(std::vector<MobyCommand> commands) {
    const auto g = cell_.borrow_mut();
    // New commands go behind those already waiting, which keeps the order of queueing.
    g->moby_commands.insert(g->moby_commands.end(), commands.begin(), commands.end());
}

Ps2Float GameStateTickServices::fade_level() { return cell_.borrow()->fade_level; }
void GameStateTickServices::set_fade_level(Ps2Float level) { cell_.borrow_mut()->fade_level = level; }
Ps2Float GameStateTickServices::hud_projection_factor() { return cell_.borrow()->hud_projection_factor; }
void GameStateTickServices::set_hud_projection_factor(Ps2Float factor) {
    cell_.borrow_mut()->hud_projection_factor = factor;
}
void GameStateTickServices::set_camera_word(uint8_t word) { cell_.borrow_mut()->camera_word = word; }

void GameStateTickServices::push_scene_request_263(uint32_t value) {
    // 263 is 0x0107, which the drain splits into kind 7 and option 1; the value travels as the
    // argument.
    cell_.borrow_mut()->scene_requests.push_back({263, 0, value, 0});
}

void GameStateTickServices::push_camera_request(const CameraRequest& request) {
    cell_.borrow_mut()->camera_requests.push_back(request);
}

void GameStateTickServices::push_race_requests(const RaceEventRequest& event, const RaceTurnRequest&,
                                               const PathPlaceRequest& place) {
    // Nothing is queued when the event and the place both carry tag 2.
    if (std::optional<FrameRequest> r = race_frame_request(event, place))
        cell_.borrow_mut()->frame_requests.push_back(*r);
}

std::optional<FrameRequest> race_frame_request(const RaceEventRequest& event, const PathPlaceRequest& place) {
    if (event.tag == 2 && place.tag == 2) return std::nullopt;
    FrameRequest r;
    // Tag 2 marks an absent part. With just one part present, the fields of the other keep their
    // defaults.
    if (event.tag != 2) {
        r.talk_tag = wrapping_cast<uint32_t>(event.tag);
        r.talk_slots = {TalkSlot{wrapping_cast<uint32_t>(event.tag), event.moby_a},
                        TalkSlot{wrapping_cast<uint32_t>(event.flag_b), event.moby_b},
                        TalkSlot{wrapping_cast<uint32_t>(event.flag_c), event.moby_c}};
        r.speaker_count = wrapping_cast<int16_t>(event.event);
        r.talk_mode = event.rider;
    }
    if (place.tag != 2) {
        r.actor_tag = place.tag;
        // Seven words make 28 bytes, stored low byte first whatever the host's order: segment at
        // 0, zero at 4, the point at 8, 12 and 16, yaw at 20 and ticks at 24. A tick word of 40 is
        // stored as 28 00 00 00 in hex.
        const std::array<uint32_t, 7> words = {wrapping_cast<uint32_t>(place.segment), place.zero,
                                               place.point.x.bits, place.point.y.bits, place.point.z.bits,
                                               place.yaw.bits, place.ticks};
        for (size_t w = 0; w < words.size(); ++w)
            for (size_t b = 0; b < 4; ++b) at(r.actor_bytes, w * 4 + b) = static_cast<uint8_t>(at(words, w) >> (8 * b));
        r.actor_word = wrapping_cast<uint32_t>(place.moby);
    }
    return r;
}

std::shared_ptr<const HeldMobyQueryContext> GameStateTickServices::moby_collision(const MobyArray& table) {
    // The source refers to the caller's table and to the cell, so the context must be dropped
    // before either goes away. Pose questions borrow the cell again later, and so cannot be asked
    // while a writer holds it.
    return std::make_shared<const HeldMobyQueryContext>(std::make_unique<CellCollisionSource>(table, classes_, cell_),
                                                        *cell_.borrow());
}

}  // namespace qz::game
