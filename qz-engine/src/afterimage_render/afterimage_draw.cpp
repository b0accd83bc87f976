/*
 * Turns the hero's two after-image lists into instance records and joint matrices, and shows them
 * through the moby renderer's dynamic slots. AfterImageRun::run drives the work: it drops its
 * state when the level generation changes, builds the copies and byte arrays if there are none,
 * gathers the inputs from the play state and hands them to afterimage_update. That call rewrites
 * the arrays in AfterImageBuffers and sets the changed flags, from which run decides what to
 * upload. The build has to come first, because the update writes into arrays already sized for
 * eight slots.
 */
#include "qz-engine/src/afterimage_render/afterimage_draw.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "core/src/log.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine {

namespace {

constexpr std::array<float, 16> kAfterImageIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Copies `bytes` over the slice at `at` when they differ; true when copied.
bool afterimage_copy_in(std::vector<uint8_t>& to, size_t at, std::span<const uint8_t> bytes) {
    // The start is tested first so that the subtraction cannot wrap; adding `at` and the length
    // instead could overflow and let a bad range through.
    if (at > to.size() || bytes.size() > to.size() - at) qz::index_out_of_bounds(to.size(), at + bytes.size());
    const auto from = to.begin() + game::narrow<std::ptrdiff_t>(at);
    if (std::equal(bytes.begin(), bytes.end(), from)) return false;
    std::copy(bytes.begin(), bytes.end(), from);
    return true;
}

void afterimage_put_u32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

// Both copies share one palette size, so a slot's first matrix is simply e x h whichever list it
// belongs to. With palettes of 3 and 5 joints e is 5, and slot 6 starts at matrix 30, byte 1920 of
// joint_bytes.
void afterimage_build(AfterImageBuffers& b, std::array<std::optional<AfterImageCopy>, 2> copies) {
    b.copies = std::move(copies);
    // Starting at 1 keeps the joint array non-empty even when both copies are absent.
    uint32_t e = 1;
    for (const std::optional<AfterImageCopy>& c : b.copies)
        if (c) e = std::max(e, c->joints);
    b.joints_each = e;
    b.instance_bytes.assign(kAfterImageSlots * kAfterImageRecordBytes, 0);
    const size_t matrices = kAfterImageSlots * size_t{e};
    b.joint_bytes.resize(matrices * kAfterImageJointBytes);
    for (size_t m = 0; m < matrices; ++m)
        std::memcpy(b.joint_bytes.data() + m * kAfterImageJointBytes, kAfterImageIdentity.data(), kAfterImageJointBytes);
    b.shown = {};
    b.state = 1;
    // An empty last_tick compares unequal to any tick, tick 0 included, so the first update after
    // a build is not skipped.
    b.last_tick.reset();
    b.instances_changed = b.joints_changed = false;
}

formats::MobyAnimState afterimage_entry_state(const game::AfterImageRecord& entry) {
    formats::MobyAnimState s;
    // anim_a already holds the bit pattern of a console float, so it is reinterpreted here, while
    // the two constants below are converted from host floats.
    s.phase = formats::Ps2Float::from_bits(entry.anim_a);
    s.speed = formats::Ps2Float::from_host(1.0f);
    s.step = formats::Ps2Float::from_host(1.0f);
    // Each cast keeps the low 8 bits of the shifted word: 0x01020304 gives sequence 4, frame 3,
    // next sequence 2 and flags 1.
    s.current_sequence = game::wrapping_cast<uint8_t>(entry.anim_b);
    s.current_frame = game::wrapping_cast<uint8_t>(entry.anim_b >> 8);
    s.target_sequence = game::wrapping_cast<uint8_t>(entry.anim_b >> 16);
    s.advance_flags = game::wrapping_cast<uint8_t>(entry.anim_b >> 24);
    s.trigger_count = 0;
    return s;
}

// Layout: four rows at bytes 0 to 63, lighting at 64 to 191, palette base at 192, light mode at
// 196. Whatever is not written stays zero, which keeps the byte comparison in afterimage_update
// from seeing differences that mean nothing.
std::array<uint8_t, kAfterImageRecordBytes> afterimage_record(const game::AfterImageRecord& entry,
                                                              const AfterImageCopy& copy, const AfterImageInputs& in,
                                                              uint32_t palette_base) {
    std::array<uint8_t, kAfterImageRecordBytes> record{};
    std::optional<formats::MobyLightMatrices> block;
    if (in.lights) {
        // The lighting is computed from the entry's unscaled axes in game order, not from the
        // swapped and scaled rows written further down.
        const formats::MobyLightMatrix m = {entry.pose[0], entry.pose[1], entry.pose[2]};
        const uint32_t colour =
            uint32_t{in.colour[0]} | uint32_t{in.colour[1]} << 8 | uint32_t{in.colour[2]} << 16;
        block = formats::light_matrices(m, *in.lights, in.light_word, colour, 0x80);
        // The lighting rows as the moby writer lays them out (bytes 64 to 191).
        const std::array<uint8_t, 192> head = encode_moby_instance({}, {}, copy.scale, &*block);
        // Only the lighting part of `head` is kept; the first 64 bytes of the record come from the
        // entry's own rows below.
        std::copy(head.begin() + 64, head.end(), record.begin() + 64);
    }
    const std::array<std::array<float, 4>, 4> rows = afterimage_instance_rows(entry, copy.scale);
    for (size_t r = 0; r < 4; ++r) std::memcpy(record.data() + 16 * r, qz::at(rows, r).data(), 16);
    afterimage_put_u32(record.data() + 192, palette_base);
    afterimage_put_u32(record.data() + 196, block ? 0 : 2);  // light mode; 2: unlit
    return record;
}

bool afterimage_update(AfterImageBuffers& b, uint64_t tick, const AfterImageInputs& in) {
    // The changed flags keep their old values on this path, so a caller must not act on them after
    // a false return; run leaves at once.
    if (b.state == 1 && tick == b.last_tick) return false;
    b.last_tick = tick;
    b.instances_changed = b.joints_changed = false;
    const uint32_t e = b.joints_each;
    // A copy's class as the lists name theirs (16 bits); a class id out of
    // that range matches no list.
    std::array<std::optional<uint16_t>, 2> copy_classes{};
    // The range test comes before the narrowing so that an id such as 0x10000 cannot pass for
    // class 0. A copy left without a class here gets no entries.
    for (size_t t = 0; t < 2; ++t) {
        const std::optional<AfterImageCopy>& c = qz::at(b.copies, t);
        if (c && c->record.class_id >= 0 && c->record.class_id <= 0xFFFF)
            qz::at(copy_classes, t) = game::narrow<uint16_t>(c->record.class_id);
    }
    const auto entries = afterimage_slot_entries(in.lists, copy_classes);
    for (size_t h = 0; h < kAfterImageSlots; ++h) {
        const game::AfterImageRecord* entry = qz::at(entries, h);
        qz::at(b.shown, h) = entry != nullptr;
        // A hidden slot keeps its old bytes and causes no upload; they are compared again once the
        // slot has an entry.
        if (!entry) continue;
        const size_t t = h / kAfterImageSlotsPerList;
        // The dereference holds because afterimage_slot_entries fills a slot only when
        // copy_classes has a value for its list, and that value is set only from an existing copy.
        const AfterImageCopy& copy = *qz::at(b.copies, t);
        const uint32_t base = game::narrow<uint32_t>(size_t{e} * h);
        const auto record = afterimage_record(*entry, copy, in, base);
        // The |= evaluates its right side even when the flag is already true. A short-circuiting
        // || would skip the copy for later slots.
        b.instances_changed |= afterimage_copy_in(b.instance_bytes, h * kAfterImageRecordBytes, record);

        // The pose: the entry's own state, or the list's live one for 255.
        formats::MobyAnimState state = afterimage_entry_state(*entry);
        // The live pose replaces the whole state, phase included, not just the sequence. Without
        // one, the entry's own state is used with the snapshot number still in it.
        if (state.current_sequence == formats::kSnapshotSequence && qz::at(in.live, t)) state = *qz::at(in.live, t);
        // The palette is requested at the shared size e rather than copy.joints, to match the room
        // set aside for a slot.
        const std::vector<std::array<float, 16>> joints =
            gameplay::hero_joint_matrices(copy.pose.get(), state, e, nullptr);
        b.joints_changed |= afterimage_copy_in(
            b.joint_bytes, size_t{base} * kAfterImageJointBytes,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(joints.data()), joints.size() * 64));
    }
    return true;
}

std::string describe_afterimage_copies(const AfterImageBuffers& b) {
    std::string out;
    for (size_t t = 0; t < 2; ++t) {
        const std::optional<AfterImageCopy>& c = qz::at(b.copies, t);
        out += t == 0 ? "" : ", ";
        out += c ? fmt::format("copy {} class {} ({} joints)", t, c->record.class_id, c->joints)
                 : fmt::format("copy {} absent", t);
    }
    return out + fmt::format(", {} joints a slot", b.joints_each);
}

std::string describe_afterimage_slots(const std::array<bool, kAfterImageSlots>& shown) {
    std::string out;
    for (size_t h = 0; h < kAfterImageSlots; ++h)
        if (qz::at(shown, h)) out += fmt::format(" {}", h);
    return out.empty() ? "no slots" : "slots" + out;
}

HeroMobyFound find_hero_moby(const game::MobyArray& table) {
    for (uint64_t i = 0; i < table.size(); ++i) {
        const game::MobyRecord& m = table[i];
        if (m.class_id == 0 && m.state <= 252 && m.always_active != 0) return {true, i};
    }
    return {false, table.size()};
}

std::array<std::optional<AfterImageCopy>, 2> afterimage_level_copies(
    const LevelData& level, const std::function<Res<GadgetClassSet>()>& gadget_classes) {
    std::array<std::optional<AfterImageCopy>, 2> out;
    const MobyLevelData& mobys = level.mobys;
    // Instances and light records are read with the same index, so the walk stops at the end of
    // the shorter table.
    const size_t n = std::min(mobys.instances.size(), mobys.light_records.size());
    for (size_t j = 0; j < n; ++j) {
        if (mobys.instances[j].i32(moby_instance::kClassId) != 0) continue;
        const MobyLightRecord& light = mobys.light_records[j];
        // From here on a failure ends the search: only the first instance of class 0 is
        // considered, and later ones are not tried in its place.
        if (light.kind == MobyLightKind::NoClass) break;
        const uint64_t c = light.class_index;
        if (c >= mobys.classes.size() || c >= level.class_data.size() || !qz::at(level.class_data, c)) break;
        AfterImageCopy copy;
        copy.record = qz::at(mobys.classes, c);
        copy.pose = qz::at(level.class_data, c);
        copy.scale = light.scale.to_host();
        copy.joints = gameplay::hero_joint_palette_size(copy.record.cls);
        out[0] = std::move(copy);
        break;
    }
    if (!gadget_classes) return out;
    auto set = gadget_classes();
    if (!set) {
        // A failed read costs only copy 1; copy 0, made above, is still returned.
        log_warn("after-images", "no class {} copy: {}", kAfterImageTrailClass, set.error().alternate());
        return out;
    }
    for (const formats::GadgetClass& g : set->gadgets) {
        if (g.class_id != kAfterImageTrailClass) continue;
        auto sequences = formats::parse_moby_sequences(g.bytes, g.cls.sequence_pointers);
        if (!sequences) {
            log_warn("after-images", "no class {} copy: {}", kAfterImageTrailClass, Error(sequences.error()).alternate());
            break;
        }
        AfterImageCopy copy;
        copy.record.cls = g.cls;
        copy.record.entry = g.class_entry;
        copy.record.class_id = g.class_id;
        copy.pose = std::make_shared<const formats::MobyBindPose>(
            formats::moby_class_bind_pose(g.cls, std::move(sequences).value()));
        // Copy 0 takes its scale from a placed instance's light record; this copy takes it from
        // the class itself.
        copy.scale = moby_class::scale(copy.record).to_host();
        copy.joints = gameplay::hero_joint_palette_size(copy.record.cls);
        out[1] = std::move(copy);
        break;
    }
    return out;
}

void AfterImageRun::run(platform::World& world) {
    // 1. A new level drops the copies.
    const LevelGeneration* generation = world.resource<LevelGeneration>();
    // A missing generation counts as a value of its own, so losing the resource after a level also
    // drops the copies.
    const std::optional<uint64_t> now = generation ? std::optional<uint64_t>(generation->value) : std::nullopt;
    if (now != seen) {
        seen = now;
        // A fresh AfterImageBuffers has state 2, which is what triggers the rebuild in step 3.
        buffers = AfterImageBuffers{};
        cache.reset();
        slots.reset();
    }
    // 2. Nothing without a game.
    const gameplay::Play* play = world.resource<gameplay::Play>();
    const LevelData* level = world.resource<LevelData>();
    if (!play || !level) return;
    platform::StorageBuffers* storage = world.resource_bypass_change<platform::StorageBuffers>();

    // 3. The copies and their buffers, once per level.
    if (buffers.state == 2) {
        std::function<Res<GadgetClassSet>()> read = gadget_classes;
        // The level number is captured by value, so the reader does not depend on the `level`
        // pointer.
        if (!read) read = [at = level->level] { return level_gadget_classes(data_root(), at); };
        afterimage_build(buffers, afterimage_level_copies(*level, read));
        std::fputs(fmt::format("after-images: {}\n", describe_afterimage_copies(buffers)).c_str(), stdout);
        std::fflush(stdout);
        // Without storage the byte arrays are still built and updated, but cache and slots stay
        // null and the drawing step is passed over.
        if (storage) {
            instance_buffer = storage->add({buffers.instance_bytes, "after-images: instance records"});
            joint_buffer = storage->add({buffers.joint_bytes, "after-images: joint matrices"});
            lod_buffer = storage->add({moby_lod_record_defaults(kAfterImageSlots), "after-images: LOD records"});
            if (const MobyOcclusion* occlusion = world.resource<MobyOcclusion>()) {
                // The cache takes the three handles added just above, so they must exist first;
                // the fog, normals and colours are shared with the moby occlusion's own.
                cache = std::make_shared<MobyRenderCache>(MobyRenderCache::over(
                    occlusion->cache.fog,
                    {instance_buffer, joint_buffer, occlusion->normal_buffer, occlusion->colour_buffer, lod_buffer}));
                slots = std::make_shared<MobyDynamicSlots>();
            }
        }
    }

    // 4 to 9. The slots' records and poses.
    const game::MobyArray& mobys = play->game.tick.mobys;
    AfterImageInputs in;
    const game::HeroRecord& hero_record = play->game.tick.hero;
    // The second view points into `trail`'s own vector, so it must be used up before trail() is
    // called again.
    in.lists = {hero_afterimage_list(hero_record), trail.trail(hero_record)};
    if (play->hero_moby < mobys.size()) in.live[0] = mobys[play->hero_moby].anim;
    // The trail's images take their animation from the model in the hand.
    if (hero_record.held_item) in.live[1] = hero_record.held_item->layer.anim;
    // With no such moby the defaults stay: light word 0 and colour 0x40 in all three components.
    if (const HeroMobyFound hero = find_hero_moby(mobys); hero.found) {
        const game::MobyRecord& m = mobys[hero.row];
        in.light_word = m.render_word;
        in.colour = {m.colour[0], m.colour[1], m.colour[2]};
    }
    in.lights = level->mobys.lights ? &level->mobys.lights->lights : nullptr;
    // On a repeated tick the slots and GPU buffers already match, so the rest of the run is
    // skipped.
    if (!afterimage_update(buffers, play->game.tick.frame, in)) return;
    // `traced` starts empty and so differs from any slot set, which makes the first traced run
    // print even when no slot is shown.
    if (traced != buffers.shown && gameplay::play_trace_enabled()) {
        traced = buffers.shown;
        std::fputs(fmt::format("after-images: tick {} {}\n", play->game.tick.frame,
                               describe_afterimage_slots(buffers.shown)).c_str(), stdout);
        std::fflush(stdout);
    }

    // 7 and 10. Each slot shown or hidden.
    std::optional<MobySpawnAssets> assets = storage && cache && slots ? moby_spawn_assets(world, level->textures)
                                                                       : std::optional<MobySpawnAssets>{};
    if (assets) {
        for (size_t h = 0; h < kAfterImageSlots; ++h) {
            // An empty spec is passed on for a slot that shows nothing, so that hidden slots are
            // handled in the same call.
            std::optional<DynamicSlotSpec> spec;
            if (qz::at(buffers.shown, h)) {
                const AfterImageCopy& copy = *qz::at(buffers.copies, h / kAfterImageSlotsPerList);
                DynamicSlotSpec s;
                s.cls = &copy.record;
                float position[3];
                // Byte 48 is the record's fourth row, the position already in render axes. For
                // slot 2 it is read from byte 2 x 208 + 48 = 464.
                std::memcpy(position, buffers.instance_bytes.data() + h * kAfterImageRecordBytes + 48, 12);
                s.position = {position[0], position[1], position[2]};
                spec = s;
            }
            spawn_moby_lod_meshes(*cache, *slots, *assets, *storage, lod_buffer, level->mobys,
                                  game::narrow<uint32_t>(h), spec);
        }
    }
    // 11. The uploads.
    if (!storage) return;
    if (buffers.instances_changed) gameplay::replace_storage_bytes(*storage, instance_buffer, buffers.instance_bytes);
    if (buffers.joints_changed) gameplay::replace_storage_bytes(*storage, joint_buffer, buffers.joint_bytes);
}

void AfterImagePlugin::build(platform::App& app) {
    // The system holds its own shared reference to the run state, which therefore outlives the
    // plugin object. Running before Propagate lets visibility changes made here count in the same
    // pass.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kDrawAfterImages, [run = run_](platform::World& w) { run->run(w); })
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine
