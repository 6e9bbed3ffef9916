// The knife editor's Cut of a large picture into many pieces, through the
// real tessolo-host on a display: the cover, the bar and Abort show while it
// runs and the bar moves on; the main window's close box pressed meanwhile
// says on the main window's status line that the Cut stops first, and the
// run ends cancelled once it has.
#include "gui_drive.h"

#include <utility>

namespace {

using namespace guidrive;

// The rectangles of the skin's manifests these look at.
constexpr Area kMainStatus{10, 604, 720, 644};
constexpr Area kCutterBar{76, 298, 364, 310};

}  // namespace

TEST(CutProgressGui, ALongCutShowsItsProgressAndTheCloseBoxEndsTheRunOnceItStopped)
{
    PluginFolder plugin;
    const std::string picture = plugin.File("big.png"), descriptor = plugin.File("grid.qnds"),
                      out = plugin.File("out.png");
    ASSERT_EQ(std::system(("convert -size 6000x4000 gradient:orange-navy -depth 8 -type TrueColor '" + picture + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((std::string(TESSOLO_MKDESC_FILE) + " --grid 100x100 '" + descriptor + "' >/dev/null").c_str()),
              0);
    pid_t pid = Spawn({"--dialog", "--descriptor", descriptor, picture, out}, plugin.path);
    struct Killer {
        pid_t& pid;
        ~Killer()
        {
            if (pid > 0)
                WaitExit(pid, 0);
        }
    } killer{pid};
    const Geometry main = FindWindow("Main", 240000), editor = FindWindow("Cutter", 240000);
    ASSERT_FALSE(main.id.empty() || editor.id.empty()) << "the windows did not open";
    const std::string file = Temp("cut_progress.png");
    Xdo("windowraise " + editor.id);
    const hostapp::RasterImage idle = GrabSettled(editor, file, 60000, Area{0, 0, 440, 636});
    const hostapp::RasterImage mainIdle = GrabValid(main, file);
    ASSERT_GE(idle.planes.size(), 3u);
    ASSERT_GE(mainIdle.planes.size(), 3u);

    ClickControl(editor, "Cutter", "Cutter_Cut");
    // The cover darkens the whole editor, the bar and Abort on it.
    const Area all{0, 0, idle.width, idle.height};
    hostapp::RasterImage covered;
    for (int waited = 0; waited < 60000 && covered.planes.empty(); waited += 100) {
        hostapp::RasterImage now = Grab(editor, file);
        const size_t d = AreaDiff(idle, now, all);
        if (d != size_t(-1) && d > size_t(idle.width) * idle.height / 2)
            covered = std::move(now);
        else
            Sleep(100);
    }
    ASSERT_FALSE(covered.planes.empty()) << "the Cut showed no cover";
    Snapshot("gui_cut_progress.png");
    // The bar moves on while the pieces are made.
    const auto cutting = [] { return !Capture("xdotool search --onlyvisible --name '^Cutter$'").empty(); };
    bool moved = false;
    for (int waited = 0; waited < 120000 && !moved && cutting(); waited += 100) {
        const size_t d = AreaDiff(covered, Grab(editor, file), kCutterBar);
        moved = d != size_t(-1) && d >= 40;
        if (!moved)
            Sleep(100);
    }
    EXPECT_TRUE(moved) << "the bar stood still";
    ASSERT_TRUE(cutting()) << "the Cut ended too soon";

    // The editor's close box, under the cover, while the Cut runs: the
    // main window's status line says why the editor stays.
    // (The main window's own change once the pieces are made is no answer:
    // the line must come while the editor still cuts.)
    ClickControl(editor, "Cutter", "Cutter_CloseX");
    bool said = false;
    for (int waited = 0; waited < 60000 && !said && cutting(); waited += 100) {
        const size_t d = AreaDiff(mainIdle, Grab(main, file), kMainStatus);
        said = d != size_t(-1) && d >= 40 && cutting();
        if (!said)
            Sleep(100);
    }
    Snapshot("gui_cut_close_box.png");
    ASSERT_TRUE(said) << "the status line said nothing while the editor cut";
    // The main window's close box: the Cut stops and the run ends as its
    // Cancel ends it.
    ClickControl(main, "Main", "Main_CloseX");
    EXPECT_EQ(WaitExit(std::exchange(pid, 0), 120000), 1) << "the run did not end cancelled";
    EXPECT_FALSE(std::filesystem::exists(out));
}
