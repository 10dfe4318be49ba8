#pragma once
// Free helpers shared by every part of the client: the program's own files,
// processes, opening things on the desktop, system facts, texts and times.
// None of them keeps state between calls.
#include <cstdint>
#include <string>
#include <vector>

#include <QNetworkInterface>
#include <QString>
#include <QStringList>

class QProcess;

namespace Util {

// ---- system, files and processes -------------------------------------------

struct CpuInfo {
    QString brand;          // as the processor reports it, leading blanks kept
    QString architecture;   // "x86", "x64", "arm", "arm64", "Intel Itanium-based" or "unknown"
    int32_t processorCount = 0; // logical processors
};

struct GpuInfo {
    QString description;
    int32_t vendorId = 0;           // PCI vendor id
    int32_t dedicatedMemoryMb = 0;  // dedicated video memory in MiB (bytes >> 20)
};

// The running executable's folder, UTF-8, ending in "/".
std::string moduleDir();

// moduleDir() followed directly by the UTF-8 relative name.
std::string appFilePath(const std::string& name);

// One network interface as the hardware-address rule sees it.
struct NetInterfaceEntry {
    QNetworkInterface::InterfaceFlags flags;
    QString hardwareAddress;
};

// The hardware address of the first interface that is up, running and not a
// loopback, in list order; empty when none qualifies.
std::string macAddressOf(const std::vector<NetInterfaceEntry>& interfaces);

// macAddressOf() over QNetworkInterface::allInterfaces(), UTF-8.
std::string macAddress();

std::string appVersion();      // "1.6.31.1335"
std::string appShortVersion(); // "1.6.31"

// Starts program with args as separate arguments (no shell is involved, so
// no argument is ever interpreted). The child gets no standard streams of
// ours (they are /dev/null). With `process`, the caller receives the started
// QProcess (no parent; deleting it kills the child) and watches `finished`;
// without it the child is started detached. True when the child started;
// on failure nothing is logged and *process is set to nullptr.
bool createProcess(const QString& program, const QStringList& args, QProcess** process = nullptr);

// Opens a local file with the desktop's handler for it. A missing file or a
// refusal logs an error and gives false.
bool executeFile(const QString& path);

// The folder a file manager shows for the path: the path itself when it is a
// folder, else the folder that holds it; empty for an empty path.
QString folderToReveal(const QString& path);

// Opens a file-manager window on folderToReveal(path). A refusal logs an
// error; true when the desktop opened it (callers may offer the path
// otherwise).
bool revealInExplorer(const QString& path);

// Opens a web address in the user's browser. A text without a scheme is
// taken as "http://" + text. Only http and https addresses are opened; any
// other scheme (file:, javascript:, custom handlers) gives false unopened.
bool openUrl(const QString& url);

// MD5 of the file's content as 32 lower-case hexadecimal characters; empty
// when the file cannot be opened or read.
std::string fileMd5(const QString& path);

// True for 2xx status codes.
bool isHttpSuccess(int code);

// Distribution name followed directly by "[major.minor.patch]" of the kernel.
QString osName();

CpuInfo cpuArchitecture();

// Graphics cards in enumeration order; empty when none can be read.
std::vector<GpuInfo> gpuName();

// ---- texts, times and encodings --------------------------------------------

int64_t currentSecs();
int64_t currentMSecs();

// Whole units left until the deadline (epoch seconds), never negative; unit
// 0 days, 1 hours, 2 minutes. Hours and minutes are totals
// (90061 s: 1 day, 25 hours, 1501 minutes).
// An unknown unit gives 0. The overload with `now` is for a fixed clock.
int64_t timeLeft(int64_t deadline, int unit);
int64_t timeLeft(int64_t deadline, int unit, int64_t now);

// Display text of the time left: "N/A", "%1Day%2Hour", "%1Hour%2Min" or
// "%1Min", translated.
QString durationText(int64_t deadline);
QString durationText(int64_t deadline, int64_t now);

// Epoch seconds of the next local midnight after now.
int64_t nextMidnightSecs();
int64_t nextMidnightSecs(int64_t now);

// Local date of the moment with the translated "Valid until yyyy/MM/dd".
QString validUntilText(int64_t moment);

// Local time of the moment as "yyyyMMdd-hh:mm" (24-hour clock).
QString timeText(int64_t moment);

// Byte count with a unit from "B" to "PB", e.g. "1023B", "1.50KB", "1024PB".
QString sizeText(int64_t bytes);

// The name with < > : " / \ | ? * and control characters replaced by "_".
// A name that is empty, "." or ".." is refused: the result is empty, and
// callers must treat an empty result as a refused name.
std::string safeFileName(const std::string& name);

// Percent-encoding of the UTF-8 bytes for a query value: letters, digits and
// "-_.~" stay, a blank becomes "+", everything else "%XX" (upper case).
std::string urlEncode(const std::string& text);

// The URL's path, fully decoded; empty when it has none.
std::string urlPath(const std::string& url);

std::wstring utf8ToWString(const std::string& text);
std::string wstringToUtf8(const std::wstring& text);

// Trimmed, with every inner run of (Unicode) whitespace made one blank.
std::string simplified(const std::string& text);

// Lower case by the Unicode rules (not the locale's).
std::string toLower(const std::string& text);

// Parts between occurrences of the separator, empty parts kept; an empty
// separator gives the whole text as one part.
std::vector<std::string> split(const std::string& text, const std::string& separator);


// True for JSON keys whose values must never reach a log or the screen:
// session and scene tokens, SMS captchas, redeem codes, phone numbers,
// passwords and secrets, media session descriptions and tickets (compared
// case-insensitively).
bool isSecretKey(std::string key);

}
