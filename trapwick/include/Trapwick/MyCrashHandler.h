#pragma once
#include <map>
#include <mutex>
#include <string>

#if defined(TRAPWICK_LIBRARY)
#define TRAPWICK_EXPORT __attribute__((visibility("default")))
#else
#define TRAPWICK_EXPORT
#endif

// The process-wide crash handler. The program describes itself with named
// text parameters and its name, then starts the handler. A fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes one line naming the
// signal and the program into "crash-<pid>.txt" in the report folder, then
// the signal's default action ends the process as it would have without us.
class TRAPWICK_EXPORT MyCrashHandler {
public:
    // Parameter naming the folder for crash reports; the temporary folder
    // ($TMPDIR, else /tmp) when it is absent or empty.
    static constexpr const char* kReportDirParam = "report_dir";

    // Never released: it must outlive everything that can crash.
    static MyCrashHandler* getInstance();

    // Sets one parameter; a later call with the same key replaces the value.
    // Null pointers are ignored (key) or taken as empty text (value).
    virtual void setParam(const char* key, const char* value);
    // Installs the signal handlers; calling it again only refreshes what the
    // handler writes.
    virtual void start();
    virtual void setAppName(const char* name);

    // Read-back of what the handler keeps.
    std::string param(const std::string& key) const;
    bool hasParam(const std::string& key) const;
    std::map<std::string, std::string> params() const;
    std::string appName() const;
    bool isStarted() const;
    // The folder the report goes to, as the handler sees it now.
    std::string reportFolder() const;

protected:
    MyCrashHandler() = default;
    virtual ~MyCrashHandler() = default;

private:
    MyCrashHandler(const MyCrashHandler&) = delete;
    MyCrashHandler& operator=(const MyCrashHandler&) = delete;

    std::string reportFolderLocked() const;
    void publishLocked();

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_params;
    std::string m_appName;
    bool m_started = false;
};
