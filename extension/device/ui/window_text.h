#pragma once
// Texts of the library's device windows come as UTF-8 with CR LF line
// breaks; Qt's labels and text boxes take LF.
#include <QString>

#include <string>

namespace vytsettings {

inline QString windowText(const std::string& text)
{
    return QString::fromUtf8(text.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace vytsettings
