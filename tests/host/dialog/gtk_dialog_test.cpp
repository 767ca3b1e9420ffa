// The real save dialog on a private X server, answered by typing with
// xdotool the way a user would.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "dialog/dialog_backend.h"

namespace tsl {
namespace {

namespace stdfs = std::filesystem;

class XServer {
 public:
  // The pipe reports when the server is up: Xvfb picks a free display itself and writes its number
  // to the descriptor given with -displayfd, so the read below blocks until then. If the pipe
  // cannot be made or Xvfb cannot be run, display_ stays empty and the tests are skipped.
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // Reached only when execlp fails. _exit leaves the parent's exit handlers and copied stdio
      // buffers alone, and the child's death closes its end of the pipe.
      _exit(127);
    }
    // The parent must give up its own write end first, or the read would never see end of file
    // when the child dies without writing.
    close(fds[1]);
    char buffer[32] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    // Drops the trailing newline: "99\n" is three bytes and gives ":99".
    if (n > 0) display_ = ":" + std::string(buffer, buffer + n - (buffer[n - 1] == '\n'));
  }
  ~XServer() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Outcome {
  bool done = false;
  std::optional<stdfs::path> chosen;
};

// Shows the dialog, runs `user` (shell commands) beside the main loop and
// answers what the dialog reported.
Outcome run_save_dialog(const SaveDialogRequest& request, const std::string& user) {
  Outcome outcome;
  auto dialogs = make_gtk_dialogs();
  dialogs->save_file(request, [&](std::optional<stdfs::path> chosen) {
    outcome.done = true;
    outcome.chosen = std::move(chosen);
    gtk_main_quit();
  });
  // gtk_main has to hold this thread while the keys arrive, so the shell commands run beside it
  // with their own copy of the text.
  std::thread driver([user] { [[maybe_unused]] int rc = std::system(user.c_str()); });
  guint limit = g_timeout_add_seconds(30, +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  // A timer that has fired removed itself through G_SOURCE_REMOVE, so its id is still valid only
  // when the dialog answered first.
  if (outcome.done) g_source_remove(limit);
  driver.join();
  return outcome;
}

class GtkSaveDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new XServer();
    if (server->display().empty()) return;
    // The environment is set before gtk_init_check, which reads DISPLAY to find the server.
    setenv("DISPLAY", server->display().c_str(), 1);
    setenv("GTK_USE_PORTAL", "0", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ready = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() { delete server; }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << "no X server (Xvfb) available";
    char pattern[] = "/tmp/tsl-dialog-XXXXXX";
    folder = mkdtemp(pattern);
  }
  void TearDown() override { stdfs::remove_all(folder); }

  static inline XServer* server = nullptr;
  static inline bool ready = false;
  stdfs::path folder;
};

// Waits for the dialog's window, gives it the keyboard and types.
std::string as_user(const std::string& title, const std::string& keys) {
  // The title is read as a regular expression inside single quotes, so it must hold no quote. The
  // && chain types nothing if the window is not found.
  return "xdotool search --sync --name '^" + title + "$' windowfocus --sync && sleep 0.5 && " + keys;
}

TEST_F(GtkSaveDialogTest, ATypedNameInTheProposedFolderIsAnswered) {
  SaveDialogRequest request;
  request.proposed_name = "Draft.pdf";
  request.folder = folder;
  request.filters = {{"PDF", {"pdf"}}, {"Fountain", {"fountain", "txt"}}};
  request.title = "Export screenplay";
  auto outcome = run_save_dialog(
      request, as_user("Export screenplay", "xdotool key ctrl+a && xdotool type --delay 20 'Final draft.pdf' && "
                                            "sleep 0.3 && xdotool key Return"));
  ASSERT_TRUE(outcome.done) << "the dialog did not answer";
  EXPECT_EQ(outcome.chosen, folder / "Final draft.pdf");
}

TEST_F(GtkSaveDialogTest, EscapeCancels) {
  SaveDialogRequest request;
  request.proposed_name = "Draft.pdf";
  request.folder = folder;
  request.title = "Export screenplay";
  // A cancelled dialog still calls back, with an empty optional; `done` tells that apart from a
  // dialog that never answered within the time limit.
  auto outcome = run_save_dialog(request, as_user("Export screenplay", "xdotool key Escape"));
  ASSERT_TRUE(outcome.done) << "the dialog did not answer";
  EXPECT_FALSE(outcome.chosen);
}

}  // namespace
}  // namespace tsl
