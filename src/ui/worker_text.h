// Turning what workers hand back into text for the window.
#pragma once

#include <exception>
#include <string>

#include <QString>

namespace skorvane {

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The description a failure carries. Workers catch everything: an exception
// leaving a detached thread would end the program.
inline std::string failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "неизвестная ошибка";
    }
}

}  // namespace skorvane
