#pragma once
#include "ZorBaseWindow.h"

class QButtonGroup;
class QStackedWidget;
class DeviceReplacementReplaceView;

// The replacement window, view type 26: tabs on the left, the replacement
// page ("devices": JSON array text of ids) on the right. The record list is
// not part of this build; its tab says so.
class DeviceReplacementWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit DeviceReplacementWindow(OpenParams params);
    ~DeviceReplacementWindow() override;

    DeviceReplacementReplaceView* replaceView() const { return m_replaceView; }
    QButtonGroup* tabs() const { return m_tabs; }

private Q_SLOTS:
    void onTabClicked(int id);

private:
    void setupUi();
    QWidget* buildTabColumn(QWidget* parent);

    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    DeviceReplacementReplaceView* m_replaceView = nullptr;
};
