/*
 * Checks how the engine picks its game data folder, examines it and reports the result, from
 * single functions up to the built program. The earlier tests call the field readers, the command
 * line parser, the folder choice and the second game's check directly. The later ones prepare
 * folders with a particular defect, run the quelm binary on them and compare its exit status and
 * output with exact text. A change to a message, to the order of the checks or to an exit status
 * therefore has to be made here too.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/data/data_source.hpp"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/src/version.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Ends the refusals with status 3; the leading space lets it follow a message's full stop
// directly. The refusal of another data format, status 4, carries its own advice instead.
const std::string kHint =
    " Extract your disc with the Quelm launcher (or `quelm-extract extract --iso <image> --out <folder>`) and start "
    "the game from it, or pass --data-dir <folder>.";

TEST(DataSource, KeyReadersTakePlainTextAsTheExtractorWritesIt) {
    // files is the largest uint64_t and bytes is one more, so the pair marks the edge of the
    // number reader's range. The text breaks off inside the value of open, which has no closing
    // quote, so reading that key must give nothing rather than the rest of the text.
    const std::string text =
        R"({"game": "kep1", "disc":"SCUS_010.01" , "data_format" :  1, "extractor_version": "0.3.9",)"
        R"( "files": 18446744073709551615, "bytes": 18446744073709551616, "neg": -1, "frac": 1.5, "esc": "a\"b",)"
        R"( "open": "x)";
    struct U {
        const char* key;
        std::optional<uint64_t> want;
    };
    // The number reader takes the digits at the start of a value: 1.5 gives 1 because reading
    // stops at the point, and -1 gives nothing because it does not start with a digit.
    for (const U& c : std::vector<U>{{"data_format", 1},
                                     {"files", UINT64_MAX},
                                     {"bytes", std::nullopt},  // past u64
                                     {"neg", std::nullopt},
                                     {"frac", 1},
                                     {"disc", std::nullopt},  // a string is not a number
                                     {"missing", std::nullopt}})
        EXPECT_EQ(json_u64_field(text, c.key), c.want) << c.key;
    struct S {
        const char* key;
        std::optional<std::string> want;
    };
    // A string ends at the first quote character, even one that follows a back slash, so the value
    // of esc comes back as the letter a and the back slash, without the b.
    for (const S& c : std::vector<S>{{"disc", "SCUS_010.01"},
                                     {"extractor_version", "0.3.9"},
                                     {"esc", "a\\"},  // escapes are not read
                                     {"open", std::nullopt},
                                     {"data_format", std::nullopt}})
        EXPECT_EQ(json_str_field(text, c.key), c.want) << c.key;
    // The first occurrence of the quoted key wins, even inside a value.
    EXPECT_EQ(json_u64_field(R"({"note": "files", "files": 9})", "files"), std::nullopt);
    // With a repeated key the earlier value stands: 9, not 3.
    EXPECT_EQ(json_u64_field(R"({"note": "x", "files": 9, "files": 3})", "files"), 9u);
}

TEST(DataSource, CommandLineForms) {
    struct Case {
        // The two ways to give a folder differ for bytes that are not UTF-8. As a separate word
        // the folder keeps its \xff; in the form with = it becomes U+FFFD, the three bytes EF BF
        // BD, and so does such a byte in an unknown argument.
        std::vector<std::string> args;
        std::optional<std::string> dir;
        std::vector<std::string> unknown;
        bool version = false;
        std::optional<std::string> usage;
    };
    // Arguments count from left to right. The word after --data-dir is its value whatever it looks
    // like, so --version-json in that place becomes a folder name. Standing by itself,
    // --version-json ends the reading: the --data-dir after it lacks a folder, yet no usage error
    // is set. In the same way an empty --data-dir= is an error even with --version-json behind it.
    const std::vector<Case> cases = {
        {{"--data-dir", "a", "--data-dir=b"}, "b", {}},
        {{"--data-dir=b", "--data-dir", "a"}, "a", {}},
        {{"x", "--data-dir", "--version-json", "y"}, "--version-json", {"x", "y"}},
        {{"--data-dir"}, std::nullopt, {}, false, "usage: --data-dir <folder> needs a folder"},
        {{"--data-dir", "", "x"}, std::nullopt, {}, false, "usage: --data-dir <folder> needs a folder"},
        {{"--data-dir=", "--version-json"}, std::nullopt, {}, false, "usage: --data-dir=<folder> needs a folder"},
        {{"--version-json", "--data-dir"}, std::nullopt, {}, true},
        {{"--data-dir", "raw\xff"}, "raw\xff", {}},                      // separate: unchanged
        {{"--data-dir=lossy\xff", "\xfe"}, "lossy\xEF\xBF\xBD", {"\xEF\xBF\xBD"}},  // text form
    };
    for (const auto& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(cl.usage_error, c.usage) << what;
        EXPECT_EQ(cl.version_json, c.version) << what;
        // After a usage error or --version-json no folder is going to be opened, so the test
        // leaves open what data_dir and unknown hold then.
        if (!c.usage && !c.version) {
            EXPECT_EQ(cl.data_dir, c.dir) << what;
            EXPECT_EQ(cl.unknown, c.unknown) << what;
        }
    }
}

// Each call takes away the strongest source left and expects the next one: the command line,
// QZ_DATA_DIR, the development folder, then extracted in the source tree. An empty string counts
// as not given for the second and third. The last two share DevelopmentDefault, the source for
// which a missing description file is only a warning in the program runs further down.
TEST(DataSource, FolderChoiceOrder) {
    EXPECT_EQ(fallback_data_dir("cli", "env", "dev").source, DataSource::CommandLine);
    auto env = fallback_data_dir(std::nullopt, "env", "dev");
    EXPECT_EQ(env.folder, "env");
    EXPECT_EQ(env.source, DataSource::DataDirEnv);
    auto dev = fallback_data_dir(std::nullopt, "", "dev");
    EXPECT_EQ(dev.folder, "dev");
    EXPECT_EQ(dev.source, DataSource::DevelopmentDefault);
    auto tree = fallback_data_dir(std::nullopt, std::nullopt, "");
    EXPECT_EQ(tree.folder, fs::path(QZ_SOURCE_DIR "/extracted"));
    EXPECT_EQ(tree.source, DataSource::DevelopmentDefault);
}

// Before start-up stores a folder, the root is the environment's choice each
// time it is asked, and says where it came from.
TEST(DataSource, TheRootBeforeStartUpIsTheEnvironmentsChoiceWithItsSource) {
    // data_root and data_folder are asked separately and have to agree. The expectations hold only
    // while no folder is stored, so no earlier test in the same process may store one.
    struct Case {
        std::optional<std::string> data_dir, extracted;
        fs::path folder;
        DataSource source;
    };
    const std::vector<Case> cases = {
        {"/d1", "/x1", "/d1", DataSource::DataDirEnv},
        {"", "/x2", "/x2", DataSource::DevelopmentDefault},  // an empty QZ_DATA_DIR leaves it to QZ_EXTRACTED
        {std::nullopt, "/x3", "/x3", DataSource::DevelopmentDefault},
        {"", "", fs::path(QZ_SOURCE_DIR "/extracted"), DataSource::DevelopmentDefault},
    };
    for (const Case& c : cases) {
        // Made inside the loop, so the object lasts for one pass and each case is asked under its
        // own variables.
        ScopedEnv env({{"QZ_DATA_DIR", c.data_dir}, {"QZ_EXTRACTED", c.extracted}});
        EXPECT_EQ(data_root(), c.folder) << c.folder;
        const DataFolder folder = data_folder();
        EXPECT_EQ(folder.path, c.folder);
        EXPECT_EQ(folder.source, c.source) << c.folder;
    }
}

TEST(DataSource, SecondGameDataOnlyWithoutTheFirstGamesMarker) {
    const fs::path both = fresh_dir("kep2-both"), only = fresh_dir("kep2-only");
    // Both folders get the second game's header and only the first gets toc.bin, so the answer
    // turns on toc.bin alone. Empty files are enough, because presence counts here and not
    // content.
    for (auto* p : {&both, &only}) write_file(*p / "QZ2.HDR", "");
    write_file(both / "toc.bin", "");
    EXPECT_FALSE(is_kep2_data(both));
    EXPECT_TRUE(is_kep2_data(only));
    fs::create_directories(only / "toc.bin.d");
    // Lacking toc.bin is not enough: without QZ2.HDR a folder is not the second game's data.
    EXPECT_FALSE(is_kep2_data(fresh_dir("kep2-none")));
}

// The real program: every outcome of the folder check, with its exact
// messages and status.
TEST(DataSource, QuelmReportsEveryFolderOutcome) {
    const fs::path root = fresh_dir("data-folders");
    // These values come back in good_line: the disc, the format, the extractor version and the 42
    // files. The byte count is not shown there.
    const std::string good_info =
        R"({"game":"kep1","disc":"SCUS_010.01","data_format":1,"extractor_version":"0.3.9","ntsc_only":false,)"
        R"("files":42,"bytes":123})";
    const std::string kep2_info =
        R"({"game":"kep2","disc":"SCUS_020.02","data_format":1,"extractor_version":"0.3.9","ntsc_only":false,)"
        R"("files":42,"bytes":123})";
    // Makes a folder below root with just the files listed, so that a variant can differ from the
    // good folder in one chosen point. The path is returned as a string because it is pasted into
    // arguments and expected messages.
    auto folder = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path p = root / name;
        fs::create_directories(p);
        for (const auto& [f, content] : files) write_file(p / f, content);
        return p.string();
    };
    const std::string good = folder("good", {{"toc.bin", ""}, {"extract-info.json", good_info}});
    const std::string kep2 = folder("kep2", {{"QZ2.HDR", ""}, {"extract-info.json", kep2_info}});
    const std::string no_marker = folder("no-marker", {{"extract-info.json", good_info}});
    const std::string no_info = folder("no-info", {{"toc.bin", ""}});
    // Holds the format and nothing else: another format has to be refused with status 4 even when
    // the disc and the other fields are absent.
    const std::string format2 =
        folder("format2", {{"toc.bin", ""}, {"extract-info.json", R"({"data_format": 2})"}});
    // A quoted 1 is a string, so the number reader finds nothing, and the folder counts as damaged
    // with status 3 rather than as another format with status 4.
    const std::string quoted =
        folder("quoted", {{"toc.bin", ""}, {"extract-info.json", R"({"data_format": "1"})"}});
    // The text stops inside the key, so the complete quoted data_format is never found. The
    // outcome is the same as for a value that is not a number.
    const std::string cut = folder("cut", {{"toc.bin", ""}, {"extract-info.json", R"({"disc": "SCUS_010.01", "data_)"}});
    const std::string no_disc = folder("no-disc", {{"toc.bin", ""}, {"extract-info.json", R"({"data_format":1})"}});
    // Never created. Two cases also pass it where it must have no effect: after --version-json,
    // and before a later --data-dir that replaces it.
    const std::string missing = (root / "missing").string();
    // Description files that are there but cannot be read as text.
    const std::string info_folder = folder("info-folder", {{"toc.bin", ""}});
    fs::create_directories(fs::path(info_folder) / "extract-info.json");
    // The byte \xff occurs in no valid UTF-8 text. The format number before it is readable, so the
    // expected refusal has to come from the encoding and not from the fields.
    const std::string info_binary =
        folder("info-binary", {{"toc.bin", ""}, {"extract-info.json", "{\"data_format\":1,\"disc\":\"\xff\"}"}});
    // These folders hold no level files: the start level's load fails on the
    // level's first file, under the level and its place in the folder.
    const auto not_loaded = [](const std::string& folder) {
        return "Error: loading level 1 (levels/01) from " + folder + "\n\nCaused by:\n    0: reading " + folder +
               "/levels/01/core_index.bin\n    1: No such file or directory\n";
    };

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        // 0 is the version output, 2 a usage error, 3 a folder that cannot be used and 4 another
        // data format. 1 means that the folder was accepted and the level load failed afterwards,
        // which is as far as these folders can get.
        int status;
        std::string out;       // exact standard output, or its first line when `out_prefix`
        std::string err_head;  // the beginning of standard error (with status 1: a part of it)
        bool out_prefix = false;
    };
    // This is the whole standard output in several cases, since the load error and the warning
    // about unknown arguments go to standard error. The notes on disc image variables come before
    // it on standard output.
    const std::string good_line = "data: " + good + " (--data-dir; disc SCUS_010.01, data_format 1, extractor 0.3.9, 42 files)\n";
    // The same defect is judged by where the folder came from. Given through QZ_DATA_DIR, no_info
    // ends with status 3; given through QZ_EXTRACTED, it brings a warning on standard output and
    // start-up goes on to the level load, status 1. info_folder shows the same split between
    // --data-dir and QZ_EXTRACTED. An empty QZ_DATA_DIR or QZ_ISO acts as if it were not set.
    const std::vector<Case> cases = {
        {"version", {"--version-json", "--data-dir", missing}, {}, 0,
         R"({"name":"quelm","version":")" QZ_VERSION R"(","game":"kep1","data_format":1})" "\n", ""},
        {"missing folder", {"--data-dir", missing}, {}, 3, "",
         "error: the game data folder " + missing + " (--data-dir) does not exist." + kHint + "\n"},
        {"no marker", {"--data-dir=" + no_marker}, {}, 3, "",
         "error: " + no_marker + " (--data-dir) is not a Quelm game data folder (no toc.bin)." + kHint + "\n"},
        {"no description", {}, {{"QZ_DATA_DIR", no_info}}, 3, "",
         "error: the extraction in " + no_info + " (QZ_DATA_DIR) is incomplete (no extract-info.json)." + kHint + "\n"},
        {"development tree without description", {}, {{"QZ_DATA_DIR", ""}, {"QZ_EXTRACTED", no_info}}, 1,
         "warning: no extract-info.json in " + no_info + " (development tree; data format not checked)\n",
         not_loaded(no_info)},
        {"description file is a folder", {"--data-dir", info_folder}, {}, 3, "",
         "error: the extraction in " + info_folder + " (--data-dir) is incomplete or damaged: its description file " +
             info_folder + "/extract-info.json is a folder, not a regular file." + kHint + "\n"},
        {"description file is not UTF-8", {}, {{"QZ_DATA_DIR", info_binary}}, 3, "",
         "error: the extraction in " + info_binary + " (QZ_DATA_DIR) is incomplete or damaged: its description file " +
             info_binary + "/extract-info.json is not UTF-8 text." + kHint + "\n"},
        {"development tree with a folder for a description", {}, {{"QZ_EXTRACTED", info_folder}}, 1,
         "warning: no extract-info.json in " + info_folder + " (development tree; data format not checked)\n",
         not_loaded(info_folder)},
        {"format 2", {"--data-dir", format2}, {}, 4, "",
         "error: the game data in " + format2 +
             " has data format 2, but this Quelm build needs data format 1. Re-extract your disc via the Quelm "
             "launcher (or quelm-extract from this build).\n"},
        {"quoted format", {"--data-dir", quoted}, {}, 3, "",
         "error: the extraction in " + quoted + " (--data-dir) is damaged: its description file " + quoted +
             "/extract-info.json holds no data format number." + kHint + "\n"},
        {"description cut short", {"--data-dir", cut}, {}, 3, "",
         "error: the extraction in " + cut + " (--data-dir) is damaged: its description file " + cut +
             "/extract-info.json holds no data format number." + kHint + "\n"},
        {"good folder without levels", {"--data-dir", good}, {}, 1, good_line,
         not_loaded(good)},
        {"second game", {"--data-dir", kep2}, {}, 1,
         "data: " + kep2 + " (--data-dir; disc SCUS_020.02, data_format 1, extractor 0.3.9, 42 files)\n",
         "Error: loading level 0 (G/LEVEL0.WAD) from " + kep2 + "\n\nCaused by:\n    0: reading " + kep2 +
             "/G/LEVEL0.WAD\n    1: No such file or directory\n"},
        {"unknown fields show as ?", {"--data-dir", no_disc}, {}, 1,
         "data: " + no_disc + " (--data-dir; disc ?, data_format 1, extractor ?, ? files)\n", not_loaded(no_disc)},
        {"unknown arguments", {"-x", "--data-dir", good, "extra"}, {}, 1, good_line,
         "warning: ignoring unknown arguments [\"-x\", \"extra\"]\ngame state: not built ("},
        {"disc image variables", {"--data-dir", good}, {{"QZ_ISO", "a.iso"}, {"QZ_SOURCE", "b"}}, 1,
         "note: QZ_ISO is ignored; the engine reads only the game data folder (disc images: quelm-extract)\n"
         "note: QZ_SOURCE is ignored; the engine reads only the game data folder (disc images: quelm-extract)\n" +
             good_line,
         not_loaded(good)},
        {"empty disc image variable", {"--data-dir", good}, {{"QZ_ISO", ""}}, 1, good_line, not_loaded(good)},
        {"last --data-dir wins", {"--data-dir", missing, "--data-dir", good}, {}, 1, good_line, not_loaded(good)},
        {"--data-dir without folder", {"--data-dir", good, "--data-dir"}, {}, 2, "",
         "error: usage: --data-dir <folder> needs a folder\n"},
        {"--data-dir with empty folder", {"--data-dir", "", good}, {}, 2, "",
         "error: usage: --data-dir <folder> needs a folder\n"},
        {"--data-dir= without folder", {"--data-dir=", "--version-json"}, {}, 2, "",
         "error: usage: --data-dir=<folder> needs a folder\n"},
    };
    for (const auto& c : cases) {
        // The cases are const, so the setting shared by all runs goes into a copy of the case's
        // variables.
        auto env = c.env;
        env["QZ_SETTINGS_FILE"] = "0";
        const ProgramRun run = run_program(quelm_binary(), c.args, env);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.what;
        // With status 1 other lines may stand around the expected text, so it is searched for.
        // With any other status standard error has to begin with it, and an empty err_head, as in
        // the version case, asks nothing of standard error.
        if (c.status == 1)
            EXPECT_NE(run.err.find(c.err_head), std::string::npos) << c.what << "\n" << run.err;
        else
            EXPECT_EQ(run.err.substr(0, c.err_head.size()), c.err_head) << c.what;
    }
}

TEST(DataSource, BuildTreeDefaultWhenNothingIsGiven) {
    // With that folder present the program would get past the check for a missing folder, and the
    // message expected below would not apply. GTEST_SKIP leaves the test at once.
    if (fs::exists(QZ_SOURCE_DIR "/extracted")) GTEST_SKIP() << "this tree has an extracted folder";
    const ProgramRun run = run_program(quelm_binary(), {}, {{"QZ_SETTINGS_FILE", "0"}});
    EXPECT_EQ(run.status, 3);
    // The brackets explain the default in words, where the other messages name the option or
    // variable that gave the folder.
    EXPECT_EQ(run.err, "error: the game data folder " QZ_SOURCE_DIR "/extracted (the development tree's folder, taken "
                       "when neither --data-dir nor QZ_DATA_DIR is given) does not exist." +
                           kHint + "\n");
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

// What the description file or the data folder is, when it is not what it
// should be, is said after the usual text; a named pipe or an endless device
// is refused at once. Text from the description file reaches the terminal
// without its control characters.
TEST(DataSource, QuelmSaysWhatTheDescriptionFileIs) {
    const fs::path root = fresh_dir("data-source-kinds");
    // Puts toc.bin in place so that the marker check passes and the description file is what gets
    // examined. Nothing here creates the folder first, so write_file has to make missing parent
    // folders.
    auto folder = [&](const std::string& name) {
        const fs::path d = root / name;
        write_file(d / "toc.bin", "");
        return d;
    };
    const fs::path as_folder = folder("info-folder");
    fs::create_directories(as_folder / "extract-info.json");
    const fs::path binary = folder("info-binary");
    write_file(binary / "extract-info.json", "{\"data_format\":1,\"disc\":\"\xff\"}");
    const fs::path pipe = folder("info-pipe");
    // Opening a named pipe for reading normally waits until someone opens it for writing, and
    // nobody does here. The program therefore has to look at the kind of file before it opens it,
    // or the run would hang.
    ASSERT_EQ(::mkfifo((pipe / "extract-info.json").c_str(), 0644), 0);
    const fs::path zero = folder("info-zero");
    // The link leads to a device that gives zero bytes without end, so reading up to the end would
    // never finish. The message expected for it names a character device, which means the link is
    // followed before the kind is judged.
    fs::create_symlink("/dev/zero", zero / "extract-info.json");
    const fs::path file = root / "a-file";
    write_file(file, "not a folder");

    // Markers that are there but no regular files.
    const auto marker = [&](const std::string& name, const std::string& file,
                            const std::function<void(const fs::path&)>& make) {
        const fs::path d = root / name;
        fs::create_directories(d);
        // The description is good in these folders, so a refusal can only come from the marker
        // that make puts in place.
        write_file(d / "extract-info.json", "{\"data_format\":1}");
        make(d / file);
        return d;
    };
    // A failed ASSERT_EQ returns from this lambda only; the test itself goes on, with the failure
    // recorded.
    const auto make_pipe = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
    const fs::path toc_pipe = marker("toc-pipe", "toc.bin", make_pipe);
    const fs::path toc_zero = marker("toc-zero", "toc.bin", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); });
    const fs::path toc_folder = marker("toc-folder", "toc.bin", [](const fs::path& p) { fs::create_directories(p); });
    // There is no toc.bin in this folder, so QZ2.HDR is the marker that is found, and the message
    // has to name it.
    const fs::path header_pipe = marker("header-pipe", "QZ2.HDR", make_pipe);

    // The caller gives the whole reason, including "not a regular file" where it applies, because
    // the UTF-8 case needs a different ending.
    const auto incomplete = [](const fs::path& d, const std::string& what) {
        return "error: the extraction in " + d.string() +
               " (--data-dir) is incomplete or damaged: its description file " + (d / "extract-info.json").string() +
               " is " + what + "." + kHint + "\n";
    };
    // Here the ending ", not a regular file" is fixed and the caller names only the kind, such as
    // "a named pipe". Passing a full reason, as for incomplete, would say it twice.
    const auto no_folder = [](const fs::path& d, const std::string& file, const std::string& what) {
        return "error: " + d.string() + " (--data-dir) is not a Quelm game data folder: " + (d / file).string() +
               " is " + what + ", not a regular file." + kHint + "\n";
    };
    struct Case {
        fs::path dir;
        std::string err;
    };
    const std::vector<Case> cases = {
        {as_folder, incomplete(as_folder, "a folder, not a regular file")},
        {binary, incomplete(binary, "not UTF-8 text")},
        {pipe, incomplete(pipe, "a named pipe, not a regular file")},
        {zero, incomplete(zero, "a character device, not a regular file")},
        {file, "error: the game data folder " + file.string() + " (--data-dir) is a regular file, not a folder." +
                   kHint + "\n"},
        {toc_pipe, no_folder(toc_pipe, "toc.bin", "a named pipe")},
        {toc_zero, no_folder(toc_zero, "toc.bin", "a character device")},
        {toc_folder, no_folder(toc_folder, "toc.bin", "a folder")},
        {header_pipe, no_folder(header_pipe, "QZ2.HDR", "a named pipe")},
    };
    for (const Case& c : cases) {
        const ProgramRun run =
            run_program(quelm_binary(), {"--data-dir", c.dir.string()}, {{"QZ_SETTINGS_FILE", "0"}}, 10);
        // The status is 3 and standard output stays empty for every row: these refusals come
        // before the data line is printed and before a level is loaded.
        EXPECT_EQ(run.status, 3) << c.dir;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }

    const fs::path escapes = folder("info-escapes");
    // The disc holds an escape and a bell character, and the version holds U+009B, a control
    // character that takes the two bytes C2 9B. All three vanish while the printable text around
    // them stays, so "SCUS", escape, "[2J", bell, "_010.01" is shown as SCUS[2J_010.01. The
    // literal is split before the last 9 because a hex escape takes in every hex digit that
    // follows it.
    write_file(escapes / "extract-info.json",
               "{\"data_format\":1,\"disc\":\"SCUS\x1b[2J\x07_010.01\",\"extractor_version\":\"0.\xc2\x9b" "9\","
               "\"files\":3}");
    const ProgramRun run =
        run_program(quelm_binary(), {"--data-dir", escapes.string()}, {{"QZ_SETTINGS_FILE", "0"}}, 10);
    // Compares the first line with its line feed. Without a line feed, find gives npos, and npos +
    // 1 wraps to 0, so the left side would be empty and the check would fail.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "data: " + escapes.string() + " (--data-dir; disc SCUS[2J_010.01, data_format 1, extractor 0.9, 3 files)\n");
}

}  // namespace
}  // namespace qz::engine
