/*
 * Replaces the services around a moby run with fakes that note what they were asked and give
 * simple, settable answers. Calls go into a shared log, which shows their order across the fakes,
 * into typed lists that keep the arguments, or into both. The particle fakes also take pool slots,
 * move the counters and, for certain types, draw from the seed, so code that runs after them sees
 * a changed state. MobyRunRig joins the fakes to one log and hands them to a services context.
 */
#include "qz-game/tests/support/moby_run_fakes.hpp"

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game::test {

// ---- Particles ---------------------------------------------------------------

void RecordingParticles::add(std::string_view name, uint64_t value) {
    // Without a log the call is dropped here, while the typed lists are still filled.
    if (log != nullptr) log->add(name, value);
}

// Slots are handed out in rising order and never taken back. A request fails when `full` is set,
// at the slot number `refuse_after` or at the end of the pool: with first_free at 0 and
// refuse_after at 2, slots 0 and 1 are given and the third request fails. A failure answers with
// the pool size, which is no valid slot.
std::pair<bool, uint32_t> RecordingParticles::particle_alloc(ParticleSystem& ps, uint8_t type) {
    const auto next = static_cast<uint32_t>(ps.first_free);
    if (full || next >= refuse_after || next >= kParticlePoolSize) {
        add("particle_alloc.full", type);
        return {false, kParticlePoolSize};
    }
    const uint32_t slot = next;
    ++ps.first_free;
    // Only the type byte is written; the rest of the record keeps what it held.
    ps.particles[slot].set_u8(0, type);
    add("particle_alloc", type);
    return {true, slot};
}

// The counters move here and not in particle_alloc, so a spawner that calls particle_alloc
// directly must count for itself.
std::pair<bool, uint32_t> RecordingParticles::spawn_at(ParticleSystem& ps, uint8_t type) {
    const auto taken = particle_alloc(ps, type);
    if (taken.first) ++ps.created_count;
    else ++ps.pool_full_count;
    return taken;
}

bool RecordingParticles::spawn(ParticleSystem& ps, uint8_t type) { return spawn_at(ps, type).first; }

// Just the position and the size reach the particle record; the other values of the fill can be
// checked through the list alone.
void RecordingParticles::particle_record_fill13(Particle& record, const Type13Fill& fill) {
    record.set_vec4(16, fill.position);
    record.set_f32(12, fill.size);
    fills13.push_back(fill);
}

// Unlike the type 13 fill, this one writes the position only.
void RecordingParticles::particle_record_init(Particle& record, const Type53Fill& fill) {
    record.set_vec4(16, fill.position);
    fills53.push_back(fill);
}

void RecordingParticles::particle_type79_spawn(ParticleSystem& ps, uint32_t&, const std::optional<ParticleSource>& source,
                                               const ParticleWords&, const ParticleWords&) {
    // A spawn without a source is logged as all ones, which keeps it apart from slot 0.
    add("type79", source ? source->slot : ~uint64_t{0});
    spawn(ps, 79);
}

std::pair<bool, uint32_t> RecordingParticles::particle_type02_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                   const Type02Params& record) {
    type02.push_back(record);
    // The number itself is thrown away; the call is there to move the seed. It comes before the
    // slot is asked for, so the seed moves even when the pool is full.
    ps2_rand_float(seed, ps2::kZero, Ps2Float::from_host(255.0f));
    return spawn_at(ps, 2);
}

bool RecordingParticles::particle_type04_spawn(ParticleSystem& ps, uint32_t& seed, const Type04Params& params) {
    type04.push_back(params);
    // Drawn before the spawn, so a refused particle costs a draw as well.
    rand_next(seed);
    return spawn(ps, 4);
}

bool RecordingParticles::particle_type05_spawn(ParticleSystem& ps, Ps2Float size_a, Ps2Float size_b,
                                               const Ps2Vec& position, const std::array<uint32_t, 3>& colour,
                                               int32_t c) {
    type05.push_back({size_a, size_b, position, colour, c});
    // A negative value is sign-extended, so -1 is logged as 64 one bits. The entry stands before
    // the one particle_alloc makes.
    add("type05", uint64_t(c));
    return spawn(ps, 5);
}

bool RecordingParticles::particle_type08_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& position,
                                               const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b,
                                               int32_t frames) {
    add("type08", uint64_t(frames));
    type08.push_back({size, position, velocity, colour_a, colour_b, frames});
    return spawn(ps, 8);
}

// The call is kept first, whatever follows. Neither the load nor the draws decide whether a slot
// is taken: that rests on `type11_moves_counters` and the pool.
bool RecordingParticles::particle_type11_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float a, Ps2Float b,
                                               const Ps2Vec& position, const Ps2Vec& vector,
                                               const std::array<int32_t, 6>& ints) {
    type11.push_back({a, b, position, vector, ints});
    // The drops under load: the same draws as the services' mirror, from the
    // load pair the wrapper handed in.
    if (ints[2] != 0) {
        const float l1 = ps.frame_load[0].to_host(), l2 = ps.frame_load[1].to_host();
        auto above = [&](float limit) { return l1 > limit || l2 > limit; };
        // The order of the tests decides how many numbers are drawn, since && stops at the first
        // that fails. At a load of 0.5 there is no draw; at 0.95 there is one, and a second if the
        // first is not a multiple of 3; above 1.0 a third can follow. Moving a test would shift
        // the seed for everything after it.
        if (above(0.85f) && rand_field15(rand_next(seed)) % 3 != 0 && above(0.9f) && rand_bit16(rand_next(seed)) &&
            above(1.0f))
            rand_next(seed);
    }
    // With the switch off the call is recorded and the draws are made, but no slot is taken and no
    // counter moves.
    if (!type11_moves_counters) return false;
    return spawn(ps, 11);
}

bool RecordingParticles::particle_type15_spawn(ParticleSystem& ps, uint32_t& seed, const ParticleWords& record) {
    type15.push_back(record);
    // As with type 4, the draw does not depend on the pool.
    rand_next(seed);
    return spawn(ps, 15);
}

std::pair<bool, uint32_t> RecordingParticles::particle_type62_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                    const Ps2Vec& position, int32_t life,
                                                                    uint8_t mode) {
    type62.push_back({position, life, mode});
    const auto taken = spawn_at(ps, 62);
    // Here the draw depends on the slot: a refused particle leaves the seed as it was. The
    // position is also written into the record, so code that looks at the slot finds it.
    if (taken.first) {
        ps.particles[taken.second].set_vec4(16, position);
        rand_next(seed);
    }
    return taken;
}

bool RecordingParticles::particle_type64_spawn(ParticleSystem& ps, uint32_t&, const Type64Record& record) {
    type64.push_back(record);
    return spawn(ps, 64);
}

// The caller gets the slot back and can fill the record itself; nothing but the type is set here.
std::pair<bool, uint32_t> RecordingParticles::particle_type23_spawn(ParticleSystem& ps, uint32_t&,
                                                                    const Type23Words& words, const Ps2Vec& p,
                                                                    int32_t a, const Ps2Vec& q, uint32_t b) {
    type23.push_back({words, p, q, a, b});
    return spawn_at(ps, 23);
}

std::optional<uint32_t> RecordingParticles::particle_type12_spawn(ParticleSystem& ps, uint32_t&, Ps2Float reach,
                                                                  const Ps2Vec& position, const Ps2Vec& velocity,
                                                                  bool strong, int32_t, const FlameParams&) {
    // Types 12 and 25 share one list, with the type in front, so their order relative to each
    // other can be checked. The last field is used by type 25 only.
    jet.push_back({12, reach, position, velocity, strong, {}});
    const auto [taken, slot] = particle_alloc(ps, 12);
    if (!taken) {
        // particle_alloc moves no counters, so both outcomes are counted here, as spawn_at does
        // for the other types.
        ++ps.pool_full_count;
        return std::nullopt;
    }
    ++ps.created_count;
    return slot;
}

bool RecordingParticles::particle_type25_spawn(ParticleSystem& ps, uint32_t&, const Ps2Vec& position,
                                               const Ps2Vec& velocity, int32_t, Ps2Float value) {
    // The empty reach and the false flag fill the fields that only type 12 has.
    jet.push_back({25, {}, position, velocity, false, value});
    return spawn(ps, 25);
}

std::pair<bool, uint32_t> RecordingParticles::particle_type59_spawn(ParticleSystem& ps, Ps2Float size,
                                                                    const Ps2Vec& position, uint32_t colour,
                                                                    uint8_t phase,
                                                                    const std::array<int32_t, 4>& ints) {
    // The hero point that the particle system holds at the moment of the call is kept beside the
    // arguments, since the caller does not pass it.
    glows.push_back({size, position, colour, phase, ints, ps.hero_point});
    return spawn_at(ps, 59);
}

bool RecordingParticles::particle_type27_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                               const Ps2Vec& position, const Ps2Vec& vector, int32_t a, int32_t b) {
    type27.push_back({size, position, vector, a, b});
    // One draw, made whether or not a slot is free.
    rand_next(seed);
    return spawn(ps, 27);
}

bool RecordingParticles::particle_type52_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float start_size,
                                               Ps2Float end_size, const Ps2Vec& position, uint32_t colour,
                                               uint32_t second_colour, int32_t life) {
    type52.push_back({start_size, end_size, position, colour, second_colour, life});
    // The same order as type 27: record, draw, then ask for the slot.
    rand_next(seed);
    return spawn(ps, 52);
}

bool RecordingParticles::particle_type60_spawn(ParticleSystem& ps, Ps2Float size, const Ps2Vec& p, const Ps2Vec& q,
                                               const std::array<int32_t, 4>& ints) {
    type60.push_back({size, p, q, ints});
    // The same kind of switch as for type 11: when off, the answer is false and the pool is
    // untouched.
    if (!type60_moves_counters) return false;
    return spawn(ps, 60);
}

bool RecordingParticles::particle_type61_spawn(ParticleSystem& ps, uint32_t&, Ps2Float, const std::array<Ps2Float, 2>&,
                                               uint64_t slot, uint32_t, const std::array<float, 4>&) {
    // Only the slot is noted; the sizes, colours and other arguments of this type are not kept.
    add("type61", slot);
    return spawn(ps, 61);
}

bool RecordingParticles::particle_type69_spawn(ParticleSystem& ps, uint32_t&, const Ps2Vec&, const Ps2Vec&, Ps2Float,
                                               int32_t c) {
    add("type69", uint64_t(int64_t(c)));
    // The widening keeps the sign, so negative values stay distinct in the log.
    return spawn(ps, 69);
}

bool RecordingParticles::particle_type74_spawn(ParticleSystem& ps, uint32_t& seed, uint64_t slot,
                                               const std::array<Ps2Float, 12>& frame, const Type74Offset& offset,
                                               const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp,
                                               int32_t flag) {
    type74.push_back({slot, offset, velocity, ramp, flag, frame});
    // The draw comes before the log entry and the slot, and is made for refused particles too.
    rand_next(seed);
    add("type74", slot);
    return spawn(ps, 74);
}

void RecordingParticles::particles_moby_step(ServicesContext& ctx) { add("particles_moby_step", ctx.frame); }

void RecordingParticles::infobot_effect(ServicesContext&, uint64_t slot) {
    infobot_effects.push_back(slot);
    add("infobot_effect", slot);
}

std::pair<bool, uint32_t> RecordingParticles::particle_type00_spawn(ParticleSystem& ps, uint32_t& seed,
                                                                    Ps2Float floor,
                                                                    const std::array<Ps2Float, 3>& position,
                                                                    int32_t kind,
                                                                    const std::array<Ps2Float, 3>& velocity) {
    // Types 0 and 73 share this list, told apart by the first field. Type 0 has no fourth position
    // component, so a zero is put in.
    rain.push_back({0, floor, {position[0], position[1], position[2], Ps2Float{}}, kind, velocity});
    const auto taken = spawn_at(ps, 0);
    // A number is drawn only when a slot was taken and the kind is 0, 1 or 2; other kinds leave
    // the seed alone.
    if (taken.first && kind >= 0 && kind <= 2) rand_next(seed);
    return taken;
}

bool RecordingParticles::particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor,
                                               const Ps2Vec& position, int32_t kind,
                                               const std::array<Ps2Float, 3>& velocity) {
    rain.push_back({73, floor, position, kind, velocity});
    // A refused particle makes no draw. After a successful spawn, kinds 0 and 1 draw twice and the
    // other kinds once.
    if (!spawn(ps, 73)) return false;
    if (kind == 0 || kind == 1) rand_next(seed);
    rand_next(seed);
    return true;
}

std::pair<bool, uint32_t> RecordingParticles::particle_type77_spawn(ParticleSystem& ps, Ps2Float size,
                                                                    const Ps2Vec& position,
                                                                    const std::array<Ps2Float, 3>& velocity,
                                                                    int32_t frames) {
    type77.push_back({size, position, velocity, frames});
    return spawn_at(ps, 77);
}

void RecordingParticles::particle_emit_shared(ParticleSystem&, const Ps2Vec& point) {
    landings.push_back(point);
    // The logged value is the count of landings so far with this one included, so the first is
    // logged as 1. No slot is taken.
    add("particle_emit_shared", landings.size());
}

bool RecordingParticles::particle_type71_spawn(ParticleSystem& ps, uint32_t& seed, const Type71Params& params) {
    type71.push_back(params);
    // The draw follows the slot, the reverse of type 4, so the seed stays put when the pool is
    // full.
    if (!spawn(ps, 71)) return false;
    rand_next(seed);
    return true;
}

// ---- Sound -------------------------------------------------------------------

int32_t RecordingSound::play_event(const MobyEvent& event, uint32_t&) {
    // Logged before any answer is chosen, so a refused sound leaves an entry too. Otherwise the
    // first inactive voice is taken and its index returned; when all are active the answer is -1,
    // the same as a refusal.
    if (log != nullptr) log->add("sound.play_event", event.slot, event.sound, event.kind);
    if (refuse) return -1;
    for (size_t v = 0; v < voices.size(); ++v) {
        if (voices[v].active) continue;
        voices[v] = {true, uint32_t(event.slot), uint32_t(event.sound)};
        return int32_t(v);
    }
    return -1;
}

// The range test comes first and guards the index, so a number past the last voice is simply not
// owned.
bool RecordingSound::voice_owned(uint32_t voice, uint32_t owner) {
    return voice < voices.size() && voices[voice].active && voices[voice].owner == owner;
}

void RecordingSound::release_voice(uint32_t voice, uint32_t owner) {
    if (log != nullptr) log->add("sound.release", voice, owner);
    releases.emplace_back(voice, owner);
    // Each request is recorded, but the voice is freed only for its present owner. A release with
    // another owner's number leaves it playing.
    if (voice_owned(voice, owner)) voices[voice] = {};
}

VoiceQuery RecordingSound::query_voice(uint32_t voice) {
    if (log != nullptr) log->add("sound.query", voice);
    // With `silent_queries` set, even an active voice gets the default answer, as does a number
    // out of range.
    if (silent_queries || voice >= voices.size()) return {};
    return {voices[voice].active, voices[voice].owner, voices[voice].sound};
}

// This takes no voice and pays no heed to `refuse`; the answer is whatever the test put in
// `sound_answer`.
int32_t RecordingSound::play_sound(uint32_t sound, uint32_t parameter, uint32_t&) {
    if (log != nullptr) log->add("sound.play_sound", sound, parameter);
    sounds_played.emplace_back(sound, parameter);
    return sound_answer;
}

int32_t RecordingSound::play_from(uint32_t sound, uint32_t parameter, const SoundSource& source, uint64_t frame,
                                  uint32_t&) {
    if (log != nullptr) log->add("sound.play_from", sound, parameter, source.moby_slot, frame);
    // The 7 is a fixed answer. No voice is marked active for it, so voice_owned and query_voice do
    // not know of this sound.
    return refuse ? -1 : 7;
}

void RecordingSound::apply_sound_point(const std::array<Ps2Float, 3>& p) {
    if (log != nullptr) log->add("sound.apply_sound_point", p[0], p[1], p[2]);
}

void RecordingSound::store_value(const std::array<uint8_t, 16>& v) {
    // The log is the only place this call is kept, so without one there is nothing to do. The 16
    // bytes are read as four little-endian words and logged as floats by their bits.
    if (log == nullptr) return;
    std::array<Ps2Float, 4> words{};
    for (size_t i = 0; i < 4; ++i) words[i] = Ps2Float{formats::load_le32(v.data() + 4 * i)};
    log->add("sound.store_value", words[0], words[1], words[2], words[3]);
}
// Kept in a list only, so these calls do not show in the order of the log.
void RecordingSound::set_value(uint32_t id, uint32_t value) { values_set.emplace_back(id, value); }
void RecordingSound::set_voice_pitch(uint32_t voice, int32_t pitch) {
    if (log != nullptr) log->add("sound.set_voice_pitch", voice, pitch);
}
void RecordingSound::set_voice_first(uint32_t voice, uint32_t value) { first_values.emplace_back(voice, value); }
void RecordingSound::set_voice_second(uint32_t voice, uint32_t value) { second_values.emplace_back(voice, value); }
uint64_t RecordingSound::mark_restart() {
    if (log != nullptr) log->add("sound.mark_restart");
    // The answer is set by the test; the voices are not reset.
    return restart_answer;
}
// The two lists grow together, so entry i of one belongs to entry i of the other. The voice itself
// changes hands only with `owner_moves` set, which lets a test keep the old owner in place after
// the call.
void RecordingSound::set_voice_owner(uint32_t voice, uint32_t owner, const std::array<Ps2Float, 3>& position) {
    owners_set.emplace_back(voice, owner);
    owner_points.push_back(position);
    if (owner_moves && voice < voices.size()) voices[voice].owner = owner;
}
void RecordingSound::follow_position(uint32_t, const std::array<Ps2Float, 3>&) {}

// ---- Unported routines and neighbours ------------------------------------------

std::pair<bool, uint32_t> RecordingUnported::class_test(uint16_t) { return {false, 0}; }

// The particle system is logged as present or absent. The seed, the table and the point are
// neither changed nor noted.
void RecordingUnported::run(uint32_t address, uint64_t slot, MobyArray&, uint32_t&, const Ps2Vec&, uint64_t frame,
                            ParticleSystem* particles) {
    if (log != nullptr) log->add("unported.run", address, slot, frame, particles != nullptr);
}

// Only the length of the queue is noted. The commands stay in it, so a second call counts them
// again.
void RecordingNeighbours::moby_commands_drain(ServicesContext& ctx) {
    if (log != nullptr) log->add("moby_commands_drain", ctx.game.moby_commands.size());
}

void RecordingNeighbours::rail_bot_actor_request(ServicesContext&, const FrameRequest& request) {
    if (log != nullptr) log->add("rail_bot_actor_request", request.actor_word);
}

void RecordingNeighbours::scene_actor_step(ServicesContext& ctx) {
    if (log != nullptr) log->add("scene_actor_step", ctx.game.run_frame);
}

void RecordingNeighbours::fire_field_deferred(ServicesContext& ctx, uint64_t slot) {
    if (log != nullptr) log->add("fire_field_deferred", slot);
    // The callback runs after the entry is made, so whatever it logs comes later. It is how a test
    // gives this step an effect.
    if (on_fire_field) on_fire_field(ctx, slot);
}

void RecordingNeighbours::trespasser_lock_deferred(ServicesContext&, uint64_t slot) {
    if (log != nullptr) log->add("trespasser_lock_deferred", slot);
}

void RecordingNeighbours::ship_deferred(ServicesContext&, uint64_t slot) {
    if (log != nullptr) log->add("ship_deferred", slot);
}

std::optional<std::array<float, 3>> RecordingNeighbours::hero_weapon_joint(const HeroRecord&, const ItemModel*,
                                                                        uint32_t point) {
    if (log != nullptr) log->add("hero_weapon_joint", point);
    const auto hit = weapon_points.find(point);
    // A point the test did not set answers with no joint, and the log still shows that it was
    // asked for.
    if (hit == weapon_points.end()) return std::nullopt;
    return hit->second;
}

// Answers go by the number of the query: the first gets sphere_answers[0], the second
// sphere_answers[1], and those past the end of the list get `sphere_answer`. Queries passed to the
// real routine count as well, so after two of them the next fake answer is the one at index 2.
std::vector<uint64_t> RecordingNeighbours::collision_query_mobys_sphere(const MobyCollisionContext& mobys,
                                                                        const Ps2Vec& centre, Ps2Float radius,
                                                                        uint32_t flags, uint64_t ignore_flag,
                                                                        uint64_t ignore_index) {
    // The count is taken before this query is added, or the first answer would be skipped.
    const size_t n = sphere_asked.size();
    sphere_asked.push_back({centre, radius, flags, ignore_flag, ignore_index});
    if (real_sphere) {
        // The qualified name is needed: without it the member function would call itself. A query
        // passed on is kept in `sphere_asked` but not logged.
        return qz::game::collision_query_mobys_sphere(mobys, centre, radius, flags, ignore_flag, ignore_index);
    }
    if (log != nullptr) log->add("mobys_sphere", centre, radius, flags, ignore_flag, ignore_index);
    return n < sphere_answers.size() ? sphere_answers[n] : sphere_answer;
}

void RecordingNeighbours::drop_bolts(ServicesContext&, uint64_t slot, int32_t min, int32_t max, int32_t flags,
                                     int32_t a) {
    if (log != nullptr) log->add("drop_bolts", slot, min, max, flags, a);
}

void RecordingNeighbours::floor_switch_path_time(ServicesContext&, int32_t path, Ps2Float time) {
    if (log != nullptr) log->add("floor_switch_path_time", path, time);
}

// ---- Unit hooks ----------------------------------------------------------------

namespace {

// The mark is carried in the low 24 bits of the colour, so a test can tell whose billboard it got:
// slot 5 gives 0x80000005. Marks that differ only above those bits look alike.
FxBillboards one_billboard(uint64_t mark) {
    FxBillboard b;
    b.colour = 0x80000000u | uint32_t(mark & 0xffffff);
    return {b};
}

// The single prim keeps the batch from being empty, and the texture field carries the whole mark.
FxPrimBatch batch_marked(uint64_t mark) {
    FxPrimBatch b;
    b.prims.resize(1);
    b.texture = mark;
    return b;
}

}  // namespace

// These macros write one method for each name in the hook lists. #name turns the method's name
// into the text that is logged, so the log follows a renamed hook without further work.
#define QZ_FAKE_FRAME(name)                                             \
    void RecordingUnitHooks::name(ServicesContext&, uint64_t slot) {    \
        if (log != nullptr) log->add(#name, slot);                      \
    }
// An answer stored under the hook's name replaces the marked billboard. The key must be spelled
// exactly as the method, or the default is returned without a sign.
#define QZ_FAKE_BILLBOARD(name)                                                                  \
    FxBillboards RecordingUnitHooks::name(const MobyArray&, const GameState&, uint64_t slot) {   \
        if (log != nullptr) log->add(#name, slot);                                               \
        if (const auto it = billboard_answers.find(#name); it != billboard_answers.end())        \
            return it->second;                                                                   \
        return one_billboard(slot);                                                              \
    }
// Works from a single record and not the table, so the mark is the record's own slot index. No
// stored answer is looked up for these.
#define QZ_FAKE_RECORD_BILLBOARD(name)                                                               \
    FxBillboards RecordingUnitHooks::name(const MobyRecord& moby, uint32_t first, uint32_t end) {    \
        if (log != nullptr) log->add(#name, moby.slot_index, first, end);                            \
        return one_billboard(moby.slot_index);                                                       \
    }
// Stored answers work as for the billboards, from a map of their own; an empty list stored there
// makes the hook draw nothing.
#define QZ_FAKE_BATCHES(name)                                                                 \
    FxBatches RecordingUnitHooks::name(const MobyArray&, const GameState&, uint64_t slot) {   \
        if (log != nullptr) log->add(#name, slot);                                            \
        if (const auto it = batch_answers.find(#name); it != batch_answers.end())             \
            return it->second;                                                                \
        return {batch_marked(slot)};                                                          \
    }
// The single-batch hooks have no stored answers and return the marked batch each time.
#define QZ_FAKE_BATCH(name)                                                                 \
    FxBatch RecordingUnitHooks::name(const MobyArray&, const GameState&, uint64_t slot) {   \
        if (log != nullptr) log->add(#name, slot);                                          \
        return batch_marked(slot);                                                          \
    }
// A name added to one of these lists gets its recording body here. Hooks with other parameters do
// not fit the macros and are written out below.
QZ_UNIT_FRAME_HOOKS(QZ_FAKE_FRAME)
QZ_UNIT_BILLBOARD_HOOKS(QZ_FAKE_BILLBOARD)
QZ_UNIT_RECORD_BILLBOARD_HOOKS(QZ_FAKE_RECORD_BILLBOARD)
QZ_UNIT_BATCH_HOOKS(QZ_FAKE_BATCHES)
QZ_UNIT_SINGLE_BATCH_HOOKS(QZ_FAKE_BATCH)
#undef QZ_FAKE_FRAME
#undef QZ_FAKE_BILLBOARD
#undef QZ_FAKE_RECORD_BILLBOARD
#undef QZ_FAKE_BATCHES
#undef QZ_FAKE_BATCH

FxBillboards RecordingUnitHooks::vazida_u545_541_glow_billboard_hook(std::span<const uint16_t> members,
                                                                     const MobyArray&) {
    if (log != nullptr) log->add("vazida_u545_541_glow_billboard_hook", members.size());
    // There is no slot among the arguments, so the number of members serves as the mark.
    return one_billboard(members.size());
}

std::vector<FxPrim> RecordingUnitHooks::blob_shadow_prims(std::span<const BlobShadow> shadows, uint64_t slot) {
    if (log != nullptr) log->add("blob_shadow_prims", shadows.size(), slot);
    std::vector<FxPrim> prims;
    // One blank prim for each shadow of the asked slot: shadows of slots 4, 7 and 4 give two prims
    // for slot 4 and none for slot 5. The count is the only thing to test in the result.
    for (const BlobShadow& s : shadows)
        if (s.slot == slot) prims.emplace_back();
    return prims;
}

FxBatches RecordingUnitHooks::dodiv_u369_1378_shimmer_batch_hook(uint64_t run_frame, const std::array<Ps2Float, 16>&,
                                                                 const Ps2Vec&, uint32_t word0, uint32_t word1,
                                                                 uint32_t first, uint32_t end) {
    if (log != nullptr) log->add("dodiv_u369_1378_shimmer_batch_hook", run_frame, word0, word1, first, end);
    // The mark is the start of the range, which tells apart calls that cover different ranges.
    return {batch_marked(first)};
}

FxBatches RecordingUnitHooks::zideva2_u599_1563_batch_hook(const GameState&, uint32_t address) {
    if (log != nullptr) log->add("zideva2_u599_1563_batch_hook", address);
    // Marked by address, as no slot is passed.
    return {batch_marked(address)};
}

FxBatches RecordingUnitHooks::zezadu_u254_batch_hook(const MobyArray&, const GameState&, uint32_t address,
                                                     uint64_t slot) {
    if (log != nullptr) log->add("zezadu_u254_batch_hook", address, slot);
    // The mark is the slot here, although an address is passed too; the address can be seen in the
    // log alone.
    return {batch_marked(slot)};
}

void RecordingUnitHooks::zezadu_u254_1106_frame_hook(ServicesContext&, uint32_t address, uint64_t slot) {
    if (log != nullptr) log->add("zezadu_u254_1106_frame_hook", address, slot);
}

FxBatches RecordingUnitHooks::ririz_u236_glass_batch_hook(const MobyArray&, const GameState&, uint32_t address) {
    if (log != nullptr) log->add("ririz_u236_glass_batch_hook", address);
    return {batch_marked(address)};
}

FxBatch RecordingUnitHooks::wave_mesh_draw_batch_hook(const MobyArray&, const GameState&, uint32_t level,
                                                      uint32_t address, uint64_t slot) {
    if (log != nullptr) log->add("wave_mesh_draw_batch_hook", level, address, slot);
    // The level and the address do not reach the batch, so two calls for one slot return equal
    // marks.
    return batch_marked(slot);
}

FxBatch RecordingUnitHooks::vazida_u506_471_batch_hook(const MobyArray&, const GameState&, uint64_t slot, bool layer) {
    // `layer` shows only in the log: both layers of a slot return the same batch.
    if (log != nullptr) log->add("vazida_u506_471_batch_hook", slot, layer);
    return batch_marked(slot);
}

FxBatch RecordingUnitHooks::dadurude_u359_318_beam_batch_hook(const MobyArray&, uint64_t slot, uint32_t offset) {
    // As with the layer above, the offset has to be checked through the log.
    if (log != nullptr) log->add("dadurude_u359_318_beam_batch_hook", slot, offset);
    return batch_marked(slot);
}

// ---- The rig ---------------------------------------------------------------------

MobyRunRig::MobyRunRig() : dispatch(default_dispatch_table()) {
    // The fakes and the routines hold pointers to the rig's own members, so the rig must stay
    // where it was built. The shared log is what puts calls to different fakes into one order.
    particles.log = &log;
    sound.log = &log;
    unported.log = &log;
    neighbours.log = &log;
    hooks.log = &log;
    routines = {&dispatch, &hooks, &particles, &neighbours};
}

// The context gets pointers and no ownership, so the rig has to outlive its use. The fakes may
// still be adjusted after this call, since the context reaches the same objects. A null particle
// system leaves the one already in the context.
void MobyRunRig::install(ServicesContext& ctx, ParticleSystem* particle_system) {
    ctx.routines = &routines;
    ctx.sound = &sound;
    ctx.unported = &unported;
    if (particle_system != nullptr) ctx.particles = particle_system;
}

}  // namespace qz::game::test
