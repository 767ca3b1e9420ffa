/*
 * Serves the page's calls over a custom URI scheme and sends events and channel messages into the
 * page as scripts. A call is recorded as pending under its view's current page id, its body is
 * read, and dispatch gets it with a reply; the answer comes back through post_to_main and finishes
 * the recorded request. A committed load or a lost web process gives the view a new page id, which
 * clears the old page's listeners and fails its waiting requests. Callbacks hold the shared state
 * weakly, so they may outlast the bridge.
 */
#include "bridge/bridge.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <random>

#include "bridge/answer.h"
#include "bridge/builtin_services.h"
#include "bridge/call_args.h"
#include "bridge/channel.h"
#include "bridge/command_key.h"
#include "bridge/dispatch.h"
#include "bridge/events.h"
#include "bridge/page_scripts.h"
#include "permissions/permission_set.h"

namespace tsl {

namespace {

constexpr const char* kIpcScheme = "ipc";

struct RequestRef {
  WebKitURISchemeRequest* request = nullptr;
  std::string key;
};

using PendingHandle = std::shared_ptr<RequestRef>;

// Takes a reference on the request so that it outlives the scheme callback; the deleter gives it
// back when the last copy of the handle goes.
PendingHandle hold_request(WebKitURISchemeRequest* request, std::string key) {
  g_object_ref(request);
  return PendingHandle(new RequestRef{request, std::move(key)}, [](RequestRef* ref) {
    g_object_unref(ref->request);
    delete ref;
  });
}

SoupMessageHeaders* cors_headers() {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kApplicationOrigin);
  return headers;
}

// Takes over the caller's references to body and headers. The body's is dropped at the end, since
// the stream holds its own, and the headers' passes to the response, so neither may be used after
// the call.
void finish(WebKitURISchemeRequest* request, guint status, const char* content_type,
            GBytes* body, SoupMessageHeaders* headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  if (content_type) {
    // The header list replaces the content type set apart, so it goes in both.
    soup_message_headers_replace(headers, "Content-Type", content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type);
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The bytes point into the string without a copy. The pointer is taken after the move to the heap,
// because a short string keeps its characters inside the object itself.
GBytes* text_bytes(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

void finish_with_answer(WebKitURISchemeRequest* request, Answer answer) {
  switch (answer.kind) {
    case Answer::Kind::Bytes: {
      auto* owned = new Bytes(std::move(answer.bytes));
      GBytes* body = g_bytes_new_with_free_func(
          owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
      finish(request, 200, "application/octet-stream", body, cors_headers());
      return;
    }
    case Answer::Kind::Json:
    case Answer::Kind::Error: {
      // With the replace handler, invalid UTF-8 in a string turns into U+FFFD; the default handler
      // would throw and leave the request unfinished.
      std::string text = answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
      guint status = answer.kind == Answer::Kind::Json ? 200 : 400;
      finish(request, status, "application/json", text_bytes(std::move(text)), cors_headers());
      return;
    }
  }
}

// Reads a request body in pieces from the main loop, so a large body never
// holds the window up; stops at the limit. `done` gets the bytes, or none
// with the refusal text.
class BodyReader {
 public:
  using Done = std::function<void(std::optional<Bytes>, std::string)>;

  // The reader deletes itself in finish. done may run before start returns or later from the main
  // loop, and a request without a body gives it empty bytes, not a refusal.
  static void start(WebKitURISchemeRequest* request, Done done) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) {
      done(Bytes{}, {});
      return;
    }
    auto* reader = new BodyReader(stream, std::move(done));
    reader->start_reading();
  }

 private:
  static constexpr gsize kChunk = 256 * 1024;

  // Nearly every call carries a few bytes, held in memory: those are read at
  // once, as quick as before. Only what lies beyond the first piece waits
  // for the main loop.
  void start_reading() {
    guint8 buffer[16 * 1024];
    // Each round adds at most 16 KiB, so 16 full reads reach the 256 KiB of the first piece and
    // next takes over. An earlier read of 0 bytes is the end of the body.
    while (body_.size() < kChunk) {
      GError* error = nullptr;
      gssize n = g_input_stream_read(stream_, buffer, sizeof buffer, nullptr, &error);
      if (n < 0) {
        fail_with(error);
        return;
      }
      if (n == 0) {
        finish(std::move(body_), {});
        return;
      }
      body_.insert(body_.end(), buffer, buffer + n);
    }
    next();
  }

  void fail_with(GError* error) {
    std::string text = std::string("could not read the request body: ") + (error ? error->message : "");
    if (error) g_error_free(error);
    finish(std::nullopt, std::move(text));
  }

  BodyReader(GInputStream* stream, Done done) : stream_(stream), done_(std::move(done)) {}
  // The request handed the stream over with a reference, which is released here after the close.
  ~BodyReader() {
    g_input_stream_close(stream_, nullptr, nullptr);
    g_object_unref(stream_);
  }

  void next() {
    g_input_stream_read_bytes_async(
        stream_, kChunk, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          static_cast<BodyReader*>(data)->on_read(G_INPUT_STREAM(source), result);
        },
        this);
  }

  void on_read(GInputStream* stream, GAsyncResult* result) {
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(stream, result, &error);
    if (!chunk) {
      fail_with(error);
      return;
    }
    gsize size = 0;
    const auto* data = static_cast<const guint8*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
      g_bytes_unref(chunk);
      finish(std::move(body_), {});
      return;
    }
    // Checked before the append, so an oversized piece is refused without being stored. A sum
    // equal to the limit is still accepted.
    if (body_.size() + size > kMaxBodyBytes) {
      g_bytes_unref(chunk);
      finish(std::nullopt, body_too_large_refusal());
      return;
    }
    body_.insert(body_.end(), data, data + size);
    g_bytes_unref(chunk);
    next();
  }

  // Deletes the reader, and so closes the stream, before done runs. done_ must be moved out first,
  // and callers must return at once because their object is gone.
  void finish(std::optional<Bytes> body, std::string refusal) {
    Done done = std::move(done_);
    delete this;
    done(std::move(body), std::move(refusal));
  }

  GInputStream* stream_;
  Done done_;
  Bytes body_;
};

HeaderList read_headers(WebKitURISchemeRequest* request) {
  HeaderList out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<HeaderList*>(data)->emplace_back(name, value);
      },
      &out);
  return out;
}

}  // namespace

// Must be owned by a shared_ptr, as weak_from_this gives callbacks a usable reference only then.
struct Bridge::Impl : std::enable_shared_from_this<Bridge::Impl> {
  Impl(Host& h, ServiceList& s, PermissionSet& p) : host(h), services(s), permissions(p) {}

  struct ViewState {
    std::string label;
    PageId page = 0;
  };

  Host& host;
  ServiceList& services;
  PermissionSet& permissions;
  EventRegistry events;
  PendingCalls<PendingHandle> pending;
  // Main thread only.
  std::map<WebKitWebView*, ViewState> views;
  // The reverse of views for live pages: start_page adds an entry and end_page removes it, so a
  // missing id means that the page has gone.
  std::map<PageId, WebKitWebView*> pages;
  std::mt19937_64 rng{std::random_device{}()};

  // Unguessable, so a page cannot name another page's channels.
  PageId new_page_id() {
    PageId id;
    // Zero is kept free as the mark of a view that has no page yet, and an id in use is drawn
    // again.
    do id = rng(); while (id == 0 || pages.contains(id));
    return id;
  }

  // Called from the constructor and both attach methods, so an event service added to the list in
  // between is still found. The check for "listen" makes repeated calls do nothing.
  void bind_event_service() {
    if (Service* event = services.find("event")) {
      if (!event->commands.contains("listen")) add_listener_commands(*event, events);
    }
  }

  // The old page must end before its id is overwritten, or its listeners and waiting calls could
  // no longer be found. An unknown view is ignored.
  void start_page(WebKitWebView* view) {
    auto it = views.find(view);
    if (it == views.end()) return;
    end_page(it->second.page);
    it->second.page = new_page_id();
    pages[it->second.page] = view;
  }

  // A page went away: its listeners go and its waiting calls are released.
  void end_page(PageId page) {
    if (page == 0) return;
    pages.erase(page);
    events.clear_page(page);
    // drop_page takes the calls out of the table first, so an answer still on its way finds no
    // entry and cannot finish a request a second time.
    for (auto& handle : pending.drop_page(page)) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "page reloaded");
      webkit_uri_scheme_request_finish_error(handle->request, error);
      g_error_free(error);
    }
  }

  void forget_view(WebKitWebView* view) {
    auto it = views.find(view);
    if (it == views.end()) return;
    end_page(it->second.page);
    views.erase(it);
  }

  void run_in_page(PageId page, const std::string& script) {
    auto it = pages.find(page);
    if (it == pages.end()) return;  // the page has gone; nobody to tell
    webkit_web_view_evaluate_javascript(it->second, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void deliver_event(const std::string& event, const Json& payload, const EventTarget& target) {
    // One script per page keeps the event-id order within the page.
    std::map<PageId, std::string> scripts;
    // Listeners on one page share a script: handlers 3 and 5 on page 9 give a single script that
    // calls both, in the order deliveries lists them.
    for (const auto& d : events.deliveries(event, target)) {
      Json data = {{"event", event}, {"id", d.event_id}, {"payload", payload}};
      scripts[d.page] += callback_script(d.handler, data);
    }
    for (const auto& [page, script] : scripts) run_in_page(page, script);
  }

  void answer(CallId id, Answer result) {
    auto handle = pending.take(id);
    if (!handle) {
      std::fprintf(stderr, "warning: dropped a late answer to a call whose page has gone\n");
      return;
    }
    finish_with_answer((*handle)->request, std::move(result));
  }

  void handle_request(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
      SoupMessageHeaders* headers = cors_headers();
      soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
      soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
      finish(request, 204, nullptr, g_bytes_new(nullptr, 0), headers);
      return;
    }
    if (!is_call_method(method)) {
      SoupMessageHeaders* headers = cors_headers();
      soup_message_headers_append(headers, "Allow", "POST, OPTIONS");
      finish(request, 405, "application/json", text_bytes(Json(method_refusal(method)).dump()), headers);
      return;
    }

    IncomingCall incoming;
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto key = key_from_ipc_path(path ? path : "");
    incoming.key = key ? *key : std::string();

    incoming.headers = read_headers(request);

    // Who calls comes from the view that carries the request.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (auto it = views.find(view); it != views.end()) {
      incoming.caller.window_label = it->second.label;
      incoming.caller.webview_label = it->second.label;
      incoming.caller.page_id = it->second.page;
      const char* uri = webkit_web_view_get_uri(view);
      // Points into incoming.headers, so it must be used before incoming is moved away below. If
      // the header occurs more than once, the last one counts.
      const std::string* origin_header = nullptr;
      for (const auto& [name, value] : incoming.headers)
        if (g_ascii_strcasecmp(name.c_str(), "Origin") == 0) origin_header = &value;
      incoming.caller.origin = calling_origin(uri ? uri : "", origin_header);
    }
    PageId page = incoming.caller.page_id;

    CallId id = pending.add(page, hold_request(request, incoming.key));
    std::weak_ptr<Impl> weak = weak_from_this();
    // The answer is posted to the main thread whichever thread gives it, because WebKit requests
    // are finished there. The host is captured by reference and must outlive the replies.
    auto reply = std::make_shared<OnceReply>([weak, id, &host = host](Answer result) {
      host.post_to_main([weak, id, result = std::move(result)]() mutable {
        if (auto self = weak.lock()) self->answer(id, std::move(result));
      });
    });

    if (!key) {
      reply->fail("Command " + std::string(path ? path : "") + " not found");
      return;
    }
    // Shared, because the body may arrive after this method has returned; the callback then adds
    // it to the same call and passes the whole to dispatch.
    auto call = std::make_shared<IncomingCall>(std::move(incoming));
    BodyReader::start(request, [weak, call, reply](std::optional<Bytes> body, std::string refusal) {
      auto self = weak.lock();
      if (!self) return;
      if (!body) {
        reply->fail(refusal);  // before any command could see it
        return;
      }
      call->body = std::move(*body);
      dispatch(self->host, self->services, self->permissions, std::move(*call), reply);
    });
  }
};

namespace {

using WeakImpl = std::weak_ptr<Bridge::Impl>;

gpointer new_weak(const std::shared_ptr<Bridge::Impl>& impl) { return new WeakImpl(impl); }
void delete_weak(gpointer data, GClosure* = nullptr) { delete static_cast<WeakImpl*>(data); }
std::shared_ptr<Bridge::Impl> lock_weak(gpointer data) { return static_cast<WeakImpl*>(data)->lock(); }

}  // namespace

Bridge::Bridge(Host& host, ServiceList& services, PermissionSet& permissions)
    : impl_(std::make_shared<Impl>(host, services, permissions)) {
  impl_->bind_event_service();
}

Bridge::~Bridge() = default;

void Bridge::attach_context(WebKitWebContext* context) {
  impl_->bind_event_service();
  webkit_web_context_register_uri_scheme(
      context, kIpcScheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        if (auto impl = lock_weak(data)) {
          impl->handle_request(request);
          return;
        }
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "bridge closed");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      },
      new_weak(impl_), [](gpointer data) { delete_weak(data); });
  // Secure keeps requests to the scheme from being blocked as mixed content. CORS-enabled lets the
  // page, whose origin has another scheme, send them, relying on cors_headers and the OPTIONS
  // answer.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

void Bridge::attach_view(WebKitWebView* view, const std::string& window_label) {
  impl_->bind_event_service();
  // The entry must exist before start_page, which looks the view up; its page 0 makes that first
  // end_page do nothing.
  impl_->views[view] = Impl::ViewState{window_label, 0};
  impl_->start_page(view);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // Scripts run in the top frame before the page's own. The content manager keeps them over
  // reloads, so they are added once; a service that joins the list later has none in this view.
  auto add_script = [content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script(window_label, window_label));
  for (const auto& service : impl_->services.items())
    for (const auto& source : service.page_scripts) add_script(source);

  // Committed is when the new document replaces the old one, so a load that merely starts leaves
  // the current page's calls and listeners alone.
  g_signal_connect_data(
      view, "load-changed",
      G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        if (auto impl = lock_weak(data)) impl->start_page(v);
      }),
      new_weak(impl_), delete_weak, GConnectFlags(0));
  // A lost web process takes the page with it without a committed load, so its state is cleared
  // here.
  g_signal_connect_data(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer data) {
        if (auto impl = lock_weak(data)) impl->start_page(v);
      }),
      new_weak(impl_), delete_weak, GConnectFlags(0));
  // Both maps hold plain view pointers, which must go before the view is freed.
  g_signal_connect_data(
      view, "destroy",
      G_CALLBACK(+[](WebKitWebView* v, gpointer data) {
        if (auto impl = lock_weak(data)) impl->forget_view(v);
      }),
      new_weak(impl_), delete_weak, GConnectFlags(0));
}

void Bridge::emit(const std::string& event, const Json& payload, const EventTarget& target) {
  std::weak_ptr<Impl> weak = impl_;
  impl_->host.post_to_main([weak, event, payload, target] {
    if (auto impl = weak.lock()) impl->deliver_event(event, payload, target);
  });
}

bool Bridge::listens(const std::string& event, const EventTarget& target) const {
  return !impl_->events.deliveries(event, target).empty();
}

// A channel is tied to a page id, not to the view. If it belongs to page 9 and the view reloads as
// page 12, run_in_page no longer finds 9 and the message is dropped instead of reaching the new
// page.
std::shared_ptr<Channel> Bridge::channel(const Json& arg) {
  auto ref = channel_ref(arg);
  if (!ref) throw CommandError("expected a channel");
  std::weak_ptr<Impl> weak = impl_;
  Host& host = impl_->host;
  return std::make_shared<NumberedChannel>([weak, ref = *ref, &host](Json message) {
    host.post_to_main([weak, ref, message = std::move(message)] {
      if (auto impl = weak.lock()) impl->run_in_page(ref.page, callback_script(ref.callback, message));
    });
  });
}

}  // namespace tsl
