/*
 * Tests the framing of JSON objects on a byte stream: a 32-bit length in the machine's byte order,
 * then that many bytes of JSON. Encoded frames are cut into pieces of several sizes and fed to a
 * reader, which keeps incomplete bytes until the rest arrives. By default a bad or oversized frame
 * ends the stream for good, while in skip mode an oversized one is passed over and reported. The
 * last test covers reading identifiers from JSON numbers.
 */
#include "platform/linux/bridge/BridgeFrame.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace pelorin {
namespace {

// Builds a length prefix by hand, so that tests can announce sizes that encode would refuse or
// that do not match the payload.
QByteArray header(std::uint32_t length)
{
    // The explicit size matters because small lengths contain zero bytes: on a little-endian
    // machine, 5 is stored as 05 00 00 00.
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length);
}

TEST(BridgeFrame, RoundTripsAcrossArbitraryChunks)
{
    const QJsonObject first{{"type", "windows"}, {"id", 1}};
    // Characters of several bytes and escaped quotes check that the reader counts bytes, not
    // characters, and that a cut inside a character does no harm.
    const QJsonObject second{
        {"title", QString::fromUtf8("Ünïcødé \"quoted\" \\ \xF0\x9F\x98\x80")}};
    const QByteArray stream = *BridgeFrame::encode(first, BridgeFrame::maximumRequest) +
                              *BridgeFrame::encode(second, BridgeFrame::maximumRequest);
    // One byte at a time splits even the length prefix, while the full size delivers both frames
    // in a single feed, which must then return two objects.
    for (qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(7), stream.size()}) {
        BridgeFrameReader reader(BridgeFrame::maximumRequest);
        std::vector<QJsonObject> frames;
        for (qsizetype offset = 0; offset < stream.size(); offset += chunk) {
            for (QJsonObject &frame : reader.feed(stream.mid(offset, chunk)))
                frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), 2u) << "chunk " << chunk;
        EXPECT_EQ(frames[0], first);
        EXPECT_EQ(frames[1], second);
        EXPECT_EQ(reader.pendingBytes(), 0);
        EXPECT_FALSE(reader.failed());
    }
}

TEST(BridgeFrame, RefusesFramesItCannotTrust)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The first case supplies all 1025 bytes, so it is the limit of 1024 that refuses it. The
    // second sends only a prefix: the reader must fail at once instead of waiting for the payload,
    // and adding 4 to that length in 32 bits would wrap to 3.
    const Case cases[] = {
        {"announces more than the limit", header(1025) + QByteArray(1025, ' ')},
        {"announces 4 GiB", header(0xffffffffu)},
        {"not JSON", header(5) + "hello"},
        {"JSON but not an object", header(7) + "[1,2,3]"},
        {"empty payload", header(0)},
        {"truncated UTF-8 inside a string", header(6) + "{\"a\":\"\xE2"},
    };
    for (const Case &c : cases) {
        // Failure is permanent, so each case needs its own reader.
        BridgeFrameReader reader(1024);
        const auto frames = reader.feed(c.bytes);
        EXPECT_TRUE(frames.empty()) << c.name;
        EXPECT_TRUE(reader.failed()) << c.name;
        EXPECT_FALSE(reader.error().isEmpty()) << c.name;
        // Once failed, the stream stays refused.
        EXPECT_TRUE(reader.feed(*BridgeFrame::encode({{"ok", true}}, 1024)).empty()) << c.name;
    }
}

// The browser's stream: an answer too large to take is passed over, the frames around it still
// arrive whole, and the skipped one is reported with its first bytes (where its id is).
TEST(BridgeFrame, SkipsOversizedFramesAndStaysInStep)
{
    const QJsonObject before{{"id", 1}, {"ok", true}};
    const QJsonObject after{{"id", 3}, {"ok", true}};
    // 2017 bytes in all: 15 before the padding, 2000 of padding and 2 after it. That is over the
    // limit of 1024, so encode would return nothing and the frame is put together by hand.
    const QByteArray oversized = "{\"id\":2,\"pad\":\"" + QByteArray(2000, 'x') + "\"}";
    const QByteArray stream = *BridgeFrame::encode(before, 1024) +
                              header(std::uint32_t(oversized.size())) + oversized +
                              *BridgeFrame::encode(after, 1024);
    for (qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(70), stream.size()}) {
        BridgeFrameReader reader(1024, BridgeFrameReader::Oversized::skip);
        std::vector<QJsonObject> frames;
        std::vector<BridgeFrameReader::SkippedFrame> skipped;
        for (qsizetype offset = 0; offset < stream.size(); offset += chunk) {
            for (QJsonObject &frame : reader.feed(stream.mid(offset, chunk)))
                frames.push_back(frame);
            // Collected after every feed. The total must still be one, so a skipped frame is
            // handed out once and not again on later calls, even though it spans many small
            // chunks.
            for (auto &frame : reader.takeSkipped())
                skipped.push_back(frame);
        }
        EXPECT_FALSE(reader.failed()) << "chunk " << chunk;
        ASSERT_EQ(frames.size(), 2u) << "chunk " << chunk;
        EXPECT_EQ(frames[0], before);
        EXPECT_EQ(frames[1], after);
        ASSERT_EQ(skipped.size(), 1u) << "chunk " << chunk;
        // The size counts the payload alone, without the four bytes of the prefix.
        EXPECT_EQ(skipped[0].size, oversized.size());
        EXPECT_EQ(skipped[0].head, oversized.left(BridgeFrameReader::headSize));
        EXPECT_EQ(reader.pendingBytes(), 0);
    }
}

TEST(BridgeFrame, WaitsForTheRestOfAFrame)
{
    BridgeFrameReader reader(1024);
    // Half a length prefix is no error: the two bytes are held, and nothing can be said about the
    // frame yet.
    EXPECT_TRUE(reader.feed(header(10).left(2)).empty());
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.pendingBytes(), 2);
}

TEST(BridgeFrame, EncodingRespectsTheLimit)
{
    // The title alone takes 2000 bytes, so the frame cannot fit into 1000 but does fit into 4000.
    const QJsonObject big{{"title", QString(2000, u'x')}};
    EXPECT_FALSE(BridgeFrame::encode(big, 1000).has_value());
    const auto frame = BridgeFrame::encode(big, 4000);
    ASSERT_TRUE(frame.has_value());
    std::uint32_t length = 0;
    // Copied rather than read through a cast pointer, because the byte array's data need not be
    // aligned for a 32-bit integer as far as the type system knows.
    std::memcpy(&length, frame->constData(), sizeof length);
    EXPECT_EQ(qsizetype(length) + 4, frame->size());
}

} // namespace
} // namespace pelorin

namespace pelorin {
namespace {

TEST(BridgeFrame, IdentifiersAreWholeNumbersADoubleHoldsExactly)
{
    EXPECT_EQ(BridgeFrame::wholeNumber(QJsonValue(1612576503.0)), 1612576503);
    EXPECT_EQ(BridgeFrame::wholeNumber(QJsonValue(-1.0)), -1);
    // 2^53, up to which a double holds every whole number exactly.
    EXPECT_EQ(BridgeFrame::wholeNumber(QJsonValue(9007199254740992.0)), 9007199254740992LL);
    // Strings and booleans are not converted, even when they look like numbers. 1e300 and NaN have
    // no integer value, and casting them in C++ is undefined, so they must be refused before any
    // cast.
    for (const QJsonValue &value :
         {QJsonValue(2.5), QJsonValue(1e300), QJsonValue(QStringLiteral("7")), QJsonValue(true),
          QJsonValue(), QJsonValue(std::numeric_limits<double>::quiet_NaN())}) {
        EXPECT_EQ(BridgeFrame::wholeNumber(value), std::nullopt)
            << value.toVariant().toString().toStdString();
    }
}

} // namespace
} // namespace pelorin
