/*
 * Declares the FAQ and feedback window, a ZorBaseWindow that is also its FeedbackViewModel's
 * delegate. Through the three overrides, the view model feeds it questions, closes it and marks
 * posts as in flight. The accessors hand out the child widgets built in the constructor, and the
 * two limits bound the form's fields.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "FeedbackViewModel.h"
#include "ZorBaseWindow.h"

class BaseWebEngineView;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// FAQ and feedback window, view type 5: the questions with the chosen answer
// as a web page, and the feedback form.
namespace Feedback {

class BaseLineEdit;
class BaseTextEdit;
class FAQList;
class TextEditWidget;

class FeedbackWindow : public ZorBaseWindow, public FeedbackViewModel::Delegate {
    Q_OBJECT
public:
    explicit FeedbackWindow(OpenParams params);
    ~FeedbackWindow() override;

    // The values are the stack indices the pages are inserted at, so reordering them means
    // reordering the insertion too.
    enum Page { EmptyPage = 0, FAQPage = 1, FormPage = 2 };
    // Measured in QString code units; a longer description is cut to this length in
    // onQuestionContentsChanged.
    static constexpr int kMaxDescription = 500;
    // Passed to the contact line edit's setMaxLength.
    static constexpr int kMaxContact = 85;

    // FeedbackViewModel::Delegate
    void setFAQs(std::vector<FAQItem> items) override;
    void closeWindow() override;
    void setPostInFlight(bool inFlight) override;

    QStackedWidget* stack() const { return m_stack; }
    FAQList* faqList() const { return m_faqList; }
    QScrollArea* answerArea() const { return m_answerArea; }
    BaseWebEngineView* answerView() const { return m_answerView; }
    BaseTextEdit* descriptionEdit() const { return m_description; }
    TextEditWidget* descriptionBox() const { return m_descriptionBox; }
    QLabel* counterLabel() const { return m_counter; }
    BaseLineEdit* contactEdit() const { return m_contact; }
    QPushButton* submitButton() const { return m_submit; }
    bool isPostInFlight() const { return m_postInFlight; }

public slots:
    void onViewScroll(int delta);
    void updateContent(std::string content);
    void onQuestionContentsChanged();
    void postFeedback();

private:
    void buildUi();
    QWidget* buildTitle();
    QWidget* buildEmptyPage();
    QWidget* buildFAQPage();
    QWidget* buildFormPage();
    QPushButton* newFeedbackButton(const QString& text);
    void updateSubmitEnabled();

    // Created in the constructor with this window as its delegate.
    std::shared_ptr<FeedbackViewModel> m_viewModel;
    QStackedWidget* m_stack = nullptr;
    FAQList* m_faqList = nullptr;
    QScrollArea* m_answerArea = nullptr;
    BaseWebEngineView* m_answerView = nullptr;
    BaseTextEdit* m_description = nullptr;
    TextEditWidget* m_descriptionBox = nullptr;
    QLabel* m_counter = nullptr;
    BaseLineEdit* m_contact = nullptr;
    QPushButton* m_submit = nullptr;
    // While true, Submit stays disabled and postFeedback returns at once.
    bool m_postInFlight = false;
};

} // namespace Feedback
