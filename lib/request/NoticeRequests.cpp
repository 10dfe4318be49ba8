/*
 * Builds the requests for notices, news, push messages, help questions and feedback. Each call
 * creates a typed request around the caller's callback, fills a query or a JSON body, and sends it
 * by GET or POST. Nothing is kept between calls, and each answer reaches only the callback given
 * with its own call.
 */
#include "NoticeRequests.h"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

void NoticeRequests::getAnnouncements(std::function<void(const GetAnnouncementsResp&)> callback)
{
    createRequest<GetAnnouncementsResp>(std::move(callback))
        .get(EndpointPaths::format(EndpointPaths::kCurrentNotice, {}));
}

void NoticeRequests::getNews(std::function<void(const GetNewsResp&)> callback)
{
    createRequest<GetNewsResp>(std::move(callback)).get(EndpointPaths::format(EndpointPaths::kCurrentNews, {}));
}

void NoticeRequests::getPushMsgs(int count, std::string beforeId, std::function<void(const GetPushMsgsResp&)> callback)
{
    QueryMap query;
    // The count goes out as its decimal text, so 20 becomes "20"; zero or a negative count is sent
    // unchecked.
    query["count"] = fmt::format("{}", count);
    if (!beforeId.empty())
        query["before_id"] = std::move(beforeId);
    createRequest<GetPushMsgsResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::format(EndpointPaths::kPushMsgs, {}));
}

void NoticeRequests::markMsgsRead(std::vector<std::string> ids, std::function<void(const MarkMsgsReadResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["id_arr"] = std::move(ids);
    // This uses the same path as getPushMsgs and is told apart by POST. The ids go out as a JSON
    // array under "id_arr", e.g. {"id_arr":["a","b"]}, and an empty vector sends an empty array.
    createRequest<MarkMsgsReadResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kPushMsgs, {}));
}

void NoticeRequests::getFAQs(std::string gameType, std::string type, std::function<void(const GetFAQsResp&)> callback)
{
    // Only the filters given: an empty value would filter for "nothing".
    QueryMap query;
    if (!gameType.empty())
        query["game_type"] = std::move(gameType);
    if (!type.empty())
        query["type"] = std::move(type);
    createRequest<GetFAQsResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::format(EndpointPaths::kQuestions, {}));
}

void NoticeRequests::postFeedbacks(CommonDataType::Feedback feedback,
                                   std::function<void(const PostFeedbacksResp&)> callback)
{
    // The conversion uses the to_json overload that nlohmann finds for Feedback, so the sent field
    // names are the ones that overload writes.
    nlohmann::json body = feedback;
    createRequest<PostFeedbacksResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kFeedbacks, {}));
}

void NoticeRequests::exclusiveCustomerService(std::function<void(const ExclusiveCustomerServiceResp&)> callback)
{
    createRequest<ExclusiveCustomerServiceResp>(std::move(callback))
        .get(EndpointPaths::format(EndpointPaths::kExclusiveCustomerService, {}));
}
