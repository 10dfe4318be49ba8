// The device window's controls as real widgets: what each click emits, the
// control bar collapsing into its pop-up box, the root and rotation-lock
// states on both, the title bar's readouts and sync switch, the picture
// buttons' states under the window's sheet, and the statistics overlay.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "CloudPhoneControls.h"
#include "TestEnv.h"
#include "ViewHelpers.h"

namespace {

QString ctrlText(const char* source)
{
    // Looks the text up in the PhoneCtrlBar context, the one the bar's own labels are compared
    // against.
    return QCoreApplication::translate("PhoneCtrlBar", source);
}

// A click as the user makes it, on either kind of button.
void click(QWidget* button)
{
    ASSERT_TRUE(button);
    // Press and release both land at the centre; TextImageButton emits clicked on release, as the
    // press and release test shows.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Every signal of an object recorded, as "name(args)".
class SignalLog : public QObject {
public:
    explicit SignalLog(QObject* source)
    {
        const QMetaObject* mo = source->metaObject();
        // Starts after QObject's own methods, so destroyed and objectNameChanged are not recorded,
        // while signals of the class and of Qt classes between it and QObject, such as QWidget,
        // are.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            // "2" is the prefix Qt's SIGNAL() macro puts before a signature, so each spy connects
            // by string to one exact signal, overloads included.
            auto* spy = new QSignalSpy(source, QByteArray("2") + m.methodSignature());
            // The name is kept without its arguments, so overloads share one name in the log.
            spies.emplace_back(m.name(), spy);
        }
    }
    ~SignalLog() override
    {
        // The log owns the spies it made and deletes them with itself.
        for (auto& s : spies)
            delete s.second;
    }
    // The emitted signals since the last call, e.g. "sigVolume(true)".
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Output is grouped by signal in meta-object order, not in the order of emission; the
        // tests click one button between calls, so each call sees one click's signals.
        for (auto& [name, spy] : spies) {
            for (const QList<QVariant>& args : *spy) {
                QStringList parts;
                for (const QVariant& a : args)
                    parts << a.toString();
                out.push_back(name.toStdString() + "(" + parts.join(",").toStdString() + ")");
            }
            // Clearing each spy makes the next call report only newer emissions.
            spy->clear();
        }
        return out;
    }
    std::vector<std::pair<QByteArray, QSignalSpy*>> spies;
};

// The bar at the right edge of a window, as tall as the window: tall enough
// for every button, or not.
class CloudPhoneControlsBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A filler widget takes the left of a horizontal layout and the bar sits at the right at a
        // fixed width of 46; the host starts 20 px taller than fullHeight, so the bar starts
        // uncollapsed.
        host = std::make_unique<QWidget>();
        // The device window's style sheet is applied, so the bar is laid out with its own styles.
        loadWidgetStyleSheet(host.get(), ":/style/cloudphonewindow.qss");
        auto* layout = new QHBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QWidget(host.get()));
        bar = new PhoneCtrlBar(host.get());
        bar->setFixedWidth(46);
        layout->addWidget(bar);
        setHostHeight(bar->fullHeight() + 20);
        host->show();
        // The host has to be exposed before checks of visibility and activation mean anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Resizes the host and activates its layout at once, so the bar's new height, and any collapse
    // it causes, are in place before the test reads them.
    void setHostHeight(int height)
    {
        host->resize(200, height);
        host->layout()->activate();
    }

    void TearDown() override
    {
        // The host owns the bar, so resetting it destroys the bar as well.
        host.reset();
        TestEnv::drain();
    }

    template <class T = QWidget>
    T* inBar(const char* name) const
    {
        // Direct children only, so a same-named button in a nested widget such as the box is not
        // returned.
        return bar->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }
    template <class T = QWidget>
    T* inBox(const char* name) const
    {
        return bar->btnBox()->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<QWidget> host;
    PhoneCtrlBar* bar = nullptr;
};

// The nine buttons that hide from a short bar and are reached through the box; reboot, the volume
// buttons, task, home and back stay on the bar.
const char* const kCollapsible[] = { "root",     "quality", "flashphone",   "location", "shake",
                                     "snapshot", "ipproxy", "lockrotation", "clipboard" };

}

TEST_F(CloudPhoneControlsBar, EveryButtonEmitsItsSignal)
{
    struct Row {
        const char* button;
        std::vector<std::string> emitted;
    };
    // root and lockrotation appear twice: each click toggles, so the second click emits false.
    const std::vector<Row> rows {
        { "reboot", { "sigReboot()" } },
        { "addvolume", { "sigVolume(true)" } },
        { "subvolume", { "sigVolume(false)" } },
        { "root", { "sigRoot(true)" } },
        { "root", { "sigRoot(false)" } },
        { "quality", { "sigQuality()" } },
        { "flashphone", { "sigFlashPhone()" } },
        { "location", { "sigLocation()" } },
        { "shake", { "sigShake()" } },
        { "snapshot", { "sigSnapshot()" } },
        { "ipproxy", { "sigIPProxy()" } },
        { "lockrotation", { "sigLockRotation(true)" } },
        { "lockrotation", { "sigLockRotation(false)" } },
        { "clipboard", { "sigClipBoard()" } },
        { "task", { "sigTask()" } },
        { "home", { "sigHome()" } },
        { "back", { "sigBack()" } },
    };
    // The fixture's height leaves every button on the bar, which this test clicks directly.
    ASSERT_FALSE(bar->isCollapsed());
    SignalLog log(bar);
    for (const Row& row : rows) {
        click(inBar(row.button));
        EXPECT_EQ(log.take(), row.emitted) << row.button;
    }
}

TEST_F(CloudPhoneControlsBar, BoxButtonsEmitTheBarsSignals)
{
    struct Row {
        const char* button;
        std::vector<std::string> emitted;
    };
    const std::vector<Row> rows {
        { "root", { "sigRoot(true)" } },        { "quality", { "sigQuality()" } },
        { "flashphone", { "sigFlashPhone()" } }, { "location", { "sigLocation()" } },
        { "shake", { "sigShake()" } },           { "snapshot", { "sigSnapshot()" } },
        { "ipproxy", { "sigIPProxy()" } },       { "clipboard", { "sigClipBoard()" } },
        { "lockrotation", { "sigLockRotation(true)" } },
    };
    // The box buttons are clicked while the box is hidden and the bar uncollapsed, and they still
    // emit through the bar; root gives true because this fixture starts fresh.
    SignalLog log(bar);
    for (const Row& row : rows) {
        click(inBox(row.button));
        EXPECT_EQ(log.take(), row.emitted) << row.button;
    }
}

TEST_F(CloudPhoneControlsBar, AShortBarShowsTheBoxButtonInsteadOfTheCollapsibleOnes)
{
    // sigStatusChanged carries 1 on collapsing and 0 on expanding, as the takeLast checks read.
    QSignalSpy status(bar, &PhoneCtrlBar::sigStatusChanged);
    auto shown = [&](const char* name) { return inBar(name)->isVisible(); };

    // One pixel under fullHeight is enough to collapse.
    setHostHeight(bar->fullHeight() - 1);
    EXPECT_EQ(host->height(), bar->fullHeight() - 1) << "the bar does not hold the window up";
    EXPECT_EQ(bar->height(), bar->fullHeight() - 1);
    EXPECT_TRUE(bar->isCollapsed());
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.takeLast().at(0).toInt(), 1);
    EXPECT_TRUE(shown("box"));
    for (const char* name : kCollapsible)
        EXPECT_FALSE(shown(name)) << name;
    for (const char* name : { "reboot", "addvolume", "subvolume", "task", "home", "back" })
        EXPECT_TRUE(shown(name)) << name;

    // Exactly fullHeight expands again, so the bar collapses only when shorter than fullHeight.
    setHostHeight(bar->fullHeight());
    EXPECT_FALSE(bar->isCollapsed());
    EXPECT_EQ(status.takeLast().at(0).toInt(), 0);
    EXPECT_FALSE(shown("box"));
    for (const char* name : kCollapsible)
        EXPECT_TRUE(shown(name)) << name;
}

TEST_F(CloudPhoneControlsBar, TheBoxOpensBesideTheBarAndClosesOnLockOrLosingActivation)
{
    setHostHeight(bar->fullHeight() - 1);
    ASSERT_TRUE(bar->isCollapsed());
    PhoneBtnBox* box = bar->btnBox();
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isVisible());

    click(inBar<QPushButton>("box"));
    ASSERT_TRUE(box->isVisible());
    // The box's top left is the bar's "box" button row in global coordinates, moved left by the
    // box's width, so the box lies flush against the bar's left edge.
    EXPECT_EQ(box->pos(), bar->mapToGlobal(QPoint(-box->width(), inBar("box")->y())));
    // The box has to be active before the lock click, because it also hides when it loses
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));

    // Lock from the box: both lock buttons agree and the box goes away.
    QSignalSpy lock(bar, &PhoneCtrlBar::sigLockRotation);
    click(inBox("lockrotation"));
    EXPECT_FALSE(box->isVisible());
    ASSERT_EQ(lock.count(), 1);
    // The first lock emits true; the bar's button follows the box's, and both show the same label.
    EXPECT_TRUE(lock.at(0).at(0).toBool());
    for (auto* b : { inBar<TextImageButton>("lockrotation"), inBox<TextImageButton>("lockrotation") }) {
        EXPECT_TRUE(b->checked());
        EXPECT_EQ(b->text().toStdString(), ctrlText("Lock horisontal").toStdString());
    }

    // Clicking elsewhere: the box loses activation and hides.
    bar->openBtnBox();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    // Activating the host takes activation from the box, which then hides; the hide can come
    // later, so the check polls.
    host->activateWindow();
    EXPECT_TRUE(TestEnv::waitFor([&] { return !box->isVisible(); }, TestEnv::kArrivalMs));

    // Opening an open box changes nothing.
    bar->openBtnBox();
    const QPoint where = box->pos();
    // A second openBtnBox on a box already shown keeps its place and leaves it visible.
    bar->openBtnBox();
    EXPECT_EQ(box->pos(), where);
    EXPECT_TRUE(box->isVisible());
}

TEST_F(CloudPhoneControlsBar, LockAlternatesAndBothLockButtonsFollow)
{
    struct Row {
        const char* where; // the bar or the box
        bool vertical;
        const char* label;
    };
    // The state alternates whichever button is clicked, so the box's click gives true after the
    // bar's false, and the next bar click gives false.
    const Row rows[] = {
        { "bar", true, "Lock horisontal" },
        { "bar", false, "Lock vertical" },
        { "box", true, "Lock horisontal" },
        { "bar", false, "Lock vertical" },
    };
    // The catalogue carries both labels in both contexts.
    for (const char* context : { "PhoneCtrlBar", "PhoneBtnBox" }) {
        EXPECT_EQ(QCoreApplication::translate(context, "Lock horisontal"), QStringLiteral("锁定横屏")) << context;
        EXPECT_EQ(QCoreApplication::translate(context, "Lock vertical"), QStringLiteral("锁定竖屏")) << context;
    }
    QSignalSpy lock(bar, &PhoneCtrlBar::sigLockRotation);
    for (const Row& row : rows) {
        const bool inTheBox = std::string(row.where) == "box";
        click(inTheBox ? inBox("lockrotation") : inBar("lockrotation"));
        ASSERT_FALSE(lock.isEmpty());
        // takeLast reads the newest emission, so each click must emit at least once.
        EXPECT_EQ(lock.takeLast().at(0).toBool(), row.vertical) << row.where;
        for (auto* b : { inBar<TextImageButton>("lockrotation"), inBox<TextImageButton>("lockrotation") }) {
            EXPECT_EQ(b->checked(), row.vertical) << row.where;
            EXPECT_EQ(b->text(), ctrlText(row.label)) << row.where;
        }
    }
}

TEST_F(CloudPhoneControlsBar, RootStateIsSetOnBothRootButtons)
{
    auto* barRoot = inBar<TextImageButton>("root");
    auto* boxRoot = inBox<TextImageButton>("root");
    for (bool on : { true, false, true }) {
        // setRoot sets the state on the bar's root button and the box's alike.
        bar->setRoot(on);
        EXPECT_EQ(barRoot->checked(), on);
        EXPECT_EQ(boxRoot->checked(), on);
    }
    // A click toggles from the state the device reported.
    QSignalSpy root(bar, &PhoneCtrlBar::sigRoot);
    // The last state set was true, so the click asks for false.
    click(barRoot);
    ASSERT_EQ(root.count(), 1);
    EXPECT_FALSE(root.at(0).at(0).toBool());
}

TEST(CloudPhoneControlsButton, PressReleaseHoverAndPropertiesDriveTheLook)
{
    QWidget host;
    loadWidgetStyleSheet(&host, ":/style/cloudphonewindow.qss");
    auto* button = new TextImageButton(QStringLiteral("Root"), &host);
    button->setObjectName(QStringLiteral("root"));
    button->setFixedWidth(46);
    host.resize(100, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy clicked(button, &TextImageButton::clicked);

    // The checked state flips on press, before release; opacity drops to 0.7 while the button is
    // held and goes back to 1.0 on release, which is when clicked is emitted.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(button->checked());
    EXPECT_DOUBLE_EQ(button->opacity(), 0.7);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
    EXPECT_EQ(clicked.count(), 1);

    QEvent enter(QEvent::Enter);
    // Enter and Leave sent straight to the button set and clear its dynamic "hovered" property.
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->property("hovered").toBool());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->property("hovered").toBool());

    // The sheet's picture follows "checked", also when set as a property: the
    // root picture is drawn in the accent colour only when on.
    auto* image = button->findChild<QLabel*>(QStringLiteral("image"));
    ASSERT_TRUE(image);
    // Counts the pixels of a grab of the picture label with blue above 200, red below 150 and
    // alpha above 128; any such pixel counts as the accent colour being drawn.
    auto accentPixels = [&] {
        const QImage shot = image->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += c.alpha() > 128 && c.blue() > 200 && c.red() < 150;
            }
        }
        return n;
    };
    for (bool on : { false, true, false }) {
        // setProperty returns true only for a declared Q_PROPERTY, so this also shows that
        // "checked" is one, and the checked() getter follows it.
        ASSERT_TRUE(button->setProperty("checked", on));
        EXPECT_EQ(button->checked(), on);
        EXPECT_EQ(accentPixels() > 0, on) << on;
    }
}

TEST(CloudPhoneControlsTitle, ReadoutsColourAtTheirThresholds)
{
    TitleBar title;
    auto* delay = title.findChild<QLabel*>(QStringLiteral("delay"));
    auto* loss = title.findChild<QLabel*>(QStringLiteral("packetloss"));
    ASSERT_TRUE(delay && loss);
    title.show();
    // Both readouts stay hidden until their first value; each set then shows its label.
    EXPECT_FALSE(delay->isVisible());
    EXPECT_FALSE(loss->isVisible());

    const QString good = QStringLiteral("<font color=#6D52F7>%1</font>");
    const QString warn = QStringLiteral("<font color=#F09A37>%1</font>");
    auto delayText = [](int ms) { return QCoreApplication::translate("TitleBar", "Delay:%1ms").arg(ms); };
    auto lossText = [](const char* v) { return QCoreApplication::translate("TitleBar", "Packet Loss:%1%").arg(v); };
    struct DelayRow {
        int ms;
        QString text;
    };
    // Delay turns to the warning colour at 60 ms: 59 is good and 60 warns; -1 shows a dash in
    // place of a number, in the good colour.
    for (const DelayRow& row : { DelayRow { 0, good.arg(delayText(0)) }, DelayRow { 59, good.arg(delayText(59)) },
                                 DelayRow { 60, warn.arg(delayText(60)) },
                                 DelayRow { 1234, warn.arg(delayText(1234)) },
                                 // Not measured: unknown, not zero.
                                 DelayRow { -1, good.arg(QCoreApplication::translate("TitleBar", "Delay:%1")
                                                             .arg(QStringLiteral("\u2014"))) } }) {
        title.setDelay(row.ms);
        EXPECT_EQ(delay->text(), row.text) << row.ms;
        EXPECT_TRUE(delay->isVisible());
    }
    struct LossRow {
        double value;
        QString text;
    };
    // Loss is shown with two decimals; 4.99 stays good, and 5.0 shows as 5.00 in the warning
    // colour.
    for (const LossRow& row :
         { LossRow { 0.0, good.arg(lossText("0.00")) }, LossRow { 4.99, good.arg(lossText("4.99")) },
           LossRow { 5.0, warn.arg(lossText("5.00")) }, LossRow { 12.345, warn.arg(lossText("12.35")) } }) {
        title.setPacketLoss(row.value);
        EXPECT_EQ(loss->text(), row.text) << row.value;
        EXPECT_TRUE(loss->isVisible());
    }
}

TEST(CloudPhoneControlsTitle, WindowButtonsAndTheSyncSwitch)
{
    TitleBar title;
    title.resize(600, 46);
    title.show();
    SignalLog log(&title);
    // Each window button is 13x13, takes no focus and emits just its one signal.
    for (const auto& [name, signal] : std::vector<std::pair<const char*, std::string>> {
             { "minbtn", "sigMinimized()" }, { "maxbtn", "sigMaximized()" }, { "closebtn", "sigClosed()" } }) {
        auto* b = title.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->size(), QSize(13, 13));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        click(b);
        EXPECT_EQ(log.take(), std::vector<std::string> { signal }) << name;
    }

    auto* sync = title.findChild<QPushButton*>(QStringLiteral("sync"));
    ASSERT_TRUE(sync);
    // The sync button is empty before the switch is first shown; once shown, sync starts on and
    // the button offers "Stop Sync".
    EXPECT_TRUE(sync->text().isEmpty());
    auto label = [](const char* s) { return QCoreApplication::translate("TitleBar", s); };

    title.setSyncSwitchVisible(false);
    EXPECT_FALSE(sync->isVisible());
    title.setSyncSwitchVisible(true);
    EXPECT_TRUE(sync->isVisible());
    EXPECT_TRUE(title.syncOn());
    EXPECT_EQ(sync->text(), label("Stop Sync"));

    // Each click flips sync and emits the new state, and the label names what the next click will
    // do.
    click(sync);
    EXPECT_EQ(log.take(), std::vector<std::string> { "sigSyncSwitch(false)" });
    EXPECT_EQ(sync->text(), label("Start Sync"));
    click(sync);
    EXPECT_EQ(log.take(), std::vector<std::string> { "sigSyncSwitch(true)" });
    EXPECT_EQ(sync->text(), label("Stop Sync"));

    // The device name is shown as it is, never as markup.
    title.setName(QStringLiteral("<b>Phone</b>"));
    auto* name = title.findChild<QLabel*>(QStringLiteral("name"));
    ASSERT_TRUE(name);
    // Plain text format keeps markup in the device name from being rendered.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<b>Phone</b>"));
}

TEST(CloudPhoneControlsOverlay, FollowsItsWindowsCornerAndKeepsItsText)
{
    QWidget window;
    window.resize(400, 600);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* overlay = new DebugWidget(&window);
    EXPECT_FALSE(overlay->isVisible());
    // The text the overlay holds before any statistics are set.
    EXPECT_EQ(overlay->text(), QStringLiteral("xx|xx|0.00M|0.0M|0|0|0"));
    // Shown without activation, so the overlay does not take focus from its window.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NEAR(overlay->windowOpacity(), 0.7, 0.01);
    overlay->show();

    for (const QPoint& to : { QPoint(150, 120), QPoint(300, 40) }) {
        window.move(to);
        // The overlay keeps an offset of 70 px below the top left of the window's client area;
        // moves are followed later, so the check polls.
        const QPoint expected = window.mapToGlobal(QPoint(0, 0)) + QPoint(0, 70);
        EXPECT_TRUE(TestEnv::waitFor([&] { return overlay->pos() == expected; }, TestEnv::kArrivalMs))
            << overlay->pos().x() << "," << overlay->pos().y();
    }
    // A resize keeps the same offset, since it is measured from the top left corner.
    window.resize(500, 700);
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return overlay->pos() == window.mapToGlobal(QPoint(0, 0)) + QPoint(0, 70); }, TestEnv::kArrivalMs));

    overlay->setText(QStringLiteral("30|1280x720|1.20M|0.3M|2|0|1"));
    EXPECT_EQ(overlay->text(), QStringLiteral("30|1280x720|1.20M|0.3M|2|0|1"));
}

TEST(CloudPhoneControlsInput, TheFieldAnnouncesEveryKeyBeforeHandlingIt)
{
    QWidget parent;
    auto* edit = new InputLineEdit(&parent);
    parent.show();
    QSignalSpy keys(edit, &InputLineEdit::sigKeyPress);
    QTest::keyClicks(edit, "hi");
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Three keys give three signals in order, each carrying the key code; Backspace then removes
    // the "i", so each key still reaches the field after it is announced.
    ASSERT_EQ(keys.count(), 3);
    EXPECT_EQ(keys.at(0).at(0).toInt(), int(Qt::Key_H));
    EXPECT_EQ(keys.at(1).at(0).toInt(), int(Qt::Key_I));
    EXPECT_EQ(keys.at(2).at(0).toInt(), int(Qt::Key_Backspace));
    EXPECT_EQ(edit->text(), QStringLiteral("h"));
}
