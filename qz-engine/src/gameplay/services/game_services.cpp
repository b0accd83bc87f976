/*
 * Carries out the hero and item code's requests on the tick's moby table and the borrowed game
 * state, leaving the work itself to the game logic's collision, damage, spawn and effect slot
 * routines. Queries that can deal damage note the damage ring's write head first, so that records
 * written meanwhile can be marked afterwards. The last operation builds a whole services context
 * for a callback and keeps the game state borrowed until it returns, so the callback must not come
 * back through an operation that borrows it.
 */
#include "qz-engine/src/gameplay/services/game_services.hpp"

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/sound_provider.hpp"

#include "core/src/checked.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/inventory/inventory_view.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/particles/particle_system.hpp"

namespace qz::engine::gameplay {

using formats::Ps2Vec;
using game::GameState;
using game::MobyArray;

// Walks the ring from the old head to the current one, wrapping at its end: an old head of 3 and a
// current head of 5 mark entries 3 and 4, and equal heads mark nothing. Both heads are checked
// first, because the loop ends only on meeting the current head exactly.
void mark_new_hits(game::DamageTable& damage, uint8_t head) {
    const size_t length = damage.records.size();
    if (head >= length) index_out_of_bounds(length, head);
    if (damage.head >= length) index_out_of_bounds(length, damage.head);
    for (size_t i = head; i != damage.head; i = (i + 1) % game::kDamageRingSize) at(damage.records, i).marker = 1;
}

std::pair<bool, uint64_t> EngineGameServices::query_objects(MobyArray& table, formats::Ps2Float radius,
                                                            const Ps2Vec& centre, uint32_t flags, uint64_t ignore_flag,
                                                            uint64_t ignore_index, const game::HitParameters* hit) {
    auto game = data_.game->borrow_mut();
    // Must be read before the query, which may move the head; read afterwards, the range to mark
    // would be empty.
    const uint8_t head = game->damage_table.head;
    const std::optional<game::HitTemplate> with = hit ? std::optional(hit->hit) : std::nullopt;
    const std::vector<uint64_t> found = game::collision_query_objects(
        table, *game, *data_.classes, data_.collision_override, radius, centre, flags, ignore_flag, ignore_index, with);
    if (hit && hit->leave_unmarked == 0) mark_new_hits(game->damage_table, head);
    // The failure answer also carries index 0, so callers must test the flag. Of several objects
    // found, only the first is reported.
    if (found.empty()) return {false, 0};
    return {true, found.front()};
}

std::pair<uint64_t, uint64_t> EngineGameServices::query_ray_hit(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to,
                                                                uint32_t flags, uint64_t ignore_flag,
                                                                uint64_t ignore_index, const game::HitParameters& hit) {
    auto game = data_.game->borrow_mut();
    const uint8_t head = game->damage_table.head;
    const game::CollisionResult r = game::collision_ray_full(table, *game, *data_.classes, data_.collision_override,
                                                             from, to, flags, ignore_flag, ignore_index, hit.hit);
    if (hit.leave_unmarked == 0) mark_new_hits(game->damage_table, head);
    return {r.kind, r.moby_index};
}

void EngineGameServices::submit_hit(MobyArray& table, uint64_t row, const game::HitTemplate& hit) {
    auto game = data_.game->borrow_mut();
    game::damage_submit(table, game->damage_table, row, hit);
}

game::SpawnedMoby EngineGameServices::spawn_class_moby(MobyArray& table, uint16_t class_id, uint64_t frame) {
    auto game = data_.game->borrow_mut();
    const game::SlotSpawn spawn =
        game::moby_slot_spawn(table, class_id, data_.classes->class_spawn_template(class_id), frame);
    if (!spawn.taken) return {};
    auto& slots = game->class_anim_slots;
    // Grows the list just far enough to reach the slot: slot 5 in a list of 3 makes it 6 long. The
    // reset then drops whatever an earlier moby left there.
    if (slots.size() <= spawn.slot) slots.resize(spawn.slot + 1);
    slots[spawn.slot].reset();
    return {1, spawn.slot};
}

void EngineGameServices::despawn_moby_at(MobyArray& table, uint64_t row, uint64_t frame) {
    auto game = data_.game->borrow_mut();
    game::despawn_moby_at(table, *game, row, frame);
}

// Takes the game state by reference because both callers already hold the borrow, and a second one
// would stop the program.
game::CollisionResult EngineGameServices::segment(MobyArray& table, GameState& game, const Ps2Vec& from,
                                                  const Ps2Vec& to, uint32_t flags, uint64_t ignore_flag,
                                                  uint64_t ignore_index) const {
    const game::MobyTableQueryContext mobys(table, *data_.classes, game);
    const game::CollisionWorld& world =
        data_.collision_override ? *data_.collision_override : game::default_collision_world();
    return game::collision_query_segment(world.level, mobys.get(), game::query_math::sanitize3(from),
                                         game::query_math::sanitize3(to), flags, ignore_flag, ignore_index);
}

std::pair<bool, Ps2Vec> EngineGameServices::query_segment(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to,
                                                          uint32_t flags, uint64_t ignore_flag, uint64_t ignore_index) {
    auto game = data_.game->borrow_mut();
    const game::CollisionResult r = segment(table, *game, from, to, flags, ignore_flag, ignore_index);
    if (r.kind == game::kHitNone) return {false, {}};
    return {true, r.point};
}

game::SegmentQueryHit EngineGameServices::query_segment_full(MobyArray& table, const Ps2Vec& from, const Ps2Vec& to,
                                                             uint32_t flags, uint64_t ignore_flag,
                                                             uint64_t ignore_index) {
    auto game = data_.game->borrow_mut();
    const game::CollisionResult r = segment(table, *game, from, to, flags, ignore_flag, ignore_index);
    game::SegmentQueryHit out;
    out.kind = r.kind;
    out.moby = r.moby_index;
    out.point = r.point;
    out.normal = r.normal;
    const auto word = static_cast<int32_t>(r.surface_word);
    // A negative word, or low five bits of 31, answers -1: 0x25 gives 5, while 0x3F gives -1.
    out.surface = word < 0 || (word & 31) == 31 ? -1 : (word & 31);
    return out;
}

std::pair<bool, uint8_t> EngineGameServices::class_lookup(uint16_t class_id) {
    const auto t = data_.classes->class_spawn_template(class_id);
    if (!t) return {false, 0};
    // Only the low byte of the kind word is answered, so 0x0102 gives 2.
    return {true, static_cast<uint8_t>(t->kind_word & 0xff)};
}

int32_t EngineGameServices::add_effect_request(const game::EffectPayload& payload) {
    auto game = data_.game->borrow_mut();
    const auto slot = game::slot8_insert(game->light_slots, payload, game->load_factor);
    return slot ? static_cast<int32_t>(*slot) : -1;
}

game::EffectSlot EngineGameServices::effect_request(uint32_t slot) {
    auto game = data_.game->borrow_mut();
    // Slots run from 0 to 7, and a larger number answers a default slot. The borrow above comes
    // first, so even such a call must not be made while the game state is held.
    if (slot > 7) return {};
    const game::LightSlot& s = game->light_slots.slots[slot];
    game::EffectSlot out;
    out.in_use = static_cast<uint32_t>(s.state);
    for (size_t k = 0; k < 4; ++k) out.payload[k] = s.colour[k];
    // Payload words 4 to 7 are the sphere's raw float bits, not converted numbers;
    // set_effect_request reads them back the same way.
    for (size_t k = 0; k < 4; ++k) out.payload[4 + k] = s.sphere[k].bits;
    return out;
}

// Overwrites the slot whether or not it was in use. The caller picks the slot here, while
// add_effect_request reports the one the insert chose.
void EngineGameServices::set_effect_request(uint32_t slot, const game::EffectPayload& payload) {
    auto game = data_.game->borrow_mut();
    if (slot > 7) return;
    game::LightSlot& s = game->light_slots.slots[slot];
    s.state = 1;
    for (size_t k = 0; k < 4; ++k) s.colour[k] = payload[k];
    for (size_t k = 0; k < 4; ++k) s.sphere[k] = formats::Ps2Float::from_bits(payload[4 + k]);
}

void EngineGameServices::clear_effect_request(uint32_t slot) {
    auto game = data_.game->borrow_mut();
    if (slot > 7) return;
    // Only the state is cleared; colour and sphere stay, so effect_request still returns the old
    // payload, with in_use 0.
    game->light_slots.slots[slot].state = 0;
}

void EngineGameServices::run_with_services(const std::function<void(game::ServicesContext&)>& body) {
    auto game = data_.game->borrow_mut();
    auto run = [&](game::ParticleSystem* particles, AudioState* audio) {
        std::optional<game::InventoryCopy> inventory;
        // The context points into this local copy, so body must not keep the context or its
        // inventory pointer after returning.
        if (data_.inventory) inventory = game::inventory_refreshed(*data_.inventory, *data_.hero);
        // The default listener is never used for a sound: without a listener the audio pointer is
        // null too, and the provider stays empty.
        HeldSoundProvider sound(audio, data_.hero_row, data_.listener.value_or(SoundListener{}), data_.starts);
        game::ServicesContext ctx =
            game::services_context_new(*data_.table, *data_.hero, *data_.seed, *data_.classes, *game, data_.frame);
        ctx.collision_world = data_.collision_override;
        ctx.particles = particles;
        if (inventory) ctx.inventory = &*inventory;
        if (data_.groups) ctx.level_groups = data_.groups;
        ctx.sound = sound.get();
        ctx.routines = data_.routines;
        body(ctx);
    };
    auto with_audio = [&](game::ParticleSystem* particles) {
        if (data_.audio != nullptr && data_.listener) {
            // This guard lives until run returns, so the audio state stays held while body
            // executes.
            auto audio = data_.audio->borrow_mut();
            run(particles, &*audio);
        } else {
            run(particles, nullptr);
        }
    };
    if (data_.particles) {
        auto particles = data_.particles->borrow_mut();
        with_audio(&*particles);
    } else {
        with_audio(nullptr);
    }
}

}  // namespace qz::engine::gameplay
