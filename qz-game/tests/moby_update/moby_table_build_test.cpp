/*
 * Checks how a level's placed instance records become a table of moby records. A slow,
 * rule-by-rule model is run beside mobys_from_instances on random input, and directed cases then
 * pin single rules with known numbers. The later tests follow the data outward: class headers into
 * templates, a saved section and the current visit into spawn progress, and both into
 * build_moby_table, which puts the created instances first and the dynamic slots after them.
 * Templates are both input and output, since creating an instance merges its mode bits into its
 * class's template. For that reason the table builds each start from a newly made template table.
 */
#include "qz-game/src/moby_update/moby_table_build.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/tests/support/placed_mobys.hpp"

namespace qz::game {
namespace {

using formats::MobyInstanceRecord;
using formats::SpawnEntry;
using formats::SpawnProgress;
using test::gameplay_of;
using test::Placed;
using test::record_of;
using test::records_of;

using formats::test::f;

// Gives a template whose has_update of 1 makes the starting flags 0, so flag checks see just the
// bits a test puts in. With anim_mode 2 neither of the two animation branches of the model
// applies.
ClassTemplate full_template(uint16_t id) {
    ClassTemplate t;
    t.class_id = id;
    t.spawn.has_update = 1;
    t.spawn.routine_address = 0x1234;
    t.spawn.scale = f(2.0f);
    t.spawn.anim_mode = 2;
    return t;
}

// ---- The straightforward model of the placed records --------------------------------

struct ModelTemplate {
    // False stands for a class without a template. Its record still gets created, with flags 7 and
    // none of the template's fields.
    bool present = false;
    MobySpawnTemplate t;
};

// What one created instance becomes, written from the rules as a reader
// would apply them one after the other.
MobyRecord model_record(const MobyInstanceRecord& r, uint64_t index, const ModelTemplate& mt,
                        const std::optional<std::vector<uint8_t>>& block, const SpawnEntry& e) {
    MobyRecord m;
    m.pvars.clear();
    m.reserved_pair = {0, 0};
    m.has_update = 0;
    m.routine_address = 0;
    m.colour = {0, 0, 0, 0};
    m.grid_rect = 0x80807f7f;
    // The same index is stored twice at different widths: the tag keeps the low 16 bits, so index
    // 65537 would give tag 1 while slot_index stays 65537.
    m.slot_tag = uint16_t(index);
    m.slot_index = uint32_t(index);
    m.class_id = uint16_t(r.i32(24));
    m.spawn_id = int16_t(r.i32(12));
    m.group = 255;
    m.damage_slot = 255;
    m.alpha = 128;
    m.applied_sequence = m.template_byte = m.looping_sound = m.looping_voice = 255;
    m.state = 0;
    bool full = false;
    if (!mt.present) {
        m.flags = 7;
    } else {
        const MobySpawnTemplate& t = mt.t;
        m.has_update = t.has_update;
        m.routine_address = t.routine_address;
        m.priority = t.priority;
        // The starting flags are 0 with an update and 2 without one. For a static class the next
        // step makes these 5 or 7, so a static class without an update ends at 7, just like a
        // class with no template.
        m.flags = t.has_update ? 0 : 2;
        // Only the lowest bit counts: simple values 1 and 3 take the short path, while 2 is
        // handled as a full class, the same as 0.
        if (t.simple & 1) {
            m.flags = uint16_t(m.flags | 5);
        } else {
            full = true;
            m.kept_in_grid = t.kept_in_grid;
            m.flags = uint16_t(m.flags | t.extra_flags);
            m.anim.speed = m.anim.step = f(1.0f);
            // The product must come from ps2_mul, because a host float product differs at the
            // extremes: the largest finite value times 2 gives infinity on the host and 0x7fffffff
            // here.
            m.scale = formats::ps2_mul(t.scale, Ps2Float::from_bits(r.u32(28)));
            if (t.colour_flag) {
                m.flags |= 0x10;
                m.colour_override = t.colour;
            }
            m.template_byte = t.template_byte;
            m.template_width_a = t.width_a ? 24 : 0;
            if (t.width_b) {
                m.template_width_b = 24;
                m.flags |= 0x400;
            }
            // This comes after the template's extra flags are merged, so it also clears a bit 2
            // gathered from an earlier instance. The record's own mode bits are merged later and
            // can set it again.
            if (t.anim_mode != 2 && t.mode_limit > 1) m.flags &= uint16_t(~2);
            // Reached only when the bit above was not cleared by mode_limit. class_driven must be
            // exactly 1, so 2 leaves the speed at 1.0; the step stays 1.0 in either case.
            if (t.anim_mode != 2 && t.mode_limit <= 1 && t.class_driven == 1) {
                m.anim.speed = f(0.0f);
                if (t.anim_mode == 1) {
                    m.flags |= 0x40;
                    m.anim.hold = 1;
                }
            }
            m.hero_candidate = 1;
        }
    }
    // From here on the fields come from the entry and the instance, whether or not a template was
    // found. The cast is signed: a group_slot of 255 becomes -1 and 254 becomes -2.
    m.reward_slot = int8_t(e.group_slot);
    m.base_reward = int16_t(e.kept_value);
    m.respawn_group = r.u8(4);
    m.spawn_mark = uint16_t(r.u32(32));
    m.activation_distance = uint8_t(r.u32(36));
    m.position = {Ps2Float::from_bits(r.u32(48)), Ps2Float::from_bits(r.u32(52)), Ps2Float::from_bits(r.u32(56)), {}};
    m.rotation = {Ps2Float::from_bits(r.u32(60)), Ps2Float::from_bits(r.u32(64)), Ps2Float::from_bits(r.u32(68)), {}};
    m.group = r.u8(72);
    // Any nonzero word gives the same 0x7f80; its value is not kept.
    m.reserved_7f80 = r.u32(92) ? 0x7f80 : 0;
    if (block) m.pvars = *block;
    // The instance's own bits go in last, on top of what the template gave, so no template rule
    // can remove them.
    m.flags = uint16_t(m.flags | r.u16(96));
    // The three words are added with weights, not packed byte by byte, so a word above 255 carries
    // into the next channel. Words 257, 2 and 0 give 257 + 512 = 769 = 0x301, hence the bytes 1, 3
    // and 0. Random words are nearly always that large, so masking each word separately would not
    // agree.
    const uint32_t c = r.u32(100) + 256 * r.u32(104) + 65536 * r.u32(108);
    m.colour = {uint8_t(c & 0xff), uint8_t((c >> 8) & 0xff), uint8_t((c >> 16) & 0xff), 0};
    m.render_word = r.u32(112);
    // The neighbour's bounds update, without class data.
    if (full) moby_update_bounds(m, nullptr);
    return m;
}

// Picks by position, so repeating a value raises its odds: in {0, 0, 1, 2, 3} the 0 comes up two
// times in five. The list must not be empty, as size() - 1 would wrap around.
uint32_t pick(std::mt19937& g, std::initializer_list<uint32_t> choices) {
    return *(choices.begin() + std::uniform_int_distribution<size_t>(0, choices.size() - 1)(g));
}

TEST(MobysFromInstances, AgreesWithThePlainModelOverRandomInstances) {
    // The seed is fixed so that a failing round comes back on the next run. The distribution in
    // pick is not specified bit for bit by the standard, so another standard library may draw
    // other rounds; the model and the tested function still get the same input.
    std::mt19937 g(20261219);
    for (int round = 0; round < 200; ++round) {
        // Templates for classes 0..5 (some missing), instances of classes 0..7.
        ClassTemplateTable templates;
        for (uint16_t id = 0; id < 6; ++id) {
            // Leaves out about one class in five. Instances also use classes 6 and 7, which have
            // no template in any round.
            if (g() % 5 == 0) continue;
            ClassTemplate t;
            t.class_id = id;
            MobySpawnTemplate& s = t.spawn;
            s.has_update = g() % 2;
            s.routine_address = g();
            s.colour_flag = uint8_t(g() % 2);
            s.colour = g();
            s.scale = Ps2Float::from_bits(pick(g, {0x3f800000, 0x40000000, 0x7f7fffff, 0x00400000, 0xbf000000, uint32_t(g())}));
            s.anim_mode = uint8_t(pick(g, {0, 1, 2}));
            s.mode_limit = uint8_t(pick(g, {0, 1, 2, 30}));
            // The mask leaves out bits 1, 2, 0x10 and 0x40, so when one of those shows up in a
            // record it came from a rule or from an instance's mode bits, not from the drawn
            // template.
            s.extra_flags = uint16_t(g() & 0x0f2c);
            s.simple = uint8_t(pick(g, {0, 0, 1, 2, 3}));
            s.kept_in_grid = uint8_t(g());
            s.priority = uint8_t(g());
            s.width_a = uint8_t(pick(g, {0, 1, 7}));
            s.class_driven = uint8_t(pick(g, {0, 1, 2}));
            s.template_byte = uint8_t(g());
            s.width_b = uint8_t(pick(g, {0, 1}));
            templates.emplace(id, t);
        }
        const size_t n = g() % 12;
        std::vector<MobyInstanceRecord> instances;
        for (size_t i = 0; i < n; ++i) {
            MobyInstanceRecord r;
            // All bytes are drawn at random first, and the two fields that must stay in a small
            // range are then written over them. In the other order the random fill would destroy
            // them.
            for (auto& b : r.bytes) b = uint8_t(g());
            // Class ids in a small range so classes repeat; pvar indices near the blocks.
            const int32_t cls = int32_t(g() % 8);
            std::memcpy(&r.bytes[24], &cls, 4);
            // Gives -2 to 3 against three blocks: -2, -1 and 3 lie outside and leave the private
            // variables empty, 0 and 2 find filled blocks, and 1 finds the one left at its
            // default.
            const int32_t pvar = int32_t(g() % 6) - 2;
            std::memcpy(&r.bytes[88], &pvar, 4);
            instances.push_back(r);
        }
        formats::PvarBlocks blocks(3);
        blocks[0] = std::vector<uint8_t>{1, 2, 3};
        blocks[2] = std::vector<uint8_t>(g() % 40, 9);
        std::vector<SpawnEntry> entries;
        // The entries cover a leading part of the instances, from none to all of them, so the rule
        // for instances without an entry is drawn as well.
        const size_t with_entries = n == 0 ? 0 : g() % (n + 1);
        for (size_t i = 0; i < with_entries; ++i) {
            entries.push_back({uint16_t(g()), uint16_t(g()), uint8_t(pick(g, {0, 5, 63, 0xfe, 0xff})),
                               uint8_t(pick(g, {0, 1, 1, 2}))});
        }

        // The model walks the same instances with its own copy of the templates.
        std::map<uint16_t, MobySpawnTemplate> model_templates;
        // The copy has to be taken before mobys_from_instances runs. That call merges mode bits
        // into the templates, and a later copy would start the model from bits that should still
        // be arriving one instance at a time.
        for (const auto& [id, t] : templates) model_templates[id] = t.spawn;
        std::vector<MobyRecord> want;
        std::vector<std::optional<uint64_t>> want_map;
        std::vector<uint64_t> want_created, want_not;
        for (size_t i = 0; i < n; ++i) {
            // An instance past the end of the entries is created, with these values in place of an
            // entry's.
            SpawnEntry e{0, 0, 255, 1};
            if (i < entries.size()) e = entries[i];
            // Only 1 creates; 0 and 2 both skip. A skipped instance takes no slot and does not
            // pass its mode bits on. With three instances and only the middle one skipped, the map
            // is 0, none, 1, the created list 0, 2 and the other list 1.
            if (e.spawn != 1) {
                want_map.push_back(std::nullopt);
                want_not.push_back(i);
                continue;
            }
            const uint16_t cls = uint16_t(instances[i].i32(24));
            ModelTemplate mt;
            if (model_templates.contains(cls)) mt = {true, model_templates[cls]};
            const int32_t pvar = instances[i].i32(88);
            std::optional<std::vector<uint8_t>> block;
            if (pvar >= 0 && pvar < 3) block = blocks[size_t(pvar)];
            // Must run before the record is pushed, while the size is still the slot the record
            // will get.
            want_map.push_back(want.size());
            want_created.push_back(i);
            want.push_back(model_record(instances[i], want.size(), mt, block, e));
            // Merged only after the record is made, so the bits reach later instances of the class
            // through the template. Without the check for a template, the subscript would add an
            // entry for a class that has none, and its next instance would count as templated.
            if (mt.present) model_templates[cls].extra_flags |= instances[i].u16(96);
        }

        const PlacedMobys got = mobys_from_instances(instances, templates, blocks, entries);
        ASSERT_EQ(got.records.size(), want.size()) << "round " << round;
        for (size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(got.records[k], want[k]) << "round " << round << " record " << k;
        }
        EXPECT_EQ(got.instance_map, want_map) << "round " << round;
        EXPECT_EQ(got.created, want_created);
        EXPECT_EQ(got.not_created, want_not);
        // The merged bits are a result in their own right, since later spawns read the same
        // templates, so they are compared as well as the records.
        for (const auto& [id, t] : templates) EXPECT_EQ(t.spawn.extra_flags, model_templates[id].extra_flags);
    }
}

TEST(MobysFromInstances, ScaleIsTheConsoleProduct) {
    struct Case {
        uint32_t template_scale, instance_scale, want;
    };
    // All values are raw bit patterns. Two kinds of row set the console product apart from an IEEE
    // one: 0x7f7fffff x 2 would be infinity, 0x7f800000, and 0x00400000 x 2 would be 0x00800000
    // instead of zero.
    const Case cases[] = {
        {0x40000000, 0x3f000000, 0x3f800000},  // 2 x 0.5
        {0x7f7fffff, 0x40000000, 0x7fffffff},  // overflow: the sign and every other bit
        {0xff7fffff, 0x40000000, 0xffffffff},
        {0x00400000, 0x40000000, 0x00000000},  // a zero-exponent operand gives zero
        {0x80400000, 0x40000000, 0x80000000},  // of the product's sign
        {0x3f800001, 0x3f800001, 0x3f800002},  // the mantissa truncated
    };
    for (const Case& c : cases) {
        ClassTemplateTable templates{{3, full_template(3)}};
        templates[3].spawn.scale = Ps2Float::from_bits(c.template_scale);
        Placed p{.class_id = 3, .scale_bits = c.instance_scale};
        const auto got = mobys_from_instances(records_of({p}), templates, {}, {});
        ASSERT_EQ(got.records.size(), 1u);
        // Compared as bits because 0x7fffffff read as a host float is a NaN, which equals nothing,
        // and because a float comparison would take 0x80000000 and 0 as equal.
        EXPECT_EQ(got.records[0].scale.bits, c.want) << std::hex << c.template_scale << " x " << c.instance_scale;
    }
}

TEST(MobysFromInstances, ModeBitsOfEarlierInstancesReachLaterOnesThroughTheTemplate) {
    ClassTemplateTable templates{{3, full_template(3)}, {4, full_template(4)}};
    templates[4].spawn.simple = 1;
    const std::vector<Placed> placed = {{.class_id = 3, .mode_bits = 0x0100},
                                        {.class_id = 3, .mode_bits = 0x8000},
                                        {.class_id = 3},
                                        {.class_id = 4, .mode_bits = 0x1000},
                                        {.class_id = 4}};
    const auto got = mobys_from_instances(records_of(placed), templates, {}, {});
    ASSERT_EQ(got.records.size(), 5u);
    // The first record has only its own 0x0100. The second adds 0x8000 to the 0x0100 now in the
    // template, giving 0x8100, and the third has no bits of its own yet shows the same 0x8100.
    EXPECT_EQ(got.records[0].flags, 0x0100);
    EXPECT_EQ(got.records[1].flags, 0x8100);
    EXPECT_EQ(got.records[2].flags, 0x8100);
    // Static classes take the flags 5 only, but their template gathers the bits all the same.
    EXPECT_EQ(got.records[3].flags, 0x1005);
    // The fourth instance put 0x1000 into this class's template, but the static path does not read
    // extra_flags, so only 5 is left.
    EXPECT_EQ(got.records[4].flags, 0x0005);
    EXPECT_EQ(templates[3].spawn.extra_flags, 0x8100);
    EXPECT_EQ(templates[4].spawn.extra_flags, 0x1000);
    // A spawn from the template afterwards carries them too.
    EXPECT_EQ(class_spawn_template(templates, 3)->extra_flags, 0x8100);
}

TEST(MobysFromInstances, ClassDataGivesTheBoundsSphere) {
    auto pose = std::make_shared<formats::MobyBindPose>();
    formats::MobySequence s;
    s.header[16] = 1;
    // Sphere centre (0, 0, 0), radius 2 (x 1024 units).
    pose->sequences.push_back(s);
    ClassTemplateTable templates{{3, full_template(3)}};
    templates[3].class_data = pose;
    templates[3].model_marker = 0;
    Placed p{.class_id = 3, .position = {1.0f, 2.0f, 3.0f}};
    const auto got = mobys_from_instances(records_of({p}), templates, {}, {});
    ASSERT_EQ(got.records.size(), 1u);
    // Starts from the built record with its bounds and counter cleared and computes them again
    // with the same pose, so the two must agree whatever the function does. The literal checks
    // below then fix the scale: with a centre of zero, positions 1 and 3 become 1024 and 3072.
    MobyRecord want = got.records[0];
    want.bounds = {};
    want.change_counter = 0;
    moby_update_bounds(want, pose.get());
    EXPECT_EQ(got.records[0].bounds, want.bounds);
    EXPECT_EQ(got.records[0].bounds.x, f(1024.0f));
    EXPECT_EQ(got.records[0].bounds.z, f(3072.0f));
}

// ---- Class templates ---------------------------------------------------------------

TEST(ClassTemplates, PriorityFollowsTheFirstAppearanceAndExtraClassesAreStatic) {
    RegistryMaps maps = registry_maps_empty();
    maps.class_codes[100] = {kNoUpdateCode, 0};
    maps.class_codes[101] = {kNoUpdateCode, 0};
    maps.class_codes[102] = {kNoUpdateCode, 0};
    maps.class_codes[103] = {kNoUpdateCode, 0};
    maps.class_codes[112] = {kNoUpdateCode, 0};
    maps.class_routines[101] = kUnportedRoutine;
    // Class 102 is mapped to a routine other than kUnportedRoutine and must come out with
    // has_update 0, in contrast to class 101, which is mapped to that constant and comes out with
    // 1.
    maps.class_routines[102] = 0x2bd108;
    auto animated = std::make_shared<formats::MobyBindPose>();
    formats::MobySequence s;
    s.header[16] = 12;
    s.header[17] = 0x80;
    animated->sequences.push_back(s);
    const LevelClassSource classes[] = {
        {.class_id = 100, .scale = f(0.5f), .flags_word = 0x20, .grid = 1},
        {.class_id = 531, .manipulation_word = 0xabc, .manipulation_present = 1, .class_data = animated},
        {.class_id = 100, .grid = 3, .marker_a = 1, .companion_word = 5},
        {.class_id = 101},
    };
    // The low half of 0x00050070 is 0x70, which is 112, at position 0. Class 531 already has a
    // template but still uses up position 1, so 102 gets priority 2 and 103 gets 3. With 100, 531
    // and 101 from the level, that makes six templates.
    const uint32_t extra[] = {0x00050070, 531, 102, 103};
    const ClassTemplateTable t = build_class_templates(classes, extra, maps);
    ASSERT_EQ(t.size(), 6u);
    // A repeated class keeps its first position and takes the later header.
    EXPECT_EQ(t.at(100).spawn.priority, 0);
    EXPECT_EQ(t.at(100).spawn.kept_in_grid, 3);
    EXPECT_EQ(t.at(100).spawn.kind_word, 5u);
    EXPECT_EQ(t.at(100).spawn.anim_mode, 2);
    EXPECT_EQ(t.at(100).model_marker, ~uint64_t{0});
    EXPECT_EQ(t.at(531).spawn.priority, 1);
    EXPECT_EQ(t.at(531).spawn.anim_mode, 1);
    EXPECT_EQ(t.at(531).spawn.mode_limit, 12);
    EXPECT_EQ(t.at(531).spawn.colour, 0xabcu);
    EXPECT_EQ(t.at(531).spawn.has_update, 1u);
    EXPECT_EQ(t.at(531).spawn.routine_address, class_routine_address(maps, 531).second);
    EXPECT_EQ(t.at(531).model_marker, 0u);
    // This is the fourth header but the third distinct class; the repeated 100 uses up no
    // priority.
    EXPECT_EQ(t.at(101).spawn.priority, 2);
    // Without a port: the stand-in routine, flagged only for a class mapped to it.
    EXPECT_EQ(t.at(100).spawn.has_update, 0u);
    EXPECT_EQ(t.at(100).spawn.routine_address, kUnportedRoutine);
    EXPECT_EQ(t.at(101).spawn.has_update, 1u);
    EXPECT_EQ(t.at(101).spawn.routine_address, kUnportedRoutine);
    // The extra list: the low half is the id, positions count the held ones.
    EXPECT_EQ(t.at(102).spawn.priority, 2);
    EXPECT_EQ(t.at(102).spawn.simple, 1);
    EXPECT_EQ(t.at(102).spawn.anim_mode, 2);
    EXPECT_EQ(t.at(102).spawn.has_update, 0u);
    EXPECT_EQ(t.at(103).spawn.priority, 3);
    EXPECT_EQ(t.at(112).spawn.priority, 0);
    EXPECT_EQ(t.at(112).spawn.extra_flags, 0);
    EXPECT_EQ(t.at(112).model_marker, ~uint64_t{0});
}

// ---- Progress -----------------------------------------------------------------------

TEST(LevelProgress, SectionFieldsAndVisit) {
    // Three areas follow each other: 256 bytes of id bits at 2048, 64 four-byte words at 2304 and
    // 16 bytes at 2560. Spawn id n is bit n % 8 of byte n / 8, so 2047 is bit 7 of byte 255. The
    // first and last element of each area are set to catch an offset or a length that is off by
    // one.
    std::vector<uint8_t> section(kLevelSaveSectionSize);
    section[2048] = 0x01;        // spawn id 0
    section[2048 + 255] = 0x80;  // spawn id 2047
    section[2304] = 0x34;
    section[2305] = 0x12;
    section[2306] = 0xff;  // the high half of the word is dropped
    section[2304 + 4 * 63] = 7;
    section[2560] = 0xff;
    section[2575] = 3;
    SpawnProgress p = level_entry_record(std::span<const uint8_t>(section));
    EXPECT_EQ(p.id_bits[0], 1);
    EXPECT_EQ(p.id_bits[255], 0x80);
    EXPECT_EQ(p.group_slots[0], 0x1234);
    EXPECT_EQ(p.group_slots[63], 7);
    EXPECT_EQ(p.key_table[0], 0xff);
    EXPECT_EQ(p.key_table[15], 3);
    EXPECT_TRUE(p.id_set.empty());

    const SpawnProgress none = level_entry_record(std::nullopt);
    EXPECT_EQ(none.id_bits, (std::array<uint8_t, 256>{}));
    EXPECT_EQ(none.key_table, (std::array<uint8_t, 16>{}));
    // Ends two bytes into the id bits: those two are taken, and what the section does not reach
    // stays zero.
    const std::vector<uint8_t> short_section(2050, 0xff);
    const SpawnProgress cut = level_entry_record(std::span<const uint8_t>(short_section));
    EXPECT_EQ(cut.id_bits[1], 0xff);
    EXPECT_EQ(cut.id_bits[2], 0);

    VisitProgress v;
    v.deaths = {4, -1};
    v.never_again = {{9, 1}};
    // Pairs of level and spawn id, applied here for level 3. Id 17 is bit 1 of byte 2, and id 18
    // of level 4 would be bit 2 of the same byte, so taking the wrong level would turn the
    // expected 0x02 into 0x06. Id 2048 would need byte 256, one past the array.
    v.killed_ever = {{3, 17}, {4, 18}, {3, 2047}, {3, 2048}};
    apply_visit_record(p, v, 3);
    EXPECT_EQ(p.id_set, (std::set<int32_t>{-1, 4}));
    EXPECT_EQ(p.id_flags, (std::map<int32_t, uint8_t>{{9, 1}}));
    EXPECT_EQ(p.id_bits[2], 0x02);   // bit 17
    EXPECT_EQ(p.id_bits[255], 0x80);  // 2047 was set already; 2048 goes nowhere
}

// ---- The table ----------------------------------------------------------------------

TEST(DynamicSlots, CountFromTheInstanceSection) {
    const auto one = records_of({Placed{}});
    // The file carries a count of 9, so the expected 1 can only be the fallback and not a count
    // that was read after all.
    auto beyond = gameplay_of(one, 9);
    beyond[0x44] = 0xf0;  // the section offset points past the file
    beyond[0x45] = 0xff;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint64_t want;
    };
    // A count that can't be read or is below 1 gives one slot. The section offset takes the four
    // bytes from 0x44, which end at byte 71, so a file of 71 bytes is one byte too short to hold
    // it.
    const Case cases[] = {
        {"71 bytes", std::vector<uint8_t>(71, 0x40), 1},
        {"count 0", gameplay_of(one, 0), 1},
        {"count 1", gameplay_of(one, 1), 1},
        {"negative", gameplay_of(one, -7), 1},
        {"count 40", gameplay_of(one, 40), 40},
        {"section past the end", beyond, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(dynamic_slot_count(c.file), c.want) << c.name;

    std::vector<MobyRecord> placed(2);
    const MobyArray t = append_dynamic_slots(placed, 3);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t.first_dynamic, 2u);
    EXPECT_EQ(t.free_count, 0u);
    // The appended slots are numbered by their place in the whole table, 2 to 4, not from 0, and
    // state 255 marks them as not in use.
    for (uint64_t s = 2; s < 5; ++s) {
        EXPECT_EQ(t.records[s].state, 255);
        EXPECT_EQ(t.records[s].slot_index, s);
        EXPECT_EQ(t.records[s].grid_rect, 0u);
    }
}

struct TableLevel {
    std::vector<MobyInstanceRecord> instances;
    std::vector<uint8_t> gameplay;
    MobyTableInput input() const { return {instances, gameplay}; }
};

TableLevel level_of(const std::vector<Placed>& placed, int32_t dynamic,
                    const std::vector<std::vector<uint8_t>>& blocks = {}) {
    TableLevel l;
    l.instances = records_of(placed);
    // The file is built from the records just made, so the instances have to be filled in first;
    // that way both halves of the input describe the same level.
    l.gameplay = gameplay_of(l.instances, dynamic, blocks);
    return l;
}

TEST(BuildMobyTable, AdoptIndexAtOrPastTheCountIsAnErrorNamingBoth) {
    const TableLevel l = level_of({{.class_id = 3}, {.class_id = 3}}, 2);
    struct Case {
        uint64_t adopt;
        const char* want;
    };
    // The first row is the count itself, one past the last valid index. The largest 64-bit value
    // checks that the index is neither narrowed nor wrapped by adding 1 before the comparison, and
    // that it is printed unsigned.
    const Case cases[] = {
        {2, "adopted instance 2 is not among the level's 2 placed instances"},
        {3, "adopted instance 3 is not among the level's 2 placed instances"},
        {~uint64_t{0}, "adopted instance 18446744073709551615 is not among the level's 2 placed instances"},
    };
    for (const Case& c : cases) {
        ClassTemplateTable templates{{3, full_template(3)}};
        const auto r = build_moby_table(l.input(), templates, c.adopt, std::nullopt, 1, nullptr, std::nullopt);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.want);
    }
    ClassTemplateTable templates{{3, full_template(3)}};
    const auto last = build_moby_table(l.input(), templates, 1, std::nullopt, 1, nullptr, std::nullopt);
    ASSERT_TRUE(last.ok()) << last.error().message();
    // The adopted instance is left out of the placed ones, so only instance 0 is created. One
    // placed record means the first dynamic slot is 1, and the adopted one goes there.
    EXPECT_EQ(last->created, (std::vector<uint64_t>{0}));
    EXPECT_TRUE(last->adopted);
    EXPECT_EQ(last->adopted_index, 1u);
}

TEST(BuildMobyTable, DynamicSlotCountPastTheLimitIsAnErrorNamingBoth) {
    struct Case {
        int32_t dynamic;
        const char* error;  // null: built
    };
    const Case cases[] = {
        {65536, nullptr},
        {65537, "the level asks for 65537 dynamic moby slots, more than the 65536 a moby table is built with"},
        {0x7fffffff,
         "the level asks for 2147483647 dynamic moby slots, more than the 65536 a moby table is built with"},
    };
    for (const Case& c : cases) {
        const TableLevel l = level_of({{.class_id = 3}}, c.dynamic);
        ClassTemplateTable templates{{3, full_template(3)}};
        const auto r = build_moby_table(l.input(), templates, std::nullopt, std::nullopt, 1, nullptr, std::nullopt);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.dynamic;
            EXPECT_EQ(r.error().message(), c.error);
        } else {
            ASSERT_TRUE(r.ok()) << r.error().message();
            // The limit applies to the dynamic slots alone: with the one placed record the table
            // holds 65537 and is still accepted.
            EXPECT_EQ(r->table.size(), 1u + 65536u);
            EXPECT_EQ(r->table.first_dynamic, 1u);
        }
    }
}

TEST(BuildMobyTable, ProgressDecidesWhichInstancesAppear) {
    // Placement flag 4: left out when the killed-ever bit is set; flag 8: when
    // it died this visit; flags 1: when its mission is not under way.
    const std::vector<Placed> placed = {
        {.placement = 4, .spawn_id = 5, .class_id = 3},
        {.placement = 8, .spawn_id = 6, .class_id = 3},
        {.mission = 2, .placement = 1, .spawn_id = 7, .class_id = 3},
        {.class_id = 3, .pvar = 1},
    };
    const TableLevel l = level_of(placed, 4, {{1, 1}, {2, 2, 2}});
    std::vector<std::vector<uint8_t>> levels(3, std::vector<uint8_t>(kLevelSaveSectionSize));
    // Spawn id 5 is bit 5 of byte 0 of the id bits. Only section 2 is filled in, and 2 is the
    // level passed to the build, so reading a neighbouring section would leave all four instances
    // in place.
    levels[2][2048] = 1 << 5;   // spawn id 5 killed for good
    levels[2][2560 + 2] = 0xff;  // mission 2 not under way
    VisitProgress visit;
    visit.deaths = {6};

    struct Case {
        const char* name;
        bool table;
        bool with_visit;
        std::optional<std::array<uint8_t, 16>> missions;
        std::vector<uint64_t> created;
    };
    std::array<uint8_t, 16> active{};
    // Each row changes one input. Saved progress drops instance 0 by its id bit and 2 by its
    // mission byte. The visit's death of id 6 also drops 1. The override replaces the saved
    // mission bytes, and since its byte for mission 2 is not 0xff, instance 2 returns while 0 and
    // 1 stay out.
    const Case cases[] = {
        {"no level table entry", false, false, std::nullopt, {0, 1, 2, 3}},
        {"saved progress", true, false, std::nullopt, {1, 3}},
        {"and the visit", true, true, std::nullopt, {3}},
        {"mission override", true, true, active, {2, 3}},
    };
    for (const Case& c : cases) {
        ClassTemplateTable templates{{3, full_template(3)}};
        const auto table = c.table ? std::optional<std::span<const std::vector<uint8_t>>>(levels) : std::nullopt;
        const auto r = build_moby_table(l.input(), templates, std::nullopt, table, 2, c.with_visit ? &visit : nullptr,
                                        c.missions);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r->created, c.created) << c.name;
        EXPECT_EQ(r->table.first_dynamic, c.created.size()) << c.name;
        EXPECT_EQ(r->table.size(), c.created.size() + 4) << c.name;
        // Instance 3 is created in each of the rows and is the last one, so its block must follow
        // it to whatever slot it lands in: 3, 1, 0 and 1.
        EXPECT_EQ(r->table.records[c.created.size() - 1].pvars, (std::vector<uint8_t>{2, 2, 2})) << c.name;
    }
}

TEST(BuildMobyTable, AdoptedInstanceTakesADynamicSlot) {
    const std::vector<Placed> placed = {
        {.class_id = 3},
        {.mission = 20, .class_id = 790},
        {.class_id = 3, .position = {4, 5, 6}, .rotation = {0, 0, 1.5f}, .mode_bits = 0x8000},
    };
    const TableLevel l = level_of(placed, 3);
    // The two runs differ only in instance 1, which is either the class 790 one of mission 20 or
    // an ordinary class 3. It is created both times, so the slots stay the same, but its presence
    // decides whether the adopted record has flag bits 1 and 2.
    for (const bool npc_open : {false, true}) {
        ClassTemplateTable templates{{3, full_template(3)}};
        std::vector<MobyInstanceRecord> instances = l.instances;
        if (!npc_open) instances[1] = record_of({.class_id = 3});
        const auto r = build_moby_table({instances, l.gameplay}, templates, 2, std::nullopt, 1, nullptr, std::nullopt);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(r->created, (std::vector<uint64_t>{0, 1}));
        ASSERT_TRUE(r->adopted);
        ASSERT_EQ(r->adopted_index, 2u);
        const MobyRecord& m = r->table[2];
        // Free dynamic slots have state 255; 0 shows that the adopted instance has really taken
        // this one.
        EXPECT_EQ(m.state, 0);
        EXPECT_EQ(m.class_id, 3);
        EXPECT_EQ(m.position, (Ps2Vec{f(4), f(5), f(6), {}}));
        EXPECT_EQ(m.rotation, (Ps2Vec{f(0), f(0), f(1.5f), {}}));
        // The matrix is stored four values to a row, so index 4 is the x of row 1 and index 1 the
        // y of row 0. A transposed matrix would swap exactly these two. The instance's mode bits
        // are passed in because the rotation depends on them too.
        const formats::Ps2Mat34 rows = formats::moby_rotation_matrix(m.rotation, 0x8000);
        EXPECT_EQ(m.matrix[4], rows[1].x);
        EXPECT_EQ(m.matrix[1], rows[0].y);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.activation_distance, 16);
        EXPECT_EQ(m.anim.current_sequence, 1);
        EXPECT_EQ(m.anim.target_sequence, 1);
        EXPECT_EQ(m.anim.current_frame, 0);
        EXPECT_EQ(m.anim.phase, f(0));
        EXPECT_EQ(m.flags & 0x3, npc_open ? 0x3 : 0x0);
        EXPECT_EQ(m.kept_in_grid, 0);
    }
}

TEST(BuildMobyTable, PrivateVariableErrorsEndTheBuild) {
    TableLevel l = level_of({{.class_id = 3, .pvar = 0}}, 1, {{1, 2, 3, 4}});
    // Point the pvar moby link list's header word past the file so the reader fails.
    l.gameplay[80] = 0xf0;
    l.gameplay[81] = 0xff;
    l.gameplay[82] = 0xff;
    ClassTemplateTable templates{{3, full_template(3)}};
    const auto r = build_moby_table(l.input(), templates, std::nullopt, std::nullopt, 1, nullptr, std::nullopt);
    ASSERT_FALSE(r.ok());
    // Only the front of the chain is compared, which names the step that failed; the reader's own
    // message further down can change without breaking this test.
    EXPECT_EQ(r.error().chain().front(), "reading the placed mobys' private variables");
}

TEST(RespawnTrace, ListsTheMissionBytesAndEveryClass574Instance) {
    SpawnProgress p;
    p.key_table.fill(0xff);
    // Sets up a mix of states. Id 3 has a never-again value and a killed bit, while id 9 has only
    // a death this visit. Id 4000 lies beyond the 2048 id bits and mission 16 beyond the 16
    // mission bytes, and both must still print.
    p.key_table[1] = 0x0a;
    p.id_bits[0] = 1 << 3;
    p.id_flags[3] = 2;
    p.id_set.insert(9);
    const auto instances = records_of({{.mission = 1, .placement = 0x11, .spawn_id = 3, .class_id = 574},
                                       {.class_id = 12},
                                       {.mission = 16, .spawn_id = 9, .class_id = 574},
                                       {.spawn_id = 4000, .class_id = 574}});
    // One entry fewer than there are instances, so the last one is reported as created by default.
    // The outcome printed is the entry's decision and is not worked out again from the progress:
    // instance 0 reads as created although its killed bit is set. Class 12 prints no line but
    // still counts, so the numbers run 0, 2, 3.
    const std::vector<SpawnEntry> entries = {{0, 0, 255, 1}, {0, 0, 255, 1}, {0, 0, 255, 0}};
    EXPECT_EQ(respawn_trace_text(instances, entries, p),
              "respawn trace: death reload: mission bytes 0x15fc88 [ff, 0a, ff, ff, ff, ff, ff, ff, ff, ff, ff, ff, "
              "ff, ff, ff, ff]\n"
              "respawn trace:   instance 0 574 spawn id 3 flags 0x11 mission 1 -> created (never-again Some(2), death "
              "this visit false, killed ever true)\n"
              "respawn trace:   instance 2 574 spawn id 9 flags 0x0 mission 16 -> NOT created (never-again None, "
              "death this visit true, killed ever false)\n"
              "respawn trace:   instance 3 574 spawn id 4000 flags 0x0 mission 255 -> created (never-again None, "
              "death this visit false, killed ever false)\n");
}

}  // namespace
}  // namespace qz::game
