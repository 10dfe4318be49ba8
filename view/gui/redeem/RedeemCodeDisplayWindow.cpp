/*
 * Shows the redeem codes of a purchase in a read-only editor, with what they redeem and until
 * when, and a button that copies them all to the clipboard. The view model pushes its data in
 * through the delegate setters and decides when the window may close. Any close request, whether
 * from the title bar button or elsewhere, lands in closeEvent. There it is refused and handed to
 * the view model until closeConfirmed sets the flag and closes again.
 */
#include "RedeemCodeDisplayWindow.h"

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QTextEdit>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

RedeemCodeDisplayWindow::RedeemCodeDisplayWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<RedeemCodeDisplayViewModel>(this))
{
    // The UI must exist before init, because the delegate setters write straight into m_codeEdit
    // and m_validityLabel, which stay null until setupUi runs.
    setupUi();
    m_viewModel->init(initParams());
}

RedeemCodeDisplayWindow::~RedeemCodeDisplayWindow() = default;

QWidget* RedeemCodeDisplayWindow::buildTitleBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titlebar"));
    bar->setFixedHeight(32);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(24, 0, 24, 0);
    // The 13 pixels match the 13-pixel close button on the right, so the icon and title sit
    // centred between the two stretches.
    layout->addSpacing(13);
    layout->addStretch();
    auto* icon = new QLabel(bar);
    icon->setObjectName(QStringLiteral("iconlbl"));
    icon->setFixedSize(20, 20);
    layout->addWidget(icon);
    auto* title = new QLabel(tr("Purchase Success"), bar);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addStretch();
    auto* close = new UxDefaultButton(bar);
    close->setObjectName(QStringLiteral("closebtn"));
    close->setFixedSize(13, 13);
    // Through closeEvent, so the confirmation guards this way out too.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
    setTitleWidget(bar);
    return bar;
}

void RedeemCodeDisplayWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcodedisplaywindow.qss"));
    setFixedSize(650, 400);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(buildTitleBar());

    auto* content = new QWidget(this);
    QVBoxLayout* contentLayout = newVBoxLayout();
    contentLayout->setContentsMargins(72, 0, 72, 10);
    content->setLayout(contentLayout);

    auto* note = new QLabel(tr("The redemption code you purchased is as follows, <font color=#D43131>please copy "
                               "and save it yourself, you will not be able to check after leaving this page</font>"),
                            content);
    note->setObjectName(QStringLiteral("lbl"));
    note->setFixedHeight(30);
    note->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(note);

    // Read-only, so the user can select and copy part of the codes but cannot change what the copy
    // button takes.
    m_codeEdit = new QTextEdit(content);
    m_codeEdit->setReadOnly(true);
    contentLayout->addWidget(m_codeEdit);

    m_validityLabel = new QLabel(content);
    m_validityLabel->setObjectName(QStringLiteral("typeLbl"));
    m_validityLabel->setFixedHeight(52);
    m_validityLabel->setAlignment(Qt::AlignRight);
    // Rich text so setValidity can colour its two values; those values are escaped there.
    m_validityLabel->setTextFormat(Qt::RichText);
    contentLayout->addWidget(m_validityLabel);

    m_copyButton = new UxDefaultButton(content);
    m_copyButton->setObjectName(QStringLiteral("btn"));
    m_copyButton->setText(tr("one-click copy"));
    m_copyButton->setFixedSize(110, 25);
    connect(m_copyButton, &QPushButton::clicked, this, &RedeemCodeDisplayWindow::onCopyExchangeCodes);
    contentLayout->addWidget(m_copyButton, 0, Qt::AlignCenter);
    layout->addWidget(content);
}

void RedeemCodeDisplayWindow::setExchangeCodes(std::vector<std::string> codes)
{
    // Plain text, one code a line: codes come from the server and are never
    // read as markup.
    QStringList lines;
    for (const auto& code : codes)
        lines << QString::fromStdString(code);
    // For codes {"A1", "B2"} the editor shows two lines, "A1" and "B2", and the copy button later
    // puts the same two lines on the clipboard.
    m_codeEdit->setPlainText(lines.join(QLatin1Char('\n')));
}

void RedeemCodeDisplayWindow::setValidity(std::string typeText, std::string expireTime)
{
    // Both values are HTML-escaped before they enter the rich-text label, so a type text like
    // "a<b" shows as written instead of opening a tag.
    m_validityLabel->setText(
        tr("The above redemption code can be used for redemption:<font color=#6D52F7>%1</font><br>Valid "
           "until:<font color=#6D52F7>%2</font> Please use it before the validity period")
            .arg(QString::fromStdString(typeText).toHtmlEscaped(), QString::fromStdString(expireTime).toHtmlEscaped()));
}

void RedeemCodeDisplayWindow::closeConfirmed()
{
    // The flag must be set before close(), because close() re-enters closeEvent, which accepts
    // only when the flag is true.
    m_confirmed = true;
    close();
}

void RedeemCodeDisplayWindow::onCopyExchangeCodes()
{
    // Copies the editor's whole plain text, so the clipboard always matches what is shown, one
    // code a line.
    QApplication::clipboard()->setText(m_codeEdit->toPlainText(), QClipboard::Clipboard);
    showToast(tr("Copy success"), true);
}

void RedeemCodeDisplayWindow::closeEvent(QCloseEvent* event)
{
    if (m_confirmed) {
        event->accept();
        return;
    }
    // Ignoring keeps the window open; the view model asks the user and calls closeConfirmed if
    // leaving is agreed.
    event->ignore();
    m_viewModel->confirmLeave();
}
