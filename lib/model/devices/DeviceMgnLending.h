#pragma once
// Argument and result records of the device model's lending ("accredit") and
// transfer operations. Lists are copied from the server's answer unchanged;
// a failed answer leaves every list and count empty.
#include <string>
#include <vector>

#include "LendingRecords.h"
#include "ModelResult.h"

namespace DeviceMgn {

namespace DeviceAccreditPrecheck {
struct Param {
    std::string phone; // the borrower's mobile number
    int hours = 0;     // length of the loan
    std::vector<std::string> device_ids;
};
struct Res {
};
}

namespace DeviceAccredit {
struct Param {
    std::string phone;
    int hours = 0;
    std::vector<std::string> device_ids;
    std::string captcha; // the SMS code
};
struct Res {
    int successNum = 0;
    int failedNum = 0;
};
}

namespace CancelDeviceAccredit {
struct Res {
};
}

// Loans this account gave ("accredit") and received ("accredited").
namespace DeviceAccreditOrderRecords {
struct Param {
    int page = 0;
    int per_page = 0;
};
struct Res {
    std::vector<CommonDataType::AccreditOrderRecord> orders;
};
}

namespace DeviceAccreditRecords {
struct Param {
    int page = 0;
    int per_page = 0;
    std::string order_no;
};
struct Res {
    CommonDataType::AccreditOrder order;
    std::vector<CommonDataType::AccreditRecord> devices;
};
}

namespace DeviceAccreditedOrderRecords {
using Param = DeviceAccreditOrderRecords::Param;
using Res = DeviceAccreditOrderRecords::Res;
}

namespace DeviceAccreditedRecords {
using Param = DeviceAccreditRecords::Param;
using Res = DeviceAccreditRecords::Res;
}

namespace DeviceTransferCheck {
struct Param {
    std::string to_phone; // the receiver's mobile number
    std::vector<std::string> device_ids;
};
struct Res {
};
}

namespace DeviceTransfer {
struct Param {
    std::string to_phone;
    std::vector<std::string> device_ids;
    std::string captcha;
};
struct Res {
};
}

namespace DeviceTransferRecords {
struct Param {
    int page = 0;
    int page_size = 0;
};
struct Res {
    std::vector<CommonDataType::DeviceTransferRecord> transfers;
};
}

}
