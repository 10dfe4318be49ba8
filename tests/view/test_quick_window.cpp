// QML windows: the open parameters as JSON, the "zorview" object a page sees,
// the QML style singleton and the view-model module.
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QVBoxLayout>
#include <QtQml>
#include <gtest/gtest.h>

#include "LoadingWindow.h"
#include "LogCapture.h"
#include "ViewResources.h"
#include "ViewTestSupport.h"
#include "ZorQuickBaseWindow.h"

namespace {

// Registered as a QML type so the probe page can create it. It only records the string the page
// passes to onAttached, so the test can compare that string with the window's parameters.
class ProbeViewModel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
public:
    using QObject::QObject;
    // Stored in a static so the value outlives the QML object destroyed with the window. The test
    // clears it before showing, so a value left from an earlier run cannot pass.
    Q_INVOKABLE void onAttached(QString initParams) { s_attached = initParams; }
    static inline QString s_attached;
};

// A ZorQuickBaseWindow filled edge to edge by the quick container built from the probe page file.
// That container's view is what quickView() returns in the test below.
class ProbeQuickWindow : public ZorQuickBaseWindow {
public:
    explicit ProbeQuickWindow(OpenParams params)
        : ZorQuickBaseWindow(std::move(params))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            createQuickContainer(QUrl::fromLocalFile(TALDRIX_SOURCE_DIR "/tests/view/qml/ParamsProbe.qml")));
        resize(300, 200);
    }
};

// qmlRegisterType runs only once per process, guarded by the function-local flag, so a second test
// calling this does not register ProbeViewModel twice under kViewModelsUri 1.0.
void registerProbeType()
{
    static bool done = false;
    if (!done) {
        qmlRegisterType<ProbeViewModel>(kViewModelsUri, 1, 0, "ProbeViewModel");
        done = true;
    }
}

}

// Empty params give "{}". Keys come out in byte order, so uppercase "Beta" precedes "alpha". There
// are no spaces, and non-ASCII text stays as is while only the quotes and the newline are escaped.
TEST(OpenParamsJson, CompactSortedAndUnescaped)
{
    struct Case {
        OpenParams params;
        std::string json;
    };
    const Case cases[] = {
        { {}, "{}" },
        { { { "msg_id", "42" } }, R"({"msg_id":"42"})" },
        { { { "zeta", "1" }, { "alpha", "2" }, { "Beta", "3" } }, R"({"Beta":"3","alpha":"2","zeta":"1"})" },
        { { { "content", "公告 \"one\"\n" } }, "{\"content\":\"公告 \\\"one\\\"\\n\"}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(openParamsJson(c.params).toStdString(), c.json);
}

TEST(OpenParamsJson, InvalidUtf8GivesAnEmptyObjectAndAnError)
{
    // The bytes 0xFF 0xFE are not valid UTF-8, so zorInitParams must fall back to "{}" and log an
    // error instead of producing partial JSON.
    ZorQuickBaseWindow window(OpenParams { { "bad", std::string("\xff\xfe", 2) } });
    LogCapture log;
    EXPECT_EQ(window.zorInitParams(), "{}");
    EXPECT_TRUE(log.contains("error|ZorQuickBaseWindow::zorInitParams|"));

    // A bare window never calls createQuickContainer, so quickView() stays null; it is also not
    // resizable by default.
    ZorQuickBaseWindow good(OpenParams { { "id", "7" } });
    EXPECT_EQ(good.zorInitParams(), R"({"id":"7"})");
    EXPECT_FALSE(good.isResizable());
    EXPECT_EQ(good.quickView(), nullptr);
}

TEST(QuickWindow, PageReadsItsParametersThroughZorview)
{
    registerProbeType();
    ProbeViewModel::s_attached.clear();
    // Created on the heap with delete-on-close because the page closes the window itself at the
    // end. A stack object would then be deleted twice.
    auto* window = new ProbeQuickWindow(OpenParams { { "msg_id", "42" }, { "title", "消息" } });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QQuickView* view = window->quickView();
    ASSERT_TRUE(view);
    // errors().first() runs only when the assertion fails, that is, when the list is not empty.
    ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
    QQuickItem* root = view->rootObject();
    ASSERT_TRUE(root);
    const QString expected = QString::fromUtf8(R"({"msg_id":"42","title":"消息"})");
    // The same JSON must reach the page two ways: through the root's params property and through
    // the string the page hands to ProbeViewModel::onAttached.
    EXPECT_EQ(root->property("params").toString(), expected);
    EXPECT_EQ(ProbeViewModel::s_attached, expected);
    EXPECT_EQ(view->resizeMode(), QQuickView::SizeRootObjectToView);

    // The style singleton from the QML bundle.
    EXPECT_EQ(root->property("family").toString(), "Microsoft Yahei");
    EXPECT_EQ(root->property("titleSize").toInt(), 50);

    // Loading box from the page: twice shown is one box, then none.
    QMetaObject::invokeMethod(root, "showLoading", Q_ARG(QVariant, true));
    // A second show request reuses the existing box, so exactly one LoadingWindow child exists.
    QMetaObject::invokeMethod(root, "showLoading", Q_ARG(QVariant, true));
    EXPECT_EQ(window->findChildren<LoadingWindow*>().size(), 1);
    ASSERT_TRUE(window->loadingWindow());
    EXPECT_EQ(window->loadingWindow()->text(), QString::fromUtf8("加载中"));
    QMetaObject::invokeMethod(root, "showLoading", Q_ARG(QVariant, false));
    // Hiding removes the box entirely; loadingWindow() is null afterwards, not merely hidden.
    EXPECT_EQ(window->loadingWindow(), nullptr);

    // closeView from the page closes and (delete-on-close) destroys the window.
    QPointer<ZorQuickBaseWindow> guard(window);
    // Deletion is deferred, so each poll flushes pending deletes until the QPointer turns null or
    // waitFor gives up.
    QMetaObject::invokeMethod(root, "closeNow");
    EXPECT_TRUE(TestEnv::waitFor([&] {
        ViewTest::flushDeletes();
        return guard.isNull();
    }));
}

TEST(QuickWindow, InvokablesInTheirOrder)
{
    const QMetaObject& mo = ZorQuickBaseWindow::staticMetaObject;
    const int first = mo.methodOffset();
    // methodOffset skips inherited methods, so exactly three own invokables must exist, in the
    // order checked below.
    ASSERT_EQ(mo.methodCount() - first, 3);
    EXPECT_EQ(mo.method(first).methodSignature(), "closeView()");
    EXPECT_EQ(mo.method(first + 1).methodSignature(), "zorInitParams()");
    EXPECT_EQ(mo.method(first + 2).methodSignature(), "displayLoading(bool)");
}

#include "test_quick_window.moc"
