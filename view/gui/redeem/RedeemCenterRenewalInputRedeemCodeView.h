/*
 * Declares the code-entry step of renewal by code and the delegate hooks its view model calls; the
 * widget getters let outside code reach the editor, labels and buttons.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "RedeemCenterRenewalInputRedeemCodeViewModel.h"
#include "ZorBaseView.h"

class QLabel;
class QPushButton;
class RedeemCodeTextEdit;

// The code step of renewal by code: the chosen type and count, the codes one
// per line with the rules beside them, Back and OK.
class RedeemCenterRenewalInputRedeemCodeView : public ZorBaseView,
                                               public RedeemCenterRenewalInputRedeemCodeViewModel::Delegate {
    Q_OBJECT
public:
    explicit RedeemCenterRenewalInputRedeemCodeView(QWidget* parent = nullptr);
    ~RedeemCenterRenewalInputRedeemCodeView() override;

    // Sets the label to the type name and id count and passes the mobile type and ids to the view
    // model; the renewal page calls it when the device step finishes.
    void setSelectedDevices(std::string typeName, std::string mobileType, std::vector<std::string> ids);

    // RedeemCenterRenewalInputRedeemCodeViewModel::Delegate
    void showLoading(bool show) override;
    void markInvalidCodes(std::vector<std::string> codes) override;
    void setMaxCount(int count) override;

    void updateNote();

    RedeemCodeTextEdit* editor() const { return m_editor; }
    QLabel* selectionLabel() const { return m_selectionLabel; }
    QLabel* noteLabel() const { return m_noteLabel; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* backButton() const { return m_backButton; }
    RedeemCenterRenewalInputRedeemCodeViewModel* viewModel() const { return m_viewModel.get(); }

Q_SIGNALS:
    void sigBack();

public Q_SLOTS:
    void onRedeemRenewal();

private:
    void setupUi();

    QLabel* m_selectionLabel = nullptr;
    QLabel* m_noteLabel = nullptr;
    RedeemCodeTextEdit* m_editor = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_okButton = nullptr;
    // Maximum number of codes, 100 until setMaxCount changes it; the editor's line limit is only
    // set by setMaxCount.
    int m_maxCount = 100;
    std::shared_ptr<RedeemCenterRenewalInputRedeemCodeViewModel> m_viewModel;
};
