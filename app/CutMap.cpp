// The cut map itself: sizing the grid, knot offsets and positions, setting
// knives from the knife editor, the value queries, hit tests and the rule for
// extra knives.
#include "app/MainModel.h"
#include "engine/DefaultKnife.h"
#include "engine/Tessolo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace cutflag;

// The model draws numbers from its built-in random source until SetRandomSource swaps in another.
CWnd_MainModel::CWnd_MainModel() : m_pRandom(&m_StdRandom) {}

// Releases the point buffers of every knife record in the column, row and extra blocks.
CWnd_MainModel::~CWnd_MainModel() { spl_CleanKnives(); }

void CWnd_MainModel::SetImageSize(uint32_t width, uint32_t height)
{
    m_nImageWidth = width;
    m_nImageHeight = height;
}

// A null source falls back to the built-in one, so this call never leaves m_pRandom null.
void CWnd_MainModel::SetRandomSource(CQNF_RandomSource* random) { m_pRandom = random ? random : &m_StdRandom; }

void CWnd_MainModel::ShowMessageBox(const char* text, const char* title)
{
    // Only records the text and title; null pointers are stored as empty strings.
    m_LastMessage = text ? text : "";
    m_LastMessageTitle = title ? title : "";
}

CWnd_MainModel::KNIFESTRUCT* CWnd_MainModel::GetKnifeById(uint32_t id)
{
    // Forwards to the const overload so the id ranges are decided in one place.
    return const_cast<KNIFESTRUCT*>(static_cast<const CWnd_MainModel*>(this)->GetKnifeById(id));
}

uint16_t CWnd_MainModel::i_SplitterCount(uint32_t cells)
{
    // A grid of N cells needs N-1 splitters, capped at kMaxSplitters; zero cells give zero
    // splitters rather than wrapping. For example, 5 cells give 4 splitters.
    return cells == 0 ? 0 : uint16_t(std::min<uint32_t>(cells - 1, kMaxSplitters));
}

void CWnd_MainModel::i_EvenSplit(float* pos, uint16_t n)
{
    CTessolo::EvenGuides(pos, n);
}

const CWnd_MainModel::KNIFESTRUCT* CWnd_MainModel::GetKnifeById(uint32_t id) const
{
    // Ids form three ranges, checked from the top: from kAuxKnifeId up are extra knives, from
    // kRowKnifeId up are row knives, and below that are column knives. An id past the used count
    // of its range gives nullptr, so it never reaches a spare record.
    if (id >= kAuxKnifeId)
        return id - kAuxKnifeId < m_nAuxKnives ? &m_AuxKnives[id - kAuxKnifeId].knife : nullptr;
    if (id >= kRowKnifeId)
        return id - kRowKnifeId < m_nRowKnives ? &m_RowKnives[id - kRowKnifeId] : nullptr;
    return id < m_nColKnives ? &m_ColKnives[id] : nullptr;
}

namespace {

void ResetGridKnife(CWnd_MainModel::KNIFESTRUCT& k)
{
    // Zeroing drops the points pointer without releasing it, so the knife's points must be
    // released first, as spl_SplitEvenParts does through spl_CleanKnives.
    std::memset(&k, 0, sizeof(k));
    k.knobSize = kQnMostKnob;
    k.thickness = 3;
}

}  // namespace

// Sizes the grid for a number of cell columns and rows, and returns 1 on success or 0 only when a
// block cannot grow. Cell counts become splitter counts through i_SplitterCount. For example, 4
// columns and 3 rows give 3 and 2 splitters, a 5 by 4 grid of 20 knots, 9 column knives and 8 row
// knives. With force set, the even split and the reset run even when the counts match.
uint8_t CWnd_MainModel::spl_SplitEvenParts(uint16_t columns, uint16_t rows, uint8_t force, uint8_t resetAux)
{
    const uint16_t c = i_SplitterCount(columns);
    const uint16_t r = i_SplitterCount(rows);
    const bool colChanged = force || c != m_nColSplitters;
    const bool rowChanged = force || r != m_nRowSplitters;
    // Nothing is rebuilt when both counts stay and the knot grid already matches them, so knives,
    // offsets and selection survive.
    if (!colChanged && !rowChanged && m_nKnotCols == c + 2 && m_nKnotRows == r + 2)
        return 1;

    // Every block grows before any count changes, so a failure leaves a
    // cut map whose counts still fit its blocks.
    const uint32_t knots = uint32_t(c + 2) * (r + 2);
    // Column knives lie on the c column splitters across r+1 cell rows; row knives lie on the r
    // row splitters across c+1 cell columns.
    const uint32_t colKnives = uint32_t(c) * (r + 1);
    const uint32_t rowKnives = uint32_t(c + 1) * r;
    try {
        // Blocks only grow; a smaller grid keeps the larger blocks and only lowers the counts.
        if (m_Knots.size() < knots)
            m_Knots.resize(knots);
        if (m_KnotMarkers.size() < knots)
            m_KnotMarkers.resize(knots);
        if (m_ColKnives.size() < colKnives)
            m_ColKnives.resize(colKnives);
        if (m_RowKnives.size() < rowKnives)
            m_RowKnives.resize(rowKnives);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    m_nColSplitters = c;
    m_nRowSplitters = r;
    // Only a direction whose count changed, or every direction under force, is respread evenly;
    // the other keeps its splitter positions.
    if (colChanged)
        i_EvenSplit(m_ColSplitters, c);
    if (rowChanged)
        i_EvenSplit(m_RowSplitters, r);
    m_nKnotCols = uint16_t(c + 2);
    m_nKnotRows = uint16_t(r + 2);
    m_nKnots = knots;
    m_nKnotMarkers = 0;
    // Every knot offset is refilled, either randomly within m_KnotRandomness or with zero.
    spl_AutoFillKnots(kAllKnots);
    // Point buffers are released here, before the grid knives are zeroed below.
    spl_CleanKnives();

    m_nColKnives = colKnives;
    m_nColKnivesW = c;
    m_nColKnivesH = uint16_t(r + 1);
    for (uint32_t i = 0; i < colKnives; ++i)
        ResetGridKnife(m_ColKnives[i]);
    m_nRowKnives = rowKnives;
    m_nRowKnivesW = uint16_t(c + 1);
    m_nRowKnivesH = r;
    for (uint32_t i = 0; i < rowKnives; ++i)
        ResetGridKnife(m_RowKnives[i]);
    // With resetAux unset, the extra knives stay counted with their old knot ids, though their
    // point buffers were released above; i_RebuildGrid remaps those ids afterwards.
    if (resetAux)
        m_nAuxKnives = 0;

    // Knot selection, the anchor and the knife selection are cleared, since indexes into the old
    // grid no longer hold.
    m_nSelKnots = 0;
    m_Anchor = ANCHOR{};
    m_bKnifeSelection = 0;
    return 1;
}

float CWnd_MainModel::i_RandomOffset(float a)
{
    const uint32_t r = i_Rand();
    // Maps r onto the range -a to a when r runs from 0 to 2147483647. For example, r = 0 gives -a,
    // the top value gives a, and r = 1073741824 with a = 0.2 gives about 0.0.
    return static_cast<float>(2.0 * r * a / 2147483647.0) - a;
}

void CWnd_MainModel::i_MarkKnotsOfSelection(std::vector<uint8_t>& marks) const
{
    const uint32_t C = m_nColSplitters, R = m_nRowSplitters;
    // Each knot gets one mark, set when any selected knife, grid or extra, ends there.
    marks.assign(m_nKnots, 0);
    for (uint32_t kr = 0; kr < m_nKnotRows; ++kr)
        for (uint32_t kc = 0; kc < m_nKnotCols; ++kc) {
            bool hit = false;
            // Knot column kc lies on column splitter kc-1 for kc in 1..C. It touches the column
            // knife above it in cell row kr-1 and the one below it in cell row kr; the border
            // columns touch none.
            if (kc >= 1 && kc <= C) {
                if (kr > 0 && m_ColKnives[(kr - 1) * C + (kc - 1)].selected)
                    hit = true;
                if (kr < R + 1 && m_ColKnives[kr * C + (kc - 1)].selected)
                    hit = true;
            }
            // Likewise, knot row kr lies on row splitter kr-1 and touches the row knives to its
            // left (cell kc-1) and right (cell kc), in rows of C+1 knives.
            if (kr >= 1 && kr <= R) {
                if (kc > 0 && m_RowKnives[(kr - 1) * (C + 1) + (kc - 1)].selected)
                    hit = true;
                if (kc < C + 1 && m_RowKnives[(kr - 1) * (C + 1) + kc].selected)
                    hit = true;
            }
            if (hit)
                marks[kr * m_nKnotCols + kc] = 1;
        }
    for (uint32_t i = 0; i < m_nAuxKnives; ++i) {
        const AUXKNIFESTRUCT& a = m_AuxKnives[i];
        if (!a.knife.selected)
            continue;
        // Ends outside the knot grid are skipped rather than written past the marks.
        if (a.knotA < m_nKnots)
            marks[a.knotA] = 1;
        if (a.knotB < m_nKnots)
            marks[a.knotB] = 1;
    }
}

void CWnd_MainModel::spl_AutoFillKnots(uint8_t all)
{
    const float a = m_KnotRandomness;
    // A randomness at or below 0.001 counts as none and zeroes the offsets.
    const bool random = a > 0.001f;
    std::vector<uint8_t> marks;
    // Without all, only knots at the ends of selected knives are refilled, and only when a knife
    // selection exists; otherwise every knot is refilled.
    const bool onlyMarked = !all && m_bKnifeSelection;
    if (onlyMarked)
        i_MarkKnotsOfSelection(marks);
    for (uint32_t i = 0; i < m_nKnots; ++i) {
        if (onlyMarked && !marks[i])
            continue;
        KNOTSTRUCT& k = m_Knots[i];
        if (random) {
            k.dx = i_RandomOffset(a);
            k.dy = i_RandomOffset(a);
        } else {
            k.dx = k.dy = 0.0f;
        }
    }
}

void CWnd_MainModel::spl_CleanKnives()
{
    // Walks every record in the blocks, not just the counted ones, so spare records lose their
    // buffers too.
    auto clean = [](KNIFESTRUCT& k) {
        delete k.points;
        k.points = nullptr;
        k.pointCount = 0;
    };
    for (KNIFESTRUCT& k : m_ColKnives)
        clean(k);
    for (KNIFESTRUCT& k : m_RowKnives)
        clean(k);
    for (AUXKNIFESTRUCT& a : m_AuxKnives)
        clean(a.knife);
}

void CWnd_MainModel::i_ReleaseAuxPoints(AUXKNIFESTRUCT& aux)
{
    delete aux.knife.points;
    aux.knife.points = nullptr;
    aux.knife.pointCount = 0;
}

uint8_t CWnd_MainModel::spl_InitAuxKnivesMem(uint32_t n)
{
    // Growth is needed only for more records than the block holds, so 0 or a fitting count returns
    // 1 at once. The result is 0 past kMaxAuxKnives or when allocation fails.
    if (n == 0 || n <= m_AuxKnives.size())
        return 1;
    if (n > kMaxAuxKnives)
        return 0;
    // Slack of 100 records, plus a tenth of n past 999, spares regrowth when knives are added one
    // at a time. For example, n = 50 gives 150 records and n = 2000 gives 2300.
    uint64_t want = uint64_t(n) + 100;
    if (n > 999)
        want += n / 10;
    try {
        m_AuxKnives.resize(size_t(want));  // new records are zeroed
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

CWnd_MainModel::KNIFESTRUCT* CWnd_MainModel::settings_SetDefaultKnife(KNIFESTRUCT* knife)
{
    // Copies only the node count, the node values and the two sizes from the built-in default
    // shape; points, flags and selection keep their values.
    constexpr qntDefaultKnife kShape = qnDefaultKnife();
    knife->nodeCount = kShape.kNodes;
    knife->knobSize = kShape.kKnobSize;
    knife->thickness = kShape.kThickness;
    for (uint32_t i = 0; i < kShape.kNodes; ++i) {
        knife->U[i] = kShape.U[i];
        knife->H[i] = kShape.H[i];
        knife->S[i] = kShape.S[i];
    }
    return knife;
}

// Maps a knot id of the current grid to its id after splitter `splitter` is inserted or deleted,
// among the rows (column 0) or the columns. A result of -1 means the knot is out of range or lies
// on the deleted line. The call must come before the grid counts change, because it reads the
// current m_nKnotCols.
int32_t CWnd_MainModel::i_CovertKnotID(uint32_t knot, uint8_t insert, uint8_t column, uint16_t splitter) const
{
    if (knot >= m_nKnots || m_nKnotCols == 0)
        return -1;
    const int64_t stride = m_nKnotCols;
    const int64_t row = knot / stride, col = knot % stride;
    int64_t out;
    if (insert) {
        // Inserting a row splitter pushes the knot rows past it down by one and keeps the stride.
        // For example, with stride 4, knot 9 is row 2, column 1; inserting splitter 1 moves it to
        // row 3, giving id 13. Inserting a column splitter widens the stride by one, so every row
        // shifts as well.
        if (!column)
            out = col + (row > splitter ? row + 1 : row) * stride;
        else
            out = (col > splitter ? col + 1 : col) + row * (stride + 1);
    } else {
        if (!column) {
            if (row == splitter + 1)
                return -1;
            out = col + (row > splitter + 1 ? row - 1 : row) * stride;
        } else {
            if (col == splitter + 1)
                return -1;
            out = (col > splitter + 1 ? col - 1 : col) + row * (stride - 1);
        }
    }
    return static_cast<int32_t>(out);
}

qntFPOS CWnd_MainModel::i_spl_ConvertKnot(uint32_t col, uint32_t row, double width, double height,
                                          qntFPOS origin) const
{
    // Turns a knot's grid place and offset into a point in a width by height area, less origin;
    // knots out of range give (0,0).
    if (col >= m_nKnotCols || row >= m_nKnotRows)
        return qntFPOS{0.0, 0.0};
    const uint32_t C = m_nColSplitters, R = m_nRowSplitters;
    const KNOTSTRUCT& k = m_Knots[row * m_nKnotCols + col];

    auto axis = [](uint32_t i, uint32_t n, const float* pos, float d, double extent) -> double {
        // Border knots sit at 0 or at the full extent whatever their offset. An inner knot moves
        // from its splitter s by d times the gap to the next splitter (or to 1.0) when d is
        // positive, and to the previous one (or to 0) when d is negative. For example, with
        // positions {0.25, 0.5}, width 100 and column 1, d = 0.2 gives (0.25+0.05)*100 = 30 and d
        // = -0.2 gives 20.
        if (i == 0)
            return 0.0;
        if (i == n + 1)
            return extent;
        const double s = pos[i - 1];
        double gap;
        if (d >= 0.0f)
            gap = i == n ? 1.0 - s : pos[i] - s;
        else
            gap = i == 1 ? s : s - pos[i - 2];
        return (s + gap * d) * extent;
    };
    return qntFPOS{axis(col, C, m_ColSplitters, k.dx, width) - origin.x,
                   axis(row, R, m_RowSplitters, k.dy, height) - origin.y};
}

qntFPOS CWnd_MainModel::i_spl_ConvertKnot(uint32_t knot, double width, double height, qntFPOS origin) const
{
    if (m_nKnotCols == 0 || m_nKnots == 0)
        return qntFPOS{0.0, 0.0};
    // The id is split into column and row by the width of the knot grid.
    return i_spl_ConvertKnot(knot % m_nKnotCols, knot / m_nKnotCols, width, height, origin);
}

namespace {

// Values of 1 or more become 1, and negative values become 0.
float Clamp01(double v) { return v >= 1.0 ? 1.0f : v < 0.0 ? 0.0f : static_cast<float>(v); }

// The ranges the settings block keeps; values outside them would be read
// back differently by every reader of the block.
float ClampU(double v) { return std::isfinite(v) ? Clamp01(v) : 0.0f; }
// Non-finite input becomes 0 rather than a bound; H is held to -3..3 and S to -2..2.
float ClampH(double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, -3.0, 3.0)) : 0.0f; }
float ClampS(double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, -2.0, 2.0)) : 0.0f; }

}  // namespace

void CWnd_MainModel::i_spl_SetKnife(KNIFESTRUCT* knife, float mutS, float mutH, float mutU, uint8_t onlySelectedNodes,
                                    uint8_t flip, uint8_t flipAcross, uint8_t takeSizes)
{
    // Refills a knife's nodes from the editor's shape with random variation; without a knife or an
    // editor link, nothing happens.
    if (!knife || !m_pCutter)
        return;
    const CCutterLink::SHAPE& sh = m_pCutter->GetShape();
    const uint32_t n = std::min<uint32_t>(sh.nodeCount, kMaxNodes);
    // Mutation strengths are squared first, so 0.5 becomes 0.25.
    const float s = mutS * mutS, h = mutH * mutH, u = mutU * mutU;

    // A knife whose node count differs from the editor's first takes the shape as it is, and any
    // flip request is dropped for it.
    if (knife->nodeCount != n) {
        knife->nodeCount = n;
        for (uint32_t i = 0; i < n; ++i) {
            knife->U[i] = ClampU(sh.U[i]);
            knife->H[i] = ClampH(sh.H[i]);
            knife->S[i] = ClampS(sh.S[i]);
        }
        flip = 0;
    }
    // With takeSizes, the knob size and width come from the editor, passed through the same hold
    // rules as the setters.
    if (takeSizes) {
        knife->knobSize = qnHeldKnob(m_pCutter->GetKnobSize());
        knife->thickness = qnHeldKnifeWidth(m_pCutter->GetThickness());
    }
    // length and centerU are zeroed first, so a knife with no nodes leaves with both at 0.
    knife->length = 0.0f;
    knife->centerU = 0.0f;
    if (n == 0)
        return;

    if (flip) {
        // A flip across negates every H. A flip along mirrors U around 0.5 and reverses the node
        // order, so node 0 becomes the last.
        if (flipAcross) {
            for (uint32_t i = 0; i < n; ++i)
                knife->H[i] = -knife->H[i];
        } else {
            for (uint32_t i = 0; i < n; ++i)
                knife->U[i] = 1.0f - knife->U[i];
            for (uint32_t i = 0; i < n / 2; ++i) {
                std::swap(knife->U[i], knife->U[n - 1 - i]);
                std::swap(knife->H[i], knife->H[n - 1 - i]);
                std::swap(knife->S[i], knife->S[n - 1 - i]);
            }
        }
    }

    const float k = 1.0f / 2147483648.0f;
    // Each handled node is rebuilt from the editor's node plus noise, so flipped values stay only
    // on nodes skipped by onlySelectedNodes. With r below 2^31, S varies by up to plus or minus s
    // and is then held to 0..1 by Clamp01 before ClampS. H and U vary by up to half of h and half
    // of u either way.
    for (uint32_t i = 0; i < n; ++i) {
        if (onlySelectedNodes && !sh.selected[i])
            continue;
        const uint32_t r1 = i_Rand(), r2 = i_Rand(), r3 = i_Rand();
        knife->S[i] = ClampS(Clamp01(sh.S[i] + (static_cast<float>(double(r1) * 2.0 * s) * k - s)));
        knife->H[i] = ClampH(sh.H[i] + (static_cast<float>(double(r2) * h * k) - h / 2));
        knife->U[i] = ClampU(sh.U[i] + (static_cast<float>(double(r3) * u * k) - u / 2));
    }
    // centerU is the mean U over all nodes, handled or not; for example, U values 0.2, 0.5 and 0.8
    // give 0.5.
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        sum += knife->U[i];
    knife->centerU = static_cast<float>(sum / n);
}

void CWnd_MainModel::spl_DoSetKnifeTh(uint32_t thickness, uint8_t razorCut, uint8_t onlySelected)
{
    // The razor setting is stored even when no knife is considered.
    m_bRazorCut = razorCut;
    // The editor sends what it shows: a width typed, or one the knives held
    // already (a stored 150 sent again by the razor box stays 150).
    thickness = qnHeldKnifeWidth(thickness);
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
        if (i_Considered(k, onlySelected))
            k.thickness = thickness;
    });
}

void CWnd_MainModel::spl_DoSetKnobSize(uint32_t knobSize, uint8_t onlySelected)
{
    knobSize = qnHeldKnob(knobSize);
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t) {
        if (i_Considered(k, onlySelected))
            k.knobSize = knobSize;
    });
}

namespace {

// Counts every knife unless onlySelected is set and a knife selection exists. The result is `none`
// when no knife counts, and the shared value (capped at 65535) when all agree. Otherwise mixed is
// set and the result is the integer mean held to lo..hi; for example, widths 2 and 5 give 7/2 = 3.
template <class Get>
uint16_t MeanOf(const CWnd_MainModel& m, uint8_t onlySelected, uint8_t& mixed, Get get, uint32_t none, uint32_t lo,
                uint32_t hi)
{
    uint64_t sum = 0, count = 0;
    uint32_t first = 0;
    mixed = 0;
    m.i_ForEachKnife([&](const CWnd_MainModel::KNIFESTRUCT& k, uint32_t) {
        if (onlySelected && m.m_bKnifeSelection && !k.selected)
            return;
        const uint32_t v = get(k);
        if (count == 0)
            first = v;
        else if (v != first)
            mixed = 1;
        sum += v;
        ++count;
    });
    if (count == 0)
        return uint16_t(none);
    if (!mixed)
        return uint16_t(std::min<uint32_t>(first, 65535));
    return uint16_t(std::clamp<uint64_t>(sum / count, lo, hi));
}

}  // namespace

uint16_t CWnd_MainModel::spl_DoGetKnifeThickness(uint8_t onlySelected, uint8_t& mixed) const
{
    // As the knives are cut: a stored 0 is cut, and so shown, 1 pixel wide.
    // Differing widths show " ???" over a slider at their mean.
    return MeanOf(*this, onlySelected, mixed, [](const KNIFESTRUCT& k) { return qnHeldKnifeWidth(k.thickness); },
                  kQnLeastKnifeWidth, kQnLeastKnifeWidth, kQnMostKnifeWidth);
}

uint16_t CWnd_MainModel::spl_DoGetKnobSize(uint8_t onlySelected, uint8_t& mixed) const
{
    // With no knife counted, the size reported is kQnMostKnob.
    return MeanOf(*this, onlySelected, mixed, [](const KNIFESTRUCT& k) { return qnHeldKnob(k.knobSize); }, kQnMostKnob,
                  kQnLeastKnob, kQnMostKnob);
}

uint32_t CWnd_MainModel::icGetIdealColumnsForRows(uint32_t rows) const
{
    // A zero height gives 1.
    if (m_nImageHeight == 0)
        return 1;
    rows = std::clamp<uint32_t>(rows, 1, kQnMostGridCells);
    // Columns whose cells match the image's shape are rows times width over height, rounded down,
    // then kept between 1 and kQnMostGridCells. For example, a 1600 by 1200 image with 3 rows
    // gives 4 columns.
    const uint64_t c = uint64_t(rows) * m_nImageWidth / m_nImageHeight;
    return c == 0 ? 1 : uint32_t(std::min<uint64_t>(c, kQnMostGridCells));
}

uint32_t CWnd_MainModel::icGetIdealRowsForColumns(uint32_t columns) const
{
    const uint32_t c = std::clamp<uint32_t>(columns, 1, kQnMostGridCells);
    if (m_nImageWidth == 0)
        return 1;
    // Estimates the rows as height times columns over width.
    const uint32_t r = uint32_t(std::clamp<uint64_t>(uint64_t(m_nImageHeight) * c / m_nImageWidth, 1, kQnMostGridCells));
    uint32_t out = r;
    // Prefers r, then r+1, then r-1, taking the first that maps back to the same columns, so the
    // two converters agree both ways; if none does, r is kept. For example, 1600 by 1200 with 4
    // columns gives r = 3, and 3 rows give 4 columns back.
    if (icGetIdealColumnsForRows(r) == c)
        out = r;
    else if (icGetIdealColumnsForRows(r + 1) == c)
        out = r + 1;
    else if (r >= 1 && icGetIdealColumnsForRows(r - 1) == c)
        out = r - 1;
    return std::clamp<uint32_t>(out, 1, kQnMostGridCells);
}

uint8_t CWnd_MainModel::op_TestAllowRCInsertion(uint8_t column, int16_t x, int16_t y) const
{
    double f;
    if (column) {
        // Allows a splitter only below the splitter limit, strictly inside the preview on that
        // axis, and with a non-zero scale. PreviewMap holds an offset and a scale for x in [0] and
        // [1] and for y in [2] and [3].
        if (m_nColSplitters >= kMaxSplitters || x <= m_rcPreview.left || x >= m_rcPreview.right || m_PreviewMap[1] == 0.0)
            return 0;
        f = (x - m_rcHSplitRuler.left + m_PreviewMap[0]) / m_PreviewMap[1];
    } else {
        if (m_nRowSplitters >= kMaxSplitters || y <= m_rcPreview.top || y >= m_rcPreview.bottom || m_PreviewMap[3] == 0.0)
            return 0;
        f = (y - m_rcVSplitRuler.top + m_PreviewMap[2]) / m_PreviewMap[3];
    }
    // The mapped image fraction must also lie within 0..1.
    return f >= 0.0 && f <= 1.0;
}

int32_t CWnd_MainModel::i_ZoomValue(int32_t v) const
{
    // Zoom level 4 leaves values as they are. Each level above doubles them, capped at 16
    // doublings, and each level below halves them by right shift. For example, at zoom 6, 3
    // becomes 12; at zoom 2, 12 becomes 3.
    if (m_nZoom >= 4)
        return v << std::min<int>(m_nZoom - 4, 16);
    return v >> (4 - m_nZoom);
}

uint8_t CWnd_MainModel::i_spl_XYInKnife(const KNIFESTRUCT* knife, long x, long y)
{
    // A knife with no buffer or fewer than two points is never hit.
    if (!knife || !knife->points || knife->pointCount < 2 || !knife->points->GetPtr())
        return 0;
    const int32_t w = i_ZoomValue(m_bRazorCut ? 0 : int32_t(qnHeldKnifeWidth(knife->thickness)));
    // The hit radius is half the zoomed drawn width but never under 5; a razor cut draws no width,
    // so its radius is 5. For example, width 20 at zoom 4 gives 10.
    const double r = std::max<int32_t>(5, w / 2);
    const qntFPOS* pts = reinterpret_cast<const qntFPOS*>(knife->points->GetPtr());
    // The count is held to the whole points the buffer holds.
    const uint32_t count = std::min<uint32_t>(knife->pointCount, knife->points->GetSize() / sizeof(qntFPOS));
    const qntFPOS p{double(x), double(y)};
    for (uint32_t i = 0; i < count; ++i) {
        const double dx = pts[i].x - p.x, dy = pts[i].y - p.y;
        // A point counts as inside when it lies near any path point or within the radius of any
        // segment between consecutive points.
        if (dx * dx + dy * dy <= r * r)
            return 1;
        if (i > 0) {
            double dist = 0.0, t = 0.0;
            if (m_Math.PointToLineDistance(pts[i - 1], pts[i], p, dist, t) && dist <= r)
                return 1;
        }
    }
    return 0;
}

uint8_t CWnd_MainModel::spl_GetKnifeByXY(long x, long y, CQNF_DWordArray* ids)
{
    if (!ids)
        return 0;
    // ids is emptied first, then filled with every knife under the point, not just the topmost.
    ids->Empty();
    i_ForEachKnife([&](KNIFESTRUCT& k, uint32_t id) {
        if (i_spl_XYInKnife(&k, x, y))
            ids->Add(id);
    });
    return ids->GetSize() > 0;
}

uint8_t CWnd_MainModel::i_cmop_IsPossibleKnotsForAuxKnife(uint32_t a, uint32_t b) const
{
    // Two distinct in-range knots can hold an extra knife unless they are neighbours in a knot row
    // (ids differ by 1) or in a knot column (ids differ by the knot stride C+2), or a knife
    // already joins them in either order.
    if (a == b || a >= m_nKnots || b >= m_nKnots)
        return 0;
    const uint32_t d = a > b ? a - b : b - a;
    if (d == 1 || d == uint32_t(m_nColSplitters) + 2)
        return 0;
    for (uint32_t i = 0; i < m_nAuxKnives; ++i) {
        const AUXKNIFESTRUCT& k = m_AuxKnives[i];
        if ((k.knotA == a && k.knotB == b) || (k.knotA == b && k.knotB == a))
            return 0;
    }
    return 1;
}
