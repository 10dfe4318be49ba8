/*
 * Fills a result from a response, preferring a non-empty errmsgcn over errmsg, or from a message
 * alone.
 */
#include "ModelResult.h"

#include "ResponseBase.h"

ModelResult::ModelResult(const ResponseBase& resp)
    : success(resp.ok)
    , code(resp.errcode)
    , message(!resp.errmsgcn.empty() ? resp.errmsgcn : resp.errmsg)
    , httpStatus(resp.httpStatus)
{
}

ModelResult::ModelResult(std::string msg)
    : message(std::move(msg))
{
}
