#pragma once
#include <QFrame>

#include "OpenParams.h"

// Base of every view (a panel inside a window) and of every window: keeps the
// open parameters the screen was created with and loads the screen's sheet.
class ZorBaseView : public QFrame {
    Q_OBJECT
public:
    ZorBaseView(QWidget* parent, OpenParams params);
    ~ZorBaseView() override;

    // The parameters kept at construction; windows hand a copy to their view
    // model's init.
    const OpenParams& initParams() const { return m_initParams; }

    // Every screen calls this first in its UI build with
    // ":/style/" + its class name in lower case + ".qss".
    void loadStyleSheet(const QString& path);

private:
    const OpenParams m_initParams;
};
