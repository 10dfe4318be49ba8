/*
 * Connects IP-proxy requests and pushes to the GUI. operateIpAgent and queryDeviceDetails each
 * send one CommonRequest, map its response into a Res, and pass that Res with ModelResult(resp) to
 * the caller's ModelCallback. Each callback is moved into its request's completion lambda, so the
 * model keeps no state between calls. init subscribes to device-info pushes. Their IP-agent part
 * is re-emitted as sigIpProxyChanged.
 */
#include "IPProxyModel.h"

#include <utility>

#include "CommonRequest.h"
#include "Log.h"
#include "PushSrv.h"
#include "ZorApplication.h"

IPProxyModel::IPProxyModel(QObject* parent)
    : QObject(parent)
{
}

void IPProxyModel::init()
{
    // Without an application instance or a push service, no connection is made and this model
    // never emits sigIpProxyChanged. uninit does not disconnect, so the connection lasts until
    // this object or the service is destroyed.
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr)
        connect(push.get(), &PushSrv::sigPushDeviceInfoChanged, this, &IPProxyModel::onPushDeviceInfoChanged);
}

void IPProxyModel::uninit() { }

void IPProxyModel::operateIpAgent(IPProxy::Operation::Param param, ModelCallback<IPProxy::Operation::Res> callback)
{
    // A failed answer still carries what the request layer parsed (defaults
    // when nothing), so the record is filled either way.
    CommonRequest().ipAgentOperations(std::move(param.op_type), std::move(param.main_device_id),
                                      std::move(param.device_ids),
                                      [callback = std::move(callback)](const IpAgentOperationsResp& resp) {
                                          // An empty callback means no one wants the answer, so
                                          // the response is ignored. The request itself has
                                          // already been sent.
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
    // The Res copies eleven fields from the response body one at a time. A field added to
    // DeviceDetails reaches callers only once a line for it is added here.
    CommonRequest().deviceDetails(std::move(deviceId), [callback = std::move(callback)](const DeviceDetailsResp& resp) {
        if (!callback)
            return;
        const CommonDataType::DeviceDetails& d = resp.body;
        IPProxy::DeviceDetails::Res res;
        res.id = d.id;
        res.container = d.container;
        res.region = d.region;
        res.container_status = d.container_status;
        res.gateway_url = d.gateway_url;
        res.root = d.root;
        res.expire_time = d.expire_time;
        res.ip_agent = d.ip_agent;
        res.is_accredit_device = d.is_accredit_device;
        res.is_accredited_device = d.is_accredited_device;
        res.user_id = d.user_id;
        callback(ModelResult(resp), std::move(res));
    });
}

void IPProxyModel::onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo)
{
    // Logs the whole record before reducing it. This way the device name and device expiry, which
    // the signal drops, still appear in the log.
    LOG_INFO("onPushDeviceInfoChanged: id={}, name={}, expire={}, ip_agent::enabled={}, ip_agent::ip={}, "
             "ip_agent::expire_time={}",
             dinfo.id, dinfo.name, dinfo.expire_time, dinfo.ip_agent.enabled, dinfo.ip_agent.ip,
             dinfo.ip_agent.expire_time);
    // Builds a fresh IpAgent from enabled, ip and expire_time, so listeners receive exactly these
    // three values together with the device id.
    PushDataType::IpAgent agent;
    agent.enabled = dinfo.ip_agent.enabled;
    agent.ip = dinfo.ip_agent.ip;
    agent.expire_time = dinfo.ip_agent.expire_time;
    Q_EMIT sigIpProxyChanged(dinfo.id, agent);
}
