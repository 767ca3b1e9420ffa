/*
 * Checks the data side of the event and channel code without opening a web view. Names and targets
 * are tried as plain function calls. EventRegistry is driven through listen, deliveries and
 * clear_page, where the page number ties a listener to its page and the event id fixes its place
 * in the delivery order. NumberedChannel gets a sink that stores what it is handed, so the tests
 * can read back the numbering, also when several threads send at once. The last test compares the
 * exact script text that carries JSON to a page callback.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bridge/channel.h"
#include "bridge/events.h"

namespace tsl {
namespace {

using K = EventTarget::Kind;

TEST(EventNames, AllowedCharacters) {
  for (const char* ok : {"deep-link://new-url", "store://change", "a_b:c/d-e", "X9"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (const char* bad : {"a b", "a.b", "é", "a|b", "a\n"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(EventTargets, ParseAndMatch) {
  // A null target means Any, a bare string means AnyLabel with that label, and an object must
  // carry a known kind.
  EXPECT_EQ(parse_event_target(nullptr)->kind, K::Any);
  auto text = parse_event_target("main");
  EXPECT_EQ(text->kind, K::AnyLabel);
  EXPECT_EQ(text->label, "main");
  EXPECT_EQ(parse_event_target(Json{{"kind", "App"}})->kind, K::App);
  EXPECT_EQ(parse_event_target(Json{{"kind", "Window"}, {"label", "main"}})->label, "main");
  // Window needs a label while App above parses without one, so this object is refused instead of
  // getting an empty label.
  EXPECT_FALSE(parse_event_target(Json{{"kind", "Window"}}));
  EXPECT_FALSE(parse_event_target(Json{{"kind", "Nope"}}));
  EXPECT_FALSE(parse_event_target(5));

  struct Case {
    EventTarget listener, emitted;
    bool heard;
  };
  // Any on either side matches everything. AnyLabel "main" matches a Webview labelled "main" in
  // both directions, but not App, which has no label to compare. Window and Webview stay apart
  // even when their labels are equal.
  const Case cases[] = {
      {{K::Any, ""}, {K::Window, "main"}, true},
      {{K::Window, "main"}, {K::Any, ""}, true},
      {{K::Window, "main"}, {K::Window, "main"}, true},
      {{K::Window, "main"}, {K::Window, "other"}, false},
      {{K::Window, "main"}, {K::Webview, "main"}, false},
      {{K::AnyLabel, "main"}, {K::Webview, "main"}, true},
      {{K::Webview, "main"}, {K::AnyLabel, "main"}, true},
      {{K::AnyLabel, "main"}, {K::App, ""}, false},
      {{K::App, ""}, {K::App, ""}, true},
      {{K::App, ""}, {K::Window, "main"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(target_matches(c.listener, c.emitted), c.heard)
        << int(c.listener.kind) << c.listener.label << " / " << int(c.emitted.kind) << c.emitted.label;
}

TEST(EventRegistry, DeliversInEventIdOrderAndForgetsReloadedPages) {
  EventRegistry registry;
  auto a = registry.listen(1, "e", {K::Any, ""}, 10);
  auto b = registry.listen(2, "e", {K::Window, "main"}, 20);
  registry.listen(1, "other", {K::Any, ""}, 30);
  auto c = registry.listen(1, "e", {K::App, ""}, 40);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);

  // A default-made target reaches the Any, Window and App listeners alike. The listener on "other"
  // stays out because the event name differs.
  auto all = registry.deliveries("e", {});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].event_id, a);
  EXPECT_EQ(all[1].event_id, b);
  EXPECT_EQ(all[2].event_id, c);
  EXPECT_EQ(all[1].page, 2u);
  EXPECT_EQ(all[1].handler, 20u);

  // Listener c is of kind App, so an emission to window "main" leaves only a and b.
  auto to_window = registry.deliveries("e", {K::Window, "main"});
  ASSERT_EQ(to_window.size(), 2u);
  EXPECT_EQ(to_window[1].event_id, b);

  // Page 1 owns a, c and the "other" listener; only b, owned by page 2, is left for "e".
  registry.clear_page(1);
  auto left = registry.deliveries("e", {});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].page, 2u);
  EXPECT_GT(registry.listen(1, "e", {}, 1), c);  // ids stay unique in the run
}

TEST(NumberedChannel, NumbersMessagesAndEndsOnce) {
  std::vector<Json> sent;
  NumberedChannel channel([&](Json m) { sent.push_back(std::move(m)); });
  channel.send("a");
  channel.send(Json{{"chunkLength", 5}});
  channel.end();
  // A second end and a send after the end are dropped silently, so three messages arrive and not
  // five.
  channel.end();
  channel.send("late");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], Json({{"index", 0}, {"message", "a"}}));
  EXPECT_EQ(sent[1], Json({{"index", 1}, {"message", {{"chunkLength", 5}}}}));
  // The end message takes the next number, here 2 after messages 0 and 1, which tells the receiver
  // how many messages came before it.
  EXPECT_EQ(sent[2], Json({{"end", true}, {"index", 2}}));
}

TEST(NumberedChannel, SendsFromManyThreadsGetEveryNumberOnce) {
  std::vector<std::uint64_t> indices;
  // The sink appends to a plain vector without a lock, so this test relies on the channel calling
  // it from one thread at a time.
  NumberedChannel channel([&](Json m) { indices.push_back(m["index"].get<std::uint64_t>()); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) channel.send(i);
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(indices.size(), 1000u);
  // Position i must hold number i: numbers are not just unique, they also reach the sink in rising
  // order.
  for (std::uint64_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], i);
}

TEST(CallbackScript, HandsJsonToThePageCallback) {
  EXPECT_EQ(callback_script(3, Json{{"event", "e"}, {"id", 1}, {"payload", nullptr}}),
            R"(window.__HOST_BRIDGE__.runCallback(3,{"event":"e","id":1,"payload":null});)");
  // Invalid UTF-8 is replaced instead of failing the delivery.
  EXPECT_NE(callback_script(1, std::string("\xff")).find("\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
}  // namespace tsl
