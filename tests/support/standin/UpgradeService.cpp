/*
 * Serves a version-check record and version package files through an OperatorStandIn server, and
 * builds those packages on disk under a work folder. State sits behind a shared_ptr, so the
 * handlers that install registers keep it alive and share it with the test's own calls; each field
 * they touch is read or written under State's mutex. buildPackage stages small client scripts in a
 * numbered folder and packs them with the pack script or bsdtar, going through buildHostile for
 * most entries an unpacker must refuse. It returns the file's name, path, size and MD5. record
 * turns one Built into the JSON that the check handlers return once setRecord stores it, and
 * install must run before packageUrl can give a full URL, since install stores the server's base
 * URL.
 */
#include "UpgradeService.h"

#include <iterator>
#include <mutex>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace StandIn {

using nlohmann::json;

namespace {
// Both API versions are routed to the same handler in install, so a client on either path sees the
// same record and bumps the same counter.
const char* const kVersionV1 = "/api/v1/versions/@current";
const char* const kVersionV2 = "/api/v2/versions/@current";
// A package URL is this prefix plus the built file name; the handler serves that name straight
// from the work folder.
const char* const kPackages = "/upgrade/packages/";
// By Package, in its order: the packages' file names carry them.
const char* const kKindNames[] = { "good", "wrongmd5", "truncated", "entryescapes", "linkescapes",
                                   "listedmissing", "empty", "linkthroughlink", "devicenode", "fifo",
                                   "setuid", "setgid", "openfolder", "openexecutable", "hardlink", "bomb",
                                   "manyentries", "deeppath", "magiclink" };

// Forwards the child's stderr to ours and waits up to 60 seconds. The result is true only for a
// normal exit with code 0, so a timeout, a crash or a program that cannot start all count as
// failure.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Returns an empty string when the file cannot be opened; otherwise it returns the lowercase hex
// MD5 of the whole file, which addData reads from the open device.
std::string md5Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return hash.result().toHex().toStdString();
}

// Truncates any earlier file of that name and marks it rwxr-xr-x; the result reflects only whether
// setPermissions succeeded.
bool writeScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text);
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// A package of a sound client plus one entry an unpacking must refuse (the
// packer itself refuses to pack them).
// Types, modes and owners come from an mtree description, so that device
// nodes and setuid files need no privileges to pack; the hard link and the
// sparse gigabyte are packed from real files.
bool buildHostile(UpgradeService::Package kind, int version, const QString& stage, const QString& out)
{
    using Package = UpgradeService::Package;
    // Both version manifests carry the same "PrivateBuild=<version>" line, because buildPackage
    // stages only the two scripts.
    const QByteArray manifest = "PrivateBuild=" + QByteArray::number(version) + "\n";
    QFile m1(stage + "/taldrix.version"), m2(stage + "/taldrix_launcher.version");
    if (!m1.open(QIODevice::WriteOnly) || m1.write(manifest) != manifest.size()
        || !m2.open(QIODevice::WriteOnly) || m2.write(manifest) != manifest.size())
        return false;
    m1.close();
    m2.close();
    // These two kinds need real files: ln makes the hard link and resize makes the sparse file,
    // and both are packed from a copy of the staged files under stage/tree/app.
    if (kind == Package::HardLink || kind == Package::Bomb) {
        const QString app = stage + "/tree/app";
        QDir().mkpath(app);
        for (const char* name : { "taldrix", "taldrix_launcher", "taldrix.version", "taldrix_launcher.version" }) {
            if (!QFile::copy(stage + "/" + name, app + "/" + name))
                return false;
        }
        if (kind == Package::HardLink) {
            if (!run("ln", { app + "/taldrix", app + "/taldrix-again" }))
                return false;
        } else {
            QFile zeros(app + "/data.bin");
            // Holes only: nothing is written, the archive records the hole.
            if (!zeros.open(QIODevice::WriteOnly) || !zeros.resize(qint64(1) << 30))
                return false;
        }
        // -J compresses with xz, and -C makes "app" the archive's top entry.
        return run("bsdtar", { "-c", "-J", "-f", out, "-C", stage + "/tree", "app" });
    }
    // Every other kind is packed from this mtree text. Its contents= keys point at the staged
    // files by path, and the "@" argument below makes bsdtar read its entries from this text.
    QByteArray mtree = "#mtree\napp type=dir mode=0755 uid=0 gid=0\n";
    const auto file = [&](const char* name, const char* mode) {
        mtree += QByteArray("app/") + name + " type=file uid=0 gid=0 mode=" + mode + " contents="
            + QFile::encodeName(stage + "/" + name) + "\n";
    };
    // OpenExecutable differs from a sound package only in this mode: the client is world-writable.
    file("taldrix", kind == Package::OpenExecutable ? "0777" : "0755");
    file("taldrix_launcher", "0755");
    file("taldrix.version", "0644");
    file("taldrix_launcher.version", "0644");
    switch (kind) {
    case Package::LinkEscapes: mtree += "app/hostname type=link link=/etc/hostname\n"; break;
    case Package::LinkThroughLink:
        // "d" is the folder itself, so the kernel reads "d/d/…/../../…" as
        // climbing to "/", while the text's ".." only cancel the "d"s.
        mtree += "app/d type=link link=.\n";
        // With sixteen "d/" and sixteen "../", the text alone reduces to "etc" inside app.
        mtree += "app/etc type=link link=" + QByteArray("d/").repeated(16) + QByteArray("../").repeated(16) + "etc\n";
        break;
    case Package::DeviceNode: mtree += "app/null type=char mode=0666 uid=0 gid=0 device=native,1,3\n"; break;
    case Package::Fifo: mtree += "app/pipe type=fifo mode=0644 uid=0 gid=0\n"; break;
    case Package::Setuid:
        mtree += "app/helper type=file uid=0 gid=0 mode=04755 contents=" + QFile::encodeName(stage + "/taldrix") + "\n";
        break;
    case Package::Setgid:
        mtree += "app/helper type=file uid=0 gid=0 mode=02755 contents=" + QFile::encodeName(stage + "/taldrix") + "\n";
        break;
    case Package::OpenFolder: mtree += "app/plugins type=dir uid=0 gid=0 mode=0777\n"; break;
    case Package::ManyEntries:
        // Each folder and link lists no size; links of 4 KB lead back inside.
        for (int i = 0; i < 2000; ++i)
            mtree += "app/f" + QByteArray::number(i) + " type=dir uid=0 gid=0 mode=0755\n";
        // Each target is 2000 "./" plus the client's name, 4007 characters in all, and it still
        // resolves to the client inside app.
        for (int i = 0; i < 300; ++i)
            mtree += "app/l" + QByteArray::number(i) + " type=link link=" + QByteArray("./").repeated(2000) + "taldrix\n";
        break;
    case Package::MagicLink:
        // Through "d -> ." the text's ".." climb to "/", to a link of /proc
        // that open() follows and realpath cannot name.
        mtree += "app/d type=link link=.\n";
        // Forty of each here, so the text again cancels out to a path inside app.
        mtree += "app/plugin type=link link=" + QByteArray("d/").repeated(40) + QByteArray("../").repeated(40)
            + "proc/self/ns/net\n";
        break;
    // Kinds that need nothing beyond the four base files, such as OpenExecutable, add no entry
    // here.
    default: break;
    }
    QFile mtreeFile(stage + "/entries.mtree");
    if (!mtreeFile.open(QIODevice::WriteOnly) || mtreeFile.write(mtree) != mtree.size())
        return false;
    mtreeFile.close();
    // The archive takes its entries only from the mtree file, compressed with xz.
    return run("bsdtar", { "-c", "-J", "-f", out, "@" + stage + "/entries.mtree" });
}
}

// own is the version that record() counts from, and failStatus 0 means checks answer with the
// record. checks and packages count requests, and counter numbers each build so that names and
// stage folders differ within one service.
struct UpgradeService::State {
    mutable std::mutex mutex;
    std::string workDir;
    int own = 45;
    json record = json::object();
    int failStatus = 0;
    int checks = 0;
    int packages = 0;
    int counter = 0;
    std::string baseUrl;
};

UpgradeService::UpgradeService(std::string workDir, int own)
    : d(std::make_shared<State>())
{
    d->workDir = std::move(workDir);
    d->own = own;
    // The work folder is created up front, so builds and the package handler find it.
    QDir().mkpath(QString::fromStdString(d->workDir));
}

UpgradeService::~UpgradeService() = default;

std::string UpgradeService::packScript()
{
    // The packer's path comes from a compile-time definition.
    return TALDRIX_PACK_SCRIPT;
}

void UpgradeService::install(OperatorStandIn& server) const
{
    // The handlers hold their own copy of the pointer, so the state outlives this object for as
    // long as the server keeps them.
    const std::shared_ptr<State> s = d;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->baseUrl = server.baseUrl();
    }
    auto answer = [s](const Request&) {
        std::lock_guard<std::mutex> lock(s->mutex);
        ++s->checks;
        // failStatus serves as both the HTTP status and the envelope's error code.
        if (s->failStatus != 0)
            return Reply::error(s->failStatus, s->failStatus, "version check failed");
        // Until setRecord runs, this answers an empty JSON object.
        return Reply::json(s->record);
    };
    server.on("GET", kVersionV1, answer);
    server.on("GET", kVersionV2, answer);
    server.on("GET", std::string(kPackages) + "{name}", [s](const Request& r) {
        std::string workDir;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            ++s->packages;
            workDir = s->workDir;
        }
        // A missing path parameter is treated like an empty name.
        const std::string name = r.pathParams.count("name") ? r.pathParams.at("name") : std::string();
        // Refuses names with a slash or a leading dot, so only files that sit directly in the work
        // folder are served, never "..", hidden files or subfolders.
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
            return Reply::error(404, 404, "no such package");
        // The lock was released before the file is read, so concurrent version checks do not wait
        // on the disk.
        QFile f(QString::fromStdString(workDir + "/" + name));
        if (!f.open(QIODevice::ReadOnly))
            return Reply::error(404, 404, "no such package");
        const QByteArray data = f.readAll();
        Reply reply = Reply::text(std::string(data.constData(), static_cast<size_t>(data.size())),
                                  "application/octet-stream");
        // Cut short: the full length is announced, half of it arrives.
        if (name.find("truncated") != std::string::npos)
            reply.cutAfter = static_cast<size_t>(data.size() / 2);
        return reply;
    });
}

bool UpgradeService::kindNamed(const std::string& name, Package& kind)
{
    // Index i becomes the enum value, so kKindNames must keep the enum's order.
    for (size_t i = 0; i < std::size(kKindNames); ++i) {
        if (name == kKindNames[i]) {
            kind = static_cast<Package>(i);
            return true;
        }
    }
    return false;
}

UpgradeService::Built UpgradeService::buildPackage(int version, Package kind)
{
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // The number is taken under the lock. For example, the third build of version 46 as Good
        // is named "…-46-good-3.tar.xz" and staged in "stage-3".
        n = ++d->counter;
    }
    const QString work = QString::fromStdString(d->workDir);
    const QString name = QStringLiteral("taldrix-%1-%2-%3.tar.xz").arg(version).arg(kKindNames[static_cast<int>(kind)]).arg(n);
    const QString out = work + "/" + name;
    const QString stage = work + QStringLiteral("/stage-%1").arg(n);
    // Clears leftovers of an earlier run that used the same number.
    QDir(stage).removeRecursively();
    QDir().mkpath(stage);

    // The client script writes its marker line only when the variable is set, and it always exits
    // 0.
    const QByteArray client = QByteArray("#!/bin/sh\n# A client of version ") + QByteArray::number(version)
        + "\n[ -n \"$TALDRIX_LAUNCH_MARKER\" ] && echo \"started " + QByteArray::number(version)
        + "\" >> \"$TALDRIX_LAUNCH_MARKER\"\nexit 0\n";
    QStringList files;
    bool ok = writeScript(stage + "/taldrix", client)
        && writeScript(stage + "/taldrix_launcher", "#!/bin/sh\nexit 0\n");
    files << stage + "/taldrix" << stage + "/taldrix_launcher";
    // This is a relative link to a file that is never staged; it is handed to the packer as a
    // listed file.
    if (kind == Package::ListedFileMissing) {
        ok = ok && QFile::link("plugins/not-shipped.so", stage + "/plugin.so");
        files << stage + "/plugin.so";
    }

    if (kind == Package::DeepPath) {
        // A sound client, then a file 18 folders of 250 letters down (the
        // folders come with it when it is unpacked).
        const QString deep = (QString(250, 'd') + '/').repeated(18);
        // The -s options rename entries: "deep" becomes app/ plus 18 folders of 251 characters
        // each (4518 in all) plus deep, and each name starting with the client's name moves under
        // app/.
        ok = ok && writeScript(stage + "/deep", "#!/bin/sh\nexit 0\n")
            && run("bsdtar", { "-c", "-J", "-f", out, "-C", stage, "-s", ",^deep$,app/" + deep + "deep,",
                               "-s", ",^taldrix,app/taldrix,", "taldrix", "taldrix_launcher", "deep" });
    } else if (kind >= Package::LinkThroughLink || kind == Package::LinkEscapes) {
        ok = ok && buildHostile(kind, version, stage, out);
    } else if (kind == Package::Empty) {
        // Only an empty "app" folder.
        ok = ok && QDir().mkpath(stage + "/empty/app") && run("bsdtar", { "-c", "-J", "-f", out, "-C", stage + "/empty", "app" });
    } else if (kind == Package::EntryEscapes) {
        // Made with the packer, then one more entry whose name climbs out.
        ok = ok && writeScript(stage + "/escape", "#!/bin/sh\nexit 0\n")
            && run("bsdtar", { "-c", "-J", "-P", "-f", out, "-C", stage, "-s", ",^escape$,../escape,",
                               "-s", ",^taldrix,app/taldrix,", "taldrix", "taldrix_launcher", "escape" });
    } else {
        // Good, WrongMd5, Truncated and ListedFileMissing reach the pack script with the staged
        // files listed after the output path.
        ok = ok && run("bash", QStringList { QString::fromStdString(packScript()), "--version", QString::number(version), out } + files);
    }
    QDir(stage).removeRecursively();
    // Removes any .md5 file beside the archive, so the record's md5 field is the only announced
    // sum.
    QFile::remove(out + ".md5");

    Built built;
    // A Built with an empty name tells the caller the build failed.
    if (!ok || !QFileInfo(out).isFile())
        return built;
    built.name = name.toStdString();
    built.path = out.toStdString();
    built.size = static_cast<uint64_t>(QFileInfo(out).size());
    built.md5 = md5Of(out);
    // The archive is genuine, but the record will announce the MD5 of a different text.
    if (kind == Package::WrongMd5)
        built.md5 = QCryptographicHash::hash("something else", QCryptographicHash::Md5).toHex().toStdString();
    return built;
}

json UpgradeService::record(Offer offer, const Built& package, bool silent, const std::string& versionName) const
{
    // With own 45: Newer offers 46, Same 45 and Older 44, each with a minimum of 40. Forced offers
    // 46 with a minimum of 46, which puts the client's 45 below it.
    int version = d->own + 1;
    int minSupported = d->own - 5;
    switch (offer) {
    case Offer::Newer: break;
    case Offer::Same: version = d->own; break;
    case Offer::Older: version = d->own - 1; break;
    case Offer::Forced: minSupported = d->own + 1; break;
    }
    return {
        { "force_update", offer == Offer::Forced },
        { "min_supported_version", minSupported },
        { "version", version },
        { "download_url", package.name.empty() ? std::string() : packageUrl(package) },
        { "md5", package.md5 },
        { "package_name", "com.korvane.pc.cloudphone" },
        { "tips", "1. 画面更流畅\n2. 问题修复" },
        { "version_name", versionName.empty() ? "2.0." + std::to_string(version) : versionName },
        { "size", package.size },
        { "is_support_silent_upgrade", silent },
        { "silent_upgrade_required_client_version", d->own - 5 },
    };
}

void UpgradeService::setRecord(json record)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->record = std::move(record);
    // A new record also clears any failure that failChecks set.
    d->failStatus = 0;
}

void UpgradeService::failChecks(int status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A status of 0 returns checks to answering with the record.
    d->failStatus = status;
}

int UpgradeService::checkRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->checks;
}

int UpgradeService::packageRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->packages;
}

std::string UpgradeService::packageUrl(const Built& package) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Before install runs, the base URL is empty and only the path remains.
    return d->baseUrl + kPackages + package.name;
}

}
