// Decode CPU for four windows at once: four stand-in devices stream 720x1280
// at 30 fps to four shown media views in this process for a fixed window;
// the figure is this process's CPU time (getrusage, user + system, all
// threads) per frame shown, summed over the four views. The baseline, in the
// same run: the same four streams (same source, encoder and payloader)
// received as plain RTP on UDP and decoded by a bare GStreamer pipeline into
// a fakesink, four at once for the same time; CPU per decoded frame.
//
// The senders run in a child process (this program with --sender), so that
// encoding is never counted in either figure: getrusage(RUSAGE_SELF) covers
// this process only. The child reports its own CPU time for the record.
// Parent and child speak one line per message on the child's stdin/stdout.
//
// The client side is a function that opens a viewer per device: today a bare
// media view, later a whole cloud-phone window.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>

#include <gst/gst.h>

#include <QamRtc/QamRtc.h>

#include "GstMediaPeer.h"
#include "Gst.h"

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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool runUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
// "rtp <id> <port>" -> "ok"/"error"; "stop" -> "ok"; "cpu" -> "<ms>".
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

// The child process that sends the devices' pictures.
class Sender {
public:
    bool start()
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({ "--sender" });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    ~Sender()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    // One request; the event loop runs while the child answers.
    std::string ask(const std::string& line)
    {
        m_process.write(QByteArray::fromStdString(line + "\n"));
        if (!runUntil([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, kConnectMs))
            return {};
        return m_process.readLine().trimmed().toStdString();
    }

    std::string answer(const std::string& deviceId, const std::string& offer)
    {
        const std::string reply = ask("answer " + deviceId + " " + QByteArray::fromStdString(offer).toBase64().toStdString());
        return QByteArray::fromBase64(QByteArray::fromStdString(reply)).toStdString();
    }
    double cpuMs() { return std::atof(ask("cpu").c_str()); }

private:
    QProcess m_process;
};

// One device's picture on screen, however the client shows it.
class Viewer {
public:
    virtual ~Viewer() = default;
    virtual bool showsPicture() const = 0;
    virtual long long shownFrames() const = 0;
};

using OpenViewer = std::function<std::unique_ptr<Viewer>(const std::string& deviceId, Sender& sender)>;

// A bare media view, quick-connected to its device. Frames shown are the
// view's paints once it has a picture (a paint draws the newest frame).
class RtcViewer : public Viewer, public QObject {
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
    long long shownFrames() const override { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && showsPicture())
            ++m_painted;
        return false;
    }

private:
    std::unique_ptr<QamRtc::RtcView> m_view;
    long long m_painted = 0;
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
bool measureViewers(const OpenViewer& open, int windowMs, Figures& out)
{
    Sender sender;
    if (!sender.start())
        return false;
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < kDevices; ++i)
        viewers.push_back(open("bench-" + std::to_string(i + 1), sender));
    const bool all = runUntil(
        [&] { return std::all_of(viewers.begin(), viewers.end(), [](const auto& v) { return v->showsPicture(); }); },
        kConnectMs);
    if (!all) {
        std::fprintf(stderr, "bench_decode_cpu: not every viewer shows a picture\n");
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

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--sender") == 0)
        return senderMain(argc, argv);

    QApplication app(argc, argv);
    if (!QamRtc::detail::ensureGst() || !QamRtc::detail::hasElement("x264enc") || !QamRtc::detail::hasElement("avdec_h264")) {
        std::fprintf(stderr, "bench_decode_cpu: GStreamer with x264enc and avdec_h264 is needed\n");
        return 1;
    }
    const int windowMs = (argc > 1 ? std::max(2, std::atoi(argv[1])) : 10) * 1000;

    // The views report through a model, as in the client.
    auto model = QamRtc::createRtcModel();
    QamRtc::setModelProvider([model] { return std::static_pointer_cast<Model>(model); });
    const OpenViewer openRtcView = [](const std::string& deviceId, Sender& sender) -> std::unique_ptr<Viewer> {
        return std::make_unique<RtcViewer>(deviceId, sender);
    };

    Figures bare, views;
    if (!measureBareDecode(windowMs, bare) || !measureViewers(openRtcView, windowMs, views)) {
        std::fprintf(stderr, "bench_decode_cpu: a run did not complete\n");
        QamRtc::setModelProvider(nullptr);
        return 1;
    }
    QamRtc::setModelProvider(nullptr);
    std::printf("decode CPU, %d devices at once, %dx%d at %d fps, H.264, %.0f s each (senders in a child process)\n",
                kDevices, kSize.width(), kSize.height(), kFps, windowMs / 1000.0);
    print("bare decode to fakesink", bare);
    print("media views, shown", views);
    std::printf("  ratio (per shown frame / per decoded frame): %.2f  (goal: <= 1.5)\n",
                bare.perFrame() > 0 ? views.perFrame() / bare.perFrame() : 0.0);
    return 0;
}
