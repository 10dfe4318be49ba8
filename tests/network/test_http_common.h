#pragma once
// Shared by the transport tests: a running local stand-in over TLS that this
// process trusts through the extra-CA variable, a private folder per test, and
// small file helpers.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "OperatorStandIn.h"
#include "TestEnv.h"
#include "http.h"

// Runs the event loop until pred holds or the deadline passes.
inline bool spinUntil(const std::function<bool()>& pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return pred();
}

class HttpTest : public ::testing::Test {
protected:
    // Before the first transfer of the process reads the variable.
    static void SetUpTestSuite() { StandIn::trustSharedCertificates(); }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        server.stop();
        HTTP::setTimeouts();
        HTTP::setLowSpeedLimit();
        HTTP::setKeptConnectionIdleLimit();
        HTTP::setUserAgent({});
    }

    std::string url(const std::string& path) const { return server.baseUrl() + path; }
    QString path(const QString& name) const { return dir.filePath(name); }
    static std::string str(const QString& s) { return QFile::encodeName(s).toStdString(); }

    static QByteArray pattern(int size, int seed = 0)
    {
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xff);
        return data;
    }
    static bool writeFile(const QString& file, const QByteArray& data)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    static QByteArray readFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // How many header lines of that name (case-insensitive) the request carried.
    static int headerCount(const StandIn::Request& r, const std::string& name)
    {
        int n = 0;
        for (const auto& h : r.headers)
            n += QString::fromStdString(h.first).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
        return n;
    }
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
    static std::string bytes(const QByteArray& b) { return std::string(b.constData(), static_cast<size_t>(b.size())); }

    static std::shared_ptr<std::atomic<bool>> flag() { return std::make_shared<std::atomic<bool>>(false); }

    StandIn::OperatorStandIn server;
    QTemporaryDir dir { TestEnv::root() + "/http-XXXXXX" };
};
