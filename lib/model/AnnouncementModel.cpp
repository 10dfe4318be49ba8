/*
 * Only the QObject parent is set. init, uninit and showAnnouncement do nothing.
 */
#include "AnnouncementModel.h"

AnnouncementModel::AnnouncementModel(QObject* parent)
    : QObject(parent)
{
}

void AnnouncementModel::init() { }

void AnnouncementModel::uninit() { }

void AnnouncementModel::showAnnouncement() { }
