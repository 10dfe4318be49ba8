/*
 * Declares the device step of renewal by code and the row type of its list. Each
 * RedeemRenewalDeviceItem copies its row's name, time left and id and puts a check box in the
 * view's shared button group. The view reads ticks back from those items, so its list layout is
 * the one record of which devices are listed and ticked.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QFrame>

#include "RedeemCenterRenewalSelectDeviceViewModel.h"
#include "ZorBaseView.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One device of the selection list: its name on the check box, its time left.
class RedeemRenewalDeviceItem : public QFrame {
    Q_OBJECT
public:
    // Adds its check box to group; a Qt button group does not own its buttons, so the item's own
    // parent decides its lifetime.
    RedeemRenewalDeviceItem(const RenewalDeviceRow& row, QButtonGroup* group);

    std::string deviceId() const { return m_id; }
    bool isChecked() const;
    void setChecked(bool checked);
    QCheckBox* checkBox() const { return m_checkBox; }

private:
    std::string m_name;
    std::string m_timeLeft;
    std::string m_id;
    QCheckBox* m_checkBox = nullptr;
};

// The first step of renewal by code: the renewal type, filters by group, days
// left and list length, the device list with select-all, and "Next Step".
class RedeemCenterRenewalSelectDeviceView : public ZorBaseView,
                                            public RedeemCenterRenewalSelectDeviceViewModel::Delegate {
    Q_OBJECT
public:
    // Entries beyond this many are made but hidden; they still count.
    static constexpr int kMaxShown = 2000;

    explicit RedeemCenterRenewalSelectDeviceView(QWidget* parent = nullptr);
    ~RedeemCenterRenewalSelectDeviceView() override;

    void reloadDeviceTypes();

    // RedeemCenterRenewalSelectDeviceViewModel::Delegate
    void showLoading(bool show) override;
    void setDeviceTypes(std::vector<RenewalTypeRow> types) override;
    void setDevices(std::vector<RenewalDeviceRow> devices) override;
    void finishSelection(std::string typeName, std::string mobileType, std::vector<std::string> ids) override;
    void refreshSearch() override;

    // Ids of ticked items in list order, hidden items included.
    std::vector<std::string> checkedDeviceIds() const;
    std::string currentMobileType() const;
    void clearDeviceList();
    void updateTotalDeviceLabel();

    std::vector<RedeemRenewalDeviceItem*> items() const;
    QComboBox* typeChoice() const { return m_typeChoice; }
    QComboBox* groupChoice() const { return m_groupChoice; }
    QLineEdit* daysField() const { return m_daysField; }
    QLineEdit* limitField() const { return m_limitField; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QLabel* countLabel() const { return m_countLabel; }
    QPushButton* nextButton() const { return m_nextButton; }

Q_SIGNALS:
    // Emitted from finishSelection only; the renewal page connects it to move on to the code step.
    void sigFinishSelectDevice(std::string typeName, std::string deviceType, std::vector<std::string> ids);

public Q_SLOTS:
    void onDeviceSearchConditionChanged();
    void onCbxClicked();
    void onSelectAllClicked(bool checked);
    void onNextStep();

private:
    void setupUi();
    QWidget* buildFilterColumn();
    QWidget* buildDeviceColumn();

    QComboBox* m_typeChoice = nullptr;
    QComboBox* m_groupChoice = nullptr;
    QLineEdit* m_daysField = nullptr;
    QLineEdit* m_limitField = nullptr;
    // Layout of the scroll area's content widget; its items are the list's only store of device
    // rows.
    QVBoxLayout* m_listLayout = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QLabel* m_countLabel = nullptr;
    QCheckBox* m_selectAll = nullptr;
    // Gathers the item check boxes so one slot hears every click; each rebuilt list adds to the
    // same group.
    QButtonGroup* m_buttonGroup = nullptr;
    QPushButton* m_nextButton = nullptr;
    // Copy of the last setDeviceTypes rows, in combo order, used by currentMobileType.
    std::vector<RenewalTypeRow> m_typeRows;
    std::shared_ptr<RedeemCenterRenewalSelectDeviceViewModel> m_viewModel;
};
