#pragma once
// Parts shared by the device transfer and device lending windows: the
// multi-select device picker, the paged record list, the captcha countdown
// button, the security-verification page and the tabbed start page.
#include <functional>
#include <string>
#include <vector>

#include <QFrame>
#include <QList>
#include <QObject>
#include <QString>

#include "CheckItemGroup.h"
#include "CheckableItem.h"
#include "CommonDataType.h"

class ElidedLineLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class UxDefaultButton;
class ZorBaseWindow;

// What a device row of a picker shows and does: check box, name (elided,
// plain text) and the rental time left. A row that may not be picked has its
// box disabled and its item-enabled flag false. The row classes are
// CheckableItems that take this as their second base.
class DevicePickRow {
public:
    const CommonDataType::Device& device() const { return m_device; }
    // Shows the new record's name and time; the selectable state stays.
    void updateDevice(const CommonDataType::Device& device);
    // Flips (toggle) or sets the box; nothing on a row that may not be picked.
    // The rows' own setChecked is this one: CheckableItem's of the same name
    // only stores the flag, which a change of the box sets.
    void toggle();
    void setChecked(bool on);

    // The row itself.
    CheckableItem* item() const { return m_item; }
    QCheckBox* checkBox() const { return m_box; }
    ElidedLineLabel* nameLabel() const { return m_name; }
    QLabel* timeLabel() const { return m_time; }

protected:
    explicit DevicePickRow(const CommonDataType::Device& device);
    ~DevicePickRow() = default;
    // Lays the row out on item (the row itself). A change of the box sets
    // the row's checked flag and emits sigChecked, then sigClicked for the
    // check group's bookkeeping.
    void setupUi(CheckableItem* item, bool selectable);

private:
    CheckableItem* m_item = nullptr;
    QCheckBox* m_box = nullptr;
    ElidedLineLabel* m_name = nullptr;
    QLabel* m_time = nullptr;
    CommonDataType::Device m_device;
};

// A row of the lending picker: a device whose "can_accredit" is false cannot
// be picked.
class AccreditDeviceItem : public CheckableItem, public DevicePickRow {
    Q_OBJECT
public:
    explicit AccreditDeviceItem(const CommonDataType::Device& device);

    // Ticks or clears the box, unless the row may not be picked.
    void setChecked(bool on) { DevicePickRow::setChecked(on); }
};

// The device picker: "No Devices" while empty, else "Select All" above the
// rows. Handed the whole device list again and again, it rebuilds its rows
// (dropping every tick) only when the set of devices changed (and, when it
// honours "can_accredit", when a device's flag changed); otherwise it
// refreshes the rows in place and keeps the ticks. A subclass makes the rows.
class DevicePickList : public QFrame {
    Q_OBJECT
public:
    // honourCanAccredit: a change of a device's "can_accredit" rebuilds.
    // The subclass builds the list with setupList.
    DevicePickList(QWidget* parent, bool honourCanAccredit);

    void setDevices(const std::vector<CommonDataType::Device>& devices);
    std::vector<std::string> checkedIds() const;

    QLabel* emptyLabel() const { return m_empty; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QListWidget* listWidget() const { return m_list; }

Q_SIGNALS:
    void sigSelectionChanged();

public Q_SLOTS:
    void checkAll();

protected:
    // Lays the list out: the empty label, "Select All" and the rows (texts
    // translated in the subclass's context).
    void setupList(const QString& emptyText, const QString& selectAllText);
    // The row for device; the list adopts it.
    virtual DevicePickRow* createRow(const CommonDataType::Device& device) = 0;
    // The rows in list order.
    QList<DevicePickRow*> pickRows() const;
    // The rows (or only the ticked ones) that are of class Row.
    template <class Row>
    QList<Row*> rowsOf(bool checkedOnly) const
    {
        QList<Row*> out;
        for (DevicePickRow* row : pickRows()) {
            auto* typed = qobject_cast<Row*>(row->item());
            if (typed && (!checkedOnly || typed->isChecked()))
                out << typed;
        }
        return out;
    }
    // True when the number of devices or one of their ids differs from the
    // list of the last rebuild.
    bool isChanged(const std::vector<CommonDataType::Device>& devices) const;

private:
    // isChanged, or (when honoured) a device's "can_accredit" changed.
    bool devicesChanged(const std::vector<CommonDataType::Device>& devices) const;
    void clear();
    void addDevice(const CommonDataType::Device& device);
    void updateSelectAll();

    bool m_honourCanAccredit;
    QLabel* m_empty = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QListWidget* m_list = nullptr;
    CheckItemGroup m_group;
    std::vector<CommonDataType::Device> m_devices;
};

// A vertically scrolled list filled page by page (pages from 0). Reaching the
// bottom asks for the next page unless a page is under way or an empty page
// came back. A page not after the last one shown is dropped. The owner sets
// loading when it asks and clears it when a page came back.
class PagedRecordList : public QFrame {
    Q_OBJECT
public:
    // The subclass builds the list with setupList.
    explicit PagedRecordList(QWidget* parent);

    // Empties the list (rows taken off the screen), clears both flags and
    // shows nothing for page -1; a new hidden empty label is added.
    virtual void reset();
    void setLoading(bool on) { m_loading = on; }
    void setNoMore(bool on) { m_noMore = on; }
    void setNoRecordVisible(bool on);

    bool loading() const { return m_loading; }
    bool noMore() const { return m_noMore; }
    int lastPage() const { return m_lastPage; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* emptyLabel() const { return m_empty; }
    // The rows now in the list (the empty label and stretches left out).
    QList<QWidget*> rowWidgets() const;
    // Those rows that are of class T.
    template <class T>
    QList<T*> rowsOf() const
    {
        QList<T*> out;
        for (QWidget* w : rowWidgets()) {
            if (auto* row = qobject_cast<T*>(w))
                out << row;
        }
        return out;
    }

    // Asks for the next page as a scroll to the bottom does (same checks).
    void requestNextPage();
    // A page came back (after its rows were added): loading ends; an empty
    // page ends the list, and an empty first page shows the empty label.
    void finishPage(int page, bool empty);

Q_SIGNALS:
    void sigGetRecords(int page);

protected:
    // The scroll area and its column, with the hidden empty label.
    void setupList(const QString& emptyText);
    // True (and the page becomes the last one) when page is after the last.
    bool takePage(int page);
    void addRow(QWidget* row);
    void addStretch();

private:
    void onScrolled(int value);

    QString m_emptyText;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_empty = nullptr;
    int m_lastPage = -1;
    bool m_loading = false;
    bool m_noMore = false;
};

// The "Get Captcha" button's countdown, driven by its window's timer:
// disabled and "retry in %1s" while it runs, enabled with the button's own
// text when it ends. The window updates the text after each step.
class CaptchaCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepMs = 1000;

    // Texts already translated in the owner's context; retryText holds "%1".
    // timer is the window's; its timeout is the window's to connect.
    CaptchaCountdown(UxDefaultButton* button, QTimer* timer, const QString& idleText, const QString& retryText);

    // Disables the button and starts the timer.
    void start(int seconds);
    // One step: a second less; at the end the button is enabled and the
    // timer stopped.
    void tick();
    // The idle text on an enabled button, else the seconds left.
    void updateText();
    int secondsLeft() const { return m_seconds; }
    QTimer* timer() const { return m_timer; }

private:
    UxDefaultButton* m_button;
    QTimer* m_timer;
    QString m_idleText;
    QString m_retryText;
    int m_seconds = 0;
};

// The security-verification page: own number (read-only), captcha field with
// its button, "Previous Step" and "OK". Texts are looked up in context.
struct VerificationPage {
    QWidget* page = nullptr;
    QLineEdit* ownPhone = nullptr;
    QLineEdit* captcha = nullptr;
    UxDefaultButton* captchaButton = nullptr;
    UxDefaultButton* previousButton = nullptr;
    UxDefaultButton* okButton = nullptr;
};
VerificationPage buildVerificationPage(QWidget* parent, const char* context, const char* explanation);

// The start page: a column of two tab buttons beside the inner stack, and the
// "Next Step" button under them. The current tab's button is the disabled
// one; a click on a tab shows its inner page.
struct TabbedStartPage {
    QWidget* page = nullptr;
    UxDefaultButton* firstTab = nullptr;
    UxDefaultButton* secondTab = nullptr;
    QStackedWidget* inner = nullptr;
    UxDefaultButton* nextButton = nullptr;
};
TabbedStartPage buildTabbedStartPage(QWidget* parent, const QString& firstTab, const QString& secondTab,
                                     const QString& nextText);

// Two tab buttons whose disabled one marks the shown page of stack.
void linkTabs(UxDefaultButton* first, UxDefaultButton* second, QStackedWidget* stack);

// The picker's column: its caption, the bordered "devicelist" box holding the
// picker, and the count label under it (returned in *count).
QWidget* buildDeviceColumn(QWidget* parent, const QString& caption, DevicePickList* picker, QLabel** count);

// A label ("tag" unless named otherwise) that shows its text as plain text.
QLabel* newPlainLabel(const QString& text, QWidget* parent, const char* objectName = "tag");
// A one-line field of the given name and fixed size, accepting only pattern.
QLineEdit* newNumberEdit(QWidget* parent, const char* objectName, int width, const QString& pattern);
