#include "Journey.h"

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>

#include "TestEnv.h"

namespace Journeys {

namespace {

QString binDir()
{
    return QStringLiteral(TALDRIX_BIN_DIR);
}

// A class name matches with or without its namespace.
bool sameClass(const QStringList& classes, const QString& cls)
{
    for (const QString& c : classes) {
        // The "::" is required. For example, "Ui::PhoneLineEdit" matches "PhoneLineEdit", but
        // "XPhoneLineEdit" does not.
        if (c == cls || c.endsWith("::" + cls))
            return true;
    }
    return false;
}

// What a person reads: the marks that only steer the direction of text
// (isolates around names, embeddings, overrides) are not seen.
QString readable(QString text)
{
    // Static, so it is compiled once. It covers the left-to-right, right-to-left and Arabic letter
    // marks, the embeddings and overrides U+202A to U+202E, and the isolates U+2066 to U+2069.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{061C}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return text.remove(marks);
}

QList<Seen> parse(const QString& answer)
{
    QList<Seen> items;
    // The first line is the "answer N" header, so rows start at index 1. SkipEmptyParts drops the
    // empty piece after the final newline.
    const QStringList lines = answer.split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split('\t');
        // A row needs at least 13 fields. The 14th, focused, is optional: f.value(13) gives an
        // empty string when it is absent, so focused is false.
        if (f.size() < 13)
            continue;
        Seen s;
        s.kind = f[0];
        s.classes = f[1].split(',');
        s.name = f[2];
        s.rect = QRect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
        s.enabled = f[7] == "1";
        // checked stays an integer rather than a bool. The code here compares it with 1, and
        // navTabs compares it with 0.
        s.checked = f[8].toInt();
        s.onScreen = f[9] == "1";
        s.text = readable(f[10]);
        s.top = f[11];
        s.window = f[12].toULongLong();
        s.focused = f.value(13) == "1";
        items.append(s);
    }
    return items;
}

// The shared desktop and stand-in, up for the whole binary.
class SharedEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // If the desktop fails to start, why keeps the reason and ready stays false.
        // Journey::SetUp then fails each test with that reason, instead of the binary stopping.
        Shared& s = shared();
        if (!s.desktop.start(s.why))
            return;
        const QString standinDir = TestEnv::root() + "/standin";
        QDir().mkpath(standinDir);
        s.settingsTemplate = TestEnv::root() + "/profile-template.conf";
        if (!s.standin.start(standinDir, 0, s.settingsTemplate)) {
            s.why = "the stand-in did not start: " + QString::fromUtf8(s.standin.err());
            return;
        }
        s.ready = true;
    }
    void TearDown() override
    {
        shared().standin.end();
        shared().desktop.stop();
    }
};

// Registered during static initialisation, and gtest takes ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new SharedEnvironment);

}

Shared& shared()
{
    // A function-local static is built on first use. The environment and every test therefore
    // share one object, whatever the order of static initialisation.
    static Shared s;
    return s;
}

// ---------------------------------------------------------------- Screen

QList<Seen> Screen::all(const QString& cls, const QString& name, const QString& top) const
{
    // Items on screen come first and items off screen after, each group in its original order, so
    // find() prefers a visible widget. An empty name or top matches anything. top is matched as a
    // plain suffix.
    QList<Seen> on, off;
    for (const Seen& s : m_items) {
        if (!sameClass(s.classes, cls) || (!name.isEmpty() && s.name != name) ||
            (!top.isEmpty() && !s.top.endsWith(top)))
            continue;
        (s.onScreen ? on : off).append(s);
    }
    return on + off;
}

std::optional<Seen> Screen::find(const QString& cls, const QString& name, const QString& top) const
{
    const QList<Seen> found = all(cls, name, top);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<Seen> Screen::inside(const Seen& container, const QString& cls) const
{
    for (const Seen& s : all(cls)) {
        // Both conditions are checked because rectangles that overlap on screen can still belong
        // to different X windows.
        if (container.rect.contains(s.rect) && s.window == container.window)
            return s;
    }
    return std::nullopt;
}

std::optional<Seen> Screen::withText(const QString& cls, const QString& text, bool exact) const
{
    for (const Seen& s : all(cls)) {
        // With exact false, any item whose text contains the given text matches, so "Save" also
        // matches "Save as".
        if (exact ? s.text == text : s.text.contains(text))
            return s;
    }
    return std::nullopt;
}

std::optional<Seen> Screen::holding(const QString& cls, const QString& text, const QString& top) const
{
    // Returns the container, not the item holding the text. The item must lie inside the container
    // and differ from its rectangle, so a container whose own text matches does not count.
    for (const Seen& container : all(cls, {}, top)) {
        for (const Seen& s : m_items) {
            if (s.text == text && s.window == container.window && container.rect.contains(s.rect) &&
                s.rect != container.rect)
                return container;
        }
    }
    return std::nullopt;
}

int Screen::toastsShown(const QString& start) const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [&](const Seen& s) {
        // Items of kind "h" are kept by look() even when they are no longer on screen, so this
        // count includes toasts that have already gone.
        return s.kind == "h" && s.text.startsWith(start);
    }));
}

bool Screen::topLevel(const QString& cls) const
{
    for (const Seen& s : m_items) {
        // Only items of kind "w" are considered, using the same exact-or-"::"-suffix rule as
        // sameClass.
        if (s.kind == "w" && (s.top == cls || s.top.endsWith("::" + cls)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- StandIn

bool StandIn::start(const QString& dir, int wantedPort, const QString& clientSettings)
{
    dataDir = dir;
    QStringList args { "--port", QString::number(wantedPort), "--data-dir", dir };
    if (!clientSettings.isEmpty())
        args << "--client-settings" << clientSettings;
    args << options;
    const int before = mark();
    QProcess::start(binDir() + "/operator-standin", args);
    if (!waitForStarted(10000))
        return false;
    if (!TestEnv::waitFor([&] { return out().mid(before).contains("\nroutes: ") || state() != QProcess::Running; },
                          60000) ||
        state() != QProcess::Running)
        return false;
    // field returns the last value printed. The port is the text after the last colon of the
    // domain, so a domain ending ":8443" gives 8443. start fails when the CA is empty or the port
    // is not positive.
    caFile = field("ca");
    const QString domain = field("domain");
    port = domain.mid(domain.lastIndexOf(':') + 1).toInt();
    return !caFile.isEmpty() && port > 0;
}

QString StandIn::field(const QString& name)
{
    // The last start's line.
    const QRegularExpression re("^" + name + ": (.*)$", QRegularExpression::MultilineOption);
    QString value;
    auto it = re.globalMatch(QString::fromUtf8(out()));
    while (it.hasNext())
        value = it.next().captured(1).trimmed();
    return value;
}

QString StandIn::smsCode(const QString& phone, int after)
{
    // The phone number is escaped, so a leading "+" matches literally. Only output after the
    // offset after is searched, a code must be exactly six digits, and the latest such code wins.
    const QRegularExpression re("^sms code for " + QRegularExpression::escape(phone) + ": ([0-9]{6})$",
                                QRegularExpression::MultilineOption);
    QString code;
    auto it = re.globalMatch(QString::fromUtf8(out().mid(after)));
    while (it.hasNext())
        code = it.next().captured(1);
    return code;
}

// ---------------------------------------------------------------- Client

bool Client::start(const QString& caFile, const QString& settingsTemplate)
{
    for (const char* sub : { "home", "config/Korvane", "data", "cache", "runtime", "query" })
        QDir().mkpath(m_profile + "/" + sub);
    // The runtime directory gets owner-only permissions (0700), which is what an XDG runtime
    // directory requires.
    QFile::setPermissions(m_profile + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The stand-in's domain pair and upload host, as it wrote them for a profile.
    QFile::copy(settingsTemplate, m_profile + "/config/Korvane/taldrix.conf");

    // The desktop's display and session bus.
    QProcessEnvironment e = m_desktop.environment();
    e.insert("HOME", m_profile + "/home");
    e.insert("XDG_CONFIG_HOME", m_profile + "/config");
    e.insert("XDG_DATA_HOME", m_profile + "/data");
    e.insert("XDG_CACHE_HOME", m_profile + "/cache");
    e.insert("XDG_RUNTIME_DIR", m_profile + "/runtime");
    e.insert("QT_QPA_PLATFORM", "xcb");
    // No GPU behind the virtual X server.
    e.insert("QT_QUICK_BACKEND", "software");
    e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    e.insert("TALDRIX_EXTRA_CA_FILE", caFile);
    // WAYLAND_DISPLAY is removed, together with forcing xcb, so the client lands on the Xvfb
    // display.
    e.remove("WAYLAND_DISPLAY");
    // The preloaded driver library runs in query mode against the profile's query directory. That
    // is where look() places its requests and reads its answers.
    e.insert("LD_PRELOAD", binDir() + "/libtaldrix-ui-driver.so");
    e.insert("TALDRIX_UI_DRIVER", "query");
    e.insert("TALDRIX_UI_DRIVER_QUERY", m_profile + "/query");
    setProcessEnvironment(e);
    leadOwnGroup();
    // An empty program directory falls back to the build's binary directory. The client runs from
    // the same directory it is started from.
    const QString dir = m_programDir.isEmpty() ? binDir() : m_programDir;
    setWorkingDirectory(dir);
    QProcess::start(dir + "/taldrix", QStringList());
    return waitForStarted(10000);
}

QString Client::logTail(int lines) const
{
    QFile log(m_profile + "/data/Korvane/taldrix/logs/qamlog.txt");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> all = log.readAll().trimmed().split('\n');
    QStringList tail;
    // Returns at most the last lines lines, fewer for a short log, and an empty string when the
    // log cannot be opened.
    for (int i = std::max(0, static_cast<int>(all.size()) - lines); i < all.size(); ++i)
        tail.append(QString::fromUtf8(all[i]));
    return tail.join('\n');
}

Screen Client::look(int ms)
{
    // Each call uses a new serial, so an answer left over from an earlier look can never be taken
    // for this one.
    const QString serial = QString::number(++m_serial);
    {
        // QSaveFile writes to a temporary file and renames it on commit, so the driver never sees
        // a half-written request.
        QSaveFile request(m_profile + "/query/request");
        if (!request.open(QIODevice::WriteOnly))
            return {};
        request.write(serial.toUtf8());
        request.commit();
    }
    QString answer;
    // Polls until the answer's header carries this serial or the client stops running. A missing
    // answer file keeps the wait going unless the client has exited. The timeout result is ignored
    // because the header is checked again below.
    TestEnv::waitFor(
        [&] {
            QFile f(m_profile + "/query/answer");
            if (!f.open(QIODevice::ReadOnly))
                return state() != QProcess::Running;
            answer = QString::fromUtf8(f.readAll());
            return answer.startsWith("answer " + serial + "\n") || state() != QProcess::Running;
        },
        ms);
    // A timeout or an exited client yields an empty Screen.
    if (!answer.startsWith("answer " + serial + "\n"))
        return {};
    // The driver says where each item is within its X window; X says where
    // that window is on the screen.
    QList<Seen> items = parse(answer);
    // Origins are cached per window, so xwininfo runs once per distinct window in each look.
    QMap<quint64, std::optional<QPoint>> origins;
    QList<Seen> placed;
    for (Seen& s : items) {
        if (s.kind == "h") {
            placed.append(s); // no longer on screen
            continue;
        }
        if (!origins.contains(s.window))
            origins.insert(s.window, m_desktop.origin(s.window));
        const std::optional<QPoint> origin = origins.value(s.window);
        // Items whose window is not viewable are dropped from the Screen entirely.
        if (!origin)
            continue; // not mapped (any more)
        s.rect.translate(*origin);
        placed.append(s);
    }
    return Screen(placed);
}

// ---------------------------------------------------------------- Journey

void Journey::SetUp()
{
    // A fatal failure in SetUp makes gtest skip the test body, so each test reports why the shared
    // setup failed.
    ASSERT_TRUE(shared().ready) << shared().why.toStdString();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_shots = TestEnv::root() + "/shots/" + info->test_suite_name() + "." + info->name();
    QDir().mkpath(m_shots);
}

void Journey::TearDown()
{
    if (HasFailure()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        step("failed");
        const QString kept = QString(JOURNEY_SHOTS_DIR) + "/" + info->test_suite_name() + "." + info->name();
        // Removing the kept directory first stops files from an earlier run mixing with this run's
        // screenshots.
        QDir(kept).removeRecursively();
        QDir().mkpath(kept);
        for (const QFileInfo& f : QDir(m_shots).entryInfoList(QDir::Files))
            QFile::copy(f.filePath(), kept + "/" + f.fileName());
        // What the last look saw, item by item, to tell what a step missed.
        QFile seen(kept + "/last-look.txt");
        if (seen.open(QIODevice::WriteOnly)) {
            for (const Seen& item : m_last.items()) {
                // Writes one line per item. Only the first class name is written, which is enough
                // to match against the find calls.
                seen.write(QString("%1 %2 #%3 (%4,%5 %6x%7) on=%8 enabled=%9 checked=%10 \"%11\" in %12\n")
                               .arg(item.kind, item.classes.value(0), item.name)
                               .arg(item.rect.x())
                               .arg(item.rect.y())
                               .arg(item.rect.width())
                               .arg(item.rect.height())
                               .arg(item.onScreen)
                               .arg(item.enabled)
                               .arg(item.checked)
                               .arg(item.text, item.top)
                               .toUtf8());
            }
        }
        // stdout and stderr are joined one after the other, not interleaved. The last 30 lines of
        // that join are printed.
        const QList<QByteArray> said = (standin().out() + standin().err()).split('\n');
        std::cerr << "stand-in said last:\n";
        for (int i = std::max(0, static_cast<int>(said.size()) - 30); i < said.size(); ++i)
            std::cerr << said[i].constData() << "\n";
        if (m_client)
            std::cerr << "client log:\n" << m_client->logTail(150).toStdString() << "\nscreenshots in "
                      << kept.toStdString() << "\n";
    }
    // The client is ended whether or not the test failed.
    if (m_client)
        m_client->end();
}

Client& Journey::startClient()
{
    return startClientAt(QString(), standin().caFile, shared().settingsTemplate);
}

void Journey::step(const QString& name)
{
    QString file = name;
    // Each run of characters other than letters, digits, "_" and "-" becomes one "-". Together
    // with the two-digit step number, "coupon reminder" as the third step becomes
    // "03-coupon-reminder.png", so the files sort in step order.
    file.replace(QRegularExpression("[^A-Za-z0-9_-]+"), "-");
    desktop().screenshot(QString("%1/%2-%3.png").arg(m_shots).arg(++m_stepNo, 2, 10, QChar('0')).arg(file));
}

void Journey::picture(const QString& name, const Seen& inWindow)
{
    // Pictures are taken only when TALDRIX_README_PICTURES names a directory. Otherwise this
    // returns at once.
    const QString dir = qEnvironmentVariable("TALDRIX_README_PICTURES");
    if (dir.isEmpty())
        return;
    // What the last look saw may still be drawing: the next look waits for it.
    client().look();
    EXPECT_TRUE(desktop().windowShot(inWindow.window, dir + "/" + name + ".png")) << "no picture " << name.toStdString();
}

std::optional<Seen> Journey::waitSeen(const QString& what,
                                      const std::function<std::optional<Seen>(const Screen&)>& find, int ms)
{
    std::optional<Seen> found;
    TestEnv::waitFor(
        [&] {
            // A missing or exited client ends the wait early with nothing found, and the
            // expectation below then notes that the client ended.
            if (!m_client || m_client->state() != QProcess::Running)
                return true;
            // m_last is refreshed on every poll, so TearDown can dump what the final look saw.
            m_last = m_client->look();
            found = find(m_last);
            return found.has_value();
        },
        ms);
    EXPECT_TRUE(found.has_value()) << "not seen: " << what.toStdString() << " (" << m_last.items().size() << " items)"
                                   << (m_client && m_client->state() != QProcess::Running ? " (the client ended)" : "");
    return found;
}

std::optional<Seen> Journey::waitSettled(const QString& what,
                                         const std::function<std::optional<Seen>(const Screen&)>& find, int ms)
{
    // A new window is placed by the window manager after it maps: its
    // widgets are where they stay once two looks agree and X shows it.
    std::optional<Seen> before;
    // before lives across polls, so a match needs two consecutive looks with the same rectangle,
    // and then a viewable window. For example, a first poll at (10,10) only sets before, and a
    // second poll at (10,10) is accepted. Because of the !same short-circuit, now is not
    // dereferenced when it is empty.
    return waitSeen(what, [&](const Screen& s) -> std::optional<Seen> {
        std::optional<Seen> now = find(s);
        const bool same = now && before && now->rect == before->rect;
        before = now;
        if (!same || !desktop().viewable(now->window))
            return std::nullopt;
        return now;
    }, ms);
}

bool Journey::waitScreen(const QString& what, const std::function<bool(const Screen&)>& pred, int ms)
{
    // A default Seen only marks that the predicate held. Callers use the boolean, not the item.
    return waitSeen(what, [&](const Screen& s) { return pred(s) ? std::optional<Seen>(Seen {}) : std::nullopt; }, ms)
        .has_value();
}

bool Journey::waitPrinted(const QString& text, int after, int ms)
{
    const bool seen = TestEnv::waitFor([&] { return standin().printed(text, after); }, ms);
    EXPECT_TRUE(seen) << "the stand-in did not print: " << text.toStdString();
    return seen;
}

void Journey::clickOn(const Seen& seen, int button, int repeat)
{
    EXPECT_TRUE(desktop().click(seen.center(), button, repeat)) << "xdotool could not click";
}

void Journey::typeInto(const Seen& edit, const QString& text)
{
    clickOn(edit);
    // Ctrl+A selects any existing text, so the typed or pasted text replaces it.
    EXPECT_TRUE(desktop().key("ctrl+a") && desktop().enterText(text)) << "could not type or paste " << text.toStdString();
}

bool Journey::typeUntilHeld(const QString& what, const std::function<std::optional<Seen>(const Screen&)>& find,
                            const QString& text)
{
    // Each of the 4 tries waits for the edit to settle, types, then gives the edit 5 s to hold
    // exactly the text. A retry covers characters lost while typing.
    constexpr int kTries = 4;
    constexpr int kHoldMs = 5000;
    for (int i = 0; i < kTries; ++i) {
        auto edit = waitSettled(what, find);
        if (!edit)
            return false;
        typeInto(*edit, text);
        bool held = false;
        TestEnv::waitFor(
            [&] {
                if (!m_client || m_client->state() != QProcess::Running)
                    return true;
                m_last = m_client->look();
                auto now = find(m_last);
                held = now && now->text == text;
                return held;
            },
            kHoldMs);
        if (held)
            return true;
    }
    // ADD_FAILURE is non-fatal, so the caller decides whether to go on.
    ADD_FAILURE() << "not seen: " << what.toStdString() << " holding " << text.toStdString() << " after " << kTries
                  << " tries";
    return false;
}

bool Journey::returnUntilFileDialogCloses()
{
    // Return is pressed at most three times. After each press, the loop waits 5 s for no
    // QFileDialog top-level to remain.
    for (int i = 0; i < 3; ++i) {
        if (!desktop().key("Return"))
            return false;
        if (TestEnv::waitFor([&] { return !client().look().topLevel("QFileDialog"); }, 5000))
            return true;
    }
    return false;
}

void Journey::dismissPopups()
{
    // A fresh profile gets the day's coupon reminder and the announcement
    // soon after the first sign-in, in either order; a person closes both,
    // the reminder first (it is modal and blocks the other). Neither is
    // required: once none has shown for a while, none is waited for.
    bool coupon = false, announcement = false;
    // quiet restarts after each close. The loop ends when both popups are closed or after 15 s
    // without either, and it is capped at 120 s in all.
    QElapsedTimer quiet;
    quiet.start();
    auto closed = [&](const char* top) {
        return TestEnv::waitFor([&] { return !m_client->look().topLevel(top); }, 10000);
    };
    // The reminder is a layer over the main window, not a window of its own.
    auto reminderShown = [](const Screen& screen) {
        const auto layer = screen.find("CouponsPromptDialog");
        return layer && layer->onScreen;
    };
    TestEnv::waitFor(
        [&] {
            const Screen screen = m_client->look();
            const auto close = screen.find("QAbstractButton", "closeBtn");
            // The reminder is handled before the announcement because it is modal and would block
            // the click.
            if (reminderShown(screen) && close && close->onScreen) {
                step("coupon reminder");
                clickOn(*close);
                coupon = TestEnv::waitFor([&] { return !reminderShown(m_client->look()); }, 10000);
                quiet.restart();
            } else if (auto close = screen.find("QAbstractButton", "closebtn", "AnnouncementWindow")) {
                step("announcement");
                // Other windows may cover it: a person brings it to the front first.
                desktop().run("xdotool", { "windowactivate", "--sync", QString::number(close->window) });
                clickOn(*close);
                announcement = closed("AnnouncementWindow");
                quiet.restart();
            }
            return (coupon && announcement) || quiet.elapsed() > 15000;
        },
        120000);
    // A fresh look at the end catches a popup that reappeared or was never closed.
    m_last = m_client->look();
    EXPECT_FALSE(reminderShown(m_last) || m_last.topLevel("AnnouncementWindow"))
        << "a window shown after the sign-in could not be closed";
}

std::optional<Seen> Journey::openDevice(const QString& name)
{
    auto tile = waitSettled(name + "'s tile", [&](const Screen& s) { return s.holding("DeviceThumbnailItemView", name); });
    if (!tile)
        return std::nullopt;
    // The picture fills the tile's upper part; its name is below.
    EXPECT_TRUE(desktop().click(QPoint(tile->rect.center().x(), tile->rect.top() + tile->rect.height() * 2 / 5)));
    auto picture = waitSettled(name + "'s window", [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow"); },
                               60000);
    // The whole window is on the screen from the start, its title bar (above
    // the client area) included.
    if (auto window = picture ? m_client->look().find("CloudPhoneWindow") : std::nullopt) {
        EXPECT_GT(window->rect.top(), 0) << "no room for the title bar";
        EXPECT_LT(window->rect.bottom(), Desktop::kHeight) << "the window runs off the screen";
    }
    return picture;
}

bool Journey::tapLands(const Seen& picture, const QString& deviceId, int ms)
{
    const QString touch = "input " + deviceId + ": 1 ";
    const int mark = standin().mark();
    return TestEnv::waitFor(
        [&] {
            desktop().click(picture.center());
            return TestEnv::waitFor([&] { return standin().printed(touch, mark); }, 3000);
        },
        ms);
}

void Journey::typePhoneAndAgree(const QString& phone)
{
    auto login = waitSettled("the login window", [&](const Screen& s) { return s.find("PhoneLineEdit"); }, 60000);
    ASSERT_TRUE(login);

    // m_last is the look that found the login box, so the edit is searched in that same look.
    auto phoneEdit = m_last.inside(*login, "QLineEdit");
    ASSERT_TRUE(phoneEdit);
    typeInto(*phoneEdit, phone);
    ASSERT_TRUE(waitSeen("the phone number typed", [&](const Screen& s) {
        auto box = s.find("PhoneLineEdit");
        auto edit = box ? s.inside(*box, "QLineEdit") : std::nullopt;
        // Spaces are ignored when the shown number is compared with phone.
        return edit && edit->text.remove(' ') == phone ? edit : std::nullopt;
    }));
    step("phone typed");

    // The agreement box is the login window's only unnamed check box.
    auto agreement = waitSeen("the agreement box", [&](const Screen& s) {
        for (const Seen& b : s.all("QCheckBox", {}, "LoginWindow")) {
            if (b.name.isEmpty())
                return std::optional<Seen>(b);
        }
        return std::optional<Seen>();
    });
    ASSERT_TRUE(agreement);
    // Clicking only when the box is unticked keeps a click from unticking it.
    if (agreement->checked != 1) {
        clickOn(*agreement);
        ASSERT_TRUE(waitScreen("the agreement ticked", [&](const Screen& s) {
            for (const Seen& b : s.all("QCheckBox", {}, "LoginWindow")) {
                if (b.name.isEmpty() && b.checked == 1)
                    return true;
            }
            return false;
        }));
    }
    step("agreement ticked");
}

void Journey::tickDevice(const QString& name)
{
    auto tickBox = [&](const Screen& s) -> std::optional<Seen> {
        auto tile = s.holding("DeviceThumbnailItemView", name, "MainWindow");
        return tile ? s.inside(*tile, "QCheckBox") : std::nullopt;
    };
    auto box = waitSettled(name + "'s tick box", tickBox);
    ASSERT_TRUE(box);
    // Activating the window first makes the click land on this tile even if another window covers
    // it.
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(box->window) });
    if (box->checked != 1)
        clickOn(*box);
    ASSERT_TRUE(waitScreen(name + " ticked", [&](const Screen& s) {
        auto b = tickBox(s);
        return b && b->checked == 1;
    }));
}

void Journey::signIn(const QString& phone)
{
    Client& c = client();
    step("start");
    ASSERT_NO_FATAL_FAILURE(typePhoneAndAgree(phone));

    // The mark is taken before the click, so a code printed for an earlier sign-in with the same
    // phone is ignored.
    const int mark = standin().mark();
    auto getCode = waitSeen("an enabled get-code button", [](const Screen& s) {
        auto b = s.find("QAbstractButton", "smsbtn");
        return b && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(getCode);
    clickOn(*getCode);
    QString code;
    // The assignment inside the condition keeps the latest code, so the loop stops once one is
    // found.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !(code = standin().smsCode(phone, mark)).isEmpty(); }, 30000))
        << "no code printed for " << phone.toStdString();
    step("code requested");

    auto codeEdit = waitSeen("the code input", [](const Screen& s) {
        auto box = s.find("SmsLineEdit");
        return box ? s.inside(*box, "QLineEdit") : std::nullopt;
    });
    ASSERT_TRUE(codeEdit);
    typeInto(*codeEdit, code);
    ASSERT_TRUE(waitSeen("the code typed", [&](const Screen& s) {
        auto box = s.find("SmsLineEdit");
        auto edit = box ? s.inside(*box, "QLineEdit") : std::nullopt;
        return edit && edit->text == code ? edit : std::nullopt;
    }));
    step("code typed");
    picture("login", *codeEdit);

    auto loginButton = waitSeen("an enabled 登录 button", [](const Screen& s) {
        auto b = s.find("QAbstractButton", "login");
        return b && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(loginButton);
    EXPECT_EQ(loginButton->text, QStringLiteral("登录"));
    // The second mark makes only a sign-in line printed after this click count.
    const int signedMark = standin().mark();
    clickOn(*loginButton);
    ASSERT_TRUE(waitPrinted("signed in: " + phone, signedMark));

    auto main = waitSettled("the main window, the login window gone", [](const Screen& s) {
        auto title = s.find("TitlebarView", {}, "MainWindow");
        return title && !s.topLevel("LoginWindow") ? title : std::nullopt;
    }, 60000);
    ASSERT_TRUE(main);
    step("signed in");
    dismissPopups();
    picture("main", *main);
    ASSERT_TRUE(c.state() == QProcess::Running);
}

// ---------------------------------------------------------------- leaving

void Journey::quitThroughCloseDialog()
{
    auto close = waitSettled("the close button",
                             [](const Screen& s) { return s.find("QAbstractButton", "closebtn", "MainWindow"); });
    ASSERT_TRUE(close);
    clickOn(*close);
    // The client asks whether to quit or hide; quitting is chosen.
    auto exitChoice = waitSettled("the quit choice", [](const Screen& s) {
        return s.find("QAbstractButton", "exitappbtn", "ExitStrategyWindow");
    });
    ASSERT_TRUE(exitChoice);
    // Quitting is clicked only if it is not already chosen, so it stays selected.
    if (exitChoice->checked != 1)
        clickOn(*exitChoice);
    auto ok = waitSeen("the confirm button", [](const Screen& s) {
        return s.find("QAbstractButton", "okbtn", "ExitStrategyWindow");
    });
    ASSERT_TRUE(ok);
    step("quit chosen");
    clickOn(*ok);
    // Waits up to 30 s for the process to stop, then expects a normal exit rather than a crash.
    ASSERT_TRUE(TestEnv::waitFor([&] { return client().state() == QProcess::NotRunning; }, 30000))
        << "the client did not exit";
    EXPECT_EQ(client().exitStatus(), QProcess::NormalExit);
}

QMap<int, QString> processesOfProfile(const QString& profile)
{
    QMap<int, QString> found;
    // Entries in /proc/<pid>/environ are separated by NUL bytes. The trailing NUL keeps
    // ".../profile-1/home" from matching a longer value such as ".../profile-1/home2".
    const QByteArray needle = "HOME=" + QFile::encodeName(profile) + "/home" + '\0';
    for (const int pid : TestEnv::processIds()) {
        const QString entry = QString::number(pid);
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ...": a zombie runs nothing and waits for its parent.
        const QByteArray text = stat.readAll();
        // The process name may itself contain parentheses, so its end is the last ")". The state
        // letter sits two bytes after it, and zombies ("Z") are skipped.
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open || text.mid(close + 2, 1) == "Z")
            continue;
        QFile env("/proc/" + entry + "/environ");
        // A process whose environ cannot be read is skipped. Matches map each pid to the name
        // found between the parentheses.
        if (env.open(QIODevice::ReadOnly) && env.readAll().contains(needle))
            found.insert(pid, QString::fromUtf8(text.mid(open + 1, close - open - 1)));
    }
    return found;
}

}

namespace Journeys {

QList<Seen> navTabs(const Screen& s)
{
    QList<Seen> found;
    for (const Seen& b : s.all("NaviButton", {}, "MainWindow")) {
        // Only buttons with a non-negative checked value count as tabs. They are sorted by y, so
        // index 0 is the topmost.
        if (b.checked >= 0)
            found.append(b);
    }
    std::sort(found.begin(), found.end(), [](const Seen& a, const Seen& b) { return a.rect.y() < b.rect.y(); });
    return found;
}

std::optional<Seen> navTab(const Screen& s, int index)
{
    const QList<Seen> all = navTabs(s);
    return index < all.size() ? std::optional<Seen>(all[index]) : std::nullopt;
}

}

namespace Journeys {

Client& Journey::startClientAt(const QString& programDir, const QString& caFile, const QString& settingsTemplate)
{
    // Any earlier client is ended first, so only one client runs at a time.
    if (m_client)
        m_client->end();
    // The static counter gives each client a new profile, such as profile-1 and then profile-2, so
    // nothing carries over between clients.
    static int serial = 0;
    const QString profile = TestEnv::root() + "/profile-" + QString::number(++serial);
    m_client = std::make_unique<Client>(desktop(), profile);
    m_client->setProgramDir(programDir);
    EXPECT_TRUE(m_client->start(caFile, settingsTemplate)) << "taldrix did not start";
    return *m_client;
}

}
