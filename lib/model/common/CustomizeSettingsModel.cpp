/*
 * Answers lookups of server-tuned settings from an in-memory map and fills that map by fetching a
 * whole group through CommonRequest when a key is missing. getConfig checks the map first,
 * otherwise sends the request; onGroupFetched merges every returned entry and then looks the key
 * up again. init prefetches one group, and getCachedConfig only reads the map. Entries are never
 * removed, only overwritten by later fetches.
 */
#include "CustomizeSettingsModel.h"

#include <vector>

#include <QPointer>

#include "CommonRequest.h"
#include "CommonResp.h"
#include "Log.h"

CustomizeSettingsModel::CustomizeSettingsModel(QObject* parent)
    : QObject(parent)
{
}

void CustomizeSettingsModel::init()
{
    // The result is ignored: this fetch only fills the map, e.g. under
    // "pc_playing_setting_quick_offer_v2".
    getConfig({ "pc_playing_setting", "quick_offer_v2" }, [](ModelResult, CustomizeSettings::GetConfig::Res) {});
}

void CustomizeSettingsModel::uninit() { }

std::string CustomizeSettingsModel::makeKey(const std::string& group, const std::string& key)
{
    // ("a", "b") gives "a_b".
    return group + "_" + key;
}

void CustomizeSettingsModel::getConfig(ConfigKey key, GetConfigCallback callback)
{
    // Rejected before any lookup or request, with the callback run at once.
    if (key.first.empty() || key.second.empty()) {
        callback(ModelResult("param error"), {});
        return;
    }

    const auto it = m_cache.find(makeKey(key.first, key.second));
    if (it != m_cache.end()) {
        // A cache hit succeeds at once, before getConfig returns.
        ModelResult result;
        result.success = true;
        callback(result, { it->second });
        return;
    }

    // The completion may arrive after the model is gone; it then does nothing.
    QPointer<CustomizeSettingsModel> self(this);
    // Only the group name is sent, and the answer carries every setting of that group.
    std::vector<std::string> groups { key.first };
    CommonRequest().groupCustomizeSettings(
        std::move(groups),
        [self, key = std::move(key), callback = std::move(callback)](const GroupCustomizeSettingsResp& resp) {
            if (!self)
                return;
            self->onGroupFetched(key, resp, callback);
        });
}

void CustomizeSettingsModel::onGroupFetched(const ConfigKey& key, const GroupCustomizeSettingsResp& resp,
                                            const GetConfigCallback& callback)
{
    // The failure result is built from the response, and the map stays as it was.
    if (!resp.ok) {
        LOG_WARN("customize settings of group {} not fetched, code {}", key.first, resp.errcode);
        callback(ModelResult(resp), {});
        return;
    }

    // The answer names each setting as makeKey does: every entry goes in as
    // it came.
    for (const auto& entry : resp.settings)
        m_cache[entry.first] = entry.second;

    const auto it = m_cache.find(makeKey(key.first, key.second));
    // The group came back without this key: the lookup fails, but the group's other entries stay
    // cached.
    if (it == m_cache.end()) {
        callback(ModelResult("get key fail"), {});
        return;
    }
    ModelResult result;
    result.success = true;
    callback(result, { it->second });
}

std::string CustomizeSettingsModel::getCachedConfig(ConfigKey key) const
{
    const auto it = m_cache.find(makeKey(key.first, key.second));
    // An unknown setting and one stored with an empty value both give an empty text here.
    return it != m_cache.end() ? it->second : std::string();
}
