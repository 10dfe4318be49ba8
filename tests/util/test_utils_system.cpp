// System, file and process helpers of the Util namespace, against real files,
// real child processes and the real desktop-opening path (with the final
// hand-over to the desktop replaced, so no browser or file manager starts).
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include "RecordingOpener.h"
#include "LogCapture.h"
#include "PlatformProcess.h"
#include "PlatformShell.h"
#include "PlatformSystem.h"
#include "TestEnv.h"
#include "utils.h"

namespace {

// Writes content to path and returns path only when the file opened write-only and every byte was
// written; otherwise it returns an empty string, which callers check with isEmpty() before using
// the file.
QString writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path;
}

// Prefixes body with a /bin/sh interpreter line, then limits permissions to read, write and
// execute for the owner, so the script can be started directly as a program rather than passed to
// a shell.
QString writeScript(const QString& path, const QByteArray& body)
{
    if (writeFile(path, "#!/bin/sh\n" + body).isEmpty())
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Reads the file as UTF-8 and splits it on newlines after dropping one trailing newline, so
// "a\nb\n" gives {"a", "b"} rather than a third empty entry; a file that cannot be opened gives an
// empty list, while an empty file gives {""}.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}

} // namespace

// ---- program folder, versions ---------------------------------------------------

TEST(UtilModuleDir, ExecutableFolderWithSlash)
{
    // The folder ends in a slash so appFilePath can join a name by plain concatenation;
    // appFilePath("") therefore returns the folder itself.
    const std::string dir = Util::moduleDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(QString::fromStdString(dir), QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir)).isDir());
    EXPECT_EQ(Util::appFilePath("licenses"), dir + "licenses");
    EXPECT_EQ(Util::appFilePath(""), dir);
}

TEST(UtilVersion, MatchesTheApplicationVersion)
{
    // The short version is the full one without its last dot-separated part, and the full one must
    // equal what QCoreApplication reports.
    EXPECT_EQ(Util::appVersion(), "1.6.31.1335");
    EXPECT_EQ(Util::appShortVersion(), "1.6.31");
    EXPECT_EQ(QString::fromStdString(Util::appVersion()), QCoreApplication::applicationVersion());
}

// ---- hardware address -----------------------------------------------------------

TEST(UtilMacAddress, FirstUpRunningNonLoopbackInterface)
{
    using F = QNetworkInterface::InterfaceFlag;
    // Four flag sets model interface states; only the one with IsUp and IsRunning together and
    // without IsLoopBack qualifies.
    const QNetworkInterface::InterfaceFlags loopback = F::IsUp | F::IsRunning | F::IsLoopBack;
    const QNetworkInterface::InterfaceFlags upOnly = F::IsUp | F::CanBroadcast;
    const QNetworkInterface::InterfaceFlags runningOnly = F::IsRunning;
    const QNetworkInterface::InterfaceFlags live = F::IsUp | F::IsRunning | F::CanBroadcast | F::CanMulticast;

    const Util::NetInterfaceEntry lo { loopback, "00:00:00:00:00:00" };
    const Util::NetInterfaceEntry down { upOnly, "52:54:00:00:00:02" };
    const Util::NetInterfaceEntry half { runningOnly, "52:54:00:00:00:04" };
    const Util::NetInterfaceEntry eth { live, "52:54:00:12:34:56" };
    const Util::NetInterfaceEntry wlan { live, "AA:BB:CC:DD:EE:FF" };

    // The first qualifying entry in list order wins, so wlan listed before eth gives wlan's
    // address; a list with nothing qualifying, including an empty one, gives "".
    EXPECT_EQ(Util::macAddressOf({ lo, down, eth }), "52:54:00:12:34:56");
    EXPECT_EQ(Util::macAddressOf({ lo, half, eth, wlan }), "52:54:00:12:34:56");
    EXPECT_EQ(Util::macAddressOf({ wlan, eth }), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(Util::macAddressOf({ lo }), "");
    EXPECT_EQ(Util::macAddressOf({ lo, down, half }), "");
    EXPECT_EQ(Util::macAddressOf({}), "");
}

TEST(UtilMacAddress, RealInterfacesGiveAnAddressOrNothing)
{
    // A real machine may have no qualifying interface, so only the shape is checked:
    // colon-separated pairs of uppercase hex digits, or nothing.
    const QString mac = QString::fromStdString(Util::macAddress());
    static const QRegularExpression form(QStringLiteral("^([0-9A-F]{2}:)*[0-9A-F]{2}$"));
    EXPECT_TRUE(mac.isEmpty() || form.match(mac).hasMatch()) << mac.toStdString();
}

// ---- processes ------------------------------------------------------------------

TEST(UtilCreateProcess, ExitCodeReachesTheOwner)
{
    // Each exit code must arrive through the finished signal, which exercises the asynchronous
    // path rather than a blocking wait.
    const struct {
        QString program;
        QStringList args;
        int exitCode;
    } cases[] = {
        { "/bin/true", {}, 0 },
        { "/bin/false", {}, 1 },
        { "/bin/sh", { "-c", "exit 3" }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        // The process is handed over with no Qt parent, so the caller owns it; the unique_ptr
        // deletes it when the loop iteration ends.
        QProcess* raw = nullptr;
        ASSERT_TRUE(Util::createProcess(c.program, c.args, &raw));
        ASSERT_NE(raw, nullptr);
        std::unique_ptr<QProcess> process(raw);
        EXPECT_EQ(process->parent(), nullptr);
        bool finished = false;
        int code = -1;
        QObject::connect(process.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                         [&](int exitCode, QProcess::ExitStatus) {
                             finished = true;
                             code = exitCode;
                         });
        // The flag is set only in the signal handler, so the test waits up to 10000 ms for that
        // handler to run.
        ASSERT_TRUE(TestEnv::waitFor([&] { return finished; }, 10000));
        EXPECT_EQ(code, c.exitCode);
    }
}

TEST(UtilCreateProcess, ArgumentsReachTheChildVerbatim)
{
    // The XXXXXX part is replaced to make a unique folder, which QTemporaryDir removes when dir
    // goes out of scope.
    QTemporaryDir dir(TestEnv::root() + "/proc-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    // A program whose path holds a blank: it must be run, not split.
    const QString script = writeScript(dir.filePath("dump args.sh"),
                                       "out=\"$1\"; shift; printf '%s\\n' \"$@\" > \"$out\"\n");
    ASSERT_FALSE(script.isEmpty());
    // The script writes every argument after the first on its own line into out; marker can appear
    // only if some argument is run by a shell.
    const QString out = dir.filePath("args.txt");
    const QString marker = dir.filePath("injected");
    // These hold command substitution, backticks, ';', '&&', quotes, a blank, non-ASCII text and
    // an empty string; each must reach the script as one unchanged argument.
    const QStringList args = {
        "a;b",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "two words",
        "'quoted' \"double\"",
        "x && touch " + marker,
        "中文",
        "",
    };

    QProcess* raw = nullptr;
    ASSERT_TRUE(Util::createProcess(script, QStringList { out } + args, &raw));
    std::unique_ptr<QProcess> process(raw);
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    // The empty last argument prints an empty line, so the file ends in two newlines; readLines
    // drops only one of them, leaving a final "" that matches args.
    EXPECT_EQ(readLines(out), args);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(UtilCreateProcess, DetachedStart)
{
    QTemporaryDir dir(TestEnv::root() + "/proc-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString script = writeScript(dir.filePath("write me.sh"), "printf '%s\\n' \"$2\" > \"$1\"\n");
    const QString out = dir.filePath("done.txt");
    // Without an out-pointer nothing is handed back, so the child's work is seen only through the
    // file it writes, which is polled for up to 10000 ms.
    ASSERT_TRUE(Util::createProcess(script, { out, "$(id) ; ok" }));
    ASSERT_TRUE(TestEnv::waitFor([&] { return readLines(out) == QStringList { "$(id) ; ok" }; }, 10000));
}

TEST(UtilCreateProcess, FailureHandsOutNothing)
{
    const QString missing = TestEnv::root() + "/no such program";
    // A non-null sentinel shows that a failed call overwrites the out-pointer with nullptr instead
    // of leaving the caller's old value in place.
    QProcess* process = reinterpret_cast<QProcess*>(0x1);
    EXPECT_FALSE(Util::createProcess(missing, {}, &process));
    EXPECT_EQ(process, nullptr);

    process = reinterpret_cast<QProcess*>(0x1);
    EXPECT_FALSE(Util::createProcess("", {}, &process));
    EXPECT_EQ(process, nullptr);

    // Not executable.
    const QString plain = writeFile(TestEnv::root() + "/plain.txt", "echo hi\n");
    ASSERT_FALSE(plain.isEmpty());
    // writeFile sets no execute permission, so this existing file must still fail to start.
    EXPECT_FALSE(Util::createProcess(plain, {}, &process));
    EXPECT_EQ(process, nullptr);

    // The form without an out-pointer reports the same failures as false.
    EXPECT_FALSE(Util::createProcess(missing, {}));
    EXPECT_FALSE(Util::createProcess("", {}));
}

TEST(UtilCreateProcess, DeletingTheOwnerEndsTheChild)
{
    QProcess* raw = nullptr;
    ASSERT_TRUE(Util::createProcess("/bin/sleep", { "60" }, &raw));
    // The pid is read before the delete, since raw is gone afterwards.
    const qint64 pid = raw->processId();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Platform::isProcessAlive(pid));
    delete raw;
    // QProcess's destructor kills the child and waits for it to end, so the check can run right
    // after delete without polling.
    EXPECT_FALSE(Platform::isProcessAlive(pid));
}

// ---- opening files, folders and addresses -------------------------------------

TEST(UtilExecuteFile, OpensAnExistingFileByAbsoluteUrl)
{
    // The name holds a blank, a '#' and dots, which text parsed as an address could misread; the
    // opener must get a local-file URL whose path matches the file exactly.
    QTemporaryDir dir(TestEnv::root() + "/open-XXXXXX");
    const QString file = writeFile(dir.filePath("setup #1 v1.6.pkg"), "x");
    ASSERT_FALSE(file.isEmpty());
    RecordingOpener opener;
    LogCapture log;
    EXPECT_TRUE(Util::executeFile(file));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(opener.opened[0].isLocalFile());
    EXPECT_EQ(opener.opened[0].toLocalFile(), file);
    // Success must leave no line mentioning executeFile.
    EXPECT_FALSE(log.contains("executeFile"));
}

TEST(UtilExecuteFile, FailuresAreLoggedAndReported)
{
    const QString missing = TestEnv::root() + "/missing-installer.pkg";
    {
        RecordingOpener opener;
        LogCapture log;
        // A missing file is refused before the desktop is asked, so nothing is recorded; the
        // expected log entry joins level, tag and message with '|'.
        EXPECT_FALSE(Util::executeFile(missing));
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_TRUE(log.contains("error|executeFile|executeFile result no such file " + missing.toStdString()))
            << log.text();
    }
    {
        const QString file = writeFile(TestEnv::root() + "/refused.pkg", "x");
        RecordingOpener opener(false);
        LogCapture log;
        // Here the file exists and is handed over exactly once, and the desktop's refusal is what
        // the log reports.
        EXPECT_FALSE(Util::executeFile(file));
        EXPECT_EQ(opener.opened.size(), 1u);
        EXPECT_TRUE(log.contains("executeFile result refused by the desktop " + file.toStdString())) << log.text();
    }
}

TEST(UtilRevealInExplorer, OpensTheFolder)
{
    QTemporaryDir dir(TestEnv::root() + "/reveal-XXXXXX");
    ASSERT_TRUE(QDir(dir.path()).mkdir("licenses"));
    const QString folder = dir.filePath("licenses");
    const QString file = writeFile(dir.filePath("notes.txt"), "x");

    RecordingOpener opener;
    LogCapture log;
    // A folder is opened itself, while a file opens its containing folder, compared as an absolute
    // path.
    EXPECT_TRUE(Util::revealInExplorer(folder));
    EXPECT_TRUE(Util::revealInExplorer(file));
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0].toLocalFile(), folder);
    EXPECT_EQ(opener.opened[1].toLocalFile(), QDir(dir.path()).absolutePath());
    EXPECT_FALSE(log.contains("revealInExplorer"));
}

TEST(UtilRevealInExplorer, RefusalIsLogged)
{
    RecordingOpener opener(false);
    LogCapture log;
    EXPECT_FALSE(Util::revealInExplorer(TestEnv::root()));
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(log.contains("error|revealInExplorer|revealInExplorer result refused by the desktop")) << log.text();
}

TEST(UtilOpenUrl, OnlyWebAddressesAreOpened)
{
    const struct {
        QString in;
        QString opened; // empty: refused, nothing opened
    } cases[] = {
        { "https://www.example.com/pay?token=abc", "https://www.example.com/pay?token=abc" },
        { "http://example.com", "http://example.com" },
        { "HTTPS://Example.COM/Path", "https://example.com/Path" },
        { "www.example.com/a", "http://www.example.com/a" },
        { "example.com/see/http/here", "http://example.com/see/http/here" },
        { "example.com:8080/x", "http://example.com:8080/x" },
        { "localhost:8080", "http://localhost:8080" },
        { "  https://example.com/  ", "https://example.com/" },
        { "file:///etc/passwd", "" },
        { "javascript:alert(1)", "" },
        { "JavaScript:alert('http')", "" },
        { "data:text/html,<b>http</b>", "" },
        { "mailto:someone@example.com", "" },
        { "ftp://example.com/f", "" },
        { "taldrix://open?x=1", "" },
        { "", "" },
        { "http://", "" },
        { "https:///path", "" },
    };
    // Only http and https are opened; the scheme and host are lowercased while the path keeps its
    // case, surrounding blanks are trimmed, text without a scheme gets http, and an address with
    // an empty host is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        // A fresh opener and log capture in each iteration keep records from one case out of the
        // next.
        RecordingOpener opener;
        LogCapture log;
        const bool ok = Util::openUrl(c.in);
        if (c.opened.isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(opener.opened.empty());
        } else {
            EXPECT_TRUE(ok);
            ASSERT_EQ(opener.opened.size(), 1u);
            EXPECT_EQ(opener.opened[0].toString(), c.opened);
        }
        // Addresses can carry a token, so none is ever logged.
        EXPECT_EQ(log.text(), "");
    }
}

TEST(UtilOpenUrl, DesktopRefusalIsFalse)
{
    RecordingOpener opener(false);
    // A well-formed address still gives false when the desktop refuses it, after exactly one
    // hand-over.
    EXPECT_FALSE(Util::openUrl("https://example.com"));
    EXPECT_EQ(opener.opened.size(), 1u);
}

// ---- digest, status ---------------------------------------------------------------

TEST(UtilFileMd5, Digests)
{
    QTemporaryDir dir(TestEnv::root() + "/md5-XXXXXX");
    const struct {
        const char* name;
        QByteArray content;
        std::string md5;
    } cases[] = {
        { "empty", QByteArray(), "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", QByteArray("abc"), "900150983cd24fb0d6963f7d28e17f72" },
        // Larger than any single read, so the whole file must be fed.
        { "million a.bin", QByteArray(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21" },
        { "升级包.zip", QByteArray("abc"), "900150983cd24fb0d6963f7d28e17f72" },
    };
    for (const auto& c : cases) {
        // Names with a blank and non-ASCII text check that the path reaches fileMd5 unchanged; a
        // failed write stops the case at the assertion below.
        const QString path = writeFile(dir.filePath(QString::fromUtf8(c.name)), c.content);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        EXPECT_EQ(Util::fileMd5(path), c.md5) << c.name;
    }
}

TEST(UtilFileMd5, UnreadableGivesEmpty)
{
    // A missing file, a folder and an empty path all give an empty digest rather than the digest
    // of no bytes.
    EXPECT_EQ(Util::fileMd5(TestEnv::root() + "/no-such-file"), "");
    EXPECT_EQ(Util::fileMd5(TestEnv::root()), ""); // a folder
    EXPECT_EQ(Util::fileMd5(""), "");
}

TEST(UtilHttpStatus, OnlyTwoHundreds)
{
    const struct {
        int code;
        bool success;
    } cases[] = {
        { INT_MIN, false }, { -1, false }, { 0, false }, { 199, false }, { 200, true },
        { 201, true },      { 204, true }, { 299, true }, { 300, false }, { 301, false },
        { 404, false },     { 500, false }, { INT_MAX, false },
    };
    // Success is exactly 200 through 299 inclusive; the INT_MIN and INT_MAX extremes must also be
    // false.
    for (const auto& c : cases)
        EXPECT_EQ(Util::isHttpSuccess(c.code), c.success) << c.code;
}

// ---- system descriptions ----------------------------------------------------------

TEST(UtilOsName, DistributionThenKernelNumbers)
{
    const QString name = Util::osName();
    // The expected shape is a name followed directly by "[major.minor.patch]", e.g. "Name[6.1.0]",
    // with no blank before the bracket.
    static const QRegularExpression form(QStringLiteral("^(.+)\\[(\\d+)\\.(\\d+)\\.(\\d+)\\]$"));
    const QRegularExpressionMatch m = form.match(name);
    ASSERT_TRUE(m.hasMatch()) << name.toStdString();
    EXPECT_EQ(m.captured(1), Platform::osPrettyName());
    EXPECT_FALSE(m.captured(1).endsWith(' '));
    // The three numbers must equal those parsed from QSysInfo::kernelVersion, and the major one
    // must be non-zero.
    const Platform::KernelVersion k = Platform::parseKernelVersion(QSysInfo::kernelVersion());
    EXPECT_EQ(m.captured(2).toUInt(), k.major);
    EXPECT_EQ(m.captured(3).toUInt(), k.minor);
    EXPECT_EQ(m.captured(4).toUInt(), k.patch);
    EXPECT_GT(k.major, 0u);

    // The cross-check against /etc/os-release runs only when that file is readable and yields a
    // non-empty pretty name; otherwise this part is skipped.
    QFile osRelease("/etc/os-release");
    if (osRelease.open(QIODevice::ReadOnly)) {
        const QString pretty = Platform::osReleasePrettyName(osRelease.readAll());
        if (!pretty.isEmpty()) {
            EXPECT_EQ(m.captured(1), pretty);
        }
    }
}

TEST(UtilCpu, Facts)
{
    const Util::CpuInfo cpu = Util::cpuArchitecture();
    // The processor count follows QThread::idealThreadCount, and the brand must hold no NUL
    // character.
    EXPECT_EQ(cpu.processorCount, QThread::idealThreadCount());
    EXPECT_GE(cpu.processorCount, 1);
    EXPECT_EQ(cpu.brand, Platform::cpuBrand());
    EXPECT_FALSE(cpu.brand.contains(QChar(0)));
#if defined(__x86_64__)
    EXPECT_EQ(cpu.architecture, "x64");
    EXPECT_FALSE(cpu.brand.trimmed().isEmpty());
#elif defined(__i386__)
    EXPECT_EQ(cpu.architecture, "x86");
#elif defined(__aarch64__)
    EXPECT_EQ(cpu.architecture, "arm64");
#endif
}

TEST(UtilGpu, AdaptersFromTheSystem)
{
    // There must be one entry per DRM adapter, in the same order; memory given in bytes is
    // reported in MiB, e.g. 2147483648 >> 20 = 2048.
    const std::vector<Util::GpuInfo> gpus = Util::gpuName();
    const std::vector<Platform::GpuAdapter> cards = Platform::drmAdapters();
    ASSERT_EQ(gpus.size(), cards.size());
    for (size_t i = 0; i < gpus.size(); ++i) {
        EXPECT_EQ(gpus[i].description, cards[i].description);
        EXPECT_EQ(static_cast<quint32>(gpus[i].vendorId), cards[i].vendorId);
        EXPECT_EQ(static_cast<quint64>(gpus[i].dedicatedMemoryMb), cards[i].vramBytes >> 20);
    }
}
