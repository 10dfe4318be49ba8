/*
 * Implements the shared helpers, most as thin wrappers over Qt or the Platform layer, with the
 * checkable rules in functions that take all their input: macAddressOf takes the interface list,
 * and the time overloads take now instead of reading the clock. Texts cross between std::string
 * and QString as UTF-8 through the local fromUtf8 and toUtf8 pair. Calls that start or open
 * something report failure with false or an empty result; executeFile and revealInExplorer also
 * log the platform's reason.
 */
#include <algorithm>
#include "utils.h"
#include "PrivateFolder.h"

#include <cmath>
#include <memory>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include "LocalPeer.h"
#include "Log.h"
#include "PlatformShell.h"
#include "PlatformSystem.h"

namespace Util {

namespace {

QString fromUtf8(const std::string& text)
{
    // The size is passed, so bytes after an embedded NUL are converted too instead of ending the
    // text.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString tr(const char* source)
{
    // Looks texts up in the "QObject" context, the one QObject::tr uses, so entries translated
    // there apply to these free functions.
    return QCoreApplication::translate("QObject", source);
}

// Dates and times are shown with ASCII digits whatever the system locale.
QString formatLocal(int64_t moment, const QString& pattern)
{
    // fromSecsSinceEpoch reads the moment in local time, so the same moment can show a different
    // day on machines in other zones.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(moment), pattern);
}

}

// ---- system, files and processes -------------------------------------------

std::string moduleDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        return {};
    // The slash lets appFilePath append a bare name: without it "/opt/app" and "x" would join as
    // "/opt/appx".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return toUtf8(dir);
}

std::string appFilePath(const std::string& name)
{
    return moduleDir() + name;
}

std::string macAddressOf(const std::vector<NetInterfaceEntry>& interfaces)
{
    // The first match in list order wins; the test is the same one Platform::anyInterfaceOnline
    // uses for connectivity.
    for (const NetInterfaceEntry& entry : interfaces) {
        if (entry.flags.testFlag(QNetworkInterface::IsUp)
            && entry.flags.testFlag(QNetworkInterface::IsRunning)
            && !entry.flags.testFlag(QNetworkInterface::IsLoopBack))
            return toUtf8(entry.hardwareAddress);
    }
    return {};
}

std::string macAddress()
{
    std::vector<NetInterfaceEntry> entries;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        entries.push_back({ iface.flags(), iface.hardwareAddress() });
    return macAddressOf(entries);
}

std::string appVersion()
{
    return "1.6.31.1335";
}

std::string appShortVersion()
{
    return "1.6.31";
}

bool createProcess(const QString& program, const QStringList& args, QProcess** process)
{
    if (process)
        *process = nullptr;
    if (program.isEmpty())
        return false;
    // Held by unique_ptr so each early return deletes the unstarted QProcess.
    auto child = std::make_unique<QProcess>();
    child->setProgram(program);
    child->setArguments(args);
    // Helpers run without a console: nothing of ours to read from or write to.
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardOutputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    // QProcess::startDetached uses the program, arguments and redirections set above; the child
    // keeps running when the local object is destroyed on return.
    if (!process)
        return child->startDetached();
    child->start();
    // Returns as soon as the child has been executed (or failed to be).
    if (!child->waitForStarted())
        return false;
    *process = child.release();
    return true;
}

bool executeFile(const QString& path)
{
    const Platform::OpenResult result = Platform::openLocalPath(path);
    if (result != Platform::OpenResult::Opened) {
        LOG_ERROR("executeFile result {} {}", Platform::describe(result), path);
        return false;
    }
    return true;
}

QString folderToReveal(const QString& path)
{
    const QFileInfo info(path);
    // Missing paths count as files, so their parent folder is shown, and relative paths are made
    // absolute against the current directory: "/tmp/a.txt" gives "/tmp".
    return path.isEmpty() ? QString() : info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

bool revealInExplorer(const QString& path)
{
    const Platform::OpenResult result = Platform::openLocalPath(folderToReveal(path));
    if (result != Platform::OpenResult::Opened) {
        LOG_ERROR("revealInExplorer result {}", Platform::describe(result));
        return false;
    }
    return true;
}

bool openUrl(const QString& url)
{
    // Nothing is logged here: addresses handed to pages can carry a token.
    const QString text = url.trimmed();
    // "host:port/..." parses as a scheme named after the host.
    static const QRegularExpression hostPort(QStringLiteral("^[^:/?#]+:\\d+(?:[/?#]|$)"));
    QUrl parsed(text, QUrl::TolerantMode);
    if (parsed.scheme().isEmpty() || hostPort.match(text).hasMatch())
        parsed = QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    // A host is required, so "http:" alone or a bare path gives false even after the prefix.
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return Platform::openUrl(parsed);
}

std::string fileMd5(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData reads the open file to its end and gives false on a read error, so a partly read
    // file never yields a digest.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

bool isHttpSuccess(int code)
{
    return code >= 200 && code <= 299;
}

QString osName()
{
    const Platform::KernelVersion v = Platform::kernelVersion();
    return Platform::osPrettyName()
        + QStringLiteral("[%1.%2.%3]").arg(v.major).arg(v.minor).arg(v.patch);
}

CpuInfo cpuArchitecture()
{
    CpuInfo info;
    info.brand = Platform::cpuBrand();
    info.architecture = Platform::architectureName(QSysInfo::currentCpuArchitecture());
    info.processorCount = QThread::idealThreadCount();
    return info;
}

std::vector<GpuInfo> gpuName()
{
    std::vector<GpuInfo> result;
    for (const Platform::GpuAdapter& adapter : Platform::drmAdapters()) {
        GpuInfo info;
        info.description = adapter.description;
        info.vendorId = static_cast<int32_t>(adapter.vendorId);
        // Bytes to whole MiB, rounded down: 8589934592 bytes >> 20 is 8192.
        info.dedicatedMemoryMb = static_cast<int32_t>(static_cast<uint32_t>(adapter.vramBytes >> 20));
        result.push_back(info);
    }
    return result;
}

// ---- texts, times and encodings --------------------------------------------

int64_t currentSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

int64_t currentMSecs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int64_t timeLeft(int64_t deadline, int unit)
{
    return timeLeft(deadline, unit, currentSecs());
}

int64_t timeLeft(int64_t deadline, int unit, int64_t now)
{
    // Compared before subtracting, so no deadline can overflow the difference.
    if (deadline <= now)
        return 0;
    const int64_t d = deadline - now;
    // Each larger total feeds the next, so hours and minutes are totals: d = 3700 gives 0 days, 1
    // hour and 61 minutes.
    const int64_t days = d / 86400;
    const int64_t hours = days * 24 + (d % 86400) / 3600;
    const int64_t minutes = hours * 60 + (d % 3600) / 60;
    switch (unit) {
    case 0:
        return days;
    case 1:
        return hours;
    case 2:
        return minutes;
    default:
        return 0;
    }
}

QString durationText(int64_t deadline)
{
    return durationText(deadline, currentSecs());
}

QString durationText(int64_t deadline, int64_t now)
{
    // Any past or present deadline shows "N/A" rather than "0Min".
    if (deadline <= now)
        return tr("N/A");
    const int64_t d = deadline - now;
    const int64_t days = d / 86400;
    // Here hours and minutes are the parts within the day and hour: d = 90061 shows "1Day1Hour", d
    // = 3700 "1Hour1Min", and anything under a minute "0Min".
    const int64_t hours = (d % 86400) / 3600;
    const int64_t minutes = (d % 3600) / 60;
    if (days != 0)
        return tr("%1Day%2Hour").arg(QString::number(days), QString::number(hours));
    if (hours != 0)
        return tr("%1Hour%2Min").arg(QString::number(hours), QString::number(minutes));
    return tr("%1Min").arg(QString::number(minutes));
}

int64_t nextMidnightSecs()
{
    return nextMidnightSecs(currentSecs());
}

int64_t nextMidnightSecs(int64_t now)
{
    // The next date at 00:00 local time; at exactly midnight the date is already today's, so the
    // answer is a full day on.
    const QDate tomorrow = QDateTime::fromSecsSinceEpoch(now).date().addDays(1);
    return QDateTime(tomorrow, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

QString validUntilText(int64_t moment)
{
    static const char source[] = "Valid until yyyy/MM/dd";
    const QString pattern = tr(source);
    // Without a catalogue the English words would be read as date fields
    // ("d", "a", ...), so the words are kept as text.
    if (pattern == QLatin1String(source))
        return QStringLiteral("Valid until ") + formatLocal(moment, QStringLiteral("yyyy/MM/dd"));
    return formatLocal(moment, pattern);
}

QString timeText(int64_t moment)
{
    return formatLocal(moment, QStringLiteral("yyyyMMdd-hh:mm"));
}

QString sizeText(int64_t bytes)
{
    static const char* const units[] = { "B", "KB", "MB", "GB", "TB", "PB" };
    double v = static_cast<double>(bytes);
    int i = 0;
    int64_t r = 0;
    // Divides until the value is below 1024 or the unit is PB; r keeps only the remainder of the
    // last division, so 1572864 bytes gives r = 0 then r = 512 and shows "1.50MB".
    while (v >= 1024 && i < 5) {
        r = static_cast<int64_t>(std::fmod(std::floor(v), 1024.0));
        v /= 1024;
        ++i;
    }
    // A negative count skips the loop and shows as is, e.g. "-5B"; int64 bytes stay under 8193 PB,
    // so the whole part always prints without an exponent.
    QString text = QString::number(std::floor(v), 'g', 6);
    // The two digits are the remainder of the last division in hundredths of
    // the shown unit, cut down (r * 100 / 1024): 1536 B is "1.50KB", 1025 B
    // "1.00KB". They never round the whole number up.
    if (r > 0)
        text += QStringLiteral(".%1").arg(r * 100 / 1024, 2, 10, QLatin1Char('0'));
    return text + QLatin1String(units[i]);
}

std::string safeFileName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Matching is on the char, the control range on the unsigned byte, so bytes from 0x80 up
        // pass unchanged and UTF-8 names survive.
        switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '?':
        case '*':
            c = '_';
            break;
        default:
            if (u < 0x20 || u == 0x7F)
                c = '_';
        }
    }
    // These would name the folder itself or its parent, never a new file.
    if (out.empty() || out == "." || out == "..")
        return {};
    return out;
}

std::string urlEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == '-' || u == '_' || u == '.' || u == '~') {
            out += c;
        } else if (u == ' ') {
            // Form encoding: a blank becomes "+" while a real "+" is escaped, so "a b+c" gives
            // "a+b%2Bc".
            out += '+';
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return out;
}

std::string urlPath(const std::string& url)
{
    return toUtf8(QUrl(fromUtf8(url), QUrl::TolerantMode).path(QUrl::FullyDecoded));
}

std::wstring utf8ToWString(const std::string& text)
{
    return fromUtf8(text).toStdWString();
}

std::string wstringToUtf8(const std::wstring& text)
{
    return toUtf8(QString::fromStdWString(text));
}

std::string simplified(const std::string& text)
{
    return toUtf8(fromUtf8(text).simplified());
}

std::string toLower(const std::string& text)
{
    return toUtf8(fromUtf8(text).toLower());
}

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    // Needed: find with an empty separator matches at start every time without moving it, and the
    // loop would never end.
    if (separator.empty())
        return { text };
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Example: "a,,b" by "," gives "a", "", "b"; "a," gives "a", ""; an empty text gives one
        // empty part.
        const size_t hit = text.find(separator, start);
        if (hit == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, hit - start));
        start = hit + separator.size();
    }
}


bool isSecretKey(std::string key)
{
    // key is a copy, so it is lower-cased in place byte by byte: "Access_Token" is checked as
    // "access_token".
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Order and payment-code ids can act on an order, and a payment code's
    // content pays it: they are secrets too.
    static const char* const exact[] = { "code", "codes", "mobile", "sdp", "order_id", "qrcode_id", "qrcode" };
    // Exact names only: "code" matches, "area_code" does not.
    for (const char* e : exact) {
        if (key == e)
            return true;
    }
    static const char* const tails[] = { "token", "captcha", "password", "secret",
                                         "phone", "phones", "phone_num", "_codes", "ticket" };
    // Suffix match: "access_token" and "user_phone" count; "_codes" makes "promo_codes" count but
    // not "zipcodes".
    for (const std::string t : tails) {
        if (key.size() >= t.size() && key.compare(key.size() - t.size(), t.size(), t) == 0)
            return true;
    }
    return false;
}

bool isPrivateFolder(const QString& path)
{
    // Relative paths are refused: QFileInfo would resolve them against whatever the current
    // directory is.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    // isDir follows links, so isSymLink is checked too: a link to this user's private folder would
    // otherwise pass. The owner is compared with the real uid from Platform::currentUid.
    if (!info.isDir() || info.isSymLink() || static_cast<qint64>(info.ownerId()) != Platform::currentUid())
        return false;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Any group or other bit fails: 0700 passes, 0750 and 0701 do not.
    return !(info.permissions() & others);
}

}
