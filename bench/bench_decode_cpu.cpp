// Decode CPU for four windows at once: four stand-in devices stream 720x1280
// at 30 fps to four shown media views in this process for a fixed window;
// the figure is this process's CPU time (getrusage, user + system, all
// threads) per frame shown, summed over the four views. The baseline, in the
// same run: the same four streams (same source, encoder and payloader)
// received as plain RTP on UDP and decoded by a bare GStreamer pipeline into
// a fakesink, four at once for the same time; CPU per decoded frame.
//
// A fourth side shows how much of that is the transport: the same streams
// received through the media module's own WebRTC session (ICE, DTLS-SRTP,
// jitter buffer) and decoded, with no view, so that nothing is converted or
// painted; CPU per decoded frame. No window can cost less than it.
//
// The four sides (bare decode, media views, cloud-phone windows, WebRTC
// receive and decode) alternate
// in rounds, each round beginning with the next side; every round gives its
// own ratios to the bare decode, and their median is printed with their
// range, so that a change of the machine's load weighs on all sides alike.
//
// The senders run in a child process (this program with --sender), so that
// encoding is never counted in either figure: getrusage(RUSAGE_SELF) covers
// this process only. The child reports its own CPU time for the record.
// Parent and child speak one line per message on the child's stdin/stdout.
//
// The client side is a function that opens a viewer per device, measured
// twice: a bare media view, and the whole cloud-phone window opened through
// the view manager as the device page opens it, connected through the
// in-process stand-in (its routes and gateway sockets run in this process and
// count in its figure; its device side forwards every offer and answer to the
// child, so the pictures are still encoded there).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <gst/gst.h>

#include <QamRtc/QamRtc.h>

#include "AppInitialization.h"
#include "BehaviorModel.h"
#include "BenchClient.h"
#include "BenchEvents.h"
#include "BenchStats.h"
#include "ClientSession.h"
#include "CloudPhoneService.h"
#include "CloudPhoneViewModel.h"
#include "CloudPhoneWindow.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "DeviceWorld.h"
#include "GstMediaPeer.h"
#include "MediaEngine.h"
#include "Gst.h"
#include "MediaPeer.h"
#include "ModelType.h"
#include "OperatorStandIn.h"
#include "StandInDefaults.h"
#include "TlsTrust.h"
#include "ViewLayer.h"
#include "ViewResources.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

namespace {

const QSize kSize(720, 1280);
constexpr int kFps = 30;
constexpr int kDevices = 4;
// Each viewer's size on screen: a phone-shaped window of ordinary size.
const QSize kViewSize(360, 640);
constexpr int kWarmUpMs = 3000;
constexpr int kConnectMs = 20000;

double cpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        BenchEvents::waitForEvents(static_cast<int>(std::min<qint64>(20, std::max<qint64>(1, ms - t.elapsed()))));
}

bool runUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        BenchEvents::waitForEvents(20);
    }
    return true;
}

// A pipeline from its description; null (with the reason on stderr) when it cannot be made.
GstElement* launch(const std::string& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!error)
        return pipeline;
    std::fprintf(stderr, "bench_decode_cpu: %s\n", error->message);
    g_error_free(error);
    if (pipeline)
        gst_object_unref(pipeline);
    return nullptr;
}

// ---- the sender process --------------------------------------------------------

// Bare RTP streams of the devices' pictures, for the baseline.
struct RtpStreams {
    std::vector<GstElement*> pipelines;

    bool start(const std::string& deviceId, int port)
    {
        const std::string description = StandIn::GstMediaPeer::sourceDescription(kSize, kFps) + " ! videoconvert ! "
            + StandIn::GstMediaPeer::encoderDescription("H264", kFps)
            + " ! rtph264pay config-interval=-1 aggregate-mode=zero-latency pt=96"
              " ! udpsink host=127.0.0.1 sync=false port="
            + std::to_string(port);
        GstElement* pipeline = launch(description);
        if (!pipeline)
            return false;
        StandIn::GstMediaPeer::paintFrames(
            pipeline, std::make_shared<StandIn::DeviceScreen>(kSize, QString::fromStdString(deviceId)));
        pipelines.push_back(pipeline);
        return gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    void stop()
    {
        for (GstElement* p : pipelines) {
            gst_element_set_state(p, GST_STATE_NULL);
            gst_object_unref(p);
        }
        pipelines.clear();
    }
};

// Commands, one per line: "answer <id> <offer, base64>" -> "<answer, base64>";
// "offer <id>" -> "<offer, base64>"; "take <id> <answer text, base64>" -> "ok";
// "end <id>" -> "ok"; "rtp <id> <port>" -> "ok"/"error"; "stop" -> "ok";
// "cpu" -> "<ms>".
int senderMain(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // the devices paint text
    if (!QamRtc::detail::ensureGst())
        return 1;
    StandIn::GstMediaPeer::Options options;
    options.size = kSize;
    options.fps = kFps;
    options.timeoutMs = 10000;
    StandIn::GstMediaPeer peer(options);
    std::vector<std::string> devices;
    RtpStreams rtp;
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto first = line.find(' ');
        const std::string op = line.substr(0, first);
        const auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        const std::string id = first == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
        const std::string arg = second == std::string::npos ? "" : line.substr(second + 1);
        std::string reply;
        if (op == "answer") {
            devices.push_back(id);
            const std::string offer = QByteArray::fromBase64(QByteArray::fromStdString(arg)).toStdString();
            reply = QByteArray::fromStdString(peer.answerOffer(id, offer)).toBase64().toStdString();
        } else if (op == "offer") {
            devices.push_back(id);
            reply = QByteArray::fromStdString(peer.makeOffer(id)).toBase64().toStdString();
        } else if (op == "take") {
            peer.takeAnswer(id, QByteArray::fromBase64(QByteArray::fromStdString(arg)).toStdString());
            reply = "ok";
        } else if (op == "end") {
            peer.stop(id);
            reply = "ok";
        } else if (op == "rtp") {
            reply = rtp.start(id, std::atoi(arg.c_str())) ? "ok" : "error";
        } else if (op == "stop") {
            for (const auto& d : devices)
                peer.stop(d);
            devices.clear();
            rtp.stop();
            reply = "ok";
        } else if (op == "cpu") {
            reply = std::to_string(cpuMs());
        }
        std::cout << reply << std::endl;
    }
    rtp.stop();
    return 0;
}

// ---- the client side ---------------------------------------------------------------

// The child process that sends the devices' pictures. Any thread may ask it
// (the stand-in's routes answer offers on their own threads): one request at
// a time, over plain pipes.
class Sender {
public:
    bool start()
    {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return false;
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            execl(program.constData(), program.constData(), "--sender", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        return true;
    }
    ~Sender()
    {
        if (m_in >= 0)
            close(m_in); // the child's input ends: it stops its streams and exits
        if (m_pid > 0) {
            int status = 0;
            for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                usleep(100 * 1000);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (m_out >= 0)
            close(m_out);
    }

    // One request and its one-line reply; "" when the child does not answer in time.
    std::string ask(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string out = line + "\n";
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = write(m_in, out.data() + done, out.size() - done);
            if (n <= 0)
                return {};
            done += size_t(n);
        }
        QElapsedTimer t;
        t.start();
        for (;;) {
            const auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string reply = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return reply;
            }
            const int left = kConnectMs - int(t.elapsed());
            pollfd p { m_out, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return {};
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, size_t(n));
        }
    }

    std::string answer(const std::string& deviceId, const std::string& offer)
    {
        return unpack(ask("answer " + deviceId + " " + pack(offer)));
    }
    std::string offer(const std::string& deviceId) { return unpack(ask("offer " + deviceId)); }
    void take(const std::string& deviceId, const std::string& text) { ask("take " + deviceId + " " + pack(text)); }
    void end(const std::string& deviceId) { ask("end " + deviceId); }
    double cpuMs() { return std::atof(ask("cpu").c_str()); }

private:
    static std::string pack(const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }
    static std::string unpack(const std::string& text)
    {
        return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
    }

    std::mutex m_mutex;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// The stand-in's device side for the windows: every offer and answer goes to
// the child, which streams the pictures.
class ForwardingPeer : public StandIn::MediaPeer {
public:
    explicit ForwardingPeer(Sender& sender)
        : m_sender(sender)
    {
    }
    std::string answerOffer(const std::string& deviceId, const std::string& offerSdp) override
    {
        return m_sender.answer(deviceId, offerSdp);
    }
    std::string makeOffer(const std::string& deviceId) override { return m_sender.offer(deviceId); }
    void takeAnswer(const std::string& deviceId, const std::string& text) override { m_sender.take(deviceId, text); }
    void stop(const std::string& deviceId) override { m_sender.end(deviceId); }

private:
    Sender& m_sender;
};

// One device's picture on screen, however the client shows it.
class Viewer {
public:
    virtual ~Viewer() = default;
    virtual bool showsPicture() const = 0;
    virtual long long shownFrames() const = 0;
};

using OpenViewer = std::function<std::unique_ptr<Viewer>(const std::string& deviceId, Sender& sender)>;

// A viewer whose frames shown are its media view's paints once it has a
// picture (a paint draws the newest frame); it filters that view's events.
class PaintCounter : public Viewer, public QObject {
public:
    long long shownFrames() const override { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && showsPicture())
            ++m_painted;
        return false;
    }

private:
    long long m_painted = 0;
};

// A bare media view, quick-connected to its device.
class RtcViewer : public PaintCounter {
public:
    RtcViewer(const std::string& deviceId, Sender& sender)
        : m_view(QamRtc::createRtcWindow())
    {
        m_view->setDeviceId(deviceId);
        m_view->resize(kViewSize);
        m_view->show();
        m_view->installEventFilter(this);
        std::string offer;
        m_view->createLocalOffer([&offer](std::string sdp) { offer = std::move(sdp); });
        if (!runUntil([&] { return !offer.empty(); }, kConnectMs))
            return;
        const std::string answer = sender.answer(deviceId, offer);
        if (!answer.empty())
            m_view->setRemoteAnswer(answer);
    }
    bool showsPicture() const override { return m_view->videoSize().isValid(); }

private:
    std::unique_ptr<QamRtc::RtcView> m_view;
};

// A whole cloud-phone window, opened as the device page opens it.
class WindowViewer : public PaintCounter {
public:
    explicit WindowViewer(const std::string& deviceId)
    {
        auto manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        if (!manager)
            return;
        manager->Route(ViewType::CloudPhone, { { "id", deviceId } }, nullptr, false);
        for (const auto& [type, w] : manager->registry()) {
            auto* window = qobject_cast<CloudPhoneWindow*>(w);
            if (type == ViewType::CloudPhone && window && window->viewModel()->deviceId() == deviceId)
                m_window = window;
        }
        if (!m_window)
            return;
        // Gathering the local offer may outlast the product's limit on a loaded machine.
        m_window->viewModel()->setLocalOfferLimit(kConnectMs);
        m_window->rtcView()->installEventFilter(this);
    }
    bool showsPicture() const override { return m_window && m_window->rtcView()->videoSize().isValid(); }

private:
    QPointer<CloudPhoneWindow> m_window;
};

// The media module's receiving session alone, told that no view shows it:
// every frame is received and decoded, none converted or painted. Its
// frames are the session's own count of decoded frames.
class ReceiveOnlyViewer : public Viewer {
public:
    ReceiveOnlyViewer(const std::string& deviceId, Sender& sender)
    {
        QamRtc::detail::MediaEngine* engine = QamRtc::detail::mediaEngine();
        if (!engine)
            return;
        QamRtc::detail::MediaSession::Events events;
        events.frame = [this] {
            m_session->takeFrame();
            m_picture = m_session->pictureSize().isValid();
        };
        events.stats = [this](QamRtc::detail::StatsSample s) {
            m_decoded = s.framesDecoded;
            ++m_replies;
        };
        m_session = engine->createSession(&m_context, std::move(events));
        if (!m_session->start())
            return;
        m_session->setShown(false);
        std::string offer;
        m_session->offer([&offer](std::string sdp) { offer = std::move(sdp); });
        if (!runUntil([&] { return !offer.empty(); }, kConnectMs))
            return;
        const std::string answer = sender.answer(deviceId, offer);
        if (!answer.empty())
            m_session->setRemoteAnswer(answer);
    }
    bool showsPicture() const override { return m_picture; }
    long long shownFrames() const override
    {
        const int before = m_replies;
        m_session->requestStats();
        runUntil([&] { return m_replies > before; }, kConnectMs);
        return m_decoded;
    }

private:
    QObject m_context;
    std::unique_ptr<QamRtc::detail::MediaSession> m_session;
    bool m_picture = false;
    long long m_decoded = 0;
    int m_replies = 0;
};

struct Figures {
    double cpuMs = 0;
    long long frames = 0;
    double seconds = 0;
    double senderCpuMs = 0;
    double perFrame() const { return frames > 0 ? cpuMs / double(frames) : 0; }
};

// This process's CPU and the frames counted over the window, after a warm-up.
Figures measureWindow(Sender& sender, int windowMs, const std::function<long long()>& frames)
{
    runFor(kWarmUpMs);
    Figures out;
    const long long f0 = frames();
    const double c0 = cpuMs();
    const double s0 = sender.cpuMs();
    QElapsedTimer t;
    t.start();
    runFor(windowMs);
    out.cpuMs = cpuMs() - c0;
    out.frames = frames() - f0;
    out.seconds = t.elapsed() / 1000.0;
    out.senderCpuMs = sender.cpuMs() - s0;
    return out;
}

// The client: one viewer per device, all shown at once, measured over the window.
bool measureViewers(Sender& sender, const OpenViewer& open, int windowMs, Figures& out)
{
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < kDevices; ++i)
        viewers.push_back(open("bench-" + std::to_string(i + 1), sender));
    const bool all = runUntil(
        [&] { return std::all_of(viewers.begin(), viewers.end(), [](const auto& v) { return v->showsPicture(); }); },
        kConnectMs);
    if (!all) {
        const auto shown = std::count_if(viewers.begin(), viewers.end(), [](const auto& v) { return v->showsPicture(); });
        std::fprintf(stderr, "bench_decode_cpu: %d of %d viewers show a picture\n", int(shown), kDevices);
        return false;
    }
    out = measureWindow(sender, windowMs, [&] {
        long long n = 0;
        for (const auto& v : viewers)
            n += v->shownFrames();
        return n;
    });
    sender.ask("stop");
    return true;
}

// ---- the baseline: bare decode of the same streams ---------------------------------

GstPadProbeReturn countFrame(GstPad*, GstPadProbeInfo*, gpointer data)
{
    static_cast<std::atomic<long long>*>(data)->fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// The port udpsrc bound (it asks the system for one and tells it back).
int boundPort(GstElement* pipeline)
{
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    int port = -1;
    g_object_get(src, "port", &port, nullptr);
    gst_object_unref(src);
    return port;
}

bool measureBareDecode(int windowMs, Figures& out)
{
    Sender sender;
    if (!sender.start())
        return false;
    std::atomic<long long> decoded { 0 };
    std::vector<GstElement*> pipelines;
    bool ok = true;
    for (int i = 0; i < kDevices && ok; ++i) {
        const std::string description =
            "udpsrc name=in address=127.0.0.1 port=0 buffer-size=4194304"
            " caps=\"application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96\""
            " ! rtph264depay ! h264parse ! avdec_h264 thread-type=slice ! fakesink name=out sync=false";
        GstElement* pipeline = launch(description);
        if (!pipeline) {
            ok = false;
            break;
        }
        pipelines.push_back(pipeline);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &decoded, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        const int port = boundPort(pipeline);
        ok = port > 0 && sender.ask("rtp bench-" + std::to_string(i + 1) + " " + std::to_string(port)) == "ok";
    }
    if (ok) {
        ok = runUntil([&] { return decoded.load() > kDevices * kFps; }, kConnectMs);
        if (ok)
            out = measureWindow(sender, windowMs, [&] { return decoded.load(); });
    }
    sender.ask("stop");
    for (GstElement* p : pipelines) {
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
    return ok;
}

void print(const char* name, const Figures& f)
{
    std::printf("  %-26s: %6.2f ms CPU per frame  (%lld frames in %.1f s, %.0f fps total, client %.0f%% of a core;"
                " senders %.0f%% of a core)\n",
                name, f.perFrame(), f.frames, f.seconds, f.frames / f.seconds, f.cpuMs / (f.seconds * 10.0),
                f.senderCpuMs / (f.seconds * 10.0));
}

// Four cloud-phone windows against the in-process stand-in, whose device
// side is the child. The stand-in, the client's session and the child last
// over all rounds; each round opens the four windows and closes them again.
class WindowSide {
public:
    bool start()
    {
        if (!m_server.start())
            return false;
        m_started = true;
        StandIn::installDefaults(m_server);
        StandIn::pointClientAt(m_server);
        if (!Platform::TlsTrust::applyToQt() || !StandIn::restoreSession(m_server, 23) || !m_sender.start())
            return false;
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        m_world = std::make_unique<StandIn::DeviceWorld>(now);
        nlohmann::json records = nlohmann::json::array();
        for (int i = 0; i < kDevices; ++i) {
            StandIn::DeviceRow row;
            row.id = "bench-" + std::to_string(i + 1);
            row.name = "Bench " + std::to_string(i + 1);
            nlohmann::json record = m_world->record(row, false);
            record["region"] = "cn-east";
            records.push_back(record);
            m_phones.setDevice({ row.id, "cn-east", false, now + 30 * 86400 });
        }
        m_world->setOwnRecords(records);
        m_world->install(m_server);
        m_phones.setRegions({ "cn-east" });
        m_phones.install(m_server);

        bool loaded = false, fetched = false;
        getModel<DeviceMgnModel>()->queryDevices([&loaded](ModelResult, DeviceMgn::GetDevices::Res) { loaded = true; });
        getModel<CustomizeSettingsModel>()->getConfig(
            { "pc_playing_setting", "quick_offer_v2" },
            [&fetched](ModelResult, CustomizeSettings::GetConfig::Res) { fetched = true; });
        return runUntil([&] { return loaded && fetched; }, kConnectMs);
    }

    bool measure(int windowMs, Figures& out)
    {
        const OpenViewer openWindow = [](const std::string& deviceId, Sender&) -> std::unique_ptr<Viewer> {
            return std::make_unique<WindowViewer>(deviceId);
        };
        const bool ok = measureViewers(m_sender, openWindow, windowMs, out);
        closeWindows();
        return ok;
    }

    ~WindowSide()
    {
        closeWindows();
        if (m_started)
            m_server.stop();
    }

private:
    static void closeWindows()
    {
        if (auto manager = ZorApplication::instance()->viewManager())
            manager->closeAllViews();
        runFor(500);
    }

    StandIn::OperatorStandIn m_server;
    bool m_started = false;
    Sender m_sender;
    ForwardingPeer m_peer { m_sender };
    StandIn::CloudPhoneService m_phones { &m_peer };
    std::unique_ptr<StandIn::DeviceWorld> m_world;
};

// The figures of the round whose CPU per frame is the median.
Figures medianRound(std::vector<Figures> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Figures& a, const Figures& b) { return a.perFrame() < b.perFrame(); });
    return rounds[rounds.size() / 2];
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--sender") == 0)
        return senderMain(argc, argv);

    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_decode_cpu: no temporary folder\n");
        return 1;
    }
    BenchClient::isolate(root.path());
    ZorApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installViewLayer(app);
    // Analytics stay on this machine (a closed local port), as in the tests.
    for (bool production : { true, false }) {
        for (auto outlet : { AnalyticsSettings::Outlet::Behavior, AnalyticsSettings::Outlet::Network })
            AnalyticsSettings::setUrl(outlet, production, "https://127.0.0.1:9");
    }
    // BENCH_LOG=1 shows the client's log, for a run that does not complete.
    if (qEnvironmentVariableIsSet("BENCH_LOG"))
        BenchClient::start(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    else
        BenchClient::start(std::make_shared<spdlog::sinks::null_sink_mt>());
    registerViewResources();
    registerQmlTypes();
    loadStyleSheet();
    registerMetaTypes();
    if (!QamRtc::detail::ensureGst() || !QamRtc::detail::hasElement("x264enc") || !QamRtc::detail::hasElement("avdec_h264")) {
        std::fprintf(stderr, "bench_decode_cpu: GStreamer with x264enc and avdec_h264 is needed\n");
        return 1;
    }
    const int windowMs = (argc > 1 ? std::max(2, std::atoi(argv[1])) : 8) * 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // The views report through the registry's real-time model, as in the client.
    QamRtc::setModelProvider([] { return ZorApplication::instance()->getModel(RtcModelType); });
    const OpenViewer openRtcView = [](const std::string& deviceId, Sender& sender) -> std::unique_ptr<Viewer> {
        return std::make_unique<RtcViewer>(deviceId, sender);
    };

    WindowSide windowSide;
    if (!windowSide.start()) {
        std::fprintf(stderr, "bench_decode_cpu: the stand-in for the cloud-phone windows did not start\n");
        QamRtc::setModelProvider(nullptr);
        BenchClient::stop();
        return 1;
    }
    const OpenViewer openReceiveOnly = [](const std::string& deviceId, Sender& sender) -> std::unique_ptr<Viewer> {
        return std::make_unique<ReceiveOnlyViewer>(deviceId, sender);
    };
    const char* const names[] = { "bare decode to fakesink", "media views, shown", "cloud-phone windows, shown",
                                  "WebRTC receive and decode" };
    constexpr int kSides = 4;
    std::vector<Figures> figures[kSides];
    const auto perFrame = BenchStats::alternate(rounds, kSides, [&](int side, int round) {
        Figures f;
        bool ok = false;
        if (side == 0) {
            ok = measureBareDecode(windowMs, f);
        } else if (side == 1) {
            Sender sender;
            ok = sender.start() && measureViewers(sender, openRtcView, windowMs, f);
        } else if (side == 2) {
            ok = windowSide.measure(windowMs, f);
        } else {
            Sender sender;
            ok = sender.start() && measureViewers(sender, openReceiveOnly, windowMs, f);
        }
        if (!ok) {
            std::fprintf(stderr, "bench_decode_cpu: the %s did not run in round %d\n", names[side], round + 1);
            return 0.0;
        }
        figures[side].push_back(f);
        return f.perFrame();
    });
    QamRtc::setModelProvider(nullptr);
    if (perFrame.empty()) {
        std::fprintf(stderr, "bench_decode_cpu: a run did not complete\n");
        BenchClient::stop();
        return 1;
    }
    std::printf("decode CPU, %d devices at once, %dx%d at %d fps, H.264, %d rounds of %.0f s per side, alternating"
                " (senders in a child process; the round of median CPU per frame shown)\n",
                kDevices, kSize.width(), kSize.height(), kFps, rounds, windowMs / 1000.0);
    for (int side = 0; side < kSides; ++side)
        print(names[side], medianRound(figures[side]));
    BenchStats::printSpread("  ratio, media views (per shown frame / per decoded frame)",
                            BenchStats::ratios(perFrame[1], perFrame[0]), 2, "no goal set");
    BenchStats::printSpread("  ratio, cloud-phone windows (per shown frame / per decoded frame)",
                            BenchStats::ratios(perFrame[2], perFrame[0]), 2, "goal <= 1.5");
    // What the transport costs before any view, and what showing adds to it.
    BenchStats::printSpread("  ratio, WebRTC receive and decode, nothing shown (per decoded frame / bare decode)",
                            BenchStats::ratios(perFrame[3], perFrame[0]), 2, "the floor of any window");
    BenchStats::printSpread("  ratio, cloud-phone windows (per shown frame / WebRTC receive and decode)",
                            BenchStats::ratios(perFrame[2], perFrame[3]), 2, "what showing adds");
    BenchClient::stop();
    return 0;
}
