// The media engine is a library of its own, loaded when the first view needs
// it: found beside the module's library, and refused with a reason when the
// file at the configured place is missing or is not the engine.
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QamRtc/QamRtc.h>
#include <QamRtc/RtcView.h>

namespace {

// The file this process mapped for the module's own library.
std::string moduleLibraryPath()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&QamRtc::loadMediaEngine), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// Restores the engine's place after a test that moved it.
struct EnginePathGuard {
    ~EnginePathGuard() { QamRtc::setMediaEnginePath({}); }
};

}

TEST(MediaEngine, IsLookedForBesideTheModuleAndLoads)
{
    EnginePathGuard guard;
    QamRtc::setMediaEnginePath({});
    const QFileInfo module(QString::fromStdString(moduleLibraryPath()));
    ASSERT_TRUE(module.exists());
    EXPECT_EQ(QFileInfo(QString::fromStdString(QamRtc::mediaEnginePath())).absolutePath(), module.absolutePath());
    std::string error;
    EXPECT_TRUE(QamRtc::loadMediaEngine(&error)) << error;
}

TEST(MediaEngine, AFileThatIsNotTheEngineIsRefusedWithAReason)
{
    EnginePathGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath("libqamrtc-media.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();
    QDir(dir.path()).mkdir("folder.so");

    struct Case {
        const char* what;
        std::string path;
    };
    const std::vector<Case> cases = {
        { "missing file", dir.filePath("absent/libqamrtc-media.so").toStdString() },
        { "text file", text.fileName().toStdString() },
        { "folder", dir.filePath("folder.so").toStdString() },
        // A real library, but not the engine: no entry point.
        { "other library", moduleLibraryPath() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QamRtc::setMediaEnginePath(c.path);
        std::string error;
        EXPECT_FALSE(QamRtc::loadMediaEngine(&error));
        EXPECT_FALSE(error.empty());
        // A view made without the engine is inert: it makes no offer and
        // shows no picture, and nothing crashes.
        QamRtc::RtcView view;
        bool offered = false;
        view.createLocalOffer([&](std::string) { offered = true; });
        view.setRemoteOffer("v=0\r\n");
        EXPECT_FALSE(offered);
        EXPECT_FALSE(view.videoSize().isValid());
        EXPECT_FALSE(view.isStreamHealthy());
        EXPECT_FALSE(view.enableCamera(true));
        EXPECT_FALSE(view.enableMicrophone(true));
        view.onAudioOutputDeviceChanged();
        view.onAudioInputDeviceChanged();
    }
    // A failed load is tried again: the engine at its usual place loads.
    QamRtc::setMediaEnginePath({});
    EXPECT_TRUE(QamRtc::loadMediaEngine());
}
