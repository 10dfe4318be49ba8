#pragma once
// Synchronous access to the desktop's secret service (through QtKeychain),
// under the service name "Korvane/taldrix".
//
// Each call waits for its job in a local event loop with a short time limit.
// Whether a secret service answers is probed once per process and remembered,
// so a machine without one (no D-Bus session, CI) pays that failure once; a
// job that runs out of time also marks the store unavailable for the rest of
// the process. Call from the GUI thread.
#include <optional>

#include <QByteArray>
#include <QString>

namespace Platform {

class SecretStore {
public:
    SecretStore() = delete;

    // Switched on by default; tests switch it off (or on again) to choose the
    // path they exercise. Switching it off does not forget the probe's result.
    static void setEnabled(bool enabled);
    static bool enabled();

    // True when enabled and a secret service answered the probe.
    static bool available();

    // Opens the session bus connection on a worker thread of the global pool,
    // so that the first call here (and anything else of the desktop's on that
    // bus) finds it ready instead of holding the GUI thread while it connects,
    // or, where there is no bus, while the attempt to start one fails. Call
    // once the application object exists; harmless to call again.
    static void prepare();

    // The stored value; nullopt when there is none or the store is unavailable.
    static std::optional<QByteArray> read(const QString& key);
    // True when the value reached the secret store.
    static bool write(const QString& key, const QByteArray& value);
    // True when the entry is gone from the secret store (also when there was none).
    static bool remove(const QString& key);
};

} // namespace Platform
