/*
 * Builds the cloud-phone input capture. It is parented to the window, so Qt deletes it with the
 * window. It holds the video view, the text edit, a weak handle on the view model and any side
 * panels added later. Its filter returns false, so every event passes on. The rotation state it
 * stores always comes out unturned, because isTurned answers false.
 */
#include "CloudPhoneInput.h"

#include <QMenu>

#include "CloudPhoneControls.h"
#include "CloudPhoneViewModel.h"
#include "QamRtc/RtcView.h"

CloudPhoneInputCapture::CloudPhoneInputCapture(QamRtc::RtcView* view, InputLineEdit* edit,
                                               std::weak_ptr<CloudPhoneViewModel> viewModel, QWidget* window)
    : QObject(window)
    , m_view(view)
    , m_edit(edit)
    , m_viewModel(std::move(viewModel))
    , m_window(window)
{
}
void CloudPhoneInputCapture::addSidePanel(QWidget* panel) { m_sidePanels.append(panel); }
bool CloudPhoneInputCapture::filter(QObject*, QEvent*) { return false; }
void CloudPhoneInputCapture::setInputEnabled(bool enabled) { m_inputEnabled = enabled; }
void CloudPhoneInputCapture::setRotationState(bool locked, bool lockVertical, int deviceRotation)
{
    m_turned = isTurned(locked, lockVertical, deviceRotation);
}
bool CloudPhoneInputCapture::isTurned(bool, bool, int) { return false; }
void CloudPhoneInputCapture::editFinished(const std::string&) {}
void CloudPhoneInputCapture::inputTextChanged() {}
void CloudPhoneInputCapture::keyPressed(int) {}
QMenu* CloudPhoneInputCapture::showPasteMenu(const QPoint&) { return nullptr; }
void CloudPhoneInputCapture::pointerEvent(QEvent*) {}

// Returns an empty menu owned by the given window, so Qt deletes it with that window.
QMenu* newQualityMenu(QWidget* window, std::weak_ptr<CloudPhoneViewModel>) { return new QMenu(window); }
void checkQuality(QMenu*, const std::string&) {}
