/*
 * Builds the device-transfer dialog as a two-page stack. The first page holds a transfer tab
 * (receiver field, rule text, checkable device list) and a history tab. The second page holds the
 * SMS security check. User actions go to DeviceTransferViewModel, which answers through the
 * delegate methods at the end of the file: device list, history pages, rule text, phone, captcha,
 * page switch and close. The history tab reloads from page 0 each time it is opened and appends
 * later pages as RecordList asks for them, and one QTimer shared with CaptchaCountdown drives the
 * captcha countdown.
 */
#include "DeviceTransferWindow.h"

#include <utility>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "OutsideNumbers.h"
#include "TooltipControls.h"
#include "TooltipWindow.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "utils.h"

namespace {

// Indexes into the inner tab stack and the outer page stack; they hold only because createMainPage
// and setupUi add the pages in this order.
constexpr int kTransferTab = 0;
constexpr int kRecordTab = 1;
constexpr int kMainPage = 0;
constexpr int kVerificationPage = 1;
// Eleven digits with a non-zero first digit, handed to newNumberEdit for the receiver field.
const QString kReceiverPattern = QStringLiteral("[1-9][0-9]{10}");

// Renders epoch seconds as a local date and time on a 24-hour clock, used for a record's update
// time.
QString localTime(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

}

TransferDeviceItem::TransferDeviceItem(const CommonDataType::Device& device)
    : DevicePickRow(device)
{
    setupUi(this, true);
}

TransferDeviceList::TransferDeviceList(QWidget* parent)
    : DevicePickList(parent, false)
{
    setupUi();
}

void TransferDeviceList::setupUi()
{
    setupList(tr("No Devices"), tr("Select All"));
}

DevicePickRow* TransferDeviceList::createRow(const CommonDataType::Device& device)
{
    return new TransferDeviceItem(device);
}

RecordItem::RecordItem(const CommonDataType::DeviceTransferRecord& record)
    : m_record(record)
{
    setupUi();
}

void RecordItem::setupUi()
{
    const CommonDataType::DeviceTransferRecord& record = m_record;
    setObjectName(QStringLiteral("recordItem"));
    setFixedHeight(76);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);

    QHBoxLayout* top = newHBoxLayout();
    // The count is the number of detail entries, so a record with three entries reads "Transfer 3
    // Devices".
    top->addWidget(newPlainLabel(tr("Transfer %1 Devices").arg(record.transfer_detail.size()), this));
    top->addStretch();
    auto* detail = new TooltipLabel(this);
    detail->setObjectName(QStringLiteral("recordDetail"));
    detail->setText(tr("Detail"));
    // The tooltip string is built once, here, from the current clock, so the remaining times it
    // shows are those at the moment the row was created.
    detail->setTooltip(detailText(), TooltipPosition::BottomRight);
    // The model codes come from the server: never rendered as markup.
    detail->tooltipWindow()->label()->setTextFormat(Qt::PlainText);
    top->addWidget(detail);
    layout->addLayout(top);

    layout->addWidget(newPlainLabel(tr("Record ID:%1").arg(QString::fromStdString(record.id)), this, "content"));

    QHBoxLayout* bottom = newHBoxLayout();
    bottom->addWidget(
        newPlainLabel(tr("Receiver:%1").arg(QString::fromStdString(record.to_phone)), this, "content"));
    bottom->addStretch();
    bottom->addWidget(newPlainLabel(localTime(record.update_time), this, "content"));
    layout->addLayout(bottom);
}

QString RecordItem::detailText() const
{
    // Each entry's remaining time is added to the current epoch seconds, and the sum is what
    // durationText receives; for example, now 1000 and remain_time 3600 pass 4600.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    QString text;
    for (const auto& d : m_record.transfer_detail) {
        text += tr("Model ID:%1    Remain Time:%2")
                    .arg(QString::fromStdString(d.mobile_type_code), Util::durationText(Util::saturatingAdd(now, d.remain_time)))
            + QLatin1Char('\n');
    }
    // One line per detail entry, each ending in a newline; a record with no entries gives an empty
    // tooltip.
    return text;
}

RecordList::RecordList(QWidget* parent)
    : PagedRecordList(parent)
{
    setupUi();
}

void RecordList::setupUi()
{
    setupList(tr("No transfer record"));
}

void RecordList::appendRecords(int page, const std::vector<CommonDataType::DeviceTransferRecord>& records)
{
    // takePage refuses a page that is not after the last one shown, so a late or repeated reply
    // adds no cards.
    if (!takePage(page))
        return;
    for (const auto& record : records)
        addRow(new RecordItem(record));
    addStretch();
}


DeviceTransferWindow::DeviceTransferWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<DeviceTransferViewModel>(this))
    , m_captchaTimer(new QTimer(this))
{
    connect(m_captchaTimer, &QTimer::timeout, this, &DeviceTransferWindow::onCountDown);
    setupUi();
    // init runs after setupUi so any delegate call made during init finds the widgets already
    // built.
    m_viewModel->init(initParams());
}

DeviceTransferWindow::~DeviceTransferWindow() = default;

void DeviceTransferWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/devicetransferwindow.qss"));
    setFixedSize(650, 400);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(createTitleBar());
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // Added in the order kMainPage then kVerificationPage, and the window opens on the main page.
    m_pages->addWidget(createMainPage());
    m_pages->addWidget(createVerificationPage());
    m_pages->setCurrentIndex(kMainPage);
}

QWidget* DeviceTransferWindow::createTitleBar()
{
    return newDialogTitleBar(this, tr("Device Transfer"));
}

QWidget* DeviceTransferWindow::createMainPage()
{
    // m_start keeps the tab buttons, the inner stack and Next Step that the accessors and slots
    // below rely on.
    m_start = buildTabbedStartPage(m_pages, tr("Start Transfer"), tr("Transfer Record"), tr("Next Step"));
    m_start.inner->addWidget(createTransferPage(m_start.inner));
    m_start.inner->addWidget(createRecordPage(m_start.inner));
    // Switching tabs runs onTabChanged, which loads the history and hides or shows Next Step.
    connect(m_start.inner, &QStackedWidget::currentChanged, this, &DeviceTransferWindow::onTabChanged);
    connect(m_start.nextButton, &QPushButton::clicked, this, &DeviceTransferWindow::onNextStepClicked);
    return m_start.page;
}

QWidget* DeviceTransferWindow::createRecordPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    QVBoxLayout* layout = newVBoxLayout();
    page->setLayout(layout);
    m_records = new RecordList(page);
    layout->addWidget(m_records);
    // RecordList asks for each further page through sigGetRecords, and onTabChanged uses the same
    // slot for page 0.
    connect(m_records, &RecordList::sigGetRecords, this, &DeviceTransferWindow::onRecordsRequested);
    return page;
}

QWidget* DeviceTransferWindow::createVerificationPage()
{
    // The prompt is only marked for translation here and is passed along with its context name.
    m_verify = buildVerificationPage(m_pages, "DeviceTransferWindow",
                                     QT_TR_NOOP("You are transferring the device. To confirm that it is your own "
                                                "operation, please complete the security verification"));
    // The countdown shares m_captchaTimer, whose timeouts reach onCountDown.
    m_countdown = new CaptchaCountdown(m_verify.captchaButton, m_captchaTimer, tr("Get Captcha"), tr("retry in %1s"));
    connect(m_verify.captchaButton, &QPushButton::clicked, this,
            [this] { m_viewModel->sendCaptcha(m_verify.ownPhone->text().toStdString()); });
    connect(m_verify.previousButton, &QPushButton::clicked, this, &DeviceTransferWindow::onPreviousStepClicked);
    connect(m_verify.okButton, &QPushButton::clicked, this, &DeviceTransferWindow::onOkClicked);
    return m_verify.page;
}

QWidget* DeviceTransferWindow::createTransferPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setSpacing(20);
    page->setLayout(layout);

    QVBoxLayout* left = newVBoxLayout();
    left->addWidget(newPlainLabel(tr("Receiver"), page));
    left->addSpacing(4);
    m_receiver = newNumberEdit(page, "receiverLdt", 240, kReceiverPattern);
    left->addWidget(m_receiver);
    left->addSpacing(32);
    left->addWidget(newPlainLabel(tr("Device Transfer Rule"), page));
    left->addSpacing(4);
    m_rule = newPlainLabel(QString(), page, "content");
    m_rule->setWordWrap(true);
    left->addWidget(m_rule);
    left->addStretch();
    layout->addLayout(left);
    layout->addStretch();

    m_devices = new TransferDeviceList(page);
    // buildDeviceColumn sets m_count, which must exist before the connect and the call below use
    // it.
    layout->addWidget(buildDeviceColumn(page, tr("Transfer Devices"), m_devices, &m_count));
    connect(m_devices, &DevicePickList::sigSelectionChanged, this, &DeviceTransferWindow::onDevicesSelectionChanged);
    // Fills the count label at once instead of leaving it empty until the first selection change.
    onDevicesSelectionChanged();
    return page;
}

void DeviceTransferWindow::onTabChanged(int index)
{
    if (index == kRecordTab) {
        m_records->reset();
        // Each visit to the history tab clears the list and starts again from page 0; Next Step
        // belongs only to the transfer tab.
        onRecordsRequested(0);
        m_start.nextButton->hide();
    } else {
        m_start.nextButton->show();
    }
}

void DeviceTransferWindow::onRecordsRequested(int page)
{
    m_records->setLoading(true);
    m_viewModel->queryTransferRecords(page);
}

void DeviceTransferWindow::onNextStepClicked()
{
    // Only the pre-check is requested here; the verification page appears when the view model
    // calls showVerification.
    m_viewModel->precheckTransfer(m_receiver->text().toStdString(), m_devices->checkedIds());
}

void DeviceTransferWindow::onOkClicked()
{
    // Only the typed captcha is passed; the receiver and the device ids were last handed over in
    // precheckTransfer.
    m_viewModel->transfer(m_verify.captcha->text().toStdString());
}

void DeviceTransferWindow::onPreviousStepClicked()
{
    // Going back always lands on the transfer tab with Next Step visible, whichever tab was open
    // before.
    m_start.inner->setCurrentIndex(kTransferTab);
    m_start.nextButton->show();
    m_pages->setCurrentIndex(kMainPage);
}

void DeviceTransferWindow::onDevicesSelectionChanged()
{
    // Counts checked rows, so three ticked devices read "Devices Number:3".
    m_count->setText(tr("Devices Number:%1").arg(m_devices->checkedItems().size()));
}

void DeviceTransferWindow::onCountDown()
{
    // Each timer tick moves the countdown on, then the button text is redrawn.
    m_countdown->tick();
    updateCaptchaButtonText();
}

void DeviceTransferWindow::showTransferableDevices(const std::vector<CommonDataType::Device>& devices)
{
    m_devices->setDevices(devices);
}

void DeviceTransferWindow::showTransferRecords(int page, const std::vector<CommonDataType::DeviceTransferRecord>& records)
{
    // An empty page adds no cards but is still finished, with records.empty() telling the list the
    // page came back empty.
    if (!records.empty())
        m_records->appendRecords(page, records);
    m_records->finishPage(page, records.empty());
}

void DeviceTransferWindow::setRuleText(const QString& text)
{
    m_rule->setText(text);
}

void DeviceTransferWindow::setOwnPhone(const QString& phone)
{
    m_verify.ownPhone->setText(phone);
}

void DeviceTransferWindow::setCaptcha(const QString& captcha)
{
    m_verify.captcha->setText(captcha);
}

void DeviceTransferWindow::showVerification()
{
    m_pages->setCurrentIndex(kVerificationPage);
}

void DeviceTransferWindow::finishTransfer()
{
    // Called when the transfer completes; it closes the window.
    close();
}

void DeviceTransferWindow::startCaptchaCountdown(int seconds)
{
    m_countdown->start(seconds);
    // The text is set at once instead of waiting a second for the first tick.
    updateCaptchaButtonText();
}

void DeviceTransferWindow::setCaptchaButtonDisabled(bool disabled)
{
    m_verify.captchaButton->setDisabled(disabled);
}

void DeviceTransferWindow::updateCaptchaButtonText()
{
    m_countdown->updateText();
}
