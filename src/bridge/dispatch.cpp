/*
 * Takes a call from its key to its reply. Permission is checked first, then the service and
 * command are looked up, and the rest is packed into a closure that decodes the arguments, stamps
 * channels and runs the handler, either at once or on a worker. Each refusal on the way answers
 * and returns, so no later step can answer again.
 */
#include "bridge/dispatch.h"

#include "bridge/command_key.h"
#include "permissions/permission_set.h"

namespace tsl {

namespace {

// Keeps exceptions from leaving the closure, where on a worker nobody could answer for them, and
// turns them into the failed reply.
void run_command(Host& host, const CommandHandler& handler, Call& call) {
  try {
    handler(host, call);
  } catch (const std::exception& e) {
    call.reply->fail(e.what());
  } catch (...) {
    call.reply->fail("command failed");
  }
}

}  // namespace

void dispatch(Host& host, ServiceList& services, const PermissionSet& permissions,
              IncomingCall incoming, std::shared_ptr<Reply> reply) {
  CommandKey key = parse_command_key(incoming.key);
  if (!key.plugin) {
    reply->fail("Command " + incoming.key + " not found");
    return;
  }
  const Caller& caller = incoming.caller;
  // Asked before the lookup, so a page without permission gets the same refusal whether or not the
  // service exists.
  if (auto refusal = permissions.authorize_command(incoming.key, caller.window_label,
                                                   caller.webview_label, caller.origin)) {
    reply->fail(*refusal);
    return;
  }
  Service* service = services.find(key.service);
  if (!service) {
    reply->fail("plugin " + key.service + " not found");
    return;
  }
  auto command = service->commands.find(key.command);
  if (command == service->commands.end()) {
    reply->fail("Command " + key.command + " not found");
    return;
  }

  auto call = std::make_shared<Call>();
  call->key = incoming.key;
  call->service = key.service;
  call->command = key.command;
  // Copied before incoming is moved from below; the caller reference points into it and must not
  // be used after that.
  call->caller = caller;
  call->reply = reply;

  // Arguments are read where the command runs: a large JSON body of a
  // worker command is never parsed on the window's thread.
  auto request = std::make_shared<IncomingCall>(std::move(incoming));
  // The host is held by reference and must outlive the queued work. The request sits behind a
  // pointer, which lets this const closure move the body out, so it can run only once.
  auto run = [&host, handler = command->second.run, call, request] {
    try {
      call->args = decode_call_args(call->command, request->headers, std::move(request->body));
    } catch (const std::exception& e) {
      call->reply->fail(e.what());
      return;
    }
    // Must come before the handler, which may open a channel from these arguments.
    bind_channel_args(call->args.json, call->caller.page_id);
    run_command(host, handler, *call);
  };
  if (!command->second.on_worker) {
    run();
    return;
  }
  host.run_on_worker(std::move(run));
}

}  // namespace tsl
