#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "OpenParams.h"

// Behind the batch app window: asks the server which apps the chosen
// operation ("op": launch, terminate or uninstall) can act on for the chosen
// devices ("devices": JSON array text of ids), and runs it for the picked app
// on all of them with one request.
class BatchOperateAppViewModel : public QObject, public std::enable_shared_from_this<BatchOperateAppViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setTexts(QString title, QString hint, QString buttonText) = 0;
        virtual void closeWindow() = 0;
        virtual void showLoading(bool show) = 0;
        virtual void addAppItem(QString appName, QString packageName, QString launchActivity) = 0;
        virtual void showProgressPage() = 0;
        // The progress page starts counting this package's states from 0.
        virtual void startProgress(std::string packageName) = 0;

    protected:
        ~Delegate() = default;
    };

    explicit BatchOperateAppViewModel(Delegate* delegate);

    // Reads "op" and "devices", shows the operation's texts and asks for the
    // app list; an unknown op or unreadable devices are logged and the list
    // is asked for all the same.
    void init(OpenParams params);
    // Runs the operation for that app on every device.
    void doBatchOp(std::string packageName, std::string launchActivity);

    int batchType() const { return m_batchType; } // a BatchAppOp::Type
    const std::vector<std::string>& deviceIds() const { return m_deviceIds; }

private:
    void updateTexts();
    void queryAppItems();
    std::string nextOfBatchType() const;
    void launchApp(std::string packageName, std::string launchActivity);
    void terminateApp(std::string packageName);
    void uninstallApp(std::string packageName);

    Delegate* m_delegate;
    int m_batchType = 0;
    std::vector<std::string> m_deviceIds;
};
