/*
 * Holds the two renewal steps in a stack. The device step's finish signal carries the type name,
 * mobile type and ids to the code step and turns to it, and the code step's Back turns back to the
 * device step. reset reloads the types and shows step 0.
 */
#include "RedeemCenterRenewalView.h"

#include <QHBoxLayout>
#include <QStackedWidget>

#include "RedeemCenterRenewalInputRedeemCodeView.h"
#include "RedeemCenterRenewalSelectDeviceView.h"
#include "ViewHelpers.h"

RedeemCenterRenewalView::RedeemCenterRenewalView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterRenewalViewModel>(this))
{
    setupUi();
    m_viewModel->init({});
}

RedeemCenterRenewalView::~RedeemCenterRenewalView() = default;

void RedeemCenterRenewalView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcenterrenewalview.qss"));
    QHBoxLayout* layout = newHBoxLayout();
    setLayout(layout);
    m_steps = new QStackedWidget(this);
    layout->addWidget(m_steps);

    // Made without a parent; insertWidget gives the stack ownership.
    m_selectStep = new RedeemCenterRenewalSelectDeviceView();
    m_steps->insertWidget(0, m_selectStep);
    m_codeStep = new RedeemCenterRenewalInputRedeemCodeView();
    m_steps->insertWidget(1, m_codeStep);

    connect(m_selectStep, &RedeemCenterRenewalSelectDeviceView::sigFinishSelectDevice, this,
            [this](std::string typeName, std::string deviceType, std::vector<std::string> ids) {
                // The selection is handed over before the code step is shown.
                m_codeStep->setSelectedDevices(std::move(typeName), std::move(deviceType), std::move(ids));
                m_steps->setCurrentIndex(1);
            });
    connect(m_codeStep, &RedeemCenterRenewalInputRedeemCodeView::sigBack, this,
            [this] { m_steps->setCurrentIndex(0); });
    m_steps->setCurrentIndex(0);
}

void RedeemCenterRenewalView::reset()
{
    m_selectStep->reloadDeviceTypes();
    m_steps->setCurrentIndex(0);
}
