#include "SnapshotService.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <utility>

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "OperatorStandIn.h"

namespace StandIn {

namespace {

// side() compares against this limit. Its four digits are why side() refuses longer text before
// calling stoi.
constexpr int kMaxSide = 4096;
// A held request gives up after this long, so a test that forgets to release
// cannot stall the server's shut-down for ever.
constexpr std::chrono::seconds kHoldLimit { 60 };

// Wall-clock epoch seconds, the unit of IssuedToken::expiry.
long long nowSecs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A missing parameter and an empty one both give "": a missing width goes through side("") to 0
// and gets a 400.
std::string param(const Request& r, const std::string& key)
{
    const auto it = r.params.find(key);
    return it == r.params.end() ? std::string() : it->second;
}

// A side length from 1 to kMaxSide written in plain digits; 0 otherwise.
int side(const std::string& text)
{
    // At most four plain digits keeps stoi inside int and refuses signs and spaces. Examples:
    // "720" gives 720, "5000" gives 0, "12a" gives 0, and "0000" passes this test but gives 0
    // below.
    const bool digits =
        !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
        return 0;
    const int n = std::stoi(text);
    return n >= 1 && n <= kMaxSide ? n : 0;
}

// Text needs the font database, which only a GUI application has; painting
// text from several server threads at once is kept in line.
std::mutex g_textMutex;

}

// Paints a gradient, two dark bars, a battery and three keys, and adds text only under a GUI
// application. The image is encoded through a QBuffer into a byte string at quality 85.
std::string drawSnapshot(const std::string& name, int width, int height, SnapshotService::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    const QString title = QString::fromStdString(name);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Each device gets a hue of its own, so tiles are told apart.
        const int hue = static_cast<int>(qHash(title) % 360);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor::fromHsv(hue, 120, 200));
        sky.setColorAt(1, QColor::fromHsv(hue, 200, 70));
        p.fillRect(image.rect(), sky);

        // Bar height is an eighteenth of the height, at least 2 px: a height of 1280 gives 71 px
        // bars, and a height of 20 gives 2.
        const int bar = std::max(2, height / 18);
        p.fillRect(QRect(0, 0, width, bar), QColor(0, 0, 0, 90));
        p.fillRect(QRect(0, height - bar, width, bar), QColor(0, 0, 0, 90));
        // Battery and the three navigation keys.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        // The battery sits at the top right, and its size is derived from the bar.
        p.drawRect(QRectF(width - bar * 1.8, bar * 0.25, bar * 1.2, bar * 0.5));
        // The keys are centred in the bottom bar at a quarter, a half and three quarters of the
        // width.
        for (int i = 1; i <= 3; ++i)
            p.drawEllipse(QPointF(width * i / 4.0, height - bar / 2.0), bar / 4.0, bar / 4.0);

        // Under a plain QCoreApplication only the coloured frame is drawn. The text mutex is held
        // across all three drawText calls.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            std::lock_guard<std::mutex> lock(g_textMutex);
            const QDateTime now = QDateTime::currentDateTime();
            QFont font;
            font.setPixelSize(std::max(6, bar * 3 / 4));
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(QRect(bar / 2, 0, width / 2, bar), Qt::AlignLeft | Qt::AlignVCenter, now.toString("HH:mm"));
            // The title size is the smaller of width/9 and height/12, at least 6: a 720 x 1280
            // image gives min(80, 106) = 80 px.
            font.setPixelSize(std::max(6, std::min(width / 9, height / 12)));
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRect(0, height / 3, width, height / 6), Qt::AlignCenter | Qt::TextWordWrap, title);
            font.setBold(false);
            font.setPixelSize(std::max(6, std::min(width / 14, height / 18)));
            p.setFont(font);
            p.drawText(QRect(0, height / 2, width, height / 8), Qt::AlignCenter, now.toString("HH:mm:ss"));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format == SnapshotService::Format::Png ? "PNG" : "JPG", 85);
    return bytes.toStdString();
}

// mutex guards every field below. wake is signalled by release() and by the destructor.
struct SnapshotService::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool held = false;
    bool closing = false;

    long long lifetime = 3600;
    std::vector<IssuedToken> tokens;
    // The generator is seeded from random_device, so token suffixes differ from run to run.
    std::mt19937 rng { std::random_device {}() };

    Format format = Format::Jpeg;
    std::map<std::string, std::string> names;
    std::map<std::string, Script> scripts;

    // inFlight counts image requests between entry and answer, including held ones. perDevice is
    // keyed by the "mobile" parameter.
    int inFlight = 0;
    int maxInFlight = 0;
    int total = 0;
    std::map<std::string, int> perDevice;

    Reply issueToken(const Request& r);
    Reply image(const Request& r);
    bool tokenValid(const std::string& token) const;
};

// The scene comes from the path and main_uid is "" when absent. lifetime is read once under the
// mutex, so the answer's "expire" and the stored expiry agree even if setTokenLifetime runs at the
// same time. Tokens are never removed.
Reply SnapshotService::State::issueToken(const Request& r)
{
    const auto scene = r.pathParams.find("scene");
    IssuedToken issued;
    issued.scene = scene == r.pathParams.end() ? std::string() : scene->second;
    issued.mainUid = param(r, "main_uid");
    long long lifetime = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lifetime = this->lifetime;
        // The number is the list size + 1: the third token is "st-3-" followed by a value from 0
        // to 999999999.
        issued.token = "st-" + std::to_string(tokens.size() + 1) + "-" + std::to_string(rng() % 1000000000u);
        issued.expiry = nowSecs() + lifetime;
        tokens.push_back(issued);
    }
    return Reply::json({ { "token", issued.token }, { "expire", lifetime } });
}

// Linear scan, with an inclusive expiry: a token still passes in its expiry second. The caller
// holds the mutex, as image() does.
bool SnapshotService::State::tokenValid(const std::string& token) const
{
    const long long now = nowSecs();
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](const IssuedToken& t) { return t.token == token && now <= t.expiry; });
}

Reply SnapshotService::State::image(const Request& r)
{
    const std::string container = param(r, "mobile");
    Script script;
    Format drawAs;
    std::string name;
    bool tokenOk = false;
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before any check and before the hold, so refused and held requests show in the
    // counters.
    ++total;
    ++perDevice[container];
    maxInFlight = std::max(maxInFlight, ++inFlight);
    // wait_for releases the mutex while waiting. It returns on release(), on the destructor, or
    // after kHoldLimit, and the request goes on in every case.
    wake.wait_for(lock, kHoldLimit, [this] { return !held || closing; });
    if (scripts.count(container))
        script = scripts[container];
    // The delay waits on closing only: release() wakes it, but it goes back to waiting, while the
    // destructor cuts it short. The mutex is free meanwhile.
    if (script.delayMs > 0)
        wake.wait_for(lock, std::chrono::milliseconds(script.delayMs), [this] { return closing; });
    drawAs = format;
    name = names.count(container) ? names[container] : container;
    // The token is checked after the hold and the delay, so a token can expire during a stall.
    tokenOk = tokenValid(param(r, "token"));
    // The lock is dropped before drawing so that other requests and setters are not blocked by
    // painting.
    lock.unlock();

    Reply reply;
    int width = side(param(r, "width"));
    int height = side(param(r, "height"));
    // Every device here is a phone standing upright: its picture is taller
    // than wide whichever way round the sides were asked.
    if (width > height)
        std::swap(width, height);
    // Checks run in order: token (401), then size (400), then script status. A bad token with a
    // bad size therefore answers 401.
    if (!tokenOk)
        reply = Reply::text("invalid or expired token", "text/plain", 401);
    else if (width == 0 || height == 0)
        reply = Reply::text("bad size", "text/plain", 400);
    else if (script.status != 200)
        reply = Reply::text("snapshot failed", "text/plain", script.status);
    else
        reply = Reply::text(drawSnapshot(name, width, height, drawAs),
                            drawAs == Format::Png ? "image/png" : "image/jpeg");
    // A scripted content type overrides error replies too.
    if (!script.contentType.empty())
        reply.contentType = script.contentType;
    reply.dropConnection = script.dropConnection;
    reply.cipher = Reply::Cipher::Plain;

    // The lock is taken again only to end the in-flight count; the unique_lock releases it on
    // return.
    lock.lock();
    --inFlight;
    return reply;
}

// Each factory changes one field and leaves the others at their defaults.
SnapshotService::Script SnapshotService::Script::failing(int status)
{
    Script s;
    s.status = status;
    return s;
}

SnapshotService::Script SnapshotService::Script::slow(int delayMs)
{
    Script s;
    s.delayMs = delayMs;
    return s;
}

SnapshotService::Script SnapshotService::Script::typed(std::string contentType)
{
    Script s;
    s.contentType = std::move(contentType);
    return s;
}

SnapshotService::Script SnapshotService::Script::cut()
{
    Script s;
    s.dropConnection = true;
    return s;
}

SnapshotService::SnapshotService()
    : d(std::make_shared<State>())
{
}

// The routes still own the State through their shared_ptr copies. closing is never cleared, so
// later requests pass the hold and the delay at once.
SnapshotService::~SnapshotService()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->closing = true;
    d->held = false;
    d->wake.notify_all();
}

// Each lambda copies the shared_ptr. The thumbnail and HD paths share one handler and give the
// same image.
void SnapshotService::install(OperatorStandIn& server)
{
    std::shared_ptr<State> state = d;
    server.on("GET", kTokenPath, [state](const Request& r) { return state->issueToken(r); });
    server.on("GET", kThumbPath, [state](const Request& r) { return state->image(r); });
    server.on("GET", kHdPath, [state](const Request& r) { return state->image(r); });
}

void SnapshotService::setTokenLifetime(long long seconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->lifetime = seconds;
}

std::vector<SnapshotService::IssuedToken> SnapshotService::issuedTokens() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->tokens;
}

void SnapshotService::setFormat(Format format)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->format = format;
}

void SnapshotService::setDeviceName(const std::string& container, const std::string& name)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->names[container] = name;
}

void SnapshotService::script(const std::string& container, Script script)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scripts[container] = std::move(script);
}

void SnapshotService::clearScripts()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scripts.clear();
}

// Only requests that have not yet passed the hold wait.
void SnapshotService::hold()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->held = true;
}

// Wakes held requests. Delayed ones keep waiting until their delay ends.
void SnapshotService::release()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->held = false;
    d->wake.notify_all();
}

int SnapshotService::inFlight() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->inFlight;
}

int SnapshotService::maxInFlight() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->maxInFlight;
}

int SnapshotService::requests(const std::string& container) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->perDevice.find(container);
    return it == d->perDevice.end() ? 0 : it->second;
}

int SnapshotService::totalRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->total;
}

// maxInFlight restarts at the current in-flight count rather than 0, so requests still running
// count toward the new maximum.
void SnapshotService::resetCounters()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->maxInFlight = d->inFlight;
    d->total = 0;
    d->perDevice.clear();
}

}
