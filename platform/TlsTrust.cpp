#include "TlsTrust.h"

#include <memory>
#include <mutex>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "Log.h"

namespace Platform::TlsTrust {

namespace {

constexpr char kVariable[] = "TALDRIX_EXTRA_CA_FILE";
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct ExtraCa {
    QString path;
    QList<QSslCertificate> certificates;
};

// The variable and the file behind it, read on first use only: a later
// change of the environment does not change whom the process trusts.
const ExtraCa& extraCa()
{
    static const ExtraCa ca = [] {
        ExtraCa c;
        c.path = qEnvironmentVariable(kVariable);
        if (!c.path.isEmpty()) {
            c.certificates = QSslCertificate::fromPath(c.path, QSsl::Pem,
                                                       QSslCertificate::PatternSyntax::FixedString);
            if (c.certificates.isEmpty())
                LOG_WARN("extra CA file {} holds no readable certificate; not trusted", c.path);
            else
                LOG_INFO("extra CA file {}: {} certificate(s)", c.path, c.certificates.size());
        }
        return c;
    }();
    return ca;
}

struct Bundle {
    std::unique_ptr<QTemporaryDir> dir; // removed with its files at exit
    std::string path;
};

Bundle makeBundle(const ExtraCa& ca)
{
    Bundle b;
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/taldrix-tls-XXXXXX");
    if (!dir->isValid()) {
        LOG_ERROR("CA bundle: no private temporary folder ({})", dir->errorString());
        return b;
    }
    QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QByteArray pem;
    QFile system(kSystemBundle);
    if (system.open(QIODevice::ReadOnly)) {
        pem = system.readAll();
        if (!pem.isEmpty() && !pem.endsWith('\n'))
            pem += '\n';
    } else {
        LOG_WARN("CA bundle: system store {} unreadable; only the extra CA is trusted", kSystemBundle);
    }
    for (const QSslCertificate& cert : ca.certificates)
        pem += cert.toPem();

    const QString path = dir->filePath("ca-bundle.pem");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(pem) != pem.size() || !out.flush()) {
        LOG_ERROR("CA bundle: cannot write {} ({})", path, out.errorString());
        return b;
    }
    out.close();
    b.path = QFile::encodeName(path).toStdString();
    b.dir = std::move(dir);
    return b;
}

}

QString extraCaFile()
{
    return extraCa().path;
}

std::string curlCaBundle()
{
    const ExtraCa& ca = extraCa();
    if (ca.certificates.isEmpty())
        return {};
    static const Bundle bundle = makeBundle(ca);
    return bundle.path;
}

bool applyToQt()
{
    const ExtraCa& ca = extraCa();
    if (ca.path.isEmpty())
        return true;
    if (ca.certificates.isEmpty())
        return false;

    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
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

}
