/*
 * Turns two CommonRequest calls, a proxy operation and a device-detail fetch, into model
 * callbacks. Each reply is reduced to the shape the model's Res types define. Every pushed
 * device-info change is also relayed as the named device's proxy state. Nothing is cached between
 * calls.
 */
#include "IPProxyModel.h"

#include <chrono>
#include <utility>

#include "CommonRequest.h"
#include "Log.h"
#include "PushSrv.h"
#include "ZorApplication.h"

// Signed seconds, so subtracting a past expiry gives a negative number instead of wrapping.
int64_t IPProxy::nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

IPProxyModel::IPProxyModel(QObject* parent)
    : QObject(parent)
{
}

void IPProxyModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr)
        connect(push.get(), &PushSrv::sigPushDeviceInfoChanged, this, &IPProxyModel::onPushDeviceInfoChanged);
}

void IPProxyModel::uninit() { }

// The request is sent even with an empty callback, and its answer is then dropped. Of the reply,
// only the main device's enabled flag and IP reach the caller.
void IPProxyModel::operateIpAgent(IPProxy::Operation::Param param, ModelCallback<IPProxy::Operation::Res> callback)
{
    // A failed answer still carries what the request layer parsed (defaults
    // when nothing), so the record is filled either way.
    CommonRequest().ipAgentOperations(std::move(param.op_type), std::move(param.main_device_id),
                                      std::move(param.device_ids),
                                      [callback = std::move(callback)](const IpAgentOperationsResp& resp) {
                                          if (!callback)
                                              return;
                                          IPProxy::Operation::Res res;
                                          res.enabled = resp.main_device_ip_agent.enabled;
                                          res.ip = resp.main_device_ip_agent.ip;
                                          callback(ModelResult(resp), std::move(res));
                                      });
}

void IPProxyModel::queryDeviceDetails(std::string deviceId, ModelCallback<IPProxy::DeviceDetails::Res> callback)
{
    // The whole parsed body is handed over as the detail record.
    CommonRequest().deviceDetails(std::move(deviceId), [callback = std::move(callback)](const DeviceDetailsResp& resp) {
        if (!callback)
            return;
        // A failed answer carries what the request layer parsed (defaults).
        IPProxy::DeviceDetails::Res res = resp.body;
        callback(ModelResult(resp), std::move(res));
    });
}

void IPProxyModel::onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo)
{
    LOG_INFO("onPushDeviceInfoChanged: id={}, name={}, expire={}, ip_agent::enabled={}, ip_agent::ip={}, "
             "ip_agent::expire_time={}",
             dinfo.id, dinfo.name, dinfo.expire_time, dinfo.ip_agent.enabled, dinfo.ip_agent.ip,
             dinfo.ip_agent.expire_time);
    // Sent for every push, even when the proxy fields are all defaults. DeviceMgnModel instead
    // ignores a proxy in that state, so listeners here may receive a state that the device list
    // does not record.
    PushDataType::IpAgent agent;
    agent.enabled = dinfo.ip_agent.enabled;
    agent.ip = dinfo.ip_agent.ip;
    agent.expire_time = dinfo.ip_agent.expire_time;
    Q_EMIT sigIpProxyChanged(dinfo.id, agent);
}
