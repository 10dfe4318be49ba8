#pragma once
// An account's cloud phones as the stand-in serves them: the devices the
// account owns, the devices other accounts lent to it, and its groups. The
// device list answers by its "group_id" query ("accredit_group": the lent-in
// devices; another id: the own devices of that group; none: every own
// device); the group list counts the members of each group. Tests change the
// world while the server's threads read it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

// One row of a device table; the rest of the record takes plain defaults.
struct DeviceRow {
    std::string id;
    std::string name;
    long long expiresIn = 30 * 86400; // seconds from the world's "now"
    std::string group;                // "" : in no group
    std::string status = "running";   // "container_status"
    bool lentOut = false;             // "is_accredit_device"
    std::string lastOp;
    std::string opCode;
};

struct GroupRow {
    std::string id;
    std::string name;
};

class DeviceWorld {
public:
    explicit DeviceWorld(long long now);

    // A generated account: own devices "Phone 1".."Phone N" in a shuffled
    // order with a few shared names, every seventh lent out, spread over four
    // groups and no group; expiry times from hours to months away, several
    // sharing the same second; lent-in devices "Lent N" in the group
    // "accredit_group". The same counts and now give the same world.
    static DeviceWorld generated(int own, int lent, long long now);

    long long now() const;
    // The full device record of a row; lentIn marks it "is_accredited_device".
    // Its "snapshot_url" is "{base}", which the device list answers as the
    // installed server's address (where SnapshotService answers).
    nlohmann::json record(const DeviceRow& row, bool lentIn) const;

    void setOwn(const std::vector<DeviceRow>& rows);
    void setLent(const std::vector<DeviceRow>& rows);
    void setGroups(const std::vector<GroupRow>& groups);
    // Whole records, as a test may want to send odd ones.
    void setOwnRecords(nlohmann::json records);
    void setLentRecords(nlohmann::json records);

    nlohmann::json ownRecords() const;
    nlohmann::json lentRecords() const;

    // GET devices and GET device-groups-list on the server, answered from
    // this world (the routes share its state, so later changes show), and the
    // two alias routes: a new name is kept and pushed as "device_info", as the
    // operator's server does.
    void install(OperatorStandIn& server) const;
    // PATCH device_remark {"device_id","remark"} and device_remarks
    // {"device_ids","remark_prefix","remark_start_index"}: the changed
    // records, or an error reply for an unknown or lent-in device.
    Reply renameReply(const Request& request, std::vector<nlohmann::json>& changed) const;
    // The answers of those routes, for a test that wraps them.
    Reply devicesReply(const Request& request) const;
    Reply groupsReply() const;

    // The group routes as the operator's server keeps them: POST
    // device-groups {"name"} creates a group after the others; PATCH
    // device-groups/{group_id} {"name"} renames it and {"rank"} (1 first)
    // moves it; DELETE device-groups/{group_id} removes it and leaves its
    // devices in no group; PATCH device-groups {"device_ids","group_id"}
    // moves own devices into a group. Names are trimmed, unique and not
    // empty; "no_group" and "accredit_group" are not the user's to change.
    // Each accepted change is pushed as "device_group" and told to the
    // listener (one line: "group created: <id> <name>", ...).
    void installGroups(OperatorStandIn& server) const;
    Reply groupChangeReply(const Request& request, std::string& change) const;
    void onGroupsChanged(std::function<void(const std::string& change)> listener) const;
    // The groups and the own devices' groups, as the stand-in saves them,
    // and back: restoring keeps the groups when the state holds a list, and
    // a device's group when both are known.
    nlohmann::json groupState() const;
    void restoreGroupState(const nlohmann::json& state);

private:
    struct State;
    std::shared_ptr<State> d;
};

}
