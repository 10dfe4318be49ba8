#include "UserOperationCmder.h"

#include <QTimer>

UserOperationCmder::UserOperationCmder(QObject* parent)
    : QObject(parent)
    , m_wheelTimer(new QTimer(this))
{
    connect(m_wheelTimer, &QTimer::timeout, this, &UserOperationCmder::onWheelTimer);
}

UserOperationCmder::~UserOperationCmder() = default;

void UserOperationCmder::setTargetDevices(std::vector<std::string> deviceIds) { m_targets = std::move(deviceIds); }
const std::vector<std::string>& UserOperationCmder::targetDevices() const { return m_targets; }
void UserOperationCmder::setFrameSize(QSize size) { m_frameSize = size; }
QSize UserOperationCmder::frameSize() const { return m_frameSize; }
void UserOperationCmder::mouseLeftDown(int, int) { }
void UserOperationCmder::mouseLeftMove(int, int) { }
void UserOperationCmder::mouseLeftUp(int, int) { }
void UserOperationCmder::keyPress(int) { }
void UserOperationCmder::keyRelease(int) { }
bool UserOperationCmder::ctrlHeld() const { return m_ctrl; }
void UserOperationCmder::pressBack() { }
void UserOperationCmder::pressHome() { }
void UserOperationCmder::pressTask() { }
void UserOperationCmder::volumeUp() { }
void UserOperationCmder::volumeDown() { }
void UserOperationCmder::inputText(const QString&) { }
void UserOperationCmder::shake() { }
void UserOperationCmder::setLocation(double, double) { }
void UserOperationCmder::mouseWheel(int, int, int, QSize) { }
void UserOperationCmder::clear() { }
void UserOperationCmder::sequencePaste(const QStringList&, const std::vector<std::string>&) { }
void UserOperationCmder::sendOperationCommand(const std::string&) { }
void UserOperationCmder::SeqsendOperationCommand(const std::vector<std::pair<std::string, std::string>>&) { }
int UserOperationCmder::pointerSlot(const std::string&, const std::string&) { return -1; }
std::string UserOperationCmder::commandCode(const std::string&) { return {}; }
std::string UserOperationCmder::inputFrame(const std::string&) { return {}; }
std::string UserOperationCmder::seqInputFrame(const std::vector<std::pair<std::string, std::string>>&) { return {}; }
void UserOperationCmder::setWheelInterval(int) { }
bool UserOperationCmder::wheelGestureRunning() const { return m_runningGestures > 0; }
void UserOperationCmder::onWheelTimer() { }
