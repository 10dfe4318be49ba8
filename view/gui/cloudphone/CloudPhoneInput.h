#pragma once
// The user's input on a cloud-phone window's device picture, turned into
// view-model calls: pointer, wheel and key events on the device view, text
// typed or committed by an input method into the hidden field, the paste menu
// and the SD/HD quality menu.
//
// How the window uses it (the window only forwards; nothing here owns the
// view model, the device view or the field):
//   construction, after rtcView, inputEdit and the side panels exist:
//     input = new CloudPhoneInputCapture(rtcView, inputEdit, viewModel, this);
//     input->addSidePanel(flashPhoneView); input->addSidePanel(ipAgentRunPageView);
//     rtcView->installEventFilter(this);
//     connect(inputEdit, &QLineEdit::textChanged / selectionChanged /
//             cursorPositionChanged, this, &CloudPhoneWindow::onInputTextChange);
//     connect(inputEdit, &InputLineEdit::sigKeyPress, this, &CloudPhoneWindow::onKeyPress);
//     qualityMenu = newQualityMenu(this, viewModel);
//   eventFilter(o, e):     input->filter(o, e); then the base class (filter never consumes)
//   setInputEnabled(b):    input->setInputEnabled(b)   (field writable + focused, or read-only)
//   setScreenRotation:     after working out the rotation,
//                          input->setRotationState(rotationLocked, lockVertical, deviceRotation)
//   onEditFinished(text):  input->editFinished(text)
//   onInputTextChange():   input->inputTextChanged()
//   onKeyPress(key):       input->keyPressed(key)
//   setQuality(q):         checkQuality(qualityMenu, q)
//   onQualityMenu():       qualityMenu->popup(QCursor::pos())
#include <memory>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class CloudPhoneViewModel;
class InputLineEdit;
class QEvent;
class QMenu;
class QPoint;

namespace QamRtc {
class RtcView;
}

class CloudPhoneInputCapture : public QObject {
    Q_OBJECT
public:
    // window: parent of this object and of the menus it pops up.
    CloudPhoneInputCapture(QamRtc::RtcView* view, InputLineEdit* edit, std::weak_ptr<CloudPhoneViewModel> viewModel,
                           QWidget* window);

    // A panel hidden whenever a button is pressed on the picture.
    void addSidePanel(QWidget* panel);

    // Events of the device view become view-model calls; other objects' events
    // are ignored. Never consumes: always false.
    bool filter(QObject* watched, QEvent* event);

    // true: the field becomes writable and takes the focus; false: read-only.
    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return m_inputEnabled; }

    // The window's rotation lock and the device's own rotation (degrees).
    void setRotationState(bool locked, bool lockVertical, int deviceRotation);
    // The lock turns the picture a quarter against the device's rotation.
    static bool isTurned(bool locked, bool lockVertical, int deviceRotation);
    bool turned() const { return m_turned; }

    // The window's text and key slots.
    void editFinished(const std::string& text);
    void inputTextChanged();
    void keyPressed(int key);

    // The one-entry paste menu at the position; null (nothing shown) while
    // input is disabled or the clipboard holds no text.
    QMenu* showPasteMenu(const QPoint& globalPos);

private:
    void pointerEvent(QEvent* event);

    QPointer<QamRtc::RtcView> m_view;
    QPointer<InputLineEdit> m_edit;
    std::weak_ptr<CloudPhoneViewModel> m_viewModel;
    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_sidePanels;
    bool m_inputEnabled = false;
    bool m_turned = false;
};

// The SD/HD menu (exclusive checkable entries, child of window); SD sets the
// quality "low", HD "high" on the view model while it exists.
QMenu* newQualityMenu(QWidget* window, std::weak_ptr<CloudPhoneViewModel> viewModel);
// Checks HD for "high" and SD for anything else.
void checkQuality(QMenu* menu, const std::string& quality);
