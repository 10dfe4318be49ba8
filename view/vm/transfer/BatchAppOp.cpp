/*
 * Maps the "op" open parameter to a BatchAppOp type by exact, case-sensitive text comparison,
 * logging and returning NotSet for anything else.
 */
#include "BatchAppOp.h"

#include <string>

#include "Log.h"

namespace BatchAppOp {

int typeOf(const OpenParams& params)
{
    const auto it = params.find("op");
    const std::string op = it == params.end() ? std::string() : it->second;
    if (op == "launch")
        return Launch;
    if (op == "terminate")
        return Terminate;
    if (op == "uninstall")
        return Uninstall;
    LOG_ERROR("unknown op {}", op);
    return NotSet;
}

}
