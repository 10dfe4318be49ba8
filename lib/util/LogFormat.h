#pragma once
// The one place where text becomes a log line: whatever the message holds
// (server answers, settings, file names), its control characters are
// escaped, so that no outside string can forge or split a line.
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

namespace Util {

// The text with CR, LF and tab as \r, \n and \t, other C0 controls and DEL
// as \xHH, and C1 controls and the Unicode line and paragraph separators as
// \uXXXX. Everything else, invalid UTF-8 included, is kept byte for byte.
std::string escapeLogText(std::string_view text);

// A formatter for the pattern that replaces the secrets the client holds
// (LogSecrets.h) in each message and escapes it (see above) before the
// pattern lays it out. Every logger of the program uses it.
std::unique_ptr<spdlog::formatter> makeLogFormatter(const std::string& pattern);

}
