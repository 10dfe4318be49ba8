/*
 * Shows a fixed congratulation dialog whose body text comes from
 * ObtainExclusiveCustomerServiceViewModel through setContent. The view model's init runs after
 * setupUi, so the label already exists when the text arrives. Its only action, OK, closes the
 * window directly without going through the view model.
 */
#include "ObtainExclusiveCustomerServiceWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "OutsideHtml.h"
#include "ViewHelpers.h"

ObtainExclusiveCustomerServiceWindow::ObtainExclusiveCustomerServiceWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<ObtainExclusiveCustomerServiceViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

ObtainExclusiveCustomerServiceWindow::~ObtainExclusiveCustomerServiceWindow() = default;

void ObtainExclusiveCustomerServiceWindow::setupUi()
{
    loadStyleSheet(":/style/obtainexclusivecustomerservicewindow.qss");
    setFixedSize(650, 434);

    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(createTitleWidget());
    layout->addWidget(createContentWidget());
}

QWidget* ObtainExclusiveCustomerServiceWindow::createTitleWidget()
{
    // The title is a fixed translated text; this window's delegate interface has no title setter.
    return newDialogTitleBar(this, tr("Exclusive Customer Service"), {}, &m_title);
}

QWidget* ObtainExclusiveCustomerServiceWindow::createContentWidget()
{
    auto* content = new QWidget(this);
    content->setObjectName("contentWidget");
    // The layout is built directly with QVBoxLayout, so only its margins are set and the spacing
    // between icon, heading, text and button is Qt's default.
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(59, 49, 59, 20);
    content->setLayout(layout);

    auto* icon = new QLabel(content);
    icon->setObjectName("icon");
    // The label gets no pixmap in code; its object name lets the loaded sheet style it. The 145 by
    // 147 size holds the same space either way.
    icon->setFixedSize(145, 147);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addSpacing(30);

    auto* congrates = new QLabel(tr("Congratulations!"), content);
    congrates->setObjectName("congrates");
    congrates->setFixedHeight(30);
    congrates->setAlignment(Qt::AlignCenter);
    layout->addWidget(congrates, 0, Qt::AlignCenter);

    // The operator's text may carry simple markup (a line break).
    m_content = new QLabel(content);
    m_content->setObjectName("content");
    m_content->setWordWrap(true);
    // Expanding lets the text take whatever height is left once the fixed-size icon, heading and
    // button are placed.
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_content);

    m_button = new UxDefaultButton(content);
    m_button->setObjectName("btn");
    m_button->setText(tr("OK"));
    m_button->setFixedHeight(24);
    // OK goes straight to closeWindow, which only closes the window.
    connect(m_button, &QPushButton::clicked, this, &ObtainExclusiveCustomerServiceWindow::closeWindow);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    return content;
}

// Wrapping the text in a span makes QLabel's automatic format detection treat it as rich text even
// when the operator's text has no tag of its own.
void ObtainExclusiveCustomerServiceWindow::setContent(QString content)
{
    // Markup such as a line break shows; nothing the text names is loaded.
    m_content->setText(QStringLiteral("<span>%1</span>").arg(Util::inertRichText(content)));
}

void ObtainExclusiveCustomerServiceWindow::closeWindow()
{
    close();
}
