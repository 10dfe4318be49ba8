#pragma once
// Handing URLs and local files to the desktop (the user's browser, file
// manager or file handler).
#include <functional>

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

}
