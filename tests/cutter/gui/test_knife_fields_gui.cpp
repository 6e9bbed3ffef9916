// The knife editor's fields in the real program on a real X display (run
// under Xvfb), driven with xdotool: a Knob size field that shows " ???" for
// knives that differ is clicked into and left with Esc, Return or a click
// elsewhere, and every knife keeps its knob. What Apply Lines stores as the last settings tells. With
// TESSOLO_SNAPSHOT_DIR set, the screen before and after Esc is kept there.
#include "tests/host/gui/gui_drive.h"

#include "app/MainModel.h"
#include "core/SafeFile.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace guidrive;

// The main window's Apply button and its Select menu button (from its skin).
constexpr int kApplyX = 929, kApplyY = 659, kSelectX = 520, kSelectY = 16;

// The layout of the last settings a run stored into model; false when they
// cannot be read.
bool LoadLast(const std::string& lastData, CWnd_MainModel& model)
{
    std::ifstream in(lastData, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    model.SetImageSize(360, 240);
    const uint8_t* records = nullptr;
    uint32_t count = 0;
    return !bytes.empty() &&
           model.settings_LoadCurLayoutAndCellSettingsFromMem(bytes.data(), uint32_t(bytes.size()), &records, count, 0);
}

// The knob sizes of the last settings a run stored, by kind of knife
// (0 column, 1 row, 2 extra); empty when they cannot be read.
std::map<int, std::set<uint32_t>> KnobSizes(const std::string& lastData)
{
    CWnd_MainModel model;
    std::map<int, std::set<uint32_t>> sizes;
    if (!LoadLast(lastData, model))
        return sizes;
    model.i_ForEachKnife([&](const CWnd_MainModel::KNIFESTRUCT& k, uint32_t id) {
        sizes[id >= CWnd_MainModel::kAuxKnifeId ? 2 : id >= CWnd_MainModel::kRowKnifeId ? 1 : 0].insert(k.knobSize);
    });
    return sizes;
}

}  // namespace

// The row knives' knob set to 40 while they were selected, then nothing
// selected: every knife counts and the field shows " ???". Left with Esc,
// Return or a click elsewhere without typing, it shows " ???" again and
// changes no knife; the column knives keep the knob as drawn, the row
// knives 40.
TEST(KnifeFieldsGui, EscInAMixedKnobSizeFieldChangesNoKnife)
{
    const PluginFolder plugin;
    const pid_t pid = Spawn({"--dialog", kSample, plugin.File("lines.png")}, plugin.path);
    const Geometry main = FindWindow("Main");
    ASSERT_FALSE(main.id.empty()) << "the main window did not open";
    const Geometry editor = FindWindow("Cutter");
    ASSERT_FALSE(editor.id.empty()) << "the knife editor did not open";
    const auto [kx, ky] = Skin::Get().Centre("Cutter", "Cutter_TipsSize", "edit");
    const Area knobField{kx - 34, ky - 8, kx + 34, ky + 8};

    // Select > Select All Rows Splitters (the sixth item the keys reach:
    // Deselect is disabled while nothing is selected).
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + main.id + " windowfocus --sync " + main.id).c_str()), 0);
    const hostapp::RasterImage start = GrabSettled(main, plugin.File("start.png"));
    const hostapp::RasterImage noMenu = GrabScreen(plugin.File("screen.png"));
    Click(main, kSelectX, kSelectY);
    ASSERT_TRUE(WaitScreenChange(main, 484, 40, 680, 60, noMenu, plugin.File("screen.png"), 60000)) << "no menu came";
    Xdo("key Down Down Down Down Down Down key Return");
    const hostapp::RasterImage rowsSelected = GrabChanged(main, start, plugin.File("rows.png"), 50, 120000);
    ASSERT_GT(PreviewDiff(start, rowsSelected), 50u) << "no knife was selected";

    // Knob size 40 for the selected row knives.
    ASSERT_NO_FATAL_FAILURE(TypeNumber(editor, kx, ky, "40"));
    const hostapp::RasterImage knob40 = GrabChanged(main, rowsSelected, plugin.File("knob40.png"), 50, 120000);
    ASSERT_GT(PreviewDiff(rowsSelected, knob40), 50u) << "the row knives' knob did not change";

    // Ctrl+D in the main window: the editor's field turns to " ???".
    const hostapp::RasterImage edit40 = GrabSettled(editor, plugin.File("edit40.png"), 60000, knobField);
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + main.id + " windowfocus --sync " + main.id).c_str()), 0);
    Xdo("mousemove --sync " + std::to_string(main.x + 600) + " " + std::to_string(main.y + 580) + " key ctrl+d");
    // Grabs show what lies above a window: the editor goes on top for them.
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + editor.id).c_str()), 0);
    const hostapp::RasterImage mixed =
        GrabChanged(editor, edit40, plugin.File("mixed.png"), 10, 120000, knobField);
    ASSERT_GT(AreaDiff(edit40, mixed, knobField), 10u) << "the knob size field did not change at Ctrl+D";
    const hostapp::RasterImage mainMixed = GrabSettled(main, plugin.File("main_mixed.png"));
    Snapshot("gui_knob_mixed.png");

    // Into the field and out again without typing, by Esc, by Return and by
    // a click elsewhere in the window: each time the field shows what it
    // showed before and the knives stay as they were.
    const std::string away = std::to_string(editor.x + 100) + " " + std::to_string(editor.y + 611);
    for (const std::string& leave :
         std::vector<std::string>{"key Escape", "key Return", "mousemove --sync " + away + " click 1"}) {
        ASSERT_EQ(
            std::system(("timeout 30 xdotool windowraise " + editor.id + " windowfocus --sync " + editor.id).c_str()),
            0);
        Click(editor, kx, ky);
        const hostapp::RasterImage focused =
            GrabChanged(editor, mixed, plugin.File("focused.png"), 10, 60000, knobField);
        ASSERT_GE(AreaDiff(mixed, focused, knobField), 10u) << "the knob size field did not take the focus";
        if (leave == "key Escape")
            Snapshot("gui_knob_mixed_focused.png");
        Xdo(leave + " mousemove --sync " + away);
        EXPECT_LT(SettleLike(editor, mixed, plugin.File("left.png"), 20000, knobField), 20u)
            << "after " << leave << " the knob size field does not show what it showed before";
        if (leave == "key Escape")
            Snapshot("gui_knob_after_esc.png");
        EXPECT_LT(SettleLike(main, mainMixed, plugin.File("main_left.png"), 20000), 20u)
            << leave << " changed the knives";
    }

    // Apply Lines stores the knives as they are.
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + main.id).c_str()), 0);
    Click(main, kApplyX, kApplyY);
    ASSERT_EQ(WaitExit(pid, 60000), 0);
    const std::map<int, std::set<uint32_t>> sizes = KnobSizes(plugin.File("last.data"));
    const std::map<int, std::set<uint32_t>> expected{{0, {100}}, {1, {40}}};
    EXPECT_EQ(sizes, expected) << "the knob sizes stored (column knives, row knives) are not those set";
}

namespace {

// The knives' widths and the rows of the layout in a last settings file;
// empty widths when it cannot be read.
std::pair<std::set<uint32_t>, uint32_t> WidthsAndRows(const std::string& lastData)
{
    CWnd_MainModel model;
    std::set<uint32_t> widths;
    if (!LoadLast(lastData, model))
        return {widths, 0};
    model.i_ForEachKnife([&](const CWnd_MainModel::KNIFESTRUCT& k, uint32_t) { widths.insert(k.thickness); });
    return {widths, model.m_nRowSplitters + 1u};
}

}  // namespace

// Last settings stored by an earlier release with knives 150 pixels wide (a
// replay cuts them so): the Knife width field shows 150, not the slider's
// end, so typing 100 changes both the field and the knives. Then the Rows
// field emptied and left with Return keeps its 3 rows: the layout is not
// rebuilt. Apply Lines stores 100 wide knives on 3 rows.
TEST(KnifeFieldsGui, AStoredWidthShowsAsCutAndAnEmptiedRowsFieldKeepsTheRows)
{
    const PluginFolder plugin;
    {
        CWnd_MainModel stored;
        stored.SetImageSize(360, 240);
        ASSERT_TRUE(stored.spl_SplitEvenParts(4, 3, 0, 1));
        stored.m_bRazorCut = 0;
        stored.i_ForEachKnife([](CWnd_MainModel::KNIFESTRUCT& k, uint32_t) { k.thickness = 150; });
        CQNF_Mem block;
        uint32_t length = 0;
        ASSERT_TRUE(stored.settings_SaveCurLayoutAndCellSettingsToMem(&block, length));
        ASSERT_EQ(qnReplaceFile(plugin.File("last.data"), block.GetPtr(), length, QnWrite::OwnFile), 0);
    }
    const pid_t pid = Spawn({"--dialog", kSample, plugin.File("lines.png")}, plugin.path);
    const Geometry main = FindWindow("Main");
    ASSERT_FALSE(main.id.empty()) << "the main window did not open";
    const Geometry editor = FindWindow("Cutter");
    ASSERT_FALSE(editor.id.empty()) << "the knife editor did not open";
    const auto [wx, wy] = Skin::Get().Centre("Cutter", "Cutter_KnifeTh", "edit");
    const auto [rx, ry] = Skin::Get().Centre("Cutter", "Cutter_Rows", "edit");
    const Area widthField{wx - 34, wy - 8, wx + 34, wy + 8}, rowsField{rx - 34, ry - 8, rx + 34, ry + 8};

    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + main.id).c_str()), 0);
    const hostapp::RasterImage wide = GrabSettled(main, plugin.File("wide.png"));
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + editor.id).c_str()), 0);
    const hostapp::RasterImage shown150 = GrabSettled(editor, plugin.File("shown150.png"), 60000, widthField);
    Snapshot("gui_width_150.png");

    // 100 typed: the knives narrow and the field reads otherwise than before.
    ASSERT_NO_FATAL_FAILURE(TypeNumber(editor, wx, wy, "100"));
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + main.id).c_str()), 0);
    const hostapp::RasterImage narrow = GrabChanged(main, wide, plugin.File("narrow.png"), 50, 120000);
    ASSERT_GT(PreviewDiff(wide, narrow), 50u) << "the knives did not take the width typed";
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + editor.id).c_str()), 0);
    const hostapp::RasterImage shown100 = GrabSettled(editor, plugin.File("shown100.png"), 60000, widthField);
    EXPECT_GT(AreaDiff(shown150, shown100, widthField), 10u)
        << "the Knife width field read the same before and after 100 was typed: it did not show the 150 cut";

    // Rows emptied, then Return: the field shows 3 again, the layout stays.
    const hostapp::RasterImage rows3 = GrabSettled(editor, plugin.File("rows3.png"), 60000, rowsField);
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + editor.id + " windowfocus --sync " + editor.id).c_str()),
              0);
    Click(editor, rx, ry);
    const hostapp::RasterImage focused = GrabChanged(editor, rows3, plugin.File("rowsfocus.png"), 10, 60000, rowsField);
    ASSERT_GE(AreaDiff(rows3, focused, rowsField), 10u) << "the Rows field did not take the focus";
    Xdo("key End BackSpace BackSpace BackSpace BackSpace");
    const hostapp::RasterImage emptied = GrabChanged(editor, focused, plugin.File("rowsempty.png"), 10, 60000, rowsField);
    Snapshot("gui_rows_emptied.png");
    Xdo("key Return");
    EXPECT_LT(SettleLike(editor, rows3, plugin.File("rowsleft.png"), 20000, rowsField), 20u)
        << "the emptied Rows field does not show its 3 rows again";
    Snapshot("gui_rows_after_return.png");
    ASSERT_EQ(std::system(("timeout 30 xdotool windowraise " + main.id).c_str()), 0);
    EXPECT_LT(SettleLike(main, narrow, plugin.File("main_left.png"), 20000), 20u) << "the layout was rebuilt";

    Click(main, kApplyX, kApplyY);
    ASSERT_EQ(WaitExit(pid, 60000), 0);
    const auto [widths, rows] = WidthsAndRows(plugin.File("last.data"));
    EXPECT_EQ(widths, std::set<uint32_t>{100});
    EXPECT_EQ(rows, 3u);
}
