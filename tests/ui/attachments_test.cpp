// Saving what came with a message, through the window: its attachments and
// the whole message, to the file the save dialog gave, whole or not at all.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Most tests script, hold or count requests at this one path; a test that lists several files
// under it gives them all the same reply, so a count of its requests covers every such file.
const std::string file_url = "/messages/m1/attachment/ATTACH000001";

// Bytes that are not text.
std::string binary(std::size_t size) {
    std::string bytes(size, '\0');
    // The step of 131 is odd, so one run of 256 bytes holds each byte value once. Adding i / 509
    // shifts the pattern, so chunks that are lost or swapped don't easily compare equal: byte 1 is
    // 131, byte 2 is 262 & 0xff = 6, and byte 509 is 120 where the plain pattern would give 119.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 509) & 0xff);
    return bytes;
}

// The size is only what the list announces; the bytes served are set apart from it, so a test can
// make the two disagree. An entry with `related` true is counted as a picture of the message and
// gets neither a label nor a save button.
json attachment(const std::string& name, std::uint64_t size, const std::string& url, bool related = false) {
    return json{{"id", "A-" + name}, {"filename", name},   {"contentType", "application/pdf"},
                {"size", size},      {"downloadUrl", url}, {"related", related}};
}

class AttachmentsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Stands in for the save dialog and answers at once. The suggestion is recorded before the
        // answer, so it is kept on a cancel too. An empty chosen_ has to give an empty path, since
        // filePath("") would name the folder itself.
        window->set_save_chooser([this](QWidget*, const QString& suggested) {
            suggested_.push_back(suggested);
            return chosen_.isEmpty() ? QString() : dir.filePath(chosen_);
        });
    }
    // Shows `message` as the only mail of a new mailbox.
    void show(const json& message) {
        // The message has to be on the service before the mailbox is made, because the wait below
        // counts on it opening by itself.
        service.add_message(message);
        create_mailbox();
        ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено"); }))
            << status().toStdString();
    }
    // Looked up afresh on each call, because the buttons go and come back with the message shown.
    // Their order follows the attachment list, which the tests rely on when they index it.
    QList<QPushButton*> save_buttons() const {
        return window->findChildren<QPushButton*>(QStringLiteral("save_attachment_btn"));
    }
    // The files in the target folder, temporary ones too.
    QStringList files() const {
        // Hidden brings in names that start with a dot, and System brings in links whose target is
        // missing. Without System a dangling link would not be listed, and the link test could not
        // tell it from an empty folder.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QByteArray saved(const QString& name) const { return saved_at(dir.filePath(name)); }
    // A file that can't be opened reads as empty, just like a file with no bytes, so whether a
    // file is there is checked through files().
    static QByteArray saved_at(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool wait_for_status_start(const QString& start) {
        return wait_until([&] { return status().startsWith(start); }, 20s);
    }

    QTemporaryDir dir;
    // A name inside dir, read at the moment of the click; tests change it between saves, and empty
    // means the dialog was closed.
    QString chosen_ = QStringLiteral("saved.bin");
    // Grows by one entry each time the dialog is asked, so an empty list proves it was never
    // opened.
    QStringList suggested_;
};

TEST_F(AttachmentsTest, FilesAreListedAndSavedAsServed) {
    const std::string served = binary(1'300'000);
    service.serve_file(file_url, served);
    json message = full_message("m1", "Билет", "a@x.org", "Ваш билет во вложении");
    message["attachments"] =
        json::array({attachment("ticket.pdf", served.size(), file_url),
                     attachment("logo.png", 100, "/x/1", true), attachment("bg.png", 100, "/x/2", true)});
    show(message);

    const auto labels = window->findChildren<QLabel*>(QStringLiteral("attachment_label"));
    ASSERT_EQ(labels.size(), 1);
    // 1'300'000 / 1'048'576 is about 1.24, shown with one decimal and a comma.
    EXPECT_EQ(labels[0]->text(), QStringLiteral("📎 ticket.pdf · 1,2 МБ"));
    EXPECT_EQ(find<QLabel>("inline_images_label")->text(), QStringLiteral("+2 картинки в письме"));
    ASSERT_EQ(save_buttons().size(), 1);

    // From the keyboard, as from the mouse; the keyboard comes back to the
    // button once the file is saved.
    save_buttons()[0]->setFocus();
    QTest::keyClick(save_buttons()[0], Qt::Key_Space);
    ASSERT_TRUE(wait_for_status_start("✅ Сохранено")) << status().toStdString();
    EXPECT_EQ(window->focusWidget(), save_buttons()[0]);
    EXPECT_EQ(suggested_, QStringList{"ticket.pdf"});
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print over a megabyte of bytes.
    EXPECT_TRUE(saved("saved.bin") == QByteArray::fromStdString(served));
    EXPECT_EQ(files(), QStringList{"saved.bin"});
    EXPECT_FALSE(find<QProgressBar>("save_progress")->isVisible());
}

TEST_F(AttachmentsTest, HostileNamesAreCleanedBeforeTheDialog) {
    // The length is given because the string holds a zero byte; built from the literal alone it
    // would end after "a".
    const std::string nul_name("a\0b.txt", 7);
    json message = full_message("m1", "Имена", "a@x.org", "Файлы");
    message["attachments"] =
        json::array({attachment("../../x", 1, file_url), attachment(".bashrc", 1, file_url),
                     attachment(nul_name, 1, file_url), attachment("one\ntwo.txt", 1, file_url),
                     attachment(std::string(300, 'n') + ".pdf", 1, file_url), attachment("", 1, file_url),
                     attachment("\u05d3\u05d5\u05d7.exe", 1, file_url)});
    show(message);
    // A name in a right-to-left script is saved as it is, and shown left to
    // right so that its extension shows where it is.
    const auto labels = window->findChildren<QLabel*>(QStringLiteral("attachment_label"));
    ASSERT_EQ(labels.size(), 7);
    // The left-to-right mark U+200E belongs to the label only: the name suggested for the same
    // file, last in the expected list, has none.
    EXPECT_EQ(labels[6]->text(), QStringLiteral("📎 \u200e\u05d3\u05d5\u05d7.exe · 1 байт"));
    EXPECT_EQ(labels[0]->text(), QStringLiteral("📎 _.._x · 1 байт"));
    chosen_.clear();  // the user closes the dialog every time
    // Each click ends with the dialog closed, so no save starts and the next button can be clicked
    // straight away.
    for (QPushButton* button : save_buttons()) click(button);
    // Slashes become underscores and leading dots go, so "../../x" turns into ".._.._x" and then
    // "_.._x". The zero byte and the line break are dropped. The long name keeps its extension:
    // 251 letters and ".pdf" make 255. An empty name gets a default word.
    const QStringList expected = {"_.._x",
                                  "bashrc",
                                  "ab.txt",
                                  "onetwo.txt",
                                  QString(251, 'n') + ".pdf",
                                  "вложение",
                                  QStringLiteral("\u05d3\u05d5\u05d7.exe")};
    EXPECT_EQ(suggested_, expected);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(service.requests("GET", file_url).empty()) << "fetched without a place to save it";
}

TEST_F(AttachmentsTest, ACutDownloadLeavesNoFile) {
    // The list announces 300'000 bytes and the reply breaks off with 200'000 sent. What has
    // arrived by then must not stay, under the chosen name or a temporary one.
    service.script("GET", file_url, ScriptedReply{200, binary(200'000), "application/pdf", {}, true});
    json message = full_message("m1", "Обрыв", "a@x.org", "Файл");
    message["attachments"] = json::array({attachment("cut.pdf", 300'000, file_url)});
    show(message);
    click(save_buttons()[0]);
    ASSERT_TRUE(wait_for_status_start("Не удалось сохранить")) << status().toStdString();
    EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
    EXPECT_TRUE(save_buttons()[0]->isEnabled());
}

TEST_F(AttachmentsTest, TheCapIsKeptWhateverTheListSaid) {
    // Announced as small, served without a length, larger than the cap.
    service.script(
        "GET", file_url,
        ScriptedReply{
            200, std::string((std::size_t{50} << 20) + 4096, 'z'), "application/pdf", {}, false, true});
    json message = full_message("m1", "Большой", "a@x.org", "Файл");
    // The first reply carries 52'428'800 + 4096 bytes against an announced 10, so only counting
    // bytes as they arrive can stop it. The second is announced as 62'914'560, which is enough to
    // refuse it unasked.
    message["attachments"] = json::array(
        {attachment("big.pdf", 10, file_url), attachment("huge.iso", std::uint64_t{60} << 20, file_url)});
    show(message);
    click(save_buttons()[0]);
    ASSERT_TRUE(wait_for_status_start("Файл больше 50 МБ — не сохранён")) << status().toStdString();
    EXPECT_TRUE(files().isEmpty());

    // Announced as larger: refused before the dialog or any request.
    service.clear_requests();
    suggested_.clear();
    click(save_buttons()[1]);
    EXPECT_TRUE(status().startsWith("Файл больше 50 МБ")) << status().toStdString();
    EXPECT_TRUE(suggested_.isEmpty());
    pump(100ms);
    // The requests were cleared before this click, so the first download doesn't count here; the
    // pump before it gives a late request time to show.
    EXPECT_TRUE(service.requests("GET", file_url).empty());
}

TEST_F(AttachmentsTest, CancelLeavesNothingAndTheWindowAnswersMeanwhile) {
    service.serve_file(file_url, binary(1000));
    // The hold is set before the click, so the request stops at the gate and the save stays
    // unfinished until release.
    auto gate = service.hold("GET", file_url);
    json message = full_message("m1", "Отмена", "a@x.org", "Файл");
    message["attachments"] = json::array({attachment("slow.pdf", 1000, file_url)});
    show(message);
    click(save_buttons()[0]);
    ASSERT_TRUE(gate->wait_arrived());
    // The window goes on while the file comes: the progress shows, the
    // buttons wait.
    pump(150ms);
    EXPECT_TRUE(find<QProgressBar>("save_progress")->isVisible());
    EXPECT_FALSE(save_buttons()[0]->isEnabled());
    EXPECT_EQ(window->focusWidget(), find<QPushButton>("cancel_save_btn"));
    QTest::keyClick(find<QPushButton>("cancel_save_btn"), Qt::Key_Space);
    // Read without waiting: the cancel takes effect within the key press, while the reply is still
    // held.
    EXPECT_EQ(status(), QStringLiteral("Сохранение отменено"));
    ASSERT_TRUE(wait_until([&] { return files().isEmpty(); }));
    // The reply is let go only after the cancel and the cleanup, to show that a late one doesn't
    // bring the file back.
    gate->release();
    pump(200ms);
    EXPECT_TRUE(files().isEmpty()) << files().join(", ").toStdString();
    EXPECT_TRUE(save_buttons()[0]->isEnabled());
}

TEST_F(AttachmentsTest, ALinkUnderTheChosenNameIsNeverWrittenThrough) {
    // In a folder others write to, someone put a link under the name the
    // file will be saved as: before the click, or while the file comes.
    struct Case {
        const char* what;
        bool target_exists;
        bool during_download;
    };
    const Case cases[] = {
        {"dangling link before the save", false, false},
        {"link to a file before the save", true, false},
        {"dangling link while the file comes", false, true},
        {"link to a file while the file comes", true, true},
    };
    const std::string served = binary(5000);
    service.serve_file(file_url, served);
    json message = full_message("m1", "Отчёт", "a@x.org", "Файл");
    message["attachments"] = json::array({attachment("report.pdf", served.size(), file_url)});
    show(message);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The target lies in another folder, so files() sees only the link and whatever the save
    // itself left.
    const QString victim = elsewhere.filePath(QStringLiteral("evil.desktop"));
    chosen_ = QStringLiteral("report.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link left by the previous case, not its target, which goes on the next line.
        // The name must be free, as QFile::link fails on one that is taken.
        QFile::remove(dir.filePath(chosen_));
        QFile::remove(victim);
        if (c.target_exists) {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's own");
        }
        auto plant = [&] { ASSERT_TRUE(QFile::link(victim, dir.filePath(chosen_))); };
        std::shared_ptr<Gate> gate;
        if (c.during_download)
            gate = service.hold("GET", file_url);
        else
            plant();
        click(save_buttons()[0]);
        // The order matters: once the request has arrived the save is under way with the name
        // still free, so a link planted now can only be noticed when the finished file is about to
        // take its name.
        if (gate) {
            ASSERT_TRUE(gate->wait_arrived());
            plant();
            gate->release();
        }
        // Waits for the button rather than the status, because each case ends with the same words
        // and the previous case's would satisfy the wait at once.
        ASSERT_TRUE(wait_until([&] { return save_buttons()[0]->isEnabled(); }, 20s));
        EXPECT_EQ(status(), QStringLiteral("Это ссылка на другой файл — выберите другое имя"));
        // The one entry is the planted link itself, still in place.
        EXPECT_EQ(files(), QStringList{"report.pdf"}) << "a temporary file was left behind";
        EXPECT_TRUE(QFileInfo(dir.filePath(chosen_)).isSymLink());
        if (c.target_exists) {
            EXPECT_EQ(saved_at(victim), QByteArray("the user's own"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(victim)) << "the link's target was made";
        }
    }
}

TEST_F(AttachmentsTest, ASaveGoesOnWhateverMailboxIsShownAndEndsWithItsOwn) {
    const std::string served = binary(700'000);
    service.serve_file(file_url, served);
    json message = full_message("m1", "Билет", "a@x.org", "Файл");
    message["attachments"] = json::array({attachment("ticket.pdf", served.size(), file_url)});
    show(message);
    // Keyboard shortcuts reach only an active window, and the mailboxes are switched and closed by
    // shortcut below.
    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    auto to_mailbox = [&](int number) {
        // The digit keys have consecutive codes, so number 1 gives Ctrl+1; this holds for 0 to 9.
        QTest::keyClick(window.data(), static_cast<Qt::Key>(Qt::Key_0 + number), Qt::ControlModifier);
    };
    auto* progress = find<QProgressBar>("save_progress");

    // Started in the first mailbox, the file comes whole while the second,
    // new one is shown.
    auto gate = service.hold("GET", file_url);
    click(save_buttons()[0]);
    ASSERT_TRUE(gate->wait_arrived());
    create_mailbox();
    // The first mailbox's message is gone from the window (its rows once deleted).
    EXPECT_TRUE(wait_until([&] { return save_buttons().isEmpty(); }));
    gate->release();
    ASSERT_TRUE(wait_for_status_start("✅ Сохранено: saved.bin")) << status().toStdString();
    EXPECT_TRUE(saved("saved.bin") == QByteArray::fromStdString(served));
    EXPECT_EQ(files(), QStringList{"saved.bin"});

    // Back in the first, a save of it shows with it, after a look elsewhere.
    to_mailbox(1);
    ASSERT_TRUE(wait_until([&] { return save_buttons().size() == 1; }));
    EXPECT_FALSE(progress->isVisible());
    // A new name keeps the first file apart, so what the second save leaves can be told from it.
    chosen_ = QStringLiteral("second.bin");
    // The first hold was used up by the first download, so the second needs its own.
    gate = service.hold("GET", file_url);
    click(save_buttons()[0]);
    ASSERT_TRUE(gate->wait_arrived());
    to_mailbox(2);
    ASSERT_TRUE(wait_until([&] { return save_buttons().isEmpty(); }));
    to_mailbox(1);
    ASSERT_TRUE(wait_until([&] { return save_buttons().size() == 1; }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(save_buttons()[0]->isEnabled());

    // Closing its mailbox ends it, and nothing of it is left.
    EXPECT_EQ(files().size(), 2) << "no temporary file while the save runs";
    QTest::keyClick(window.data(), Qt::Key_W, Qt::ControlModifier);
    // The reply is still held here, so it is the closing that removes the temporary file, not the
    // end of the download.
    ASSERT_TRUE(wait_until([&] { return files() == QStringList{"saved.bin"}; }))
        << files().join(", ").toStdString();
    // The window's words on the closed mailbox stay.
    EXPECT_TRUE(status().contains("закрыт")) << status().toStdString();
    gate->release();
    pump(300ms);
    EXPECT_EQ(files(), QStringList{"saved.bin"});
}

TEST_F(AttachmentsTest, TheWholeMessageIsSavedAsEml) {
    // The line ends are CRLF and the header is encoded; the saved file must match byte for byte,
    // with neither converted.
    const std::string eml = "From: a@x.org\r\nSubject: =?UTF-8?B?0J/RgNC40LLQtdGC?=\r\n\r\nHello\r\n";
    json message = full_message("m1", "Подтвердите: адрес/почта", "a@x.org", "Hello");
    message["eml"] = eml;
    show(message);
    chosen_ = QStringLiteral("mail.eml");
    click(find<QPushButton>("save_eml_btn"));
    ASSERT_TRUE(wait_for_status_start("✅ Сохранено")) << status().toStdString();
    // The name comes from the message's subject with ".eml" added; the slash is replaced while the
    // colon stays.
    EXPECT_EQ(suggested_, QStringList{"Подтвердите: адрес_почта.eml"});
    EXPECT_EQ(saved("mail.eml").toStdString(), eml);
    EXPECT_EQ(files(), QStringList{"mail.eml"});
}

TEST_F(AttachmentsTest, AFileTheDialogOfferedToReplaceIsReplacedWhole) {
    const std::string served = binary(3000);
    service.serve_file(file_url, served);
    json message = full_message("m1", "Замена", "a@x.org", "Файл");
    message["attachments"] = json::array({attachment("new.pdf", served.size(), file_url)});
    show(message);
    {
        // The inner block closes the old file, so its text is on disk before the save begins.
        QFile old(dir.filePath(chosen_));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file of that name");
    }
    // The dialog asked before it gave a name that is there: the file is replaced.
    click(save_buttons()[0]);
    ASSERT_TRUE(wait_for_status_start("✅ Сохранено")) << status().toStdString();
    EXPECT_TRUE(saved(chosen_) == QByteArray::fromStdString(served));
    // One entry means the new file took the old one's name, with no copy or temporary file beside
    // it.
    EXPECT_EQ(files(), QStringList{chosen_});
}

}  // namespace
}  // namespace skorvane::testing
