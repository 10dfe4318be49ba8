#include "ViewLayer.h"

#include <memory>

#include <QApplication>

#include "ConfirmDialog.h"
#include "LoadingWindow.h"
#include "ToastWindow.h"
#include "UINotificationModel.h"
#include "ViewResources.h"
#include "WebViews.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

void installViewLayer(ZorApplication& app)
{
    app.setViewLayer(std::make_shared<ZorViewManagerImpl>(), [] {
        registerViewResources();
        registerQmlTypes();
    });
    // The web views are loaded while the user looks at the first window, so
    // that opening one later does not wait for the web engine.
    app.deferUntilFirstWindow([] { WebViews::load(); });
    UINotificationModel::setWindowFactories(
        [](const ConfirmDialogParam& param) -> QDialog* {
            auto* dialog = new ConfirmDialog(param, nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            return dialog;
        },
        [](const QString& text, bool success) {
            // Over the window a loading overlay covers, not over the overlay:
            // the overlay goes when the work ends, and its children with it.
            QWidget* over = QApplication::activeWindow();
            if (qobject_cast<LoadingWindow*>(over) && over->parentWidget())
                over = over->parentWidget()->window();
            auto* toast = new ToastWindow(over);
            toast->setText(text);
            toast->setSuccess(success);
            toast->setAttribute(Qt::WA_DeleteOnClose);
            toast->show();
        });
}
