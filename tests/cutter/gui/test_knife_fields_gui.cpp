// The knife editor's fields in the real program on a real X display (run
// under Xvfb), driven with xdotool: a Knob size field that shows " ???" for
// knives that differ is clicked into and left with Esc, Return or a click
// elsewhere, and every knife keeps its knob. What Apply Lines stores as the last settings tells. With
// TESSOLO_SNAPSHOT_DIR set, the screen before and after Esc is kept there.
#include "tests/host/gui/gui_drive.h"

#include "app/MainModel.h"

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

// The knob sizes of the last settings a run stored, by kind of knife
// (0 column, 1 row, 2 extra); empty when they cannot be read.
std::map<int, std::set<uint32_t>> KnobSizes(const std::string& lastData)
{
    std::ifstream in(lastData, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CWnd_MainModel model;
    model.SetImageSize(360, 240);
    const uint8_t* records = nullptr;
    uint32_t count = 0;
    std::map<int, std::set<uint32_t>> sizes;
    if (bytes.empty() ||
        !model.settings_LoadCurLayoutAndCellSettingsFromMem(bytes.data(), uint32_t(bytes.size()), &records, count, 0))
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
