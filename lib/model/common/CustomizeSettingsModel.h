#pragma once
// Settings the operator tunes from the server (limits, intervals, switches,
// texts, links), grouped by section. A lookup answers from memory when the
// setting is known and otherwise fetches its whole group, so windows that
// read settings when they open do not reach the server each time.
#include <functional>
#include <unordered_map>
#include <string>
#include <utility>

#include <QObject>

#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"

struct GroupCustomizeSettingsResp;

// One server-side setting: the group first, the key second.
using ConfigKey = std::pair<std::string, std::string>;

namespace CustomizeSettings {
namespace GetConfig {
struct Res {
    std::string value; // empty when there is none
};
}
}

class CustomizeSettingsModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = CustomizeSettingsModelType;

    using GetConfigCallback = std::function<void(ModelResult, CustomizeSettings::GetConfig::Res)>;

    explicit CustomizeSettingsModel(QObject* parent = nullptr);

    // Prefetches the group of the quick-connect flag, which is later read
    // from memory only.
    void init() override;
    void uninit() override;

    // The setting's text, from memory or by fetching its group. The callback
    // runs exactly once: before this returns (empty group or key, a known
    // setting) or later on the GUI thread. A second lookup of a group whose
    // fetch is still under way sends a fetch of its own.
    void getConfig(ConfigKey key, GetConfigCallback callback);

    // The known text of the setting, or an empty text; never sends a request.
    std::string getCachedConfig(ConfigKey key) const;

    // The cache key of a setting, which is also the server's name of it in a
    // fetched group's answer: group, "_", key.
    static std::string makeKey(const std::string& group, const std::string& key);

private:
    void onGroupFetched(const ConfigKey& key, const GroupCustomizeSettingsResp& resp,
                        const GetConfigCallback& callback);

    // Keyed as the server names its settings (makeKey), so an answer's
    // entries go in unchanged.
    std::unordered_map<std::string, std::string> m_cache;
};
