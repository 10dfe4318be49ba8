// The two customer-service dialogs, opened through the view manager against
// the operator stand-in: texts from the open parameters and from the server,
// buttons, the upload request and the event that leads to the page.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ViewTestSupport.h"
#include "NavigateToCustomerServiceWindow.h"
#include "ObtainExclusiveCustomerServiceViewModel.h"
#include "ObtainExclusiveCustomerServiceWindow.h"
#include "ServiceTestSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// Settings fetches are posted here; only those whose body asks for the customer-service group
// count as tips requests, because the settings model also fetches its own group.
const char* const kSettingsPath = "/api/v1/group-customize-settings";
const char* const kUploadPath = "/api/v2/upload_log";

// The cast assumes the application's view manager is a ZorViewManagerImpl; Route and findView are
// only reached through it.
ZorViewManagerImpl* views()
{
    return static_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

QString labelText(QWidget* w, const char* name)
{
    auto* label = w->findChild<QLabel*>(name);
    // Returns "<missing>" for an absent label, so a missing child fails the text checks with a
    // readable value instead of matching an expected empty string.
    return label ? label->text() : QString("<missing>");
}

// The text a rich-text content label shows, line breaks as "\n".
QString shownText(const QString& html)
{
    // Parsing through QTextDocument compares what the label shows, not its markup, so a server's
    // "<br>" and the default text's markup are judged by their rendered lines.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QString shownContent(QWidget* w)
{
    return shownText(labelText(w, "content"));
}

QPushButton* button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(name);
}

// Counts the bus events that take the main window to the customer-service page.
struct ShowServiceCounter {
    ShowServiceCounter()
    {
        // qOverload picks the ShowCustomerService overload of the bus signal; other event types
        // never reach this counter.
        connection = QObject::connect(ZorApplication::instance()->eventBus().get(),
                                      qOverload<ZorEventDataType::ShowCustomerService>(&ZorEventBus::sigOnZorEvent),
                                      [this](ZorEventDataType::ShowCustomerService) { ++count; });
    }
    // Disconnecting here matters in loops: without it, a later event would increment the count of
    // a counter already destroyed.
    ~ShowServiceCounter() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    int count = 0;
};

class ServiceDialogs : public ServiceTest::Fixture {
protected:
    template <class W>
    W* open(int type, OpenParams params = {})
    {
        // Routes the request, then looks the view up; qobject_cast yields null when no view of
        // that type exists, which the callers' ASSERT_TRUE catches.
        views()->Route(type, std::move(params), nullptr, false);
        return qobject_cast<W*>(views()->findView(type));
    }

    size_t requests(const char* path) const { return server.requestsTo(path).size(); }

    // Settings fetches that asked for the customer-service group (the
    // settings model also prefetches a group of its own when it starts).
    size_t tipsRequests() const
    {
        // Bodies that are not objects, or lack a "groups" array, add nothing; each
        // "customer_service" entry adds one, as the bool from the comparison converts to 1.
        size_t n = 0;
        for (const auto& r : server.requestsTo(kSettingsPath)) {
            const json body = r.json();
            if (body.is_object() && body.contains("groups") && body["groups"].is_array()) {
                for (const auto& g : body["groups"])
                    n += g == "customer_service";
            }
        }
        return n;
    }
};

QString tr27(const char* text)
{
    // Expected texts go through the window's translation context, so they match whatever
    // translation is loaded.
    return QCoreApplication::translate("NavigateToCustomerServiceWindow", text);
}

QString tr28(const char* text)
{
    return QCoreApplication::translate("ObtainExclusiveCustomerServiceWindow", text);
}

}

TEST_F(ServiceDialogs, ContactDialogShowsTheOpenersTexts)
{
    const QString title = QString::fromUtf8("云手机异常");
    const QString content = QString::fromUtf8("检测到您的设备处于异常状态，请联系客服解决问题");
    auto* dialog = open<NavigateToCustomerServiceWindow>(
        ViewType::NavigateToCustomerService, { { "title", title.toStdString() }, { "content", content.toStdString() } });
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(labelText(dialog, "title"), title);
    EXPECT_EQ(labelText(dialog, "content"), content);
    EXPECT_TRUE(dialog->findChild<QLabel*>("content")->wordWrap());
    ASSERT_TRUE(button(dialog, "btn"));
    EXPECT_EQ(button(dialog, "btn")->text(), tr27("Contact Customer Service"));
    EXPECT_EQ(dialog->size(), QSize(410, 195));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(dialog->isResizable());
    ASSERT_TRUE(dialog->titleWidget());
    EXPECT_EQ(dialog->titleWidget()->objectName(), "titlebar");

    // A second request raises the open dialog; its texts stay.
    open<NavigateToCustomerServiceWindow>(ViewType::NavigateToCustomerService, { { "title", "other" } });
    // The second Route returns the already open instance rather than a new one, and its title is
    // not overwritten with "other".
    EXPECT_EQ(views()->findView(ViewType::NavigateToCustomerService), dialog);
    EXPECT_EQ(labelText(dialog, "title"), title);

    // The close button closes it for good.
    QPointer<QWidget> guard(dialog);
    button(dialog, "closebtn")->click();
    // Close deletes later; flushing the deferred deletes is what lets the QPointer turn null.
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());

    // Without parameters: empty texts, the button as usual.
    auto* bare = open<NavigateToCustomerServiceWindow>(ViewType::NavigateToCustomerService);
    ASSERT_TRUE(bare);
    // Empty rather than "<missing>": the labels exist and are blank when no parameters are given.
    EXPECT_EQ(labelText(bare, "title"), "");
    EXPECT_EQ(labelText(bare, "content"), "");
    EXPECT_EQ(button(bare, "btn")->text(), tr27("Contact Customer Service"));
}

TEST_F(ServiceDialogs, ContactButtonUploadsLeadsToThePageAndCloses)
{
    struct Case {
        const char* name;
        StandIn::Reply upload;
    };
    const std::vector<Case> cases {
        { "upload accepted", StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } }) },
        // A refused upload changes nothing for the user.
        { "upload refused", StandIn::Reply::error(500, 500, "fail", "上传失败") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the upload reply before the click, so the same flow runs against an
        // accepted and a refused upload.
        server.reply("POST", kUploadPath, c.upload);
        const size_t before = requests(kUploadPath);
        // A fresh counter per case, disconnected when the case's scope ends, keeps counts from one
        // case out of the next.
        ShowServiceCounter shown;
        QPointer<QWidget> dialog = open<NavigateToCustomerServiceWindow>(ViewType::NavigateToCustomerService,
                                                                          { { "title", "t" }, { "content", "c" } });
        ASSERT_TRUE(dialog);
        button(dialog, "btn")->click();
        // Checked straight after the click: the event is emitted before click returns, while the
        // upload is still in flight.
        EXPECT_EQ(shown.count, 1);
        ViewTest::flushDeletes();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(views()->findView(ViewType::NavigateToCustomerService), nullptr);
        // The upload arrives after the dialog is gone, so the test waits for it rather than
        // checking at once.
        ASSERT_TRUE(TestEnv::waitFor([&] { return requests(kUploadPath) == before + 1; }, 15000));
        EXPECT_EQ(server.requestsTo(kUploadPath).back().method, "POST");
        // Gives a refused upload's reply time to arrive, so a toast it might raise would be seen.
        QTest::qWait(300);
        EXPECT_TRUE(ServiceTest::toasts().empty());
    }
}

TEST_F(ServiceDialogs, ExclusiveDialogShowsTheDefaultUntilTheConfiguredTipsArrive)
{
    // The default tips are compared as shown text against the translated source string, markup
    // included.
    const QString defaults = shownText(ObtainExclusiveCustomerServiceViewModel::defaultTips());
    EXPECT_EQ(defaults,
              shownText(QCoreApplication::translate("ObtainExclusiveCustomerServiceViewModel",
                                          "You have become a VIP customer, enjoy 7*24 hours exclusive customer "
                                          "service, and open a quick entrance! <br>Support quick connection to "
                                          "one-to-one customer service to deal with your problems in time.")));

    // No configured text: the default stays, and nothing is shown.
    struct Case {
        const char* name;
        StandIn::Reply settings;
    };
    const std::vector<Case> failing {
        { "settings failed", StandIn::Reply::error(500, 500, "busy", "繁忙") },
        { "group without the key", StandIn::Reply::json({ { "customer_service", json::object() } }) },
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        // Both a server error and a group without the tips key must leave the default in place.
        server.reply("POST", kSettingsPath, c.settings);
        const size_t before = tipsRequests();
        auto* dialog = open<ObtainExclusiveCustomerServiceWindow>(ViewType::ObtainExclusiveCustomerService);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(TestEnv::waitFor([&] { return tipsRequests() == before + 1; }, 15000));
        // The fetch has been recorded; the pause lets its reply be handled before the content is
        // checked.
        QTest::qWait(300);
        EXPECT_EQ(shownContent(dialog), defaults);
        EXPECT_TRUE(ServiceTest::toasts().empty());
        QPointer<QWidget> guard(dialog);
        button(dialog, "btn")->click();
        ViewTest::flushDeletes();
        EXPECT_TRUE(guard.isNull());
    }

    // The configured text replaces the default once it comes. The first
    // dialog closes before the answer: the answer is dropped with it.
    const std::string tips = "您已成为 VIP 客户<br>工作日 9:00-21:00 在线";
    StandIn::Reply slow = StandIn::Reply::json({ { "customer_service", { { "vip_customer_tips", tips } } } });
    // The delay keeps the answer from arriving until after the first dialog has closed.
    slow.delayMs = 800;
    server.reply("POST", kSettingsPath, slow);
    const size_t before = tipsRequests();
    QPointer<QWidget> early = open<ObtainExclusiveCustomerServiceWindow>(ViewType::ObtainExclusiveCustomerService);
    ASSERT_TRUE(early);
    EXPECT_EQ(shownContent(early), defaults);
    // Closing while the fetch is pending: the answer for this dialog must be dropped with it, not
    // applied to a deleted widget.
    early->close();
    ViewTest::flushDeletes();
    EXPECT_TRUE(early.isNull());

    auto* dialog = open<ObtainExclusiveCustomerServiceWindow>(ViewType::ObtainExclusiveCustomerService);
    ASSERT_TRUE(dialog);
    // The second dialog opens before any answer, so it starts from the default too.
    EXPECT_EQ(shownContent(dialog), defaults) << "the default shows until the answer";
    ASSERT_TRUE(TestEnv::waitFor([&] { return shownContent(dialog) == shownText(QString::fromStdString(tips)); }, 15000));
    // Two fetches: one for the early dialog and one for this dialog, as each dialog opened before
    // the tips are known asks again.
    EXPECT_EQ(tipsRequests(), before + 2);

    EXPECT_EQ(labelText(dialog, "title"), tr28("Exclusive Customer Service"));
    EXPECT_EQ(labelText(dialog, "congrates"), tr28("Congratulations!"));
    EXPECT_EQ(button(dialog, "btn")->text(), tr28("OK"));
    ASSERT_TRUE(dialog->findChild<QLabel*>("icon"));
    EXPECT_EQ(dialog->findChild<QLabel*>("icon")->size(), QSize(145, 147));
    EXPECT_EQ(dialog->size(), QSize(650, 434));
    // Unlike the contact dialog, which is application-modal, this one leaves other windows usable.
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    ASSERT_TRUE(dialog->titleWidget());
    EXPECT_EQ(dialog->titleWidget()->objectName(), "titlebar");

    // Known now: a new dialog shows it at once, without a request.
    QPointer<QWidget> guard(dialog);
    button(dialog, "closebtn")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());
    auto* again = open<ObtainExclusiveCustomerServiceWindow>(ViewType::ObtainExclusiveCustomerService);
    ASSERT_TRUE(again);
    // The tips fetched earlier are kept, so the new dialog shows them at once.
    EXPECT_EQ(shownContent(again), shownText(QString::fromStdString(tips)));
    // Still two: no fetch was made for this dialog.
    EXPECT_EQ(tipsRequests(), before + 2);
}
