#include "terminal/ui/host_services_impl.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <QWidget>

#include <cstring>
#include <exception>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/extension_hook.h"
#include "terminal/data/globals.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/ui/comm/auto_baud_dlg.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/graphs/multigraph_host.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {
namespace {

QObject* obj(VytObject o) { return static_cast<QObject*>(o); }

bool onUiThread()
{
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Queues fn to the user-interface thread.
void runOnUiThread(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

TForm1* form(VytObject o)
{
    return o ? dynamic_cast<TForm1*>(static_cast<QObject*>(o)) : nullptr;
}

size_t copyOut(const std::string& s, char* buffer, size_t capacity)
{
    if (buffer && capacity > 0) {
        const size_t n = std::min(s.size(), capacity - 1);
        std::memcpy(buffer, s.data(), n);
        buffer[n] = '\0';
    }
    return s.size();
}

QString text(const char* s) { return QString::fromUtf8(s ? s : ""); }

// The detection dialog handed over with its close event, and its rows.
const TdlgAutoBaudLogic* detection(VytObject o)
{
    const auto* d = o ? dynamic_cast<const TdlgAutoBaud*>(static_cast<QObject*>(o)) : nullptr;
    return d ? &d->logic : nullptr;
}

const TCommElement* detectionElement(VytObject dialog, int32_t index)
{
    const TdlgAutoBaudLogic* d = detection(dialog);
    if (!d || index < 0 || index >= static_cast<int32_t>(d->Elements.size()))
        return nullptr;
    return &d->Elements[static_cast<std::size_t>(index)];
}

double formula(int32_t index, double a, double b, double c)
{
    switch (index) {
    case VYT_FORMULA_SALINITY: return Salinity(a, b, c);
    case VYT_FORMULA_SOUND_VELOCITY: return SoundVelocity(a, b, c);
    case VYT_FORMULA_SIGMA80: return Sigma80(a, b, c);
    case VYT_FORMULA_GRAVITY: return Gravity(a, b);
    default: return -999;
    }
}

void setText(VytObject control, const char* s)
{
    QObject* o = obj(control);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text(s));
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text(s));
    else if (auto* e = qobject_cast<QLineEdit*>(o)) {
        e->setText(text(s));
        e->setCursorPosition(0);  // a long value shows its leading digits
    }
    else if (auto* p = qobject_cast<QPlainTextEdit*>(o))
        p->setPlainText(text(s));
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text(s));
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text(s));
    else if (auto* w = qobject_cast<QWidget*>(o))
        w->setWindowTitle(text(s));
}

void setEnabled(VytObject control, int32_t on)
{
    if (auto* w = qobject_cast<QWidget*>(obj(control)))
        w->setEnabled(on != 0);
    else if (auto* a = qobject_cast<QAction*>(obj(control)))
        a->setEnabled(on != 0);
}

void setChecked(VytObject control, int32_t on)
{
    if (auto* b = qobject_cast<QAbstractButton*>(obj(control)))
        b->setChecked(on != 0);
    else if (auto* a = qobject_cast<QAction*>(obj(control)))
        a->setChecked(on != 0);
}

void setVisible(VytObject control, int32_t on)
{
    if (auto* w = qobject_cast<QWidget*>(obj(control)))
        w->setVisible(on != 0);
    else if (auto* a = qobject_cast<QAction*>(obj(control)))
        a->setVisible(on != 0);
}

void setHeight(VytObject control, int32_t h)
{
    if (auto* w = qobject_cast<QWidget*>(obj(control)))
        w->setFixedHeight(h);
}

TQrObjComm* link(VytObject o) { return static_cast<TQrObjComm*>(o); }

int32_t ask(const VytMessage* m)
{
    if (!m)
        return static_cast<int32_t>(platform::Answer::Cancel);
    try {
        platform::Message msg;
        msg.text = m->text ? m->text : "";
        msg.caption = m->caption ? m->caption : "";
        msg.icon = static_cast<platform::Icon>(m->icon);
        msg.buttons = static_cast<platform::Buttons>(m->buttons);
        msg.defaultAnswer = static_cast<platform::Answer>(m->defaultAnswer);
        msg.beep = m->beep != 0;
        return static_cast<int32_t>(platform::prompt().ask(msg));
    } catch (const std::exception& e) {
        platform::trace(std::string("Question of the extension library not answered: ") + e.what());
        return static_cast<int32_t>(platform::Answer::Cancel);
    }
}

int32_t chooseFile(const VytFileChoice* c, void (*take)(void*, const char*), void* context)
{
    if (!c || !take)
        return 0;
    try {
        platform::FileChoice fc;
        fc.kind = static_cast<platform::FileChoice::Kind>(c->kind);
        fc.title = c->title ? c->title : "";
        fc.filter = c->filter ? c->filter : "";
        fc.filterIndex = c->filterIndex;
        fc.defaultExt = c->defaultExt ? c->defaultExt : "";
        fc.initialDir = c->initialDir ? c->initialDir : "";
        fc.fileName = c->fileName ? c->fileName : "";
        auto chosen = platform::prompt().chooseFile(fc);
        if (!chosen)
            return 0;
        take(context, chosen->c_str());
        return 1;
    } catch (const std::exception& e) {
        platform::trace(std::string("File choice of the extension library not answered: ") + e.what());
        return 0;
    }
}

int32_t enterText(const char* caption, const char* label, const char* value, void (*take)(void*, const char*),
                  void* context)
{
    if (!take)
        return 0;
    try {
        auto typed = platform::prompt().enterText({caption ? caption : "", label ? label : "", value ? value : ""});
        if (!typed)
            return 0;
        take(context, typed->c_str());
        return 1;
    } catch (const std::exception& e) {
        platform::trace(std::string("Text entry of the extension library not answered: ") + e.what());
        return 0;
    }
}

HostServices makeServices()
{
    HostServices h{};
    h.size = sizeof(HostServices);
    h.version = VYT_HOST_SERVICES_VERSION;
    h.formula = &formula;
    h.windowHandle = [](VytObject w) -> void* { return w; };
    h.graphBaseIsDepth = [](VytObject main) -> int32_t {
        TForm1* f = form(main);
        return f && f->GraphMode == 1;
    };
    h.tag = [](VytObject c) -> int32_t { return c ? obj(c)->property("Tag").toInt() : 0; };
    h.measFileBase = [](char* buffer, size_t capacity) { return copyOut(MeasFileBase, buffer, capacity); };
    h.selection = [](int32_t* first, int32_t* last) {
        if (first)
            *first = SelFirst;
        if (last)
            *last = SelLast;
    };
    h.openCommand = [] {
        if (Form1 && Form1->commands.open)
            Form1->commands.open(nullptr);
    };
    h.setOpenDialogFileName = [](VytObject dialog, const char* path) {
        if (dialog)
            static_cast<OpenDialogState*>(dialog)->fileName = path ? path : "";
    };
    h.setText = &setText;
    h.setEnabled = &setEnabled;
    h.setChecked = &setChecked;
    h.setVisible = &setVisible;
    h.setHeight = &setHeight;
    addMultigraphServices(h);
    h.instrumentLink = [](VytObject main) -> VytObject {
        TForm1* f = form(main);
        return f ? static_cast<VytObject>(&f->core.InstComm) : nullptr;
    };
    h.linkIsOpen = [](VytObject l) -> int32_t { return l && link(l)->FIsOpen(); };
    h.linkPort = [](VytObject l) -> uint32_t { return l ? link(l)->Port() : 0; };
    h.linkWriteText = [](VytObject l, const char* bytes, size_t length) {
        if (l && bytes)
            link(l)->WriteText(std::string(bytes, length));
    };
    h.linkClose = [](VytObject l) {
        if (l)
            link(l)->Close();
    };
    h.linkOpen = [](VytObject l) {
        if (l)
            link(l)->Open();
    };
    h.linkSetPort = [](VytObject l, uint32_t port) {
        if (l && port >= 1 && port <= 255)
            link(l)->SetFPort(static_cast<uint8_t>(port));
    };
    h.quietMode = []() -> int32_t { return BatchMode ? 1 : 0; };
    h.listedNames = &TakeListedCaselessNames;
    h.downloadButton = [](VytObject main) -> VytObject {
        TForm1* f = form(main);
        return f ? static_cast<VytObject>(static_cast<QObject*>(f->btnDownload)) : nullptr;
    };
    h.detectionPortCount = [](VytObject dialog) -> int32_t {
        const TdlgAutoBaudLogic* d = detection(dialog);
        return d ? static_cast<int32_t>(d->Elements.size()) : 0;
    };
    h.detectionProbe = [](VytObject dialog, int32_t index, VytProbeState* state) -> int32_t {
        const TCommElement* e = detectionElement(dialog, index);
        if (!e || !state)
            return 0;
        *state = VytProbeState{};
        const TthreadSerProbe* p = e->probe.get();
        state->hasProbe = p != nullptr;
        if (p) {
            const bool finished = !p->FWorking && p->Finished();
            state->probing = !finished;
            state->portOpened = p->FLink->FIsOpen();
            state->result = p->FResult;
            state->hasLink = 1;
            state->linkPort = p->FLink->Port();
            state->hasReceived = finished;
        }
        return 1;
    };
    h.detectionRole = [](VytObject dialog, int32_t index, char* buffer, size_t capacity) -> size_t {
        const TCommElement* e = detectionElement(dialog, index);
        return copyOut(e ? e->use : std::string(), buffer, capacity);
    };
    h.detectionReceived = [](VytObject dialog, int32_t index, char* buffer, size_t capacity) -> size_t {
        const TCommElement* e = detectionElement(dialog, index);
        // The banner is final only once the probe's thread has finished.
        const bool final = e && e->probe && !e->probe->FWorking && e->probe->Finished();
        return copyOut(final ? e->probe->FBanner : std::string(), buffer, capacity);
    };
    h.ask = &ask;
    h.chooseFile = &chooseFile;
    h.enterText = &enterText;
    h.settingsStore = platform::settingsStore();
    return h;
}

} // namespace

const HostServices& programHostServices()
{
    static const HostServices services = makeServices();
    return services;
}

void connectExtension()
{
    ExtensionBinding::instance().setHost(&programHostServices());
    TQrObjComm::SetCharOfferHook(
        [](int ch, int position) { return CallVytNative(vnReceivedChar, ch & 0xFF, position, 0); });
    // A worker closing its own link: the event is raised on the user-interface
    // thread, with the link found again by its Id there (it may be gone by then).
    TQrObjComm::SetLinkClosedHook([](TQrObjComm& l) {
        if (onUiThread()) {
            CallVytNative(vnLinkClosed, reinterpret_cast<intptr_t>(&l));
            return;
        }
        const uint64_t id = l.Id();
        runOnUiThread([id] {
            TQrObjComm::WithLink(
                id, [](TQrObjComm& link) { CallVytNative(vnLinkClosed, reinterpret_cast<intptr_t>(&link)); });
        });
    });
    ExtensionEventHook = &CallVytNative;
}

} // namespace kvui
