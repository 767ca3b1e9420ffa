// Drives the bridge in a real WebKit web view: a small page served from the
// application scheme calls host commands, listens to events and reads a
// channel, then reports. With --bench it times round trips instead.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "config/context.h"
#include "core/host.h"
#include "os/os_service.h"
#include "permissions/permission_set.h"

namespace tsl {
namespace {

// A fixed set of threads takes tasks from one shared queue, first in, first out. The mutex guards
// tasks_ and stop_, and the destructor blocks until the queue is empty and every thread has
// returned.
class WorkerPool {
 public:
  explicit WorkerPool(int n) {
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
  }
  ~WorkerPool() {
    {
      // Setting the flag under the lock keeps a worker from testing the wait condition just before
      // the change and then sleeping through the notification.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping and after each wake-up, so a task posted before
        // the thread got here is found and a spurious wake-up does no harm.
        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        // Stopping alone is not enough to leave: tasks still queued when the destructor starts are
        // run first.
        if (stop_ && tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the lock released, so other workers can take tasks meanwhile and a task may
      // itself call post.
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

struct HarnessWindow : Window {
  std::string label() const override { return "main"; }
  void minimize() override {}
  void toggle_maximize() override {}
  void close() override {}
  void start_dragging() override {}
};

// Connects the Host interface to the real bridge, the GTK main loop and a worker pool. Both bridge
// and exit_code are shared with run(), which sets the first before the page loads and returns the
// second after the loop ends.
class HarnessHost : public Host {
 public:
  HarnessHost() {
    ctx.identity.product_name = "Tessolane Screenwriting";
    // The check page compares the answer of plugin:app|version with this exact text, so the two
    // must change together.
    ctx.identity.version = "0.0.3";
    ctx.identity.identifier = "tessolane-screenwriting";
  }
  const AppContext& context() const override { return ctx; }
  ResourceTable& resources() override { return table; }
  void emit(const std::string& e, const Json& p, const EventTarget& t) override { bridge->emit(e, p, t); }
  std::shared_ptr<Channel> channel(const Json& arg) override { return bridge->channel(arg); }
  void post_to_main(std::function<void()> task) override {
    // The task is moved to the heap because it must outlive this call; the last argument deletes
    // it once GLib is done with it. On a thread that already owns the main context GLib runs the
    // task at once, before post_to_main returns, so callers can't count on it being deferred.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          // Removes the source after one run; otherwise the same task would be called again.
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  void run_on_worker(std::function<void()> task) override { pool.post(std::move(task)); }
  Window* window(const std::string& label) override { return label == "main" ? &main_window : nullptr; }
  void request_exit(int code) override {
    // The code is stored before the loop is told to quit, since run() reads it as soon as gtk_main
    // returns. Quitting goes through post_to_main so that it happens on the main thread whichever
    // thread asks.
    exit_code = code;
    post_to_main([] { gtk_main_quit(); });
  }
  void request_restart() override {}
  [[noreturn]] void exit_now(int code) override { std::_Exit(code); }

  AppContext ctx;
  ResourceTable table;
  // More than one thread is needed: the check page starts a 200 ms and a 0 ms call together and
  // expects the second to answer first.
  WorkerPool pool{4};
  HarnessWindow main_window;
  // Not owned. It stays null until run() has built the Bridge, and emit and channel use it without
  // a check, so neither may be called earlier.
  Bridge* bridge = nullptr;
  // Starts as failure: a run that ends without the page calling process|exit, such as a timeout,
  // returns 1.
  int exit_code = 1;
};

// Builds a spec whose second field is true; the specs written out by hand below pass false.
CommandSpec worker(CommandHandler run) { return {std::move(run), true}; }

// Stand-ins for the services behind granted keys.
void add_harness_services(ServiceList& services) {
  Service fs;
  fs.name = "fs";
  // Writes no file. It echoes the body size, the raw flag and the path header so the page can
  // check that they arrived unchanged, with the percent-encoding still in place. A missing header
  // comes back as an empty path.
  fs.commands["write_file"] = worker([](Host&, Call& call) {
    auto path = call.args.headers.find("path");
    call.reply->ok({{"size", call.args.body.size()},
                    {"raw", call.args.raw},
                    {"path", path == call.args.headers.end() ? "" : path->second}});
  });
  fs.commands["read_file"] = worker([](Host&, Call& call) {
    Bytes data(arg_u64(call, "size"));
    // Byte i is i * 7 cut to eight bits, a pattern the page can work out for itself: byte 999 is
    // 6993, which leaves 81.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    call.reply->bytes(std::move(data));
  });
  fs.commands["exists"] = worker([](Host&, Call& call) {
    // The page picks the delay and the value, so it decides which of two calls finishes first and
    // can tell the answers apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(arg_u64(call, "delay")));
    call.reply->ok(require_arg(call, "value"));
  });
  services.add(std::move(fs));

  Service store;
  store.name = "store";
  store.commands["get"] = {[](Host&, Call& call) { call.reply->ok(Json::array({nullptr, false})); }, false};
  // Both pages deliver their final report through this command. It prints the value as indented
  // JSON and flushes, so the text is out before the exit call that follows.
  store.commands["set"] = {[](Host&, Call& call) {
                             std::printf("%s\n", require_arg(call, "value").dump(2).c_str());
                             std::fflush(stdout);
                             call.reply->ok(nullptr);
                           },
                           false};
  services.add(std::move(store));

  Service updater;
  updater.name = "updater";
  // Here rid is simply the number of progress messages to send. With 50, the messages take the
  // numbers 0 to 49 and the end message takes 50, which is what the check page expects.
  updater.commands["download_and_install"] = worker([](Host& host, Call& call) {
    auto channel = host.channel(require_arg(call, "onEvent"));
    std::uint64_t count = arg_u64(call, "rid");
    for (std::uint64_t i = 0; i < count; ++i) channel->send({{"event", "Progress"}, {"data", {{"chunkLength", i}}}});
    channel->end();
    call.reply->ok(nullptr);
  });
  services.add(std::move(updater));

  Service process;
  process.name = "process";
  process.commands["exit"] = {[](Host& host, Call& call) {
                                // The page gets its answer before the exit is requested, because
                                // the main loop may stop soon after.
                                call.reply->ok(nullptr);
                                host.request_exit(static_cast<int>(arg_u64(call, "code")));
                              },
                              false};
  services.add(std::move(process));
}

// The first load starts a 400 ms call and leaves for ?run after 50 ms. The second load waits 600
// ms, so the late answer comes up while the new page is already there and must not disturb it. The
// checks then run one after another and collect "ok" or a failure text in results. The report goes
// out through store|set, and process|exit ends the run with 1 if a check failed. If the script
// stops before that last call, the timeout in run() ends the run with the initial exit code 1.
const char* kCheckPage = R"HTML(<!doctype html><html><body><script type="module">
window.addEventListener("unhandledrejection", (e) => console.log("unhandled: " + e.reason));
const B = window.__HOST_BRIDGE__;
const results = {};
const check = (name, ok, detail) => { results[name] = ok ? "ok" : "FAILED " + JSON.stringify(detail); };
const error = (p) => p.then((v) => ({ resolved: v }), (e) => e);

if (location.search !== "?run") {
  // A slow call whose page is gone before it answers.
  B.invoke("plugin:fs|exists", { delay: 400, value: "late" }).catch(() => {});
  setTimeout(() => location.replace("index.html?run"), 50);
} else {
  await new Promise((r) => setTimeout(r, 600));
  const version = await B.invoke("plugin:app|version");
  check("version", version === "0.0.3", version);
  check("metadata", B.metadata.currentWindow.label === "main" && B.metadata.currentWebview.label === "main");
  check("os info", window.__HOST_OS_INFO__.platform === "linux" && window.__HOST_OS_INFO__.eol === "\n", window.__HOST_OS_INFO__);
  let replaced = false;
  try { window.__HOST_BRIDGE__ = {}; replaced = window.__HOST_BRIDGE__ !== B; } catch (e) {}
  check("bridge not writable", !replaced);

  const acl = await error(B.invoke("plugin:shell|execute", { cmd: "x" }));
  check("acl refusal", acl === "Command plugin:shell|execute not allowed by ACL", acl);
  const tray = await error(B.invoke("plugin:tray|new"));
  check("absent service", tray === "plugin tray not found", tray);
  const scope = await error(B.invoke("plugin:fs|scope-app-index"));
  check("absent command", scope === "Command scope-app-index not found", scope);
  const bare = await error(B.invoke("get_version"));
  check("no plugin prefix", bare === "Command get_version not found", bare);
  const missing = await error(B.invoke("plugin:fs|read_file", {}));
  check("missing key", missing === "command read_file missing required key size", missing);

  const body = new Uint8Array(1 << 20).map((_, i) => i & 255);
  const written = await B.invoke("plugin:fs|write_file", body, { headers: { path: encodeURIComponent("scripts/a b.tslnx") } });
  check("raw body and headers", written.size === 1 << 20 && written.raw === true && written.path === "scripts%2Fa%20b.tslnx", written);
  // Markup and style sheets send GETs: they must never become calls.
  const got = await fetch("ipc://localhost/plugin%3Aprocess%7Cexit", { method: "GET" }).then(async (r) => [r.status, await r.text()]);
  check("GET runs nothing", got[0] === 405 && got[1] === '"method GET not allowed: commands are called with POST"', got);
  const read = new Uint8Array(await B.invoke("plugin:fs|read_file", { size: 1000 }));
  check("raw result", read.length === 1000 && read[999] === ((999 * 7) & 255), read.length);

  const slow = B.invoke("plugin:fs|exists", { delay: 200, value: "first" });
  const quick = B.invoke("plugin:fs|exists", { delay: 0, value: "second" });
  const order = [];
  slow.then((v) => order.push(v));
  quick.then((v) => order.push(v));
  await Promise.all([slow, quick]);
  check("answers in any order", order.join() === "second,first" && (await slow) === "first", order);

  const heard = [];
  const handler = B.transformCallback((e) => heard.push(e));
  const eventId = await B.invoke("plugin:event|listen", { event: "deep-link://new-url", target: { kind: "Any" }, handler });
  const second = B.transformCallback((e) => heard.push(e));
  const secondId = await B.invoke("plugin:event|listen", { event: "deep-link://new-url", target: "main", handler: second });
  await B.invoke("plugin:event|emit", { event: "deep-link://new-url", payload: ["tessolane-auth://x"] });
  await new Promise((r) => setTimeout(r, 100));
  check("event delivery", heard.length === 2 && heard[0].id === eventId && heard[1].id === secondId &&
        heard[0].event === "deep-link://new-url" && heard[0].payload[0] === "tessolane-auth://x", heard);
  await B.invoke("plugin:event|unlisten", { event: "deep-link://new-url", eventId });
  await B.invoke("plugin:event|emit", { event: "deep-link://new-url", payload: [] });
  await new Promise((r) => setTimeout(r, 100));
  check("unlisten", heard.length === 3 && heard[2].id === secondId, heard.length);

  const messages = [];
  let ended = null;
  const channel = B.transformCallback((m) => { if (m.end) ended = m.index; else messages.push(m.index); });
  await B.invoke("plugin:updater|download_and_install", { rid: 50, onEvent: { __channel__: channel } });
  await new Promise((r) => setTimeout(r, 100));
  check("channel", messages.length === 50 && ended === 50, { count: messages.length, ended });

  await B.invoke("plugin:store|set", { key: "report", value: results });
  const failed = Object.values(results).some((v) => v !== "ok");
  await B.invoke("plugin:process|exit", { code: failed ? 1 : 0 });
}
</script></body></html>)HTML";

// Each time() call first runs one batch without measuring it, then takes one mean per batch and
// reports the median and the smallest mean. With 50 batches of 40, that is 50 samples from 2000
// measured calls, and the median is the sample at index 25 after sorting. The report leaves
// through store|set and the exit code is 0 whatever the figures are.
const char* kBenchPage = R"HTML(<!doctype html><html><body><script type="module">
const B = window.__HOST_BRIDGE__;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
// The page clock is coarse, so each sample is the mean of a batch of calls.
async function time(batches, perBatch, fn) {
  for (let i = 0; i < perBatch; i++) await fn();
  const xs = [];
  for (let b = 0; b < batches; b++) {
    const t = performance.now();
    for (let i = 0; i < perBatch; i++) await fn();
    xs.push((performance.now() - t) / perBatch);
  }
  return { median_ms: +median(xs).toFixed(3), min_ms: +Math.min(...xs).toFixed(3), calls: batches * perBatch };
}
const body = new Uint8Array(1 << 20).map((_, i) => i & 255);
const report = {
  // The engine's own floor: plain fetches from the page's scheme.
  "reference: fetch of 1 byte from the page's scheme": await time(50, 40, () => fetch("tessolane://localhost/small").then((r) => r.arrayBuffer())),
  "reference: fetch of 1 MiB from the page's scheme": await time(10, 3, () => fetch("tessolane://localhost/big").then((r) => r.arrayBuffer())),
  "small JSON command (plugin:app|version)": await time(50, 40, () => B.invoke("plugin:app|version")),
  "1 MiB byte body to the host": await time(30, 5, () => B.invoke("plugin:fs|write_file", body, { headers: { path: "x" } })),
  "1 MiB byte result from the host": await time(10, 3, () => B.invoke("plugin:fs|read_file", { size: 1 << 20 })),
};
await B.invoke("plugin:store|set", { key: "bench", value: report });
await B.invoke("plugin:process|exit", { code: 0 });
</script></body></html>)HTML";

// The registered user data is the HTML text to serve. Every path other than /big and /small gets
// that page, and the path comes without the query, so index.html and index.html?run load the same
// document.
void serve_page(WebKitURISchemeRequest* request, gpointer page) {
  // Plain resources for the benchmark's reference figures.
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/big" || path == "/small") {
    // Static, because the memory stream reads these bytes in place and gets no free function; they
    // must still exist when the web view reads them after this function has returned.
    static const std::string big(1 << 20, 'x'), small = "x";
    const std::string& data = path == "/big" ? big : small;
    GInputStream* stream = g_memory_input_stream_new_from_data(data.data(), static_cast<gssize>(data.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(data.size()), "application/octet-stream");
    // Drops only this function's reference; the request holds its own while it reads.
    g_object_unref(stream);
    return;
  }
  const char* html = static_cast<const char*>(page);
  // The page is a string literal, so it too can be read in place for as long as the process runs.
  GInputStream* stream = g_memory_input_stream_new_from_data(html, static_cast<gssize>(strlen(html)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(strlen(html)), "text/html");
  g_object_unref(stream);
}

// Puts host, services, bridge and view together, then hands control to the GTK loop until the page
// asks to exit or time runs out. The bridge is set up on the context and the view before the page
// is loaded.
int run(bool bench) {
  HarnessHost host;
  ServiceList services;
  services.add(make_os_service());
  for (auto& s : make_builtin_services()) services.add(std::move(s));
  add_harness_services(services);
  auto permissions = make_permission_set("/nonexistent/tessolane-harness");
  Bridge bridge(host, services, *permissions);
  // The Bridge needs the host in its constructor, so the pointer back can only be filled in
  // afterwards; this must happen before a page can make a call.
  host.bridge = &bridge;

  WebKitWebContext* context = webkit_web_context_get_default();
  // The cast only fits the pointer to the user-data type; serve_page turns it back to const and
  // just reads it. No destroy function is given because the page is a literal.
  webkit_web_context_register_uri_scheme(context, "tessolane", serve_page,
                                         const_cast<char*>(bench ? kBenchPage : kCheckPage), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tessolane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tessolane");
  bridge.attach_context(context);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Page errors show up in the test's output.
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  // Comes before the load because the page's script reads window.__HOST_BRIDGE__ straight away.
  // The label has to be "main": the page checks it in the metadata and HarnessHost::window knows
  // no other.
  bridge.attach_view(view, "main");
  webkit_web_view_load_uri(view, "tessolane://localhost/index.html");
  gtk_widget_show_all(window);

  // Ends a run whose page never reports, after 20 seconds or 120 for the longer benchmark. It
  // leaves exit_code alone, so the result is still the initial 1.
  g_timeout_add_seconds(bench ? 120 : 20, [](gpointer) {
    std::fprintf(stderr, "harness: timed out\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  return host.exit_code;
}

}  // namespace
}  // namespace tsl

int main(int argc, char** argv) {
  // Read before gtk_init, which may take the options it knows out of argc and argv.
  bool bench = argc > 1 && std::string(argv[1]) == "--bench";
  gtk_init(&argc, &argv);
  return tsl::run(bench);
}
