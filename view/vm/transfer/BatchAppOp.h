#pragma once
#include "OpenParams.h"

// The batch app operations that the device page opens its batch window for,
// named by the open parameter "op".
namespace BatchAppOp {

enum Type { NotSet = 0, Launch = 1, Terminate = 2, Uninstall = 3 };

// The type that params' "op" names: "launch", "terminate" or "uninstall";
// any other text (or none) is logged as an unknown op and gives NotSet.
int typeOf(const OpenParams& params);

}
