// The window that shows a message's raw HTML, one per click of "HTML".
//
// Not modal and independent of later selections; it deletes itself when closed.
#pragma once

#include <QWidget>

#include "ui/outside_text_view.h"

class QPushButton;

namespace skorvane {

class HtmlWindow : public QWidget {
    Q_OBJECT

public:
    // `owner` keeps the window from outliving the program's main window.
    HtmlWindow(const QString& html, QWidget* owner);

    OutsideTextView* html_text = nullptr;
    QPushButton* close_btn = nullptr;
};

}  // namespace skorvane
