#pragma once
#include <memory>
#include <vector>

#include <QFrame>

#include "DeviceReplacementReplaceRecordViewModel.h"
#include "ZorBaseView.h"

class QScrollArea;
class QVBoxLayout;

// One replacement of the history: the device and when.
class ReplaceRecordItem : public QFrame {
    Q_OBJECT
public:
    explicit ReplaceRecordItem(ReplaceRecordRow row);

    const ReplaceRecordRow& row() const { return m_row; }

private:
    ReplaceRecordRow m_row;
};

// The "Replace Record" page of the replacement window: the history, loaded
// afresh by refreshRecords and a page more at each scroll to the bottom.
class DeviceReplacementReplaceRecordView : public ZorBaseView, public DeviceReplacementReplaceRecordViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceReplacementReplaceRecordView(QWidget* parent);
    ~DeviceReplacementReplaceRecordView() override;

    void refreshRecords();

    // DeviceReplacementReplaceRecordViewModel::Delegate
    void showLoading(bool show) override;
    void setRecords(std::vector<ReplaceRecordRow> rows) override;
    void appendRecords(std::vector<ReplaceRecordRow> rows) override;

    QList<ReplaceRecordItem*> items() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    DeviceReplacementReplaceRecordViewModel* viewModel() const { return m_viewModel.get(); }

private:
    void setupUi();
    void clearList();
    void showNoRecords();
    void addRecordItem(const ReplaceRecordRow& row);
    void onScrolled(int value);

    QVBoxLayout* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::shared_ptr<DeviceReplacementReplaceRecordViewModel> m_viewModel;
};
