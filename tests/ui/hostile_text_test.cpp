// A stranger's mail in every place the window shows it: nothing of it is ever
// read as markup, and none of its direction controls reach the screen.
#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include "mail_flow_support.h"
#include "rendered_text.h"
#include "ui/html_window.h"
#include "ui/outside_text.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// Markup that, read as rich text, would take a tool tip over: a huge font, a
// read of /dev/zero until memory runs out, a table wider than any screen.
const std::string payload =
    R"(<img src="/dev/zero"><font size=7>BIG</font><table width=30000><tr><td>T</td></tr></table><b>B</b>)";
// What the markup shows as when it is text, as it must be.
const QString payload_as_text = QStringLiteral(R"(<img src="/dev/zero">)");
const QString payload_word = QStringLiteral("BIG");

// One text of the window, with how it would be rendered.
struct Shown {
    QString where;
    QString raw;
    QString rendered;
};

QString rendered_label(const QLabel& label) {
    const QString text = label.text();
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Every tool tip, label and accessible text of `root` and its children, and
// every tool tip and accessible text of the rows of their item models.
std::vector<Shown> everything_shown(QWidget* root) {
    std::vector<Shown> shown;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (!w->toolTip().isEmpty())
            shown.push_back({name + " tool tip", w->toolTip(), rendered_tip(w->toolTip())});
        shown.push_back({name + " accessible name", w->accessibleName(), w->accessibleName()});
        shown.push_back(
            {name + " accessible description", w->accessibleDescription(), w->accessibleDescription()});
        if (auto* label = qobject_cast<QLabel*>(w))
            shown.push_back({name + " text", label->text(), rendered_label(*label)});
    }
    for (auto* model : root->findChildren<QAbstractItemModel*>()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QString tip = index.data(Qt::ToolTipRole).toString();
            shown.push_back({QStringLiteral("row %1 tool tip").arg(row), tip, rendered_tip(tip)});
            const QString spoken = index.data(Qt::AccessibleTextRole).toString();
            shown.push_back({QStringLiteral("row %1 accessible text").arg(row), spoken, spoken});
            const QString line = index.data(Qt::DisplayRole).toString();
            shown.push_back({QStringLiteral("row %1 text").arg(row), line, line});
        }
    }
    return shown;
}

class HostileTextTest : public WindowTest {};

TEST_F(HostileTextTest, NoToolTipLabelOrAccessibleTextRendersAStrangersMarkup) {
    // Long enough to be cut in the heading and the status line, so that both
    // show the whole of it as their tool tip.
    std::string subject = payload + " \u202Eдезагрузка";
    for (int i = 0; i < 40; ++i) subject += " длинная тема";
    const std::string sender = "<b>boss</b>\u202E@evil.example";
    const std::string html =
        "<p>Текст</p><p><a href=\"https://evil.example/x\">" +
        std::string(R"(&lt;img src="/dev/zero"&gt;&lt;font size=7&gt;BIG&lt;/font&gt;)") +
        "\u202E</a> <a href=\"https://evil.example/y\">второй</a></p>";
    service.add_message(full_message("hostile", subject, sender, "", html));
    create_mailbox();
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Письмо загружено: "); }))
        << status().toStdString();
    window->show();
    // The cut labels learn that they are cut when they are painted.
    ASSERT_TRUE(wait_until([&] { return !find("detail_subject")->toolTip().isEmpty(); }));
    window->resize(750, 600);
    ASSERT_TRUE(wait_until([&] { return !find("status_bar")->toolTip().isEmpty(); }));
    click(find<QPushButton>("show_html_btn"));
    ASSERT_FALSE(window->findChildren<HtmlWindow*>().isEmpty());

    std::vector<QString> carriers;
    for (const Shown& s : everything_shown(window)) {
        // A text that shows the payload's words shows its markup as written.
        if (s.rendered.contains(payload_word)) {
            carriers.push_back(s.where);
            EXPECT_TRUE(s.rendered.contains(payload_as_text))
                << s.where.toStdString() << " renders markup: " << s.raw.toStdString();
        }
        for (const QChar c : s.raw)
            EXPECT_FALSE(is_bidi_control(c.unicode()))
                << s.where.toStdString() << " keeps a direction control";
        EXPECT_LE(s.raw.size(), 4 * kMostFieldChars) << s.where.toStdString();
    }
    // The places a subject is shown in carry it: the walk above saw them.
    for (const QString& where :
         {QStringLiteral("detail_subject text"), QStringLiteral("detail_subject tool tip"),
          QStringLiteral("status_bar tool tip"), QStringLiteral("row 0 tool tip"),
          QStringLiteral("row 0 text"), QStringLiteral("links_label text")})
        EXPECT_NE(std::find(carriers.begin(), carriers.end(), where), carriers.end()) << where.toStdString();
}

}  // namespace
}  // namespace skorvane::testing
