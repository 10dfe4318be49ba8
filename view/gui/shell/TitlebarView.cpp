/*
 * Lays out the main window's title strip and forwards its clicks: window buttons re-emit as
 * signals, while account actions go to a view model that also drives the relaunch, ad and message
 * buttons through the delegate methods. The view model is created in the initialiser list, before
 * any widget exists. It is initialised only after setupUi, so its delegate calls find the buttons
 * built. Pages opened from here pass ViewType::Main as the second argument to
 * routeOrTellUnavailable.
 */
#include "TitlebarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

#include "PushMsgButton.h"
#include "TitleAdBtn.h"
#include "UxDefaultButton.h"
#include "ViewFactory.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"
#include "utils.h"

namespace {
constexpr int kWindowButtonSpacing = 26;
constexpr int kAccountButtonSpacing = 16;

void routeFromMainWindow(int viewType)
{
    routeOrTellUnavailable(viewType, ViewType::Main, false);
}
}

TitlebarView::TitlebarView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<TitlebarViewModel>(this))
{
    setupUi();
    // The title bar is built with an empty OpenParams and has no caller-supplied parameters to
    // pass on.
    m_viewModel->init(OpenParams());
}

TitlebarView::~TitlebarView() = default;

void TitlebarView::setupUi()
{
    loadStyleSheet(":/style/titlebarview.qss");
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = newHBoxLayout();
    setLayout(layout);

    auto* caption = new QLabel(this);
    caption->setObjectName("lbl");
    // The caption's version part comes from Util::appShortVersion and fills the %1 placeholder of
    // the translated text.
    caption->setText(tr("Taldrix云手机 Software %1").arg(QString::fromStdString(Util::appShortVersion())));
    layout->addWidget(caption);
    layout->addStretch();

    auto* accountLayout = newHBoxLayout();
    accountLayout->setSpacing(kAccountButtonSpacing);
    layout->addLayout(accountLayout);

    m_relaunchBtn = new UxDefaultButton(this);
    m_relaunchBtn->setObjectName("relaunchbtn");
    m_relaunchBtn->setFixedSize(114, 28);
    connect(m_relaunchBtn, &QPushButton::clicked, this, &TitlebarView::onRelaunchClicked);
    accountLayout->addWidget(m_relaunchBtn, 0, Qt::AlignCenter);
    // The relaunch, ad and message buttons start hidden. Only the delegate methods below show
    // them.
    m_relaunchBtn->hide();

    m_adBtn = new TitleAdBtn(this);
    connect(m_adBtn, &QPushButton::clicked, this, &TitlebarView::onAdClicked);
    accountLayout->addWidget(m_adBtn, 0, Qt::AlignCenter);
    m_adBtn->hide();

    m_pushMsgBtn = new PushMsgButton(this);
    connect(m_pushMsgBtn, &QPushButton::clicked, this, &TitlebarView::onPushMsgClicked);
    accountLayout->addWidget(m_pushMsgBtn, 0, Qt::AlignCenter);
    m_pushMsgBtn->hide();

    m_avatarBtn = new UxDefaultButton(this);
    m_avatarBtn->setObjectName("avatarbtn");
    m_avatarBtn->setFixedSize(32, 32);
    connect(m_avatarBtn, &QPushButton::clicked, this, &TitlebarView::onAvatarClicked);
    accountLayout->addWidget(m_avatarBtn, 0, Qt::AlignCenter);

    const struct {
        const char* name;
        void (TitlebarView::*signal)();
    } windowButtons[] = {
        { "minbtn", &TitlebarView::sigMinimized },
        { "maxbtn", &TitlebarView::sigMaximized },
        { "closebtn", &TitlebarView::sigClosed },
    };
    // A spacing goes in before each button and one more after the last, so the three buttons get
    // four 26-pixel gaps.
    for (const auto& b : windowButtons) {
        layout->addSpacing(kWindowButtonSpacing);
        auto* button = new UxDefaultButton(this);
        button->setObjectName(b.name);
        button->setFixedSize(13, 13);
        // clicked carries a bool that the parameterless signals drop, which Qt allows when a
        // signal is connected to one taking fewer arguments.
        connect(button, &QPushButton::clicked, this, b.signal);
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    layout->addSpacing(kWindowButtonSpacing);
}

void TitlebarView::showAdIcon(std::string imageUrl)
{
    m_adBtn->loadIcon(std::move(imageUrl));
    m_adBtn->show();
}

void TitlebarView::showPushMsgButton(bool hasUnread)
{
    // This method only shows the button and never hides it again. hasUnread only decides the red
    // dot.
    m_pushMsgBtn->show();
    m_pushMsgBtn->setRedDotVisible(hasUnread);
}

void TitlebarView::setRelaunchVisible(bool visible)
{
    m_relaunchBtn->setVisible(visible);
}

void TitlebarView::onRelaunchClicked()
{
    m_viewModel->confirmRelaunch();
}

void TitlebarView::onAvatarClicked()
{
    // A new menu is built on every click. WA_DeleteOnClose frees it when it closes, so repeated
    // clicks leave no menus behind.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);

    auto* phone = new QLabel(QString::fromStdString(m_viewModel->userPhone()), menu);
    phone->setObjectName("phone");
    // The phone number is shown as plain text, so markup in it is not rendered.
    phone->setTextFormat(Qt::PlainText);
    phone->setAlignment(Qt::AlignCenter);
    auto* phoneAction = new QWidgetAction(menu);
    phoneAction->setDefaultWidget(phone);
    menu->addAction(phoneAction);

    menu->addAction(tr("Redeem Center"), this, [] { routeFromMainWindow(ViewType::RedeemCenter); });
    // The logout action holds only a weak reference. If the view model is gone when it fires, the
    // lambda does nothing.
    std::weak_ptr<TitlebarViewModel> weak = m_viewModel;
    menu->addAction(tr("Logout"), this, [weak] {
        if (const auto vm = weak.lock())
            vm->logout();
    });

    // The menu opens at the avatar's centre, mapped to screen coordinates.
    menu->popup(m_avatarBtn->mapToGlobal(m_avatarBtn->rect().center()));
}

void TitlebarView::onAdClicked()
{
    m_viewModel->openAdUrl();
}

void TitlebarView::onPushMsgClicked()
{
    routeFromMainWindow(ViewType::MessageCenter);
}
