/*
 * Builds the renewal code step: a label naming the chosen device type and count above a code
 * editor, a rich-text rules note beside it, and Back and OK buttons. setSelectedDevices passes the
 * mobile type and ids on to the view model and relabels the selection. OK gathers the codes from
 * the editor and, if there are any, hands them to the view model's redeemRenewalDevices. The view
 * model answers through the delegate methods: showLoading covers the view, markInvalidCodes marks
 * codes in the editor, and setMaxCount limits the editor's lines and rewrites the note.
 */
#include "RedeemCenterRenewalInputRedeemCodeView.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BidiText.h"
#include "RedeemCodeEntry.h"
#include "RedeemCodeTextEdit.h"
#include "ViewHelpers.h"

RedeemCenterRenewalInputRedeemCodeView::RedeemCenterRenewalInputRedeemCodeView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterRenewalInputRedeemCodeViewModel>(this))
{
    // setupUi runs before init so that the editor and labels the delegate methods touch already
    // exist whenever the view model calls them.
    setupUi();
    m_viewModel->init({});
}

RedeemCenterRenewalInputRedeemCodeView::~RedeemCenterRenewalInputRedeemCodeView() = default;

void RedeemCenterRenewalInputRedeemCodeView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcenterrenewalinputredeemcodeview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    QHBoxLayout* row = newHBoxLayout();
    auto* left = new QWidget(this);
    left->setFixedWidth(290);
    QVBoxLayout* leftLayout = newVBoxLayout();
    left->setLayout(leftLayout);
    m_selectionLabel = new QLabel(left);
    // The type's name comes from the server: shown as text.
    m_selectionLabel->setTextFormat(Qt::PlainText);
    m_selectionLabel->setFixedHeight(30);
    m_selectionLabel->setAlignment(Qt::AlignTop);
    // Placeholder shown until setSelectedDevices is called, with a count of 0.
    m_selectionLabel->setText(tr("Selected Device:%1 - Selected Count:%2").arg(QStringLiteral("NULL")).arg(0));
    leftLayout->addWidget(m_selectionLabel);
    m_editor = new RedeemCodeTextEdit(left);
    leftLayout->addWidget(m_editor);
    row->addWidget(left);
    row->addSpacing(10);

    auto* right = new QWidget(this);
    QVBoxLayout* rightLayout = newVBoxLayout();
    right->setLayout(rightLayout);
    m_noteLabel = RedeemCodeEntry::newNoteLabel(right);
    rightLayout->addWidget(m_noteLabel);
    // Needs m_noteLabel, set just above; at this point the note uses the default maximum of 100.
    updateNote();
    row->addWidget(right);
    layout->addLayout(row);
    layout->addSpacing(30);

    QHBoxLayout* buttons = newHBoxLayout();
    buttons->addStretch();
    m_backButton = RedeemCodeEntry::newButton(QStringLiteral("btnBack"), tr("Back"), this);
    // Back is forwarded as sigBack; the parent renewal page answers it by showing the device step
    // again.
    connect(m_backButton, &QPushButton::clicked, this, &RedeemCenterRenewalInputRedeemCodeView::sigBack);
    buttons->addWidget(m_backButton);
    buttons->addSpacing(200);
    m_okButton = RedeemCodeEntry::newButton(QStringLiteral("btnOk"), tr("OK"), this);
    connect(m_okButton, &QPushButton::clicked, this, &RedeemCenterRenewalInputRedeemCodeView::onRedeemRenewal);
    buttons->addWidget(m_okButton);
    buttons->addStretch();
    buttons->addSpacing(102);
    layout->addLayout(buttons);
}

void RedeemCenterRenewalInputRedeemCodeView::setSelectedDevices(std::string typeName, std::string mobileType,
                                                                std::vector<std::string> ids)
{
    // The count is taken before ids is moved into the view model, since a moved-from vector can't
    // be relied on for its size.
    const int count = static_cast<int>(ids.size());
    m_viewModel->setSelectedDevices(std::move(mobileType), std::move(ids));
    // The two-string arg fills %1 and %2 in a single pass, so a "%2" inside a type name is left as
    // typed; name "X" with 3 ids gives "Selected Device:X - Selected Count:3".
    m_selectionLabel->setText(tr("Selected Device:%1 - Selected Count:%2")
                                  .arg(Util::bidiIsolated(QString::fromStdString(typeName)), QString::number(count)));
}

void RedeemCenterRenewalInputRedeemCodeView::updateNote()
{
    // The note is rich text built from translated pieces; only its first line carries a number,
    // m_maxCount.
    m_noteLabel->setText(
        tr("Note:<br>Multiple redemption codes are supported at the same time (up to %1)<br>").arg(m_maxCount)
        + tr("Enter a redemption code in one line, press Enter to change the line<br>")
        + tr("There cannot be special characters such as spaces in the redemption code<br>")
        + tr("<font color=#D43030>All redemption codes must match the model type</font><br>")
        + tr("<font color=#D43030>The number of redemption codes must match the number of selected units</font><br>")
        + tr("<font color=#D43030>Redemption codes can be redeemed for the same number of days</font><br>")
        + tr("<br><font color=#D43030>After clicking Confirm, the redemption code that has been verified as invalid "
             "will be marked in red (invalid means that the redemption code format is incorrect or has "
             "expired)</font>"));
}

void RedeemCenterRenewalInputRedeemCodeView::onRedeemRenewal()
{
    std::vector<std::string> codes = RedeemCodeEntry::codesOf(m_editor);
    // With no codes the user gets a toast and the view model is not called.
    if (codes.empty()) {
        showToast(tr("Please input redeem code"), false);
        return;
    }
    m_viewModel->redeemRenewalDevices(std::move(codes));
}

void RedeemCenterRenewalInputRedeemCodeView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void RedeemCenterRenewalInputRedeemCodeView::markInvalidCodes(std::vector<std::string> codes)
{
    RedeemCodeEntry::markInvalid(m_editor, codes);
}

void RedeemCenterRenewalInputRedeemCodeView::setMaxCount(int count)
{
    // The count is stored first so the editor's line limit and the note's "up to" figure agree:
    // setMaxCount(50) lets the editor take 50 lines and the note then reads "up to 50".
    m_maxCount = count;
    m_editor->setMaxLines(count);
    updateNote();
}
