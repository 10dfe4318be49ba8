#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Confirm dialogs and toasts for models and view models.
class UINotificationModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UINotificationModelType;

    explicit UINotificationModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    void showToast(const std::string& text, bool success);
};
