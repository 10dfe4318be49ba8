/*
 * Turns events on the device view and text from the hidden field into view-model calls. filter is
 * the entry point for the view's events: button and wheel events go through pointerEvent, which on
 * a press hides the side panels and gives focus back to the field, then passes the point with the
 * view's picture rectangle and drawn size. Key presses skip those the field already announced, and
 * a context menu opens the paste menu. Text reaches the view model through editFinished,
 * inputTextChanged and keyPressed, each through the weak view model and dropped once it is gone.
 * The quality menu functions share only the property key with the rest.
 */
#include "CloudPhoneInput.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "CloudPhoneControls.h"
#include "CloudPhoneViewModel.h"
#include "QamRtc/RtcView.h"

namespace {

// The dynamic property each quality action carries; the trigger handler sends its value and
// checkQuality compares against it.
const char* const kQualityKey = "quality";

// An empty string when the application has no clipboard, so callers treat that like an empty
// clipboard.
QString clipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

// The single-axis delta of the older wheel interface: the dominant axis,
// 120 per notch.
int legacyDelta(const QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    // For example, (0, -120) gives -120 and (30, -20) gives 30 because x dominates; on a tie the y
    // value wins.
    return qAbs(d.x()) > qAbs(d.y()) ? d.x() : d.y();
}

} // namespace

CloudPhoneInputCapture::CloudPhoneInputCapture(QamRtc::RtcView* view, InputLineEdit* edit,
                                               std::weak_ptr<CloudPhoneViewModel> viewModel, QWidget* window)
    : QObject(window)
    , m_view(view)
    , m_edit(edit)
    , m_viewModel(std::move(viewModel))
    , m_window(window)
{
}

void CloudPhoneInputCapture::addSidePanel(QWidget* panel)
{
    if (panel)
        m_sidePanels.append(panel);
}

bool CloudPhoneInputCapture::filter(QObject* watched, QEvent* event)
{
    // Only the device view's events are handled; a view that is unset or already destroyed (the
    // QPointer reads null) handles nothing.
    if (!m_view || watched != m_view || !event)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        pointerEvent(event);
        break;
    case QEvent::KeyPress: {
        // Keys announced by the field were passed on already.
        const bool announced = m_edit && m_edit->takeAnnounced(event);
        // takeAnnounced runs before the view-model check, so the one-time mark is used up even
        // when the view model is gone.
        auto vm = m_viewModel.lock();
        if (!vm)
            break;
        if (!announced)
            vm->keyPress(static_cast<QKeyEvent*>(event)->key());
        break;
    }
    // Releases are always forwarded; only presses can arrive twice, once from the field and once
    // here.
    case QEvent::KeyRelease:
        if (auto vm = m_viewModel.lock())
            vm->keyRelease(static_cast<QKeyEvent*>(event)->key());
        break;
    case QEvent::ContextMenu:
        showPasteMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        break;
    default:
        break;
    }
    // Nothing is consumed, so the view and the window's base filter still see every event.
    return false;
}

void CloudPhoneInputCapture::pointerEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // Every press or double click hides the panels; entries whose panel was destroyed read
        // null and are skipped.
        for (const QPointer<QWidget>& panel : m_sidePanels) {
            if (panel)
                panel->hide();
        }
        // The picture itself takes no focus: a click on it gives the keyboard
        // back to the field, wherever it was before (a button, a panel).
        if (m_edit && !m_edit->hasFocus())
            m_edit->setFocus(Qt::MouseFocusReason);
    }
    auto vm = m_viewModel.lock();
    if (!vm)
        return;
    // The size is turned for 90 and 270 so the view model gets it as drawn: a 720 x 1280 video at
    // rotation 90 is passed as 1280 x 720.
    QSize videoSize = m_view->videoSize();
    if (m_view->rotation() == 90 || m_view->rotation() == 270)
        videoSize.transpose();
    const QRect videoRect = m_view->videoRect();

    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint p = wheel->position().toPoint();
        // m_turned tells the view model whether the rotation lock turned the picture a quarter
        // against the device.
        vm->mouseWheel(p.x(), p.y(), legacyDelta(wheel), videoRect, videoSize, m_turned);
        return;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint p = mouse->pos();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A double click is sent as another left-button down; other buttons never reach the view
        // model.
        if (mouse->button() == Qt::LeftButton)
            vm->mouseLeftDown(p.x(), p.y(), videoRect, videoSize, m_turned);
        break;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton)
            vm->mouseLeftUp(p.x(), p.y(), videoRect, videoSize, m_turned);
        break;
    case QEvent::MouseMove:
        // Moves are forwarded only while the left button is held, so plain hovering sends nothing.
        if (mouse->buttons() & Qt::LeftButton)
            vm->mouseLeftMove(p.x(), p.y(), videoRect, videoSize, m_turned);
        break;
    default:
        break;
    }
}

void CloudPhoneInputCapture::setInputEnabled(bool enabled)
{
    m_inputEnabled = enabled;
    if (!m_edit)
        return;
    // Read-only rather than disabled: the field can still hold focus and receive key presses, only
    // typed text stops.
    m_edit->setReadOnly(!enabled);
    if (enabled)
        m_edit->setFocus(Qt::OtherFocusReason);
}

void CloudPhoneInputCapture::setRotationState(bool locked, bool lockVertical, int deviceRotation)
{
    m_turned = isTurned(locked, lockVertical, deviceRotation);
}

bool CloudPhoneInputCapture::isTurned(bool locked, bool lockVertical, int deviceRotation)
{
    // For example, locked vertically with the device at 0 gives true and at 90 false; locked
    // horizontally at 270 gives true; unlocked, or any other angle, gives false.
    if (!locked)
        return false;
    const bool upright = deviceRotation == 0 || deviceRotation == 180;
    const bool lying = deviceRotation == 90 || deviceRotation == 270;
    return lockVertical ? upright : lying;
}

void CloudPhoneInputCapture::editFinished(const std::string& text)
{
    // An empty commit sends nothing.
    if (text.empty())
        return;
    if (auto vm = m_viewModel.lock())
        vm->inputText(text);
}

void CloudPhoneInputCapture::inputTextChanged()
{
    // This early return also ends the second call that clear() below triggers.
    if (!m_edit || m_edit->text().isEmpty())
        return;
    const std::string text = m_edit->text().toStdString();
    // Cleared first: the clearing itself comes back here with an empty field.
    m_edit->clear();
    if (auto vm = m_viewModel.lock())
        vm->inputText(text);
}

void CloudPhoneInputCapture::keyPressed(int key)
{
    if (auto vm = m_viewModel.lock())
        vm->keyPress(key);
}

QMenu* CloudPhoneInputCapture::showPasteMenu(const QPoint& globalPos)
{
    if (!m_inputEnabled || clipboardText().isEmpty())
        return nullptr;
    // Parented to the window and deleted on close, so each right click builds a fresh menu.
    auto* menu = new QMenu(m_window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* paste = menu->addAction(QCoreApplication::translate("CloudPhoneWindow", "Paste"));
    // Read again on use: the clipboard may have changed while the menu showed.
    connect(paste, &QAction::triggered, this, [weak = m_viewModel] {
        const QString text = clipboardText();
        if (text.isEmpty())
            return;
        if (auto vm = weak.lock())
            vm->inputText(text.toStdString());
    });
    menu->popup(globalPos);
    return menu;
}

QMenu* newQualityMenu(QWidget* window, std::weak_ptr<CloudPhoneViewModel> viewModel)
{
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("qualitymenu"));
    auto* group = new QActionGroup(window);
    group->setExclusive(true);
    const struct {
        const char* text;
        const char* quality;
    } entries[] = { { QT_TRANSLATE_NOOP("CloudPhoneWindow", "SD"), "low" },
                    { QT_TRANSLATE_NOOP("CloudPhoneWindow", "HD"), "high" } };
    for (const auto& e : entries) {
        QAction* action = menu->addAction(QCoreApplication::translate("CloudPhoneWindow", e.text));
        action->setCheckable(true);
        action->setProperty(kQualityKey, QString::fromLatin1(e.quality));
        group->addAction(action);
    }
    // The menu is the connection's context, so the handler stops once the menu is deleted; it
    // sends "low" for SD and "high" for HD.
    QObject::connect(group, &QActionGroup::triggered, menu, [group, weak = std::move(viewModel)](QAction* chosen) {
        for (QAction* action : group->actions())
            action->setChecked(action == chosen);
        if (auto vm = weak.lock())
            vm->setQuality(chosen->property(kQualityKey).toString().toStdString());
    });
    return menu;
}

void checkQuality(QMenu* menu, const std::string& quality)
{
    if (!menu)
        return;
    // Any value but "high" checks SD, for example an empty string or "medium".
    const QString wanted = quality == "high" ? QStringLiteral("high") : QStringLiteral("low");
    for (QAction* action : menu->actions()) {
        // Entries that are not checkable keep their state.
        if (action->isCheckable())
            action->setChecked(action->property(kQualityKey).toString() == wanted);
    }
}
