#pragma once
// The IP-proxy operation window (view type 16): the own devices split by
// proxy state ("agent on" / "agent off"), narrowed by a group combo box, each
// row with a check mark; the checked rows of the list on show go to the
// view model to switch their proxy on or off or to change their IP.
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "IpAgentOpViewModel.h"
#include "ZorBaseWindow.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QStackedWidget;
class UxDefaultButton;

// One device row of the operation window.
class IpAgentDeviceWigItem : public QWidget {
    Q_OBJECT
public:
    IpAgentDeviceWigItem(const IpAgentOpDeviceInfo& info, bool agentRow);

    bool isChecked() const;
    void setChecked(bool checked);
    const IpAgentOpDeviceInfo& info() const { return m_info; }
    // New facts of the same device in the same list: the texts follow, the
    // check mark stays.
    void setInfo(const IpAgentOpDeviceInfo& info);

public Q_SLOTS:
    void onIconDownloaded(bool success, std::string url, std::string out_content);

private:
    void showTexts();
    void showIcon(const QImage& image);

    IpAgentOpDeviceInfo m_info;
    const bool m_agentRow;
    QLabel* m_check = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_timeTips = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_agentIp = nullptr;
};

class IpAgentOpWindow : public ZorBaseWindow, public IpAgentOpViewModel::Delegate {
    Q_OBJECT
public:
    explicit IpAgentOpWindow(OpenParams params);
    ~IpAgentOpWindow() override;

    // IpAgentOpViewModel::Delegate
    void setDeviceList(const std::vector<IpAgentOpDeviceInfo>& devices,
                       const std::vector<CommonDataType::DeviceGroup>& groups) override;
    void setSelectedDevices(std::vector<std::string> ids, bool selected) override;
    void updateDevice(const IpAgentOpDeviceInfo& device) override;
    void updateDeviceTimes(const std::vector<IpAgentOpDeviceInfo>& devices) override;
    void setGroupFilter(std::string groupId) override;

    // The list on show and its rows, for the window's own logic and its tests.
    QListWidget* currentList() const;
    std::vector<IpAgentDeviceWigItem*> rows() const;
    std::vector<std::string> checkedIds() const;

Q_SIGNALS:
    void sigAgentState(bool on);
    void sigAgentOp(bool on);
    void sigSwitchIP();
    void sigDeviceItemClicked(IpAgentDeviceWigItem* item);
    void sigSelectAll(bool checked);
    void sigChangeGroup(int index);

private:
    void setupUi();
    void rebuildList(bool withCombo);
    void refreshCount();
    void toggleRow(QListWidgetItem* item);
    void onAgentState(bool on);
    void onChangeGroup(int index);
    void onSelectAll(bool checked);
    void onDeviceItemClicked(IpAgentDeviceWigItem* item);
    bool inSelectedGroup(const IpAgentOpDeviceInfo& info) const;

    std::shared_ptr<IpAgentOpViewModel> m_viewModel;
    std::vector<IpAgentOpDeviceInfo> m_devices;
    std::vector<CommonDataType::DeviceGroup> m_groups; // the listed groups, in the group model's order
    int m_state = 1;      // 1: "agent on", 0: "agent off"
    int m_groupIndex = 0; // 0: all devices; i of 1 or more: the devices of group i - 1

    QButtonGroup* m_stateGroup = nullptr;
    QRadioButton* m_agentOn = nullptr;
    QRadioButton* m_agentOff = nullptr;
    QRadioButton* m_selectAll = nullptr;
    QComboBox* m_groupCombo = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListWidget* m_onList = nullptr;
    QListWidget* m_offList = nullptr;
    UxDefaultButton* m_opOpen = nullptr;
    UxDefaultButton* m_opClose = nullptr;
    UxDefaultButton* m_switchIp = nullptr;
    QLabel* m_count = nullptr;
};
