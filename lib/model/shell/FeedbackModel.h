#pragma once
// The model behind the FAQ and feedback window: the list of frequently asked
// questions and sending one feedback message. It keeps no state.
#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "NoticeRecords.h"

namespace Feedback {
namespace GetFAQs {
struct Res {
    int32_t total = 0;
    std::vector<std::string> types;
    std::vector<CommonDataType::Question> questions; // in the server's order
};
}
namespace PostFeedback {
struct Res {
};
}
}

class FeedbackModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = FeedbackModelType;

    explicit FeedbackModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Every question, unfiltered; an empty result on failure. The callback
    // runs on the GUI thread unless the model is gone by then.
    void getFAQs(ModelCallback<Feedback::GetFAQs::Res> callback);
    // Sends the feedback as it is (all six members). The callback runs on the
    // GUI thread unless the model is gone by then.
    void postFeedback(CommonDataType::Feedback feedback, ModelCallback<Feedback::PostFeedback::Res> callback);
};
