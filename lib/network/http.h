#pragma once
// HTTP transport and the worker-pool helpers every blocking job goes through.
// Blocking work runs on Qt's global thread pool (runAsync); results travel
// back to the GUI thread with runOnMain.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include <QFile>
#include <QRunnable>
#include <QSaveFile>

// Pool task carrying one function. Auto-delete stays on, so the pool
// destroys it after its run (or when it is dropped from the queue).
class Runner : public QRunnable {
public:
    explicit Runner(std::function<void()> task);
    ~Runner() override;

    // Calls the stored function; an empty one does nothing.
    void run() override;

private:
    std::function<void()> m_task;
};

// Starts task on QThreadPool::globalInstance() with priority 0 and returns at once.
void runAsync(std::function<void()> task);

// Queues task to the application object's thread (the GUI thread). It always
// runs later from that thread's event loop, never inside this call; tasks
// posted from one thread run in posting order. An empty task is dropped.
void runOnMain(std::function<void()> task);

// How many tasks runOnMain has posted that have not run yet (nor been
// dropped with the application object).
int pendingMainTasks();

// The longest shut-down waits in drainGuiThread: a server that does not
// answer must not hold the quit, whose windows are already closed.
constexpr std::chrono::milliseconds kShutdownDrainTime { 3000 };

// Shut-down, once the models are uninitialised and before stopThreadPool:
// runs the GUI thread's events (user input aside) until its API calls
// (HTTP::startApi) have been answered and the tasks posted with runOnMain
// have run, or until bound has passed. The requests models send as they go
// (a lock's release) thus still reach the server, and their answers are
// delivered as usual. True when nothing was left; what is left is logged and
// dropped later by HTTP::globalCleanup. Off the GUI thread it only tells.
bool drainGuiThread(std::chrono::milliseconds bound = kShutdownDrainTime);

// How long stopThreadPool lets running tasks end on their own, after the
// GUI thread's drain, and then how long it waits once their transfers are
// broken off (libcurl looks at least once a second).
constexpr std::chrono::milliseconds kShutdownPoolTime { 500 };
constexpr std::chrono::milliseconds kShutdownBreakOffTime { 2500 };

// Shut-down: discards the tasks that have not started (logging how many) and
// waits up to bound for the running ones; a server that does not answer
// must not hold the quit for a transfer's whole time limit. Past the bound,
// every transfer still running is broken off (HTTP::breakOffTransfers) and
// the wait goes on for breakOffWait. True when the pool is idle; then
// transfers work again. False: tasks still run (a wait that is no transfer),
// and the caller must not tear down what they use.
bool stopThreadPool(std::chrono::milliseconds bound = kShutdownPoolTime,
                    std::chrono::milliseconds breakOffWait = kShutdownBreakOffTime);

// The pool's minimum size at start-up; a larger maximum is kept.
constexpr int kMinThreadPoolSize = 76;

// Heap arenas all threads started later share.
constexpr int kPoolHeapArenas = 4;

// Raises the global pool's maximum thread count to minimum when it is lower;
// the first call also caps the heap arenas at kPoolHeapArenas.
void ensureThreadPoolSize(int minimum = kMinThreadPoolSize);

// Outcome of one transfer. A transfer that ran to its end fills httpCode,
// totalTime and (except getToFile) contentType; a failed one keeps httpCode -1
// and totalTime 0 and fills errorText, plus curlCode when libcurl reported it.
class HttpResponse {
public:
    int httpCode() const { return m_httpCode; }
    int curlCode() const { return m_curlCode; }
    double totalTime() const { return m_totalTime; }
    std::string errorText() const { return m_errorText; }
    std::string contentType() const { return m_contentType; }
    // Raw response header data (status line and header lines with their line
    // ends, every header block of the transfer); only head, post, postFile
    // and patchFile capture it.
    std::string headers() const { return m_headers; }

private:
    friend class HttpTransfer;

    int m_httpCode = -1;
    int m_curlCode = -1;
    double m_totalTime = 0;
    std::string m_errorText;
    std::string m_contentType;
    std::string m_headers;
};

// State of getToFile's callbacks, owned by the transfer. The body goes into a
// temporary file beside the target that replaces the target only when the
// download completed with a 2xx status.
struct DownloadFileContext {
    QSaveFile file;
    std::function<void(int)> onProgress;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
};

// State of postFile's and patchFile's read callback, owned by the transfer.
struct UploadFileContext {
    QFile file;
    qint64 totalSize = 0;
    std::function<void(int)> onProgress;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    qint64 offset = 0;    // where the slice begins (0 for postFile)
    qint64 remaining = 0; // bytes of the slice still to send (patchFile)
    bool limited = false; // true: send only the slice (patchFile)
};

namespace HTTP {

// Blocking transfers on the calling thread (a pool thread, never the GUI
// thread); each has a libcurl handle of its own while it runs, so any number
// may run at once. Finished handles are kept for later transfers with their
// open connections and parsed CA store, and all share TLS sessions and DNS
// answers, so a request to a known host costs no new TLS set-up.
//
// Every function returns true when the transfer ran to its end, whatever the
// HTTP status (the caller decides what a status means), and false when it
// could not be made or was broken off; resp then says why. headers are
// complete request header lines ("Name:value"), sent unchanged; an empty list
// sends none. Response bodies are appended to *target; a null target fails a
// transfer whose answer has a body. TLS peers and host names are always
// verified, against the system store plus the extra CA of the environment;
// only a full chain to a CA is accepted (a leaf named as a CA is not). Every
// request carries the user agent of setUserAgent unless headers name one.
//
// API calls (get, del, head, post, patch) are bounded by the connect and the
// total time limit; file transfers by the connect limit and the low-speed
// limit only. Progress callbacks receive 0..100 on the transferring thread.
//
// A body read into *target is bounded too: kMaxAnswerSize for a 2xx status
// (JSON answers, pictures), kMaxErrorAnswerSize for any other (an error page
// is only logged or shown in part). A larger body, declared or as it comes,
// breaks the transfer off: it fails with CURLE_WRITE_ERROR and an error text
// that names the bound, and *target is left empty. All transfers in flight
// together hold at most kMaxAnswersInFlight of bodies; one that would pass it
// fails the same way, its text naming that bound. getToFile writes to its
// file and keeps its own limits.
bool get(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
         std::string* target);
bool del(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
         std::string* target);
// A real HEAD request: only the headers are read (captured in resp.headers()).
bool head(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
          std::string* target);
bool post(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
          const std::string& body, std::string* target);
bool patch(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
           const std::string& body, std::string* target);

// POST whose body is the whole file at path (streamed, never held in memory),
// labelled "application/octet-stream" unless headers name a Content-Type.
// Setting *cancelFlag to true from another thread breaks the transfer off.
bool postFile(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
              const std::string& path, std::string* target, std::function<void(int)> onProgress,
              std::shared_ptr<std::atomic<bool>> cancelFlag);

// PATCH whose body is the slice [offset, offset + length) of the file, cut to
// the file's end; the declared body length is the slice's; labelled as for
// postFile. The percentage
// refers to the whole file. A negative offset or length, or an offset beyond
// the end of the file, fails before anything is sent.
bool patchFile(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
               const std::string& path, std::string* target, std::function<void(int)> onProgress,
               std::shared_ptr<std::atomic<bool>> cancelFlag, qint64 offset, qint64 length);

// GET into the file at path. The file is replaced whole: the body goes to a
// temporary file in the same folder, which is renamed over path only when the
// transfer completed with a 2xx status other than 204 (no content). On any
// failure, cancel, 204 or other status the temporary file is removed and an
// existing file at path stays untouched.
// A folder that does not exist fails with "can't open file".
bool getToFile(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
               const std::string& path, std::function<void(int)> onProgress,
               std::shared_ptr<std::atomic<bool>> cancelFlag);

// An API call (as get, del, post, patch) run on the event loop of the GUI
// thread instead of blocking a pool thread: no thread hand-off on either side.
// done is called on the GUI thread, later, never inside this call; ok says
// whether the transfer ran to its end (as the blocking calls' result), and
// answer holds the body. Returns false, starting nothing, when the caller is
// not the application's GUI thread.
enum class ApiMethod { Get, Delete, Post, Patch };
struct ApiResult {
    HttpResponse resp;
    std::string answer;
    bool ok = false;
};
using ApiDone = std::function<void(ApiResult&)>;
bool startApi(ApiMethod method, const std::string& url, const std::list<std::string>& headers, std::string body,
              ApiDone done);
// How many of those calls have started and not been answered or dropped yet.
int runningApiCalls();

// The most of an answer's body kept in memory, by its status.
constexpr size_t kMaxAnswerSize = 8 * 1024 * 1024;
constexpr size_t kMaxErrorAnswerSize = 64 * 1024;
// The most the bodies of all transfers in flight hold together.
constexpr size_t kMaxAnswersInFlight = 64 * 1024 * 1024;

// Time limits of every later transfer, process-wide; the defaults are the
// product's. Tests shorten them.
constexpr std::chrono::milliseconds kConnectTimeout { 20000 };
constexpr std::chrono::milliseconds kTotalTimeout { 25000 };
constexpr long kLowSpeedLimit = 1024; // bytes per second...
constexpr long kLowSpeedTime = 90;    // ...for this many seconds
void setTimeouts(std::chrono::milliseconds connect = kConnectTimeout,
                 std::chrono::milliseconds total = kTotalTimeout);
void setLowSpeedLimit(long bytesPerSecond = kLowSpeedLimit, long seconds = kLowSpeedTime);
// A kept connection idle for longer than this many whole seconds is not used
// again: servers close idle connections (some after 5 seconds), and a request
// sent on one just as it closes fails without an answer. Bursts of calls still
// share their connections.
constexpr long kKeptConnectionIdleLimit = 2;
void setKeptConnectionIdleLimit(long seconds = kKeptConnectionIdleLimit);

// The product's user agent for every later transfer, set once at start-up;
// empty (the default) sends none.
void setUserAgent(std::string agent);

// What the log shows of an address that libcurl's parser refuses, or whose
// path is still percent-encoded after kMaxDecodingRounds rounds.
constexpr const char* kAddressNotShown = "<address not shown>";
// Each round of decoding reads the whole path: a bound keeps the cost of an
// address linear in its length, however deeply it nests "%25".
constexpr int kMaxDecodingRounds = 4;

// The work this thread's masking has done so far: its rounds of
// percent-decoding, and the characters those rounds and the scans of decoded
// paths read. Lets a test or a bench bound what a text costs.
struct MaskingWork {
    size_t rounds = 0;
    size_t characters = 0;
};
MaskingWork maskingWork();

// Whether a character (a byte of UTF-8 or a UTF-16 unit) ends an address in
// a text (maskUrlsInText): a cut of a text just before one splits no
// address.
constexpr bool endsAddressInText(unsigned c)
{
    return c <= ' ' || c == '"' || c == '<' || c == '>';
}

// The URL (or a bare path, or a "//host" address) as it may appear in a
// log: the scheme, host, port and path that libcurl's URL parser reads in
// it, without user, password, query ("?***" marks one) or fragment. An
// address the parser refuses is kAddressNotShown. In the path, what may be
// secret is replaced by "***"; what counts is decided on the text
// percent-decoded (as often as it is encoded, up to kMaxDecodingRounds),
// what is cut is the original:
// - path parameters after ';' or an encoded '?' ("%3B", "%3F", "%253F"),
//   masked whole like a query;
// - a path segment's value after "key=" or "key:" ("token=***",
//   "token%3D***", "code:***"); a script's "name.js:12:5" position stays;
// - the path up to the last '@' inside a segment ("/***@host/p"; "@me"
//   stays): user information whose password held a slash, or a mail
//   address;
// - runs of seven or more digits in the path (phone numbers travel in paths);
// - a payment code's id after "unionpay-qrcodes", in any case, with its
//   slashes written as they may be ("%2F", "\\") and past empty and dot
//   segments.
// Every URL that reaches a log goes through this. Secrets the client holds
// are cut from every line by value as well (LogSecrets.h).
std::string maskUrl(const std::string& url);

// A text from outside (a page's console message, a script error) with every
// address in it masked as maskUrl does: words (between spaces, quotes and
// brackets) that name a scheme, start with a slash, or carry user
// information, a query or path parameters. Such an address runs on to the
// next space, '"', '<' or '>' (browsers leave brackets, '|', '^', '\'' and
// '`' unescaped in a query), less a quote or bracket that closes one opened
// just before it.
std::string maskUrlsInText(const std::string& text);

// Process-wide libcurl set-up (CURL_GLOBAL_ALL); false when it failed, which
// is logged. Called once at start-up before any transfer.
bool globalInit();

// While on, every blocking transfer fails at its next progress check (at
// least once a second), whatever its limits, and one that starts fails at
// once: CURLE_ABORTED_BY_CALLBACK. Shut-down turns it on for what still runs
// on the pool past its bound.
void breakOffTransfers(bool on);
bool transfersBrokenOff();

// Drops the GUI thread's running API calls (their callers are not called),
// releases the kept handles and the share, then ends libcurl's global state;
// called at shut-down once the pool is drained. Later transfers still work.
void globalCleanup();
}
