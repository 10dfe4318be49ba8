#pragma once
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <QFrame>
#include <QHash>
#include <QListWidget>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "DeviceListViewModel.h"
#include "ZorBaseView.h"
#include "ZorEventBus.h"

class ElidedLineLabel;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The panel's record of one device: the view model's record and whether the
// device is selected while its list has no rows.
struct DeviceItemEntry : DeviceItemInfo {
    bool selected = false;

    static DeviceItemEntry from(const DeviceItemInfo& info);
};

// The widget of one device row: icon, name and remaining time.
class DeviceItem : public QWidget {
    Q_OBJECT
public:
    explicit DeviceItem(const DeviceItemEntry& entry, QWidget* parent = nullptr);

    const DeviceItemEntry& info() const { return m_entry; }
    void update(const DeviceItemEntry& entry);
    void loadIcon();

    QLabel* iconLabel() const { return m_icon; }
    ElidedLineLabel* nameLabel() const { return m_name; }
    QLabel* timeLabel() const { return m_time; }

public Q_SLOTS:
    void onIconDownloaded(bool success, std::string url, std::string out_content);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showDefaultIcon();
    void showIcon(const QImage& image);
    std::string iconUrl() const;

    DeviceItemEntry m_entry;
    QLabel* m_icon = nullptr;
    ElidedLineLabel* m_name = nullptr;
    QLabel* m_time = nullptr;
};

// The rows of one group; exactly as tall as its rows, so that only the
// panel scrolls.
class DeviceGroupListBody : public QListWidget {
    Q_OBJECT
public:
    explicit DeviceGroupListBody(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize viewportSizeHint() const override;

private:
    int rowsHeight() const;
};

// A group's header: check-all box, name with count, expand arrow, and the
// filter toggle beneath them across the whole header.
class DeviceGroupListHeader : public QFrame {
    Q_OBJECT
public:
    explicit DeviceGroupListHeader(const DeviceGroupInfo& info, QWidget* parent = nullptr);

    void setGroupName(const QString& name);
    void setCount(int n);
    void setExpanded(bool expanded);
    void setCheckAllState(bool checked);
    void setFilterChecked(bool checked);

    QPushButton* filterButton() const { return m_filterBtn; }
    QCheckBox* checkAllBox() const { return m_checkAll; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QPushButton* expandButton() const { return m_expandBtn; }

Q_SIGNALS:
    void sigToggled();
    void sigShowContextMenu(std::string groupId, QPoint pos);
    void sigCheckAll(bool check);

public Q_SLOTS:
    void onFilterBtnToggled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QCheckBox* m_checkAll = nullptr;
    QLabel* m_nameLabel = nullptr;
    QPushButton* m_expandBtn = nullptr;
    QPushButton* m_filterBtn = nullptr;
    QString m_groupName;
    std::string m_groupId;
};

// One collapsible group of the panel. Rows are made only once the list is
// expanded; until then selection and updates work on the entries.
class DeviceGroupList : public QFrame {
    Q_OBJECT
public:
    explicit DeviceGroupList(const DeviceGroupInfo& info, QWidget* parent = nullptr);

    const std::string& groupId() const { return m_groupId; }
    const QString& groupName() const { return m_name; }
    QPushButton* filterButton() const { return m_header->filterButton(); }
    DeviceGroupListHeader* header() const { return m_header; }
    DeviceGroupListBody* body() const { return m_body; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    bool isExpanded() const { return m_expanded; }
    bool rowsCreated() const { return m_rowsCreated; }
    const std::vector<DeviceItemEntry>& entries() const { return m_entries; }

    void setGroupName(const QString& name);
    void updateCount();
    void addDevice(const DeviceItemEntry& entry);
    void clearDevices();
    void updateExpandState();
    void setDevicesSelected(const std::vector<std::string>& ids, bool selected);
    // Every device of the list takes its state from the set, without writing
    // it back anywhere.
    void syncSelection(const std::unordered_set<std::string>& selected);
    std::vector<std::string> selectedIds() const;
    std::vector<std::string> unselectedIds() const;
    bool isAllSelected() const;
    // The entries of the device (by id) and its first row.
    void updateDevice(const DeviceItemEntry& entry);
    void removeDevice(const std::string& id);

Q_SIGNALS:
    void sigShowHeaderContextMenu(std::string groupId, QPoint pos);
    void sigGroupItemSelectionChange(std::string groupId);

public Q_SLOTS:
    void onListExpandToggle();
    void onItemDoubleClicked(QListWidgetItem* item);
    void onHeaderCheckAll(bool check);
    void onItemSelectionChange();

private:
    void appendRow(const DeviceItemEntry& entry);
    void updateCheckAll();
    // Ids of the rows (or, without rows, of the entries) in that state.
    std::vector<std::string> idsWithState(bool selected) const;
    // Where the id stands among the entries, made again after a change.
    const QVector<int>& positionsOf(const QString& id);

    QString m_name;
    std::string m_groupId;
    DeviceGroupListHeader* m_header = nullptr;
    QLabel* m_emptyLabel = nullptr;
    DeviceGroupListBody* m_body = nullptr;
    bool m_expanded = false;
    bool m_rowsCreated = false;
    std::vector<DeviceItemEntry> m_entries;
    QHash<QString, QVector<int>> m_positions;
    bool m_positionsValid = false;
};

// The search field over the group lists, with a floating list of the
// devices found.
class DeviceSearchBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 300;

    explicit DeviceSearchBox(QWidget* parent = nullptr);
    ~DeviceSearchBox() override;

    void setSearchResult(const std::vector<DeviceItemEntry>& entries);
    void setDevicesSelected(const std::vector<std::string>& ids, bool selected);
    // The rows take their state from the set, without writing it back.
    void syncSelection(const std::unordered_set<std::string>& selected);
    void showPopup();
    void hidePopup();
    void adjustPopupGeometry();

    QLineEdit* lineEdit() const { return m_edit; }
    QListWidget* popup() const { return m_popup; }
    bool searchPending() const { return m_timer.isActive(); }

Q_SIGNALS:
    void sigItemSelectionChange(std::vector<std::string> selIds, std::vector<std::string> unselIds);
    void sigSearchDevice(QString text);
    // The text was cleared: every device is shown again.
    void sigSearchCleared();

public Q_SLOTS:
    void onTextChanged(QString text);
    void onItemClicked(QListWidgetItem* item);
    void onItemDoubleClicked(QListWidgetItem* item);
    void onItemSelectionChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    QListWidget* m_popup = nullptr;
    QTimer m_timer;
};

// The left column of the device page: the groups of the account's devices,
// each a collapsible list, under a title bar and the search box.
class DeviceListView : public ZorBaseView, public DeviceListViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceListView(QWidget* parent = nullptr);
    ~DeviceListView() override;

    void setDeviceList(std::vector<DeviceItemInfo> devices, std::vector<CommonDataType::DeviceGroup> groups) override;
    void setDevicesSelected(std::vector<std::string> deviceIds, bool selected) override;
    void updateDeviceItem(DeviceItemInfo device) override;
    void updateDeviceItems(std::vector<DeviceItemInfo> devices) override;
    void setGroupFilterChecked(std::string groupId, bool checked) override;
    void removeAccreditedDevice(std::string deviceId) override;

    DeviceGroupList* findGroupList(const std::string& groupId) const;
    int groupListIndex(const std::string& groupId) const;
    std::string groupName(const std::string& groupId) const;
    // Every list's selected ids, once each, in ascending order.
    std::vector<std::string> selectedDeviceIds() const;
    bool isFirstMovableGroup(const std::string& groupId) const;
    bool isLastGroup(const std::string& groupId) const;

    void routeToNewGroup();
    void routeToModifyGroup(const std::string& groupId);
    void routeToModifyAlias(const std::string& deviceId);

    const std::vector<DeviceGroupList*>& groupLists() const { return m_groupLists; }
    DeviceSearchBox* searchBox() const { return m_searchBox; }
    QPushButton* sortButton() const { return m_sortBtn; }
    DeviceListViewModel* viewModel() const { return m_viewModel.get(); }

Q_SIGNALS:
    void sigRefreshDevices();

public Q_SLOTS:
    void onGroupItemSelectionChange(std::string groupId);
    void onItemSelectionChange(std::vector<std::string> selIds, std::vector<std::string> unselIds);
    void onShowHeaderContextMenu(std::string groupId, QPoint pos);
    void onSortDeviceMenu();
    void onZorEvent(ZorEventDataType::DeviceListItemContextMenu event);
    void onZorEvent(ZorEventDataType::DeviceGroupFilterChange event);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void onSearchDevice(const QString& text);
    void writeSelection(const std::vector<std::string>& selIds, const std::vector<std::string>& unselIds);
    // Every list and the search rows take the selection model's state.
    void syncSelectionFromModel();
    void updateEntries(const std::vector<DeviceItemEntry>& entries);

    std::shared_ptr<DeviceListViewModel> m_viewModel;
    QWidget* m_container = nullptr;
    QVBoxLayout* m_containerLayout = nullptr;
    std::vector<DeviceGroupList*> m_groupLists;
    QScrollArea* m_scrollArea = nullptr;
    QButtonGroup* m_filterButtons = nullptr;
    QPushButton* m_sortBtn = nullptr;
    DeviceSearchBox* m_searchBox = nullptr;
    // A selection report arrived while the panel was hidden.
    bool m_selectionStale = false;
};
