/*
 * Recognises the Help menu's caption by dropping every '&' and lowering only ASCII A to Z, reading
 * at most 127 characters.
 */
#include "extension/device/help_menu.h"

#include <string>

namespace vytupdate {

bool isHelpMenuCaption(std::u16string_view caption)
{
    std::u16string plain;
    for (char16_t c : caption.substr(0, 127)) {
        if (c == u'&')
            continue;
        plain += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    return plain == u"help";
}

} // namespace vytupdate
