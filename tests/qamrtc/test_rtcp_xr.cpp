// RTCP extended reports as bytes: the reference time a receiver sends, the
// DLRR block a sender answers with, the round trip they give, and what the
// parser does with packets that do not hold together.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RtcpXr.h"

using namespace QamRtc::detail::rtcpxr;

namespace {

// 1/65536 s, the compact NTP unit.
constexpr uint32_t kSecond = 65536;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A receiver report without report blocks, from ssrc.
Bytes receiverReport(uint32_t ssrc)
{
    return { 0x80, 201, 0, 1, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8), uint8_t(ssrc) };
}

// A sender report without report blocks (its sender info zero), from ssrc.
Bytes senderReport(uint32_t ssrc)
{
    Bytes out = receiverReport(ssrc);
    out[1] = 200;
    out[3] = 6;
    out.resize(28, 0);
    return out;
}

Blocks parseAll(const Bytes& b)
{
    return parse(b.data(), b.size());
}

constexpr uint64_t kNtp = 0xE8A1B2C3'4D5E6F70ULL;

}

TEST(RtcpXr, BuiltPacketsHaveTheirWireLayoutAndParseBack)
{
    const Bytes rrt = referenceTimePacket(0x11223344, kNtp);
    EXPECT_EQ(rrt, (Bytes { 0x80, 207, 0, 4, 0x11, 0x22, 0x33, 0x44, 4, 0, 0, 2, 0xE8, 0xA1, 0xB2, 0xC3, 0x4D, 0x5E,
                            0x6F, 0x70 }));
    const Blocks fromRrt = parseAll(rrt);
    ASSERT_EQ(fromRrt.referenceTimes.size(), 1u);
    EXPECT_EQ(fromRrt.referenceTimes[0].ssrc, 0x11223344u);
    EXPECT_EQ(fromRrt.referenceTimes[0].ntp, kNtp);
    EXPECT_TRUE(fromRrt.dlrr.empty());

    const Bytes dlrr = dlrrPacket(0xAABBCCDD, { { 1, 2, 3 }, { 0x11223344, 0xB2C34D5E, kSecond / 5 } });
    ASSERT_EQ(dlrr.size(), 36u);
    EXPECT_EQ((Bytes(dlrr.begin(), dlrr.begin() + 12)),
              (Bytes { 0x80, 207, 0, 8, 0xAA, 0xBB, 0xCC, 0xDD, 5, 0, 0, 6 }));
    const Blocks fromDlrr = parseAll(dlrr);
    ASSERT_EQ(fromDlrr.dlrr.size(), 2u);
    EXPECT_EQ(fromDlrr.dlrr[1].ssrc, 0x11223344u);
    EXPECT_EQ(fromDlrr.dlrr[1].lastRr, 0xB2C34D5Eu);
    EXPECT_EQ(fromDlrr.dlrr[1].delay, kSecond / 5);

    // No items, no packet; too many are cut to what one block carries.
    EXPECT_TRUE(dlrrPacket(1, {}).empty());
    EXPECT_EQ(parseAll(dlrrPacket(1, std::vector<DlrrItem>(40, DlrrItem { 5, 6, 7 }))).dlrr.size(), 21u);

    // In a compound packet, after the report and beside other packets.
    const Bytes app = { 0x80, 204, 0, 2, 0, 0, 0, 9, 'n', 'a', 'm', 'e' };
    const Bytes compound = cat({ receiverReport(0x0A0B0C0D), app, rrt, dlrr });
    const Blocks all = parseAll(compound);
    EXPECT_EQ(all.referenceTimes.size(), 1u);
    EXPECT_EQ(all.dlrr.size(), 2u);
    EXPECT_EQ(senderOf(compound.data(), compound.size()), 0x0A0B0C0Du);

    EXPECT_EQ(compact(kNtp), 0xB2C34D5Eu);
    // Seconds since 1900: well past 2020 (3786825600).
    EXPECT_GT(ntpNow() >> 32, 3786825600ULL);
}

TEST(RtcpXr, HostilePacketsAreReadSafelyAndWhatDoesNotHoldIsIgnored)
{
    const Bytes rrt = referenceTimePacket(7, kNtp);
    auto withLength = [](Bytes b, size_t at, uint16_t words) {
        b[at] = uint8_t(words >> 8);
        b[at + 1] = uint8_t(words);
        return b;
    };
    // An XR packet with P set: the padding's count is its last byte.
    auto padded = [&](Bytes packet, size_t padding, uint8_t count) {
        packet.insert(packet.end(), padding, 0);
        packet.back() = count;
        packet[0] |= 0x20;
        return withLength(packet, 2, uint16_t(packet.size() / 4 - 1));
    };
    const Bytes unknownBlock = { 9, 0, 0, 1, 1, 2, 3, 4 };
    Bytes rrtAfterUnknown = withLength(cat({ Bytes(rrt.begin(), rrt.begin() + 8), unknownBlock,
                                             Bytes(rrt.begin() + 8, rrt.end()) }),
                                       2, 6);
    struct Case {
        const char* name;
        Bytes bytes;
        size_t referenceTimes;
        size_t dlrr;
    };
    const std::vector<Case> cases = {
        { "nothing", {}, 0, 0 },
        { "shorter than a header", { 0x80, 207, 0 }, 0, 0 },
        { "version 1", { 0x40, 207, 0, 4, 0, 0, 0, 7, 4, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8 }, 0, 0 },
        { "length past the end", withLength(rrt, 2, 9), 0, 0 },
        { "cut short", Bytes(rrt.begin(), rrt.end() - 4), 0, 0 },
        { "header without a sender", { 0x80, 207, 0, 0 }, 0, 0 },
        { "reference time of the wrong size", withLength(withLength(cat({ rrt, Bytes(4, 0) }), 2, 5), 10, 3), 0, 0 },
        { "block past its packet", withLength(rrt, 10, 7), 0, 0 },
        { "DLRR not in whole items", withLength(withLength(cat({ dlrrPacket(1, { { 7, 1, 1 } }), Bytes(4, 0) }), 2, 6), 10, 4), 0, 0 },
        { "DLRR block header only", { 0x80, 207, 0, 2, 0, 0, 0, 1, 5, 0, 0, 0 }, 0, 0 },
        { "unknown block stepped over", rrtAfterUnknown, 1, 0 },
        { "padding kept out", padded(rrt, 4, 4), 1, 0 },
        { "padding of zero", padded(rrt, 4, 0), 0, 0 },
        { "padding reaching the header", padded(rrt, 4, 200), 0, 0 },
        { "padding that hides the block", padded(Bytes(rrt.begin(), rrt.end()), 4, 16), 0, 0 },
        { "garbage after a good packet", cat({ rrt, { 0x00, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4 } }), 1, 0 },
        { "a good packet after garbage", cat({ { 0x00, 0xFF, 0, 0 }, rrt }), 0, 0 },
        { "reference time inside an APP packet", withLength(cat({ { 0x80, 204 }, Bytes(rrt.begin() + 2, rrt.end()) }), 2, 4), 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Blocks b = parseAll(c.bytes);
        EXPECT_EQ(b.referenceTimes.size(), c.referenceTimes);
        EXPECT_EQ(b.dlrr.size(), c.dlrr);
    }
    EXPECT_TRUE(parse(nullptr, 40).referenceTimes.empty());

    struct Sender {
        const char* name;
        Bytes bytes;
        std::optional<uint32_t> ssrc;
    };
    const std::vector<Sender> senders = {
        { "receiver report", receiverReport(42), 42u },
        { "sender report", senderReport(43), 43u },
        { "extended report first", rrt, std::nullopt },
        { "too short", { 0x80, 201, 0, 1, 0, 0 }, std::nullopt },
        { "length past the end", withLength(receiverReport(42), 2, 6), std::nullopt },
        { "version 0", { 0x00, 201, 0, 1, 0, 0, 0, 42 }, std::nullopt },
    };
    for (const Sender& s : senders) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(senderOf(s.bytes.data(), s.bytes.size()), s.ssrc);
    }
    EXPECT_EQ(senderOf(nullptr, 8), std::nullopt);
}

TEST(RtcpXr, RoundTripIsNowLessTheEchoedTimeAndTheDelayOrNothing)
{
    const uint32_t lrr = 0x12340000;
    struct Case {
        const char* name;
        DlrrItem item;
        uint32_t now;
        double ms;
    };
    const std::vector<Case> cases = {
        { "answered at once", { 1, lrr, 0 }, lrr + kSecond / 10, 100.0 },
        { "held by the sender", { 1, lrr, kSecond / 10 }, lrr + kSecond / 2, 400.0 },
        { "over the clock's wrap", { 1, 0xFFFF0000u, 0 }, 0x00001000u, 1062.5 },
        { "the longest taken", { 1, lrr, 0 }, lrr + 10 * kSecond, 10000.0 },
        { "no reference time received", { 1, 0, 0 }, lrr, -1 },
        { "held longer than the way took", { 1, lrr, kSecond }, lrr + kSecond / 2, -1 },
        { "absurdly long", { 1, lrr, 0 }, lrr + 20 * kSecond, -1 },
        { "echoed time from the future", { 1, lrr + 10, 0 }, lrr, -1 },
        { "delay of the whole clock", { 1, lrr, 0xFFFFFFFFu }, lrr + kSecond, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The compact unit is 1/65536 s: a tenth of a second is not whole.
        EXPECT_NEAR(roundTripMs(c.item, c.now), c.ms, 0.1);
    }
}

TEST(RtcpXr, AgentsAskAnswerAndTimeOnlyTheirOwnAnswers)
{
    const uint64_t start = uint64_t(3900000000ULL) << 32;
    const uint64_t ms = (uint64_t(1) << 32) / 1000;
    XrAgent receiver({ /*ask*/ true, /*answer*/ false });
    XrAgent device({ /*ask*/ false, /*answer*/ true });
    EXPECT_EQ(receiver.roundTripMs(), -1);

    // The receiver's report goes out with its reference time.
    const Bytes rr = receiverReport(0xC11E);
    const Bytes asked = receiver.outgoing(rr.data(), rr.size(), start);
    const Blocks askedBlocks = parseAll(asked);
    ASSERT_EQ(askedBlocks.referenceTimes.size(), 1u);
    EXPECT_EQ(askedBlocks.referenceTimes[0].ssrc, 0xC11Eu);
    EXPECT_TRUE(askedBlocks.dlrr.empty()) << "a receiver answers nothing";

    // It reaches the device 100 ms later; the device's report 200 ms after that.
    const Bytes compound = cat({ rr, asked });
    device.incoming(compound.data(), compound.size(), start + 100 * ms);
    EXPECT_EQ(device.referenceTimesReceived(), 1);
    const Bytes sr = senderReport(0xDE71CE);
    const Bytes answer = device.outgoing(sr.data(), sr.size(), start + 300 * ms);
    const Blocks answerBlocks = parseAll(answer);
    ASSERT_EQ(answerBlocks.dlrr.size(), 1u);
    EXPECT_TRUE(answerBlocks.referenceTimes.empty()) << "a sender asks nothing";
    EXPECT_EQ(answerBlocks.dlrr[0].ssrc, 0xC11Eu);

    // Back 150 ms later: 100 + 150 on the way, the 200 held not counted.
    const Bytes back = cat({ sr, answer });
    receiver.incoming(back.data(), back.size(), start + 450 * ms);
    EXPECT_NEAR(receiver.roundTripMs(), 250.0, 0.1);

    // An answer about another receiver, or one that cannot be, leaves it.
    const Bytes other = cat({ sr, dlrrPacket(0xDE71CE, { { 0xBEEF, answerBlocks.dlrr[0].lastRr, 0 } }) });
    receiver.incoming(other.data(), other.size(), start + 5000 * ms);
    const Bytes negative = cat({ sr, dlrrPacket(0xDE71CE, { { 0xC11E, answerBlocks.dlrr[0].lastRr, 20 * kSecond } }) });
    receiver.incoming(negative.data(), negative.size(), start + 5000 * ms);
    EXPECT_NEAR(receiver.roundTripMs(), 250.0, 0.1);

    // A peer that names ever new sources is remembered only for its newest
    // few.
    XrAgent flooded({ /*ask*/ false, /*answer*/ true });
    for (uint32_t ssrc = 1; ssrc <= 40; ++ssrc) {
        const Bytes from = cat({ receiverReport(ssrc), referenceTimePacket(ssrc, start) });
        flooded.incoming(from.data(), from.size(), start);
    }
    const Blocks floodAnswer = parseAll(flooded.outgoing(sr.data(), sr.size(), start + ms));
    ASSERT_EQ(floodAnswer.dlrr.size(), 8u);
    EXPECT_EQ(floodAnswer.dlrr.front().ssrc, 33u);
    EXPECT_EQ(floodAnswer.dlrr.back().ssrc, 40u);

    // A device told not to answer stays silent; nothing leaves for what is
    // not a report.
    device.setAnswering(false);
    EXPECT_TRUE(device.outgoing(sr.data(), sr.size(), start + 600 * ms).empty());
    const Bytes junk = { 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_TRUE(receiver.outgoing(junk.data(), junk.size(), start).empty());
}
