#include "PushSrv.h"

PushSrv::PushSrv(QObject* parent)
    : QObject(parent)
{
}

PushSrv::~PushSrv() = default;

PushSrvImpl::PushSrvImpl()
    : PushSrv(nullptr)
{
}
