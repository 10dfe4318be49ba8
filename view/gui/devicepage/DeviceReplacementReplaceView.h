#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QFrame>

#include "DeviceReplacementReplaceViewModel.h"
#include "ZorBaseView.h"

class ElidedCheckBox;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One device of the replacement list: its check box (name), the rental time
// left and the replacements left. Rows that may not be replaced are drawn
// disabled and cannot be checked.
class DeviceReplacementListItem : public QFrame {
    Q_OBJECT
public:
    DeviceReplacementListItem(DeviceReplacementItemInfo info, QButtonGroup* group);

    bool enabled() const { return m_info.enabled; }
    bool isChecked() const;
    void setChecked(bool checked);
    std::string id() const { return m_info.id; }
    ElidedCheckBox* checkBox() const { return m_checkBox; }

private:
    DeviceReplacementItemInfo m_info;
    ElidedCheckBox* m_checkBox = nullptr;
};

// The "Replace Device" page of the replacement window; the hosting window
// shows its loading overlay and closes when a replacement succeeded.
class DeviceReplacementReplaceView : public ZorBaseView, public DeviceReplacementReplaceViewModel::Delegate {
    Q_OBJECT
public:
    DeviceReplacementReplaceView(QWidget* parent, OpenParams params);
    ~DeviceReplacementReplaceView() override;

    // DeviceReplacementReplaceViewModel::Delegate
    void closeWindow() override;
    void showLoading(bool show) override;
    void updateDeviceList(std::vector<DeviceReplacementItemInfo> items) override;
    void updateRuleText(std::string rule) override;
    void selectAll() override;

    std::vector<DeviceReplacementListItem*> rows() const;
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QCheckBox* keepDataBox() const { return m_keepData; }
    QLabel* ruleLabel() const { return m_ruleLabel; }

public Q_SLOTS:
    void onDoReplace();
    void onCbxClicked();
    void onSelectAllClicked(bool checked);

private:
    void setupUi();
    QWidget* buildDevicePanel();
    QWidget* buildRulePanel();
    QWidget* buildBottomBar();
    void clearItems();

    QVBoxLayout* m_listLayout = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QButtonGroup* m_buttonGroup = nullptr;
    QLabel* m_ruleLabel = nullptr;
    QCheckBox* m_keepData = nullptr;
    std::shared_ptr<DeviceReplacementReplaceViewModel> m_viewModel;
};
