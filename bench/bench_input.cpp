// Latency of one input event on its way out: a touch move given to the
// command builder until its gateway frame is written to the device's gateway
// socket (command text, frame JSON, registry look-up, socket model, frame
// cipher, websocket write), as a ratio to writing the very same bytes straight
// to a second websocket connected to the same local stand-in gateway. Both
// run in this process, interleaved event by event, so the figures hold on a
// noisy machine. p50 and p99 in microseconds; goal: p99 within 1.5x.
//
//   bench_input [events]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <fmt/format.h>
#include <spdlog/sinks/null_sink.h>

#include "AppEnvironment.h"
#include "BenchClient.h"
#include "ClientSession.h"
#include "GatewayWebSockModel.h"
#include "OperatorStandIn.h"
#include "TlsTrust.h"
#include "UserOperationCmder.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kOffset = 29;
const int kWarmup = 300;
// The one device id used for the gateway connection, the builder's targets and the frame filter;
// the bare socket joins under it too, which is why the open-socket count goes from 1 to 2.
const char kDevice[] = "bench-device";

// Pumps the Qt event loop in slices of at most 5 ms until done() holds, checking done() first so
// an already true condition returns at once; false means the ms milliseconds ran out.
bool spinUntil(const std::function<bool()>& done, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Sorts a copy, then takes index floor(p * size) clamped to the last element: with 5000 values, p
// = 0.99 gives index 4950 and p = 0.5 gives 2500. The vectors passed here always hold at least 100
// values.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

}

int main(int argc, char** argv)
{
    // At least 100 events, 5000 by default; a non-numeric argument makes atoi return 0, which
    // becomes 100.
    const int events = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;

    // QTemporaryDir removes the folder when main returns, so the path given to
    // BenchClient::isolate stays valid for the whole run.
    QTemporaryDir root;
    if (!root.isValid()) {
        fmt::print("bench_input: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    BenchClient::start(std::make_shared<spdlog::sinks::null_sink_mt>());
    Platform::TlsTrust::applyToQt();

    StandIn::OperatorStandIn server;
    if (!server.start()) {
        fmt::print("bench_input: the stand-in did not start\n");
        return 1;
    }
    StandIn::pointClientAt(server);
    auto session = getModel<UserSessionModel>();
    auto gateway = getModel<GatewayWebSockModel>();
    // The session restore is asynchronous, so the check spins until the session reports a login;
    // the || chain stops at the first failure.
    if (!gateway || !StandIn::restoreSession(server, kOffset)
        || !spinUntil([&] { return session->isLoggedIn(); })) {
        fmt::print("bench_input: no session\n");
        return 1;
    }

    // What arrives at the stand-in, per socket (its number).
    struct Counts {
        std::atomic<int> client { 0 };
        std::atomic<int> raw { 0 };
        std::atomic<int> clientSocket { -1 };
    };
    auto counts = std::make_shared<Counts>();
    server.onSocketFrame([counts](const StandIn::SocketFrame& f) {
        if (f.connection == counts->clientSocket)
            ++counts->client;
        else
            ++counts->raw;
    });

    GatewayConnectParams p;
    p.user_id = "u-bench";
    p.token = session->token();
    p.game_code = AppEnvironment::instance()->productCode();
    p.url = server.gatewayUrl("bench");
    p.device_id = kDevice;
    p.w = 720;
    p.h = 1280;
    p.platform = AppEnvironment::instance()->platformId();
    gateway->connectToServer(kDevice, p);
    if (!spinUntil([&] { return server.openSockets(StandIn::SocketKind::Gateway, kDevice) == 1; })) {
        fmt::print("bench_input: the gateway socket did not open\n");
        return 1;
    }
    UserOperationCmder cmder;
    cmder.setTargetDevices({ kDevice });

    // One event through the builder gives the bytes on the wire and the
    // authentication frame the bare socket repeats.
    cmder.mouseLeftMove(360, 640);
    std::string auth, payload;
    if (!spinUntil([&] {
            for (const auto& f : server.socketFrames(StandIn::SocketKind::Gateway)) {
                if (f.deviceId != kDevice)
                    continue;
                if (f.auth) {
                    auth = f.text;
                    counts->clientSocket = f.connection;
                } else {
                    payload = f.text;
                }
            }
            return !auth.empty() && !payload.empty();
        })) {
        fmt::print("bench_input: no frame from the builder\n");
        return 1;
    }
    // Zeroed because the frames counted so far, the move above included, arrived before
    // clientSocket was known.
    counts->client = 0;
    counts->raw = 0;

    QWebSocket raw;
    bool rawOpen = false;
    QObject::connect(&raw, &QWebSocket::connected, [&] { rawOpen = true; });
    raw.open(QUrl(QString::fromStdString(server.gatewayUrl("bench-raw"))));
    if (!spinUntil([&] { return rawOpen; })) {
        fmt::print("bench_input: the bare websocket did not open\n");
        return 1;
    }
    raw.sendTextMessage(QString::fromStdString(auth));
    if (!spinUntil([&] { return server.openSockets(StandIn::SocketKind::Gateway, kDevice) == 2; })) {
        fmt::print("bench_input: the bare websocket was not accepted\n");
        return 1;
    }
    const QString rawText = QString::fromStdString(payload);

    std::vector<double> viaBuilder, bare;
    viaBuilder.reserve(static_cast<size_t>(events));
    bare.reserve(static_cast<size_t>(events));
    // Each pass times one builder call and one bare write back to back; the processEvents between
    // them runs queued socket work outside both timed spans, so neither side pays for the other.
    for (int i = -kWarmup; i < events; ++i) {
        auto t0 = Clock::now();
        cmder.mouseLeftMove(360, 640);
        auto t1 = Clock::now();
        QCoreApplication::processEvents();
        auto t2 = Clock::now();
        raw.sendTextMessage(rawText);
        auto t3 = Clock::now();
        QCoreApplication::processEvents();
        if (i >= 0) {
            viaBuilder.push_back(micros(t1 - t0));
            bare.push_back(micros(t3 - t2));
        }
    }
    // Frames each socket should receive, warm-up included: 5000 + 300 = 5300 by default. If they
    // do not all arrive within 60 s, the figures still print, marked incomplete, and main returns
    // 1.
    const int expected = events + kWarmup;
    const bool arrived = spinUntil([&] { return counts->client >= expected && counts->raw >= expected; }, 60000);

    const double b50 = percentile(viaBuilder, 0.50), b99 = percentile(viaBuilder, 0.99);
    const double r50 = percentile(bare, 0.50), r99 = percentile(bare, 0.99);
    fmt::print("events: {} (after {} warm-up); frame bytes: {}\n", events, kWarmup, payload.size());
    fmt::print("frames_received: builder {} bare {} of {}{}\n", counts->client.load(), counts->raw.load(), expected,
               arrived ? "" : " (incomplete)");
    fmt::print("input_to_frame_sent_p50_us: {:.2f}\n", b50);
    fmt::print("input_to_frame_sent_p99_us: {:.2f}\n", b99);
    fmt::print("bare_websocket_write_p50_us: {:.2f}\n", r50);
    fmt::print("bare_websocket_write_p99_us: {:.2f}\n", r99);
    fmt::print("input_vs_bare_p50_ratio: {:.2f} (no goal set)\n", b50 / r50);
    fmt::print("input_vs_bare_p99_ratio: {:.2f} (goal <= 1.5)\n", b99 / r99);

    raw.close();
    gateway->closeConnection(kDevice);
    server.onSocketFrame(nullptr);
    server.stop();
    BenchClient::stop();
    return arrived ? 0 : 1;
}
