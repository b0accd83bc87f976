#include "qz-extract/src/mapped_file.hpp"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace qz::extract {

MappedFile MappedFile::map(int fd, uint64_t n) {
    MappedFile m;
    struct stat st {};
    if (n == 0 || n > SIZE_MAX || ::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < n) return m;
    void* p = ::mmap(nullptr, static_cast<size_t>(n), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return m;
    ::madvise(p, static_cast<size_t>(n), MADV_SEQUENTIAL);
    m.data_ = static_cast<const uint8_t*>(p);
    m.size_ = static_cast<size_t>(n);
    m.fd_ = fd;
    return m;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

// What one thread's run_guarded watches while its body runs.
struct Guard {
    sigjmp_buf jump;
    const std::span<const uint8_t>* ranges = nullptr;
    size_t count = 0;
    volatile sig_atomic_t faulted = -1;
};

// Set only while a body runs, and only on its own thread; the handler reads
// it on the thread that faulted.
[[gnu::tls_model("initial-exec")]] thread_local Guard* volatile t_guard = nullptr;

struct sigaction g_previous {};

void on_sigbus(int sig, siginfo_t* info, void* context) {
    Guard* const g = t_guard;
    // A fault raised by the system (not a signal sent by a process) on a page
    // that the running body watches.
    if (g && info && info->si_code > 0) {
        const auto* at = static_cast<const uint8_t*>(info->si_addr);
        for (size_t k = 0; k < g->count; ++k) {
            const auto& r = g->ranges[k];
            if (!r.empty() && at >= r.data() && at < r.data() + r.size()) {
                g->faulted = static_cast<sig_atomic_t>(k);
                siglongjmp(g->jump, 1);
            }
        }
    }
    // Anything else goes where it went before this handler was installed.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGBUS, &dfl, nullptr);
    // A signal sent by a process ends it here; a fault ends it when the
    // faulting access runs again on return.
    ::raise(SIGBUS);
}

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = &on_sigbus;
        // No mask change on entry, so that the jump out of the handler
        // leaves the thread's mask as it was (sigsetjmp saves none).
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previous);
    });
}

}  // namespace

int run_guarded(std::span<const std::span<const uint8_t>> ranges, void (*body)(void*), void* context) {
    install_handler();
    Guard g;
    g.ranges = ranges.data();
    g.count = ranges.size();
    if (sigsetjmp(g.jump, 0) != 0) {
        t_guard = nullptr;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return static_cast<int>(g.faulted);
    }
    t_guard = &g;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    body(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return -1;
}

}  // namespace qz::extract
