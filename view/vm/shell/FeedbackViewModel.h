#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "OpenParams.h"

// One question as the FAQ and feedback window shows it.
struct FAQItem {
    std::string id;      // the question's id
    std::string title;
    std::string content; // the answer, an HTML fragment
};

// Behind the FAQ and feedback window: fetches the questions, reports each
// opened question, and sends the feedback form.
class FeedbackViewModel : public QObject, public std::enable_shared_from_this<FeedbackViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setFAQs(std::vector<FAQItem> items) = 0;
        virtual void closeWindow() = 0;
        // True from sending a post until its answer arrives (before the
        // window closes or the failure is shown), so the form cannot send
        // the same feedback twice.
        virtual void setPostInFlight(bool inFlight) = 0;
    };

    explicit FeedbackViewModel(Delegate* delegate);

    // The parameters are not read; fetches the questions.
    void init(OpenParams params);
    // Questions arrive through the delegate's setFAQs, in the server's order;
    // a failed query changes nothing.
    void getFAQs();
    // Reports the opened question to analytics.
    void onFAQClicked(const std::string& id);
    // Sends the feedback; success closes the window and then shows a toast,
    // failure shows a toast and keeps the window.
    void postFeedback(const std::string& description, const std::string& contact);

private:
    Delegate* m_delegate = nullptr;
};
