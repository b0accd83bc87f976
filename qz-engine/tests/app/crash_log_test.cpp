// Each case crashes a forked child that installed the hook, then reads the log.
#include "qz-engine/src/app/crash_log.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/switches.hpp"

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

volatile int* volatile null_pointer = nullptr;

// Recurses until the stack runs out, on purpose: the crash hook must log that too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int overflow(int depth) {
    volatile char pad[1024];
    pad[0] = char(depth);
    return overflow(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

// The test framework catches exceptions thrown in a test body; this lets
// them escape, as they would from the program's own code.
void uncaught(void (*crash)()) noexcept { crash(); }

// Runs `crash` in a child with the hook installed (in `cwd` when given);
// returns how the child ended.
int crash_child(const std::string& settings_file, void (*crash)(), const fs::path& cwd = {}) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(99);
        // Keep the child's own reports off the test's output.
        if (FILE* f = freopen("/dev/null", "w", stderr)) (void)f;
        set_switch("QZ_SETTINGS_FILE", settings_file);
        set_switch("QZ_DETERMINISTIC", std::nullopt);
        install_crash_log_hook();
        uncaught(crash);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(CrashLog, EveryKindOfFatalErrorAppendsOneRecord) {
    struct Case {
        const char* what;
        void (*crash)();
        int signal;
        std::string report;  // a regex for the record's second line
        std::string thread = "main";
    };
    const std::vector<Case> cases = {
        {"uncaught exception", [] { throw std::runtime_error("boom at load"); }, SIGABRT,
         "uncaught exception of type std::runtime_error: boom at load"},
        {"abort", [] { std::abort(); }, SIGABRT, R"(fatal signal 6 \(SIGABRT\))"},
        {"bad memory access", [] { *null_pointer = 1; }, SIGSEGV, R"(fatal signal 11 \(SIGSEGV\) at address 0x0)"},
        {"stack overflow", [] { (void)overflow(0); }, SIGSEGV, R"(fatal signal 11 \(SIGSEGV\) at address 0x[0-9a-f]+)"},
        {"raised floating-point signal", [] { raise(SIGFPE); }, SIGFPE, R"(fatal signal 8 \(SIGFPE\) at address 0x[0-9a-f]+)"},
        {"named thread", [] {
             std::thread t([] {
                 pthread_setname_np(pthread_self(), "level 03 load");
                 throw std::logic_error("in the loader");
             });
             t.join();
         },
         SIGABRT, "uncaught exception of type std::logic_error: in the loader", "level 03 load"},
        {"unnamed thread", [] {
             std::thread t([] { std::abort(); });
             t.join();
         },
         SIGABRT, R"(fatal signal 6 \(SIGABRT\))", "?"},
    };
    const fs::path dir = fresh_dir("crash-log");
    const fs::path settings = dir / "cfg" / "deeper" / "settings.toml";
    const fs::path log = dir / "cfg" / "deeper" / "crash.log";
    size_t records = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(crash_child(settings.string(), c.crash), c.signal) << c.what;
        const std::string text = read_file(log);
        // The newest record is the last one; records are separated by an empty line.
        const size_t start = text.rfind("=== panic at unix time ");
        ASSERT_NE(start, std::string::npos) << c.what;
        const std::string record = text.substr(start);
        const std::regex head("=== panic at unix time [1-9][0-9]*, version 0\\.3\\.9, thread " +
                              std::regex_replace(c.thread, std::regex(R"([?.])"), R"(\$&)") + "\n" + c.report +
                              "\n(.+\n)+\n");
        EXPECT_TRUE(std::regex_match(record, head)) << c.what << ":\n" << record;
        ++records;
        size_t count = 0;
        for (size_t p = text.find("=== panic"); p != std::string::npos; p = text.find("=== panic", p + 1)) ++count;
        EXPECT_EQ(count, records) << c.what << ": one record per fatal error, appended";
    }
}

struct CrashRun {
    int signal = 0;  // the signal that ended the child (SIGALRM: it hung)
    std::string err;
};

// Aborts a child with the hook installed under `switches` (and the
// environment `env`), with its standard error kept in `dir`; a child that
// is still running after 10 seconds is ended by SIGALRM.
using Switches = std::vector<std::pair<std::string, std::optional<std::string>>>;
CrashRun abort_child(const fs::path& dir, const Switches& switches,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const fs::path err = dir / "stderr.txt";
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        unsetenv("APPDATA");
        set_switch("QZ_SETTINGS_FILE", std::nullopt);
        set_switch("QZ_DETERMINISTIC", std::nullopt);
        for (const auto& [name, value] : switches) set_switch(name, value);
        install_crash_log_hook();
        std::abort();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status), read_file(err)};
}

// A log place that is no regular file is never opened for writing (a named
// pipe without a reader would block the stop for ever): the record goes to
// standard error, and the place stays what it was.
TEST(CrashLog, ALogPlaceThatIsNoRegularFileGetsTheRecordOnStandardError) {
    const fs::path dir = fresh_dir("crash-log-special");
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes crash.log in the folder
        bool (*still)(const struct stat&);
    };
    const std::vector<Case> cases = {
        {"named pipe", [](const fs::path& log) { ASSERT_EQ(mkfifo(log.c_str(), 0644), 0); },
         [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
        {"link to a named pipe", [&](const fs::path& log) { fs::create_symlink(pipe, log); },
         [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
        {"folder", [](const fs::path& log) { fs::create_directories(log); },
         [](const struct stat& st) { return S_ISDIR(st.st_mode); }},
        {"link to a character device", [](const fs::path& log) { fs::create_symlink("/dev/null", log); },
         [](const struct stat& st) { return S_ISCHR(st.st_mode); }},
    };
    for (const auto& c : cases) {
        const fs::path folder = fresh_dir("crash-log-special-case");
        const fs::path log = folder / "crash.log";
        c.make(log);
        const CrashRun run = abort_child(folder, {{"QZ_SETTINGS_FILE", (folder / "settings.toml").string()}});
        EXPECT_EQ(run.signal, SIGABRT) << c.what << ": " << run.err;
        const std::string note =
            "crash log: not written to " + log.string() + " (not a regular file); the record follows\n";
        EXPECT_EQ(run.err.rfind(note + "=== panic at unix time ", 0), 0u) << c.what << ":\n" << run.err;
        EXPECT_NE(run.err.find("\nfatal signal 6 (SIGABRT)\n"), std::string::npos) << c.what << ":\n" << run.err;
        struct stat st {};
        EXPECT_TRUE(::stat(log.c_str(), &st) == 0 && c.still(st)) << c.what;
    }
}

// Frame-exact mode reads no settings, but its fatal stops are logged where
// the settings file would be, like any other.
TEST(CrashLog, FrameExactModeWritesItsRecordLikeAnyOther) {
    const std::vector<std::pair<std::string, std::string>> modes = {{"QZ_DETERMINISTIC", "1"},
                                                                    {"QZ_SCREENSHOT_FRAME", "30"}};
    for (const auto& [name, value] : modes) {
        const fs::path dir = fresh_dir("crash-log-frame-exact");
        const CrashRun run = abort_child(dir, {{name, value}, {"QZ_SCREENSHOT", (dir / "shot.png").string()}},
                                         {{"XDG_CONFIG_HOME", (dir / "config").string()}});
        EXPECT_EQ(run.signal, SIGABRT) << name;
        const fs::path log = dir / "config" / "quelm" / "crash.log";
        EXPECT_EQ(read_file(log).rfind("=== panic at unix time ", 0), 0u) << name << ": " << run.err;
        EXPECT_EQ(run.err.rfind("crash log: " + log.string() + "\n", 0), 0u) << name << ": " << run.err;
    }
}

TEST(CrashLog, NoSettingsFileNoLog) {
    const fs::path dir = fresh_dir("crash-log-off");
    EXPECT_EQ(crash_child("0", [] { std::abort(); }), SIGABRT);
    EXPECT_EQ(crash_child("", [] { std::abort(); }), SIGABRT);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_FALSE(fs::exists("crash.log"));
}

// Relative settings paths: the log sits beside the file, in the current folder for a bare name.
TEST(CrashLog, RelativeSettingsPathsLogBesideTheFile) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"settings.toml", "crash.log"}, {"cfg/sub/settings.toml", "cfg/sub/crash.log"}};
    for (const auto& [settings, log] : cases) {
        const fs::path dir = fresh_dir("crash-log-relative");
        EXPECT_EQ(crash_child(settings, [] { std::abort(); }, dir), SIGABRT) << settings;
        const std::string text = read_file(dir / log);
        EXPECT_EQ(text.rfind("=== panic at unix time ", 0), 0u) << settings << ": " << text;
    }
}

TEST(CrashLog, TheUsualReportStillFollows) {
    const fs::path dir = fresh_dir("crash-log-report");
    // The real program: the note on standard error, then the runtime's own report.
    const fs::path settings = dir / "settings.toml";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        set_switch("QZ_SETTINGS_FILE", settings.string());
        install_crash_log_hook();
        uncaught([] { throw std::runtime_error("reported"); });
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = read_file(dir / "stderr.txt");
    EXPECT_EQ(err.rfind("crash log: " + (dir / "crash.log").string() + "\n", 0), 0u) << err;
    EXPECT_NE(err.find("terminate called after throwing an instance of 'std::runtime_error'"), std::string::npos)
        << err;
    EXPECT_EQ(crash_log_path(), std::nullopt) << "the parent never installed the hook";
}

}  // namespace
}  // namespace qz::engine
