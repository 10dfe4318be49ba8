#pragma once
#include <memory>
#include <string>

#include <QPixmap>

#include "DeviceThumbnailItemViewModel.h"
#include "ZorBaseView.h"

class ElidedCheckBox;
class QGridLayout;
class QLabel;
class RoundLabel;

// One device in the thumbnail grid: its latest screenshot with what keeps it
// from being used drawn over it (status overlay, fault badge, markers,
// lending label), and below it the name with the selection tick and the
// recharge-type icon. Grids hold thousands of tiles, so a tile is one widget
// that paints its picture, with the check box as its only child at first;
// each overlay part is made when first needed. Styled by the grid's sheet
// through the object names.
class DeviceThumbnailItemView : public ZorBaseView, public DeviceThumbnailItemViewModel::Delegate {
    Q_OBJECT
public:
    // Frame sizes of the size modes (0 medium, 1 big, 2 small), landscape.
    static QSize landscapeSize(int mode);

    DeviceThumbnailItemView(QWidget* parent, OpenParams params);
    ~DeviceThumbnailItemView() override;

    std::string deviceId() const;
    bool isChecked() const;
    // Emits no click.
    void setChecked(bool checked);
    bool isNormalState() const { return m_overlayKind == DeviceThumbnailItemViewModel::kOverlayNone; }
    void setThumbnailSize(int mode);
    void rotate();
    bool isLandscape() const { return m_landscape; }
    // The picture's area at the top of the tile, in its orientation.
    QSize frameSize() const { return m_frameSize; }
    // The screenshot painted now: null while the overlay shows and after it
    // until a screenshot arrives or the tile turns.
    QPixmap shownPicture() const { return m_shown; }

    const std::shared_ptr<DeviceThumbnailItemViewModel>& viewModel() const { return m_viewModel; }

    void setThumbnail(QPixmap portrait, QPixmap landscape) override;
    void setStatus(int kind, QString text) override;
    void setMarker(int kind, bool visible) override;
    void setFault(int kind, QString text) override;
    void hideMarkers() override;
    void setName(std::string name) override;
    QSize thumbnailSize() override;
    void updateAccreditLabel() override;
    void setIcon(std::string url) override;
    void setSelectedState(bool selected) override;
    bool showsPicture() const override { return !m_shown.isNull(); }

Q_SIGNALS:
    void sigCbxClicked(bool checked);
    void sigClicked();

public Q_SLOTS:
    void onCbxClicked(bool checked);
    void onClicked();
    void onIconDownloaded(bool success, std::string url, std::string out_content);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Hands a downloaded icon to every tile waiting for it, once.
    static void deliverIcon(bool success, const std::string& url, std::string content);
    void confirmOperation(const std::string& op);
    void showStoredPicture();
    void updatePicture();
    void applyFrameSize();
    void placeNameRow();
    bool isSmall() const;
    // The overlay parts, made on first use.
    QGridLayout* overlayGrid();
    void stackOverlayParts();
    QLabel* newMarker(const char* objectName, Qt::Alignment alignment);
    QLabel* statusMarker();
    QLabel* expiringMarker();
    QLabel* accreditLabel();
    void makeFaultOverlay();
    void makeBadge();
    QLabel* iconLabel();

    std::shared_ptr<DeviceThumbnailItemViewModel> m_viewModel;
    ElidedCheckBox* m_cbx = nullptr;
    QSize m_frameSize;
    bool m_landscape = false;
    // The latest screenshot in both orientations, and what is painted.
    QPixmap m_portraitPicture;
    QPixmap m_landscapePicture;
    QPixmap m_shown;
    QWidget* m_frame = nullptr;
    QWidget* m_faultWidget = nullptr;
    QLabel* m_faultIcon = nullptr;
    QLabel* m_faultLabel = nullptr;
    QWidget* m_badgeHolder = nullptr;
    QWidget* m_badge = nullptr;
    RoundLabel* m_badgeDot = nullptr;
    QLabel* m_badgeText = nullptr;
    QLabel* m_statusMarker = nullptr;
    QLabel* m_expiringMarker = nullptr;
    QLabel* m_accreditLabel = nullptr;
    QLabel* m_icon = nullptr;
    int m_overlayKind = DeviceThumbnailItemViewModel::kOverlayNone;
    int m_sizeMode = 0;
    std::string m_iconUrl;
};
