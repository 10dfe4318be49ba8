#pragma once
// An APK's label, package and version as the platform's APK tool reports
// them ("dump badging").
#include <string>

#include <QString>

namespace ApkBadging {

constexpr const char* kDefaultToolPath = "/usr/bin/aapt2";
constexpr int kDefaultTimeoutMs = 30000;

struct Facts {
    std::string packageName;
    std::string versionName;
    std::string appName;
};

// Reads the tool's text: "package:" gives name and versionName,
// "application:" gives label. Quoted values keep their blanks and any
// UTF-8; later lines overwrite earlier ones.
Facts parse(const std::string& text);

// Runs the tool (absolute path, argument list, no shell) on the APK and
// parses what it printed within the time limit; a tool that is missing,
// fails or hangs gives empty facts (a hung tool is killed).
Facts read(const QString& toolPath, const QString& apkPath, int timeoutMs = kDefaultTimeoutMs);

}
