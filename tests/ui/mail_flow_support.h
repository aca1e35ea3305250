// Helpers shared by the tests of the inbox list, the message view and the bulk
// actions: building service messages and reading the list as a user sees it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"
#include "ui/outside_text_view.h"

namespace skorvane::testing {

// A widget of the window by its object name; a test failure when there is none.
template <typename W = QWidget>
W* widget_of(const QWidget& window, const char* name) {
    W* found = window.findChild<W*>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "no " << name << " of that kind in the window";
    return found;
}

inline InboxView* list_of(const MailWindow& window) {
    return widget_of<InboxView>(window, "messages_list");
}
inline InboxModel* model_of(const MailWindow& window) {
    return list_of(window)->inbox_model();
}

// The id of the message the reading pane is for (the list's selection), "".
inline std::string selected_id(const MailWindow& window) {
    const QModelIndexList rows = list_of(window)->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    return rows.front().data(InboxModel::IdRole).toString().toStdString();
}

// A whole message as GET /messages/{id} returns it, with the members given.
inline nlohmann::json full_message(const std::string& id, const std::string& subject,
                                   const std::string& sender, const std::string& text = "",
                                   const nlohmann::json& html = nullptr) {
    nlohmann::json message = {{"id", id},
                              {"subject", subject},
                              {"from", {{"address", sender}, {"name", ""}}},
                              {"createdAt", "2024-01-01T10:00:00+00:00"}};
    if (!text.empty()) message["text"] = text;
    if (!html.is_null()) message["html"] = html;
    return message;
}

// One row of the inbox list as its card shows it.
struct Row {
    int row = -1;
    std::string id;
    QString subject, sender_line, age;
    QFont subject_font, age_font, sender_font;
    QColor subject_colour, card_colour;
    QString spoken;  // the row's accessible name
};

inline Row row_at(const MailWindow& window, int row) {
    const QModelIndex index = model_of(window)->index(row);
    Row r;
    r.row = row;
    r.id = index.data(InboxModel::IdRole).toString().toStdString();
    r.subject = index.data(Qt::DisplayRole).toString();
    r.sender_line = index.data(InboxModel::SenderLineRole).toString();
    r.age = index.data(InboxModel::AgeRole).toString();
    r.subject_font = index.data(Qt::FontRole).value<QFont>();
    r.age_font = index.data(InboxModel::AgeFontRole).value<QFont>();
    r.sender_font = index.data(InboxModel::SenderFontRole).value<QFont>();
    r.subject_colour = index.data(Qt::ForegroundRole).value<QColor>();
    r.card_colour = index.data(Qt::BackgroundRole).value<QColor>();
    r.spoken = index.data(Qt::AccessibleTextRole).toString();
    return r;
}

// The rows of the list, top to bottom.
inline std::vector<Row> rows_of(const MailWindow& window) {
    std::vector<Row> rows;
    for (int i = 0; i < model_of(window)->rowCount(); ++i) rows.push_back(row_at(window, i));
    return rows;
}

inline std::optional<Row> row_of(const MailWindow& window, const std::string& msg_id) {
    const int row = model_of(window)->row_of(msg_id);
    if (row < 0) return std::nullopt;
    return row_at(window, row);
}

// Where the card of `msg_id` is on screen, scrolled into view first; empty when
// it is not listed.
inline QRect card_on_screen(const MailWindow& window, const std::string& msg_id) {
    const int row = model_of(window)->row_of(msg_id);
    if (row < 0) return {};
    list_of(window)->scrollTo(model_of(window)->index(row));
    return list_of(window)->card_rect(row);
}

// A left click on the card of `msg_id`, at `where` inside it (its middle by
// default), as the user makes it.
inline void click_row(const MailWindow& window, const std::string& msg_id, std::optional<QPoint> where = {}) {
    const QRect card = card_on_screen(window, msg_id);
    ASSERT_FALSE(card.isEmpty()) << "no card of " << msg_id;
    QTest::mouseClick(list_of(window)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      where ? card.topLeft() + *where : card.center());
}

// The text the reading pane shows, as copying all of it gives it.
inline QString pane_text(const MailWindow& window) {
    return widget_of<OutsideTextView>(window, "detail_text")->shown_text();
}
inline std::string shown_text(const MailWindow& window) {
    return pane_text(window).toStdString();
}

}  // namespace skorvane::testing
