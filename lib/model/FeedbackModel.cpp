/*
 * Only the QObject parent is set. init and uninit have empty bodies.
 */
#include "FeedbackModel.h"

FeedbackModel::FeedbackModel(QObject* parent)
    : QObject(parent)
{
}

void FeedbackModel::init() { }

void FeedbackModel::uninit() { }
