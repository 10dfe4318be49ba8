/*
 * Runs the APK tool's "dump badging" command as a child process and picks the package name,
 * version name and app label out of its text output. read starts the process, waits for it to
 * start and then to finish, each within the same time limit, and hands the captured standard
 * output to parse. parse walks the output line by line and, for lines that begin with "package:"
 * or "application:", calls pairs to split the rest into keys and values. No state is kept between
 * calls.
 */
#include "ApkBadging.h"

#include <map>

#include <QProcess>

#include "Log.h"

namespace ApkBadging {

namespace {

// key='value' pairs of one badging line after its prefix. A quoted value
// runs to the closing quote (a backslash escapes the next character), so
// blanks inside it stay; a bare value runs to the next blank.
std::map<std::string, std::string> pairs(const std::string& line, size_t pos)
{
    std::map<std::string, std::string> out;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // Whether a word is a pair depends on which comes first: an '=' before the next space
        // starts a pair, while a space first, or no '=' at all, means a bare word that is skipped.
        const size_t eq = line.find('=', pos);
        const size_t blank = line.find(' ', pos);
        // Example: for the rest "sdk x='1'", the blank after "sdk" comes before the '=', so pos
        // jumps to that blank and the next pass reads the pair "x".
        if (eq == std::string::npos || (blank != std::string::npos && blank < eq)) {
            pos = blank == std::string::npos ? line.size() : blank; // a word without a value
            continue;
        }
        const std::string key = line.substr(pos, eq - pos);
        pos = eq + 1;
        std::string value;
        if (pos < line.size() && line[pos] == '\'') {
            ++pos;
            // Stops at the first unescaped quote; a quote that is never closed takes the rest of
            // the line as the value.
            while (pos < line.size() && line[pos] != '\'') {
                if (line[pos] == '\\' && pos + 1 < line.size())
                    ++pos;
                value += line[pos++];
            }
            // When the closing quote was missing, pos passes size() here and the outer loop ends.
            ++pos; // the closing quote
        } else {
            while (pos < line.size() && line[pos] != ' ')
                value += line[pos++];
        }
        // A key that appears twice on one line keeps its last value.
        out[key] = value;
    }
    return out;
}

}

Facts parse(const std::string& text)
{
    Facts facts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // start moves past the newline; on a last line without one it becomes size()+1, which also
        // ends the loop.
        start = end + 1;
        // Dropping a trailing '\r' lets CRLF output parse the same as LF output.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        static const std::string kPackage = "package:";
        static const std::string kApplication = "application:";
        // rfind at position 0 only tests whether the line starts with the prefix.
        if (line.rfind(kPackage, 0) == 0) {
            const auto values = pairs(line, kPackage.size());
            if (auto it = values.find("name"); it != values.end())
                facts.packageName = it->second;
            if (auto it = values.find("versionName"); it != values.end())
                facts.versionName = it->second;
        } else if (line.rfind(kApplication, 0) == 0) {
            const auto values = pairs(line, kApplication.size());
            if (auto it = values.find("label"); it != values.end())
                facts.appName = it->second;
        }
    }
    return facts;
}

Facts read(const QString& toolPath, const QString& apkPath, int timeoutMs)
{
    QProcess process;
    // Standard output and standard error stay apart, so only standard output is parsed.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input is the null device, so a tool that reads input gets end-of-file instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(toolPath, { QStringLiteral("dump"), QStringLiteral("badging"), apkPath }, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        LOG_WARN("apk tool did not start: {}", toolPath.toStdString());
        return {};
    }
    // The limit applies separately to starting and to finishing, so the whole wait can reach about
    // twice timeoutMs.
    if (!process.waitForFinished(timeoutMs)) {
        LOG_WARN("apk tool timed out after {} ms", timeoutMs);
        process.kill();
        // Waits up to one second for the killed process to end before the QProcess goes out of
        // scope.
        process.waitForFinished(1000);
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    // A failed exit is only logged; whatever the tool printed is still parsed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        LOG_WARN("apk tool exit code {}", process.exitCode());
    return parse(output.toStdString());
}

}
