#pragma once
// Records the URLs that would be handed to the desktop, and answers as told,
// for as long as it lives.
#include <vector>

#include <QUrl>

#include "PlatformShell.h"

class RecordingOpener {
public:
    explicit RecordingOpener(bool accept = true)
    {
        Platform::setUrlOpener([this, accept](const QUrl& url) {
            opened.push_back(url);
            return accept;
        });
    }
    ~RecordingOpener() { Platform::setUrlOpener({}); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    std::vector<QUrl> opened;
};
