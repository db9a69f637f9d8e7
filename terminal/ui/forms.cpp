#include "terminal/ui/forms.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/calllist/auto_readout_dlg.h"
#include "terminal/ui/calllist/call_list_commands.h"
#include "terminal/ui/calllist/call_list_dlg.h"
#include "terminal/ui/calllist/station_name_dlg.h"
#include "terminal/ui/calib/calibration_commands.h"
#include "terminal/ui/calib/free_graph_dlg.h"
#include "terminal/ui/calib/recalc_dlg.h"
#include "terminal/ui/calib/rinko_cal_dlg.h"
#include "terminal/ui/commands/main_commands_install.h"
#include "terminal/ui/comm/auto_baud_dlg.h"
#include "terminal/ui/comm/comm_commands.h"
#include "terminal/ui/comm/comm_param_dlg.h"
#include "terminal/ui/comm/host_info_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/date_line_dlg.h"
#include "terminal/ui/download/download_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/download/err_list_dlg.h"
#include "terminal/ui/download/opt_prm_dlg.h"
#include "terminal/ui/download/ref_line_dlg.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/gps/gps_input.h"
#include "terminal/ui/export/ask_observer_dlg.h"
#include "terminal/ui/export/asvp_dlg.h"
#include "terminal/ui/export/file_comm_dlg.h"
#include "terminal/ui/export/surfer_dlg.h"
#include "terminal/ui/export/surfer_sel_dlg.h"
#include "terminal/ui/export/tide_export_dlg.h"
#include "terminal/ui/edits/bar_press_dlg.h"
#include "terminal/ui/edits/delete_dlg.h"
#include "terminal/ui/edits/edit_commands.h"
#include "terminal/ui/edits/edit_ref_dlg.h"
#include "terminal/ui/edits/offset_dlg.h"
#include "terminal/ui/edits/pos_dlg.h"
#include "terminal/ui/edits/split_file_dlg.h"
#include "terminal/ui/export_date_time_dlg.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/one_line_edits.h"
#include "terminal/ui/options/about_box.h"
#include "terminal/ui/options/color_dlg.h"
#include "terminal/ui/options/debug_dlg.h"
#include "terminal/ui/options/depth_type_dlg.h"
#include "terminal/ui/options/min_depth_dlg.h"
#include "terminal/ui/options/option_commands.h"
#include "terminal/ui/options/ox_unit_dlg.h"
#include "terminal/ui/options/scale_dlg.h"
#include "terminal/ui/options/turb_unit_dlg.h"
#include "terminal/ui/print/margin_dlg.h"
#include "terminal/ui/print/main_print.h"
#include "terminal/ui/progress/computing_form.h"
#include "terminal/ui/qt_prompt.h"
#include "terminal/ui/remote/alert_setup_dlg.h"
#include "terminal/ui/remote/live_graph_dlg.h"
#include "terminal/ui/remote/edit_stn_dlg.h"
#include "terminal/ui/remote/remote_page_window.h"
#include "terminal/ui/tables/config_sections_dlg.h"
#include "terminal/ui/tables/dyp_dialog.h"
#include "terminal/ui/tables/multi_pass_setup_dlg.h"
#include "terminal/ui/tables/std_temp_dialog.h"
#include "terminal/ui/views/export_dlg.h"
#include "terminal/ui/views/select_dlg.h"

namespace kvui {

// In the order of creation, after the main window.
std::vector<FormEntry> startupForms()
{
    return {
        form<TMarginDlg>("TMarginDlg", MarginDlg),
        form<TSelectDlgForm>("TSelectDlg", SelectDlg),
        form<TScaleDialog>("TScaleDialog", ScaleDialog),
        form<TCommParamDlg>("TCommParamDlg", CommParamDlg),
        form<TDeleteDlg>("TDeleteDlg", DeleteDlg),
        form<TAboutBoxOrl>("TAboutBoxOrl", AboutBoxOrl),
        form<TSurferDlg>("TSurferDlg", SurferDlg),
        form<TSurferSelDlg>("TSurferSelDlg", SurferSelDlg),
        form<TDateLineDlg>("TDateLineDlg", DateLineDlg),
        form<TRefLineDlg>("TRefLineDlg", RefLineDlg),
        form<TErrListDlg>("TErrListDlg", ErrListDlg),
        form<TSplitFileDlg>("TSplitFileDlg", SplitFileDlg),
        form<TComputing>("TComputing", Computing),
        form<TPosDlg>("TPosDlg", PosDlg),
        form<TStdTempDialog>("TStdTempDialog", StdTempDialog),
        form<TReCalcDlg>("TReCalcDlg", ReCalcDlg),
        form<TCalRawDlg>("TCalRawDlg", CalRawDlg),
        form<TFileCommDlg>("TFileCommDlg", FileCommDlg),
        form<TBarPressDlg>("TBarPressDlg", BarPressDlg),
        form<TDypDialog>("TDypDialog", DypDialog),
        form<TOptPrmDlg>("TOptPrmDlg", OptPrmDlg),
        form<TdlgASVP>("TdlgASVP", dlgASVP),
        form<TConfigSectionsDlg>("TConfigSectionsDlg", ConfigSectionsDlg),
        form<TExportDlg>("TExportDlg", ExportDlg),
        form<TdlgColor>("TdlgColor", dlgColor),
        form<TEditRefDlg>("TEditRefDlg", EditRefDlg),
        form<TDownloadDlg>("TDownloadDlg", DownloadDlg),
        form<TdlgAutoReadout>("TdlgAutoReadout", dlgAutoReadout),
        form<TdlgStationName>("TdlgStationName", dlgStationName),
        form<TdlgCallList>("TdlgCallList", dlgCallList),
        form<TdlgDepthType>("TdlgDepthType", dlgDepthType),
        form<TAskObserverDlg>("TAskObserverDlg", AskObserverDlg),
        form<TdlgOffset>("TdlgOffset", dlgOffset),
        form<TdlgMultiPassSetup>("TdlgMultiPassSetup", dlgMultiPassSetup),
        form<TTideExportDlg>("TTideExportDlg", TideExportDlg),
        form<TdlgHostInfo>("TdlgHostInfo", dlgHostInfo),
        form<TDlgEditStn>("TDlgEditStn", DlgEditStn),
        form<TdlgAlertSetup>("TdlgAlertSetup", dlgAlertSetup),
        form<TdlgLiveGraph>("TdlgLiveGraph", dlgLiveGraph),
        form<TdlgDebug>("TdlgDebug", dlgDebug),
        form<TdlgFreeGraph>("TdlgFreeGraph", dlgFreeGraph),
        form<TdlgOxUnit>("TdlgOxUnit", dlgOxUnit),
        form<TdlgRinkoCal>("TdlgRinkoCal", dlgRinkoCal),
        form<TdlgExportDateTime>("TdlgExportDateTime", dlgExportDateTime),
        form<TdlgAutoBaud>("TdlgAutoBaud", dlgAutoBaud),
        form<TdlgSetMinDepthMask>("TdlgSetMinDepthMask", dlgSetMinDepthMask),
        form<TdlgTurbUnit>("TdlgTurbUnit", dlgTurbUnit),
    };
}

std::vector<std::string> CreateForms(QWidget* mainWindow)
{
    std::vector<std::string> created;
    for (const auto& f : startupForms()) {
        f.create(mainWindow);
        created.emplace_back(f.name);
    }
    return created;
}

void InstallProgramCommands(TForm1& main)
{
    InstallExportCommands(main);
    InstallEditCommands(main);
    InstallCalibrationCommands(main);
    InstallCommCommands(main);
    InstallRemotePage(main);
    // The graph installers each bring the views up to date; one refresh
    // after the last of them does for all.
    main.HoldRefreshes();
    InstallMainGraph(main);
    InstallMainCommands(main, ProgramBuildKind());
    InstallMultigraph(main);
    main.ReleaseRefreshes();
    InstallPrinting(main);
    InstallOptionCommands(main);
    InstallDownloadCommands(main);
    InstallCallListCommands(main);
    InstallGpsInput(main);
    main.ArrangeMenus();
}

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the main window as the user would, so its
// settings are written back (the update installer asks the program to close
// this way). A request that comes while the window is being made closes it
// as soon as the message loop runs.
void closeOnTermination(QObject* context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char c = 0;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        platform::trace("Asked to close");
        if (Form1)
            Form1->close();
        else
            QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int RunProgram(int argc, char** argv)
{
    adoptLauncherHandOver();  // before any thread can start a child process
    // Until the extension library is loaded, the settings files are written
    // by this program's own settings code only.
    platform::setSoleSettingsWriter(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("QRX");
    QApplication::setApplicationName("MEVO_OV_Runtime");
    QApplication::setQuitOnLastWindowClosed(true);
    // A line break pasted into a one-line field is no part of its value.
    OneLineEdits oneLineEdits;

    QtPrompt qtPrompt(TForm1::kAppTitle);
    if (!platform::installPromptFromEnvironment())
        platform::setPrompt(&qtPrompt);
    // Long waits keep the windows alive.
    platform::realWaiter().pumpHook = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };

    connectExtension();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    closeOnTermination(&app);
    int rc = 0;
    {
        TForm1 main(args);
        CreateForms(&main);
        InstallProgramCommands(main);
        main.show();
        main.activateWindow();
        rc = QApplication::exec();
    }
    platform::realWaiter().pumpHook = nullptr;
    platform::setPrompt(nullptr);
    return rc;
}

} // namespace kvui
