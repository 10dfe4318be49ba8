/*
 * Backs the feedback window. init loads the FAQ list from FeedbackModel, FAQ clicks are reported
 * to BehaviorModel, and postFeedback sends the description and contact together with the product
 * code. Replies go through weakCallback bound to shared_from_this, and a post is marked in flight
 * until its reply arrives.
 */
#include "FeedbackViewModel.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "FeedbackModel.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

FeedbackViewModel::FeedbackViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void FeedbackViewModel::init(OpenParams)
{
    getFAQs();
}

void FeedbackViewModel::getFAQs()
{
    auto model = getModel<FeedbackModel>();
    if (!model)
        return;
    model->getFAQs(weakCallback(shared_from_this(), [this](ModelResult result, Feedback::GetFAQs::Res res) {
        // A failed fetch leaves the FAQ list as it is and shows no toast.
        if (!result.success)
            return;
        std::vector<FAQItem> items;
        items.reserve(res.questions.size());
        // The fields are moved out of the reply, which is not used afterwards.
        for (auto& question : res.questions)
            items.push_back(FAQItem { std::move(question.question_id), std::move(question.title),
                                      std::move(question.content) });
        m_delegate->setFAQs(std::move(items));
    }));
}

void FeedbackViewModel::onFAQClicked(const std::string& id)
{
    // Records the click as a behavior event whose only field is the FAQ id.
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kFaqClick, nlohmann::json { { "id", id } });
}

void FeedbackViewModel::postFeedback(const std::string& description, const std::string& contact)
{
    auto model = getModel<FeedbackModel>();
    if (!model)
        return;
    CommonDataType::Feedback feedback;
    feedback.description = description;
    feedback.contact = contact;
    feedback.game_type = AppEnvironment::instance()->productCode();
    m_delegate->setPostInFlight(true);
    model->postFeedback(std::move(feedback),
                        weakCallback(shared_from_this(), [this](ModelResult result, Feedback::PostFeedback::Res) {
                            // This is cleared first, on success and failure alike.
                            m_delegate->setPostInFlight(false);
                            auto notify = getModel<UINotificationModel>();
                            if (result.success) {
                                // On success the window closes even when no notification model
                                // exists to show the toast.
                                m_delegate->closeWindow();
                                if (notify)
                                    notify->showToast(tr("post feedback success").toStdString(), false);
                            } else if (notify) {
                                notify->showToast(tr("post feedback failed").toStdString(), false);
                            }
                        }));
}
