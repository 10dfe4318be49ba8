// The QML pages come from a module the program loads when they are first
// needed: the real module built beside the program is loaded into this test
// (which exports its symbols as the program does) on the first page asked
// for, and a module that cannot be loaded is told to the user instead of a
// window that never opens, while the news banner still shows its news.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "../shell_settings/ShellTestSupport.h"
#include "LogCapture.h"
#include "MarqueeModel.h"
#include "MarqueeNewsView.h"
#include "MessageCenterWindow.h"
#include "QuickTestSupport.h"
#include "QuickViews.h"
#include "StandInFixture.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

namespace {

using ShellTest::closeEverything;
using ShellTest::notAvailableText;
using ShellTest::toastTexts;

constexpr int kWait = 15000;

// A shared library of this process that is not the module (Qt's core).
QString someOtherLibrary()
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&qVersion), &info) || !info.dli_fname)
        return {};
    return QString::fromLocal8Bit(info.dli_fname);
}

class QuickModule : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        saved = QuickViews::provided();
        ASSERT_TRUE(saved.createPage) << "this binary links the QML views";
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        closeEverything();
        QuickViews::provide(saved);
        QuickViews::setModulePath(QString());
        StandInFixture::TearDown();
    }

    // As the program is before the module is loaded, with the module at path.
    static void withoutViews(const QString& path)
    {
        QuickViews::provide({});
        QuickViews::setModulePath(path);
    }

    static std::shared_ptr<ZorViewManagerImpl> manager()
    {
        return std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
    }

    QString writeFile(const char* name, const QByteArray& content)
    {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QuickViews::Factories saved;
    QTemporaryDir dir;
};

}

TEST_F(QuickModule, TheModuleIsLoadedWhenTheFirstPageIsNeededOrItsAbsenceIsTold)
{
    struct Case {
        const char* name;
        QString path;
        bool available;
        const char* logged;
    };
    const QString unavailable = notAvailableText();
    const std::vector<Case> cases {
        { "the module beside the program", QStringLiteral(TALDRIX_BIN_DIR "/taldrix-quickviews.so"), true,
          "quick views loaded in" },
        { "no file", dir.filePath("absent/taldrix-quickviews.so"), false, "quick views unavailable" },
        { "not a library", writeFile("taldrix-quickviews.so", "#!/bin/sh\necho module\n"), false,
          "quick views unavailable" },
        { "an empty file", writeFile("empty.so", QByteArray()), false, "quick views unavailable" },
        { "a library without the views", someOtherLibrary(), false, "provided no views" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.isEmpty());
        withoutViews(c.path);
        ASSERT_FALSE(QuickViews::loaded());
        LogCapture log;

        // The message centre, opened as the title bar opens it.
        const bool opened = routeOrTellUnavailable(ViewType::MessageCenter, static_cast<QWidget*>(nullptr), false);
        EXPECT_EQ(opened, c.available);
        EXPECT_EQ(QuickViews::loaded(), c.available);
        EXPECT_EQ(log.count(c.logged), 1u) << log.text();
        auto* window = qobject_cast<MessageCenterWindow*>(manager()->findView(ViewType::MessageCenter));
        EXPECT_EQ(window != nullptr, c.available);
        if (window) {
            ASSERT_TRUE(window->quickView());
            EXPECT_TRUE(window->quickView()->rootObject());
            EXPECT_TRUE(QuickTest::find(window->quickView(), "viewModel"));
            EXPECT_TRUE(toastTexts().isEmpty());
        } else {
            EXPECT_EQ(toastTexts(), QStringList { unavailable });
        }
        closeEverything();

        // Asked again, a module that failed is not tried again; the user is
        // told again.
        EXPECT_EQ(routeOrTellUnavailable(ViewType::MessageCenter, static_cast<QWidget*>(nullptr), false), c.available);
        EXPECT_EQ(log.count(c.logged), 1u) << log.text();
        if (!c.available) {
            EXPECT_EQ(toastTexts(), QStringList { unavailable });
        }
        closeEverything();

        // The news banner shows its news either way: in its page, or as a
        // plain line.
        MarqueeNewsView banner;
        banner.resize(600, 24);
        banner.show();
        Q_EMIT getModel<MarqueeModel>()->sigShowMarquee("<b>news</b> of the day");
        if (c.available) {
            ASSERT_TRUE(banner.quickView());
            EXPECT_TRUE(TestEnv::waitFor(
                [&] {
                    auto* text = QuickTest::find<QQuickItem>(banner.quickView(), "newsText");
                    return text && text->property("text").toString() == "<b>news</b> of the day";
                },
                kWait));
            EXPECT_FALSE(banner.findChild<QLabel*>("plainNews"));
        } else {
            EXPECT_FALSE(banner.quickView());
            auto* line = banner.findChild<QLabel*>("plainNews");
            ASSERT_TRUE(line);
            EXPECT_EQ(line->text(), "<b>news</b> of the day");
            EXPECT_EQ(line->textFormat(), Qt::PlainText);
            EXPECT_TRUE(line->isVisible());
        }
        getModel<MarqueeModel>()->hideMarquee(false);
    }
}
