/*
 * Builds the replace page: a checkable device list with a select-all box, the server's rule text,
 * and an OK button next to a keep-data box. The view model fills the list through updateDeviceList
 * and the rules through updateRuleText. User clicks keep select-all and the rows in step. OK sends
 * the ids of the checked, enabled rows back to the model, together with the keep-data choice.
 * Loading and closing are passed to the enclosing base window, if one is found.
 */
#include "DeviceReplacementReplaceView.h"

#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "Log.h"
#include "NameInputDialog.h"
#include "OutsideHtml.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorBaseWindow.h"

namespace {

// Plain text, so that names and counts taken from data are never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

}

DeviceReplacementListItem::DeviceReplacementListItem(DeviceReplacementItemInfo info, QButtonGroup* group)
    : m_info(std::move(info))
{
    setFixedHeight(27);
    QHBoxLayout* layout = newHBoxLayout();
    setLayout(layout);

    const QString name = QString::fromStdString(m_info.name);
    m_checkBox = new ElidedCheckBox(this);
    m_checkBox->setFixedWidth(115);
    m_checkBox->setFullText(name);
    // Forced rich text with the name escaped: a tool tip would otherwise
    // guess, and render a name that looks like markup.
    m_checkBox->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(name.toHtmlEscaped()));
    // A row whose info is disabled greys out all three of its widgets and cannot be checked.
    // Select-all and onDoReplace also skip it.
    m_checkBox->setEnabled(m_info.enabled);
    layout->addWidget(m_checkBox);
    // The group is non-exclusive, so several rows may be checked. Its idClicked signal is how a
    // user click on any row reaches onCbxClicked.
    group->addButton(m_checkBox);
    layout->addStretch();

    QLabel* time = plainLabel(QString::fromStdString(m_info.remainingTime), this);
    time->setEnabled(m_info.enabled);
    layout->addWidget(time);
    layout->addStretch();

    // %1 takes the remaining count; for example, 3 gives "Left 3 times".
    QLabel* count = plainLabel(tr("Left %1 times").arg(m_info.remainingCount), this);
    count->setFixedWidth(60);
    count->setEnabled(m_info.enabled);
    layout->addWidget(count);
}

bool DeviceReplacementListItem::isChecked() const
{
    return m_checkBox->isChecked();
}

void DeviceReplacementListItem::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
}

DeviceReplacementReplaceView::DeviceReplacementReplaceView(QWidget* parent, OpenParams params)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<DeviceReplacementReplaceViewModel>(this))
{
    setupUi();
    // params was moved into the base, so the model reads the parameters back through initParams
    // rather than from the moved-from argument.
    m_viewModel->init(initParams());
}

DeviceReplacementReplaceView::~DeviceReplacementReplaceView()
{
    // Releases this view's share of the model in the destructor body, before the members and the
    // bases are torn down.
    m_viewModel.reset();
}

void DeviceReplacementReplaceView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/devicereplacementreplaceview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    QHBoxLayout* panels = newHBoxLayout();
    panels->addWidget(buildDevicePanel());
    panels->addSpacing(10);
    panels->addWidget(buildRulePanel());
    layout->addLayout(panels);
    layout->addSpacing(10);
    layout->addWidget(buildBottomBar());
}

QWidget* DeviceReplacementReplaceView::buildDevicePanel()
{
    auto* panel = new QWidget(this);
    panel->setFixedWidth(295);
    QVBoxLayout* layout = newVBoxLayout();
    panel->setLayout(layout);
    layout->addWidget(new QLabel(tr("Device replacement"), panel));
    layout->addSpacing(10);

    auto* list = new QFrame(panel);
    list->setObjectName(QStringLiteral("deviceList"));
    QVBoxLayout* listLayout = newVBoxLayout();
    listLayout->setContentsMargins(10, 5, 10, 10);
    list->setLayout(listLayout);

    m_selectAll = new QCheckBox(tr("Select All"), list);
    m_selectAll->setObjectName(QStringLiteral("selectall"));
    m_selectAll->setFixedHeight(27);
    // clicked fires on user clicks but not on setChecked, so setting the box from code never
    // changes the rows.
    connect(m_selectAll, &QCheckBox::clicked, this, &DeviceReplacementReplaceView::onSelectAllClicked);
    listLayout->addWidget(m_selectAll);

    m_scrollArea = new QScrollArea(list);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setMaximumHeight(230);
    auto* content = new QWidget(m_scrollArea);
    content->setObjectName(QStringLiteral("contentwi"));
    m_listLayout = newVBoxLayout();
    m_listLayout->setAlignment(Qt::AlignTop);
    content->setLayout(m_listLayout);
    m_scrollArea->setWidget(content);
    listLayout->addWidget(m_scrollArea);
    layout->addWidget(list);

    // The group is created here, during setupUi, which runs before the model's init, so it exists
    // by the time updateDeviceList adds rows to it.
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setExclusive(false);
    connect(m_buttonGroup, &QButtonGroup::idClicked, this, &DeviceReplacementReplaceView::onCbxClicked);
    return panel;
}

QWidget* DeviceReplacementReplaceView::buildRulePanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QHBoxLayout(panel);
    layout->setSpacing(10);
    m_ruleLabel = new QLabel(panel);
    m_ruleLabel->setWordWrap(true);
    m_ruleLabel->setAlignment(Qt::AlignTop);
    m_ruleLabel->setTextFormat(Qt::RichText);
    m_ruleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // Together with the inert text from updateRuleText, the label shows formatting only; nothing
    // in it can be clicked or followed.
    m_ruleLabel->setOpenExternalLinks(false);
    layout->addWidget(m_ruleLabel);
    return panel;
}

QWidget* DeviceReplacementReplaceView::buildBottomBar()
{
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->addStretch();
    auto* ok = new UxDefaultButton(bar);
    ok->setObjectName(QStringLiteral("btn"));
    ok->setText(tr("OK"));
    ok->setFixedHeight(25);
    connect(ok, &QPushButton::clicked, this, &DeviceReplacementReplaceView::onDoReplace);
    layout->addWidget(ok);
    layout->addSpacing(96);
    m_keepData = new QCheckBox(tr("Transfer data to the new device"), bar);
    m_keepData->setObjectName(QStringLiteral("keepdata"));
    m_keepData->setFixedWidth(128);
    layout->addWidget(m_keepData);
    layout->addSpacing(64);
    return bar;
}

std::vector<DeviceReplacementListItem*> DeviceReplacementReplaceView::rows() const
{
    std::vector<DeviceReplacementListItem*> out;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* row = qobject_cast<DeviceReplacementListItem*>(m_listLayout->itemAt(i)->widget()))
            out.push_back(row);
    }
    return out;
}

void DeviceReplacementReplaceView::closeWindow()
{
    // Without an enclosing base window, nothing closes. showLoading below behaves the same way.
    if (ZorBaseWindow* window = findBaseWindow(this))
        closeDialogWindow(window);
}

void DeviceReplacementReplaceView::showLoading(bool show)
{
    if (ZorBaseWindow* window = findBaseWindow(this))
        showDialogLoading(window, show, tr("Loading"));
}

void DeviceReplacementReplaceView::clearItems()
{
    // Deletes every row widget together with its layout item.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void DeviceReplacementReplaceView::updateDeviceList(std::vector<DeviceReplacementItemInfo> items)
{
    clearItems();
    m_selectAll->show();
    for (auto& info : items)
        m_listLayout->addWidget(new DeviceReplacementListItem(std::move(info), m_buttonGroup));
    // New rows start unchecked, so select-all is cleared to match. setChecked does not emit
    // clicked, so no row is touched.
    m_selectAll->setChecked(false);
}

void DeviceReplacementReplaceView::updateRuleText(std::string rule)
{
    // The server's rules are rich text, shown with their formatting but
    // without anything that loads, links or runs.
    m_ruleLabel->setText(tr("Replacement rules:") + QStringLiteral("<br>")
                         + Util::inertRichText(QString::fromStdString(rule)));
}

void DeviceReplacementReplaceView::selectAll()
{
    m_selectAll->setChecked(true);
    // Called by hand because setChecked does not emit clicked. Afterwards the box and every
    // enabled row are checked.
    onSelectAllClicked(true);
}

void DeviceReplacementReplaceView::onDoReplace()
{
    std::vector<std::string> ids;
    for (DeviceReplacementListItem* row : rows()) {
        // Only enabled, checked rows are sent. If there are none, an empty list still goes to the
        // model.
        if (row->enabled() && row->isChecked())
            ids.push_back(row->id());
    }
    m_viewModel->deviceReplace(std::move(ids), m_keepData->isChecked());
}

void DeviceReplacementReplaceView::onCbxClicked()
{
    LOG_DEBUG("onCbxClicked");
    int enabled = 0;
    int checked = 0;
    // Counts the enabled rows and how many of them are checked; select-all is checked only when
    // the two counts match. For example, 3 enabled rows with 2 checked leave it clear. With no
    // enabled rows, 0 equals 0, so it is checked.
    for (DeviceReplacementListItem* row : rows()) {
        if (!row->enabled())
            continue;
        ++enabled;
        if (row->isChecked())
            ++checked;
    }
    // Blocks the box's own signals while it is set from the rows.
    const QSignalBlocker block(m_selectAll);
    m_selectAll->setChecked(enabled == checked);
}

void DeviceReplacementReplaceView::onSelectAllClicked(bool checked)
{
    for (DeviceReplacementListItem* row : rows()) {
        // Disabled rows keep their state. Setting a row from code emits no idClicked, so
        // onCbxClicked does not run again.
        if (row->enabled())
            row->setChecked(checked);
    }
}
