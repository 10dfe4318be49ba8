/*
 * Reads the notice, FAQ and message records from server JSON, and writes the feedback body and the
 * media module's network report back to JSON, key by key through JsonRules. On a write, a key
 * already in j is replaced and its old value is traced. The serialized output lists keys in byte
 * order, not in the order of the write calls.
 */
#include "NoticeRecords.h"

#include <QamRtc/RTCNetworkReport.h>

#include "JsonRules.h"

namespace CommonDataType {

namespace {
constexpr const char* kRead = "CommonDataType::from_json";
// Label for replaced-key traces from the CommonDataType writers; the network report uses its own
// label below.
constexpr const char* kWrite = "CommonDataType::to_json";
}

void from_json(const nlohmann::json& j, News& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "content", r.content, kRead);
    JsonRules::read(j, "valid_end_time", r.valid_end_time, kRead);
}

void from_json(const nlohmann::json& j, PushMsg& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "title", r.title, kRead);
    JsonRules::read(j, "content", r.content, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    // status is 32-bit, so a JSON true reads as 1 and false as 0.
    JsonRules::read(j, "status", r.status, kRead);
}

void from_json(const nlohmann::json& j, Question& r)
{
    JsonRules::read(j, "question_id", r.question_id, kRead);
    JsonRules::read(j, "title", r.title, kRead);
    JsonRules::read(j, "content", r.content, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "update_time", r.update_time, kRead);
    JsonRules::read(j, "rank", r.rank, kRead);
    JsonRules::read(j, "type", r.type, kRead);
}

void from_json(const nlohmann::json& j, FAQs& r)
{
    JsonRules::read(j, "total", r.total, kRead);
    // types and questions must be arrays when present. Each question is read into a fresh
    // Question, so a key an element lacks takes the struct's default.
    JsonRules::read(j, "types", r.types, kRead);
    JsonRules::read(j, "questions", r.questions, kRead);
}

void to_json(nlohmann::json& j, const Feedback& r)
{
    // Every field is written, empty strings and empty vectors included, and the vectors become
    // JSON arrays. The serialized key order is contact, description, game_type, images, tags,
    // target_user_id.
    JsonRules::write(j, "description", r.description, kWrite);
    JsonRules::write(j, "images", r.images, kWrite);
    JsonRules::write(j, "contact", r.contact, kWrite);
    JsonRules::write(j, "tags", r.tags, kWrite);
    JsonRules::write(j, "target_user_id", r.target_user_id, kWrite);
    JsonRules::write(j, "game_type", r.game_type, kWrite);
}

} // namespace CommonDataType

namespace QamRtc {

void to_json(nlohmann::json& j, const RTCNetworkReport& r)
{
    constexpr const char* kReportWrite = "QamRtc::to_json";
    JsonRules::write(j, "create_time", r.create_time, kReportWrite);
    JsonRules::write(j, "timestamp", r.timestamp, kReportWrite);
    JsonRules::write(j, "latency", r.latency, kReportWrite);
    JsonRules::write(j, "quality", r.quality, kReportWrite);
    JsonRules::write(j, "region", r.region, kReportWrite);
    // An example of the sorting: fps_received is written before fps_decoded and fps_output, yet
    // the serialized object lists fps_decoded, fps_output, fps_received.
    JsonRules::write(j, "fps_received", r.fps_received, kReportWrite);
    JsonRules::write(j, "fps_decoded", r.fps_decoded, kReportWrite);
    JsonRules::write(j, "fps_output", r.fps_output, kReportWrite);
    JsonRules::write(j, "nackCount", r.nackCount, kReportWrite);
    JsonRules::write(j, "firCount", r.firCount, kReportWrite);
    JsonRules::write(j, "pliCount", r.pliCount, kReportWrite);
    JsonRules::write(j, "lostRate", r.lostRate, kReportWrite);
    JsonRules::write(j, "receivedBytes", r.receivedBytes, kReportWrite);
    JsonRules::write(j, "receivedPackets", r.receivedPackets, kReportWrite);
    JsonRules::write(j, "navtive_type", r.navtive_type, kReportWrite);
    JsonRules::write(j, "navtive_decoder", r.navtive_decoder, kReportWrite);
    JsonRules::write(j, "bitRate", r.bitRate, kReportWrite);
    JsonRules::write(j, "packet_loss", r.packet_loss, kReportWrite);
    JsonRules::write(j, "user_id", r.user_id, kReportWrite);
    JsonRules::write(j, "game_code", r.game_code, kReportWrite);
    JsonRules::write(j, "platform", r.platform, kReportWrite);
}

} // namespace QamRtc
