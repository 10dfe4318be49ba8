/*
 * Holds the account's device list and rebuilds it in a chain: the group list, then the own
 * devices, which replace the list, then the lent-in devices under the accredit group id, merged in
 * by id. Each queryDevices call bumps a generation that every step carries. A step that sees a
 * newer one drops its answer, and the chain that finishes answers every waiting callback. A
 * successful reload simplifies the names and sorts by the three-bit method, comparing cached
 * collation-key ranks. findById rebuilds its index whenever it points at the wrong record.
 */
#include "DeviceMgnModel.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include <QCollatorSortKey>
#include <QLocale>
#include <QTimer>

#include "CommonRequest.h"
#include "DeviceGroupModel.h"
#include "DeviceSelectionModel.h"
#include "Log.h"
#include "ModelAsync.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

constexpr int kPageTag = 6;

// Whether a goes before b, given the collator's order of their names
// (negative: a's name first) and their expire times.
bool goesBefore(int method, int nameOrder, uint64_t expireA, uint64_t expireB)
{
    // Example: method 7 puts expiry 100 before 200, with names deciding only ties; method 2
    // compares names first and, on a tie, puts expiry 200 first. Full ties give false both ways.
    const bool nameAscending = method & DeviceMgnModel::kSortNameAscending;
    const bool expiryAscending = method & DeviceMgnModel::kSortExpiryAscending;
    auto byName = [&] { return nameAscending ? nameOrder < 0 : nameOrder > 0; };
    auto byExpiry = [&] { return expiryAscending ? expireA < expireB : expireA > expireB; };
    if (method & DeviceMgnModel::kSortExpiryFirst)
        return expireA != expireB ? byExpiry() : byName();
    return nameOrder != 0 ? byName() : byExpiry();
}

}

DeviceMgnModel::DeviceMgnModel(QObject* parent)
    : QObject(parent)
    , m_checkTimer(new QTimer(this))
    // A fixed locale: the order of names must not change with the user's
    // environment (the C locale would also lose the numeric ordering).
    , m_collator(QLocale(QLocale::Chinese, QLocale::China))
{
    m_collator.setNumericMode(true);
    // The timer only gets its period here; the constructor does not start it.
    m_checkTimer->setInterval(kDefaultCheckIntervalMs);
}

DeviceMgnModel::~DeviceMgnModel() = default;


void DeviceMgnModel::queryDevices(GetDevicesCallback callback)
{
    // Queued before the group-model check, so on shut-down the callback waits for a later chain's
    // finishQuery.
    m_queryCallbacks.push_back(std::move(callback));
    // Example: calls 1 and 2 in quick order; chain 1's answers see 2 and are dropped, and chain
    // 2's result reaches both callbacks.
    const uint64_t generation = ++m_queryGeneration;
    auto groups = getModel<DeviceGroupModel>();
    if (!groups) {
        // Shut-down: nothing will answer.
        return;
    }
    std::weak_ptr<Model> weak = weak_from_this();
    groups->queryDeviceGroupsList([weak, generation](ModelResult result, DeviceGroup::GetDeviceGroupsList::Res) {
        auto model = weak.lock();
        if (!model)
            return;
        auto self = std::static_pointer_cast<DeviceMgnModel>(model);
        if (generation != self->m_queryGeneration)
            return;
        // The groups are not used here; a failure ends the chain, carrying only code, message and
        // httpStatus into a fresh ModelResult.
        if (!result.success) {
            ModelResult failed;
            failed.code = result.code;
            failed.message = result.message;
            failed.httpStatus = result.httpStatus;
            self->finishQuery(failed);
            return;
        }
        self->requestDeviceList(generation, "", &DeviceMgnModel::onOwnDevices);
    });
}

void DeviceMgnModel::requestDeviceList(uint64_t generation, std::string groupId, ListStep then)
{
    ModelAsync::ReturnGuard guard;
    std::weak_ptr<Model> weak = weak_from_this();
    CommonRequest().getDeviceList(
        "", std::move(groupId), kPageTag, false,
        ModelAsync::afterReturn<GetDeviceListResp>(guard, [weak, generation, then](const GetDeviceListResp& resp) {
            auto model = weak.lock();
            if (!model)
                return;
            auto self = std::static_pointer_cast<DeviceMgnModel>(model);
            // A newer queryDevices call has taken over, and its chain will call finishQuery.
            if (generation != self->m_queryGeneration) {
                LOG_DEBUG("drop device list of superseded query {}", generation);
                return;
            }
            ((*self).*then)(resp);
        }));
}

void DeviceMgnModel::onOwnDevices(const GetDeviceListResp& resp)
{
    if (!resp.ok) {
        // The lent-in list is not asked for; the chain ends with this error.
        finishQuery(ModelResult(resp));
        return;
    }
    // The own list replaces the whole list, so devices the server no longer sends vanish.
    m_devices = resp.devices;
    requestDeviceList(m_queryGeneration, DeviceGroupModel::kAccreditGroupId, &DeviceMgnModel::onLentDevices);
}

void DeviceMgnModel::onLentDevices(const GetDeviceListResp& resp)
{
    // On success the names are simplified before sorting, so the order and the cached keys follow
    // the new names. On failure the list stays as onOwnDevices left it, unsorted and unsignalled.
    if (resp.ok) {
        updateDevices(resp.devices);
        simplifyNames();
        sortDevices();
        LOG_INFO("devices count: {}", m_devices.size());
        for (const auto& d : m_devices)
            LOG_DEBUG("id={}, container={}", d.id, d.container);
        clearSelection();
        m_sceneTokens.clear();
        Q_EMIT sigAllDeviceUpdated();
    }
    finishQuery(ModelResult(resp));
}

void DeviceMgnModel::finishQuery(const ModelResult& result)
{
    // Taken first: a callback may start the next reload.
    auto callbacks = std::move(m_queryCallbacks);
    // A moved-from vector is not surely empty; clearing it keeps a reload started by a callback
    // out of this loop.
    m_queryCallbacks.clear();
    for (auto& callback : callbacks)
        if (callback)
            callback(result, {});
}

void DeviceMgnModel::updateDevices(std::vector<CommonDataType::Device> devices)
{
    std::unordered_map<std::string, size_t> firstById;
    // Walked backwards so that a doubled id maps to its lower index. Example: ids [a, b, a] map a
    // to 0; incoming [c, a, c] then appends c at 3, replaces index 0, and replaces index 3 again.
    for (size_t i = m_devices.size(); i-- > 0;)
        firstById[m_devices[i].id] = i;
    for (auto& d : devices) {
        auto it = firstById.find(d.id);
        if (it != firstById.end()) {
            m_devices[it->second] = std::move(d);
            continue;
        }
        firstById.emplace(d.id, m_devices.size());
        m_devices.push_back(std::move(d));
    }
}

void DeviceMgnModel::simplifyNames()
{
    for (auto& d : m_devices) {
        std::string name = Util::simplified(d.name);
        if (name == d.name)
            continue;
        LOG_DEBUG("simplify device name '{}' to '{}'", d.name, name);
        d.name = std::move(name);
    }
}

bool DeviceMgnModel::compareDevices(const CommonDataType::Device& a, const CommonDataType::Device& b) const
{
    return goesBefore(m_sortMethod, nameOrder(a.name, b.name), a.expire_time, b.expire_time);
}

int DeviceMgnModel::nameOrder(const std::string& a, const std::string& b) const
{
    // Names ranked by a sort compare by rank, which is the collator's order.
    if (m_nameRanksValid) {
        // Example: ranks 3 and 5 give -1. A name outside the map, or stale ranks after a new name,
        // fall back to the collator.
        const auto ka = m_nameKeys.find(a);
        const auto kb = m_nameKeys.find(b);
        if (ka != m_nameKeys.end() && kb != m_nameKeys.end())
            return (ka->second.rank > kb->second.rank) - (ka->second.rank < kb->second.rank);
    }
    return m_collator.compare(QString::fromStdString(a), QString::fromStdString(b));
}

// Sorts by compareDevices, with each name's collation key made once (and
// ranked, and kept for later sorts) instead of on every comparison.
void DeviceMgnModel::sortDevices()
{
    // Stamps each listed name's key with this sort's number; a new name gets a key and makes all
    // ranks stale.
    const uint64_t sortNo = ++m_sortCount;
    for (const auto& d : m_devices) {
        auto it = m_nameKeys.find(d.name);
        if (it == m_nameKeys.end()) {
            it = m_nameKeys.emplace(d.name, NameKey { m_collator.sortKey(QString::fromStdString(d.name)) }).first;
            m_nameRanksValid = false;
        }
        it->second.lastSort = sortNo;
    }
    // Only keys this sort did not use are dropped: every listed name keeps
    // its ranked key.
    dropUnusedNameKeys();
    // Ranks are redone only after a new name, so re-sorting known names compares no keys.
    if (!m_nameRanksValid)
        rankNameKeys();

    // The indexes are sorted rather than the large records themselves.
    std::vector<size_t> from(m_devices.size());
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = i;
    // std::sort is not stable, so full ties may swap places between sorts. from[i] is the old
    // index of the device due at i.
    std::sort(from.begin(), from.end(),
              [this](size_t a, size_t b) { return compareDevices(m_devices[a], m_devices[b]); });

    // Puts each device where it belongs, following the cycles of the
    // permutation: every record moves once, and no second list is made.
    for (size_t start = 0; start < from.size(); ++start) {
        // Example: with from [2, 0, 1], d2 moves to 0, d1 to 2 and the held d0 to 1, giving [d2,
        // d0, d1]; from[k] = k marks placed slots.
        if (from[start] == start)
            continue;
        CommonDataType::Device held = std::move(m_devices[start]);
        size_t k = start;
        while (from[k] != start) {
            const size_t next = from[k];
            m_devices[k] = std::move(m_devices[next]);
            from[k] = k;
            k = next;
        }
        m_devices[k] = std::move(held);
        from[k] = k;
    }
}

void DeviceMgnModel::dropUnusedNameKeys()
{
    // With 100 devices, pruning starts at 265 keys; the kept keys are those the current sort
    // stamped.
    if (m_nameKeys.size() <= 2 * m_devices.size() + 64)
        return;
    for (auto it = m_nameKeys.begin(); it != m_nameKeys.end();) {
        if (it->second.lastSort != m_sortCount)
            it = m_nameKeys.erase(it);
        else
            ++it;
    }
}

void DeviceMgnModel::rankNameKeys()
{
    std::vector<NameKey*> byKey;
    byKey.reserve(m_nameKeys.size());
    for (auto& entry : m_nameKeys)
        byKey.push_back(&entry.second);
    // Pointers to the map's values stay valid, since the map does not change while they are held.
    std::sort(byKey.begin(), byKey.end(), [](const NameKey* a, const NameKey* b) { return a->key.compare(b->key) < 0; });
    uint32_t rank = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        // The rank grows only where neighbouring keys differ: keys k1 < k2 = k2' < k3 get ranks 0,
        // 1, 1, 2.
        if (i > 0 && byKey[i - 1]->key.compare(byKey[i]->key) != 0)
            ++rank;
        byKey[i]->rank = rank;
    }
    m_nameRanksValid = true;
}

void DeviceMgnModel::clearSelection()
{
    if (auto selection = getModel<DeviceSelectionModel>())
        selection->unselectAll();
}

const CommonDataType::Device* DeviceMgnModel::findById(const std::string& id) const
{
    // Every tile and row asks by id, also on each expiry tick: a lookup must
    // not cost a pass over the list.
    const auto known = m_indexById.find(id);
    if (known != m_indexById.end() && known->second < m_devices.size() && m_devices[known->second].id == id)
        return &m_devices[known->second];
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.id == id; });
    // An unknown id returns without a rebuild, so it costs a full pass on every call.
    if (it == m_devices.end())
        return nullptr;
    // The list changed since the index was made.
    m_indexById.clear();
    m_indexById.reserve(m_devices.size());
    for (size_t i = 0; i < m_devices.size(); ++i)
        m_indexById.emplace(m_devices[i].id, i);
    return &*it;
}

std::vector<CommonDataType::Device> DeviceMgnModel::allDevices() const
{
    return m_devices;
}

void DeviceMgnModel::forEachDevice(const std::function<void(const CommonDataType::Device&)>& visit) const
{
    for (const auto& d : m_devices)
        visit(d);
}

std::vector<CommonDataType::Device> DeviceMgnModel::ownDevices() const
{
    std::vector<CommonDataType::Device> out;
    std::copy_if(m_devices.begin(), m_devices.end(), std::back_inserter(out),
                 [](const auto& d) { return !d.is_accredited_device; });
    return out;
}

std::vector<CommonDataType::Device> DeviceMgnModel::accreditedDevices() const
{
    std::vector<CommonDataType::Device> out;
    std::copy_if(m_devices.begin(), m_devices.end(), std::back_inserter(out),
                 [](const auto& d) { return d.is_accredited_device; });
    return out;
}

CommonDataType::Device DeviceMgnModel::deviceById(std::string id) const
{
    const auto* d = findById(id);
    return d ? *d : CommonDataType::Device {};
}

CommonDataType::Device DeviceMgnModel::deviceByContainer(std::string container) const
{
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.container == container; });
    return it == m_devices.end() ? CommonDataType::Device {} : *it;
}

std::vector<CommonDataType::Device> DeviceMgnModel::searchDevices(QString text) const
{
    std::vector<CommonDataType::Device> out;
    if (text.isEmpty())
        return out;
    const std::string needle = text.toStdString();
    std::copy_if(m_devices.begin(), m_devices.end(), std::back_inserter(out),
                 [&](const auto& d) { return d.name.find(needle) != std::string::npos; });
    return out;
}

std::vector<std::string> DeviceMgnModel::sortIdsByDeviceList(std::vector<std::string> ids) const
{
    std::unordered_set<std::string> wanted(std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
    std::vector<std::string> out;
    for (const auto& d : m_devices)
        if (wanted.erase(d.id))
            out.push_back(d.id);
    return out;
}

bool DeviceMgnModel::isAccreditedDevice(std::string id) const
{
    const auto* d = findById(id);
    return d && d->is_accredited_device;
}

bool DeviceMgnModel::isAccreditDevice(std::string id) const
{
    const auto* d = findById(id);
    // Reads is_accredit_device, not the flag isAccreditedDevice reads.
    return d && d->is_accredit_device;
}

int DeviceMgnModel::devicesSortMethod() const
{
    return m_sortMethod;
}

void DeviceMgnModel::setDevicesSortMethod(int method)
{
    LOG_TRACE("setDevicesSortMethod {:03b}", method);
    // An unchanged method neither re-sorts nor signals; goesBefore ignores bits beyond the three.
    if (method == m_sortMethod)
        return;
    m_sortMethod = method;
    sortDevices();
    clearSelection();
    Q_EMIT sigAllDeviceUpdated();
}
