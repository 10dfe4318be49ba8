#pragma once
// One collapsible device group of the IP-proxy device picker: the header
// (check-all box, title with the count, expand button, the filter mark), the
// empty-state label and the body whose rows are built only once the group is
// expanded. Until then the selection lives in the records.
#include <string>
#include <unordered_set>
#include <vector>

#include <QFrame>
#include <QListWidget>
#include <QString>

#include "DeviceListViewModel.h"
#include "IpAgentDeviceListViewModel.h"

class QCheckBox;
class QImage;
class QLabel;
class QPushButton;
class UxDefaultButton;

// Shows the device picture in the label, scaled to it; the default device
// picture for a null image (no address, a failed download, no image data).
void showIpAgentDeviceIcon(QLabel* label, const QImage& image);

struct IpAgentDeviceItemInfo : IpAgentDeviceInfo {
    IpAgentDeviceItemInfo() = default;
    explicit IpAgentDeviceItemInfo(const IpAgentDeviceInfo& info)
        : IpAgentDeviceInfo(info)
    {
    }
    bool selected = false;
};

// One device row.
class IpAgentDeviceItem : public QWidget {
    Q_OBJECT
public:
    explicit IpAgentDeviceItem(const IpAgentDeviceItemInfo& info);

    IpAgentDeviceItemInfo data() const { return m_info; }
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    // New name, remaining time, proxy state and time left (and icon).
    void updateData(const IpAgentDeviceItemInfo& info);

public Q_SLOTS:
    void onIconDownloaded(bool success, std::string url, std::string out_content);

protected:
    // For a row type that lays the row out itself (buildLines, then loadIcon).
    struct LaterUi {
    };
    IpAgentDeviceItem(const IpAgentDeviceItemInfo& info, LaterUi);
    // The three lines: tick, picture and name; rental time; proxy state and time.
    void buildLines();
    void loadIcon();
    // The default device picture, for a device without a picture address or
    // whose picture could not be had.
    void setDefaultIcon();

    void contextMenuEvent(QContextMenuEvent* event) override;
    // The proxy's time left is shown as of when the row shows.
    void showEvent(QShowEvent* event) override;

private:
    void showProxyTexts();
    void showIcon(const QImage& image);
    // The recharge type's picture when there is one, else the device's.
    std::string iconUrl() const;

    IpAgentDeviceItemInfo m_info;
    QLabel* m_check = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_agentTimeTips = nullptr;
    QLabel* m_agentTime = nullptr;
    bool m_checked = false;
};

class IpAgentDeviceGroupListHeader : public QFrame {
    Q_OBJECT
public:
    IpAgentDeviceGroupListHeader(DeviceGroupInfo info, QWidget* parent);

    void setGroupName(const QString& name);
    void setDeviceCount(int count);
    void setCheckAllState(bool checked);
    void setExpanded(bool expanded);
    void setFilterChecked(bool checked);
    QPushButton* filterButton() const { return m_filter; }
    QCheckBox* checkAll() const { return m_checkAll; }
    QLabel* nameLabel() const { return m_nameLabel; }
    UxDefaultButton* expandButton() const { return m_expand; }
    const QString& groupName() const { return m_name; }

Q_SIGNALS:
    void sigToggled();
    void sigCheckAll(bool check);

public Q_SLOTS:
    void onFilterBtnToggled();

protected:
    // For a header type that builds itself (buildParts, its own title, then
    // onFilterBtnToggled).
    struct LaterUi {
    };
    IpAgentDeviceGroupListHeader(DeviceGroupInfo info, QWidget* parent, LaterUi);
    // The filter button under the check-all box, the title and the expand
    // button, collapsed.
    void buildParts();

    void mousePressEvent(QMouseEvent* event) override;

private:
    QCheckBox* m_checkAll = nullptr;
    QLabel* m_nameLabel = nullptr;
    UxDefaultButton* m_expand = nullptr;
    QString m_name;
    std::string m_groupId;
    QPushButton* m_filter = nullptr;
};

// A list that shows all its rows at their full height; the picker scrolls.
class IpAgentDeviceGroupListBody : public QListWidget {
    Q_OBJECT
public:
    explicit IpAgentDeviceGroupListBody(QWidget* parent);
    QSize minimumSizeHint() const override;
    QSize viewportSizeHint() const override;
    QSize sizeHint() const override;

private:
    int rowsHeight() const;
};

class IpAgentDeviceGroupList : public QFrame {
    Q_OBJECT
public:
    IpAgentDeviceGroupList(DeviceGroupInfo info, QWidget* parent);

    const std::string& groupId() const { return m_groupId; }
    QPushButton* filterButton() const;
    IpAgentDeviceGroupListHeader* header() const { return m_header; }
    IpAgentDeviceGroupListBody* body() const { return m_body; }
    QLabel* emptyLabel() const { return m_empty; }
    bool isExpanded() const { return m_expanded; }
    bool isBuilt() const { return m_built; }

    void setGroupName(const std::string& name);
    void addDevice(const IpAgentDeviceItemInfo& info);
    void updateDevice(const IpAgentDeviceItemInfo& info);
    void clearItems();
    void refreshBody();
    void setItemsSelected(const std::vector<std::string>& deviceIds, bool selected);
    // Ticks exactly the devices of the set, without announcing it: the
    // group catches up with a selection that changed while it was hidden.
    void followSelection(const std::unordered_set<std::string>& selected);
    void setFilterChecked(bool checked);
    std::vector<std::string> selectedDeviceIds() const;
    std::vector<std::string> unselectedDeviceIds() const;
    bool isAllChecked() const;
    void updateTitle();

Q_SIGNALS:
    void sigGroupItemSelectionChange(std::string groupId);

public Q_SLOTS:
    void onListExpandToggle();
    void onHeaderCheckAll(bool check);
    void onItemSelectionChange();

private:
    IpAgentDeviceItem* rowWidget(int row) const;
    // The check-all box and the rows' check marks after the selection.
    void showTicks();

    QString m_name;
    std::string m_groupId;
    IpAgentDeviceGroupListHeader* m_header = nullptr;
    QLabel* m_empty = nullptr;
    IpAgentDeviceGroupListBody* m_body = nullptr;
    bool m_expanded = false;
    bool m_built = false;
    std::vector<IpAgentDeviceItemInfo> m_records;
};
