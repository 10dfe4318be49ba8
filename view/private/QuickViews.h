#pragma once
// The QML pages (the message centre, the news banner) are made through
// factories. In the program they live in a module of their own, loaded once
// the first window is on screen or when a page is first asked for: Qt Quick
// and QML under them take long to load, and the sign-in window does not need
// them. Test binaries link the same code directly, which provides the
// factories at start-up.
#include <QString>

class QObject;
class QQuickView;
class QUrl;
class QWidget;

namespace QuickViews {

struct Factories {
    // Registers the view models that QML pages create (kViewModelsUri 1.0).
    void (*registerTypes)() = nullptr;
    // The page at source in a window container under parent; the page sees
    // host as "zorview" and the client's document builder for outside HTML
    // as "outsideHtml". view receives the page's view.
    QWidget* (*createPage)(QObject* host, const QUrl& source, QWidget* parent, QQuickView** view) = nullptr;
};

// Called by the QML views' code when it is loaded (or linked).
void provide(const Factories& factories);
// What has been provided (nothing before the module is loaded).
Factories provided();

// Loads the module beside the executable unless the factories are there
// already, and registers the view models once; tries once per module path
// and logs the outcome. GUI thread only. True when pages can be made.
bool load();
bool loaded();

// The module's file: "taldrix-quickviews.so" in the executable's folder,
// unless another was set; a new path is tried afresh.
QString modulePath();
void setModulePath(const QString& path);

// A page as Factories::createPage makes it, loading the module when needed;
// null (and view null) when it cannot be loaded.
QWidget* createPage(QObject* host, const QUrl& source, QWidget* parent, QQuickView** view);

} // namespace QuickViews
