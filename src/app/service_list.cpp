/*
 * Assembles the host's services into one list by calling a factory for each and adding the result.
 * The order of the calls is the order of the list, and the bridge's own services come last, after
 * the separately made ones.
 */
#include "app/service_list.h"

#include "bridge/bridge.h"
#include "deep_link/deep_link_service.h"
#include "dialog/dialog_service.h"
#include "fs/fs_service.h"
#include "os/os_service.h"
#include "process/process_service.h"
#include "shell/shell_service.h"
#include "single_instance/single_instance_service.h"
#include "spell/spell_service.h"
#include "stores/stores_service.h"
#include "updater/updater_service.h"

namespace tsl {

ServiceList assemble_services() {
  ServiceList services;
  services.add(make_process_service());
  services.add(make_updater_service());
  // Later launches reach the page through the deep-link service; the
  // program itself does nothing more with them.
  services.add(make_single_instance_service(
      [](Host&, const std::vector<std::string>&, const std::string&) {}));
  services.add(make_os_service());
  services.add(make_fs_service());
  services.add(make_shell_service());
  services.add(make_dialog_service());
  services.add(make_store_service());
  services.add(make_deep_link_service());
  services.add(make_spell_service());
  // The container returned by the call lives until the loop ends, so its elements can be moved out
  // one by one.
  for (auto& service : make_builtin_services()) services.add(std::move(service));
  return services;
}

}  // namespace tsl
