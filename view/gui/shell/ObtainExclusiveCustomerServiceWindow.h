#pragma once
#include <memory>

#include "ObtainExclusiveCustomerServiceViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QPushButton;

// "Exclusive Customer Service" (view type 28): congratulates the user on the
// granted service, with the operator's configured text, and an OK button.
class ObtainExclusiveCustomerServiceWindow : public ZorBaseWindow,
                                             public ObtainExclusiveCustomerServiceViewModel::Delegate {
    Q_OBJECT
public:
    explicit ObtainExclusiveCustomerServiceWindow(OpenParams params);
    ~ObtainExclusiveCustomerServiceWindow() override;

    void setContent(QString content) override;
    void closeWindow() override;

private:
    void setupUi();
    QWidget* createTitleWidget();
    QWidget* createContentWidget();

    QLabel* m_title = nullptr;
    QLabel* m_content = nullptr;
    QPushButton* m_button = nullptr;
    std::shared_ptr<ObtainExclusiveCustomerServiceViewModel> m_viewModel;
};
