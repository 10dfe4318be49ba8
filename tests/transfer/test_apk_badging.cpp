// APK facts from the badging text of the platform's APK tool, and the tool
// run by absolute path with a time limit.
#include <string>

#include <QFile>
#include <gtest/gtest.h>

#include "ApkBadging.h"
#include "TestEnv.h"

namespace {

// Each case's text goes through ApkBadging::parse, and the three fields are compared one by one.
// The want braces fill package name, version name and label, in the order the cases line up.
TEST(ApkBadging, ParseKeepsQuotedValues)
{
    struct Case {
        const char* name;
        const char* text;
        ApkBadging::Facts want;
    };
    // The cases show the rules. Values keep their blanks and non-ASCII text, and a
    // backslash-escaped quote stays inside a label. A key must match whole, so nameless= never
    // fills the name. A later line overwrites an earlier one. Prefixes are case-sensitive. Missing
    // lines, or empty text, leave their fields empty.
    const Case cases[] = {
        { "plain",
          "package: name='com.example.demo' versionCode='3' versionName='1.2' platformBuildVersionName=''\n"
          "sdkVersion:'21'\napplication-label:'Demo'\napplication: label='Demo' icon='res/icon.png'\n",
          { "com.example.demo", "1.2", "Demo" } },
        { "label with blanks and non-ASCII",
          "package: name='cn.example.app' versionName='2.0 beta'\r\n"
          "application: label='我的 应用 App' icon='r/i.png'\r\n",
          { "cn.example.app", "2.0 beta", "我的 应用 App" } },
        { "escaped quote inside a label",
          "application: label='Bob\\'s Tool' icon='x'\n", { "", "", "Bob's Tool" } },
        { "no application line", "package: name='a.b' versionName='1'\n", { "a.b", "1", "" } },
        { "keys are matched whole, not by prefix",
          "package: nameless='x' name='real.pkg' versionNameExtra='y' versionName='5'\n", { "real.pkg", "5", "" } },
        { "later lines overwrite", "package: name='one'\npackage: name='two'\n", { "two", "", "" } },
        { "prefixes are case-sensitive", "Package: name='no'\nAPPLICATION: label='no'\n", { "", "", "" } },
        { "empty", "", { "", "", "" } },
    };
    for (const Case& c : cases) {
        // The trace tags any failure with the case name, since all cases run in one test.
        SCOPED_TRACE(c.name);
        const ApkBadging::Facts got = ApkBadging::parse(c.text);
        EXPECT_EQ(got.packageName, c.want.packageName);
        EXPECT_EQ(got.versionName, c.want.versionName);
        EXPECT_EQ(got.appName, c.want.appName);
    }
}

// Writes a shell script with a shebang and makes it executable by its owner. An ASSERT failure
// here returns only from this helper. Closing the file before setting permissions lets the
// contents reach disk before the script is run.
void writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(ApkBadging, ToolRunsWithTheApkAsOneArgument)
{
    const QString tool = TestEnv::root() + "/badging-tool";
    // Echoes its arguments back inside a badging line, so the test sees that
    // a path with blanks and shell syntax arrives as one argument.
    writeScript(tool, "printf \"package: name='%s' versionName='%s'\\napplication: label='%s'\\n\" \"$1\" \"$2\" \"$3\"");
    const QString apk = TestEnv::root() + "/my app; $(touch x).apk";
    const ApkBadging::Facts facts = ApkBadging::read(tool, apk, 10000);
    // "dump" and "badging" arriving as $1 and $2 show that read passes those two words ahead of
    // the APK path.
    EXPECT_EQ(facts.packageName, "dump");
    EXPECT_EQ(facts.versionName, "badging");
    // The path comes back unchanged, semicolon and $(...) included, so it reached the tool as one
    // argument and no shell interpreted it.
    EXPECT_EQ(facts.appName, apk.toStdString());
}

TEST(ApkBadging, MissingOrHungToolGivesNoFacts)
{
    // A tool path that does not exist yields empty facts, not an error.
    const ApkBadging::Facts missing = ApkBadging::read(TestEnv::root() + "/no-such-tool", "x.apk", 2000);
    EXPECT_TRUE(missing.packageName.empty());
    const QString hung = TestEnv::root() + "/hung-tool";
    // The script prints a valid package line before hanging. Output that arrives in time must
    // still be dropped when the tool overruns.
    writeScript(hung, "echo \"package: name='early'\"; exec sleep 30");
    const ApkBadging::Facts late = ApkBadging::read(hung, "x.apk", 300);
    EXPECT_TRUE(late.packageName.empty()) << "a tool past its limit is killed and ignored";
}

}
