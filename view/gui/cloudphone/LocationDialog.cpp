#include "LocationDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "Log.h"
#include "UserOperationCmder.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"

namespace {

// A place's title or address: word-wrapped plain text (it may come from a web page).
QLabel* newPlaceLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}

// ---------------------------------------------------------------------------
// LocationListItem

LocationListItem::LocationListItem(const BaiduMapView::Place& place, QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_place(place)
{
    setObjectName(QStringLiteral("LocationListItem"));
    loadStyleSheet(QStringLiteral(":/style/locationlistitem.qss"));
    setFixedWidth(766);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);

    QGridLayout* grid = newGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    setLayout(grid);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("itemButton"));
    m_button->setCheckable(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setMouseTracking(true);
    m_button->installEventFilter(this);
    grid->addWidget(m_button, 0, 0);

    auto* label = new QWidget(this);
    label->setObjectName(QStringLiteral("itemLabel"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(label);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(11, 6, 0, 6);
    column->addWidget(newPlaceLabel(QStringLiteral("nameLabel"), place.title, label));
    column->addWidget(newPlaceLabel(QStringLiteral("subNameLabel"), place.address, label));
    grid->addWidget(label, 0, 0);

    QMetaObject::connectSlotsByName(this);
}

void LocationListItem::setChecked(bool checked)
{
    m_button->setChecked(checked);
}

bool LocationListItem::isChecked() const
{
    return m_button->isChecked();
}

void LocationListItem::on_itemButton_clicked()
{
    emit itemClicked();
}

void LocationListItem::on_itemButton_toggled(bool checked)
{
    if (checked)
        emit itemSelected();
}

bool LocationListItem::eventFilter(QObject* watched, QEvent* event)
{
    // The button covers the row: its mouse movement is the row's.
    if (watched == m_button && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter))
        emit itemHovered();
    return ZorBaseView::eventFilter(watched, event);
}

void LocationListItem::mouseMoveEvent(QMouseEvent* event)
{
    emit itemHovered();
    ZorBaseView::mouseMoveEvent(event);
}

void LocationListItem::enterEvent(QEvent* event)
{
    emit itemHovered();
    ZorBaseView::enterEvent(event);
}

// ---------------------------------------------------------------------------
// LocationListDialog

LocationListDialog::LocationListDialog(QWidget* owner)
    : ZorBaseWindow(OpenParams(), false)
{
    // Owned by the dialog, still a frameless window of its own.
    setParent(owner, windowFlags());
    setObjectName(QStringLiteral("LocationListDialog"));
    loadStyleSheet(QStringLiteral(":/style/locationlistdialog.qss"));

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_3"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("locationListDialog"));
    m_container = new QVBoxLayout(body);
    m_container->setObjectName(QStringLiteral("listContainer"));
    m_container->setContentsMargins(0, 1, 0, 0);
    m_container->setSpacing(0);
    m_emptyTips = new QLabel(tr("The relevant place is not found, please search again."), body);
    m_emptyTips->setObjectName(QStringLiteral("emptyTips"));
    m_emptyTips->setMinimumSize(338, 135);
    m_emptyTips->setAlignment(Qt::AlignCenter);
    m_emptyTips->hide();
    m_container->addWidget(m_emptyTips);
    outer->addWidget(body);
}

void LocationListDialog::addPlace(const BaiduMapView::Place& place)
{
    m_emptyTips->hide();
    auto* item = new LocationListItem(place, m_container->parentWidget());
    m_container->addWidget(item);
    m_items.append(item);
    connect(item, &LocationListItem::itemHovered, this, [this, item] {
        m_index = m_items.indexOf(item);
        updateChecked();
        emit itemHovered(item);
    });
    connect(item, &LocationListItem::itemSelected, this, [this, item] { emit itemHovered(item); });
    connect(item, &LocationListItem::itemClicked, this, [this, item] { emit itemClicked(item); });
}

void LocationListDialog::clearPlaces()
{
    for (LocationListItem* item : m_items)
        delete item;
    m_items.clear();
    m_emptyTips->hide();
    m_index = -1;
}

void LocationListDialog::showEmptyTips()
{
    m_emptyTips->show();
}

bool LocationListDialog::emptyTipsShown() const
{
    return !m_emptyTips->isHidden();
}

void LocationListDialog::updateChecked()
{
    for (LocationListItem* item : m_items)
        item->setChecked(false);
    const int count = m_items.size();
    if (count == 0)
        return;
    int index = m_index;
    if (index < 0)
        index += count;
    if (index >= count)
        index %= count;
    if (index < 0) // an index far below -1 never reaches here; kept safe
        index = 0;
    m_index = index;
    m_items.at(index)->setChecked(true);
}

void LocationListDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        m_index = std::max(m_index - 1, -1);
        updateChecked();
        break;
    case Qt::Key_Down:
        ++m_index;
        updateChecked();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_index >= 0 && m_index < m_items.size())
            emit itemClicked(m_items.at(m_index));
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void LocationListDialog::leaveEvent(QEvent* event)
{
    m_index = -1;
    for (LocationListItem* item : m_items)
        item->setChecked(false);
    ZorBaseWindow::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// LocationSaveDialog

LocationSaveDialog::LocationSaveDialog(QWidget* owner)
    : ZorBaseWindow(OpenParams(), false)
{
    setParent(owner, windowFlags());
    setObjectName(QStringLiteral("LocationSaveDialog"));
    loadStyleSheet(QStringLiteral(":/style/locationsavedialog.qss"));
    setFixedSize(293, 191);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 30, 20, 30);
    column->setSpacing(0);
    auto* title = new QLabel(tr("Set this position as a system virtual location?"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    column->addWidget(title);
    column->addSpacing(15);
    m_name = newPlaceLabel(QStringLiteral("nameLabel"), QString(), this);
    m_subName = newPlaceLabel(QStringLiteral("subNameLabel"), QString(), this);
    column->addWidget(m_name);
    column->addWidget(m_subName);
    column->addStretch();

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bottomwidget"));
    bottom->setFixedHeight(28);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_back = new UxDefaultButton(bottom);
    m_back->setObjectName(QStringLiteral("locationBackButton"));
    m_back->setText(tr("Back"));
    m_set = new UxDefaultButton(bottom);
    m_set->setObjectName(QStringLiteral("setButton"));
    m_set->setFixedSize(100, 28);
    m_set->setAutoDefault(true);
    m_set->setText(tr("Set up"));
    m_done = new QLabel(tr("Set up success"), bottom);
    m_done->setObjectName(QStringLiteral("doneLabel"));
    row->addWidget(m_back);
    row->addStretch();
    row->addWidget(m_set);
    row->addWidget(m_done);
    row->addStretch();
    column->addWidget(bottom);

    QMetaObject::connectSlotsByName(this);
    setMode(0);
}

void LocationSaveDialog::setPlace(const BaiduMapView::Place& place)
{
    m_place = place;
    m_name->setText(place.title);
    m_subName->setText(place.address);
}

void LocationSaveDialog::setMode(int mode)
{
    const int previous = m_mode;
    m_mode = mode;
    m_done->setVisible(mode == 2);
    m_set->setVisible(mode == 0 || mode == 1);
    m_back->setVisible(!(mode == 1 || (mode == 2 && previous == 1)));
}

void LocationSaveDialog::on_locationBackButton_clicked()
{
    emit back();
}

void LocationSaveDialog::on_setButton_clicked()
{
    setMode(2);
    emit set(m_place);
}

void LocationSaveDialog::keyPressEvent(QKeyEvent* event)
{
    // A hidden button still reacts to its key.
    if (event->key() == Qt::Key_Escape) {
        m_back->click();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_set->click();
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// LocationDialog

LocationDialog::LocationDialog(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
    const auto it = initParams().find("device_id");
    m_deviceId = it == initParams().end() ? std::string() : it->second;
    if (m_deviceId.empty())
        LOG_WARN("virtual location opened without a device id");

    m_cmder = new UserOperationCmder(this);
    m_cmder->setTargetDevices({ m_deviceId });

    setupUi();
    m_list = new LocationListDialog(this);
    m_save = new LocationSaveDialog(this);

    connect(m_list, &LocationListDialog::itemHovered, this,
            [this](LocationListItem* item) { m_map->markOn(item->place().point); });
    connect(m_list, &LocationListDialog::itemClicked, this, [this](LocationListItem* item) {
        showSaveDialog(item->place());
        m_save->setMode(0);
    });
    connect(m_save, &LocationSaveDialog::back, this, [this] { showPopup(m_list); });
    connect(m_save, &LocationSaveDialog::set, this,
            [this](const BaiduMapView::Place& place) { setVirtualLocation(place.point); });

    QMetaObject::connectSlotsByName(this);
}

LocationDialog::~LocationDialog() = default;

void LocationDialog::setupUi()
{
    setObjectName(QStringLiteral("LocationDialog"));
    loadStyleSheet(QStringLiteral(":/style/locationdialog.qss"));
    setFixedSize(770, 500);
    setWindowTitle(tr("Virtual location"));

    QVBoxLayout* column = newVBoxLayout();
    setLayout(column);

    DialogTitleBarLook look;
    look.barName = QStringLiteral("title");
    look.closeAlignment = Qt::AlignCenter;
    column->addWidget(newDialogTitleBar(this, tr("Virtual location"), look));

    m_searchBar = new QFrame(this);
    m_searchBar->setObjectName(QStringLiteral("searchwidget"));
    m_searchBar->setFixedHeight(39);
    auto* row = new QHBoxLayout(m_searchBar);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(15);
    m_searchEdit = new QLineEdit(m_searchBar);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(tr("Please enter virtual location information"));
    m_clearButton = new UxDefaultButton(m_searchBar);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->setFixedSize(13, 13);
    m_clearButton->hide();
    m_searchButton = new UxDefaultButton(m_searchBar);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setFixedSize(60, 27);
    m_searchButton->setText(tr("Search"));
    // Return in the search field searches and ends there: the line edit
    // would pass it on to the dialog, and so to the pop-up the search opened.
    m_searchEdit->installEventFilter(this);
    row->addWidget(m_searchEdit);
    row->addWidget(m_clearButton, 0, Qt::AlignCenter);
    row->addWidget(m_searchButton, 0, Qt::AlignCenter);
    column->addWidget(m_searchBar);

    m_map = new BaiduMapView(this);
    m_map->setObjectName(QStringLiteral("baidumapView"));
    column->addWidget(m_map);
}

QPointF LocationDialog::initialPosition()
{
    return VirtualLocation::initialPosition();
}

QPointF LocationDialog::parseCoordinates(const QString& text)
{
    return VirtualLocation::parseCoordinates(text);
}

void LocationDialog::on_baidumapView_loadFinished(bool ok)
{
    if (!ok) {
        reportMapUnavailable();
        return;
    }
    QPointer<LocationDialog> self(this);
    m_map->checkError([self](bool failed) {
        if (!self)
            return;
        if (failed)
            self->reportMapUnavailable();
        else
            self->m_map->markAndMoveTo(initialPosition());
    });
}

void LocationDialog::reportMapUnavailable()
{
    // The device keeps its position: nothing was chosen.
    if (m_mapUnavailable)
        return;
    m_mapUnavailable = true;
    LOG_WARN("virtual location: the map is unavailable for device {}", m_deviceId);
    showToast(tr("The map could not be loaded. Enter coordinates as \"longitude, latitude\" or search for a city."),
              false);
}

void LocationDialog::on_searchButton_clicked()
{
    const QString text = m_searchEdit->text();
    m_list->clearPlaces();
    if (text.isEmpty())
        return;
    const QPointF point = parseCoordinates(text);
    if (!point.isNull()) {
        m_map->markAndMoveTo(point);
        showSaveDialogForPoint(point);
        return;
    }
    showPopup(m_list);
    m_map->search(text);
}

void LocationDialog::on_clearButton_clicked()
{
    m_clearButton->hide();
    m_searchEdit->clear();
    hidePopups();
}

void LocationDialog::on_searchEdit_textChanged(QString text)
{
    m_clearButton->setVisible(!text.isEmpty());
}

void LocationDialog::on_searchEdit_returnPressed()
{
    m_searchButton->click();
    m_searchEdit->clearFocus();
}

void LocationDialog::on_baidumapView_mapClicked(QPointF point)
{
    m_searchEdit->setText(VirtualLocation::pointText(point));
    showSaveDialogForPoint(point);
}

void LocationDialog::on_baidumapView_mapDrag()
{
    if (m_current == m_save && m_save->mode() == 2)
        hidePopups();
}

void LocationDialog::on_baidumapView_searchCompleted(QList<BaiduMapView::Place> searchResult)
{
    if (searchResult.isEmpty()) {
        m_list->showEmptyTips();
        return;
    }
    QList<QPointF> points;
    for (const BaiduMapView::Place& place : searchResult) {
        m_list->addPlace(place);
        points << place.point;
    }
    m_map->scaleToFit(points);
}

void LocationDialog::on_baidumapView_getLocationPositionCompleted(QPointF point)
{
    setVirtualLocation(point);
    m_map->markAndMoveTo(point);
}

void LocationDialog::setVirtualLocation(QPointF point)
{
    if (!VirtualLocation::validPoint(point)) {
        LOG_WARN("virtual location: invalid point not sent");
        return;
    }
    const QPointF gps = VirtualLocation::bd09ToWgs84(point);
    m_cmder->setLocation(gps.x(), gps.y());
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior("gps_set_successfully", nlohmann::json());
}

void LocationDialog::showSaveDialog(const BaiduMapView::Place& place)
{
    m_save->setPlace(place);
    m_map->markAndMoveTo(place.point);
    showPopup(m_save);
}

void LocationDialog::showSaveDialogForPoint(QPointF point)
{
    BaiduMapView::Place place;
    place.title = QObject::tr("longitude") + VirtualLocation::coordinateText(point.x());
    place.address = QObject::tr("latitude") + VirtualLocation::coordinateText(point.y());
    place.point = point;
    showSaveDialog(place);
    m_save->setMode(1);
}

void LocationDialog::showPopup(QWidget* popup)
{
    popup->show();
    // A window manager may stack a pop-up mapped again under the dialog that
    // has the focus (the second search's list): it is raised every time.
    popup->raise();
    QPointer<QWidget> previous = m_current;
    m_current = popup;
    placePopup();
    if (previous && previous != popup) {
        // On the next turn, so that the window system never sees no pop-up.
        QTimer::singleShot(0, previous.data(), [previous, this] {
            if (previous && previous != m_current)
                previous->hide();
        });
    }
}

void LocationDialog::placePopup()
{
    if (!m_current)
        return;
    const QRect bar = m_searchBar->geometry();
    m_current->move(mapToGlobal(bar.bottomLeft() + QPoint(0, 2)));
}

void LocationDialog::hidePopups()
{
    m_list->hide();
    m_save->hide();
    m_current = nullptr;
}

bool LocationDialog::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Takes the keyboard focus back from the pop-ups' windows.
        grabKeyboard();
        releaseKeyboard();
    }
    return ZorBaseWindow::event(event);
}

bool LocationDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_searchEdit_returnPressed();
            return true;
        }
    }
    return ZorBaseWindow::eventFilter(watched, event);
}

void LocationDialog::keyPressEvent(QKeyEvent* event)
{
    if (m_current)
        QCoreApplication::sendEvent(m_current, event);
    ZorBaseWindow::keyPressEvent(event);
}

void LocationDialog::moveEvent(QMoveEvent* event)
{
    ZorBaseWindow::moveEvent(event);
    placePopup();
}

void LocationDialog::closeEvent(QCloseEvent* event)
{
    hidePopups();
    m_searchEdit->clear();
    ZorBaseWindow::closeEvent(event);
}
