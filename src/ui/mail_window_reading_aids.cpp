// What the user of a sign-up mail came for, one click away: the code to copy,
// the confirmation link to open, and every link of the message. Nothing is
// ever opened or fetched on its own: one-time links are used up by a visit.
#include <QUrl>

#include "ui/link_target.h"
#include "ui/mail_window.h"
#include "ui/outside_text.h"
#include "ui/reading_pane.h"
#include "ui/status_line.h"

namespace skorvane {

namespace {

bool is_mailto(const QUrl& url) {
    return url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0;
}

bool openable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
                             scheme == QStringLiteral("mailto"));
}

}  // namespace

void MailWindow::_copy_code() {
    // Acting on the message reads it.
    _read_shown();
    if (reading_pane_->copy_code()) status_->confirm(QStringLiteral("✅ Код скопирован"));
}

void MailWindow::_open_link() {
    // Acting on the message reads it.
    _read_shown();
    if (!reading_pane_->link().isEmpty()) _open_address(reading_pane_->link());
}

void MailWindow::_open_address(const QString& url) {
    QUrl parsed(url);
    if (!openable(parsed)) {
        status_->fail({StatusLine::Of::link, {}},
                      QStringLiteral("Такие ссылки не открываются: ") + field_text(parsed.scheme()));
        return;
    }
    // A mail link opens a letter to the address alone: its query could add
    // hidden copies, a body or files to attach.
    if (is_mailto(parsed)) {
        parsed.setQuery(QString());
        parsed.setFragment(QString());
        if (parsed.path().isEmpty()) {
            status_->fail({StatusLine::Of::link, {}}, QStringLiteral("В ссылке нет адреса"));
            return;
        }
    }
    if (open_url_ && open_url_(parsed))
        status_->succeeded({StatusLine::Of::link, {}}, QStringLiteral("Открыто: ") + link_target(url).text());
    else
        status_->fail({StatusLine::Of::link, {}}, QStringLiteral("Не удалось открыть ссылку"));
}

}  // namespace skorvane
