// The operator's current announcement, shown once per notice id: asked for
// after user-record updates, opened over the main window through the view
// manager, remembered in the settings store across runs.
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AnnouncementModel.h"
#include "LogCapture.h"
#include "RepositoryModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"

using nlohmann::json;

namespace {

// The notice endpoint; queries() counts the requests the server has received on this path.
const char kNotice[] = "/api/v1/notices/@current";
// The view manager's line for the announcement window (3) over the main window (7).
const char kRouteLine[] = "ZorViewManagerImpl::Route|route to 3, parent 7";

// Waits out pending work through TestEnv::drain, so the checks that follow see the effects of
// replies already in flight.
void drain()
{
    TestEnv::drain();
}

class AnnouncementShow : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        repo = getModel<RepositoryModel>();
        // No remembered ids at the start, so the default reply nt-301 that the first test relies
        // on counts as new.
        repo->setShowedAnnouncement({});
        session = getModel<UserSessionModel>();
        model = std::make_shared<AnnouncementModel>();
        // A new model per test, initialised before any showAnnouncement call, so hasShown() starts
        // out false each time.
        model->init();
    }

    void TearDown() override
    {
        // Draining before the model is released lets queued replies finish first; the stored ids
        // are then cleared again for the next test.
        drain();
        model.reset();
        repo->setShowedAnnouncement({});
        StandInFixture::TearDown();
    }

    // Sets what the server answers on the notice path; delayMs holds the reply back, leaving a
    // window in which a second update or the model's release can happen.
    void answer(const std::string& id, const std::string& content, int delayMs = 0)
    {
        StandIn::Reply reply = StandIn::Reply::json({ { "notice_id", id }, { "content", content } });
        reply.delayMs = delayMs;
        server.reply("GET", kNotice, reply);
    }

    // What a user-record update calls. Invoked directly: the session's signal
    // would also wake the other models that follow it (the push socket).
    void userInfoUpdated() { model->showAnnouncement(); }

    // Signs out a user cached by an earlier test, then fetches the record.
    void fetchUserAfresh()
    {
        if (!session->userInfo().user_id.empty()) {
            session->logout();
            ASSERT_TRUE(TestEnv::waitFor([&] { return session->userInfo().user_id.empty(); }, 15000));
            signIn(kOffset);
        }
        // The callback only marks the fetch as done; the announcement is driven by the session's
        // user-record update, not by this callback.
        bool fetched = false;
        session->getUserInfo([&fetched](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
    }

    size_t queries() const { return server.requestsTo(kNotice).size(); }

    std::shared_ptr<RepositoryModel> repo;
    std::shared_ptr<UserSessionModel> session;
    std::shared_ptr<AnnouncementModel> model;
};

TEST_F(AnnouncementShow, NewNoticeOpensOnceOverTheMainWindowAndIsRemembered)
{
    LogCapture log;
    // The whole road: the session fetches the user record and announces it.
    fetchUserAfresh();
    // The route line is the sign that the window opened; draining afterwards lets any second
    // opening appear before the count is checked.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains(kRouteLine); }, 15000)) << log.text();
    drain();
    EXPECT_EQ(log.count(kRouteLine), 1u);
    // The initParams lines show the id and the content handed to the window as its open
    // parameters.
    EXPECT_TRUE(log.contains("initParams key=id, value=nt-301")) << log.text();
    EXPECT_TRUE(log.contains("initParams key=content, value=<p>系统将于")) << log.text();
    // The id is stored in the repository as soon as the window opens.
    EXPECT_EQ(repo->showedAnnouncement(), QStringList { "nt-301" });
    EXPECT_TRUE(model->hasShown());

    // Shown in this run: later updates ask nothing more.
    const size_t before = queries();
    userInfoUpdated();
    userInfoUpdated();
    drain();
    // Once a window has opened in this run, showAnnouncement returns without querying, so the
    // request count stays where it was.
    EXPECT_EQ(queries(), before);
    EXPECT_EQ(log.count(kRouteLine), 1u);
}

TEST_F(AnnouncementShow, NoticeShownInAnEarlierRunOpensNothing)
{
    // The list a previous run left behind.
    repo->setShowedAnnouncement({ "nt-100", "nt-301" });
    LogCapture log;
    userInfoUpdated();
    drain();
    // The notice is still asked for once, but nt-301 is already in the stored list, so nothing
    // opens and the list stays as it was.
    EXPECT_EQ(queries(), 1u);
    EXPECT_FALSE(log.contains("route to 3"));
    EXPECT_EQ(repo->showedAnnouncement(), (QStringList { "nt-100", "nt-301" }));
    // hasShown stays false because the only notice on offer had already been seen.
    EXPECT_FALSE(model->hasShown());

    // Nothing opened, so the next update asks again; a new notice then shows.
    answer("nt-302", "<p>new</p>");
    userInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains(kRouteLine); }, 15000));
    EXPECT_EQ(queries(), 2u);
    // The new id is appended after those already stored.
    EXPECT_EQ(repo->showedAnnouncement(), (QStringList { "nt-100", "nt-301", "nt-302" }));
}

TEST_F(AnnouncementShow, AnswersThatOpenNothingLeaveTheNextUpdateToTryAgain)
{
    struct Case {
        const char* name;
        StandIn::Reply reply;
    };
    StandIn::Reply dropped = StandIn::Reply::json({ { "notice_id", "nt-9" }, { "content", "<p>x</p>" } });
    dropped.dropConnection = true;
    // Each case is an answer that opens no window: empty content, no notice fields, an HTTP error
    // status or a dropped connection; none may store an id or set hasShown.
    const Case cases[] = {
        { "empty content", StandIn::Reply::json({ { "notice_id", "nt-9" }, { "content", "" } }) },
        { "no notice", StandIn::Reply::json(json::object()) },
        { "server error", StandIn::Reply::error(500, 5000, "internal error") },
        { "refused", StandIn::Reply::error(404, 4004, "no notice") },
        { "connection dropped", dropped },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that each case sees exactly one query.
        server.clearRequests();
        server.reply("GET", kNotice, c.reply);
        LogCapture log;
        userInfoUpdated();
        drain();
        EXPECT_EQ(queries(), 1u);
        EXPECT_FALSE(log.contains("route to 3"));
        EXPECT_TRUE(repo->showedAnnouncement().isEmpty());
        EXPECT_FALSE(model->hasShown());
    }

    // The same id nt-9, now with content, still opens afterwards, which shows that none of the
    // failed answers marked it as seen.
    answer("nt-9", "<p>x</p>");
    LogCapture log;
    userInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains(kRouteLine); }, 15000));
    EXPECT_EQ(repo->showedAnnouncement(), QStringList { "nt-9" });
}

TEST_F(AnnouncementShow, TwoUpdatesBeforeTheAnswerOpenOneWindow)
{
    // The 300 ms delay keeps the first query unanswered while the second update arrives, so both
    // queries reach the server.
    answer("nt-301", "<p>maintenance</p>", 300);
    LogCapture log;
    userInfoUpdated();
    userInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return queries() == 2; }, 15000));
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains(kRouteLine); }, 15000));
    drain();
    // Two answers for the same notice open a single window and store the id only once.
    EXPECT_EQ(log.count(kRouteLine), 1u);
    EXPECT_EQ(repo->showedAnnouncement(), QStringList { "nt-301" });
}

TEST_F(AnnouncementShow, ModelGoneBeforeTheAnswerDoesNothing)
{
    answer("nt-301", "<p>late</p>", 300);
    LogCapture log;
    userInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return queries() == 1; }, 15000));
    // The model is released while its query is still pending; the late answer must neither open a
    // window nor store the id.
    model.reset();
    drain();
    EXPECT_FALSE(log.contains("route to 3"));
    EXPECT_TRUE(repo->showedAnnouncement().isEmpty());
}

TEST_F(AnnouncementShow, QueryResultCarriesContentAndIdOnlyOnSuccess)
{
    struct Case {
        const char* name;
        StandIn::Reply reply;
        bool success;
        std::string content;
        std::string id;
    };
    // A failing reply whose body still carries notice_id must leave both content and id empty in
    // the result.
    const Case cases[] = {
        { "notice", StandIn::Reply::json({ { "notice_id", "nt-5" }, { "content", "<b>hi</b>" } }), true, "<b>hi</b>",
          "nt-5" },
        { "failure with a body", StandIn::Reply::error(500, 5000, "boom", "", { { "notice_id", "nt-6" } }), false, "",
          "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", kNotice, c.reply);
        bool called = false;
        ModelResult result;
        Announcement::GetAnnouncements::Res res;
        // The callback captures locals by reference; the wait below keeps them alive until it has
        // run.
        model->getAnnouncements([&](ModelResult r, Announcement::GetAnnouncements::Res got) {
            called = true;
            result = r;
            res = got;
        });
        ASSERT_TRUE(TestEnv::waitFor([&] { return called; }, 15000));
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(res.content, c.content);
        EXPECT_EQ(res.notice_id, c.id);
    }
}

TEST_F(AnnouncementShow, StoredIdsAreComparedExactlyAndKeptOnce)
{
    repo->setShowedAnnouncement({ "a", "b" });
    // Marking an id that is already stored leaves the list unchanged, while a new id is appended
    // at the end.
    model->setAnnouncementShowed("a");
    EXPECT_EQ(repo->showedAnnouncement(), (QStringList { "a", "b" }));
    model->setAnnouncementShowed("c");
    EXPECT_EQ(repo->showedAnnouncement(), (QStringList { "a", "b", "c" }));

    struct Case {
        const char* id;
        bool shown;
    };
    // Ids match only by exact string equality, so a different case, a trailing space, the empty
    // string or a longer id that contains a stored one all fail to match.
    for (const Case& c : { Case { "a", true }, Case { "c", true }, Case { "A", false }, Case { "a ", false },
                           Case { "", false }, Case { "ab", false } }) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(model->isAnnouncementShowed(c.id), c.shown);
    }
}

}
