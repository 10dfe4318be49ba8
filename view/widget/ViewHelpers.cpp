#include "ViewHelpers.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include "ConfirmDialog.h"
#include "UINotificationModel.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"

QHBoxLayout* newHBoxLayout()
{
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QVBoxLayout* newVBoxLayout()
{
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void loadWidgetStyleSheet(QWidget* widget, const QString& path)
{
    if (!widget)
        return;
    QString sheet;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        sheet = QString::fromUtf8(bytes);
    }
    widget->setStyleSheet(sheet);
}

void polishRecursively(QWidget* widget)
{
    if (!widget)
        return;
    widget->style()->polish(widget);
    for (QObject* child : widget->children()) {
        if (child->isWidgetType())
            polishRecursively(static_cast<QWidget*>(child));
    }
}

void polishWithChildren(QWidget* widget)
{
    if (!widget)
        return;
    widget->style()->polish(widget);
    for (QObject* child : widget->children()) {
        if (child->isWidgetType()) {
            auto* w = static_cast<QWidget*>(child);
            w->style()->polish(w);
        }
    }
}

void repolish(QWidget* widget)
{
    if (!widget)
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

ZorBaseWindow* findBaseWindow(QWidget* widget)
{
    if (!widget)
        return nullptr;
    return qobject_cast<ZorBaseWindow*>(widget->window());
}

void setRetainSizeWhenHidden(QWidget* widget, bool retain)
{
    if (!widget)
        return;
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(retain);
    widget->setSizePolicy(policy);
}

QObject* showMessageBox(const std::string& content)
{
    auto model = getModel<UINotificationModel>();
    if (!model)
        return nullptr;
    return model->showConfirmDialog(content, true, "", "", "", false, true);
}

void showToast(const QString& text, bool success)
{
    if (auto model = getModel<UINotificationModel>())
        model->showToast(text.toStdString(), success);
}
