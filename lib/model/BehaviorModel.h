#pragma once
#include <string>

#include <QObject>
#include <nlohmann/json_fwd.hpp>

#include "Model.h"
#include "ModelType.h"

// Analytics. Records are posted once the collector work arrives; until then
// an action is only logged by name.
class BehaviorModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = BehaviorModelType;

    explicit BehaviorModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    void OnBehavior(const std::string& action, const nlohmann::json& extra);

public Q_SLOTS:
    void onLogin();
    void onLogout();
};
