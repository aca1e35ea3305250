/*
 * Turns a list of message summaries into rows and answers the view's questions about them by role.
 * reset() fixes the texts and the read state of that moment in each row; from then on a row
 * changes its look through two flags, restyled and hover, and those changes go out through
 * _changed(). The live read state is asked for through read_ when it is needed, so a row can be
 * drawn as unread while ReadRole already says read.
 */
#include "ui/inbox_model.h"

#include <QColor>
#include <QFont>

#include "text/message_age.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

InboxModel::InboxModel(QObject* parent)
    : QAbstractListModel(parent),
      regular_(style::font(style::text_family, 15)),
      bold_(style::font(style::text_family, 15, true)),
      age_font_(style::font(style::text_family, 12)),
      sender_font_(style::font(style::text_family, 13)) {}

void InboxModel::reset(const std::vector<MessageSummary>& messages, ReadCheck is_read) {
    beginResetModel();
    // Set before the loop, which calls _read() for each message.
    read_ = std::move(is_read);
    rows_.clear();
    first_row_.clear();
    rows_.reserve(messages.size());
    for (const MessageSummary& msg : messages) {
        Row row;
        row.id = msg.id;
        // The placeholder fills in for a missing subject, not for an empty one. has_subject is
        // false for both, so _spoken() treats them alike.
        row.subject = field_text(qs(msg.subject.value_or("(без темы)")));
        row.sender = field_text(qs(msg.sender.value_or("неизвестный")));
        // Made once, when the row is built: the next refresh moves it on.
        row.age = qs(format_message_age(msg.created_at));
        if (msg.retention_date) {
            const QString deletion = qs(format_deletion(*msg.retention_date));
            // The separator goes between two texts only: without an age the deletion text stands
            // alone.
            if (!deletion.isEmpty()) row.age += (row.age.isEmpty() ? QString() : QStringLiteral(" · ")) + deletion;
        }
        row.has_subject = msg.subject && !msg.subject->empty();
        row.has_sender = msg.sender && !msg.sender->empty();
        row.read_when_built = _read(msg.id);
        // The size before push_back is the new row's number. try_emplace keeps an earlier entry,
        // so with one id in rows 2 and 5 row_of() gives 2.
        first_row_.try_emplace(row.id, static_cast<int>(rows_.size()));
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

void InboxModel::clear() {
    reset({}, nullptr);
}

void InboxModel::refresh_read_marks() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        // Rows already restyled are passed over, so repeated calls signal nothing new for them.
        if (r.restyled || !_read(r.id)) continue;
        r.restyled = true;
        r.hover = false;
        // An empty role list means that any role may have changed; InboxView::dataChanged() then
        // lays the rows out again, as the fonts differ.
        _changed(static_cast<int>(i), static_cast<int>(i), {});
    }
}

int InboxModel::row_of(const std::string& id) const {
    const auto found = first_row_.find(id);
    return found == first_row_.end() ? -1 : found->second;
}

std::string InboxModel::id_at(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    return rows_[static_cast<std::size_t>(row)].id;
}

void InboxModel::_changed(int first, int last, const QList<int>& roles) {
    emit dataChanged(index(first), index(last), roles);
}

void InboxModel::show_as_read(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.restyled = true;
    r.hover = false;
    _changed(row, row, {});
}

void InboxModel::show_all_as_read() {
    // With no rows the last index below would be -1.
    if (rows_.empty()) return;
    for (Row& r : rows_) {
        r.restyled = true;
        r.hover = false;
    }
    _changed(0, static_cast<int>(rows_.size()) - 1, {});
}

void InboxModel::pointer_entered(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.hover) return;
    r.hover = true;
    _changed(row, row, {Qt::BackgroundRole});
}

void InboxModel::pointer_left(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    Row& r = rows_[static_cast<std::size_t>(row)];
    // An unread card keeps the hover colour until it is selected.
    const bool hover = !_read(r.id);
    if (r.hover == hover) return;
    r.hover = hover;
    _changed(row, row, {Qt::BackgroundRole});
}

int InboxModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QString InboxModel::_spoken(const Row& row) const {
    QStringList parts;
    // The words of the card, with what it shows in brackets or leaves out said plainly.
    parts << (row.has_subject ? row.subject : QStringLiteral("без темы"));
    parts << (row.has_sender ? QStringLiteral("от ") + row.sender : QStringLiteral("отправитель неизвестен"));
    if (!row.age.isEmpty()) parts << row.age;
    // Asked now, not taken from read_when_built, so it can differ from what the card's colour
    // suggests.
    parts << (_read(row.id) ? QStringLiteral("прочитано") : QStringLiteral("не прочитано"));
    return parts.join(QStringLiteral(", "));
}

QVariant InboxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return row.subject;
        case Qt::ToolTipRole:
            return tip_text(row.subject + QLatin1Char('\n') + QStringLiteral("От: ") + row.sender);
        case Qt::AccessibleTextRole:
            return _spoken(row);
        case Qt::FontRole:
            // Bold needs both: unread when built and not restyled since. Selecting an unread card
            // thus turns its subject regular, while its colour stays style::text.
            return !row.restyled && !row.read_when_built ? bold_ : regular_;
        case Qt::ForegroundRole:
            return row.read_when_built ? style::muted : style::text;
        case Qt::BackgroundRole:
            return row.hover ? style::card_hover : style::card;
        case IdRole:
            return qs(row.id);
        case SenderLineRole:
            return QStringLiteral("От: ") + row.sender;
        case AgeRole:
            return row.age;
        case AgeFontRole:
            return row.restyled ? regular_ : age_font_;
        case SenderFontRole:
            return row.restyled ? regular_ : sender_font_;
        case ReadRole:
            return _read(row.id);
        case RestyledRole:
            return row.restyled;
        default:
            return {};
    }
}

}  // namespace skorvane
