#pragma once
// The environment of a client program a benchmark starts on its own X
// display: a throw-away home under home, nothing of the caller's display,
// platform or preloads.
#include <QProcessEnvironment>
#include <QString>
#include <unistd.h>

namespace BenchClient {

inline QProcessEnvironment clientEnvironment(const QString& display, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY", "LD_PRELOAD", "TALDRIX_EXTRA_CA_FILE" })
        env.remove(name);
    env.insert("DISPLAY", display);
    env.insert("HOME", home + "/home");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    // No GPU behind the virtual X server; WebEngine refuses root with its sandbox.
    env.insert("QT_QUICK_BACKEND", "software");
    if (::getuid() == 0)
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return env;
}

}
