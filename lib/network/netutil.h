#pragma once
// Small resources (icons, preview pictures) fetched by URL off the GUI thread.
// Every successful fetch is kept for the rest of the process, so a picture
// shown many times, or in a list that is rebuilt, is downloaded once.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>

namespace Util {
namespace Net {

// Process-wide store of fetched bodies by URL. Keys are the URL texts exactly
// as given (no normalisation); there is no size limit, expiry or removal.
class DownloadCache {
public:
    // The one cache, created on the first call (thread-safe).
    static std::shared_ptr<DownloadCache> instance();

    // When url is stored, copies its content into content and returns true;
    // otherwise leaves content alone and returns false.
    bool get(const std::string& url, std::string& content);
    // Stores content under url, replacing an earlier entry.
    void put(const std::string& url, const std::string& content);

private:
    DownloadCache() = default;

    std::mutex m_mutex;
    std::map<std::string, std::string> m_entries;
};

// Fetches one URL on the worker pool, answers once through finishSig and
// then deletes itself (deleteLater, handled on the thread that created it).
//
//   auto* d = Util::Net::Downloader::create();
//   connect(d, &Util::Net::Downloader::finishSig, this, &View::onIconDownloaded);
//   d->start(url);
//
// finishSig is emitted from a pool thread. Connect it with a receiver object
// (automatic or queued connection) so the call is queued to the receiver's
// thread with url and content copied; a connection without a receiver, or a
// direct one, would run the slot on the pool thread. Do not delete the
// downloader yourself.
class Downloader : public QObject {
    Q_OBJECT
public:
    // A new downloader without parent.
    static Downloader* create();

    // Starts the fetch. A downloader answers for one start; a second start is
    // ignored.
    void start(std::string url);

signals:
    // success: the body came from the cache, or the transfer completed with a
    // status of 200..299 (then the body is cached). On failure out_content is
    // whatever was received (possibly empty or an error page).
    void finishSig(bool success, std::string url, std::string out_content);

private:
    Downloader();
    void fetch(const std::string& url);

    std::atomic<bool> m_started { false };
};

}
}
