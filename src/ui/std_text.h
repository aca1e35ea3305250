// Standard texts of the client and the text functions (UTF-8) as Qt texts.
#pragma once

#include <string>

#include <QString>

namespace skorvane {

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace skorvane
