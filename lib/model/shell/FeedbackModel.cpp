/*
 * Each call sends one CommonRequest and hands the outcome to the caller's callback. A QPointer to
 * the model becomes null once the model is destroyed, so an answer that arrives later skips the
 * callback.
 */
#include "FeedbackModel.h"

#include <utility>

#include <QPointer>

#include "CommonRequest.h"

FeedbackModel::FeedbackModel(QObject* parent)
    : QObject(parent)
{
}

void FeedbackModel::init() { }

void FeedbackModel::uninit() { }

void FeedbackModel::getFAQs(ModelCallback<Feedback::GetFAQs::Res> callback)
{
    QPointer<FeedbackModel> self(this);
    CommonRequest().getFAQs(std::string(), std::string(),
                            [self, callback = std::move(callback)](const GetFAQsResp& resp) {
                                // A null callback also drops the answer, though the request is
                                // still sent.
                                if (!self || !callback)
                                    return;
                                Feedback::GetFAQs::Res res;
                                // Only a successful answer fills res; otherwise total is 0 and
                                // both lists are empty.
                                if (resp.ok) {
                                    res.total = resp.body.total;
                                    res.types = resp.body.types;
                                    res.questions = resp.body.questions;
                                }
                                callback(ModelResult(resp), std::move(res));
                            });
}

void FeedbackModel::postFeedback(CommonDataType::Feedback feedback,
                                 ModelCallback<Feedback::PostFeedback::Res> callback)
{
    QPointer<FeedbackModel> self(this);
    CommonRequest().postFeedbacks(std::move(feedback),
                                  [self, callback = std::move(callback)](const PostFeedbacksResp& resp) {
                                      if (!self || !callback)
                                          return;
                                      // The reply carries no data; success or failure is read from
                                      // ModelResult alone.
                                      callback(ModelResult(resp), Feedback::PostFeedback::Res {});
                                  });
}
