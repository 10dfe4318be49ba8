// The device page as the README walks it: search the devices, open one by
// clicking its picture, see the delay measured with the device in its title
// bar, tap and type into its live screen; the stand-in's device receives what
// the person did (its taps and editing keys; it asks for no text).
#include "Journey.h"

#include <QRegularExpression>

#include "TestEnv.h"

using namespace Journeys;

namespace {

QStringList searchResults(const Screen& s)
{
    QStringList names;
    for (const Seen& row : s.all("DeviceItem")) {
        if (row.top != "QListWidget")
            continue;
        for (const Seen& label : s.all("QLabel")) {
            if (row.rect.contains(label.rect) && row.window == label.window && !label.text.isEmpty())
                names.append(label.text);
        }
    }
    names.removeDuplicates();
    names.sort();
    return names;
}

}

TEST_F(Journey, DevicePageSearchOpenTapAndType)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000002")));

    // Search: the popup lists the matching devices only.
    auto search = waitSettled("the device search box",
                              [](const Screen& s) { return s.find("QLineEdit", "deviceSearchEdit", "MainWindow"); });
    ASSERT_TRUE(search);
    typeInto(*search, "Game");
    QStringList found;
    ASSERT_TRUE(waitScreen("the search results", [&](const Screen& s) {
        found = searchResults(s);
        return found.size() >= 3;
    })) << found.join(',').toStdString();
    step("searched");
    for (const char* name : { "Game-01", "Game-02", "Game-03" })
        EXPECT_TRUE(found.contains(name)) << name << " not in " << found.join(',').toStdString();
    for (const char* name : { "Idle-01", "Office-01", "Lent-by-Alex" })
        EXPECT_FALSE(found.contains(name)) << name << " in " << found.join(',').toStdString();
    // Cleared, the popup goes.
    clickOn(*search);
    ASSERT_TRUE(desktop().key("ctrl+a") && desktop().key("BackSpace"));
    ASSERT_TRUE(waitScreen("the search popup gone", [](const Screen& s) { return searchResults(s).isEmpty(); }));
    picture("device-page", *search);

    // A click on the device's picture opens its window.
    auto picture = openDevice("Game-01");
    ASSERT_TRUE(picture);
    step("device window");
    // The window only receives; its title bar shows the delay measured with
    // the device ("延迟:—" only until the device answered).
    QString delay;
    EXPECT_TRUE(waitScreen("the measured delay", [&](const Screen& s) {
        auto label = s.find("QLabel", "delay", "CloudPhoneWindow");
        delay = label ? label->text : QString();
        return QRegularExpression(QStringLiteral("延迟:\\d+ms")).match(delay).hasMatch();
    }, 60000)) << delay.toStdString();

    const QString device = QStringLiteral("input dev-1001: ");
    int mark = standin().mark();
    ASSERT_TRUE(tapLands(*picture, "dev-1001", 60000)) << "no touch reached the device";
    EXPECT_TRUE(waitPrinted(device + "3 ", mark)) << "the touch did not end";
    step("tapped");
    this->picture("cloudphone-window", *picture);

    // The stand-in's devices never ask for text: typed letters stay in the
    // window, while the editing keys reach the device.
    mark = standin().mark();
    ASSERT_TRUE(desktop().type("hi"));
    ASSERT_TRUE(desktop().key("Return"));
    EXPECT_TRUE(waitPrinted(device + "6 2", mark)) << "Enter did not reach the device";
    step("typed");
    EXPECT_FALSE(standin().printed(device + "5 ", mark)) << "letters went as text the device did not ask for";
}
