// The stand-in itself, seen through an independent HTTPS client that checks
// its certificate against the stand-in's CA.
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>

#include "GstMediaPeer.h"
#include "OperatorStandIn.h"
#include "RequestCipher.h"
#include "TestEnv.h"

#include "Gst.h"
#include <gst/gst.h>

using StandIn::OperatorStandIn;
using StandIn::Reply;

namespace {
// One client per call, aimed at the server's loopback port and verifying its certificate against
// that server's own CA file.
std::unique_ptr<httplib::SSLClient> clientFor(const OperatorStandIn& s)
{
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", s.port());
    c->set_ca_cert_path(s.caFile().c_str());
    c->enable_server_certificate_verification(true);
    // The test below depends on the percent escape and the plus sign reaching the server
    // untouched.
    c->set_url_encode(false); // send paths and queries exactly as written
    return c;
}
}

TEST(StandIn, RoutesPlaceholdersAndRecording)
{
    OperatorStandIn s;
    ASSERT_TRUE(s.start());
    s.on("GET", "/api/v1/devices/{device_id}", [](const StandIn::Request& r) {
        return Reply::json({ { "id", r.pathParams.at("device_id") }, { "q", r.params.find("x")->second } });
    });
    auto c = clientFor(s);
    // "d%2017" is "d" + "%20" (a space) + "17", so the placeholder decodes to "d 17". In the
    // query, "a+b" becomes "a b" in params.
    auto res = c->Get("/api/v1/devices/d%2017?x=a+b", { { "X-Test", "1" } });
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(nlohmann::json::parse(res->body)["id"], "d 17");
    EXPECT_EQ(nlohmann::json::parse(res->body)["q"], "a b");

    // A path with no route is answered 404, with the code also in the JSON body as errcode.
    auto missing = c->Get("/api/v1/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(nlohmann::json::parse(missing->body)["errcode"], 404);

    const auto reqs = s.requests();
    // The unmatched request is recorded too, so two in arrival order.
    ASSERT_EQ(reqs.size(), 2u);
    // The recorded query keeps the raw text, plus sign included, unlike params.
    EXPECT_EQ(reqs[0].query, "x=a+b");
    // Asked for in lower case but sent as "X-Test": the lookup ignores case.
    EXPECT_EQ(reqs[0].header("x-test"), "1");
}

TEST(StandIn, Version2SessionsCipherBothWays)
{
    OperatorStandIn s;
    ASSERT_TRUE(s.start());
    // The token is tied to offset 37, which the server then uses to decode bodies sent with it and
    // to encode its replies.
    const std::string token = s.issueToken(37);
    s.on("POST", "/api/v2/echo", [](const StandIn::Request& r) { return Reply::json({ { "got", r.json() } }); });
    auto c = clientFor(s);

    // Without a bearer token a version 2 path is refused with 401.
    auto refused = c->Post("/api/v2/echo", "x", "application/octet-stream");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // The body is the JSON text encoded with the token's offset; the handler reads it already
    // decoded through r.json().
    const std::string body = RequestCipher::encodeWithOffset(R"({"a":1})", 37);
    auto res = c->Post("/api/v2/echo", { { "Authorization", "Bearer " + token } }, body,
                       "application/octet-stream");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Reply::json comes back as octet-stream here, because on a version 2 path the reply is
    // encoded and must be decoded with the same 37.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
    const auto answer = nlohmann::json::parse(RequestCipher::decodeWithOffset(res->body, 37));
    EXPECT_EQ(answer["got"]["a"], 1);
    // The request log keeps both the decoded body and the offset it was read with.
    EXPECT_EQ(s.lastRequest()->plainBody, R"({"a":1})");
    EXPECT_EQ(s.lastRequest()->offset, 37);
}

TEST(StandIn, FaultsCutTheBody)
{
    OperatorStandIn s;
    ASSERT_TRUE(s.start());
    Reply cut = Reply::text(std::string(1000, 'x'), "application/octet-stream");
    // Only 100 of the 1000 bytes are sent; the client sees an incomplete reply.
    cut.cutAfter = 100;
    s.reply("GET", "/cut", cut);
    Reply drop = Reply::text("abc", "text/plain");
    drop.dropConnection = true;
    s.reply("GET", "/drop", drop);
    auto c = clientFor(s);
    // Both faults reach the client as a failed request, not as a status.
    EXPECT_FALSE(c->Get("/cut"));
    EXPECT_FALSE(c->Get("/drop"));
}

TEST(StandIn, UntrustedCertificateIsRefusedByAVerifyingClient)
{
    const auto other = StandIn::Certificates::make((TestEnv::root() + "/othercerts").toStdString());
    ASSERT_FALSE(other.caCert.empty());
    OperatorStandIn::Options o;
    // A pointer: other is declared before s, so it outlives the server that reads it.
    o.certificates = &other;
    OperatorStandIn s(o);
    ASSERT_TRUE(s.start());
    httplib::SSLClient c("127.0.0.1", s.port());
    // The client trusts only the shared CA, which did not sign other's server certificate, so the
    // handshake fails and Get returns nothing.
    c.set_ca_cert_path(StandIn::Certificates::shared().caCert.c_str());
    c.enable_server_certificate_verification(true);
    EXPECT_FALSE(c.Get("/"));
}

TEST(StandIn, StandaloneProgramServesTheDomainList)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A data folder of its own under the test root; stdout and stderr are merged so both label
    // lines are searched.
    p.start(TALDRIX_BIN_DIR "/operator-standin", { "--data-dir", TestEnv::root() + "/standalone" });
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(TestEnv::waitFor([&] {
        out += p.readAll();
        return out.contains("domain: ");
    }, 20000)) << out.constData();
    // The label's length (4, then 8) is skipped and the rest of that line taken. With "domain:
    // host:5000", the part after the first colon gives port 5000.
    const QByteArray ca = out.mid(out.indexOf("ca: ") + 4).split('\n').first();
    const QByteArray domain = out.mid(out.indexOf("domain: ") + 8).split('\n').first();
    const int port = domain.mid(domain.indexOf(':') + 1).toInt();
    httplib::SSLClient c("127.0.0.1", port);
    c.set_ca_cert_path(ca.constData());
    c.enable_server_certificate_verification(true);
    auto res = c.Get("/tx_hosts");
    ASSERT_TRUE(res);
    // The first entry of the served list names the printed domain as "logic".
    EXPECT_EQ(nlohmann::json::parse(res->body)[0]["logic"], domain.toStdString());
    p.terminate();
    // After SIGTERM the program is expected to finish within 10 s with exit code 0.
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
}

// Painting text makes a thread Qt's. GStreamer hands a stopped stream's
// threads back to GLib's pool, where they may end at any later moment, even
// while the process's globals are destroyed at exit (a crash there). The
// device's frames are painted on a thread that ends with its pipeline.
TEST(StandInMedia, NoThreadThatPaintedOutlivesItsPipeline)
{
    ASSERT_TRUE(QamRtc::detail::ensureGst());
    auto screen = std::make_shared<StandIn::DeviceScreen>(QSize(180, 320), "dev-1");
    // fakesink with sync=false takes frames as fast as they come, not paced by the clock, so
    // painting starts quickly.
    const std::string description = StandIn::GstMediaPeer::sourceDescription(screen->size(), 30)
        + " ! fakesink sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // error->message is only read when the assertion fails, which is when error is set.
    ASSERT_FALSE(error) << error->message;
    // Hooked before PLAYING so the first frames are already painted and their threads recorded.
    StandIn::GstMediaPeer::paintFrames(pipeline, screen);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    EXPECT_TRUE(TestEnv::waitFor([&] { return !screen->paintingThreads().empty(); }, TestEnv::kArrivalMs));
    // NULL state and unref must end the painting threads themselves; no wait follows before the
    // check.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    const std::vector<long> painters = screen->paintingThreads();
    ASSERT_FALSE(painters.empty());
    for (long tid : painters) {
        // /proc/self/task/<tid> exists only while that thread of this process runs.
        EXPECT_FALSE(QFileInfo::exists(QString("/proc/self/task/%1").arg(tid)))
            << "thread " << tid << " painted frames and still runs";
    }
}
