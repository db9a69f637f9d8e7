#pragma once
// The library's graph of an imported set: the terminal program's multigraph
// window, created by the library, with a panel of ten field selectors on top
// (class VYTNativeChannels); each selector puts one field of the set into one
// of the window's ten parameter slots. The same window serves the single
// graph (two fields, chosen by the command's quantity group) and the
// multigraph. While a set is active the main window's caption names it.
// What it shows is decided in extension/import/native_graph.h.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "extension/host_services.h"
#include "extension/import/native_graph.h"
#include "extension/shell.h"

class QComboBox;
class QLabel;

namespace vyt {

class NativeGraphWindow;

// The selector panel.
class VYTNativeChannels : public QWidget {
public:
    VYTNativeChannels(QWidget* parent, NativeGraphWindow& graph);
    QLabel* label() const { return label_; }
    // The label's text; each selector is named by it and its number.
    void setCaption(const QString& text);
    QComboBox* list(int k) const { return lists_[static_cast<std::size_t>(k)]; }
    // Places the lists over the panel's width.
    void layoutLists();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    NativeGraphWindow& graph_;
    QLabel* label_;
    std::array<QComboBox*, vytnative::kSlotCount> lists_{};
};

class NativeGraphWindow : public NativeGraph, public QObject {
public:
    int32_t open(intptr_t mainWindow, bool multigraph, GraphBase base, int32_t group) override;
    bool isGraph(intptr_t window) const override;
    void destroyed(intptr_t window) override;
    void refill(intptr_t window, int64_t first, int64_t last) override;
    void readout(intptr_t window, int64_t index) override;
    void releaseDrawingGuard() override { drawing_ = false; }
    void mainCaption(intptr_t mainWindow) override;

    // The set was closed or another is read: the graph goes.
    void close();
    // Sets the main window's caption to the imported set's name, after the
    // program's own caption of this turn.
    void postCaption();

    // A selector chose entry `entry` (0 "(none)") for slot k.
    void choose(int k, int entry);

    QWidget* window() const;
    VYTNativeChannels* panel() const { return panel_; }
    const vytnative::Slots& fieldSlots() const { return slots_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void showPanel();
    void layoutPanel();

    VytObject graph_ = nullptr;  // the multigraph window the library created
    QPointer<QWidget> graphWidget_;
    QPointer<QWidget> main_;
    QPointer<VYTNativeChannels> panel_;
    bool single_ = false;
    bool drawing_ = false;
    vytnative::Slots slots_{};
    std::vector<int> columns_;
};

// The library's one native graph.
NativeGraphWindow& nativeGraph();

} // namespace vyt
