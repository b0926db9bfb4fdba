// The program's texts as Qt takes them.
#pragma once

#include "app/catalog.h"

#include <QString>

#include <string_view>

inline QString to_qt(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

template <typename... Args>
QString ui_text(Msg id, const Args &...args)
{
    return to_qt(ZT_Format(id, args...));
}

// For buttons and menu items, where Qt reads '&' as marking a shortcut letter.
inline QString literal_label(QString text)
{
    return text.replace('&', "&&");
}

// A catalog label whose '_' marks its shortcut letter.
inline QString shortcut_label(Msg id)
{
    return literal_label(ui_text(id)).replace('_', '&');
}

// For tool tips, where Qt guesses at markup and wraps only that.
inline QString tool_tip(const QString &text)
{
    return "<qt>" + text.toHtmlEscaped() + "</qt>";
}

inline QString tool_tip(Msg hint)
{
    return tool_tip(ui_text(hint));
}
