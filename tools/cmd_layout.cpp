// "layout new|show|block": documents (".qntd") made and read by the main
// window's layout model, without any window.
//   new    an even grid of the default knife, optionally with random knot
//          offsets and an automatic tiling, saved as a document
//   show   what a document holds: grid, guides, knots, knives, extra knives,
//          the cut switches and the pieces' effect records
//   block  the document's settings block alone (the form of "last.data",
//          which tessolo-mkdesc --block turns into a host descriptor)
#include "tools/Command.h"

#include "app/Wnd_Main.h"
#include "core/ErrorWords.h"
#include "core/ProgramOutput.h"
#include "core/SafeFile.h"
#include "core/StdFile.h"
#include "core/String.h"
#include "engine/LayoutLimits.h"
#include "engine/Tessolo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Every message of the three actions is prefixed with this name, and it is the command word the
// registrar at the end of the file is given.
const char kName[] = "layout";

// A per cent amount 0..100 as a fraction.
bool ParsePercent(const std::string& text, float& fraction)
{
    // strtod takes leading white space and stops at the first character that cannot belong to a
    // number, leaving end there. Any such trailing text fails the check below: "5%" is refused,
    // "12.5" gives 0.125.
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that a NaN, which compares false both ways, is refused
    // too.
    if (text.empty() || *end || !(v >= 0.0 && v <= 100.0))
        return false;
    fraction = float(v / 100.0);
    return true;
}

// The options of new, as its usage lists them.
const std::vector<tool::OptionSpec> kNewOptions = {
    {"--grid", "COLSxROWS"}, {"--seed", "N"},   {"--randomize", "PERCENT"}, {"--flip", "none|random|interleaved"},
    {"--mutate", "TENSION,ACROSS,ALONG"}, {"--knob", "PERCENT"}, {"--auto", "triangular|hexagonal"},
    {"--pieces"}, {"--lines"}};

// The options are all read before anything else is checked, so a later option replaces an earlier
// one of the same name. The model is built and saved only after every argument has passed.
int New(const tool::Args& args)
{
    // A refused option or value ends the command here with the usage's exit code, before any file
    // is touched.
    const tool::OptionsRead read = tool::ReadOptions(args, kNewOptions);
    if (read.Given("--pieces") && read.Given("--lines"))
        return tool::BadArguments(kName, "--pieces and --lines cannot be given together");
    // columns stays 0 only when --grid is absent, since the parse below requires at least 1, and
    // the check after the loop relies on that.
    uint32_t columns = 0, rows = 0;
    // The seed defaults to 1, so two runs without --seed give the same random layout.
    uint64_t seed = 1;
    float amount = 0.0f;
    std::string autoLayout, flip = "none", out;
    bool pieces = true;
    CWindowlessCutter cutter;
    // Without --auto, columns and rows are grid cells; with --auto, they are the number of
    // triangles or hexagons, checked against other limits below.
    for (const auto& [a, v] : read.given) {
        if (a == "--grid") {
            // Each side must be between 1 and kQnMostGridCells, so the uint16_t casts further down
            // cannot truncate.
            if (!qnParseDimensions(v, 1, kQnMostGridCells, columns, rows))
                return tool::BadArguments(kName, "--grid takes COLSxROWS with 1.." + std::to_string(kQnMostGridCells) +
                                                     " each");
        } else if (a == "--seed") {
            if (!qnParseUnsigned(v, UINT64_MAX, seed))
                return tool::BadArguments(kName, "--seed takes a whole number");
        } else if (a == "--randomize") {
            if (!ParsePercent(v, amount))
                return tool::BadArguments(kName, "--randomize takes a per cent amount 0..100");
        } else if (a == "--mutate") {
            // c2 is the second comma and is npos when either comma is missing. For "10,20,30": c1
            // = 2, c2 = 5, and the parts give 0.1, 0.2 and 0.3. A fourth part such as
            // "10,20,30,40" leaves "30,40" as the last amount, which the percent parse refuses.
            const size_t c1 = v.find(','), c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
            if (c2 == std::string::npos || !ParsePercent(v.substr(0, c1), cutter.mutS) ||
                !ParsePercent(v.substr(c1 + 1, c2 - c1 - 1), cutter.mutH) ||
                !ParsePercent(v.substr(c2 + 1), cutter.mutU))
                return tool::BadArguments(kName, "--mutate takes TENSION,ACROSS,ALONG per cent amounts 0..100");
        } else if (a == "--knob") {
            uint64_t n = 0;
            // The knob size is parsed as a whole number no larger than kQnMostKnob, and then
            // checked against its lower bound.
            if (!qnParseUnsigned(v, kQnMostKnob, n) || n < kQnLeastKnob)
                return tool::BadArguments(kName, "--knob takes a size in per cent, " + std::to_string(kQnLeastKnob) +
                                                     ".." + std::to_string(kQnMostKnob));
            cutter.knob = uint32_t(n);
        } else if (a == "--flip") {
            flip = v;
            if (flip != "none" && flip != "random" && flip != "interleaved")
                return tool::BadArguments(kName, "--flip takes none, random or interleaved");
        } else if (a == "--auto") {
            autoLayout = v;
            if (autoLayout != "triangular" && autoLayout != "hexagonal")
                return tool::BadArguments(kName, "--auto takes triangular or hexagonal");
        } else if (a == "--pieces" || a == "--lines") {
            // Giving both options is refused above, so this sets the mode of whichever one was
            // given.
            pieces = a == "--pieces";
        }
    }
    // Any word that is not an option is the output name, and exactly one is allowed.
    for (const std::string& a : read.words) {
        if (!out.empty())
            return tool::BadArguments(kName, "more than one output file (" + out + ", " + a + ")");
        out = a;
    }
    if (columns == 0)
        return tool::BadArguments(kName, "new needs --grid COLSxROWS");
    // Without randomness a seed would change nothing.
    if (read.Given("--seed") && !read.Given("--randomize") && !read.Given("--mutate") && flip != "random")
        return tool::BadArguments(kName, "--seed repeats the randomness of --randomize, --mutate or --flip random: "
                                         "give one of them");
    // A tiling lays its shapes on a grid of more cells than it has shapes,
    // and the grid holds at most kQnMostGridCells on a side: more shapes
    // cannot be made.
    if (!autoLayout.empty()) {
        const bool hexagons = autoLayout == "hexagonal";
        // These limits count shapes, not cells. Each tiling uses a larger grid than it has shapes,
        // as the usage shows.
        const uint32_t mostColumns = hexagons ? CWnd_Main::kMostHexagonColumns : CWnd_Main::kMostTriangleColumns;
        const uint32_t mostRows = hexagons ? CWnd_Main::kMostHexagonRows : CWnd_Main::kMostTriangleRows;
        if (columns > mostColumns || rows > mostRows)
            return tool::BadArguments(kName, "--auto " + autoLayout + " makes at most " + std::to_string(mostColumns) +
                                                 " x " + std::to_string(mostRows) +
                                                 (hexagons ? " hexagons" : " triangles") + ", not " +
                                                 std::to_string(columns) + " x " + std::to_string(rows));
    }
    if (out.empty())
        return tool::BadArguments(kName, "new needs OUT.qntd");
    // A non-zero value is the exit code from a refusal already reported: a wrong extension, or a
    // name the output may not take.
    if (const int refused = tool::RefuseOutput(kName, out, {}, {".qntd"}))
        return refused;

    // The model draws all of its randomness from this one source, which is why a seed repeats the
    // knot offsets, the mutations and the random flips alike.
    CQNF_SeededRandom random(seed);
    CWnd_Main model;
    model.SetImageSize(1000, 1000);
    model.SetCutter(&cutter);
    model.SetRandomSource(&random);
    // Both tilings take rows before columns, the reverse of the --grid order.
    if (!autoLayout.empty()) {
        if (autoLayout == "triangular")
            model.AutoLayout_Triangles(rows, columns, 0);
        else
            model.AutoLayout_Hexagons(rows, columns, 0);
    } else {
        // A failed split is reported as a lack of memory.
        if (!model.spl_SplitEvenParts(uint16_t(columns), uint16_t(rows), 1, 1))
            return tool::Fail(kName, "out of memory");
        // The even grid's knives are rebuilt from the cutter so that the --mutate amounts read
        // above shape their nodes.
        model.spl_DoReFillKnivesFromCutter(0, cutter.mutS, cutter.mutH, cutter.mutU, 0);
    }
    // The knob size is changed only when it differs from kQnMostKnob, the default the usage gives.
    if (cutter.knob != kQnMostKnob)
        model.spl_DoSetKnobSize(cutter.knob, 0);
    // Knobs that all point one way make a grid, not a puzzle: flip them.
    if (flip == "random")
        model.op_RandFlip(1, 1, 0, 0);
    else if (flip == "interleaved")
        model.op_Interleaved(1, 0, 0, 0);
    // Every knife counts for the knot offsets, as with no selection.
    model.op_SetSelToAllKnives(0, 0, 1, 1, 1);
    // Knots are moved only for a positive amount, so --randomize 0 leaves them exactly on the
    // grid.
    if (amount > 0.0f) {
        // The stored amount is set before the update call and is saved with the document.
        model.m_fRndKnotsValue = amount;
        model.OnUpdateKnotRandomize(amount);
    }
    // Cut mode 0 replays by cutting the pieces, and 1 by drawing the knife lines.
    model.m_bCutMode = pieces ? 0 : 1;
    std::string message;
    // The recorded write error is cleared first, so that the check below sees only a failure from
    // this save.
    qnNoteWriteErrno(0);
    if (!model.settings_SaveDocument(out.c_str(), message)) {
        // A write the system refused says why, as every command does.
        if (qnLastWriteErrno())
            return tool::Fail(kName, qnFileFailure(out, true, qnerr::FileWrite));
        // Any other failure carries the model's own message.
        return tool::Fail(kName, out + ": " + message);
    }
    // The cell counts are the splitter counts plus one. After --auto they describe the tiling's
    // grid, for example 7 x 3 cells for a 3 x 2 hexagonal tiling (2*3+1 by 2+1).
    const unsigned knives = model.GetKnifeCount(), extra = model.m_nAuxKnives;
    std::fprintf(qnReportStream(out), "wrote %s: %u x %u cells, %u %s, %u extra %s, %s\n", qnShownName(out).c_str(),
                 model.m_nColSplitters + 1u, model.m_nRowSplitters + 1u, knives, knives == 1 ? "knife" : "knives",
                 extra, extra == 1 ? "knife" : "knives", pieces ? "pieces" : "knife lines");
    if (!autoLayout.empty())
        std::printf("(a %s tiling of %u x %u %s on that grid)\n", autoLayout.c_str(), columns, rows,
                    autoLayout == "triangular" ? "triangles" : "hexagons");
    return 0;
}

// The first bytes of a document the model has already accepted: its
// version, and the block's two mode bytes (pieces flag, replay mode).
struct Head {
    // Stays 3 unless the magic check below matches version 2.
    int version = 3;
    uint8_t piecesFlag = 0;
    uint8_t piecesMode = 0;
};

// Used only after the model has loaded the same file. A file that cannot be opened or read here
// leaves the defaults: version 3 and both mode bytes 0.
Head ReadHead(const std::string& path)
{
    Head h;
    uint8_t bytes[8] = {};
    const int fd = qnOpenRegularFile(path.c_str(), O_RDONLY);
    // If fdopen fails the descriptor is not owned by any stream, so it is closed directly.
    FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !f)
        ::close(fd);
    const size_t n = f ? std::fread(bytes, 1, 8, f) : 0;
    if (f)
        std::fclose(f);
    // A version 2 document does not have its mode bytes read, so for it they stay 0. A file
    // shorter than 8 bytes that is not version 2 is treated the same way.
    if (n >= 6 && std::memcmp(bytes, CWnd_Main::kDocumentMagicV2, 6) == 0)
        h.version = 2;
    else if (n == 8) {
        h.piecesFlag = bytes[6];
        h.piecesMode = bytes[7];
    }
    return h;
}

// The document at path in a model of the size every action works at.
bool Load(const std::string& path, CWnd_Main& model, CWindowlessCutter& cutter, int& exitCode)
{
    // Setting the size and the cutter before loading matches what New sets before saving.
    model.SetImageSize(1000, 1000);
    model.SetCutter(&cutter);
    std::string message;
    // The model reads the whole file: devices and files far beyond any
    // layout (its largest settings block is some 40 MB) go before that.
    if (!qnCheckInputFile(path, CWnd_Main::kMaxDocumentBytes, message)) {
        // The message from the input check already names the file.
        exitCode = tool::Fail(kName, message);
        return false;
    }
    // A document the model refuses is reported in the layout failure's own words.
    if (!model.settings_LoadDocument(path.c_str(), message)) {
        exitCode = tool::Fail(kName, tool::LayoutFailure(path, message));
        return false;
    }
    return true;
}

// Only the first count entries of list are read. An empty list prints zeros for every total,
// including the node maximum.
void PrintKnives(const char* name, const std::vector<CWnd_Main::KNIFESTRUCT>& list, uint32_t count)
{
    uint32_t off = 0, selected = 0, flippedH = 0, flippedU = 0, straight = 0, maxNodes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CWnd_Main::KNIFESTRUCT& k = list[i];
        off += k.off != 0;
        selected += k.selected != 0;
        flippedH += k.flipH != 0;
        flippedU += k.flipU != 0;
        // A knife with no nodes is counted as straight.
        straight += k.nodeCount == 0;
        maxNodes = std::max(maxNodes, k.nodeCount);
    }
    std::printf("%-14s %u (off %u, selected %u, flipped across %u, along %u, straight %u, at most %u nodes)\n", name,
                count, off, selected, flippedH, flippedU, straight, maxNodes);
}

int Show(const tool::Args& args)
{
    tool::RefuseOptions(args);
    // show takes exactly one argument, the document.
    if (args.size() != 1)
        return tool::BadArguments(kName, "show takes one FILE.qntd");
    CWindowlessCutter cutter;
    CWnd_Main model;
    int code = 0;
    if (!Load(args[0], model, cutter, code))
        return code;

    // The mode bytes are read directly from the file, apart from the model.
    const Head head = ReadHead(args[0]);
    std::printf("document       %s (version %d)\n", qnShownName(args[0]).c_str(), head.version);
    // The guides printed below number one fewer than the columns and rows.
    const unsigned columns = model.m_nColSplitters + 1u, rows = model.m_nRowSplitters + 1u;
    std::printf("grid           %u column%s x %u row%s\n", columns, columns == 1 ? "" : "s", rows, rows == 1 ? "" : "s");
    std::printf("column guides ");
    for (uint32_t i = 0; i < model.m_nColSplitters; ++i)
        std::printf(" %.4f", model.m_ColSplitters[i]);
    std::printf("\nrow guides    ");
    for (uint32_t i = 0; i < model.m_nRowSplitters; ++i)
        std::printf(" %.4f", model.m_RowSplitters[i]);
    float largest = 0.0f;
    uint32_t moved = 0;
    // largest is the biggest absolute dx or dy over all knots. A knot counts as moved if either of
    // its offsets is not zero.
    for (uint32_t i = 0; i < model.m_nKnots; ++i) {
        largest = std::max({largest, std::abs(model.m_Knots[i].dx), std::abs(model.m_Knots[i].dy)});
        moved += model.m_Knots[i].dx != 0.0f || model.m_Knots[i].dy != 0.0f;
    }
    std::printf("\nknots          %u (%u moved, largest offset %.3f)\n", model.m_nKnots, moved, largest);
    PrintKnives("column knives", model.m_ColKnives, model.m_nColKnives);
    PrintKnives("row knives", model.m_RowKnives, model.m_nRowKnives);
    std::printf("extra knives   %u\n", model.m_nAuxKnives);
    for (uint32_t i = 0; i < model.m_nAuxKnives; ++i) {
        const CWnd_Main::AUXKNIFESTRUCT& a = model.m_AuxKnives[i];
        std::printf("  %u: knot %u -> knot %u, %u nodes%s\n", i, a.knotA, a.knotB, a.knife.nodeCount,
                    a.knife.off ? ", off" : "");
    }
    std::printf("razor cut      %s\nanti-aliasing  %s\n", model.m_bRazorCut ? "on" : "off",
                model.m_bAntiAlias ? "on" : "off");

    // A version 2 document always reads as drawing the knife lines, because its mode byte is left
    // at 0.
    std::printf("replay         %s\n", head.piecesMode ? "cuts and renders the pieces" : "draws the knife lines");
    std::printf("effect records %u\n", model.m_nDocumentRecords);
    static const char* const kEffects[] = {"brightness-contrast", "bevel", "blur", "colour overlay", "image overlay",
                                           "stroke", "hue-saturation", "motion blur", "opacity", "invert"};
    for (uint32_t i = 0; i < model.m_nDocumentRecords; ++i) {
        // Records are stored one after another at a fixed stride, so record i starts at i *
        // kPieceRecordSize (record 2 at twice the size), and each is decoded as little-endian.
        const CTessolo::SFX_ONEPIECE r =
            CTessolo::SFX_ONEPIECE::LoadLE(model.m_DocumentRecords.GetPtr() + size_t(i) * CWnd_Main::kPieceRecordSize);
        // The order here matches kEffects entry for entry, and the loop below relies on both
        // having 10 entries.
        const uint8_t on[10] = {r.brightnessContrast.on, r.bevel.on, r.gaussianBlur.on, r.colorOverlay.on,
                                r.imageOverlay.on, r.stroke.on, r.hsl.on, r.motionBlur.on, r.opacity.on, r.invert};
        std::printf("  piece %u: row %u column %u, %s%s", i, r.row, r.column, r.shown ? "shown" : "hidden",
                    r.selected ? ", selected" : "");
        for (int e = 0; e < 10; ++e)
            if (on[e])
                std::printf(", %s", kEffects[e]);
        std::printf("\n");
    }
    return 0;
}

int Block(const tool::Args& args)
{
    // Exactly one document and one output are taken, and the output may not be the document
    // itself.
    tool::RefuseOptions(args);
    if (args.size() != 2)
        return tool::BadArguments(kName, "block takes FILE.qntd and OUT");
    // A block is kept as a ".block" file, or as the plug-in's "last.data".
    if (const int refused = tool::RefuseOutput(kName, args[1], {args[0]}, {".block", ".data"}, true))
        return refused;
    // The document is loaded the same way as in show.
    CWindowlessCutter cutter;
    CWnd_Main model;
    int code = 0;
    if (!Load(args[0], model, cutter, code))
        return code;
    // A document saved in piece mode keeps that mode and its records.
    if (ReadHead(args[0]).piecesFlag == 1) {
        // The saved block takes its pieces from the piece records, so the document's records are
        // copied there and cut mode is set to pieces.
        model.m_bCutMode = 0;
        model.m_PieceRecords = model.m_DocumentRecords;
        model.m_nPieceRecords = model.m_nDocumentRecords;
    }
    // The block is built in memory first, and length receives its size.
    CQNF_Mem block;
    uint32_t length = 0;
    if (!model.settings_SaveCurLayoutAndCellSettingsToMem(&block, length))
        return tool::Fail(kName, "out of memory");
    // A non-zero return is the system's error for the write, which is reported with the output's
    // name.
    if (const unsigned short error = qnReplaceFile(args[1], block.GetPtr(), length))
        return tool::Fail(kName, qnFileFailure(args[1], true, error));
    // The line goes to the report stream chosen for this output.
    std::fprintf(qnReportStream(args[1]), "wrote %s: %u bytes\n", qnShownName(args[1]).c_str(), length);
    return 0;
}

int Run(const tool::Args& args)
{
    // The first argument is the action and the rest are passed on without it.
    if (args.empty())
        return tool::BadArguments(kName, "expected new, show or block (see --help)");
    // Each action's own argument checks therefore count only its own arguments.
    const tool::Args rest(args.begin() + 1, args.end());
    if (args[0] == "new")
        return New(rest);
    if (args[0] == "show")
        return Show(rest);
    if (args[0] == "block")
        return Block(rest);
    // An unrecognised action is named back to the user.
    return tool::BadArguments(kName, "unknown action " + args[0] + " (expected new, show or block)");
}

// The usage, its numbers from the limits the window keeps.
std::string Usage()
{
    // Formats a pair of limits as "C x R" for the usage text.
    const auto most = [](uint32_t columns, uint32_t rows) {
        return std::to_string(columns) + " x " + std::to_string(rows);
    };
    // Every number in this text comes from the same constants the checks in New use, so the usage
    // and the refusals always agree.
    return "layout new --grid COLSxROWS [--seed N] [--randomize PERCENT] [--flip none|random|interleaved]\n"
           "       [--mutate TENSION,ACROSS,ALONG] [--knob PERCENT] [--auto triangular|hexagonal]\n"
           "       [--pieces|--lines] OUT.qntd\n"
           "  | layout show FILE.qntd | layout block FILE.qntd OUT.block\n"
           "  new: an even grid of the jigsaw knife, 1 to " + std::to_string(kQnMostGridCells) +
           " cells a side. --randomize moves every\n"
           "    knot at random by up to PERCENT of its cell; above about 10 (sooner on a dense grid, with\n"
           "    --flip and --mutate, or on cells a few pixels wide) neighbouring knobs can meet and knives\n"
           "    can cross, which cuts slivers and loose knob heads. --flip turns knobs at random or every\n"
           "    other one, as in a real puzzle; --mutate varies each knife's nodes by these per cent amounts;\n"
           "    --knob sizes the knob, " + std::to_string(kQnLeastKnob) + " to " + std::to_string(kQnMostKnob) +
           " (" + std::to_string(kQnMostKnob) + "). --seed repeats the same randomness of --randomize,\n"
           "    --mutate or --flip random, and is refused without one of them. A replay cuts the\n"
           "    pieces (--pieces, the default) or draws the knife lines (--lines).\n"
           "    --auto triangular: COLS triangles across ROWS rows, at most " +
           most(CWnd_Main::kMostTriangleColumns, CWnd_Main::kMostTriangleRows) + " (on a grid of\n"
           "    COLS+1 x ROWS cells); --auto hexagonal: COLS x ROWS hexagons, at most " +
           most(CWnd_Main::kMostHexagonColumns, CWnd_Main::kMostHexagonRows) + " (on a grid\n"
           "    of 2*COLS+1 x ROWS+1 cells)";
}

// Defined before the registrar in this file so that it is built first, and because it has static
// storage the pointer from c_str below stays valid for the whole program.
const std::string kUsage = Usage();

// Constructing this object during static initialisation adds the command, with its usage, summary
// and Run, to the tool.
tool::Registrar reg({kName, kUsage.c_str(), "make, read and unpack layout documents", Run});

}  // namespace
