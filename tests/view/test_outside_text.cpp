// Text from outside (the server, a device, the user record) in labels and
// tooltips: each site is given markup that names a picture and a style sheet
// on this machine, and a link. A label that rendered it would read the files
// (its size hint grows to the picture, the picture's colour is drawn) or show
// a live link; every site shows the text inert instead.
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CloudPhoneControls.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "ElidedText.h"
#include "FeedbackItems.h"
#include "IpAgentPackageItems.h"
#include "ZorApplication.h"
#include "ObtainExclusiveCustomerServiceWindow.h"
#include "StandInFixture.h"
#include "TitlebarView.h"
#include "TooltipControls.h"
#include "TooltipWindow.h"
#include "UserSessionModel.h"
#include "ViewHelpers.h"
#include "ToolTipText.h"
#include "ViewTestSupport.h"
#include "ZorBaseWindow.h"

using nlohmann::json;

namespace {

constexpr QRgb kPictureColour = 0xffff00ff;
constexpr int kPictureHeight = 200;

class OutsideText : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath("picture.png");
        QImage image(300, kPictureHeight, QImage::Format_RGB32);
        image.fill(kPictureColour);
        ASSERT_TRUE(image.save(picture));
        const QString sheet = dir.filePath("sheet.css");
        QFile css(sheet);
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("body { background-color: #ff00ff; color: #ff00ff } a { color: #ff00ff }");
        css.close();
        // The picture first: Qt's automatic format looks at the first tag.
        hostile = QStringLiteral("<img src=\"%1\"><img src=\"file://%1\">"
                                 "<link rel=\"stylesheet\" type=\"text/css\" href=\"%2\">"
                                 "<a href=\"file://%1\">open</a> word")
                      .arg(picture, sheet);
    }

    // Whether the label, laid out at its size hint (or its fixed size),
    // shows the picture or a link.
    static bool drawsPicture(QLabel* label)
    {
        label->ensurePolished();
        if (label->sizeHint().height() >= kPictureHeight)
            return true;
        label->resize(label->sizeHint().expandedTo(QSize(400, 250)).boundedTo(label->maximumSize()));
        const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                if (line[x] == kPictureColour)
                    return true;
            }
        }
        return false;
    }

    static void expectInert(QLabel* label)
    {
        ASSERT_TRUE(label);
        EXPECT_FALSE(drawsPicture(label)) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
        if (label->textFormat() != Qt::PlainText) {
            // Markup that stays is only the harmless kind.
            EXPECT_FALSE(label->text().contains("<a ", Qt::CaseInsensitive)) << label->text().toStdString();
            EXPECT_FALSE(label->text().contains("<img", Qt::CaseInsensitive)) << label->text().toStdString();
        }
    }

    // A tooltip as Qt shows it: a label in the automatic format.
    static void expectInertToolTip(const QString& tip)
    {
        EXPECT_FALSE(tip.isEmpty());
        QLabel shown;
        shown.setWordWrap(Qt::mightBeRichText(tip));
        shown.setText(tip);
        expectInert(&shown);
        EXPECT_TRUE(ViewTest::shownToolTip(tip).contains("<img")) << "the text is shown as it came";
    }

    QTemporaryDir dir;
    QString picture;
    QString hostile;
};

}

TEST_F(OutsideText, TheProbeSeesALabelThatRendersIt)
{
    QLabel automatic;
    automatic.setText(hostile);
    EXPECT_TRUE(drawsPicture(&automatic)) << "a label in the automatic format reads the picture";
}

TEST_F(OutsideText, LabelsAndTooltipsShowItInert)
{
    const std::string text = hostile.toStdString();
    struct Site {
        const char* name;
        std::function<void()> check;
    };
    const std::vector<Site> sites = {
        { "discount hint bubble (payment, IP proxy price)",
          [&] {
              QWidget top;
              auto* label = new TooltipLabel(&top);
              label->setTooltip(hostile, 0);
              expectInert(label->tooltipWindow()->label());
              auto* button = new TooltipButton(&top);
              button->setTooltip(hostile, 1);
              expectInert(button->tooltipWindow()->label());
          } },
        { "elided one-line label",
          [&] {
              ElidedLineLabel label;
              label.setText(hostile);
              expectInert(&label);
          } },
        { "IP-proxy package's preferential and name",
          [&] {
              PurchasePackage package;
              package.id = "pkg-1";
              package.name = text;
              package.preferential_prompt = text;
              package.days = 30;
              package.price = 990;
              package.original_price = 990;
              IpAgent::IpAgentPackageItem item(package);
              expectInert(item.findChild<QLabel*>("preferential"));
              expectInert(item.findChild<QLabel*>("packagename"));
          } },
        { "FAQ question's tooltip",
          [&] {
              Feedback::ButtonItem item(FAQItem { "q-1", text, "<p>answer</p>" });
              expectInertToolTip(item.button()->toolTip());
          } },
        { "cloud-phone title bar's name and tooltip",
          [&] {
              TitleBar bar;
              bar.setName(hostile);
              auto* name = bar.findChild<QLabel*>("name");
              expectInert(name);
              expectInertToolTip(name->toolTip());
          } },
        { "dialog title strip",
          [&] {
              ZorBaseWindow window(OpenParams {}, false);
              QLabel* title = nullptr;
              newDialogTitleBar(&window, hostile, {}, &title);
              expectInert(title);
          } },
        { "confirm dialog's title and content",
          [&] {
              ConfirmDialogParam param;
              param.title = hostile;
              param.content = hostile;
              ConfirmDialog dialog(param, nullptr);
              expectInert(dialog.findChild<QLabel*>("titlebar"));
              expectInert(dialog.findChild<QLabel*>("content"));
          } },
    };
    for (const Site& site : sites) {
        SCOPED_TRACE(site.name);
        site.check();
    }
}

// The exclusive service's tips (server text) keep their line breaks and lose
// the rest.
TEST_F(OutsideText, ExclusiveServiceTips)
{
    ObtainExclusiveCustomerServiceWindow window({});
    QLabel* content = window.findChild<QLabel*>("content");
    ASSERT_TRUE(content);
    window.setContent(QStringLiteral("VIP<br>") + hostile);
    EXPECT_TRUE(content->text().contains("VIP"));
    expectInert(content);
    EXPECT_TRUE(content->text().contains("<br>")) << "the line break still shows";
}

// The avatar menu shows the user record's phone as it is.
TEST_F(OutsideText, AvatarMenuPhoneFromTheUserRecord)
{
    server.reply("GET", "/api/v2/users/@me", StandIn::Reply::json({ { "user_id", "u-1" }, { "phone", hostile.toStdString() } }));
    auto session = getModel<UserSessionModel>();
    if (!session->userInfo().user_id.empty()) {
        // A record from an earlier test is kept in memory: sign out and in.
        session->logout();
        ASSERT_TRUE(TestEnv::waitFor([&] { return !session->isLoggedIn(); }, 15000));
        signIn(kOffset);
    }
    bool fetched = false;
    session->getUserInfo([&](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
    ASSERT_EQ(session->userInfo().phone, hostile.toStdString());

    TitlebarView bar;
    bar.setFixedSize(700, 54);
    bar.show();
    auto* avatar = bar.findChild<QPushButton*>("avatarbtn");
    ASSERT_TRUE(avatar);
    QTest::mouseClick(avatar, Qt::LeftButton);
    QMenu* menu = bar.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    auto* phoneAction = qobject_cast<QWidgetAction*>(menu->actions().value(0));
    ASSERT_TRUE(phoneAction);
    auto* phone = qobject_cast<QLabel*>(phoneAction->defaultWidget());
    expectInert(phone);
    EXPECT_EQ(phone->text(), hostile);
    menu->close();
}
