/*
 * Builds the feedback window, handing its open parameters to the base window.
 */
#include "FeedbackWindow.h"

namespace Feedback {

FeedbackWindow::FeedbackWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}

} // namespace Feedback
