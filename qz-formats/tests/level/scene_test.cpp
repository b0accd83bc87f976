/*
 * Packs hand-built scene chunks into lumps and region files and checks that the loader gives them
 * back or fails with the exact error. A spec becomes chunk bytes, the bytes are packed as a WAD
 * stream, and the packed chunks go into a lump behind a table or into a region file described by
 * sector lists in a level header. The single-chunk tests skip the packing and patch the unpacked
 * bytes directly. A chunk covers 96 ticks for NTSC and 80 for PAL, and its place in the scene
 * decides how many camera frames it has.
 */
#include "qz-formats/src/level/scene.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats {
namespace {

using namespace testing;

test::SequenceSpec two_frames() {
    test::SequenceSpec s;
    s.frames.resize(2);
    s.frames[0].quats = {{0, 0, 0, 0x7FFF}};
    s.frames[1].quats = {{0x100, 0, 0, 0x7F00}};
    s.triggers = {0x00010002};
    return s;
}

// The position track has one entry of four words per sequence frame, so its two entries must
// follow any change to the frame count in two_frames().
SceneActorSpec actor(uint32_t class_id) {
    SceneActorSpec a;
    a.class_id = class_id;
    a.word4 = 4;
    a.word8 = 8;
    a.sequence = two_frames();
    a.track = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    return a;
}

// Chunk `index` of an NTSC scene of `end` ticks, with cuts at the given frames.
SceneChunkSpec chunk_of(int16_t end, uint64_t index, std::initializer_list<size_t> cuts = {}) {
    SceneChunkSpec c;
    c.end_tick = end;
    // Ticks left from this chunk's start: for end tick 200, chunks 0, 1 and 2 have 200, 104 and 8
    // left and get 97, 97 and 9 frames. The extra frame is the one at the chunk's closing tick.
    // `index` must lie inside the scene, since a remainder below -1 would become a huge count in
    // the cast to size_t.
    const int64_t rem = end - int64_t(index) * 96;
    c.cameras = scene_cameras(size_t(std::min<int64_t>(96, rem) + 1), cuts);
    return c;
}

std::vector<uint8_t> packed(const SceneChunkSpec& c) { return wad_pack(scene_chunk_bytes(c)); }

TEST(SceneLump, LoadsAThreeChunkScene) {
    auto c0 = chunk_of(200, 0, {0, 5, 96});
    c0.actors = {actor(0x1234), actor(77)};
    // The count 255 stands for a sequence without triggers, so the list is cleared to agree with
    // the flag.
    c0.actors[1].triggers_255 = true;
    c0.actors[1].sequence.triggers.clear();
    c0.subtitles = {{10, 20, {std::string("Hello"), std::nullopt, std::string(""), std::nullopt, std::string("Ciao")}, 3},
                    {30, 40, {std::string("Bye")}}};
    // Chunk 1 starts at tick 96, so its cut at frame 0 is tick 96. Chunk 2 starts at 192, so its
    // cuts at frames 7 and 8 are ticks 199 and 200, and the second of these is the end tick.
    const std::vector<uint8_t> chunks[] = {packed(c0), packed(chunk_of(200, 1, {0})), packed(chunk_of(200, 2, {7, 8}))};
    auto scene = load_scene_lump(scene_lump_bytes(chunks), 4, SceneRegion::Ntsc);
    ASSERT_TRUE(scene.ok()) << scene.error().message();
    ASSERT_EQ(scene->chunks.size(), 3u);
    EXPECT_EQ(scene->number, 4u);
    EXPECT_EQ(scene->speech, 4u);  // the speech files are numbered as the scenes
    EXPECT_EQ(scene->chunks[0].cameras.size(), 97u);
    EXPECT_EQ(scene->chunks[2].cameras.size(), 9u);  // rem = 8
    EXPECT_EQ(scene->chunks[0].cameras[3], scene_cameras(4)[3]);
    EXPECT_EQ(scene_end_tick(&*scene), 200);
    // The pointer may be null; without a scene the end tick is 0.
    EXPECT_EQ(scene_end_tick(nullptr), 0);
    EXPECT_EQ(scene_actor_words(*scene), (std::vector<uint32_t>{0x1234, 77}));
    // Tick 0 and the end tick are never listed; frame 96 of chunk 0 is tick 96's
    // neighbour, not tick 96 (that is frame 0 of chunk 1).
    EXPECT_EQ(scene_cut_ticks(*scene), (std::vector<int32_t>{5, 96, 199}));

    const auto& a = scene->chunks[0].actors[0];
    EXPECT_EQ(a.word4, 4u);
    EXPECT_EQ(a.word8, 8u);
    EXPECT_EQ(a.sequence.frames.size(), 2u);
    EXPECT_EQ(a.sequence.triggers, (std::vector<uint32_t>{0x00010002}));
    EXPECT_EQ(a.frame_offsets.size(), 2u);
    EXPECT_EQ(a.track, (std::vector<std::array<uint32_t, 4>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    const auto& b = scene->chunks[0].actors[1];
    EXPECT_TRUE(b.sequence.triggers.empty());  // 255: a sequence without triggers
    EXPECT_EQ(b.sequence.trigger_count(), 255);
    EXPECT_EQ(b.sequence.frames.size(), 2u);

    const auto& subs = scene->chunks[0].subtitles;
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].texts[0], bytes_of_text("Hello"));
    EXPECT_TRUE(subs[0].texts[1].empty());
    // An absent text and an empty one both come back without bytes, so the offset of -1 is what
    // marks the slot as absent.
    EXPECT_EQ(subs[0].text_offsets[1], -1);
    EXPECT_EQ(subs[0].texts[4], bytes_of_text("Ciao"));
    EXPECT_EQ(subs[0].value14, 3);
    EXPECT_EQ(subs[1].first_tick, 30);
    EXPECT_EQ(subs[1].last_tick, 40);
    EXPECT_TRUE(scene->chunks[1].subtitles.empty());
}

TEST(SceneLump, Table) {
    // 70 non-zero entries end the table without a terminator.
    ByteWriter w;
    w.pad_to(2048 + 16);
    // The entries all name the same 16 bytes, which the table reader accepts. An offset of 0 with
    // a size is still an entry and does not end the table.
    for (uint32_t i = 0; i < 70; ++i) w.put_u32(8 * i, 0), w.put_u32(8 * i + 4, 16);
    // The 70 entries take 560 bytes, and the rest of the 2048-byte table is 0xFF. A reader that
    // went on to a further entry would find offset -1 and size -1 and fail instead of returning 70
    // views.
    for (size_t i = 560; i < 2048; ++i) w.bytes[i] = 0xFF;
    auto views = read_scene_lump(w.bytes);
    ASSERT_TRUE(views.ok()) << views.error().message();
    EXPECT_EQ(views->size(), 70u);

    auto with = [](std::initializer_list<uint32_t> words, size_t size = 4096) {
        ByteWriter t;
        t.pad_to(size);
        size_t at = 0;
        for (uint32_t v : words) t.put_u32(at, v), at += 4;
        // Fixes the exact length whatever the word writes did; the 6-byte table needs this to end
        // in the middle of its second word.
        t.bytes.resize(size);
        return t.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> lump;
        std::optional<FormatError> want;
    };
    // Chunk offsets count from the end of the 2048-byte table: 2048 + 2000 = 4048, and 49 bytes
    // from there end at 4097, one past the lump. Two zero words end the table, so the first case
    // is a valid lump with no chunks.
    const Case cases[] = {
        {"no entries", with({0, 0}), std::nullopt},
        {"negative offset", with({0x80000000u, 16}),
         FormatError::msg("scene lump entry 0: offset -2147483648 size 16")},
        {"negative size", with({0, 16, 0, 0xFFFFFFFFu}), FormatError::msg("scene lump entry 1: offset 0 size -1")},
        {"chunk past the end", with({2000, 49}), FormatError::range("scene lump chunk", 4048, 49, 4096)},
        {"short table", with({0, 16}, 6), FormatError::range("u32", 4, 4, 6)},
    };
    for (const auto& c : cases) expect_outcome(read_scene_lump(c.lump), c.want, c.what);

    // The table reader accepts a lump without chunks, but a scene can't be built from one. In the
    // call after this, the entry is valid and its 32 bytes are zeros, so the failure comes from
    // unpacking.
    expect_outcome(load_scene_lump(with({0, 0}), 4, SceneRegion::Ntsc), FormatError::msg("scene 4: no chunks"),
                   "empty lump");
    expect_outcome(load_scene_lump(with({0, 32}), 4, SceneRegion::Ntsc), FormatError::msg("not a WAD stream"),
                   "unpacked chunk");
}

TEST(SceneLump, AssemblyChecksTheChunks) {
    // The fourth chunk would start at 3 * 96 = 288, after tick 200. Its bytes repeat the third
    // chunk's, because chunk_of(200, 3) would have -88 ticks left and no usable frame count.
    const std::vector<uint8_t> four[] = {packed(chunk_of(200, 0)), packed(chunk_of(200, 1)), packed(chunk_of(200, 2)),
                                         packed(chunk_of(200, 2))};
    expect_outcome(load_scene_lump(scene_lump_bytes(four), 1, SceneRegion::Ntsc),
                   FormatError::msg("scene chunk 3 starts at or after the end tick 200"), "fourth chunk");
    // A middle chunk has 97 frames whether the scene ends at 200 or 201, so chunk 1 reads without
    // error on its own and only the comparison between chunks can reject it.
    const std::vector<uint8_t> disagree[] = {packed(chunk_of(200, 0)), packed(chunk_of(201, 1)),
                                             packed(chunk_of(200, 2))};
    expect_outcome(load_scene_lump(scene_lump_bytes(disagree), 1, SceneRegion::Ntsc),
                   FormatError::msg("scene 1: chunks disagree on the end tick"), "end ticks");
    // 200 ticks at 96 a chunk need three chunks, counting the partly filled last one.
    const std::vector<uint8_t> two[] = {packed(chunk_of(200, 0)), packed(chunk_of(200, 1))};
    expect_outcome(load_scene_lump(scene_lump_bytes(two), 1, SceneRegion::Ntsc),
                   FormatError::msg("scene 1: 2 chunks for end tick 200"), "too few");
    // PAL: 80 ticks a chunk, so 200 ticks need three chunks of 81, 81 and 41 frames.
    SceneChunkSpec pal[3];
    // The last chunk has 200 - 2 * 80 = 40 ticks left, which makes 41 frames with the closing one.
    for (int i = 0; i < 3; ++i) {
        pal[i].end_tick = 200;
        pal[i].cameras = scene_cameras(i < 2 ? 81 : 41);
    }
    const std::vector<uint8_t> pal_chunks[] = {packed(pal[0]), packed(pal[1]), packed(pal[2])};
    auto p = load_scene_lump(scene_lump_bytes(pal_chunks), 2, SceneRegion::Pal);
    ASSERT_TRUE(p.ok()) << p.error().message();
    EXPECT_EQ(p->chunks[2].cameras.size(), 41u);
    EXPECT_EQ(scene_ticks_per_chunk(SceneRegion::Pal), 80);
    EXPECT_EQ(scene_ticks_per_chunk(SceneRegion::Ntsc), 96);
}

TEST(SceneChunk, Failures) {
    // A scene of 50 ticks has 51 camera frames of 32 bytes, hence the 32 * 51 in the camera table
    // case.
    auto spec = chunk_of(50, 0);
    spec.actors = {actor(5)};
    spec.subtitles = {{1, 2, {std::string("x")}}};
    const auto good = scene_chunk_bytes(spec);
    ASSERT_TRUE(read_scene_chunk(good, 0, SceneRegion::Ntsc).ok());
    // The word at 20 is the offset of the first actor and the word at 4 that of the subtitle
    // table, both from the chunk's start. Reading them back keeps the cases independent of where
    // the writer puts these parts.
    const uint32_t a = *read_u32_at(good, 20), t = *read_u32_at(good, 4);
    auto with = [&](size_t at, uint32_t v) {
        ByteWriter w{good};
        w.put_u32(at, v);
        return w.bytes;
    };
    auto with_u16 = [&](size_t at, uint16_t v) {
        ByteWriter w{good};
        w.put_u16(at, v);
        return w.bytes;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
        std::optional<FormatError> want;
    };
    // Several offsets miss by a single byte. An actor has 16 bytes before its sequence, so an
    // actor at size - 15 puts the sequence at size + 1, and one at size - 34 leaves it 18 bytes,
    // too few to read its byte 18. The track offset counts from the chunk's start, but a text
    // offset counts from the subtitle table, so size - t + 1 lands at size + 1. The only text ends
    // the chunk, so cutting one byte removes its NUL.
    const Case cases[] = {
        {"19 bytes", cut(19), FormatError::range("scene chunk header", 0, 20, 19)},
        {"end tick 0", with_u16(0, 0), FormatError::msg("scene chunk 0 starts at or after the end tick 0")},
        {"negative camera offset", with(16, 0xFFFFFFF0u), FormatError::msg("scene chunk: negative camera offset")},
        {"camera table past the end", with(16, uint32_t(good.size() - 32 * 51 + 1)),
         FormatError::range("scene camera table", good.size() - 32 * 51 + 1, 32 * 51, good.size())},
        {"actor offsets past the end", with_u16(12, 0xFFFF), FormatError::range("scene actor offsets", 20, 4 * 65535,
                                                                                good.size())},
        {"actor past the end", with(20, uint32_t(good.size() - 15)),
         FormatError::range("scene actor sequence", good.size() + 1, 0, good.size())},
        {"sequence under 19 bytes", with(20, uint32_t(good.size() - 34)), FormatError::range("u8", 18, 1, 18)},
        {"negative track offset", with(a + 12, 0xFFFFFFFFu),
         FormatError::msg("scene actor: negative position track offset")},
        {"track past the end", with(a + 12, uint32_t(good.size() - 31)),
         FormatError::range("scene actor position track", good.size() - 31, 32, good.size())},
        {"subtitle offset 1023: none", with(4, 1023), std::nullopt},
        {"negative subtitle offset: none", with(4, 0xFFFFFFFFu), std::nullopt},
        {"subtitle table past the end", with(4, uint32_t(good.size() - 1)),
         FormatError::range("u16", good.size() - 1, 2, good.size())},
        {"subtitle entry cut", with(4, uint32_t(good.size() - 8)),
         FormatError::range("scene subtitle entry", good.size() - 8, 16, good.size())},
        {"text past the end", with_u16(t + 4, uint16_t(good.size() - t + 1)),
         FormatError::range("scene subtitle text", good.size() + 1, 0, good.size())},
        {"text without NUL", cut(good.size() - 1), FormatError::msg("scene subtitle text without a NUL")},
    };
    for (const auto& c : cases) expect_outcome(read_scene_chunk(c.chunk, 0, SceneRegion::Ntsc), c.want, c.what);
    // The frame offsets: a frame count that runs past the chunk.
    auto many = good;
    // The sequence starts at a + 16 and its frame count is the byte 16 further on. With 200 frames
    // the pointer list alone no longer fits in the chunk.
    many[a + 32] = 200;
    auto r = read_scene_chunk(many, 0, SceneRegion::Ntsc);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("moby frame pointers"), std::string::npos) << r.error().message();
}

TEST(SceneChunk, SubtitleTableFromOffset1024) {
    // A short chunk puts its subtitle table at exactly 1024, the first offset that counts.
    SceneChunkSpec spec;
    spec.end_tick = 1;
    spec.cameras = scene_cameras(2);
    spec.subtitles = {{0, 1, {std::string("Hi")}}};
    const auto bytes = scene_chunk_bytes(spec);
    // Checks the writer before the reader: if the table were placed elsewhere, the two cases would
    // no longer sit on either side of the limit. At 1023 the chunk still reads without an error
    // and simply has no subtitles.
    ASSERT_EQ(*read_i32_at(bytes, 4), 1024);
    struct Case {
        int32_t offset;
        size_t subtitles;
    };
    for (const Case c : {Case{1024, 1}, Case{1023, 0}}) {
        ByteWriter w{bytes};
        w.put_u32(4, uint32_t(c.offset));
        auto chunk = read_scene_chunk(w.bytes, 0, SceneRegion::Ntsc);
        ASSERT_TRUE(chunk.ok()) << c.offset << ": " << chunk.error().message();
        ASSERT_EQ(chunk->subtitles.size(), c.subtitles) << c.offset;
        if (c.subtitles) {
            EXPECT_EQ(chunk->subtitles[0].texts[0], bytes_of_text("Hi"));
        }
    }
}

TEST(LevelScene, FromTheRegionFile) {
    const std::vector<uint8_t> chunks[] = {packed(chunk_of(150, 0, {3})), packed(chunk_of(150, 1))};
    std::vector<int32_t> sectors;
    // Fills `sectors` with one entry more than there are chunks, because a chunk runs from its own
    // entry to the next one.
    const auto region = scene_region_file(chunks, 500, sectors);
    // These sector numbers do not occur in the region file. Positions count from the first sector
    // of the chosen list, so 700 also means the start of the file, and the PAL load at the end of
    // this test reads the first NTSC chunk. At 80 ticks a chunk, 150 ticks would need two.
    const std::vector<int32_t> pal = {700, 701};
    auto header_bytes = level_header_with_scene(3, sectors, pal);
    LevelHeaderBytes header;
    std::copy(header_bytes.begin(), header_bytes.end(), header.begin());

    auto scene = load_level_scene(header, region, 3, SceneRegion::Ntsc);
    ASSERT_TRUE(scene.ok()) << scene.error().message();
    EXPECT_EQ(scene->chunks.size(), 2u);
    EXPECT_EQ(scene_cut_ticks(*scene), (std::vector<int32_t>{3}));

    // Scene records start at 388 in the level header and take 592 bytes, so record 3 lies at 388 +
    // 1776 = 2164.
    auto lists = check_scene_chunks(Bytes(header).subspan(388 + 592 * 3, 592));
    ASSERT_TRUE(lists.ok());
    ASSERT_TRUE(lists->pal.has_value());
    // A pair is a first sector and a number of sectors: the entries 700 and 701 give {700, 1}.
    EXPECT_EQ(lists->pal->chunks, (std::vector<std::pair<int32_t, int32_t>>{{700, 1}}));
    EXPECT_EQ(lists->pal->last, 701);
    EXPECT_EQ(lists->ntsc->chunks.size(), 2u);

    auto header_with = [&](std::vector<int32_t> ntsc, std::vector<int32_t> pal_list) {
        const auto b = level_header_with_scene(3, ntsc, pal_list);
        LevelHeaderBytes h;
        std::copy(b.begin(), b.end(), h.begin());
        return h;
    };
    // The sector named by the last entry counts as well, hence the + 1: a list of 700 and 701
    // needs 2 * 2048 = 4096 bytes.
    const uint64_t needed = uint64_t(sectors.back() - sectors.front() + 1) * 2048;
    struct Case {
        const char* what;
        LevelHeaderBytes header;
        Bytes file;
        uint64_t number;
        FormatError want;
    };
    // The cases load the NTSC scene, yet a bad PAL list fails too, so both lists are checked
    // whichever region is wanted. The list -5, 3 does increase, but a negative sector is rejected
    // with the same message. The short file lacks only its last byte.
    const Case cases[] = {
        {"one entry: no chunks", header_with({500}, {}), region, 3, FormatError::msg("scene 3: no chunks")},
        {"first entry 0", header_with({}, {700, 701}), region, 3, FormatError::msg("scene 3 has no ntsc chunks")},
        {"pal not increasing", header_with(sectors, {701, 700}), region, 3,
         FormatError::msg("scene chunk sectors not strictly increasing: [701, 700]")},
        {"negative sector", header_with({-5, 3}, {}), region, 3,
         FormatError::msg("scene chunk sectors not strictly increasing: [-5, 3]")},
        {"short region file", header, Bytes(region).first(needed - 1), 3,
         FormatError::msg(fmt::format("scene 3 ntsc: region file is {} bytes, the table needs {}", needed - 1, needed))},
        {"no record 15", header, region, 15, FormatError::msg("no scene record 15")},
        {"empty record", header, region, 2, FormatError::msg("scene 2 has no ntsc chunks")},
    };
    for (const auto& c : cases) expect_outcome(load_level_scene(c.header, c.file, c.number, SceneRegion::Ntsc), c.want, c.what);
    // The PAL list names the first sector: one chunk read with 80 ticks a chunk.
    expect_outcome(load_level_scene(header, region, 3, SceneRegion::Pal),
                   FormatError::msg("scene 3: 1 chunks for end tick 150"), "pal");
}

}  // namespace
}  // namespace qz::formats
