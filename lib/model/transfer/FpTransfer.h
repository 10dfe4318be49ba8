#pragma once
// The two ways a cloud-disk file's bytes reach the file platform: one POST of
// the raw file for small files, and the resumable tus 1.0.0 upload for larger
// ones. Both are blocking and run on a worker thread; they share nothing with
// the caller but the cancel flag and the progress function.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace FpTransfer {

// Files up to this size go in one request.
constexpr int64_t kSingleRequestLimit = 5242880;
// Bytes per PATCH of the resumable upload.
constexpr int64_t kChunkSize = 52428800;
constexpr const char* kUploadPath = "/ux-image/file/new/";

// "https://<host>/ux-image/file/new/"; host may carry a port.
std::string uploadUrl(const std::string& host);

struct Job {
    std::string url;         // the upload endpoint (uploadUrl)
    std::string token;       // the file platform's authorisation
    std::string path;        // local file
    int64_t size = 0;        // its size when the upload began
    std::string resumeUrl;   // resumable: the upload URL of an earlier attempt, "" for none
    int64_t chunkSize = kChunkSize;
    // Whole-file percentage; called on the worker thread, only when it changed.
    std::function<void(int)> onProgress;
    std::shared_ptr<std::atomic<bool>> cancel;
};

enum class Outcome { Done, Failed, Cancelled };

struct Result {
    Outcome outcome = Outcome::Failed;
    // Done: the file's URL. Failed or cancelled resumable upload: its upload
    // URL when one exists (so a later attempt can resume), else "".
    std::string url;
};

// One POST of the whole file; a cancel ends as a failure.
Result uploadSingle(const Job& job);

// One attempt of the resumable upload: asks the server for its offset when
// job.resumeUrl is set (an expired upload, 404 or 410, is started anew),
// creates the upload otherwise, then sends the chunks, each from the offset
// the server reported after the last one.
Result uploadResumable(const Job& job);

// The value of the last header of that name (case-insensitive) in the final
// header block of raw response header text; "" when there is none.
std::string headerValue(const std::string& rawHeaders, const std::string& name);

// location resolved against the request URL; "" unless the result is https
// on the request's host and port, since the token is sent there next.
std::string resolveLocation(const std::string& requestUrl, const std::string& location);

}
