/*
 * Builds the controls of a cloud-phone window: a title bar with the phone name, network readouts,
 * a sync switch and window buttons; a vertical control bar of icon-and-text buttons; a floating
 * box that repeats the bar's collapsible buttons; a key-tracking line edit; and a debug overlay
 * that follows its host. The bar and the box create their shared buttons through newToolButtons
 * and wire them through connectToolButtons, so both emit the same signals. The bar forwards every
 * signal of its box and keeps the root and rotation-lock state of both in step. Whether the bar
 * collapses into the box is decided in resizeEvent, against a height measured once when the bar is
 * built.
 */
#include "CloudPhoneControls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextDocument>
#include <QLabel>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace {

constexpr int kBarWidth = 46;
constexpr int kBarSpacing = 8;
constexpr int kNavButtonSize = 24;
constexpr int kWindowButtonSize = 13;
constexpr int kWindowButtonSpacing = 26;
constexpr int kReadoutSpacing = 24;
constexpr int kReadoutHeight = 20;
// A delay of this many milliseconds or more, or a packet loss of 5.0 percent or more, is shown in
// kWarn; lower readings are shown in kGood.
constexpr int kWarnDelayMs = 60;
constexpr double kWarnPacketLoss = 5.0;
constexpr int kDebugOffsetY = 70;

const char* const kGood = "#6D52F7";
const char* const kWarn = "#F09A37";

// The readout labels use rich text, so the tag takes effect; for example, coloured("Delay:30ms",
// kGood) yields <font color=#6D52F7>Delay:30ms</font>.
QString coloured(const QString& text, const char* colour)
{
    return QStringLiteral("<font color=%1>%2</font>").arg(QLatin1String(colour), text);
}

// Source texts of the lock button: its label names what the next click does.
const char* lockText(bool vertical)
{
    // The strings are only marked for translation here; callers pass the result to
    // QCoreApplication::translate with their own context.
    return vertical ? QT_TRANSLATE_NOOP("PhoneCtrlBar", "Lock horisontal")
                    : QT_TRANSLATE_NOOP("PhoneCtrlBar", "Lock vertical");
}

UxDefaultButton* newNavButton(QWidget* parent, const char* name, int size)
{
    auto* button = new UxDefaultButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size, size);
    // With NoFocus, a click never moves keyboard focus onto the button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The collapsible buttons in their order, translated in the owner's context
// and added to its layout.
CloudPhoneToolButtons newToolButtons(QWidget* owner, QVBoxLayout* layout, const char* context)
{
    auto make = [&](const char* text, const char* name) {
        auto* button = new TextImageButton(QCoreApplication::translate(context, text), owner);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(kBarWidth);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    CloudPhoneToolButtons b;
    b.root = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "Root"), "root");
    b.quality = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "Quality"), "quality");
    b.flashPhone = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "Flash Phone"), "flashphone");
    b.location = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "Location"), "location");
    b.shake = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "Shake"), "shake");
    b.snapshot = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "Snapshot"), "snapshot");
    b.ipProxy = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "IPProxy"), "ipproxy");
    // The button starts with lockText(false) and unchecked, which is the same state that
    // applyLockRotation(false) sets.
    b.lockRotation = make(lockText(false), "lockrotation");
    b.clipBoard = make(QT_TRANSLATE_NOOP("PhoneCtrlBar", "ClipBoard"), "clipboard");
    return b;
}

// The signals both the bar and the box emit for the same buttons.
template <typename Owner>
void connectToolButtons(const CloudPhoneToolButtons& b, Owner* owner)
{
    // mousePressEvent toggles the checked state before mouseReleaseEvent emits clicked, so the
    // signal carries the new state.
    QObject::connect(b.root, &TextImageButton::clicked, owner,
                     [owner, root = b.root] { Q_EMIT owner->sigRoot(root->checked()); });
    QObject::connect(b.quality, &TextImageButton::clicked, owner, &Owner::sigQuality);
    QObject::connect(b.flashPhone, &TextImageButton::clicked, owner, &Owner::sigFlashPhone);
    QObject::connect(b.location, &TextImageButton::clicked, owner, &Owner::sigLocation);
    QObject::connect(b.shake, &TextImageButton::clicked, owner, &Owner::sigShake);
    QObject::connect(b.snapshot, &TextImageButton::clicked, owner, &Owner::sigSnapshot);
    QObject::connect(b.ipProxy, &TextImageButton::clicked, owner, &Owner::sigIPProxy);
    QObject::connect(b.clipBoard, &TextImageButton::clicked, owner, &Owner::sigClipBoard);
}

void applyLockRotation(const CloudPhoneToolButtons& b, const char* context, bool vertical)
{
    // The text and the checked state change together: checked means vertical is locked, and the
    // label then offers horizontal.
    b.lockRotation->setText(QCoreApplication::translate(context, lockText(vertical)));
    b.lockRotation->setChecked(vertical);
}

} // namespace

// ---------------------------------------------------------------- TitleBar

TitleBar::TitleBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("titlebar"));
    // The order from left to right is: the name, which takes the spare width, then a stretch,
    // packet loss, delay, sync, and the minimise, maximise and close buttons.
    auto* layout = newHBoxLayout();
    setLayout(layout);

    layout->addSpacing(16);
    m_name = new ElidedLineLabel(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setTextFormat(Qt::PlainText);
    // The name gives way first, elided ("…"); a few letters always show.
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QStringLiteral("MMMM…")));
    layout->addWidget(m_name, 1);
    layout->addStretch();

    auto readout = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::RichText);
        label->setFixedHeight(kReadoutHeight);
        // The readouts stay hidden until the first setPacketLoss or setDelay call shows them.
        label->hide();
        return label;
    };
    m_packetLoss = readout("packetloss");
    // Room for the widest readings, so a changing value never cuts them.
    m_packetLoss->setMinimumWidth(readoutWidth(m_packetLoss, tr("Packet Loss:%1%").arg(100.0, 0, 'f', 2)));
    layout->addWidget(m_packetLoss);
    layout->addSpacing(kReadoutSpacing);
    m_delay = readout("delay");
    // The widest reading reserved for is four digits; for example, 9999 gives "Delay:9999ms".
    m_delay->setMinimumWidth(readoutWidth(m_delay, tr("Delay:%1ms").arg(9999)));
    layout->addWidget(m_delay);
    layout->addSpacing(kReadoutSpacing);

    m_sync = new UxDefaultButton(this);
    m_sync->setObjectName(QStringLiteral("sync"));
    m_sync->setFixedHeight(28);
    m_sync->setFocusPolicy(Qt::NoFocus);
    // The click flips the state first and then emits it, so listeners receive the state now shown.
    connect(m_sync, &QPushButton::clicked, this, [this] {
        setSyncState(!m_syncOn);
        Q_EMIT sigSyncSwitch(m_syncOn);
    });
    layout->addWidget(m_sync);
    layout->addSpacing(kReadoutSpacing);

    // Each entry pairs a style object name with the signal its click emits; a spacing also follows
    // the last button.
    const struct {
        const char* name;
        void (TitleBar::*signal)();
    } buttons[] = { { "minbtn", &TitleBar::sigMinimized },
                    { "maxbtn", &TitleBar::sigMaximized },
                    { "closebtn", &TitleBar::sigClosed } };
    for (const auto& b : buttons) {
        auto* button = newNavButton(this, b.name, kWindowButtonSize);
        connect(button, &QPushButton::clicked, this, b.signal);
        layout->addWidget(button, 0, Qt::AlignCenter);
        layout->addSpacing(kWindowButtonSpacing);
    }
}

void TitleBar::setName(const QString& name)
{
    m_name->setText(name);
    // Converting the name as plain text makes the tooltip show any markup in it literally, on a
    // single unwrapped line.
    m_name->setToolTip(Qt::convertFromPlainText(name, Qt::WhiteSpaceNoWrap));
}

QString TitleBar::name() const
{
    return m_name->text();
}

int TitleBar::readoutWidth(const QLabel* label, const QString& widest)
{
    // Two pixels beyond the measured advance give slack, so the text is not clipped.
    return label->fontMetrics().horizontalAdvance(widest) + 2;
}

void TitleBar::setDelay(int ms)
{
    // A negative delay is one that could not be measured: shown as unknown.
    if (ms < 0) {
        // An em dash stands in for the value, always in kGood.
        m_delay->setText(coloured(tr("Delay:%1").arg(QStringLiteral("\u2014")), kGood));
        m_delay->show();
        return;
    }
    // The value is plain decimal with no padding; 60 gives "Delay:60ms" in kWarn, and 59 gives it
    // in kGood.
    const QString text = tr("Delay:%1ms").arg(ms, 0, 10);
    m_delay->setText(coloured(text, ms >= kWarnDelayMs ? kWarn : kGood));
    m_delay->show();
}

void TitleBar::setPacketLoss(double rate)
{
    // The rate has two decimals; 4.99 shows in kGood and 5.00 in kWarn.
    const QString text = tr("Packet Loss:%1%").arg(rate, 0, 'f', 2);
    m_packetLoss->setText(coloured(text, rate < kWarnPacketLoss ? kGood : kWarn));
    m_packetLoss->show();
}

void TitleBar::setSyncState(bool on)
{
    // This sets only the flag and the label and emits nothing, so setting the state from code
    // never raises sigSyncSwitch.
    m_syncOn = on;
    m_sync->setText(on ? tr("Stop Sync") : tr("Start Sync"));
}

void TitleBar::setSyncSwitchVisible(bool visible)
{
    // Showing the switch always resets it to on, with the label "Stop Sync".
    if (visible) {
        setSyncState(true);
        m_sync->show();
    } else {
        m_sync->hide();
    }
}

// --------------------------------------------------------- TextImageButton

TextImageButton::TextImageButton(const QString& text, QWidget* parent)
    : QFrame(parent)
    , m_effect(new QGraphicsOpacityEffect(this))
{
    m_effect->setOpacity(1.0);
    // The opacity effect gives press feedback: mousePressEvent sets 0.7, and release restores 1.0.
    setGraphicsEffect(m_effect);
    setCursor(Qt::PointingHandCursor);

    auto* layout = newVBoxLayout();
    layout->setSpacing(4);
    setLayout(layout);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("image"));
    image->setFixedSize(24, 24);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 0, Qt::AlignHCenter);
}

void TextImageButton::setHovered(bool hovered)
{
    m_hovered = hovered;
    polishWithChildren(this);
}

void TextImageButton::setChecked(bool checked)
{
    m_checked = checked;
    polishWithChildren(this);
}

QString TextImageButton::text() const
{
    return m_text->text();
}

void TextImageButton::setText(const QString& text)
{
    m_text->setText(text);
}

qreal TextImageButton::opacity() const
{
    return m_effect->opacity();
}

void TextImageButton::enterEvent(QEvent* event)
{
    setHovered(true);
    QFrame::enterEvent(event);
}

void TextImageButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QFrame::leaveEvent(event);
}

void TextImageButton::mousePressEvent(QMouseEvent* event)
{
    // Every press toggles the checked state, even for buttons whose state nobody reads.
    setChecked(!m_checked);
    m_effect->setOpacity(0.7);
    QFrame::mousePressEvent(event);
}

void TextImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_effect->setOpacity(1.0);
    QFrame::mouseReleaseEvent(event);
    // clicked is emitted on every release, after the base handling, whether or not the pointer is
    // still over the button.
    Q_EMIT clicked();
}

QList<TextImageButton*> CloudPhoneToolButtons::all() const
{
    // The order matches newToolButtons. Reboot and the volume buttons are not listed, so they stay
    // visible when the bar collapses.
    return { root, quality, flashPhone, location, shake, snapshot, ipProxy, lockRotation, clipBoard };
}

// ------------------------------------------------------------ PhoneCtrlBar

PhoneCtrlBar::PhoneCtrlBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("ctrlbar"));
    auto* layout = newVBoxLayout();
    layout->setSpacing(kBarSpacing);
    setLayout(layout);

    // These buttons exist only on the bar, not in the box, and they never hide.
    auto fixed = [&](const char* text, const char* name) {
        auto* button = new TextImageButton(tr(text), this);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(kBarWidth);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    connect(fixed(QT_TR_NOOP("Reboot"), "reboot"), &TextImageButton::clicked, this, &PhoneCtrlBar::sigReboot);
    connect(fixed(QT_TR_NOOP("Volume+"), "addvolume"), &TextImageButton::clicked, this,
            [this] { Q_EMIT sigVolume(true); });
    connect(fixed(QT_TR_NOOP("Volume-"), "subvolume"), &TextImageButton::clicked, this,
            [this] { Q_EMIT sigVolume(false); });

    m_buttons = newToolButtons(this, layout, "PhoneCtrlBar");
    connectToolButtons(m_buttons, this);
    // The handler emits the new state, then re-applies it so that the bar's label and the box
    // follow.
    connect(m_buttons.lockRotation, &TextImageButton::clicked, this, [this] {
        const bool vertical = m_buttons.lockRotation->checked();
        Q_EMIT sigLockRotation(vertical);
        setLockRotation(vertical);
    });

    m_boxButton = newNavButton(this, "box", kNavButtonSize);
    // The box button is shown only while the bar is collapsed; see resizeEvent.
    m_boxButton->hide();
    connect(m_boxButton, &QPushButton::clicked, this, &PhoneCtrlBar::openBtnBox);
    layout->addWidget(m_boxButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    const struct {
        const char* name;
        void (PhoneCtrlBar::*signal)();
    } nav[] = { { "task", &PhoneCtrlBar::sigTask }, { "home", &PhoneCtrlBar::sigHome },
                { "back", &PhoneCtrlBar::sigBack } };
    for (const auto& n : nav) {
        auto* button = newNavButton(this, n.name, kNavButtonSize);
        connect(button, &QPushButton::clicked, this, n.signal);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(12);

    // Measured after every button is added and still visible, so it is the height needed to show
    // them all.
    m_fullHeight = layout->minimumSize().height();
    // The window may be shorter than every button needs: the bar then
    // collapses instead of holding the window's height up.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    // The box is a child of the bar but a Tool window, so it floats outside the bar.
    m_btnBox = new PhoneBtnBox(this);
    m_btnBox->setFixedWidth(kBarWidth);
    connect(m_btnBox, &PhoneBtnBox::sigReboot, this, &PhoneCtrlBar::sigReboot);
    connect(m_btnBox, &PhoneBtnBox::sigVolume, this, &PhoneCtrlBar::sigVolume);
    connect(m_btnBox, &PhoneBtnBox::sigRoot, this, &PhoneCtrlBar::sigRoot);
    connect(m_btnBox, &PhoneBtnBox::sigQuality, this, &PhoneCtrlBar::sigQuality);
    connect(m_btnBox, &PhoneBtnBox::sigLocation, this, &PhoneCtrlBar::sigLocation);
    connect(m_btnBox, &PhoneBtnBox::sigShake, this, &PhoneCtrlBar::sigShake);
    connect(m_btnBox, &PhoneBtnBox::sigSnapshot, this, &PhoneCtrlBar::sigSnapshot);
    connect(m_btnBox, &PhoneBtnBox::sigIPProxy, this, &PhoneCtrlBar::sigIPProxy);
    connect(m_btnBox, &PhoneBtnBox::sigFlashPhone, this, &PhoneCtrlBar::sigFlashPhone);
    connect(m_btnBox, &PhoneBtnBox::sigClipBoard, this, &PhoneCtrlBar::sigClipBoard);
    // A lock chosen in the box updates the bar and the box first, then is emitted.
    connect(m_btnBox, &PhoneBtnBox::sigLockRotation, this, [this](bool vertical) {
        setLockRotation(vertical);
        Q_EMIT sigLockRotation(vertical);
    });
}

void PhoneCtrlBar::setRoot(bool root)
{
    m_buttons.root->setChecked(root);
    m_btnBox->setRoot(root);
}

void PhoneCtrlBar::setLockRotation(bool vertical)
{
    applyLockRotation(m_buttons, "PhoneCtrlBar", vertical);
    m_btnBox->setLockRotation(vertical);
}

void PhoneCtrlBar::openBtnBox()
{
    // A second click while the box is open does nothing.
    if (!m_btnBox || m_btnBox->isVisible())
        return;
    // The box's right edge meets the bar's left edge, and its top lines up with the box button.
    m_btnBox->move(mapToGlobal(QPoint(-m_btnBox->width(), m_boxButton->y())));
    m_btnBox->show();
    // Activating the box lets PhoneBtnBox::event hide it once another window takes activation.
    m_btnBox->activateWindow();
}

void PhoneCtrlBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // For example, with m_fullHeight at 600, a height of 599 collapses the bar. The status is
    // emitted on every resize, even when it has not changed.
    m_collapsed = height() < m_fullHeight;
    m_boxButton->setVisible(m_collapsed);
    for (TextImageButton* button : m_buttons.all())
        button->setVisible(!m_collapsed);
    Q_EMIT sigStatusChanged(m_collapsed ? 1 : 0);
}

// ------------------------------------------------------------- PhoneBtnBox

PhoneBtnBox::PhoneBtnBox(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("btnbox"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = newVBoxLayout();
    layout->setSpacing(kBarSpacing);
    setLayout(layout);
    m_buttons = newToolButtons(this, layout, "PhoneBtnBox");
    connectToolButtons(m_buttons, this);
    // The box hides after a lock click; the bar's handler then calls back through setLockRotation
    // to update the box's label.
    connect(m_buttons.lockRotation, &TextImageButton::clicked, this, [this] {
        Q_EMIT sigLockRotation(m_buttons.lockRotation->checked());
        hide();
    });
}

void PhoneBtnBox::setRoot(bool root)
{
    m_buttons.root->setChecked(root);
}

void PhoneBtnBox::setLockRotation(bool vertical)
{
    applyLockRotation(m_buttons, "PhoneBtnBox", vertical);
}

bool PhoneBtnBox::event(QEvent* event)
{
    // Losing activation, for example through a click elsewhere, closes the box.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        hide();
    return QWidget::event(event);
}

// ----------------------------------------------------------- InputLineEdit

InputLineEdit::InputLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void InputLineEdit::keyPressEvent(QKeyEvent* event)
{
    // The key is announced before the line edit handles it.
    Q_EMIT sigKeyPress(event->key());
    QLineEdit::keyPressEvent(event);
    // Only an event left unaccepted goes on to the parent.
    m_announced = event->isAccepted() ? nullptr : event;
    // The key is recorded even when no event is kept, so takeAnnounced can check that a reused
    // event address still holds the same key.
    m_announcedKey = event->key();
}

bool InputLineEdit::takeAnnounced(const QEvent* event)
{
    // Returns true once for the last unaccepted key press, matched by both pointer and key;
    // clearing m_announced makes a second call return false.
    if (!event || event != m_announced || event->type() != QEvent::KeyPress
        || static_cast<const QKeyEvent*>(event)->key() != m_announcedKey)
        return false;
    m_announced = nullptr;
    return true;
}

// ------------------------------------------------------------- DebugWidget

DebugWidget::DebugWidget(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("debugwidget"));
    setWindowOpacity(0.7);
    // The overlay appears without taking activation from the phone window, and sits at 70 percent
    // opacity.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = newHBoxLayout();
    layout->setContentsMargins(10, 0, 10, 0);
    // SetFixedSize makes the widget exactly as large as its label's text needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(layout);
    m_label = new QLabel(QStringLiteral("xx|xx|0.00M|0.0M|0|0|0"), this);
    m_label->setObjectName(QStringLiteral("debugtext"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFixedHeight(24);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    // Watching the parent lets eventFilter reposition the overlay whenever the parent moves or
    // resizes.
    if (parent)
        parent->installEventFilter(this);
}

void DebugWidget::setText(const QString& text)
{
    m_label->setText(text);
}

QString DebugWidget::text() const
{
    return m_label->text();
}

bool DebugWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        follow();
    // Returning false leaves every event to go on to the parent unchanged.
    return false;
}

void DebugWidget::follow()
{
    // The overlay is placed 70 pixels below the parent's top-left corner, in global coordinates;
    // without a parent widget it stays where it is.
    if (auto* host = parentWidget())
        move(host->mapToGlobal(QPoint(0, 0)) + QPoint(0, kDebugOffsetY));
}
