#include "DeviceWorld.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <random>

#include "StandInDefaults.h"

namespace StandIn {

using nlohmann::json;

// mutex guards own, lent, groups, base and nextGroup; listenerMutex guards only groupsChanged, so
// the listener can be fetched and called with the data lock free.
struct DeviceWorld::State {
    // Set only by the constructor and read without a lock; every expire_time is now plus the row's
    // expiresIn.
    long long now = 0;
    mutable std::mutex mutex;
    json own = json::array();
    json lent = json::array();
    json groups = json::array();
    std::string base; // the installed server's address, for "{base}" in records
    int nextGroup = 1; // numbers the groups the routes create
    std::mutex listenerMutex;
    // Called with a one-line description after each successful group change, never after a
    // refusal.
    std::function<void(const std::string&)> groupsChanged;
};

DeviceWorld::DeviceWorld(long long now)
    : d(std::make_shared<State>())
{
    d->now = now;
}

long long DeviceWorld::now() const
{
    return d->now;
}

// can_accredit is true only for a running device that is neither lent out nor lent in, e.g. status
// "running", lentOut false, lentIn false gives true. snapshot_url keeps the "{base}" placeholder
// here; devicesReply fills it.
json DeviceWorld::record(const DeviceRow& row, bool lentIn) const
{
    const bool running = row.status == "running";
    return json {
        { "id", row.id },
        { "name", row.name },
        { "group_id", row.group },
        { "container", "ctr-" + row.id },
        { "container_status", row.status },
        { "mobile_type", "standard" },
        { "region", "cn-east" },
        // The stand-in's own snapshot service (SnapshotService.h).
        { "snapshot_url", "{base}" },
        { "icon", "" },
        { "recharge_type_icon", "" },
        { "expire_time", static_cast<uint64_t>(d->now + row.expiresIn) },
        { "is_accredit_device", row.lentOut },
        { "is_accredited_device", lentIn },
        { "can_accredit", running && !row.lentOut && !lentIn },
        { "user_id", lentIn ? "u-lender" : "u-owner" },
        { "last_op", row.lastOp },
        { "op_code", row.opCode },
    };
}

// Replaces the whole own list. Rows become records with lentIn false; setLent does the same with
// lentIn true.
void DeviceWorld::setOwn(const std::vector<DeviceRow>& rows)
{
    json out = json::array();
    for (const auto& row : rows)
        out.push_back(record(row, false));
    setOwnRecords(std::move(out));
}

void DeviceWorld::setLent(const std::vector<DeviceRow>& rows)
{
    json out = json::array();
    for (const auto& row : rows)
        out.push_back(record(row, true));
    setLentRecords(std::move(out));
}

// Keeps only id and name and replaces the list in its given order; nextGroup and the devices'
// group_id values are left as they are.
void DeviceWorld::setGroups(const std::vector<GroupRow>& groups)
{
    json out = json::array();
    for (const auto& g : groups)
        out.push_back({ { "id", g.id }, { "name", g.name } });
    std::lock_guard<std::mutex> lock(d->mutex);
    d->groups = std::move(out);
}

void DeviceWorld::setOwnRecords(json records)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->own = std::move(records);
}

void DeviceWorld::setLentRecords(json records)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->lent = std::move(records);
}

// Returns a copy taken under the lock, so tests can read while server threads change the records.
json DeviceWorld::ownRecords() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->own;
}

json DeviceWorld::lentRecords() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lent;
}

// The group_id query picks the devices. "accredit_group" gives the lent devices, a missing or
// empty value gives all own devices, and any other value gives the own devices whose group_id
// equals it exactly. An unknown group yields an empty list, not an error.
Reply DeviceWorld::devicesReply(const Request& request) const
{
    const auto it = request.params.find("group_id");
    const std::string group = it == request.params.end() ? std::string() : it->second;
    std::lock_guard<std::mutex> lock(d->mutex);
    json devices = json::array();
    if (group == "accredit_group") {
        devices = d->lent;
    } else if (group.empty()) {
        devices = d->own;
    } else {
        for (const auto& dev : d->own)
            if (dev.value("group_id", "") == group)
                devices.push_back(dev);
    }
    // "{base}" is filled in the returned copy only, so the stored records keep the placeholder and
    // follow whatever base install last set.
    for (auto& dev : devices) {
        auto url = dev.find("snapshot_url");
        if (url != dev.end() && url->is_string()) {
            std::string text = url->get<std::string>();
            fillBase(text, d->base);
            *url = std::move(text);
        }
    }
    return Reply::json({ { "total", devices.size() }, { "devices", devices } });
}

// The accredit group counts every lent device, "no_group" counts own devices with an empty
// group_id, and any other group counts own devices with that id. For example, own group_ids
// "grp-a", "" and "grp-a" give grp-a 2, no_group 1 and my_devices_count 3.
Reply DeviceWorld::groupsReply() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    json groups = json::array();
    const int mine = static_cast<int>(d->own.size());
    // g is a copy, so devices_count never enters the stored groups.
    for (auto g : d->groups) {
        const std::string id = g.value("id", "");
        const bool lentGroup = id == "accredit_group";
        const json& members = lentGroup ? d->lent : d->own;
        g["devices_count"] = std::count_if(members.begin(), members.end(), [&](const json& dev) {
            if (lentGroup)
                return true;
            const std::string of = dev.value("group_id", "");
            return id == "no_group" ? of.empty() : of == id;
        });
        groups.push_back(std::move(g));
    }
    return Reply::json({ { "groups", groups }, { "my_devices_count", mine } });
}

// Stores the server's address for "{base}". The handlers keep a raw pointer to server, so it must
// outlive them.
void DeviceWorld::install(OperatorStandIn& server) const
{
    const DeviceWorld self = *this; // shares the state
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->base = server.baseUrl();
    }
    server.on("GET", "/api/v2/doruvidivaz/devices", [self](const Request& r) { return self.devicesReply(r); });
    server.on("GET", "/api/v2/doruvidivaz/device-groups-list", [self](const Request&) { return self.groupsReply(); });
    OperatorStandIn* to = &server;
    for (const char* path : { "/api/v2/doruvidivaz/device_remark", "/api/v2/doruvidivaz/device_remarks" }) {
        server.on("PATCH", path, [self, to](const Request& r) {
            std::vector<json> changed;
            Reply reply = self.renameReply(r, changed);
            // Runs after renameReply has released the lock, with one event per renamed device. A
            // refused request leaves changed empty, so nothing is pushed.
            for (const auto& dev : changed) {
                to->push("device_info",
                         json { { "id", dev.value("id", "") },
                                { "name", dev.value("name", "") },
                                { "expire_time", dev.value("expire_time", json(0)) },
                                { "ip_agent", dev.value("ip_agent", json::object()) },
                                { "user_id", dev.value("user_id", "") },
                                { "is_accredit_device", dev.value("is_accredit_device", false) },
                                { "is_accredited_device", dev.value("is_accredited_device", false) } });
            }
            return reply;
        });
    }
}

namespace {

const char kGroupsPath[] = "/api/v2/doruvidivaz/device-groups";
const char kGroupPath[] = "/api/v2/doruvidivaz/device-groups/{group_id}";

bool specialGroup(const std::string& id)
{
    return id == "no_group" || id == "accredit_group";
}

// Blanks at both ends removed, inner runs of blanks made one.
std::string trimmedName(const std::string& name)
{
    std::string out;
    bool blank = false;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so "分组" (6 bytes) counts 2.
size_t codePoints(const std::string& text)
{
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Catches bytes below 0x20 and DEL. trimmedName has already folded tab, newline and return, so
// this sees the other control bytes.
bool hasControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The position of a group in the list; -1 when it is not there.
int groupIndex(const json& groups, const std::string& id)
{
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].value("id", "") == id)
            return static_cast<int>(i);
    return -1;
}

// The client's list shows "My Devices" first and then the groups as listed
// here, and sends the list position a group is to take, plus one: rank r is
// the place r - 2 in this list. The user's groups stay together among the
// special ones, so the place is held to the span they take.
size_t placeOfRank(const json& groups, long long rank)
{
    // The span runs from the first user group to just past the last. For [no_group,
    // accredit_group, grp-a, grp-b, grp-c] it is 2..5: rank 3 gives wanted 1 and place 2, rank 5
    // gives place 3, and a huge rank gives place 5.
    size_t first = groups.size(), end = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (specialGroup(groups[i].value("id", "")))
            continue;
        first = std::min(first, i);
        end = i + 1;
    }
    // With only [no_group, accredit_group] left, first and end are both 2, so every rank lands at
    // 2.
    if (first == groups.size()) {
        // No group of the user's left: after the specials listed first.
        first = 0;
        while (first < groups.size() && specialGroup(groups[first].value("id", "")))
            ++first;
        end = first;
    }
    const long long wanted = rank - 2;
    if (wanted <= static_cast<long long>(first))
        return first;
    return std::min(static_cast<size_t>(wanted), end);
}

// The numbered names of a batch: the start index keeps its width ("007",
// "008", ...); without one the devices are numbered from 1.
std::string numberedName(const std::string& prefix, const std::string& start, size_t i)
{
    // The digits check allows 1 to 9 characters, so stoll cannot overflow. "Dev" with "007" gives
    // "Dev007", then "Dev012" at i 5. With "9", i 1 gives "Dev10" because the width only pads,
    // never cuts. An empty or non-digit start numbers from 1 without padding.
    const bool digits = !start.empty() && start.size() < 10
        && std::all_of(start.begin(), start.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long long first = digits ? std::stoll(start) : 1;
    std::string n = std::to_string(first + static_cast<long long>(i));
    if (digits && n.size() < start.size())
        n.insert(0, start.size() - n.size(), '0');
    return prefix + n;
}

}

// Takes one of two body shapes: a single device_id with remark, or a batch of device_ids named
// from remark_prefix and remark_start_index. In a batch, each name's index is the id's position.
// Remarks are neither trimmed nor length-checked, unlike group names.
Reply DeviceWorld::renameReply(const Request& request, std::vector<json>& changed) const
{
    const json body = request.json();
    std::vector<std::pair<std::string, std::string>> names; // id -> new name
    if (body.is_object() && body.contains("device_id") && body["device_id"].is_string()
        && body.contains("remark") && body["remark"].is_string()) {
        names.emplace_back(body["device_id"].get<std::string>(), body["remark"].get<std::string>());
    } else if (body.is_object() && body.contains("device_ids") && body["device_ids"].is_array()
               && body.value("remark_prefix", json()).is_string()
               && body.value("remark_start_index", json()).is_string()) {
        const std::string prefix = body["remark_prefix"].get<std::string>();
        const std::string start = body["remark_start_index"].get<std::string>();
        for (const auto& id : body["device_ids"]) {
            if (!id.is_string())
                return Reply::error(400, 10004, "Bad request");
            names.emplace_back(id.get<std::string>(), numberedName(prefix, start, names.size()));
        }
    } else {
        return Reply::error(400, 10004, "Bad request");
    }
    // Every id must belong to an own device before any rename happens, so one unknown or lent-in
    // id changes nothing. An empty batch passes and returns OK with no change.
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const auto& [id, name] : names) {
        const bool own = std::any_of(d->own.begin(), d->own.end(), [&](const json& dev) { return dev.value("id", "") == id; });
        if (!own)
            return Reply::error(400, 10005, "No such device of yours", "设备不存在或不属于你");
    }
    // If an id appears twice in the batch it is renamed twice, the later name stays, and changed
    // holds two entries. changed gets copies, which are pushed after the lock is released.
    for (const auto& [id, name] : names) {
        for (auto& dev : d->own) {
            if (dev.value("id", "") == id) {
                dev["name"] = name;
                changed.push_back(dev);
            }
        }
    }
    return Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
}

namespace {

// The checked name of a new or renamed group, or the refusal.
std::optional<Reply> refuseName(const json& body, const json& groups, const std::string& self, std::string& name)
{
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
        return Reply::error(400, 10004, "Bad request");
    name = trimmedName(body["name"].get<std::string>());
    if (name.empty())
        return Reply::error(400, 10021, "Please input group name", "请输入分组名称");
    if (hasControl(name) || codePoints(name) > 7)
        return Reply::error(400, 10022, "Invalid group name", "分组名称无效");
    for (const auto& g : groups) {
        if (g.value("id", "") != self && g.value("name", "") == name)
            return Reply::error(400, 10023, "Device group name already exists", "分组名称已存在");
    }
    return std::nullopt;
}

}

// Dispatches on method and on whether the path carries a group_id. Without one, POST creates a
// group and PATCH moves devices; with one, DELETE removes a group and PATCH renames or re-ranks
// it. change stays empty on every refusal and is filled on success, which is what the installed
// handler tests.
Reply DeviceWorld::groupChangeReply(const Request& request, std::string& change) const
{
    const json body = request.json();
    const auto param = request.pathParams.find("group_id");
    const std::string id = param == request.pathParams.end() ? std::string() : param->second;
    const Reply ok = Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
    const Reply noGroup = Reply::error(400, 10024, "No such group", "分组不存在");
    std::lock_guard<std::mutex> lock(d->mutex);
    if (request.method == "POST" && param == request.pathParams.end()) {
        std::string name;
        if (auto refused = refuseName(body, d->groups, {}, name))
            return *refused;
        std::string newId;
        // Skips ids already present, e.g. restored groups holding grp-3 while nextGroup is 3 give
        // grp-4, and nextGroup ends at 5.
        do
            newId = "grp-" + std::to_string(d->nextGroup++);
        while (groupIndex(d->groups, newId) >= 0);
        // The largest rank puts a new group just after the last user group, or after the leading
        // specials when there is none.
        d->groups.insert(d->groups.begin() + static_cast<long>(placeOfRank(d->groups, std::numeric_limits<long long>::max())),
                         json { { "id", newId }, { "name", name } });
        change = "group created: " + newId + " " + name;
        return ok;
    }
    if (request.method == "PATCH" && param == request.pathParams.end()) {
        // "no_group" is a valid target and is stored as an empty group_id. Non-string ids become
        // "" and then fail the lookup.
        if (!body.is_object() || !body.value("device_ids", json()).is_array() || body["device_ids"].empty()
            || !body.value("group_id", json()).is_string())
            return Reply::error(400, 10004, "Bad request");
        const std::string to = body["group_id"].get<std::string>();
        if (to == "accredit_group" || (to != "no_group" && groupIndex(d->groups, to) < 0))
            return noGroup;
        // Pointers are gathered first and written only after every id is found, so an unknown id
        // anywhere in the list leaves all devices unmoved. own is not resized in between, so the
        // pointers stay valid.
        std::vector<json*> moved;
        std::string ids;
        for (const auto& idValue : body["device_ids"]) {
            const std::string deviceId = idValue.is_string() ? idValue.get<std::string>() : std::string();
            auto dev = std::find_if(d->own.begin(), d->own.end(),
                                    [&](const json& r) { return r.value("id", "") == deviceId; });
            if (dev == d->own.end())
                return Reply::error(400, 10005, "No such device of yours", "设备不存在或不属于你");
            moved.push_back(&*dev);
            ids += (ids.empty() ? "" : ",") + deviceId;
        }
        for (json* dev : moved)
            (*dev)["group_id"] = to == "no_group" ? std::string() : to;
        change = "devices moved: " + ids + " -> " + to;
        return ok;
    }
    // Special groups are refused here like missing ones, so they cannot be deleted, renamed or
    // ranked.
    const int at = groupIndex(d->groups, id);
    if (at < 0 || specialGroup(id))
        return noGroup;
    if (request.method == "DELETE") {
        // Devices of the deleted group are kept and become ungrouped.
        d->groups.erase(d->groups.begin() + at);
        for (auto& dev : d->own)
            if (dev.value("group_id", "") == id)
                dev["group_id"] = "";
        change = "group deleted: " + id;
        return ok;
    }
    // A body with both name and rank is only renamed.
    if (request.method == "PATCH" && body.is_object() && body.contains("name")) {
        std::string name;
        if (auto refused = refuseName(body, d->groups, id, name))
            return *refused;
        d->groups[static_cast<size_t>(at)]["name"] = name;
        change = "group renamed: " + id + " " + name;
        return ok;
    }
    if (request.method == "PATCH" && body.is_object() && body.value("rank", json()).is_number_integer()
        && body["rank"].get<long long>() >= 1) {
        const long long rank = body["rank"].get<long long>();
        // The group is taken out before the place is computed, so rank counts positions in the
        // list without it.
        json group = d->groups[static_cast<size_t>(at)];
        d->groups.erase(d->groups.begin() + at);
        d->groups.insert(d->groups.begin() + static_cast<long>(placeOfRank(d->groups, rank)), std::move(group));
        change = "group ranked: " + id + " " + std::to_string(rank);
        return ok;
    }
    return Reply::error(400, 10004, "Bad request");
}

// Replaces any earlier listener; an empty function turns notification off.
void DeviceWorld::onGroupsChanged(std::function<void(const std::string&)> listener) const
{
    std::lock_guard<std::mutex> lock(d->listenerMutex);
    d->groupsChanged = std::move(listener);
}

// One handler serves all four routes. The event carries the path's group_id, which is "" for
// create and move.
void DeviceWorld::installGroups(OperatorStandIn& server) const
{
    const DeviceWorld self = *this; // shares the state
    OperatorStandIn* to = &server;
    const Handler handler = [self, to](const Request& r) {
        std::string change;
        Reply reply = self.groupChangeReply(r, change);
        if (change.empty())
            return reply;
        const auto param = r.pathParams.find("group_id");
        to->push("device_group", json { { "group_id", param == r.pathParams.end() ? std::string() : param->second } });
        // The listener is copied under listenerMutex and called with no lock held, so it may call
        // groupState or other methods of this world.
        std::function<void(const std::string&)> listener;
        {
            std::lock_guard<std::mutex> lock(self.d->listenerMutex);
            listener = self.d->groupsChanged;
        }
        if (listener)
            listener(change);
        return reply;
    };
    server.on("POST", kGroupsPath, handler);
    server.on("PATCH", kGroupsPath, handler);
    server.on("PATCH", kGroupPath, handler);
    server.on("DELETE", kGroupPath, handler);
}

// Only own devices enter members. Devices without an id all fall under the key "".
json DeviceWorld::groupState() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    json members = json::object();
    for (const auto& dev : d->own)
        members[dev.value("id", "")] = dev.value("group_id", "");
    return { { "groups", d->groups }, { "members", members }, { "next_group", d->nextGroup } };
}

// Each part is applied only if it is well formed, and a non-object state changes nothing. Groups
// are replaced only if every entry has a string id and name, and nextGroup only if it lies between
// 1 and 999999.
void DeviceWorld::restoreGroupState(const json& state)
{
    if (!state.is_object())
        return;
    std::lock_guard<std::mutex> lock(d->mutex);
    const json groups = state.value("groups", json());
    if (groups.is_array() && std::all_of(groups.begin(), groups.end(), [](const json& g) {
            return g.is_object() && g.value("id", json()).is_string() && g.value("name", json()).is_string();
        }))
        d->groups = groups;
    const json next = state.value("next_group", json());
    if (next.is_number_integer() && next.get<long long>() > 0 && next.get<long long>() < 1000000)
        d->nextGroup = next.get<int>();
    const json members = state.value("members", json());
    if (!members.is_object())
        return;
    // Membership is checked against the groups just restored. A device is moved only to "" or to a
    // listed non-special group, and devices missing from members keep their group.
    for (auto& dev : d->own) {
        const auto it = members.find(dev.value("id", ""));
        if (it == members.end() || !it->is_string())
            continue;
        const std::string group = it->get<std::string>();
        if (group.empty() || (!specialGroup(group) && groupIndex(d->groups, group) >= 0))
            dev["group_id"] = group;
    }
}

// The seed depends only on the two counts, so the same counts give the same expiries and the same
// shuffled order on one build.
DeviceWorld DeviceWorld::generated(int own, int lent, long long now)
{
    DeviceWorld world(now);
    std::mt19937 rng(static_cast<unsigned>(own * 7919 + lent));
    static const char* const kGroups[] = { "grp-a", "grp-b", "grp-c", "grp-d", "" };
    std::vector<DeviceRow> rows;
    rows.reserve(static_cast<size_t>(own));
    for (int i = 1; i <= own; ++i) {
        DeviceRow row;
        row.id = "gen-" + std::to_string(i);
        // Every tenth name repeats an earlier one, so equal names meet.
        row.name = "Phone " + std::to_string(i % 10 == 0 ? i / 10 : i);
        // From three hours to about four months; a sixth share a round day.
        row.expiresIn = i % 6 == 0 ? 7 * 86400 : 3 * 3600 + static_cast<long long>(rng() % (120 * 86400));
        // i%5 picks the group: i 5 gives grp-a, i 1 gives grp-b, and i%5 equal to 4 picks ""
        // (ungrouped).
        row.group = kGroups[i % 5];
        row.lentOut = i % 7 == 0;
        rows.push_back(std::move(row));
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    world.setOwn(rows);
    std::vector<DeviceRow> lentRows;
    for (int i = 1; i <= lent; ++i) {
        DeviceRow row;
        row.id = "lent-" + std::to_string(i);
        row.name = "Lent " + std::to_string(i);
        // Lent devices expire in one to three hours: i 1 gives 2 h, i 2 gives 3 h, and i 3 gives 1
        // h.
        row.expiresIn = (i % 3 + 1) * 3600;
        row.group = "accredit_group";
        lentRows.push_back(std::move(row));
    }
    world.setLent(lentRows);
    // As the operator's server lists them: the special groups first.
    world.setGroups({ { "no_group", "Ungrouped" }, { "accredit_group", "Lent to me" }, { "grp-a", "Games" },
                      { "grp-b", "Idle farming" }, { "grp-c", "Office" }, { "grp-d", "Spare" } });
    return world;
}

}
