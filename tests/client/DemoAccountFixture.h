#pragma once
// The standalone stand-in's demo account over real TLS, as a test fixture:
// SMS codes as the program prints them, sign-in, and version-2 calls of a
// signed-in session.
#include <chrono>
#include <memory>
#include <string>

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Processes.h"
#include "RequestCipher.h"

using namespace ClientTest;
using nlohmann::json;

inline long long nowSecs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class DemoAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataDir = freshDir("demo");
        ASSERT_TRUE(standin.start(dataDir)) << standin.err().constData();
    }

    std::unique_ptr<httplib::SSLClient> client()
    {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", standin.port);
        c->set_ca_cert_path(standin.caFile.toStdString().c_str());
        c->enable_server_certificate_verification(true);
        return c;
    }
    // Asks for a code and returns the one the program printed.
    QString requestCode(const std::string& phone)
    {
        const int before = standin.out().size();
        auto c = client();
        auto res = c->Post(("/api/v1/phone-captchas/86-" + phone).c_str());
        if (!res || res->status != 200)
            return {};
        return standin.waitForSmsCode(QString::fromStdString(phone), before, 5000);
    }
    httplib::Result signIn(const std::string& phone, const std::string& code)
    {
        const json body = { { "auth_method", "phone-captcha" }, { "ctcode", "86" }, { "phone", phone },
                            { "captcha", code }, { "extra", json::object() }, { "device_info", json::object() } };
        auto c = client();
        return c->Post("/api/v1/tokens", body.dump(), "application/json");
    }
    // A version-2 call of a signed-in session; the answer deciphered (an
    // error envelope too), with its status in *status when asked.
    json call(const std::string& method, const std::string& path, const json& token, const json& body = nullptr,
              int* status = nullptr)
    {
        auto c = client();
        const httplib::Headers headers { { "Authorization", "Bearer " + token["token"].get<std::string>() } };
        httplib::Result res = method == "GET" ? c->Get(path.c_str(), headers)
                                              : c->Post(path.c_str(), headers, body.dump(), "application/json");
        if (status)
            *status = res ? res->status : 0;
        if (!res || (res->status != 200 && !status))
            return json();
        const int offset = std::stoi(token["encrypt"].get<std::string>());
        return json::parse(RequestCipher::decodeWithOffset(res->body, offset), nullptr, false);
    }

    QString dataDir;
    StandInProgram standin;
};
