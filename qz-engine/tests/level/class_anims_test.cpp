// The class animation data of a level's moby classes: a record per class in
// list order, the hero's sequences from blocks of their own, and the bind
// pose for classes whose sequences are missing or broken.
#include "qz-engine/src/level/class_anims.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine {
namespace {

namespace cat_ft = formats::test;

cat_ft::SequenceSpec cat_sequence_of(size_t frames, uint8_t flags = 0) {
    cat_ft::SequenceSpec s;
    s.flags = flags;
    for (size_t k = 0; k < frames; ++k) {
        cat_ft::FrameSpec f;
        f.quats = {{0, 0, 0, 0x7fff}, {0, 0, int16_t(100 * k), 0x7fff}};
        s.frames.push_back(f);
    }
    return s;
}

cat_ft::ClassSpec cat_class_with(std::vector<std::optional<cat_ft::SequenceSpec>> sequences) {
    cat_ft::ClassSpec c;
    c.joint_count = 2;
    c.common = {{0, 0, 0, 0}, {1, 0, 0, cat_ft::parent_word(0)}};
    c.group0 = {cat_ft::single_joint_packet(0)};
    c.sequences = std::move(sequences);
    return c;
}

struct CatCoreFixture {
    std::vector<uint8_t> index, data;
    formats::CoreHeader header;
    std::vector<formats::LevelMobyClass> classes;
};

// Classes 52 (two sequences, the second a null pointer), 0 (the hero) and
// 600; hero sequences 0, 2 and 7 readable and 1 not, when `hero_blocks`.
CatCoreFixture cat_core_of(bool hero_blocks, bool hero_table_zero = true) {
    formats::testing::CoreWriter w;
    w.add_moby_class(52, cat_ft::encode_class(cat_class_with({cat_sequence_of(3), std::nullopt})));
    if (hero_table_zero)
        w.add_moby_class(0, cat_ft::encode_class(cat_class_with({std::nullopt, std::nullopt})));
    else
        w.add_moby_class(0, cat_ft::encode_class(cat_class_with({std::nullopt, cat_sequence_of(2)})));
    w.add_moby_class(600, cat_ft::encode_class(cat_class_with({cat_sequence_of(1, 0x80)})));
    if (hero_blocks) {
        for (size_t i : {0, 2, 7}) w.set_brannik_seq(i, cat_ft::encode_sequence(cat_sequence_of(i + 1), 0));
        w.set_brannik_seq(1, std::vector<uint8_t>(16, 0xee));
    }
    CatCoreFixture f;
    f.index = w.index();
    f.data = w.data();
    f.header = formats::read_core_header(f.index, f.data.size()).value();
    f.classes = formats::load_moby_class_blob(f.header, f.data).value();
    return f;
}

size_t cat_present(const formats::MobyBindPose& c) {
    size_t n = 0;
    for (const auto& s : c.sequences) n += s.has_value();
    return n;
}

TEST(MobyClassAnims, OneRecordPerClassAndTheHerosOwnBlocks) {
    CatCoreFixture f = cat_core_of(true);
    ASSERT_EQ(f.classes.size(), 3u);
    testing::internal::CaptureStderr();
    const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(anims.size(), 3u);
    for (const auto& a : anims) ASSERT_TRUE(a);

    ASSERT_EQ(anims[0]->sequences.size(), 2u) << "class 52: its block's table";
    EXPECT_EQ(anims[0]->sequence(0)->frames.size(), 3u);
    EXPECT_FALSE(anims[0]->sequence(1));
    EXPECT_EQ(anims[0]->joint_count, 2u);

    const formats::MobyBindPose& hero = *anims[1];
    ASSERT_EQ(hero.sequences.size(), 256u) << "one slot per hero sequence of the core header";
    EXPECT_EQ(cat_present(hero), 3u);
    for (size_t i : {0, 2, 7}) {
        ASSERT_TRUE(hero.sequence(uint32_t(i))) << i;
        EXPECT_EQ(hero.sequence(uint32_t(i))->frames.size(), i + 1) << "brannik_seq/00" << i;
    }
    EXPECT_FALSE(hero.sequence(1)) << "unreadable: empty";
    EXPECT_TRUE(err.starts_with("brannik_seq 1: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line, for the unreadable one only: " << err;

    EXPECT_EQ(anims[2]->sequences.size(), 1u);
}

TEST(MobyClassAnims, TheHeroPathNeedsClassZeroAnAllZeroTableAndHeroBlocks) {
    // A non-zero entry in the hero's table: the ordinary path.
    {
        CatCoreFixture f = cat_core_of(true, false);
        const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
        EXPECT_EQ(anims[1]->sequences.size(), 2u);
        EXPECT_EQ(cat_present(*anims[1]), 1u);
    }
    // No hero sequences in the core header: the ordinary path too.
    {
        CatCoreFixture f = cat_core_of(false);
        ASSERT_TRUE(f.header.brannik_seqs.empty());
        const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
        EXPECT_EQ(anims[1]->sequences.size(), 2u);
        EXPECT_EQ(cat_present(*anims[1]), 0u);
    }
    // Another class id with an all-zero table keeps its own (empty) table.
    {
        CatCoreFixture f = cat_core_of(true);
        f.classes[1].class_id = 52;
        f.classes[1].cls.sequence_pointers.assign(2, 0);
        const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
        EXPECT_EQ(anims[1]->sequences.size(), 2u);
    }
}

TEST(MobyClassAnims, MissingOrBrokenSequencesGiveTheBindPose) {
    CatCoreFixture f = cat_core_of(false);
    // A class the core has no block for ("moby_class/0007").
    formats::LevelMobyClass missing = f.classes[0];
    missing.class_id = 7;
    f.classes.push_back(missing);
    // A sequence pointer past the block: the parser's error.
    f.classes[2].cls.sequence_pointers = {0x7ffffff0};
    testing::internal::CaptureStderr();
    const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(anims.size(), 4u);
    ASSERT_TRUE(anims[2] && anims[3]);
    EXPECT_TRUE(anims[2]->sequences.empty());
    EXPECT_EQ(anims[2]->bind.size(), 2u) << "the bind pose stays";
    EXPECT_TRUE(anims[3]->sequences.empty());
    EXPECT_TRUE(err.starts_with("moby anim: moby class 600: sequences not parsed (")) << err;
    EXPECT_TRUE(err.ends_with("); drawn in the bind pose\n")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "none for the missing block: " << err;
}

TEST(MobyClassAnims, TheHerosSequencesStopAtTheHeadersCount) {
    // A block named like the hero's next sequence past the header's count
    // is not read: the table keeps its size.
    CatCoreFixture f = cat_core_of(true);
    const size_t count = f.header.brannik_seqs.size();
    formats::CoreBlock extra;
    for (const auto& b : f.header.blocks)
        if (b.name == "brannik_seq/000") extra = b;
    ASSERT_FALSE(extra.name.empty());
    extra.name = fmt::format("brannik_seq/{:03}", count);
    f.header.blocks.push_back(extra);
    testing::internal::CaptureStderr();
    const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(anims[1]->sequences.size(), count);
    EXPECT_EQ(cat_present(*anims[1]), 3u);
}

TEST(MobyClassAnims, AClassBlockIsFoundAloneAndABlockPastTheCoreIsTheBindPose) {
    // The class's own block as the core's only one.
    {
        CatCoreFixture f = cat_core_of(false);
        std::erase_if(f.header.blocks, [](const formats::CoreBlock& b) { return b.name != "moby_class/0052"; });
        ASSERT_EQ(f.header.blocks.size(), 1u);
        const std::vector<formats::LevelMobyClass> one = {f.classes[0]};
        const auto anims = load_moby_class_anims(f.header, f.data, one);
        ASSERT_EQ(anims[0]->sequences.size(), 2u);
        EXPECT_EQ(anims[0]->sequence(0)->frames.size(), 3u);
    }
    // A class block reaching past the end of the core: the bind pose, no line.
    {
        CatCoreFixture f = cat_core_of(false);
        bool moved = false;
        for (auto& b : f.header.blocks)
            if (b.name == "moby_class/0600") b.offset = f.data.size(), moved = true;
        ASSERT_TRUE(moved);
        testing::internal::CaptureStderr();
        const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(anims.size(), 3u);
        EXPECT_TRUE(anims[2]->sequences.empty());
        EXPECT_EQ(anims[2]->bind.size(), 2u);
        EXPECT_EQ(anims[0]->sequences.size(), 2u);
        EXPECT_EQ(err, "");
    }
}

TEST(MobyClassAnims, BlockNamesArePadded) {
    // Class 52 is looked up as "moby_class/0052": a block of that name that
    // is not the class's own entry still counts by name.
    CatCoreFixture f = cat_core_of(false);
    bool named = false;
    for (const auto& b : f.header.blocks) named |= b.name == "moby_class/0052";
    EXPECT_TRUE(named);
    f.classes[2].class_id = 52;
    f.classes[2].cls.sequence_pointers = f.classes[0].cls.sequence_pointers;
    const auto anims = load_moby_class_anims(f.header, f.data, f.classes);
    EXPECT_EQ(anims[2]->sequences, anims[0]->sequences);
}

}  // namespace
}  // namespace qz::engine
