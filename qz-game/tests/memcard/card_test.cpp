/*
 * Runs the card calls against a real folder on the host: where the save directory comes from, how
 * a card path becomes a host path, and what open, read, write, seek and close answer. A handle
 * keeps the file's content in memory, so reads, writes and seeks work on that copy. The host file
 * gets the new bytes at the close of a handle opened for writing. Tests that need files begin with
 * their own named folder from fresh_save_dir, and several look at the folder itself afterwards to
 * see what a call left there.
 */
#include "qz-game/src/memcard/card.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace qz::game::memcard::test {
namespace {

TEST(MemcardSaveDir, FirstMatchWins) {
    struct Case {
        std::optional<std::string> save_dir_switch;
        std::optional<fs::path> candidate, app_data;
        std::optional<fs::path> dir;
        SaveDirSource source;
    };
    // A switch that is set ends the search even when it yields no folder: "0" gives no directory
    // although /cand and /app are both there. The candidate is used as it stands, while the app
    // data folder gets quelm/memcard added below it.
    const Case cases[] = {
        {"0", "/cand", "/app", std::nullopt, SaveDirSource::SaveDirSwitch},
        {"", "/cand", "/app", std::nullopt, SaveDirSource::SaveDirSwitch},
        {"/saves", "/cand", "/app", "/saves", SaveDirSource::SaveDirSwitch},
        {std::nullopt, "/cand", "/app", "/cand", SaveDirSource::Candidate},
        {std::nullopt, std::nullopt, "/app", "/app/quelm/memcard", SaveDirSource::AppData},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, SaveDirSource::None},
    };
    for (const Case& c : cases) {
        // The nullopt branch needs the other side spelled out as an optional of string_view, or
        // the two have no common type. The view points into the case's own string, which outlives
        // the call.
        const auto sw = c.save_dir_switch ? std::optional<std::string_view>(*c.save_dir_switch) : std::nullopt;
        const SaveDirChoice got = memcard_save_dir(sw, c.candidate, c.app_data);
        EXPECT_EQ(got.dir, c.dir) << c.save_dir_switch.value_or("(unset)");
        EXPECT_EQ(got.source, c.source) << c.save_dir_switch.value_or("(unset)");
    }
}

TEST(MemcardCardPaths, ResolvedUnderTheSaveDirectory) {
    struct Case {
        std::string current_dir, path;
        std::optional<fs::path> host;  // under /root
    };
    // A relative path is joined to current_dir, with or without a closing slash; one that starts
    // with a slash ignores it, so "/A/./B" in "/X" lands in /root/A. A ".." is refused in either
    // part, and so is a backslash. The filesystem library compares paths element by element: a
    // doubled slash makes no difference, but a "." element or a slash at the end does, so "/" must
    // give /root and not "/root/".
    const Case cases[] = {
        {"/BASCUS-01001BRANNIK", "save1.bin", "/root/BASCUS-01001BRANNIK/save1.bin"},
        {"/BASCUS-01001BRANNIK/", "save1.bin", "/root/BASCUS-01001BRANNIK/save1.bin"},
        {"/", "save1.bin", "/root/save1.bin"},
        {"/", "/A//B", "/root/A/B"},
        {"/X", "/A/./B", "/root/A/./B"},
        {"/", "/A/../B", std::nullopt},
        {"/..", "save1.bin", std::nullopt},
        {"/", "/A\\B", std::nullopt},
        {"/", "/", "/root"},
    };
    for (const Case& c : cases) {
        MemcardCard card = memcard_card_new(fs::path("/root"));
        card.current_dir = c.current_dir;
        EXPECT_EQ(memcard_resolve_path(card, c.path), c.host) << c.current_dir << " " << c.path;
    }
    // Without a root even a well-formed path has no host path.
    EXPECT_EQ(memcard_resolve_path(memcard_card_new(std::nullopt), "/A"), std::nullopt);
}

// Calls that take a path answer kCardNoCard. Calls that take a handle answer kCardBadHandle, since
// no open succeeded and entry 0 was never filled.
TEST(MemcardCardFiles, WithoutACardEveryCallFails) {
    MemcardCard card = memcard_card_new(std::nullopt);
    std::vector<uint8_t> out;
    EXPECT_EQ(memcard_open(card, "/A/save0.bin", kOpenNew), kCardNoCard);
    EXPECT_EQ(memcard_chdir(card, "/A"), kCardNoCard);
    EXPECT_EQ(memcard_mkdir(card, "/A"), kCardNoCard);
    EXPECT_EQ(memcard_close(card, 0), kCardBadHandle);
    EXPECT_EQ(memcard_read(card, 0, 4, out), kCardBadHandle);
    EXPECT_EQ(memcard_write(card, 0, out), kCardBadHandle);
    EXPECT_EQ(memcard_seek_set(card, 0, 1), kCardBadHandle);
    EXPECT_EQ(memcard_seek_by(card, 0, 1), kCardBadHandle);
    // A refused path is "no card" too.
    MemcardCard real = memcard_card_new(fresh_save_dir("refused"));
    // This card has a root, so the refusal comes from the ".." alone.
    EXPECT_EQ(memcard_open(real, "/../x", kOpenRead), kCardNoCard);
}

TEST(MemcardCardFiles, OpenHandlesAndFolders) {
    const fs::path dir = fresh_save_dir("open");
    MemcardCard card = memcard_card_new(dir);
    EXPECT_EQ(memcard_mkdir(card, "/F"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "F"));
    // A folder that already exists gets the same answer as a missing entry, so a caller can't tell
    // the two apart by the code.
    EXPECT_EQ(memcard_mkdir(card, "/F"), kCardNoEntry);
    EXPECT_EQ(memcard_mkdir(card, "/G/H"), 0);  // parents made too
    put_file(dir / "plain", {1});
    EXPECT_EQ(memcard_mkdir(card, "/plain/sub"), kCardBadHandle);  // a file in the way
    EXPECT_EQ(memcard_chdir(card, "/missing"), kCardNoEntry);
    // A failed chdir must leave the current folder as it was, or later relative paths would
    // resolve somewhere else.
    EXPECT_EQ(card.current_dir, "/");
    EXPECT_EQ(memcard_chdir(card, "/F/"), 0);
    EXPECT_EQ(card.current_dir, "/F/");  // the card path, unchanged

    EXPECT_EQ(memcard_open(card, "a.bin", kOpenRead), kCardNoEntry);
    // kOpenNew makes a file but not its folder, unlike mkdir, which makes the parents.
    EXPECT_EQ(memcard_open(card, "/missing/a.bin", kOpenNew), kCardNoEntry);
    EXPECT_EQ(memcard_open(card, "a.bin", kOpenNew), 0);
    EXPECT_TRUE(card.handles[0].content.empty());
    EXPECT_EQ(memcard_open(card, "b.bin", kOpenNew), 1);
    EXPECT_EQ(memcard_close(card, 0), 0);
    EXPECT_EQ(memcard_open(card, "c.bin", kOpenNew), 0);  // the freed entry again
    // Entries 0 and 1 are in use here, so 2 is the first index that was never opened. A negative
    // handle must be refused before it is used as an index.
    EXPECT_EQ(memcard_close(card, 2), kCardBadHandle);
    EXPECT_EQ(memcard_close(card, -1), kCardBadHandle);
}

TEST(MemcardCardFiles, ReadWriteSeekAndClose) {
    const fs::path dir = fresh_save_dir("rw");
    put_file(dir / "f.bin", {1, 2, 3, 4});
    MemcardCard card = memcard_card_new(dir);
    // Writing 10 bytes at 8 of a 4-byte content: 18 bytes, 4 to 7 zero.
    const int32_t h = memcard_open(card, "/f.bin", kOpenWrite);
    ASSERT_EQ(h, 0);
    // A seek may go past the end; the gap is filled with zeros by the write that follows.
    EXPECT_EQ(memcard_seek_set(card, h, 8), 8);
    const std::vector<uint8_t> ten(10, 7);
    EXPECT_EQ(memcard_write(card, h, ten), 10);
    const std::vector<uint8_t> want = {1, 2, 3, 4, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(card.handles[0].content, want);
    EXPECT_EQ(file_bytes(dir / "f.bin"), (std::vector<uint8_t>{1, 2, 3, 4}));  // nothing before the close
    EXPECT_EQ(memcard_seek_by(card, h, -100), 0);  // clamped at 0
    EXPECT_EQ(memcard_seek_by(card, h, 3), 3);
    std::vector<uint8_t> out;
    EXPECT_EQ(memcard_read(card, h, 2, out), 2);
    // From position 3 the two bytes are the last of the old content, 4, and the first zero of the
    // gap.
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 0}));
    // Seeking to 30 must not lengthen the content: the close further down still writes 18 bytes.
    EXPECT_EQ(memcard_seek_set(card, h, 30), 30);
    EXPECT_EQ(memcard_read(card, h, 2, out), 0);  // past the end: nothing, position kept
    // A seek by 0 reports the position without moving it.
    EXPECT_EQ(memcard_seek_by(card, h, 0), 30);
    EXPECT_EQ(memcard_seek_set(card, h, 16), 16);
    // Five bytes are asked for at 16 of 18, so two come back.
    EXPECT_EQ(memcard_read(card, h, 5, out), 2);  // up to the end
    EXPECT_EQ(memcard_close(card, h), 0);
    EXPECT_EQ(file_bytes(dir / "f.bin"), want);
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "f.bin");  // no temporary left

    // Opened for reading: a write is refused and the close touches nothing.
    const int32_t r = memcard_open(card, "/f.bin", kOpenRead);
    EXPECT_EQ(memcard_write(card, r, ten), kCardBadHandle);
    // With the file gone, a close that wrote anything would bring it back, which the check below
    // would see.
    fs::remove(dir / "f.bin");
    EXPECT_EQ(memcard_close(card, r), 0);
    EXPECT_FALSE(fs::exists(dir / "f.bin"));
    EXPECT_EQ(memcard_close(card, r), kCardBadHandle);

    // Create truncates an existing file.
    put_file(dir / "g.bin", {9, 9});
    const int32_t g = memcard_open(card, "/g.bin", kOpenNew);
    EXPECT_TRUE(card.handles[narrow<size_t>(g)].content.empty());
    EXPECT_EQ(memcard_close(card, g), 0);
    // Nothing was written through this handle, yet the two old bytes are gone after the close.
    EXPECT_EQ(fs::file_size(dir / "g.bin"), 0u);
}

// A named pipe at a slot path never blocks the game and is never replaced;
// a file longer than the card reads as missing; a folder at the path is
// refused at the close, leaving no temporary behind.
TEST(MemcardCardFiles, WhatIsNoCardFile) {
    const fs::path dir = fresh_save_dir("odd");
    fs::create_directories(dir);
    // Opening a pipe for reading normally waits for a writer, so a plain open in the card code
    // would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((dir.string() + "/pipe.bin").c_str(), 0644), 0);
    {
        std::ofstream big(dir / "big.bin", std::ios::binary);
        // One byte placed at the cap makes the file exactly one byte too long.
        big.seekp(static_cast<std::streamoff>(kCardFileCap));
        big.put(1);
    }
    fs::create_directories(dir / "folder.bin");
    MemcardCard card = memcard_card_new(dir);
    EXPECT_EQ(memcard_open(card, "/pipe.bin", kOpenRead), kCardNoEntry);
    EXPECT_EQ(memcard_open(card, "/pipe.bin", kOpenWrite), kCardNoEntry);
    EXPECT_EQ(memcard_open(card, "/big.bin", kOpenRead), kCardNoEntry);
    // Creating succeeds whatever stands at the path, and the write goes to memory. The refusal
    // comes at the close, so a caller has to check the close's answer too.
    const int32_t p = memcard_open(card, "/pipe.bin", kOpenNew);
    ASSERT_GE(p, 0);
    const std::vector<uint8_t> four(4, 1);
    EXPECT_EQ(memcard_write(card, p, four), 4);
    EXPECT_EQ(memcard_close(card, p), kCardBadHandle);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.bin"));
    const int32_t f = memcard_open(card, "/folder.bin", kOpenNew);
    ASSERT_GE(f, 0);
    EXPECT_EQ(memcard_close(card, f), kCardBadHandle);
    EXPECT_TRUE(fs::is_directory(dir / "folder.bin"));
    size_t names = 0;
    for (const auto& e : fs::directory_iterator(dir)) names += e.path().filename().string().find("partial") == std::string::npos;
    // The three are pipe.bin, big.bin and folder.bin.
    EXPECT_EQ(names, 3u);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("partial"), std::string::npos) << e.path();
    // A write that would grow the file past the card's size is refused.
    const int32_t g = memcard_open(card, "/grow.bin", kOpenNew);
    // The position may stand at the cap itself, but four bytes from there would end at 0x800004.
    EXPECT_EQ(memcard_seek_set(card, g, kCardFileCap), 0x800000);
    EXPECT_EQ(memcard_write(card, g, four), kCardBadHandle);
    EXPECT_EQ(memcard_write(card, g, std::span<const uint8_t>()), 0);  // nothing, at the cap: fine
    // 0x7ffffc plus 4 is exactly 0x800000: a file as long as the cap is still allowed.
    EXPECT_EQ(memcard_seek_set(card, g, kCardFileCap - 4), 0x7ffffc);
    EXPECT_EQ(memcard_write(card, g, four), 4);
    EXPECT_EQ(memcard_seek_set(card, g, uint64_t{1} << 40), 0x7fffffff);  // the answer saturates
}

// A disk that refuses the bytes (here a file-size limit of 64 bytes, as a
// full disk would): the close answers -5, the slot keeps its old save and no
// temporary is left in the folder.
TEST(MemcardCardFiles, AWriteTheDiskRefusesKeepsTheOldFile) {
    const fs::path dir = fresh_save_dir("refused");
    const std::vector<uint8_t> old(40, 7);
    put_file(dir / "save1.bin", old);
    MemcardCard card = memcard_card_new(dir);
    const int32_t h = memcard_open(card, "/save1.bin", kOpenWrite);
    ASSERT_GE(h, 0);
    // 4096 bytes are well over the 64-byte limit, while the old 40 fit under it, so a file cut off
    // at the limit can't pass for the old save.
    const std::vector<uint8_t> big(4096, 9);
    ASSERT_EQ(memcard_write(card, h, big), 4096);
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // an error that the close can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = kept;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The answer is kept and checked after the limit is lifted, since test output sent to a file
    // would fall under the same limit.
    const int32_t closed = memcard_close(card, h);
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(closed, kCardBadHandle);
    EXPECT_EQ(file_bytes(dir / "save1.bin"), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"save1.bin"});
    // The handle is gone either way.
    EXPECT_EQ(memcard_close(card, h), kCardBadHandle);
}

}  // namespace
}  // namespace qz::game::memcard::test
