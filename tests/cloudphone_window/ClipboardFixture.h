#pragma once
// The clipboard window opened through the view manager on the offscreen
// platform, with the settings store and the system clipboard of the test's
// private environment, and a recorder of the paste events on the bus.
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "CloudPhoneClipBoardView.h"
#include "RepositoryModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

namespace ClipboardTest {

using Texts = std::vector<std::string>;

// One paste event as the bus carried it.
struct Paste {
    enum Kind { Direct, Sequence } kind;
    std::string deviceId;
    Texts texts; // the direct paste's one text, or the sequence's lines

    bool operator==(const Paste& o) const { return kind == o.kind && deviceId == o.deviceId && texts == o.texts; }
};

inline void PrintTo(const Paste& p, std::ostream* os)
{
    *os << (p.kind == Paste::Direct ? "direct(" : "sequence(") << p.deviceId;
    for (const auto& t : p.texts)
        *os << ", \"" << t << "\"";
    *os << ")";
}

// Listens to both paste overloads as a cloud-phone window does: it receives
// every paste and acts only on those for its device (deviceId empty: acts
// on none, only records).
class BusSubscriber : public QObject {
public:
    explicit BusSubscriber(std::string deviceId = {})
        : m_deviceId(std::move(deviceId))
    {
        ZorEventBus* bus = ZorApplication::instance()->eventBus().get();
        connect(bus, qOverload<ZorEventDataType::ClipBoardDirectPaste>(&ZorEventBus::sigOnZorEvent), this,
                [this](const ZorEventDataType::ClipBoardDirectPaste& e) {
                    take({ Paste::Direct, e.deviceId, { e.text } });
                });
        connect(bus, qOverload<ZorEventDataType::ClipBoardSequencePaste>(&ZorEventBus::sigOnZorEvent), this,
                [this](const ZorEventDataType::ClipBoardSequencePaste& e) {
                    take({ Paste::Sequence, e.deviceId, e.texts });
                });
    }

    std::vector<Paste> received;
    std::vector<Paste> acted;

private:
    void take(Paste p)
    {
        received.push_back(p);
        if (!m_deviceId.empty() && p.deviceId == m_deviceId)
            acted.push_back(std::move(p));
    }

    std::string m_deviceId;
};

inline ZorViewManagerImpl* viewManager()
{
    return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

// Makes the next settings object read the file as a later run would: objects
// of one process share a parsed copy, which a changed file size renews.
inline void reloadFromDisk()
{
    QSettings().sync();
    QFile file(QSettings().fileName());
    if (file.open(QIODevice::Append))
        file.write("\n");
}

struct Stored {
    QStringList texts;
    QList<bool> locks;
    QList<bool> noRemind;
};

inline Stored stored()
{
    reloadFromDisk();
    RepositoryModel reader;
    Stored s;
    reader.localClipBoardHistory(s.texts, s.locks);
    s.noRemind = reader.localClipBoardNoRemindChecked();
    return s;
}

class ClipboardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearStore();
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        recorder = std::make_unique<BusSubscriber>();
    }

    void TearDown() override
    {
        closeDialogs();
        viewManager()->closeAllViews();
        ViewTest::flushDeletes();
        recorder.reset();
        clearStore();
    }

    static void clearStore()
    {
        QSettings s;
        s.remove("data/LocalClipBoardHistoryString");
        s.remove("data/LocalClipBoardHistoryChecked");
        s.remove("data/LocalClipBoardNoRemindChecked");
        s.sync();
    }

    static void seedHistory(const QStringList& texts, const QList<bool>& locks)
    {
        getModel<RepositoryModel>()->setLocalClipBoardHistory(texts, locks);
    }

    static void setSystemClipboard(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    }

    // Opens the window as a cloud-phone window does: through the view manager,
    // with a parent window (the fixture's own when none is given), not modal.
    // Deferred row updates have run on return.
    CloudPhoneClipBoardView* open(const std::string& deviceId = "dev-a", const std::string& count = "3",
                                  ZorBaseWindow* owner = nullptr)
    {
        if (!owner) {
            if (!parent) {
                parent = std::make_unique<ZorBaseWindow>(OpenParams {});
                parent->show();
            }
            owner = parent.get();
        }
        viewManager()->Route(ViewType::CloudPhoneClipBoard, { { "device_id", deviceId }, { "cloudPhoneNum", count } },
                             owner, false);
        settle();
        return clipboardOf(owner);
    }

    // The clipboard window opened for that parent window, or null.
    static CloudPhoneClipBoardView* clipboardOf(QWidget* owner)
    {
        for (const auto& [type, window] : viewManager()->registry()) {
            if (type == ViewType::CloudPhoneClipBoard && window && window->parentWidget() == owner)
                return qobject_cast<CloudPhoneClipBoardView*>(window);
        }
        return nullptr;
    }

    // Runs the zero-delay updates (row texts, elision, scrolling).
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static bool waitClosed()
    {
        return TestEnv::waitFor(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return viewManager()->findView(ViewType::CloudPhoneClipBoard) == nullptr;
            }, TestEnv::kArrivalMs);
    }

    static void closeDialogs()
    {
        while (ConfirmDialog* d = ViewTest::visibleConfirmDialog())
            d->reject();
        ViewTest::flushDeletes();
    }

    // The texts as the window shows them (the tests run with the Chinese catalogue).
    static QString titleFor(int n)
    {
        return QCoreApplication::translate("ClipBoardTitleBar", "ClipBoard(%1/%2)").arg(n).arg(10);
    }
    static QString countFor(int n)
    {
        return QCoreApplication::translate("SequenceClipBoard", "num of cloud phone: %1").arg(n);
    }
    static QString lineCountFor(int n)
    {
        return QCoreApplication::translate("SequenceClipBoard", "current line num: %1").arg(n);
    }

    static HistoryClipBoard* historyPane(QWidget* w) { return w->findChild<HistoryClipBoard*>(); }
    static SequenceClipBoard* sequencePane(QWidget* w) { return w->findChild<SequenceClipBoard*>(); }
    static QString titleText(QWidget* w) { return w->findChild<QLabel*>("title")->text(); }

    static void click(QWidget* pane, const char* name)
    {
        auto* button = pane->findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The confirmation on show: tick its reminder box when asked, then OK or Cancel.
    static void answerConfirmation(bool ok, bool tickNoRemind = false)
    {
        ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
        ASSERT_TRUE(dialog) << "no confirmation shown";
        if (tickNoRemind) {
            auto* box = dialog->findChild<QCheckBox*>("noMoreCkb");
            ASSERT_TRUE(box) << "confirmation without a reminder box";
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "ok" : "cancel"), Qt::LeftButton);
        ViewTest::flushDeletes();
    }

    // The history rows' texts as shown ("" for an empty row).
    static QStringList rowTexts(QWidget* w)
    {
        QStringList out;
        HistoryClipBoard* pane = historyPane(w);
        for (int i = 0; i < CloudPhoneClipBoardViewModel::kMaxHistory; ++i)
            out << pane->row(i)->field()->text();
        return out;
    }

    static void typeInput(QWidget* w, const QString& text)
    {
        QTest::keyClicks(sequencePane(w)->inputBox(), text);
    }

    std::unique_ptr<ZorBaseWindow> parent;
    std::unique_ptr<BusSubscriber> recorder;
};

}
