#include "SecretStore.h"

#include <atomic>
#include <memory>

#include <QDBusConnection>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <qt5keychain/keychain.h>

#include "Log.h"

namespace Platform {

namespace {

const char* const kService = "Korvane/taldrix";
// A working secret service answers well within this; one that does not answer
// must not hold the GUI thread for long.
constexpr int kJobTimeoutMs = 3000;
// Read once to learn whether a secret service answers; it is never written.
const char* const kProbeKey = "availability-probe";

enum ProbeState { NotProbed, Answered, NoAnswer };

std::atomic<bool> g_enabled { true };
std::atomic<int> g_probe { NotProbed };

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Runs the job to its end or to the time limit. The job deletes itself when
// it finishes, also after the limit has passed; its late answer is dropped.
Outcome runJob(QKeychain::Job* job)
{
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* j) {
        outcome->finished = true;
        outcome->error = j->error();
        outcome->errorString = j->errorString();
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome->data = readJob->binaryData();
        loop.quit();
    });
    QTimer::singleShot(kJobTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome->finished) {
        // Every later job would queue behind this one: stop using the store.
        LOG_WARN("secret store did not answer within {} ms; using the settings file", kJobTimeoutMs);
        g_probe = NoAnswer;
    }
    return *outcome;
}

bool probe()
{
    int state = g_probe.load();
    if (state != NotProbed)
        return state == Answered;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setKey(QString::fromLatin1(kProbeKey));
    const Outcome out = runJob(job);
    const bool answered = out.finished
        && (out.error == QKeychain::NoError || out.error == QKeychain::EntryNotFound);
    if (answered)
        LOG_INFO("secret store available");
    else if (out.finished)
        LOG_INFO("secret store unavailable ({}): {}", static_cast<int>(out.error), out.errorString);
    g_probe = answered ? Answered : NoAnswer;
    return answered;
}

}

void SecretStore::setEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool SecretStore::enabled()
{
    return g_enabled;
}

void SecretStore::prepare()
{
    static std::atomic<bool> started { false };
    if (started.exchange(true))
        return;
    // The connection is made once per process and shared; whichever thread
    // asks first makes it, and a later caller waits only for what is left.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

bool SecretStore::available()
{
    return g_enabled && probe();
}

std::optional<QByteArray> SecretStore::read(const QString& key)
{
    if (!available())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    const Outcome out = runJob(job);
    if (!out.finished)
        return std::nullopt;
    if (out.error == QKeychain::NoError)
        return out.data;
    if (out.error != QKeychain::EntryNotFound)
        LOG_WARN("secret store read of {} failed ({}): {}", key, static_cast<int>(out.error), out.errorString);
    return std::nullopt;
}

bool SecretStore::write(const QString& key, const QByteArray& value)
{
    if (!available())
        return false;
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    job->setBinaryData(value);
    const Outcome out = runJob(job);
    if (!out.finished)
        return false;
    if (out.error != QKeychain::NoError) {
        LOG_WARN("secret store write of {} failed ({}): {}", key, static_cast<int>(out.error), out.errorString);
        return false;
    }
    return true;
}

bool SecretStore::remove(const QString& key)
{
    if (!available())
        return false;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    const Outcome out = runJob(job);
    if (!out.finished)
        return false;
    if (out.error != QKeychain::NoError && out.error != QKeychain::EntryNotFound) {
        LOG_WARN("secret store removal of {} failed ({}): {}", key, static_cast<int>(out.error), out.errorString);
        return false;
    }
    return true;
}

} // namespace Platform
