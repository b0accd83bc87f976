#include "qz-engine/src/app/crash_log.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/src/version.hpp"
#include "qz-engine/src/settings/settings_file.hpp"

namespace qz::engine {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Prepared at install; read-only afterwards.
std::string g_log_path;
std::vector<std::string> g_folders;  // the log's folder and its parents, outermost first
char g_main_thread_name[17] = {};
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[std::size(kSignals)];
std::atomic<bool> g_record_written{false};

// A fixed buffer filled with async-signal-safe appends.
struct Buffer {
    char data[2048];
    size_t len = 0;
    void add(const char* s) { add(s, std::strlen(s)); }
    void add(const char* s, size_t n) {
        if (n > sizeof data - len) n = sizeof data - len;
        std::memcpy(data + len, s, n);
        len += n;
    }
    void add_u64(uint64_t v) {
        char tmp[21];
        size_t i = sizeof tmp;
        do {
            tmp[--i] = char('0' + v % 10);
            v /= 10;
        } while (v);
        add(tmp + i, sizeof tmp - i);
    }
    void add_hex(uintptr_t v) {
        char tmp[2 + 16];
        size_t i = sizeof tmp;
        do {
            tmp[--i] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        tmp[--i] = 'x';
        tmp[--i] = '0';
        add(tmp + i, sizeof tmp - i);
    }
};

void write_all(int fd, const char* p, size_t n) {
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= size_t(w);
    }
}

void thread_name(Buffer& b) {
    if (::syscall(SYS_gettid) == ::getpid()) return b.add("main");
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    // A thread that was never named carries the program's name.
    if (!name[0] || std::strcmp(name, g_main_thread_name) == 0) return b.add("?");
    b.add(name);
}

// Opens the log for appending when it is absent or a regular file (through
// links). Anything else is never opened for writing: a named pipe would
// block the stop until a reader comes, a device could do anything. The open
// itself does not block either, and what it opened is checked again, since
// the name may have changed in between. -1 when there is no log to write.
int open_log(bool& not_regular) {
    not_regular = false;
    struct stat st {};
    if (::stat(g_log_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        not_regular = true;
        return -1;
    }
    const int fd =
        ::open(g_log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        not_regular = true;
        return -1;
    }
    return fd;
}

// Writes one record; only async-signal-safe calls from here on. A log that
// cannot be written gets a note, and the record goes to standard error.
void write_record(const char* report_head, const char* report_tail) {
    if (g_record_written.exchange(true)) return;
    if (g_log_path.empty()) return;
    for (const auto& f : g_folders) ::mkdir(f.c_str(), 0777);
    bool not_regular = false;
    const int log_fd = open_log(not_regular);
    Buffer note;
    note.add("crash log: ");
    if (log_fd < 0) note.add("not written to ");
    note.add(g_log_path.c_str());
    if (log_fd < 0) {
        note.add(not_regular ? " (not a regular file)" : " (it cannot be opened)");
        note.add("; the record follows");
    }
    note.add("\n");
    if (log_fd < 0) write_all(STDERR_FILENO, note.data, note.len);
    const int fd = log_fd >= 0 ? log_fd : STDERR_FILENO;
    Buffer b;
    b.add("=== panic at unix time ");
    const time_t now = ::time(nullptr);
    b.add_u64(now > 0 ? uint64_t(now) : 0);
    b.add(", version " QZ_VERSION ", thread ");
    thread_name(b);
    b.add("\n");
    b.add(report_head);
    b.add(report_tail);
    b.add("\n");
    write_all(fd, b.data, b.len);
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    write_all(fd, "\n", 1);
    if (log_fd < 0) return;
    ::close(log_fd);
    write_all(STDERR_FILENO, note.data, note.len);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
    }
    return "?";
}

void on_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    Buffer report;
    report.add("fatal signal ");
    report.add_u64(uint64_t(sig));
    report.add(" (");
    report.add(signal_name(sig));
    report.add(")");
    if (sig != SIGABRT && info) {
        report.add(" at address ");
        report.add_hex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    report.data[report.len < sizeof report.data ? report.len : sizeof report.data - 1] = '\0';
    write_record(report.data, "");
    // Hand over to the previous disposition; the signal is raised again when
    // this handler returns (or the faulting instruction runs again).
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == sig) ::sigaction(sig, &g_previous_actions[i], nullptr);
    if (sig == SIGABRT || (info && info->si_code <= 0)) ::raise(sig);
    errno = saved_errno;
}

void on_terminate() {
    // Not a signal context: ordinary calls are fine here.
    std::string report = "terminate called without an active exception";
    if (std::exception_ptr e = std::current_exception()) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        std::string type_name = type ? type->name() : "?";
        int status = 0;
        if (char* d = abi::__cxa_demangle(type_name.c_str(), nullptr, nullptr, &status)) {
            type_name = d;
            std::free(d);
        }
        report = "uncaught exception of type " + type_name;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            report += ": ";
            report += ex.what();
        } catch (...) {
        }
    }
    write_record(report.c_str(), "");
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

}  // namespace

void install_crash_log_hook() {
    namespace fs = std::filesystem;
    // A second install would save our own handlers as the ones to hand over to.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Only a root has no folder to hold it; a bare file name lives in the
    // current folder, and so does its log.
    if (const auto settings = settings_file_location(); settings && settings->has_relative_path()) {
        const fs::path folder = settings->parent_path();
        g_log_path = (folder / "crash.log").string();
        fs::path prefix;
        for (const auto& part : folder) {
            prefix /= part;
            g_folders.push_back(prefix.string());
        }
    }
    ::prctl(PR_GET_NAME, g_main_thread_name, 0, 0, 0);
    // The first backtrace() loads its unwinder, which allocates: do it now.
    void* warm[1];
    ::backtrace(warm, 1);

    // Stack overflows fault on the exhausted stack: handle them on our own.
    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &g_previous_actions[i]);
    g_previous_terminate = std::set_terminate(on_terminate);
}

std::optional<std::string> crash_log_path() {
    if (g_log_path.empty()) return std::nullopt;
    return g_log_path;
}

}  // namespace qz::engine
