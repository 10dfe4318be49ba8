#pragma once
#include <QUrl>

#include "ZorBaseWindow.h"

class QQuickView;

// A frameless window (never resizable) that hosts a QML page. The page sees
// the window as the context property "zorview": it hands
// zorview.zorInitParams() to its view model's onAttached when complete, calls
// zorview.displayLoading(...) when the view model's loading state changes and
// may call zorview.closeView().
class ZorQuickBaseWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit ZorQuickBaseWindow(OpenParams params);
    ~ZorQuickBaseWindow() override;

    // Creates the QML view with "zorview" set before the page at source
    // loads; returns its window container for the subclass's layout (an
    // empty widget, and no view, when the QML views cannot be loaded).
    // Called once, in the subclass's UI build.
    QWidget* createQuickContainer(const QUrl& source);
    QQuickView* quickView() const { return m_quickView; }

    // Closes the window (delete-on-close then destroys it).
    Q_INVOKABLE void closeView();
    // The open parameters as compact JSON, keys in ascending byte order;
    // "{}" when they cannot be written (a value that is not UTF-8).
    Q_INVOKABLE QString zorInitParams();
    // Shows or hides the window's loading box.
    Q_INVOKABLE void displayLoading(bool show);

private:
    QQuickView* m_quickView = nullptr;
};

// The open parameters as the QML pages read them (see zorInitParams); throws
// the JSON library's error for a key or value that is not UTF-8.
QString openParamsJson(const OpenParams& params);
