// The native dialogs behind the dialog service. The service decodes the
// page's arguments into these requests; a backend shows the dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogRequest {
  std::string proposed_name;                   // empty: none
  std::optional<std::filesystem::path> folder;  // absolute; none: the system's choice
  std::vector<FileFilter> filters;             // offered in this order
  std::optional<std::string> title;
  bool can_create_directories = true;
};

// Every call happens on the main thread and returns at once; `done` runs
// once, on the main thread, when the user has answered.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // `done` gets the chosen absolute path, or none when cancelled.
  virtual void save_file(const SaveDialogRequest& request,
                         std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  virtual void message(const std::string& title, const std::string& text,
                       std::function<void()> done) = 0;
  // `done` gets true for yes.
  virtual void confirm(const std::string& title, const std::string& text,
                       std::function<void(bool)> done) = 0;
};

// GtkFileChooserNative and GtkMessageDialog, modal to the main window.
std::shared_ptr<DialogBackend> make_gtk_dialogs();

}  // namespace tsl
