// Editing operations on the cut map, part two: flips, knob equalising, copy
// and paste of knife shapes, and the extra knives between knots.
#include "app/MainModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace cutflag;

// ---- Flips ---------------------------------------------------------------------

void CWnd_MainModel::op_Flip(uint8_t flipH, uint8_t flipU, uint8_t onlySelected, uint8_t redraw)
{
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
        if (!i_Considered(k, onlySelected))
            return;
        if (flipH)
            k.flipH = !k.flipH;
        if (flipU)
            k.flipU = !k.flipU;
    });
    if (redraw)
        i_FullRedraw();
}

void CWnd_MainModel::op_RandFlip(uint8_t flipH, uint8_t flipU, uint8_t onlySelected, uint8_t redraw)
{
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
        if (!i_Considered(k, onlySelected))
            return;
        // Each flag draws its own number and is toggled when that number is at most
        // kRandFlipLimit.
        if (flipH && i_Rand() <= kRandFlipLimit)
            k.flipH = !k.flipH;
        if (flipU && i_Rand() <= kRandFlipLimit)
            k.flipU = !k.flipU;
    });
    if (redraw)
        i_FullRedraw();
}

void CWnd_MainModel::op_Interleaved(uint8_t flipH, uint8_t flipU, uint8_t onlySelected, uint8_t redraw)
{
    // Sets flags to 0, 1, 0 and so on across the considered knives of each list, restarting at 0
    // for the row list. Skipped knives do not advance the parity, and extra knives are not
    // touched.
    auto walk = [&](std::vector<KNIFESTRUCT>& list, uint32_t count) {
        uint8_t parity = 0;
        for (uint32_t i = 0; i < count; ++i) {
            KNIFESTRUCT& k = list[i];
            if (!i_Considered(k, onlySelected))
                continue;
            if (flipH)
                k.flipH = parity;
            if (flipU)
                k.flipU = parity;
            parity ^= 1;
        }
    };
    walk(m_ColKnives, m_nColKnives);
    walk(m_RowKnives, m_nRowKnives);
    if (redraw)
        i_FullRedraw();
}

void CWnd_MainModel::op_NonInterleaved(uint8_t flipH, uint8_t flipU, uint8_t onlySelected, uint8_t redraw)
{
    // Clears the chosen flags on considered grid knives; extra knives keep theirs.
    auto walk = [&](std::vector<KNIFESTRUCT>& list, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            KNIFESTRUCT& k = list[i];
            if (!i_Considered(k, onlySelected))
                continue;
            if (flipH)
                k.flipH = 0;
            if (flipU)
                k.flipU = 0;
        }
    };
    walk(m_ColKnives, m_nColKnives);
    walk(m_RowKnives, m_nRowKnives);
    if (redraw)
        i_FullRedraw();
}

// ---- Knob sizes ------------------------------------------------------------------

namespace {

void Extents(const CWnd_MainModel::KNIFESTRUCT& k, double& du, double& dh)
{
    // Takes the spans of U and H across up to kMaxNodes nodes; for example, U values 0.1, 0.6 and
    // 0.3 give a U span of 0.5.
    float minU = k.U[0], maxU = k.U[0], minH = k.H[0], maxH = k.H[0];
    for (uint32_t i = 1; i < k.nodeCount && i < CWnd_MainModel::kMaxNodes; ++i) {
        minU = std::min(minU, k.U[i]);
        maxU = std::max(maxU, k.U[i]);
        minH = std::min(minH, k.H[i]);
        maxH = std::max(maxH, k.H[i]);
    }
    du = double(maxU) - minU;
    dh = double(maxH) - minH;
}

// A knife counts only with a positive length and at least two nodes.
bool Measurable(const CWnd_MainModel::KNIFESTRUCT& k) { return k.length > 0.0f && k.nodeCount >= 2; }

}  // namespace

uint8_t CWnd_MainModel::check_IsAvail_EqualizeKnobs(uint8_t onlySelected) const
{
    uint32_t n = 0;
    auto look = [&](const KNIFESTRUCT& k) {
        if (i_Considered(k, onlySelected) && Measurable(k))
            ++n;
    };
    for (uint32_t i = 0; i < m_nColKnives; ++i)
        look(m_ColKnives[i]);
    for (uint32_t i = 0; i < m_nRowKnives; ++i)
        look(m_RowKnives[i]);
    for (uint32_t i = 0; i < m_nAuxKnives; ++i)
        look(m_AuxKnives[i].knife);
    // Needs two such knives across the column, row and extra lists: one to be the reference and
    // one to change.
    return n >= 2;
}

void CWnd_MainModel::op_EqualizeKnobs(uint8_t onlySelected, uint8_t redraw)
{
    KNIFESTRUCT* ref = nullptr;
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
        // The reference is the shortest measurable considered knife; without one, nothing changes
        // and no undo step is saved.
        if (i_Considered(k, onlySelected) && Measurable(k) && (!ref || k.length < ref->length))
            ref = &k;
    });
    if (!ref)
        return;
    uncm_SaveState(CMUNDO_LAYOUT, CMSUB_KNOBSIZE);
    double du, dh;
    Extents(*ref, du, dh);
    // The reference's knob extents are its spans scaled by its knob size taken as a percentage.
    const double refU = du * ref->knobSize / 100.0;
    const double refH = dh * ref->knobSize / 100.0;
    const double refLength = ref->length;
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
        // The reference keeps its own size.
        if (&k != ref && i_Considered(k, onlySelected))
            i_op_EqualizeKnobs_SetKnobSize(&k, refU, refH, refLength);
    });
    if (redraw)
        i_FullRedraw();
}

void CWnd_MainModel::i_op_EqualizeKnobs_SetKnobSize(KNIFESTRUCT* knife, double refU, double refH, double refLength)
{
    if (!knife || knife->nodeCount < 2 || !(refLength > 0.0))
        return;
    double du, dh;
    Extents(*knife, du, dh);
    // Scales the knife's spans by its length relative to the reference, then picks the knob size
    // that makes the larger scaled span match. For example, with a reference span of 0.4 at size
    // 100 and length 50, a knife of length 100 and span 0.4 gives m = 0.4*2/0.4 = 2, so the size
    // is 50.
    const double ratio = knife->length / refLength;
    // An axis on which the reference has no extent says nothing about size.
    double m = 0.0;
    if (refU > 0.0)
        m = std::max(m, du * ratio / refU);
    if (refH > 0.0)
        m = std::max(m, dh * ratio / refH);
    // A zero length or zero spans give m = 0 and leave the size alone.
    if (!(m > 0.0) || !std::isfinite(m))
        return;
    // Adding 0.5 rounds to the nearest value, and the cap at 1000 keeps the uint32_t cast in range
    // before the clamp.
    const double size = std::min(100.0 / m + 0.5, 1000.0);
    knife->knobSize = std::clamp(static_cast<uint32_t>(size), kQnLeastKnob, kQnMostKnob);
}

// ---- Copy and paste ----------------------------------------------------------------

void CWnd_MainModel::op_CopyKnife(uint32_t index, uint8_t column, uint8_t extra)
{
    const KNIFESTRUCT* src = nullptr;
    if (index != kNone) {
        // index is a position in the list chosen by column and extra; an index at or past
        // kRowKnifeId is turned into kNone.
        src = GetKnifeById(extra ? (index < kRowKnifeId ? kAuxKnifeId + index : kNone)
                           : column ? (index < kRowKnifeId ? index : kNone)
                                    : (index < kRowKnifeId ? kRowKnifeId + index : kNone));
    } else {
        // With no index, the first knife passing i_Considered with onlySelected set is copied.
        i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
            if (!src && i_Considered(k, true))
                src = &k;
        });
    }
    if (!src)
        return;
    m_KnifeClipboard = *src;
    // The clipboard copy drops points, pointCount and moving, so it holds no buffer.
    m_KnifeClipboard.points = nullptr;
    m_KnifeClipboard.pointCount = 0;
    m_KnifeClipboard.moving = 0;
    m_bClipboardEmpty = 0;
}

void CWnd_MainModel::i_op_PasteKnife(uint32_t index, uint8_t column, uint8_t extra)
{
    if (m_bClipboardEmpty || index >= kRowKnifeId)
        return;
    // Pastes shape, flags and sizes; points, selection and off stay the target's, and length is
    // reset to 0.
    KNIFESTRUCT* k = GetKnifeById(extra ? kAuxKnifeId + index : column ? index : kRowKnifeId + index);
    if (!k)
        return;
    const KNIFESTRUCT& c = m_KnifeClipboard;
    k->flipH = c.flipH;
    k->flipU = c.flipU;
    k->nodeCount = c.nodeCount;
    k->knobSize = c.knobSize;
    k->thickness = c.thickness;
    std::memcpy(k->U, c.U, sizeof(k->U));
    std::memcpy(k->H, c.H, sizeof(k->H));
    std::memcpy(k->S, c.S, sizeof(k->S));
    k->centerU = c.centerU;
    k->length = 0.0f;
}

void CWnd_MainModel::op_PasteKnife(const CQNF_DWordArray* ids)
{
    if (m_bClipboardEmpty)
        return;
    auto paste = [&](uint32_t id) {
        if (id >= kAuxKnifeId)
            i_op_PasteKnife(id - kAuxKnifeId, kRow, kExtraKnife);
        else if (id >= kRowKnifeId)
            i_op_PasteKnife(id - kRowKnifeId, kRow, kGridKnife);
        else
            i_op_PasteKnife(id, kColumn, kGridKnife);
    };
    if (ids) {
        for (uint32_t n = 0; n < ids->GetSize(); ++n)
            paste((*ids)[n]);
    } else {
        std::vector<uint32_t> targets;
        // Without ids, every knife passing i_Considered with onlySelected set receives the paste.
        i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t id) {
            if (i_Considered(k, true))
                targets.push_back(id);
        });
        for (uint32_t id : targets)
            paste(id);
    }
    // In cut mode, the editor's size fields are refreshed after pasting.
    if (m_bCutMode && IsCutterOpen())
        i_RefreshCutterSizes();
    i_FullRedraw();
    spl_OnKnifeSelChanged();
}

void CWnd_MainModel::op_SendKnifeToCutter(const KNIFESTRUCT* knife)
{
    if (!knife || !IsCutterOpen())
        return;
    CCutterLink::SHAPE shape;
    // The node count sent is capped at kMaxNodes.
    shape.nodeCount = std::min<uint32_t>(knife->nodeCount, kMaxNodes);
    for (uint32_t i = 0; i < shape.nodeCount; ++i) {
        shape.U[i] = knife->U[i];
        shape.H[i] = knife->H[i];
        shape.S[i] = knife->S[i];
    }
    m_pCutter->opSetShapeFromData(shape, 0);
}

// ---- Extra knives ------------------------------------------------------------------

void CWnd_MainModel::op_AddAuxKnifeToSelectedKnots(uint8_t redraw)
{
    // Works only in cut mode with exactly two knots selected.
    if (!m_bCutMode || m_nSelKnots != 2)
        return;
    i_op_AddAuxKnifeToKnots(m_SelKnot1, m_SelKnot2);
    if (redraw) {
        i_FullRedraw();
        OnChangeSelectedKnots();
        spl_OnKnifeSelChanged();
    }
}

bool CWnd_MainModel::i_op_AddAuxKnifeToKnots(uint32_t knotA, uint32_t knotB)
{
    // Fails at the count limit or for a knot pair that i_cmop_IsPossibleKnotsForAuxKnife rejects.
    if (m_nAuxKnives + 1 >= 20000 || !i_cmop_IsPossibleKnotsForAuxKnife(knotA, knotB))
        return false;
    if (!spl_InitAuxKnivesMem(m_nAuxKnives + 1))
        return false;
    // The slot is claimed only after memory is secured. Its old points are released before memset
    // zeroes the record.
    AUXKNIFESTRUCT& a = m_AuxKnives[m_nAuxKnives++];
    i_ReleaseAuxPoints(a);
    std::memset(&a, 0, sizeof(a));
    a.knotA = knotA;
    a.knotB = knotB;
    a.knife.knobSize = kQnMostKnob;
    a.knife.thickness = 3;
    float s, h, u;
    i_CutterMutation(s, h, u);
    // Without an editor link, i_spl_SetKnife leaves the defaults set here; with one, the shape and
    // sizes come from the editor.
    i_spl_SetKnife(&a.knife, s, h, u, kAllNodes, kNoFlip, kNoFlip, kTakeSizes);
    return true;
}

void CWnd_MainModel::op_DelAuxKnives(uint8_t onlySelected, const CQNF_DWordArray* ids, uint8_t keepMarks,
                                     uint8_t redraw)
{
    // Does nothing outside cut mode, which is why i_RemapExtraKnives forces cut mode around its
    // call.
    if (!m_bCutMode)
        return;
    if (!keepMarks) {
        for (uint32_t i = 0; i < m_nAuxKnives; ++i) {
            AUXKNIFESTRUCT& a = m_AuxKnives[i];
            // Without keepMarks, the marks are rebuilt. With ids, only the listed extra knives are
            // marked; otherwise every knife is, or only selected ones when onlySelected is set and
            // a selection exists.
            a.deleteMark = ids ? 0 : uint8_t(!(onlySelected && m_bKnifeSelection && !a.knife.selected));
        }
        if (ids)
            for (uint32_t n = 0; n < ids->GetSize(); ++n) {
                const uint32_t id = (*ids)[n];
                // Ids outside the extra range or past the count are ignored.
                if (id >= kAuxKnifeId && id - kAuxKnifeId < m_nAuxKnives)
                    m_AuxKnives[id - kAuxKnifeId].deleteMark = 1;
            }
    }
    uint32_t kept = 0;
    // Compacts in order: marked knives have their points released, and kept records shift down.
    for (uint32_t i = 0; i < m_nAuxKnives; ++i) {
        if (m_AuxKnives[i].deleteMark) {
            i_ReleaseAuxPoints(m_AuxKnives[i]);
            continue;
        }
        if (kept != i) {
            m_AuxKnives[kept] = m_AuxKnives[i];
            m_AuxKnives[i].knife.points = nullptr;  // moved, not shared
        }
        ++kept;
    }
    m_nAuxKnives = kept;
    if (redraw) {
        i_FullRedraw();
        OnChangeSelectedKnots();
        spl_OnKnifeSelChanged();
    }
}

void CWnd_MainModel::cmop_Extras(uint8_t show, uint8_t redraw)
{
    // Ignored outside cut mode and while a knot is being dragged.
    if (!m_bCutMode || m_bKnotDragging)
        return;
    m_bCMExtras = show;
    view_ControlsChanged();
    if (redraw)
        i_FullRedraw();
}
