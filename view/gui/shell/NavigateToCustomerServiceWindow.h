#pragma once
#include <memory>

#include "NavigateToCustomerServiceViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QPushButton;

// "Contact Customer Service" (view type 27): the opener's title and text and
// a button that leads to the customer-service page. Application-modal.
class NavigateToCustomerServiceWindow : public ZorBaseWindow, public NavigateToCustomerServiceViewModel::Delegate {
    Q_OBJECT
public:
    explicit NavigateToCustomerServiceWindow(OpenParams params);
    ~NavigateToCustomerServiceWindow() override;

    void setTitle(QString title) override;
    void setContent(QString content) override;
    void closeWindow() override;

private:
    void setupUi();
    QWidget* createContentWidget();

    QLabel* m_title = nullptr;
    QLabel* m_content = nullptr;
    QPushButton* m_button = nullptr;
    std::shared_ptr<NavigateToCustomerServiceViewModel> m_viewModel;
};
