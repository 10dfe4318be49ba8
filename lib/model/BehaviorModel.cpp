/*
 * Sets the parent only. OnBehavior logs the action name at debug level and ignores extra. The
 * login and logout slots do nothing.
 */
#include "BehaviorModel.h"

#include <nlohmann/json.hpp>

#include "Log.h"

BehaviorModel::BehaviorModel(QObject* parent)
    : QObject(parent)
{
}

void BehaviorModel::init() { }

void BehaviorModel::uninit() { }

void BehaviorModel::OnBehavior(const std::string& action, const nlohmann::json& extra)
{
    LOG_DEBUG("behavior {}", action);
}

void BehaviorModel::onLogin() { }

void BehaviorModel::onLogout() { }
