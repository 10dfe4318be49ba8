#pragma once
// Measures how quickly this machine reaches each of the operator's media
// servers: the server list comes from the server, every server's ping address
// is timed with ten TCP connections on the worker pool, and the per-region
// delays are stored under "data/MediasDelay" (valid six hours) and reported
// to the server. Listeners learn the outcome from OnNetworkTestFinished.
//
// Every run carries its own id: answers and delays of a run that a newer one
// replaced are dropped, so a result never mixes two runs.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QObject>
#include <QString>
#include <QVector>

#include "DeviceRecords.h"
#include "Model.h"
#include "ModelType.h"

class SpeedTestModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = SpeedTestModelType;
    // The product's ping time-out; an address not reached within it counts
    // as this many milliseconds.
    static constexpr int kDefaultPingTimeoutMs = 1000;
    static constexpr int kPingsPerServer = 10;
    static constexpr int kDefaultPingPort = 6443;
    // How long a stored measurement stays valid.
    static constexpr qint64 kExpiryMs = 6LL * 3600 * 1000;

    struct MediaDelay {
        QString region;
        int delay = 0; // milliseconds
    };

    // Where a ping address leads.
    struct PingTarget {
        QString host;
        quint16 port = 0;
    };

    explicit SpeedTestModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Starts a run; the outcome arrives as OnNetworkTestFinished. A run
    // already under way is superseded.
    void getMediaServers();

    // The host and port of a ping address: "https://" is dropped, the rest is
    // split at ":"; no port part means kDefaultPingPort, one that does not
    // read as a number means port 0.
    static PingTarget pingTarget(const QString& url);
    // One timed TCP connection (monotonic clock), in whole milliseconds;
    // timeoutMs when it does not connect in time or is refused. Blocking.
    static int Ping(const QString& url, int timeoutMs = kDefaultPingTimeoutMs);

    // The time-out of every later ping; the product uses kDefaultPingTimeoutMs.
    void setPingTimeout(int ms);
    // The id of the newest run (0 before the first).
    quint64 currentRun() const;

Q_SIGNALS:
    void OnRetry();
    void OnReset();
    void OnSpeedEnd();
    void OnGetSpeedUrl();
    void ShowBadNetwork();
    void OnNetworkTestFinished(bool bSuccess = true, bool noMedias = false);

private:
    void StartSpeedTest(const std::vector<CommonDataType::MediaServer>& servers, quint64 run);
    void PingMediaServer(const QString& region, const QString& pingUrl, quint64 run);
    void ResetResult(quint64 run, int expected);
    // Collects one region's delay of run; true when it completed that run.
    bool collect(quint64 run, MediaDelay delay);
    void SpeedEnd();
    void SetSpeedResult(QVector<MediaDelay> delays);
    void PostNetWorkTest();

    mutable std::mutex m_mutex;
    QVector<MediaDelay> m_delays; // guarded, in completion order
    int m_expected = 0;           // guarded
    quint64 m_run = 0;            // guarded; written on the GUI thread only
    quint64 m_endedRun = 0;       // guarded: the run whose last delay came in
    QString m_networkIP;
    QString m_networkType;
    std::atomic<int> m_pingTimeoutMs { kDefaultPingTimeoutMs };
};
