#pragma once
// Responses of the server operations: notices, news, messages and feedback.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NoticeRecords.h"
#include "ResponseBase.h"

// The current announcement.
struct GetAnnouncementsResp : ResponseBase {
    std::string content;
    std::string notice_id;
    void parseResp(const nlohmann::json& answer) override;
};

// The current news line of the scrolling banner.
struct GetNewsResp : ResponseBase {
    CommonDataType::News body;
    void parseResp(const nlohmann::json& answer) override;
};

// One page of messages with the count of unread ones.
struct GetPushMsgsResp : ResponseBase {
    int no_read_num = 0;
    std::vector<CommonDataType::PushMsg> messages;
    void parseResp(const nlohmann::json& answer) override;
};

struct MarkMsgsReadResp : ResponseBase {
    int has_no_read = 0; // messages still unread (a boolean answer reads as 0 or 1)
    void parseResp(const nlohmann::json& answer) override;
};

struct GetFAQsResp : ResponseBase {
    CommonDataType::FAQs body;
    void parseResp(const nlohmann::json& answer) override;
};

struct PostFeedbacksResp : ResponseBase {
    std::vector<std::string> customer_service_user_ids;
    std::string feedback_id;
    void parseResp(const nlohmann::json& answer) override;
};

// Whether the account has a customer-service contact of its own.
struct ExclusiveCustomerServiceResp : ResponseBase {
    bool exclusive_customer_service = false;
    bool is_shown = false;
    void parseResp(const nlohmann::json& answer) override;
};
