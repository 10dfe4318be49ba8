/*
 * Supplies the cloud-phone window's controls as plain Qt frames, widgets and a line edit. Their
 * setters mostly keep nothing: TitleBar remembers only its sync state. TextImageButton remembers
 * hover and checked flags and reports empty text and full opacity. Every overridden event handler
 * passes the event straight to its Qt base class, so the widgets behave as stock Qt widgets. Only
 * InputLineEdit reports anything outward.
 */
#include "CloudPhoneControls.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>

#include "UxDefaultButton.h"

TitleBar::TitleBar(QWidget* parent) : QFrame(parent) {}
void TitleBar::setName(const QString&) {}
void TitleBar::setDelay(int) {}
void TitleBar::setPacketLoss(double) {}
void TitleBar::setSyncState(bool on) { m_syncOn = on; }
void TitleBar::setSyncSwitchVisible(bool) {}

TextImageButton::TextImageButton(const QString&, QWidget* parent) : QFrame(parent) {}
void TextImageButton::setHovered(bool hovered) { m_hovered = hovered; }
void TextImageButton::setChecked(bool checked) { m_checked = checked; }
QString TextImageButton::text() const { return {}; }
void TextImageButton::setText(const QString&) {}
qreal TextImageButton::opacity() const { return 1.0; }
void TextImageButton::enterEvent(QEvent* event) { QFrame::enterEvent(event); }
void TextImageButton::leaveEvent(QEvent* event) { QFrame::leaveEvent(event); }
void TextImageButton::mousePressEvent(QMouseEvent* event) { QFrame::mousePressEvent(event); }
void TextImageButton::mouseReleaseEvent(QMouseEvent* event) { QFrame::mouseReleaseEvent(event); }

// Returns an empty list, so a caller that loops over the tool buttons does nothing.
QList<TextImageButton*> CloudPhoneToolButtons::all() const { return {}; }

PhoneCtrlBar::PhoneCtrlBar(QWidget* parent) : QFrame(parent) {}
void PhoneCtrlBar::setRoot(bool) {}
void PhoneCtrlBar::openBtnBox() {}
void PhoneCtrlBar::setLockRotation(bool) {}
void PhoneCtrlBar::resizeEvent(QResizeEvent* event) { QFrame::resizeEvent(event); }

PhoneBtnBox::PhoneBtnBox(QWidget* parent) : QWidget(parent) {}
void PhoneBtnBox::setRoot(bool) {}
void PhoneBtnBox::setLockRotation(bool) {}
bool PhoneBtnBox::event(QEvent* event) { return QWidget::event(event); }

InputLineEdit::InputLineEdit(QWidget* parent) : QLineEdit(parent) {}
void InputLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Emitted before the base class handles the key, so a receiver sees the key code while the
    // text is still as it was before this key.
    Q_EMIT sigKeyPress(event->key());
    QLineEdit::keyPressEvent(event);
}

DebugWidget::DebugWidget(QWidget* parent) : QWidget(parent) {}
void DebugWidget::setText(const QString&) {}
QString DebugWidget::text() const { return {}; }
bool DebugWidget::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void DebugWidget::follow() {}
