#pragma once
// The daily coupon reminder that the main window lays over itself: coupons
// just received or about to expire, each with "Use now", which leads to the
// purchase page. It asks for the reminder itself and says through
// sigNeedShow whether there is anything to show; when the request fails it
// says nothing and stays hidden.
#include <memory>

#include <QDialog>
#include <QFrame>

#include "CouponsViewModel.h"

class CouponPromptListView;
class QLabel;

// The white panel in the middle; reports its moves so that the header
// pictures can follow it.
class ContentWidget : public QFrame {
    Q_OBJECT
public:
    explicit ContentWidget(QWidget* parent = nullptr);

Q_SIGNALS:
    void sigMoved();

protected:
    void moveEvent(QMoveEvent* event) override;
};

class CouponsPromptDialog : public QDialog, public CouponsPromptViewModel::Delegate {
    Q_OBJECT
public:
    // The parent only ties the dialog's life to its owner; it is a window of
    // its own.
    explicit CouponsPromptDialog(QWidget* parent = nullptr);
    ~CouponsPromptDialog() override;

    void setCouponRemind(CommonDataType::CouponRemind remind) override;

Q_SIGNALS:
    // Once, when the reminder has been read: true when there is something
    // to show.
    void sigNeedShow(bool show);

public Q_SLOTS:
    void onLoadCoupons(int count);
    void onUseNowClicked(QString name);
    void onContentMoved();

private:
    std::shared_ptr<CouponsPromptViewModel> m_viewModel;
    CouponPromptListView* m_list = nullptr;
    ContentWidget* m_content = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_newIcon = nullptr;
    QLabel* m_expiringIcon = nullptr;
};
