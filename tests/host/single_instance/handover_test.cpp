/*
 * Tests the hand-over from a second launch to the running instance, layer by layer and without a
 * socket. The working directory and arguments are joined into one text, the text travels as the
 * data of a framed record with an id, and the receiver passes a decoded record to a callback and
 * to the host's listeners. Malformed text is still read as far as possible, whereas incomplete or
 * oversize frames are reported by status.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "single_instance/command_line.h"
#include "single_instance/handover.h"
#include "single_instance/single_instance_service.h"
#include "test_host.h"

namespace tsl {
namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(HandOverText, IsCwdAndArgumentsJoinedWithBarsAndOneNul) {
  Bytes data = handover_data("/home/w", {"/usr/bin/app", "tessolane-auth://cb?token=1"});
  EXPECT_EQ(data, bytes_of(std::string("/home/w|/usr/bin/app|tessolane-auth://cb?token=1") + '\0'));
  // The explicit length 5 keeps the closing NUL, which a string built from the bare literal would
  // lose. An empty directory still leaves its bar, so the first argument cannot be taken for the
  // directory.
  EXPECT_EQ(handover_data("", {"app"}), bytes_of(std::string("|app\0", 5)));
}

TEST(HandOverText, ReadsBackSplitAtEveryBar) {
  struct Case {
    std::string data;
    std::string cwd;
    std::vector<std::string> args;
  };
  // Empty pieces are kept: "|app||" gives an empty directory and the arguments "app", "" and "".
  // The lengths are spelled out so that embedded NULs stay in the data.
  const Case cases[] = {
      {std::string("/w|app|x\0", 9), "/w", {"app", "x"}},
      // No escaping: a bar inside an argument cuts it apart.
      {std::string("/w|app|a|b\0", 11), "/w", {"app", "a", "b"}},
      {std::string("|app||\0", 7), "", {"app", "", ""}},
      // Everything after the first NUL is ignored.
      {std::string("/w|app\0|junk\0", 13), "/w", {"app"}},
      // Without a NUL the whole data counts.
      {"/w|app|x", "/w", {"app", "x"}},
      {"", "", {}},
      // Invalid UTF-8 becomes replacement characters, never a rejection.
      {std::string("/w\xff|a\xc3\0", 7), "/w\xEF\xBF\xBD", {"a\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    HandOver h = read_handover(bytes_of(c.data));
    EXPECT_EQ(h.cwd, c.cwd) << c.data;
    EXPECT_EQ(h.args, c.args) << c.data;
  }
}

// The hand-over carries "" for a working directory that cannot be read or is
// not valid UTF-8.
TEST(HandOverText, WorkingDirectoryIsEmptyWhenUnreadableOrNotUtf8) {
  namespace fs = std::filesystem;
  // The working directory belongs to the whole process, so it is remembered here and restored in
  // each round before the result is checked.
  const fs::path back = fs::current_path();
  char tmpl[] = "/tmp/tsl-cwd-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  struct Case {
    std::string name;
    bool removed;
    bool readable;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 dir", false, true},
      {"caf\xE9 dir", false, false},  // Latin-1, not UTF-8
      {"gone", true, false},
  };
  for (const auto& c : cases) {
    const fs::path dir = root / c.name;
    fs::create_directory(dir);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // Removing the directory while the process is inside it leaves a current directory that has no
    // path to read.
    if (c.removed) fs::remove(dir);
    std::string text = current_dir_text();
    ASSERT_EQ(::chdir(back.c_str()), 0);
    EXPECT_EQ(text, c.readable ? dir.string() : "") << c.name;
  }
  fs::remove_all(root);
}

TEST(HandOverFrame, RoundTripsAndWaitsForWholeRecords) {
  CopyData record{kHandOverId, bytes_of("abc")};
  Bytes frame = encode_frame(record);
  ASSERT_EQ(frame.size(), kFrameHeaderSize + 3);
  // The id is stored low byte first: 1542 is 6 * 256 + 6, so both bytes are 6. The data length
  // starts at byte 8.
  EXPECT_EQ(frame[0], 1542 & 0xFF);
  EXPECT_EQ(frame[1], 1542 >> 8);
  EXPECT_EQ(frame[8], 3);

  CopyData out;
  // Tries each proper prefix, from no bytes up to one short of the whole, as a reader may see when
  // a record arrives in pieces.
  for (std::size_t cut = 0; cut < frame.size(); ++cut)
    EXPECT_EQ(decode_frame(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut)), out),
              FrameStatus::Incomplete)
        << cut;
  frame.push_back('!');  // trailing bytes are not part of the record
  ASSERT_EQ(decode_frame(frame, out), FrameStatus::Complete);
  EXPECT_EQ(out.id, kHandOverId);
  EXPECT_EQ(out.data, bytes_of("abc"));
}

TEST(HandOverFrame, RefusesOversizeDataFromTheHeaderAlone) {
  Bytes header = encode_frame({kHandOverId, {}});
  // Claims a huge length with no data behind it. The answer must be Oversize, not Incomplete, or a
  // reader would go on waiting for and buffering data.
  header[8] = header[9] = header[10] = header[11] = 0xFF;
  CopyData out;
  EXPECT_EQ(decode_frame(header, out), FrameStatus::Oversize);
}

TEST(HandOverReceive, OnlyTheHandOverIdReachesCallbackAndListeners) {
  testing::TestHost host;
  std::vector<std::string> seen;
  auto callback = [&](Host&, const std::vector<std::string>& args, const std::string& cwd) {
    seen.push_back("callback " + cwd + " " + std::to_string(args.size()));
  };
  add_handover_listener(host, [&](Host&, const std::vector<std::string>& args, const std::string&) {
    seen.push_back("listener " + args.at(1));
  });

  single_instance_receive(host, {7, handover_data("/w", {"app", "x"})}, callback);
  // This id has the same low 32 bits as the real one, so a comparison cut to 32 bits would let it
  // through.
  single_instance_receive(host, {kHandOverId + (1ull << 32), handover_data("/w", {"app", "x"})}, callback);
  EXPECT_TRUE(seen.empty());

  single_instance_receive(host, {kHandOverId, handover_data("/w", {"app", "x"})}, callback);
  // The order matters: the callback runs before the listeners. Its 2 counts the program name "app"
  // as well as "x".
  EXPECT_EQ(seen, (std::vector<std::string>{"callback /w 2", "listener x"}));

  SingleInstanceState state;
  // After the release the same record reaches only the callback, which is passed in with each call
  // and not stored on the host.
  single_instance_release(host, state);  // drops the host's listeners
  seen.clear();
  single_instance_receive(host, {kHandOverId, handover_data("/w", {"app", "y"})}, callback);
  EXPECT_EQ(seen, (std::vector<std::string>{"callback /w 2"}));
}

}  // namespace
}  // namespace tsl
