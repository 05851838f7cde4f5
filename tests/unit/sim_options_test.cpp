// The encoder simulator's command line and its position noise, without a pty.

#include "tools/encoder_sim/sim_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/encoder_sim/encoder_model.h"

namespace tarvex::sim {
namespace {

// Each argument set must parse to Run. Its lambda then checks only the fields that set touches.
TEST(SimOptions, AcceptedValuesReachTheirFields) {
  const struct {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
  } cases[] = {
      {{},
       [](const Options& o) {
         EXPECT_EQ(Layout::L48, o.layout);
         EXPECT_EQ(0u, o.jitter);
         EXPECT_TRUE(o.replayFile.empty());
       }},
      {{"--firmware", "7", "--type", "A\\x00B", "--shaft", "\\\\"},
       [](const Options& o) {
         EXPECT_EQ(7, o.fwMajor);
         EXPECT_EQ(0, o.fwMinor);
         EXPECT_EQ(0u, o.fwSvn);
         // A \x00 escape yields a real zero byte, and the type is padded with spaces to 7 bytes;
         // the shaft likewise to 6.
         EXPECT_EQ(std::string("A\0B    ", 7), o.type);
         EXPECT_EQ("\\     ", o.shaft);
       }},
      {{"--port", "3", "--port", "9", "--jitter", "25", "--start=-5000"},
       [](const Options& o) {
         EXPECT_EQ(9u, o.port);  // the last one counts
         EXPECT_EQ(25u, o.jitter);
         // A negative start is kept as its 32-bit unsigned pattern.
         EXPECT_EQ(static_cast<std::uint32_t>(-5000), o.start);
       }},
      {{"--replay", "bench.csv", "--loop", "--echo", "--jitter=4"},
       [](const Options& o) {
         EXPECT_EQ("bench.csv", o.replayFile);
         EXPECT_TRUE(o.loop);
         EXPECT_TRUE(o.echo);
         EXPECT_EQ(4u, o.jitter);
         EXPECT_TRUE(o.ignoredByReplay.empty());
       }},
      // What a wrapper script adds is named, not refused; flooding would
      // drown the recording.
      {{"--motion", "sine", "--speed", "20000", "--flood", "--replay", "bench.csv"},
       [](const Options& o) {
         // Options that replay overrides are collected in the order given. --flood is also left
         // off, while on its own it is accepted.
         EXPECT_EQ((std::vector<std::string>{"--motion", "--speed", "--flood"}), o.ignoredByReplay);
         EXPECT_FALSE(o.flood);
       }},
      {{"--flood"}, [](const Options& o) { EXPECT_TRUE(o.flood); }},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    ASSERT_EQ(ParseResult::Run, ParseOptions(c.args, o, error)) << error;
    c.check(o);
  }
}

// Each refusal names the option or the value at fault. Values are checked against their ranges: a
// byte for resolution, 7 bytes for type, 32 bits for each firmware part. Flags must take no value,
// and --loop requires --replay. --version does not stop a later unknown option from being
// reported.
TEST(SimOptions, RefusedArgumentsSayWhich) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--resolution", "256"}, "--resolution: bad value '256'"},
      {{"--type", "TOOLONG8"}, "longer than 7 bytes"},
      {{"--serial", "\\q"}, "--serial"},
      {{"--firmware", "1.2.3.4294967296"}, "--firmware"},
      {{"--layout", "47"}, "old|46|48"},
      {{"--echo=yes"}, "--echo takes no value"},
      {{"--port"}, "--port needs a value"},
      {{"--jitter", "-1"}, "--jitter"},
      {{"--loop"}, "needs --replay"},
      {{"--replay="}, "--replay"},
      {{"--version", "--bogus"}, "--bogus"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_EQ(ParseResult::Bad, ParseOptions(c.args, o, error)) << c.args[0];
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    EXPECT_EQ(0u, o.port);  // nothing half-taken
  }
}

TEST(SimOptions, HelpAndVersion) {
  Options o;
  std::string error;
  // -h wins even after valid options have been read.
  EXPECT_EQ(ParseResult::Help, ParseOptions({"--start", "3", "-h"}, o, error));
  EXPECT_EQ(ParseResult::Version, ParseOptions({"--version"}, o, error));
  // The version comes from the build's TARVEX_EXPECTED_VERSION definition.
  EXPECT_EQ(std::string("tarvex-encoder-sim ") + TARVEX_EXPECTED_VERSION, VersionText());
  const std::string usage = UsageText();
  for (const char* name : {"--layout", "--firmware", "--jitter", "--replay", "--loop", "--version", "--flood"}) {
    EXPECT_NE(std::string::npos, usage.find(name)) << name;
  }
}

// Across 2000 draws from a fixed seed, every offset must stay within ±counts and both extremes
// must appear. Zero counts must leave the position as it is. The cases sit beside the signed and
// unsigned 32-bit limits, so the offset is measured modulo 2^32.
TEST(SimJitter, StaysWithinItsSpanAndReachesBothEnds) {
  const struct {
    std::uint32_t position;
    std::uint32_t counts;
  } cases[] = {{1000, 0}, {1000, 3}, {0x7FFFFFFF, 5}, {0, 1}, {0x80000000u, 2}};
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    std::int64_t lowest = 0, highest = 0;
    for (int i = 0; i < 2000; ++i) {
      // The difference as a signed count, across the 2^32 wrap.
      const auto moved = static_cast<std::int32_t>(Jittered(c.position, c.counts, rng) - c.position);
      lowest = std::min<std::int64_t>(lowest, moved);
      highest = std::max<std::int64_t>(highest, moved);
    }
    EXPECT_EQ(-static_cast<std::int64_t>(c.counts), lowest) << c.position << " ±" << c.counts;
    EXPECT_EQ(static_cast<std::int64_t>(c.counts), highest) << c.position << " ±" << c.counts;
  }
}

}  // namespace
}  // namespace tarvex::sim
