// A UI driver for the real client: loaded into `taldrix` with LD_PRELOAD, it
// registers a start-up function and, when TALDRIX_UI_DRIVER names a script,
// drives the windows it finds by class name and object name with synthetic
// input, and writes its progress as lines to TALDRIX_UI_DRIVER_OUT. It links
// only Qt: the client's classes are found through their meta-objects, so no
// test hook lives in the product.
//
// Environment:
//   TALDRIX_UI_DRIVER           "signin", "screenshots", "payment-page",
//                               "payment-buy", "redeem-new",
//                               "adb-debug", "adb-debug-quit" or "query";
//                               anything else: idle
//   TALDRIX_UI_DRIVER_QUIT_FILE for "adb-debug-quit": quitting waits until
//                               this file exists (unset: at once)
//   TALDRIX_UI_DRIVER_QUERY     for "query": a folder; see QueryAnswerer
//   TALDRIX_UI_DRIVER_OUT       file the lines are appended to (else stderr)
//   TALDRIX_UI_DRIVER_PHONE     mobile number to sign in with (13800000000)
//   TALDRIX_UI_DRIVER_CODE      the SMS code, or else
//   TALDRIX_UI_DRIVER_CODE_FILE a file polled until it holds the code
//   TALDRIX_UI_DRIVER_SHOTS     folder for the screenshots; unset: none is
//                               taken (a test writes only into its own folders)
//   TALDRIX_UI_DRIVER_TIMEOUT_MS how long one step may wait (30000)
//
// Lines written: "driver <script>", "window <class> shown|gone|still shown",
// "step <what>", "toast <text>", "fact <name> <value>", "shot <file>", and
// last "result ok", "result refused" (sign-in refused with a toast) or
// "result fail <why>".
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>
#include <QWindow>

#include <cstdio>

namespace {

QString env(const char* name, const QString& fallback = {})
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

// Widgets of the client, by class name (the meta-object's, so a subclass of
// that class counts too) and, when given, object name.
QList<QWidget*> widgets(const char* className, const QString& objectName = {})
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->inherits(className) && (objectName.isEmpty() || w->objectName() == objectName))
            found.append(w);
    }
    return found;
}

QWidget* visibleTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits(className) && w->isVisible())
            return w;
    }
    return nullptr;
}

QWidget* visibleWidget(const char* className, const QString& objectName = {})
{
    for (QWidget* w : widgets(className, objectName)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

template <typename T>
T* child(QWidget* parent, const QString& objectName = {})
{
    if (!parent)
        return nullptr;
    for (T* c : parent->findChildren<T*>()) {
        if (objectName.isEmpty() || c->objectName() == objectName)
            return c;
    }
    return nullptr;
}

// Objects of the QML pages (view models live there), by class name.
QList<QObject*> quickObjects(const char* className)
{
    QList<QObject*> found;
    for (QWindow* w : QGuiApplication::allWindows()) {
        auto* q = qobject_cast<QQuickWindow*>(w);
        if (!q || !q->contentItem())
            continue;
        for (QObject* o : q->contentItem()->findChildren<QObject*>()) {
            if (o->inherits(className))
                found.append(o);
        }
    }
    return found;
}

bool hasAncestor(QWindow* w, QWindow* ancestor)
{
    for (QWindow* p = w ? w->parent() : nullptr; p; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// The widget as drawn, with the content of the QML windows embedded in it
// (a window container draws only its background into a widget grab).
QImage composedGrab(QWidget* top)
{
    QImage image = top->grab().toImage();
    QPainter painter(&image);
    const QPoint origin = top->mapToGlobal(QPoint(0, 0));
    for (QWindow* w : QGuiApplication::allWindows()) {
        auto* q = qobject_cast<QQuickWindow*>(w);
        if (!q || !q->isVisible() || !hasAncestor(q, top->windowHandle()))
            continue;
        // The software scene graph cannot always re-render an embedded
        // window on demand; the platform keeps what it last drew.
        QImage content = q->grabWindow();
        if (content.isNull() && q->screen())
            content = q->screen()->grabWindow(q->winId()).toImage();
        if (!content.isNull())
            painter.drawImage(QRect(q->mapToGlobal(QPoint(0, 0)) - origin, q->size()), content);
    }
    return image;
}

class Driver : public QObject {
public:
    explicit Driver(QString script)
        : QObject(qApp)
        , m_script(std::move(script))
        , m_out(env("TALDRIX_UI_DRIVER_OUT"))
        , m_timeoutMs(env("TALDRIX_UI_DRIVER_TIMEOUT_MS", "30000").toInt())
    {
        if (m_timeoutMs <= 0)
            m_timeoutMs = 30000;
        if (m_script == "signin")
            buildSignIn(false);
        else if (m_script == "screenshots")
            buildSignIn(true);
        else if (m_script == "payment-page")
            buildPaymentPage(false);
        else if (m_script == "payment-buy")
            buildPaymentPage(true);
        else if (m_script == "redeem-new")
            buildRedeemNew();
        else if (m_script == "adb-debug")
            buildAdbDebug();
        else if (m_script == "adb-debug-quit")
            buildAdbDebugQuit();
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        write("driver " + m_script);
        if (m_steps.empty()) {
            write("result fail unknown script");
            return;
        }
        m_stepClock.start();
        m_timer.start();
    }

private:
    enum class State { Wait, Next, Finish, Fail };
    struct Step {
        QString waitingFor; // named in the failure line on timeout
        std::function<State()> run;
    };

    void add(QString waitingFor, std::function<State()> run) { m_steps.push_back({ std::move(waitingFor), std::move(run) }); }

    void write(const QString& line)
    {
        const QByteArray bytes = line.toUtf8() + '\n';
        if (m_out.isEmpty()) {
            std::fputs(("ui-driver: " + bytes).constData(), stderr);
            return;
        }
        QFile f(m_out);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(bytes);
    }

    void tick()
    {
        if (m_index >= m_steps.size()) {
            m_timer.stop();
            return;
        }
        Step& step = m_steps[m_index];
        const State s = step.run();
        if (s == State::Wait) {
            if (m_stepClock.elapsed() > m_timeoutMs)
                finish("result fail timeout waiting for " + step.waitingFor);
            return;
        }
        if (s == State::Fail) {
            finish("result fail " + (m_failure.isEmpty() ? step.waitingFor : m_failure));
            return;
        }
        if (s == State::Finish) {
            m_timer.stop();
            m_index = m_steps.size();
            return;
        }
        ++m_index;
        m_stepClock.restart();
        if (m_index >= m_steps.size()) {
            m_timer.stop();
            write("result ok");
        }
    }

    void finish(const QString& line)
    {
        m_timer.stop();
        m_index = m_steps.size();
        write(line);
    }

    State fail(const QString& why)
    {
        m_failure = why;
        return State::Fail;
    }

    // A pause that lets the windows paint and the answers arrive.
    void settle(int ms)
    {
        auto started = std::make_shared<qint64>(-1);
        add("settle", [started, ms] {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (*started < 0)
                *started = now;
            return now - *started >= ms ? State::Next : State::Wait;
        });
    }

    void waitShown(const char* className)
    {
        add(QString(className) + " shown", [this, className] {
            QWidget* w = visibleTopLevel(className);
            if (!w)
                return State::Wait;
            write(QString("window %1 shown").arg(className));
            return State::Next;
        });
    }

    static bool typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        return edit->text() == text;
    }

    static void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    QString code() const
    {
        const QString direct = env("TALDRIX_UI_DRIVER_CODE");
        if (!direct.isEmpty())
            return direct;
        const QString file = env("TALDRIX_UI_DRIVER_CODE_FILE");
        if (file.isEmpty())
            return {};
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).trimmed();
    }

    void shot(const QString& name, std::function<QWidget*()> target)
    {
        add("screenshot " + name, [this, name, target] {
            QWidget* w = target();
            if (!w)
                return fail("no window for " + name);
            const QString dir = env("TALDRIX_UI_DRIVER_SHOTS");
            if (dir.isEmpty())
                return State::Next;
            QDir().mkpath(dir);
            const QString path = dir + "/" + name;
            if (!composedGrab(w).save(path, "PNG"))
                return fail("cannot write " + path);
            write("shot " + path);
            return State::Next;
        });
    }

    void buildSignIn(bool screenshots)
    {
        const QString phone = env("TALDRIX_UI_DRIVER_PHONE", "13800000000");

        waitShown("LoginWindow");
        add("phone input", [this, phone] {
            auto* edit = child<QLineEdit>(visibleWidget("PhoneLineEdit"));
            if (!edit)
                return State::Wait;
            if (!typeInto(edit, phone))
                return fail("phone input refused the number");
            write("step phone typed");
            return State::Next;
        });
        add("agreement box", [this] {
            QWidget* login = visibleTopLevel("LoginWindow");
            QCheckBox* agreement = nullptr;
            for (QCheckBox* box : login ? login->findChildren<QCheckBox*>() : QList<QCheckBox*>()) {
                if (box->objectName().isEmpty())
                    agreement = box;
            }
            if (!agreement)
                return State::Wait;
            if (!agreement->isChecked())
                click(agreement);
            if (!agreement->isChecked())
                return fail("agreement box did not check");
            write("step agreement checked");
            return State::Next;
        });
        if (screenshots) {
            settle(500);
            shot("login.png", [] { return visibleTopLevel("LoginWindow"); });
        }
        add("code button", [this] {
            auto* button = qobject_cast<QAbstractButton*>(visibleWidget("QAbstractButton", "smsbtn"));
            if (!button || !button->isEnabled())
                return State::Wait;
            click(button);
            write("step sms requested");
            return State::Next;
        });
        add("sms code", [this] {
            const QString c = code();
            if (c.isEmpty())
                return State::Wait;
            auto* edit = child<QLineEdit>(visibleWidget("SmsLineEdit"));
            if (!edit)
                return fail("no code input");
            if (!typeInto(edit, c))
                return fail("code input refused the code");
            write("step code typed");
            return State::Next;
        });
        add("login button", [this] {
            auto* button = qobject_cast<QAbstractButton*>(visibleWidget("QAbstractButton", "login"));
            if (!button || !button->isEnabled())
                return State::Wait;
            click(button);
            write("step login clicked");
            return State::Next;
        });
        // Either the main window comes, or the login is refused with a toast.
        add("MainWindow shown or a toast", [this] {
            if (visibleTopLevel("MainWindow")) {
                write("window MainWindow shown");
                return State::Next;
            }
            if (QWidget* toast = visibleWidget("ToastWindow")) {
                // The message label alone: the icon beside it may be a glyph.
                auto* message = toast->findChild<QLabel*>("lbl");
                write("toast " + (message ? message->text() : QString()));
                write(visibleTopLevel("LoginWindow") ? "window LoginWindow still shown" : "window LoginWindow gone");
                write("result refused");
                return State::Finish;
            }
            return State::Wait;
        });
        add("LoginWindow gone", [this] {
            if (visibleTopLevel("LoginWindow"))
                return State::Wait;
            write("window LoginWindow gone");
            return State::Next;
        });
        // The title bar's message button appears once the messages arrived.
        // The pictures need it, so there the wait ends only with the step's
        // own timeout; elsewhere an account may have no messages at all.
        auto since = std::make_shared<qint64>(-1);
        add("main window data", [this, since, screenshots] {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (*since < 0)
                *since = now;
            const bool messages = visibleWidget("PushMsgButton") != nullptr;
            return messages || (!screenshots && now - *since > 10000) ? State::Next : State::Wait;
        });
        settle(1000);
        add("facts", [this] { return facts(); });
        if (!screenshots)
            return;

        settle(1500);
        shot("main.png", [] { return visibleTopLevel("MainWindow"); });
        add("message button", [this] {
            auto* button = qobject_cast<QAbstractButton*>(visibleWidget("PushMsgButton"));
            if (!button)
                return fail("no message button in the title bar");
            click(button);
            write("step message centre requested");
            return State::Next;
        });
        waitShown("MessageCenterWindow");
        add("messages loaded", [this] {
            const QList<QObject*> vms = quickObjects("MessageCenterViewModel");
            if (vms.isEmpty())
                return State::Wait;
            const QVariant loading = vms.first()->property("isShowLoading");
            const QVariant content = vms.first()->property("msgContent");
            if (loading.toBool() || content.toString().isEmpty())
                return State::Wait;
            write("step messages loaded");
            return State::Next;
        });
        settle(2500);
        shot("message-centre.png", [] { return visibleTopLevel("MessageCenterWindow"); });
    }

    // Signs in, opens the purchase page and grabs the main window once its
    // device types and first price are shown. With buy, then pays for one
    // device, waits for the stand-in to mark the order paid and for the
    // device page to count the new device.
    void buildPaymentPage(bool buy)
    {
        buildSignIn(false);
        add("purchase tab", [this] {
            QWidget* main = visibleTopLevel("MainWindow");
            QList<QAbstractButton*> tabs;
            for (QWidget* w : main ? main->findChildren<QWidget*>() : QList<QWidget*>()) {
                auto* b = qobject_cast<QAbstractButton*>(w);
                if (b && w->inherits("NaviButton") && b->isCheckable())
                    tabs.append(b);
            }
            if (tabs.size() < 2)
                return fail("no purchase tab");
            click(tabs[1]);
            write("step purchase tab clicked");
            return State::Next;
        });
        add("payment page priced", [this] {
            QWidget* page = visibleWidget("Payment::PaymentView");
            if (!page || !visibleWidget("Payment::DevicePackageItem"))
                return State::Wait;
            auto* money = child<QLabel>(page, "money");
            auto* pay = child<QAbstractButton>(page, "pay");
            if (!money || money->text().isEmpty() || !pay || !pay->isEnabled())
                return State::Wait;
            write("fact payment-money " + money->text());
            return State::Next;
        });
        settle(1500);
        shot("payment-page.png", [] { return visibleTopLevel("MainWindow"); });
        if (!buy)
            return;
        auto devicesBefore = std::make_shared<QStringList>();
        add("pay", [this, devicesBefore] {
            *devicesBefore = deviceNames(false); // the device page is hidden now
            click(child<QAbstractButton>(visibleWidget("Payment::PaymentView"), "pay"));
            write("step pay clicked");
            return State::Next;
        });
        waitShown("Payment::PaymentDialog");
        add("order paid", [this] {
            QWidget* dialog = visibleTopLevel("Payment::PaymentDialog");
            auto* pages = dialog ? child<QStackedWidget>(dialog) : nullptr;
            if (!pages || pages->currentIndex() < 2)
                return State::Wait;
            write(QString("fact order-page %1").arg(pages->currentIndex()));
            return pages->currentIndex() == 2 ? State::Next : fail("order not paid");
        });
        add("back to the devices", [this] {
            if (QWidget* dialog = visibleTopLevel("Payment::PaymentDialog"))
                click(child<QAbstractButton>(dialog, "back"));
            QWidget* main = visibleTopLevel("MainWindow");
            for (QWidget* w : main ? main->findChildren<QWidget*>() : QList<QWidget*>()) {
                auto* b = qobject_cast<QAbstractButton*>(w);
                if (b && w->inherits("NaviButton") && b->isCheckable()) {
                    click(b);
                    break;
                }
            }
            write("step device tab clicked");
            return State::Next;
        });
        addDeviceCounted("bought", devicesBefore);
    }

    // The device page's group headers read "<group>(<count>)": waits until
    // one of them counts one device more than before.
    void addDeviceCounted(const QString& fact, std::shared_ptr<QStringList> devicesBefore)
    {
        add(fact + " device counted", [this, fact, devicesBefore] {
            const QRegularExpression counted(QStringLiteral("^(.*)\\((\\d+)\\)$"));
            for (const QString& now : deviceNames(true)) {
                const QRegularExpressionMatch after = counted.match(now);
                if (!after.hasMatch())
                    continue;
                for (const QString& then : *devicesBefore) {
                    const QRegularExpressionMatch before = counted.match(then);
                    if (before.hasMatch() && before.captured(1) == after.captured(1)
                        && before.captured(2).toInt() + 1 == after.captured(2).toInt()) {
                        write("fact " + fact + " " + then + " -> " + now);
                        return State::Next;
                    }
                }
            }
            return State::Wait;
        });
    }

    // Redeems a demo code for a new device in the redeem centre, opened from
    // the avatar menu, and waits for the device page to count it.
    void buildRedeemNew()
    {
        buildSignIn(false);
        auto devicesBefore = std::make_shared<QStringList>();
        add("avatar menu", [this, devicesBefore] {
            QWidget* titlebar = visibleWidget("TitlebarView");
            if (!titlebar)
                return State::Wait;
            *devicesBefore = deviceNames(false);
            QMetaObject::invokeMethod(titlebar, "onAvatarClicked");
            return State::Next;
        });
        add("redeem centre entry", [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(w);
                if (!menu || !menu->isVisible())
                    continue;
                for (QAction* a : menu->actions()) {
                    if (!qobject_cast<QWidgetAction*>(a) && !a->isSeparator()) {
                        menu->close();
                        a->trigger();
                        write("step redeem centre chosen");
                        return State::Next;
                    }
                }
            }
            return State::Wait;
        });
        waitShown("RedeemCenterWindow");
        add("code sent", [this] {
            QWidget* page = visibleWidget("RedeemCenterAddNewView");
            QPlainTextEdit* edit = page ? page->findChild<QPlainTextEdit*>() : nullptr;
            auto* ok = child<QAbstractButton>(page, "btn");
            if (!edit || !ok || !ok->isEnabled())
                return State::Wait;
            edit->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(edit, QStringLiteral("TXNEW-STD-30A"));
            click(ok);
            write("step code sent");
            return State::Next;
        });
        addDeviceCounted("redeemed", devicesBefore);
    }

    // Starts ADB debugging from the device page's bar and waits for the
    // window's per-device results; writes them as plain text.
    void buildAdbDebug()
    {
        buildSignIn(false);
        add("adb button", [this] {
            auto* button = qobject_cast<QAbstractButton*>(visibleWidget("QAbstractButton", "adbdebug"));
            if (!button || !button->isEnabled())
                return State::Wait;
            click(button);
            write("step adb button clicked");
            return State::Next;
        });
        waitShown("AdbWindow");
        add("start debugging", [this] {
            auto* start = child<QAbstractButton>(visibleTopLevel("AdbWindow"), "btn");
            if (!start || !start->isEnabled())
                return State::Wait;
            click(start);
            write("step start clicked");
            return State::Next;
        });
        add("results", [this] {
            auto* results = child<QLabel>(visibleTopLevel("AdbWindow"), "partyerrorlbl");
            if (!results || results->text().isEmpty())
                return State::Wait;
            QTextDocument doc;
            doc.setHtml(results->text());
            write("fact adb-results " + doc.toPlainText().simplified());
            write(QString("fact adb-failures %1").arg(results->text().count(QStringLiteral("color=\"red\""))));
            return State::Next;
        });
    }

    // ADB debugging started as above, then the client quit as a person quits
    // it while debugging: the ADB window closed (debugging goes on), the main
    // window's close button, "exit" chosen in the dialog that asks.
    void buildAdbDebugQuit()
    {
        buildAdbDebug();
        add("the quit file", [] {
            const QString file = env("TALDRIX_UI_DRIVER_QUIT_FILE");
            return file.isEmpty() || QFile::exists(file) ? State::Next : State::Wait;
        });
        add("the ADB window closed", [this] {
            QWidget* adb = visibleTopLevel("AdbWindow");
            if (!adb)
                return State::Next;
            if (auto* close = child<QAbstractButton>(adb, "closebtn"))
                click(close);
            return State::Wait;
        });
        add("main window close button", [this] {
            auto* close = child<QAbstractButton>(visibleTopLevel("MainWindow"), "closebtn");
            if (!close || !close->isVisible())
                return State::Wait;
            click(close);
            return State::Next;
        });
        waitShown("ExitStrategyWindow");
        add("exit chosen", [this] {
            QWidget* dialog = visibleTopLevel("ExitStrategyWindow");
            auto* exitApp = child<QAbstractButton>(dialog, "exitappbtn");
            auto* ok = child<QAbstractButton>(dialog, "okbtn");
            if (!exitApp || !ok || !ok->isEnabled())
                return State::Wait;
            if (!exitApp->isChecked())
                click(exitApp);
            if (!exitApp->isChecked())
                return State::Wait;
            write("step quit chosen");
            click(ok);
            return State::Next;
        });
    }

    // The texts of the main window's labels (the device page's group
    // headers among them), of the visible ones only when asked.
    static QStringList deviceNames(bool visibleOnly)
    {
        QStringList names;
        QWidget* main = visibleTopLevel("MainWindow");
        for (QLabel* l : main ? main->findChildren<QLabel*>() : QList<QLabel*>()) {
            if ((l->isVisible() || !visibleOnly) && !l->text().isEmpty())
                names.append(l->text());
        }
        return names;
    }

    // What the main window shows when it has landed.
    State facts()
    {
        QWidget* main = visibleTopLevel("MainWindow");
        if (!main)
            return fail("main window closed");
        auto has = [main](const char* cls) {
            for (QWidget* w : main->findChildren<QWidget*>()) {
                if (w->inherits(cls) && w->isVisible())
                    return true;
            }
            return false;
        };
        write(QString("fact titlebar %1").arg(has("TitlebarView") ? 1 : 0));
        write(QString("fact navigation %1").arg(has("NavigateBar") ? 1 : 0));
        QWidget* titlebar = nullptr;
        for (QWidget* w : main->findChildren<QWidget*>()) {
            if (w->inherits("TitlebarView"))
                titlebar = w;
        }
        if (auto* caption = child<QLabel>(titlebar, "lbl"))
            write("fact caption " + caption->text());
        int tabs = 0;
        for (QWidget* w : main->findChildren<QWidget*>()) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            if (b && w->inherits("NaviButton") && b->isCheckable())
                ++tabs;
        }
        write(QString("fact tabs %1").arg(tabs));
        QWidget* msg = visibleWidget("PushMsgButton");
        write(QString("fact message-button %1").arg(msg ? 1 : 0));
        if (msg) {
            bool dot = false;
            for (QLabel* l : msg->findChildren<QLabel*>())
                dot = dot || !l->isHidden();
            write(QString("fact unread-dot %1").arg(dot ? 1 : 0));
        }
        const QList<QObject*> news = quickObjects("MarqueeNewsViewModel");
        if (!news.isEmpty())
            write("fact news " + news.first()->property("msgContent").toString());
        QWidget* banner = nullptr;
        for (QWidget* w : main->findChildren<QWidget*>()) {
            if (w->inherits("MarqueeNewsView"))
                banner = w;
        }
        write(QString("fact news-banner %1").arg(!banner ? "absent" : banner->isVisible() ? "shown" : "hidden"));
        return State::Next;
    }

    QString m_script;
    QString m_out;
    int m_timeoutMs;
    QString m_failure;
    std::vector<Step> m_steps;
    size_t m_index = 0;
    QElapsedTimer m_stepClock;
    QTimer m_timer;
};

// The read-only mode for tests that drive the client with real X input: it
// never touches a widget, it only says where things are. The test writes a
// serial number to <folder>/request; the answer goes to <folder>/answer
// (written whole), first "answer <serial>", then one line per visible widget,
// menu entry and named or texted QML item, tab-separated:
//   kind (w widget, a menu action, q QML item), class names (most derived
//   first, comma-separated), object name, x, y, width, height (pixels within
//   its X window: where the window is, X knows best, as the window manager
//   placed it), enabled, checked (-1 not checkable), on screen (a part of it
//   is not covered or clipped), text ("[picture WxH]" for a label showing
//   a picture), top-level class, X window id.
class QueryAnswerer : public QObject {
public:
    explicit QueryAnswerer(QString folder)
        : QObject(qApp)
        , m_folder(std::move(folder))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
        qApp->installEventFilter(this);
    }

    // A toast is on screen for two seconds; a busy test can look too late.
    // Each one shown is remembered, as a person who saw it pass would.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->inherits("ToastWindow")) {
            if (auto* label = child<QLabel>(static_cast<QWidget*>(watched), "lbl"))
                m_toasts.append(label->text());
        }
        return false;
    }

private:
    static QString clean(QString text)
    {
        for (QChar& c : text) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        return text;
    }

    static QString classes(const QObject* o)
    {
        QStringList names;
        for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
            names.append(QString::fromLatin1(m->className()));
        return names.join(',');
    }

    // In the X window's own pixels: Qt's are scaled by the screen's pixel ratio.
    static QString rect(const QRectF& r, qreal ratio)
    {
        const QRect x = QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect();
        return QString("%1\t%2\t%3\t%4").arg(x.x()).arg(x.y()).arg(x.width()).arg(x.height());
    }

    static QString widgetText(QWidget* w)
    {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A picture is told by its size: a label showing one has no text.
            const QPixmap picture = l->pixmap(Qt::ReturnByValue);
            if (l->text().isEmpty() && !picture.isNull())
                return QString("[picture %1x%2]").arg(picture.width()).arg(picture.height());
            return l->text();
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            return e->toPlainText();
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        if (w->isWindow())
            return w->windowTitle();
        return {};
    }

    static QString topOf(QWidget* w)
    {
        QWidget* top = w->window();
        return QString("%1\t%2").arg(QString::fromLatin1(top->metaObject()->className())).arg(top->winId());
    }

    QStringList dump() const
    {
        QStringList lines;
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->isVisible())
                continue;
            auto* b = qobject_cast<QAbstractButton*>(w);
            const int checked = b && b->isCheckable() ? (b->isChecked() ? 1 : 0) : -1;
            // Last, whether it has the keyboard focus (the text cursor a
            // person sees in a field); appended, not filled in, so that no
            // text of the client's is read as a placeholder.
            lines.append(QString("w\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8")
                             .arg(classes(w), w->objectName(),
                                  rect(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()), w->window()->devicePixelRatioF()))
                             .arg(w->isEnabled() ? 1 : 0)
                             .arg(checked)
                             .arg(w->visibleRegion().isEmpty() ? 0 : 1)
                             .arg(clean(widgetText(w)), topOf(w))
                         + (w->hasFocus() ? "\t1" : "\t0"));
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                for (QAction* a : menu->actions()) {
                    if (!a->isVisible() || a->isSeparator())
                        continue;
                    const QRect r = menu->actionGeometry(a);
                    lines.append(QString("a\tQAction\t%1\t%2\t%3\t%4\t1\t%5\t%6\t0")
                                     .arg(a->objectName(), rect(r, menu->devicePixelRatioF()))
                                     .arg(a->isEnabled() ? 1 : 0)
                                     .arg(a->isCheckable() ? (a->isChecked() ? 1 : 0) : -1)
                                     .arg(clean(a->text()), topOf(menu)));
                }
            }
        }
        for (QWindow* window : QGuiApplication::allWindows()) {
            auto* q = qobject_cast<QQuickWindow*>(window);
            if (!q || !q->isVisible() || !q->contentItem())
                continue;
            for (QQuickItem* item : q->contentItem()->findChildren<QQuickItem*>()) {
                if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
                    continue;
                const QString text = item->property("text").toString();
                if (item->objectName().isEmpty() && text.isEmpty())
                    continue;
                const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                const QString r = rect(scene, q->effectiveDevicePixelRatio());
                const QVariant checked = item->property("checked");
                lines.append(QString("q\t%1\t%2\t%3\t%4\t%5\t1\t%6\tQQuickWindow\t%7")
                                 .arg(classes(item), item->objectName(), r)
                                 .arg(item->isEnabled() ? 1 : 0)
                                 .arg(checked.isValid() ? (checked.toBool() ? 1 : 0) : -1)
                                 .arg(clean(text), QString::number(q->winId()))
                             + (item->hasActiveFocus() ? "\t1" : "\t0"));
            }
        }
        // The toasts shown since the start, oldest first: no place, no window.
        for (const QString& text : m_toasts)
            lines.append("h\tToastShown\tlbl\t0\t0\t0\t0\t1\t-1\t0\t" + clean(text) + "\tToastWindow\t0\t0");
        return lines;
    }

    void poll()
    {
        QFile request(m_folder + "/request");
        if (!request.open(QIODevice::ReadOnly))
            return;
        const QString serial = QString::fromUtf8(request.readAll()).trimmed();
        if (serial.isEmpty() || serial == m_answered)
            return;
        QSaveFile answer(m_folder + "/answer");
        if (!answer.open(QIODevice::WriteOnly))
            return;
        answer.write(("answer " + serial + "\n" + dump().join('\n') + "\n").toUtf8());
        if (answer.commit())
            m_answered = serial;
    }

    QString m_folder;
    QStringList m_toasts;
    QString m_answered;
    QTimer m_timer;
};

void startDriver()
{
    const QString script = env("TALDRIX_UI_DRIVER");
    if (script.isEmpty())
        return;
    // Only for this process: the client's own children (the web engine's
    // helper, tools) must not load the driver.
    qunsetenv("LD_PRELOAD");
    // Runs once the event loop is up, when the application is complete.
    QTimer::singleShot(0, QCoreApplication::instance(), [script] {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        if (script == "query") {
            new QueryAnswerer(env("TALDRIX_UI_DRIVER_QUERY", QDir::currentPath()));
            return;
        }
        auto* driver = new Driver(script);
        driver->start();
    });
}

}

Q_COREAPP_STARTUP_FUNCTION(startDriver)
