/*
 * Announcement window constructor that only passes its open parameters to the base window.
 */
#include "AnnouncementWindow.h"

AnnouncementWindow::AnnouncementWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
