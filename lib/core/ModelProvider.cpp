/*
 * Hands out models by type number. getModel returns the cached model or has createModel build it,
 * and createModel calls init before the model is stored. uninitAllModels calls uninit on every
 * stored model, then empties the map, so from then on getModel returns empty pointers. A recursive
 * mutex guards the map and is held through construction and init, so an init that asks the
 * registry on the same thread re-enters the lock instead of blocking itself.
 */
#include "ModelProvider.h"

#include <QamRtc/QamRtc.h>

#include "AdbModel.h"
#include "AnnouncementModel.h"
#include "AppDumpModel.h"
#include "AppModel.h"
#include "BatchOperationModel.h"
#include "BehaviorModel.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "FeedbackModel.h"
#include "GatewayWebSockModel.h"
#include "IPProxyModel.h"
#include "Log.h"
#include "LogicWebSockModel.h"
#include "MarqueeModel.h"
#include "PurchaseModel.h"
#include "PushMsgModel.h"
#include "RemoteStorageModel.h"
#include "RepositoryModel.h"
#include "SilentUpgradeModel.h"
#include "SpeedTestModel.h"
#include "SystemStateModel.h"
#include "UINotificationModel.h"
#include "UpgradeModel.h"
#include "UserSessionModel.h"

// A model that already exists is returned even while another thread waits on the lock; otherwise
// it is created and cached under the lock.
std::shared_ptr<Model> ModelProvider::getModel(ModelType type)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_models.find(type);
    if (it != m_models.end())
        return it->second;
    // After uninitAllModels the map is empty, so every request reaches this branch and gets an
    // empty pointer, logged as an error.
    if (m_uninited) {
        LOG_ERROR("uninited");
        return {};
    }
    auto model = createModel(type);
    // Nothing is cached for a refused type, so each later request for it tries again and logs
    // again.
    if (!model)
        return {};
    m_models[type] = model;
    return m_models[type];
}

std::shared_ptr<Model> ModelProvider::createModel(ModelType type)
{
    std::shared_ptr<Model> model;
    // The switch has no default, so a number outside 0..26 leaves model empty and reaches the
    // refusal below.
    switch (type) {
    case AppDumpModelType: model = std::make_shared<AppDumpModel>(nullptr); break;
    case RepositoryModelType: model = std::make_shared<RepositoryModel>(nullptr); break;
    case AppModelType: model = std::make_shared<AppModel>(nullptr); break;
    case UserSessionModelType: model = std::make_shared<UserSessionModel>(nullptr); break;
    case CustomizeSettingsModelType: model = std::make_shared<CustomizeSettingsModel>(nullptr); break;
    case UINotificationModelType: model = std::make_shared<UINotificationModel>(nullptr); break;
    case BehaviorModelType: model = std::make_shared<BehaviorModel>(nullptr); break;
    case UpgradeModelType: model = std::make_shared<UpgradeModel>(nullptr); break;
    case SilentUpgradeModelType: model = std::make_shared<SilentUpgradeModel>(nullptr); break;
    case SpeedTestModelType: model = std::make_shared<SpeedTestModel>(nullptr); break;
    case LogicWebSockModelType: model = std::make_shared<LogicWebSockModel>(nullptr); break;
    case GatewayWebSockModelType: model = std::make_shared<GatewayWebSockModel>(nullptr); break;
    case PurchaseModelType: model = std::make_shared<PurchaseModel>(nullptr); break;
    case DeviceMgnModelType: model = std::make_shared<DeviceMgnModel>(nullptr); break;
    case DeviceGroupModelType: model = std::make_shared<DeviceGroupModel>(nullptr); break;
    case DeviceSelectionModelType: model = std::make_shared<DeviceSelectionModel>(nullptr); break;
    case DeviceConnectionModelType: model = std::make_shared<DeviceConnectionModel>(nullptr); break;
    case AnnouncementModelType: model = std::make_shared<AnnouncementModel>(nullptr); break;
    case FeedbackModelType: model = std::make_shared<FeedbackModel>(nullptr); break;
    case AdbModelType: model = std::make_shared<AdbModel>(nullptr); break;
    // This model comes from the media module's factory instead of being constructed here.
    case RtcModelType: model = QamRtc::createRtcModel(); break;
    case RemoteStorageModelType: model = std::make_shared<RemoteStorageModel>(nullptr); break;
    case BatchOperationModelType: model = std::make_shared<BatchOperationModel>(nullptr); break;
    case SystemStateModelType: model = std::make_shared<SystemStateModel>(nullptr); break;
    case PushMsgModelType: model = std::make_shared<PushMsgModel>(nullptr); break;
    case MarqueeModelType: model = std::make_shared<MarqueeModel>(nullptr); break;
    case IPProxyModelType: model = std::make_shared<IPProxyModel>(nullptr); break;
    }
    if (!model) {
        // No caller passes a number outside the table; refuse it rather than crash.
        LOG_ERROR("unknown model type {}", static_cast<int>(type));
        return {};
    }
    // init runs exactly once per stored model, here, before any caller can see the model.
    model->init();
    return model;
}

void ModelProvider::uninitAllModels()
{
    // Declared before the lock so the models are released after it: a
    // destructor that asks the registry must not find a map being cleared.
    std::map<ModelType, std::shared_ptr<Model>> released;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_uninited = true;
    // std::map keeps its keys in ascending order, so walking it backwards uninitialises in
    // descending type order: IPProxyModel (26) first, AppDumpModel (0) last. Only models that were
    // created are visited.
    for (auto it = m_models.rbegin(); it != m_models.rend(); ++it) {
        LOG_TRACE("uninit {}", static_cast<int>(it->first));
        it->second->uninit();
    }
    // The map is left empty, and the models now held by released are destroyed when the function
    // returns.
    released.swap(m_models);
}
