#pragma once
#include <memory>
#include <vector>

#include <QFrame>

#include "RedeemCenterRedeemRecordViewModel.h"
#include "ZorBaseView.h"

class QScrollArea;
class QVBoxLayout;

// One past redemption: its code, device and time. Texts from the server are
// shown as plain text.
class RedeemRecordItem : public QFrame {
    Q_OBJECT
public:
    explicit RedeemRecordItem(RedeemRecord record, QWidget* parent = nullptr);

    const RedeemRecord& record() const { return m_record; }

private:
    RedeemRecord m_record;
};

// The "Redemption Record" tab: the account's redemptions, newest first, one
// more page each time the list is scrolled to its end.
class RedeemCenterRedeemRecordView : public ZorBaseView, public RedeemCenterRedeemRecordViewModel::Delegate {
    Q_OBJECT
public:
    explicit RedeemCenterRedeemRecordView(QWidget* parent = nullptr);
    ~RedeemCenterRedeemRecordView() override;

    // Reads the history again from page 0; the window calls it on every
    // choice of the tab.
    void reload();

    void showLoading(bool show) override;
    void setRecords(std::vector<RedeemRecord> records) override;
    void appendRecords(std::vector<RedeemRecord> records) override;

    QScrollArea* scrollArea() const { return m_scrollArea; }
    std::vector<RedeemRecordItem*> items() const;
    RedeemCenterRedeemRecordViewModel* viewModel() const { return m_viewModel.get(); }

private:
    void setupUi();
    void clearList();
    void showEmptyState();

    QVBoxLayout* m_listLayout = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    std::shared_ptr<RedeemCenterRedeemRecordViewModel> m_viewModel;
};
