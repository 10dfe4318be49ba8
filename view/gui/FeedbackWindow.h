#pragma once
#include "ZorBaseWindow.h"

// FAQ and feedback window, view type 5 (placeholder until its screen is built).
namespace Feedback {

class FeedbackWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit FeedbackWindow(OpenParams params);
};

} // namespace Feedback
