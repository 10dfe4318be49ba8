/*
 * Test setup for the device list panel. PanelFixture builds a small account in the fixture's
 * world: five groups, five owned devices placed in two groups, in no group and in a group the
 * server does not list, and one lent device. It registers recording group routes on the test
 * server, clears the selection, sets the "My Devices" filter, then shows a 230-pixel-wide panel
 * and reloads. The helpers find lists, entries and row widgets by id, expand lists and click rows
 * at their centre. RecordingRoutes swaps the view factories of given types for recording ones
 * while it lives.
 */
#pragma once
// The device list panel against the stand-in: a small account like the demo
// one (own devices in two groups, in none and in a group the server no longer
// lists, one device lent to the account), the group routes recorded, and the
// panel shown on the offscreen screen.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "BidiText.h"
#include "DeviceGroupModel.h"
#include "DeviceListView.h"
#include "ElidedText.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "ZorBaseWindow.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

namespace DeviceListTest {

// kAll is the group id of the "My Devices" list. The two paths are the group list route and the
// single group route that installGroupRoutes answers.
constexpr const char* kAll = "group_id_all_devices";
constexpr const char* kGroupsPath = "/api/v2/doruvidivaz/device-groups";
constexpr const char* kGroupPath = "/api/v2/doruvidivaz/device-groups/{group_id}";

// One device row of the world.
inline StandIn::DeviceRow device(std::string id, std::string name, long long expiresIn, std::string group)
{
    // Builds one device for the world. An empty group means the device belongs to no group.
    StandIn::DeviceRow row;
    row.id = std::move(id);
    row.name = std::move(name);
    row.expiresIn = expiresIn;
    row.group = std::move(group);
    return row;
}

inline QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// The header text of a list: its name (isolated, so that its direction
// cannot move the count) and count as the panel words them.
inline QString headerText(const QString& name, int count)
{
    // The pattern "%1(%2)" is translated, and the name is passed through Util::bidiIsolated before
    // being put in. For example, ("Games", 2) gives the isolated name followed by "(2)".
    return tr("DeviceGroupListHeader", "%1(%2)").arg(Util::bidiIsolated(name), QString::number(count));
}

// A window opened through the view manager while it lives: the dialogs the
// menus open are recorded (type and parameters) and stand in as plain windows.
class RecordingRoutes {
public:
    struct Route {
        int viewType = 0;
        OpenParams params;
    };

    explicit RecordingRoutes(std::vector<int> types)
        : m_types(std::move(types))
    {
        // Registers, for each listed type, a factory that records the type and the open parameters
        // and returns a plain ZorBaseWindow. The lambdas capture this, which is why copying is
        // deleted.
        m_manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        for (int type : m_types) {
            m_manager->registerFactory(type, [this, type](const OpenParams& params) {
                routes.push_back({ type, params });
                return new ZorBaseWindow(params);
            });
        }
    }
    ~RecordingRoutes()
    {
        // Puts createViewWindow back as the factory for each type, then closes every open view, so
        // that no recorded window outlives this object.
        for (int type : m_types)
            m_manager->registerFactory(type, [type](const OpenParams& p) { return createViewWindow(type, p); });
        m_manager->closeAllViews();
    }
    RecordingRoutes(const RecordingRoutes&) = delete;
    RecordingRoutes& operator=(const RecordingRoutes&) = delete;

    std::vector<Route> routes;

private:
    std::vector<int> m_types;
    std::shared_ptr<ZorViewManagerImpl> m_manager;
};

class PanelFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // If the base setup failed fatally, the rest would run on an unusable fixture, so it stops
        // here.
        if (HasFatalFailure())
            return;
        groups = getModel<DeviceGroupModel>();
        world.setGroups({ { "no_group", "Ungrouped" },
                          { "accredit_group", "Lent to me" },
                          { "grp-games", "Games" },
                          { "grp-office", "Office" },
                          { "grp-spare", "Spare" } });
        // The expiry times differ, so the model's expiry order is fixed: d-5 first, then d-4, d-3,
        // d-2 and d-1.
        world.setOwn({ device("d-1", "Phone 1", 30 * 86400, "grp-games"),
                       device("d-2", "Phone 2", 20 * 86400, "grp-games"),
                       device("d-3", "Phone 3", 10 * 86400, "grp-office"),
                       device("d-4", "Phone 4", 5 * 86400, ""),
                       device("d-5", "Phone 5", 3 * 86400 + 3600, "grp-gone") });
        world.setLent({ device("l-1", "Lent 1", 3600, "accredit_group") });
        installGroupRoutes();
        // The selection and the filter are set before the panel exists, so the panel starts from a
        // known model state.
        selection->unselectAll();
        groups->setGroupFilter(kAll, true);

        panel = std::make_unique<DeviceListView>();
        panel->setFixedWidth(230);
        panel->resize(230, 700);
        panel->show();
        reload();
    }

    void TearDown() override
    {
        // Menus and dialogs opened by a test are closed and pending work is drained before the
        // panel goes. The selection is cleared only once the panel and its deferred deletes are
        // gone.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu*>(w) || qobject_cast<QDialog*>(w))
                w->close();
        }
        drain();
        panel.reset();
        ViewTest::flushDeletes();
        selection->unselectAll();
        DeviceFixture::TearDown();
    }

    static void drain() { TestEnv::drain(); }

    // The group routes answer success (or what failWith says) and are recorded.
    void installGroupRoutes()
    {
        // The reply is read under the mutex because failGroupRoutes may replace it while a request
        // is being answered. Without a failure set, each route answers errcode 0.
        auto answer = [this](const StandIn::Request&) {
            std::lock_guard<std::mutex> lock(*failMutex);
            return failWith ? *failWith : StandIn::Reply::json({ { "errcode", 0 } });
        };
        server.on("DELETE", kGroupPath, answer);
        server.on("PATCH", kGroupPath, answer);
        server.on("PATCH", kGroupsPath, answer);
    }

    // From now on, every answer of the three group routes is this reply.
    void failGroupRoutes(StandIn::Reply reply)
    {
        std::lock_guard<std::mutex> lock(*failMutex);
        failWith = std::make_shared<StandIn::Reply>(std::move(reply));
    }

    // The requests of a method to one group path (or the move path), waited for.
    std::vector<StandIn::Request> waitRequests(const std::string& method, const std::string& path, size_t n = 1)
    {
        std::vector<StandIn::Request> out;
        TestEnv::waitFor(
            [&] {
                out.clear();
                for (const auto& r : server.requestsTo(path))
                    if (r.method == method)
                        out.push_back(r);
                return out.size() >= n;
            },
            15000);
        return out;
    }

    DeviceGroupList* list(const std::string& id) const { return panel->findGroupList(id); }

    std::vector<std::string> listIds() const
    {
        std::vector<std::string> ids;
        for (auto* l : panel->groupLists())
            ids.push_back(l->groupId());
        return ids;
    }

    static std::vector<std::string> entryIds(const DeviceGroupList* l)
    {
        std::vector<std::string> ids;
        for (const auto& e : l->entries())
            ids.push_back(e.id.toStdString());
        return ids;
    }

    // A linear scan of the body's row widgets by device id. It returns null when the rows have not
    // been made or the id is absent.
    static QListWidgetItem* row(DeviceGroupList* l, const std::string& id)
    {
        for (int i = 0; i < l->body()->count(); ++i) {
            auto* item = qobject_cast<DeviceItem*>(l->body()->itemWidget(l->body()->item(i)));
            if (item && item->info().id.toStdString() == id)
                return l->body()->item(i);
        }
        return nullptr;
    }

    static DeviceItem* rowWidget(DeviceGroupList* l, const std::string& id)
    {
        QListWidgetItem* item = row(l, id);
        return item ? qobject_cast<DeviceItem*>(l->body()->itemWidget(item)) : nullptr;
    }

    static void expand(DeviceGroupList* l)
    {
        // The arrow toggles, so it is clicked only when the list is collapsed.
        if (!l->isExpanded())
            QTest::mouseClick(l->header()->expandButton(), Qt::LeftButton);
    }

    // Clicks a row as the user does (a click toggles it).
    static void clickRow(DeviceGroupList* l, const std::string& id)
    {
        QListWidgetItem* item = row(l, id);
        // An ASSERT inside a void helper only returns from the helper, so the failure is still
        // recorded against the calling test.
        ASSERT_TRUE(item) << id;
        const QRect r = l->body()->visualItemRect(item);
        QTest::mouseClick(l->body()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    std::vector<std::string> selectedInModel() const
    {
        // Sorted, so that comparisons do not depend on the order in which devices were selected.
        auto ids = selection->selectedDeviceIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The visible menu the panel opened last, or null.
    static QMenu* openMenu()
    {
        // Keeps the last visible QMenu whose parent is a DeviceListView, and null if there is
        // none.
        QMenu* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (m && m->isVisible() && qobject_cast<DeviceListView*>(m->parentWidget()))
                found = m;
        }
        return found;
    }

    static QStringList actionTexts(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << a->text();
        return out;
    }

    static QAction* action(QMenu* menu, const QString& text)
    {
        // The first action whose text matches exactly, or null.
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    std::shared_ptr<DeviceGroupModel> groups;
    std::unique_ptr<DeviceListView> panel;
    // Held in a shared_ptr and locked by both installGroupRoutes' answer and failGroupRoutes.
    std::shared_ptr<std::mutex> failMutex = std::make_shared<std::mutex>();
    std::shared_ptr<StandIn::Reply> failWith;
};

}
