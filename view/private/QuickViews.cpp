/*
 * Keeps one process-wide Factories record and one ViewModule for the QML views. The module counts
 * as loaded once a createPage factory has been provided, and load registers the view models at
 * most once per process.
 */
#include "QuickViews.h"

#include "ViewModule.h"

namespace QuickViews {

namespace {

// Function-local: the QML views' code may provide its factories from a
// static initialiser of another translation unit.
Factories& factories()
{
    static Factories f;
    return f;
}

ViewModule& module()
{
    static ViewModule m("taldrix-quickviews.so", "quick views", [] { return factories().createPage != nullptr; });
    return m;
}

}

void provide(const Factories& f)
{
    factories() = f;
}

Factories provided()
{
    return factories();
}

bool loaded()
{
    return module().loaded();
}

QString modulePath()
{
    return module().path();
}

void setModulePath(const QString& path)
{
    module().setPath(path);
}

bool load()
{
    if (!module().load())
        return false;
    // The flag is static and not tied to the module path, so setting a new path never registers
    // the types twice.
    static bool registered = false;
    if (!registered && factories().registerTypes) {
        registered = true;
        factories().registerTypes();
    }
    return true;
}

QWidget* createPage(QObject* host, const QUrl& source, QWidget* parent, QQuickView** view)
{
    *view = nullptr;
    // view is cleared first, so it is also null when loading fails.
    if (!load())
        return nullptr;
    return factories().createPage(host, source, parent, view);
}

} // namespace QuickViews
