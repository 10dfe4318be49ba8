// The client-log upload against the local operator stand-in and the real
// archiver: the pushed request collects the log files into a private
// folder, archives them, uploads the archive with the pushed token and
// reports its address; archiver and upload failures end the flow. The
// folder with the copy of the logs goes on every path.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LauncherInfo.h"
#include "LogCapture.h"
#include "PushSrv.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "utils.h"

using nlohmann::json;

namespace {

const char* const kUploadPath = "/uxc/file/new/";
const char* const kReportPath = "/api/v1/uploaded-log";
const char* const kRealArchiver = "/usr/bin/7za";
// A file-platform token that must never appear in any log line; every test checks for it.
const char* const kFileToken = "ft-0b5e7d21-secret";
const char* const kDemoUrl = "https://127.0.0.1/uxc/file/demo/client-log.zip";

// ASSERT here returns only from this helper; the QFile destructor closes and flushes the file.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// Owner-only read, write and execute, so the script can be started as the archiver; the cases
// below read the archive path from its second argument, $2.
void writeScript(const QString& path, const QByteArray& body)
{
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void settle(int ms = 300)
{
    TestEnv::waitFor([] { return false; }, ms);
}

// Worker-pool steps are over: the upload and anything it logs.
void drainWorkers()
{
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
}

class LogUploadTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(QFileInfo(kRealArchiver).isExecutable()) << "p7zip-full is not installed (scripts/setup-deps)";
        session = getModel<UserSessionModel>();
        ASSERT_TRUE(session);
        // The report carries the session's own user id.
        if (session->userInfo().user_id.empty()) {
            bool done = false;
            session->getUserInfo([&](ModelResult, UserSession::GetUserInfo::Res) { done = true; });
            ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000));
        }
        userId = session->userInfo().user_id;
        ASSERT_FALSE(userId.empty());

        // A fresh folder for each test, numbered by this counter, so no test sees another's files
        // or leftover copies.
        static int counter = 0;
        base = TestEnv::root() + QStringLiteral("/logupload-%1").arg(++counter);
        logDir = base + "/logs";
        tempParent = base + "/tmp";
        ASSERT_TRUE(QDir().mkpath(logDir));
        ASSERT_TRUE(QDir().mkpath(tempParent));
        // The log folder holds three log files, a Markdown file, a file in a sub-folder and a link
        // to a file outside; only the three log files may reach the archive.
        ASSERT_TRUE(QDir().mkpath(logDir + "/archive"));
        writeFile(logDir + "/qamlog.txt", "main log line 1\nmain log line 2\n");
        writeFile(logDir + "/rtclog.txt", "media log\n");
        writeFile(logDir + "/qam log 2.log", "rotated log with a blank in its name\n");
        writeFile(logDir + "/notes.md", "not a log\n");
        writeFile(logDir + "/archive/old.txt", "in a sub-folder\n");
        writeFile(base + "/outside.txt", "reached only through a link\n");
        ASSERT_TRUE(QFile::link(base + "/outside.txt", logDir + "/linked.txt"));

        session->setLogSourceDir(logDir);
        session->setLogTempPrefix(tempParent + "/qamlogs");
        session->setLogUploadUrl(server.baseUrl() + kUploadPath);
        session->setArchiverPath(kRealArchiver);
        // The user-info fetch above must not count among the requests the tests inspect.
        server.clearRequests();
    }

    void TearDown() override
    {
        // Workers are drained first so no upload still runs when the defaults are put back.
        drainWorkers();
        session->setArchiverPath(UserSessionModel::kDefaultArchiverPath);
        session->setLogUploadUrl(UserSessionModel::kDefaultLogUploadUrl);
        session->setLogSourceDir(LauncherInfo::appDataPath(0));
        session->setLogTempPrefix(LauncherInfo::appDataPath(1));
        StandInFixture::TearDown();
    }

    PushDataType::UploadLog push() const
    {
        PushDataType::UploadLog record;
        // A user id unlike the session's, so the report can be shown to carry the session's own
        // id.
        record.user_id = "u-from-the-push";
        record.token = kFileToken;
        return record;
    }

    // Each request's private folder is made directly under tempParent; an empty list means every
    // copy was removed.
    QStringList tempFolders() const
    {
        return QDir(tempParent).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The archive's entries, unpacked with the real archiver.
    std::map<std::string, std::string> unpack(const std::string& archive)
    {
        const QString dir = base + QStringLiteral("/unpacked-%1").arg(++unpacked);
        QDir().mkpath(dir);
        // The archive is written to disk so the real archiver can extract it into dir with -o,
        // answering yes to every prompt with -y.
        writeFile(dir + ".zip", QByteArray(archive.data(), static_cast<int>(archive.size())));
        QProcess p;
        p.start(kRealArchiver, { "x", "-y", "-o" + dir, dir + ".zip" });
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        std::map<std::string, std::string> out;
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            // Only top-level entries are read; a folder shows as "<dir>" so a copied sub-folder
            // would stand out.
            out[f.fileName().toStdString()] = f.isDir() ? "<dir>" : file.readAll().toStdString();
        }
        return out;
    }

    std::shared_ptr<UserSessionModel> session;
    std::string userId;
    QString base;
    QString logDir;
    QString tempParent;
    int unpacked = 0;
};

TEST_F(LogUploadTest, PushedRequestUploadsArchiveAndReportsIt)
{
    LogCapture log;
    // before and after bracket the report's end_time in whole seconds.
    const int64_t before = Util::currentSecs();
    Q_EMIT ZorApplication::instance()->pushService()->sigPushUploadLog(push());
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kReportPath).empty(); }, 60000));
    const int64_t after = Util::currentSecs();

    const auto uploads = server.requestsTo(kUploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    const StandIn::Request& up = uploads[0];
    EXPECT_EQ(up.method, "POST");
    // The file platform's own credential, as pushed: no "Bearer".
    EXPECT_EQ(up.header("Authorization"), kFileToken);
    EXPECT_EQ(up.header("Content-Type"), "application/x-www-form-urlencoded");
    ASSERT_GE(up.body.size(), 4u);
    // The body must start with the zip signature, so the archive is sent as raw bytes.
    EXPECT_EQ(up.body.substr(0, 4), std::string("PK\x03\x04", 4));

    // The log files of the folder itself, copied whole; nothing else.
    const auto entries = unpack(up.body);
    const std::map<std::string, std::string> expected {
        { "qamlog.txt", "main log line 1\nmain log line 2\n" },
        { "rtclog.txt", "media log\n" },
        { "qam log 2.log", "rotated log with a blank in its name\n" },
    };
    EXPECT_EQ(entries, expected);

    const auto reports = server.requestsTo(kReportPath);
    ASSERT_EQ(reports.size(), 1u);
    const json report = reports[0].json();
    EXPECT_EQ(report["user_id"], userId);
    EXPECT_EQ(report["url"], kDemoUrl);
    // begin_time is 0 and end_time an unsigned number inside the before-after bracket.
    EXPECT_EQ(report["begin_time"], 0);
    ASSERT_TRUE(report["end_time"].is_number_unsigned());
    EXPECT_GE(report["end_time"].get<int64_t>(), before);
    EXPECT_LE(report["end_time"].get<int64_t>(), after);
    EXPECT_EQ(report["ext"], "zip");

    // The private folder is gone after the upload.
    EXPECT_TRUE(tempFolders().isEmpty()) << tempFolders().join(",").toStdString();
    // Workers are drained before the log check so lines they log are captured too.
    drainWorkers();
    EXPECT_FALSE(log.contains(kFileToken));
}

TEST_F(LogUploadTest, EachRequestGetsItsOwnPrivateFolder)
{
    // Two requests within the same second, the second while the first is
    // still under way.
    session->uploadLogfiles(push());
    // The folder exists as soon as the call returns, before any archiving finishes.
    const QStringList first = tempFolders();
    session->uploadLogfiles(push());
    const QStringList both = tempFolders();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(both.size(), 2);
    for (const QString& name : both) {
        EXPECT_TRUE(name.startsWith("qamlogs")) << name.toStdString();
        const QFileInfo info(tempParent + "/" + name);
        // Neither group nor others may have any permission on a private folder.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                  QFileDevice::Permissions()) << name.toStdString();
    }

    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kReportPath).size() == 2; }, 60000));
    const auto uploads = server.requestsTo(kUploadPath);
    ASSERT_EQ(uploads.size(), 2u);
    // Both uploads carry the same three log files.
    EXPECT_EQ(unpack(uploads[0].body).size(), 3u);
    EXPECT_EQ(unpack(uploads[1].body).size(), 3u);
    EXPECT_TRUE(tempFolders().isEmpty());
}

TEST_F(LogUploadTest, ArchiverFailureEndsTheFlow)
{
    const QString bin = base + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    // Each case installs an archiver that fails in its own way and expects one line naming that
    // failure.
    struct Case {
        const char* name;
        QString archiver;
        QByteArray script; // empty: no file is written
        std::string line;
    };
    const std::vector<Case> cases {
        // An archive was written, but the archiver said it failed.
        { "exit 1 with an archive", bin + "/exit1", "printf 'PK\\003\\004partial' > \"$2\"\nexit 1", "archive fail, exit code 1" },
        { "exit 0 without an archive", bin + "/noarchive", "exit 0", "archive fail, exit code 0, archive size -1" },
        { "exit 0 with an empty archive", bin + "/empty", ": > \"$2\"\nexit 0", "archive fail, exit code 0, archive size 0" },
        { "killed", bin + "/killed", "printf 'PK' > \"$2\"\nkill -9 $$", "archive fail, exit code -1" },
        { "missing archiver", bin + "/missing", "", "start archiver fail" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty script writes no file, so the archiver path names nothing and cannot be
        // started.
        if (!c.script.isEmpty())
            writeScript(c.archiver, c.script);
        session->setArchiverPath(c.archiver);
        LogCapture log;
        session->uploadLogfiles(push());
        ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains(c.line); }, 30000)) << log.text();
        settle();
        drainWorkers();
        EXPECT_TRUE(server.requestsTo(kUploadPath).empty());
        EXPECT_TRUE(server.requestsTo(kReportPath).empty());
        EXPECT_TRUE(tempFolders().isEmpty()) << tempFolders().join(",").toStdString();
        EXPECT_FALSE(log.contains(kFileToken));
    }
}

TEST_F(LogUploadTest, UploadFailureEndsTheFlow)
{
    auto dropped = [] {
        StandIn::Reply r = StandIn::Reply::json(json::object());
        r.dropConnection = true;
        return r;
    };
    struct Case {
        const char* name;
        StandIn::Reply reply;
        std::string line;
    };
    // Transport and status failures log "request error"; an answer without a usable url fails
    // while it is read.
    const std::vector<Case> cases {
        { "status 500", StandIn::Reply::error(500, 500, "storage down"), "request error" },
        { "status 403", StandIn::Reply::error(403, 403, "bad token"), "request error" },
        { "dropped", dropped(), "request error" },
        // Uploaded, but the answer gives no address to report.
        { "no url", StandIn::Reply::json({ { "code", 0 } }), "key 'url' not found" },
        { "url not text", StandIn::Reply::json({ { "url", 5 } }), "type must be string" },
        { "not JSON", StandIn::Reply::text("<html>ok</html>"), "parse error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared per case so an earlier case's upload cannot end this case's wait.
        server.clearRequests();
        server.reply("POST", kUploadPath, c.reply);
        LogCapture log;
        session->uploadLogfiles(push());
        ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kUploadPath).empty(); }, 60000));
        drainWorkers();
        settle();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_TRUE(server.requestsTo(kReportPath).empty());
        EXPECT_TRUE(tempFolders().isEmpty()) << tempFolders().join(",").toStdString();
        EXPECT_FALSE(log.contains(kFileToken));
        // Transport failures also log the upload address.
        if (c.line == "request error") {
            EXPECT_TRUE(log.contains(server.baseUrl() + kUploadPath)) << log.text();
        }
    }
}

TEST_F(LogUploadTest, MissingLogFolderStopsBeforeAnything)
{
    session->setLogSourceDir(base + "/no-such-folder");
    LogCapture log;
    session->uploadLogfiles(push());
    // Checked right after the call without waiting: the missing folder is found and logged before
    // anything is copied or sent.
    EXPECT_TRUE(log.contains("path don't exist " + (base + "/no-such-folder").toStdString()));
    settle();
    EXPECT_TRUE(tempFolders().isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LogUploadTest, UploadOfAModelThatIsGoneRemovesFolderAndSendsNoReport)
{
    const QString dir = tempParent + "/manual";
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(dir + "/log.zip", "PK\x03\x04 not really a zip");
    StandIn::Reply slow = StandIn::Reply::json({ { "url", kDemoUrl } });
    // The reply is held 300 ms, so the upload is still waiting when its model is destroyed.
    slow.delayMs = 300;
    server.reply("POST", kUploadPath, slow);
    {
        // own goes out of scope right after the upload starts, so the answer arrives for a model
        // that is gone.
        auto own = std::make_shared<UserSessionModel>();
        own->setLogUploadUrl(server.baseUrl() + kUploadPath);
        own->uploadLogZip(kFileToken, (dir + "/log.zip").toStdString(), dir.toStdString());
    }
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kUploadPath).empty(); }, 30000));
    drainWorkers();
    settle();
    // The folder named in the call is removed even so, and no report is sent.
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(server.requestsTo(kReportPath).empty());
}

TEST_F(LogUploadTest, ModelGoneWhileArchivingRemovesTheCopy)
{
    // An archiver that has not finished when its model goes away.
    const QString hung = base + "/hung-archiver";
    // exec makes the sleep the archiver process itself, which stays running for 600 s unless
    // stopped.
    writeScript(hung, "exec sleep 600");
    auto own = std::make_shared<UserSessionModel>();
    own->setArchiverPath(hung);
    own->setLogSourceDir(logDir);
    own->setLogTempPrefix(tempParent + "/qamlogs");
    own->setLogUploadUrl(server.baseUrl() + kUploadPath);
    own->uploadLogfiles(push());
    ASSERT_EQ(tempFolders().size(), 1);
    // The log files are copied into the private folder before the archiver runs.
    EXPECT_TRUE(QFileInfo::exists(tempParent + "/" + tempFolders()[0] + "/qamlog.txt"));
    own.reset();
    // Checked right after reset, without waiting: destroying the model removes the copy at once.
    EXPECT_TRUE(tempFolders().isEmpty()) << tempFolders().join(",").toStdString();
    settle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LogUploadTest, UnreadableArchiveIsNotUploaded)
{
    // The folder is there, the archive in it is not.
    const QString dir = tempParent + "/none";
    ASSERT_TRUE(QDir().mkpath(dir));
    writeFile(dir + "/qamlog.txt", "copied log\n");
    LogCapture log;
    const std::string missing = (dir + "/log.zip").toStdString();
    // uploadLogZip with an archive that does not exist: the open fails, the folder is removed, and
    // nothing is sent.
    session->uploadLogZip(kFileToken, missing, dir.toStdString());
    drainWorkers();
    EXPECT_TRUE(log.contains("open file fail, " + missing));
    EXPECT_FALSE(QFileInfo::exists(dir));
    settle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LogUploadTest, ReportReadsTheAddressFromTheAnswer)
{
    // The upload answer's url becomes the report's address; other members such as size are
    // ignored.
    session->reportLogicLoguploaded(R"({"url": "https://files.example/l/2.zip", "size": 3})");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kReportPath).empty(); }, 15000));
    const json report = server.requestsTo(kReportPath)[0].json();
    EXPECT_EQ(report["user_id"], userId);
    EXPECT_EQ(report["url"], "https://files.example/l/2.zip");
    EXPECT_EQ(report["ext"], "zip");

    server.clearRequests();
    LogCapture log;
    // An array, a null url and an empty text each fail to be read, log one JSON exception and send
    // no report.
    for (const char* answer : { "[]", "{\"url\": null}", "" })
        session->reportLogicLoguploaded(answer);
    settle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(log.count("[json.exception."), 3u) << log.text();
}

TEST(LogUploadFolders, RemoveLogDirRemovesOnlyTheNamedFolder)
{
    const QString dir = TestEnv::root() + "/remove-me";
    ASSERT_TRUE(QDir().mkpath(dir + "/nested/deeper"));
    writeFile(dir + "/nested/deeper/a.txt", "x");
    // removeLogDir removes the folder with everything nested in it.
    EXPECT_TRUE(UserSessionModel::removeLogDir(dir.toStdString()));
    EXPECT_FALSE(QFileInfo::exists(dir));

    // An empty path would name the working directory.
    const QString cwd = QDir::currentPath();
    const QStringList before = QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // An empty path is refused; the working directory's listing is compared before and after to
    // show nothing in it was touched.
    EXPECT_FALSE(UserSessionModel::removeLogDir(""));
    EXPECT_EQ(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

}
