#include "terminal/ui/one_line_edits.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

namespace kvui {

namespace {

// The edit's mark that it keeps its line breaks.
constexpr const char* kKeepsLineBreaks = "kvKeepsLineBreaks";

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// The check of a one-line edit: the line breaks out of the text, the cursor
// kept where it stood among the rest; then the edit's own check, when it had
// one, on what remains.
class NoLineBreaks : public QValidator {
public:
    NoLineBreaks(const QValidator* own, QObject* parent) : QValidator(parent), own_(own) {}

    State validate(QString& input, int& pos) const override
    {
        if (input.contains(u'\n') || input.contains(u'\r')) {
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
        return own_ ? own_->validate(input, pos) : Acceptable;
    }

    void fixup(QString& input) const override
    {
        if (own_)
            own_->fixup(input);
    }

    const QValidator* own() const { return own_; }

private:
    QPointer<const QValidator> own_;
};

void giveRule(QLineEdit* edit)
{
    if (edit->property(kKeepsLineBreaks).toBool() || qobject_cast<QAbstractSpinBox*>(edit->parent()))
        return;
    if (dynamic_cast<const NoLineBreaks*>(edit->validator()))
        return;
    edit->setValidator(new NoLineBreaks(edit->validator(), edit));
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

} // namespace kvui
