#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

class MyCrashHandler;

// The crash-report application key is deployment configuration: a setting
// ("setting/crashReport/appKey") whose default is the product's own key.
namespace CrashReportSettings {
std::string appKey();
void setAppKey(const std::string& key);
// Forgets the stored key, so the default applies again.
void resetAppKey();
}

// Describes the client to the crash handler and starts it; keeps the
// user-related report parameters current after each user-record update.
class AppDumpModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AppDumpModelType;

    // The process-wide handler.
    explicit AppDumpModel(QObject* parent = nullptr);
    // Another handler object (one that records what it is told, for
    // instance); it must outlive the model.
    AppDumpModel(QObject* parent, MyCrashHandler* handler);

    // Follows UserSessionModel::sigUserInfoUpdated, then configures and
    // starts the handler.
    void init() override;
    void uninit() override;

public Q_SLOTS:
    // "urs", "server_name", "uid" and "username" from the current user
    // record; the handler is not restarted.
    void onUserInfoUpdated();

private:
    MyCrashHandler* m_handler;
};
