/*
 * Builds the fixed-size message centre window once, from the constructor: a centred title strip
 * with its close button on top and, below it, a container for the QML page, which gets all the
 * remaining height.
 */
#include "MessageCenterWindow.h"

#include <QVBoxLayout>

#include "ViewHelpers.h"

MessageCenterWindow::MessageCenterWindow(OpenParams params)
    : ZorQuickBaseWindow(std::move(params))
{
    setupUi();
}

void MessageCenterWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/messagecenterwindow.qss"));
    setFixedSize(kWidth, kHeight);

    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    QWidget* title = newDialogTitleBar(this, tr("Message Center"), { QStringLiteral("title"), QString(), Qt::AlignCenter },
                                       &m_titleLabel, &m_closeButton);
    title->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(title);

    // The page takes the rest of the window (508 - 32 = 476 pixels).
    layout->addWidget(createQuickContainer(QUrl(QStringLiteral("qrc:/qml/MessageCenter/MessageCenterWindow.qml"))), 1);
}
