#pragma once
// Every response class of the server operations.
#include "CommonRespSession.h"
#include "CommonRespNotice.h"
#include "CommonRespConfig.h"
#include "CommonRespDevice.h"
#include "CommonRespGroup.h"
#include "CommonRespLending.h"
#include "CommonRespTransfer.h"
#include "CommonRespPurchase.h"
#include "CommonRespRedeem.h"
#include "CommonRespStorage.h"
#include "CommonRespBatch.h"
#include "CommonRespIpProxy.h"
