/*
 * Checks ReadPosition and ReadIdentification against a ScriptedLink that plays back queued and
 * arriving bytes, a tick clock and driver errors, while FixedSettings supplies the echo and
 * firmware options and counts how often each is read. The tests pin down the order of link calls
 * (purge transmit, purge receive, then write the request), how write errors become negative
 * results, the deadline and its behaviour across a tick wrap, how replies are joined from partial
 * reads, and how echo bytes and stale position packets are dropped. Most cases build a fresh link,
 * so its call log and pass count start empty.
 */
#include "core/transactions.h"

#include <gtest/gtest.h>

#include "scripted_link.h"

namespace tarvex {
namespace {

using testing::FixedSettings;
using testing::Packet;
using testing::ScriptedLink;

// Any handle other than kInvalidHandleValue, so that the transactions go on to use the link.
constexpr PortHandle kPort = 7;

TEST(Transactions, NoPortSendsNothingAndKeepsReply) {
  ScriptedLink link;
  FixedSettings settings;
  ByteString reply = "keep";
  // An invalid handle gives -3 before the link is touched, which is why the call log stays empty
  // and the caller's reply is not cleared.
  EXPECT_EQ(ReadPosition(link, settings, kInvalidHandleValue, reply), -3);
  EXPECT_EQ(ReadIdentification(link, settings, kInvalidHandleValue, reply), -3);
  EXPECT_TRUE(link.calls.empty());
  EXPECT_EQ(reply, "keep");
}

TEST(Transactions, WriteErrorIsNegatedAndReplyUntouched) {
  struct Case {
    std::uint32_t error;
    std::int32_t result;
  };
  // A driver error is returned negated while it fits in an int32: 6 gives -6 and 0x80000000 gives
  // exactly INT32_MIN. 0x80000001 and 0xFFFFFFFF cannot be negated into an int32, so they fall
  // back to -3.
  for (const Case c : {Case{6, -6}, Case{1, -1}, Case{0x80000000u, INT32_MIN}, Case{0x80000001u, -3},
                       Case{0xFFFFFFFFu, -3}}) {
    ScriptedLink link;
    link.writeError = c.error;
    // A reply is ready to arrive, yet none is read, because a failed write ends the transaction
    // before the first pass.
    link.arrivals = {Packet(1, 0)};
    FixedSettings settings;
    ByteString reply = "keep";
    EXPECT_EQ(ReadPosition(link, settings, kPort, reply), c.result) << c.error;
    EXPECT_EQ(reply, "keep");
    EXPECT_EQ(link.passes, 0);
  }
}

TEST(Transactions, PurgesTransmitThenReceiveThenWritesRequest) {
  ScriptedLink link;
  FixedSettings settings;
  link.arrivals = {Packet(1, 0)};
  ByteString reply;
  ASSERT_EQ(ReadPosition(link, settings, kPort, reply), 0);
  // Both purges come before the request, so bytes already waiting cannot be taken as the answer. A
  // position request writes "1".
  EXPECT_EQ(link.calls, (std::vector<std::string>{"purge-tx", "purge-rx", "write:1"}));

  ScriptedLink id;
  // Thirty bytes are enough to complete an identification under the default settings. An
  // identification request writes "v".
  id.arrivals = {std::string(30, 'x')};
  ASSERT_EQ(ReadIdentification(id, settings, kPort, reply), 0);
  EXPECT_EQ(id.calls, (std::vector<std::string>{"purge-tx", "purge-rx", "write:v"}));
}

TEST(Transactions, StaleBytesArePurgedAndReplyEmptied) {
  ScriptedLink link;
  // These bytes are already waiting before the request goes out; the purge discards them, and the
  // reply is cleared as well, so neither "stale" nor "old contents" reaches the result.
  link.queue = "stale";
  link.arrivals = {Packet(5, 0)};
  FixedSettings settings;
  ByteString reply = "old contents";
  ASSERT_EQ(ReadPosition(link, settings, kPort, reply), 0);
  EXPECT_EQ(reply, Packet(5, 0));
}

TEST(Transactions, IdentificationWaitsForTheLineToFallQuietButNotForever) {
  struct Case {
    const char* what;
    std::size_t backlogPackets;  // one per queue query, after the purges
    std::uint32_t latestWriteTick;
  };
  // Each case bounds the tick at which "v" is written. With five late packets, the write waits
  // until the line has been quiet for kQuietLineMs after the last one. With packets that never
  // stop, the write still goes out by kQuietLineBoundMs.
  for (const Case c : {Case{"a backlog of late answers", 5, 5 + kQuietLineMs + 2},
                       Case{"a line that never falls quiet", 1000, kQuietLineBoundMs + 2}}) {
    SCOPED_TRACE(c.what);
    ScriptedLink link;
    link.backlog.assign(c.backlogPackets, Packet(7, 0));
    link.arrivals = {std::string(30, 'i')};
    FixedSettings settings;
    ByteString reply;
    EXPECT_EQ(ReadIdentification(link, settings, kPort, reply), 0);
    EXPECT_TRUE(link.written) << "\"v\" goes out whatever the line does";
    EXPECT_LE(link.writtenAt, c.latestWriteTick);
    EXPECT_EQ(reply, std::string(30, 'i'));
  }
}

// An encoder that stalled with "1" in its input answers it after "v".
TEST(Transactions, IdentificationSkipsWholePositionPacketsInFrontOfIt) {
  const std::string id(30, 'i');
  const std::string stale = Packet(200000, 0x0200);
  // This reply starts with the header byte, but what follows it is not a position packet, so the
  // skipping must leave it whole.
  const std::string genuine = "\xEA" + std::string(29, 'g');  // a header byte, but no packet
  struct Case {
    const char* what;
    int firmware;
    bool echo;
    std::deque<std::string> arrivals;
    std::string reply;
  };
  // Whole stale packets at the front are dropped, including one split across reads. An echo "v"
  // stays in the reply. With firmware 0, the 15-byte length is counted only after the drop: 14
  // bytes arrive behind the packet and the 15th comes on the next read.
  const Case cases[] = {
      {"one stale packet", 2, false, {stale + id}, id},
      {"after the echo byte", 2, true, {"v" + stale, id}, "v" + id},
      {"two stale packets", 2, false, {stale, stale, id}, id},
      {"a packet split across reads", 2, false, {stale.substr(0, 3), stale.substr(3) + id.substr(0, 10), id.substr(10)}, id},
      {"the shortest layout counts after the drop", 0, false, {stale + id.substr(0, 14), id.substr(14, 1)}, id.substr(0, 15)},
      {"a genuine reply is left alone", 2, false, {genuine}, genuine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLink link;
    link.arrivals = c.arrivals;
    FixedSettings settings;
    settings.firmware = c.firmware;
    settings.echo = c.echo;
    ByteString reply;
    EXPECT_EQ(ReadIdentification(link, settings, kPort, reply), 0);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(Transactions, IdentificationLengthFollowsFirmwareType) {
  struct Case {
    int firmware;
    std::size_t complete;  // bytes at which it succeeds
  };
  // Firmware 0, 1 and 2 need 15, 23 and 30 bytes. Any other type, including negative and large
  // values, needs only 1.
  for (const Case c : {Case{0, 15}, Case{1, 23}, Case{2, 30}, Case{3, 1}, Case{-1, 1}, Case{99, 1}}) {
    for (bool echo : {false, true}) {  // the echo byte is not counted
      // One byte short: time-out with the bytes kept.
      ScriptedLink shortLink;
      // A 50 ms step makes the one-byte-short run reach its deadline after a few passes and return
      // -1.
      shortLink.step = 50;
      shortLink.arrivals = {std::string(c.complete - 1, 'a')};
      FixedSettings settings;
      settings.firmware = c.firmware;
      settings.echo = echo;
      ByteString reply;
      EXPECT_EQ(ReadIdentification(shortLink, settings, kPort, reply), -1)
          << c.firmware;
      EXPECT_EQ(reply.size(), c.complete - 1);

      ScriptedLink link;
      link.arrivals = {std::string(c.complete, 'a')};
      reply.clear();
      EXPECT_EQ(ReadIdentification(link, settings, kPort, reply), 0) << c.firmware;
      EXPECT_EQ(reply.size(), c.complete);
      // The settings are shared by the short run and the full run, so a count of 2 means the
      // firmware type was read once in each transaction.
      EXPECT_EQ(settings.firmwareReads, 2) << "firmware type is read once per transaction";
    }
  }
}

TEST(Transactions, IdentificationKeepsExtraBytesOfTheSameRead) {
  ScriptedLink link;
  // Firmware 0 needs only 15 bytes, but all 20 that came in one read are kept.
  link.arrivals = {std::string(20, 'z')};
  FixedSettings settings;
  settings.firmware = 0;
  ByteString reply;
  ASSERT_EQ(ReadIdentification(link, settings, kPort, reply), 0);
  EXPECT_EQ(reply.size(), 20u);
}

TEST(Transactions, DeadlineIsMoreThan500MsAndLengthWinsOnTheLastPass) {
  // Start tick 1000; each later reading 100 ms on: passes read 1100..1600.
  // 1500 is not past the deadline, 1600 is: six passes in all.
  for (std::uint32_t start : {1000u, 0xFFFFFF00u /* wraps during the transaction */}) {
    ScriptedLink silent;
    silent.now = start;
    silent.step = 100;
    FixedSettings settings;
    ByteString reply;
    EXPECT_EQ(ReadPosition(silent, settings, kPort, reply), -1);
    EXPECT_EQ(silent.passes, 6) << start;
    EXPECT_TRUE(reply.empty());

    ScriptedLink late;
    late.now = start;
    late.step = 100;
    // The sixth pass reads the tick past the deadline, yet it succeeds, because a complete reply
    // is checked before the time-out.
    late.arrivals = {"", "", "", "", "", Packet(3, 0)};  // completes on the sixth pass
    EXPECT_EQ(ReadPosition(late, settings, kPort, reply), 0) << start;
    EXPECT_EQ(reply, Packet(3, 0));
  }
}

TEST(Transactions, ExactlyFiveHundredMsIsNotYetLate) {
  ScriptedLink link;
  // A tick exactly 500 ms on is not past the deadline, so a second pass runs and finds the packet.
  link.step = 500;  // first pass reads exactly start + 500
  link.arrivals = {"", Packet(9, 0)};
  FixedSettings settings;
  ByteString reply;
  EXPECT_EQ(ReadPosition(link, settings, kPort, reply), 0);
  EXPECT_EQ(link.passes, 2);
}

TEST(Transactions, ReplyJoinedFromSeveralShortReads) {
  ScriptedLink link;
  const std::string packet = Packet(-2, 0x0201);
  // With the empty arrival and the 2-byte read limit, the packet comes in several small pieces
  // that must be appended in order.
  link.arrivals = {packet.substr(0, 3), "", packet.substr(3, 4), packet.substr(7)};
  link.readLimit = 2;  // reads deliver fewer bytes than queued
  FixedSettings settings;
  ByteString reply;
  ASSERT_EQ(ReadPosition(link, settings, kPort, reply), 0);
  EXPECT_EQ(reply, packet);
}

// A driver that reports more than it was asked for cannot make the reply
// take bytes from beyond what was read into.
TEST(Transactions, ReadCountBeyondTheRequestIsCut) {
  ScriptedLink link;
  link.arrivals = {Packet(5, 0)};
  // The link reports 1000 more bytes than it delivered; the reply still equals the packet alone.
  link.readClaimsMore = 1000;
  FixedSettings settings;
  ByteString reply;
  ASSERT_EQ(ReadPosition(link, settings, kPort, reply), 0);
  EXPECT_EQ(reply, Packet(5, 0));
}

TEST(Transactions, PositionEchoRules) {
  const std::string packet = Packet(123, 0);
  struct Case {
    bool echo;
    std::string received;
    std::int32_t result;
    std::string reply;
  };
  // The position packet is 8 bytes. When echo is on, a leading "1" is removed and 9 bytes in all
  // are expected. If the first byte is the 0xEA header instead, nothing is removed and the
  // trailing byte stays. A bare packet under echo is one byte short, so it times out with its
  // bytes kept.
  const Case cases[] = {
      {false, packet, 0, packet},
      {true, "1" + packet, 0, packet},                                  // echo removed
      {true, packet + "\x55", 0, packet + "\x55"},                      // 0xEA first: kept
      {true, packet, -1, packet},                                       // no echo: 8 of 9
      {false, "1" + packet, 0, "1" + packet},                           // option off: nothing removed
  };
  for (const Case& c : cases) {
    ScriptedLink link;
    link.step = 100;
    link.arrivals = {c.received};
    FixedSettings settings;
    settings.echo = c.echo;
    ByteString reply;
    EXPECT_EQ(ReadPosition(link, settings, kPort, reply), c.result);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(Transactions, EchoOptionReadOnEveryPassAndAfterSuccess) {
  ScriptedLink link;
  link.arrivals = {"", "", "1" + Packet(1, 0)};
  FixedSettings settings;
  settings.echo = true;
  ByteString reply;
  ASSERT_EQ(ReadPosition(link, settings, kPort, reply), 0);
  // The echo option is read once on each of the three passes and once more after success; a
  // position transaction never reads the firmware type.
  EXPECT_EQ(settings.echoReads, 3 + 1);
  EXPECT_EQ(settings.firmwareReads, 0);
}

}  // namespace
}  // namespace tarvex
