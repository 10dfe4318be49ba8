/*
 * Carries out the two blocking uploads to the file platform. uploadSingle posts the whole file and
 * reads the file URL from the JSON reply. uploadResumable follows tus: it asks a known upload for
 * its offset with HEAD, creates a new upload with POST when there is none, then sends PATCH chunks
 * from the server's reported offset until the whole size is held. Both read the job's cancel flag
 * and report progress through a wrapper that drops repeated values. headerValue reads raw header
 * text, and resolveLocation limits where a returned Location may point.
 */
#include "FpTransfer.h"

#include <exception>
#include <list>

#include <QUrl>
#include <nlohmann/json.hpp>

#include "JsonParse.h"
#include "Log.h"
#include "http.h"
#include "utils.h"

namespace FpTransfer {

namespace {

std::string lowerAscii(std::string s)
{
    // Each byte goes through unsigned char, so bytes above 127 do not hand tolower a negative
    // value.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    // An empty or all-whitespace string returns early, before find_last_not_of is used.
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A decimal byte count, or -1 when the text is not one.
int64_t parseCount(const std::string& text)
{
    // At most 18 digits keeps the value below 10^18, inside int64_t, so stoll cannot overflow; a
    // sign, a space or empty text gives -1.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(text);
}

// Forwards a percentage only when it differs from the last one, so that a
// fast transfer does not flood the GUI thread with equal values.
std::function<void(int)> coalesced(std::function<void(int)> onProgress)
{
    if (!onProgress)
        return {};
    // last is shared by every copy of the returned function, so copies suppress repeats together;
    // starting at -1 lets the first percentage, even 0, through.
    auto last = std::make_shared<int>(-1);
    return [onProgress = std::move(onProgress), last](int percent) {
        if (percent == *last)
            return;
        *last = percent;
        onProgress(percent);
    };
}

bool cancelled(const Job& job)
{
    // A job without a cancel flag counts as never cancelled.
    return job.cancel && job.cancel->load();
}

void logRequestError(const std::string& url, const HttpResponse& resp, const std::string& body)
{
    LOG_ERROR("request error {} {} {} {} {}", HTTP::maskUrl(url), resp.curlCode(), resp.errorText(),
              resp.httpCode(), body);
}

std::list<std::string> baseHeaders(const Job& job)
{
    // Every tus request carries the token and the protocol version header.
    return { "Authorization:" + job.token, "Tus-Resumable: 1.0.0" };
}

// The server's offset of the upload at url: >= 0, -1 on failure, -2 when the
// upload is gone (expired or unknown: 404 or 410).
int64_t queryOffset(const Job& job, const std::string& url)
{
    HttpResponse resp;
    std::string body;
    const bool ok = HTTP::head(resp, url, baseHeaders(job), &body);
    // 404 and 410 are tested before the general success test, which would otherwise treat them as
    // ordinary failures and give -1.
    if (ok && (resp.httpCode() == 404 || resp.httpCode() == 410)) {
        LOG_WARN("upload gone ({}), starting a new one", resp.httpCode());
        return -2;
    }
    if (!ok || !Util::isHttpSuccess(resp.httpCode())) {
        logRequestError(url, resp, body);
        return -1;
    }
    const std::string text = trimmed(headerValue(resp.headers(), "Upload-Offset"));
    // A successful reply without Upload-Offset is taken as offset 0.
    if (text.empty())
        return 0;
    const int64_t offset = parseCount(text);
    // An offset beyond job.size cannot belong to this file, so it is a failure.
    if (offset < 0 || offset > job.size) {
        LOG_ERROR("bad upload offset {}", text);
        return -1;
    }
    return offset;
}

// A new upload's URL, or "".
std::string create(const Job& job)
{
    std::list<std::string> headers = baseHeaders(job);
    headers.push_back("Content-Type: application/x-www-form-urlencoded");
    // Upload-Length announces the full size; the POST body itself is empty.
    headers.push_back("Upload-Length:" + std::to_string(job.size));
    HttpResponse resp;
    std::string body;
    if (!HTTP::post(resp, job.url, headers, std::string(), &body) || !Util::isHttpSuccess(resp.httpCode())) {
        logRequestError(job.url, resp, body);
        return {};
    }
    const std::string location = trimmed(headerValue(resp.headers(), "Location"));
    if (location.empty()) {
        LOG_ERROR("url empty");
        return {};
    }
    // Location may be relative; resolveLocation makes it absolute and gives "" when it points
    // elsewhere.
    const std::string url = resolveLocation(job.url, location);
    if (url.empty())
        LOG_ERROR("upload location refused: not https on the upload host, {}", HTTP::maskUrl(location));
    return url;
}

}

std::string uploadUrl(const std::string& host)
{
    // kUploadPath begins with a slash, so host must not end with one.
    return "https://" + host + kUploadPath;
}

std::string headerValue(const std::string& rawHeaders, const std::string& name)
{
    // Both sides are lowered so the match ignores case; a later line with the same name overwrites
    // value.
    const std::string want = lowerAscii(name);
    std::string value;
    size_t start = 0;
    while (start < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', start);
        if (end == std::string::npos)
            end = rawHeaders.size();
        // CRLF lines keep their '\r' here; trimming the value removes it.
        const std::string line = rawHeaders.substr(start, end - start);
        start = end + 1;
        if (line.rfind("HTTP/", 0) == 0) {
            value.clear(); // a new block (after "100 Continue" or a redirect)
            continue;
        }
        // Lines without a colon, such as the blank line that ends a block, never match.
        const size_t colon = line.find(':');
        if (colon != std::string::npos && lowerAscii(trimmed(line.substr(0, colon))) == want)
            value = trimmed(line.substr(colon + 1));
    }
    return value;
}

std::string resolveLocation(const std::string& requestUrl, const std::string& location)
{
    const QUrl base(QString::fromStdString(requestUrl));
    // resolved takes an absolute Location as it is and joins a relative one to the request URL.
    const QUrl target = base.resolved(QUrl(QString::fromStdString(location)));
    // Ports are compared with 443 as the default, so "host" and "host:443" match; any user info in
    // the target is refused.
    if (!target.isValid() || target.scheme() != QLatin1String("https") ||
        target.host().compare(base.host(), Qt::CaseInsensitive) != 0 || target.port(443) != base.port(443) ||
        !target.userInfo().isEmpty())
        return {};
    // FullyEncoded gives the percent-encoded form that the next requests use.
    return target.toString(QUrl::FullyEncoded).toStdString();
}

Result uploadSingle(const Job& job)
{
    LOG_INFO("start uploading");
    const std::list<std::string> headers { "Authorization:" + job.token,
                                           "Content-Type: application/x-www-form-urlencoded" };
    HttpResponse resp;
    std::string body;
    // The progress wrapper is built per call and the cancel flag is handed to the request.
    const bool ok = HTTP::postFile(resp, job.url, headers, job.path, &body, coalesced(job.onProgress), job.cancel);
    if (!ok || !Util::isHttpSuccess(resp.httpCode())) {
        logRequestError(job.url, resp, body);
        // The outcome depends on the cancel flag read after the request; either way no URL is
        // returned.
        return { cancelled(job) ? Outcome::Cancelled : Outcome::Failed, {} };
    }
    std::string url;
    try {
        // A reply that is not JSON or lacks a string "url" throws and ends as the default Result:
        // Failed with no URL.
        url = JsonRules::parse(body).at("url").get<std::string>();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return {};
    }
    if (url.empty()) {
        LOG_ERROR("url empty");
        return {};
    }
    return { Outcome::Done, url };
}

Result uploadResumable(const Job& job)
{
    LOG_INFO("start uploading");
    Result result;
    // A cancel before any request gives Cancelled with no URL.
    if (cancelled(job)) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    std::string url = job.resumeUrl;
    int64_t offset = 0;
    if (!url.empty()) {
        offset = queryOffset(job, url);
        // On a failed query the known upload URL is still returned, so a later attempt can ask it
        // again.
        if (offset == -1)
            return { Outcome::Failed, url };
        if (offset == -2) {
            // The server has forgotten the upload, so the URL is dropped and a new upload begins
            // at offset 0.
            url.clear();
            offset = 0;
        }
    }
    if (url.empty()) {
        url = create(job);
        // A failed creation returns the default Result: Failed with no URL.
        if (url.empty())
            return {};
    }
    // From here on every return carries the upload URL, whether done, failed or cancelled.
    result.url = url;

    const std::function<void(int)> progress = coalesced(job.onProgress);
    // A non-positive chunkSize falls back to kChunkSize.
    const int64_t chunk = job.chunkSize > 0 ? job.chunkSize : kChunkSize;
    while (offset < job.size) {
        // Checked before each chunk; leaving the loop this way ends as Cancelled below.
        if (cancelled(job))
            break;
        std::list<std::string> headers = baseHeaders(job);
        headers.push_back("Content-Type: application/offset+octet-stream");
        headers.push_back("Upload-Offset:" + std::to_string(offset));
        HttpResponse resp;
        std::string body;
        const bool ok = HTTP::patchFile(resp, url, headers, job.path, &body, progress, job.cancel, offset, chunk);
        if (!ok || !Util::isHttpSuccess(resp.httpCode())) {
            if (!cancelled(job))
                logRequestError(url, resp, body);
            // A failed request during a cancel ends as Cancelled and is not logged as an error.
            result.outcome = cancelled(job) ? Outcome::Cancelled : Outcome::Failed;
            return result;
        }
        // The server may keep less than was sent; go on from what it holds.
        const int64_t next = parseCount(trimmed(headerValue(resp.headers(), "Upload-Offset")));
        // The new offset must grow and stay within both the file and this chunk. Example: size 120
        // MB, chunk 50 MB, offset 100 MB: next must be above 100 MB and at most 120 MB; a missing
        // header parses to -1 and fails here.
        if (next <= offset || next > std::min(job.size, offset + chunk)) {
            LOG_ERROR("bad upload offset after a chunk: {} (was {})", next, offset);
            result.outcome = Outcome::Failed;
            return result;
        }
        offset = next;
    }
    // The flag is read again, so a cancel that lands while the last chunk completes still reports
    // Cancelled.
    result.outcome = cancelled(job) ? Outcome::Cancelled : Outcome::Done;
    return result;
}

}
