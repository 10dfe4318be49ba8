// News, message-centre, FAQ and feedback records, and the network report writer.
#include <string>
#include <vector>

#include <QamRtc/RTCNetworkReport.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RecordCases.h"

using nlohmann::json;

TEST(NoticeRecords, ReadEveryMember)
{
    // Every key is present in all three records, so the log must stay empty.
    LogCapture log;
    const auto news = json::parse(R"({"id":"n1","content":"Maintenance tonight 02:00-04:00",
                                      "valid_end_time":1760100000})").get<CommonDataType::News>();
    EXPECT_EQ(news.id, "n1");
    EXPECT_EQ(news.content, "Maintenance tonight 02:00-04:00");
    EXPECT_EQ(news.valid_end_time, 1760100000);

    const auto messages = json::parse(R"([{"id":"m1","title":"Welcome","content":"<p>Hello &amp; welcome</p>",
                                          "create_time":1760000000,"status":1}])")
                              .get<std::vector<CommonDataType::PushMsg>>();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, "m1");
    EXPECT_EQ(messages[0].title, "Welcome");
    // Content is stored as sent, markup and entities included, with no unescaping.
    EXPECT_EQ(messages[0].content, "<p>Hello &amp; welcome</p>") << "kept as sent";
    EXPECT_EQ(messages[0].create_time, 1760000000);
    EXPECT_EQ(messages[0].status, 1);

    const auto faqs = json::parse(R"({"total":2,"types":["account","payment"],"questions":[
        {"question_id":"q1","title":"How do I sign in?","content":"With your phone number.",
         "create_time":1700000000,"update_time":1700000500,"rank":1,"type":"account"},
        {"question_id":"q2","title":"Refunds?","content":"Within 7 days.","create_time":1700000001,
         "update_time":1700000501,"rank":2,"type":"payment"}]})")
                          .get<CommonDataType::FAQs>();
    EXPECT_EQ(faqs.total, 2);
    EXPECT_EQ(faqs.types, (std::vector<std::string> { "account", "payment" }));
    ASSERT_EQ(faqs.questions.size(), 2u);
    const auto& q = faqs.questions[0];
    EXPECT_EQ(q.question_id, "q1");
    EXPECT_EQ(q.title, "How do I sign in?");
    EXPECT_EQ(q.content, "With your phone number.");
    EXPECT_EQ(q.create_time, 1700000000);
    EXPECT_EQ(q.update_time, 1700000500);
    EXPECT_EQ(q.rank, 1);
    EXPECT_EQ(q.type, "account");
    EXPECT_EQ(faqs.questions[1].question_id, "q2");
    EXPECT_EQ(faqs.questions[1].type, "payment");
    EXPECT_EQ(log.text(), "");
}

TEST(NoticeRecords, EdgeCases)
{
    // An absent status leaves 0 and is the one missing key.
    RecordCases::run<CommonDataType::PushMsg>({
        { "message without status holds 0", R"({"id":"m1","title":"t","content":"c","create_time":1})", 1,
          [](const CommonDataType::PushMsg& m) { EXPECT_EQ(m.status, 0); } },
    });
    // A number among the types throws after total is read: total is 1 and types stays empty, not
    // half filled. With types given as text, only total is logged missing before the throw, so
    // total is read before types.
    RecordCases::run<CommonDataType::FAQs>({
        { "a number among the types throws", R"({"total":1,"types":["account",3]})", 0,
          [](const CommonDataType::FAQs& f) {
              EXPECT_EQ(f.total, 1);
              EXPECT_TRUE(f.types.empty());
          },
          "type must be string, but is number" },
        { "types as text throws", R"({"types":"account"})", 1, nullptr, "type must be array, but is string" },
    });
}

// Keys dump in byte order, the quotes and newline in description come out escaped, and nothing is
// logged because every key is new.
TEST(FeedbackWriter, WritesEveryKey)
{
    CommonDataType::Feedback f;
    f.description = "Screen \"freezes\"\n after 5 min";
    f.images = { "https://up.example.test/1.png", "https://up.example.test/2.png" };
    f.contact = "wx: someone";
    f.tags = { "lag", "screen" };
    f.target_user_id = "u42";
    f.game_type = "pc";
    LogCapture log;
    const json j = f;
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(j.dump(),
              R"({"contact":"wx: someone","description":"Screen \"freezes\"\n after 5 min","game_type":"pc",)"
              R"("images":["https://up.example.test/1.png","https://up.example.test/2.png"],)"
              R"("tags":["lag","screen"],"target_user_id":"u42"})");
}

TEST(FeedbackWriter, NoImagesOrTagsWriteEmptyArrays)
{
    // Empty lists are written as [] and empty strings as "", never left out or null.
    const json j = CommonDataType::Feedback {};
    ASSERT_TRUE(j["images"].is_array());
    EXPECT_TRUE(j["images"].empty());
    ASSERT_TRUE(j["tags"].is_array());
    EXPECT_TRUE(j["tags"].empty());
    EXPECT_EQ(j.dump(),
              R"({"contact":"","description":"","game_type":"","images":[],"tags":[],"target_user_id":""})");
}

// Even a default report carries "navtive_type":"Windows PC" (keys spelled as they stand) and
// writes lostRate as a float, so 0 dumps as 0.0.
TEST(NetworkReportWriter, DefaultReport)
{
    LogCapture log;
    const json j = QamRtc::RTCNetworkReport {};
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(j["lostRate"].is_number_float());
    EXPECT_EQ(j.dump(),
              R"({"bitRate":0,"create_time":0,"firCount":0,"fps_decoded":0,"fps_output":0,"fps_received":0,)"
              R"("game_code":"","latency":0,"lostRate":0.0,"nackCount":0,"navtive_decoder":"",)"
              R"("navtive_type":"Windows PC","packet_loss":0,"platform":0,"pliCount":0,"quality":"",)"
              R"("receivedBytes":0,"receivedPackets":0,"region":"","timestamp":0,"user_id":""})");
}

TEST(NetworkReportWriter, FilledReportsPostAsAnArray)
{
    QamRtc::RTCNetworkReport r;
    r.create_time = 1760000000;
    r.timestamp = 1760000005123;
    r.latency = 38;
    r.quality = "good";
    r.region = "cn-east-1";
    r.fps_received = 60;
    r.fps_decoded = 59;
    r.fps_output = 58;
    r.nackCount = 3;
    r.firCount = 1;
    r.pliCount = 2;
    r.lostRate = 0.25;
    // 6000000000 is beyond 32 bits and must come through the write unchanged.
    r.receivedBytes = 6000000000LL;
    r.receivedPackets = 5000000;
    r.bitRate = 8000;
    r.navtive_decoder = "h264_vaapi";
    r.packet_loss = 12;
    r.user_id = "u42";
    r.game_code = "g1";
    r.platform = 3;
    // A vector of reports converts to a JSON array with one object per report.
    const json list = std::vector<QamRtc::RTCNetworkReport> { r, QamRtc::RTCNetworkReport {} };
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    const json& j = list[0];
    EXPECT_EQ(j["create_time"], 1760000000);
    EXPECT_EQ(j["timestamp"], 1760000005123LL);
    EXPECT_EQ(j["latency"], 38);
    EXPECT_EQ(j["quality"], "good");
    EXPECT_EQ(j["region"], "cn-east-1");
    EXPECT_EQ(j["fps_received"], 60);
    EXPECT_EQ(j["fps_decoded"], 59);
    EXPECT_EQ(j["fps_output"], 58);
    EXPECT_EQ(j["nackCount"], 3);
    EXPECT_EQ(j["firCount"], 1);
    EXPECT_EQ(j["pliCount"], 2);
    EXPECT_EQ(j["lostRate"], 0.25);
    EXPECT_EQ(j["receivedBytes"], 6000000000LL);
    EXPECT_EQ(j["receivedPackets"], 5000000);
    EXPECT_EQ(j["bitRate"], 8000);
    EXPECT_EQ(j["navtive_type"], "Windows PC");
    EXPECT_EQ(j["navtive_decoder"], "h264_vaapi");
    EXPECT_EQ(j["packet_loss"], 12);
    EXPECT_EQ(j["user_id"], "u42");
    EXPECT_EQ(j["game_code"], "g1");
    EXPECT_EQ(j["platform"], 3);
    // 21 keys: the twenty set above plus navtive_type, and no others.
    EXPECT_EQ(j.size(), 21u);
    // The fixed navtive_type is written for the default report too.
    EXPECT_EQ(list[1]["navtive_type"], "Windows PC");
}
