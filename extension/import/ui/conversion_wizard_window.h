#pragma once
// The conversion wizard window (class VYTImportChoices): one page per sensor
// field and the supporting-values page, built in code at fixed positions from
// the wizard's logic (extension/import/conversion_wizard.h).
#include <QDialog>

class QScrollArea;

#include "extension/import/conversion_wizard.h"

namespace vyt {

class VYTImportChoices : public QDialog {
public:
    VYTImportChoices(Wizard& wizard, QWidget* owner);

    // The control with this id on the current page, or nullptr.
    QWidget* item(int id) const;

    // The commands of the buttons (also what the tests press).
    void nextOrConvert();
    void goBack();

protected:
    void reject() override;  // Cancel, Escape and the close box

private:
    void buildPage();
    void buildFieldPage();
    void buildSupportingPage();
    void scaleCombo(int y, int selection);
    void updateFieldControls();
    FieldInput readField() const;
    ConditionInput readConditions() const;
    int selection(int id) const;
    bool checked(int id) const;
    std::string text(int id) const;

    Wizard& wizard_;
    QWidget* page_ = nullptr;   // holds the current page's controls
    QWidget* strip_ = nullptr;  // holds its buttons
    QScrollArea* area_ = nullptr;
};

} // namespace vyt
