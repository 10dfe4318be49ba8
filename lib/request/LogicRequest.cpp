/*
 * Carries one server call from its settings to its single answer. A RequestImpl collects an
 * optional JSON body and query. doRequest then builds a self-contained Transfer (full URL, header
 * lines, body text) and hands it to HTTP::startApi on the GUI thread, or else to a worker task
 * that uses the blocking HTTP calls. Paths containing "/api/v2/" get a bearer token and an
 * enciphered octet-stream body. readOutcome turns the HTTP result into the shared ResponseBase,
 * deliver calls the callback once, and LogicRequest is the chainable front used before get, post
 * or patch.
 */
#include "LogicRequest.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QThread>

#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "JsonParse.h"
#include "Log.h"
#include "RequestCipher.h"
#include "ResponseBase.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "http.h"
#include "utils.h"

namespace {

const char kMask[] = "***";

bool isVersion2Path(const std::string& path)
{
    // This is a substring test, not a prefix test, so "/x/api/v2/y" also counts as version 2.
    return path.find("/api/v2/") != std::string::npos;
}

void maskSecrets(nlohmann::json& value)
{
    if (value.is_object()) {
        // A payment code's own "id" cancels its order, like the order's id.
        const bool paymentCode = value.contains("qrcode");
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Null secrets stay null, so a log still shows that no value was set; a secret key
            // that holds an object or array is masked whole rather than walked.
            if ((Util::isSecretKey(it.key()) || (paymentCode && it.key() == "id")) && !it->is_null())
                *it = kMask;
            else
                maskSecrets(*it);
        }
    } else if (value.is_array()) {
        for (auto& item : value)
            maskSecrets(item);
    }
}

bool debugEnabled()
{
    // Asked before masked copies are built, so masking and dumping cost nothing when debug output
    // is off.
    return spdlog::default_logger_raw()->should_log(spdlog::level::debug);
}

bool onGuiThread()
{
    // Without a QCoreApplication no thread counts as the GUI thread, so requests fall back to the
    // worker path.
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}

// What the worker task owns: everything it sends, by value, and the request.
struct RequestImpl::Transfer {
    std::string url;
    std::list<std::string> headers;
    std::string body;
    std::string logBody; // masked plain body, filled only when debug logging is on
    RequestMethod method = RequestMethod::GET;
    // Keeps the RequestImpl alive until its answer is delivered; it is moved out at delivery so
    // the last reference drops there.
    std::shared_ptr<RequestImpl> request;
};

RequestImpl::RequestImpl(std::shared_ptr<ResponseBase> response, Callback cb)
    : resp(std::move(response))
    , callback(std::move(cb))
{
}

RequestImpl::~RequestImpl() = default;

void RequestImpl::setBody(nlohmann::json value)
{
    // A later call replaces the earlier body, and a null JSON value counts as no body when
    // sending.
    body = std::make_unique<nlohmann::json>(std::move(value));
}

void RequestImpl::setQuery(QueryMap value)
{
    query = std::move(value);
}

const char* RequestImpl::methodName(RequestMethod method)
{
    switch (method) {
    case RequestMethod::POST:
        return "POST";
    case RequestMethod::GET:
        return "GET";
    case RequestMethod::DELETE:
        return "DELETE";
    case RequestMethod::PATCH:
        return "PATCH";
    }
    return "?";
}

nlohmann::json RequestImpl::makeHeaders(bool v2)
{
    AppEnvironment* env = AppEnvironment::instance();
    nlohmann::json headers = nlohmann::json::object();
    headers["User-Agent"] = env->userAgent();
    headers["X-Platform"] = std::to_string(env->platformId());
    headers["X-Ver"] = Util::appVersion();
    headers["X-Channel"] = env->channel();
    if (v2) {
        auto session = getModel<UserSessionModel>();
        // Without a session model the header is just "Bearer " with nothing after it.
        headers["Authorization"] = "Bearer " + (session ? session->token() : std::string());
    }
    return headers;
}

std::string RequestImpl::buildQueryString(const QueryMap& query, const std::string& separator)
{
    std::string out;
    for (const auto& entry : query) {
        if (!out.empty())
            out += separator;
        out += entry.first;
        out += '=';
        // Only values are URL-encoded; keys are appended as they stand. With entries page=2 and
        // per_page=50 and separator "&", the result is "page=2&per_page=50" in the map's iteration
        // order. An empty map gives an empty string.
        out += Util::urlEncode(entry.second);
    }
    return out;
}

void RequestImpl::prepareBody(bool v2, nlohmann::json& headers, std::string& bodyText)
{
    if (v2) {
        // The enciphering runs on whatever text is there, including the empty body of a GET or
        // DELETE, and every request gets a Content-Type.
        bodyText = RequestCipher::encrypt_encode(std::move(bodyText));
        headers["Content-Type"] = "application/octet-stream";
    } else {
        headers["Content-Type"] = "application/json";
    }
}

std::list<std::string> RequestImpl::headerLines(const nlohmann::json& headers)
{
    std::list<std::string> lines;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        lines.push_back(it.key() + ":" + it->get<std::string>());
    return lines;
}

std::string RequestImpl::maskJsonText(const std::string& text)
{
    // The masking walks the whole document, so it takes only what the bounded
    // parse accepts; anything else is shown as it came.
    nlohmann::json doc = JsonRules::parseOrDiscarded(text);
    if (doc.is_discarded())
        return text;
    maskSecrets(doc);
    // The replace handler keeps invalid UTF-8 in strings from throwing while the log line is
    // dumped.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RequestImpl::maskHeaderLines(const std::list<std::string>& lines)
{
    static const std::string auth = "authorization:";
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty())
            out += ';';
        // The prefix is compared case-insensitively, so "Authorization:" and "authorization:" are
        // both caught; other lines are copied unchanged and joined by ';'.
        std::string lower = line.substr(0, auth.size());
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower != auth) {
            out += line;
            continue;
        }
        std::string value = line.substr(auth.size());
        const std::string bearer = "Bearer ";
        // A bearer value keeps its "Bearer " word and only the token is masked, so
        // "Authorization:Bearer abc" becomes "Authorization:Bearer ***"; an empty token stays
        // visibly empty.
        if (value.rfind(bearer, 0) == 0)
            out += line.substr(0, auth.size()) + bearer + (value.size() > bearer.size() ? kMask : "");
        else
            out += line.substr(0, auth.size()) + (value.empty() ? "" : kMask);
    }
    return out;
}

void RequestImpl::doRequest(RequestMethod method, std::string path)
{
    // A request is one-shot: a second call is logged and dropped without touching the callback.
    // m_sent is set before any work, so even a request whose body failed to serialize counts as
    // sent.
    if (m_sent) {
        LOG_ERROR("request {} {} refused: already sent", methodName(method), HTTP::maskUrl(path));
        return;
    }
    m_sent = true;

    const bool v2 = isVersion2Path(path);
    Transfer transfer;
    transfer.method = method;
    transfer.url = AppEnvironment::instance()->baseUrl() + path;
    nlohmann::json headers = makeHeaders(v2);

    // Only POST and PATCH carry a body, and only GET carries the query; a DELETE sends just the
    // URL and headers.
    if (method == RequestMethod::POST || method == RequestMethod::PATCH) {
        if (body && !body->is_null()) {
            try {
                // dump throws on string text that is not valid UTF-8, which is the failure caught
                // below.
                transfer.body = body->dump();
            } catch (const nlohmann::json::exception& e) {
                // Never sent: the caller learns it at once, on the GUI thread.
                resp->errmsg = e.what();
                if (onGuiThread())
                    deliver();
                else if (QCoreApplication::instance())
                    runOnMain([self = shared_from_this()] { self->deliver(); });
                else
                    LOG_WARN("request {} {}: no application, answer dropped", methodName(method), HTTP::maskUrl(path));
                return;
            }
            if (debugEnabled()) {
                // The masked copy is taken from the JSON value before enciphering, so the debug
                // log shows readable fields with secrets replaced.
                nlohmann::json masked = *body;
                maskSecrets(masked);
                transfer.logBody = masked.dump();
            }
        }
    } else if (method == RequestMethod::GET && !query.empty()) {
        transfer.url += "?" + buildQueryString(query, "&");
    }

    prepareBody(v2, headers, transfer.body);
    transfer.headers = headerLines(headers);
    // From here on the Transfer holds a reference to this request, so it stays alive until
    // delivery even if the caller drops its LogicRequest.
    transfer.request = shared_from_this();
    if (onGuiThread())
        startOnLoop(std::move(transfer));
    else
        runAsync([t = std::move(transfer)]() mutable { runTransfer(t); });
}

// Answers larger than this are read on the worker pool, so that a long
// device list never stalls the GUI thread while it is parsed. Below it the
// read (a few milliseconds at most) costs less than the two thread hand-offs.
constexpr size_t kReadOnLoopMax = 256 * 1024;

void RequestImpl::startOnLoop(Transfer transfer)
{
    HTTP::ApiMethod method = HTTP::ApiMethod::Get;
    switch (transfer.method) {
    case RequestMethod::GET:
        method = HTTP::ApiMethod::Get;
        break;
    case RequestMethod::POST:
        method = HTTP::ApiMethod::Post;
        break;
    case RequestMethod::DELETE:
        method = HTTP::ApiMethod::Delete;
        break;
    case RequestMethod::PATCH:
        method = HTTP::ApiMethod::Patch;
        break;
    }
    auto held = std::make_shared<Transfer>(std::move(transfer));
    // url, headers and body are copied out because held must stay intact for the fallback below,
    // which sends from it.
    const std::string url = held->url;
    const std::list<std::string> headers = held->headers;
    std::string body = held->body;
    const bool started = HTTP::startApi(method, url, headers, std::move(body), [held](HTTP::ApiResult& result) {
        // An answer of up to 262144 bytes is read and delivered within this callback. A larger one
        // is read on a worker, and only the delivery goes back through runOnMain.
        if (result.answer.size() <= kReadOnLoopMax) {
            nlohmann::json doc;
            readOutcome(*held, result.resp, result.ok, result.answer, doc);
            std::shared_ptr<RequestImpl> self = std::move(held->request);
            self->deliver();
            return;
        }
        runAsync([held, result = std::move(result)]() mutable {
            nlohmann::json doc;
            readOutcome(*held, result.resp, result.ok, result.answer, doc);
            runOnMain([held] {
                std::shared_ptr<RequestImpl> self = std::move(held->request);
                self->deliver();
            });
            // doc and the answer's text are freed here, while the GUI thread
            // already reads the response.
        });
    });
    if (!started)
        runAsync([held] { runTransfer(*held); });
}

void RequestImpl::readOutcome(Transfer& t, const HttpResponse& http, bool done, std::string& answer,
                              nlohmann::json& doc)
{
    ResponseBase& r = *t.request->resp;
    const char* name = methodName(t.method);
    try {
        const int status = http.httpCode();
        const bool debug = debugEnabled();
        LOG_INFO("request {} {} {}", status, name, HTTP::maskUrl(Util::urlPath(t.url)));
        if (debug) {
            LOG_DEBUG("request {} {} {}", status, name, HTTP::maskUrl(t.url));
            LOG_DEBUG("headers {}", maskHeaderLines(t.headers));
            LOG_DEBUG("body {}", t.logBody);
        }

        // A transport failure puts the curl code and text in errcode and errmsg and skips parsing;
        // httpStatus is then left unset.
        if (!done) {
            r.errcode = http.curlCode();
            r.errmsg = http.errorText();
            LOG_ERROR("request error {} {} {}", HTTP::maskUrl(t.url), http.curlCode(), http.errorText());
        } else {
            r.httpStatus = status;
            const std::string contentType = http.contentType();
            // The answer's Content-Type, not the request path, decides whether it is deciphered
            // before parsing.
            const bool enciphered = contentType.find("application/octet-stream") != std::string::npos;
            if (debug) {
                if (enciphered)
                    LOG_DEBUG("response {}", fmt::format("({} enciphered bytes)", answer.size()));
                else
                    LOG_DEBUG("response {}", maskJsonText(answer));
            }
            if (enciphered) {
                answer = RequestCipher::encrypt_decode(answer);
                if (debug)
                    LOG_DEBUG("decoded response {}", maskJsonText(answer));
            }

            const bool success = Util::isHttpSuccess(status);
            bool parsed = true;
            // For example, a 204 with no text yields ok true and parseResp on {}. A 500 with no
            // text goes to the parser instead, fails there, and leaves errmsg set without calling
            // parseResp.
            if (answer.empty() && success) {
                // 204 and other empty 2xx answers carry nothing to read.
                doc = nlohmann::json::object();
            } else {
                try {
                    doc = JsonRules::parse(answer);
                } catch (const nlohmann::json::exception& e) {
                    // An HTML error page or a cut answer: the parser says why.
                    parsed = false;
                    r.errmsg = e.what();
                    LOG_ERROR("{}", e.what());
                }
            }
            if (parsed) {
                // ok follows the HTTP status alone. parseResp then reads the document, and a
                // non-success status is logged with whatever errcode and errmsg the response
                // holds.
                r.ok = success;
                r.parseResp(doc);
                if (!r.ok)
                    LOG_ERROR("server error {} {} {} {}", HTTP::maskUrl(t.url), status, r.errcode, r.errmsg);
            }
        }
    } catch (const std::exception& e) {
        // Whatever went wrong, the caller still gets its one answer.
        r.ok = false;
        r.errmsg = e.what();
        LOG_ERROR("request error {} {}", HTTP::maskUrl(t.url), e.what());
    }
}

void RequestImpl::runTransfer(Transfer& t)
{
    const char* name = methodName(t.method);
    HttpResponse http;
    std::string answer;
    nlohmann::json doc; // freed after the hand-off below
    bool done = false;
    try {
        switch (t.method) {
        case RequestMethod::POST:
            done = HTTP::post(http, t.url, t.headers, t.body, &answer);
            break;
        case RequestMethod::GET:
            done = HTTP::get(http, t.url, t.headers, &answer);
            break;
        case RequestMethod::DELETE:
            done = HTTP::del(http, t.url, t.headers, &answer);
            break;
        case RequestMethod::PATCH:
            done = HTTP::patch(http, t.url, t.headers, t.body, &answer);
            break;
        }
        readOutcome(t, http, done, answer, doc);
    } catch (const std::exception& e) {
        // Whatever went wrong, the caller still gets its one answer.
        t.request->resp->ok = false;
        t.request->resp->errmsg = e.what();
        LOG_ERROR("request error {} {}", HTTP::maskUrl(t.url), e.what());
    }

    std::shared_ptr<RequestImpl> request = std::move(t.request);
    // With no application nothing can run on the GUI thread, so the request and its callback are
    // released here without being called.
    if (!QCoreApplication::instance()) {
        LOG_WARN("request {} {}: no application, answer dropped", name, HTTP::maskUrl(Util::urlPath(t.url)));
        return;
    }
    // The delivery task takes the last reference, so the request and its
    // callback are released on the GUI thread.
    runOnMain([request = std::move(request)]() mutable {
        std::shared_ptr<RequestImpl> self = std::move(request);
        self->deliver();
    });
}

void RequestImpl::deliver()
{
    Callback cb = std::move(callback);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly. A
    // second deliver then finds no callback, and the callback's captures are freed when cb goes
    // out of scope.
    callback = nullptr;
    if (cb)
        cb(resp);
}

LogicRequest::LogicRequest(std::shared_ptr<RequestImpl> impl)
    : m_impl(std::move(impl))
{
}

LogicRequest& LogicRequest::setBody(nlohmann::json body)
{
    m_impl->setBody(std::move(body));
    // Returns itself so setBody and setQuery can be chained before the final get, post or patch.
    return *this;
}

LogicRequest& LogicRequest::setQuery(QueryMap query)
{
    m_impl->setQuery(std::move(query));
    return *this;
}

void LogicRequest::get(std::string path)
{
    m_impl->doRequest(RequestMethod::GET, std::move(path));
}

void LogicRequest::post(std::string path)
{
    m_impl->doRequest(RequestMethod::POST, std::move(path));
}

void LogicRequest::patch(std::string path)
{
    m_impl->doRequest(RequestMethod::PATCH, std::move(path));
}
