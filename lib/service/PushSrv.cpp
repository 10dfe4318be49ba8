#include "PushSrv.h"

#include <exception>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "JsonParse.h"
#include "Log.h"

PushSrv::PushSrv(QObject* parent)
    : QObject(parent)
{
}

PushSrv::~PushSrv() = default;

PushSrvImpl::PushSrvImpl()
    : PushSrv(nullptr)
{
}

namespace {

using Json = nlohmann::json;
using Dispatch = void (*)(PushSrv&, const Json&);

// Reads "data" into the signal's record and emits it.
template <class Record, void (PushSrv::*Signal)(Record)>
void decodeAndEmit(PushSrv& srv, const Json& data)
{
    Record record;
    PushDataType::from_json(data, record);
    Q_EMIT(srv.*Signal)(std::move(record));
}

// "device_group" says only that the groups changed: "data" is not read.
void emitDeviceGroupChanged(PushSrv& srv, const Json&)
{
    Q_EMIT srv.sigPushDeviceGroupChanged(PushDataType::DeviceGroupChanged {});
}

void emitCancellation(PushSrv& srv, const Json&)
{
    Q_EMIT srv.sigCancellationByOtherEndpoint();
}

// "data" must be an array; a non-array throws the library's own type error
// ("type must be array, but is ...") and nothing is emitted.
void emitAccreditDevices(PushSrv& srv, const Json& data)
{
    auto devices = data.get<std::vector<PushDataType::DeviceInfoChanged>>();
    Q_EMIT srv.sigPushAccreditDevices(std::move(devices));
}

const std::unordered_map<std::string, Dispatch>& dispatchTable()
{
    using namespace PushDataType;
    static const std::unordered_map<std::string, Dispatch> table {
        { PushOps::kResult, &decodeAndEmit<Result, &PushSrv::sigPushResult> },
        { PushOps::kOrderPaid, &decodeAndEmit<OrderPaid, &PushSrv::sigPushOrderPaid> },
        { PushOps::kOrderCreated, &decodeAndEmit<OrderCreated, &PushSrv::sigPushOrderCreated> },
        { PushOps::kDeviceStatus, &decodeAndEmit<DeviceStatus, &PushSrv::sigPushDeviceStatus> },
        { PushOps::kDeviceOp, &decodeAndEmit<DeviceOp, &PushSrv::sigPushDeviceOp> },
        { PushOps::kNewDevices, &decodeAndEmit<NewDevices, &PushSrv::sigPushNewDevices> },
        { PushOps::kDeviceExpired, &decodeAndEmit<DeviceExpired, &PushSrv::sigPushDeviceExpired> },
        { PushOps::kDeviceExpiring, &decodeAndEmit<DeviceExpiring, &PushSrv::sigPushDeviceExpiring> },
        { PushOps::kUploadLog, &decodeAndEmit<UploadLog, &PushSrv::sigPushUploadLog> },
        { PushOps::kFileDownloadStatus, &decodeAndEmit<FileDownloadStatus, &PushSrv::sigPushFileDownloadStatus> },
        { PushOps::kFileInstallStatus, &decodeAndEmit<FileInstallStatus, &PushSrv::sigPushFileInstallStatus> },
        { PushOps::kFilePushStatus, &decodeAndEmit<FilePushStatus, &PushSrv::sigPushFilePushStatus> },
        { PushOps::kAppStatus, &decodeAndEmit<AppStatus, &PushSrv::sigPushAppStatus> },
        { PushOps::kDeviceTransfer, &decodeAndEmit<DeviceTransfer, &PushSrv::sigPushDeviceTransfer> },
        { PushOps::kDeviceGroup, &emitDeviceGroupChanged },
        { PushOps::kDeviceInfo, &decodeAndEmit<DeviceInfoChanged, &PushSrv::sigPushDeviceInfoChanged> },
        { PushOps::kMessage, &decodeAndEmit<Message, &PushSrv::sigPushMessage> },
        { PushOps::kReadMsgs, &decodeAndEmit<ReadMsgs, &PushSrv::sigPushReadMsgs> },
        { PushOps::kNews, &decodeAndEmit<News, &PushSrv::sigPushNews> },
        { PushOps::kNewsRemoved, &decodeAndEmit<NewsRemoved, &PushSrv::sigPushNewsRemoved> },
        { PushOps::kCancellationByOtherEndpoint, &emitCancellation },
        { PushOps::kAccreditDevice, &emitAccreditDevices },
    };
    return table;
}

// The parser's message quotes the text around a syntax error ("; last read:
// '...'"), which may be part of a token; the rest of the message is kept.
std::string withoutQuotedInput(std::string message)
{
    const auto pos = message.find("; last read:");
    if (pos != std::string::npos)
        message.erase(pos);
    return message;
}

}

void PushSrvImpl::onPushMessage(std::string text)
{
    try {
        Json root = JsonRules::parse(text);
        // Used as a mutable object: a null root becomes an empty one, and any
        // other non-object root throws the library's member-access error.
        const std::string op = root["op"].get<std::string>();
        const Json& data = root["data"];
        // Frames can carry secrets (the log-upload token), so only the
        // operation's name and the frame's size reach the log.
        LOG_TRACE("onPushMessage {} ", fmt::format("op={} length={}", op, text.size()));

        const auto& table = dispatchTable();
        const auto it = table.find(op);
        if (it == table.end())
            return;
        it->second(*this, data);
    } catch (const std::exception& e) {
        LOG_ERROR("push data err {}", withoutQuotedInput(e.what()));
    }
}
