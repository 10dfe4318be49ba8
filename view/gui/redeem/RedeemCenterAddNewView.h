#pragma once
#include <memory>
#include <string>
#include <vector>

#include "RedeemCenterAddNewViewModel.h"
#include "ZorBaseView.h"

class QLabel;
class QPushButton;
class RedeemCodeTextEdit;

// The redeem centre's "Add Devices" page: codes one per line, the rules
// beside them, and OK. Codes the server refused turn red in the editor.
class RedeemCenterAddNewView : public ZorBaseView, public RedeemCenterAddNewViewModel::Delegate {
    Q_OBJECT
public:
    explicit RedeemCenterAddNewView(QWidget* parent = nullptr);
    ~RedeemCenterAddNewView() override;

    // RedeemCenterAddNewViewModel::Delegate
    void showLoading(bool show) override;
    void markInvalidCodes(std::vector<std::string> codes) override;
    void setMaxCount(int count) override;

    void updateNote();

    RedeemCodeTextEdit* editor() const { return m_editor; }
    QLabel* noteLabel() const { return m_noteLabel; }
    QPushButton* okButton() const { return m_okButton; }
    RedeemCenterAddNewViewModel* viewModel() const { return m_viewModel.get(); }

public Q_SLOTS:
    void onDoRedeem();

private:
    void setupUi();

    RedeemCodeTextEdit* m_editor = nullptr;
    QLabel* m_noteLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    int m_maxCount = 100;
    std::shared_ptr<RedeemCenterAddNewViewModel> m_viewModel;
};
