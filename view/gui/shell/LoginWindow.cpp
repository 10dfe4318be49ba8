/*
 * Builds the sign-in window and passes its input to LoginViewModel after checks made here. The
 * phone number must be complete and the agreement box ticked, and signing in also needs a complete
 * SMS code. The view model answers through the Delegate methods at the end, which fill fields,
 * show loading, start the code countdown or close the window. closeWindow sets m_closing before
 * closing, and closeEvent uses that flag to tell its own close from the user's, which quits the
 * application.
 */
#include "LoginWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Log.h"
#include "PhoneLineEdit.h"
#include "SmsLineEdit.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

// The view model is made with this window as its delegate, the UI next and init last, so delegate
// calls from init, such as setPhone, find their widgets.
LoginWindow::LoginWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<LoginViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::setupUi()
{
    loadStyleSheet(":/style/loginwindow.qss");
    // The size is fixed, so width() is 400 from here on; placing the close button below relies on
    // that.
    setFixedSize(400, 490);
    setObjectName("root");
    auto* mainLayout = newVBoxLayout();
    setLayout(mainLayout);

    // Banner: drags the frameless window.
    auto* banner = new QFrame(this);
    banner->setObjectName("banner");
    banner->setFixedHeight(139);
    setTitleWidget(banner);
    auto* bannerLayout = newHBoxLayout();
    banner->setLayout(bannerLayout);
    bannerLayout->addStretch();
    auto* iconLbl = new QLabel(banner);
    iconLbl->setObjectName("iconlbl");
    iconLbl->setFixedSize(69, 69);
    iconLbl->setScaledContents(true);
    iconLbl->setPixmap(QPixmap(":/img/pic_title_icon.png"));
    bannerLayout->addWidget(iconLbl, 0, Qt::AlignVCenter);
    bannerLayout->addSpacing(14);
    auto* titleLbl = new QLabel(banner);
    titleLbl->setObjectName("titlelbl");
    titleLbl->setFixedSize(196, 53);
    bannerLayout->addWidget(titleLbl, 0, Qt::AlignVCenter);
    bannerLayout->addStretch();
    mainLayout->addWidget(banner);

    // Inputs.
    auto* inputs = newVBoxLayout();
    inputs->setContentsMargins(46, 28, 46, 0);
    m_phone = new PhoneLineEdit(this);
    // 308 is the 400 px window less the 46 px margins on each side.
    m_phone->setFixedSize(308, 72);
    m_phone->setAutoFillBackground(true);
    inputs->addWidget(m_phone, 0, Qt::AlignCenter);
    inputs->addSpacing(1);
    m_sms = new SmsLineEdit(this);
    m_sms->setFixedSize(308, 72);
    m_sms->setAutoFillBackground(true);
    inputs->addWidget(m_sms, 0, Qt::AlignCenter);
    inputs->addSpacing(1);
    // The SMS button lives inside SmsLineEdit; its click signal leads to onSmsBtnClicked.
    connect(m_sms, &SmsLineEdit::sigSmsBtnClicked, this, &LoginWindow::onSmsBtnClicked);
    mainLayout->addLayout(inputs);

    // Options.
    auto* options = newVBoxLayout();
    options->setContentsMargins(36, 0, 36, 0);
    m_autoLogin = new QCheckBox(tr("Auto Login"), this);
    m_autoLogin->setObjectName("autologin");
    options->addWidget(m_autoLogin);
    options->addSpacing(6);
    options->addWidget(createAgreementRow());
    options->addStretch();
    mainLayout->addLayout(options);

    // Login button.
    auto* buttons = newVBoxLayout();
    buttons->setContentsMargins(46, 0, 46, 35);
    auto* loginBtn = new UxDefaultButton(this);
    loginBtn->setObjectName("login");
    loginBtn->setFixedHeight(57);
    loginBtn->setText(tr("Login"));
    // A normal sign-in passes false; only reloginWithCancelDeletion passes true.
    connect(loginBtn, &QPushButton::clicked, this, [this] { onLoginBtnClicked(false); });
    buttons->addWidget(loginBtn);
    mainLayout->addLayout(buttons);

    // Close button, outside the layouts, 4 px in from the top-right corner.
    auto* closeBtn = new UxDefaultButton(this);
    closeBtn->setObjectName("closebtn");
    closeBtn->setFixedSize(14, 14);
    // x = 400 - 4 - 14 = 382 and y = 4. The button is in no layout, so this position stays fixed.
    closeBtn->move(width() - 4 - closeBtn->width(), 4);
    connect(closeBtn, &QPushButton::clicked, this, &QWidget::close);
}

QWidget* LoginWindow::createAgreementRow()
{
    auto* row = new QWidget(this);
    auto* layout = newHBoxLayout();
    row->setLayout(layout);

    m_agreeProtocol = new QCheckBox(row);
    m_agreeProtocol->setFixedWidth(20);
    connect(m_agreeProtocol, &QCheckBox::stateChanged, this,
            [this](int) { m_viewModel->setAgreeProtocol(m_agreeProtocol->isChecked()); });
    layout->addWidget(m_agreeProtocol);

    auto* label = new QLabel(row);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Each href is a key matched in onLinkActivated; the visible names are translated separately
    // and filled in by arg.
    label->setText(tr("I agree with <a href=\"eula\"><font color=#6D52F7>%1</font></a>, "
                      "<a href=\"privacy\"><font color=#6D52F7>%2</font></a>, "
                      "<a href=\"thirdpartysrv\"><font color=#6D52F7>%3</font></a> and "
                      "<a href=\"minor\"><font color=#6D52F7>%4</font></a>")
                       .arg(tr("EULA"), tr("Privacy Policy"), tr("List of third-party services"),
                            tr("Minor Personal Information Protection and Guide for Guardians")));
    connect(label, &QLabel::linkActivated, this, &LoginWindow::onLinkActivated);
    layout->addWidget(label);
    return row;
}

void LoginWindow::onLinkActivated(const QString& link)
{
    LOG_TRACE("link {}", link);
    // Any other link is logged and ignored.
    if (link == "eula")
        m_viewModel->openEula();
    else if (link == "privacy")
        m_viewModel->openPrivacyPolicy();
    else if (link == "thirdpartysrv")
        m_viewModel->openThirdPartyServices();
    else if (link == "minor")
        m_viewModel->openMinorGuide();
}

bool LoginWindow::checkPhoneAndAgreement()
{
    // The phone is checked first and the agreement second, so only the first failure shows: as an
    // error under the phone, or as a toast.
    if (!m_phone->isValid()) {
        m_phone->setError(tr("Please input correct mobile number"));
        return false;
    }
    if (!m_agreeProtocol->isChecked()) {
        showToast(tr("Please read and agree to the Brimwald Cloud Mobile Platform License and Service Agreement "
                     "and other agreements"),
                  false);
        return false;
    }
    return true;
}

void LoginWindow::onSmsBtnClicked()
{
    if (!checkPhoneAndAgreement())
        return;
    // The same fixed country code string is sent here and in login, together with the number as
    // typed.
    m_viewModel->sendSmsCode("86", m_phone->text().toStdString());
}

void LoginWindow::onLoginBtnClicked(bool cancelAccountDeletion)
{
    if (!checkPhoneAndAgreement())
        return;
    // Reached only with a valid phone and a ticked box, so the code error never shows alongside
    // the others.
    if (!m_sms->isValid()) {
        m_sms->setError(tr("Please input sms code"));
        return;
    }
    m_viewModel->login(m_autoLogin->isChecked(), "86", m_phone->text().toStdString(), m_sms->text().toStdString(),
                       cancelAccountDeletion);
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    // Only the view model's close after a sign-in just closes; every other
    // close (button, Alt+F4, window menu) quits the application.
    if (!m_closing)
        m_viewModel->quitApplication();
    // Accepted either way, so the window always closes.
    event->accept();
}

void LoginWindow::closeWindow()
{
    // Set before close(), because close() sends the close event at once and closeEvent must see
    // the flag.
    m_closing = true;
    close();
}

void LoginWindow::setSmsCode(std::string code)
{
    // Writes the line edit directly; QLineEdit::setText does not pass the text through the
    // validator.
    m_sms->lineEdit()->setText(QString::fromStdString(code));
}

void LoginWindow::setAutoLoginChecked(bool checked)
{
    m_autoLogin->setChecked(checked);
}

void LoginWindow::setAgreeProtocolChecked(bool checked)
{
    m_agreeProtocol->setChecked(checked);
}

void LoginWindow::setPhone(std::string phone)
{
    m_phone->lineEdit()->setText(QString::fromStdString(phone));
}

void LoginWindow::showLoading(bool show)
{
    if (show)
        showLoadingWindow(tr("Loading"));
    else
        hideLoadingWindow();
}

void LoginWindow::startSmsCountDown(int seconds)
{
    m_sms->startCountDown(seconds);
}

void LoginWindow::setSmsBtnDisabled(bool disabled)
{
    m_sms->smsButton()->setDisabled(disabled);
}

void LoginWindow::reloginWithCancelDeletion()
{
    // Repeats the full sign-in with the deletion flag set, so the phone, agreement and code are
    // checked again against what the fields hold now.
    onLoginBtnClicked(true);
}
