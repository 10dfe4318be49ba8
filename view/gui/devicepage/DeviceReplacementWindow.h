#pragma once
#include <memory>

#include "DeviceReplacementViewModel.h"
#include "ZorBaseWindow.h"

class QButtonGroup;
class QStackedWidget;
class DeviceReplacementReplaceRecordView;
class DeviceReplacementReplaceView;

// The replacement window, view type 26: tabs on the left, on the right the
// replacement page ("devices": JSON array text of ids) or the replacement
// history, loaded afresh at every click on its tab.
class DeviceReplacementWindow : public ZorBaseWindow, public DeviceReplacementViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceReplacementWindow(OpenParams params);
    ~DeviceReplacementWindow() override;

    DeviceReplacementReplaceView* replaceView() const { return m_replaceView; }
    DeviceReplacementReplaceRecordView* recordView() const { return m_recordView; }
    QButtonGroup* tabs() const { return m_tabs; }
    QStackedWidget* pages() const { return m_pages; }
    DeviceReplacementViewModel* viewModel() const { return m_viewModel.get(); }

private Q_SLOTS:
    void onTabClicked(int id);

private:
    void setupUi();

    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    DeviceReplacementReplaceView* m_replaceView = nullptr;
    DeviceReplacementReplaceRecordView* m_recordView = nullptr;
    std::shared_ptr<DeviceReplacementViewModel> m_viewModel;
};
