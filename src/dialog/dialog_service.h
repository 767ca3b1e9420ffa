#pragma once

#include <memory>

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

}  // namespace tsl
