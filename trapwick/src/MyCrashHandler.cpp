/*
 * Writes a one-line crash report when a fatal signal arrives. Parameters and the app name live
 * under a mutex in the singleton. start(), and later changes to the name or to the report folder,
 * call publishLocked. It copies the resolved folder and name into whichever of two static snapshot
 * slots is not current, then publishes that slot's index through g_current with release ordering.
 * onFatalSignal reads that index with acquire ordering, builds the path and the text in stack
 * buffers, and appends the line. It then restores the default action and raises the signal again.
 */
#include "Trapwick/MyCrashHandler.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// start() installs onFatalSignal for each of these, and signalName has a case for each.
constexpr int kFatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

// What the signal handler writes, prepared outside it: the handler may only
// read fixed memory and call async-signal-safe functions. Two slots, so that
// a refresh never rewrites the slot the handler may be reading.
struct Snapshot {
    // Filled by copyTruncated, so a longer folder text is cut to 4095 bytes plus the terminator.
    char folder[4096];
    char appName[256];
};
Snapshot g_slots[2];
// -1 until the first publish, and the handler then writes nothing; afterwards it is the index of
// the slot the handler reads.
std::atomic<int> g_current { -1 };

void copyTruncated(char* dst, size_t size, const std::string& src)
{
    // size must be at least 1. For example, a 300-byte source into appName (256 bytes) copies 255
    // bytes and puts the terminator at index 255.
    const size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Small append-only buffer writer; no allocation, no locale.
struct Line {
    char* buf;
    size_t cap;
    size_t len = 0;

    void add(const char* s)
    {
        // Stops with one byte left for the terminator; text beyond the capacity is dropped.
        while (*s && len + 1 < cap)
            buf[len++] = *s++;
        buf[len] = '\0';
    }
    void addNumber(long v)
    {
        char digits[24];
        int n = 0;
        // Negating in unsigned arithmetic keeps the lowest long value from overflowing. For
        // example, v = -12 gives u = 12.
        unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u && n < static_cast<int>(sizeof(digits)));
        if (v < 0)
            add("-");
        // Emits the digits in reverse so they read in order, after any "-".
        while (n > 0 && len + 1 < cap)
            buf[len++] = digits[--n];
        buf[len] = '\0';
    }
};

void onFatalSignal(int sig)
{
    // open, write and close may change errno; it is put back before the re-raise.
    const int saved = errno;
    const int slot = g_current.load(std::memory_order_acquire);
    if (slot >= 0) {
        const Snapshot& s = g_slots[slot];
        // The 64 spare bytes cover "/crash-", a signed 64-bit pid and ".txt" after a folder of up
        // to 4095 bytes.
        char path[sizeof(s.folder) + 64];
        Line p { path, sizeof(path) };
        p.add(s.folder);
        p.add("/crash-");
        p.addNumber(static_cast<long>(::getpid()));
        p.add(".txt");

        char text[512];
        Line t { text, sizeof(text) };
        t.add("crash: signal ");
        t.add(signalName(sig));
        t.add(" (");
        t.addNumber(sig);
        t.add(") in ");
        t.add(s.appName[0] ? s.appName : "unknown");
        t.add("\n");

        // O_APPEND makes a second crash under the same pid add a line rather than overwrite. 0600
        // limits the file to its owner. If open fails, for example because the folder is missing,
        // nothing is written.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            size_t done = 0;
            // Loops over short writes; an error or a zero-byte write ends the attempt.
            while (done < t.len) {
                const ssize_t w = ::write(fd, text + done, t.len - done);
                if (w <= 0)
                    break;
                done += static_cast<size_t>(w);
            }
            ::close(fd);
        }
    }
    // Hand the signal back to its default action so the process ends the way
    // it would have without the handler (core dump, exit status).
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    // The handler was installed without SA_NODEFER, so the signal stays blocked while the handler
    // runs. The raise below stays pending until the handler returns, and then meets this default
    // action.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    errno = saved;
    ::raise(sig);
}

}

MyCrashHandler* MyCrashHandler::getInstance()
{
    // Deliberately leaked: a crash during static destruction still finds it.
    static MyCrashHandler* instance = new MyCrashHandler();
    return instance;
}

void MyCrashHandler::setParam(const char* key, const char* value)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params[key] = value ? value : "";
    // Only a change of the report folder alters the snapshot; other keys are just stored.
    if (m_started && std::strcmp(key, kReportDirParam) == 0)
        publishLocked();
}

void MyCrashHandler::setAppName(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_appName = name ? name : "";
    if (m_started)
        publishLocked();
}

void MyCrashHandler::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Publishes before installing, so the first signal after installation already finds a slot.
    publishLocked();
    if (m_started)
        return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    // sa_flags stays zero: no SA_RESTART and no SA_RESETHAND. The handler resets the action
    // itself.
    for (int sig : kFatalSignals)
        ::sigaction(sig, &sa, nullptr);
    m_started = true;
}

std::string MyCrashHandler::param(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_params.find(key);
    return it == m_params.end() ? std::string() : it->second;
}

bool MyCrashHandler::hasParam(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params.count(key) != 0;
}

std::map<std::string, std::string> MyCrashHandler::params() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params;
}

std::string MyCrashHandler::appName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_appName;
}

bool MyCrashHandler::isStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

std::string MyCrashHandler::reportFolder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return reportFolderLocked();
}

std::string MyCrashHandler::reportFolderLocked() const
{
    const auto it = m_params.find(kReportDirParam);
    // An empty value falls back like an absent one. For example, report_dir "" with TMPDIR unset
    // gives "/tmp".
    if (it != m_params.end() && !it->second.empty())
        return it->second;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

void MyCrashHandler::publishLocked()
{
    // Picks the slot that is not current: from -1 or 1 it picks 0, from 0 it picks 1. A relaxed
    // load suffices because every caller holds m_mutex.
    const int next = g_current.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    Snapshot& s = g_slots[next];
    copyTruncated(s.folder, sizeof(s.folder), reportFolderLocked());
    copyTruncated(s.appName, sizeof(s.appName), m_appName);
    // The release store makes the copied bytes visible to the handler's acquire load before the
    // new index is.
    g_current.store(next, std::memory_order_release);
}
