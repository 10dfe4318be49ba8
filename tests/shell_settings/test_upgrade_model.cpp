// The upgrade model against the local operator stand-in: the version check
// and its decision, the versions already shown, and getting, checking and
// starting the installer.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LauncherInfo.h"
#include "LogCapture.h"
#include "RepositoryModel.h"
#include "StandInFixture.h"
#include "ShellTestSupport.h"
#include "UpgradeTestSupport.h"
#include "UserSessionModel.h"

using nlohmann::json;
using namespace UpgradeTest;

namespace {

// The result and response of one checkNeedUpgrade call, copied out of the callback so the test can
// read them after the wait has ended.
struct CheckAnswer {
    ModelResult result;
    Upgrade::CheckNeedUpgrade::Res res;
};

// What a download callback reported. calls stays 0 while a started transfer answers only through
// the model's signals, and becomes 1 when the model refuses the start and answers at once.
struct DownloadAnswer {
    ModelResult result;
    int calls = 0;
};

// Each test gets an UpgradeModel of its own and an installer served by the local server. The
// version record carries the MD5 of exactly those served bytes, so a download of them passes the
// model's check.
class UpgradeModelTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // The sign-in above ran the application's upgrade check; let it end.
        drain();
        ShellTest::closeEverything();
        // The test's own model is made only after the drain, and init is called on it before any
        // other use.
        model = std::make_shared<UpgradeModel>();
        model->init();
        bytes = packageBytes();
        // The record's address points at kPackagePath on the local server, and its MD5 is that of
        // the bytes served on the next line; both tests and record must change together.
        record = versionRecord(server.baseUrl() + kPackagePath, md5Of(bytes));
        serveInstaller(server, bytes);
    }

    void TearDown() override
    {
        // Cancelling and draining before the files are removed lets a running transfer end first.
        // The model is released before the base TearDown.
        if (model) {
            model->cancelDownloadUpgradePackage();
            drain();
            removePackages(*model);
        }
        model.reset();
        drain();
        StandInFixture::TearDown();
    }

    // Waits up to 15 seconds for the callback, which must fire exactly once. On a timeout the
    // failed expectation is recorded and a default CheckAnswer comes back, so callers go on with
    // empty values instead of throwing on the optional.
    CheckAnswer check()
    {
        std::optional<CheckAnswer> out;
        int calls = 0;
        model->checkNeedUpgrade([&](ModelResult r, Upgrade::CheckNeedUpgrade::Res res) {
            ++calls;
            out = CheckAnswer { std::move(r), res };
        });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000)) << "no answer";
        EXPECT_EQ(calls, 1);
        return out.value_or(CheckAnswer {});
    }

    // Starts a download; the answer is filled only when the model answers.
    std::shared_ptr<DownloadAnswer> download()
    {
        // The answer is shared with the callback, so it stays valid when the model calls back
        // after download() has returned; a captured local would be gone by then.
        auto answer = std::make_shared<DownloadAnswer>();
        model->downloadUpgradePackage([answer](ModelResult r, Upgrade::DownloadUpgradePackage::Res) {
            ++answer->calls;
            answer->result = std::move(r);
        });
        return answer;
    }

    // Counts the requests the server logged for the installer path, which tells a real transfer
    // from a file that was already on disk.
    int installerRequests() const { return static_cast<int>(server.requestsTo(kPackagePath).size()); }

    std::shared_ptr<UpgradeModel> model;
    std::string bytes;
    json record;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so the comparison with the served bytes
    // simply fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Installs the downloaded package and waits for the answer.
ModelResult installNow(UpgradeModel& model)
{
    // The callback's result is copied out; if nothing comes within 30 seconds the failed
    // expectation is recorded and a default ModelResult is returned.
    bool done = false;
    ModelResult out;
    model.installUpgradePackage([&](ModelResult r, Upgrade::InstallUpgradePackage::Res) {
        out = r;
        done = true;
    });
    EXPECT_TRUE(TestEnv::waitFor([&] { return done; }, 30000));
    return out;
}

}

// ---- check and decision ------------------------------------------------------

TEST_F(UpgradeModelTest, DecisionComparesVersionCodesWithOurOwn)
{
    // The table below is built around our own version code being 45; the assertion stops the test
    // if that ever differs.
    ASSERT_EQ(AppEnvironment::instance()->appId(), 45);
    // need is true when the offer is newer than 45 or 45 is below min_supported_version; force
    // only in the second case. For example {46, 44}: the offer 44 is older, but 46 > 45 means ours
    // is unsupported, so both need and force hold. The last row shows that force_update does not
    // count.
    const struct {
        int minSupported;
        int version;
        bool forceUpdate;
        bool need;
        bool force;
    } cases[] = {
        { 40, 45, false, false, false }, // the same version: nothing to do
        { 40, 44, false, false, false },
        { 40, 46, false, true, false },  // optional
        { 45, 46, false, true, false },  // our own is still supported
        { 46, 46, false, true, true },   // forced
        { 46, 44, false, true, true },   // forced even when the offer is older
        { 40, 45, true, false, false },  // the server's flag decides nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minSupported << "/" << c.version << "/" << c.forceUpdate);
        json r = record;
        r["min_supported_version"] = c.minSupported;
        r["version"] = c.version;
        r["force_update"] = c.forceUpdate;
        // Each pass replaces the kVersionV2 reply, so every check sees only its own record.
        server.reply("GET", kVersionV2, StandIn::Reply::json(r));
        const CheckAnswer a = check();
        EXPECT_TRUE(a.result.success);
        EXPECT_EQ(a.res.upgradeNeeded, c.need);
        // The model's getters must agree with the callback's response after each check.
        EXPECT_EQ(model->needUpgrade(), c.need);
        EXPECT_EQ(model->isForceUpgrade(), c.force);
        EXPECT_EQ(model->versionInfo().version, c.version);
    }
}

TEST_F(UpgradeModelTest, SignedInAsksOnVersionTwoSignedOutOnVersionOne)
{
    // The sign-in already asked once, so the log is cleared and only this check's requests are
    // counted.
    server.clearRequests();
    const CheckAnswer signedIn = check();
    EXPECT_TRUE(signedIn.result.success);
    ASSERT_EQ(server.requestsTo(kVersionV2).size(), 1u);
    EXPECT_TRUE(server.requestsTo(kVersionV1).empty());
    const StandIn::Request v2 = server.requestsTo(kVersionV2).front();
    EXPECT_FALSE(v2.token.empty());
    // The query parameters arrive as text, so the version code is compared as the string "45".
    EXPECT_EQ(v2.params.find("version_code")->second, "45");
    EXPECT_EQ(v2.params.find("package_name")->second, "com.korvane.pc.cloudphone");

    auto session = getModel<UserSessionModel>();
    session->logout();
    // The check is made only once the session has really ended; it then goes to kVersionV1 and
    // carries no token.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !session->isLoggedIn(); }, 15000));
    server.clearRequests();
    const CheckAnswer signedOut = check();
    EXPECT_TRUE(signedOut.result.success);
    EXPECT_TRUE(signedOut.res.upgradeNeeded) << "the stand-in offers 46";
    ASSERT_EQ(server.requestsTo(kVersionV1).size(), 1u);
    EXPECT_TRUE(server.requestsTo(kVersionV2).empty());
    EXPECT_TRUE(server.requestsTo(kVersionV1).front().token.empty());
}

TEST_F(UpgradeModelTest, TheRecordIsKeptWholeAndReplacedOnlyBySuccess)
{
    // The record is loaded once and read back field by field: every field the server sent is kept,
    // including the multi-line tips.
    ASSERT_TRUE(loadRecord(server, *model, record));
    CommonDataType::VersionInfo info = model->versionInfo();
    EXPECT_EQ(info.version, 46);
    EXPECT_EQ(info.min_supported_version, 40);
    EXPECT_EQ(info.tips, "1. 画面更流畅\n2. 修复已知问题");
    EXPECT_EQ(info.download_url, record["download_url"].get<std::string>());
    EXPECT_EQ(info.md5, md5Of(bytes));

    struct Failure {
        const char* name;
        StandIn::Reply reply;
        // Only the server error carries a code. For the dropped connection only the client's own
        // message is compared.
        std::optional<int> code; // the server's, when it sent one
        std::string message;
    };
    // A valid record is sent, but the connection is dropped, so the failure comes from the
    // transport and not from the content.
    StandIn::Reply dropped = StandIn::Reply::json(record);
    dropped.dropConnection = true;
    const Failure failures[] = {
        { "server error", StandIn::Reply::error(500, 1234, "boom", "出错了"), 1234, "出错了" },
        { "connection dropped", dropped, std::nullopt, "请求失败" },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        server.reply("GET", kVersionV2, f.reply);
        const CheckAnswer a = check();
        EXPECT_FALSE(a.result.success);
        if (f.code) {
            EXPECT_EQ(a.result.code, *f.code);
        }
        EXPECT_EQ(a.result.message, f.message);
        EXPECT_FALSE(a.res.upgradeNeeded);
        // Both failures must leave the record from the first load, version 46 with the same tips.
        EXPECT_EQ(model->versionInfo().version, 46) << "a failed check keeps the last record";
        EXPECT_EQ(model->versionInfo().tips, info.tips);
    }
}

TEST_F(UpgradeModelTest, NoAnswerOnceTheModelIsGone)
{
    StandIn::Reply slow = StandIn::Reply::json(record);
    // The reply is held for 300 ms so the test's reference to the model can be released while the
    // request is still in flight.
    slow.delayMs = 300;
    server.reply("GET", kVersionV2, slow);
    int calls = 0;
    model->checkNeedUpgrade([&](ModelResult, Upgrade::CheckNeedUpgrade::Res) { ++calls; });
    model.reset();
    // Once the server has logged the request, a further 800 ms and a drain leave time for the late
    // reply; it must not reach the callback.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kVersionV2).empty(); }, 15000));
    TestEnv::waitFor([] { return false; }, 800);
    drain();
    EXPECT_EQ(calls, 0);
}

// ---- versions already shown ------------------------------------------------------

TEST_F(UpgradeModelTest, ShownVersionsAreAppendedOnceAndKept)
{
    auto repo = getModel<RepositoryModel>();
    // The list starts as {"44"}. Marking 46 twice and then 47 gives 44, 46, 47 in that order, with
    // no duplicate 46.
    repo->setShowedUpgradeVersion({ "44" });
    LogCapture log;
    model->setUpgradeShowed(46);
    model->setUpgradeShowed(46);
    model->setUpgradeShowed(47);
    EXPECT_EQ(repo->showedUpgradeVersion(), QStringList({ "44", "46", "47" }));
    EXPECT_TRUE(hasLine(log, "info", "upgrade show, version=46"));
    EXPECT_TRUE(hasLine(log, "debug", "showed upgrade versions, [44,46,47]"));
    // The repository belongs to the application, so the list is emptied to keep it from reaching
    // later tests.
    repo->setShowedUpgradeVersion({});
}

// ---- download ------------------------------------------------------------------------

TEST_F(UpgradeModelTest, PackageNameComesFromTheAddressMadeSafe)
{
    // The file name is the last path segment of the address, with the query dropped. ".." falls
    // back to the default name whether it is written plainly or percent-encoded.
    // "..%2F..%2Fetc%2Fpasswd" keeps only what follows the last decoded slash, "passwd". ':' and
    // '|' become '_'. An empty path also gives the default name.
    const QString dir = QDir::fromNativeSeparators(LauncherInfo::appDataPath(2));
    const struct {
        std::string url;
        QString name;
    } cases[] = {
        { "https://h/downloads/taldrix-2.6.0.tar.gz", "taldrix-2.6.0.tar.gz" },
        { "https://h/downloads/setup.pkg?sig=abc&token=x", "setup.pkg" },
        { "https://h/downloads/..", "taldrix_installer" },
        { "https://h/downloads/%2E%2E", "taldrix_installer" },
        { "https://h/a/..%2F..%2Fetc%2Fpasswd", "passwd" },
        { "https://h/", "taldrix_installer" },
        { "https://h", "taldrix_installer" },
        { "https://h/d/we%3Aird%7Cname", "we_ird_name" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        json r = record;
        r["download_url"] = c.url;
        ASSERT_TRUE(loadRecord(server, *model, r));
        // Every expected name has no slash, so the package always lies directly in the folder.
        EXPECT_EQ(model->packageFilePath(), dir + "/" + c.name);
    }
}

TEST_F(UpgradeModelTest, DownloadReportsProgressAndKeepsTheVerifiedInstaller)
{
    ASSERT_TRUE(loadRecord(server, *model, record));
    removePackages(*model);
    QSignalSpy progress(model.get(), &UpgradeModel::sigDownloadPackageProgress);
    QSignalSpy finish(model.get(), &UpgradeModel::sigDownloadPackageFinish);
    auto answer = download();
    // The answer is read right after the call returns: a transfer that starts has not used the
    // callback.
    EXPECT_EQ(answer->calls, 0) << "a started transfer answers through the signals only";
    ASSERT_TRUE(TestEnv::waitFor([&] { return finish.count() > 0; }, 15000));
    drain();
    ASSERT_EQ(finish.count(), 1);
    EXPECT_TRUE(finish.at(0).at(0).toBool());
    EXPECT_EQ(answer->calls, 0);
    ASSERT_GE(progress.count(), 1);
    // The last percent must be 100, and each signal must be strictly above the one before, so no
    // percent is repeated or goes back.
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    for (int i = 1; i < progress.count(); ++i)
        EXPECT_LT(progress.at(i - 1).at(0).toInt(), progress.at(i).at(0).toInt()) << "one signal per new percent";
    EXPECT_EQ(fileBytes(model->packageFilePath()), QByteArray::fromStdString(bytes));
    // Only the final installer is left in the folder, with no partial file beside it.
    EXPECT_EQ(downloadFolderFiles(*model), QStringList({ "taldrix-2.6.0.tar.gz" })) << "no part file left";
    // No error report with code 1998 was sent for a successful transfer.
    EXPECT_EQ(errorReports(server, 1998), 0);
    EXPECT_TRUE(model->packageFilePath().startsWith(QDir::fromNativeSeparators(LauncherInfo::appDataPath(2))))
        << "in the user's download folder";
}

TEST_F(UpgradeModelTest, VerifiedInstallerOnDiskIsNotDownloadedAgain)
{
    ASSERT_TRUE(loadRecord(server, *model, record));
    removePackages(*model);
    // The right bytes are written where the package belongs, so their MD5 already matches the
    // record.
    QDir().mkpath(QFileInfo(model->packageFilePath()).absolutePath());
    {
        QFile f(model->packageFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(bytes));
    }
    server.clearRequests();
    // Everything happens before the call returns, in this order.
    std::vector<std::string> order;
    // These connections have the model as their context and run on the same thread, so each push
    // happens inside the emit. The vector then shows the callback first, then progress 100, then
    // finish true.
    QObject::connect(model.get(), &UpgradeModel::sigDownloadPackageProgress, model.get(),
                     [&](int p) { order.push_back("progress " + std::to_string(p)); });
    QObject::connect(model.get(), &UpgradeModel::sigDownloadPackageFinish, model.get(),
                     [&](bool ok) { order.push_back(ok ? "finish true" : "finish false"); });
    model->downloadUpgradePackage([&](ModelResult r, Upgrade::DownloadUpgradePackage::Res) {
        order.push_back(r.success ? "callback ok" : "callback failed");
    });
    EXPECT_EQ(order, (std::vector<std::string> { "callback ok", "progress 100", "finish true" }));
    drain();
    // The drain gives any request time to arrive; none may be made to the installer path.
    EXPECT_EQ(installerRequests(), 0);
}

TEST_F(UpgradeModelTest, AStaleFileOnDiskIsReplaced)
{
    // Upper-case digits in the record match too.
    json r = record;
    // The record's MD5 is upper-cased. The download still succeeds below, so the comparison does
    // not depend on case.
    r["md5"] = QString::fromStdString(md5Of(bytes)).toUpper().toStdString();
    ASSERT_TRUE(loadRecord(server, *model, r));
    removePackages(*model);
    QDir().mkpath(QFileInfo(model->packageFilePath()).absolutePath());
    {
        QFile f(model->packageFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This content does not match the record, so the file must be replaced by one real
        // transfer.
        f.write("an older installer");
    }
    QSignalSpy finish(model.get(), &UpgradeModel::sigDownloadPackageFinish);
    auto answer = download();
    ASSERT_TRUE(TestEnv::waitFor([&] { return finish.count() > 0; }, 15000));
    EXPECT_TRUE(finish.at(0).at(0).toBool());
    EXPECT_EQ(answer->calls, 0);
    EXPECT_EQ(installerRequests(), 1);
    EXPECT_EQ(fileBytes(model->packageFilePath()), QByteArray::fromStdString(bytes));
}

TEST_F(UpgradeModelTest, FailedDownloadsKeepNothingAndAreReported)
{
    struct Case {
        const char* name;
        std::string served;   // what the stand-in sends
        int status;
        std::string md5;      // what the record says
        const char* log;      // error line expected
    };
    // Tampered content is served with status 200 but fails the MD5 check. 404 and 500 fail
    // earlier, as request errors.
    const Case cases[] = {
        { "content does not match the record", "a tampered installer", 200, md5Of(bytes), "package md5 mismatch" },
        { "not found", "no such file", 404, md5Of(bytes), "request error" },
        { "server error", "oops", 500, md5Of(bytes), "request error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json r = record;
        r["md5"] = c.md5;
        // The secret token in the query must not appear anywhere in the captured log.
        r["download_url"] = server.baseUrl() + kPackagePath + "?token=secret-value";
        ASSERT_TRUE(loadRecord(server, *model, r));
        removePackages(*model);
        serveInstaller(server, c.served, 0, c.status);
        // The request log is cleared for each case, so exactly one report with code 1998 is
        // expected per failure.
        server.clearRequests();
        QSignalSpy finish(model.get(), &UpgradeModel::sigDownloadPackageFinish);
        LogCapture log;
        auto answer = download();
        ASSERT_TRUE(TestEnv::waitFor([&] { return finish.count() > 0; }, 15000));
        EXPECT_FALSE(finish.at(0).at(0).toBool());
        EXPECT_EQ(answer->calls, 0);
        EXPECT_TRUE(hasLine(log, "error", c.log)) << log.text();
        EXPECT_FALSE(log.contains("secret-value")) << "addresses are masked in the log";
        // Neither a partial file nor the rejected file may remain; the folder's contents are
        // printed if it is not empty.
        EXPECT_TRUE(downloadFolderFiles(*model).isEmpty()) << downloadFolderFiles(*model).join(",").toStdString();
        EXPECT_TRUE(TestEnv::waitFor([&] { return errorReports(server, 1998) == 1; }, 15000));

        // Nothing to install: the failure left no installer behind.
        RecordingOpener opener;
        LogCapture installLog;
        EXPECT_FALSE(installNow(*model).success);
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_TRUE(hasLine(installLog, "error", "filepath empty"));
        // The report's transfer still logs on the pool: let it end before
        // the capture goes.
        drain();
    }
    // The good installer is served again after the failing ones.
    serveInstaller(server, bytes);
}

TEST_F(UpgradeModelTest, RefusedStartsAnswerTheCallback)
{
    // No address.
    json r = record;
    // With an empty address the model refuses before starting. It answers at once through the
    // callback with code -1 and a translated message, and sends no signals.
    r["download_url"] = "";
    ASSERT_TRUE(loadRecord(server, *model, r));
    QSignalSpy progress(model.get(), &UpgradeModel::sigDownloadPackageProgress);
    QSignalSpy finish(model.get(), &UpgradeModel::sigDownloadPackageFinish);
    auto noUrl = download();
    EXPECT_EQ(noUrl->calls, 1);
    EXPECT_FALSE(noUrl->result.success);
    EXPECT_EQ(noUrl->result.message, QCoreApplication::translate("UpgradeModel", "No download URL").toStdString());
    EXPECT_EQ(noUrl->result.code, -1);
    // Nothing started, so there is nothing to cancel.
    EXPECT_FALSE(model->cancelDownloadUpgradePackage()) << "nothing started";

    // A download already running.
    ASSERT_TRUE(loadRecord(server, *model, record));
    removePackages(*model);
    // The installer is served with the third argument set, so the first transfer is still running
    // when the second call comes.
    serveInstaller(server, bytes, 16 * 1024);
    auto first = download();
    auto second = download();
    EXPECT_EQ(first->calls, 0);
    // The second call is refused at once through its callback, while the first answers only
    // through the signals.
    EXPECT_EQ(second->calls, 1);
    EXPECT_FALSE(second->result.success);
    EXPECT_EQ(second->result.message,
              QCoreApplication::translate("UpgradeModel", "A download task is running").toStdString());
    // The first one goes on to its end.
    ASSERT_TRUE(TestEnv::waitFor([&] { return finish.count() > 0; }, 30000));
    EXPECT_TRUE(finish.at(0).at(0).toBool());
    // The refused call sent no request of its own.
    EXPECT_EQ(installerRequests(), 1);
    serveInstaller(server, bytes);
}

TEST_F(UpgradeModelTest, CancelledDownloadReportsNothingAndANewOneCanStart)
{
    ASSERT_TRUE(loadRecord(server, *model, record));
    removePackages(*model);
    serveInstaller(server, bytes, 8 * 1024);
    QSignalSpy progress(model.get(), &UpgradeModel::sigDownloadPackageProgress);
    QSignalSpy finish(model.get(), &UpgradeModel::sigDownloadPackageFinish);
    auto first = download();
    ASSERT_TRUE(TestEnv::waitFor([&] { return progress.count() > 0; }, 15000)) << "the transfer runs";
    // The first cancel stops the running transfer; the second finds nothing to cancel.
    EXPECT_TRUE(model->cancelDownloadUpgradePackage());
    EXPECT_FALSE(model->cancelDownloadUpgradePackage());
    const int progressAtCancel = progress.count();

    // A new download starts at once, fast this time.
    serveInstaller(server, bytes);
    // The new call must start a transfer at once instead of being refused as a running one.
    auto second = download();
    EXPECT_EQ(second->calls, 0) << "started, not refused";
    ASSERT_TRUE(TestEnv::waitFor([&] { return finish.count() > 0; }, 15000));
    // Let the cancelled transfer end too: it must add nothing.
    drain();
    TestEnv::waitFor([] { return false; }, 300);
    drain();
    ASSERT_EQ(finish.count(), 1);
    EXPECT_TRUE(finish.at(0).at(0).toBool());
    EXPECT_GE(progress.count(), progressAtCancel);
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(errorReports(server, 1998), 0);
    EXPECT_EQ(fileBytes(model->packageFilePath()), QByteArray::fromStdString(bytes));
    // Only the complete installer is left.
    EXPECT_EQ(downloadFolderFiles(*model), QStringList({ "taldrix-2.6.0.tar.gz" }));
}

TEST_F(UpgradeModelTest, OnlyTheVerifiedPackageIsInstalledAndNothingReachesTheDesktop)
{
    const auto failure = [](const char* text) { return QCoreApplication::translate("UpgradeModel", text).toStdString(); };
    {
        LogCapture log;
        RecordingOpener opener;
        // With nothing downloaded the install fails at once with a translated message and logs
        // "filepath empty".
        EXPECT_EQ(installNow(*model).message, failure("No upgrade package has been downloaded"));
        EXPECT_TRUE(hasLine(log, "error", "filepath empty"));
        EXPECT_TRUE(opener.opened.empty());
    }
    ASSERT_TRUE(loadRecord(server, *model, record));
    removePackages(*model);
    QSignalSpy finish(model.get(), &UpgradeModel::sigDownloadPackageFinish);
    download();
    ASSERT_TRUE(TestEnv::waitFor([&] { return finish.count() > 0; }, 15000));
    ASSERT_TRUE(finish.at(0).at(0).toBool());
    const QString path = model->packageFilePath();

    {
        // Verified, but no version package: the unpacking refuses it.
        LogCapture log;
        RecordingOpener opener;
        const ModelResult result = installNow(*model);
        EXPECT_FALSE(result.success);
        // The user is told the kind of refusal; the details are logged.
        EXPECT_EQ(QString::fromStdString(result.message),
                  UpgradeModel::tr("The upgrade could not be installed: %1")
                      .arg(UpgradeModel::installFailureText(VersionInstall::Damaged)));
        EXPECT_TRUE(log.contains("list package fail")) << log.text();
        EXPECT_TRUE(opener.opened.empty());
    }
    {
        // Changed after the download.
        {
            // Appending changes the file after its verified download. The install checks it again
            // and refuses before anything is opened.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("appended");
        }
        LogCapture log;
        RecordingOpener opener;
        EXPECT_EQ(installNow(*model).message,
                  failure("The upgrade package has changed since its download. Please download it again"));
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_TRUE(hasLine(log, "error", "package check failed")) << log.text();
    }
    {
        // Removed after the download.
        ASSERT_TRUE(QFile::remove(path));
        RecordingOpener opener;
        EXPECT_FALSE(installNow(*model).success);
        EXPECT_TRUE(opener.opened.empty());
    }
}
