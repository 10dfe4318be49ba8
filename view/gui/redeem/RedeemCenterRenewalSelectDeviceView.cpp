/*
 * Builds the device step of renewal by code: a filter column (renewal type, device group, days
 * left, list limit), a list of devices with check boxes, Select All and a running count, then Next
 * Step. Any filter change gathers all four values and sends them to the view model, which answers
 * with setDevices; the list is rebuilt from scratch each time. Ticks are read back from the list
 * layout on demand, so the count label, Select All and the ids sent by Next Step all come from the
 * same items. The view model ends the step through finishSelection, which emits
 * sigFinishSelectDevice.
 */
#include "RedeemCenterRenewalSelectDeviceView.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "DeviceGroupModel.h"
#include "DeviceRecords.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"

namespace {

// A button shows "&" as a shortcut mark; a device name is plain text.
QString plainButtonText(const std::string& text)
{
    // Doubling each '&' makes the check box show it literally: "A&B" becomes "A&&B" and is shown
    // as A&B with no shortcut.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel* filterLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("deviceTypeLbl"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A "label (<=) [field]" row of the filter column.
QFrame* fieldRow(const QString& text, QLineEdit* field, QWidget* parent)
{
    auto* row = new QFrame(parent);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setAlignment(Qt::AlignLeft);
    row->setLayout(layout);
    layout->addWidget(filterLabel(text, row));
    layout->addSpacing(5);
    field->setParent(row);
    // The field is reparented into the row here, since numberField makes it without a parent.
    field->setFixedSize(40, 30);
    layout->addWidget(field);
    layout->addStretch();
    return row;
}

QLineEdit* numberField(const QString& pattern, QObject* validatorParent)
{
    // The validator belongs to validatorParent, not to the field; the field gets its parent later
    // from fieldRow.
    auto* field = new QLineEdit();
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), validatorParent));
    return field;
}

}

RedeemRenewalDeviceItem::RedeemRenewalDeviceItem(const RenewalDeviceRow& row, QButtonGroup* group)
    : m_name(row.name)
    , m_timeLeft(row.timeLeft)
    , m_id(row.id)
{
    setFixedHeight(27);
    QHBoxLayout* layout = newHBoxLayout();
    setLayout(layout);
    // The check box joins the shared non-exclusive button group so a user click reaches
    // onCbxClicked; it gets no explicit id, and that handler ignores the id.
    m_checkBox = new QCheckBox(plainButtonText(m_name), this);
    group->addButton(m_checkBox);
    layout->addWidget(m_checkBox);
    layout->addStretch();
    auto* time = new QLabel(this);
    time->setTextFormat(Qt::PlainText);
    time->setText(QString::fromStdString(m_timeLeft));
    layout->addWidget(time);
}

bool RedeemRenewalDeviceItem::isChecked() const
{
    return m_checkBox->isChecked();
}

void RedeemRenewalDeviceItem::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
}

RedeemCenterRenewalSelectDeviceView::RedeemCenterRenewalSelectDeviceView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterRenewalSelectDeviceViewModel>(this))
{
    // Widgets are built before init so delegate calls from the view model find them.
    setupUi();
    m_viewModel->init({});
}

RedeemCenterRenewalSelectDeviceView::~RedeemCenterRenewalSelectDeviceView() = default;

void RedeemCenterRenewalSelectDeviceView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcenterrenewalselectdeviceview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    QHBoxLayout* columns = newHBoxLayout();
    columns->addWidget(buildFilterColumn());
    columns->addSpacing(40);
    columns->addWidget(buildDeviceColumn());
    layout->addLayout(columns);
    layout->addSpacing(10);

    QHBoxLayout* buttons = newHBoxLayout();
    buttons->addStretch();
    m_nextButton = new UxDefaultButton(this);
    m_nextButton->setObjectName(QStringLiteral("btn"));
    m_nextButton->setText(tr("Next Step"));
    m_nextButton->setFixedHeight(25);
    connect(m_nextButton, &QPushButton::clicked, this, &RedeemCenterRenewalSelectDeviceView::onNextStep);
    buttons->addWidget(m_nextButton);
    buttons->addStretch();
    buttons->addSpacing(102);
    layout->addLayout(buttons);

    // The filter signals are connected only after both columns are filled, so adding the group
    // entries in buildFilterColumn starts no search.
    connect(m_typeChoice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RedeemCenterRenewalSelectDeviceView::onDeviceSearchConditionChanged);
    connect(m_groupChoice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RedeemCenterRenewalSelectDeviceView::onDeviceSearchConditionChanged);
    connect(m_daysField, &QLineEdit::textChanged, this,
            &RedeemCenterRenewalSelectDeviceView::onDeviceSearchConditionChanged);
    connect(m_limitField, &QLineEdit::textChanged, this,
            &RedeemCenterRenewalSelectDeviceView::onDeviceSearchConditionChanged);
}

QWidget* RedeemCenterRenewalSelectDeviceView::buildFilterColumn()
{
    auto* column = new QWidget(this);
    column->setFixedWidth(220);
    QVBoxLayout* layout = newVBoxLayout();
    column->setLayout(layout);

    layout->addWidget(filterLabel(tr("Please select device type to renewal:"), column));
    layout->addSpacing(5);
    m_typeChoice = new QComboBox(column);
    m_typeChoice->setFixedHeight(24);
    layout->addWidget(m_typeChoice);
    layout->addSpacing(5);

    layout->addWidget(filterLabel(tr("Please select device group:"), column));
    layout->addSpacing(5);
    m_groupChoice = new QComboBox(column);
    m_groupChoice->setFixedHeight(24);
    // The first group entry is the all-devices choice; its data, kAllDevicesGroup, is sent on like
    // any other group id.
    m_groupChoice->addItem(tr("My Devices"), QString::fromLatin1(RedeemCenterRenewalSelectDeviceViewModel::kAllDevicesGroup));
    // Without a DeviceGroupModel the combo holds only that entry; a group whose id equals
    // kAccreditGroup is left out.
    if (auto groups = getModel<DeviceGroupModel>()) {
        for (const auto& group : groups->deviceGroups()) {
            if (group.id == RedeemCenterRenewalSelectDeviceViewModel::kAccreditGroup)
                continue;
            m_groupChoice->addItem(QString::fromStdString(group.name), QString::fromStdString(group.id));
        }
    }
    m_groupChoice->setCurrentIndex(0);
    layout->addWidget(m_groupChoice);
    layout->addSpacing(20);

    // Up to 7 digits for days and 5 for the limit, so toInt in onDeviceSearchConditionChanged fits
    // an int; an empty field is still allowed and is read as 0.
    m_daysField = numberField(QStringLiteral("[0-9]{1,7}"), this);
    layout->addWidget(fieldRow(tr("Days Remaining (<=)"), m_daysField, column));
    layout->addSpacing(5);
    m_limitField = numberField(QStringLiteral("[0-9]{1,5}"), this);
    layout->addWidget(fieldRow(tr("Maximum Device Limit (<=)"), m_limitField, column));
    layout->addSpacing(5);

    QLabel* cap = filterLabel(
        tr("Batch renewal operations are capped at a maximum of 100 devices per transaction."), column);
    cap->setWordWrap(true);
    layout->addWidget(cap);
    layout->addStretch();
    return column;
}

QWidget* RedeemCenterRenewalSelectDeviceView::buildDeviceColumn()
{
    auto* column = new QWidget(this);
    QVBoxLayout* layout = newVBoxLayout();
    column->setLayout(layout);
    auto* title = new QLabel(tr("Please select devices to renewal:"), column);
    title->setObjectName(QStringLiteral("deviceSelectionLbl"));
    layout->addWidget(title);
    layout->addSpacing(5);

    auto* list = new QFrame(column);
    list->setObjectName(QStringLiteral("deviceList"));
    QVBoxLayout* listLayout = newVBoxLayout();
    listLayout->setContentsMargins(20, 5, 10, 10);
    list->setLayout(listLayout);

    m_selectAll = new QCheckBox(tr("Select All"), list);
    m_selectAll->setObjectName(QStringLiteral("selectall"));
    m_selectAll->setFixedHeight(27);
    // clicked fires only on user clicks, so the setChecked calls in setDevices and onCbxClicked do
    // not run onSelectAllClicked.
    connect(m_selectAll, &QCheckBox::clicked, this, &RedeemCenterRenewalSelectDeviceView::onSelectAllClicked);
    listLayout->addWidget(m_selectAll);

    m_scrollArea = new QScrollArea(list);
    m_scrollArea->setWidgetResizable(true);
    auto* content = new QWidget(m_scrollArea);
    content->setObjectName(QStringLiteral("contentwi"));
    m_listLayout = newVBoxLayout();
    content->setLayout(m_listLayout);
    m_scrollArea->setWidget(content);
    listLayout->addWidget(m_scrollArea);
    layout->addWidget(list);

    m_countLabel = new QLabel(column);
    m_countLabel->setObjectName(QStringLiteral("totalDeviceLbl"));
    m_countLabel->setAlignment(Qt::AlignRight);
    m_countLabel->setText(tr("Devices in selection: %1").arg(0));
    layout->addWidget(m_countLabel);

    m_buttonGroup = new QButtonGroup(this);
    // Non-exclusive, so any number of devices can be ticked at once.
    m_buttonGroup->setExclusive(false);
    // idClicked comes from user clicks only; when onSelectAllClicked ticks items by code this slot
    // does not run, which is why that method updates the count itself.
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &RedeemCenterRenewalSelectDeviceView::onCbxClicked);
    return column;
}

void RedeemCenterRenewalSelectDeviceView::reloadDeviceTypes()
{
    m_viewModel->loadDeviceTypes();
}

void RedeemCenterRenewalSelectDeviceView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void RedeemCenterRenewalSelectDeviceView::setDeviceTypes(std::vector<RenewalTypeRow> types)
{
    // The rows are kept so currentMobileType can look up the mobile type of the chosen entry
    // later.
    m_typeRows = std::move(types);
    // Clearing moves the index to -1 with empty data, so the search slot returns early; adding the
    // first row makes it index 0 and starts a search for that type.
    m_typeChoice->clear();
    for (const RenewalTypeRow& row : m_typeRows)
        m_typeChoice->addItem(QString::fromStdString(row.name), QString::fromStdString(row.payRechargeTypeId));
}

void RedeemCenterRenewalSelectDeviceView::onDeviceSearchConditionChanged()
{
    const std::string typeId = m_typeChoice->currentData().toString().toStdString();
    // No type chosen, as when the combo is empty before setDeviceTypes or while it is refilled: no
    // search.
    if (typeId.empty())
        return;
    const std::string groupId = m_groupChoice->currentData().toString().toStdString();
    const int days = m_daysField->text().isEmpty() ? 0 : m_daysField->text().toInt(nullptr, 10);
    // An empty field counts as 0, and the limit is capped at kMaxShown: "5000" becomes 2000, "30"
    // stays 30.
    const int limit = m_limitField->text().isEmpty() ? 0 : std::min(m_limitField->text().toInt(nullptr, 10), kMaxShown);
    m_viewModel->deviceSearchConditionsChanged(typeId, groupId, days, limit);
}

void RedeemCenterRenewalSelectDeviceView::clearDeviceList()
{
    // Every layout item is taken out, stretch spacers included (their widget() is null, and
    // deleting null does nothing); a deleted check box leaves m_buttonGroup as Qt destroys it.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void RedeemCenterRenewalSelectDeviceView::setDevices(std::vector<RenewalDeviceRow> devices)
{
    clearDeviceList();
    m_selectAll->show();
    // An empty result hides Select All and shows a centred "No Devices" label instead of items.
    if (devices.empty()) {
        m_selectAll->hide();
        m_listLayout->addStretch();
        auto* none = new QLabel(tr("No Devices"), m_listLayout->parentWidget());
        none->setObjectName(QStringLiteral("noDeviceLbl"));
        none->setAlignment(Qt::AlignCenter);
        m_listLayout->addWidget(none);
    } else {
        QWidget* content = m_listLayout->parentWidget();
        for (size_t i = 0; i < devices.size(); ++i) {
            auto* item = new RedeemRenewalDeviceItem(devices[i], m_buttonGroup);
            item->setParent(content);
            m_listLayout->addWidget(item);
            // Items past kMaxShown are made but hidden: with 2500 devices 2000 show, yet items()
            // returns all 2500, so all are counted and ticked by Select All.
            if (i >= static_cast<size_t>(kMaxShown))
                item->hide();
        }
    }
    m_listLayout->addStretch();
    // Every item is new and unticked, so Select All starts unticked; setChecked does not emit
    // clicked, so no item is touched.
    m_selectAll->setChecked(false);
    updateTotalDeviceLabel();
}

std::vector<RedeemRenewalDeviceItem*> RedeemCenterRenewalSelectDeviceView::items() const
{
    std::vector<RedeemRenewalDeviceItem*> out;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        // qobject_cast keeps only device items, skipping the "No Devices" label and spacers whose
        // widget() is null.
        if (auto* item = qobject_cast<RedeemRenewalDeviceItem*>(m_listLayout->itemAt(i)->widget()))
            out.push_back(item);
    }
    return out;
}

void RedeemCenterRenewalSelectDeviceView::onCbxClicked()
{
    LOG_DEBUG("onCbxClicked");
    const auto all = items();
    size_t ticked = 0;
    for (auto* item : all)
        ticked += item->isChecked() ? 1 : 0;
    {
        const QSignalBlocker blocker(m_selectAll);
        // Ticked only when the list is non-empty and every item, hidden ones included, is ticked:
        // 3 of 3 ticks it, while 2 of 3 or an empty list clears it. The blocker keeps Select All's
        // change signals quiet while it follows the items.
        m_selectAll->setChecked(!all.empty() && ticked == all.size());
    }
    updateTotalDeviceLabel();
}

void RedeemCenterRenewalSelectDeviceView::onSelectAllClicked(bool checked)
{
    // Ticking by code emits no idClicked, so onCbxClicked does not run per item and the count is
    // refreshed once below.
    for (auto* item : items())
        item->setChecked(checked);
    updateTotalDeviceLabel();
}

void RedeemCenterRenewalSelectDeviceView::updateTotalDeviceLabel()
{
    LOG_DEBUG("updateTotalDeviceLabel");
    // Counts ticked items, hidden ones included.
    m_countLabel->setText(tr("Devices in selection: %1").arg(checkedDeviceIds().size()));
}

std::vector<std::string> RedeemCenterRenewalSelectDeviceView::checkedDeviceIds() const
{
    std::vector<std::string> ids;
    for (auto* item : items()) {
        if (item->isChecked())
            ids.push_back(item->deviceId());
    }
    return ids;
}

std::string RedeemCenterRenewalSelectDeviceView::currentMobileType() const
{
    const std::string typeId = m_typeChoice->currentData().toString().toStdString();
    // First row whose payRechargeTypeId matches the current entry's data; an empty string if none
    // does, as while no types are loaded.
    for (const RenewalTypeRow& row : m_typeRows) {
        if (row.payRechargeTypeId == typeId)
            return row.mobileType;
    }
    return {};
}

void RedeemCenterRenewalSelectDeviceView::onNextStep()
{
    // The combo's shown text goes as the type name, with the mobile type and ticked ids; the step
    // ends only when the view model calls finishSelection.
    m_viewModel->nextStep(m_typeChoice->currentText().toStdString(), currentMobileType(), checkedDeviceIds());
}

void RedeemCenterRenewalSelectDeviceView::finishSelection(std::string typeName, std::string mobileType,
                                                          std::vector<std::string> ids)
{
    Q_EMIT sigFinishSelectDevice(std::move(typeName), std::move(mobileType), std::move(ids));
}

void RedeemCenterRenewalSelectDeviceView::refreshSearch()
{
    // Runs the search again with whatever the filter fields hold now.
    onDeviceSearchConditionChanged();
}
