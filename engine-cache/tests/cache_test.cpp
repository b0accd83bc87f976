/*
 * Checks the engine cache's stamp, lump files, reset, atomic writes and file reads against real
 * files in throwaway data folders. The usual path is to unpack a game file with read_file_unwad,
 * store it with write_lump, damage or replace something on disk, and compare what read_lump,
 * check_lump or check_stamp then reports. Expected hashes come from the xxhsum program in two
 * tests, so the cache's own hashing is not checked against itself there. Later steps within a test
 * often depend on what earlier steps left on disk, so their order matters.
 */
#include "qz_build_paths.hpp"
#include "engine-cache/src/cache.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "engine-cache/tests/support/data_folder.hpp"
#include "qz-formats/tests/support/tools.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::cache {
namespace {

using formats::testing::find_tool;
using formats::testing::run_tool;

// The first field of xxhsum's XXH64 line for a file.
std::string xxhsum(const fs::path& file) {
    // -H1 selects XXH64, and the output is the hash, spaces and the file name, so the text before
    // the first space is the hash. A failed run is reported with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    const auto run = run_tool({"xxhsum", "-H1", file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.substr(0, run.out.find(' '));
}

// Reads the little-endian 64-bit word at byte offset `at` of the trailer by folding in bytes 7
// down to 0: 01 00 00 00 00 00 00 00 gives 1. The lump must be at least kTrailerSize bytes long,
// because the subtraction is unsigned and is not checked here.
uint64_t trailer_word(const std::vector<uint8_t>& lump, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | lump[lump.size() - kTrailerSize + at + static_cast<size_t>(i)];
    return v;
}

// The error_code overloads keep a folder that cannot be opened from throwing: the walk ends and
// what was found so far is returned, which is an empty list when the root itself does not open.
std::vector<fs::path> partial_files(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().string().ends_with(".partial")) found.push_back(it->path());
    return found;
}

TEST(EngineCache, StampTextIsTomlAndNamesTheExtraction) {
    if (!find_tool("xxhsum")) GTEST_SKIP() << "xxhsum not on PATH (package xxhash)";
    const DataFolder data = make_data_folder("stamp_toml");
    const CacheTarget target = cache_target(data.root);
    EXPECT_EQ(target.cache, data.root / "cache" / "v1");
    ASSERT_TRUE(reset_cache(target, "quelm-extract 0.3.9").ok());

    // The manifest id is the description file's name, the hash's name and 16 hex digits. It is put
    // together here from xxhsum's answer rather than from manifest_id, which makes it an outside
    // check of that function.
    const std::string manifest = "extract-info.json:xxh64:" + xxhsum(data.root / "extract-info.json");
    const std::string text = text_of(target.cache / "stamp.toml");
    const std::string comment =
        "# Quelm Tier 1 engine cache (docs/plan/launcher_extractor.md). Rebuilt from the Tier 0 archive when stale;\n"
        "# delete this folder at any time.\n";
    // The two comment lines are 107 and 34 bytes with their newlines. The fixed total catches an
    // edit to the expected text above as well as one to the writer.
    EXPECT_EQ(comment.size(), 141u);
    EXPECT_EQ(text, comment + "cache_version = 1\ngame = \"kep1\"\ntier0_manifest = \"" + manifest +
                        "\"\nkind.wad = 1\nwritten_by = \"quelm-extract 0.3.9\"\n");

    // A second reader, Python's tomllib, proves that the stamp is real TOML and not just text our
    // own parser takes. The dotted key kind.wad comes back as a nested table, hence {'wad': 1} in
    // the expected output. The file is opened as binary because tomllib.load requires it.
    const auto toml = run_tool({"python3", "-c",
                                "import sys, tomllib\n"
                                "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
                                "print(d['cache_version'], d['game'], d['tier0_manifest'], d['kind'], d['written_by'])",
                                (target.cache / "stamp.toml").string()});
    ASSERT_EQ(toml.status, 0) << toml.err;
    EXPECT_EQ(toml.out, "1 kep1 " + manifest + " {'wad': 1} quelm-extract 0.3.9\n");
    // The stamp that reset_cache wrote must satisfy check_stamp at once. Otherwise a freshly built
    // cache would be judged stale on the next run and rebuilt again.
    EXPECT_EQ(check_stamp(target).value(), (CacheStatus{CacheStatus::Kind::Fresh, {}}));
}

// Pins the lump layout byte by byte: the payload, then a trailer with the magic at offset 0, the
// converter version at 8, payload length at 16, payload hash at 24, source length at 32 and source
// hash at 40. A change to any of these offsets breaks lumps already on disk, so it needs a new
// version number.
TEST(EngineCache, LumpTrailerHashesMatchXxhsum) {
    if (!find_tool("xxhsum")) GTEST_SKIP() << "xxhsum not on PATH (package xxhash)";
    const DataFolder data = make_data_folder("trailer_xxhsum");
    const CacheTarget target = cache_target(data.root);
    const std::string name = "levels/00/core_data.bin";
    auto file = read_file_unwad(data.root, name);
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(write_lump(target, name, file->payload, file->source).ok());

    const fs::path lump = target.cache / "wad" / "levels" / "00" / "core_data.lump";
    EXPECT_EQ(lump_path(target, name), lump);
    const auto bytes = formats::testing::read_file(lump);
    ASSERT_EQ(bytes.size(), file->payload.size() + kTrailerSize);
    EXPECT_EQ(std::string(bytes.end() - kTrailerSize, bytes.end() - kTrailerSize + 8), "QZWLUMP1");
    EXPECT_EQ(trailer_word(bytes, 8), 1u);
    EXPECT_EQ(trailer_word(bytes, 16), file->payload.size());
    EXPECT_EQ(trailer_word(bytes, 32), file->source.size());
    // xxhsum hashes files, so the unpacked payload is written out to give it something to read.
    // The packed source is already on disk and needs no copy.
    const fs::path payload_copy = data.root / "payload.bin";
    put(payload_copy, std::vector<uint8_t>(file->payload.begin(), file->payload.end()));
    // The width of 16 keeps leading zeros, as xxhsum prints them; without it a hash with a small
    // top byte would fail the comparison.
    EXPECT_EQ(fmt::format("{:016x}", trailer_word(bytes, 24)), xxhsum(payload_copy));
    EXPECT_EQ(fmt::format("{:016x}", trailer_word(bytes, 40)), xxhsum(data.root / name));

    auto back = read_lump(target, name);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(*back, file->payload);
}

TEST(EngineCache, StampChecks) {
    const DataFolder data = make_data_folder("stamp_checks");
    const CacheTarget target = cache_target(data.root);
    // No stamp has been written yet, so the status is Missing and carries no reason text.
    EXPECT_EQ(check_stamp(target).value(), (CacheStatus{CacheStatus::Kind::Missing, {}}));
    const std::string manifest = manifest_id(data.root).value();
    const std::string fresh = text_of_stamp(data.root, "qz-data 0.3.9 (lazy build)");
    // Edits the first match in a copy of the good stamp, so the cases do not affect each other.
    // Text that is not found is reported by name first, and then string::replace throws
    // out_of_range for npos and ends the test, so a case cannot silently test the unedited stamp.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = fresh;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    auto stale = [](std::string reason) { return CacheStatus{CacheStatus::Kind::Stale, std::move(reason)}; };
    const CacheStatus ok{CacheStatus::Kind::Fresh, {}};
    std::string crlf;
    for (char c : fresh) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    struct Case {
        const char* what;
        std::string stamp;
        CacheStatus expected;
    };
    // Each row differs from a fresh stamp in one respect, so its verdict has one cause. The game,
    // cache version, extraction and wad version must match this build, while other kinds and the
    // writer have no say. In the row that is not UTF-8, byte C3 opens a two-byte sequence and the
    // following parenthesis cannot continue it.
    const Case cases[] = {
        {"as written", fresh, ok},
        {"carriage returns", crlf, ok},
        {"other game", replaced("\"kep1\"", "\"kep2\""), stale("game \"kep2\" (this build: \"kep1\")")},
        {"other cache version", replaced("cache_version = 1", "cache_version = 2"), stale("cache version 2 (this build: 1)")},
        {"other extraction", replaced(manifest, "none"),
         stale("built from another extraction (\"none\" vs \"" + manifest + "\")")},
        {"no wad kind", replaced("kind.wad = 1\n", "kind.tex = 1\n"), stale("no wad lumps (this build writes version 1)")},
        {"other wad version", replaced("kind.wad = 1", "kind.wad = 7"), stale("wad converter version 7 (this build: 1)")},
        {"another kind beside", replaced("kind.wad = 1\n", "kind.wad = 1\nkind.png = 3\n"), ok},
        {"no writer", replaced("written_by = \"qz-data 0.3.9 (lazy build)\"\n", ""), ok},
        {"other writer", replaced("qz-data 0.3.9 (lazy build)", "someone else"), ok},
        {"unquoted game", replaced("\"kep1\"", "kep1"), stale("unreadable stamp")},
        {"line without =", fresh + "stray\n", stale("unreadable stamp")},
        {"not UTF-8", replaced("(lazy build)", "(lazy \xc3( build)"),
         stale("unreadable stamp: stream did not contain valid UTF-8")},
    };
    for (const auto& c : cases) {
        put(target.cache / "stamp.toml", c.stamp);
        const auto r = check_stamp(target);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
        EXPECT_EQ(*r, c.expected) << c.what << ": " << r->reason;
    }

    // One changed byte in the description file makes the whole cache stale.
    put(target.cache / "stamp.toml", fresh);
    put(data.root / "extract-info.json", std::string(R"({"game":"kep1","disc":"x"})"));
    const auto changed = check_stamp(target);
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed->kind, CacheStatus::Kind::Stale);
    // Just the start is compared: the old manifest is known from before the change, while the new
    // one, which follows "vs", is not worked out here.
    EXPECT_TRUE(changed->reason.starts_with("built from another extraction (\"" + manifest + "\" vs ")) << changed->reason;

    // Without a description file the manifest is "none"; one that cannot be read is an error.
    fs::remove(data.root / "extract-info.json");
    EXPECT_EQ(manifest_id(data.root).value(), "none");
    // A folder under the file's name fails to read for any user. Taking away read permission would
    // not do, since root can read the file regardless.
    fs::create_directory(data.root / "extract-info.json");
    const auto unreadable = check_stamp(target);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().message(),
              "cannot read " + (data.root / "extract-info.json").string() + ": Is a directory");

    // The stamp is read as text before the description file is looked at: a
    // stamp that is not text is stale whatever the description file, while a
    // text that does not parse is judged only after it.
    struct Order {
        const char* what;
        std::string stamp;
        std::optional<CacheStatus> expected;  // none: the description file's read error
    };
    // extract-info.json is still the folder made above, so a check that gets as far as the
    // manifest ends in a read error. The first row is stale because its bytes are rejected as text
    // before that point. The unquoted game, stale in the earlier table, now gives the read error,
    // which shows that parsing is judged later.
    const Order order[] = {
        {"not UTF-8", replaced("(lazy build)", "(lazy \xc3( build)"),
         stale("unreadable stamp: stream did not contain valid UTF-8")},
        {"unquoted game", replaced("\"kep1\"", "kep1"), std::nullopt},
        {"as written", fresh, std::nullopt},
    };
    for (const auto& c : order) {
        put(target.cache / "stamp.toml", c.stamp);
        const auto r = check_stamp(target);
        if (c.expected) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            EXPECT_EQ(*r, *c.expected) << c.what << ": " << r->reason;
        } else {
            ASSERT_FALSE(r.ok()) << c.what << ": " << r->reason;
            EXPECT_EQ(r.error().kind, CacheError::Kind::Read) << c.what;
        }
    }
}

TEST(EngineCache, StampParser) {
    // Holds the three required keys with good values. Rows that append a line to it therefore fail
    // because of that line alone, and a bad value for a key fails even though a good one came
    // before it.
    const std::string head = "cache_version = 1\ngame = \"kep1\"\ntier0_manifest = \"none\"\n";
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    // The second row mixes comments, a blank line, tabs, a plus sign, missing spaces and a last
    // line without a newline, all of which must parse. The largest version that fits in 32 bits is
    // 4294967295, so 4294967296 is the first one refused.
    const Case cases[] = {
        {"the three required keys", head, true},
        {"spaces and comments", "  # note\n\n  cache_version=+1  \n\tgame =\"kep1\"\ntier0_manifest= \"none\"", true},
        {"no cache_version", "game = \"kep1\"\ntier0_manifest = \"none\"\n", false},
        {"no game", "cache_version = 1\ntier0_manifest = \"none\"\n", false},
        {"no manifest", "cache_version = 1\ngame = \"kep1\"\n", false},
        {"negative version", head + "cache_version = -1\n", false},
        {"version beyond 32 bits", head + "cache_version = 4294967296\n", false},
        {"lone plus", head + "cache_version = +\n", false},
        {"kind without a name", head + "kind. = 1\n", false},
        {"kind with a text value", head + "kind.wad = \"1\"\n", false},
        {"a quote inside", head + "written_by = \"a\"b\"\n", false},
        {"a single quote character", head + "written_by = \"\n", false},
        {"unknown key", head + "colour = 1\n", false},
        {"empty quoted value", head + "written_by = \"\"\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_stamp(c.text).has_value(), c.parses) << c.what;

    // In the file the writer's value holds a backslash followed by the letter n, two characters,
    // not a line break.
    const auto s = parse_stamp(head + "game = \"kep2\"\nkind.wad = 1\nkind.wad = 2\nwritten_by = \"a \\n b\"\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->game, "kep2");  // a repeated key replaces the earlier value
    // Unlike game, a repeated kind is not replaced: both entries are kept in file order.
    EXPECT_EQ(s->kinds, (std::vector<std::pair<std::string, uint32_t>>{{"wad", 1}, {"wad", 2}}));
    EXPECT_EQ(s->writer, "a \\n b");  // escapes are not read
}

TEST(EngineCache, LumpStatuses) {
    const DataFolder data = make_data_folder("lump_statuses");
    const CacheTarget target = cache_target(data.root);
    const std::string name = "levels/00/core_data.bin";
    const auto file = read_file_unwad(data.root, name).value();
    ASSERT_TRUE(write_lump(target, name, file.payload, file.source).ok());
    const fs::path lump = lump_path(target, name);
    const std::vector<uint8_t> good = formats::testing::read_file(lump);
    const uint64_t payload = file.payload.size();

    // Positions count back from the end because the 48-byte trailer sits there whatever the
    // payload's length. So 48 is the first byte of the magic, 40 the lowest byte of the version
    // (offset 8) and 36 the lowest byte of its upper half (offset 12).
    auto edited = [&](size_t at_from_end, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[b.size() - at_from_end] = value;
        return b;
    };
    // Dropping the first byte leaves the trailer whole but shortens the payload by one, so the
    // length check must catch it before any hash is compared.
    const std::vector<uint8_t> short_by_one(good.begin() + 1, good.end());
    std::vector<uint8_t> payload_edit = good;
    // One flipped bit in the middle of the payload changes no length, which leaves the hash as the
    // check that finds it.
    payload_edit[payload / 2] ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> lump;
        LumpStatus expected;
    };
    // 47 bytes is one short of a trailer. Setting the version's upper half makes the 64-bit word
    // 2^32 + 1, which is treated as no trailer at all, while version 2 is a readable trailer from
    // another converter and so stale rather than corrupt.
    const Case cases[] = {
        {"47 bytes", std::vector<uint8_t>(good.end() - 47, good.end()), LumpStatus::corrupt("no lump trailer (47 bytes)")},
        {"other magic", edited(48, 'X'), LumpStatus::corrupt(fmt::format("no lump trailer ({} bytes)", good.size()))},
        {"version's upper half", edited(36, 1), LumpStatus::corrupt(fmt::format("no lump trailer ({} bytes)", good.size()))},
        {"converter version 2", edited(40, 2), LumpStatus::stale("wad converter version 2 (this build: 1)")},
        {"a byte missing", short_by_one,
         LumpStatus::corrupt(fmt::format("{} payload bytes, the trailer says {}", payload - 1, payload))},
        {"payload altered", payload_edit, LumpStatus::corrupt("payload hash mismatch")},
    };
    for (const auto& c : cases) {
        put(lump, c.lump);
        const auto r = read_lump(target, name);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what << ": " << r.error().message();
        // check_lump sees the same bytes in memory and must give the same status as read_lump did
        // from disk, down to the reason text.
        const auto checked = check_lump(c.lump);
        ASSERT_FALSE(checked.ok()) << c.what;
        EXPECT_EQ(checked.error(), c.expected) << c.what;
    }
    // The trailer also gives back the size and hash of the packed source, which read_lump's
    // payload does not show.
    const auto trailer = check_lump(good);
    ASSERT_TRUE(trailer.ok());
    EXPECT_EQ(trailer->source_length, file.source.size());
    EXPECT_EQ(trailer->source_hash, xxh64(file.source));
    EXPECT_EQ(trailer->payload_length, payload);

    // The source is looked up by size only.
    put(lump, good);
    std::vector<uint8_t> same_size(file.source.size(), 0xAB);
    put(data.root / name, same_size);
    EXPECT_TRUE(read_lump(target, name).ok()) << "a source of the same size with other bytes is still fresh";
    // One more byte is enough to make the lump stale, because the trailer records the source's
    // length.
    same_size.push_back(0);
    put(data.root / name, same_size);
    EXPECT_EQ(read_lump(target, name).error(),
              LumpStatus::stale(fmt::format("source is {} bytes, the lump was built from {}", same_size.size(),
                                            file.source.size())));
    fs::remove(data.root / name);
    // The lump itself is still good here. Without a source to compare with it counts as stale, and
    // the system's message is passed on after "source: ".
    EXPECT_EQ(read_lump(target, name).error(), LumpStatus::stale("source: No such file or directory"));

    fs::remove(lump);
    // The source is gone as well at this point, yet the answer is missing and not stale, so the
    // lump is looked at before the source. The checks that follow rely on the same order.
    EXPECT_EQ(read_lump(target, name).error(), LumpStatus::missing());
    fs::create_directories(lump);
    EXPECT_EQ(read_lump(target, name).error(), LumpStatus::corrupt("unreadable: Is a directory"));
    // A named pipe or a device in a lump's place is never read (it would
    // block the reader, or feed it without end).
    fs::remove(lump);
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here, so a reader that skipped the file type check would hang the test.
    ASSERT_EQ(::mkfifo(lump.c_str(), 0644), 0);
    EXPECT_EQ(read_lump(target, name).error(), LumpStatus::corrupt("unreadable: a named pipe, not a regular file"));
    fs::remove(lump);
    // The reported type is that of the link's target, so links are followed before the type is
    // checked. Removing the lump afterwards deletes the link and leaves the device alone.
    fs::create_symlink("/dev/zero", lump);
    EXPECT_EQ(read_lump(target, name).error(),
              LumpStatus::corrupt("unreadable: a character device, not a regular file"));
    // read_file refuses the device by itself; read_lump adds the "unreadable: " in front.
    EXPECT_EQ(read_file(lump).error().message(), "a character device, not a regular file");
    fs::remove(lump);

    EXPECT_EQ(LumpStatus::missing().message(), "missing");
    EXPECT_EQ(LumpStatus::corrupt("x").message(), "corrupt (x)");
    EXPECT_EQ(LumpStatus::stale("y").message(), "stale (y)");
}

// read_lump hashes each piece of the file as it arrives; check_lump hashes the
// whole file at once. They must agree whichever bytes sit at a piece boundary
// or in the payload's last, partial stripe of 32 bytes.
TEST(EngineCache, ReadLumpAgreesWithCheckLumpAcrossReadPieces) {
    const DataFolder data = make_data_folder("lump_pieces");
    const CacheTarget target = cache_target(data.root);
    const std::string name = "levels/00/core_data.bin";
    const std::vector<uint8_t> source = formats::testing::read_file(data.root / name);
    const fs::path lump = lump_path(target, name);
    constexpr size_t P = kReadPiece;
    const LumpStatus mismatch = LumpStatus::corrupt("payload hash mismatch");

    // These lengths include the 48-byte trailer, so the trailer falls on either side of a piece
    // boundary or across it. For P + 1 it starts at P - 47, with 47 bytes in the first piece and 1
    // in the second. For 2 * P + 31 it starts at 2 * P - 17, with 17 bytes before the second
    // boundary and 31 after.
    for (const size_t file_length : {P - 1, P, P + 1, 2 * P - 33, 2 * P + 31}) {
        const size_t payload_length = file_length - kTrailerSize;
        const std::vector<uint8_t> payload = formats::level_like_data(payload_length, file_length);
        ASSERT_TRUE(write_lump(target, name, payload, source).ok());
        const std::vector<uint8_t> good = formats::testing::read_file(lump);
        ASSERT_EQ(good.size(), file_length);
        auto flipped = [&](size_t at) {
            std::vector<uint8_t> b = good;
            // Flipping a bit guarantees a byte that differs from the original, which storing a
            // fixed value would not.
            b[at] ^= 0x40;
            return b;
        };
        struct Case {
            std::string what;
            std::vector<uint8_t> file;
            std::optional<LumpStatus> expected;  // none: check_lump's verdict
        };
        // Losing the first byte moves all the others one place forward across the boundaries, and
        // losing the last one moves the magic out of its place. For these rows the test demands
        // that the two readers agree and leaves the verdict to check_lump.
        std::vector<Case> cases = {
            {"as written", good, std::nullopt},
            {"first byte gone", std::vector<uint8_t>(good.begin() + 1, good.end()), std::nullopt},
            {"last byte gone", std::vector<uint8_t>(good.begin(), good.end() - 1), std::nullopt},
            {"last payload byte", flipped(payload_length - 1), mismatch},
        };
        // These are the last byte of the first piece and the first byte of the second. The limit
        // keeps the edit inside the payload: with a file of P + 1 bytes the payload has P - 47, so
        // both positions are skipped, since a changed trailer byte need not show up as a hash
        // mismatch.
        for (const size_t at : {P - 1, P})
            if (at < payload_length) cases.push_back({fmt::format("byte {}", at), flipped(at), mismatch});

        for (const auto& c : cases) {
            const std::string what = fmt::format("{} bytes, {}", file_length, c.what);
            put(lump, c.file);
            const auto read = read_lump(target, name);
            const auto checked = check_lump(c.file);
            if (c.expected) {
                ASSERT_FALSE(checked.ok()) << what;
                EXPECT_EQ(checked.error(), *c.expected) << what;
            }
            ASSERT_EQ(read.ok(), checked.ok()) << what;
            if (read.ok()) {
                // Comparing inside EXPECT_TRUE makes a failure print the case's name instead of
                // the contents of two large vectors.
                EXPECT_TRUE(*read == payload) << what;
            } else {
                EXPECT_EQ(read.error(), checked.error()) << what << ": " << read.error().message();
            }
        }
    }
}

// Works on paths alone; the test creates no /data folder. The last extension is swapped for .lump,
// so b.tar.gz becomes b.tar.lump, and a name without an extension gains one.
TEST(EngineCache, LumpPaths) {
    const CacheTarget target = cache_target("/data");
    const std::pair<const char*, const char*> cases[] = {
        {"levels/00/core_data.bin", "/data/cache/v1/wad/levels/00/core_data.lump"},
        {"global/noext", "/data/cache/v1/wad/global/noext.lump"},
        {"a/b.tar.gz", "/data/cache/v1/wad/a/b.tar.lump"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(lump_path(target, name), fs::path(path)) << name;
}

TEST(EngineCache, ResetEmptiesTheCacheAndItsUnfinishedFiles) {
    const DataFolder data = make_data_folder("reset");
    const CacheTarget target = cache_target(data.root);
    ASSERT_TRUE(reset_cache(target, "first").ok());
    const std::string name = "levels/00/core_data.bin";
    const auto file = read_file_unwad(data.root, name).value();
    ASSERT_TRUE(write_lump(target, name, file.payload, file.source).ok());
    // What a run that was stopped mid-write leaves behind.
    put(lump_path(target, name).string() + ".1234.partial", std::string("half"));
    // The leftover beside the stamp lies outside the wad folder, so deleting that folder does not
    // remove it; the reset has to look for it separately.
    put(target.cache / "stamp.toml.1234.partial", std::string("half"));
    put(target.cache / "notes.txt", std::string("not ours"));

    ASSERT_TRUE(reset_cache(target, "second").ok());
    EXPECT_FALSE(fs::exists(target.cache / "wad"));
    EXPECT_TRUE(partial_files(data.root).empty());
    EXPECT_TRUE(fs::exists(target.cache / "notes.txt"));
    EXPECT_NE(text_of(target.cache / "stamp.toml").find("written_by = \"second\"\n"), std::string::npos);

    // A cache folder that cannot be created.
    const DataFolder blocked = make_data_folder("reset_blocked");
    // With a plain file named cache, v1 cannot be created beneath it, and the error names the v1
    // folder rather than the file in the way.
    put(blocked.root / "cache", std::string("a file where the folder should be"));
    const auto r = reset_cache(cache_target(blocked.root), "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, CacheError::Kind::Write);
    EXPECT_EQ(r.error().message(), "cannot write " + (blocked.root / "cache" / "v1").string() + ": Not a directory");
}

TEST(EngineCache, AtomicWritesLeaveNoPartialFile) {
    const fs::path dir = formats::testing::fresh_dir(QZ_TEST_TMP, "engine_cache_atomic");
    const std::vector<uint8_t> a = {1, 2, 3}, b = {4, 5};
    // The slices are written one after the other into one file, so the result must be 1, 2, 3, 4,
    // 5.
    const Bytes slices[] = {a, b};

    const fs::path final_path = dir / "file.bin";
    put(final_path, std::string("old"));
    ASSERT_TRUE(write_atomic(final_path, slices).ok());
    EXPECT_EQ(formats::testing::read_file(final_path), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // The rename fails: the final name is a folder that is not empty.
    const fs::path folder = dir / "taken";
    // A file cannot be renamed over a folder. By then the temporary file is complete, so this
    // failure reports the final name, and the temporary has to be removed, which the last check of
    // the test confirms.
    put(folder / "inside", std::string("x"));
    const auto renamed = write_atomic(folder, slices);
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().path, folder);
    EXPECT_EQ(renamed.error().kind, CacheError::Kind::Write);

    // The temporary file cannot be created.
    const auto opened = write_atomic(dir / "no" / "such" / "folder", slices);
    ASSERT_FALSE(opened.ok());
    // Here the error names the temporary file, since that is the one that could not be created.
    // Its name is the final name plus the process id, in the same folder, which keeps the rename
    // within one file system.
    EXPECT_EQ(opened.error().path.string(), (dir / "no/such/folder").string() + fmt::format(".{}.partial", getpid()));
    EXPECT_EQ(opened.error().code, std::errc::no_such_file_or_directory);

    // The write itself fails part way: a child process limited to 4-byte files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process that exceeds the limit. Ignored, it lets the write
        // fail with file_too_large, the error under test. The slices hold 5 bytes against a limit
        // of 4, so the failure comes after part of the data is written.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto r = write_atomic(dir / "limited.bin", slices);
        const bool right = !r.ok() && r.error().code == std::errc::file_too_large &&
                           r.error().path.string().ends_with(fmt::format("limited.bin.{}.partial", getpid()));
        // _exit leaves at once without running exit handlers or returning into the test runner,
        // which would otherwise carry on in both processes. The verdict travels to the parent as
        // the exit status.
        _exit(right ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write was not reported as expected";
    EXPECT_FALSE(fs::exists(dir / "limited.bin"));

    EXPECT_TRUE(partial_files(dir).empty());
}

// read_file fills a buffer of the file's length piece by piece: whole files
// at and around the piece boundaries, a file that reports no length, and the
// system's error for what cannot be read.
TEST(EngineCache, ReadFileAcrossReadPieces) {
    const DataFolder data = make_data_folder("read_pieces");
    constexpr size_t P = kReadPiece;
    // Covers an empty file, one byte, both sides of the first boundary and a file of three full
    // pieces plus 7 bytes.
    for (const size_t length : {size_t{0}, size_t{1}, P - 1, P, P + 1, 3 * P + 7}) {
        const fs::path file = data.root / fmt::format("file-{}.bin", length);
        std::vector<uint8_t> bytes = formats::level_like_data(length, length + 1);
        // Fixes the exact length, whatever size the generator returned.
        bytes.resize(length);
        put(file, bytes);
        const auto read = read_file(file);
        ASSERT_TRUE(read.ok()) << length << ": " << read.error().message();
        EXPECT_TRUE(*read == bytes) << length;
    }

    // A kernel file has no length: it is read to its end all the same.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    const std::vector<uint8_t> cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty reference would let the comparison below pass without read_file having read
    // anything.
    ASSERT_FALSE(cmdline.empty());
    const auto proc = read_file("/proc/self/cmdline");
    ASSERT_TRUE(proc.ok());
    EXPECT_EQ(*proc, cmdline);

    const auto missing = read_file(data.root / "nothing.bin");
    ASSERT_FALSE(missing.ok());
    // read_file returns the bare system error without a path; read_file_unwad, tested next, puts
    // the path into its message.
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    const auto folder = read_file(data.root);
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), std::errc::is_a_directory);
}

// Tells a file that cannot be read from one that reads well but does not unpack: the first passes
// on the system's message, the second says that the game data is damaged. Both name the full path.
TEST(EngineCache, ReadFileUnwadErrors) {
    const DataFolder data = make_data_folder("unwad_errors");
    put(data.root / "plain.bin", std::string("plain bytes, no magic here"));
    const auto missing = read_file_unwad(data.root, "nothing.bin");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(),
              "cannot read " + (data.root / "nothing.bin").string() + ": No such file or directory");
    const auto plain = read_file_unwad(data.root, "plain.bin");
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().message(), (data.root / "plain.bin").string() +
                                           " is not a valid WAD stream (not a WAD stream); the game data is damaged");
    const auto good = read_file_unwad(data.root, "levels/00/core_data.bin");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good->payload, data.plain.at("levels/00/core_data.bin"));
    // The packed bytes come back beside the payload because write_lump needs them for the source
    // length and hash in the trailer.
    EXPECT_EQ(good->source, formats::testing::read_file(data.root / "levels/00/core_data.bin"));
}

}  // namespace
}  // namespace qz::cache
