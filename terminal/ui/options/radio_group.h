#pragma once
// A framed column of radio buttons chosen by item index.
#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace kvui {

class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;            // -1 when none is chosen
    void SetItemIndex(int index);     // out of range: none
    QRadioButton* Item(int index) const { return buttons_.at(static_cast<size_t>(index)); }

private:
    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
};

} // namespace kvui
