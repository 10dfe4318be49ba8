/*
 * Gathers Linux system facts from files and the processor: the distribution name from os-release,
 * kernel numbers from QSysInfo's release text, the processor brand from cpuid or /proc/cpuinfo,
 * and graphics cards from DRM sysfs folders, plus two glibc heap controls. Each reader hands raw
 * text or registers to a separate parser, so parsing runs the same on known input. A missing or
 * unreadable source gives an empty string, an empty list or zeros rather than an error.
 */
#include "PlatformSystem.h"

#include <malloc.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Platform {

namespace {

// A file that cannot be opened gives an empty array, so callers treat it exactly like an empty
// file.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // sysfs and procfs report a size of 4096 or 0, so read to the end.
    return file.readAll();
}

// Removes os-release (shell-like) quoting from a value.
QString unquote(const QByteArray& raw)
{
    const QString value = QString::fromUtf8(raw.trimmed());
    // Under two characters there is no room for a pair of quotes; a lone '"' comes back unchanged.
    if (value.size() < 2)
        return value;
    const QChar quote = value.front();
    if ((quote != '"' && quote != '\'') || value.back() != quote)
        return value;
    const QString inner = value.mid(1, value.size() - 2);
    // Single-quoted text is taken literally, with no escapes.
    if (quote == '\'')
        return inner;
    QString out;
    out.reserve(inner.size());
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == '\\' && i + 1 < inner.size()) {
            const QChar next = inner.at(i + 1);
            if (next == '"' || next == '\\' || next == '$' || next == '`') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// An optional group that did not match captures an empty string, and toUInt fails on it, so the
// number becomes 0; a value too large for 32 bits also gives 0.
quint32 leadingNumber(const QString& digits)
{
    bool ok = false;
    const quint32 n = digits.toUInt(&ok);
    return ok ? n : 0;
}

}

QString osReleasePrettyName(const QByteArray& osRelease)
{
    QString name;
    // Every line is scanned, so when PRETTY_NAME appears twice the last one wins.
    for (const QByteArray& line : osRelease.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("PRETTY_NAME="))
            name = unquote(trimmed.mid(int(sizeof("PRETTY_NAME=") - 1)));
    }
    return name;
}

QString osPrettyName()
{
    const QString name = osReleasePrettyName(readSmallFile(QStringLiteral("/etc/os-release")));
    return name.isEmpty() ? QSysInfo::prettyProductName() : name;
}

KernelVersion parseKernelVersion(const QString& release)
{
    // Anchored at the start and stopping at the first non-matching character: "6.1.0-13-amd64"
    // gives 6, 1, 0; "5.15" gives 5, 15, 0; "abc" gives all zeros.
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    KernelVersion v;
    const QRegularExpressionMatch m = re.match(release.trimmed());
    if (!m.hasMatch())
        return v;
    v.major = leadingNumber(m.captured(1));
    v.minor = leadingNumber(m.captured(2));
    v.patch = leadingNumber(m.captured(3));
    return v;
}

KernelVersion kernelVersion()
{
    return parseKernelVersion(QSysInfo::kernelVersion());
}

QString cpuBrandFromCpuid(const std::array<quint32, 12>& registers)
{
    QString brand;
    for (int leaf = 0; leaf < 3; ++leaf) {
        char chunk[16];
        for (int reg = 0; reg < 4; ++reg) {
            const quint32 value = registers[size_t(leaf * 4 + reg)];
            // The brand's bytes sit in each register lowest byte first.
            for (int b = 0; b < 4; ++b)
                chunk[reg * 4 + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
        }
        // With no NUL in a leaf's 16 bytes the whole chunk is kept; a NUL ends only its own leaf,
        // and the later leaves are still appended.
        const int len = int(std::find(chunk, chunk + 16, '\0') - chunk);
        brand += QString::fromLatin1(chunk, len);
    }
    return brand;
}

QString cpuinfoModelName(const QByteArray& cpuinfo)
{
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        // The key is trimmed because cpuinfo pads it with tabs before the colon; the first
        // matching line is returned.
        if (line.left(colon).trimmed() == "model name")
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return {};
}

QString cpuBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    // The highest extended leaf must reach 0x80000004 for all three brand leaves to exist;
    // otherwise, and on non-x86 builds, /proc/cpuinfo is read instead.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
        std::array<quint32, 12> regs {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned a = 0, b = 0, c = 0, d = 0;
            __get_cpuid(0x80000002u + leaf, &a, &b, &c, &d);
            regs[leaf * 4 + 0] = a;
            regs[leaf * 4 + 1] = b;
            regs[leaf * 4 + 2] = c;
            regs[leaf * 4 + 3] = d;
        }
        return cpuBrandFromCpuid(regs);
    }
#endif
    return cpuinfoModelName(readSmallFile(QStringLiteral("/proc/cpuinfo")));
}

QString architectureName(const QString& qtArchitecture)
{
    if (qtArchitecture == QLatin1String("x86_64"))
        return QStringLiteral("x64");
    if (qtArchitecture == QLatin1String("i386"))
        return QStringLiteral("x86");
    if (qtArchitecture == QLatin1String("arm"))
        return QStringLiteral("arm");
    if (qtArchitecture == QLatin1String("arm64"))
        return QStringLiteral("arm64");
    if (qtArchitecture == QLatin1String("ia64"))
        return QStringLiteral("Intel Itanium-based");
    return QStringLiteral("unknown");
}

std::vector<GpuAdapter> drmAdapters(const QString& drmClassDir)
{
    // Connector folders such as "card0-DP-1" and render nodes such as "renderD128" fail this
    // pattern.
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    QDir dir(drmClassDir);
    std::vector<std::pair<quint32, QString>> cards;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = cardName.match(name);
        if (m.hasMatch())
            cards.emplace_back(m.captured(1).toUInt(), name);
    }
    // Pairs sort by number first, so card2 comes before card10, which a name sort would reverse.
    std::sort(cards.begin(), cards.end());

    std::vector<GpuAdapter> adapters;
    for (const auto& card : cards) {
        const QString device = dir.filePath(card.second) + QStringLiteral("/device/");
        GpuAdapter adapter;

        QByteArray vendor = readSmallFile(device + QStringLiteral("vendor")).trimmed();
        if (vendor.startsWith("0x") || vendor.startsWith("0X"))
            vendor = vendor.mid(2);
        bool ok = false;
        const quint32 vendorId = vendor.toUInt(&ok, 16);
        // A missing or unparsable vendor file leaves the id at 0.
        adapter.vendorId = ok ? vendorId : 0;

        QString driver, pciId;
        // uevent holds KEY=VALUE lines; mid(7) fits both keys, since "DRIVER=" and "PCI_ID=" are
        // each seven characters.
        for (const QByteArray& line : readSmallFile(device + QStringLiteral("uevent")).split('\n')) {
            if (line.startsWith("DRIVER="))
                driver = QString::fromUtf8(line.mid(7).trimmed());
            else if (line.startsWith("PCI_ID="))
                pciId = QString::fromUtf8(line.mid(7).trimmed());
        }
        // Driver "amdgpu" with PCI_ID "1002:73BF" gives "amdgpu (1002:73BF)"; with neither value
        // the folder name, e.g. "card0", is used.
        if (!driver.isEmpty() && !pciId.isEmpty())
            adapter.description = driver + QStringLiteral(" (") + pciId + QLatin1Char(')');
        else if (!driver.isEmpty())
            adapter.description = driver;
        else if (!pciId.isEmpty())
            adapter.description = pciId;
        else
            adapter.description = card.second;

        // Only some drivers write this file; when it is absent the empty text fails to parse and
        // the size stays 0.
        const QByteArray vram = readSmallFile(device + QStringLiteral("mem_info_vram_total")).trimmed();
        const quint64 vramBytes = vram.toULongLong(&ok);
        adapter.vramBytes = ok ? vramBytes : 0;

        adapters.push_back(adapter);
    }
    return adapters;
}

bool limitHeapArenas(int count)
{
    // A count of zero or less is refused before glibc sees it; mallopt returns 1 on success.
    return count > 0 && mallopt(M_ARENA_MAX, count) == 1;
}

bool returnFreeHeap()
{
    // malloc_trim returns 1 only when it gave memory back; a pad of 0 keeps no spare room at the
    // heap top.
    return malloc_trim(0) == 1;
}

}
