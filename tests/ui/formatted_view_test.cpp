// The formatted view of a message through the window: styled, sanitised, and
// with nothing fetched that the user did not ask for.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "mail_flow_support.h"
#include "ui/formatted_view.h"
#include "ui/outside_text_view.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Puts HTML mails through the real window and a fake mail service, then checks what the formatted
// view shows, what the service was asked for and which links were opened. A test builds its
// messages, hands them to show(), which returns once one is loaded, and switches to the formatted
// view with the toggle. Pictures are judged by what the view's document holds for their URL, a
// placeholder meaning the picture is not shown. Where something must not happen, the test pumps
// the event loop first, so that a late request or click has time to appear. Two tests need no
// window: one checks a bare view, the other the wording of the pictures note.
std::string png_bytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Whatever markup reaches the view, its document loads nothing of its own: not
// a local file, not a "data:" URL, not a name relative to its base.
TEST(FormattedViewAlone, TheDocumentLoadsNothingByItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("seen.png");
    {
        // The inner scope closes the file, so its bytes are on disk before the view could look for
        // it. The picture must be a real, readable one: a missing or broken file would fail to
        // load anyway and prove nothing.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(png_bytes()));
    }
    const QString data = "data:image/png;base64," + QByteArray::fromStdString(png_bytes()).toBase64();
    FormattedView view;
    // The slash at the end makes the directory itself the base, so "seen.png" resolves to the file
    // just written. Without it the last path segment would be dropped and the name would point
    // beside the directory.
    view.document()->setBaseUrl(QUrl::fromLocalFile(dir.path() + "/"));
    view.setHtml("<img src=\"" + QUrl::fromLocalFile(path).toString() + "\"><img src=\"" + data +
                 "\"><img src=\"seen.png\"><table background=\"seen.png\"><tr><td>x</td></tr></table>");
    // The same three addresses the markup uses are asked for again through the document, so a
    // refusal holds for later lookups as well as for the first layout.
    for (const QUrl& url : {QUrl::fromLocalFile(path), QUrl(data), QUrl("seen.png")})
        EXPECT_TRUE(
            FormattedView::is_placeholder(view.document()->resource(QTextDocument::ImageResource, url)))
            << url.toString().left(60).toStdString();
}

// One flat colour compresses to very little, so a picture of many megapixels travels as a small
// file. That lets the tests tell a limit on decoded size from one on the bytes received.
std::string encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// The note's words for every count: one, a few and many, in Russian.
TEST(PicturesNote, CountsAreWrittenInTheirRussianForms) {
    // The last two digits decide before the last one: 21 and 31 take the form of 1, but 11 and 111
    // take the form of 5, and 12 and 14 do too although 2 and 4 have their own. The mixed rows
    // show that each count chooses its form alone and that a count of zero leaves its part out.
    // With all three at zero the note is empty.
    const struct {
        std::size_t blocked, too_big, failed;
        const char* note;
    } cases[] = {
        {0, 0, 0, ""},
        {1, 0, 0, "Картинки: 1 заблокирована"},
        {2, 0, 0, "Картинки: 2 заблокированы"},
        {4, 0, 0, "Картинки: 4 заблокированы"},
        {5, 0, 0, "Картинки: 5 заблокировано"},
        {11, 0, 0, "Картинки: 11 заблокировано"},
        {12, 0, 0, "Картинки: 12 заблокировано"},
        {14, 0, 0, "Картинки: 14 заблокировано"},
        {21, 0, 0, "Картинки: 21 заблокирована"},
        {22, 0, 0, "Картинки: 22 заблокированы"},
        {31, 0, 0, "Картинки: 31 заблокирована"},
        {111, 0, 0, "Картинки: 111 заблокировано"},
        {0, 1, 0, "Картинки: 1 слишком большая"},
        {2, 3, 0, "Картинки: 2 заблокированы, 3 слишком большие"},
        {1, 5, 21, "Картинки: 1 заблокирована, 5 слишком больших, 21 не загрузилась"},
        {0, 0, 2, "Картинки: 2 не загрузились"},
        {0, 0, 12, "Картинки: 12 не загрузилось"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictures_note(c.blocked, c.too_big, c.failed), QString::fromUtf8(c.note))
            << c.blocked << " " << c.too_big << " " << c.failed;
}

// The window with its link opener replaced and a canary path on the fake service, plus helpers
// that build messages with pictures and find text in the view by its place on screen.
class FormattedViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Links are recorded here in place of being opened, and true reports success to the
        // window. The lambda keeps a pointer to the fixture, so the window must not call it after
        // the fixture is gone.
        window->set_url_opener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // The canary has an answer ready, so a stray fetch of it is an ordinary request that shows
        // in the service's log.
        service.script("GET", "/canary", ScriptedReply{200, "seen"});
    }
    // Messages are added last to first, so the first one in the list is the one the window opens
    // by itself, and tests can look at it without clicking a row. The mailbox is created only
    // after they are all in place. A failed wait leaves just this helper: the calling test goes
    // on, with the failure already recorded.
    void show(const std::vector<json>& messages) {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) service.add_message(*it);
        create_mailbox();
        ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено"); }))
            << status().toStdString();
    }
    FormattedView* view() const { return find<FormattedView>("formatted_view"); }
    QPushButton* toggle() const { return find<QPushButton>("formatted_toggle"); }
    QString note() const { return find<QLabel>("formatted_note")->text(); }
    // The picture the view shows for `url`, null when it shows its placeholder.
    QImage image_at(const QString& url) const {
        // Asking the document, as its layout does, gives what is drawn for this URL. The
        // placeholder is an answer too, so it has to be ruled out before the value is taken as a
        // picture.
        const QVariant shown = view()->document()->resource(QTextDocument::ImageResource, QUrl(url));
        return FormattedView::is_placeholder(shown) ? QImage() : shown.value<QImage>();
    }
    bool image_shown(const QString& url) const { return !image_at(url).isNull(); }
    // A message whose HTML shows `pictures` (Content-ID, bytes) as its own
    // parts, each served by the fake.
    json with_pictures(const std::string& id,
                       const std::vector<std::pair<std::string, std::string>>& pictures) {
        // Parts are numbered from zero in the order given, so the first picture of m1 is served at
        // /messages/m1/attachment/ATTACH0, a path a test may hold back. The markup names a part by
        // its bare Content-ID, while the attachment carries it in angle brackets, as mail headers
        // do. The declared type is image/png even when the bytes are a JPEG.
        std::string html = "<p>";
        json parts = json::array();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto& [cid, bytes] = pictures[i];
            const std::string part = "ATTACH" + std::to_string(i);
            const std::string url = "/messages/" + id + "/attachment/" + part;
            service.serve_file(url, bytes);
            html += "<img src=\"cid:" + cid + "\">";
            parts.push_back(json{{"id", part},
                                 {"filename", cid + ".img"},
                                 {"contentType", "image/png"},
                                 {"size", bytes.size()},
                                 {"downloadUrl", url},
                                 {"related", true},
                                 {"contentId", "<" + cid + ">"}});
        }
        json message = full_message(id, "Картинки " + id, "a@x.org", "Текст", html + "</p>");
        message["attachments"] = parts;
        return message;
    }
    // Where the text `text` of the view is on screen, in its viewport.
    QRect text_rect(const QString& text) const {
        // The first match in the document is taken, so the text looked for should occur once. The
        // rectangle runs from the top left of its start to the bottom right of its end, which
        // holds only while the text stays on one line. A text that is not found is a test failure
        // and gives an empty rectangle.
        const QTextCursor found = view()->document()->find(text);
        if (found.isNull()) {
            ADD_FAILURE() << "no " << text.toStdString() << " in the view";
            return {};
        }
        QTextCursor start(view()->document()), end(view()->document());
        start.setPosition(found.selectionStart());
        end.setPosition(found.selectionEnd());
        return QRect(view()->cursorRect(start).topLeft(), view()->cursorRect(end).bottomRight());
    }
    void move_pointer(QPoint to) {
        // The event goes straight to the viewport, which receives the mouse for a scrolling view,
        // and is handled before sendEvent() returns. Callers can therefore check the status line
        // at once, and the real pointer does not matter.
        QMouseEvent move(QEvent::MouseMove, to, view()->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &move);
    }
    // The URLs given to the opener, in the order they came.
    std::vector<QUrl> opened;
};

TEST_F(FormattedViewTest, ASignUpMailShowsStyledAndFetchesNothing) {
    // Each way of fetching gets its own path below the canary, such as /canary/css or
    // /canary/frame, so a failure names the element that fetched.
    const std::string canary = service.base() + "/canary";
    const std::string html =
        "<html><head><style>p{background:url(" + canary +
        "/css)}</style>"
        "<script>document.write('<img src=" +
        canary +
        "/js>')</script></head><body>"
        "<h1>Добро пожаловать</h1><p>Нажмите <b>кнопку</b>:</p>"
        "<table><tr><td bgcolor=\"#3366ff\"><a href=\"https://ex.org/confirm?t=1\" "
        "style=\"color:#fff;padding:8px\" onclick=\"steal()\">Подтвердить</a></td></tr></table>"
        "<img src=\"" +
        canary + "/pixel.gif\"><link rel=stylesheet href=\"" + canary +
        "/link.css\">"
        "<iframe src=\"" +
        canary + "/frame\"></iframe><a href=\"javascript:alert(1)\">js</a></body></html>";
    show({full_message("m1", "Подтвердите адрес", "a@x.org", "Текстом", html),
          full_message("m2", "Второе", "a@x.org", "Второй текст", "<p><i>второе</i></p>")});

    // Plain text first.
    EXPECT_TRUE(find<OutsideTextView>("detail_text")->isVisible());
    EXPECT_FALSE(view()->isVisible());
    EXPECT_FALSE(toggle()->isChecked());

    click(toggle());
    ASSERT_TRUE(view()->isVisible());
    EXPECT_FALSE(find<OutsideTextView>("detail_text")->isVisible());
    // Plain text taken from the document shows what a reader would see: the words are there and
    // the source of the script is not.
    const QString shown = view()->document()->toPlainText();
    EXPECT_TRUE(shown.contains("Добро пожаловать")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Подтвердить"));
    EXPECT_FALSE(shown.contains("document.write"));
    // Heading and bold kept as formatting.
    EXPECT_TRUE(view()->toHtml().contains("font-weight")) << "no bold or heading";
    // Only the img element counts as a blocked picture. The style's background, the frame, the
    // linked sheet and the image the script would write add nothing to the number.
    EXPECT_EQ(note(), QStringLiteral("Картинки: 1 заблокирована"));
    // The one picture is remote, and the button fetches only parts of the message itself, so there
    // is nothing to offer.
    EXPECT_FALSE(find<QPushButton>("load_images_btn")->isVisible());

    // Asked directly, the view still loads nothing from anywhere.
    for (const QString& url :
         {QString::fromStdString(canary + "/pixel.gif"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("cid:nothing"), QStringLiteral("qrc:/x.png")})
        EXPECT_TRUE(
            FormattedView::is_placeholder(view()->loadResource(QTextDocument::ImageResource, QUrl(url))))
            << url.toStdString();
    // A request could still be on its way, and an empty log read at once would prove little.
    pump(300ms);
    EXPECT_TRUE(service.requests("GET", "/canary").empty());
    // With a start position of 0, rfind() matches only at the beginning of the path, so
    // /canary/pixel.gif gives 0 and fails the test, while npos means some other path. This covers
    // the paths below the canary.
    for (const auto& logged : service.requests())
        EXPECT_EQ(logged.path.rfind("/canary", 0), std::string::npos) << logged.path;

    // A link goes through the window's opener, the view stays where it is;
    // a javascript: link lost its target before the view saw it.
    emit view()->anchorClicked(QUrl("https://ex.org/confirm?t=1"));
    // The signal is emitted directly, so the opener has already run and no wait is needed. An
    // empty source then shows that the view did not navigate to the link itself.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://ex.org/confirm?t=1"));
    EXPECT_TRUE(view()->source().isEmpty());
    EXPECT_FALSE(view()->toHtml().contains("javascript"));
    EXPECT_FALSE(view()->toHtml().contains("steal"));

    // The choice holds for the next message.
    click_row(*window, "m2");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Второе"));
    EXPECT_TRUE(view()->isVisible());
    EXPECT_TRUE(view()->document()->toPlainText().contains("второе"));
    click(toggle());
    EXPECT_TRUE(find<OutsideTextView>("detail_text")->isVisible());
}

TEST_F(FormattedViewTest, AnInlineImageShowsOnlyOnceItsPartIsFetched) {
    // The message has one picture of its own and one on a remote host, so the two can be told
    // apart after loading.
    const std::string part_url = "/messages/m1/attachment/ATTACH000002";
    service.serve_file(part_url, png_bytes());
    json message =
        full_message("m1", "С картинкой", "a@x.org", "Текст",
                     "<p>Логотип: <img src=\"cid:logo@x\"> и <img src=\"https://tracker.ex/p\"></p>");
    message["attachments"] = json::array({json{{"id", "ATTACH000002"},
                                               {"filename", "logo.png"},
                                               {"contentType", "image/png"},
                                               {"size", 60},
                                               {"downloadUrl", part_url},
                                               {"related", true},
                                               {"contentId", "<logo@x>"}}});
    show({message});
    click(toggle());
    ASSERT_TRUE(view()->isVisible());
    // Before the click both pictures are blocked, the message's own part included.
    EXPECT_EQ(note(), QStringLiteral("Картинки: 2 заблокированы"));
    // Gives an unasked fetch the time to reach the service, so that the empty log below means
    // something.
    pump(200ms);
    EXPECT_FALSE(image_shown("cid:logo@x"));
    EXPECT_TRUE(service.requests("GET", part_url).empty()) << "fetched without a click";

    auto* load = find<QPushButton>("load_images_btn");
    ASSERT_TRUE(load->isVisible());
    click(load);
    ASSERT_TRUE(wait_until([&] { return image_shown("cid:logo@x"); }));
    EXPECT_EQ(service.requests("GET", part_url).size(), 1u);
    // Of the two blocked pictures the part has been shown, 2 - 1 = 1, and the remote one stays
    // blocked even after the user asked for pictures.
    EXPECT_EQ(note(), QStringLiteral("Картинки: 1 заблокирована"));
    EXPECT_TRUE(FormattedView::is_placeholder(
        view()->loadResource(QTextDocument::ImageResource, QUrl("https://tracker.ex/p"))));
}

// What a picture would cost is read before it is decoded: one over the sides
// or the pixels it may have stays out, its placeholder in its place.
TEST_F(FormattedViewTest, PicturesTooLargeToDecodeStayOut) {
    // The sides are tested on both edges: 4000 passes and 4001 does not, though 4001 x 10 is only
    // 40,010 pixels. The big one has slightly fewer pixels than the square, 15,990,000 against
    // 16,000,000, yet stays out with its side of 4100. The three that are shown take about 64 MB
    // together at four bytes a pixel, less than the 96 MB the budget test below sees accepted, so
    // the shared budget does not disturb the result.
    const struct {
        const char* cid;
        QSize size;
        const char* format;
        bool shown;
    } cases[] = {
        {"wide", {4001, 10}, "PNG", false},    {"tall", {10, 4001}, "JPEG", false},
        {"square", {4000, 4000}, "PNG", true}, {"big", {4100, 3900}, "PNG", false},
        {"small", {40, 30}, "JPEG", true},     {"narrow", {3900, 20}, "PNG", true},
    };
    std::vector<std::pair<std::string, std::string>> pictures;
    for (const auto& c : cases) pictures.emplace_back(c.cid, encoded(c.size, c.format));
    show({with_pictures("m1", pictures)});
    click(toggle());
    ASSERT_TRUE(view()->isVisible());
    click(find<QPushButton>("load_images_btn"));
    // The whole note is compared: three are too large, and no picture is left blocked or failed.
    ASSERT_TRUE(wait_until([&] { return note() == QStringLiteral("Картинки: 3 слишком большие"); }))
        << note().toStdString();
    for (const auto& c : cases) {
        const QImage shown = image_at(QStringLiteral("cid:") + QString::fromLatin1(c.cid));
        EXPECT_EQ(!shown.isNull(), c.shown) << c.cid;
        if (c.shown) {
            // The picture is held at its full size, not scaled down to fit.
            EXPECT_EQ(shown.size(), c.size) << c.cid;
        }
    }
    // Laid out again with the pictures in: the square one is in the page.
    EXPECT_GE(view()->document()->documentLayout()->documentSize().height(), 4000);
}

// One message's pictures share one budget of decoded bytes: of three
// pictures that fit alone, the one past the budget stays out.
TEST_F(FormattedViewTest, AMessagesPicturesShareOneBudget) {
    // 4000 x 3000 pixels at four bytes each are 48,000,000 bytes. Two make 96 MB and fit; the
    // third would bring the sum to 144 MB.
    const std::string picture = encoded({4000, 3000}, "PNG");  // 48 MB decoded
    show({with_pictures("m1", {{"one", picture}, {"two", picture}, {"three", picture}})});
    click(toggle());
    click(find<QPushButton>("load_images_btn"));
    ASSERT_TRUE(wait_until([&] { return note() == QStringLiteral("Картинки: 1 слишком большая"); }))
        << note().toStdString();
    // Only the number is checked, not which two are shown, so the test does not depend on the
    // order in which the pictures arrive.
    int shown = 0;
    for (const char* cid : {"one", "two", "three"})
        shown += image_shown(QStringLiteral("cid:") + cid) ? 1 : 0;
    EXPECT_EQ(shown, 2);
}

// The pictures of a message end with it: once another one is open, what
// comes late of them is not shown, not even where that one names the same part.
TEST_F(FormattedViewTest, PicturesOfAMessageLeftBehindGoNowhere) {
    // Both messages use the same Content-ID, so the late bytes of the first would fit the markup
    // of the second if they were matched by that name alone.
    json first = with_pictures("m1", {{"logo@x", png_bytes()}});
    json second = with_pictures("m2", {{"logo@x", png_bytes()}});
    // The hold has to be in place before the click, or the reply could arrive before the other
    // message is open.
    auto held = service.hold("GET", "/messages/m1/attachment/ATTACH0");
    show({first, second});
    click(toggle());
    click(find<QPushButton>("load_images_btn"));
    // The request must have reached the service before the message is left. Otherwise the fetch
    // might never have begun and there would be no late reply to test.
    ASSERT_TRUE(held->wait_arrived());
    click_row(*window, "m2");
    ASSERT_TRUE(wait_for_status("Письмо загружено: Картинки m2"));
    // Released only once the second message is loaded, so the reply is certain to come too late.
    held->release();
    pump(500ms);
    EXPECT_FALSE(image_shown("cid:logo@x"));
    // The note speaks of the second message alone: its own picture is still blocked, as nobody
    // asked for it.
    EXPECT_EQ(note(), QStringLiteral("Картинки: 1 заблокирована"));
    // The load begun for the first message must not leave the button disabled for this one.
    EXPECT_TRUE(find<QPushButton>("load_images_btn")->isEnabled());
}

// A mail that sets no colours is black on white, as in a browser, also when
// it lays itself out on a white table: never the window's light text.
TEST_F(FormattedViewTest, AMailWithoutColoursIsDarkTextOnALightPage) {
    const struct {
        const char* id;
        const char* html;
        const char* text;
    } cases[] = {
        {"m1",
         "<table width=\"100%\" bgcolor=\"#ffffff\" cellpadding=\"12\"><tr><td>"
         "<p style=\"font-size:22px\">Белая таблица без цвета</p></td></tr></table>",
         "Белая таблица"},
        {"m2", "<p style=\"font-size:22px\">Просто текст без цвета</p>", "Просто текст"},
    };
    std::vector<json> messages;
    // The id serves as the subject too, which is what the status line is compared with below.
    for (const auto& c : cases) messages.push_back(full_message(c.id, c.id, "a@x.org", "Текст", c.html));
    show(messages);
    click(toggle());
    for (const auto& c : cases) {
        click_row(*window, c.id);
        ASSERT_TRUE(wait_for_status(QStringLiteral("Письмо загружено: ") + c.id));
        ASSERT_TRUE(view()->isVisible());
        screenshot(QStringLiteral(SKORVANE_TEST_ARTEFACTS), QStringLiteral("formatted_") + c.id);
        // Colours are read from the painted pixels, since the markup and the palette alone do not
        // tell what ends up on screen.
        const QImage shot = view()->viewport()->grab().toImage();
        // The text may reach beyond the grabbed area, and pixel() needs coordinates inside the
        // image. An empty result stops the test, because the loops would then see no pixel at all.
        const QRect text = text_rect(QString::fromUtf8(c.text)).intersected(shot.rect());
        ASSERT_FALSE(text.isEmpty()) << c.id;
        // Both start at the opposite extreme, so the first pixel replaces them. Letters have soft
        // edges of middle grey, so the darkest and lightest values are compared with wide margins,
        // below 100 and above 200, and not with pure black and white.
        int darkest = 255, lightest = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x) {
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
                lightest = std::max(lightest, qGray(shot.pixel(x, y)));
            }
        EXPECT_LT(darkest, 100) << c.id << ": the text is not dark";
        EXPECT_GT(lightest, 200) << c.id << ": the text is not on a light ground";
        // A point near the corner stands for the page itself, apart from the ground right behind
        // the words.
        EXPECT_GT(qGray(shot.pixel(1, 1)), 200) << c.id << ": the page is not light";
    }
}

// Where a link leads is on the status line while the pointer is on it, and
// what the line said comes back after.
TEST_F(FormattedViewTest, HoveringALinkShowsItsTrueHost) {
    // The first link's text names no domain, so its host is simply shown. The second's text names
    // a domain other than its target, which earns the warning. The last word is no link and serves
    // as the place to move the pointer off them.
    show({full_message("m1", "Ссылки", "a@x.org", "Текст",
                       "<p style=\"font-size:20px\"><a href=\"https://login.xn--pypal-4ve.com/x\">Войти</a> "
                       "или <a href=\"https://evil.example/path\">paypal.com</a>, или ничего</p>")});
    click(toggle());
    ASSERT_TRUE(view()->isVisible());
    const QString before = status();
    move_pointer(text_rect("Войти").center());
    // The host stays in its xn-- form, so letters that merely resemble Latin ones cannot pass for
    // a familiar name.
    EXPECT_EQ(status(), QStringLiteral("Ведёт на login.xn--pypal-4ve.com"));
    move_pointer(text_rect("ничего").center());
    EXPECT_EQ(status(), before);
    move_pointer(text_rect("paypal.com").center());
    EXPECT_TRUE(status().startsWith(QStringLiteral("⚠ ведёт на другой адрес"))) << status().toStdString();
    EXPECT_TRUE(status().contains("paypal.com") && status().contains("evil.example"))
        << status().toStdString();
    // Leaving a second link brings back the same line, so hovering has not overwritten the saved
    // text.
    move_pointer(text_rect("ничего").center());
    EXPECT_EQ(status(), before);
}

// A click on a link whose text names another domain than its target asks
// first; "Нет" opens nothing. Any other link opens at once.
TEST_F(FormattedViewTest, ALinkNamingAnotherDomainAsksBeforeOpening) {
    show({full_message("m1", "Ссылки", "a@x.org", "Текст",
                       "<p style=\"font-size:20px\"><a href=\"https://evil.example/path\">www.paypal.com</a> "
                       "и <a href=\"https://ex.org/confirm\">Подтвердить</a></p>")});
    click(toggle());
    ASSERT_TRUE(view()->isVisible());
    const QPoint misnamed = text_rect("www.paypal.com").center();

    // The answer is prepared before the click, so that it is ready when the box opens.
    answer_next_box(QStringLiteral("Нет"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, misnamed);
    ASSERT_TRUE(wait_until([&] { return !boxes.empty(); }));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("⚠ ведёт на другой адрес")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("paypal.com") && boxes[0].text.contains("evil.example"));
    EXPECT_EQ(boxes[0].buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    // Leaves time for an opening that wrongly follows the refusal.
    pump(100ms);
    EXPECT_TRUE(opened.empty());

    answer_next_box(QStringLiteral("Да"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, misnamed);
    ASSERT_TRUE(wait_until([&] { return boxes.size() == 2; }));
    // The link opens after the box is answered, so both are waited for. The refusal above was not
    // remembered: the same link asks again.
    ASSERT_TRUE(wait_until([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], QUrl("https://evil.example/path"));

    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, text_rect("Подтвердить").center());
    ASSERT_TRUE(wait_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], QUrl("https://ex.org/confirm"));
    // Still two boxes: the second link's text names no domain, so it opened without a question.
    EXPECT_EQ(boxes.size(), 2u);
}

// 5000 nested elements, none of them closed, go past what the parser takes. The click on the
// toggle then ends with the plain text still in view, the toggle disabled and the reason in the
// note.
TEST_F(FormattedViewTest, MarkupPastTheParsersLimitsShowsTextWithANote) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "глубоко";
    show({full_message("m1", "Глубокое", "a@x.org", "Только текст", deep)});
    click(toggle());
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_TRUE(note().startsWith("Оформленный вид недоступен")) << note().toStdString();
    EXPECT_TRUE(find<OutsideTextView>("detail_text")->isVisible());
    EXPECT_FALSE(view()->isVisible());
}

}  // namespace
}  // namespace skorvane::testing
