/*
 * Sends redemption codes to renew the devices chosen in the earlier step. setSelectedDevices
 * stores the type and ids and lifts any expiry block. The expiry signal connected in init sets
 * that block when one of the chosen ids expires. While blocked, each redemption only repeats the
 * expiry toast; otherwise the codes go out and the answer is handed to RedeemExchange::finish with
 * the number sent.
 */
#include "RedeemCenterRenewalInputRedeemCodeViewModel.h"

#include <algorithm>
#include <utility>

#include "CommonRequest.h"
#include "DeviceMgnModel.h"
#include "DialogRequest.h"
#include "Log.h"
#include "RedeemExchange.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

RedeemCenterRenewalInputRedeemCodeViewModel::RedeemCenterRenewalInputRedeemCodeViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterRenewalInputRedeemCodeViewModel::init(OpenParams)
{
    if (auto devices = getModel<DeviceMgnModel>())
        connect(devices.get(), &DeviceMgnModel::sigOneDeviceExpired, this,
                &RedeemCenterRenewalInputRedeemCodeViewModel::onOneDeviceExpired);
}

void RedeemCenterRenewalInputRedeemCodeViewModel::setSelectedDevices(std::string mobileType,
                                                                     std::vector<std::string> ids)
{
    m_mobileType = std::move(mobileType);
    m_deviceIds = std::move(ids);
    m_expired = false;
}

void RedeemCenterRenewalInputRedeemCodeViewModel::onOneDeviceExpired(QString id)
{
    // The toast shows once per selection, however many chosen devices expire.
    if (m_expired)
        return;
    if (std::find(m_deviceIds.begin(), m_deviceIds.end(), id.toStdString()) == m_deviceIds.end())
        return;
    m_expired = true;
    toastExpired();
}

void RedeemCenterRenewalInputRedeemCodeViewModel::redeemRenewalDevices(std::vector<std::string> codes)
{
    if (m_expired) {
        toastExpired();
        return;
    }
    // Counts only: the codes are secrets.
    LOG_DEBUG("redeemRenewalDevices, codes={}, ids={}, type={}", codes.size(), m_deviceIds.size(), m_mobileType);
    m_delegate->showLoading(true);
    // The merged flag is set only when exactly one device is chosen.
    const bool merged = m_deviceIds.size() == 1;
    // Counted before the codes are moved into the request.
    const size_t sent = codes.size();
    CommonRequest().exchangeRenealDevices(
        std::move(codes), m_deviceIds, m_mobileType, merged,
        weakCallback(shared_from_this(), [this, sent](const ExchangeRenealDevicesResp& resp) {
            RedeemExchange::finish(m_delegate, resp, resp.msg, sent, resp.invalid_codes);
        }));
}

void RedeemCenterRenewalInputRedeemCodeViewModel::toastExpired()
{
    DialogRequest::toast(
        tr("Some of the selected devices have expired, please go back to the previous step to select again")
            .toStdString(),
        false);
}
