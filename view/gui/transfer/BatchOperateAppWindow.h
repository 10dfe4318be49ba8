#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "BatchOperateAppViewModel.h"
#include "ZorBaseWindow.h"

class BatchOpProgressView;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

// One app in the batch app window's list: a radio button with the app's name
// and its package name beside it. A click anywhere on the row picks it.
class BatchOpItem : public QWidget {
    Q_OBJECT
public:
    BatchOpItem(QString appName, QString packageName, QString launchActivity, QWidget* parent = nullptr);

    const QString& appName() const { return m_appName; }
    const QString& packageName() const { return m_packageName; }
    const QString& launchActivity() const { return m_launchActivity; }
    QRadioButton* radioButton() const { return m_radio; }
    QLabel* packageLabel() const { return m_packageLabel; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QString m_appName;
    const QString m_packageName;
    const QString m_launchActivity;
    QRadioButton* m_radio = nullptr;
    QLabel* m_packageLabel = nullptr;
};

// The batch app window, view type 14: the apps that the operation ("op":
// launch, terminate or uninstall) can act on for the chosen devices
// ("devices"), one of which is picked and run on all of them; then the
// progress of that operation as the devices report back.
class BatchOperateAppWindow : public ZorBaseWindow, public BatchOperateAppViewModel::Delegate {
    Q_OBJECT
public:
    explicit BatchOperateAppWindow(OpenParams params);
    ~BatchOperateAppWindow() override;

    // BatchOperateAppViewModel::Delegate
    void setTexts(QString title, QString hint, QString buttonText) override;
    void closeWindow() override;
    void showLoading(bool show) override;
    void addAppItem(QString appName, QString packageName, QString launchActivity) override;
    void showProgressPage() override;
    void startProgress(std::string packageName) override;

    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }
    QPushButton* actionButton() const { return m_button; }
    QPushButton* closeButton() const { return m_close; }
    QStackedWidget* pages() const { return m_pages; }
    BatchOpProgressView* progressView() const { return m_progress; }
    // The rows in list order.
    std::vector<BatchOpItem*> items() const;

private Q_SLOTS:
    void onBtnClicked();
    void onItemToggled(QAbstractButton* button, bool checked);

private:
    void setupUi();
    QWidget* buildListPage();

    std::shared_ptr<BatchOperateAppViewModel> m_viewModel;
    QLabel* m_title = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPushButton* m_button = nullptr;
    QButtonGroup* m_group = nullptr;
    BatchOpProgressView* m_progress = nullptr;
};
