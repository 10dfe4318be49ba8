/*
 * Drives the lending window from form checks to server calls through the device management model.
 * A loan takes two calls in order. precheckAccredit validates and sends the form, and keeps what
 * passed in m_checked. accredit then resends exactly that with the SMS captcha. Order and record
 * lists go through generic helpers, which pick the lent-out or lent-in endpoint and drop answers
 * overtaken by a newer request for the same list. Device updates from the model redraw the
 * own-device list, and delegate calls are skipped once clearDelegate has run.
 */
#include "DeviceAccreditViewModel.h"

#include <utility>

#include <QTimer>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "DeviceMgnModel.h"
#include "Log.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

using DeviceService::toastFailure;

namespace {
// Between the cancellations of one order's devices.
constexpr int kCancelStepMs = 100;
}

DeviceAccreditViewModel::DeviceAccreditViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeviceAccreditViewModel::init(OpenParams)
{
    queryRule();
    // The own-device list is shown right away from the model's current data, before any update
    // signal is connected.
    refreshOwnDevices();
    // Skipped when there is no session model or the window has already gone.
    if (auto session = getModel<UserSessionModel>(); session && m_delegate)
        m_delegate->setOwnPhone(QString::fromStdString(session->userInfo().phone));
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // A whole-list update, each countdown tick and each single-device update all redraw the
    // own-device list.
    connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this, &DeviceAccreditViewModel::refreshOwnDevices);
    connect(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick, this,
            &DeviceAccreditViewModel::refreshOwnDevices);
    connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated, this, &DeviceAccreditViewModel::refreshOwnDevices);
    // Two slots share this signal and Qt runs them in connection order, so updateDevice comes
    // after the list redraw.
    connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated, this, &DeviceAccreditViewModel::onOneDeviceUpdated);
}

void DeviceAccreditViewModel::queryRule()
{
    // The weak owner lets the helper drop the answer once this view model is gone, so the captured
    // this is not used after destruction.
    DeviceService::fetchRuleText(weak_from_this(), CommonKeys::kEmpower, CommonKeys::kIntroduce, [this](const QString& text) {
        if (m_delegate)
            m_delegate->setRuleText(text);
    });
}

void DeviceAccreditViewModel::refreshOwnDevices()
{
    auto devices = getModel<DeviceMgnModel>();
    if (devices && m_delegate)
        m_delegate->showAccreditableDevices(devices->ownDevices());
}

void DeviceAccreditViewModel::onOneDeviceUpdated(std::string id)
{
    if (m_delegate)
        m_delegate->updateDevice(std::move(id));
}

namespace {
void reportConfirm(const std::string& action, const std::vector<std::string>& deviceIds)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(action, { { "number", deviceIds.size() }, { "devices", deviceIds } });
}
}

void DeviceAccreditViewModel::reportFirstConfirm(const std::vector<std::string>& deviceIds)
{
    reportConfirm(CommonKeys::kEmpowerFirstConfirm, deviceIds);
}

void DeviceAccreditViewModel::reportFinishConfirm(const std::vector<std::string>& deviceIds)
{
    reportConfirm(CommonKeys::kEmpowerFinishConfirm, deviceIds);
}

void DeviceAccreditViewModel::precheckAccredit(std::string phone, int hours, std::vector<std::string> deviceIds)
{
    // The checks run in this order and stop at the first failure, each with its own toast. hours
    // is refused only when it is zero.
    if (deviceIds.empty()) {
        toastFailure(tr("Please select at least one device").toStdString());
        return;
    }
    if (phone.empty()) {
        toastFailure(tr("Please enter a valid phone number").toStdString());
        return;
    }
    if (hours == 0) {
        toastFailure(tr("Please enter a valid accredited time").toStdString());
        return;
    }
    // The first-confirm event is recorded as soon as the form passes, before the model lookup and
    // the server's answer.
    reportFirstConfirm(deviceIds);
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    LOG_INFO("device accredit pre-check, {} devices, {} hours", deviceIds.size(), hours);
    DeviceMgn::DeviceAccreditPrecheck::Param param { std::move(phone), hours, std::move(deviceIds) };
    // A copy is taken before param is moved into the request, because the callback needs these
    // values to store on success.
    const DeviceMgn::DeviceAccreditPrecheck::Param checked = param;
    devices->deviceAccreditPrecheck(
        std::move(param), weakCallback(shared_from_this(), [this, checked](ModelResult result,
                                                                           DeviceMgn::DeviceAccreditPrecheck::Res) {
            if (!result.success) {
                toastFailure(result.message);
                return;
            }
            // m_checked changes only on a passing pre-check. A later failed pre-check therefore
            // leaves the earlier passed values in place.
            m_checked = checked;
            if (m_delegate)
                m_delegate->showVerification();
        }));
}

void DeviceAccreditViewModel::sendCaptcha(std::string ownPhone)
{
    std::weak_ptr<DeviceAccreditViewModel> weak = weak_from_this();
    DeviceService::requestSmsCaptcha(
        weak,
        [weak]() -> SmsCaptchaDelegate* {
            auto self = weak.lock();
            return self ? self->m_delegate : nullptr;
        },
        std::move(ownPhone));
}

void DeviceAccreditViewModel::accredit(std::string captcha)
{
    if (captcha.empty()) {
        toastFailure(tr("Please input sms code").toStdString());
        return;
    }
    // Empty only until a pre-check has passed, since a passing pre-check always had at least one
    // device.
    if (m_checked.device_ids.empty()) {
        toastFailure(tr("Please select at least one device").toStdString());
        return;
    }
    reportFinishConfirm(m_checked.device_ids);
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    LOG_INFO("device accredit, {} devices, {} hours", m_checked.device_ids.size(), m_checked.hours);
    // Phone, hours and ids are copied from m_checked, not moved. A retry with a new captcha
    // therefore sends the same values again.
    DeviceMgn::DeviceAccredit::Param param { m_checked.phone, m_checked.hours, m_checked.device_ids,
                                             std::move(captcha) };
    devices->deviceAccredit(
        std::move(param), weakCallback(shared_from_this(), [this](ModelResult result, DeviceMgn::DeviceAccredit::Res) {
            if (!result.success) {
                toastFailure(result.message);
                return;
            }
            // This view model is the dialog connection's context. The OK reaches finishAccredit
            // only while it lives, and then only if the window has not cleared the delegate.
            DeviceService::showSuccessDialog(
                this, tr("The accredit was successful, you can check the details in the accredit management"), [this] {
                    if (m_delegate)
                        m_delegate->finishAccredit();
                });
        }));
}

template <class Show>
void DeviceAccreditViewModel::queryOrders(bool own, int page, Show show)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Index 0 serves the lent-out list and index 1 the lent-in list, each with its own request
    // counter. Paging one list does not discard answers for the other.
    DeviceService::LatestRequest& latest = m_orders[own ? 0 : 1];
    const int serial = latest.next();
    // Both endpoints take the same parameter and answer types, so a member pointer picks one. For
    // example, own=false calls deviceAccreditedOrderRecords.
    const auto send = own ? &DeviceMgnModel::deviceAccreditOrderRecords : &DeviceMgnModel::deviceAccreditedOrderRecords;
    ((*devices).*send)({ page, DeviceService::kPageSize },
                       weakCallback(shared_from_this(), [this, &latest, serial, page, show](
                                                            ModelResult result, DeviceMgn::DeviceAccreditOrderRecords::Res res) {
                           // An answer whose serial is no longer the latest is dropped. If pages 1
                           // and 2 are requested quickly, page 1's late answer is ignored.
                           if (!latest.isCurrent(serial))
                               return;
                           if (!result.success) {
                               toastFailure(result.message);
                               return;
                           }
                           if (m_delegate)
                               (m_delegate->*show)(page, res.orders);
                       }));
}

void DeviceAccreditViewModel::queryAccreditOrders(int page)
{
    queryOrders(true, page, &Delegate::showAccreditOrders);
}

void DeviceAccreditViewModel::queryAccreditedOrders(int page)
{
    queryOrders(false, page, &Delegate::showAccreditedOrders);
}

template <class Show>
void DeviceAccreditViewModel::queryRecords(bool own, int page, std::string orderNo, Show show)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    DeviceService::LatestRequest& latest = m_records[own ? 0 : 1];
    const int serial = latest.next();
    const auto send = own ? &DeviceMgnModel::deviceAccreditRecords : &DeviceMgnModel::deviceAccreditedRecords;
    ((*devices).*send)({ page, DeviceService::kPageSize, orderNo },
                       weakCallback(shared_from_this(), [this, &latest, serial, page, orderNo, show](
                                                            ModelResult result, DeviceMgn::DeviceAccreditRecords::Res res) {
                           if (!latest.isCurrent(serial))
                               return;
                           if (!result.success) {
                               toastFailure(result.message);
                               return;
                           }
                           // When the server leaves the order number empty, the requested one is
                           // filled in. The window still learns which order the devices belong to.
                           if (res.order.order_no.empty())
                               res.order.order_no = orderNo;
                           if (m_delegate)
                               (m_delegate->*show)(page, res.order, res.devices);
                       }));
}

void DeviceAccreditViewModel::queryAccreditRecords(int page, std::string orderNo)
{
    queryRecords(true, page, std::move(orderNo), &Delegate::showAccreditRecords);
}

void DeviceAccreditViewModel::queryAccreditedRecords(int page, std::string orderNo)
{
    queryRecords(false, page, std::move(orderNo), &Delegate::showAccreditedRecords);
}

void DeviceAccreditViewModel::cancelAccredit(std::string recordId)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    LOG_INFO("cancel accredit record {}", recordId);
    devices->cancelDeviceAccredit(
        std::move(recordId),
        weakCallback(shared_from_this(), [](ModelResult result, DeviceMgn::CancelDeviceAccredit::Res) {
            if (!result.success) {
                toastFailure(result.message);
                return;
            }
            // Every toast of the lending flow has the failure look.
            toastFailure(tr("Cancel accredit success").toStdString());
        }));
}

void DeviceAccreditViewModel::cancelAccreditOrder(std::string orderNo, int count)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Asks for page 0 with a page size of count. With count 0, the answer only supplies the
    // order's size in accredit_count. The method then calls itself with that size to fetch every
    // device in one page.
    devices->deviceAccreditRecords(
        { 0, count, orderNo },
        weakCallback(shared_from_this(), [this, orderNo, count](ModelResult result,
                                                                 DeviceMgn::DeviceAccreditRecords::Res res) {
            if (!result.success) {
                toastFailure(result.message);
                return;
            }
            if (count == 0) {
                // An order with no devices ends here without further requests.
                if (res.order.accredit_count != 0)
                    cancelAccreditOrder(orderNo, res.order.accredit_count);
                return;
            }
            // The delayed steps keep the view model alive, so the whole order
            // is cancelled even when the window closes meanwhile.
            auto self = shared_from_this();
            for (size_t i = 0; i < res.devices.size(); ++i) {
                // Step i fires after i times kCancelStepMs. With three devices, cancellations go
                // out at 0, 100 and 200 ms, each toasting its own outcome.
                QTimer::singleShot(int(i) * kCancelStepMs, [self, id = res.devices[i].id] { self->cancelAccredit(id); });
            }
        }));
}
