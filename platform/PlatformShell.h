#pragma once
// Handing URLs and local files to the desktop (the user's browser, file
// manager or file handler).
#include <functional>

class QString;
class QUrl;

namespace Platform {

using UrlOpener = std::function<bool(const QUrl&)>;

// Replaces the function that hands a URL to the desktop; an empty function
// restores the default, QDesktopServices::openUrl. Lets tests see what would
// be opened without starting a browser or a file manager. GUI thread only.
void setUrlOpener(UrlOpener opener);

// Hands the URL to the desktop through the current opener; true when the
// desktop accepted it. Callers decide which URLs may be opened.
bool openUrl(const QUrl& url);

// What became of a request to open a local file or folder.
enum class OpenResult {
    Opened,   // the desktop took it
    NotFound, // nothing at that path (or no path): not handed over
    Refused,  // the desktop did not take it
};

// Hands a local file or folder to the desktop by its absolute path. A missing
// one is caught here: the desktop starts its handlers asynchronously and
// would accept a path that is not there.
OpenResult openLocalPath(const QString& path);

// The result in words, for logs.
const char* describe(OpenResult result);

}
