/*
 * Lays out the one-line naming dialog that the alias and group windows share, and returns the
 * widgets the caller must wire. Small helpers keep the counter text current, close a window
 * whether or not it is visible yet, and toggle the loading overlay.
 */
#include "NameInputDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorBaseWindow.h"

namespace {

// Stores the edit and counter it creates into parts, for buildNameInputDialog to return.
QFrame* buildEditFrame(QWidget* parent, int maxLength, NameInputParts& parts)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("editfr"));
    frame->setFixedHeight(44);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setContentsMargins(10, 0, 10, 0);
    frame->setLayout(layout);

    parts.edit = new QLineEdit(frame);
    parts.edit->setObjectName(QStringLiteral("lineedit"));
    // The cap limits typed and pasted text, and the counter reads it back as its denominator.
    parts.edit->setMaxLength(maxLength);
    layout->addWidget(parts.edit);

    parts.counter = new QLabel(frame);
    parts.counter->setObjectName(QStringLiteral("wordcntlbl"));
    layout->addWidget(parts.counter);
    return frame;
}

}

NameInputParts buildNameInputDialog(ZorBaseWindow* window, const QString& title, const QString& prompt,
                                    const QString& okText, int maxLength)
{
    NameInputParts parts;
    window->setFixedSize(462, 308);
    QVBoxLayout* layout = newVBoxLayout();
    window->setLayout(layout);
    // The title bar hands back its title label through &parts.title.
    layout->addWidget(newDialogTitleBar(window, title, {}, &parts.title));

    auto* content = new QWidget(window);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(95, 44, 95, 12);
    contentLayout->setSpacing(0);

    auto* label = new QLabel(prompt, content);
    label->setObjectName(QStringLiteral("lbl"));
    label->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(label);
    contentLayout->addSpacing(14);
    contentLayout->addWidget(buildEditFrame(content, maxLength, parts));
    contentLayout->addStretch();

    parts.ok = new UxDefaultButton(content);
    parts.ok->setObjectName(QStringLiteral("btn"));
    parts.ok->setText(okText);
    parts.ok->setFixedHeight(24);
    contentLayout->addWidget(parts.ok, 0, Qt::AlignHCenter);
    layout->addWidget(content);

    // Sets the first text before any edit. Example: empty edit with maxLength 7 shows "0/7".
    showLengthCounter(parts.counter, parts.edit);
    return parts;
}

void showLengthCounter(QLabel* counter, const QLineEdit* edit)
{
    // Example: "abc" in an edit capped at 7 shows "3/7".
    counter->setText(QStringLiteral("%1/%2").arg(edit->text().length()).arg(edit->maxLength()));
}

// Calling close on a hidden window would not stop a later show from displaying it. Queuing defers
// the close until control is back in the event loop.
void closeDialogWindow(QWidget* window)
{
    if (window->isVisible()) {
        window->close();
        return;
    }
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

void showDialogLoading(ZorBaseWindow* window, bool show, const QString& text)
{
    if (show)
        window->showLoadingWindow(text);
    else
        window->hideLoadingWindow();
}
