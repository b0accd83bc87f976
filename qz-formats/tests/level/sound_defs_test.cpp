/*
 * Builds level cores and gameplay files and checks the readers of sound definitions, sound
 * instances and environment sample points. The sound block of a core holds tables that turn stored
 * numbers into bank sounds; the definitions themselves come from the block or from the class
 * headers. A class without a header stays not present, and the gadget step fills such entries
 * later from separate headers, so it works on the result of the level read. Instances name a
 * private-variable block by index, which is looked up in a second call. Damaged input has to give
 * a particular error rather than a partial result.
 */
#include "qz-formats/src/level/sound_defs.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// A core with the sound block and the classes' headers (an empty header: the
// class is not in this level's data).
struct SoundCore {
    CoreWriter w;
    uint32_t block = 0;
    // Class entries and the remap lists in the block are paired by position, so `classes` must
    // have the order of the spec's class_remaps.
    SoundCore(const std::vector<uint8_t>& block_bytes, const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& classes) {
        for (const auto& [id, header] : classes) w.add_moby_class(id, header);
        block = w.add_data(block_bytes);
        w.set_word(kCoreSoundBlockWord, block);
    }
    // Parses the index at each call, so a set_word() made after construction takes effect in the
    // next read().
    CoreHeader header() const { return read_core_header(w.index(), w.data().size()).value(); }
    // The first span holds the sound block and the last one the class headers. Here they are the
    // same data; ClassHeadersTooShort passes a shorter last span to cut a header off.
    FResult<LevelSoundDefs> read() const { return read_level_sound_defs(w.data(), header(), w.data()); }
};

TEST(LevelSoundDefs, LevelAndClassDefinitionsRemappedOntoTheBank) {
    LevelSoundBlockSpec spec;
    spec.level_remap = {40, 41, 42};
    // Stored numbers 2, 3 (= the remap count: none), 0 and -1 (read before the table).
    spec.level_defs = {numbered_sound_def(2, 1), numbered_sound_def(3, 2), numbered_sound_def(0, 3),
                       numbered_sound_def(-1, 4)};
    spec.class_remaps = {{70, 71}, {80}, {90, 91}};
    // The definitions store the same number 7 but come out as 70 and 71: a class definition takes
    // the table slot of its own position, and its stored number plays no part.
    const std::vector<SoundDef> class_defs = {numbered_sound_def(7, 11), numbered_sound_def(7, 12),
                                              numbered_sound_def(7, 13)};
    SoundCore core(level_sound_block(spec), {{500, class_header_with_sound_defs({class_defs[0], class_defs[1]})},
                                             {501, class_header_with_sound_defs({})},
                                             {502, {}}});
    auto r = core.read();
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->remap, (std::vector<uint16_t>{40, 41, 42}));
    ASSERT_EQ(r->level_defs.size(), 4u);
    EXPECT_EQ(r->level_defs[0].bank_sound, 42);
    // 3 is not below the remap count of 3, so there is no bank sound and the result is -1.
    EXPECT_EQ(r->level_defs[1].bank_sound, -1);
    EXPECT_EQ(r->level_defs[2].bank_sound, 40);
    // -1 reads the u16 four bytes before the table: the 0xeeee filler of the
    // class entries' last remap... here the head's last class entry word.
    EXPECT_EQ(r->level_defs[3].bank_sound,
              static_cast<int16_t>(load_le16(core.w.data().data() + core.block + level_sound_block(spec)[4] - 4)));
    // Only the number may change. A definition built with the same second argument and given bank
    // sound 42 must equal the remapped one in every field compared.
    SoundDef plain = numbered_sound_def(0, 1);
    plain.bank_sound = 42;
    EXPECT_EQ(r->level_defs[0], plain);

    ASSERT_EQ(r->class_sounds.size(), 3u);
    const ClassSoundEntry& a = r->class_sounds[0];
    EXPECT_EQ(a.class_id, 500);
    EXPECT_TRUE(a.present);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.remap, (std::vector<uint16_t>{70, 71}));
    ASSERT_EQ(a.defs.size(), 2u);
    EXPECT_EQ(a.defs[0].bank_sound, 70);
    EXPECT_EQ(a.defs[1].bank_sound, 71);
    EXPECT_EQ(a.defs[1].extra, 0x1000 + 12);
    // A header without definitions is present and keeps none.
    EXPECT_TRUE(r->class_sounds[1].present);
    EXPECT_EQ(r->class_sounds[1].count, 0);
    EXPECT_TRUE(r->class_sounds[1].defs.empty());
    // No header: not present, the remap list kept for a gadget class.
    EXPECT_FALSE(r->class_sounds[2].present);
    EXPECT_EQ(r->class_sounds[2].remap, (std::vector<uint16_t>{90, 91}));

    // The second argument chooses the source: 1 searches the class entries by id, while 0 and 2
    // take the level's own definitions. An unknown class or an index equal to the number of
    // definitions gives no value, so only lookups that must succeed are dereferenced.
    EXPECT_EQ(find_sound_def(*r, 1, 500, 1)->bank_sound, 71);
    EXPECT_EQ(find_sound_def(*r, 1, 500, 2), std::nullopt);
    EXPECT_EQ(find_sound_def(*r, 1, 999, 0), std::nullopt);
    EXPECT_EQ(find_sound_def(*r, 0, 500, 0)->bank_sound, 42);  // the level's, whatever the class
    EXPECT_EQ(find_sound_def(*r, 2, 0, 3)->falloff, 4);
    EXPECT_EQ(find_sound_def(*r, 0, 0, 4), std::nullopt);
}

TEST(LevelSoundDefs, ClassDefinitionsTakeTheRawTablePastTheirCount) {
    // A class with three definitions and a remap count of 1: definitions 1 and
    // 2 read the next slots of the table all the same.
    LevelSoundBlockSpec spec;
    // The lists of the two classes lie one after the other in the block, so the slots behind {60}
    // are the second class's 61 and 62. Class 8 has no header and only supplies these slots. The
    // remap list that is kept still ends at its own count.
    spec.class_remaps = {{60}, {61, 62}};
    SoundCore core(level_sound_block(spec), {{7, class_header_with_sound_defs({numbered_sound_def(0, 1),
                                                                              numbered_sound_def(0, 2),
                                                                              numbered_sound_def(0, 3)})},
                                             {8, {}}});
    auto r = core.read();
    ASSERT_TRUE(r.ok()) << r.error();
    const auto& d = r->class_sounds[0].defs;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(r->class_sounds[0].remap, (std::vector<uint16_t>{60}));
    EXPECT_EQ(d[0].bank_sound, 60);
    EXPECT_EQ(d[1].bank_sound, 61);
    EXPECT_EQ(d[2].bank_sound, 62);
}

TEST(LevelSoundDefs, NoSoundBlock) {
    // The class has a header with a definition, yet nothing is returned for it: without a sound
    // block there are no class entries to attach definitions to.
    SoundCore core(level_sound_block({}), {{5, class_header_with_sound_defs({numbered_sound_def(0, 1)})}});
    core.w.set_word(kCoreSoundBlockWord, 0);
    auto r = core.read();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, LevelSoundDefs{});
    EXPECT_EQ(find_sound_def(*r, 1, 5, 0), std::nullopt);
    core.w.set_word(kCoreSoundBlockWord, 0x80000000u);  // negative
    EXPECT_EQ(*core.read(), LevelSoundDefs{});
}

TEST(LevelSoundDefs, Errors) {
    LevelSoundBlockSpec spec;
    spec.level_remap = {1, 2};
    spec.level_defs = {numbered_sound_def(0, 1)};
    spec.class_remaps = {{3}};
    const auto block = level_sound_block(spec);
    struct Case {
        const char* what;
        std::function<void(ByteBuilder& block, std::vector<uint8_t>& header)> edit;
        std::string want;
    };
    // The block's head has the offset and count of the level definitions at 0 and 2, those of the
    // level remap at 4 and 6, and an offset and count for the class from 8. A definition takes 32
    // bytes with its number at byte 26, and a remap slot takes 4, so number -2000 points 8000
    // bytes before the table. Byte 13 of a class header is its definition count; 200 of them need
    // 6400 bytes. In the last case the remap count is 0, but the class's definition still needs
    // the table.
    const Case cases[] = {
        {"negative definition count", [](ByteBuilder& b, auto&) { b.put_i16(2, -1); }, "negative remap count"},
        {"negative remap count", [](ByteBuilder& b, auto&) { b.put_i16(6, -2); }, "negative remap count"},
        {"negative remap offset", [](ByteBuilder& b, auto&) { b.put_i16(4, -3); }, "negative remap offset -3"},
        {"negative definitions offset", [](ByteBuilder& b, auto&) { b.put_i16(0, -8); }, "negative remap offset -8"},
        {"definitions past the data", [](ByteBuilder& b, auto&) { b.put_u16(2, 0x7fff); }, "level sound defs"},
        {"a remap table past the data", [](ByteBuilder& b, auto&) { b.put_i16(4, 0x7ff0); }, "u16"},
        {"a definition's number before the data",
         [](ByteBuilder& b, auto&) { b.put_i16(load_le16(b.bytes().data()) + 26, -2000); }, "u16"},
        {"a class entry's negative offset", [](ByteBuilder& b, auto&) { b.put_i16(8, -4); }, "negative remap offset -4"},
        {"class definitions past the header", [](auto&, std::vector<uint8_t>& h) { h[13] = 200; }, "class sound defs"},
        {"class definitions numbered from a negative offset",
         [](ByteBuilder& b, auto&) { b.put_i16(8, -6).put_i16(10, 0); }, "negative remap offset -6"},
    };
    for (const auto& c : cases) {
        // Block and header are built again for each case, so an edit never reaches the next one.
        ByteBuilder b;
        b.bytes() = block;
        std::vector<uint8_t> header = class_header_with_sound_defs({numbered_sound_def(0, 1)});
        c.edit(b, header);
        SoundCore core(b.bytes(), {{9, header}});
        auto r = core.read();
        ASSERT_FALSE(r.ok()) << c.what;
        // A range error is compared by its label alone, which keeps the cases free of layout
        // offsets; a message is compared whole.
        EXPECT_EQ(r.error().is_range() ? std::string(r.error().label) : r.error().text, c.want) << c.what;
    }
    // The block's own head cut short: the u16 range error at the offset.
    CoreWriter w;
    const uint32_t at = w.add_data(std::vector<uint8_t>(16, 0));
    // Leaves 5 bytes for the head. The words at 0 and 2 fit, and the one at 4 begins at the last
    // byte of the data.
    w.set_word(kCoreSoundBlockWord, uint32_t(w.data().size() - 5));
    const CoreHeader h = read_core_header(w.index(), w.data().size()).value();
    EXPECT_EQ(read_level_sound_defs(w.data(), h, w.data()).error(),
              FormatError::range("u16", w.data().size() - 1, 2, w.data().size()));
    (void)at;
}

TEST(LevelSoundDefs, ClassHeadersTooShort) {
    // With 13 bytes the count byte at 13 is missing. With 43 bytes it can be read, but the
    // definitions offset at 40 lacks its last byte.
    for (size_t size : {size_t{13}, size_t{43}}) {
        auto header = class_header_with_sound_defs({});
        header.resize(size);
        // The class is the last block of the data, so its header ends with it.
        CoreWriter w;
        const uint32_t block = w.add_data(level_sound_block({{}, {}, {{}}}));
        w.add_moby_class(3, header);
        w.set_word(kCoreSoundBlockWord, block);
        auto h = read_core_header(w.index(), w.data().size()).value();
        const uint64_t class_at = uint64_t(h.moby_classes[0].i32(0));
        // Ends the span right behind the shortened header, so nothing that follows in the data can
        // supply the missing bytes. The errors still count from the start of the span, not from
        // the header.
        auto r = read_level_sound_defs(w.data(), h, Bytes(w.data()).subspan(0, class_at + size));
        ASSERT_FALSE(r.ok()) << size;
        EXPECT_EQ(r.error(), size == 13 ? FormatError::range("u8", class_at + 13, 1, class_at + 13)
                                        : FormatError::range("u32", class_at + 40, 4, class_at + 43));
    }
}

TEST(GadgetSoundDefs, FillTheFirstEntryNotPresent) {
    LevelSoundDefs defs;
    auto entry = [](int32_t id, bool present, std::vector<uint16_t> remap) {
        ClassSoundEntry e;
        e.class_id = id;
        e.present = present;
        e.remap = std::move(remap);
        return e;
    };
    std::vector<uint16_t> twenty;
    for (uint16_t k = 0; k < 20; ++k) twenty.push_back(uint16_t(100 + k));
    twenty[3] = 0x8001;  // negative: definition 3 keeps its stored number
    defs.class_sounds = {entry(10, true, {1}), entry(10, false, {2, 3}), entry(10, false, {4}),
                         entry(20, false, twenty), entry(30, true, {})};
    std::vector<SoundDef> many;
    for (int k = 0; k < 20; ++k) many.push_back(numbered_sound_def(int16_t(500 + k), k));
    const auto h10a = class_header_with_sound_defs({numbered_sound_def(9, 1), numbered_sound_def(9, 2), numbered_sound_def(9, 3)});
    const auto h10b = class_header_with_sound_defs({numbered_sound_def(8, 4)});
    const auto h20 = class_header_with_sound_defs(many);
    // The second argument makes the definitions offset 0 while the count stays 1.
    const auto none = class_header_with_sound_defs({numbered_sound_def(1, 1)}, 0);
    // Gadgets are taken in order. Each goes to the first entry of its class that is not present
    // and marks it present, so the second gadget of class 10 moves on to the next entry. Class 30
    // has only a present entry and class 99 has none; both gadgets are passed over without an
    // error.
    const GadgetSoundClass gadgets[] = {{10, h10a}, {10, h10b}, {10, h10b}, {20, h20}, {30, h10a}, {99, h10a}};
    ASSERT_TRUE(apply_gadget_sound_defs(defs, gadgets).ok());
    // The first class-10 entry was present: the second takes the first gadget.
    EXPECT_TRUE(defs.class_sounds[0].defs.empty());
    const auto& b = defs.class_sounds[1];
    EXPECT_TRUE(b.present);
    EXPECT_EQ(b.count, 3);
    ASSERT_EQ(b.defs.size(), 3u);
    // The remap list {2, 3} covers two of the three definitions. The level read would go on into
    // the raw table at this point, but the gadget step stops at the end of the list.
    EXPECT_EQ(b.defs[0].bank_sound, 2);
    EXPECT_EQ(b.defs[1].bank_sound, 3);
    EXPECT_EQ(b.defs[2].bank_sound, 9);  // past the remap list: kept
    EXPECT_EQ(defs.class_sounds[2].defs.at(0).bank_sound, 4);
    // The third class-10 gadget finds no entry left. The 20-definition class:
    // only 0..14 remapped, and not 3.
    const auto& c = defs.class_sounds[3];
    ASSERT_EQ(c.defs.size(), 20u);
    // The remap list has 20 values, but the step applies only the first 15: definition 14 becomes
    // 114 and definition 15 keeps 515. Definition 3 keeps 503 because 0x8001 is negative as a
    // 16-bit number.
    for (int k = 0; k < 20; ++k) {
        const int16_t want = k == 3 ? int16_t(503) : k < 15 ? int16_t(100 + k) : int16_t(500 + k);
        EXPECT_EQ(c.defs[k].bank_sound, want) << k;
    }
    EXPECT_TRUE(defs.class_sounds[4].defs.empty());  // present from its own header
    // An offset of 0 gives the entry no definitions, but present with its count.
    LevelSoundDefs one;
    one.class_sounds = {entry(5, false, {1})};
    const GadgetSoundClass zero[] = {{5, none}};
    ASSERT_TRUE(apply_gadget_sound_defs(one, zero).ok());
    EXPECT_TRUE(one.class_sounds[0].present);
    EXPECT_EQ(one.class_sounds[0].count, 1);
    EXPECT_TRUE(one.class_sounds[0].defs.empty());
}

TEST(GadgetSoundDefs, DefinitionsAtOffsetOne) {
    // The smallest offset that names definitions: they overlap the header's
    // own count byte and offset word, and are read as they stand.
    ByteBuilder h(48);
    // The definition takes header bytes 1 to 32, so it has to be written before the count byte at
    // 13, which it would otherwise overwrite. The count then replaces byte 12 of the definition,
    // which is why the expected value is decoded from the finished bytes. The number, at byte 26
    // of the definition and 27 of the header, is untouched and stays 33.
    h.put_bytes(1, sound_def_bytes(numbered_sound_def(33, 5)));
    h.put_u8(13, 1).put_i32(40, 1);
    LevelSoundDefs defs;
    // The entry has no remap list, so the stored number is kept.
    defs.class_sounds.push_back({});
    defs.class_sounds[0].class_id = 6;
    const GadgetSoundClass g[] = {{6, h.bytes()}};
    ASSERT_TRUE(apply_gadget_sound_defs(defs, g).ok());
    ASSERT_EQ(defs.class_sounds[0].defs.size(), 1u);
    EXPECT_EQ(defs.class_sounds[0].defs[0], sound_def_from(Bytes(h.bytes()).subspan(1, 32)));
    EXPECT_EQ(defs.class_sounds[0].defs[0].bank_sound, 33);
}

TEST(GadgetSoundDefs, HeadersTooShort) {
    LevelSoundDefs defs;
    defs.class_sounds.push_back({});
    defs.class_sounds[0].class_id = 4;
    std::vector<uint8_t> h = class_header_with_sound_defs({numbered_sound_def(0, 0)});
    struct Case {
        size_t size;
        FormatError want;
    };
    // The full header is 48 bytes plus one 32-byte definition, 80 in all. The three sizes lose the
    // count byte, the last byte of the offset word and the last byte of the definition. Offsets
    // here count from the start of the gadget's own header.
    for (const Case& c : {Case{13, FormatError::range("u8", 13, 1, 13)}, Case{43, FormatError::range("u32", 40, 4, 43)},
                          Case{79, FormatError::range("gadget sound defs", 48, 32, 79)}}) {
        std::vector<uint8_t> cut(h.begin(), h.begin() + long(c.size));
        const GadgetSoundClass g[] = {{4, cut}};
        // Works on a copy because the step changes entries in place, and an entry already marked
        // present would not take the next case's header.
        LevelSoundDefs d = defs;
        EXPECT_EQ(apply_gadget_sound_defs(d, g).error(), c.want) << c.size;
    }
}

std::vector<uint8_t> sound_gameplay_with(const std::vector<uint8_t>& instances, const std::vector<uint8_t>& points,
                                   const std::vector<std::vector<uint8_t>>& pvars) {
    // An empty argument leaves its section out of the file altogether. That differs from a section
    // whose count is 0, and the tests use both.
    GameplayWriter w;
    if (!instances.empty()) w.set_section("sound_instances", instances);
    if (!points.empty()) w.set_section("env_sample_points", points);
    if (!pvars.empty()) set_pvar_sections(w, pvars);
    return w.bytes();
}

TEST(SoundInstances, RecordsAndTheirPrivateVariables) {
    // The last twelve values are the inverse as three rows of four: (0, 1, 0), (-1, 0, 0) and (0,
    // 0, 2), each with a fourth word of 0. The third value is the private-variable index, which
    // runs 1, -1, 0 over the three instances so that file order and block order differ.
    SoundInstanceSpec a{6, 2, 1, 25.0f, {1, 2, 3}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0}};
    SoundInstanceSpec b{3, -1, -1, 5.0f, {4, 5, 6}};
    SoundInstanceSpec c{0, 0, 0, 1.0f, {}};
    const auto gameplay = sound_gameplay_with(sound_instances_section({a, b, c}), {}, {{1, 2, 3}, std::vector<uint8_t>(16, 9)});
    auto r = read_sound_instances(gameplay);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), 3u);
    const SoundInstance& s = (*r)[0];
    EXPECT_EQ(s.o_class, 6);
    EXPECT_EQ(s.m_class, 2);
    EXPECT_EQ(s.pvar_index, 1);
    EXPECT_EQ(s.range, 25.0f);
    EXPECT_EQ(s.matrix[12], 1.0f);
    EXPECT_EQ(s.matrix[14], 3.0f);
    EXPECT_EQ(s.matrix[15], 1.0f);
    EXPECT_EQ(s.inverse[4], -1.0f);
    EXPECT_EQ(s.rotation, (std::array<float, 3>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ((*r)[1].m_class, -1);
    // The result has one slot per instance in the same order. An index of -1 leaves its slot
    // without a value instead of dropping it, so slots can be matched to instances by position.
    auto blocks = instance_pvar_blocks(*r, gameplay);
    ASSERT_TRUE(blocks.ok()) << blocks.error();
    ASSERT_EQ(blocks->size(), 3u);
    EXPECT_EQ((*blocks)[0], std::vector<uint8_t>(16, 9));
    EXPECT_EQ((*blocks)[1], std::nullopt);
    EXPECT_EQ((*blocks)[2], (std::vector<uint8_t>{1, 2, 3}));
    // The instance's own axes: (x, y, z) through the inverse's columns.
    const auto p = emitter_local_point(s, {1.0f, 2.0f, 3.0f});
    // By columns, x is 2 * -1, y is 1 * 1 and z is 3 * 2. The point equals the instance's own
    // position and still does not give zero, so the function does not subtract the position and
    // expects a point relative to the instance.
    EXPECT_EQ(p, (std::array<float, 3>{-2.0f, 1.0f, 6.0f}));
}

TEST(SoundInstances, EmptyAbsentAndDamaged) {
    EXPECT_TRUE(read_sound_instances(sound_gameplay_with({}, {}, {}))->empty());
    EXPECT_TRUE(read_sound_instances(sound_gameplay_with(sound_instances_section({}), {}, {}))->empty());
    // The section's offset is the header word at 12, and 15 bytes lack the last byte of it.
    EXPECT_EQ(read_sound_instances(std::vector<uint8_t>(15, 0)).error(), FormatError::range("u32", 12, 4, 15));
    auto g = sound_gameplay_with(sound_instances_section({SoundInstanceSpec{}}), {}, {});
    // The count is the first word of the section, and the records of 144 bytes start 16 bytes
    // after it.
    const uint32_t at = load_le32(g.data() + 12);
    ByteBuilder b;
    b.bytes() = g;
    b.put_i32(at, -1);
    EXPECT_EQ(read_sound_instances(b.bytes()).error().message(), "negative sound instance count");
    b.put_i32(at, 0x7fffffff);  // count x 144 passes 32 bits: a range error
    // 144 * 0x7fffffff is 309237645168. In 32 bits it would wrap to -144 and could slip past a
    // size check, so both the reader and this expected value need 64 bits.
    EXPECT_EQ(read_sound_instances(b.bytes()).error(),
              FormatError::range("sound instances", at + 16, 144ull * 0x7fffffff, b.size()));
    // A negative private-variable size names its index.
    GameplayWriter w;
    w.set_section("sound_instances", sound_instances_section({SoundInstanceSpec{0, 0, 0}}));
    const std::vector<std::vector<uint8_t>> one_block{std::vector<uint8_t>(4, 1)};
    set_pvar_sections(w, one_block);
    auto bytes = w.bytes();
    const uint32_t table = load_le32(bytes.data() + gameplay_section_word("pvar_table"));
    // A table entry is an offset and then a size, so + 4 changes the size of entry 0. The
    // instances themselves are still read without an error; the table only matters once the blocks
    // are looked up.
    store_le32(bytes.data() + table + 4, static_cast<uint32_t>(-4));
    auto inst = read_sound_instances(bytes).value();
    EXPECT_EQ(instance_pvar_blocks(inst, bytes).error().message(), "pvar 0: negative table entry");
}

TEST(EnvSamplePoints, RecordsAndErrors) {
    EnvSamplePoint p{{1.5f, -2.0f, 8.0f}, 0x4000, 3, 6, 40, 90, 1};
    // The values lie at the edges of their fields: -5 and -1 must come back negative, while 255
    // must not turn into -1.
    EnvSamplePoint q{{0, 0, 0}, -5, -1, 255, 0, 1, 0};
    const auto g = sound_gameplay_with({}, env_sample_points_section({p, q}), {});
    auto r = read_env_sample_points(g);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, (std::vector<EnvSamplePoint>{p, q}));
    EXPECT_TRUE(read_env_sample_points(sound_gameplay_with({}, {}, {}))->empty());
    // The offset of this section is the header word at 136, one byte of which is missing in 139
    // bytes.
    EXPECT_EQ(read_env_sample_points(std::vector<uint8_t>(139, 0)).error(), FormatError::range("u32", 136, 4, 139));
    ByteBuilder b;
    b.bytes() = g;
    const uint32_t at = load_le32(g.data() + 136);
    b.put_i32(at, -1);
    EXPECT_EQ(read_env_sample_points(b.bytes()).error().message(), "negative env sample point count");
    b.put_i32(at, 3);  // a third record past the file
    // Two records take 96 bytes, so a third would start 16 + 96 bytes into the section. The points
    // are read word by word, and the error names the first missing word instead of the whole
    // table.
    EXPECT_EQ(read_env_sample_points(b.bytes()).error(), FormatError::range("u32", at + 16 + 96, 4, b.size()));
}

}  // namespace
}  // namespace qz::formats
