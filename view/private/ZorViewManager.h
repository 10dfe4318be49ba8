#pragma once
#include <string>
#include <unordered_map>

class QWidget;

// Open parameters of a window: text keys to text values.
using OpenParams = std::unordered_map<std::string, std::string>;

// Opens windows by view type and keeps track of the open ones.
class ZorViewManager {
public:
    virtual ~ZorViewManager() = default;

    // Opens the window of viewType over the first open window of parentType
    // (0 for none).
    virtual void Route(int viewType, OpenParams params, int parentType, bool modal) = 0;
    // Deletes every registered window.
    virtual void closeAllViews() = 0;
    // Shows or hides every registered window, in registration order.
    virtual void setAllViewsVisible(bool visible) = 0;
};
