#include "netutil.h"

#include <utility>

#include <QMetaType>

#include "Log.h"
#include "http.h"
#include "utils.h"

namespace Util {
namespace Net {

std::shared_ptr<DownloadCache> DownloadCache::instance()
{
    static const std::shared_ptr<DownloadCache> cache(new DownloadCache);
    return cache;
}

bool DownloadCache::get(const std::string& url, std::string& content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(url);
    if (it == m_entries.end())
        return false;
    content = it->second;
    return true;
}

void DownloadCache::put(const std::string& url, const std::string& content)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[url] = content;
}

Downloader* Downloader::create()
{
    return new Downloader;
}

Downloader::Downloader()
{
    // finishSig crosses threads, so its argument type must be known by name.
    static const int registered = qRegisterMetaType<std::string>("std::string");
    (void)registered;
}

void Downloader::start(std::string url)
{
    // A second run would answer twice and delete the object twice.
    if (m_started.exchange(true)) {
        LOG_WARN("download already started, start ignored");
        return;
    }
    // Tokens travel in queries, so the query stays out of the log.
    LOG_DEBUG("start download {}", HTTP::maskUrl(url));
    runAsync([this, url = std::move(url)] { fetch(url); });
}

void Downloader::fetch(const std::string& url)
{
    std::shared_ptr<DownloadCache> cache = DownloadCache::instance();
    std::string content;
    bool success = false;
    if (cache->get(url, content)) {
        LOG_TRACE("cache hit");
        success = true;
    } else {
        HttpResponse resp;
        success = HTTP::get(resp, url, {}, &content) && Util::isHttpSuccess(resp.httpCode());
        if (success)
            cache->put(url, content);
    }
    emit finishSig(success, url, content);
    // Posted after the queued signal, so receivers are called first. Nothing
    // below may touch this object.
    deleteLater();
}

}
}
