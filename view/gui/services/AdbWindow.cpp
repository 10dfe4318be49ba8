/*
 * Window that switches ADB debugging for the user's cloud phones on and off and shows one result
 * line per device. A click disables the button and shows a loading window, then asks the view
 * model to start or stop, depending on m_state. The view model answers through the delegate calls,
 * which re-enable the button, switch the state and fill the result list. m_introText holds the
 * idle text and can be replaced by the server's text at any time.
 */
#include "AdbWindow.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

AdbWindow::AdbWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<AdbViewModel>(this))
{
    // Set before setupUi, because setupUi calls updateState(Idle), which puts m_introText into the
    // label.
    m_introText = tr("You can connect cloud phone through ADB by start debugging.");
    setupUi();
    m_viewModel->init(initParams());
}

AdbWindow::~AdbWindow() = default;

void AdbWindow::setupUi()
{
    loadStyleSheet(":/style/adbwindow.qss");
    setFixedSize(462, 308);

    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(createTitleBar());
    layout->addWidget(createContent());
    // Starts idle, so the button first reads "Start Debugging".
    updateState(Idle);
}

QWidget* AdbWindow::createTitleBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName("titlebar");
    bar->setFixedHeight(32);
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(tr("ADB debugging"), bar);
    title->setObjectName("title");
    layout->addWidget(title);
    layout->addStretch();

    auto* close = new UxDefaultButton(bar);
    close->setObjectName("closebtn");
    close->setFixedSize(13, 13);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);

    setTitleWidget(bar);
    return bar;
}

QWidget* AdbWindow::createContent()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(48, 35, 48, 12);
    layout->setSpacing(12);

    m_content = new QLabel(content);
    m_content->setObjectName("content");
    m_content->setWordWrap(true);
    // The idle text comes from the server: shown as text, never as markup.
    m_content->setTextFormat(Qt::PlainText);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(m_content);

    m_resultArea = new QScrollArea(content);
    m_resultArea->setWidgetResizable(true);
    m_results = new QLabel(m_resultArea);
    m_results->setObjectName("partyerrorlbl");
    m_results->setWordWrap(true);
    // Rich text, so failed devices can be coloured red; names are escaped before they go in.
    m_results->setTextFormat(Qt::RichText);
    m_results->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_resultArea->setWidget(m_results);
    layout->addWidget(m_resultArea);

    m_actionBtn = new UxDefaultButton(content);
    m_actionBtn->setObjectName("btn");
    m_actionBtn->setFixedHeight(24);
    connect(m_actionBtn, &QPushButton::clicked, this, &AdbWindow::onActionClicked);
    layout->addWidget(m_actionBtn, 0, Qt::AlignHCenter);
    return content;
}

void AdbWindow::updateState(int s)
{
    // The state is stored even for a value that is neither Idle nor Debugging, but then the texts
    // stay as they were.
    m_state = s;
    if (s == Debugging) {
        m_content->setText(tr("ADB now start, click stop button to disconnect."));
        m_actionBtn->setText(tr("Stop Debugging"));
    } else if (s == Idle) {
        m_content->setText(m_introText);
        m_actionBtn->setText(tr("Start Debugging"));
    }
}

void AdbWindow::onActionClicked()
{
    showLoadingWindow(tr("Loading"));
    // A second click before the model answered would start twice.
    m_actionBtn->setEnabled(false);
    // In any other state the click only disables the button and shows the loading window, and
    // nothing re-enables the button.
    if (m_state == Idle)
        m_viewModel->startDebugging();
    else if (m_state == Debugging)
        m_viewModel->stopDebugging();
}

void AdbWindow::actionDone()
{
    m_actionBtn->setEnabled(true);
}

void AdbWindow::onDebuggingStarted()
{
    // Results from an earlier run are dropped, so the first device result starts a new header.
    m_results->clear();
    actionDone();
    // The loading window stays up here; appendDeviceResult hides it when the first device reports.
    updateState(Debugging);
}

void AdbWindow::onDebuggingStopped()
{
    m_results->clear();
    hideLoadingWindow();
    actionDone();
    updateState(Idle);
}

void AdbWindow::onDeviceResult(bool success, std::string deviceName)
{
    // Results that arrive while idle, for example after a stop, are dropped so they cannot refill
    // the cleared list.
    if (m_state == Debugging)
        appendDeviceResult(success, deviceName);
}

void AdbWindow::setIntroText(std::string text)
{
    m_introText = QString::fromStdString(text);
    // Re-applies the current state: while idle the new text shows at once, while debugging it
    // waits until the state turns idle.
    updateState(m_state);
}

void AdbWindow::appendDeviceResult(bool success, const std::string& deviceName)
{
    hideLoadingWindow();
    // The name comes from the server and goes into rich text: escaped.
    const QString name = deviceName.empty() ? tr("unknown device") : AdbViewModel::richTextName(deviceName);
    const QString line
        = success ? tr("%1 connect success.").arg(name) : tr("<font color=\"red\">%1 connect fail.</font>").arg(name);
    QString text = m_results->text();
    // Only the first result adds the view model's notice and the summary sentence; later results
    // append one line each. For two devices A and B the label reads: notice and summary, then
    // "<br>A connect success.", then "<br>B connect fail." in red.
    if (text.isEmpty()) {
        text = QString::fromStdString(m_viewModel->authorizedDevicesNotice())
            + tr("Start Adb done. if part of devices connect fail, you can reconnect them or contact us.");
    }
    text += "<br>" + line;
    m_results->setText(text);
}
