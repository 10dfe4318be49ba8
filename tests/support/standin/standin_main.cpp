// The local operator stand-in as a program, for trying the client without the
// operator's servers: prints where its CA file is and serves until stopped.
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "OperatorStandIn.h"
#include "PlatformProcess.h"
#include "StandInDefaults.h"

namespace {
void usage()
{
    std::cerr << "usage: operator-standin [--host 127.0.0.1] [--port N] [--data-dir DIR] [--fixtures DIR] [--client-settings FILE]\n";
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StandIn::OperatorStandIn::Options options;
    QString dataDir = QDir::currentPath() + "/standin-data";
    std::string fixtures = StandIn::defaultDataDir();
    QString clientSettings;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--port" && hasValue)
            options.port = args[++i].toInt();
        else if (a == "--host" && hasValue)
            options.host = args[++i].toStdString();
        else if (a == "--data-dir" && hasValue)
            dataDir = args[++i];
        else if (a == "--fixtures" && hasValue)
            fixtures = args[++i].toStdString();
        else if (a == "--client-settings" && hasValue)
            clientSettings = args[++i];
        else {
            usage();
            return 2;
        }
    }
    QDir().mkpath(dataDir);
    static const StandIn::Certificates certs = StandIn::Certificates::make((dataDir + "/certs").toStdString());
    if (certs.caCert.empty()) {
        std::cerr << "operator-standin: could not make certificates (is openssl installed?)\n";
        return 1;
    }
    options.certificates = &certs;

    StandIn::OperatorStandIn server(options);
    if (!server.start()) {
        std::cerr << "operator-standin: could not listen on " << options.host << ":" << options.port << "\n";
        return 1;
    }
    const int routes = StandIn::installDefaults(server, fixtures);
    // The demo sign-in answer hands out this token with cipher offset 23.
    server.addSession("demo-session-token-u10001", 23);
    // The candidate-domain list the client's fail-over reads names this server.
    server.reply("GET", "/tx_hosts",
                 StandIn::Reply::json(nlohmann::json::array(
                     { { { "h5", server.hostPort() }, { "logic", server.hostPort() } } })));

    // Point a client profile at this server the way the product allows: the
    // stored domain pair in its settings file.
    if (!clientSettings.isEmpty()) {
        const nlohmann::json domain = { { "h5", server.hostPort() }, { "logic", server.hostPort() } };
        QSettings settings(clientSettings, QSettings::IniFormat);
        settings.setValue("setting/domain", QString::fromStdString(domain.dump()));
        // The demo's analytics land here too (the stand-in accepts them).
        settings.setValue("setting/analytics/release/behaviorUrl", QString::fromStdString(server.baseUrl()));
        settings.setValue("setting/analytics/release/networkUrl", QString::fromStdString(server.baseUrl()));
    }

    std::cout << "ca: " << certs.caCert << "\n"
              << "listening: " << server.baseUrl() << "\n"
              << "domain: " << server.hostPort() << "\n"
              << "routes: " << routes << std::endl;

    Platform::installQuitOnTerminate();
    const int rc = app.exec();
    server.stop();
    return rc;
}
