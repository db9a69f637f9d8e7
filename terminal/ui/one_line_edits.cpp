#include "terminal/ui/one_line_edits.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QVariant>

#include <algorithm>

namespace kvui {

namespace {

// The edit's mark that it keeps its line breaks.
constexpr const char* kKeepsLineBreaks = "kvKeepsLineBreaks";
// The separators of an edit that holds a list.
constexpr const char* kListSeparator = "kvListSeparator";
constexpr const char* kListAlso = "kvListAlso";

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// The check of a one-line edit: the line breaks out of the text, the cursor
// kept where it stood among the rest; then the edit's own check, when it had
// one, on what remains. In an edit that holds a list, each run of breaks
// (with the blanks around it) becomes one separator, or none at either end
// of the text or beside a separator that is there already.
class NoLineBreaks : public QValidator {
public:
    NoLineBreaks(const QValidator* own, QObject* parent) : QValidator(parent), own_(own) {}

    State validate(QString& input, int& pos) const override
    {
        if (input.contains(u'\n') || input.contains(u'\r'))
            separator_.isNull() ? dropBreaks(input, pos) : separateAtBreaks(input, pos);
        return own_ ? own_->validate(input, pos) : Acceptable;
    }

    void fixup(QString& input) const override
    {
        if (own_)
            own_->fixup(input);
    }

    const QValidator* own() const { return own_; }

    void setSeparators(QChar separator, QChar also)
    {
        separator_ = separator;
        also_ = also;
    }

private:
    static void dropBreaks(QString& input, int& pos)
    {
        qsizetype kept = 0;
        int before = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (isLineBreak(input[i]))
                before += i < pos;
            else
                input[kept++] = input[i];
        }
        input.truncate(kept);
        pos -= before;
    }

    bool isSeparator(QChar c) const { return c == separator_ || (!also_.isNull() && c == also_); }

    void separateAtBreaks(QString& input, int& pos) const
    {
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        QString out;
        out.reserve(input.size());
        int cursor = -1;
        for (qsizetype i = 0; i < input.size();) {
            if (i == pos)
                cursor = static_cast<int>(out.size());
            // A run of blanks and breaks that holds a break.
            qsizetype end = i;
            bool hasBreak = false;
            while (end < input.size() && (blank(input[end]) || isLineBreak(input[end]))) {
                hasBreak = hasBreak || isLineBreak(input[end]);
                ++end;
            }
            if (!hasBreak) {
                // Blanks between items, or one character of an item: kept.
                end = std::max(end, i + 1);
                for (; i < end; ++i) {
                    if (i == pos)
                        cursor = static_cast<int>(out.size());
                    out += input[i];
                }
                continue;
            }
            const bool atEdge = out.isEmpty() || end == input.size();
            if (!atEdge && !isSeparator(out.back()) && !isSeparator(input[end]))
                out += separator_;
            if (pos > i && pos <= end)
                cursor = static_cast<int>(out.size());
            i = end;
        }
        if (cursor < 0)
            cursor = static_cast<int>(out.size());
        input = out;
        pos = cursor;
    }

    QPointer<const QValidator> own_;
    QChar separator_;
    QChar also_;
};

void giveRule(QLineEdit* edit)
{
    if (edit->property(kKeepsLineBreaks).toBool() || qobject_cast<QAbstractSpinBox*>(edit->parent()))
        return;
    if (dynamic_cast<const NoLineBreaks*>(edit->validator()))
        return;
    auto* rule = new NoLineBreaks(edit->validator(), edit);
    rule->setSeparators(edit->property(kListSeparator).value<QChar>(), edit->property(kListAlso).value<QChar>());
    edit->setValidator(rule);
}

} // namespace

OneLineEdits::OneLineEdits()
{
    qApp->installEventFilter(this);
}

OneLineEdits::~OneLineEdits()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool OneLineEdits::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            giveRule(edit);
    return false;
}

void KeepLineBreaks(QLineEdit* edit)
{
    edit->setProperty(kKeepsLineBreaks, true);
    if (const auto* rule = dynamic_cast<const NoLineBreaks*>(edit->validator())) {
        edit->setValidator(rule->own());
        delete rule;
    }
}

void ListLineBreaks(QLineEdit* edit, QChar separator, QChar also)
{
    edit->setProperty(kListSeparator, QVariant::fromValue(separator));
    edit->setProperty(kListAlso, QVariant::fromValue(also));
    if (auto* rule = const_cast<NoLineBreaks*>(dynamic_cast<const NoLineBreaks*>(edit->validator())))
        rule->setSeparators(separator, also);
    else
        giveRule(edit);
}

} // namespace kvui
