// The formatted view of a message through the window: styled, sanitised, and
// with nothing fetched that the user did not ask for.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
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
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(png_bytes()));
    }
    const QString data = "data:image/png;base64," + QByteArray::fromStdString(png_bytes()).toBase64();
    FormattedView view;
    view.document()->setBaseUrl(QUrl::fromLocalFile(dir.path() + "/"));
    view.setHtml("<img src=\"" + QUrl::fromLocalFile(path).toString() + "\"><img src=\"" + data +
                 "\"><img src=\"seen.png\"><table background=\"seen.png\"><tr><td>x</td></tr></table>");
    for (const QUrl& url : {QUrl::fromLocalFile(path), QUrl(data), QUrl("seen.png")})
        EXPECT_TRUE(FormattedView::is_placeholder(view.document()->resource(QTextDocument::ImageResource, url)))
            << url.toString().left(60).toStdString();
}

class FormattedViewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->set_url_opener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        service.script("GET", "/canary", ScriptedReply{200, "seen"});
    }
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
        const QVariant shown = view()->document()->resource(QTextDocument::ImageResource, QUrl(url));
        return FormattedView::is_placeholder(shown) ? QImage() : shown.value<QImage>();
    }
    bool image_shown(const QString& url) const { return !image_at(url).isNull(); }
    std::vector<QUrl> opened;
};

TEST_F(FormattedViewTest, ASignUpMailShowsStyledAndFetchesNothing) {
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
    const QString shown = view()->document()->toPlainText();
    EXPECT_TRUE(shown.contains("Добро пожаловать")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Подтвердить"));
    EXPECT_FALSE(shown.contains("document.write"));
    // Heading and bold kept as formatting.
    EXPECT_TRUE(view()->toHtml().contains("font-weight")) << "no bold or heading";
    EXPECT_EQ(note(), QStringLiteral("Картинки: 1 заблокирована"));
    EXPECT_FALSE(find<QPushButton>("load_images_btn")->isVisible());

    // Asked directly, the view still loads nothing from anywhere.
    for (const QString& url :
         {QString::fromStdString(canary + "/pixel.gif"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("cid:nothing"), QStringLiteral("qrc:/x.png")})
        EXPECT_TRUE(FormattedView::is_placeholder(view()->loadResource(QTextDocument::ImageResource, QUrl(url))))
            << url.toStdString();
    pump(300ms);
    EXPECT_TRUE(service.requests("GET", "/canary").empty());
    for (const auto& logged : service.requests())
        EXPECT_EQ(logged.path.rfind("/canary", 0), std::string::npos) << logged.path;

    // A link goes through the window's opener, the view stays where it is;
    // a javascript: link lost its target before the view saw it.
    emit view()->anchorClicked(QUrl("https://ex.org/confirm?t=1"));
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
    EXPECT_EQ(note(), QStringLiteral("Картинки: 2 заблокированы"));
    pump(200ms);
    EXPECT_FALSE(image_shown("cid:logo@x"));
    EXPECT_TRUE(service.requests("GET", part_url).empty()) << "fetched without a click";

    auto* load = find<QPushButton>("load_images_btn");
    ASSERT_TRUE(load->isVisible());
    click(load);
    ASSERT_TRUE(wait_until([&] { return image_shown("cid:logo@x"); }));
    EXPECT_EQ(service.requests("GET", part_url).size(), 1u);
    EXPECT_EQ(note(), QStringLiteral("Картинки: 1 заблокирована"));
    EXPECT_TRUE(FormattedView::is_placeholder(
        view()->loadResource(QTextDocument::ImageResource, QUrl("https://tracker.ex/p"))));
}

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
