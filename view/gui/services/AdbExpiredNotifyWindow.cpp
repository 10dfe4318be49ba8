/*
 * Small notice window listing the devices whose ADB debugging ended because they expired. The view
 * model fills it through setContent after the UI is built, and the OK button simply closes it.
 */
#include "AdbExpiredNotifyWindow.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

AdbExpiredNotifyWindow::AdbExpiredNotifyWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<AdbExpiredNotifyViewModel>(this))
{
    // setupUi must run before init, since setContent writes into m_content, which is null until
    // then.
    setupUi();
    m_viewModel->init(initParams());
}

AdbExpiredNotifyWindow::~AdbExpiredNotifyWindow() = default;

void AdbExpiredNotifyWindow::setupUi()
{
    loadStyleSheet(":/style/adbexpirednotifywindow.qss");
    setFixedSize(300, 200);

    QHBoxLayout* outer = newHBoxLayout();
    setLayout(outer);
    // Everything sits inside one frame, which holds the title, the scrolling text and the button
    // row.
    auto* frame = new QFrame(this);
    outer->addWidget(frame);
    QVBoxLayout* layout = newVBoxLayout();
    frame->setLayout(layout);

    auto* title = new QLabel(tr("Tips"), frame);
    title->setObjectName("titlebar");
    title->setFixedHeight(32);
    layout->addWidget(title);

    auto* area = new QScrollArea(frame);
    // The label resizes with the area, so a long device list scrolls instead of growing the fixed
    // 300x200 window.
    area->setWidgetResizable(true);
    m_content = new QLabel(area);
    m_content->setObjectName("content");
    m_content->setWordWrap(true);
    // Device names are shown as they are, never read as markup.
    m_content->setTextFormat(Qt::PlainText);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    area->setWidget(m_content);
    layout->addWidget(area);

    QHBoxLayout* buttons = newHBoxLayout();
    buttons->setContentsMargins(0, 15, 0, 15);
    auto* ok = new UxDefaultButton(frame);
    ok->setObjectName("ok");
    ok->setFixedSize(97, 25);
    ok->setText(tr("OK"));
    // Closing needs no confirmation here; the window only informs.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
}

void AdbExpiredNotifyWindow::setContent(QString text)
{
    // The label is plain text, so a device name containing "<" is shown as typed.
    m_content->setText(text);
}
