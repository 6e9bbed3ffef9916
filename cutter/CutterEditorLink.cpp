// The knife editor and the main window: cloning and its mutation modes, the
// layout parameters (grid, thickness, knob size, razor cut) both ways, and
// the shape and mutation the main window reads (CCutterLink).
#include "cutter/CutterEditor.h"
#include "cutter/CutterEditorHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace cutteredit;

// ---- Cloning -----------------------------------------------------------------------------

void CWnd_CutterEditor::SetCloneMode(uint32_t mode)
{
    // Only modes 0 to 6 have an entry in kCloneModes, so a larger mode is ignored and the current
    // mode and mutation amounts stay as they were.
    if (mode > 6)
        return;
    m_nCloneMode = mode;
    OnCloneModeChanged();
}

void CWnd_CutterEditor::OnCloneModeChanged()
{
    // A mode whose table entry sets amounts replaces m_fMutS, m_fMutU and m_fMutH. Any other mode
    // keeps the amounts already held, for example those set by the custom mutations dialog.
    if (m_nCloneMode < 7 && kCloneModes[m_nCloneMode].setsAmounts) {
        m_fMutS = kCloneModes[m_nCloneMode].s;
        m_fMutU = kCloneModes[m_nCloneMode].u;
        m_fMutH = kCloneModes[m_nCloneMode].h;
    }
    // The reclone flag is worked out before the display and controls are refreshed, so the
    // controls show the new mode's state. The shape is then sent to the main window for the
    // selected nodes only.
    i_UpdateReClone();
    DoUpdateCloneDisplay();
    view_ControlsChanged();
    NotifyMain_ShapeChanged(1);
}

void CWnd_CutterEditor::OnCustomMutationsOk(const CCustomMutationsModel& dialog, CQNF_Storage* conf)
{
    // After the base class handles the dialog, the editor runs the same refresh as a mode change,
    // so its display and the main window follow the dialog's result.
    CWnd_CutterModel::OnCustomMutationsOk(dialog, conf);
    OnCloneModeChanged();
}

void CWnd_CutterEditor::DoUpdateCloneDisplay()
{
    if (m_nCloneMode < 7)
        m_Ctl.cloneDisplay = kCloneModes[m_nCloneMode].display;
}

void CWnd_CutterEditor::i_UpdateReClone()
{
    // Only whether the count is zero matters here; the min just bounds the stored node count by
    // kMaxNodes.
    const uint32_t n = std::min<uint32_t>(m_Shape.nodeCount, kMaxNodes);
    // Recloning is offered in any mode other than 0, and only when nodes are selected or the shape
    // has no nodes at all.
    m_Ctl.reClone = m_nCloneMode != 0 && (i_SelectedCount() > 0 || n == 0);
}

void CWnd_CutterEditor::NotifyMain_ShapeChanged(uint8_t onlySelectedNodes)
{
    // In mode 0, or with no main window attached, these notifications send nothing.
    if (m_nCloneMode == 0 || !m_pMain)
        return;
    m_pMain->OnCutterUpdateShape(m_fMutS, m_fMutH, m_fMutU, onlySelectedNodes, 1);
}

void CWnd_CutterEditor::NotifyMain_ShapeChanged_FlipH()
{
    if (m_nCloneMode == 0 || !m_pMain)
        return;
    m_pMain->OnCutterUpdateShape_FlipH(m_fMutS, m_fMutH, m_fMutU);
}

void CWnd_CutterEditor::NotifyMain_ShapeChanged_FlipU()
{
    if (m_nCloneMode == 0 || !m_pMain)
        return;
    m_pMain->OnCutterUpdateShape_FlipU(m_fMutS, m_fMutH, m_fMutU);
}

// ---- Layout parameters -------------------------------------------------------------------

void CWnd_CutterEditor::i_OnGridSlider(bool rows, uint32_t value, bool final)
{
    // The slider moved and the one it may be linked to.
    const uint32_t v = GridCells(value);
    uint32_t& mine = rows ? m_Ctl.rowsSlider : m_Ctl.columnsSlider;
    uint32_t& other = rows ? m_Ctl.columnsSlider : m_Ctl.rowsSlider;
    std::string& otherEdit = rows ? m_Ctl.columnsEdit : m_Ctl.rowsEdit;
    // Both the slider and its edit line take the clamped value, so a value out of range shows as
    // the nearest settable one.
    mine = v;
    (rows ? m_Ctl.rowsEdit : m_Ctl.columnsEdit) = Number(v);
    if (!m_pMain)
        return;
    // Linking applies only while dragging, not on the final call: with Shift held or the link box
    // set, the other slider jumps to the main window's ideal count for this one. The final call
    // then sends the pair as it stands.
    if (!final && ((view_GetKeysStatus() & KM_SHIFT) || m_Ctl.linkRC)) {
        other = GridCells(rows ? m_pMain->icGetIdealColumnsForRows(v) : m_pMain->icGetIdealRowsForColumns(v));
        otherEdit = Number(other);
    }
    // The final value commits the grid, while intermediate values only have the main window
    // preview the cut lines.
    if (final)
        m_pMain->OnCutterUpdateRowsCols(m_Ctl.rowsSlider, m_Ctl.columnsSlider);
    else
        m_pMain->OnCutterUpdateRowsCols_ShowLines(m_Ctl.rowsSlider, m_Ctl.columnsSlider);
}

void CWnd_CutterEditor::i_OnThickness(uint32_t value, bool final)
{
    const uint32_t t = KnifeWidth(value);
    m_nThickness = uint16_t(t);
    m_Ctl.thicknessSlider = t;
    m_Ctl.thicknessEdit = Number(t);
    m_bThicknessTyped = 0;
    // While the main window is pushing a value in, nothing is sent back, so its notification never
    // echoes to it. The mixed state ends only once the single width has really been sent.
    if (final && !m_bNotifiedByMain && m_pMain) {
        m_pMain->OnCutterUpdateKnifeThickness(t, m_bRazorCut);
        m_bThicknessMixed = 0;
    }
}

void CWnd_CutterEditor::i_OnKnob(uint32_t value, bool final)
{
    const uint32_t k = KnobSize(value);
    m_nKnobSize = uint16_t(k);
    m_Ctl.knobSlider = k;
    m_Ctl.knobEdit = Number(k);
    m_bKnobTyped = 0;
    if (final && !m_bNotifiedByMain && m_pMain) {
        m_pMain->OnCutterUpdateKnifeSize(k);
        m_bKnobMixed = 0;
    }
}

void CWnd_CutterEditor::i_OnRazor(uint8_t on)
{
    m_bRazorCut = on;
    m_Ctl.razorCut = on;
    // A razor cut has no width, so the width controls are disabled while it is on.
    m_Ctl.thicknessEnabled = on ? 0 : 1;
    if (!m_bNotifiedByMain && m_pMain)
        m_pMain->OnCutterUpdateKnifeThickness(m_nThickness, m_bRazorCut);
}

void CWnd_CutterEditor::i_ShowThickness()
{
    m_Ctl.thicknessSlider = KnifeWidth(m_nThickness);
    m_Ctl.thicknessEdit = m_bThicknessMixed ? " ???" : Number(m_nThickness);
}

void CWnd_CutterEditor::i_ShowKnob()
{
    m_Ctl.knobSlider = KnobSize(m_nKnobSize);
    m_Ctl.knobEdit = m_bKnobMixed ? " ???" : Number(m_nKnobSize);
}

void CWnd_CutterEditor::ExtSetRows(uint32_t rows)
{
    // Kept as the editor's own too: the controls are filled from it again
    // at creation and by Reset.
    const uint32_t r = GridCells(rows);
    // The stored count lets SetInitialStatesToControls fill the controls again later.
    m_nRows = uint16_t(r);
    m_Ctl.rowsSlider = r;
    m_Ctl.rowsEdit = Number(r);
    view_ControlsChanged();
}

void CWnd_CutterEditor::ExtSetColumns(uint32_t columns)
{
    const uint32_t c = GridCells(columns);
    m_nColumns = uint16_t(c);
    m_Ctl.columnsSlider = c;
    m_Ctl.columnsEdit = Number(c);
    view_ControlsChanged();
}

void CWnd_CutterEditor::NotifiedByMain_NewKnobSize(uint32_t size, uint8_t mixed)
{
    // The flag stays set until the end, so that i_OnRazor, called below, does not send the width
    // back to the main window.
    m_bNotifiedByMain = 1;
    // The knives' size as they hold it and are cut with, also one stored
    // beyond what the slider and typing give.
    m_nKnobSize = uint16_t(qnHeldKnob(size));
    m_bKnobMixed = mixed;
    m_bKnobTyped = 0;  // the field shows the knives' size again, not what was typed
    // Before the window is created there are no controls to fill. The held values reach them later
    // through SetInitialStatesToControls.
    if (m_bCreated) {
        i_ShowKnob();
        view_ControlsChanged();
    }
    m_bNotifiedByMain = 0;
}

void CWnd_CutterEditor::NotifiedByMain_NewThickness(uint32_t thickness, uint8_t mixed, uint8_t razorCut)
{
    m_bNotifiedByMain = 1;
    m_nThickness = uint16_t(qnHeldKnifeWidth(thickness));
    m_bThicknessMixed = mixed;
    m_bThicknessTyped = 0;
    m_bRazorCut = razorCut;
    if (m_bCreated) {
        i_OnRazor(razorCut);
        i_ShowThickness();
        view_ControlsChanged();
    }
    m_bNotifiedByMain = 0;
}

void CWnd_CutterEditor::SetAntiAlias(uint8_t on)
{
    m_bAntiAlias = on;
    m_Ctl.antiAliasing = on;
    view_ControlsChanged();
}

void CWnd_CutterEditor::SetInitialStatesToControls()
{
    m_Ctl.rowsSlider = GridCells(m_nRows);
    m_Ctl.rowsEdit = Number(m_Ctl.rowsSlider);
    m_Ctl.columnsSlider = GridCells(m_nColumns);
    m_Ctl.columnsEdit = Number(m_Ctl.columnsSlider);
    i_ShowThickness();
    i_ShowKnob();
    m_Ctl.antiAliasing = m_bAntiAlias;
    m_Ctl.razorCut = m_bRazorCut;
    m_Ctl.thicknessEnabled = m_bRazorCut ? 0 : 1;
    DoUpdateCloneDisplay();
    view_ControlsChanged();
}

// ---- CCutterLink --------------------------------------------------------------------------

const CCutterLink::SHAPE& CWnd_CutterEditor::GetShape() const
{
    // The link shape is rebuilt on every call into a member, so the returned reference reflects
    // m_Shape only until the next call.
    m_LinkShape = ToLinkShape(m_Shape);
    return m_LinkShape;
}

void CWnd_CutterEditor::GetMutation(float& s, float& h, float& u) const
{
    s = m_fMutS;
    h = m_fMutH;
    u = m_fMutU;
}

void CWnd_CutterEditor::opSetShapeFromData(const SHAPE& shape, uint8_t notify)
{
    // The link shape is converted into the editor's own shape type and handed to the overload that
    // takes it, with the same notify flag.
    opSetShapeFromData(FromLinkShape(shape), notify);
}
