#pragma once
// System facts on Linux: distribution name, kernel version, processor and
// graphics adapters. The parsers are separate so they can be fed known input.
#include <array>
#include <vector>

#include <QByteArray>
#include <QString>

namespace Platform {

// The distribution's display name: PRETTY_NAME from /etc/os-release, or
// QSysInfo::prettyProductName() when that file gives none.
QString osPrettyName();

// PRETTY_NAME from the text of an os-release file (shell-style quoting
// removed); empty when the file does not set it.
QString osReleasePrettyName(const QByteArray& osRelease);

struct KernelVersion {
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
};

// The running kernel's version numbers (QSysInfo::kernelVersion()).
KernelVersion kernelVersion();

// Reads the leading "major.minor.patch" of a kernel release text such as
// "6.1.0-13-amd64"; numbers that are missing or unreadable are 0.
KernelVersion parseKernelVersion(const QString& release);

// The processor's brand text: cpuid leaves 0x80000002-4 on x86, otherwise
// "model name" from /proc/cpuinfo; empty when neither is available.
QString cpuBrand();

// The brand from the twelve registers of leaves 0x80000002, 0x80000003 and
// 0x80000004 (eax, ebx, ecx, edx of each, in that order). Each leaf's 16
// bytes are read as Latin-1 up to their first NUL; the chunks are joined
// without trimming.
QString cpuBrandFromCpuid(const std::array<quint32, 12>& registers);

// The first "model name" value of a /proc/cpuinfo text; empty when absent.
QString cpuinfoModelName(const QByteArray& cpuinfo);

// The architecture name for a QSysInfo::currentCpuArchitecture() value:
// "x64", "x86", "arm", "arm64", "Intel Itanium-based" or "unknown".
QString architectureName(const QString& qtArchitecture);

struct GpuAdapter {
    QString description;  // driver and PCI id, e.g. "amdgpu (1002:73BF)"
    quint32 vendorId = 0; // PCI vendor id; 0 when the device has none
    quint64 vramBytes = 0; // dedicated video memory; 0 when not reported
};

// The graphics cards under a DRM class folder ("card0", "card1", ... in
// number order; connectors and render nodes are not cards). An absent or
// unreadable folder gives an empty list.
std::vector<GpuAdapter> drmAdapters(const QString& drmClassDir = QStringLiteral("/sys/class/drm"));

// Caps the heap arenas that new threads get. glibc gives each new thread an
// arena of its own, up to eight per core, and each arena keeps the peak of
// what its thread ran; with dozens of pool threads taking turns the resident
// size creeps up for a long time. False when the C library refused.
bool limitHeapArenas(int count);

// Gives the free pages of every heap arena back to the system. Blocks freed
// inside an arena stay resident until then, however large. It walks every
// arena: call it after a large block was freed, never per block. True when
// some memory went back.
bool returnFreeHeap();

}
