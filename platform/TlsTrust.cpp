#include "TlsTrust.h"

#include <chrono>
#include <future>
#include <mutex>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

#include "Log.h"

namespace Platform::TlsTrust {

namespace {

constexpr char kVariable[] = "TALDRIX_EXTRA_CA_FILE";
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct ExtraCa {
    QString path;
    QList<QSslCertificate> certificates;
};

// The variable, read on first use only: a later change of the environment
// does not change whom the process trusts. Cheap, so any thread may ask.
const QString& extraCaPath()
{
    static const QString path = qEnvironmentVariable(kVariable);
    return path;
}

// The file behind the variable, parsed on first use by whoever needs the
// certificates (a transfer's thread, the background merge), never by the
// start-up on the GUI thread: the file may be large or slow to read. Read
// whole and then parsed, so that any readable file (a pipe too) serves.
const ExtraCa& extraCa()
{
    static const ExtraCa ca = [] {
        ExtraCa c;
        c.path = extraCaPath();
        if (!c.path.isEmpty()) {
            QFile file(c.path);
            if (file.open(QIODevice::ReadOnly))
                c.certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
            if (c.certificates.isEmpty())
                LOG_WARN("extra CA file {} holds no readable certificate; not trusted", c.path);
            else
                LOG_INFO("extra CA file {}: {} certificate(s)", c.path, c.certificates.size());
        }
        return c;
    }();
    return ca;
}

// The bundle lives in the user's runtime folder (owned by the user, mode
// 0700, created so by Qt when the session has none), one file per extra CA,
// rewritten whole by each process that needs it: a process killed at any
// point leaves at most that one file behind, and two processes that trust
// different CAs never read each other's bundle.
std::string makeBundle(const ExtraCa& ca)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        LOG_ERROR("CA bundle: no private runtime folder");
        return {};
    }

    QByteArray pem;
    QFile system(kSystemBundle);
    if (system.open(QIODevice::ReadOnly)) {
        pem = system.readAll();
        if (!pem.isEmpty() && !pem.endsWith('\n'))
            pem += '\n';
    } else {
        LOG_WARN("CA bundle: system store {} unreadable; only the extra CA is trusted", kSystemBundle);
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const QSslCertificate& cert : ca.certificates) {
        pem += cert.toPem();
        digest.addData(cert.toDer());
    }

    const QString path = QString("%1/taldrix-ca-%2.pem").arg(folder, QString::fromLatin1(digest.result().toHex().left(16)));
    // Written beside the target and renamed over it, so a reader never sees
    // a partial bundle.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(pem) != pem.size() || !out.commit()) {
        LOG_ERROR("CA bundle: cannot write {} ({})", path, out.errorString());
        return {};
    }
    return QFile::encodeName(path).toStdString();
}

}

QString extraCaFile()
{
    return extraCaPath();
}

std::string curlCaBundle()
{
    const ExtraCa& ca = extraCa();
    if (ca.certificates.isEmpty())
        return {};
    static const std::string bundle = makeBundle(ca);
    return bundle;
}

namespace {

// Adds the extra CA to Qt's default configuration, with the system store.
bool mergeIntoQt()
{
    const ExtraCa& ca = extraCa();
    if (ca.certificates.isEmpty())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> merged = config.caCertificates();
    QSet<QSslCertificate> present(merged.begin(), merged.end());
    const int before = merged.size();
    auto add = [&](const QList<QSslCertificate>& certs) {
        for (const QSslCertificate& cert : certs) {
            if (!present.contains(cert)) {
                present.insert(cert);
                merged.append(cert);
            }
        }
    };
    // Setting a CA list switches off Qt's on-demand loading of the system
    // store, so the system store goes into the list explicitly.
    add(QSslConfiguration::systemCaCertificates());
    add(ca.certificates);
    if (merged.size() != before) {
        config.setCaCertificates(merged);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    return true;
}

// The one merge of the process: started in the background by
// applyToQtInBackground(), or run by the first applyToQt() otherwise; every
// later caller waits for its result.
struct Merge {
    std::mutex mutex;
    std::shared_future<bool> result;
};

Merge& merge()
{
    static Merge m;
    return m;
}

std::shared_future<bool> qtMerge(std::launch how)
{
    Merge& m = merge();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.result.valid())
        m.result = std::async(how, mergeIntoQt).share();
    return m.result;
}

}

bool applyToQt()
{
    if (extraCaPath().isEmpty())
        return true;
    return qtMerge(std::launch::deferred).get();
}

void applyToQtInBackground()
{
    if (!extraCaPath().isEmpty())
        qtMerge(std::launch::async);
}

void finishBackgroundMerge()
{
    std::shared_future<bool> started;
    {
        Merge& m = merge();
        std::lock_guard<std::mutex> lock(m.mutex);
        started = m.result;
    }
    // A deferred merge runs only when asked for its result: nothing to wait for.
    if (started.valid() && started.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        started.wait();
}

}
