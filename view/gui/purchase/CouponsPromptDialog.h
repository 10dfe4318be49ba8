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
    // With a parent the reminder is a layer inside that window: it covers
    // the parent's whole area with its dim and follows its size, so the dim
    // needs no compositing manager (a translucent window of its own draws
    // solid black without one and hides the window under it). Without a
    // parent it is a plain window sized to its panel, with no dim.
    explicit CouponsPromptDialog(QWidget* parent = nullptr);
    ~CouponsPromptDialog() override;

    void setCouponRemind(CommonDataType::CouponRemind remind) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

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
