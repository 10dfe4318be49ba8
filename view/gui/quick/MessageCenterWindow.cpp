/*
 * Builds the message centre window as a fixed-size frame: a styled title strip with a label and a
 * close button sits above a QML page loaded from resources. All of it is set up once, from the
 * constructor.
 */
#include "MessageCenterWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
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

    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("title"));
    // WA_StyledBackground lets the stylesheet paint this plain QWidget's background; without it a
    // rule for "title" would not show.
    title->setAttribute(Qt::WA_StyledBackground);
    title->setFixedHeight(kTitleHeight);
    QHBoxLayout* titleLayout = newHBoxLayout();
    titleLayout->setContentsMargins(24, 0, 24, 0);
    title->setLayout(titleLayout);
    m_titleLabel = new QLabel(tr("Message Center"), title);
    titleLayout->addWidget(m_titleLabel);
    titleLayout->addStretch();
    m_closeButton = new UxDefaultButton(title);
    m_closeButton->setObjectName(QStringLiteral("closebtn"));
    m_closeButton->setFixedSize(13, 13);
    titleLayout->addWidget(m_closeButton, 0, Qt::AlignCenter);
    // The close button only closes the window; nothing else is torn down here.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Registers the strip with the base window as its title widget.
    setTitleWidget(title);
    layout->addWidget(title);

    // The page takes the rest of the window (508 - 32 = 476 pixels).
    layout->addWidget(createQuickContainer(QUrl(QStringLiteral("qrc:/qml/MessageCenter/MessageCenterWindow.qml"))), 1);
}
