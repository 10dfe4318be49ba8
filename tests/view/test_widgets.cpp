// Shared widgets, helpers and buttons: states and signals.
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "CheckItemGroup.h"
#include "CheckableItem.h"
#include "HorizontalScrollArea.h"
#include "HoveredButton.h"
#include "ItemGroup.h"
#include "LoadingWidget.h"
#include "PushMsgButton.h"
#include "RoundLabel.h"
#include "SlideSwitchControl.h"
#include "UxDefaultButton.h"
#include "FileDialogs.h"
#include "ViewHelpers.h"
#include "ViewTestSupport.h"
#include "ZorBaseWindow.h"

namespace {
SlideSwitchControl* makeSwitch(bool checked = false)
{
    auto* s = new SlideSwitchControl(checked, QColor("#ccc"), QColor("#6D52F7"), QColor("#f00"), Qt::white, 10, 40,
                                     20);
    // The fixed 40x20 size is what the thumb positions asserted below rest on: 1 at rest and 22.4
    // at the far end.
    s->resize(40, 20);
    return s;
}

// Presses and releases the given button at the widget's centre. The release passes Qt::NoButton as
// the held buttons because the button has just been let go.
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint p(w->width() / 2, w->height() / 2);
    ViewTest::sendMouse(w, QEvent::MouseButtonPress, p, button, button);
    ViewTest::sendMouse(w, QEvent::MouseButtonRelease, p, button, Qt::NoButton);
}
}

TEST(SlideSwitch, ThumbTravelsToTheEndAndStopsExactly)
{
    std::unique_ptr<SlideSwitchControl> s(makeSwitch());
    s->show();
    EXPECT_EQ(s->sizeHint(), QSize(40, 20));
    EXPECT_EQ(s->minimumSizeHint(), QSize(40, 20));
    // An unchecked switch rests its thumb at x = 1.
    EXPECT_DOUBLE_EQ(s->thumbX(), 1.0);

    QSignalSpy toggled(s.get(), &SlideSwitchControl::toggled);
    click(s.get());
    // A single click emits toggled exactly once, and the argument carries the new state, true.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(s->isAnimating());
    // Waits up to 3 s for the slide to finish. The thumb position is only final once the animation
    // stops; read earlier, it would be some in-between value.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !s->isAnimating(); }, 3000));
    // The end position is the width minus 2 × 8.3 minus 1: 40 − 16.6 − 1 = 22.4.
    EXPECT_DOUBLE_EQ(s->thumbX(), 40 - 2 * 8.3 - 1); // 22.4

    click(s.get());
    // The second click is the second toggled entry and carries false.
    EXPECT_FALSE(toggled.at(1).at(0).toBool());
    ASSERT_TRUE(TestEnv::waitFor([&] { return !s->isAnimating(); }, 3000));
    EXPECT_DOUBLE_EQ(s->thumbX(), 1.0);
}

TEST(SlideSwitch, SetToggleAnimatesWithoutSignal)
{
    std::unique_ptr<SlideSwitchControl> s(makeSwitch());
    s->show();
    QSignalSpy toggled(s.get(), &SlideSwitchControl::toggled);
    // setToggle changes the state and animates the thumb, but it emits no toggled; the spy still
    // reads 0 after the slide ends.
    s->setToggle(true);
    EXPECT_TRUE(s->isToggled());
    ASSERT_TRUE(TestEnv::waitFor([&] { return !s->isAnimating(); }, 3000));
    EXPECT_DOUBLE_EQ(s->thumbX(), 22.4);
    EXPECT_EQ(toggled.count(), 0);

    // A resize puts the thumb back at 1 until the next animation.
    s->resize(60, 20);
    // Lets the resize event be delivered before the thumb is read. The thumb returns to 1 while
    // the checked state stays true.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(s->thumbX(), 1.0);
    EXPECT_TRUE(s->isToggled());
}

TEST(SlideSwitch, DisabledOrOtherButtonsDoNothing)
{
    std::unique_ptr<SlideSwitchControl> s(makeSwitch());
    QSignalSpy toggled(s.get(), &SlideSwitchControl::toggled);
    // A right click is ignored. Once the switch is disabled, a left click is ignored as well, so
    // no signal fires and no animation starts.
    click(s.get(), Qt::RightButton);
    s->setEnabled(false);
    click(s.get());
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_FALSE(s->isToggled());
    EXPECT_FALSE(s->isAnimating());
}

TEST(HorizontalScroll, ArrowsFollowTheScrollPosition)
{
    HorizontalScrollArea area;
    area.resize(300, 60);
    auto* content = new QWidget;
    // Content 200 px wide fits in the 300 px area, so neither arrow is needed.
    content->setMinimumWidth(200);
    area.setWidget(content);
    area.show();
    QCoreApplication::processEvents();
    // Content fits: no arrows, the placeholders keep their 32 px.
    EXPECT_FALSE(area.leftButton()->isVisible());
    EXPECT_FALSE(area.rightButton()->isVisible());
    EXPECT_TRUE(area.leftPlaceholder()->isVisible());
    EXPECT_TRUE(area.rightPlaceholder()->isVisible());
    EXPECT_EQ(area.leftPlaceholder()->width(), 32);
    EXPECT_EQ(area.leftButton()->objectName(), "scrollleftbtn");
    EXPECT_EQ(area.rightButton()->objectName(), "scrollrightbtn");
    EXPECT_FALSE(area.leftButton()->icon().isNull());

    // Widening the content to 2000 px gives the scroll bar a range. The wait is needed because the
    // bar's maximum and visibility only update once layout events run.
    content->setMinimumWidth(2000);
    ASSERT_TRUE(TestEnv::waitFor([&] { return area.scrollBar()->maximum() > 0 && area.scrollBar()->isVisible(); }));
    QScrollBar* bar = area.scrollBar();
    bar->setValue(bar->minimum());
    // At the minimum, the check shows only the right arrow, and the right arrow replaces its
    // placeholder.
    area.onCheckShowButtons();
    EXPECT_FALSE(area.leftButton()->isVisible());
    EXPECT_TRUE(area.rightButton()->isVisible());
    EXPECT_FALSE(area.rightPlaceholder()->isVisible());

    QCoreApplication::processEvents();
    const int step = bar->pageStep();
    // From value 0, one click on the right arrow advances exactly one page step. In mid-range both
    // arrows show.
    area.rightButton()->click(); // one page step
    EXPECT_EQ(bar->value(), step);
    EXPECT_TRUE(area.leftButton()->isVisible());
    EXPECT_TRUE(area.rightButton()->isVisible());

    // No explicit check is called here, so the arrows follow value changes of the bar by
    // themselves. At the maximum only the left arrow remains.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(area.leftButton()->isVisible());
    EXPECT_FALSE(area.rightButton()->isVisible());

    // With both flags true, the left arrow and its placeholder stay hidden even mid-range, while
    // the right arrow still appears.
    area.setButtonHidden(true, true);
    bar->setValue(bar->maximum() / 2);
    EXPECT_FALSE(area.leftButton()->isVisible());
    EXPECT_FALSE(area.leftPlaceholder()->isVisible());
    EXPECT_TRUE(area.rightButton()->isVisible());

    // One call resizes the arrow buttons, their icons and the placeholders' maximum width
    // together.
    area.setButtonSize(QSize(24, 24));
    EXPECT_EQ(area.rightButton()->width(), 24);
    EXPECT_EQ(area.rightButton()->iconSize(), QSize(24, 24));
    EXPECT_EQ(area.rightPlaceholder()->maximumWidth(), 24);
}

namespace {
// A row that checks itself on click, as the rows of other screens do.
class Row : public CheckableItem {
public:
    // m_enabled is set directly, and groups read it: a row built with false ends up in
    // disabledItems.
    explicit Row(bool enabled = true)
    {
        m_enabled = enabled;
    }
    // The state is set before sigClicked is emitted, so the group already sees the new checked
    // state when it handles the click.
    void clickRow(bool checked)
    {
        setChecked(checked);
        emit sigClicked(this);
    }
};
}

TEST(CheckableItems, CheckedPropertyAndPolish)
{
    Row row;
    EXPECT_FALSE(row.property("checked").toBool());
    QSignalSpy checked(&row, &CheckableItem::sigChecked);
    // Setting the value it already holds still emits sigChecked.
    row.setChecked(false);
    EXPECT_EQ(checked.count(), 1) << "emits also when unchanged";
    // Writing the "checked" property goes through the same setter, so the state changes and a
    // second sigChecked fires.
    EXPECT_TRUE(row.setProperty("checked", true));
    EXPECT_TRUE(row.isChecked());
    EXPECT_EQ(checked.count(), 2);

    // A sheet rule on [checked="true"] applies after setChecked when the
    // item re-polishes on change.
    QWidget holder;
    holder.setStyleSheet("CheckableItem[checked=\"true\"] QLabel { color: rgb(255, 0, 0); }"
                         "CheckableItem[checked=\"false\"] QLabel { color: rgb(0, 0, 255); }");
    auto* item = new Row;
    // The label is created inside the item before the item joins the holder, so the holder's sheet
    // rules for the item's descendants reach it.
    auto* label = new QLabel("x", item);
    item->setParent(&holder);
    // With polish-on-change on, every setChecked re-evaluates the sheet, so the label's colour
    // follows the checked attribute at once.
    item->setPolishOnChange(true);
    holder.show();
    item->setChecked(false);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    item->setChecked(true);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Pointer meta-type registered on first use, under the class name and "*".
    const int id = qMetaTypeId<CheckableItem*>();
    EXPECT_EQ(QMetaType::type("CheckableItem*"), id);
}

TEST(CheckableItems, MultipleSelectionGroup)
{
    CheckItemGroup group;
    // The row built with enabled false is still added to allItems and is additionally listed in
    // disabledItems.
    Row a, b, disabled(false);
    group.addItem(&a);
    group.addItem(&b);
    group.addItem(&disabled);
    EXPECT_EQ(group.allItems().size(), 3);
    EXPECT_EQ(group.disabledItems(), QList<CheckableItem*> { &disabled });

    QSignalSpy spy(&group, &CheckItemGroup::itemChecked);
    a.clickRow(true);
    a.clickRow(true); // already listed: nothing
    EXPECT_EQ(spy.count(), 1);
    b.clickRow(true);
    EXPECT_EQ(group.checkedItems().size(), 2);
    // Select-all: all = checked + disabled.
    EXPECT_EQ(group.allItems().size(), group.checkedItems().size() + group.disabledItems().size());
    // Unchecking a removes it from the checked list and leaves only b.
    a.clickRow(false);
    EXPECT_EQ(group.checkedItems(), QList<CheckableItem*> { &b });
    Row stranger;
    // The spy count runs: a checked (1), a again (no signal), b checked (2), a unchecked (3),
    // stranger (4).
    group.onItemChecked(&stranger); // unchecked and never listed: still reported
    EXPECT_EQ(spy.count(), 4);

    // clear empties all three lists and stops following the items. A later click on b leaves the
    // count at 4.
    group.clear();
    EXPECT_TRUE(group.allItems().isEmpty());
    EXPECT_TRUE(group.checkedItems().isEmpty());
    EXPECT_TRUE(group.disabledItems().isEmpty());
    b.clickRow(false);
    EXPECT_EQ(spy.count(), 4) << "cleared items are no longer followed";
}

TEST(CheckableItems, SingleSelectionGroup)
{
    ItemGroup group;
    Row a, b;
    group.addItem(&a);
    group.addItem(&b);
    QSignalSpy spy(&group, &ItemGroup::itemChecked);
    QSignalSpy aChecked(&a, &CheckableItem::sigChecked);

    // The first checked row becomes the current item and is reported once.
    a.clickRow(true);
    EXPECT_EQ(group.currentItem(), &a);
    EXPECT_EQ(spy.count(), 1);
    a.clickRow(true); // the current item again: nothing
    EXPECT_EQ(spy.count(), 1);

    // The earlier entries are dropped so that only the unchecking caused by b's click is counted.
    aChecked.clear();
    // Checking b makes the group uncheck a, which emits a's sigChecked(false) once. The group then
    // reports b as current.
    b.clickRow(true);
    EXPECT_FALSE(a.isChecked());
    ASSERT_EQ(aChecked.count(), 1);
    EXPECT_FALSE(aChecked.at(0).at(0).toBool());
    EXPECT_EQ(group.currentItem(), &b);
    ASSERT_EQ(spy.count(), 2);
    // Reading the argument as CheckableItem* relies on that pointer type being registered as a
    // meta type.
    EXPECT_EQ(spy.at(1).at(0).value<CheckableItem*>(), &b);
}

TEST(CheckableItems, SingleSelectionForgetsDeletedItems)
{
    ItemGroup group;
    Row a;
    auto* b = new Row;
    group.addItem(&a);
    group.addItem(b);
    b->clickRow(true);
    // Deleting the current item resets currentItem to null. Clicking a afterwards must not reach
    // the deleted b.
    delete b;
    EXPECT_EQ(group.currentItem(), nullptr);
    a.clickRow(true); // must not touch the deleted item
    EXPECT_EQ(group.currentItem(), &a);
}

TEST(Spinner, SizeAndOneTurnPerSecond)
{
    // An icon size of 80 gives a 120x120 label.
    LoadingWidget spinner(80);
    EXPECT_EQ(spinner.label()->size(), QSize(120, 120));
    QVariantAnimation* animation = spinner.animation();
    // The animation counts from 0 to 359 in 1000 ms, with a loop count of -1 (endless), and is
    // already running after construction.
    EXPECT_EQ(animation->duration(), 1000);
    EXPECT_EQ(animation->loopCount(), -1);
    EXPECT_EQ(animation->startValue().toInt(), 0);
    EXPECT_EQ(animation->endValue().toInt(), 359);
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    // The label has no pixmap until the animation has produced a frame, so the test waits for one.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !spinner.label()->pixmap(Qt::ReturnByValue).isNull(); }));
    // The rotated square's bounding box: at least the icon, within the label.
    const QPixmap frame = spinner.label()->pixmap(Qt::ReturnByValue);
    // An 80 px square rotated by up to 45° has a bounding box up to about 80·√2 ≈ 113 px wide,
    // which lies between 80 and 120.
    EXPECT_GE(frame.width(), 80);
    EXPECT_LE(frame.width(), 120);
}

TEST(Round, SquareLabelIsAFilledCircle)
{
    RoundLabel dot;
    dot.resize(10, 10);
    // Text set on the label does not cover the fill: the centre pixel is still the set colour.
    dot.setText("ignored");
    dot.setColor(QColor(255, 0, 0));
    const QImage image = dot.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
    // In a 10x10 circle, the centre (5,5) lies inside and the corner (0,0) lies outside.
    EXPECT_NE(image.pixelColor(0, 0), QColor(255, 0, 0)) << "the corner lies outside the circle";

    RoundLabel black;
    black.resize(10, 10);
    // With no colour set, the circle is black.
    EXPECT_EQ(black.grab().toImage().pixelColor(5, 5), QColor(0, 0, 0));
}

TEST(MessageButton, RedDotAtTheTopRight)
{
    PushMsgButton button;
    EXPECT_EQ(button.size(), QSize(40, 33));
    // isVisibleTo is used because the button itself is never shown.
    EXPECT_FALSE(button.redDot()->isVisibleTo(&button));
    // The 10x10 dot sits at x = 40 − 10 = 30, y = 0, i.e. flush with the top-right corner of the
    // 40x33 button.
    EXPECT_EQ(button.redDot()->geometry(), QRect(30, 0, 10, 10));
    EXPECT_EQ(button.redDot()->objectName(), "pushmsgreddot");
    auto* icon = button.findChild<QLabel*>("pushmsgicon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(32, 29));
    // The icon lets mouse events pass through, so clicks on it reach the button underneath.
    EXPECT_TRUE(icon->testAttribute(Qt::WA_TransparentForMouseEvents));
    button.setRedDotVisible(true);
    EXPECT_TRUE(button.redDot()->isVisibleTo(&button));
    EXPECT_TRUE(qobject_cast<UxDefaultButton*>(&button));
}

TEST(Buttons, DefaultButtonDimsOnlyWhilePressed)
{
    UxDefaultButton button;
    button.resize(50, 20);
    EXPECT_DOUBLE_EQ(button.opacity(), 1.0);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    // Hovering leaves the default button fully opaque.
    EXPECT_DOUBLE_EQ(button.opacity(), 1.0);
    ViewTest::sendMouse(&button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // Only a held press dims it to 0.7, and the release restores 1.0.
    EXPECT_DOUBLE_EQ(button.opacity(), 0.7);
    ViewTest::sendMouse(&button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(button.opacity(), 1.0);
}

TEST(Buttons, HoveredButtonBrightUnderTheMouse)
{
    HoveredButton button;
    button.resize(50, 20);
    QSignalSpy hovered(&button, &HoveredButton::sigHovered);
    // The hovered button rests dimmed at 0.7 and brightens to 1.0 on enter.
    EXPECT_DOUBLE_EQ(button.opacity(), 0.7);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_DOUBLE_EQ(button.opacity(), 1.0);
    ViewTest::sendMouse(&button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    ViewTest::sendMouse(&button, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    // A click dims it back to 0.7 even though the mouse has not left.
    EXPECT_DOUBLE_EQ(button.opacity(), 0.7) << "dim again after a click";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_DOUBLE_EQ(button.opacity(), 0.7);
    // Only enter (true) and leave (false) emit sigHovered; the click adds no entry.
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_TRUE(hovered.at(0).at(0).toBool());
    EXPECT_FALSE(hovered.at(1).at(0).toBool());
}

TEST(Helpers, LayoutsWithoutMarginsOrSpacing)
{
    std::unique_ptr<QHBoxLayout> h(newHBoxLayout());
    std::unique_ptr<QVBoxLayout> v(newVBoxLayout());
    EXPECT_EQ(h->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(v->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(h->spacing(), 0);
    EXPECT_EQ(v->spacing(), 0);
    // The new layouts have no parent, which is why the test's unique_ptrs own them.
    EXPECT_EQ(h->parent(), nullptr);
}

TEST(Helpers, StyleSheetsAreReadUpToANulByteAsUtf8)
{
    QTemporaryDir dir(TestEnv::root() + "/qss-XXXXXX");
    const QString path = dir.filePath("a.qss");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a UTF-8 rule with a non-ASCII font name, then a NUL byte, then a second rule.
    // Only the text before the NUL, decoded as UTF-8, may become the sheet.
    file.write(QByteArray("QLabel { font-family: \"") + QString::fromUtf8("微软雅黑").toUtf8() + "\"; }");
    file.write(QByteArray(1, '\0'));
    file.write("QLabel { color: red; }");
    file.close();

    QWidget w;
    loadWidgetStyleSheet(&w, path);
    EXPECT_EQ(w.styleSheet(), QString::fromUtf8("QLabel { font-family: \"微软雅黑\"; }"));
    // A missing file sets an empty sheet rather than keeping the previous one.
    loadWidgetStyleSheet(&w, dir.filePath("missing.qss"));
    EXPECT_TRUE(w.styleSheet().isEmpty()) << "a missing sheet clears the earlier one";
}

TEST(Helpers, RepolishAppliesAChangedDynamicProperty)
{
    QWidget holder;
    holder.setStyleSheet("QLabel[error=\"true\"] { color: rgb(255, 0, 0); } QLabel { color: rgb(0, 0, 0); }");
    auto* label = new QLabel("x", &holder);
    holder.show();
    label->setProperty("error", true);
    // After a dynamic property changes, repolish makes the sheet's attribute selector take effect
    // on the label.
    repolish(label);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    label->setProperty("error", false);
    // Both passes are run before the label goes back to the plain rule's black.
    polishRecursively(&holder);
    repolish(label);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST(Helpers, PolishWithChildrenStopsAtDirectChildren)
{
    QWidget holder;
    holder.setStyleSheet("QLabel[on=\"true\"] { color: rgb(255, 0, 0); }");
    auto* child = new QLabel("child", &holder);
    auto* box = new QWidget(&holder);
    auto* grandchild = new QLabel("grandchild", box);
    holder.show();
    child->setProperty("on", true);
    grandchild->setProperty("on", true);
    // Only the holder and its direct children are re-polished. The grandchild inside box keeps its
    // old colour until polishRecursively reaches it.
    polishWithChildren(&holder);
    EXPECT_EQ(child->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_NE(grandchild->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    polishRecursively(&holder);
    EXPECT_EQ(grandchild->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(Helpers, FindBaseWindowAndRetainSize)
{
    ZorBaseWindow window({}, false);
    auto* page = new QWidget(&window);
    auto* inner = new QLabel(page);
    // The lookup walks up the parents to the ZorBaseWindow and also accepts the window itself. It
    // gives null for a null widget and for a tree with no such window.
    EXPECT_EQ(findBaseWindow(inner), &window);
    EXPECT_EQ(findBaseWindow(&window), &window);
    EXPECT_EQ(findBaseWindow(nullptr), nullptr);
    QWidget plain;
    auto* child = new QLabel(&plain);
    EXPECT_EQ(findBaseWindow(child), nullptr);

    setRetainSizeWhenHidden(inner, true);
    // The flag is set and then cleared, so both directions of the size-policy change are checked.
    EXPECT_TRUE(inner->sizePolicy().retainSizeWhenHidden());
    setRetainSizeWhenHidden(inner, false);
    EXPECT_FALSE(inner->sizePolicy().retainSizeWhenHidden());
}

// File dialogs start in the user's own folder of the kind, when it is there;
// otherwise in home (never in the working folder, never at a missing name).
TEST(Helpers, DialogStartFolderIsTheUsersFolderOrHome)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // HOME and XDG_CONFIG_HOME are saved here so they can be restored after all cases.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    struct Case {
        const char* what;
        QStringList folders;  // made under home
        QStringList files;    // made under home
        QString userDirs;     // user-dirs.dirs, when set
        QStandardPaths::StandardLocation kind;
        QString expected;     // under home; empty: home itself
    };
    const QList<Case> cases = {
        { "pictures there", { "Pictures" }, {}, {}, QStandardPaths::PicturesLocation, "Pictures" },
        { "documents there", { "Documents" }, {}, {}, QStandardPaths::DocumentsLocation, "Documents" },
        { "nothing there", {}, {}, {}, QStandardPaths::PicturesLocation, {} },
        { "only the other kind there", { "Documents" }, {}, {}, QStandardPaths::PicturesLocation, {} },
        { "a file of that name", {}, { "Pictures" }, {}, QStandardPaths::PicturesLocation, {} },
        { "renamed by the user", { "Bilder", "Pictures" }, {}, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
          QStandardPaths::PicturesLocation, "Bilder" },
        { "renamed to a missing folder", { "Pictures" }, {}, "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n",
          QStandardPaths::PicturesLocation, {} },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own numbered home and config folders, so folders and files from
        // earlier cases cannot affect it.
        const QString home = root.filePath(QString("home%1").arg(n));
        const QString config = root.filePath(QString("config%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(config));
        for (const QString& f : c.folders)
            ASSERT_TRUE(QDir(home).mkpath(f));
        for (const QString& f : c.files) {
            QFile file(QDir(home).filePath(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // On Unix, QStandardPaths reads user-dirs.dirs from XDG_CONFIG_HOME. Writing it here
        // renames the user's folder of that kind.
        if (!c.userDirs.isEmpty()) {
            QFile dirs(QDir(config).filePath("user-dirs.dirs"));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(c.userDirs.toUtf8());
        }
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // The comparison is made as std::string so that gtest prints both paths on failure. A
        // regular file named like the folder, or a renamed target that does not exist, falls back
        // to home.
        EXPECT_EQ(dialogStartFolder(c.kind).toStdString(),
                  (c.expected.isEmpty() ? home : QDir(home).filePath(c.expected)).toStdString());
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

namespace {
// The regions a widget is asked to paint.
class PaintRecorder : public QObject {
public:
    // Accumulates the union of the regions of every paint event on the watched widget.
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // The base filter returns false, so every paint event still reaches the widget.
        return QObject::eventFilter(watched, event);
    }
};
}

// The unread dot leaves nothing behind: hiding it repaints the whole button
// and a pixel around it (at a fractional screen scale the dot's own
// rectangle misses its outermost smoothed pixel).
TEST(PushMsg, HidingTheDotRepaintsTheButtonAndItsEdge)
{
    QWidget bar;
    bar.resize(200, 60);
    auto* button = new PushMsgButton(&bar);
    button->move(50, 10);
    button->setRedDotVisible(true);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    PaintRecorder recorder;
    // The filter is installed on the bar, so what it records is the area of the bar that is
    // repainted.
    bar.installEventFilter(&recorder);
    QCoreApplication::processEvents();
    // Pending paints from showing the bar are flushed first and the record is then reset, so only
    // the repaint caused by hiding the dot is counted.
    recorder.painted = QRegion();

    button->setRedDotVisible(false);
    // The button's rectangle grows by one pixel on each side. At (50,10) with size 40x33 this
    // gives (49,9) with size 42x35, in the bar's coordinates.
    const QRect around = button->geometry().adjusted(-1, -1, 1, 1);
    // Waits up to 5 s until the recorded region covers all of that rectangle. On failure, the
    // bounding box of what was painted is printed.
    EXPECT_TRUE(TestEnv::waitFor([&] { return recorder.painted.intersected(around) == QRegion(around); }, 5000))
        << "repainted only " << recorder.painted.boundingRect().x() << "," << recorder.painted.boundingRect().y() << " "
        << recorder.painted.boundingRect().width() << "x" << recorder.painted.boundingRect().height();
    EXPECT_FALSE(button->redDot()->isVisibleTo(button));
}
