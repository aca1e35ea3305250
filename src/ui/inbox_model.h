// The inbox list as a model: one row per message summary of the last list
// shown, in the service's order, with the look of its card.
//
// The read state comes from the mailbox, which the model asks and never changes. A row's look follows the cards' rules: a subject is bold
// and white for a message unread when the list was built, regular and grey for
// one read by then; a card is "#2C2C2E", turns "#3A3A3C" when the pointer
// enters it and back when the pointer leaves only if its message is read by
// then; a selected card (and every card after "Прочитано") is "#2C2C2E" again
// with all its texts in the 15-pixel regular font, until the list is rebuilt.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractListModel>
#include <QFont>
#include <QString>

#include "mailbox/mailbox_types.h"

namespace skorvane {

class InboxModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,  // QString: the message's id
        SenderLineRole,             // QString: "От: " + sender
        AgeRole,                    // QString: the age, made when the row was built
        AgeFontRole,                // QFont
        SenderFontRole,             // QFont
        ReadRole,                   // bool: read now
        RestyledRole,               // bool: shown as selected or marked read
    };
    // Besides: Qt::DisplayRole and Qt::ToolTipRole the subject, Qt::FontRole
    // its font, Qt::ForegroundRole its colour, Qt::BackgroundRole the card's
    // colour, Qt::AccessibleTextRole what a screen reader says of the row.

    using ReadCheck = std::function<bool(const std::string& id)>;

    explicit InboxModel(QObject* parent = nullptr);

    // A new list: every row built anew from `messages` and their read marks as
    // `is_read` tells them now and later.
    void reset(const std::vector<MessageSummary>& messages, ReadCheck is_read);
    // Read marks that changed without the list: the rows now read look selected.
    void refresh_read_marks();
    void clear();

    // The first row of `id`, -1 when it is not listed.
    int row_of(const std::string& id) const;
    std::string id_at(int row) const;

    // The card of `row` as a selected one.
    void show_as_read(int row);
    // Every card as a selected one.
    void show_all_as_read();
    // The pointer entering and leaving the card of `row`.
    void pointer_entered(int row);
    void pointer_left(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        std::string id;
        QString subject;
        QString sender;  // as shown after "От: "
        QString age;
        bool has_subject = false;  // a subject that is there and not empty
        bool has_sender = false;
        bool read_when_built = false;
        bool restyled = false;
        bool hover = false;  // drawn in the hover colour
    };
    void _changed(int first, int last, const QList<int>& roles);
    QString _spoken(const Row& row) const;

    bool _read(const std::string& id) const { return read_ && read_(id); }

    ReadCheck read_;
    const QFont regular_, bold_, age_font_, sender_font_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, int> first_row_;
};

}  // namespace skorvane
