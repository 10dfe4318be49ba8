#pragma once
// The server side of the upgrade: the version record of GET
// "/api/v1/versions/@current" and "/api/v2/versions/@current", and version
// packages under "/upgrade/packages/<name>", made with scripts/pack-version
// into a folder of the test's. Besides sound packages it makes the broken
// ones a client must refuse: a record whose MD5 is wrong, a transfer cut
// short, an entry leaving the folder, a link leaving it, a listed file that
// is not there after unpacking (a dangling link), a package holding
// nothing but an empty folder, and the entries an unpacking must refuse even
// inside the folder: a link that leaves through another link, a device node,
// a fifo, setuid and setgid files, a folder and an executable everybody may
// write, a hard link, a sparse gigabyte that packs to a few hundred bytes,
// thousands of folders and long links that pack to a few kilobytes, a path
// longer than a path may be (PATH_MAX), and a link through a link into /proc
// that the kernel follows but cannot name.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

class UpgradeService {
public:
    enum class Package {
        Good, WrongMd5, Truncated, EntryEscapes, LinkEscapes, ListedFileMissing, Empty,
        LinkThroughLink, DeviceNode, Fifo, Setuid, Setgid, OpenFolder, OpenExecutable, HardLink, Bomb,
        ManyEntries, DeepPath, MagicLink,
    };
    // How the offered version relates to the client's own.
    enum class Offer { Newer, Same, Older, Forced };

    struct Built {
        std::string name;  // file name below /upgrade/packages/
        std::string path;  // the file in the work folder
        std::string md5;   // what the record announces
        uint64_t size = 0; // the file's size
    };

    // Packages are made in workDir; own is the client's version number.
    explicit UpgradeService(std::string workDir, int own = 45);
    ~UpgradeService();
    UpgradeService(const UpgradeService&) = delete;
    UpgradeService& operator=(const UpgradeService&) = delete;

    void install(OperatorStandIn& server) const;

    // Makes a package holding a small client of that version ("taldrix" and
    // "taldrix_launcher" scripts with their version manifests; the client
    // script appends "started <version>" to the file named by
    // $TALDRIX_LAUNCH_MARKER) and serves it. Empty name on failure.
    Built buildPackage(int version, Package kind = Package::Good);

    // A version record for the package, as the installed server writes it. Silent
    // records allow the silent upgrade for clients from version 40 on.
    nlohmann::json record(Offer offer, const Built& package, bool silent, const std::string& versionName = "") const;
    // The record that later checks get; a failing status answers the error
    // envelope instead.
    void setRecord(nlohmann::json record);
    void failChecks(int status);

    int checkRequests() const;
    int packageRequests() const;
    // Where the installed server serves the package.
    std::string packageUrl(const Built& package) const;

    // The kind a package's file name is made with ("good", "linkescapes",
    // ...); false for no such kind.
    static bool kindNamed(const std::string& name, Package& kind);

    // The packer's path in the source tree.
    static std::string packScript();

private:
    struct State;
    std::shared_ptr<State> d;
};

}
