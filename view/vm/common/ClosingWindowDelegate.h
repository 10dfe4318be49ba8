#pragma once

// The first two operations of the delegate of a window that sends one request
// and closes when it succeeds.
class ClosingWindowDelegate {
public:
    virtual void closeWindow() = 0;
    virtual void showLoading(bool show) = 0;

protected:
    ~ClosingWindowDelegate() = default;
};
