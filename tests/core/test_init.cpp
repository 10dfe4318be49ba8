// Start-up steps that run inside the application object: resources, style
// sheet, translations and the choice of the first window.
#include <QWidget>
#include <gtest/gtest.h>

#include "AppInitialization.h"
#include "CommonDataType.h"
#include "LogCapture.h"
#include "RepositoryModel.h"
#include "RequestCipher.h"
#include "Translator.h"
#include "UserSessionModel.h"
#include "ViewResources.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

TEST(StartupSteps, GlobalStyleSheetComesFromResources)
{
    registerViewResources();
    loadStyleSheet();
    const QString sheet = qApp->styleSheet();
    EXPECT_TRUE(sheet.contains("ZorBaseWindow")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("1px solid grey"));
    EXPECT_TRUE(sheet.contains("rgba(204, 204, 204, 1)"));
}

TEST(StartupSteps, ChineseCataloguesAlwaysInstalled)
{
    LogCapture log;
    Translator::installTranslators();
    EXPECT_FALSE(log.contains("Couldn't load translations."));
    EXPECT_EQ(QCoreApplication::translate("QObject", "Can't run"), QString::fromUtf8("无法运行"));
    EXPECT_EQ(QCoreApplication::translate("QObject", "An app instance is running"),
              QString::fromUtf8("一个程序实例已经在运行"));
    EXPECT_EQ(QCoreApplication::translate("QObject", "The single-instance lock in %1 cannot be taken: %2"),
              QString::fromUtf8("无法获取 %1 中的单实例锁：%2"));
    // Qt's own catalogue is in as well.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
}

namespace {
class FirstView : public ::testing::Test {
protected:
    void TearDown() override
    {
        ZorApplication::instance()->viewManager()->closeAllViews();
        auto repo = getModel<RepositoryModel>();
        repo->setAutoLogin(false);
        repo->setTokenInfo(CommonDataType::SavedToken {});
        RequestCipher::setOffset(0);
    }
    ZorViewManagerImpl* views()
    {
        return static_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
    }
};
}

TEST_F(FirstView, LoginWindowWithoutAStoredSession)
{
    struct Case {
        bool autoLogin;
        std::string token;
    };
    for (const Case& c : { Case { false, "" }, Case { true, "" }, Case { false, "tok" } }) {
        auto repo = getModel<RepositoryModel>();
        repo->setAutoLogin(c.autoLogin);
        CommonDataType::SavedToken saved;
        saved.token = c.token;
        repo->setTokenInfo(saved);

        LogCapture log;
        routeFirstView();
        EXPECT_NE(views()->findView(6), nullptr);
        EXPECT_EQ(views()->findView(7), nullptr);
        EXPECT_TRUE(log.contains("route to 6, parent 0"));
        EXPECT_TRUE(log.contains("checkDisplayUpgrade"));
        EXPECT_FALSE(getModel<UserSessionModel>()->isLoggedIn());
        views()->closeAllViews();
    }
}

TEST_F(FirstView, MainWindowAfterAutomaticSignIn)
{
    auto repo = getModel<RepositoryModel>();
    repo->setAutoLogin(true);
    CommonDataType::SavedToken saved;
    saved.offset = 77;
    saved.token = "session-token";
    repo->setTokenInfo(saved);

    auto session = getModel<UserSessionModel>();
    int logins = 0;
    QObject::connect(session.get(), &UserSessionModel::sigUserDidLogin, [&] { ++logins; });

    LogCapture log;
    routeFirstView();
    EXPECT_NE(views()->findView(7), nullptr);
    EXPECT_EQ(views()->findView(6), nullptr);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(session->token(), "session-token");
    EXPECT_EQ(RequestCipher::offset(), 77);
    EXPECT_TRUE(log.contains("checkDisplayUpgrade"));
    EXPECT_FALSE(log.contains("session-token"));
}

TEST(ViewManager, CloseAllAndVisibility)
{
    auto* views = static_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
    views->Route(6, {}, 0, false);
    views->Route(7, {}, 6, true);
    QWidget* login = views->findView(6);
    QWidget* main = views->findView(7);
    ASSERT_TRUE(login && main);
    EXPECT_EQ(main->parentWidget(), login);
    EXPECT_EQ(main->windowModality(), Qt::WindowModal);

    views->setAllViewsVisible(false);
    EXPECT_FALSE(login->isVisible());
    views->setAllViewsVisible(true);
    EXPECT_TRUE(login->isVisible());

    views->Route(99, {}, 0, false); // no window for this type: nothing opens
    EXPECT_EQ(views->openViews().size(), 2u);

    views->closeAllViews();
    EXPECT_TRUE(views->openViews().empty());
}
