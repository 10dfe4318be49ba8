#pragma once
// Server operations: notices, news, messages and feedback.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespNotice.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kCurrentNotice = "/api/v1/notices/@current";
inline const std::string kCurrentNews = "/api/v2/news/@current";
// GET lists a page of messages, POST marks messages read.
inline const std::string kPushMsgs = "/api/v2/push_msgs";
inline const std::string kQuestions = "/api/v1/questions";
inline const std::string kFeedbacks = "/api/v2/feedbacks";
inline const std::string kExclusiveCustomerService = "/api/v2/doruvidivaz/exclusive_customer_service";
}

class NoticeRequests : public RequestFactory {
public:
    void getAnnouncements(std::function<void(const GetAnnouncementsResp&)> callback);
    void getNews(std::function<void(const GetNewsResp&)> callback);
    // count messages before the message beforeId; an empty beforeId starts
    // from the newest.
    void getPushMsgs(int count, std::string beforeId, std::function<void(const GetPushMsgsResp&)> callback);
    void markMsgsRead(std::vector<std::string> ids, std::function<void(const MarkMsgsReadResp&)> callback);
    // The questions of the help page; an empty argument does not filter.
    void getFAQs(std::string gameType, std::string type, std::function<void(const GetFAQsResp&)> callback);
    void postFeedbacks(CommonDataType::Feedback feedback, std::function<void(const PostFeedbacksResp&)> callback);
    void exclusiveCustomerService(std::function<void(const ExclusiveCustomerServiceResp&)> callback);
};
