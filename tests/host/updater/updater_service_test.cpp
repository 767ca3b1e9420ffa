// The updater service against a local HTTPS server: checks, downloads with
// progress, signatures made by the minisign program, installs over a copy
// of an executable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fake_host.h"
#include "test_server.h"
#include "updater/update.h"
#include "updater/updater_service.h"

namespace tsl::testing {
namespace {

namespace fs = std::filesystem;

// Shares one folder, one server and two key pairs among the tests of the suite, since making them
// runs external programs. What a test can change is made anew for each one: the route table, the
// request log and the installed application, which has a folder to itself so that tests can count
// the files left in it.
class UpdaterServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(make_temp_dir());
    // The server and the keys put their files into dir_, so the folder has to come first.
    server_ = new HttpsServer(*dir_);
    keys_ = new MinisignKeys(make_minisign_keys(*dir_, "project"));
    other_keys_ = new MinisignKeys(make_minisign_keys(*dir_, "other"));
  }
  static void TearDownTestSuite() {
    // The server goes first: its destructor waits for the child to end, so nothing is still using
    // the folder when it is removed.
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
    delete keys_;
    delete other_keys_;
  }

  void SetUp() override {
    // The server outlives the single test, so routes and logged requests of the one before would
    // otherwise show up in this one.
    server_->set_routes(Json::object());
    server_->clear_requests();
    app_dir_ = make_temp_dir();
    app_ = app_dir_ / "app";
    // A real executable that exits with 0. The packages are mostly /bin/false, which exits with 1,
    // so both the bytes and the exit status tell whether an install took place.
    fs::copy_file("/bin/true", app_);
  }
  void TearDown() override { fs::remove_all(app_dir_); }

  // With target linux and the running version 0.0.3 the default template becomes
  // /updater/linux/0.0.3, which is the default path of serve_release().
  std::string endpoint(const std::string& path = "/updater/{{target}}/{{current_version}}") const {
    return server_->base() + path;
  }

  // The limits of a shipped build, but for the time limits: short ones, so
  // that a server that hangs costs the test a second or two.
  static updater::RequestLimits short_limits() {
    updater::RequestLimits limits;
    limits.connect = std::chrono::milliseconds(1000);
    limits.check = std::chrono::milliseconds(2000);
    limits.download_stall = std::chrono::seconds(1);
    // At least 4000 bytes a second, judged over a span of one second. This is separate from
    // download_stall, which a server sending a few bytes now and then would not trip.
    limits.download_rate = {4000, std::chrono::seconds(1)};
    return limits;
  }

  Service make_service(Json endpoints) {
    // Trusts the test server's own authority and installs over app_. An endpoint that is not https
    // makes setup() throw, as the Settings test shows.
    Service service = make_updater_service({server_->ca_pem(), app_, short_limits()});
    service.setup(host_, Json{{"endpoints", std::move(endpoints)}, {"pubkey", keys_->pubkey_base64()}});
    return service;
  }

  // Serves `data` under /pkg/<name>; returns its signature (Base64 of the
  // minisign signature file).
  // content_length: true, false or the length to announce (test_server.h).
  std::string publish(const std::string& name, const Bytes& data, const MinisignKeys& keys, bool legacy = false,
                      Json content_length = true) {
    fs::path file = *dir_ / name;
    write_bytes(file, data);
    // The signature covers the bytes as they are now. Tests that want a mismatch change the served
    // file or the signature file after this call.
    std::string signature = minisign_sign(keys, file, legacy);
    routes_["/pkg/" + name] = {{"status", 200}, {"file", file.string()}, {"content_length", content_length}};
    // set_routes() replaces the server's whole table, so the routes gathered so far are sent again
    // with the new one. A test that edits routes_ afterwards has to call set_routes() itself.
    server_->set_routes(routes_);
    return signature;
  }

  void serve_release(const Json& release, const std::string& path = "/updater/linux/0.0.3") {
    // A second call for the same path replaces the release, which lets a test offer several
    // packages one after another.
    routes_[path] = {{"status", 200}, {"body", release.dump()}};
    server_->set_routes(routes_);
  }

  // Checks for a release of 0.0.4 at the package's address; returns its rid.
  Json find_update(Service& service, const std::string& package, const std::string& signature) {
    serve_release({{"version", "0.0.4"}, {"url", server_->base() + "/pkg/" + package}, {"signature", signature}});
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    // An EXPECT, because gtest's ASSERT macros return without a value and this method has one to
    // give. After a failed check, at("rid") throws and ends the test anyway.
    EXPECT_FALSE(out.error) << *out.error;
    return out.value.at("rid");
  }

  // The onEvent argument of a download. Tests read what was sent to it from host_.channels.back(),
  // the channel of the latest call.
  static Json channel_arg() { return {{"channel", 7}}; }

  // Static because SetUpTestSuite() and TearDownTestSuite() run without a fixture object. They own
  // these pointers; a single test must not delete or replace them.
  static fs::path* dir_;
  static HttpsServer* server_;
  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;
  FakeHost host_;
  // gtest builds a new fixture for each test, so this starts empty every time and grows as the
  // test publishes.
  Json routes_ = Json::object();
  fs::path app_dir_, app_;
};

fs::path* UpdaterServiceTest::dir_ = nullptr;
HttpsServer* UpdaterServiceTest::server_ = nullptr;
MinisignKeys* UpdaterServiceTest::keys_ = nullptr;
MinisignKeys* UpdaterServiceTest::other_keys_ = nullptr;

// ---- check ----

TEST_F(UpdaterServiceTest, RequestFillsPlainAndEncodedPlaceholdersAndSendsHeaders) {
  // URL parsing may already have encoded the braces of a template.
  Service service = make_service({endpoint("/updater/{{target}}/%7B%7Bcurrent_version%7D%7D?arch={{arch}}")});
  // The route key includes the query string, so the release is found only if the placeholders in
  // both the path and the query were filled.
  routes_["/updater/linux/0.0.3?arch=x86_64"] = {{"status", 204}};
  server_->set_routes(routes_);

  Outcome out = invoke(host_, service, "check", {{"target", "linux"}, {"headers", {{"X-Channel", "beta"}}}});
  ASSERT_FALSE(out.error) << *out.error;
  // A 204 answer means there is no update, which the caller sees as null and not as an error.
  EXPECT_TRUE(out.value.is_null());

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/updater/linux/0.0.3?arch=x86_64");
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["x-channel"], "beta");
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // version after the slash open. The same idiom is used on error texts below.
  EXPECT_EQ(requests[0]["headers"]["user-agent"].get<std::string>().rfind("tessolane-updater/", 0), 0u);
}

TEST_F(UpdaterServiceTest, WithoutTargetUsesOsNameAndPlatformKeyWithArch) {
  Service service = make_service({endpoint()});
  // The package is never fetched here; publish() is called for a well-formed signature. The two
  // addresses below differ only so that the chosen entry can be told apart.
  std::string sig = publish("any", {1}, *keys_);
  serve_release({{"version", "0.0.4"},
                 {"platforms",
                  {{"linux", {{"url", server_->base() + "/pkg/plain"}, {"signature", sig}}},
                   {"linux-x86_64", {{"url", server_->base() + "/pkg/arch"}, {"signature", sig}}}}}});

  // No target is passed. The release is served at /updater/linux/0.0.3, so getting one at all
  // shows that {{target}} was filled with the bare OS name.
  Outcome out = invoke(host_, service, "check");
  ASSERT_FALSE(out.error) << *out.error;
  // The answer to the page carries no address, so the platform entry that was picked is read from
  // the stored resource. With both keys present, linux-x86_64 wins over linux.
  auto update = host_.resources().get<updater::UpdateResource>(out.value.at("rid").get<ResourceId>());
  ASSERT_TRUE(update);
  EXPECT_EQ(update->download_url, server_->base() + "/pkg/arch");
}

// The running version is 0.0.3. By semantic versioning a pre-release sorts before its release:
// 0.0.3-rc.1 is older than 0.0.3 and not offered, while 0.0.4-beta.1 is older than 0.0.4 but still
// newer than 0.0.3, so it is.
TEST_F(UpdaterServiceTest, VersionComparison) {
  struct Case {
    const char* version;
    bool update;
  } cases[] = {{"0.0.2", false}, {"0.0.3", false}, {"0.0.3-rc.1", false}, {"0.0.4", true}, {"0.0.4-beta.1", true},
               {"0.1.0", true}};
  Service service = make_service({endpoint()});
  for (const Case& c : cases) {
    Json release = {{"version", c.version},
                    {"notes", "Faster pages"},
                    {"pub_date", "2024-05-06T07:08:09.500+02:00"},
                    {"url", server_->base() + "/pkg/x"},
                    {"signature", "c2ln"}};
    // Replaces the release of the previous round at the same path, so a single service can go
    // through the whole table.
    serve_release(release);
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    ASSERT_FALSE(out.error) << c.version << ": " << *out.error;
    if (!c.update) {
      EXPECT_TRUE(out.value.is_null()) << c.version;
      continue;
    }
    ASSERT_TRUE(out.value.is_object()) << c.version;
    ResourceId rid = out.value.at("rid");
    EXPECT_TRUE(host_.resources().get<updater::UpdateResource>(rid));
    // Compares the whole object, so a field added to the answer fails here too. The date comes
    // back reformatted, .500 as .5 with its offset kept, while rawJson holds the release just as
    // it was served.
    EXPECT_EQ(out.value, (Json{{"rid", rid},
                               {"currentVersion", "0.0.3"},
                               {"version", c.version},
                               {"date", "2024-05-06T07:08:09.5+02:00"},
                               {"body", "Faster pages"},
                               {"rawJson", release}}));
  }
}

// Both keys must be there with null values: at() would throw if they were left out.
TEST_F(UpdaterServiceTest, UpdateWithoutNotesOrDateAnswersNulls) {
  Service service = make_service({endpoint()});
  serve_release({{"version", "1.0.0"}, {"url", server_->base() + "/pkg/x"}, {"signature", "c2ln"}});
  Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_TRUE(out.value.at("date").is_null());
  EXPECT_TRUE(out.value.at("body").is_null());
}

TEST_F(UpdaterServiceTest, ReleaseDescriptionsThatDoNotDecode) {
  // prefix_only marks the messages that go on with details after the quoted part; the others must
  // match in full.
  struct Case {
    Json release;  // a string: sent as the raw body
    const char* error;
    bool prefix_only;
  } cases[] = {
      {{{"version", "0.0.4"}, {"platforms", {{"windows", {{"url", "https://x/p"}, {"signature", "s"}}}}}},
       "the platform `linux` was not found on the response `platforms` object", false},
      {{{"version", "0.0.4"}, {"url", "https://x/p"}}, "the `signature` field was not set on the updater response",
       false},
      {{{"version", "0.0.4"}, {"signature", "s"}}, "the `url` field was not set on the updater response", false},
      {{{"version", "0.0.4"}, {"pub_date", "2024-13-01T00:00:00Z"}, {"url", "https://x/p"}, {"signature", "s"}},
       "invalid value for `pub_date`: ", true},
      {{{"url", "https://x/p"}, {"signature", "s"}}, "missing field `version`", false},
      {{{"version", "four"}, {"url", "https://x/p"}, {"signature", "s"}}, "invalid value for `version`: ", true},
      {"{not json", "error decoding response body", true},
  };
  Service service = make_service({endpoint()});
  for (const Case& c : cases) {
    // A string case is sent as it stands. Running it through dump() would quote it and turn the
    // broken text into a valid JSON string, which would test something else.
    routes_["/updater/linux/0.0.3"] = {{"status", 200},
                                       {"body", c.release.is_string() ? c.release.get<std::string>() : c.release.dump()}};
    server_->set_routes(routes_);
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    ASSERT_TRUE(out.error) << c.error;
    if (c.prefix_only)
      EXPECT_EQ(out.error->rfind(c.error, 0), 0u) << *out.error;
    else
      EXPECT_EQ(*out.error, c.error);
  }
}

TEST_F(UpdaterServiceTest, EndpointLoop) {
  // Nothing is expected to listen on port 1 of the loopback address, so the connection fails at
  // once and does not use up a time limit.
  const std::string refused = "https://127.0.0.1:1/updater/{{target}}/{{current_version}}";
  // The one good release sits under /ok, and no route is set for the /missing paths, so a block
  // picks its outcome through the endpoints it lists and their order.
  serve_release({{"version", "0.0.4"}, {"url", server_->base() + "/pkg/x"}, {"signature", "c2ln"}}, "/ok/linux/0.0.3");

  {  // 404 from the only endpoint
    Service service = make_service({endpoint("/missing/{{target}}/{{current_version}}")});
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    EXPECT_EQ(out.error.value_or(""), "Could not fetch a valid release JSON from the remote");
  }
  {  // a transport failure is kept past a later 404
    Service service = make_service({refused, endpoint("/missing/{{target}}/{{current_version}}")});
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    ASSERT_TRUE(out.error);
    // The message names the address of the first endpoint. Had the later 404 replaced the error,
    // the generic text of the block above would stand here.
    EXPECT_NE(out.error->find("127.0.0.1:1"), std::string::npos) << *out.error;
  }
  {  // ... and cleared by a later release
    // Three endpoints in a row: a failed connection, a 404 and a release. The release has to win
    // over both kinds of failure before it.
    Service service = make_service({refused, endpoint("/missing/x"), endpoint("/ok/{{target}}/{{current_version}}")});
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.value.at("version"), "0.0.4");
  }
  {  // 204 answers at once: later endpoints are not asked
    routes_["/none"] = {{"status", 204}};
    server_->set_routes(routes_);
    // The blocks above have already made requests, and the count below must cover this check
    // alone.
    server_->clear_requests();
    Service service = make_service({endpoint("/none"), endpoint("/ok/{{target}}/{{current_version}}")});
    Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_TRUE(out.value.is_null());
    // The one request is the one for /none. The release under /ok would have been found if the
    // loop had gone on.
    EXPECT_EQ(server_->requests().size(), 1u);
  }
}

TEST_F(UpdaterServiceTest, RedirectsAreFollowedToHttpsOnly) {
  // The same port with the plain scheme. The server there speaks TLS, so following the redirect
  // would fail as well; it is the text of the error that shows the redirect was refused and not
  // tried.
  const std::string plain = "http://localhost:" + std::to_string(server_->port());
  serve_release({{"version", "0.0.4"}, {"url", server_->base() + "/pkg/x"}, {"signature", "c2ln"}});
  routes_["/moved/linux/0.0.3"] = {{"status", 302}, {"location", server_->base() + "/updater/linux/0.0.3"}};
  routes_["/clear/linux/0.0.3"] = {{"status", 301}, {"location", plain + "/updater/linux/0.0.3"}};
  server_->set_routes(routes_);

  Service follows = make_service({endpoint("/moved/{{target}}/{{current_version}}")});
  Outcome moved = invoke(host_, follows, "check", {{"target", "linux"}});
  ASSERT_FALSE(moved.error) << *moved.error;
  EXPECT_EQ(moved.value.at("version"), "0.0.4");

  // Drops the two requests of the followed redirect, so that the log below holds those of the
  // refused one alone.
  server_->clear_requests();
  Service refuses = make_service({endpoint("/clear/{{target}}/{{current_version}}")});
  Outcome clear = invoke(host_, refuses, "check", {{"target", "linux"}});
  ASSERT_TRUE(clear.error);
  EXPECT_NE(clear.error->find("refused the redirect to " + plain + "/updater/linux/0.0.3"), std::string::npos)
      << *clear.error;
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0]["path"], "/clear/linux/0.0.3");
}

TEST_F(UpdaterServiceTest, CertificateOfAnUnknownAuthorityIsRefused) {
  Service service = make_updater_service({"", app_, short_limits()});
  service.setup(host_, Json{{"endpoints", {endpoint()}}, {"pubkey", keys_->pubkey_base64()}});
  serve_release({{"version", "0.0.4"}, {"url", server_->base() + "/pkg/x"}, {"signature", "c2ln"}});
  Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
  ASSERT_TRUE(out.error);
  // The client breaks off during the TLS handshake, before it sends a request, so the server has
  // nothing to log.
  EXPECT_TRUE(server_->requests().empty());

  // A test build names its own authority in the configuration.
  service.setup(host_, Json{{"endpoints", {endpoint()}},
                            {"pubkey", keys_->pubkey_base64()},
                            {"trustedAuthorities", server_->ca_pem()}});
  // The same service object was set up a second time, and the new settings took effect. The check
  // that has just failed against this server now succeeds.
  out = invoke(host_, service, "check", {{"target", "linux"}});
  ASSERT_FALSE(out.error) << *out.error;
  EXPECT_EQ(out.value.at("version"), "0.0.4");
}

TEST_F(UpdaterServiceTest, Settings) {
  Service service = make_updater_service({server_->ca_pem(), app_, short_limits()});
  // EXPECT_THROW looks at the type of the exception and not its text. The inner try compares the
  // text and throws again, so that the outer macro still sees the exception.
  EXPECT_THROW(
      {
        try {
          service.setup(host_, Json{{"endpoints", {"http://example.com/{{target}}"}}});
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "The configured updater endpoint must use a secure protocol like `https`.");
          throw;
        }
      },
      std::runtime_error);

  // An empty list passes setup(); the complaint comes with the first check.
  service.setup(host_, Json{{"endpoints", Json::array()}, {"pubkey", keys_->pubkey_base64()}});
  Outcome out = invoke(host_, service, "check", {{"target", "linux"}});
  EXPECT_EQ(out.error.value_or(""), "Updater does not have any endpoints set.");
}

// ---- limits ----

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort a measured
// limit.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs every case twice: alone, to see the error and how long it took, and then with a working
// endpoint behind it, to see that the error does not end the check.
TEST_F(UpdaterServiceTest, ACheckIsGivenUpPastItsLimitsLikeALostConnection) {
  // Has to live as long as the loop below, since its destructor closes the port and connections
  // would then be refused instead of hanging.
  SilentListener silent;
  const std::string release = Json{{"version", "0.0.4"}, {"url", server_->base() + "/pkg/x"}, {"signature", "c2ln"}}.dump();
  // One byte over the description limit, with and without an announced length.
  const std::string big_notes(updater::RequestLimits{}.release_bytes, 'n');
  const std::string too_big = Json{{"version", "0.0.4"}, {"notes", big_notes}, {"url", "https://x/p"}, {"signature", "s"}}.dump();
  routes_["/hangs"] = {{"status", 200}, {"body", release}, {"delay", 3600}};
  // Six pieces 0.6 seconds apart take three seconds or more, past the limit of two, although no
  // single pause reaches a second. A limit on pauses alone would let this through.
  routes_["/trickles"] = {{"status", 200}, {"body", release}, {"pieces", 6}, {"every", 0.6}};
  routes_["/too-big"] = {{"status", 200}, {"body", too_big}};
  routes_["/too-big-unannounced"] = {{"status", 200}, {"body", too_big}, {"content_length", false}};
  routes_["/ok"] = {{"status", 200}, {"body", release}};
  server_->set_routes(routes_);

  struct Case {
    std::string name, endpoint, error;
    double at_least;  // seconds the limit lets pass first
  } cases[] = {
      // Connected, but the TLS handshake never answers: the connect limit.
      {"silent port", "https://127.0.0.1:" + std::to_string(silent.port()) + "/u", "SSL connection timeout", 1.0},
      // Connected and asked, never answered: the limit on the whole answer.
      {"never answers", endpoint("/hangs"), "timed out", 2.0},
      // Answering, but the answer takes longer than the limit.
      {"trickles", endpoint("/trickles"), "timed out", 2.0},
      {"oversized description", endpoint("/too-big"), "the answer is larger than 1048576 bytes", 0},
      {"oversized without length", endpoint("/too-big-unannounced"), "the answer is larger than 1048576 bytes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service alone = make_service({c.endpoint});
    auto start = Clock::now();
    Outcome out = invoke(host_, alone, "check", {{"target", "linux"}});
    double took = seconds_since(start);
    ASSERT_TRUE(out.error);
    // The address in the message is the endpoint's own, so the error can be traced to the right
    // entry of a list.
    EXPECT_EQ(out.error->rfind("error sending request for url (" + c.endpoint + "): ", 0), 0u) << *out.error;
    EXPECT_NE(out.error->find(c.error), std::string::npos) << *out.error;
    // A tenth of slack for timer rounding: a limit of 2 seconds has to hold for at least 1.8. The
    // upper bound leaves ten seconds for a slow machine and is still far below the hour that
    // /hangs would take.
    EXPECT_GE(took, c.at_least * 0.9);
    EXPECT_LT(took, c.at_least + 10);

    // Like a transport failure, it gives way to a later endpoint's release.
    Service with_fallback = make_service({c.endpoint, endpoint("/ok")});
    // The first endpoint runs into its limit again, so the time-limited cases wait twice in all.
    Outcome fallback = invoke(host_, with_fallback, "check", {{"target", "linux"}});
    ASSERT_FALSE(fallback.error) << *fallback.error;
    EXPECT_EQ(fallback.value.at("version"), "0.0.4");
  }
}

// The check limit covers a whole answer, while a download is judged by its progress. The first
// half shows a download that outlasts the check limit and succeeds; the second shows three that
// stop sending and are given up.
TEST_F(UpdaterServiceTest, ADownloadRunsAsLongAsBytesArriveAndStopsWhenNoneDo) {
  const Bytes package = read_bytes("/bin/false");
  Service service = make_service({endpoint()});

  // Longer in all than a check may take, but never a second without bytes.
  std::string signature = publish("trickle", package, *keys_);
  // Eight pieces 0.4 seconds apart take about three seconds. With a package of some 40 KB each
  // piece has around 5000 bytes, so the rate stays well above 4000 bytes a second.
  routes_["/pkg/trickle"]["pieces"] = 8;
  routes_["/pkg/trickle"]["every"] = 0.4;
  server_->set_routes(routes_);
  Json rid = find_update(service, "trickle", signature);
  auto start = Clock::now();
  Outcome out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  ASSERT_FALSE(out.error) << *out.error;
  // Two seconds is the check limit of short_limits(). A faster transfer would prove nothing about
  // it.
  EXPECT_GT(seconds_since(start), 2.0);
  EXPECT_EQ(read_bytes(app_), package);

  // An empty events list means the channel heard nothing at all, because the answer never got as
  // far as its head.
  struct Case {
    const char* name;
    Json slow;  // how the package route answers
    std::vector<std::string> events;  // the progress messages' events, or only those that start them
    bool more = false;                // ... and some more, none of them Finished
  } stalls[] = {
      {"no answer at all", {{"delay", 3600}}, {}},
      // Started goes out with the head, before any bytes.
      {"a head and nothing more", {{"stall_after", 0}}, {"Started"}},
      {"stops halfway", {{"stall_after", static_cast<int>(package.size() / 2)}}, {"Started", "Progress"}, true},
  };
  int n = 0;
  for (const Case& c : stalls) {
    SCOPED_TRACE(c.name);
    // The download above has installed the package. Without the old executable back in place,
    // original would equal package and a wrong install could not be noticed.
    fs::copy_file("/bin/true", app_, fs::copy_options::overwrite_existing);
    const Bytes original = read_bytes(app_);
    // A new name for each round keeps its route, file and signature apart from those of earlier
    // rounds.
    const std::string name = "stall-" + std::to_string(++n);
    signature = publish(name, package, *keys_);
    // Adds the slow behaviour to the route that publish() made and keeps its status and file. It
    // has to be sent again, as publish() has already sent the table without it.
    routes_["/pkg/" + name].update(c.slow);
    server_->set_routes(routes_);
    rid = find_update(service, name, signature);
    start = Clock::now();
    out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
    double took = seconds_since(start);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->rfind("error sending request for url (" + server_->base() + "/pkg/" + name + "): ", 0), 0u)
        << *out.error;
    EXPECT_NE(out.error->find("too slow"), std::string::npos) << *out.error;
    // Waiting for the missing bytes takes about the one second of the stall limit. The check has
    // no part in it, since the clock starts after find_update().
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 15);
    std::vector<std::string> events;
    for (const Json& message : host_.channels.back()->messages) events.push_back(message["event"]);
    // How many blocks the first half of the package arrives in is up to the transport. So only the
    // first two events are compared, and the rest are searched for a Finished that must not be
    // there.
    if (c.more) {
      ASSERT_GE(events.size(), c.events.size());
      EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + c.events.size()), c.events);
      EXPECT_EQ(std::count(events.begin(), events.end(), "Finished"), 0);
    } else {
      EXPECT_EQ(events, c.events);
    }
    // A failed download still has to end its channel, or the listener would wait for more
    // messages.
    EXPECT_TRUE(host_.channels.back()->ended);
    EXPECT_EQ(read_bytes(app_), original);
  }
}

// Update files left in the temporary folder.
std::vector<fs::path> leftover_packages() {
  std::vector<fs::path> found;
  std::string mine = "tessolane-update-";
  // temp_directory_path() looks at TMPDIR on every call, so within the life of an
  // OwnTemporaryFolder this searches the test's own folder.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().starts_with(mine)) found.push_back(entry.path());
  return found;
}

// A temporary folder of the test's own while it lives, so that update files
// of other tests running at the same time are not taken for leftovers.
class OwnTemporaryFolder {
 public:
  // The folder is made before TMPDIR changes, so it lies in the usual temporary folder and not
  // inside itself.
  OwnTemporaryFolder() : dir_(make_temp_dir()) {
    const char* old = std::getenv("TMPDIR");
    // Copied into a string, because the setenv below may invalidate the pointer that getenv
    // returned.
    if (old != nullptr) old_ = old;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  ~OwnTemporaryFolder() {
    // A variable that was not set before is removed again. Setting it to an empty value would
    // leave the environment different for later tests.
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_;
  // Empty when TMPDIR was not set at the start.
  std::optional<std::string> old_;
};

// Three ways for a package to be given up although bytes keep coming. Besides the error, each
// round checks that nothing is left behind, neither next to the application nor in the temporary
// folder.
TEST_F(UpdaterServiceTest, ADownloadThatCrawlsOrOutgrowsItsLimitIsGivenUp) {
  const Bytes package = read_bytes("/bin/false");  // some 40 KB
  // Must come before the first call of leftover_packages() and before any download, since both go
  // by TMPDIR.
  OwnTemporaryFolder temporary;
  const auto before = leftover_packages();
  // In the drips case some 40 KB in 400 pieces makes about 100 bytes every 0.1 seconds, or 1000 a
  // second: no pause is long enough for the stall limit, but the rate is a quarter of the required
  // one. The other two set the size limit one byte below the package, once with the length
  // announced, so it can be refused early, and once without, so the bytes must be counted as they
  // arrive.
  struct Case {
    const char* name;
    Json route;  // how the package route answers
    std::uint64_t package_bytes;
    const char* error;
    double at_least;  // seconds the limit lets pass first
  } cases[] = {
      // Never a second without bytes, but under 4000 bytes a second.
      {"drips", {{"pieces", 400}, {"every", 0.1}}, package.size(), "too slow: less than 4000 bytes a second over 1 seconds", 1.0},
      {"announced too large", Json::object(), package.size() - 1, "the answer is larger than", 0},
      {"too large without a length", {{"content_length", false}}, package.size() - 1, "the answer is larger than", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // make_service() uses fixed limits, so the service is built by hand here with a size limit
    // that depends on the case.
    updater::RequestLimits limits = short_limits();
    limits.package_bytes = c.package_bytes;
    Service service = make_updater_service({server_->ca_pem(), app_, limits});
    service.setup(host_, Json{{"endpoints", Json::array({endpoint()})}, {"pubkey", keys_->pubkey_base64()}});
    const Bytes original = read_bytes(app_);
    const std::string name = "limit-" + std::to_string(++n);
    std::string signature = publish(name, package, *keys_);
    routes_["/pkg/" + name].update(c.route);
    server_->set_routes(routes_);
    Json rid = find_update(service, name, signature);
    auto start = Clock::now();
    Outcome out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
    double took = seconds_since(start);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->rfind("error sending request for url (" + server_->base() + "/pkg/" + name + "): ", 0), 0u)
        << *out.error;
    EXPECT_NE(out.error->find(c.error), std::string::npos) << *out.error;
    EXPECT_GE(took, c.at_least * 0.9);
    EXPECT_LT(took, c.at_least + 10);
    EXPECT_TRUE(host_.channels.back()->ended);
    EXPECT_EQ(read_bytes(app_), original);
    // One entry, the application itself: no half-written file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(app_dir_), fs::directory_iterator()), 1);
    // Compares the lists of paths and not just their number.
    EXPECT_EQ(leftover_packages(), before);
  }
}

// ---- download and install ----

TEST_F(UpdaterServiceTest, SignedExecutableReplacesTheApplication) {
  const Bytes package = read_bytes("/bin/false");
  // minisign can sign a hash of the file or, in the legacy form, the file itself. Both must be
  // accepted for the same package.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    // The first round leaves the new executable in place, and the second would otherwise install
    // over an identical file and prove nothing.
    fs::copy_file("/bin/true", app_, fs::copy_options::overwrite_existing);
    Service service = make_service({endpoint()});
    Json rid = find_update(service, "app-new", publish("app-new", package, *keys_, legacy));

    Outcome out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_TRUE(out.value.is_null());

    // Started, one Progress per block adding up to the package, Finished.
    const auto& channel = *host_.channels.back();
    // Three is the least possible: Started, one Progress and Finished. The number of blocks in
    // between is left open.
    ASSERT_GE(channel.messages.size(), 3u);
    EXPECT_EQ(channel.messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
    EXPECT_EQ(channel.messages.back(), (Json{{"event", "Finished"}}));
    size_t total = 0;
    // Skips the first and the last message, which were compared above. With five messages it
    // visits 1, 2 and 3.
    for (size_t i = 1; i + 1 < channel.messages.size(); ++i) {
      EXPECT_EQ(channel.messages[i]["event"], "Progress");
      total += channel.messages[i]["data"]["chunkLength"].get<size_t>();
    }
    EXPECT_EQ(total, package.size());
    EXPECT_TRUE(channel.ended);

    EXPECT_EQ(read_bytes(app_), package);
    struct stat st {};
    ASSERT_EQ(::stat(app_.c_str(), &st), 0);
    // The downloaded file has to end up executable, whatever mode it was first written with.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Running it proves more than equal bytes: /bin/true would have given 0, and a file that
    // cannot be run gives a status other than 1.
    int status = std::system(app_.c_str());  // now /bin/false
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // No backup or temporary file may stay next to the application after a successful install
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(app_dir_), fs::directory_iterator()), 1);
  }
}

// In every case the release and the address are in order and the package is there to fetch, so the
// refusal comes from the signature alone. The application must stay as it was, with nothing added
// to its folder.
TEST_F(UpdaterServiceTest, NothingIsInstalledWhenTheSignatureFails) {
  const Bytes original = read_bytes(app_);
  const Bytes package = read_bytes("/bin/false");
  Service service = make_service({endpoint()});

  struct Case {
    const char* file;
    // Publishes the package and spoils one thing about it, then returns the signature that the
    // release will announce.
    std::function<std::string(const std::string& file)> publish;  // gives the signature
    const char* error_start;
  } cases[] = {
      {"changed-after-signing",
       [&](const std::string& file) {
         // Signed first and changed afterwards. The other order would give a valid signature of
         // the changed bytes.
         std::string sig = publish(file, package, *keys_);
         Bytes changed = package;
         // Flips a single bit in the middle, so the length stays the same and a size check could
         // not catch it.
         changed[changed.size() / 2] ^= 0x01;
         write_bytes(*dir_ / file, changed);
         return sig;
       },
       "the package signature does not match"},
      {"signed-with-other-key", [&](const std::string& file) { return publish(file, package, *other_keys_); },
       "the package was signed with a different key"},
      {"trusted-comment-changed",
       [&](const std::string& file) {
         publish(file, package, *keys_);
         // publish() leaves the signature file next to the package, where it can be edited as
         // text.
         fs::path sig_file = *dir_ / (file + ".minisig");
         std::string text = read_text(sig_file);
         // The text is the one minisign_sign() passes as trusted comment. The replacement has the
         // same length, and the signature of the package itself stays valid, so only the check of
         // the comment can fail.
         text.replace(text.find("test package"), 12, "test pockage");
         write_bytes(sig_file, Bytes(text.begin(), text.end()));
         return base64_of_file(sig_file);
       },
       "the signature's trusted comment does not verify"},
      {"signature-not-base64",
       [&](const std::string& file) {
         publish(file, package, *keys_);
         // The check passes such a signature along without complaint; decoding it is the business
         // of the download, where the error is expected.
         return std::string("not base64!");
       },
       "The signature could not be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Has to run before find_update(), which puts the returned signature into the release.
    std::string signature = c.publish(c.file);
    Json rid = find_update(service, c.file, signature);
    Outcome out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->rfind(c.error_start, 0), 0u) << *out.error;
    EXPECT_TRUE(host_.channels.back()->ended);
    EXPECT_EQ(read_bytes(app_), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(app_dir_), fs::directory_iterator()), 1);
  }
}

TEST_F(UpdaterServiceTest, DownloadWithoutContentLengthStartsWithNull) {
  const Bytes package = read_bytes("/bin/false");
  Service service = make_service({endpoint()});
  // The last false leaves out the Content-Length header; the one before it selects the prehashed
  // signature.
  Json rid = find_update(service, "nolength", publish("nolength", package, *keys_, false, false));
  Outcome out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  ASSERT_FALSE(out.error) << *out.error;
  // The key is still sent, with null for an unknown length, so a listener can tell that from a
  // length of zero.
  EXPECT_EQ(host_.channels.back()->messages.front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  EXPECT_EQ(read_bytes(app_), package);
}

TEST_F(UpdaterServiceTest, DownloadFailures) {
  const Bytes original = read_bytes(app_);
  Service service = make_service({endpoint()});

  // Nothing is published under this name, so the check succeeds and the package request gets a
  // 404.
  Json rid = find_update(service, "absent", "c2ln");
  Outcome out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  EXPECT_EQ(out.error.value_or(""), "Download request failed with status: 404 Not Found");
  // The channel was opened but heard nothing: Started is not sent for an answer with a failure
  // status.
  EXPECT_TRUE(host_.channels.back()->messages.empty());

  const std::string text = "#!/bin/sh\necho not an executable package\n";
  // Signed with the right key, so the signature cannot be what stops it. The refusal comes from
  // the look at the file's format.
  rid = find_update(service, "script", publish("script", Bytes(text.begin(), text.end()), *keys_));
  out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  EXPECT_EQ(out.error.value_or(""), "invalid updater binary format");

  // A body cut short of its announced length: the transfer fails, and the
  // channel never hears Finished.
  const std::uint64_t announced = 2 * read_bytes("/bin/false").size();
  rid = find_update(service, "cut", publish("cut", read_bytes("/bin/false"), *keys_, false, Json(announced)));
  out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  EXPECT_EQ(out.error.value_or("").rfind("error sending request for url (" + server_->base() + "/pkg/cut)", 0), 0u)
      << out.error.value_or("");
  const auto& cut = host_.channels.back()->messages;
  ASSERT_FALSE(cut.empty());
  // Started repeats the announced length, since the shortfall cannot be known when the head
  // arrives.
  EXPECT_EQ(cut.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", announced}}}}));
  EXPECT_NE(cut.back()["event"], "Finished");

  // Packages travel over https only, also after a redirect.
  const std::string plain = "http://localhost:" + std::to_string(server_->port()) + "/pkg/plain";
  const std::string signature = publish("plain", read_bytes("/bin/false"), *keys_);
  // Served by hand because find_update() always builds an https address. The check accepts the
  // plain one; it is the download that refuses it.
  serve_release({{"version", "0.0.4"}, {"url", plain}, {"signature", signature}});
  rid = invoke(host_, service, "check", {{"target", "linux"}}).value.at("rid");
  out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  EXPECT_EQ(out.error.value_or(""),
            "refused to download the update from " + plain + ": the package address must use https");
  EXPECT_TRUE(host_.channels.back()->messages.empty());
  // Here the address in the release is https and passes the first test, so the refusal has to come
  // while the redirect is being followed.
  routes_["/pkg/moved"] = {{"status", 302}, {"location", plain}};
  server_->set_routes(routes_);
  rid = find_update(service, "moved", signature);
  out = invoke(host_, service, "download_and_install", {{"rid", rid}, {"onEvent", channel_arg()}});
  EXPECT_NE(out.error.value_or("").find("refused the redirect to " + plain), std::string::npos)
      << out.error.value_or("");

  // An id that was never handed out. It fails when the resource is looked up, before any request
  // could be made.
  out = invoke(host_, service, "download_and_install", {{"rid", 999}, {"onEvent", channel_arg()}});
  EXPECT_EQ(out.error.value_or(""), "resource id 999 is invalid");
  // One comparison for the whole test: none of the failures above may have touched the
  // application.
  EXPECT_EQ(read_bytes(app_), original);
}

TEST_F(UpdaterServiceTest, DownloadThenInstallSeparately) {
  const Bytes original = read_bytes(app_);
  const Bytes package = read_bytes("/bin/false");
  Service service = make_service({endpoint()});
  Json rid = find_update(service, "split", publish("split", package, *keys_));

  Outcome downloaded = invoke(host_, service, "download", {{"rid", rid}, {"onEvent", channel_arg()}});
  ASSERT_FALSE(downloaded.error) << *downloaded.error;
  // The download answers with the id of a second resource, which holds the bytes until install
  // asks for them.
  ASSERT_TRUE(downloaded.value.is_number_unsigned());
  // Downloading alone must not change the application; that is left to the separate install call.
  EXPECT_EQ(read_bytes(app_), original);
  // Requests are logged oldest first, so the last one is the package and not the check. It asks
  // for a byte stream, where the check asked for JSON.
  EXPECT_EQ(server_->requests().back()["path"], "/pkg/split");
  EXPECT_EQ(server_->requests().back()["headers"]["accept"], "application/octet-stream");

  // Needs both ids: the update the package belongs to and the downloaded bytes. Swapping them
  // would name resources of the wrong type.
  Outcome installed = invoke(host_, service, "install", {{"updateRid", rid}, {"bytesRid", downloaded.value}});
  ASSERT_FALSE(installed.error) << *installed.error;
  EXPECT_EQ(read_bytes(app_), package);
}

}  // namespace
}  // namespace tsl::testing
