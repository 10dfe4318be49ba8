// Smaller things a person meets on the way: a click on 获取验证码 while the
// wrong-code toast shows, Enter in the alias dialog, the window's 停止同步
// pausing the group and 开始同步 resuming it while the bar's 同步操作 box
// stays on, and a screenshot saved from a device window
// (where its folder dialog starts, what the file holds, how success looks).
#include <cstdlib>
#include <optional>

#include <QDir>
#include <QImage>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

std::optional<Seen> syncBox(const Screen& s)
{
    return s.find("QCheckBox", "sync", "MainWindow");
}

// The group window's switch while it reads the given text: 停止同步 while the
// devices follow, 开始同步 while they are paused.
std::optional<Seen> syncSwitch(const Screen& s, const QString& text)
{
    auto b = s.find("QPushButton", "sync", "CloudPhoneWindow");
    return b && b->text == text ? b : std::nullopt;
}

std::optional<Seen> stopSync(const Screen& s)
{
    return syncSwitch(s, QStringLiteral("停止同步"));
}

std::optional<Seen> startSync(const Screen& s)
{
    return syncSwitch(s, QStringLiteral("开始同步"));
}

// A toast holding the text, and whether it has the success look (the green
// mark shows beside it).
std::optional<Seen> toast(const Screen& s, const QString& start)
{
    for (const Seen& label : s.all("QLabel", "lbl", "ToastWindow")) {
        if (label.text.startsWith(start))
            return label;
    }
    return std::nullopt;
}

bool hasSuccessLook(const Screen& s, const Seen& toastText)
{
    for (const Seen& icon : s.all("QLabel", "icongreen", "ToastWindow")) {
        if (icon.window == toastText.window)
            return true;
    }
    return false;
}

}

TEST_F(Journey, DetailsTheWrongCodeToastLetsAClickOnGetCodeThrough)
{
    startClient();
    const QString phone = QStringLiteral("13700000042");
    ASSERT_NO_FATAL_FAILURE(typePhoneAndAgree(phone));

    // A code typed from memory, none asked for: the server refuses it.
    auto codeEdit = waitSeen("the code input", [](const Screen& s) {
        auto box = s.find("SmsLineEdit");
        return box ? s.inside(*box, "QLineEdit") : std::nullopt;
    });
    ASSERT_TRUE(codeEdit);
    typeInto(*codeEdit, "123456");
    auto getCode = waitSeen("an enabled get-code button", [](const Screen& s) {
        auto b = s.find("QAbstractButton", "smsbtn", "LoginWindow");
        return b && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(getCode);
    auto loginButton = waitSeen("an enabled 登录 button", [](const Screen& s) {
        auto b = s.find("QAbstractButton", "login", "LoginWindow");
        return b && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(loginButton);
    step("wrong code typed");
    clickOn(*loginButton);
    auto refused = waitSeen("the wrong-code toast", [](const Screen& s) { return toast(s, QStringLiteral("验证码错误")); });
    ASSERT_TRUE(refused);

    // While it shows, a click on 获取验证码 asks for a code, wherever the
    // toast lies.
    const int mark = standin().mark();
    clickOn(*getCode);
    step("get code clicked during the toast");
    EXPECT_TRUE(TestEnv::waitFor([&] { return !standin().smsCode(phone, mark).isEmpty(); }, 20000))
        << "the click on 获取验证码 was lost";
}

TEST_F(Journey, DetailsOfTheDevicePageAndADeviceWindow)
{
    startClient();
    // The user's own pictures folder, where the screenshot goes.
    const QString pictures = client().profile() + "/home/Pictures";
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000043")));

    // --- Enter confirms the alias dialog (and again to put the name back,
    // as other journeys of this run know the device by it).
    auto rename = [&](const QString& group, const QString& from, const QString& to) {
        // Its group is expanded once; the second time the row is there.
        std::optional<Seen> row = client().look().holding("DeviceItem", from, "MainWindow");
        if (!row) {
            auto arrow = waitSettled("the " + group + " group's arrow", [&](const Screen& s) -> std::optional<Seen> {
                auto label = s.withText("QLabel", group, false);
                for (const Seen& b : s.all("QAbstractButton", "expandbtn", "MainWindow")) {
                    if (label && std::abs(b.center().y() - label->center().y()) < label->rect.height())
                        return b;
                }
                return std::nullopt;
            });
            ASSERT_TRUE(arrow);
            clickOn(*arrow);
            row = waitSeen(from + " in the list", [&](const Screen& s) {
                return s.holding("DeviceItem", from, "MainWindow");
            });
        }
        ASSERT_TRUE(row);
        clickOn(*row, 3);
        auto entry = waitSeen("the alias entry", [](const Screen& s) { return s.withText("QAction", QStringLiteral("修改备注")); });
        ASSERT_TRUE(entry);
        clickOn(*entry);
        auto edit = waitSettled("the alias editor", [](const Screen& s) {
            return s.find("QLineEdit", "lineedit", "ModifyDeviceAliasWindow");
        });
        ASSERT_TRUE(edit);
        typeInto(*edit, to);
        ASSERT_TRUE(waitSeen("the alias typed", [&](const Screen& s) {
            auto e = s.find("QLineEdit", "lineedit", "ModifyDeviceAliasWindow");
            return e && e->text == to ? e : std::nullopt;
        }));
        step("alias typed: " + to);
        ASSERT_TRUE(desktop().key("Return"));
        ASSERT_TRUE(waitScreen("the alias window closed by Enter",
                               [](const Screen& s) { return !s.topLevel("ModifyDeviceAliasWindow"); }, 20000))
            << "Enter did not confirm the alias";
        EXPECT_TRUE(waitSeen("the list showing " + to, [&](const Screen& s) {
            return s.holding("DeviceItem", to, "MainWindow");
        }, 20000));
    };
    ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Idle farming"), QStringLiteral("Game-03"), QStringLiteral("Game-03x")));
    ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Idle farming"), QStringLiteral("Game-03x"), QStringLiteral("Game-03")));

    // --- The window's 停止同步 pauses the group and 开始同步 resumes it; the
    // bar's 同步操作 box stays on throughout, as only the box ends the group.
    for (const QString& name : { QStringLiteral("Game-01"), QStringLiteral("Game-02") })
        ASSERT_NO_FATAL_FAILURE(tickDevice(name));
    auto box = waitSettled("the bar's 同步操作 box", syncBox);
    ASSERT_TRUE(box);
    if (box->checked != 1)
        clickOn(*box);
    ASSERT_TRUE(waitScreen("同步操作 on", [](const Screen& s) {
        auto b = syncBox(s);
        return b && b->checked == 1;
    }));
    auto picture = openDevice(QStringLiteral("Game-01"));
    ASSERT_TRUE(picture);
    // The window takes its picture's shape once the picture is live; a person
    // reaches for its title bar after that.
    ASSERT_TRUE(tapLands(*picture, QStringLiteral("dev-1001"), 60000)) << "no touch reached the device";
    auto stop = waitSettled("the window's 停止同步", stopSync, 60000);
    ASSERT_TRUE(stop);
    step("group window");
    clickOn(*stop);
    auto start = waitSettled("the window's 开始同步 after 停止同步", startSync, 20000);
    ASSERT_TRUE(start) << "停止同步 did not pause the group";
    step("group paused");
    EXPECT_TRUE(syncBox(m_last) && syncBox(m_last)->checked == 1) << "停止同步 unticked the bar's 同步操作 box";
    // A click that the window moved away from is clicked again, as a person
    // would while the button still reads 开始同步.
    const auto lookFor = [&](const std::function<std::optional<Seen>(const Screen&)>& find, int ms) {
        std::optional<Seen> found;
        TestEnv::waitFor([&] {
            m_last = client().look();
            found = find(m_last);
            return found.has_value();
        }, ms);
        return found;
    };
    std::optional<Seen> resumed;
    for (int attempt = 0; attempt < 3 && !resumed && start; ++attempt) {
        clickOn(*start);
        resumed = lookFor(stopSync, 10000);
        if (!resumed)
            start = lookFor(startSync, 10000);
    }
    EXPECT_TRUE(resumed) << "开始同步 did not resume the group";
    EXPECT_TRUE(waitScreen("the bar's 同步操作 box still on", [](const Screen& s) {
        auto b = syncBox(s);
        return b && b->checked == 1;
    }, 20000)) << "the box went off while the group was paused and resumed";
    step("group resumed");

    // --- A screenshot: the folder dialog offers no folder of its own (it
    // shows the program's working folder); the person types Pictures; the file
    // has the device's portrait screen; the success toast has the success look.
    auto snapshot = waitSettled("the 截图 tool", [](const Screen& s) -> std::optional<Seen> {
        for (const Seen& b : s.all("TextImageButton", "snapshot")) {
            if (b.onScreen)
                return b;
        }
        return s.find("QAbstractButton", "box", "CloudPhoneWindow");
    });
    ASSERT_TRUE(snapshot);
    clickOn(*snapshot);
    if (snapshot->name == "box") {
        snapshot = waitSettled("the 截图 tool in the box", [](const Screen& s) -> std::optional<Seen> {
            for (const Seen& b : s.all("TextImageButton", "snapshot")) {
                if (b.onScreen)
                    return b;
            }
            return std::nullopt;
        });
        ASSERT_TRUE(snapshot);
        clickOn(*snapshot);
    }
    auto lookIn = waitSettled("the folder dialog", [](const Screen& s) {
        return s.find("QComboBox", "lookInCombo", "QFileDialog");
    });
    ASSERT_TRUE(lookIn);
    step("folder dialog");
    EXPECT_NE(QDir::cleanPath(lookIn->text).toStdString(), QDir::cleanPath(pictures).toStdString())
        << "the dialog offered the Pictures folder by itself";
    auto folderName = waitSettled("the folder dialog's name field",
                                  [](const Screen& s) { return s.find("QLineEdit", "fileNameEdit", "QFileDialog"); });
    ASSERT_TRUE(folderName);
    typeInto(*folderName, pictures);
    ASSERT_TRUE(waitScreen("the folder typed", [&](const Screen& s) {
        auto e = s.find("QLineEdit", "fileNameEdit", "QFileDialog");
        return e && e->text == pictures;
    }));
    step("folder typed");
    ASSERT_TRUE(returnUntilFileDialogCloses()) << "the folder dialog stayed open";
    QStringList files;
    ASSERT_TRUE(TestEnv::waitFor([&] {
        files = QDir(pictures).entryList(QDir::Files);
        return !files.isEmpty();
    }, 30000)) << "no screenshot in " << pictures.toStdString();
    const QImage shot(QDir(pictures).filePath(files.front()));
    EXPECT_EQ(shot.size(), QSize(720, 1280)) << "not the portrait device's screen";
    auto told = waitSeen("the screenshot toast", [](const Screen& s) { return toast(s, QStringLiteral("截图保存成功")); },
                         10000);
    step("screenshot saved");
    ASSERT_TRUE(told);
    EXPECT_TRUE(hasSuccessLook(m_last, *told)) << "a success without the success look";
}
