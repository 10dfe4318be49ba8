// System-fact parsers fed with known input, the DRM adapter walk over a
// folder tree laid out like /sys/class/drm, and the desktop-opening hook.
#include <array>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "PlatformShell.h"
#include "PlatformSystem.h"
#include "RecordingOpener.h"
#include "TestEnv.h"

TEST(PlatformOsRelease, PrettyName)
{
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        { "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
          "Debian GNU/Linux 12 (bookworm)" },
        { "PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39" },
        { "PRETTY_NAME=Arch\n", "Arch" },
        { "PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME \\\\ ok\"\r\n", "Say \"hi\" $HOME \\ ok" },
        { "# PRETTY_NAME=\"commented\"\nNAME=x\n", "" },
        { "XPRETTY_NAME=\"no\"\n", "" },
        { "PRETTY_NAME=\"Ubuntu 22.04 LTS\"\nPRETTY_NAME=\"Later wins\"", "Later wins" },
        { "PRETTY_NAME=\"\"\n", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::osReleasePrettyName(c.file), QString::fromUtf8(c.name)) << c.file;
}

// The name read from the machine running the test must be non-empty.
TEST(PlatformOsRelease, SystemNameIsNeverEmpty)
{
    EXPECT_FALSE(Platform::osPrettyName().isEmpty());
}

// Only the leading dot-separated digit runs count, and missing parts are 0. "6.1-rc2.3" stops at
// the dash, giving 6.1.0, and a fourth part is ignored. 99999999999 is too large for quint32, so
// major becomes 0 while minor and patch still parse; text alone gives 0.0.0.
TEST(PlatformKernelVersion, LeadingNumbers)
{
    const struct {
        const char* release;
        quint32 major, minor, patch;
    } cases[] = {
        { "6.1.0-13-amd64", 6, 1, 0 },
        { "6.18.44-fc-v1607", 6, 18, 44 },
        { "4.19.289+", 4, 19, 289 },
        { "5.15", 5, 15, 0 },
        { "6", 6, 0, 0 },
        { "6.1-rc2.3", 6, 1, 0 },
        { "6.1.2.3", 6, 1, 2 },
        { "99999999999.1.2", 0, 1, 2 },
        { "", 0, 0, 0 },
        { "linux", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        const Platform::KernelVersion v = Platform::parseKernelVersion(c.release);
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.patch, c.patch) << c.release;
    }
    // The running kernel must report a major number above zero.
    EXPECT_GT(Platform::kernelVersion().major, 0u);
}

namespace {
// The registers cpuid would return for a 48-byte brand buffer (x86 order).
std::array<quint32, 12> registersFor(const char (&brand)[49])
{
    std::array<quint32, 12> regs {};
    for (size_t i = 0; i < 12; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(brand) + i * 4;
        // Each group of four bytes is packed little-endian, lowest byte first. For example,
        // "AB\0g" gives 0x41 | 0x42<<8 | 0x00<<16 | 0x67<<24 = 0x67004241.
        regs[i] = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    return regs;
}
}

TEST(PlatformCpuBrand, FromCpuidLeaves)
{
    // Leading blanks stay; each 16-byte leaf stops at its own first NUL.
    const char padded[49] = "       Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz";
    EXPECT_EQ(Platform::cpuBrandFromCpuid(registersFor(padded)),
              "       Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");

    // The three 16-byte leaves are cut separately. The first stops at its NUL after "AB", so
    // "garbage" is dropped; the second has no NUL and counts whole; the third gives "XY".
    char chunks[49];
    std::memcpy(chunks, "AB\0garbage......", 16);
    std::memcpy(chunks + 16, "0123456789abcdef", 16);
    std::memcpy(chunks + 32, "XY\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    chunks[48] = 0;
    EXPECT_EQ(Platform::cpuBrandFromCpuid(registersFor(chunks)), "AB0123456789abcdefXY");

    // The byte 0xAE is read as Latin-1, where it is U+00AE, so the result equals the UTF-8
    // "Brand®".
    char latin1[49] = {};
    std::memcpy(latin1, "Brand\xAE", 6);
    EXPECT_EQ(Platform::cpuBrandFromCpuid(registersFor(latin1)), QString::fromUtf8("Brand®"));

    const char empty[49] = {};
    EXPECT_EQ(Platform::cpuBrandFromCpuid(registersFor(empty)), "");
}

TEST(PlatformCpuBrand, FromProcCpuinfo)
{
    const QByteArray cpuinfo = "processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                               "model name\t: AMD EPYC 7B13 64-Core Processor\n"
                               "processor\t: 1\nmodel name\t: second\n";
    // The first "model name" line wins; the second processor's "second" is never returned. Input
    // with no such line, or empty input, gives "".
    EXPECT_EQ(Platform::cpuinfoModelName(cpuinfo), "AMD EPYC 7B13 64-Core Processor");
    EXPECT_EQ(Platform::cpuinfoModelName("processor\t: 0\nBogoMIPS\t: 48.00\n"), "");
    EXPECT_EQ(Platform::cpuinfoModelName(""), "");
}

TEST(PlatformCpuArchitecture, Names)
{
    const struct {
        const char* qt;
        const char* name;
    } cases[] = {
        { "x86_64", "x64" }, { "i386", "x86" },       { "arm", "arm" },
        { "arm64", "arm64" }, { "ia64", "Intel Itanium-based" }, { "riscv64", "unknown" },
        { "mips", "unknown" }, { "", "unknown" },
    };
    // The names come from Qt's architecture strings. Anything not listed, including riscv64, mips,
    // and the empty string, maps to "unknown".
    for (const auto& c : cases)
        EXPECT_EQ(Platform::architectureName(c.qt), c.name) << c.qt;
}

namespace {
// The parent folders are made first. The result is true only when the file opens and every byte of
// the content is written.
bool put(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
}

// The cards come back in numeric order (0, 2, 3, 4, 10), not text order, where card10 would sort
// before card2. Only "card" followed by digits counts, so connectors, render nodes, "version", and
// cardX are skipped.
TEST(PlatformDrmAdapters, CardsInNumberOrder)
{
    QTemporaryDir root(TestEnv::root() + "/drm-XXXXXX");
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    ASSERT_TRUE(put(r + "/card10/device/vendor", "0x10de\n"));
    ASSERT_TRUE(put(r + "/card10/device/uevent", "DRIVER=nouveau\nPCI_CLASS=30000\nPCI_ID=10DE:1C82\n"));
    ASSERT_TRUE(put(r + "/card0/device/vendor", "0x8086\n"));
    ASSERT_TRUE(put(r + "/card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:3E92\nPCI_SLOT_NAME=0000:00:02.0\n"));
    ASSERT_TRUE(put(r + "/card2/device/vendor", "0x1002\n"));
    ASSERT_TRUE(put(r + "/card2/device/uevent", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n"));
    ASSERT_TRUE(put(r + "/card2/device/mem_info_vram_total", "17163091968\n"));
    // A platform (non-PCI) device: no vendor, no PCI id.
    ASSERT_TRUE(put(r + "/card3/device/uevent", "DRIVER=vc4\nOF_NAME=gpu\n"));
    ASSERT_TRUE(QDir(r).mkpath("card4"));
    // Connectors, render nodes and stray entries are not cards.
    ASSERT_TRUE(put(r + "/card0-HDMI-A-1/device/vendor", "0x8086\n"));
    ASSERT_TRUE(put(r + "/renderD128/device/vendor", "0x8086\n"));
    ASSERT_TRUE(put(r + "/version", "drm 1.1.0\n"));
    ASSERT_TRUE(put(r + "/cardX/device/vendor", "0x8086\n"));

    const std::vector<Platform::GpuAdapter> cards = Platform::drmAdapters(r);
    // A description is DRIVER plus PCI_ID in parentheses. Without PCI_ID it is the driver alone,
    // and card4, which has no uevent, falls back to its folder name. A missing vendor file gives
    // vendorId 0.
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[0].description, "i915 (8086:3E92)");
    EXPECT_EQ(cards[0].vendorId, 0x8086u);
    EXPECT_EQ(cards[0].vramBytes, 0u);
    EXPECT_EQ(cards[1].description, "amdgpu (1002:73BF)");
    EXPECT_EQ(cards[1].vendorId, 0x1002u);
    EXPECT_EQ(cards[1].vramBytes, 17163091968u);
    // 17163091968 bytes shifted right by 20 is 16368 MiB exactly, because 16368 × 1048576 =
    // 17163091968.
    EXPECT_EQ(cards[1].vramBytes >> 20, 16368u);
    EXPECT_EQ(cards[2].description, "vc4");
    EXPECT_EQ(cards[2].vendorId, 0u);
    EXPECT_EQ(cards[3].description, "card4");
    EXPECT_EQ(cards[4].description, "nouveau (10DE:1C82)");
    EXPECT_EQ(cards[4].vendorId, 0x10deu);
}

TEST(PlatformDrmAdapters, MissingFolderGivesNothing)
{
    // A folder that does not exist and an empty folder both give an empty list.
    EXPECT_TRUE(Platform::drmAdapters(TestEnv::root() + "/no-drm-here").empty());
    QTemporaryDir empty(TestEnv::root() + "/drm-XXXXXX");
    EXPECT_TRUE(Platform::drmAdapters(empty.path()).empty());
}

TEST(PlatformShell, OpenerSeesTheUrlAndDecides)
{
    std::vector<QUrl> seen;
    bool answer = true;
    // The hook stands in for the desktop. openUrl returns whatever the hook answers, and the hook
    // sees each URL unchanged, including a local path with a space.
    Platform::setUrlOpener([&](const QUrl& url) {
        seen.push_back(url);
        return answer;
    });
    EXPECT_TRUE(Platform::openUrl(QUrl("https://example.com/a")));
    answer = false;
    EXPECT_FALSE(Platform::openUrl(QUrl::fromLocalFile("/tmp/x y")));
    // Setting an empty function removes the hook, so later tests do not reach this lambda.
    Platform::setUrlOpener({});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QUrl("https://example.com/a"));
    EXPECT_EQ(seen[1].toLocalFile(), "/tmp/x y");
}

// A relative path is made absolute before it is handed over. A refused path still reaches the
// desktop and then reports Refused. A missing or empty path is reported as NotFound without
// anything being handed over.
TEST(PlatformShell, LocalPathsAreOpenedOnlyWhenThere)
{
    QTemporaryDir dir(TestEnv::root() + "/open-XXXXXX");
    const QString file = dir.filePath("setup 1.pkg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    const struct {
        const char* name;
        QString path;
        bool accept;
        Platform::OpenResult result;
        QString handedOver; // empty: nothing reaches the desktop
    } cases[] = {
        { "file", file, true, Platform::OpenResult::Opened, file },
        { "folder", dir.path(), true, Platform::OpenResult::Opened, dir.path() },
        { "relative", QDir::current().relativeFilePath(file), true, Platform::OpenResult::Opened, file },
        { "refused", file, false, Platform::OpenResult::Refused, file },
        { "missing", dir.filePath("gone.pkg"), true, Platform::OpenResult::NotFound, "" },
        { "empty", "", true, Platform::OpenResult::NotFound, "" },
    };
    for (const auto& c : cases) {
        // A fresh opener for each case, so opener.opened holds only what this case handed over.
        RecordingOpener opener(c.accept);
        EXPECT_EQ(Platform::openLocalPath(c.path), c.result) << c.name;
        if (c.handedOver.isEmpty()) {
            EXPECT_TRUE(opener.opened.empty()) << c.name;
        } else {
            ASSERT_EQ(opener.opened.size(), 1u) << c.name;
            EXPECT_EQ(opener.opened[0].toLocalFile(), c.handedOver) << c.name;
        }
    }
    EXPECT_STREQ(Platform::describe(Platform::OpenResult::Opened), "opened");
    EXPECT_STREQ(Platform::describe(Platform::OpenResult::NotFound), "no such file");
    EXPECT_STREQ(Platform::describe(Platform::OpenResult::Refused), "refused by the desktop");
}
