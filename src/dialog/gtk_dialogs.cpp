/*
 * Shows the save, message and confirm dialogs with GTK without blocking. A call builds its dialog,
 * connects a response handler that carries the caller's callback on the heap, and shows it; the
 * answer arrives later through the main loop. The handler takes the callback back, reads the
 * answer, disposes of the dialog and calls the callback last, so that the callback can open
 * another dialog with the old one already closed.
 */
#include <gtk/gtk.h>

#include <cctype>

#include "dialog/dialog_backend.h"

namespace tsl {

namespace {

// The application has one normal window; dialogs belong to it.
GtkWindow* main_window() {
  // The list is ours to free but the windows in it are not, hence g_list_free without touching the
  // elements.
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = windows; l; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || GTK_IS_DIALOG(window) ||
        gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
      continue;
    // The first suitable window is kept unless a later one is active. With none at all the result
    // is null and the dialog opens without a parent.
    if (!found || gtk_window_is_active(window)) found = window;
  }
  g_list_free(windows);
  return found;
}

// "pdf" -> "*.[pP][dD][fF]": extensions match in any case, as users expect
// of "PDF" and "pdf" alike.
std::string extension_pattern(const std::string& extension) {
  // Without this case "*" would become "*.*", which leaves out names that have no dot.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    // The cctype functions are undefined for negative values, which a plain char can hold for
    // bytes outside ASCII.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else {
      // Digits and other characters stay as they are: "mp4" gives "*.[mM][pP]4".
      pattern += c;
    }
  }
  return pattern;
}

// Carries a callback through the single untyped data pointer of a GTK signal. It is allocated when
// the signal is connected and freed by the response handler.
template <typename Done>
struct Pending {
  Done done;
};

class GtkDialogs : public DialogBackend {
 public:
  void save_file(const SaveDialogRequest& request,
                 std::function<void(std::optional<std::filesystem::path>)> done) override {
    // This native chooser is a plain object, not a widget, and the reference returned here is ours
    // until the response handler drops it.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        request.title ? request.title->c_str() : nullptr, main_window(), GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // GTK itself asks before an existing file is chosen for overwriting, so a path that reaches
    // the callback has been confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, request.can_create_directories);
    if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    if (!request.proposed_name.empty())
      gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    for (const auto& filter : request.filters) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filter.name.c_str());
      for (const auto& extension : filter.extensions)
        gtk_file_filter_add_pattern(f, extension_pattern(extension).c_str());
      // A new filter has a floating reference, which the chooser takes over, so it needs no unref
      // here.
      gtk_file_chooser_add_filter(chooser, f);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);

    using Done = std::function<void(std::optional<std::filesystem::path>)>;
    // The leading + turns the captureless lambda into a plain function pointer, which the
    // G_CALLBACK cast needs; state can reach it through data alone.
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
                       std::optional<std::filesystem::path> chosen;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         // The name can be null even after an accept, when the choice has no local
                         // path; that is then reported like a cancel. GTK allocates the string, so
                         // it is copied and freed.
                         if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           chosen = std::filesystem::path(name);
                           g_free(name);
                         }
                       }
                       // Drops the reference from save_file. The chosen name has to be read before
                       // this, because the dialog may not exist afterwards.
                       g_object_unref(dialog);
                       pending->done(std::move(chosen));
                     }),
                     new Pending<Done>{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  }

  void message(const std::string& title, const std::string& text, std::function<void()> done) override {
    GtkWidget* dialog = show_box(title, text, GTK_MESSAGE_INFO, GTK_BUTTONS_OK);
    using Done = std::function<void()>;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* box, gint, gpointer data) {
                       std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
                       // GTK owns top-level widgets, so the box is destroyed rather than
                       // unreferenced as the native chooser is.
                       gtk_widget_destroy(GTK_WIDGET(box));
                       pending->done();
                     }),
                     new Pending<Done>{std::move(done)});
    gtk_widget_show(dialog);
  }

  void confirm(const std::string& title, const std::string& text, std::function<void(bool)> done) override {
    GtkWidget* dialog = show_box(title, text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO);
    using Done = std::function<void(bool)>;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* box, gint response, gpointer data) {
                       std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
                       gtk_widget_destroy(GTK_WIDGET(box));
                       // Closing the box by its window frame or with Escape gives a different
                       // response code and so counts as no.
                       pending->done(response == GTK_RESPONSE_YES);
                     }),
                     new Pending<Done>{std::move(done)});
    gtk_widget_show(dialog);
  }

 private:
  static GtkWidget* show_box(const std::string& title, const std::string& text, GtkMessageType type,
                             GtkButtonsType buttons) {
    // "%s": the page's text is shown as it is, never read as a format or markup.
    GtkWidget* dialog = gtk_message_dialog_new(main_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, buttons, "%s", text.c_str());
    // With an empty title the call is skipped and the box keeps GTK's default.
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    return dialog;
  }
};

}  // namespace

std::shared_ptr<DialogBackend> make_gtk_dialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace tsl
