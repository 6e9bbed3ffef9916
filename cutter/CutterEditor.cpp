// The knife editor without its window: status fade, undo, creation, control
// messages, menus, keys, closing and Reset. Cloning, the layout parameters
// and what the main window asks of the editor are in CutterEditorLink.cpp;
// the preview's geometry and drawing in CutterShape.cpp, its mouse gestures
// in CutterMouse.cpp, the node commands in CutterNodes.cpp, the Cut in
// CutterCut.cpp.
#include "cutter/CutterEditor.h"

#include "cutter/CutterEditorHelpers.h"
#include "cutter/DialogModels.h"
#include "engine/Tessolo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

using namespace cutteredit;

// ---- Status fade ------------------------------------------------------------------

bool CCutterStatusFader::Tick()
{
    const CStatusFader::State was = m_Fade.GetState();
    if (was == CStatusFader::Idle)
        return false;
    bool show = false;
    m_Opacity = m_Fade.Tick(m_Opacity, show);
    // When a fade-out has just brought the opacity to 0, a second tick is taken in the same call,
    // so the switch to the pending text does not wait for another timer tick.
    if (m_Fade.GetState() == CStatusFader::FadingOut && m_Opacity == 0)
        m_Opacity = m_Fade.Tick(m_Opacity, show);
    // The shown text is taken from the pending one only on the tick that the fader marks with
    // show; on every other tick m_Shown stays as it was.
    if (show)
        m_Shown = m_Fade.Pending();
    // A change is reported when the call began in a fade-out or ends in a fade-in; a tick that
    // begins in a fade-in and leaves it reports none.
    return was == CStatusFader::FadingOut || m_Fade.GetState() == CStatusFader::FadingIn;
}

// ---- Undo -----------------------------------------------------------------------------

bool CKnifeShapeUndo::Equal(const SPLINE& a, const SPLINE& b)
{
    if (a.nodeCount != b.nodeCount)
        return false;
    // At most kMaxNodes nodes are compared, so a node count beyond the arrays never reads past
    // them. Each value test is written as !(a == b), so a NaN in either shape makes the shapes
    // differ.
    for (uint32_t i = 0; i < a.nodeCount && i < CWnd_CutterModel::kMaxNodes; ++i)
        if (!(a.pos[i].H == b.pos[i].H) || !(a.pos[i].U == b.pos[i].U) || !(a.S[i] == b.S[i]) ||
            a.selected[i] != b.selected[i])
            return false;
    return true;
}

// Resets both indices to the first snapshot. The snapshots past index 0 stay allocated, and
// OnNewOperation reuses them as spare storage.
void CKnifeShapeUndo::Init(const SPLINE& shape)
{
    m_nCurrent = m_nTop = 0;
    // Only an empty history allocates here; otherwise slot 0 is overwritten. If the allocation
    // fails, the history stays empty and Current returns null.
    if (m_Snapshots.empty()) {
        auto* s = new (std::nothrow) SPLINE(shape);
        if (!s)
            return;
        m_Snapshots.emplace_back(s);
    }
    *m_Snapshots[0] = shape;
}

const CKnifeShapeUndo::SPLINE* CKnifeShapeUndo::Current() const
{
    // Null when the index lies past the stored snapshots, for example after Init could not
    // allocate.
    return m_nCurrent < m_Snapshots.size() ? m_Snapshots[m_nCurrent].get() : nullptr;
}

bool CKnifeShapeUndo::OnNewOperation(const SPLINE& shape, bool check)
{
    if (check) {
        const SPLINE* cur = Current();
        // With check and no current snapshot, nothing is recorded either, so a failed Init never
        // grows the history from here.
        if (!cur || Equal(*cur, shape))
            return false;
    }
    // Worked case with kDepth 200: the snapshots are indices 0..200 and m_nCurrent is 200. Index 0
    // is removed, leaving 200 entries. It is overwritten and reinserted at begin()+200, which is
    // the end. The result is 201 snapshots with m_nCurrent 200, so at most 200 undo steps.
    if (m_nCurrent >= kDepth && m_Snapshots.size() > kDepth) {
        // Full: the oldest step is dropped and its snapshot becomes the
        // newest, so a full history never needs memory.
        std::unique_ptr<SPLINE> oldest = std::move(m_Snapshots.front());
        m_Snapshots.erase(m_Snapshots.begin());
        *oldest = shape;
        m_Snapshots.insert(m_Snapshots.begin() + kDepth, std::move(oldest));
        m_nCurrent = kDepth;
    } else {
        // Below the limit the step goes just after the current one. An existing slot there is
        // overwritten, which discards the redo step it held.
        const uint32_t next = m_nCurrent + 1;
        if (next < m_Snapshots.size()) {
            *m_Snapshots[next] = shape;
        } else {
            // Allocated before the indices move: a failed allocation leaves
            // the history as it was.
            auto* s = new (std::nothrow) SPLINE(shape);
            if (!s)
                return false;
            m_Snapshots.emplace_back(s);
        }
        m_nCurrent = next;
    }
    // A new step ends the redo branch: the top follows the current index, and the snapshots beyond
    // it stay only as reusable storage.
    m_nTop = m_nCurrent;
    return true;
}

const CKnifeShapeUndo::SPLINE* CKnifeShapeUndo::Undo()
{
    // Nothing to undo at the first snapshot; the index is left unchanged.
    if (m_nCurrent == 0)
        return nullptr;
    --m_nCurrent;
    return Current();
}

const CKnifeShapeUndo::SPLINE* CKnifeShapeUndo::Redo()
{
    // Redo stops at the newest recorded step, not at the end of the vector, whose tail may hold
    // stale snapshots.
    if (m_nCurrent >= m_nTop)
        return nullptr;
    ++m_nCurrent;
    return Current();
}

// ---- Clone modes ----------------------------------------------------------------------

const CWnd_CutterEditor::CLONEMODE CWnd_CutterEditor::kCloneModes[7] = {
    {"No Cloning", "No Cloning", 0.0f, 0.0f, 0.0f, 0},
    {"Clone Without Mutation", "Cloning WITHOUT mutation", 0.0f, 0.0f, 0.0f, 1},
    {"Clone With Low Mutation", "Cloning with LOW mutation", 0.2f, 0.1f, 0.1f, 1},
    {"Clone With Medium Mutation", "Cloning with MEDIUM mutation", 0.4f, 0.2f, 0.2f, 1},
    {"Clone With High Mutation", "Cloning with HIGH mutation", 0.6f, 0.35f, 0.35f, 1},
    {"Clone With Extreme Mutation", "Cloning with EXTREME mutation", 0.8f, 0.5f, 0.5f, 1},
    {"Clone With Custom Mutation...", "Cloning with CUSTOM mutation", 0.0f, 0.0f, 0.0f, 0},
};

// ---- Construction and creation ----------------------------------------------------------

CWnd_CutterEditor::CWnd_CutterEditor() { m_Ctl.cloneDisplay = kCloneModes[1].display; }

CWnd_CutterEditor::~CWnd_CutterEditor() = default;

namespace {

// count is zeroed first, so a failed allocation leaves no records, and DoCutting then treats them
// as absent. Null or zero input succeeds with count 0. Example: n = 3 copies 3 ×
// kSettingsRecordSize bytes, and the size is computed in 64 bits for the allocation.
bool CopyRecords(CQNF_Mem& mem, uint32_t& count, const uint8_t* bytes, uint32_t n)
{
    count = 0;
    if (!bytes || n == 0)
        return true;
    if (!mem.alloc(uint64_t(n) * CTessolo::kSettingsRecordSize))
        return false;
    std::memcpy(mem.GetPtr(), bytes, size_t(n) * CTessolo::kSettingsRecordSize);
    count = n;
    return true;
}

// A null name never matches, so messages without a control name fall through every test.
bool Is(const char* name, const char* what) { return name && std::strcmp(name, what) == 0; }

// Slider data is read as a u32; null data reads as 0.
uint32_t U32(const void* data) { return data ? *static_cast<const uint32_t*>(data) : 0; }

}  // namespace

bool CWnd_CutterEditor::SetOpeningRecords(const uint8_t* bytes, uint32_t count)
{
    return CopyRecords(m_OpeningRecords, m_nOpeningRecords, bytes, count);
}

bool CWnd_CutterEditor::SetDocumentRecords(const uint8_t* bytes, uint32_t count)
{
    return CopyRecords(m_DocumentRecords, m_nDocumentRecords, bytes, count);
}

bool CWnd_CutterEditor::OnCreate(qntRECT_s preview, uint32_t enginePieces)
{
    const int32_t w = preview.right - preview.left, h = preview.bottom - preview.top;
    // Rejects an empty or inverted rectangle and any side above 65535 before anything is
    // allocated.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return false;
    m_rcPreview = preview;
    // Both layers take the preview's size; creation fails if either cannot be made.
    if (!m_CurveLayer.Create(preview, qnimg::ModeRGBA) || !m_ExtrasLayer.Create(preview, qnimg::ModeRGBA))
        return false;
    // The curve is drawn into the alpha plane only, over a fixed colour.
    m_CurveLayer.Set(qntRGBA8{255, 145, 25, 0}, 15);
    m_ExtrasLayer.Set(qntRGBA8{0, 0, 0, 0}, 15);
    DoRedrawSpline();

    SetInitialStatesToControls();
    settings_LoadLastKnife(m_pConf);
    // Drawn again after the last knife is loaded, so the layers and the geometry show the shape
    // that the undo history then starts from.
    DoRedrawSpline();
    UndoInit();
    // From here on, the control, key and menu handlers accept events.
    m_bCreated = 1;
    OnChangeNodeSelection();

    // With no pieces in the engine, Cancel and the close box are disabled. Close then refuses
    // until a Cut has made pieces and closes with m_bClosingAfterCut.
    if (enginePieces == 0) {
        m_bCancelAllowed = 0;
        m_Ctl.cancel = m_Ctl.closeX = 0;
    }
    // Kept so that a failed Cut, whose old pieces are intact, gives back the same way out
    // (i_CutFail).
    m_bCancelAtOpening = m_bCancelAllowed;
    m_nOpeningLayout = 0;
    // A layout that cannot be stored leaves the size 0, and Reset then does nothing.
    if (m_pMain && !m_pMain->settings_SaveCurLayoutAndCellSettingsToMem(&m_OpeningLayout, m_nOpeningLayout))
        m_nOpeningLayout = 0;
    settings_LoadCutterOptions(m_pConf);
    m_Ctl.linkRC = m_bLinkRC;
    // A null name asks for the empty-name tip, which gives the status line its starting text.
    OnAboveControl(nullptr, 1, 128);
    view_ControlsChanged();
    return true;
}

// ---- Control messages -------------------------------------------------------------------

bool CWnd_CutterEditor::OnCtrlMessage(uint16_t message, uint32_t id, const char* name, uint8_t type, const void* data)
{
    if (!m_bCreated)
        return false;
    // During a Cut only the abort button is handled; its flag is read through
    // CutterProgress_AbortRequested. Every other message is refused.
    if (m_bCutting) {
        if (type == CT_BUTTON && Is(name, "Cutter_CuttingAbort")) {
            m_bAbortRequested = 1;
            return true;
        }
        return false;
    }
    // A pop-up choice goes to the help menu first and then to OnCommand; null data reads as item
    // 0.
    if (message == MSG_POPUP && type == CT_MENU) {
        const uint16_t item = data ? *static_cast<const uint16_t*>(data) : 0;
        return view_HelpMenuDispatcher(item) || OnCommand(item);
    }
    if (message == MSG_SHORTCUT) {
        // Shortcut ids 1 and 8 both toggle the extras, and 5 and 9 both toggle the anchor points.
        // Any other id goes to the main window, and it is unhandled when there is none.
        switch (id) {
        case 1:
        case 8:
            DoHideExtras();
            return true;
        case 2:
            opSelectAllNodes();
            return true;
        case 5:
        case 9:
            DoHideNodes();
            return true;
        case 10:
            opInvertSelection();
            return true;
        case 11:
            opUnSelectAllNodes();
            return true;
        case 36:
            // The sentinel point makes the shape menu open at the preview's top-left corner.
            DoShaperMenu(ShapeMenuPoint(kShapeMenuAtPreview));
            return true;
        default:
            return m_pMain && m_pMain->OnForwardedShortcut(uint16_t(id));
        }
    }
    if (type == CT_BUTTON) {
        if (Is(name, "Cutter_Cancel") || Is(name, "Cutter_CloseX")) {
            // Cleared so that Close treats this as a cancel: it is refused while cancelling is not
            // allowed, and otherwise the layout is Reset first.
            m_bClosingAfterCut = 0;
            Close();
        } else if (Is(name, "Cutter_Help")) {
            DoHelpMenu();
        } else if (Is(name, "Cutter_Cut")) {
            const uint8_t cut = DoCutting();
            if (m_bCancelRunAfterCut) {
                // The main window's close box came during the Cut: the run
                // ends as its Cancel ends it, pieces made or not.
                m_bCancelRunAfterCut = 0;
                if (m_pMain)
                    m_pMain->CancelRun();
            } else if (cut) {
                m_bClosingAfterCut = 1;
                settings_SaveLastKnife(m_pConf);
                settings_SaveCutterOptions(m_pConf);
                Close();
            }
        } else if (Is(name, "Cutter_FlipH")) {
            opFlipH();
        } else if (Is(name, "Cutter_FlipU")) {
            opFlipU();
        } else if (Is(name, "Cutter_Redo")) {
            opRedo();
        } else if (Is(name, "Cutter_Undo")) {
            opUndo();
        } else if (Is(name, "Cutter_Load")) {
            opLoadShape();
        } else if (Is(name, "Cutter_Save")) {
            DoSaveMenu();
        } else if (Is(name, "Cutter_Presets")) {
            DoPresMngWindow();
        } else if (Is(name, "Cutter_AddToPM")) {
            DoAddShapeToPresets();
        } else if (Is(name, "Cutter_ReClone")) {
            opReclone();
        } else if (Is(name, "Cutter_Clone")) {
            DoCloneMenu();
        } else if (Is(name, "Cutter_AutoLayout")) {
            DoAutoLayoutWindow();
        } else if (Is(name, "Cutter_Reset")) {
            OnBtnReset();
        } else {
            return false;
        }
        return true;
    }
    if (type == CT_SLIDER) {
        const uint32_t v = U32(data);
        // Tracking moves change the shape live; only MSG_SLIDER_FINAL commits and sends.
        const bool final = message == MSG_SLIDER_FINAL;
        if (Is(name, "Cutter_Smoothness")) {
            // While smoothness is not live the message is swallowed (handled, with no change).
            if (!m_bSmoothnessLive)
                return true;
            // Example: a slider value of 130 becomes 100, and 1.0 is passed to opSetSmoothness.
            const uint32_t s = std::min<uint32_t>(v, 100);
            m_Ctl.smoothnessSlider = s;
            m_Ctl.smoothnessEdit = Number(s);
            opSetSmoothness(s / 100.0, final ? 1 : 0);
        } else if (Is(name, "Cutter_Rows")) {
            i_OnGridSlider(true, v, final);
        } else if (Is(name, "Cutter_Columns")) {
            i_OnGridSlider(false, v, final);
        } else if (Is(name, "Cutter_KnifeTh")) {
            i_OnThickness(v, final);
        } else if (Is(name, "Cutter_TipsSize")) {
            i_OnKnob(v, final);
        } else {
            return false;
        }
        view_ControlsChanged();
        return true;
    }
    // Each keystroke arrives here. i_StartTyping records the values from before the first
    // keystroke, so leaving the field without a number can put them back.
    if (type == CT_EDIT && message == MSG_EDIT) {
        const char* text = static_cast<const char*>(data);
        const int32_t n = qnEditInteger(text);
        i_StartTyping(name);
        if (Is(name, "Cutter_Smoothness")) {
            if (!m_bSmoothnessLive)
                return true;
            // Example: a typed 250 gives 100 and a typed -4 gives 0. The smoothness is shown live
            // with commit 0, so no step is recorded yet.
            m_Ctl.smoothnessSlider = uint32_t(std::clamp<int32_t>(n, 0, 100));
            opSetSmoothness(m_Ctl.smoothnessSlider / 100.0, 0);
        } else if (Is(name, "Cutter_Rows")) {
            // Rows and columns only move their sliders while typing; the main window hears of them
            // when the field is left.
            m_Ctl.rowsSlider = GridCells(n);
        } else if (Is(name, "Cutter_Columns")) {
            m_Ctl.columnsSlider = GridCells(n);
        } else if (Is(name, "Cutter_KnifeTh")) {
            // The width held changes at once but is not sent; OnCtrlLostFocus sends it or puts
            // back m_nThicknessBefore.
            m_nThickness = uint16_t(KnifeWidth(n));
            m_Ctl.thicknessSlider = m_nThickness;
        } else if (Is(name, "Cutter_TipsSize")) {
            m_nKnobSize = uint16_t(KnobSize(n));
            m_Ctl.knobSlider = m_nKnobSize;
        } else {
            return false;
        }
        view_ControlsChanged();
        return true;
    }
    if (type == CT_CHECK) {
        // Null data or a zero byte means off; any other byte means on.
        const uint8_t on = data && *static_cast<const uint8_t*>(data) ? 1 : 0;
        if (Is(name, "Cutter_AntiAliasing")) {
            m_bAntiAlias = on;
            m_Ctl.antiAliasing = on;
            // Anti-aliasing goes to the main window at once, with no commit step.
            if (m_pMain)
                m_pMain->OnCutterUpdateAntiAliasing(on);
        } else if (Is(name, "Cutter_RazorCut")) {
            i_OnRazor(on);
        } else if (Is(name, "Cutter_LinkRC")) {
            m_bLinkRC = on;
            m_Ctl.linkRC = on;
        } else {
            return false;
        }
        view_ControlsChanged();
        return true;
    }
    if (type == CT_RADIO) {
        uint8_t zoom;
        if (Is(name, "Cutter_1x1"))
            zoom = 0;
        else if (Is(name, "Cutter_1x2"))
            zoom = 1;
        else if (Is(name, "Cutter_1x4"))
            zoom = 2;
        else
            return false;
        // Zoom indices 0, 1 and 2 stand for 1x1, 1x2 and 1x4. The redraw follows because
        // ComputeGeometry depends on the zoom.
        m_nZoom = m_Ctl.zoomRadio = zoom;
        DoRedrawSpline();
        return true;
    }
    return false;
}

bool CWnd_CutterEditor::OnCtrlLostFocus(const char* name, const char* text, bool takenBack)
{
    // Focus changes during a Cut or before creation are ignored.
    if (!m_bCreated || m_bCutting)
        return false;
    const int32_t n = qnEditInteger(text);
    // A value field changes what it stands for only when a number was typed
    // into it: one that shows " ???" for values that differ would otherwise
    // give them all the 0 it reads as.
    const bool number = !takenBack && HoldsNumber(text);
    if (Is(name, "Cutter_Smoothness")) {
        if (!m_bSmoothnessLive)
            return true;
        // Without a typed number since the focus came, the nodes' earlier smoothness is restored
        // and nothing is committed.
        if (!m_bSmoothnessTyped || !number) {
            i_PutBackSmoothness();
            return true;
        }
        m_bSmoothnessTyped = 0;
        const uint32_t s = uint32_t(std::clamp<int32_t>(n, 0, 100));
        m_Ctl.smoothnessSlider = s;
        m_Ctl.smoothnessEdit = Number(s);
        // Commit 1 here, unlike the 0 of each keystroke.
        opSetSmoothness(s / 100.0, 1);
    } else if (Is(name, "Cutter_Rows")) {
        const uint32_t r = GridCells(n);
        m_Ctl.rowsSlider = r;
        m_Ctl.rowsEdit = Number(r);
        // Only the rows go to the main window; kNotGiven leaves the columns as they are.
        if (m_pMain)
            m_pMain->OnCutterUpdateRowsCols(r, CCutterMainLink::kNotGiven);
    } else if (Is(name, "Cutter_Columns")) {
        const uint32_t c = GridCells(n);
        m_Ctl.columnsSlider = c;
        m_Ctl.columnsEdit = Number(c);
        if (m_pMain)
            m_pMain->OnCutterUpdateRowsCols(CCutterMainLink::kNotGiven, c);
    } else if (Is(name, "Cutter_KnifeTh")) {
        if (!m_bThicknessTyped || !number) {
            i_PutBackThickness();
        } else {
            m_bThicknessTyped = 0;
            const uint32_t t = KnifeWidth(n);
            m_nThickness = uint16_t(t);
            m_Ctl.thicknessSlider = t;
            m_Ctl.thicknessEdit = Number(t);
            // Sent only when not set by m_bNotifiedByMain; only after sending does the field stop
            // standing for differing knives.
            if (!m_bNotifiedByMain && m_pMain) {
                m_pMain->OnCutterUpdateKnifeThickness(t, m_bRazorCut);
                m_bThicknessMixed = 0;
            }
        }
    } else if (Is(name, "Cutter_TipsSize")) {
        if (!m_bKnobTyped || !number) {
            i_PutBackKnob();
        } else {
            m_bKnobTyped = 0;
            const uint32_t k = KnobSize(n);
            m_nKnobSize = uint16_t(k);
            m_Ctl.knobSlider = k;
            m_Ctl.knobEdit = Number(k);
            if (!m_bNotifiedByMain && m_pMain) {
                m_pMain->OnCutterUpdateKnifeSize(k);
                m_bKnobMixed = 0;
            }
        }
    } else {
        return false;
    }
    view_ControlsChanged();
    return true;
}

void CWnd_CutterEditor::i_StartTyping(const char* name)
{
    // Only the first keystroke since the focus came records the before-values; later keystrokes
    // keep them. The smoothness of up to kMaxNodes nodes is saved.
    if (Is(name, "Cutter_Smoothness") && m_bSmoothnessLive && !m_bSmoothnessTyped) {
        m_bSmoothnessTyped = 1;
        m_nSmoothnessNodesBefore = uint8_t(std::min<uint32_t>(m_Shape.nodeCount, kMaxNodes));
        std::copy(m_Shape.S, m_Shape.S + m_nSmoothnessNodesBefore, m_SmoothnessBefore);
        m_fNewSmoothnessBefore = m_fNewSmoothness;
    } else if (Is(name, "Cutter_KnifeTh") && !m_bThicknessTyped) {
        m_bThicknessTyped = 1;
        m_nThicknessBefore = m_nThickness;
    } else if (Is(name, "Cutter_TipsSize") && !m_bKnobTyped) {
        m_bKnobTyped = 1;
        m_nKnobBefore = m_nKnobSize;
    }
}

void CWnd_CutterEditor::i_PutBackSmoothness()
{
    // The typing showed each value on the selected nodes as it went; none of
    // it was kept as a step or sent.
    if (std::exchange(m_bSmoothnessTyped, 0) && m_nSmoothnessNodesBefore == std::min<uint32_t>(m_Shape.nodeCount, kMaxNodes)) {
        std::copy(m_SmoothnessBefore, m_SmoothnessBefore + m_nSmoothnessNodesBefore, m_Shape.S);
        m_fNewSmoothness = m_fNewSmoothnessBefore;
        DoRedrawSpline();
    }
    // Called in every case, so the smoothness controls are refreshed from the shape as it now
    // stands.
    OnChangeNodeSelection();
}

void CWnd_CutterEditor::i_PutBackThickness()
{
    if (std::exchange(m_bThicknessTyped, 0))
        m_nThickness = m_nThicknessBefore;
    i_ShowThickness();
    view_ControlsChanged();
}

void CWnd_CutterEditor::i_PutBackKnob()
{
    if (std::exchange(m_bKnobTyped, 0))
        m_nKnobSize = m_nKnobBefore;
    i_ShowKnob();
    view_ControlsChanged();
}

// ---- Menus and commands ------------------------------------------------------------

std::vector<CWnd_CutterEditor::MENUITEM> CWnd_CutterEditor::ShapeMenu() const
{
    // Select All is enabled only while some node is unselected, and Distribute needs at least
    // three selected nodes. Anchor points show as checked only while the extras are visible too.
    const uint32_t n = std::min<uint32_t>(m_Shape.nodeCount, kMaxNodes);
    const uint32_t sel = i_SelectedCount();
    const uint8_t any = sel > 0;
    auto item = [](const char* t, uint16_t id, bool en, bool ch = false, const char* key = nullptr) {
        return MENUITEM{t, id, uint8_t(en ? 1 : 0), uint8_t(ch ? 1 : 0), key};
    };
    const MENUITEM sep{"-", 0, 0, 0, nullptr};
    return {item("Undo", ID_UNDO, m_Undo.CanUndo()),
            item("Redo", ID_REDO, m_Undo.CanRedo()),
            sep,
            item("Select All", ID_SELECT_ALL, sel < n, false, "Command-A"),
            item("Deselect", ID_DESELECT, any, false, "Command-D"),
            item("Inverse Selection", ID_INVERSE, true, false, "Command-Shift-I"),
            sep,
            item("Align Top", ID_ALIGN_FIRST + 0, any),
            item("Align Vertical Center", ID_ALIGN_FIRST + 1, any),
            item("Align Bottom", ID_ALIGN_FIRST + 2, any),
            item("Align Left", ID_ALIGN_FIRST + 3, any),
            item("Align Horizontal Center", ID_ALIGN_FIRST + 4, any),
            item("Align Right", ID_ALIGN_FIRST + 5, any),
            sep,
            item("Distribute Vertically", ID_DISTRIBUTE_V, sel >= 3),
            item("Distribute Horizontally", ID_DISTRIBUTE_H, sel >= 3),
            sep,
            item("Delete", ID_DELETE, any),
            sep,
            item("Show Extras", ID_EXTRAS, true, m_bExtrasVisible != 0, "Command-H"),
            item("Show Anchor Points", ID_ANCHORS, true, m_bAnchorsShown && m_bExtrasVisible, "Shift-H")};
}

std::vector<CWnd_CutterEditor::MENUITEM> CWnd_CutterEditor::CloneMenu() const
{
    std::vector<MENUITEM> out;
    const MENUITEM sep{"-", 0, 0, 0, nullptr};
    // Resulting order: mode 0, a separator, mode 1, a separator, modes 2 to 5, a separator, mode
    // 6. Ids run from 16 to 22, and 22 is ID_CLONE_CUSTOM.
    for (uint32_t m = 0; m < 7; ++m) {
        if (m == 6)
            out.push_back(sep);
        out.push_back(MENUITEM{kCloneModes[m].menu, uint16_t(ID_CLONE_FIRST + m), 1, uint8_t(m_nCloneMode == m),
                               nullptr});
        if (m == 0 || m == 1)
            out.push_back(sep);
    }
    return out;
}

std::vector<CWnd_CutterEditor::MENUITEM> CWnd_CutterEditor::SaveMenu() const
{
    return {MENUITEM{"Save as Quorvin Knife Shape 2.0...", ID_SAVE_SHAPE, 1, 0, nullptr}};
}

qntPOS CWnd_CutterEditor::ShapeMenuPoint(qntPOS at) const
{
    // The sentinel is INT32_MAX on both axes; any other point is used as given.
    if (at.x == kShapeMenuAtPreview.x && at.y == kShapeMenuAtPreview.y)
        return qntPOS{m_rcPreview.left, m_rcPreview.top};
    return at;
}

bool CWnd_CutterEditor::OnCommand(uint16_t id)
{
    // Ids 16 to 21 select clone modes 0 to 5; 22 opens the custom dialog through the switch.
    if (id >= ID_CLONE_FIRST && id < ID_CLONE_CUSTOM) {
        SetCloneMode(id - ID_CLONE_FIRST);
        return true;
    }
    // Ids 54 to 59 map to align modes 0 to 5, in the order of the shape menu.
    if (id >= ID_ALIGN_FIRST && id < ID_ALIGN_FIRST + 6) {
        opAlign(uint8_t(id - ID_ALIGN_FIRST));
        return true;
    }
    switch (id) {
    case ID_CLONE_CUSTOM:
        SetCustomMutationsMode();
        return true;
    case ID_SAVE_SHAPE:
        opSaveShapeQNTH();
        return true;
    case ID_SELECT_ALL:
        opSelectAllNodes();
        return true;
    case ID_DESELECT:
        opUnSelectAllNodes();
        return true;
    case ID_INVERSE:
        opInvertSelection();
        return true;
    case ID_DELETE:
        opDelSelectedNodes();
        return true;
    case ID_EXTRAS:
        DoHideExtras();
        return true;
    case ID_ANCHORS:
        DoHideNodes();
        return true;
    case ID_DISTRIBUTE_V:
        // Mode 0 distributes vertically and mode 1 horizontally, matching the menu items.
        opDistribute(0);
        return true;
    case ID_DISTRIBUTE_H:
        opDistribute(1);
        return true;
    case ID_UNDO:
        opUndo();
        return true;
    case ID_REDO:
        opRedo();
        return true;
    default:
        return false;
    }
}

// ---- Keys, timer, closing -------------------------------------------------------------

bool CWnd_CutterEditor::OnKeyDown(uint8_t key, uint8_t /*modifiers*/)
{
    if (!m_bCreated)
        return false;
    // Esc is handled even while cutting, where DoEsc only requests the abort. Forward Delete is
    // ignored during a Cut.
    if (key == KEY_ESC) {
        DoEsc();
        return true;
    }
    if (key == KEY_FORWARD_DELETE && !m_bCutting) {
        opDelSelectedNodes();
        return true;
    }
    return false;
}

void CWnd_CutterEditor::DoEsc()
{
    if (m_bCutting) {
        m_bAbortRequested = 1;
        return;
    }
    // A drag, a selection rectangle or a handle drag ends, with rotation, and the shape goes back
    // to the current undo snapshot, which the gesture has not yet changed.
    if (m_bNodeDrag || m_bSelRect || m_bHandleDrag) {
        // The drag is undone: the shape returns to the current snapshot.
        m_bNodeDrag = m_bSelRect = m_bHandleDrag = 0;
        m_bRotate = 0;
        UndoRestore();
        return;
    }
    // Otherwise Esc asks to close, which can be refused.
    Close();
}

bool CWnd_CutterEditor::OnTimer(uint16_t timer)
{
    if (timer != 1)
        return false;
    // Tested before the increment: ticks 0 and 5 are cursor ticks, while ticks 1 to 4 are not.
    m_bCursorTick = m_nTicks % 5 == 0;
    ++m_nTicks;
    return m_Status.Tick();
}

bool CWnd_CutterEditor::OnContextMenu(int16_t x, int16_t y)
{
    // The preview rectangle is half-open: a click on its right or bottom edge is outside.
    if (!m_bCreated || m_bCutting || x < m_rcPreview.left || x >= m_rcPreview.right || y < m_rcPreview.top ||
        y >= m_rcPreview.bottom)
        return false;
    DoShaperMenu(qntPOS{x, y});
    return true;
}

void CWnd_CutterEditor::OnAboveControl(const char* name, uint8_t enabled, uint8_t type)
{
    m_bAboveControl = name ? 1 : 0;
    // The Cut's own controls leave the status line as it was, though m_bAboveControl is still set.
    if (Is(name, "Cutter_CuttingCover") || Is(name, "Cutter_CuttingAbort") || Is(name, "Cutter_CuttingProgress"))
        return;
    if (!name)
        UpdateStatus(view_GetStatusTip("", 1, 128));
    else
        UpdateStatus(view_GetStatusTip(name, enabled, type));
}

bool CWnd_CutterEditor::Close()
{
    // A second Close returns true at once.
    if (m_bClosed)
        return true;
    if (!m_bClosingAfterCut) {
        // A cancel is refused while cancelling is not allowed; an allowed cancel first restores
        // the layout from opening.
        if (!m_bCancelAllowed)
            return false;
        OnBtnReset();
    }
    // Marked closed before the view and the main window are told, so a Close reached from either
    // returns at once.
    m_bClosed = 1;
    view_Close();
    if (m_pMain)
        m_pMain->OnCutterClose();
    return true;
}

void CWnd_CutterEditor::OnBtnReset()
{
    // Without a stored opening layout or a main window, Reset does nothing.
    if (m_nOpeningLayout == 0 || !m_pMain)
        return;
    m_pMain->uncm_SaveResetState();
    // If loading fails the editor is left as it was, apart from the state saved just before.
    if (!m_pMain->settings_LoadCurLayoutAndCellSettingsFromMem(m_OpeningLayout.GetPtr(), m_nOpeningLayout))
        return;
    settings_LoadLastKnife(m_pConf);
    DoRedrawSpline();
    UndoInit();
    // The grid state is read back from the main window after the opening layout is loaded.
    m_pMain->GetGridState(m_nRows, m_nColumns, m_bRazorCut, m_bAntiAlias);
    // Back to clone mode 1 (Clone Without Mutation) with all mutation amounts zero.
    m_nCloneMode = 1;
    m_fMutS = m_fMutU = m_fMutH = 0.0f;
    SetInitialStatesToControls();
    // The loaded document's records are dropped, so the next Cut carries over the opening records
    // instead.
    m_nDocumentRecords = 0;
    m_DocumentRecords.free();
    OnChangeNodeSelection();
}
