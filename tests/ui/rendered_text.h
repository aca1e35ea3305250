// What a person sees of a text that Qt may take as markup.
#pragma once

#include <Qt>
#include <QString>
#include <QTextDocument>

namespace skorvane::testing {

// A tool tip as QToolTip renders it: rich text when Qt::mightBeRichText says
// so, plain otherwise; the words it shows, without any formatting.
inline QString rendered_tip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

}  // namespace skorvane::testing
