/*
 * Collects the small widget helpers the views share: margin-free layouts, plain-text labels,
 * style-sheet loading and polishing, lookup of the frameless window around a widget, dialogs and
 * toasts through the notification model, a dialog title bar and tabbed body, and remote image
 * loading. Most helpers treat a null widget as a no-op. Image loading crosses threads. The
 * download's finish signal arrives in owner's context, decoding runs on a worker, and the result
 * returns to the GUI thread. There a guarded pointer drops the result if owner has been destroyed.
 */
#include "ViewHelpers.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include "ConfirmDialog.h"
#include "DownloadedImage.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "UxDefaultButton.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "http.h"
#include "netutil.h"

QLabel* newNamedLabel(const char* objectName, QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    // A string containing tags is shown as typed and never rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* newHBoxLayout()
{
    auto* layout = new QHBoxLayout();
    // With no margins or spacing of their own, nested layouts add no gaps; each screen sets what
    // it needs.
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

QGridLayout* newGridLayout()
{
    auto* layout = new QGridLayout();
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
        // Only the text before the first NUL byte is used. The bytes "a{}" followed by a NUL and
        // "xx" give the sheet "a{}".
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
    // children() also lists layouts, effects and other plain objects, so only widget-type children
    // are descended into.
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
            // Grandchildren are not visited, unlike polishRecursively.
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
    // window() gives the top-level widget. qobject_cast returns null when that widget is of
    // another type.
    return qobject_cast<ZorBaseWindow*>(widget->window());
}

void setRetainSizeWhenHidden(QWidget* widget, bool retain)
{
    if (!widget)
        return;
    // sizePolicy() returns a copy, so the edited policy has to be set back on the widget.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(retain);
    widget->setSizePolicy(policy);
}

void showLoadingOver(QWidget* widget, bool show, const QString& text)
{
    ZorBaseWindow* window = findBaseWindow(widget);
    if (!window)
        return;
    if (show)
        window->showLoadingWindow(text);
    else
        window->hideLoadingWindow();
}

QObject* showMessageBox(const std::string& content)
{
    auto model = getModel<UINotificationModel>();
    if (!model)
        return nullptr;
    // Returns the dialog object from the model, so the caller can connect to it; returns null when
    // no model is available.
    return model->showConfirmDialog(content, true, "", "", "", false, true);
}

void showToast(const QString& text, bool success)
{
    // The text is passed to the model as UTF-8; without a model, nothing is shown.
    if (auto model = getModel<UINotificationModel>())
        model->showToast(text.toStdString(), success);
}

QWidget* newDialogTitleBar(ZorBaseWindow* window, const QString& text, const DialogTitleBarLook& look,
                           QLabel** title, QPushButton** closeButton)
{
    auto* bar = new QWidget(window);
    bar->setObjectName(look.barName);
    bar->setFixedHeight(32);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setContentsMargins(24, 0, 24, 0);
    bar->setLayout(layout);

    auto* label = new QLabel(text, bar);
    label->setTextFormat(Qt::PlainText);
    if (!look.labelName.isEmpty())
        label->setObjectName(look.labelName);
    layout->addWidget(label);
    layout->addStretch();
    auto* close = new UxDefaultButton(bar);
    close->setObjectName(QStringLiteral("closebtn"));
    close->setFixedSize(13, 13);
    layout->addWidget(close, 0, look.closeAlignment);
    // The window is the connection's context, so the connection ends when the window is destroyed.
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);

    window->setTitleWidget(bar);
    if (title)
        *title = label;
    if (closeButton)
        *closeButton = close;
    return bar;
}

void loadRemoteImage(QObject* owner, const std::string& url, std::function<void(const QImage&)> done)
{
    auto* downloader = Util::Net::Downloader::create();
    // Runs only while owner lives: owner is the connection's context.
    QObject::connect(downloader, &Util::Net::Downloader::finishSig, owner,
                     [owner, done = std::move(done)](bool success, std::string url, std::string content) {
                         // The url the signal reports is used for logging, not the one originally
                         // requested.
                         decodeDownloadedImage(owner, success, std::move(url), std::move(content), done);
                     });
    downloader->start(url);
}

void decodeDownloadedImage(QObject* owner, bool success, std::string url, std::string content,
                           std::function<void(const QImage&)> done)
{
    // The guard is taken on the calling thread. It becomes null once owner is destroyed and is
    // only read back on the main thread.
    QPointer<QObject> alive(owner);
    // On failure, done runs at once on the calling thread, with no alive check and no decoding.
    if (!success) {
        LOG_ERROR("download fail {}", HTTP::maskUrl(url));
        done(QImage());
        return;
    }
    runAsync([alive, done = std::move(done), url = std::move(url), content = std::move(content)]() {
        // The buffer reads a local copy of the bytes. QImageReader detects the format from the
        // content, and a failed read leaves the image null.
        QByteArray bytes = QByteArray::fromStdString(content);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        // Back on the main thread, a null image is still passed to done after the warning, so done
        // always learns the outcome while owner lives.
        runOnMain([alive, done, url, image]() {
            if (!alive)
                return;
            if (image.isNull())
                LOG_WARN("invalid downloaded image {}", HTTP::maskUrl(url));
            done(image);
        });
    });
}

TabbedDialog buildTabbedDialog(ZorBaseWindow* window, const QString& title, const QStringList& tabTexts)
{
    window->setFixedSize(650, 400);
    QVBoxLayout* layout = newVBoxLayout();
    window->setLayout(layout);
    // Uses the default title-bar look: "titlebar", "title", and the close button's default
    // alignment.
    layout->addWidget(newDialogTitleBar(window, title));

    auto* content = new QWidget(window);
    QHBoxLayout* contentLayout = newHBoxLayout();
    contentLayout->setContentsMargins(20, 15, 20, 15);
    content->setLayout(contentLayout);

    TabbedDialog dialog;
    auto* column = new QFrame(content);
    column->setFixedWidth(82);
    QVBoxLayout* columnLayout = newVBoxLayout();
    columnLayout->setSpacing(10);
    column->setLayout(columnLayout);
    // A QButtonGroup is exclusive by default, and parenting it to the window ties its lifetime to
    // the window.
    dialog.tabs = new QButtonGroup(window);
    for (int id = 0; id < tabTexts.size(); ++id) {
        auto* tab = new UxDefaultButton(column);
        tab->setObjectName(QStringLiteral("tab"));
        tab->setText(tabTexts[id]);
        tab->setFixedHeight(28);
        tab->setCheckable(true);
        // Each id equals the text's position in tabTexts. For tabs "A" and "B", the ids are 0 and
        // 1.
        dialog.tabs->addButton(tab, id);
        columnLayout->addWidget(tab);
    }
    columnLayout->addStretch();
    // With an empty tabTexts, button(0) is null and no tab is checked.
    if (QAbstractButton* first = dialog.tabs->button(0))
        first->setChecked(true);
    contentLayout->addWidget(column);
    contentLayout->addSpacing(20);

    dialog.pages = new QStackedWidget(content);
    contentLayout->addWidget(dialog.pages);
    layout->addWidget(content);
    return dialog;
}
