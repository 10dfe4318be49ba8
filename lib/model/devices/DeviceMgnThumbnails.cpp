// Thumbnail queue, snapshot tokens and screenshots of the device model.
//
// Images do not go through the request layer: a short-lived snapshot token
// comes from the server, then the image is a plain GET of the device's own
// snapshot service on the worker pool. At most m_thumbLimit thumbnail
// queries are in flight; the rest wait in arrival order.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QSaveFile>
#include <QString>

#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonRequest.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "LinkRules.h"
#include "Log.h"
#include "LogSecrets.h"
#include "ModelAsync.h"
#include "http.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

constexpr int kDefaultThumbLimit = 70;
constexpr int kRunning = 0;
constexpr int kHdWidth = 1280;
constexpr int kHdHeight = 720;
constexpr int kUnauthorized = 401;
// A refused snapshot token that never served an image is replaced at most
// this often per user: a service that refuses every token is not asked for
// one on every image.
constexpr int64_t kRefusedTokenGapSecs = 10;
const char kThumbPath[] = "/app/v1/snapshot";
const char kHdPath[] = "/app/v1/snapshot/hd";
const char kSnapshotScene[] = "snapshot";
const char kNoDirectory[] = QT_TRANSLATE_NOOP("DeviceMgnModel", "Directory not exist");
const char kSaveFailed[] = QT_TRANSLATE_NOOP("DeviceMgnModel", "Failed to save screenshot, please try again");
const char kShotFailed[] = QT_TRANSLATE_NOOP("DeviceMgnModel", "Screenshot failed, please try again");

int64_t nowSecs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<DeviceMgnModel> alive(const std::weak_ptr<Model>& weak)
{
    return std::static_pointer_cast<DeviceMgnModel>(weak.lock());
}

// Runs task on a later turn of the GUI thread's event loop, so that a
// completion known at once never runs inside the call that asked for it.
// Dropped when context is gone by then.
void later(QObject* context, std::function<void()> task)
{
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

ModelResult succeeded()
{
    ModelResult ok;
    ok.success = true;
    return ok;
}

ModelResult failedWith(const char* text)
{
    ModelResult failed(DeviceMgnModel::tr(text).toStdString());
    failed.code = -1;
    return failed;
}

// The concurrency setting as a limit: anything but a positive decimal number
// (missing, empty, unreadable, 0 or below) falls back to the default, since
// a limit of 0 or less would never start a query.
int thumbLimitFrom(bool found, const std::string& value)
{
    if (!found || value.empty())
        return kDefaultThumbLimit;
    bool ok = false;
    const int limit = QString::fromStdString(value).toInt(&ok, 10);
    return ok && limit > 0 ? limit : kDefaultThumbLimit;
}

// The snapshot service's address for one image. The token and the container
// come from the server: both are percent-encoded, so neither can add a
// query key or cut the address short.
std::string snapshotAddress(const std::string& base, const char* path, const std::string& token,
                            const std::string& container, int width, int height)
{
    return base + fmt::format("{}?token={}&mobile={}&width={}&height={}", path, Util::urlEncode(token),
                              Util::urlEncode(container), width, height);
}

using Fetched = DeviceMgn::SnapshotImage;

// One plain GET on the worker pool; then, on the GUI thread, hands the
// outcome on. Success is a completed transfer with a status from 200 to 300.
// The address carries a token: only its masked form is logged.
void fetchImage(std::string address, std::function<void(Fetched)> then)
{
    // The address carries the snapshot token: never over plain http.
    if (!LinkRules::allow(address, LinkRules::Use::Credential, "device snapshot_url")) {
        runOnMain([then = std::move(then)]() mutable { then(Fetched {}); });
        return;
    }
    runAsync([address = std::move(address), then = std::move(then)]() mutable {
        Fetched out;
        HttpResponse resp;
        const bool done = HTTP::get(resp, address, {}, &out.body);
        out.ms = static_cast<int>(resp.totalTime() * 1000);
        out.contentType = resp.contentType();
        out.status = static_cast<int>(resp.httpCode());
        out.ok = done && resp.httpCode() >= 200 && resp.httpCode() <= 300;
        if (!out.ok) {
            LOG_ERROR("request error {} {} {} {}", HTTP::maskUrl(address), resp.curlCode(), resp.errorText(),
                      resp.httpCode());
            out.body.clear();
        }
        runOnMain([then = std::move(then), out = std::move(out)]() mutable { then(std::move(out)); });
    });
}

// Writes the bytes to path, replacing a file of that name only once every
// byte is on disk; true when that succeeded.
bool writeFile(const QString& path, const std::string& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}

bool ThumbnailTaskQueue::pushTask(const std::string& id)
{
    if (id.empty() || std::find(waiting.begin(), waiting.end(), id) != waiting.end() ||
        std::find(querying.begin(), querying.end(), id) != querying.end())
        return false;
    waiting.push_back(id);
    return true;
}

std::string ThumbnailTaskQueue::nextTask()
{
    if (waiting.empty()) {
        LOG_ERROR("waiting queue is empty");
        return {};
    }
    std::string id = std::move(waiting.front());
    waiting.erase(waiting.begin());
    if (std::find(querying.begin(), querying.end(), id) != querying.end()) {
        LOG_ERROR("querying queue contains {}", id);
        return {};
    }
    querying.push_back(id);
    return id;
}

void ThumbnailTaskQueue::finishTask(const std::string& id)
{
    querying.erase(std::remove(querying.begin(), querying.end(), id), querying.end());
}

void ThumbnailTaskQueue::clear()
{
    waiting.clear();
    querying.clear();
}

void DeviceMgnModel::queryThumbnails(DeviceMgn::QueryThumbnails::Param param,
                                     ModelCallback<DeviceMgn::QueryThumbnails::Res> callback)
{
    if (m_thumbLimit == 0) {
        auto settings = getModel<CustomizeSettingsModel>();
        if (!settings)
            return; // shut-down
        std::weak_ptr<Model> weak = weak_from_this();
        settings->getConfig({ "mobile_capture", "concurrent" },
                            [weak, param = std::move(param), callback = std::move(callback)](
                                ModelResult result, CustomizeSettings::GetConfig::Res config) {
                                auto self = alive(weak);
                                if (!self)
                                    return;
                                self->m_thumbLimit = thumbLimitFrom(result.success, config.value);
                                LOG_DEBUG("thumbnail query limit {}", self->m_thumbLimit);
                                self->queryThumbnails(param, callback);
                            });
        return;
    }
    for (const auto& id : param.ids) {
        if (!m_thumbQueue.pushTask(id))
            LOG_DEBUG("querythumb drop id={}", id);
    }
    if (!param.ids.empty())
        batchQueryThumbnail(param.size.width(), param.size.height());
}

int DeviceMgnModel::thumbnailFailCount(std::string id)
{
    return m_thumbFailures[id];
}

void DeviceMgnModel::batchQueryThumbnail(int width, int height)
{
    if (m_thumbQueue.waitingEmpty())
        return;
    int room = m_thumbLimit - static_cast<int>(m_thumbQueue.queryingCount());
    if (room <= 0) {
        LOG_TRACE("thisBatchCnt {}", room);
        return;
    }
    room = std::min(room, static_cast<int>(m_thumbQueue.waitingCount()));
    std::vector<std::string> batch;
    for (int i = 0; i < room && !m_thumbQueue.waitingEmpty(); ++i) {
        std::string id = m_thumbQueue.nextTask();
        if (!id.empty())
            batch.push_back(std::move(id));
    }
    LOG_DEBUG("thumb query, cnt={}, {}", batch.size(), fmt::join(batch, ","));
    std::weak_ptr<Model> weak = weak_from_this();
    for (const auto& id : batch) {
        queryThumbnail(id, width, height, [weak, width, height](std::string doneId, int ms) {
            if (auto self = alive(weak))
                self->finishThumbnail(doneId, ms, width, height);
        });
    }
}

void DeviceMgnModel::finishThumbnail(const std::string& id, int ms, int width, int height)
{
    LOG_TRACE("thumb done id={}, ms={}", id, ms);
    m_thumbQueue.finishTask(id);
    batchQueryThumbnail(width, height);
    if (m_slowestMs < ms) {
        m_slowestMs = ms;
        m_slowestDevice = id;
    }
    if (++m_finishedCount < m_thumbLimit)
        return;
    if (auto behavior = getModel<BehaviorModel>()) {
        behavior->OnBehavior("query_snapshot", { { "max_res_device", m_slowestDevice },
                                                 { "max_res_time", m_slowestMs },
                                                 { "batch_count", m_thumbLimit } });
    }
    m_slowestMs = 0;
    m_slowestDevice.clear();
    m_finishedCount = 0;
}

void DeviceMgnModel::queryThumbnail(std::string id, int width, int height, std::function<void(std::string, int)> done)
{
    const auto* device = findById(id);
    if (!device) {
        LOG_WARN("queryThumbnail of non-exist id {}", id);
        later(this, [done = std::move(done), id = std::move(id)] { done(id, 0); });
        return;
    }
    // The address is taken now: a device that leaves the list meanwhile still
    // finishes its query (and then gets no signal).
    std::weak_ptr<Model> weak = weak_from_this();
    fetchWithSnapshotToken(
        device->user_id,
        [base = device->snapshot_url, container = device->container, width, height](const std::string& token) {
            return snapshotAddress(base, kThumbPath, token, container, width, height);
        },
        [weak, id, done = std::move(done)](bool tokenOk, Fetched fetched) {
            auto self = alive(weak);
            if (!self)
                return;
            // Without a token no image was asked for: the count stays.
            if (!tokenOk) {
                done(id, 0);
                return;
            }
            self->takeThumbnail(id, fetched.ok, fetched.body);
            done(id, fetched.ms);
        });
}

void DeviceMgnModel::fetchWithSnapshotToken(std::string userId, std::function<std::string(const std::string&)> address,
                                            std::function<void(bool, DeviceMgn::SnapshotImage)> then, bool again)
{
    std::weak_ptr<Model> weak = weak_from_this();
    snapshotToken(userId, [weak, userId, address = std::move(address), then = std::move(then),
                           again](ModelResult result, DeviceMgn::SnapshotToken::Res res) mutable {
        if (!result.success) {
            then(false, {});
            return;
        }
        const std::string token = res.token;
        const std::string at = address(token);
        if (at.empty()) {
            then(true, {});
            return;
        }
        fetchImage(at, [weak, userId, token, address = std::move(address), then = std::move(then),
                        again](Fetched fetched) mutable {
            auto self = alive(weak);
            if (self && fetched.ok) {
                const auto cached = self->m_sceneTokens.find(userId);
                if (cached != self->m_sceneTokens.end() && cached->second.token == token)
                    cached->second.served = true;
            }
            if (fetched.status == kUnauthorized && !again && self && self->dropRefusedToken(userId, token)) {
                LOG_INFO("snapshot token refused, asking again with a fresh one");
                self->fetchWithSnapshotToken(userId, std::move(address), std::move(then), true);
                return;
            }
            then(true, std::move(fetched));
        });
    });
}

bool DeviceMgnModel::dropRefusedToken(const std::string& userId, const std::string& token)
{
    const auto cached = m_sceneTokens.find(userId);
    // Already replaced (or dropped) by another image's refusal: its
    // successor serves.
    if (cached == m_sceneTokens.end() || cached->second.token != token)
        return true;
    // A token that served images before was forgotten by the service; one
    // refused from the start may be refused again, so its replacement waits.
    const int64_t now = nowSecs();
    const auto dropped = m_tokenDroppedAt.find(userId);
    if (!cached->second.served && dropped != m_tokenDroppedAt.end() && now >= dropped->second &&
        now - dropped->second < kRefusedTokenGapSecs)
        return false;
    m_sceneTokens.erase(cached);
    m_tokenDroppedAt[userId] = now;
    return true;
}

void DeviceMgnModel::takeThumbnail(const std::string& id, bool ok, const std::string& body)
{
    if (!ok) {
        ++m_thumbFailures[id];
        return;
    }
    if (findById(id) && deviceStatus(id) == kRunning)
        Q_EMIT sigThumbnailUpdated(id, QByteArray(body.data(), static_cast<int>(body.size())));
    m_thumbFailures[id] = 0;
}

void DeviceMgnModel::snapshotToken(std::string userId, ModelCallback<DeviceMgn::SnapshotToken::Res> callback)
{
    if (userId.empty()) {
        later(this, [callback = std::move(callback)] { callback(ModelResult("internal error"), {}); });
        return;
    }
    const auto cached = m_sceneTokens.find(userId);
    if (cached != m_sceneTokens.end() && nowSecs() < cached->second.expiry) {
        later(this, [callback = std::move(callback), token = cached->second.token] {
            callback(succeeded(), { token });
        });
        return;
    }
    // Requests for one user are not merged: each asks on its own, and each
    // answer replaces the cached token.
    ModelAsync::ReturnGuard guard;
    std::weak_ptr<Model> weak = weak_from_this();
    CommonRequest().sceneToken(
        kSnapshotScene, userId,
        ModelAsync::afterReturn<SceneTokenResp>(guard, [weak, userId, callback = std::move(callback)](
                                                           const SceneTokenResp& resp) {
            auto self = alive(weak);
            if (!self)
                return;
            DeviceMgn::SnapshotToken::Res res;
            if (resp.ok) {
                const int64_t now = nowSecs();
                const uint64_t room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - now);
                const int64_t expiry = now + static_cast<int64_t>(std::min(resp.body.expire, room));
                self->m_sceneTokens[userId] = SceneToken { resp.body.token, expiry };
                Util::holdLogSecret(Util::LogSecret::SnapshotToken, resp.body.token);
                res.token = resp.body.token;
            }
            callback(ModelResult(resp), res);
        }));
}

void DeviceMgnModel::snapshotDevice(DeviceMgn::DownloadSnapshot::Param param,
                                    ModelCallback<DeviceMgn::DownloadSnapshot::Res> callback)
{
    // An empty folder would mean the process's working folder, which nobody chose.
    if (param.dir.empty() || !QDir(QString::fromStdString(param.dir)).exists()) {
        LOG_ERROR("Directory not exist. {}", param.dir);
        later(QCoreApplication::instance(), [callback = std::move(callback)] {
            callback(failedWith(kNoDirectory), {});
        });
        return;
    }
    downloadSnapshot(std::move(param), std::move(callback));
}

void DeviceMgnModel::downloadSnapshot(DeviceMgn::DownloadSnapshot::Param param,
                                      ModelCallback<DeviceMgn::DownloadSnapshot::Res> callback)
{
    std::weak_ptr<Model> weak = weak_from_this();
    const std::string userId = param.userId;
    // The device is looked up once the token is there, as it stands then.
    auto address = [weak, id = param.id](const std::string& token) {
        auto self = alive(weak);
        const auto* device = self ? self->findById(id) : nullptr;
        if (!device) {
            LOG_WARN("downloadSnapshot of non-exist id {}", id);
            return std::string();
        }
        return snapshotAddress(device->snapshot_url, kHdPath, token, device->container, kHdWidth, kHdHeight);
    };
    // Whatever becomes of the model once the token is there, the caller
    // hears once how it went.
    fetchWithSnapshotToken(userId, std::move(address), [id = param.id, dir = param.dir, callback = std::move(callback)](
                                                           bool tokenOk, Fetched fetched) {
        if (!tokenOk) {
            callback(failedWith(kSaveFailed), {});
            return;
        }
        if (!fetched.ok) {
            callback(failedWith(kShotFailed), {});
            return;
        }
        const char* ext = Util::toLower(fetched.contentType) == "image/png" ? "png" : "jpg";
        // The id comes from the server: no separator or ".." may take the
        // file out of the chosen folder.
        const std::string name = Util::safeFileName(fmt::format("{}-{}.{}", id, nowSecs(), ext));
        const QString path = QDir(QString::fromStdString(dir)).absoluteFilePath(QString::fromStdString(name));
        if (name.empty() || !writeFile(path, fetched.body)) {
            LOG_ERROR("screenshot of {} not saved", id);
            callback(failedWith(kSaveFailed), {});
            return;
        }
        LOG_INFO("screenshot of {} saved, {} bytes", id, fetched.body.size());
        callback(succeeded(), {});
    });
}
