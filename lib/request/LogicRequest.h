#pragma once
// One call of the server's REST API, from its request function to the
// caller's callback: URL and common headers, the body cipher on version-2
// paths, the transfer on the worker pool, the answer read into the response
// object, and the delivery of that response on the GUI thread.
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

struct ResponseBase;

enum class RequestMethod : int {
    POST = 0,
    GET = 1,
    DELETE = 2,
    PATCH = 3,
};

using QueryMap = std::unordered_map<std::string, std::string>;

// The state of one request. Created with make_shared (by
// RequestFactory::createRequest); it keeps itself alive through the worker
// task and the delivery task until its callback has returned.
class HttpResponse;

class RequestImpl : public std::enable_shared_from_this<RequestImpl> {
public:
    using Callback = std::function<void(std::shared_ptr<ResponseBase>)>;

    RequestImpl(std::shared_ptr<ResponseBase> resp, Callback callback);
    ~RequestImpl();
    RequestImpl(const RequestImpl&) = delete;
    RequestImpl& operator=(const RequestImpl&) = delete;

    // The request body for POST and PATCH; ignored by GET and DELETE.
    void setBody(nlohmann::json body);
    // The query for GET; ignored by the other methods.
    void setQuery(QueryMap query);

    // Builds the URL, headers and body on this thread and starts the transfer
    // on the pool. A request is sent once; a second call is refused. The
    // callback always runs exactly once, on the GUI thread; when the body
    // cannot be written as JSON text it runs before this returns (when called
    // on the GUI thread) and nothing is sent.
    void doRequest(RequestMethod method, std::string path);

    // The common headers (without "Content-Type"); version-2 requests add the
    // bearer token of the signed-in session.
    static nlohmann::json makeHeaders(bool v2);
    // key=value pairs joined by separator; values are URL-encoded, keys are
    // sent as given.
    static std::string buildQueryString(const QueryMap& query, const std::string& separator);
    // Enciphers the body of a version-2 request and sets "Content-Type".
    static void prepareBody(bool v2, nlohmann::json& headers, std::string& body);
    // "Name:value" lines in ascending order of the names.
    static std::list<std::string> headerLines(const nlohmann::json& headers);

    // Texts safe for the debug log: the values of secret keys (tokens, codes,
    // phone numbers, passwords) in a JSON text and the Authorization value in
    // header lines are masked. URLs go through HTTP::maskUrl.
    static std::string maskJsonText(const std::string& text);
    static std::string maskHeaderLines(const std::list<std::string>& lines);

    static const char* methodName(RequestMethod method);

    std::shared_ptr<ResponseBase> resp;
    Callback callback;
    std::unique_ptr<nlohmann::json> body; // null pointer: no body
    QueryMap query;

private:
    struct Transfer;
    static void runTransfer(Transfer& transfer);
    // The transfer's outcome read into the response (status, body, parse).
    // The parsed answer is left in doc for the caller to free once the
    // response is on its way: a large document takes about as long to free
    // as to parse.
    static void readOutcome(Transfer& transfer, const HttpResponse& http, bool done, std::string& answer,
                            nlohmann::json& doc);
    static void startOnLoop(Transfer transfer);
    void deliver();

    bool m_sent = false;
};

// The handle that request functions hold while they fill and send a request;
// copies share the request.
class LogicRequest {
public:
    explicit LogicRequest(std::shared_ptr<RequestImpl> impl);

    LogicRequest& setBody(nlohmann::json body);
    LogicRequest& setQuery(QueryMap query);

    void get(std::string path);
    void post(std::string path);
    void patch(std::string path);

    // DELETE requests go through impl()->doRequest(RequestMethod::DELETE, path).
    const std::shared_ptr<RequestImpl>& impl() const { return m_impl; }

private:
    std::shared_ptr<RequestImpl> m_impl;
};
