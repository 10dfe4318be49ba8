// The extra trusted CA: libcurl's bundle and Qt's default configuration.
// The variable is read once per process, so each setting of it is checked in
// a fresh copy of this binary (a "threadsafe" death test re-executes it).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TlsTrust.h"
#include "test_http_common.h"

using StandIn::Reply;

namespace {

constexpr char kVariable[] = "TALDRIX_EXTRA_CA_FILE";
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// Collects failed checks of a child process.
class Checks {
public:
    void expect(bool ok, const std::string& what)
    {
        if (!ok)
            m_failed << what << "\n";
    }
    std::string failures() const { return m_failed.str(); }

private:
    std::ostringstream m_failed;
};

// Runs body in a fresh process in which nothing has read the variable yet.
// The child reports what failed on stderr and exits 0 only when all held.
void inFreshProcess(const std::function<void(Checks&)>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Checks checks;
            body(checks);
            const std::string failed = checks.failures();
            std::fputs(failed.c_str(), stderr);
            TestEnv::cleanup();
            std::exit(failed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// One GET to a fresh stand-in with these certificates (null: the process's
// shared ones).
int fetchFromStandIn(bool* ok, const StandIn::Certificates* certs = nullptr)
{
    StandIn::OperatorStandIn::Options options;
    options.certificates = certs;
    StandIn::OperatorStandIn server(options);
    if (!server.start()) {
        *ok = false;
        return -2;
    }
    server.reply("GET", "/x", Reply::text("ok", "text/plain"));
    HttpResponse resp;
    std::string answer;
    *ok = HTTP::get(resp, server.baseUrl() + "/x", {}, &answer) && answer == "ok";
    server.stop();
    return resp.curlCode();
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}

TEST(TlsTrust, WithoutTheVariableLibcurlKeepsItsDefaultStore)
{
    inFreshProcess([](Checks& c) {
        qunsetenv(kVariable);
        const int before = QSslConfiguration::defaultConfiguration().caCertificates().size();
        c.expect(Platform::TlsTrust::extraCaFile().isEmpty(), "extraCaFile not empty");
        c.expect(Platform::TlsTrust::curlCaBundle().empty(), "a bundle was made");
        c.expect(Platform::TlsTrust::applyToQt(), "applyToQt failed");
        c.expect(QSslConfiguration::defaultConfiguration().caCertificates().size() == before, "Qt's CA list changed");

        // Read once: setting it now changes nothing.
        qputenv(kVariable, StandIn::Certificates::shared().caCert.c_str());
        c.expect(Platform::TlsTrust::extraCaFile().isEmpty(), "variable read again");
        c.expect(Platform::TlsTrust::curlCaBundle().empty(), "bundle made after the first read");

        bool ok = true;
        const int code = fetchFromStandIn(&ok);
        c.expect(!ok && code == CURLE_PEER_FAILED_VERIFICATION,
                 "stand-in not refused without its CA, code " + std::to_string(code));
    });
}

// The bundle: the system store and the extra CA, made once per process, in
// the user's runtime folder, user-only. Each process rewrites the one file of
// its extra CA (no folder or file per process is left behind); another CA
// gets a file of its own, so processes never trust each other's CA.
TEST(TlsTrust, OneBundlePerExtraCaInTheRuntimeFolder)
{
    // The children inherit the parent's folder through the environment (their
    // own copy of this test body runs first, up to their own death test).
    if (qEnvironmentVariableIsEmpty("TALDRIX_TEST_SHARED_DIR")) {
        const QString made = TestEnv::root() + "/shared";
        ASSERT_TRUE(QDir().mkpath(made + "/runtime"));
        ASSERT_FALSE(StandIn::Certificates::make(QFile::encodeName(made + "/certs").toStdString()).caCert.empty());
        ASSERT_TRUE(QFile::setPermissions(made + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner));
        qputenv("TALDRIX_TEST_SHARED_DIR", QFile::encodeName(made));
    }
    const QString shared = qEnvironmentVariable("TALDRIX_TEST_SHARED_DIR");
    const QString runtime = shared + "/runtime";

    // One process: trusts the CA made above (or one of its own) and reports
    // the bundle's path.
    auto process = [shared](const QString& report, bool ownCa) {
        return [shared, report, ownCa](Checks& c) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared + "/runtime"));
            const std::string dir = QFile::encodeName(shared + (ownCa ? "/own-certs" : "/certs")).toStdString();
            StandIn::Certificates certs = ownCa ? StandIn::Certificates::make(dir) : StandIn::Certificates {};
            if (!ownCa) { // the files Certificates::make wrote for the parent
                certs.dir = dir;
                certs.caCert = dir + "/ca.pem";
                certs.serverCert = dir + "/server.pem";
                certs.serverKey = dir + "/server.key";
            }
            const std::string ca = certs.caCert;
            qputenv(kVariable, ca.c_str());

            // First use from many threads at once: one bundle.
            std::vector<std::string> seen(8);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&seen, i] { seen[i] = Platform::TlsTrust::curlCaBundle(); });
            for (auto& t : threads)
                t.join();
            const std::string bundle = seen.front();
            c.expect(!bundle.empty(), "no bundle");
            for (const std::string& s : seen)
                c.expect(s == bundle, "different bundles: " + s);
            c.expect(Platform::TlsTrust::extraCaFile() == QString::fromStdString(ca), "extraCaFile differs");

            const QString file = QString::fromStdString(bundle);
            const auto userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
            c.expect(QFile::permissions(file) == userOnly, "bundle is not 0600");
            c.expect(QFileInfo(file).absolutePath() == shared + "/runtime", "bundle is not in the runtime folder");

            const QByteArray content = readAll(file);
            const QByteArray system = readAll(kSystemBundle);
            c.expect(!system.isEmpty() && content.startsWith(system), "system store is not at the start");
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(QString::fromStdString(ca));
            c.expect(extra.size() == 1 && content.endsWith(extra.front().toPem()), "extra CA is not at the end");
            c.expect(QSslCertificate::fromData(content).size() == QSslCertificate::fromData(system).size() + 1,
                     "bundle certificate count");

            qputenv(kVariable, "/nowhere/else.pem");
            c.expect(Platform::TlsTrust::curlCaBundle() == bundle, "bundle changed after the variable did");

            if (!ownCa) {
                bool ok = false;
                const int code = fetchFromStandIn(&ok, &certs);
                c.expect(ok, "stand-in not reached with its CA trusted, code " + std::to_string(code));
            }
            QFile out(report);
            c.expect(out.open(QIODevice::WriteOnly) && out.write(QFile::encodeName(file)) > 0, "no report");
        };
    };
    inFreshProcess(process(shared + "/first", false));
    inFreshProcess(process(shared + "/second", false));
    inFreshProcess(process(shared + "/own", true));

    const QString first = QFile::decodeName(readAll(shared + "/first"));
    const QString second = QFile::decodeName(readAll(shared + "/second"));
    const QString own = QFile::decodeName(readAll(shared + "/own"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(second, first);
    EXPECT_NE(own, first);
    // Nothing else is left in the folder: no temporary file, no folder.
    QStringList want { QFileInfo(first).fileName(), QFileInfo(own).fileName() };
    want.sort();
    const QStringList left = QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, want) << left.join(' ').toStdString();
    EXPECT_TRUE(readAll(first).endsWith(QSslCertificate::fromPath(shared + "/certs/ca.pem").value(0).toPem()));
    qunsetenv("TALDRIX_TEST_SHARED_DIR");
}

// A server certificate named as the extra CA is no trust anchor: only a full
// chain to a CA is accepted.
TEST(TlsTrust, LeafNamedAsTheExtraCaIsNotTrusted)
{
    inFreshProcess([](Checks& c) {
        qputenv(kVariable, StandIn::Certificates::shared().serverCert.c_str());
        c.expect(!Platform::TlsTrust::curlCaBundle().empty(), "no bundle");
        bool ok = true;
        const int code = fetchFromStandIn(&ok);
        c.expect(!ok && code == CURLE_PEER_FAILED_VERIFICATION, "leaf accepted as a CA, code " + std::to_string(code));
    });
}

// A named file that holds no certificate adds no trust, and nothing is relaxed.
TEST(TlsTrust, UnreadableExtraCaIsNotTrusted)
{
    for (const char* kind : { "missing", "garbage" }) {
        SCOPED_TRACE(kind);
        inFreshProcess([kind](Checks& c) {
            const QString file = TestEnv::root() + "/not-a-ca.pem";
            if (std::string(kind) == "garbage") {
                QFile f(file);
                c.expect(f.open(QIODevice::WriteOnly) && f.write("-----BEGIN CERTIFICATE-----\nnot base64\n") > 0,
                         "cannot write the garbage file");
            }
            qputenv(kVariable, QFile::encodeName(file));
            c.expect(Platform::TlsTrust::extraCaFile() == file, "extraCaFile differs");
            c.expect(Platform::TlsTrust::curlCaBundle().empty(), "a bundle was made");
            c.expect(!Platform::TlsTrust::applyToQt(), "applyToQt claimed success");
            bool ok = true;
            const int code = fetchFromStandIn(&ok);
            c.expect(!ok && code == CURLE_PEER_FAILED_VERIFICATION, "stand-in not refused, code " + std::to_string(code));
        });
    }
}

// Qt's sockets trust the extra CA after applyToQt, and still verify.
TEST_F(HttpTest, QtSocketsTrustTheExtraCa)
{
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(QString::fromStdString(server.caFile()));
    ASSERT_EQ(extra.size(), 1);

    ASSERT_TRUE(Platform::TlsTrust::applyToQt());
    ASSERT_TRUE(Platform::TlsTrust::applyToQt()); // adds nothing more
    const QList<QSslCertificate> cas = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(cas.count(extra.front()), 1);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const std::set<QByteArray> present = [&] {
        std::set<QByteArray> s;
        for (const auto& cert : cas)
            s.insert(cert.digest());
        return s;
    }();
    for (const QSslCertificate& cert : system)
        ASSERT_TRUE(present.count(cert.digest())) << cert.subjectDisplayName().toStdString();

    QSslSocket trusted;
    trusted.connectToHostEncrypted("127.0.0.1", static_cast<quint16>(server.port()));
    EXPECT_TRUE(trusted.waitForEncrypted(10000)) << trusted.errorString().toStdString();
    trusted.abort();

    const StandIn::Certificates other = StandIn::Certificates::make(str(path("other-ca")));
    StandIn::OperatorStandIn::Options options;
    options.certificates = &other;
    StandIn::OperatorStandIn stranger(options);
    ASSERT_TRUE(stranger.start());
    QSslSocket refused;
    refused.connectToHostEncrypted("127.0.0.1", static_cast<quint16>(stranger.port()));
    EXPECT_FALSE(refused.waitForEncrypted(10000));
    EXPECT_FALSE(refused.sslHandshakeErrors().isEmpty());
    refused.abort();
}

// An extra CA file that is slow to read: a pipe named by the variable, fed
// with the stand-in's CA only once the test lets it (feed()). A merge that
// kept its caller waiting for the file waits for the feeder's deadline
// instead, and the check fails.
class SlowCaFile {
public:
    explicit SlowCaFile(Checks& c)
        : m_checks(c)
        , m_name(QFile::encodeName(TestEnv::root() + "/slow-ca.pem"))
        , m_pem(readAll(QString::fromStdString(StandIn::Certificates::shared().caCert)))
    {
        c.expect(!m_pem.isEmpty(), "no stand-in CA");
        m_ready = ::mkfifo(m_name.constData(), 0600) == 0;
        c.expect(m_ready, "mkfifo failed");
        if (!m_ready)
            return;
        qputenv(kVariable, m_name);
        m_feeder = std::thread([this] { run(); });
    }
    ~SlowCaFile()
    {
        feed();
        if (m_feeder.joinable())
            m_feeder.join();
    }

    bool ready() const { return m_ready; }
    // True once the feeder has started writing.
    bool fed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fed;
    }
    void feed()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_allowed = true;
        }
        m_changed.notify_all();
    }
    QSslCertificate certificate() const { return QSslCertificate::fromData(m_pem).value(0); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_allowed; });
        m_fed = true;
        // Opened for writing only once the merge has the pipe open for
        // reading: data written before that would be dropped with the last
        // writer, and the merge would wait for good.
        int writer = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((writer = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO
               && std::chrono::steady_clock::now() < until)
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        m_checks.expect(writer >= 0, "the merge never opened the extra CA file");
        if (writer < 0)
            return;
        m_checks.expect(::write(writer, m_pem.constData(), size_t(m_pem.size())) == m_pem.size(), "short write");
        ::close(writer);
    }

    Checks& m_checks;
    const QByteArray m_name;
    const QByteArray m_pem;
    bool m_ready = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_allowed = false;
    bool m_fed = false;
    std::thread m_feeder;
};

// The merge into Qt's TLS set-up leaves the start-up's thread: it returns
// while the extra CA file has not even been read (a pipe no one has written
// yet stands for a large or slow file), and a caller that needs the result
// waits for it.
TEST(TlsTrust, QtMergeRunsBesideTheCallingThread)
{
    inFreshProcess([](Checks& c) {
        SlowCaFile file(c);
        if (!file.ready())
            return;
        const int before = QSslConfiguration::defaultConfiguration().caCertificates().size();
        Platform::TlsTrust::applyToQtInBackground();
        c.expect(!file.fed(), "the caller waited for the extra CA file");
        file.feed();
        c.expect(Platform::TlsTrust::applyToQt(), "the merge failed");
        const QList<QSslCertificate> cas = QSslConfiguration::defaultConfiguration().caCertificates();
        c.expect(cas.size() > before, "Qt's CA list unchanged");
        c.expect(cas.contains(file.certificate()), "the extra CA is not trusted by Qt");
        // Waiting again returns the same result at once.
        c.expect(Platform::TlsTrust::applyToQt(), "a second wait failed");
    });
}

// At shut-down the application waits for the background merge: its thread
// reads Qt's TLS set-up and this process's copy of the extra CA, and both go
// when the program ends. With no merge in the background the wait starts
// none.
TEST(TlsTrust, ShutDownWaitsForTheBackgroundMergeAndStartsNone)
{
    inFreshProcess([](Checks& c) {
        qputenv(kVariable, StandIn::Certificates::shared().caCert.c_str());
        const int before = QSslConfiguration::defaultConfiguration().caCertificates().size();
        Platform::TlsTrust::finishBackgroundMerge();
        c.expect(QSslConfiguration::defaultConfiguration().caCertificates().size() == before,
                 "the shut-down wait merged the extra CA");
    });
    inFreshProcess([](Checks& c) {
        SlowCaFile file(c);
        if (!file.ready())
            return;
        Platform::TlsTrust::applyToQtInBackground();
        file.feed();
        Platform::TlsTrust::finishBackgroundMerge();
        c.expect(QSslConfiguration::defaultConfiguration().caCertificates().contains(file.certificate()),
                 "the shut-down wait returned before the merge ended");
    });
}
