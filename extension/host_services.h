#pragma once
/*
 * The host services: everything the terminal program offers the extension
 * library, as one C struct of function pointers that both sides include. The
 * terminal program fills a `HostServices` and hands it to the library; the
 * library reaches the terminal program through nothing else.
 *
 * Conventions
 * - Objects of the terminal program (main window, open dialog, multigraph
 *   window and its parts, chart, series, axes, the instrument link, the
 *   detection dialog) cross as opaque `VytObject` references. The library
 *   never owns them and keeps one only while the terminal program keeps the
 *   object (the multigraph reference is dropped when event 10 reports its
 *   destruction). Window handles are the host's widget pointers; both sides
 *   link the same Qt.
 * - Texts handed to the host are zero-terminated byte strings that the host
 *   copies before the call returns. Captions, field names and cell values are
 *   UTF-8. File paths are the platform's native path bytes (UTF-8 here).
 * - Texts the host hands back are written into a caller's buffer: the
 *   function returns the full length in bytes (without the terminating zero)
 *   and writes at most capacity - 1 bytes plus a zero. A call with capacity 0
 *   only measures.
 * - Booleans are int32_t, 0 or 1.
 * - Every operation is called on the user-interface thread only; none may be
 *   called from a worker thread of the library. The exceptions are
 *   `formula`: a long conversion runs on a worker thread while the
 *   user-interface thread shows its progress, and calls it from there (the
 *   seawater routines behind it are plain functions of their arguments and
 *   must stay so); and the functions of `settingsStore`, which take the
 *   store's own lock.
 * - A member that the host leaves null is not offered; `size` tells how much
 *   of the struct the host knows, so members added later at the end stay
 *   compatible.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* VytObject;

/* The terminal program's settings store: a table of plain functions that
 * platform/settings_store.h defines. */
struct KvSettingsStore;

/* The seawater routines of the terminal program, reached by index:
 *   0 Salinity(pressure dbar, conductivity mS/cm, temperature IPTS-68) -> practical salinity
 *     (0 when the conductivity is below 0.01; 99 when the routine fails)
 *   1 SoundVelocity(pressure dbar, temperature IPTS-68, salinity) -> m/s
 *   2 Sigma80(pressure dbar, temperature IPTS-68, salinity) -> in-situ density - 1000, kg/m3
 *   3 Gravity(latitude degrees, pressure dbar, not read) -> m/s2
 * Any other index is not used. */
typedef double (*VytFormula)(int32_t index, double a, double b, double c);

enum {
    VYT_FORMULA_SALINITY = 0,
    VYT_FORMULA_SOUND_VELOCITY = 1,
    VYT_FORMULA_SIGMA80 = 2,
    VYT_FORMULA_GRAVITY = 3
};

/* The value a failed salinity calculation of the host returns. */
#define VYT_SALINITY_FAILED 99.0

/* Parts of one of the ten multigraph slots; slot k is the k-th row of the
 * window's legend (depth, salinity, conductivity, temperature, oxygen %,
 * oxygen concentration in the chosen unit, sigma-T, sound velocity, optional channels 1 and 2). */
enum {
    VYT_SLOT_CHECK = 0, /* the row's check box; its Tag is the index of its custom axis */
    VYT_SLOT_EDIT = 1,  /* the row's value field */
    VYT_SLOT_SERIES = 2 /* the row's line */
};

/* Range fields of the multigraph. */
enum { VYT_RANGE_FIRST = 0, VYT_RANGE_LAST = 1, VYT_RANGE_TURN = 2 };

/* Panels of the multigraph window. */
enum { VYT_PANEL_TOP = 3 /* Panel3 */, VYT_PANEL_SECOND = 2 /* Panel2 */ };

/* What the detection dialog knows of one port element and its probe. */
typedef struct VytProbeState {
    int32_t hasProbe;     /* the element has a probe thread */
    int32_t probing;      /* the probe is still probing */
    int32_t portOpened;   /* the probe could open its port */
    int32_t result;       /* probe result; 2 = instrument */
    int32_t hasLink;      /* the probe has its own link */
    uint32_t linkPort;    /* the port number of that link */
    int32_t hasReceived;  /* the probe kept the text it received */
} VytProbeState;

/* A message to the user (see platform/prompt.h). */
typedef struct VytMessage {
    const char* text;      /* UTF-8 */
    const char* caption;   /* UTF-8 */
    int32_t icon;          /* platform::Icon */
    int32_t buttons;       /* platform::Buttons */
    int32_t defaultAnswer; /* platform::Answer; 0 = the first button */
    int32_t beep;          /* sound the warning beep first */
} VytMessage;

/* A file or folder choice (see platform/prompt.h); texts UTF-8, may be null. */
typedef struct VytFileChoice {
    int32_t kind;         /* 0 open, 1 save, 2 folder */
    const char* title;
    const char* filter;   /* "Text|*.txt|All|*.*" pairs */
    int32_t filterIndex;  /* 1-based */
    const char* defaultExt;
    const char* initialDir;
    const char* fileName;
} VytFileChoice;

typedef struct HostServices {
    uint32_t size;    /* sizeof(HostServices) as the host compiled it */
    uint32_t version; /* VYT_HOST_SERVICES_VERSION */

    /* ---- seawater equations ---- */
    VytFormula formula;

    /* ---- main window and the open set ---- */
    void* (*windowHandle)(VytObject window);       /* main window, multigraph window or its graph-base choice */
    int32_t (*graphBaseIsDepth)(VytObject mainWindow); /* its graphs use depth as base */
    int32_t (*tag)(VytObject component);           /* Tag of a menu item, button or check box */
    size_t (*measFileBase)(char* buffer, size_t capacity); /* path and base name of the open set, no extension; "" when none */
    void (*selection)(int32_t* first, int32_t* last);      /* selected record range, 0-based */
    void (*openCommand)(void);                      /* File > Open as if chosen by the user, no sender; raises event 9 */
    void (*setOpenDialogFileName)(VytObject openDialog, const char* path);

    /* ---- multigraph window ---- */
    VytObject (*multigraph)(void);                  /* the host's single multigraph reference, or null */
    void (*setMultigraph)(VytObject window);        /* null clears it */
    VytObject (*createMultigraph)(VytObject owner); /* a new multigraph window owned by the main window */
    void (*freeMultigraph)(VytObject window);
    void (*showMultigraph)(VytObject window);       /* show and bring forward */
    VytObject (*graphBaseChoice)(VytObject window); /* the graph-base radio group; its children are the options */
    VytObject (*slotPart)(VytObject window, int32_t slot, int32_t part); /* VYT_SLOT_* of slot 0..9 */
    VytObject (*panel)(VytObject window, int32_t which);                 /* VYT_PANEL_* */
    void (*clearSeries)(VytObject window);
    void (*slotClick)(VytObject window, VytObject checkBox); /* shows or hides the slot's axis and line */
    int32_t (*rangeField)(VytObject window, int32_t which);  /* VYT_RANGE_* */
    void (*setRangeField)(VytObject window, int32_t which, int32_t value);
    int32_t (*graphBaseIndex)(VytObject window);             /* 0 depth, 1 time */
    void (*setGraphBaseIndex)(VytObject window, int32_t index); /* without running its click handler */

    /* controls */
    void (*setText)(VytObject control, const char* text);
    void (*setEnabled)(VytObject control, int32_t enabled);
    void (*setChecked)(VytObject checkBox, int32_t checked);
    void (*setVisible)(VytObject control, int32_t visible);
    void (*setHeight)(VytObject control, int32_t height);

    /* series and chart of a multigraph */
    void (*setSeriesTitle)(VytObject series, const char* title);
    void (*addPoint)(VytObject series, double x, double y, int32_t isNull);
    VytObject (*chart)(VytObject window);
    void (*beginUpdate)(VytObject chart); /* nests */
    void (*endUpdate)(VytObject chart);
    void (*setDepthAxisMode)(VytObject chart, int32_t depthBase); /* 1 depth or pressure as base, 0 time */
    void (*adjustAxes)(VytObject chart);  /* custom axes to whole increments */
    void (*relayAxes)(VytObject chart);
    VytObject (*customAxis)(VytObject chart, int32_t index);
    VytObject (*baseAxis)(VytObject chart);
    void (*setAxisTitle)(VytObject axis, const char* caption);
    void (*setAxisMaximumAuto)(VytObject axis);

    /* ---- instrument link of the main window ---- */
    VytObject (*instrumentLink)(VytObject mainWindow);       /* InstComm */
    int32_t (*linkIsOpen)(VytObject link);
    uint32_t (*linkPort)(VytObject link);
    void (*linkWriteText)(VytObject link, const char* bytes, size_t length); /* sent as they are */
    void (*linkClose)(VytObject link);
    void (*linkOpen)(VytObject link);

    /* ---- device settings ---- */
    VytObject (*downloadButton)(VytObject mainWindow);       /* btnDownload, or null */
    int32_t (*detectionPortCount)(VytObject detectionDialog);
    int32_t (*detectionProbe)(VytObject detectionDialog, int32_t index, VytProbeState* state); /* 0 when no such element */
    size_t (*detectionRole)(VytObject detectionDialog, int32_t index, char* buffer, size_t capacity);
    size_t (*detectionReceived)(VytObject detectionDialog, int32_t index, char* buffer, size_t capacity);

    /* ---- questions to the user, through the host's prompt ----
     * Icons, button sets and answers carry the values of platform/prompt.h
     * (Icon, Buttons, Answer). A text the user chose or typed is handed to
     * `take` before the call returns. The host catches everything on its
     * side: a failure answers Cancel (or 0 for the choices). */
    int32_t (*ask)(const VytMessage* message);
    int32_t (*chooseFile)(const VytFileChoice* choice, void (*take)(void* context, const char* path), void* context);
    int32_t (*enterText)(const char* caption, const char* label, const char* value,
                         void (*take)(void* context, const char* text), void* context);

    /* ---- instrument link, later additions ---- */
    /* Sets the link's port number (COM number, 1..255) for its next open,
     * leaving its port name as it is: the firmware update follows a logger
     * that comes back on another port after a restart. */
    void (*linkSetPort)(VytObject link, uint32_t port);

    /* ---- the main window's state, later additions ---- */
    /* True while the command-line folder export runs (QuietMode): the
     * start-up offer of the software update waits until it has finished. */
    int32_t (*quietMode)(void);

    /* ---- folder listings, later additions ----
     * A long run of the host (the folder export) reads its folders once and
     * answers the case-blind file lookups from that listing. While the host
     * holds a listing of the folder of `path`, hands `take` every entry of it
     * whose name is the name of `path` with the letters of its extension
     * (after the last ".") in any case, in the order the folder listed them,
     * each as the folder part of `path` plus the entry's name, and returns 1;
     * an entry may have gone since. Returns 0, handing over nothing, when the
     * host holds no listing of that folder: the library reads it itself. */
    int32_t (*listedNames)(const char* path, void (*take)(void* context, const char* path), void* context);

    /* ---- the settings store, later addition ----
     * The terminal program's settings store (platform/settings_store.h): the
     * library reads and writes its settings through it, so that the process
     * has one store, one state and one writer of the files. Its functions
     * may be called from any thread. Without it the library works on the
     * files with its own copy of the settings code. */
    const struct KvSettingsStore* settingsStore;
} HostServices;

#define VYT_HOST_SERVICES_VERSION 1u

#ifdef __cplusplus
}
#endif
