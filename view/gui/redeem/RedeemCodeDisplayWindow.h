#pragma once
#include <memory>
#include <string>
#include <vector>

#include "RedeemCodeDisplayViewModel.h"
#include "ZorBaseWindow.h"

class QCloseEvent;
class QLabel;
class QPushButton;
class QTextEdit;

// View type 25, one per paid order that bought redeem codes: the codes, what
// they redeem and until when, a button that copies them all. It closes only
// after the user confirmed that the codes were saved.
class RedeemCodeDisplayWindow : public ZorBaseWindow, public RedeemCodeDisplayViewModel::Delegate {
    Q_OBJECT
public:
    explicit RedeemCodeDisplayWindow(OpenParams params);
    ~RedeemCodeDisplayWindow() override;

    void setExchangeCodes(std::vector<std::string> codes) override;
    void setValidity(std::string typeText, std::string expireTime) override;
    void closeConfirmed() override;

    QTextEdit* codeEdit() const { return m_codeEdit; }
    QLabel* validityLabel() const { return m_validityLabel; }
    QPushButton* copyButton() const { return m_copyButton; }

public Q_SLOTS:
    void onCopyExchangeCodes();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    QWidget* buildTitleBar();

    QTextEdit* m_codeEdit = nullptr;
    QLabel* m_validityLabel = nullptr;
    QPushButton* m_copyButton = nullptr;
    bool m_confirmed = false;
    std::shared_ptr<RedeemCodeDisplayViewModel> m_viewModel;
};
