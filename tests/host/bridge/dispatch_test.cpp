/*
 * Tests the path of a call through dispatch: permission check, service and command lookup,
 * argument parsing, then the handler on the calling thread or the worker pool. Stub "store" and
 * "fs" services count their runs, echo or keep their arguments, or hold their replies, so the
 * tests can tell a refusal from a run and choose when an answer arrives. The last test covers the
 * table of pending calls by itself.
 */
#include <gtest/gtest.h>

#include "bridge/answer.h"
#include "bridge/bridge.h"
#include "bridge/call_args.h"
#include "bridge/dispatch.h"
#include "fake_host.h"
#include "permissions/permission_set.h"

namespace tsl {
namespace {

using testing::FakeHost;

// Caller used by default. The page id 42 is what the channel test expects to find stamped into its
// arguments.
const Caller kMain{"main", "main", kApplicationOrigin, 42};

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Combines the built-in services with the two stubs. A handler's second value says whether it runs
// on the worker pool: false for "store", true for "fs".
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& s : make_builtin_services()) services_.add(std::move(s));
    Service store;
    store.name = "store";
    store.commands["get"] = {[this](Host&, Call& call) {
                               // The result is ignored because just the check matters. It runs
                               // before the key is read, so the cases about a bad or missing key
                               // have to supply a valid rid.
                               arg_u64(call, "rid");
                               std::string key = arg_string(call, "key");
                               ++runs_;  // acts only on good arguments
                               call.reply->ok(Json::array({key, true}));
                             },
                             false};
    // Echoes the parsed arguments, which lets a test see what dispatch made of the body.
    store.commands["load"] = {[this](Host&, Call& call) {
                                ++runs_;
                                call.reply->ok(call.args.json);
                              },
                              false};
    services_.add(std::move(store));
    Service fs;
    fs.name = "fs";
    fs.commands["write_file"] = {[this](Host&, Call& call) {
                                   ++runs_;
                                   // Keeps a copy, since the test looks at the arguments after the
                                   // call has finished.
                                   last_args_ = call.args;
                                   call.reply->ok(nullptr);
                                 },
                                 true};
    fs.commands["read_file"] = {[this](Host&, Call& call) {
                                  ++runs_;
                                  // Leaves the call unanswered and stores its reply, so that a
                                  // test can answer later and in an order it chooses.
                                  held_.push_back(call.reply);
                                },
                                true};
    // Throws instead of replying; dispatch has to turn the exception's text into the error answer.
    fs.commands["remove"] = {[](Host&, Call&) { throw CommandError("failed to remove: gone"); },
                             true};
    services_.add(std::move(fs));
  }

  // Dispatches and returns the answer once everything queued has run.
  Answer call(const std::string& key, const std::string& body = "{}", HeaderList headers = {},
              Caller caller = kMain) {
    std::optional<Answer> answer;
    auto reply = std::make_shared<OnceReply>([&](Answer a) { answer = std::move(a); });
    // An empty list stands for a JSON request. A test that passes headers of its own has to
    // include the content type as well.
    if (headers.empty()) headers = {{"Content-Type", "application/json"}};
    dispatch(host_, services_, *permissions_, {key, caller, headers, bytes_of(body)}, reply);
    FakeHost::drain(host_.worker_tasks);
    EXPECT_TRUE(answer) << key;
    return answer.value_or(Answer{});
  }

  // Expects the call to fail and returns the error text. An error that is not a string is returned
  // as its JSON text, so the comparison still prints something readable.
  std::string error_of(const std::string& key, const std::string& body = "{}",
                       HeaderList headers = {}, Caller caller = kMain) {
    Answer a = call(key, body, std::move(headers), std::move(caller));
    EXPECT_EQ(a.kind, Answer::Kind::Error) << key << " answered " << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }

  FakeHost host_;
  ServiceList services_;
  std::shared_ptr<PermissionSet> permissions_ = make_permission_set("/nonexistent/app");
  // Handler runs so far; 0 proves that a refused call never reached a stub's action.
  int runs_ = 0;
  CallArgs last_args_;
  std::vector<std::shared_ptr<Reply>> held_;
};

TEST_F(Dispatch, RefusesWithTheBridgeTexts) {
  const std::string json = "application/json";
  struct Case {
    std::string key;
    std::string body;
    HeaderList headers;
    Caller caller;
    std::string error;
  };
  // The cases also fix the order of checks. A plugin command is tested for permission first, so an
  // unknown "shell" service gives the ACL text, while "tray" passes that check and then fails as
  // not found. Keys without "plugin:" skip the ACL text, even from a foreign origin. A null
  // argument counts as missing, -1 is a number but not a u64, and a header of kMaxHeaderValue + 1
  // bytes is the shortest that is too large.
  const Case cases[] = {
      {"plugin:shell|execute", "{}", {}, kMain, "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:window|set_title", "{}", {}, kMain,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:store|get", "{}", {}, {"other", "other", kApplicationOrigin, 1},
       "Command plugin:store|get not allowed by ACL"},
      {"plugin:store|get", "{}", {}, {"main", "main", "https://example.com", 1},
       "Command plugin:store|get not allowed by ACL"},
      {"plugin:store|get", "{}", {}, {}, "Command plugin:store|get not allowed by ACL"},
      {"plugin:tray|new", "{}", {}, kMain, "plugin tray not found"},
      {"plugin:fs|scope-app-index", "{}", {}, kMain, "Command scope-app-index not found"},
      {"plugin:path|join", "{}", {}, kMain, "Command join not found"},
      {"app_version", "{}", {}, kMain, "Command app_version not found"},
      {"get", "{}", {}, {"other", "other", "https://example.com", 1}, "Command get not found"},
      {"plugin:store|get", R"({"rid": 1})", {}, kMain, "command get missing required key key"},
      {"plugin:store|get", R"({"rid": 1, "key": null})", {}, kMain,
       "command get missing required key key"},
      {"plugin:store|get", R"({"rid": "one", "key": "k"})", {}, kMain,
       "invalid args `rid` for command `get`: invalid type: string, expected u64"},
      {"plugin:store|get", R"({"rid": -1, "key": "k"})", {}, kMain,
       "invalid args `rid` for command `get`: invalid type: number, expected u64"},
      {"plugin:store|get", R"({"rid": 1, "key": 5})", {}, kMain,
       "invalid args `key` for command `get`: invalid type: number, expected a string"},
      {"plugin:store|get", R"({"rid": 1, "key": )", {}, kMain,
       "invalid args `args` for command `get`: malformed JSON body"},
      {"plugin:store|get", "{\"rid\": 1, \"key\": \"\xff\"}", {}, kMain,
       "invalid args `args` for command `get`: malformed JSON body"},
      {"plugin:store|get", R"({"rid": 1, "key": "k"})", {{"Content-Type", json}, {"path", "\xc3\x28"}},
       kMain, "invalid args `path` for command `get`: header is not valid UTF-8"},
      {"plugin:store|get", R"({"rid": 1, "key": "k"})",
       {{"Content-Type", json}, {"options", std::string(kMaxHeaderValue + 1, 'a')}}, kMain,
       "invalid args `options` for command `get`: header too large"},
      {"plugin:fs|remove", "{}", {}, kMain, "failed to remove: gone"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.key, c.body, c.headers, c.caller), c.error) << c.key;
  // No command acted.
  EXPECT_EQ(runs_, 0);
}

TEST_F(Dispatch, PassesJsonAndRawArguments) {
  Answer loaded = call("plugin:store|load", R"({"path": ".app.tslnx"})");
  EXPECT_EQ(loaded.value, Json({{"path", ".app.tslnx"}}));
  // An empty body counts as an empty object, not as malformed JSON.
  EXPECT_EQ(call("plugin:store|load", "").value, Json::object());

  // The explicit length of 4 is needed because the data contains a zero byte, at which a plain
  // literal would be cut.
  Answer written = call("plugin:fs|write_file", std::string("\x01\x02\x00\xff", 4),
                        {{"Content-Type", "application/octet-stream"},
                         {"Path", "scripts%2Fa.tslnx"},
                         {"options", R"({"baseDir":14})"}});
  EXPECT_EQ(written.kind, Answer::Kind::Json);
  EXPECT_TRUE(last_args_.raw);
  EXPECT_EQ(last_args_.body, bytes_of(std::string("\x01\x02\x00\xff", 4)));
  // Sent as "Path" but found as "path": header names are stored in lower case. The value stays
  // percent-encoded here.
  EXPECT_EQ(last_args_.headers.at("path"), "scripts%2Fa.tslnx");
  EXPECT_EQ(last_args_.headers.at("options"), R"({"baseDir":14})");
}

TEST_F(Dispatch, WorkerCommandsRunOnTheWorkerPool) {
  std::optional<Answer> answer;
  auto reply = std::make_shared<OnceReply>([&](Answer a) { answer = std::move(a); });
  // Calls dispatch directly, because the call() helper drains the queue and would hide the moment
  // before the command runs.
  dispatch(host_, services_, *permissions_,
           {"plugin:fs|write_file", kMain, {{"Content-Type", "application/octet-stream"}}, {}}, reply);
  // Nothing has run yet: dispatch has queued one task and returned.
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(host_.worker_tasks.size(), 1u);
  FakeHost::drain(host_.worker_tasks);
  EXPECT_EQ(runs_, 1);
  EXPECT_TRUE(answer);
}

TEST_F(Dispatch, AnswersInReverseOrderReachTheirOwnCalls) {
  // Vectors rather than single values, so a second answer to the same call would show up as a size
  // of 2.
  std::vector<Answer> first, second;
  auto reply_a = std::make_shared<OnceReply>([&](Answer a) { first.push_back(std::move(a)); });
  auto reply_b = std::make_shared<OnceReply>([&](Answer a) { second.push_back(std::move(a)); });
  dispatch(host_, services_, *permissions_, {"plugin:fs|read_file", kMain, {}, {}}, reply_a);
  dispatch(host_, services_, *permissions_, {"plugin:fs|read_file", kMain, {}, {}}, reply_b);
  FakeHost::drain(host_.worker_tasks);
  ASSERT_EQ(held_.size(), 2u);

  // Answers the later call first; each reply must still reach its own callback, whatever the
  // order.
  held_[1]->bytes(bytes_of("second"));
  held_[0]->ok("first");
  held_[0]->fail("again");  // a call is answered once
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].value, "first");
  EXPECT_EQ(second[0].bytes, bytes_of("second"));
}

TEST_F(Dispatch, StampsChannelArgumentsWithTheCallingPage) {
  // The object with "__channel__" is recognised as a channel and its "page" of 99 replaced by the
  // caller's 42, so a page cannot direct messages to another page. The object under "other" has no
  // marker and is no channel.
  Answer a = call("plugin:store|load",
                  R"({"onEvent": {"__channel__": 7, "page": 99}, "other": {"x": 1}})");
  auto ref = channel_ref(a.value["onEvent"]);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->page, kMain.page_id);  // the page's own value is overwritten
  EXPECT_EQ(ref->callback, 7u);
  EXPECT_FALSE(channel_ref(a.value["other"]));
  // The marker alone is not enough: without a stamped page there is nobody to deliver to, so no
  // reference results.
  EXPECT_FALSE(channel_ref(Json{{"__channel__", 7}}));  // never stamped
}

TEST(PendingCalls, ATableOfCallsPerPage) {
  PendingCalls<std::string> pending;
  CallId a = pending.add(1, "a");
  CallId b = pending.add(2, "b");
  CallId c = pending.add(1, "c");
  // take() removes the entry it returns, which is why the same id gives nothing the second time.
  EXPECT_EQ(pending.take(b), "b");
  EXPECT_EQ(pending.take(b), std::nullopt);  // answered once
  // Hands back what page 1 still had open, in the order it was added, and removes it. Page 2's
  // call was taken before, so the table ends up empty.
  EXPECT_EQ(pending.drop_page(1), (std::vector<std::string>{"a", "c"}));
  // A late answer for the reloaded page finds nothing.
  EXPECT_EQ(pending.take(a), std::nullopt);
  EXPECT_EQ(pending.take(c), std::nullopt);
  EXPECT_EQ(pending.size(), 0u);
}

}  // namespace
}  // namespace tsl
