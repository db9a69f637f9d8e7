// The communication parameters' number fields with a 14-point application
// font: the air pressure, the salinity and the chart datum show their values
// whole, none of their digits under the field's frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>

#include <memory>

#include "support/empty_stores.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;
using namespace kvui;

namespace {

TEST(CommParamFont, NumberFieldsShowTheirValuesWholeInA14PointFont)
{
    kvtest::emptySettingsStores();
    kvtest::TempDir dir;
    ExtensionBinding::instance().resetForTests();
    ExtensionBinding::instance().setFolder(dir.str());
    guitest::NoTimers timers;
    auto form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});

    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPointSize(14);
    QApplication::setFont(large);
    {
        TCommParamDlg dialog(form.get());
        dialog.show();
        dialog.PageControl->setCurrentWidget(dialog.findChild<QWidget*>("TabCalc"));
        const std::pair<QLineEdit*, QString> fields[] = {
            {dialog.edtCalcBarPress, "1013.25"}, {dialog.edtCalcSal, "35.000"}, {dialog.edtChartDatum, "-100.000"}};
        for (const auto& [field, value] : fields)
            field->setText(value);
        QApplication::processEvents();
        for (const auto& [field, value] : fields) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_EQ(field->font().pointSize(), 14);
            // The text sits inside the frame and 2 pixels of margin on either side.
            const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
            EXPECT_LE(field->fontMetrics().horizontalAdvance(value), field->contentsRect().width() - 2 * (frame + 2))
                << value.toStdString() << " in " << field->width() << " pixels";
        }
    }
    QApplication::setFont(saved);
}

} // namespace
