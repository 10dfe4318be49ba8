/*
 * Builds the coupon reminder: a root widget holding a 296 px panel with a title text, a divider
 * and either the coupon list or an empty text, plus a close button below the panel and two header
 * pictures placed over its top edge. The view model is asked for the reminder at the end of
 * construction. Its answer arrives through setCouponRemind, which fills the list, shows one header
 * picture and emits sigNeedShow. With a parent, the dialog is a child layer that eventFilter and
 * showEvent keep at the parent's full size. "Use now" hands the choice to the view model and
 * closes the dialog, and WA_DeleteOnClose then deletes it.
 */
#include "CouponsPromptDialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QMoveEvent>
#include <QVBoxLayout>

#include "CouponPromptListView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

ContentWidget::ContentWidget(QWidget* parent)
    : QFrame(parent)
{
}

void ContentWidget::moveEvent(QMoveEvent* event)
{
    // Emitted on every move, before the base handling, including the moves the root layout makes
    // when the dialog is resized.
    Q_EMIT sigMoved();
    QFrame::moveEvent(event);
}

CouponsPromptDialog::CouponsPromptDialog(QWidget* parent)
    : QDialog(parent)
    , m_viewModel(std::make_shared<CouponsPromptViewModel>(this))
{
    if (parent) {
        // A layer on top of the parent's children takes every click meant
        // for them, as a modal dialog would.
        setWindowFlags(Qt::Widget);
        setProperty("overlay", true);
        // The filter watches the parent for resizes; see eventFilter.
        parent->installEventFilter(this);
        // A child shows with its parent: this one only once there is
        // something to remind of.
        hide();
    } else {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
        // As a window of its own, the dialog blocks input to every other window of the
        // application.
        setWindowModality(Qt::ApplicationModal);
    }
    setAttribute(Qt::WA_DeleteOnClose);
    loadWidgetStyleSheet(this, QStringLiteral(":/style/couponspromptdialog.qss"));

    auto* layout = newHBoxLayout();
    setLayout(layout);
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("root"));
    root->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(root);
    auto* rootLayout = newVBoxLayout();
    rootLayout->setSpacing(16);
    root->setLayout(rootLayout);

    m_content = new ContentWidget(root);
    m_content->setObjectName(QStringLiteral("content"));
    // The panel has the same 296 px width as the header pictures, so their edges line up.
    m_content->setFixedWidth(296);
    m_content->setMaximumHeight(352);
    auto* contentLayout = newVBoxLayout();
    contentLayout->setContentsMargins(0, 44, 0, 16);
    m_content->setLayout(contentLayout);
    m_text = new QLabel(m_content);
    m_text->setObjectName(QStringLiteral("textLbl"));
    contentLayout->addWidget(m_text, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(8);
    auto* line = new QWidget(m_content);
    line->setObjectName(QStringLiteral("wigLine"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedSize(100, 1);
    contentLayout->addWidget(line, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(16);
    m_list = new CouponPromptListView(m_content);
    connect(m_list, &CouponPromptListView::loadCoupons, this, &CouponsPromptDialog::onLoadCoupons);
    connect(m_list, &CouponPromptListView::useNowClicked, this, &CouponsPromptDialog::onUseNowClicked);
    contentLayout->addWidget(m_list);
    m_empty = new QLabel(tr("No coupons available at the moment"), m_content);
    m_empty->setObjectName(QStringLiteral("emptyWig"));
    m_empty->hide();
    contentLayout->addWidget(m_empty, 0, Qt::AlignHCenter);
    connect(m_content, &ContentWidget::sigMoved, this, &CouponsPromptDialog::onContentMoved);

    auto* close = new UxDefaultButton(root);
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setFixedSize(32, 32);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    rootLayout->addStretch();
    rootLayout->addWidget(m_content, 0, Qt::AlignHCenter);
    rootLayout->addWidget(close, 0, Qt::AlignHCenter);
    rootLayout->addStretch();

    // Children of the dialog, not of the panel: they stand half above it.
    for (QLabel** icon : { &m_newIcon, &m_expiringIcon }) {
        *icon = new QLabel(this);
        (*icon)->setFixedSize(296, 80);
        (*icon)->hide();
    }
    m_newIcon->setObjectName(QStringLiteral("newIcon"));
    m_expiringIcon->setObjectName(QStringLiteral("expiringIcon"));

    // Started last, so every widget that setCouponRemind touches already exists whenever the
    // answer comes.
    m_viewModel->init({});
}

CouponsPromptDialog::~CouponsPromptDialog() = default;

bool CouponsPromptDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only in layer mode, since a top-level dialog keeps its own size; the event is always
    // passed on and never consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isWindow())
        setGeometry(parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void CouponsPromptDialog::showEvent(QShowEvent* event)
{
    if (!isWindow() && parentWidget()) {
        setGeometry(parentWidget()->rect());
        // Raised above the parent's other children so the layer lies on top and receives their
        // clicks; focus moves into the layer so key presses do not reach the widgets under it.
        raise();
        if (QWidget* focus = focusWidget())
            focus->setFocus();
        else
            setFocus();
    }
    QDialog::showEvent(event);
}

void CouponsPromptDialog::setCouponRemind(CommonDataType::CouponRemind remind)
{
    bool show = false;
    // New coupons take precedence: when both lists are filled, only the new ones are shown, under
    // the new-coupon picture. When both are empty, setCoupons is not called, so no loadCoupons
    // follows and only sigNeedShow(false) goes out.
    if (!remind.new_coupons.empty()) {
        m_newIcon->show();
        // Raised so the picture is drawn over the panel, which comes earlier in the stacking
        // order.
        m_newIcon->raise();
        m_list->setCoupons(remind.new_coupons);
        m_text->setText(tr("Congratulations, you have obtained a coupon"));
        show = true;
    } else if (!remind.expiring_coupons.empty()) {
        m_expiringIcon->show();
        m_expiringIcon->raise();
        m_list->setCoupons(remind.expiring_coupons);
        m_text->setText(tr("Your coupon is about to expire"));
        show = true;
    }
    Q_EMIT sigNeedShow(show);
}

void CouponsPromptDialog::onLoadCoupons(int count)
{
    // With no rows, the empty text replaces the list.
    m_empty->setVisible(count <= 0);
    m_list->setVisible(count > 0);
}

void CouponsPromptDialog::onUseNowClicked(QString name)
{
    // isVisibleTo: the dialog itself may not be on screen in every case.
    m_viewModel->useNow(m_newIcon->isVisibleTo(this), name.toStdString());
    close();
}

void CouponsPromptDialog::onContentMoved()
{
    // Positions are taken in dialog coordinates because the pictures are children of the dialog
    // while the panel is a child of root. For example, a panel corner at (52, 120) puts both 80 px
    // tall pictures at (52, 80), with their lower half over the panel.
    const QPoint at = m_content->mapTo(this, QPoint(0, 0));
    m_newIcon->move(at.x(), at.y() - 40);
    m_expiringIcon->move(at.x(), at.y() - 40);
}
