#pragma once
// The toasts that carry the success look (the green mark).
#include <QApplication>
#include <QLabel>
#include <QStringList>

#include "ToastWindow.h"

namespace ViewTest {

// The texts of the success toasts on show.
inline QStringList successToastTexts()
{
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* toast = qobject_cast<ToastWindow*>(w);
        if (!toast || !toast->isVisible() || !toast->isSuccess())
            continue;
        if (auto* label = toast->findChild<QLabel*>("lbl"))
            out << label->text();
    }
    return out;
}

}
