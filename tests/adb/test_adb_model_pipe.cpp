// The local pipe between the ADB model and its proxy clients: framing, the
// port rule, the messages, and a server that lets in only the expected peer.
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AdbPipe.h"
#include "LogCapture.h"
#include "TestEnv.h"

using nlohmann::json;

namespace {

std::vector<std::string> strings(const std::vector<QByteArray>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.toStdString());
    return out;
}

}

// Each case feeds its chunks in order to a fresh reader and gathers every completed line, so a
// line counts only once its line feed has arrived. For example, "a\nb" yields just "a", and "b"
// stays buffered. No case comes near the default cap, so no line may be dropped.
TEST(AdbPipeFraming, LinesAcrossReads)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // An empty line between two line feeds is returned as an empty string and not skipped. The
    // reader splits only on '\n', so a trailing '\r' is left for the JSON parser to deal with.
    const std::vector<Case> cases = {
        { "two in one read", { "{\"a\":1}\n{\"b\":2}\n" }, { "{\"a\":1}", "{\"b\":2}" } },
        { "one split over reads", { "{\"op\":", "\"log\"", "}\n" }, { "{\"op\":\"log\"}" } },
        { "empty line kept", { "\n\nx\n" }, { "", "", "x" } },
        { "tail waits for its line feed", { "a\nb" }, { "a" } },
        { "carriage return stays for the parser", { "a\r\n" }, { "a\r" } },
    };
    for (const auto& c : cases) {
        // A new reader per case keeps a held-back tail from one case out of the next.
        AdbPipe::LineReader reader;
        std::vector<std::string> got;
        for (const auto& chunk : c.chunks)
            for (auto& l : strings(reader.feed(QByteArray::fromStdString(chunk))))
                got.push_back(l);
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_EQ(reader.droppedLines(), 0) << c.name;
    }
}

// The cap is 16 bytes. Four reads of 10 bytes with no line feed return nothing. "tail\n" then
// closes a 44-byte line, which is thrown away whole, and the good line after it in the same read
// still comes out.
TEST(AdbPipeFraming, OverLongLineIsDroppedAndTheStreamGoesOn)
{
    // Capturing starts before the first feed, so the single error line for the dropped line is
    // caught.
    LogCapture log;
    AdbPipe::LineReader reader(16);
    std::vector<std::string> got;
    // 40 bytes in pieces, none with a line feed, then the end of that line
    // and a good line in the same read.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(reader.feed(QByteArray(10, 'x')).empty());
    got = strings(reader.feed("tail\n{\"op\":\"log\"}\n"));
    EXPECT_EQ(got, std::vector<std::string>({ "{\"op\":\"log\"}" }));
    EXPECT_EQ(reader.droppedLines(), 1);
    // Exactly the cap still passes.
    got = strings(reader.feed(QByteArray(16, 'y') + "\n"));
    EXPECT_EQ(got, std::vector<std::string>({ std::string(16, 'y') }));
    EXPECT_EQ(reader.droppedLines(), 1);
    // One line for the dropped one, however many reads it took.
    EXPECT_TRUE(hasLine(log, "error", "pipe line longer than 16 bytes dropped")) << log.text();
    // A count of 1 shows the error is logged once per dropped line, not once per read that carried
    // part of it.
    EXPECT_EQ(log.count("pipe line longer than"), 1u) << log.text();
}

// Only plain ASCII decimal digits in 1..65535 pass, and leading zeros are allowed ("00080" gives
// 80). Signs, spaces, a hex prefix, an inner newline, a non-ASCII digit, 0 and any value too large
// for 64 bits are all refused.
TEST(AdbPipeFraming, LocalPortMustBeDecimalInRange)
{
    struct Case {
        std::string text;
        bool ok;
        quint16 port;
    };
    const std::vector<Case> cases = {
        { "1", true, 1 },
        { "5555", true, 5555 },
        { "65535", true, 65535 },
        { "00080", true, 80 },
        { "", false, 0 },
        { "0", false, 0 },
        { "65536", false, 0 },
        { "99999", false, 0 },
        { "123456", false, 0 },
        { "-1", false, 0 },
        { "+80", false, 0 },
        { " 80", false, 0 },
        { "80 ", false, 0 },
        { "80a", false, 0 },
        { "0x50", false, 0 },
        { "8\n0", false, 0 },
        { "\xd9\xa3", false, 0 }, // a non-ASCII digit
        { "99999999999999999999", false, 0 },
    };
    for (const auto& c : cases) {
        // The port is read back only for the accepted cases, since the failing cases say nothing
        // about what is left in it.
        quint16 port = 0;
        EXPECT_EQ(AdbPipe::parseLocalPort(c.text, &port), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// Four elements in give four out, none skipped. A number code is cut toward zero (2.9 gives 2),
// true gives 1, and null or missing strings come back empty, so an empty object reads as a zeroed
// entry.
TEST(AdbPipeMessages, ConnectInfosReadLeniently)
{
    const json data = json::parse(R"({"connect_infos":[
        {"code":0,"desc":"ok","destination_addr":"10.0.0.1:5555","local_port":"40001"},
        {"code":true,"destination_addr":"10.0.0.2:5555"},
        {"code":2.9,"desc":null,"destination_addr":"10.0.0.3:5555","local_port":null},
        {}
    ]})");
    const auto infos = AdbPipe::parseConnectInfos(data);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[0].code, 0);
    EXPECT_EQ(infos[0].local_port, "40001");
    // A boolean or fractional code is read as an int; missing or null
    // fields stay zeroed.
    EXPECT_EQ(infos[1].code, 1);
    EXPECT_EQ(infos[1].local_port, "");
    EXPECT_EQ(infos[2].code, 2);
    EXPECT_EQ(infos[2].desc, "");
    EXPECT_EQ(infos[2].local_port, "");
    EXPECT_EQ(infos[3].code, 0);
    EXPECT_EQ(infos[3].destination_addr, "");
    EXPECT_EQ(infos[3].local_port, "");

    // An element alone reads through its from_json, the one nlohmann finds.
    const auto one = data.at("connect_infos").at(0).get<AdbPipe::ProxyConnectInfo>();
    EXPECT_EQ(one.destination_addr, "10.0.0.1:5555");
    EXPECT_EQ(one.desc, "ok");
}

// Leniency stops at type swaps. The top level must be an object holding an array "connect_infos"
// of objects. A string code, a numeric local_port or an array destination_addr throws.
TEST(AdbPipeMessages, ConnectInfosOfTheWrongShapeThrow)
{
    const std::vector<const char*> bad = {
        R"([])",
        R"({})",
        R"({"connect_infos":{}})",
        R"({"connect_infos":"x"})",
        R"({"connect_infos":[1]})",
        R"({"connect_infos":[{"code":"0"}]})",
        R"({"connect_infos":[{"local_port":40001}]})",
        R"({"connect_infos":[{"destination_addr":["a"]}]})",
    };
    for (const char* text : bad)
        EXPECT_ANY_THROW(AdbPipe::parseConnectInfos(json::parse(text))) << text;
}

// Answers are dumped compactly with keys in sorted order: "authInfo" before "destination_addrs"
// before "proxy_addr", and "data" before "op". Repeated destinations are kept as given, and
// non-ASCII bytes pass through unescaped.
TEST(AdbPipeMessages, AnswersAreCompactSortedUtf8)
{
    EXPECT_EQ(AdbPipe::baseInfoResp("tok", { "10.0.0.1:5555", "10.0.0.1:5555" }, "proxy.example:7000"),
              R"({"data":{"authInfo":{"password":"tok","user_name":"sphfuja_tjyq"},)"
              R"("destination_addrs":["10.0.0.1:5555","10.0.0.1:5555"],"proxy_addr":"proxy.example:7000"},)"
              R"("op":"GetProxyBaseInfoResp"})");
    EXPECT_EQ(AdbPipe::authInfoResp(true, "fresh"),
              R"({"data":{"auth_info":{"password":"fresh","user_name":"sphfuja_tjyq"},"success":true},)"
              R"("op":"GetAuthInfoResp"})");
    // A failed answer carries an empty password even though "stale" was passed in.
    EXPECT_EQ(AdbPipe::authInfoResp(false, "stale"),
              R"({"data":{"auth_info":{"password":"","user_name":"sphfuja_tjyq"},"success":false},)"
              R"("op":"GetAuthInfoResp"})");
    EXPECT_EQ(AdbPipe::baseInfoResp("", {}, "\xe4\xbb\xa3\xe7\x90\x86"),
              "{\"data\":{\"authInfo\":{\"password\":\"\",\"user_name\":\"sphfuja_tjyq\"},\"destination_addrs\":[],"
              "\"proxy_addr\":\"\xe4\xbb\xa3\xe7\x90\x86\"},\"op\":\"GetProxyBaseInfoResp\"}");
    // A lone 0xff byte is not UTF-8, so serialising throws instead of writing a broken line.
    EXPECT_ANY_THROW(AdbPipe::baseInfoResp("\xff", {}, "p"));
}

// Before each test, the fixture creates a fresh temporary folder, makes a new pipe name in it and
// starts the server listening there.
class AdbPipeServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = AdbPipe::makePipeName(dir.path());
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    // A client of this process; true once connected.
    bool connectClient(QLocalSocket& socket)
    {
        socket.connectToServer(path);
        return socket.waitForConnected(5000);
    }

    // Connects a client of this process as the expected peer; the server's
    // side of the connection, or null.
    QLocalSocket* acceptOwnClient(QLocalSocket& socket)
    {
        // The own pid is set as the expected peer before connecting, so the server's peer check
        // admits this process's socket.
        server.setExpectedPeer(QCoreApplication::applicationPid());
        // The client side can report a connection before the server has checked and taken its
        // peer, so both conditions are waited for.
        if (!connectClient(socket) || !TestEnv::waitFor([&] { return server.hasClient(); }, 5000))
            return nullptr;
        return server.client();
    }

    // Feeds what reaches the accepted side to the reader until it completes
    // a line; the lines completed, none when nothing came in time.
    static std::vector<QByteArray> firstLines(AdbPipe::LineReader& reader, QLocalSocket* accepted)
    {
        std::vector<QByteArray> lines;
        // Each poll reads whatever has arrived, and completed lines build up across polls, because
        // a large line comes in over many reads. The loop ends at the first completed line or
        // after 30 seconds.
        TestEnv::waitFor([&] {
            for (auto& l : reader.feed(accepted->readAll()))
                lines.push_back(l);
            return !lines.empty();
        }, 30000);
        return lines;
    }

    QTemporaryDir dir;
    QString path;
    AdbPipe::PipeServer server;
};

// The socket must carry no group or other permission bits. Its name is the prefix plus 32 random
// characters, and two names made in the same folder differ.
TEST_F(AdbPipeServerTest, SocketIsUserOnlyWithARandomName)
{
    const QFileInfo info(path);
    ASSERT_TRUE(info.exists());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(info.permissions() & others);
    EXPECT_TRUE(info.fileName().startsWith("taldrix-adb-"));
    EXPECT_EQ(info.fileName().size(), QString("taldrix-adb-").size() + 32);
    EXPECT_NE(AdbPipe::makePipeName(dir.path()), AdbPipe::makePipeName(dir.path()));
}

// The socket-level connect succeeds, but the server then refuses the peer. It reports the refused
// pid, which is this process's, closes the socket, never signals clientConnected and keeps no
// client. writeLine on the resulting null client returns false.
TEST_F(AdbPipeServerTest, RefusesAForeignClient)
{
    // The expected peer is another process (a child that just waits on its
    // input); this test process is a stranger to the pipe.
    QProcess child;
    // cat blocks on its open input, so it stays alive as the expected peer for the whole test.
    child.start("cat", QStringList());
    ASSERT_TRUE(child.waitForStarted(5000));
    server.setExpectedPeer(child.processId());

    QSignalSpy refused(&server, &AdbPipe::PipeServer::clientRefused);
    QSignalSpy accepted(&server, &AdbPipe::PipeServer::clientConnected);
    QLocalSocket foreign;
    ASSERT_TRUE(connectClient(foreign));
    foreign.write("{\"op\":\"GetProxyBaseInfoReq\"}\n");
    foreign.flush();
    ASSERT_TRUE(TestEnv::waitFor([&] { return refused.count() == 1; }, 5000));
    EXPECT_EQ(refused.at(0).at(0).toLongLong(), QCoreApplication::applicationPid());
    EXPECT_TRUE(TestEnv::waitFor([&] { return foreign.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_FALSE(server.hasClient());
    EXPECT_EQ(server.client(), nullptr);
    EXPECT_FALSE(AdbPipe::writeLine(server.client(), "{}"));

    // cat never ends by itself while its input is open, so it is killed here.
    child.kill();
    child.waitForFinished(5000);
}

// Once one client is accepted, a second connection, even from the same process, is closed. Lines
// from the accepted client are framed by a reader on the server's side.
TEST_F(AdbPipeServerTest, TakesOnlyOneClientWhoseLinesAreFramed)
{
    QLocalSocket client;
    QLocalSocket* accepted = acceptOwnClient(client);
    ASSERT_TRUE(accepted);

    // Nobody else, not even the same process, gets a second connection.
    QLocalSocket second;
    second.connectToServer(path);
    second.waitForConnected(2000);
    EXPECT_TRUE(TestEnv::waitFor([&] { return second.state() == QLocalSocket::UnconnectedState; }, 5000));

    // A line one byte over the cap is refused, with a log line; the next
    // line still arrives.
    LogCapture log;
    // This reader is default-built, and the expected log names kMaxLineBytes, so its default cap
    // is that constant. One byte over it drops the line.
    client.write(QByteArray(AdbPipe::kMaxLineBytes + 1, 'x'));
    client.write("\n{\"op\":\"log\"}\n");
    client.flush();
    AdbPipe::LineReader reader;
    EXPECT_EQ(strings(firstLines(reader, accepted)), std::vector<std::string>({ "{\"op\":\"log\"}" }));
    EXPECT_EQ(reader.droppedLines(), 1);
    EXPECT_TRUE(hasLine(log, "error", "pipe line longer than " + std::to_string(AdbPipe::kMaxLineBytes) + " bytes dropped"))
        << log.text();

    // writeLine adds the line feed itself, as the text read back shows.
    ASSERT_TRUE(AdbPipe::writeLine(accepted, "{\"op\":\"GetAuthInfoResp\"}"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return client.canReadLine(); }, 5000));
    EXPECT_EQ(client.readLine().toStdString(), "{\"op\":\"GetAuthInfoResp\"}\n");
}

// The largest report a proxy client sends: every device of an account of
// 5,000 behind one proxy address, each element as long as it gets (a host
// name of 253 bytes, a description of 512, the widest code and port).
TEST_F(AdbPipeServerTest, ConnectNotifyOfTheLargestAccountReachesEveryDevice)
{
    constexpr int kDevices = 5000;
    QLocalSocket client;
    QLocalSocket* accepted = acceptOwnClient(client);
    ASSERT_TRUE(accepted);

    // Host names of four labels (63, 63, 63 and 61 bytes), the first one
    // naming the device.
    auto host = [](int i) {
        // The first label starts with the index and is padded with 'a' to 63 bytes. With 63 + 63 +
        // 61 bytes and three dots, the whole host name is 253 bytes.
        std::string first = "device-" + std::to_string(i) + "-";
        first.resize(63, 'a');
        return first + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd');
    };
    auto port = [](int i) { return std::to_string(40000 + i); };
    json infos = json::array();
    for (int i = 0; i < kDevices; ++i) {
        // Odd devices get code 0 and even ones the smallest 32-bit int. That value is written as
        // -2147483647 - 1 because 2147483648 does not fit in an int literal.
        infos.push_back({ { "code", i % 2 ? 0 : -2147483647 - 1 },
                          { "desc", std::string(512, 'e') },
                          { "destination_addr", host(i) + ":65535" },
                          { "local_port", port(i) } });
    }
    const std::string line = json { { "op", "ConnectNotify" }, { "data", { { "connect_infos", infos } } } }.dump();
    ASSERT_EQ(host(0).size(), 253u);
    // About 840 bytes per element times 5,000 makes over 4 MB. The check below that nothing is
    // dropped shows this still fits under the default cap.
    ASSERT_GT(line.size(), 4u * 1000 * 1000);

    LogCapture log;
    client.write(line.data(), static_cast<qint64>(line.size()));
    client.write("\n");
    client.flush();
    AdbPipe::LineReader reader;
    const std::vector<QByteArray> got = firstLines(reader, accepted);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(reader.droppedLines(), 0);
    EXPECT_FALSE(log.contains("pipe line longer than"));

    const json message = json::parse(got[0].begin(), got[0].end());
    const auto parsed = AdbPipe::parseConnectInfos(message.at("data"));
    ASSERT_EQ(parsed.size(), static_cast<size_t>(kDevices));
    for (int i = 0; i < kDevices; ++i) {
        // The trace tags a failure with its index, and ASSERT stops at the first mismatch rather
        // than reporting thousands of them.
        SCOPED_TRACE(i);
        const AdbPipe::ProxyConnectInfo& info = parsed[static_cast<size_t>(i)];
        ASSERT_EQ(info.destination_addr, host(i) + ":65535");
        ASSERT_EQ(info.local_port, port(i));
        ASSERT_EQ(info.code, i % 2 ? 0 : -2147483647 - 1);
    }
}

// The runtime folder is returned, cleaned, only while XDG_RUNTIME_DIR is absolute and has
// owner-only permissions. Any read or execute bit for others, a relative path or an unset variable
// gives an empty string.
TEST(AdbPipeRuntimeDir, OnlyAPrivateFolderOfTheUser)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(AdbPipe::privateRuntimeDir(), QDir::cleanPath(dir.path()));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(AdbPipe::privateRuntimeDir(), QString());
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(AdbPipe::privateRuntimeDir(), QString());
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(AdbPipe::privateRuntimeDir(), QString());
    // XDG_RUNTIME_DIR is put back so later tests in this process see the saved value.
    qputenv("XDG_RUNTIME_DIR", saved);
}
