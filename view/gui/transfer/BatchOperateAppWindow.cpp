/*
 * Shows the apps a batch operation can act on as exclusive radio rows on page 0 of a stack, with
 * the progress view on page 1. The view model fills the list and texts through the delegate
 * methods and switches pages with showProgressPage. The action button stays disabled until a row
 * is checked. Clicking it sends the checked row's package and launch activity to the view model.
 */
#include "BatchOperateAppWindow.h"

#include <utility>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "BatchOpProgressView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace {
// These indices match the order in which setupUi adds the pages to m_pages.
constexpr int kListPage = 0;
constexpr int kProgressPage = 1;
}

BatchOpItem::BatchOpItem(QString appName, QString packageName, QString launchActivity, QWidget* parent)
    : QWidget(parent)
    , m_appName(std::move(appName))
    , m_packageName(std::move(packageName))
    , m_launchActivity(std::move(launchActivity))
{
    setFixedSize(420, 35);
    QHBoxLayout* layout = newHBoxLayout();
    layout->setContentsMargins(10, 0, 10, 0);
    setLayout(layout);

    // Names come from the server: "&" is shown as written, not as a shortcut.
    QString shown = m_appName;
    // replace edits shown in place, so m_appName keeps the raw name. For example, "A & B" is
    // displayed as "A & B" instead of underlining B as a mnemonic.
    m_radio = new QRadioButton(shown.replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    layout->addWidget(m_radio);
    layout->addStretch();
    m_packageLabel = new QLabel(this);
    m_packageLabel->setObjectName(QStringLiteral("pkglbl"));
    m_packageLabel->setTextFormat(Qt::PlainText);
    m_packageLabel->setText(m_packageName);
    layout->addWidget(m_packageLabel);
}

void BatchOpItem::mouseReleaseEvent(QMouseEvent* event)
{
    // The radio button takes its own clicks; a release anywhere else on the
    // row picks the row (in the exclusive group a picked row stays picked).
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        m_radio->toggle();
    // The base handler still runs after the row has been picked.
    QWidget::mouseReleaseEvent(event);
}

BatchOperateAppWindow::BatchOperateAppWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<BatchOperateAppViewModel>(this))
{
    setupUi();
    // init comes after setupUi, so delegate calls made during it find the labels, list and stack
    // built.
    m_viewModel->init(initParams());
}

BatchOperateAppWindow::~BatchOperateAppWindow() = default;

void BatchOperateAppWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/batchoperateappwindow.qss"));
    setFixedSize(462, 308);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    // The title starts empty and setTexts fills it in. newDialogTitleBar hands back the title
    // label and close button through the two out-pointers.
    layout->addWidget(newDialogTitleBar(this, QString(), {}, &m_title, &m_close));

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildListPage());
    // The progress page is built up front from the same init parameters, though it stays hidden
    // until showProgressPage.
    m_progress = new BatchOpProgressView(m_pages);
    m_progress->setBatchOpData(initParams());
    connect(m_progress, &BatchOpProgressView::sigClose, this, &QWidget::close);
    m_pages->addWidget(m_progress);
    m_pages->setCurrentIndex(kListPage);
    layout->addWidget(m_pages);
}

QWidget* BatchOperateAppWindow::buildListPage()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(14, 0, 14, 12);
    page->setLayout(layout);

    m_hint = new QLabel(page);
    m_hint->setObjectName(QStringLiteral("hintlbl"));
    m_hint->setFixedHeight(26);
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    // The scroll bar stays on even for short lists, so the rows keep the same width whether or not
    // they overflow.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("contentwi"));
    m_listLayout = newVBoxLayout();
    m_listLayout->addStretch();
    content->setLayout(m_listLayout);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    layout->addSpacing(14);

    m_button = new UxDefaultButton(page);
    m_button->setObjectName(QStringLiteral("btn"));
    m_button->setFixedHeight(24);
    // The button starts disabled because no row is checked yet. onItemToggled enables it.
    m_button->setEnabled(false);
    connect(m_button, &QPushButton::clicked, this, &BatchOperateAppWindow::onBtnClicked);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);

    // QButtonGroup is exclusive by default, which keeps at most one row checked.
    m_group = new QButtonGroup(this);
    connect(m_group, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &BatchOperateAppWindow::onItemToggled);
    return page;
}

void BatchOperateAppWindow::setTexts(QString title, QString hint, QString buttonText)
{
    m_title->setText(title);
    m_hint->setText(hint);
    m_button->setText(buttonText);
}

void BatchOperateAppWindow::closeWindow()
{
    close();
}

void BatchOperateAppWindow::showLoading(bool show)
{
    if (show)
        showLoadingWindow(tr("Loading"));
    else
        hideLoadingWindow();
}

void BatchOperateAppWindow::addAppItem(QString appName, QString packageName, QString launchActivity)
{
    auto* item = new BatchOpItem(std::move(appName), std::move(packageName), std::move(launchActivity),
                                 m_listLayout->parentWidget());
    // The row is parented to the scroll content. Its radio joins the group that onBtnClicked and
    // onItemToggled read.
    m_group->addButton(item->radioButton());
    // Before the trailing stretch: rows keep the server's order at the top.
    m_listLayout->insertWidget(m_listLayout->count() - 1, item);
}

void BatchOperateAppWindow::showProgressPage()
{
    m_pages->setCurrentIndex(kProgressPage);
}

void BatchOperateAppWindow::startProgress(std::string packageName)
{
    m_progress->setPackageName(std::move(packageName));
}

std::vector<BatchOpItem*> BatchOperateAppWindow::items() const
{
    std::vector<BatchOpItem*> out;
    // The trailing stretch has no widget, and qobject_cast of a null pointer yields null, so only
    // rows are collected.
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* item = qobject_cast<BatchOpItem*>(m_listLayout->itemAt(i)->widget()))
            out.push_back(item);
    }
    return out;
}

void BatchOperateAppWindow::onBtnClicked()
{
    QAbstractButton* checked = m_group->checkedButton();
    // Each radio is created with its row as parent, which is how the checked button leads back to
    // its BatchOpItem.
    auto* item = checked ? qobject_cast<BatchOpItem*>(checked->parentWidget()) : nullptr;
    if (!item)
        return;
    m_viewModel->doBatchOp(item->packageName().toStdString(), item->launchActivity().toStdString());
}

// Switching rows emits an unchecked toggle for the old radio and a checked one for the new. Asking
// the group for its checked button gives the right answer after either.
void BatchOperateAppWindow::onItemToggled(QAbstractButton*, bool)
{
    m_button->setEnabled(m_group->checkedButton() != nullptr);
}
