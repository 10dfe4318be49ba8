/*
 * A small application-modal dialog. NavigateToCustomerServiceViewModel fills its title and body
 * text through the Delegate setters, and its single button asks that view model to contact
 * customer service. setupUi runs before init, so both labels exist by the time init can call
 * setTitle or setContent.
 */
#include "NavigateToCustomerServiceWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

NavigateToCustomerServiceWindow::NavigateToCustomerServiceWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<NavigateToCustomerServiceViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

NavigateToCustomerServiceWindow::~NavigateToCustomerServiceWindow() = default;

void NavigateToCustomerServiceWindow::setupUi()
{
    loadStyleSheet(":/style/navigatetocustomerservicewindow.qss");
    setFixedSize(410, 195);
    // Application-modal: every other window of the application ignores input until this one
    // closes.
    setWindowModality(Qt::ApplicationModal);

    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    // The title label starts empty; only the view model's setTitle gives it text.
    layout->addWidget(newDialogTitleBar(this, QString(), {}, &m_title));
    layout->addWidget(createContentWidget());
}

QWidget* NavigateToCustomerServiceWindow::createContentWidget()
{
    auto* content = new QWidget(this);
    content->setObjectName("contentWidget");
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(48, 35, 48, 12);
    layout->setSpacing(12);
    content->setLayout(layout);

    m_content = new QLabel(content);
    m_content->setObjectName("content");
    m_content->setWordWrap(true);
    // Top alignment keeps a short text at the top of the label instead of centring it vertically
    // in the space it is given.
    m_content->setAlignment(Qt::AlignTop);
    layout->addWidget(m_content);

    m_button = new UxDefaultButton(content);
    m_button->setObjectName("btn");
    m_button->setText(tr("Contact Customer Service"));
    m_button->setFixedHeight(24);
    // The click is only forwarded. If the window closes afterwards, that comes from the view model
    // calling closeWindow.
    connect(m_button, &QPushButton::clicked, this, [this] { m_viewModel->contactCustomerService(); });
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    return content;
}

void NavigateToCustomerServiceWindow::setTitle(QString title)
{
    m_title->setText(title);
}

void NavigateToCustomerServiceWindow::setContent(QString content)
{
    m_content->setText(content);
}

void NavigateToCustomerServiceWindow::closeWindow()
{
    close();
}
