#pragma once
// The controls of a cloud-phone window: title bar with the network readouts
// and the sync switch, the control bar at the right edge with its pop-up box
// for the buttons that do not fit, the picture-and-text button they use, the
// hidden text field that takes the keyboard, and the statistics overlay.
// Every widget takes its look from ":/style/cloudphonewindow.qss" (loaded by
// the window) through object names and the "hovered"/"checked" properties.
#include <QFrame>
#include <QLineEdit>
#include <QList>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class UxDefaultButton;
class PhoneBtnBox;

// The window's top strip (the window fixes its height at 46 and makes it its
// drag handle).
class TitleBar : public QFrame {
    Q_OBJECT
public:
    explicit TitleBar(QWidget* parent = nullptr);

    // The device's name, elided when the bar is narrow; the whole name is
    // the tooltip.
    void setName(const QString& name);
    QString name() const;
    // Shows the readout; 60 ms and more in the warning colour.
    void setDelay(int ms);
    // Shows the readout (percent); 5.00 and more in the warning colour.
    void setPacketLoss(double rate);
    // The switch's state and its label ("Stop Sync" while on).
    void setSyncState(bool on);
    bool syncOn() const { return m_syncOn; }
    // true: the switch is set on and shown; false: hidden.
    void setSyncSwitchVisible(bool visible);

Q_SIGNALS:
    void sigMinimized();
    void sigMaximized();
    void sigClosed();
    void sigSyncSwitch(bool bOpen);

private:
    static int readoutWidth(const QLabel* label, const QString& widest);

    QLabel* m_name = nullptr;
    QLabel* m_delay = nullptr;
    QLabel* m_packetLoss = nullptr;
    UxDefaultButton* m_sync = nullptr;
    bool m_syncOn = false;
};

// A picture above a short text; toggles "checked" on press and emits clicked
// on release.
class TextImageButton : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered)
    Q_PROPERTY(bool checked READ checked WRITE setChecked)
public:
    explicit TextImageButton(const QString& text, QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    QString text() const;
    void setText(const QString& text);
    qreal opacity() const;

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QGraphicsOpacityEffect* m_effect = nullptr;
    QLabel* m_text = nullptr;
    bool m_hovered = false;
    bool m_checked = false;
};

// The buttons the control bar and its pop-up box share, made in their order
// with their object names; each box wires them to its own signals.
struct CloudPhoneToolButtons {
    TextImageButton* root = nullptr;
    TextImageButton* quality = nullptr;
    TextImageButton* flashPhone = nullptr;
    TextImageButton* location = nullptr;
    TextImageButton* shake = nullptr;
    TextImageButton* snapshot = nullptr;
    TextImageButton* ipProxy = nullptr;
    TextImageButton* lockRotation = nullptr;
    TextImageButton* clipBoard = nullptr;
    QList<TextImageButton*> all() const;
};

// The control bar at the window's right edge (the window fixes its width at
// 46). When it is shorter than it needs, the collapsible buttons move into a
// pop-up box opened by the "box" button.
class PhoneCtrlBar : public QFrame {
    Q_OBJECT
public:
    explicit PhoneCtrlBar(QWidget* parent = nullptr);

    // The height the bar needs with every button shown.
    int fullHeight() const { return m_fullHeight; }
    bool isCollapsed() const { return m_collapsed; }
    PhoneBtnBox* btnBox() const { return m_btnBox; }

public Q_SLOTS:
    void setRoot(bool root);
    void openBtnBox();
    void setLockRotation(bool vertical);

Q_SIGNALS:
    void sigReboot();
    void sigVolume(bool bAdd);
    void sigRoot(bool root);
    void sigQuality();
    void sigLocation();
    void sigShake();
    void sigSnapshot();
    void sigIPProxy();
    void sigTask();
    void sigHome();
    void sigBack();
    void sigFlashPhone();
    // 1: collapsed (the "box" button shows), 0: every button shows.
    void sigStatusChanged(int status);
    void sigLockRotation(bool bVertical);
    void sigClipBoard();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CloudPhoneToolButtons m_buttons;
    QPushButton* m_boxButton = nullptr;
    PhoneBtnBox* m_btnBox = nullptr;
    int m_fullHeight = 0;
    bool m_collapsed = false;
};

// The pop-up holding the control bar's collapsible buttons; hides itself when
// it loses activation.
class PhoneBtnBox : public QWidget {
    Q_OBJECT
public:
    explicit PhoneBtnBox(QWidget* parent = nullptr);

public Q_SLOTS:
    void setRoot(bool root);
    void setLockRotation(bool vertical);

Q_SIGNALS:
    void sigReboot();
    void sigVolume(bool bAdd);
    void sigRoot(bool root);
    void sigQuality();
    void sigLocation();
    void sigShake();
    void sigSnapshot();
    void sigIPProxy();
    void sigFlashPhone();
    void sigLockRotation(bool bVertical);
    void sigClipBoard();

protected:
    bool event(QEvent* event) override;

private:
    CloudPhoneToolButtons m_buttons;
};

// The hidden 1 x 1 field that holds the window's keyboard focus: every key
// press is announced before the field handles it.
class InputLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit InputLineEdit(QWidget* parent = nullptr);

    // True once for the key press this field announced last: a key the field
    // does not accept travels on to its parent as the same event, and must
    // not count twice there.
    bool takeAnnounced(const QEvent* event);

Q_SIGNALS:
    void sigKeyPress(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const QEvent* m_announced = nullptr;
    int m_announcedKey = 0;
};

// The network-statistics strip that follows the window's top-left corner.
class DebugWidget : public QWidget {
    Q_OBJECT
public:
    explicit DebugWidget(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QLabel* m_label = nullptr;
};
