// The device model's lending ("accredit") and transfer operations: thin steps
// over one request each. The model keeps nothing for them; it only checks
// that it still exists when the answer comes.
#include <functional>
#include <string>
#include <utility>

#include <QPointer>

#include "CommonRequest.h"
#include "DeviceMgnModel.h"
#include "LogSecrets.h"
#include "ModelAsync.h"

namespace {

// The completion of one operation: drops the answer when the model is gone,
// else hands the caller the result and the Res that fill builds from a
// successful answer (a failed one leaves the Res empty).
template <class Res, class Resp, class Fill>
std::function<void(const Resp&)> completion(QPointer<DeviceMgnModel> self, ModelCallback<Res> callback, Fill fill)
{
    // The reply is built here, once, so callback and fill are moved into it before any answer
    // exists. The closure holds only the QPointer, which does not keep the model alive and reads
    // null once the QObject is destroyed.
    return [self, reply = ModelAsync::reply<Res, Resp>(std::move(callback), std::move(fill))](const Resp& resp) {
        // With the model destroyed, the caller's callback is never run at all, rather than run
        // with a failure.
        if (self)
            reply(resp);
    };
}

// For the operations whose Res carries nothing.
template <class Res, class Resp>
std::function<void(const Resp&)> completion(QPointer<DeviceMgnModel> self, ModelCallback<Res> callback)
{
    // An empty fill leaves the Res default-constructed, so the caller learns only the ModelResult;
    // a successful cancel, for example, still hands over an empty CancelDeviceAccredit::Res.
    return completion<Res, Resp>(std::move(self), std::move(callback), [](const Resp&, Res&) { });
}

// The loans given ("accredit") and received ("accredited") differ only in the
// request sent.
template <class Resp>
void queryOrders(QPointer<DeviceMgnModel> self,
                 void (LendingRequests::*send)(int, int, std::function<void(const Resp&)>),
                 DeviceMgn::DeviceAccreditOrderRecords::Param param,
                 ModelCallback<DeviceMgn::DeviceAccreditOrderRecords::Res> callback)
{
    using Res = DeviceMgn::DeviceAccreditOrderRecords::Res;
    (CommonRequest().*send)(param.page, param.per_page,
                            completion<Res, Resp>(std::move(self), std::move(callback),
                                                  [](const Resp& resp, Res& res) { res.orders = resp.list; }));
}

// One loan's device list: the page request carries order_no, and a successful answer fills both
// the order's own record and this page of its devices. The two instantiations differ only in send.
template <class Resp>
void queryOrderDevices(QPointer<DeviceMgnModel> self,
                       void (LendingRequests::*send)(int, int, std::string, std::function<void(const Resp&)>),
                       DeviceMgn::DeviceAccreditRecords::Param param,
                       ModelCallback<DeviceMgn::DeviceAccreditRecords::Res> callback)
{
    using Res = DeviceMgn::DeviceAccreditRecords::Res;
    (CommonRequest().*send)(param.page, param.per_page, std::move(param.order_no),
                            completion<Res, Resp>(std::move(self), std::move(callback),
                                                  [](const Resp& resp, Res& res) {
                                                      res.order = resp.accredit_order;
                                                      res.devices = resp.list;
                                                  }));
}

}

// Sends the phone, hours and device ids without an SMS code, unlike deviceAccredit. The Res is
// empty, so only the ModelResult reaches the caller.
void DeviceMgnModel::deviceAccreditPrecheck(DeviceMgn::DeviceAccreditPrecheck::Param param,
                                            ModelCallback<DeviceMgn::DeviceAccreditPrecheck::Res> callback)
{
    using Res = DeviceMgn::DeviceAccreditPrecheck::Res;
    CommonRequest().deviceAccreditPrecheck(
        std::move(param.phone), param.hours, std::move(param.device_ids),
        completion<Res, DeviceAccreditPrecheckResp>(QPointer<DeviceMgnModel>(this), std::move(callback)));
}

void DeviceMgnModel::deviceAccredit(DeviceMgn::DeviceAccredit::Param param,
                                    ModelCallback<DeviceMgn::DeviceAccredit::Res> callback)
{
    using Res = DeviceMgn::DeviceAccredit::Res;
    // The SMS code goes to holdLogSecret before the request call, because that call moves
    // param.captcha away and would leave a moved-from string behind.
    Util::holdLogSecret(Util::LogSecret::SmsCode, param.captcha);
    CommonRequest().deviceAccredit(
        std::move(param.phone), std::move(param.captcha), param.hours, std::move(param.device_ids),
        completion<Res, DeviceAccreditResp>(QPointer<DeviceMgnModel>(this), std::move(callback),
                                            [](const DeviceAccreditResp& resp, Res& res) {
                                                // The answer's success and failure counts are copied
                                                // unchanged; nothing here checks that they add up to
                                                // the number of device ids sent.
                                                res.successNum = resp.success_num;
                                                res.failedNum = resp.failed_num;
                                            }));
}

// Cancels by the record id alone; the Res is empty, so only the ModelResult tells the outcome.
void DeviceMgnModel::cancelDeviceAccredit(std::string accreditRecordId,
                                          ModelCallback<DeviceMgn::CancelDeviceAccredit::Res> callback)
{
    using Res = DeviceMgn::CancelDeviceAccredit::Res;
    CommonRequest().cancelDeviceAccredit(
        std::move(accreditRecordId),
        completion<Res, CancelDeviceAccreditResp>(QPointer<DeviceMgnModel>(this), std::move(callback)));
}

void DeviceMgnModel::deviceAccreditOrderRecords(DeviceMgn::DeviceAccreditOrderRecords::Param param,
                                                ModelCallback<DeviceMgn::DeviceAccreditOrderRecords::Res> callback)
{
    // param is copied, since it holds two ints. The member pointer selects the given-loans
    // request, which queryOrders calls on a fresh CommonRequest.
    queryOrders(QPointer<DeviceMgnModel>(this), &LendingRequests::deviceAccreditOrderRecords, param,
                std::move(callback));
}

void DeviceMgnModel::deviceAccreditRecords(DeviceMgn::DeviceAccreditRecords::Param param,
                                           ModelCallback<DeviceMgn::DeviceAccreditRecords::Res> callback)
{
    // Same template as the received side; only the request member differs, and order_no moves on
    // into the request.
    queryOrderDevices(QPointer<DeviceMgnModel>(this), &LendingRequests::deviceAccreditRecords, std::move(param),
                      std::move(callback));
}

void DeviceMgnModel::deviceAccreditedOrderRecords(
    DeviceMgn::DeviceAccreditedOrderRecords::Param param,
    ModelCallback<DeviceMgn::DeviceAccreditedOrderRecords::Res> callback)
{
    // Received loans use the given side's Param and Res through aliases, so queryOrders serves
    // both with no conversion.
    queryOrders(QPointer<DeviceMgnModel>(this), &LendingRequests::deviceAccreditedOrderRecords, param,
                std::move(callback));
}

void DeviceMgnModel::deviceAccreditedRecords(DeviceMgn::DeviceAccreditedRecords::Param param,
                                             ModelCallback<DeviceMgn::DeviceAccreditedRecords::Res> callback)
{
    // Same as deviceAccreditRecords but with the received-loans request; the Res again carries the
    // order and its devices.
    queryOrderDevices(QPointer<DeviceMgnModel>(this), &LendingRequests::deviceAccreditedRecords, std::move(param),
                      std::move(callback));
}

void DeviceMgnModel::deviceTransferCheck(DeviceMgn::DeviceTransferCheck::Param param,
                                         ModelCallback<DeviceMgn::DeviceTransferCheck::Res> callback)
{
    using Res = DeviceMgn::DeviceTransferCheck::Res;
    // Checks the receiver's number against the devices without an SMS code; the Res is empty.
    CommonRequest().deviceTransferCheck(
        std::move(param.to_phone), std::move(param.device_ids),
        completion<Res, DeviceTransferCheckResp>(QPointer<DeviceMgnModel>(this), std::move(callback)));
}

void DeviceMgnModel::deviceTransfer(DeviceMgn::DeviceTransfer::Param param,
                                    ModelCallback<DeviceMgn::DeviceTransfer::Res> callback)
{
    using Res = DeviceMgn::DeviceTransfer::Res;
    // As in deviceAccredit, the code is held before it is moved; here it is passed last, after the
    // device ids.
    Util::holdLogSecret(Util::LogSecret::SmsCode, param.captcha);
    CommonRequest().deviceTransfer(
        std::move(param.to_phone), std::move(param.device_ids), std::move(param.captcha),
        completion<Res, DeviceTransferResp>(QPointer<DeviceMgnModel>(this), std::move(callback)));
}

void DeviceMgnModel::deviceTransferRecords(DeviceMgn::DeviceTransferRecords::Param param,
                                           ModelCallback<DeviceMgn::DeviceTransferRecords::Res> callback)
{
    using Res = DeviceMgn::DeviceTransferRecords::Res;
    using Resp = DeviceTransferRecordsResp;
    // Paged by page_size rather than per_page; a successful answer's records become transfers, in
    // the order they arrive.
    CommonRequest().deviceTransferRecords(
        param.page, param.page_size,
        completion<Res, Resp>(QPointer<DeviceMgnModel>(this), std::move(callback),
                              [](const Resp& resp, Res& res) { res.transfers = resp.records; }));
}
