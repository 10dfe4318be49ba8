/*
 * Redeems codes for new devices in a list of media-server regions. redeemNewDevices sends at once
 * when regions are already kept; otherwise it holds the codes, runs the speed test and waits for
 * onSpeedTestFinished. That slot parses the stored delays into m_regions and then sends.
 * sendExchange shows the overlay and hands the answer to RedeemExchange::finish with the number of
 * codes sent.
 */
#include "RedeemCenterAddNewViewModel.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "DialogRequest.h"
#include "Log.h"
#include "RedeemExchange.h"
#include "RepositoryModel.h"
#include "SpeedTestModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

RedeemCenterAddNewViewModel::RedeemCenterAddNewViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterAddNewViewModel::init(OpenParams) { }

void RedeemCenterAddNewViewModel::redeemNewDevices(std::vector<std::string> codes)
{
    // The overlay goes up before either path; the missing-model path and the test's answer take it
    // down again.
    m_delegate->showLoading(true);
    // Regions kept from an earlier successful test make a second speed test unnecessary.
    if (!m_regions.empty()) {
        sendExchange(std::move(codes), m_regions);
        return;
    }
    auto speedTest = getModel<SpeedTestModel>();
    if (!speedTest) {
        m_delegate->showLoading(false);
        return;
    }
    // A second call before the test answers replaces these codes, so only the latest codes are
    // sent.
    m_pendingCodes = std::move(codes);
    // One connection at a time: a second one would send the codes twice.
    disconnect(m_speedTestConnection);
    m_speedTestConnection = connect(speedTest.get(), &SpeedTestModel::OnNetworkTestFinished, this,
                                    &RedeemCenterAddNewViewModel::onSpeedTestFinished);
    speedTest->getMediaServers();
}

void RedeemCenterAddNewViewModel::onSpeedTestFinished(bool bSuccess, bool bNoMedias)
{
    // The slot unhooks itself, so a later run of the test reaches it only after redeemNewDevices
    // connects again.
    if (m_speedTestConnection)
        disconnect(m_speedTestConnection);
    m_delegate->showLoading(false);
    // On failure the held codes are not sent; a toast shows only when bNoMedias is set.
    if (!bSuccess) {
        if (bNoMedias)
            DialogRequest::toast(tr("Speed test failed").toStdString(), false);
        return;
    }
    // Without a repository the text is "", which fails to parse and lands in the catch with no
    // regions, so the next redemption tests again.
    m_regions.clear();
    const auto repository = getModel<RepositoryModel>();
    const std::string stored = repository ? repository->mediasDelay().toStdString() : std::string();
    try {
        const nlohmann::json delays = nlohmann::json::parse(stored);
        if (delays.is_array()) {
            for (const auto& delay : delays)
                m_regions.push_back(delay.at("region").get<std::string>());
        }
    } catch (const nlohmann::json::exception& e) {
        m_regions.clear();
        LOG_ERROR("media delays unreadable: {}", e.what());
        return;
    }
    sendExchange(m_pendingCodes, m_regions);
}

void RedeemCenterAddNewViewModel::sendExchange(std::vector<std::string> codes, std::vector<std::string> regions)
{
    m_delegate->showLoading(true);
    LOG_INFO("redeem new devices: {} code(s), {} region(s)", codes.size(), regions.size());
    // Counted before the codes are moved into the request.
    const size_t sent = codes.size();
    CommonRequest().exchangeNewDevices(
        std::move(codes), std::move(regions),
        weakCallback(shared_from_this(), [this, sent](const ExchangeNewDevicesResp& resp) {
            RedeemExchange::finish(m_delegate, resp, resp.msg, sent, resp.invalid_codes);
        }));
}
