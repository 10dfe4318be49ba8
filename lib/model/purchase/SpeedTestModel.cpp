/*
 * Runs one network test at a time, tagging each run with an id. getMediaServers raises that id
 * under m_mutex and asks for the server list. For each server, StartSpeedTest queues a worker-pool
 * task that times kPingsPerServer TCP connections and hands the average to collect. The delay that
 * completes the expected count records m_endedRun and emits OnSpeedEnd. init connected that signal
 * so SpeedEnd runs on the model's thread, where the delays are sorted, stored with their expiry,
 * reported, and OnNetworkTestFinished is emitted. Each step compares its run with m_run and drops
 * anything from an older run.
 */
#include "SpeedTestModel.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "CommonRequest.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "UINotificationModel.h"
#include "ZorApplication.h"
#include "http.h"

namespace {

template <class T>
void sortByDelay(T& list, std::function<int(const typename T::value_type&)> delayOf)
{
    // The sort is stable, so entries with equal delays keep their earlier order, which is
    // completion order for a fresh run.
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return delayOf(a) < delayOf(b); });
}

}

SpeedTestModel::SpeedTestModel(QObject* parent)
    : QObject(parent)
{
}

void SpeedTestModel::init()
{
    // Emitted by the pool task that completes a run; handled on this thread.
    connect(this, &SpeedTestModel::OnSpeedEnd, this, [this] { SpeedEnd(); });
}

void SpeedTestModel::uninit() { }

void SpeedTestModel::setPingTimeout(int ms)
{
    m_pingTimeoutMs = ms;
}

quint64 SpeedTestModel::currentRun() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_run;
}

void SpeedTestModel::getMediaServers()
{
    quint64 run = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The id is raised under the lock because pool tasks read m_run in collect at the same
        // time.
        run = ++m_run;
    }
    LOG_INFO("SpeedTestModel: run {} asks for the media servers", run);
    std::weak_ptr<Model> weak = weak_from_this();
    CommonRequest().getMediaServers([weak, run](const GetMediaServersResp& resp) {
        // The callback holds only a weak pointer, so a model that was destroyed while the request
        // was in flight is simply skipped.
        auto self = std::static_pointer_cast<SpeedTestModel>(weak.lock());
        if (!self)
            return;
        if (run != self->currentRun()) {
            LOG_INFO("SpeedTestModel: media-server list of superseded run {} dropped", run);
            return;
        }
        // A failed request shows the server's message as a toast when a notification model exists.
        // It then reports (false, false).
        if (!resp.ok) {
            if (auto toast = getModel<UINotificationModel>())
                toast->showToast(resp.errmsgcn, false);
            LOG_ERROR("get media servers error!!");
            emit self->OnNetworkTestFinished(false, false);
            return;
        }
        // An empty server list reports (false, true), so listeners can tell "no media servers"
        // apart from a network failure.
        if (resp.body.empty()) {
            emit self->OnNetworkTestFinished(false, true);
            return;
        }
        self->StartSpeedTest(resp.body, run);
    });
}

void SpeedTestModel::ResetResult(quint64 run, int expected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (run != m_run)
        return;
    m_delays.clear();
    m_expected = expected;
}

void SpeedTestModel::StartSpeedTest(const std::vector<CommonDataType::MediaServer>& servers, quint64 run)
{
    // The expected count must be set before any ping task starts; otherwise an early delay would
    // be counted against the previous run's total.
    ResetResult(run, static_cast<int>(servers.size()));
    for (const auto& server : servers)
        PingMediaServer(QString::fromStdString(server.region), QString::fromStdString(server.ping_url), run);
}

SpeedTestModel::PingTarget SpeedTestModel::pingTarget(const QString& url)
{
    QString rest = url;
    if (rest.contains(QLatin1String("https://")))
        rest = rest.mid(8);
    const QStringList parts = rest.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    PingTarget target;
    target.host = parts.value(0);
    target.port = kDefaultPingPort;
    if (parts.size() >= 2) {
        // Takes the port only up to the first "/". For example, "host:7000/path" gives host "host"
        // and port 7000.
        const QString portText = parts.at(1).section(QLatin1Char('/'), 0, 0);
        bool ok = false;
        const uint port = portText.toUInt(&ok, 10);
        target.port = ok ? static_cast<quint16>(port) : 0;
    }
    return target;
}

int SpeedTestModel::Ping(const QString& url, int timeoutMs)
{
    const PingTarget target = pingTarget(url);
    const QString shown = url.contains(QLatin1String("https://")) ? url.mid(8) : url;
    // Starts at the time-out, so a connection that fails or is refused counts as a full time-out.
    int result = timeoutMs;
    QTcpSocket socket;
    QElapsedTimer clock; // monotonic: a clock change cannot skew a delay
    clock.start();
    socket.connectToHost(target.host, target.port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (socket.waitForConnected(timeoutMs)) {
        result = static_cast<int>(clock.elapsed());
        LOG_DEBUG("SpeedTestModel::Ping ping media server {} tll is {} ms", shown.toStdString(), result);
    } else {
        LOG_DEBUG("SpeedTestModel::Ping ping media server {} timeout!", shown.toStdString());
    }
    // The socket is aborted instead of closed, so nothing waits on a graceful shutdown.
    socket.abort();
    return result;
}

void SpeedTestModel::PingMediaServer(const QString& region, const QString& pingUrl, quint64 run)
{
    std::weak_ptr<Model> weak = weak_from_this();
    // The time-out is read once, when the task is queued, so setPingTimeout only affects pings
    // scheduled after the call.
    const int timeoutMs = m_pingTimeoutMs;
    runAsync([weak, region, pingUrl, run, timeoutMs] {
        // Checks first so that a destroyed model does not start up to ten blocking connections.
        if (weak.expired())
            return;
        int sum = 0;
        for (int i = 0; i < kPingsPerServer; ++i)
            sum += Ping(pingUrl, timeoutMs);
        auto self = std::static_pointer_cast<SpeedTestModel>(weak.lock());
        if (!self)
            return;
        // Integer average. For example, nine pings of 30 ms and one time-out of 1000 give (270 +
        // 1000) / 10 = 127.
        if (self->collect(run, MediaDelay { region, sum / kPingsPerServer }))
            emit self->OnSpeedEnd();
    });
}

bool SpeedTestModel::collect(quint64 run, MediaDelay delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (run != m_run) {
        LOG_INFO("SpeedTestModel: delay of region {} from superseded run {} dropped", delay.region.toStdString(), run);
        return false;
    }
    m_delays.push_back(std::move(delay));
    // Only the delay that brings the count to exactly the expected number returns true, so
    // OnSpeedEnd fires once per run.
    if (m_delays.size() != m_expected)
        return false;
    m_endedRun = run;
    return true;
}

void SpeedTestModel::SpeedEnd()
{
    LOG_DEBUG("speed end and set speed result!!");
    QVector<MediaDelay> delays;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A newer run began after this one's last delay came in.
        if (m_endedRun != m_run) {
            LOG_INFO("SpeedTestModel: end of superseded run {} dropped", m_endedRun);
            return;
        }
        // The copy is made under the lock, so sorting and storing run without holding the mutex.
        delays = m_delays;
    }
    // With no delays, it emits ShowBadNetwork instead of storing an empty result.
    if (delays.isEmpty()) {
        emit ShowBadNetwork();
        return;
    }
    SetSpeedResult(std::move(delays));
}

void SpeedTestModel::SetSpeedResult(QVector<MediaDelay> delays)
{
    // Sorts fastest first before storing.
    sortByDelay(delays, [](const MediaDelay& d) { return d.delay; });
    // The expiry is a point in calendar time, read by later sessions.
    const qint64 expire = QDateTime::currentMSecsSinceEpoch() + kExpiryMs;
    QJsonArray list;
    for (const MediaDelay& d : delays)
        list.append(QJsonObject { { "region", d.region }, { "delay", d.delay }, { "expire", expire } });
    auto repository = getModel<RepositoryModel>();
    if (repository) {
        // An empty list never overwrites the stored delays.
        if (!list.isEmpty())
            repository->setMediasDelay(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        repository->setNetworkIP(m_networkIP);
        repository->setNetworkType(m_networkType);
    }
    PostNetWorkTest();
    // Success is reported even when no RepositoryModel exists and nothing was stored.
    emit OnNetworkTestFinished(true, false);
}

void SpeedTestModel::PostNetWorkTest()
{
    auto repository = getModel<RepositoryModel>();
    if (!repository)
        return;
    // Reads back what is stored, so the report sends the persisted list re-sorted by delay rather
    // than the in-memory delays.
    QJsonArray stored = QJsonDocument::fromJson(repository->mediasDelay().toUtf8()).array();
    QVector<QJsonValue> details(stored.begin(), stored.end());
    sortByDelay(details, [](const QJsonValue& v) { return v.toObject().value("delay").toInt(); });
    QJsonArray sorted;
    for (const QJsonValue& v : details)
        sorted.append(v);
    // With nothing stored, the latency is 0 and the region is empty, because the missing values
    // read as defaults.
    const QJsonObject first = sorted.isEmpty() ? QJsonObject() : sorted.first().toObject();
    const QJsonObject report {
        { "bandwidth", 0 },
        { "details", sorted },
        { "latency", first.value("delay").toInt() },
        { "region", first.value("region").toString() },
        { "ua", QString::fromStdString(AppEnvironment::instance()->userAgent()) },
    };
    nlohmann::json body;
    try {
        // Converts the Qt JSON to nlohmann's by serialising and parsing it. A parse failure is
        // logged and no report is sent.
        body = nlohmann::json::parse(QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString());
    } catch (const std::exception& e) {
        LOG_ERROR("SpeedTestModel::PostNetWorkTest {}", e.what());
        return;
    }
    // The report's response is ignored.
    CommonRequest().postNetworkTest(std::move(body), [](const PostNetworkTestResp&) { });
}
