#include "ViewLayer.h"

#include <memory>

#include <QApplication>

#include "ConfirmDialog.h"
#include "LoadingWindow.h"
#include "ToastWindow.h"
#include "UINotificationModel.h"
#include "ViewResources.h"
#include "WindowPlacement.h"
#include "WebViews.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

namespace {

// The window a dialog or toast without a window of its own belongs to.
QWidget* ownerWindow()
{
    std::vector<QWidget*> windows;
    if (auto* app = ZorApplication::instance(); app && app->viewManager())
        windows = app->viewManager()->openViews();
    return WindowPlacement::ownerWindow(QApplication::activeWindow(), windows);
}

}

void installViewLayer(ZorApplication& app)
{
    app.setViewLayer(std::make_shared<ZorViewManagerImpl>(), [] { registerViewResources(); });
    // The QML and web views are loaded while the user looks at the first
    // window, so that the main window and opening one later do not wait for
    // Qt Quick or the web engine.
    app.deferUntilFirstWindow([] {
        registerQmlTypes();
        WebViews::load();
    });
    UINotificationModel::setWindowFactories(
        [](const ConfirmDialogParam& param) {
            auto* dialog = new ConfirmDialog(param, nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::ApplicationModal);
            // Not owned by the window it asks over: that window may close
            // while the answer is still wanted.
            WindowPlacement::placeOver(dialog, ownerWindow());
            dialog->show();
            return dialog;
        },
        [](ConfirmDialog* dialog) -> QDialog* { return dialog; },
        [](const QString& text, bool success) {
            QWidget* owner = ownerWindow();
            // A loading box goes away when its work ends, and would take a
            // toast about that work with it: the window under it keeps it.
            if (qobject_cast<LoadingWindow*>(owner))
                owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
            auto* toast = new ToastWindow(owner);
            toast->setText(text);
            toast->setSuccess(success);
            toast->setAttribute(Qt::WA_DeleteOnClose);
            WindowPlacement::placeOver(toast, owner);
            toast->show();
        });
}
