#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/service.h"
#include "dialog/dialog_backend.h"

namespace tsl {

// plugin:dialog: the save dialog (a confirmed file becomes writable for the
// rest of the run) and the message and confirm boxes.
Service make_dialog_service();
Service make_dialog_service(std::shared_ptr<DialogBackend> backend);

// The `options` argument of `save` as a request; throws the bridge's
// argument error for a value of the wrong shape.
SaveDialogRequest save_request_from_args(const Call& call);

// Where the save dialog opens and the file name it proposes. The page's
// default path is made from a script's title, which is outside text: only
// its last component is proposed as the name, and a folder part never
// decides where the dialog opens. It opens in the writer's documents folder
// (`documents`, when that is an existing folder) or else in `home`.
struct SaveDialogStart {
  std::filesystem::path folder;
  std::string proposed_name;  // empty: none
};
SaveDialogStart save_dialog_start(const std::optional<std::string>& default_path,
                                  const std::optional<std::filesystem::path>& documents,
                                  const std::filesystem::path& home);

// The writer's documents folder as the desktop names it, if it names one.
std::optional<std::filesystem::path> user_documents_folder();
// The writer's home folder.
std::filesystem::path user_home_folder();

}  // namespace tsl
