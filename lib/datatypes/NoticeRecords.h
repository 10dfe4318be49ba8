#pragma once
// Notice, news, message, FAQ and feedback records, and the writer of the
// media module's network report.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// The news line of the scrolling banner.
struct News {
    std::string id;
    std::string content;
    int64_t valid_end_time = 0; // end of its display, epoch seconds
};

// A message of the message centre.
struct PushMsg {
    std::string id;
    std::string title;
    std::string content; // HTML
    int64_t create_time = 0;
    int32_t status = 0; // read state
};

// One FAQ entry.
struct Question {
    std::string question_id;
    std::string title;   // the question
    std::string content; // the answer
    int64_t create_time = 0;
    int64_t update_time = 0;
    int32_t rank = 0;
    std::string type; // category
};

struct FAQs {
    int32_t total = 0;
    std::vector<std::string> types;
    std::vector<Question> questions;
};

// The body of a feedback post; written only.
struct Feedback {
    std::string description;
    std::vector<std::string> images;
    std::string contact;
    std::vector<std::string> tags;
    std::string target_user_id;
    std::string game_type;
};

void from_json(const nlohmann::json& j, News& r);
void from_json(const nlohmann::json& j, PushMsg& r);
void from_json(const nlohmann::json& j, Question& r);
void from_json(const nlohmann::json& j, FAQs& r);
void to_json(nlohmann::json& j, const Feedback& r);

} // namespace CommonDataType

namespace QamRtc {

struct RTCNetworkReport; // <QamRtc/RTCNetworkReport.h>

// Declared in the module's namespace so that the JSON library finds it for
// the module's type.
void to_json(nlohmann::json& j, const RTCNetworkReport& r);

} // namespace QamRtc
