/*
 * Both entry points fork a child that works under an address-space limit and leaves its output in
 * the files out and err of the run's directory. The parent polls in wait_for until the child ends
 * or the deadline passes, then reads those files back. Because output goes through files, a child
 * that prints a lot cannot block on a full pipe.
 */
#include "qz_build_paths.hpp"
#include "qz-extract/tests/support/tool_run.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "qz-extract/src/cli.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract::testing {

namespace {

// Far more than a run of the tool needs, far less than the machine has.
constexpr rlim_t kMemoryCeiling = rlim_t{4} << 30;

ToolRun wait_for(pid_t child, int seconds, const fs::path& dir) {
    ToolRun r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // A child ended by a signal has no exit status and is reported as -1.
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // After the kill, the blocking waitpid reaps the child, so it has stopped writing before
        // the files are read.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.out = read_file(dir / "out");
    r.err = read_file(dir / "err");
    return r;
}

// The process id separates test processes running at once, the counter the runs within one
// process.
fs::path run_dir() {
    static int n = 0;
    return fresh_dir("tool-run-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args, const BuildDb* db, int seconds) {
    const fs::path dir = run_dir();
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{kMemoryCeiling, kMemoryCeiling};
        ::setrlimit(RLIMIT_AS, &limit);
        // Output gathers in memory and reaches the files once the tool returns; _exit then skips
        // the exit handlers and stdio buffers inherited from the parent.
        std::string out, err;
        const Console io{[&](std::string_view s) { out.append(s); }, [&](std::string_view s) { err.append(s); }};
        const int status = extract_tool_run(args, {}, false, io, db);
        write_file(dir / "out", out);
        write_file(dir / "err", err);
        ::_exit(status);
    }
    return wait_for(child, seconds, dir);
}

ToolRun run_program_binary(const std::vector<std::string>& args, int seconds) {
    const fs::path dir = run_dir();
    const std::string program = std::string(QZ_BINARY_DIR) + "/bin/quelm-extract";
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{kMemoryCeiling, kMemoryCeiling};
        ::setrlimit(RLIMIT_AS, &limit);
        // argv borrows the characters of program and args, which stay alive until execv replaces
        // the process.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Status 127 is what the caller sees when a stream cannot be redirected or the program
        // cannot be started.
        if (!std::freopen((dir / "out").c_str(), "w", stdout) || !std::freopen((dir / "err").c_str(), "w", stderr) ||
            !std::freopen("/dev/null", "r", stdin))
            ::_exit(127);
        ::unsetenv("QZ_ISO");
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return wait_for(child, seconds, dir);
}

}  // namespace qz::extract::testing
