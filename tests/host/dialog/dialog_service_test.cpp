/*
 * Tests the save, message and confirm commands with a fake in place of the desktop's dialogs. A
 * command hands the fake a request and a callback, its reply stays open, and the test then calls
 * the callback as the user would. The argument and start-folder rules are also tested directly as
 * functions. One test goes on into the file service through the shared host, to show that a path
 * confirmed in the save dialog becomes writable.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "dialog/dialog_service.h"
#include "fs/fs_service.h"
#include "stores/test_host.h"

namespace tsl {
namespace {

namespace stdfs = std::filesystem;

// Records what the service asked for and lets the test answer as the user.
class FakeDialogs : public DialogBackend {
 public:
  std::vector<SaveDialogRequest> saves;
  // Holds the callback of the latest save dialog only. It is empty until a dialog has been opened,
  // and calling an empty std::function throws, so start the command first.
  std::function<void(std::optional<stdfs::path>)> answer_save;
  std::vector<std::pair<std::string, std::string>> boxes;  // title, text
  std::function<void()> close_message;
  std::function<void(bool)> answer_confirm;

  void save_file(const SaveDialogRequest& request,
                 std::function<void(std::optional<stdfs::path>)> done) override {
    saves.push_back(request);
    answer_save = std::move(done);
  }
  void message(const std::string& title, const std::string& text, std::function<void()> done) override {
    boxes.emplace_back(title, text);
    close_message = std::move(done);
  }
  void confirm(const std::string& title, const std::string& text, std::function<void(bool)> done) override {
    boxes.emplace_back(title, text);
    answer_confirm = std::move(done);
  }
};

class DialogServiceTest : public ::testing::Test {
 protected:
  // Declared first because the host's initializer below reads data_dir(); members are built in the
  // order they are declared.
  test::TempDataHome home;
  test::TestHost host{make_permission_set(home.data_dir())};
  // Shared between the test and the service, so the test can inspect and answer the very dialogs
  // the service opened.
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  Service service = make_dialog_service(dialogs);

  // Returns while the dialog is still open. Call answer_save, close_message or answer_confirm
  // before waiting on the reply.
  std::shared_ptr<test::TestReply> start(const std::string& command, Json args) {
    CallArgs call_args;
    call_args.json = std::move(args);
    return test::start(host, service, command, std::move(call_args));
  }
};

// Fills in just the command name and the JSON arguments; the name matters because it appears in
// the error texts compared below.
Call save_call(Json args) {
  Call call;
  call.command = "save";
  call.args.json = std::move(args);
  return call;
}

TEST(SaveDialogArguments, BecomeTheRequest) {
  // Wherever the page's path points, the dialog opens in the writer's folder.
  const stdfs::path writers_folder = save_dialog_start(std::nullopt, user_documents_folder(), user_home_folder()).folder;
  // Stops here if the folder is relative or empty, because the comparisons below would then prove
  // little.
  ASSERT_TRUE(writers_folder.is_absolute());

  auto export_pdf = save_request_from_args(save_call(Json::parse(
      R"({"options": {"defaultPath": "My Script.pdf", "filters": [{"name": "PDF", "extensions": ["pdf"]}]}})")));
  EXPECT_EQ(export_pdf.proposed_name, "My Script.pdf");
  EXPECT_EQ(export_pdf.folder, writers_folder);
  ASSERT_EQ(export_pdf.filters.size(), 1u);
  EXPECT_EQ(export_pdf.filters[0].name, "PDF");
  EXPECT_EQ(export_pdf.filters[0].extensions, std::vector<std::string>{"pdf"});
  // The options left out get their defaults: no title, and creating folders is allowed.
  EXPECT_FALSE(export_pdf.title);
  EXPECT_TRUE(export_pdf.can_create_directories);

  auto full = save_request_from_args(save_call(Json::parse(R"({"options": {
      "defaultPath": "/home/writer/out/Draft 2.fountain", "title": "Export", "canCreateDirectories": false,
      "filters": [{"name": "Fountain", "extensions": ["fountain", "txt"]},
                  {"name": "Tessolane Screenplay Format", "extensions": ["tsln"]}]}})")));
  // Only the last part of defaultPath survives; "/home/writer/out" has no effect on the folder.
  EXPECT_EQ(full.proposed_name, "Draft 2.fountain");
  EXPECT_EQ(full.folder, writers_folder);
  ASSERT_EQ(full.filters.size(), 2u);
  EXPECT_EQ(full.filters[0].name, "Fountain");
  EXPECT_EQ(full.filters[0].extensions, (std::vector<std::string>{"fountain", "txt"}));
  EXPECT_EQ(full.filters[1].name, "Tessolane Screenplay Format");
  EXPECT_EQ(full.title, "Export");
  EXPECT_FALSE(full.can_create_directories);

  // An empty options object is valid and proposes no name, whereas leaving out options altogether
  // is refused below.
  EXPECT_TRUE(save_request_from_args(save_call(Json::parse(R"({"options": {}})"))).proposed_name.empty());

  // Each text is compared in full, so rewording an error in the service means changing it here
  // too.
  struct Case {
    const char* args;
    const char* error;
  } refused[] = {
      {R"({})", "command save missing required key options"},
      {R"({"options": "x"})", "invalid args `options` for command `save`: invalid type: string, expected an object"},
      {R"({"options": {"filters": {}}})", "invalid args `options` for command `save`: filters must be a list"},
      {R"({"options": {"filters": [{"name": "PDF", "extensions": [1]}]}})",
       "invalid args `options` for command `save`: an extension must be a string"},
      {R"({"options": {"defaultPath": 3}})", "invalid args `options` for command `save`: defaultPath must be a string"},
  };
  for (const auto& c : refused) {
    try {
      save_request_from_args(save_call(Json::parse(c.args)));
      // Reached only when the call did not throw. ADD_FAILURE lets the loop go on to the remaining
      // cases.
      ADD_FAILURE() << c.args << " was accepted";
    } catch (const CommandError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(SaveDialogStart, OpensInTheWritersFolderAndProposesOnlyTheLastComponent) {
  test::TempDataHome temp;
  const stdfs::path home = temp.root() / "home";
  const stdfs::path documents = home / "Documents";
  stdfs::create_directories(documents);
  // A regular file where a folder is expected, for the case in which the documents path exists but
  // is no directory.
  std::ofstream(home / "a-file") << "x";

  // The documents folder is used only if it is an absolute path to an existing directory; a
  // missing one, a file and the relative "Documents" all fall back to home. The name is the last
  // component of default_path: "../../../../tmp/x.fountain" gives "x.fountain", while "notes/",
  // "." and ".." give an empty name.
  struct Case {
    std::optional<std::string> default_path;
    std::optional<stdfs::path> documents;
    stdfs::path folder;
    std::string name;
  } cases[] = {
      {"My Script.pdf", documents, documents, "My Script.pdf"},
      // Folder parts of a title never choose where the file goes.
      {"../../../../tmp/x.fountain", documents, documents, "x.fountain"},
      {"Before/After.fountain", documents, documents, "After.fountain"},
      {"/home/writer/out/Draft 2.fountain", documents, documents, "Draft 2.fountain"},
      {"/etc/passwd", documents, documents, "passwd"},
      // Nothing that names a file: nothing proposed.
      {"notes/", documents, documents, ""},
      {"..", documents, documents, ""},
      {".", documents, documents, ""},
      {"", documents, documents, ""},
      {std::nullopt, documents, documents, ""},
      // No usable documents folder: home.
      {"x.pdf", std::nullopt, home, "x.pdf"},
      {"x.pdf", home / "Missing", home, "x.pdf"},
      {"x.pdf", home / "a-file", home, "x.pdf"},
      {"x.pdf", stdfs::path("Documents"), home, "x.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.default_path.value_or("<none>") + " with documents " +
                 (c.documents ? c.documents->string() : "<none>"));
    SaveDialogStart start = save_dialog_start(c.default_path, c.documents, home);
    EXPECT_EQ(start.folder, c.folder);
    EXPECT_EQ(start.proposed_name, c.name);
  }
}

TEST_F(DialogServiceTest, CancelAnswersNullAndAdmitsNothing) {
  auto reply = start("save", Json::parse(R"({"options": {"defaultPath": "a.pdf"}})"));
  ASSERT_EQ(dialogs->saves.size(), 1u);
  EXPECT_FALSE(reply->answered());  // the user has not chosen yet
  dialogs->answer_save(std::nullopt);
  auto answer = reply->wait();
  // Cancelling is a successful answer with a null value, not an error, so the page can tell it
  // from a failed command.
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.value, nullptr);
}

TEST_F(DialogServiceTest, AConfirmedFileBecomesWritableAndOnlyThatFile) {
  Service files = make_fs_service();
  const auto exports = home.root() / "exports";
  stdfs::create_directories(exports);
  const auto chosen = exports / "Draft.pdf";
  // Goes through a separate file service on the same host, so a permission gained through the
  // dialog can only show up here by way of that host.
  auto write = [&](const stdfs::path& path) {
    return test::invoke_raw(host, files, "write_file", test::bytes_of("%PDF"), {{"path", path.string()}});
  };
  // The same write is refused first, which proves that the later success comes from the dialog's
  // answer.
  EXPECT_EQ(write(chosen).error(), "forbidden path: " + chosen.string());

  auto reply = start("save", Json::parse(R"({"options": {"defaultPath": "Draft.pdf"}})"));
  // The path the user confirms is what counts; the request itself proposed only the name
  // "Draft.pdf".
  dialogs->answer_save(chosen);
  EXPECT_EQ(reply->wait().value, chosen.string());

  EXPECT_TRUE(write(chosen).ok());
  EXPECT_EQ(test::read_text(chosen), "%PDF");
  // A neighbour in the same folder stays forbidden: the permission covers one file, not its
  // directory.
  EXPECT_EQ(write(exports / "Other.pdf").error(), "forbidden path: " + (exports / "Other.pdf").string());
}

TEST_F(DialogServiceTest, MessageAndConfirmAnswerWhenTheUserDoes) {
  // The markup and the %s must reach the backend unchanged, as the comparison of boxes below
  // shows; neither may be interpreted on the way.
  auto message = start("message", {{"message", "Saved <b>%s</b>"}});
  EXPECT_FALSE(message->answered());
  dialogs->close_message();
  // A message has only one outcome, so closing it answers null, while confirm answers true or
  // false.
  EXPECT_EQ(message->wait().value, nullptr);

  auto yes = start("confirm", {{"message", "Delete?"}});
  dialogs->answer_confirm(true);
  EXPECT_EQ(yes->wait().value, true);
  auto no = start("confirm", {{"message", "Delete?"}});
  dialogs->answer_confirm(false);
  EXPECT_EQ(no->wait().value, false);

  using Box = std::pair<std::string, std::string>;
  // No title was passed in these calls, so each box carries the same default one. The vector also
  // checks the order and that each command opened a single box.
  EXPECT_EQ(dialogs->boxes, (std::vector<Box>{{"Tessolane Screenwriting", "Saved <b>%s</b>"},
                                              {"Tessolane Screenwriting", "Delete?"},
                                              {"Tessolane Screenwriting", "Delete?"}}));
  // Without a message the reply fails on its own; the test answers no dialog before waiting.
  EXPECT_EQ(start("confirm", Json::object())->wait().error(), "command confirm missing required key message");
}

TEST(DialogService, InstallsTheAlertAndConfirmReplacement) {
  Service service = make_dialog_service(std::make_shared<FakeDialogs>());
  ASSERT_EQ(service.page_scripts.size(), 1u);
  // Looks only for the command name in the script's text; the script itself is not run here.
  EXPECT_NE(service.page_scripts[0].find("plugin:dialog|confirm"), std::string::npos);
}

}  // namespace
}  // namespace tsl
