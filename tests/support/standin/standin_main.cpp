// The local operator stand-in as a program, for trying the client without the
// operator's servers: prints where its CA file is and serves until stopped.
// The CA and certificate stay in the data folder and serve again after a
// restart, so a running client keeps trusting it.
//
// On top of the library's default answers it runs a small demo account:
// - an SMS-code request makes a fresh six-digit code for that number and
//   prints "sms code for <phone>: <code>" on stdout (this program plays the
//   SMS gateway, so the person trying the client reads the code here);
// - the sign-in request is refused unless the code matches; any mobile
//   number may sign in, and each sign-in gets a session of its own, kept in
//   the data folder so that a restored session survives a restart;
// - Chinese demo data, as the client's user reads it, from the fixtures'
//   "demo" folder, whose times are written relative to the start of the
//   program ({"$now": seconds}), so the news line is valid now and the
//   devices expire in the days to come;
// - the messages remember what was read, so the unread count goes down;
// - the devices' screen images are drawn here (SnapshotService.h), with each
//   demo device's name;
// - the batch app jobs (BatchAppService.h) act on a few apps installed on
//   each demo device and report per device on the push socket;
// - the file platform (FilePlatform.h) takes uploads on a port of its own
//   (printed as "files: <host:port>"), keeping their bytes in files under the
//   data folder;
// - each demo device streams its live screen (GstMediaPeer.h) through the
//   media server and its region's gateway socket (CloudPhoneService.h), so
//   that opening a device shows its picture and follows the user's input.
// - the redeem centre takes the demo codes of RedeemService::demoCodes
//   (TXNEW-STD-30A adds a device, TXREN-STD-30A renews a "standard" one,
//   TXUSED-0001 and TXEXPIRED-0001 are refused); redeemed devices join the
//   device list, and the history shows 23 earlier redemptions.
// - the payment page sells the demo catalogue (PurchaseService.h); an order
//   is paid a few seconds after its QR code shows: a bought device joins the
//   account (announced on the push socket, so the device page shows it), a
//   renewal moves the chosen devices' expiry, redeem-code packages pay out
//   made-up codes.
// - IP-proxy orders and proxy operations are printed with the devices they
//   name ("ip proxy order: <recharge id> for <ids>", "ip proxy <op>: <ids>");
//   an IP-proxy order is paid a few seconds after its QR code shows too.
// - transfers, loans and account deletion need the SMS code last printed for
//   the account's own number; a transfer takes the devices out of the list
//   and into the history, a loan marks them lent out and lists the order,
//   and a loan longer than a device has left is refused.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <QGuiApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include "AdbService.h"
#include "BatchAppService.h"
#include "DeviceOpsService.h"
#include "DeviceServicesService.h"
#include "DeviceWorld.h"
#include "CloudDiskService.h"
#include "CloudPhoneService.h"
#include "IpProxyService.h"
#include "PurchaseService.h"
#include "RedeemService.h"
#include "FilePlatform.h"
#include "GstMediaPeer.h"
#include "OperatorStandIn.h"
#include "PlatformProcess.h"
#include "SnapshotService.h"
#include "UpgradeService.h"
#include "StandInDefaults.h"

namespace {

using nlohmann::json;
using StandIn::readText;

// The demo account's numbers are Chinese mobile numbers.
constexpr const char* kCountryCode = "86";

// A demo payment: the payer "scans" the QR code once a person has had time to
// see it, and pays a few seconds after that.
constexpr int kDemoScanMs = 8000;
constexpr int kDemoPayAfterScanMs = 4000;

void usage()
{
    std::cerr << "usage: operator-standin [--host 127.0.0.1] [--port N] [--files-port N] [--data-dir DIR] "
                 "[--fixtures DIR] [--client-settings FILE] [--no-demo] [--offer-version N [--offer-package KIND]] "
                 "[--rtcp-delay MS] [--no-rtcp-xr]\n";
}

// Handlers run on the server's threads; one lock keeps the lines whole.
std::mutex g_outMutex;
void printLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outMutex);
    std::cout << line << std::endl;
}

// The demo's state kept in its data folder: written whole or not at all,
// readable by the user only.
void saveJson(const std::string& path, const json& value)
{
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = value.dump(2);
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();
}

// A line naming outside text (a device's input, a group's name) with its
// control characters shown as "?".
std::string shownText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QRegularExpression("[\\x00-\\x1f\\x7f]"), "?");
    return shown.toStdString();
}

// The client shows the server's "errmsgcn" when there is one; the demo is
// Chinese, so one text serves as both.
StandIn::Reply refuse(int errcode, const std::string& message)
{
    return StandIn::Reply::error(400, errcode, message, message);
}

bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Demo data with times relative to now: every object {"$now": seconds}
// becomes now + seconds, and "{base}" in a text becomes the server's address.
json resolve(const json& value, long long now, const std::string& base)
{
    if (value.is_object()) {
        if (value.size() == 1 && value.contains("$now") && value["$now"].is_number_integer())
            return now + value["$now"].get<long long>();
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = resolve(it.value(), now, base);
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& v : value)
            out.push_back(resolve(v, now, base));
        return out;
    }
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        StandIn::fillBase(text, base);
        return text;
    }
    return value;
}

// The apps each demo device has for the batch app jobs: the first two run,
// the last has no launch activity (starting it fails on that device).
std::vector<StandIn::BatchAppService::App> demoApps()
{
    return { { "Browser", "org.demo.browser", "org.demo.browser.Main", true },
             { "Notes", "org.demo.notes", "org.demo.notes.Main", true },
             { "Camera", "org.demo.camera", "org.demo.camera.Main", false },
             { "Maps", "org.demo.maps", "org.demo.maps.Main", false },
             { "Sync Service", "org.demo.sync", "", false } };
}

long long nowSecs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The "device_info" push of a device record.
json deviceInfoPush(const json& record)
{
    return { { "id", record.value("id", "") },
             { "name", record.value("name", "") },
             { "expire_time", record.value("expire_time", 0LL) },
             { "ip_agent", record.value("ip_agent", json::object()) },
             { "user_id", record.value("user_id", "") },
             { "is_accredit_device", record.value("is_accredit_device", false) },
             { "is_accredited_device", record.value("is_accredited_device", false) } };
}

// What the openssl tool prints, or nothing when it fails.
QByteArray openssl(const QStringList& args, bool& ok)
{
    QProcess p;
    p.start("openssl", args);
    ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return ok ? p.readAllStandardOutput() : QByteArray();
}

// A client reads the CA file once at its start, so a restarted stand-in
// serves with the CA and certificate kept in its data folder while they are
// whole: the certificate signed by that CA, valid for another day, and
// matching its key. Otherwise a fresh set replaces them.
StandIn::Certificates keptOrNewCertificates(const QString& dir)
{
    StandIn::Certificates kept;
    kept.dir = dir.toStdString();
    kept.caCert = (dir + "/ca.pem").toStdString();
    kept.caKey = (dir + "/ca.key").toStdString();
    kept.serverCert = (dir + "/server.pem").toStdString();
    kept.serverKey = (dir + "/server.key").toStdString();
    const QString ca = QString::fromStdString(kept.caCert), cert = QString::fromStdString(kept.serverCert);
    const QString key = QString::fromStdString(kept.serverKey);
    if (QFile::exists(ca) && QFile::exists(QString::fromStdString(kept.caKey)) && QFile::exists(cert) &&
        QFile::exists(key)) {
        bool signedByCa = false, lasting = false, certKeyRead = false, ownKeyRead = false;
        openssl({ "verify", "-CAfile", ca, cert }, signedByCa);
        openssl({ "x509", "-checkend", "86400", "-noout", "-in", cert }, lasting);
        const QByteArray certKey = openssl({ "x509", "-in", cert, "-pubkey", "-noout" }, certKeyRead);
        const QByteArray ownKey = openssl({ "pkey", "-in", key, "-pubout" }, ownKeyRead);
        if (signedByCa && lasting && certKeyRead && ownKeyRead && !certKey.isEmpty() && certKey == ownKey)
            return kept;
        std::cerr << "operator-standin: the kept certificates in " << kept.dir << " are not usable; making new ones\n";
    }
    StandIn::Certificates made = StandIn::Certificates::make(kept.dir);
    for (const std::string& secret : { made.caKey, made.serverKey }) {
        if (!secret.empty())
            QFile::setPermissions(QString::fromStdString(secret), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return made;
}

// The demo devices' input as they received it, printed as
// "input <device>: <command>" for whoever follows the run: touches with their
// point, keys with their code, typed text by its length only.
class ReportingPeer : public StandIn::MediaPeer {
public:
    explicit ReportingPeer(StandIn::MediaPeer& peer)
        : m_peer(peer)
    {
    }
    std::string answerOffer(const std::string& deviceId, const std::string& offerSdp) override
    {
        return m_peer.answerOffer(deviceId, offerSdp);
    }
    std::string makeOffer(const std::string& deviceId) override { return m_peer.makeOffer(deviceId); }
    void takeAnswer(const std::string& deviceId, const std::string& text) override
    {
        m_peer.takeAnswer(deviceId, text);
    }
    void stop(const std::string& deviceId) override { m_peer.stop(deviceId); }
    void takeInput(const std::string& deviceId, const std::string& frameText) override
    {
        m_peer.takeInput(deviceId, frameText);
        QString cmd = QString::fromStdString(frameText);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(frameText));
        if (doc.isObject()) {
            const QJsonValue data = doc.object().value("data");
            cmd = data.isObject() ? data.toObject().value("cmd").toString() : doc.object().value("cmd").toString();
        }
        const QString code = cmd.section(' ', 0, 0);
        QString shown = code;
        if (code == "1" || code == "2" || code == "3" || code == "6" || code == "13")
            shown = cmd.section(' ', 0, 2).left(40);
        else if (code == "5")
            shown = QString("5 (%1 chars)").arg(std::max(0, static_cast<int>(cmd.size()) - 2));
        // Device ids come from the demo data; the command is escaped like any outside text.
        printLine("input " + deviceId + ": " + shownText(shown.toStdString()));
    }

private:
    StandIn::MediaPeer& m_peer;
};

class DemoAccount {
public:
    DemoAccount(StandIn::OperatorStandIn& server, std::string demoDir, std::string dataDir)
        : m_server(server)
        , m_demoDir(std::move(demoDir))
        , m_sessionsFile(std::move(dataDir) + "/demo-sessions.json")
        , m_rng(std::random_device {}())
    {
    }

    // Installs the demo's answers over the defaults; returns how many routes.
    int install()
    {
        m_now = nowSecs();
        int routes = installFiles();
        if (!loadJson("user.json", m_user) || !loadJson("messages.json", m_messages) || !m_messages.is_array()) {
            std::cerr << "operator-standin: demo data incomplete in " << m_demoDir << "\n";
            return routes;
        }
        loadSessions();

        m_server.on("POST", "/api/v1/phone-captchas/{ctcode_phone}",
                    [this](const StandIn::Request& r) { return smsCode(r); });
        m_server.on("POST", "/api/v1/tokens", [this](const StandIn::Request& r) { return signIn(r); });
        m_server.on("GET", "/api/v2/users/@me", [this](const StandIn::Request& r) { return user(r); });
        m_server.on("GET", "/api/v2/push_msgs", [this](const StandIn::Request& r) { return messages(r); });
        m_server.on("POST", "/api/v2/push_msgs", [this](const StandIn::Request& r) { return markRead(r); });
        m_server.on("DELETE", "/api/v2/tokens/@current", [this](const StandIn::Request& r) { return signOut(r); });
        return routes + 6;
    }

    // The checks a real server makes on the account's device services, over
    // the routes the device-services stand-in answers: transfers and lending
    // need the SMS code last sent to the account's own number (as sign-in
    // does), account deletion sends and checks one too, and each accepted
    // change reaches the device world, the histories and the push socket.
    // Install after the device-services routes, which these replace.
    void installChecks(StandIn::DeviceWorld world, StandIn::DeviceServicesService& services)
    {
        StandIn::DeviceServicesService* history = &services;
        m_server.on("POST", "/api/v2/cancellation/captcha", [this](const StandIn::Request& r) {
            const std::string phone = phoneOf(r.token);
            if (phone.empty())
                return refuse(10005, "未登录");
            sendCode(phone);
            return StandIn::Reply::json({ { "captcha", "" }, { "cooldown", 60 } });
        });
        m_server.on("POST", "/api/v2/self_cancellations", [this](const StandIn::Request& r) {
            const json body = r.json();
            if (!takeCode(r.token, body))
                return refuse(10002, "验证码错误");
            printLine("account deletion requested: " + phoneOf(r.token));
            return StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
        });
        m_server.on("POST", "/api/v2/doruvidivaz/device_transfer", [this, world, history](const StandIn::Request& r) mutable {
            const json body = r.json();
            const std::string own = phoneOf(r.token);
            const std::string to = body.is_object() ? body.value("to_phone", "") : "";
            const std::vector<std::string> ids = idsOf(body);
            if (!isDigits(to) || to == own)
                return refuse(10011, "设备只能转移给其他账号的手机号");
            json records = world.ownRecords();
            json moved = json::array();
            if (!findOwn(records, ids, moved))
                return refuse(10012, "只能转移自己未出借的设备");
            if (!takeCode(r.token, body))
                return refuse(10002, "验证码错误");
            const long long now = nowSecs();
            json detail = json::array();
            for (const auto& d : moved)
                detail.push_back({ { "device_id", d.value("id", "") },
                                   { "name", d.value("name", "") },
                                   { "mobile_type", d.value("mobile_type", "") },
                                   { "mobile_type_code", d.value("mobile_type_code", "") },
                                   { "remain_time", std::max(0LL, d.value("expire_time", 0LL) - now) } });
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [&ids](const json& d) {
                                             return std::find(ids.begin(), ids.end(), d.value("id", "")) != ids.end();
                                         }),
                          records.end());
            world.setOwnRecords(records);
            const int n = ++m_changes;
            history->addTransferRecord({ { "id", "tr-demo-" + std::to_string(n) },
                                         { "from_user_id", m_user.value("id", "") },
                                         { "to_user_id", "u-demo-" + to },
                                         { "to_phone", to },
                                         { "create_time", now },
                                         { "update_time", now },
                                         { "transfer_detail", detail } });
            m_server.push("device_transfer", { { "identity", "from" } });
            printLine("transferred " + std::to_string(ids.size()) + " device(s) to " + to);
            return StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
        });
        auto checkLending = [this, world](const StandIn::Request& r, json& lent) {
            const json body = r.json();
            const std::string to = body.is_object() ? body.value("phone", "") : "";
            const long long hours = body.is_object() && body.contains("hours") && body["hours"].is_number_integer()
                ? body["hours"].get<long long>()
                : 0;
            if (!isDigits(to) || to == phoneOf(r.token))
                return std::optional<StandIn::Reply>(
                    refuse(10021, "设备只能出借给其他账号的手机号"));
            if (hours <= 0)
                return std::optional<StandIn::Reply>(refuse(10022, "请选择出借时长"));
            const json records = world.ownRecords();
            if (!findOwn(records, idsOf(body), lent))
                return std::optional<StandIn::Reply>(refuse(10023, "只能出借自己未出借的设备"));
            const long long now = nowSecs();
            for (const auto& d : lent) {
                if (d.value("expire_time", 0LL) - now < hours * 3600)
                    return std::optional<StandIn::Reply>(
                        refuse(10024, "出借时长超过了" + d.value("name", std::string("设备")) + "的剩余时长"));
            }
            return std::optional<StandIn::Reply>();
        };
        m_server.on("POST", "/api/v2/doruvidivaz/accredit/pre_check", [checkLending](const StandIn::Request& r) {
            json lent = json::array();
            if (auto refused = checkLending(r, lent))
                return *refused;
            return StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
        });
        m_server.on("POST", "/api/v2/doruvidivaz/accredit/create",
                    [this, world, history, checkLending](const StandIn::Request& r) mutable {
            json lent = json::array();
            if (auto refused = checkLending(r, lent))
                return *refused;
            const json body = r.json();
            if (!takeCode(r.token, body))
                return refuse(10002, "验证码错误");
            const long long now = nowSecs();
            const long long end = now + body["hours"].get<long long>() * 3600;
            const std::vector<std::string> ids = idsOf(body);
            json records = world.ownRecords();
            for (auto& d : records) {
                if (std::find(ids.begin(), ids.end(), d.value("id", "")) != ids.end())
                    d["is_accredit_device"] = true;
            }
            world.setOwnRecords(records);
            const int n = ++m_changes;
            const std::string orderNo = "AC-DEMO-" + std::to_string(n);
            json devices = json::array();
            for (const auto& d : lent)
                devices.push_back({ { "id", "ar-demo-" + std::to_string(n) + "-" + d.value("id", "") },
                                    { "device_name", d.value("name", "") },
                                    { "device_id", d.value("id", "") },
                                    { "canceled", false },
                                    { "left_time", end - now },
                                    { "create_time", now },
                                    { "end_time", end },
                                    { "cancel_time", 0 } });
            history->addOrder(true,
                              { { "id", "ao-demo-" + std::to_string(n) },
                                { "order_no", orderNo },
                                { "create_time", now },
                                { "accredit_count", devices.size() },
                                { "accredit_phone", phoneOf(r.token) },
                                { "accredited_phone", body.value("phone", "") },
                                { "start_time", now },
                                { "end_time", end } },
                              devices);
            for (const auto& d : records) {
                if (std::find(ids.begin(), ids.end(), d.value("id", "")) != ids.end())
                    m_server.push("device_info", deviceInfoPush(d));
            }
            printLine("lent " + std::to_string(ids.size()) + " device(s) to " + body.value("phone", ""));
            return StandIn::Reply::json({ { "success_num", devices.size() }, { "failed_num", 0 } });
        });
    }

private:
    std::string phoneOf(const std::string& token)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_sessions.find(token);
        return it == m_sessions.end() ? std::string() : it->second.phone;
    }

    // Makes a fresh code for the number and prints it, as the SMS gateway.
    void sendCode(const std::string& phone)
    {
        std::string code;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            code = std::to_string(100000 + m_rng() % 900000);
            m_codes[std::string(kCountryCode) + "-" + phone] = code;
        }
        printLine("sms code for " + phone + ": " + code);
    }

    // Whether the body's "captcha" is the code last sent to the session's own
    // number; a matching code is used up.
    bool takeCode(const std::string& token, const json& body)
    {
        const std::string phone = phoneOf(token);
        const std::string captcha = body.is_object() ? body.value("captcha", "") : "";
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_codes.find(std::string(kCountryCode) + "-" + phone);
        if (phone.empty() || captcha.empty() || it == m_codes.end() || it->second != captcha)
            return false;
        m_codes.erase(it);
        return true;
    }

    static std::vector<std::string> idsOf(const json& body)
    {
        std::vector<std::string> ids;
        if (body.is_object() && body.contains("device_ids") && body["device_ids"].is_array()) {
            for (const auto& id : body["device_ids"]) {
                if (id.is_string())
                    ids.push_back(id.get<std::string>());
            }
        }
        return ids;
    }

    // The records of the named own devices that are not lent out into found;
    // false when the list is empty or names another device.
    static bool findOwn(const json& records, const std::vector<std::string>& ids, json& found)
    {
        if (ids.empty())
            return false;
        for (const auto& id : ids) {
            const auto it = std::find_if(records.begin(), records.end(),
                                         [&id](const json& d) { return d.value("id", "") == id; });
            if (it == records.end() || it->value("is_accredit_device", false))
                return false;
            found.push_back(*it);
        }
        return true;
    }

    bool loadJson(const std::string& name, json& out) const
    {
        std::string text;
        if (!readText(m_demoDir + "/" + name, text))
            return false;
        const json parsed = json::parse(text, nullptr, false);
        if (parsed.is_discarded())
            return false;
        out = resolve(parsed, m_now, m_server.baseUrl());
        return true;
    }

    // The static part: "routes-*.json" entries as in the defaults.
    int installFiles()
    {
        int installed = 0;
        const QDir dir(QString::fromStdString(m_demoDir));
        for (const QString& name : dir.entryList({ "routes-*.json" }, QDir::Files, QDir::Name)) {
            json table;
            if (!loadJson(name.toStdString(), table) || !table.is_array()) {
                std::cerr << "operator-standin: cannot read " << dir.filePath(name).toStdString() << "\n";
                continue;
            }
            for (const auto& e : table) {
                if (!e.is_object() || !e.contains("method") || !e.contains("path"))
                    continue;
                json body = json::object();
                if (e.contains("file")) {
                    if (!loadJson(e["file"].get<std::string>(), body)) {
                        std::cerr << "operator-standin: missing demo file " << e["file"].get<std::string>() << "\n";
                        continue;
                    }
                } else if (e.contains("body")) {
                    body = e["body"];
                }
                m_server.reply(e["method"].get<std::string>(), e["path"].get<std::string>(),
                               StandIn::Reply::json(body, e.value("status", 200)));
                ++installed;
            }
        }
        return installed;
    }

    // POST /api/v1/phone-captchas/{ctcode}-{phone}
    StandIn::Reply smsCode(const StandIn::Request& r)
    {
        const std::string both = r.pathParams.count("ctcode_phone") ? r.pathParams.at("ctcode_phone") : "";
        const size_t dash = both.find('-');
        const std::string ctcode = dash == std::string::npos ? "" : both.substr(0, dash);
        const std::string phone = dash == std::string::npos ? "" : both.substr(dash + 1);
        if (!isDigits(ctcode) || !isDigits(phone))
            return refuse(10001, "手机号无效");
        std::string code;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            code = std::to_string(100000 + m_rng() % 900000);
            m_codes[ctcode + "-" + phone] = code;
        }
        printLine("sms code for " + phone + ": " + code);
        return StandIn::Reply::json({ { "captcha", "" }, { "cooldown", 60 } });
    }

    // POST /api/v1/tokens {"auth_method":"phone-captcha","ctcode","phone","captcha",...}
    StandIn::Reply signIn(const StandIn::Request& r)
    {
        const json body = r.json();
        if (!body.is_object() || body.value("auth_method", "") != "phone-captcha" ||
            !body.contains("phone") || !body["phone"].is_string() || !body.contains("captcha") ||
            !body["captcha"].is_string())
            return refuse(10003, "登录请求有误");
        const std::string ctcode = body.value("ctcode", "");
        const std::string phone = body["phone"].get<std::string>();
        const std::string captcha = body["captcha"].get<std::string>();
        int offset = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_codes.find(ctcode + "-" + phone);
            if (it == m_codes.end() || captcha.empty() || it->second != captcha)
                return refuse(10002, "验证码错误");
            m_codes.erase(it); // one sign-in per code
            offset = 1 + static_cast<int>(m_rng() % 60);
        }
        const std::string token = m_server.issueToken(offset);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sessions[token] = { offset, phone };
            saveSessions();
        }
        printLine("signed in: " + phone);
        return StandIn::Reply::json({ { "token", token }, { "encrypt", std::to_string(offset) } });
    }

    StandIn::Reply signOut(const StandIn::Request& r)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sessions.erase(r.token) > 0)
            saveSessions();
        return StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
    }

    StandIn::Reply user(const StandIn::Request& r)
    {
        json user = m_user;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(r.token);
        if (it != m_sessions.end())
            user["phone"] = it->second.phone;
        return StandIn::Reply::json(user);
    }

    int unreadLocked() const
    {
        int unread = 0;
        for (const auto& m : m_messages)
            unread += m.value("status", 0) == 1 ? 0 : 1;
        return unread;
    }

    // GET /api/v2/push_msgs?count=N[&before_id=ID]: newest first, a page
    // after the given message.
    StandIn::Reply messages(const StandIn::Request& r)
    {
        int count = 20;
        std::string before;
        for (const auto& p : r.params) {
            if (p.first == "count" && isDigits(p.second) && p.second.size() < 5)
                count = std::max(1, std::stoi(p.second));
            else if (p.first == "before_id")
                before = p.second;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        json page = json::array();
        bool started = before.empty();
        for (const auto& m : m_messages) {
            if (!started) {
                started = m.value("id", "") == before;
                continue;
            }
            if (static_cast<int>(page.size()) >= count)
                break;
            page.push_back(m);
        }
        return StandIn::Reply::json({ { "no_read_num", unreadLocked() }, { "messages", page } });
    }

    // POST /api/v2/push_msgs {"id_arr": [...]}
    StandIn::Reply markRead(const StandIn::Request& r)
    {
        const json body = r.json();
        if (!body.is_object() || !body.contains("id_arr") || !body["id_arr"].is_array())
            return refuse(10004, "请求有误");
        std::set<std::string> ids;
        for (const auto& id : body["id_arr"]) {
            if (id.is_string())
                ids.insert(id.get<std::string>());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& m : m_messages) {
            if (ids.count(m.value("id", "")))
                m["status"] = 1;
        }
        return StandIn::Reply::json({ { "has_no_read", unreadLocked() } });
    }

    void loadSessions()
    {
        std::string text;
        if (!readText(m_sessionsFile, text))
            return;
        const json stored = json::parse(text, nullptr, false);
        if (!stored.is_object())
            return;
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            const json& s = it.value();
            if (!s.is_object() || !s.contains("offset") || !s["offset"].is_number_integer())
                continue;
            Session session { s["offset"].get<int>(), s.value("phone", "") };
            m_server.addSession(it.key(), session.offset);
            m_sessions[it.key()] = session;
        }
    }

    // Called with m_mutex held. The file holds live tokens: user-only.
    void saveSessions() const
    {
        json stored = json::object();
        for (const auto& s : m_sessions)
            stored[s.first] = { { "offset", s.second.offset }, { "phone", s.second.phone } };
        saveJson(m_sessionsFile, stored);
    }

    struct Session {
        int offset = -1;
        std::string phone;
    };

    StandIn::OperatorStandIn& m_server;
    const std::string m_demoDir;
    const std::string m_sessionsFile;
    long long m_now = 0;
    json m_user;
    std::mutex m_mutex;
    std::mt19937 m_rng;
    std::map<std::string, std::string> m_codes; // "<ctcode>-<phone>" -> code
    std::map<std::string, Session> m_sessions;  // token -> session
    json m_messages;                            // newest first
    std::atomic<int> m_changes { 0 };           // numbers the demo's transfers and loans
};

// What a paid demo order does to the account: new devices for a purchase,
// a later expiry for a renewal. Runs on the stand-in's timer thread.
class DemoSales {
public:
    struct Services {
        StandIn::OperatorStandIn* server;
        StandIn::DeviceWorld world;
        StandIn::CloudPhoneService* cloudPhones;
        StandIn::SnapshotService* snapshots;
        StandIn::GstMediaPeer* screens;
        StandIn::BatchAppService* batchApps;
        std::vector<std::string> regions;
    };

    explicit DemoSales(Services services)
        : m_s(std::move(services))
    {
    }

    // The demo devices' own records, kept so that a renewal also moves the
    // expiry the device window reads.
    void keep(const StandIn::CloudPhoneService::Device& device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices[device.id] = device;
    }

    void paid(const StandIn::PurchaseService::Order& order)
    {
        if (order.payType == "repay")
            renew(order);
        else if (order.productType != "exchange_code")
            add(order);
    }

private:
    long long runSeconds(const StandIn::PurchaseService::Order& order) const
    {
        return static_cast<long long>(order.days) * 86400 + static_cast<long long>(order.hours) * 3600;
    }

    void add(const StandIn::PurchaseService::Order& order)
    {
        json own = m_s.world.ownRecords();
        if (!own.is_array() || own.empty())
            return;
        // A region the media side serves: the client's best measured one when it is.
        std::string region = m_s.regions.empty() ? std::string() : m_s.regions.front();
        for (const auto& r : order.regions) {
            if (std::find(m_s.regions.begin(), m_s.regions.end(), r) != m_s.regions.end()) {
                region = r;
                break;
            }
        }
        json ids = json::array();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < order.count; ++i) {
            const int n = ++m_bought;
            const std::string id = "dev-" + std::to_string(2000 + n);
            char name[16];
            std::snprintf(name, sizeof name, "New-%02d", n);
            json record = own.front();
            record["id"] = id;
            record["name"] = name;
            record["container"] = "ctr-" + std::to_string(2000 + n);
            record["group_id"] = "";
            record["mobile_type"] = order.mobileType;
            record["pay_recharge_type_id"] = order.payRechargeTypeId;
            record["region"] = region;
            record["expire_time"] = nowSecs() + runSeconds(order);
            record["ip_agent"] = { { "enabled", false }, { "expire_time", 0 }, { "ip", "" } };
            record["is_accredit_device"] = false;
            record["is_accredited_device"] = false;
            record["port"] = 5600 + n;
            record["adb_proxy"] = "127.0.0.1:" + std::to_string(15600 + n);
            own.push_back(record);
            ids.push_back(id);

            StandIn::CloudPhoneService::Device device;
            device.id = id;
            device.region = region;
            device.userId = record.value("user_id", device.userId);
            device.expireTime = record["expire_time"].get<long long>();
            m_devices[id] = device;
            m_s.cloudPhones->setDevice(device);
            m_s.snapshots->setDeviceName(record["container"].get<std::string>(), name);
            m_s.screens->setDeviceName(id, name);
            m_s.batchApps->setApps(id, demoApps());
            printLine("bought: " + id + " (" + name + ", " + order.productName + " " + order.rechargeName + ")");
        }
        m_s.world.setOwnRecords(own);
        m_s.server->push("new_devices", json { { "device_ids", ids } });
    }

    void renew(const StandIn::PurchaseService::Order& order)
    {
        json own = m_s.world.ownRecords();
        if (!own.is_array())
            return;
        std::vector<json> changed;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& record : own) {
            const std::string id = record.value("id", "");
            if (std::find(order.deviceIds.begin(), order.deviceIds.end(), id) == order.deviceIds.end())
                continue;
            const long long from = std::max(nowSecs(), record.value("expire_time", 0LL));
            record["expire_time"] = from + runSeconds(order);
            changed.push_back(record);
            auto kept = m_devices.find(id);
            if (kept != m_devices.end()) {
                kept->second.expireTime = record["expire_time"].get<long long>();
                m_s.cloudPhones->setDevice(kept->second);
            }
            printLine("renewed: " + id + " (" + order.rechargeName + ")");
        }
        m_s.world.setOwnRecords(own);
        for (const auto& record : changed) {
            m_s.server->push("device_info", deviceInfoPush(record));
        }
    }

    Services m_s;
    std::mutex m_mutex;
    std::map<std::string, StandIn::CloudPhoneService::Device> m_devices;
    int m_bought = 0;
};

}

int main(int argc, char** argv)
{
    // The screen images are drawn with fonts, which need a GUI application;
    // it never shows a window, so it needs no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    StandIn::OperatorStandIn::Options options;
    QString dataDir = QDir::currentPath() + "/standin-data";
    std::string fixtures = StandIn::defaultDataDir();
    QString clientSettings;
    int filesPort = 0;
    bool demo = true;
    int offerVersion = 0;
    // The devices' way back: their RTCP held this long, and whether they
    // answer the client's extended reports (a device without RFC 3611).
    StandIn::GstMediaPeer::Options screenOptions;
    // A broken kind shows what the client does with a package it must refuse.
    StandIn::UpgradeService::Package offerKind = StandIn::UpgradeService::Package::Good;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--port" && hasValue)
            options.port = args[++i].toInt();
        else if (a == "--files-port" && hasValue)
            filesPort = args[++i].toInt();
        else if (a == "--host" && hasValue)
            options.host = args[++i].toStdString();
        else if (a == "--data-dir" && hasValue)
            dataDir = args[++i];
        else if (a == "--fixtures" && hasValue)
            fixtures = args[++i].toStdString();
        else if (a == "--client-settings" && hasValue)
            clientSettings = args[++i];
        else if (a == "--no-demo")
            demo = false;
        else if (a == "--offer-version" && hasValue)
            offerVersion = args[++i].toInt();
        else if (a == "--offer-package" && hasValue && StandIn::UpgradeService::kindNamed(args[i + 1].toStdString(), offerKind))
            ++i;
        else if (a == "--rtcp-delay" && hasValue)
            screenOptions.rtcpDelayMs = std::max(0, args[++i].toInt());
        else if (a == "--no-rtcp-xr")
            screenOptions.answersXr = false;
        else {
            usage();
            return 2;
        }
    }
    QDir().mkpath(dataDir);
    static const StandIn::Certificates certs = keptOrNewCertificates(dataDir + "/certs");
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
    int routes = StandIn::installDefaults(server, fixtures);
    // The default sign-in answer hands out this token with cipher offset 23.
    server.addSession("demo-session-token-u10001", 23);
    // The candidate-domain list the client's fail-over reads names this server.
    server.reply("GET", "/tx_hosts",
                 StandIn::Reply::json(nlohmann::json::array(
                     { { { "h5", server.hostPort() }, { "logic", server.hostPort() } } })));

    DemoAccount account(server, fixtures + "/demo", dataDir.toStdString());
    if (demo && QDir(QString::fromStdString(fixtures + "/demo")).exists())
        routes += account.install();
    // Each device's identity, made up at its first read; random ones on request.
    StandIn::DeviceOpsService identities;
    identities.generateModels(true);
    identities.installModels(server);
    routes += 2;

    // Snapshot tokens and the devices' screen images; the apps of the batch
    // app jobs.
    StandIn::SnapshotService snapshots;
    snapshots.install(server);
    routes += 3;
    StandIn::BatchAppService batchApps;
    batchApps.install(server);
    routes += 1;
    // The cloud disk starts with the fixtures' files.
    StandIn::CloudDiskService cloudDisk;
    cloudDisk.setFiles(StandIn::CloudDiskService::fixtureFiles(fixtures));
    cloudDisk.install(server);
    routes += 1;
    // Selling: a demo order is scanned once a person has had time to see its
    // QR code, and paid a few seconds later.
    StandIn::PurchaseService purchases;
    purchases.setScanDelay(kDemoScanMs);
    purchases.setPayDelay(kDemoScanMs + kDemoPayAfterScanMs);
    std::string catalogueText;
    if (demo && readText(fixtures + "/demo/purchase-recharges.json", catalogueText)) {
        json catalogue = json::parse(catalogueText, nullptr, false);
        if (catalogue.is_array()) {
            purchases.setProducts("pay", catalogue);
            // Redeem codes are bought, not renewed.
            for (auto& type : catalogue) {
                json kept = json::array();
                for (const auto& p : type.value("recharges", json::array())) {
                    if (p.value("product_type", "") != "exchange_code")
                        kept.push_back(p);
                }
                type["recharges"] = kept;
            }
            purchases.setProducts("repay", catalogue);
        }
    }
    purchases.install(server);
    // IP-proxy services, packages, prices, orders and proxy operations; it
    // passes the other sales' requests on to the routes above, so it comes last.
    StandIn::IpProxyService ipProxy;
    ipProxy.install(server);
    routes += 6;
    // A demo IP-proxy order is scanned and paid a few seconds after its QR
    // code shows, as a person with a phone would.
    QTimer ipProxyPayer;
    std::map<std::string, std::chrono::steady_clock::time_point> ipOrdersSeen;
    std::set<std::string> ipOrdersScanned;
    // Each order and each proxy operation is printed once with the devices it
    // names, so the person trying the client sees what a click sent.
    std::set<std::string> ipOrdersPrinted;
    std::size_t ipOpsPrinted = 0;
    auto joined = [](const std::vector<std::string>& ids) {
        std::string text;
        for (const auto& id : ids)
            text += (text.empty() ? "" : ",") + id;
        return text;
    };
    QObject::connect(&ipProxyPayer, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        const auto ops = ipProxy.callsTo("op");
        for (; ipOpsPrinted < ops.size(); ++ipOpsPrinted) {
            const json& body = ops[ipOpsPrinted].body;
            std::vector<std::string> ids;
            if (body.is_object() && body.contains("device_ids") && body["device_ids"].is_array()) {
                for (const auto& id : body["device_ids"])
                    ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
            }
            printLine("ip proxy " + shownText(ops[ipOpsPrinted].target) + ": " + shownText(joined(ids)));
        }
        for (const auto& order : ipProxy.orders()) {
            if (ipOrdersPrinted.insert(order.qrcodeId).second)
                printLine("ip proxy order: " + shownText(order.rechargeId) + " for " + shownText(joined(order.deviceIds)));
            if (order.paid || order.cancelled) {
                ipOrdersSeen.erase(order.qrcodeId);
                continue;
            }
            const auto seen = ipOrdersSeen.emplace(order.qrcodeId, now).first->second;
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - seen).count();
            if (waited >= kDemoScanMs + kDemoPayAfterScanMs)
                ipProxy.pay(server, order.qrcodeId);
            else if (waited >= kDemoScanMs && ipOrdersScanned.insert(order.qrcodeId).second)
                ipProxy.scan(server, order.qrcodeId);
        }
    });
    ipProxyPayer.start(500);
    // Transfer, lending and replacement histories, served page by page.
    StandIn::DeviceServicesService deviceServices;
    deviceServices.loadFixtures(fixtures);
    deviceServices.install(server);
    // The devices' live screens, a phone-sized picture each.
    StandIn::GstMediaPeer screens(screenOptions);
    ReportingPeer reportingScreens(screens);
    StandIn::CloudPhoneService cloudPhones(&reportingScreens);
    // What each demo device has, and each device redeemed later: a snapshot
    // name, apps and a live screen.
    // A device as its details describe it, from its record.
    auto phoneOf = [](const json& d) {
        StandIn::CloudPhoneService::Device device;
        device.id = d.value("id", "");
        device.region = d.value("region", "");
        device.userId = d.value("user_id", device.userId);
        if (d.contains("ip_agent") && d["ip_agent"].is_object())
            device.ipAgent = d["ip_agent"];
        device.expireTime = d.contains("expire_time") && d["expire_time"].is_number_integer()
            ? d["expire_time"].get<long long>()
            : nowSecs() + 30 * 86400;
        return device;
    };
    auto setUpDevice = [&](const json& d) {
        const std::string id = d.value("id", "");
        snapshots.setDeviceName(d.value("container", ""), d.value("name", ""));
        batchApps.setApps(id, demoApps());
        const StandIn::CloudPhoneService::Device device = phoneOf(d);
        cloudPhones.setDevice(device);
        screens.setDeviceName(id, d.value("name", id));
        return device;
    };
    std::vector<std::string> regions;
    std::string devicesText;
    std::vector<StandIn::CloudPhoneService::Device> demoPhones;
    json ownRecords = json::array(), lentRecords = json::array();
    if (readText(fixtures + "/demo/devices.json", devicesText)) {
        const json list = resolve(json::parse(devicesText, nullptr, false), nowSecs(), server.baseUrl());
        if (list.is_object() && list.contains("devices") && list["devices"].is_array()) {
            for (const auto& d : list["devices"]) {
                if (!d.is_object())
                    continue;
                const auto device = setUpDevice(d);
                demoPhones.push_back(device);
                (d.value("is_accredited_device", false) ? lentRecords : ownRecords).push_back(d);
                if (!device.region.empty() && std::find(regions.begin(), regions.end(), device.region) == regions.end())
                    regions.push_back(device.region);
            }
        }
    }
    if (demo && !regions.empty()) {
        cloudPhones.setRegions(regions);
        cloudPhones.install(server);
        routes += 3;
    }
    // A client whose quick connect did not finish in time (a busy machine)
    // opens the device's gateway socket without a ticket and waits for the
    // device's own offer there: the demo device sends it, as a real one does.
    QTimer gatewayOfferer;
    std::set<int> gatewaysSeen;
    QObject::connect(&gatewayOfferer, &QTimer::timeout, [&] {
        for (const auto& frame : server.socketFrames(StandIn::SocketKind::Gateway)) {
            if (!frame.auth || frame.deviceId.empty() || !gatewaysSeen.insert(frame.connection).second)
                continue;
            const json auth = json::parse(frame.plain, nullptr, false);
            const bool ticketed = auth.is_object() && auth.contains("data") && auth["data"].is_object() &&
                auth["data"].contains("ticket");
            if (!ticketed)
                cloudPhones.sendOffer(frame.deviceId);
        }
    });
    if (demo && !regions.empty())
        gatewayOfferer.start(300);
    // The account's devices and groups answer from a world that buying and
    // renewing change (in place of the demo's fixed lists).
    StandIn::DeviceWorld world(nowSecs());
    // Shared with the purchase service's timer thread, which may still run
    // while this function's locals go.
    auto sales = std::make_shared<DemoSales>(
        DemoSales::Services { &server, world, &cloudPhones, &snapshots, &screens, &batchApps, regions });
    std::string groupsText;
    if (demo && !ownRecords.empty() && readText(fixtures + "/demo/groups.json", groupsText)) {
        const json groups = json::parse(groupsText, nullptr, false);
        std::vector<StandIn::GroupRow> rows;
        for (const auto& g : groups.is_object() ? groups.value("groups", json::array()) : json::array())
            rows.push_back({ g.value("id", ""), g.value("name", "") });
        world.setGroups(rows);
        world.setOwnRecords(ownRecords);
        world.setLentRecords(lentRecords);
        world.install(server);
        // Groups are the account's to change; what changed outlives a restart
        // on the same data folder, as the account's sessions do.
        const std::string groupsFile = (dataDir + "/demo-groups.json").toStdString();
        std::string savedGroups;
        if (readText(groupsFile, savedGroups))
            world.restoreGroupState(json::parse(savedGroups, nullptr, false));
        world.installGroups(server);
        world.onGroupsChanged([world, groupsFile](const std::string& change) {
            static std::mutex saving;
            std::lock_guard<std::mutex> lock(saving);
            saveJson(groupsFile, world.groupState());
            printLine(shownText(change));
        });
        // IP proxies are those of the same devices, so the device list, the
        // device's details and the pushes after an operation agree.
        ipProxy.attach(world);
        // A device's window reads its proxy from the device's details: they
        // follow each order and operation.
        ipProxy.onChanged([&cloudPhones, phoneOf](const json& record) { cloudPhones.setDevice(phoneOf(record)); });
        // Transfers, loans and account deletion check their SMS codes and
        // change this world and the histories.
        account.installChecks(world, deviceServices);
        for (const auto& device : demoPhones)
            sales->keep(device);
        purchases.onPaid([sales](const StandIn::PurchaseService::Order& order) { sales->paid(order); });
    }

    // ADB debugging: the lock, ADB tokens, and a proxy server that the
    // client's proxy client tunnels through to an ADB endpoint per demo
    // device, so "adb -s 127.0.0.1:<port> shell echo ok" answers "ok". It
    // adds each device's proxy address to the device list's answer, so it
    // comes after the device world (and after the snapshot tokens, whose
    // route it shares).
    StandIn::AdbService adbDebugging;
    if (adbDebugging.start()) {
        adbDebugging.install(server);
        // A person sees the session start and end at the server.
        adbDebugging.onLockWrite([](const std::string& status) {
            printLine(status.empty() ? std::string("adb lock released") : "adb lock taken: " + status);
        });
        routes += 3;
    }

    // Redeem codes (RedeemService::demoCodes lists them, e.g. TXNEW-STD-30A
    // adds a device, TXREN-STD-30A renews one, TXUSED-0001 is used) and a
    // history of 23 redemptions. Redeemed devices join the same world that
    // buying grows.
    StandIn::RedeemService redeems;
    redeems.setCodes(StandIn::RedeemService::demoCodes(nowSecs()));
    redeems.setRecords(StandIn::RedeemService::sampleRecords(23, nowSecs()));
    redeems.attach(world);
    redeems.install(server);
    routes += 3;
    redeems.onGranted([&](const StandIn::RedeemService::Grant& grant) {
        if (grant.kind == StandIn::RedeemService::Code::Kind::NewDevice)
            sales->keep(setUpDevice(grant.device));
    });

    // The demo client is up to date unless a newer demo version with a real
    // package is asked for.
    StandIn::UpgradeService upgrades((dataDir + "/upgrade").toStdString());
    upgrades.install(server);
    if (offerVersion <= 0)
        upgrades.setRecord(upgrades.record(StandIn::UpgradeService::Offer::Same, {}, false));
    if (offerVersion > 0) {
        json record = upgrades.record(StandIn::UpgradeService::Offer::Newer, upgrades.buildPackage(offerVersion, offerKind), true,
                                      "2.0." + std::to_string(offerVersion));
        record["version"] = offerVersion;
        upgrades.setRecord(record);
        printLine("offered version: " + std::to_string(offerVersion));
    }

    // The file platform: a service of its own, as the operator's is.
    StandIn::FilePlatform::Options filesOptions;
    filesOptions.host = options.host;
    filesOptions.port = filesPort;
    filesOptions.certificates = &certs;
    filesOptions.spoolDir = (dataDir + "/uploads").toStdString();
    QDir().mkpath(dataDir + "/uploads");
    StandIn::FilePlatform files(filesOptions);
    if (!files.start()) {
        std::cerr << "operator-standin: the file platform could not listen on " << options.host << ":" << filesPort
                  << "\n";
        return 1;
    }

    // Point a client profile at this server the way the product allows: the
    // stored domain pair in its settings file.
    if (!clientSettings.isEmpty()) {
        const nlohmann::json domain = { { "h5", server.hostPort() }, { "logic", server.hostPort() } };
        QSettings settings(clientSettings, QSettings::IniFormat);
        settings.setValue("setting/domain", QString::fromStdString(domain.dump()));
        // Uploads go to this stand-in's file platform.
        settings.setValue("setting/uploadHost", QString::fromStdString(files.hostPort()));
        // The demo's analytics land here too (the stand-in accepts them).
        settings.setValue("setting/analytics/release/behaviorUrl", QString::fromStdString(server.baseUrl()));
        settings.setValue("setting/analytics/release/networkUrl", QString::fromStdString(server.baseUrl()));
    }

    {
        std::lock_guard<std::mutex> lock(g_outMutex);
        std::cout << "ca: " << certs.caCert << "\n"
                  << "listening: " << server.baseUrl() << "\n"
                  << "domain: " << server.hostPort() << "\n"
                  << "files: " << files.hostPort() << "\n"
                  << "routes: " << routes << std::endl;
    }

    Platform::installQuitOnTerminate();
    const int rc = app.exec();
    // No order paid from here on reaches the services that are going.
    purchases.onPaid({});
    ipProxy.onChanged({});
    world.onGroupsChanged({});
    files.stop();
    server.stop();
    return rc;
}
