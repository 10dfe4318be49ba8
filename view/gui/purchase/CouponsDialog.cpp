/*
 * Hosts a CouponListView in a fixed 400x400 window-modal dialog with an "Ok" button. When no card
 * arrives, the list's loadCoupons swaps the list for an empty-state text. "Ok" reads the list's
 * choice, reports it through sigSelectItem and closes the dialog, which then deletes itself.
 */
#include "CouponsDialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "CouponListView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

CouponsDialog::CouponsDialog(std::string rechargeId, int count, CommonDataType::UserOrderDiscount discount)
    : ZorBaseWindow(OpenParams(), false)
    , m_rechargeId(std::move(rechargeId))
    , m_count(count)
    , m_discount(std::move(discount))
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    loadStyleSheet(QStringLiteral(":/style/couponsdialog.qss"));
    setFixedSize(400, 400);

    auto* outer = newVBoxLayout();
    setLayout(outer);
    outer->addWidget(newDialogTitleBar(this, tr("Choose a coupon")));

    m_content = newVBoxLayout();
    outer->addLayout(m_content);
    // Created without a parent; the addWidget call below makes the layout's widget its parent.
    m_list = new CouponListView(m_rechargeId, m_count, m_discount, nullptr);
    connect(m_list, &CouponListView::loadCoupons, this, &CouponsDialog::onLoadCoupons);
    m_content->addWidget(m_list);
    m_empty = new QLabel(tr("No coupons available at the moment"), this);
    m_empty->setObjectName(QStringLiteral("emptyWig"));
    m_empty->hide();
    m_content->addWidget(m_empty, 0, Qt::AlignHCenter);

    auto* row = new QWidget(this);
    row->setFixedHeight(36);
    auto* rowLayout = newHBoxLayout();
    row->setLayout(rowLayout);
    auto* ok = new UxDefaultButton(row);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setText(tr("Ok"));
    ok->setFixedSize(128, 36);
    connect(ok, &QPushButton::clicked, this, &CouponsDialog::onOk);
    rowLayout->addWidget(ok, 0, Qt::AlignCenter);
    m_content->addWidget(row);
    m_content->addSpacing(10);
}

CouponsDialog::~CouponsDialog() = default;

void CouponsDialog::onLoadCoupons(int count)
{
    // A count of zero or less counts as empty.
    const bool empty = count < 1;
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // m_centred keeps the stretches from being added again if the count is reported more than
    // once.
    if (empty && !m_centred) {
        // Stretches around the text put it in the middle.
        const int at = m_content->indexOf(m_empty);
        // The stretch after the text goes in first. With the list at 0 and the text at 1,
        // inserting at 2 and then at 1 gives list, stretch, text, stretch; the other order would
        // put both stretches before the text.
        m_content->insertStretch(at + 1);
        m_content->insertStretch(at);
        m_centred = true;
    }
}

void CouponsDialog::onOk()
{
    const CouponItemData chosen = m_list->selectedCoupon();
    // Emitted before close() so the receivers still find the dialog and its list alive; when no
    // card is chosen, the empty entry gives an empty type.
    Q_EMIT sigSelectItem(!chosen.isEmpty(), m_list->hasUsableCoupon(), chosen.preferentialType);
    close();
}
