#pragma once
#include <QString>

// Opening the client's fixed links (legal texts, licences) on a desktop that
// may have no browser or file manager set up: when the desktop takes
// nothing, the user is told so and offered the address to copy instead of a
// click that does nothing.
namespace LinkOpener {

// Opens an http or https link in the browser. When the desktop refuses it, a
// dialog shows the link; "Copy link" puts it on the clipboard. Only for links
// that carry no token: the link is shown on screen. False when the desktop
// did not open it.
bool openOrOfferCopy(const QString& url);

// Opens a local folder in the file manager (the folder that would hold it,
// while it does not exist), or shows its path to copy as above. False when
// the desktop did not open it.
bool openFolderOrOfferCopy(const QString& path);

}
