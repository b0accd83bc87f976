/*
 * Swaps process-wide state for a scope and runs child programs while collecting their output. The
 * two scope classes save the old state on construction and put it back on destruction. Both run
 * functions go through run_child, which spawns the program on two pipes, reads them until both
 * close or the deadline passes, then reaps the child and turns its wait status into one number.
 */
#include "qz-engine/tests/support/process.hpp"

#include "core/src/switches.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qz::engine::test_support {

QuietOutput::QuietOutput() : out_(::dup(1)), err_(::dup(2)) {
    // Flushing first sends text already buffered to the real outputs instead of losing it to
    // /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
}

QuietOutput::~QuietOutput() {
    // Text buffered during the scope must leave while the descriptors still point at /dev/null, or
    // it would appear after the restore.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out_, 1);
    ::dup2(err_, 2);
    ::close(out_);
    ::close(err_);
}

namespace fs = std::filesystem;

namespace {

bool is_switch(std::string_view name) { return name.starts_with("QZ_"); }

// Nothing means the variable was unset, which differs from an empty value: put() then unsets it
// again.
std::optional<std::string> current(const std::string& name) {
    if (is_switch(name)) return switch_raw(name);
    const char* old = std::getenv(name.c_str());
    return old ? std::optional<std::string>(old) : std::nullopt;
}

void put(const std::string& name, const std::optional<std::string>& value) {
    if (is_switch(name)) {
        set_switch(name, value);
    } else if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
        saved_.emplace_back(name, current(name));
        put(name, value);
    }
}

ScopedEnv::~ScopedEnv() {
    // Going backwards matters when a name is listed twice: for A=1 then A=2 the saved values are
    // the old one and 1, and the old one must be written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

namespace {

ProgramRun run_child(const fs::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, int timeout_s, const std::string& marker) {
    std::map<std::string, std::string> full = {{"PATH", "/usr/bin:/bin"},
                                               {"SDL_VIDEODRIVER", "offscreen"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                               // ctest runs a program per core: the software renderer
                                               // draws on the program's own thread. Threads of its own
                                               // would spend more processor time on the same picture
                                               // and starve the other programs.
                                               {"LP_NUM_THREADS", "0"}};
    // The caller's entries come second, so they can replace a default such as PATH.
    for (const auto& [k, v] : env) full[k] = v;
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : full) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    // The pointers go into the strings themselves, so env_strings must be complete before this
    // loop; growing it later could leave them dangling.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string prog = program.string();
    argv.push_back(prog.data());
    std::vector<std::string> arg_copy = args;
    for (auto& a : arg_copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 on
    // 1 and 2 do not carry the flag and stay open.
    if (::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    pid_t pid;
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("spawn " + prog);
    // The parent then drops its write ends, since the pipes would never report end of file while
    // it held them.
    posix_spawn_file_actions_destroy(&fa);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    ProgramRun run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int open_fds = 2;
    bool asked_to_end = false;
    while (open_fds > 0) {
        // Searches all output so far, so a marker split over two reads is still found. The flag
        // limits this to one SIGTERM, and the loop goes on reading what the program prints while
        // ending.
        if (!marker.empty() && !asked_to_end && run.out.find(marker) != std::string::npos) {
            ::kill(pid, SIGTERM);
            asked_to_end = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        // A timeout or an interrupted poll goes back to the top, where the deadline is checked
        // again.
        if (::poll(fds, 2, int(left.count())) <= 0) continue;
        // Both pipes are drained in turn, so the child can't block on a full error pipe while
        // output is awaited.
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the closed pipe keeps its slot and its sink.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // Descriptors are still open here only after the deadline broke the loop.
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A run killed at the deadline gives 128 + 9 = 137; one ended by the marker's SIGTERM gives
    // 143 unless it handles the signal.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

}  // namespace

ProgramRun run_program(const fs::path& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, int timeout_s) {
    // The empty marker turns the early end off.
    return run_child(program, args, env, timeout_s, "");
}

ProgramRun run_program_until(const fs::path& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const std::string& marker,
                             int timeout_s) {
    return run_child(program, args, env, timeout_s, marker);
}

fs::path fresh_dir_under(const fs::path& root, const std::string& name) {
    const fs::path p = root / name;
    // Deletes whatever an earlier run left under this name.
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// A file that can't be opened reads as an empty string, just like an empty file.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qz::engine::test_support
