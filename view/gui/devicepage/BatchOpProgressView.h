#pragma once
#include <memory>
#include <string>

#include "BatchOpProgressViewModel.h"
#include "ZorBaseView.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The progress page of the batch app window: a hint, a bar, "finished/total"
// and an OK button that asks the window to close.
class BatchOpProgressView : public ZorBaseView, public BatchOpProgressViewModel::Delegate {
    Q_OBJECT
public:
    explicit BatchOpProgressView(QWidget* parent);
    ~BatchOpProgressView() override;

    // The batch window's open parameters ("op", "devices").
    void setBatchOpData(OpenParams params);
    // The app the batch acts on, given when the window submits the operation.
    void setPackageName(std::string packageName);

    // BatchOpProgressViewModel::Delegate
    void setHintText(QString text) override;
    void setProgress(int cur, int total) override;

    QLabel* hintLabel() const { return m_hint; }
    QLabel* countLabel() const { return m_count; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* okButton() const { return m_ok; }

Q_SIGNALS:
    void sigClose();

private:
    void setupUi();

    QLabel* m_hint = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_ok = nullptr;
    std::shared_ptr<BatchOpProgressViewModel> m_viewModel;
};
