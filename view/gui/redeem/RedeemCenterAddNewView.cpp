/*
 * Provides the page for adding devices by redemption codes: setupUi lays out a code editor beside
 * a rules note and an OK button, then the view model is initialised. OK collects the editor's
 * codes and passes them to the view model, which calls back through the delegate methods to show
 * loading, mark refused codes and set the line limit. setMaxCount keeps the editor's line cap and
 * the note's stated maximum in step.
 */
#include "RedeemCenterAddNewView.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "RedeemCodeEntry.h"
#include "RedeemCodeTextEdit.h"
#include "ViewHelpers.h"

RedeemCenterAddNewView::RedeemCenterAddNewView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterAddNewViewModel>(this))
{
    // The widgets exist before init, so any delegate call made during init finds the editor and
    // note label in place.
    setupUi();
    m_viewModel->init({});
}

RedeemCenterAddNewView::~RedeemCenterAddNewView() = default;

void RedeemCenterAddNewView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcenteraddnewview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    auto* row = new QWidget(this);
    QHBoxLayout* rowLayout = newHBoxLayout();
    rowLayout->setSpacing(10);
    row->setLayout(rowLayout);
    m_editor = new RedeemCodeTextEdit(row);
    m_editor->setFixedWidth(290);
    rowLayout->addWidget(m_editor);
    m_noteLabel = RedeemCodeEntry::newNoteLabel(row);
    rowLayout->addWidget(m_noteLabel);
    // Fills the note with the default limit of 100 until setMaxCount reports another.
    updateNote();
    layout->addWidget(row);
    layout->addSpacing(30);

    auto* buttons = new QWidget(this);
    QHBoxLayout* buttonLayout = newHBoxLayout();
    buttons->setLayout(buttonLayout);
    buttonLayout->addStretch();
    m_okButton = RedeemCodeEntry::newButton(QStringLiteral("btn"), tr("OK"), buttons);
    connect(m_okButton, &QPushButton::clicked, this, &RedeemCenterAddNewView::onDoRedeem);
    buttonLayout->addWidget(m_okButton);
    buttonLayout->addStretch();
    // The extra right spacing shifts the centred OK button left of the row's middle.
    buttonLayout->addSpacing(102);
    layout->addWidget(buttons);
}

void RedeemCenterAddNewView::updateNote()
{
    m_noteLabel->setText(
        tr("Note:<br>Multiple redemption codes are supported at the same time (up to %1)<br>").arg(m_maxCount)
        + tr("Enter a redemption code in one line, press Enter to change the line<br>")
        + tr("There cannot be special characters such as spaces in the redemption code<br>")
        + tr("<font color=#D43030>When redeeming in batches, it must be the redemption code of the same model</font><br>")
        + tr("<br><font color=#D43030>After clicking Confirm, the redemption code that has been verified as invalid "
             "will be marked in red (invalid means that the redemption code format is incorrect or has "
             "expired)</font>"));
}

void RedeemCenterAddNewView::onDoRedeem()
{
    std::vector<std::string> codes = RedeemCodeEntry::codesOf(m_editor);
    // An empty editor never reaches the view model; the user gets a toast instead.
    if (codes.empty()) {
        showToast(tr("Please input redeem code"), false);
        return;
    }
    m_viewModel->redeemNewDevices(std::move(codes));
}

void RedeemCenterAddNewView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void RedeemCenterAddNewView::markInvalidCodes(std::vector<std::string> codes)
{
    RedeemCodeEntry::markInvalid(m_editor, codes);
}

void RedeemCenterAddNewView::setMaxCount(int count)
{
    m_maxCount = count;
    // Caps the editor's lines and rewrites the note so both show the same limit.
    m_editor->setMaxLines(count);
    updateNote();
}
