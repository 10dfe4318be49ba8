/*
 * Window for lending devices to another phone number for a number of hours and for managing such
 * lendings. Its outer stack holds a tabbed start page and a security verification page. The start
 * page's inner stack holds the lending form and a management page. Management has two sides, what
 * the user lent and what the user received, and each side has an order list and a per-order device
 * list that load page by page. Every query goes to the view model, which answers through the show*
 * delegate calls.
 */
#include "DeviceAccreditWindow.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "OutsideNumbers.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "utils.h"

namespace {

// Indices in m_start.inner, matching the order the form and management pages are added.
constexpr int kFormPage = 0;
constexpr int kManagementPage = 1;
// Indices in m_pages: the tabbed start page, then verification.
constexpr int kStartPage = 0;
constexpr int kVerificationPage = 1;
// Indices in each side's stack: order list first, then the order's device detail.
constexpr int kOrdersPage = 0;
constexpr int kDevicesPage = 1;
// Eleven digits whose first digit is not zero.
const QString kReceiverPattern = QStringLiteral("[1-9][0-9]{10}");
// A whole number of hours of at least 1, without leading zeros, so "0" and "05" do not match.
const QString kHoursPattern = QStringLiteral("^[1-9][0-9]*$");

QString dateText(int64_t seconds, const QString& format)
{
    // A time from the server too far for milliseconds has no date to show.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
    // The limit keeps seconds * 1000 inside int64_t; for example 10 seconds becomes 10000 ms,
    // while a value beyond the limit gives an empty text instead of overflowing.
    if (seconds > kLimit || seconds < -kLimit)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000).toString(format);
}

UxDefaultButton* newButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new UxDefaultButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(text);
    return button;
}

QVBoxLayout* recordLayout(QFrame* item)
{
    // Every record row shares this object name, so one style rule covers order rows, device rows
    // and the order header.
    item->setObjectName(QStringLiteral("recordItem"));
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    return layout;
}

}

AccreditDeviceList::AccreditDeviceList(QWidget* parent)
    : DevicePickList(parent, true)
{
    setupList(tr("No Devices"), tr("Select All"));
}

DevicePickRow* AccreditDeviceList::createRow(const CommonDataType::Device& device)
{
    // Called by DevicePickList for each device, so the accredit list gets its own row type.
    return new AccreditDeviceItem(device);
}

// ---- rows ----

AccreditOrderRecordItem::AccreditOrderRecordItem(const CommonDataType::AccreditOrderRecord& record, int mode)
    : m_record(record)
    , m_mode(mode)
{
    setFixedHeight(76);
    QVBoxLayout* layout = recordLayout(this);
    const std::string orderNo = record.order_no;

    QHBoxLayout* top = newHBoxLayout();
    top->addWidget(newPlainLabel(tr("Order Number:%1").arg(QString::fromStdString(orderNo)), this));
    top->addStretch();
    auto* detail = newButton(tr("Detail"), "recordDetail", this);
    // The order number is captured by value, so the signal carries it without reading m_record.
    connect(detail, &QPushButton::clicked, this, [this, orderNo] { Q_EMIT sigGetOrderDetail(orderNo); });
    top->addWidget(detail);
    layout->addLayout(top);

    // The lender sees "Accredit" and the receiver sees "Accredited"; both fill in the count.
    const QString count = mode == AccreditMode::Lender ? tr("Accredit %1 Devices") : tr("Accredited %1 Devices");
    layout->addWidget(newPlainLabel(count.arg(record.accredit_count), this, "content"));

    QHBoxLayout* bottom = newHBoxLayout();
    bottom->addWidget(newPlainLabel(dateText(record.create_time, QStringLiteral("yyyy/MM/dd hh:mm:ss")), this, "content"));
    bottom->addStretch();
    if (mode == AccreditMode::Lender) {
        auto* cancel = newButton(tr("Cancel order"), "recordDetail", this);
        // Created only for the lender and kept hidden, so its signal is wired but the row shows no
        // cancel button.
        cancel->hide();
        connect(cancel, &QPushButton::clicked, this, [this, orderNo] { Q_EMIT sigCancelOrder(orderNo); });
        bottom->addWidget(cancel);
    }
    layout->addLayout(bottom);
}

AccreditDeviceRecordItem::AccreditDeviceRecordItem(const CommonDataType::AccreditRecord& record, int mode)
    : m_record(record)
    , m_mode(mode)
{
    setFixedHeight(56);
    QVBoxLayout* layout = recordLayout(this);

    QHBoxLayout* top = newHBoxLayout();
    top->addWidget(newPlainLabel(QString::fromStdString(record.device_name), this));
    top->addStretch();
    m_state = newButton(QString(), "accreditDevice", this);
    // Three cases: canceled or out of time shows a disabled "Canceled"; the receiver sees a
    // disabled "Accrediting" with its own object name; only the lender of a running record gets an
    // active "Cancel Accredit".
    if (record.canceled || record.left_time < 1) {
        m_state->setText(tr("Canceled"));
        m_state->setEnabled(false);
    } else if (mode == AccreditMode::Receiver) {
        m_state->setObjectName(QStringLiteral("accreditedDevice"));
        m_state->setText(tr("Accrediting"));
        m_state->setEnabled(false);
    } else {
        m_state->setText(tr("Cancel Accredit"));
    }
    const std::string id = record.id;
    // Connected in all three cases, but a disabled button sends no click, so only the lender's
    // active button emits.
    connect(m_state, &QPushButton::clicked, this, [this, id] { Q_EMIT sigCancelAccredit(id); });
    top->addWidget(m_state);
    layout->addLayout(top);

    QHBoxLayout* bottom = newHBoxLayout();
    QString time;
    // A running record shows its time left, based on the end computed from now plus left_time. The
    // add saturates, so a huge left_time cannot wrap. Otherwise the cancel time is shown, or the
    // end time when the cancel time is 0. A canceled record with time still left therefore shows
    // when it was canceled.
    if (record.left_time > 0 && !record.canceled) {
        const int64_t end = Util::saturatingAdd(QDateTime::currentSecsSinceEpoch(), record.left_time);
        time = tr("Left Time %1").arg(Util::durationText(end));
    } else {
        const int64_t at = record.cancel_time != 0 ? record.cancel_time : record.end_time;
        time = dateText(at, tr("yyyy year MM month dd day hh:mm:ss"));
    }
    m_time = newPlainLabel(time, this, "content");
    bottom->addWidget(m_time);
    bottom->addStretch();
    layout->addLayout(bottom);
}

AccreditOrderInfoItem::AccreditOrderInfoItem(const CommonDataType::AccreditOrder& order)
    : m_order(order)
{
    QVBoxLayout* layout = recordLayout(this);
    const QString format = tr("yyyy year MM month dd day hh:mm:ss");
    // One caption/value row each, in this order; dates outside the range dateText can convert come
    // out empty.
    const std::pair<QString, QString> rows[] = {
        { tr("Order Number"), QString::fromStdString(order.order_no) },
        { tr("Accredit Device Number"), tr("%1 Devices").arg(order.accredit_count) },
        { tr("Accredit Start Time"), dateText(order.start_time, format) },
        { tr("Accredit End Time"), dateText(order.end_time, format) },
        { tr("Accredit Phone"), QString::fromStdString(order.accredit_phone) },
        { tr("Accredited Phone"), QString::fromStdString(order.accredited_phone) },
    };
    for (const auto& [caption, value] : rows) {
        QHBoxLayout* row = newHBoxLayout();
        row->addWidget(newPlainLabel(caption, this, "content"));
        row->addStretch();
        row->addWidget(newPlainLabel(value, this));
        layout->addLayout(row);
    }
}

// ---- lists ----

AccreditOrderRecordList::AccreditOrderRecordList(QWidget* parent)
    : PagedRecordList(parent)
{
    setupList(tr("No accredit record"));
}

void AccreditOrderRecordList::appendOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders,
                                           bool own)
{
    // takePage decides whether this answer is still wanted; a refused page, such as a repeated
    // first page into a filled list, adds nothing.
    if (!takePage(page))
        return;
    for (const auto& order : orders) {
        auto* item = new AccreditOrderRecordItem(order, own ? AccreditMode::Lender : AccreditMode::Receiver);
        connect(item, &AccreditOrderRecordItem::sigGetOrderDetail, this, &AccreditOrderRecordList::sigGetOrderDetail);
        connect(item, &AccreditOrderRecordItem::sigCancelOrder, this, &AccreditOrderRecordList::sigCancelOrder);
        addRow(item);
    }
    // Pushes the rows to the top after each appended page.
    addStretch();
}


AccreditDeviceRecordList::AccreditDeviceRecordList(QWidget* parent)
    : PagedRecordList(parent)
{
    setupList(tr("No accredit record"));
}

void AccreditDeviceRecordList::reset()
{
    PagedRecordList::reset();
    // Also scrolls back to the top and forgets the kept records, so a new order starts clean.
    scrollArea()->verticalScrollBar()->setValue(0);
    m_records.clear();
}

void AccreditDeviceRecordList::setRecords(int page, const CommonDataType::AccreditOrder& order,
                                          const std::vector<CommonDataType::AccreditRecord>& records, bool own)
{
    // A different order or a first page starts over; page 0 of the same order also rebuilds, so a
    // reload does not stack duplicates.
    if (order.order_no != m_order.order_no || page == 0) {
        reset();
        m_order = order;
    }
    if (!takePage(page))
        return;
    // The order header only comes with page 0, so it stays the first row.
    if (page == 0)
        addRow(new AccreditOrderInfoItem(m_order));
    for (const auto& record : records) {
        auto* item = new AccreditDeviceRecordItem(record, own ? AccreditMode::Lender : AccreditMode::Receiver);
        connect(item, &AccreditDeviceRecordItem::sigCancelAccredit, this, &AccreditDeviceRecordList::sigCancelAccredit);
        addRow(item);
        // Kept beside the rows so updateDevice can tell whether a device belongs to this list.
        m_records.push_back(record);
    }
    addStretch();
}


// ---- window ----

DeviceAccreditWindow::DeviceAccreditWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<DeviceAccreditViewModel>(this))
    , m_countdownTimer(new QTimer(this))
{
    // The timer is a child of the window and drives the captcha countdown one tick per timeout.
    connect(m_countdownTimer, &QTimer::timeout, this, &DeviceAccreditWindow::onCountDown);
    setupUi();
    m_viewModel->init(initParams());
}

DeviceAccreditWindow::~DeviceAccreditWindow()
{
    // Detaches the window before dropping its own reference, since the view model is held by a
    // shared pointer and can outlive the window.
    m_viewModel->clearDelegate();
    m_viewModel.reset();
}

void DeviceAccreditWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/deviceaccreditwindow.qss"));
    setFixedSize(650, 400);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(newDialogTitleBar(this, tr("Device Accredit")));
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_start = buildTabbedStartPage(m_pages, tr("Start Accredit"), tr("Accredit Management"), tr("Next Step"));
    // Added in the order kFormPage, kManagementPage.
    m_start.inner->addWidget(createFormPage(m_start.inner));
    m_start.inner->addWidget(createManagementPage(m_start.inner));
    connect(m_start.inner, &QStackedWidget::currentChanged, this, &DeviceAccreditWindow::onInnerChanged);
    connect(m_start.nextButton, &QPushButton::clicked, this, &DeviceAccreditWindow::onNextStepClicked);
    m_pages->addWidget(m_start.page);

    m_verify = buildVerificationPage(m_pages, "DeviceAccreditWindow",
                                     QT_TR_NOOP("You are accrediting the device. To confirm that it is your own "
                                                "operation, please complete the security verification"));
    m_countdown = new CaptchaCountdown(m_verify.captchaButton, m_countdownTimer, tr("Get Captcha"), tr("retry in %1s"));
    connect(m_verify.captchaButton, &QPushButton::clicked, this,
            [this] { m_viewModel->sendCaptcha(m_verify.ownPhone->text().toStdString()); });
    connect(m_verify.previousButton, &QPushButton::clicked, this, &DeviceAccreditWindow::onPreviousStepClicked);
    connect(m_verify.okButton, &QPushButton::clicked, this,
            [this] { m_viewModel->accredit(m_verify.captcha->text().toStdString()); });
    m_pages->addWidget(m_verify.page);
    // Opens on the start page, whose inner stack shows the form first.
    m_pages->setCurrentIndex(kStartPage);
}

QWidget* DeviceAccreditWindow::createFormPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setSpacing(20);
    page->setLayout(layout);

    QVBoxLayout* left = newVBoxLayout();
    left->addWidget(newPlainLabel(tr("Accredit Receiver"), page));
    left->addSpacing(4);
    m_receiver = newNumberEdit(page, "receiverLdt", 240, kReceiverPattern);
    left->addWidget(m_receiver);
    left->addSpacing(12);
    left->addWidget(newPlainLabel(tr("Accredit Time"), page));
    left->addSpacing(4);
    auto* hoursRow = new QWidget(page);
    QHBoxLayout* hoursLayout = newHBoxLayout();
    hoursRow->setLayout(hoursLayout);
    // Same object name as the receiver field, so both get the same style.
    m_hours = newNumberEdit(hoursRow, "receiverLdt", 210, kHoursPattern);
    hoursLayout->addWidget(m_hours);
    hoursLayout->addSpacing(4);
    hoursLayout->addWidget(newPlainLabel(tr("Hour"), hoursRow), 0, Qt::AlignBottom);
    left->addWidget(hoursRow);
    left->addSpacing(12);
    left->addWidget(newPlainLabel(tr("Device Accredit Rule"), page));
    left->addSpacing(4);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("viewscroller"));
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(142);
    auto* ruleBox = new QWidget(scroll);
    QVBoxLayout* ruleLayout = newVBoxLayout();
    ruleBox->setLayout(ruleLayout);
    m_rule = newPlainLabel(QString(), ruleBox, "content");
    m_rule->setWordWrap(true);
    ruleLayout->addWidget(m_rule);
    scroll->setWidget(ruleBox);
    left->addWidget(scroll);
    left->addStretch();
    layout->addLayout(left);
    layout->addStretch();

    m_devices = new AccreditDeviceList(page);
    // buildDeviceColumn fills m_count, which must exist before the first onDevicesSelectionChanged
    // below.
    layout->addWidget(buildDeviceColumn(page, tr("Accredit Devices"), m_devices, &m_count));
    connect(m_devices, &DevicePickList::sigSelectionChanged, this, &DeviceAccreditWindow::onDevicesSelectionChanged);
    // Called once by hand, so the count shows 0 before any selection changes.
    onDevicesSelectionChanged();
    return page;
}

QWidget* DeviceAccreditWindow::createManagementPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    QVBoxLayout* layout = newVBoxLayout();
    page->setLayout(layout);
    QHBoxLayout* tabs = newHBoxLayout();
    m_own.tab = newButton(tr("Accredit"), "tab", page);
    m_received.tab = newButton(tr("Accredited"), "tab", page);
    m_own.tab->setFixedHeight(28);
    m_received.tab->setFixedHeight(28);
    tabs->addStretch();
    tabs->addWidget(m_own.tab);
    tabs->addSpacing(20);
    tabs->addWidget(m_received.tab);
    tabs->addStretch();
    layout->addLayout(tabs);
    layout->addSpacing(10);

    m_management = new QStackedWidget(page);
    buildSide(m_own, true, m_management);
    buildSide(m_received, false, m_management);
    m_management->addWidget(m_own.stack);
    m_management->addWidget(m_received.stack);
    // linkTabs ties the two tab buttons to m_management; the lent side is index 0, which
    // onManagementChanged relies on.
    linkTabs(m_own.tab, m_received.tab, m_management);
    connect(m_management, &QStackedWidget::currentChanged, this, &DeviceAccreditWindow::onManagementChanged);
    layout->addWidget(m_management);
    return page;
}

void DeviceAccreditWindow::buildSide(Side& side, bool own, QWidget* parent)
{
    side.stack = new QStackedWidget(parent);
    side.orders = new AccreditOrderRecordList(side.stack);
    side.stack->addWidget(side.orders);
    auto* detail = new QWidget(side.stack);
    QVBoxLayout* layout = newVBoxLayout();
    detail->setLayout(layout);
    side.back = newButton(tr("Back"), "backBtn", detail);
    layout->addWidget(side.back, 0, Qt::AlignLeft);
    layout->addSpacing(8);
    side.devices = new AccreditDeviceRecordList(detail);
    layout->addWidget(side.devices);
    side.stack->addWidget(detail);

    // Plain pointers are copied into the lambdas, so each lambda uses its own side's widgets.
    QStackedWidget* stack = side.stack;
    AccreditDeviceRecordList* devices = side.devices;
    connect(side.back, &QPushButton::clicked, stack, [stack] { stack->setCurrentIndex(kOrdersPage); });
    // Any page request from the order list also brings the side back to the order list.
    connect(side.orders, &PagedRecordList::sigGetRecords, this, [this, own, stack](int page) {
        stack->setCurrentIndex(kOrdersPage);
        loadOrders(own, page);
    });
    connect(side.orders, &AccreditOrderRecordList::sigGetOrderDetail, this, [this, own, stack](std::string orderNo) {
        stack->setCurrentIndex(kDevicesPage);
        // Opening an order always loads its page 0, which setRecords uses to reset the list and
        // add the header.
        loadDevices(own, 0, orderNo);
    });
    if (own) {
        // Only the lent side can cancel whole orders; 0 is passed through unchanged as the second
        // argument.
        connect(side.orders, &AccreditOrderRecordList::sigCancelOrder, this,
                [this](std::string orderNo) { m_viewModel->cancelAccreditOrder(orderNo, 0); });
    }
    connect(devices, &PagedRecordList::sigGetRecords, this,
            [this, own, devices](int page) { loadDevices(own, page, devices->order().order_no); });
    connect(devices, &AccreditDeviceRecordList::sigCancelAccredit, this,
            [this](std::string recordId) { m_viewModel->cancelAccredit(recordId); });
}

void DeviceAccreditWindow::loadOrders(bool own, int page)
{
    AccreditOrderRecordList* list = side(own).orders;
    // The list is marked as loading before the request; the answer reaches it through showOrders.
    list->setLoading(true);
    if (own)
        m_viewModel->queryAccreditOrders(page);
    else
        m_viewModel->queryAccreditedOrders(page);
}

void DeviceAccreditWindow::loadDevices(bool own, int page, const std::string& orderNo)
{
    side(own).devices->setLoading(true);
    if (own)
        m_viewModel->queryAccreditRecords(page, orderNo);
    else
        m_viewModel->queryAccreditedRecords(page, orderNo);
}

void DeviceAccreditWindow::onInnerChanged(int index)
{
    // The next button belongs to the form only, so it is hidden on the management page.
    if (index != kManagementPage) {
        m_start.nextButton->show();
        return;
    }
    m_start.nextButton->hide();
    // Entering management resets and reloads page 0 of both sides, so each visit shows fresh
    // lists.
    for (bool own : { true, false }) {
        side(own).orders->reset();
        loadOrders(own, 0);
    }
}

void DeviceAccreditWindow::onManagementChanged(int index)
{
    const bool own = index == 0;
    side(own).stack->setCurrentIndex(kOrdersPage);
    // Marks no load: a filled list drops the repeated first page, and a
    // failed answer must not leave the list waiting.
    if (own)
        m_viewModel->queryAccreditOrders(0);
    else
        m_viewModel->queryAccreditedOrders(0);
}

int DeviceAccreditWindow::hours() const
{
    // Base 10; text that does not parse, including empty text or a number too large for int, gives
    // 0.
    return m_hours->text().toInt(nullptr, 10);
}

void DeviceAccreditWindow::onNextStepClicked()
{
    // The receiver number, the hours and the checked device ids go to the view model together to
    // be checked before verification.
    m_viewModel->precheckAccredit(m_receiver->text().toStdString(), hours(), m_devices->checkedIds());
}

void DeviceAccreditWindow::onPreviousStepClicked()
{
    // Going back always lands on the form, with its next button shown again.
    m_start.inner->setCurrentIndex(kFormPage);
    m_start.nextButton->show();
    m_pages->setCurrentIndex(kStartPage);
}

void DeviceAccreditWindow::onDevicesSelectionChanged()
{
    m_count->setText(tr("Devices Number:%1").arg(m_devices->checkedItems().size()));
}

void DeviceAccreditWindow::onCountDown()
{
    // tick moves the countdown on; updateText then rewrites the captcha button.
    m_countdown->tick();
    updateCaptchaButtonText();
}

void DeviceAccreditWindow::updateCaptchaButtonText()
{
    m_countdown->updateText();
}

void DeviceAccreditWindow::showOrders(bool own, int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders)
{
    AccreditOrderRecordList* list = side(own).orders;
    // An empty answer adds no rows, but finishPage still runs and is told the page was empty, so
    // the list does not stay loading.
    if (!orders.empty())
        list->appendOrders(page, orders, own);
    list->finishPage(page, orders.empty());
}

void DeviceAccreditWindow::showDevices(bool own, int page, const CommonDataType::AccreditOrder& order,
                                       const std::vector<CommonDataType::AccreditRecord>& records)
{
    AccreditDeviceRecordList* list = side(own).devices;
    if (!records.empty())
        list->setRecords(page, order, records, own);
    list->finishPage(page, records.empty());
}

void DeviceAccreditWindow::showAccreditableDevices(const std::vector<CommonDataType::Device>& devices)
{
    m_devices->setDevices(devices);
}

void DeviceAccreditWindow::showAccreditOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders)
{
    showOrders(true, page, orders);
}

void DeviceAccreditWindow::showAccreditedOrders(int page, const std::vector<CommonDataType::AccreditOrderRecord>& orders)
{
    showOrders(false, page, orders);
}

void DeviceAccreditWindow::showAccreditRecords(int page, CommonDataType::AccreditOrder order,
                                               const std::vector<CommonDataType::AccreditRecord>& records)
{
    // Both device answers go through showDevices with the side fixed, lent here and received
    // below.
    showDevices(true, page, order, records);
}

void DeviceAccreditWindow::showAccreditedRecords(int page, CommonDataType::AccreditOrder order,
                                                 const std::vector<CommonDataType::AccreditRecord>& records)
{
    showDevices(false, page, order, records);
}

void DeviceAccreditWindow::setRuleText(const QString& text)
{
    m_rule->setText(text);
}

void DeviceAccreditWindow::setOwnPhone(const QString& phone)
{
    m_verify.ownPhone->setText(phone);
}

void DeviceAccreditWindow::setCaptcha(const QString& captcha)
{
    m_verify.captcha->setText(captcha);
}

void DeviceAccreditWindow::showVerification()
{
    m_pages->setCurrentIndex(kVerificationPage);
}

void DeviceAccreditWindow::finishAccredit()
{
    close();
}

void DeviceAccreditWindow::startCaptchaCountdown(int seconds)
{
    m_countdown->start(seconds);
    // The text is updated at once, so the button shows the countdown before the first timer tick.
    updateCaptchaButtonText();
}

void DeviceAccreditWindow::setCaptchaButtonDisabled(bool disabled)
{
    m_verify.captchaButton->setDisabled(disabled);
}

void DeviceAccreditWindow::updateDevice(std::string deviceId)
{
    for (bool own : { true, false }) {
        AccreditDeviceRecordList* list = side(own).devices;
        // Hidden lists are skipped; they reload anyway when next opened.
        if (!list->isVisible())
            continue;
        const auto records = list->records();
        const bool listed = std::any_of(records.begin(), records.end(),
                                        [&deviceId](const auto& r) { return r.device_id == deviceId; });
        // Only a visible list holding that device reloads page 0 of its order, and the first match
        // ends the search, so at most one list reloads per call.
        if (listed) {
            loadDevices(own, 0, list->order().order_no);
            return;
        }
    }
}
