#pragma once
#include <string>

#include <QPointF>
#include <QPointer>

#include "BaiduMapView.h"
#include "ZorBaseView.h"
#include "ZorBaseWindow.h"

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class UserOperationCmder;

// One row of the search result list: a checkable button under the place's
// title and address.
class LocationListItem : public ZorBaseView {
    Q_OBJECT
public:
    LocationListItem(const BaiduMapView::Place& place, QWidget* parent);

    void setChecked(bool checked);
    bool isChecked() const;
    const BaiduMapView::Place& place() const { return m_place; }

Q_SIGNALS:
    void itemClicked();
    void itemSelected();
    void itemHovered();

public Q_SLOTS:
    void on_itemButton_clicked();
    void on_itemButton_toggled(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    BaiduMapView::Place m_place;
    QPushButton* m_button = nullptr;
};

// The result list under the search bar: a frameless window owned by the
// dialog, one row per place, or a hint when nothing was found. Up and Down
// walk the rows (wrapping), Return picks the current one.
class LocationListDialog : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit LocationListDialog(QWidget* owner);

    void addPlace(const BaiduMapView::Place& place);
    void clearPlaces();
    void showEmptyTips();
    void updateChecked();

    const QList<LocationListItem*>& items() const { return m_items; }
    int currentIndex() const { return m_index; }
    bool emptyTipsShown() const;

Q_SIGNALS:
    void itemHovered(LocationListItem* item);
    void itemClicked(LocationListItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QVBoxLayout* m_container = nullptr;
    QLabel* m_emptyTips = nullptr;
    QList<LocationListItem*> m_items;
    int m_index = -1;
};

// The confirmation panel: asks whether to give the place to the device.
// Modes: 0 opened from the result list, 1 for a single point, 2 done.
class LocationSaveDialog : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit LocationSaveDialog(QWidget* owner);

    void setPlace(const BaiduMapView::Place& place);
    const BaiduMapView::Place& place() const { return m_place; }
    void setMode(int mode);
    int mode() const { return m_mode; }

Q_SIGNALS:
    void back();
    void set(BaiduMapView::Place place);

public Q_SLOTS:
    void on_locationBackButton_clicked();
    void on_setButton_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    BaiduMapView::Place m_place;
    int m_mode = 0;
    QLabel* m_name = nullptr;
    QLabel* m_subName = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_set = nullptr;
    QLabel* m_done = nullptr;
};

// The virtual-location dialog of one device window (open parameter
// "device_id"): pick a point on the map, from a search or as typed
// coordinates, and give it to the device as its GPS position. A map that
// cannot be shown is reported; the device's position is then left alone and
// typed coordinates and the extra places still work.
class LocationDialog : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit LocationDialog(OpenParams params);
    ~LocationDialog() override;

    static QPointF initialPosition();
    // Typed "lng, lat" as a map point; the null point when the text is not
    // one (see VirtualLocation::parseCoordinates).
    static QPointF parseCoordinates(const QString& text);

    const std::string& deviceId() const { return m_deviceId; }
    BaiduMapView* mapView() const { return m_map; }
    LocationListDialog* listDialog() const { return m_list; }
    LocationSaveDialog* saveDialog() const { return m_save; }
    QWidget* currentPopup() const { return m_current; }
    UserOperationCmder* commander() const { return m_cmder; }
    // True once the map was found missing and the user was told.
    bool mapUnavailable() const { return m_mapUnavailable; }

public Q_SLOTS:
    void on_searchButton_clicked();
    void on_clearButton_clicked();
    void on_searchEdit_textChanged(QString text);
    void on_searchEdit_returnPressed();
    void on_baidumapView_mapClicked(QPointF point);
    void on_baidumapView_mapDrag();
    void on_baidumapView_searchCompleted(QList<BaiduMapView::Place> searchResult);
    void on_baidumapView_getLocationPositionCompleted(QPointF point);
    void on_baidumapView_loadFinished(bool ok);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    void setVirtualLocation(QPointF point);
    void showSaveDialog(const BaiduMapView::Place& place);
    void showSaveDialogForPoint(QPointF point);
    void showPopup(QWidget* popup);
    void placePopup();
    void hidePopups();
    void reportMapUnavailable();

    std::string m_deviceId;
    UserOperationCmder* m_cmder = nullptr;
    QFrame* m_searchBar = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    BaiduMapView* m_map = nullptr;
    LocationListDialog* m_list = nullptr;
    LocationSaveDialog* m_save = nullptr;
    QPointer<QWidget> m_current;
    bool m_mapUnavailable = false;
};
