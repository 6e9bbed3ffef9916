// "shapes ls|show|convert": knife shapes on disk, without any window.
//   ls       the shapes a file holds: a knife shape (".qnth" or the legacy
//            53-byte form), a shape set (".qntk") or the presets store
//            ("ckss.data"; any file ending in ".data")
//   show     every node of every shape, or of the shape at --index N; with
//            --png OUT the shapes drawn as the presets manager draws its icons
//   convert  writes one shape (a legacy file's, or the one at --index N of a
//            set or store) as a ".qnth" knife shape file
#include "tools/Command.h"

#include "core/ErrorWords.h"
#include "core/ProgramOutput.h"
#include "core/SafeFile.h"
#include "core/Mem.h"
#include "core/StdFile.h"
#include "core/Storage.h"
#include "core/String.h"
#include "cutter/CutterModel.h"
#include "cutter/PresetsModel.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A node value in a column of ten: fixed for the values shapes hold, with an
// exponent for one far outside them that a file may hold (1e300 would
// otherwise take 300 digits).
std::string NodeValue(double v)
{
    // Below 1e6 the fixed form needs at most 15 characters (for example 1.5 becomes "  1.500000").
    // %g keeps large values short, so 2e7 becomes "     2e+07". A NaN also takes the %g branch,
    // since fabs(NaN) < 1e6 is false.
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(v) < 1e6 ? "%10.6f" : "%10.4g", v);
    return text;
}

const char kName[] = "shapes";
using PM = CWnd_PresetsManagerModel;
using SPLINE = CWnd_CutterModel::SPLINE_STRUCT;

// The name comes from a set or store record; a single knife shape file leaves it empty.
struct Shape {
    std::string name;
    SPLINE spline;
};

// kind is the word ls prints for the file; shapes keeps the file's order, and --index counts into
// it.
struct Loaded {
    std::string kind;
    std::vector<Shape> shapes;
};

// The comparison is case-sensitive, so "CKSS.DATA" is not taken for a presets store.
bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The command line's words for a shape file that does not read; the
// windows keep their own message boxes (ShapeIoMessage).
std::string IoText(ShapeIoError e)
{
    switch (e) {
    case ShapeIoError::EmptyFile:
        return "the file is empty";
    case ShapeIoError::NoMemory:
        return qnErrorText(qnerr::NoMemory);
    case ShapeIoError::ReadFailed:
        return qnErrorText(qnerr::FileRead);
    case ShapeIoError::BadFormat:
        return "not a knife shape, a shape set or a presets store, or the file is damaged";
    case ShapeIoError::WriteFailed:
    case ShapeIoError::UpdateFailed:
        return qnErrorText(qnerr::FileWrite);
    // None and Refused leave the switch and get the closing text about another version.
    case ShapeIoError::None:
    case ShapeIoError::Refused:
        break;
    }
    return "a shape set of another version";
}

// Reads whatever shape file path names; false with message.
bool Load(const std::string& path, Loaded& out, std::string& message)
{
    // The store is chosen by name alone. Every other file is told apart by its content below.
    if (EndsWith(path, ".data")) {
        CQNF_PresetsFileAtPath file(path);
        std::vector<PM::SHAPESETREC> recs;
        std::string damage;
        switch (PM::ShapeMng_Load(file, recs, &damage)) {
        case CQNF_PresetsFile::ReadResult::Absent:
            message = path + ": no such file";
            return false;
        case CQNF_PresetsFile::ReadResult::Failed:
            message = "cannot read " + path + ": " + IoText(ShapeIoError::ReadFailed);
            return false;
        case CQNF_PresetsFile::ReadResult::Damaged:
            message = path + ": a damaged presets store: " + damage;
            return false;
        case CQNF_PresetsFile::ReadResult::Ok:
            break;
        }
        // A store cut to nothing holds no shape to list, show or convert.
        if (recs.empty()) {
            message = path + ": an empty presets store: it holds no shapes";
            return false;
        }
        out.kind = "presets store";
        for (const auto& r : recs)
            out.shapes.push_back({r.name, PM::ToSpline(r)});
        return true;
    }
    CQNF_StdFile file;
    if (!file.Open(CQNF_String(path.c_str()), 1)) {
        message = qnFileFailure(path, false, file.GetError());
        return false;
    }
    CQNF_Mem block;
    // The whole file is read into block, with kMaxShapeSetFileSize as the cap, and a failure is
    // worded through IoText.
    ShapeIoError e = qnReadWholeFile(&file, kMaxShapeSetFileSize, block);
    if (e != ShapeIoError::None) {
        message = "cannot read " + path + ": " + IoText(e);
        return false;
    }
    const uint8_t* data = block.GetPtr();
    const size_t size = block.GetSize();
    CQNF_Storage st;
    CQNF_String version;
    // A file counts as a container only if its MD5 stamp checks, it opens, and it has a "Version"
    // record. The storage is closed at once; only this verdict and the version are kept.
    const bool container = st.CheckMD5(data, size) && st.Open(data, size) && st.GetRec("Version", version);
    st.Close();
    // Only an exact kSetVersion match is read as a shape set; any other file, container or not,
    // goes to the knife shape reader below.
    if (container && version.Compare(PM::kSetVersion) == 0) {
        std::vector<PM::SHAPESETREC> recs;
        e = PM::ReadShapeSet(data, size, recs);
        if (e != ShapeIoError::None) {
            message = "cannot read " + path + ": " + IoText(e);
            return false;
        }
        out.kind = "shape set";
        for (const auto& r : recs)
            out.shapes.push_back({r.name, PM::ToSpline(r)});
        return true;
    }
    Shape s{};
    e = CWnd_CutterModel::stLoadShapeFromMem(data, size, &s.spline);
    if (e != ShapeIoError::None) {
        message = "cannot read " + path + ": " + IoText(e);
        return false;
    }
    // Exactly kLegacyFileSize bytes and not a container means the legacy form; anything else that
    // loads is a knife shape.
    out.kind = size == CWnd_CutterModel::kLegacyFileSize && !container ? "legacy knife shape" : "knife shape";
    out.shapes.push_back(s);
    return true;
}

// --index N (-1 when absent) and, where png is given, --png OUT among the
// arguments after the files.
bool ParseOptions(const tool::Args& args, size_t from, int64_t& index, std::string& message,
                  std::string* png = nullptr)
{
    index = -1;
    std::vector<tool::OptionSpec> table = {{"--index", "N"}};
    if (png)
        table.push_back({"--png", "OUT"});
    // from skips the positional words: 1 for show (FILE), 2 for convert (FILE OUT). Any word left
    // over is refused.
    const tool::OptionsRead read = tool::ReadOptions({args.begin() + long(from), args.end()}, table);
    if (!read.words.empty()) {
        message = "unexpected argument '" + read.words[0] + "'";
        return false;
    }
    // Options are handled in the order given, so a repeated one keeps its last value, but a bad
    // --index value stops at once.
    for (const auto& [option, value] : read.given) {
        if (option == "--png") {
            *png = value;
        } else if (!qnParseInteger(value, 0, INT32_MAX, index)) {
            // The accepted range is 0 to INT32_MAX. index stays -1 when --index is absent, which
            // callers read as "every shape".
            message = "--index takes a shape number from 0";
            return false;
        }
    }
    return true;
}

int Ls(const tool::Args& args)
{
    tool::RefuseOptions(args);
    if (args.size() != 1)
        return tool::BadArguments(kName, "ls takes one FILE");
    Loaded l;
    std::string message;
    if (!Load(args[0], l, message))
        return tool::Fail(kName, message);
    std::printf("%s: %s, %zu shape%s\n", qnShownName(args[0]).c_str(), l.kind.c_str(), l.shapes.size(),
                l.shapes.size() == 1 ? "" : "s");
    for (size_t i = 0; i < l.shapes.size(); ++i)
        std::printf("  %4zu  %-32s %2u node%s\n", i, ('"' + qnShownName(l.shapes[i].name) + '"').c_str(),
                    unsigned(l.shapes[i].spline.nodeCount), l.shapes[i].spline.nodeCount == 1 ? "" : "s");
    return 0;
}

// The shapes as icons of 48 x 96 pixels, eight a row, in the presets
// manager's ink on white.
bool SavePicture(const std::string& path, const std::vector<const Shape*>& shapes, std::string& message)
{
    // Each icon sits in a 56-pixel cell with an 8-pixel margin. For 10 shapes that gives 8 columns
    // and 2 rows, so the image is 456 x 216. The height limit allows up to 630 rows (5040 shapes).
    // With no shapes, the max(1, ...) terms still make a blank 64 x 112 image.
    const int cell = 56, w = 48, h = 96, perRow = 8;
    const int n = int(shapes.size());
    const int cols = std::max(1, std::min(n, perRow)), rows = std::max(1, (n + perRow - 1) / perRow);
    if (rows * (h + 8) + 8 > 65535) {
        message = "too many shapes for one picture";
        return false;
    }
    CQNF_Image layer;
    if (!layer.Create(uint16_t(cols * cell + 8), uint16_t(rows * (h + 8) + 8), 2)) {
        message = "no memory for the picture";
        return false;
    }
    // Plane 3 starts at zero before drawing; the loop below reads it as each pixel's coverage.
    std::memset(layer.GetPlane(3), 0, layer.PlaneSize());
    for (int i = 0; i < n; ++i) {
        // Shape 9, for example, starts a second row at x = 8 + 56 = 64, y = 8 + 104 = 112.
        const int32_t x = 8 + (i % perRow) * cell, y = 8 + (i / perRow) * (h + 8);
        PM::DrawSpline(layer, qntRECT_s{x, y, x + w, y + h}, PM::MakeRecord("", shapes[size_t(i)]->spline));
    }
    // Ink (70, 70, 70) by coverage over white, opaque.
    uint8_t* alpha = layer.GetPlane(3);
    for (size_t p = 0; p < layer.PlaneSize(); ++p) {
        // Coverage 0 gives white (255), full coverage gives 70, and coverage 128 gives 255 - 128 *
        // 185 / 255 = 163 in integer arithmetic.
        const uint8_t v = uint8_t(255 - alpha[p] * (255 - 70) / 255);
        layer.GetPlane(0)[p] = layer.GetPlane(1)[p] = layer.GetPlane(2)[p] = v;
        alpha[p] = 255;
    }
    unsigned short error = 0;
    if (!qnSaveImagePNG(path.c_str(), layer, "tessolo-tool", error)) {
        message = qnFileFailure(path, true, error);
        return false;
    }
    return true;
}

int Show(const tool::Args& args)
{
    // FILE must come first; an option in its place is refused before anything is parsed.
    if (args.empty() || tool::IsOption(args[0]))
        return tool::BadArguments(kName, "show takes FILE [--index N] [--png OUT], the file first");
    int64_t index = -1;
    std::string message, png;
    Loaded l;
    if (!ParseOptions(args, 1, index, message, &png))
        return tool::BadArguments(kName, message);
    // The picture's path is checked against the input before the file is loaded, so a refused OUT
    // costs no read.
    if (!png.empty())
        if (const int refused = tool::RefuseOutput(kName, png, {args[0]}, {".png"}))
            return refused;
    if (!Load(args[0], l, message))
        return tool::Fail(kName, message);
    // An absent --index (-1) always passes this test; otherwise it must name an existing shape.
    if (index >= int64_t(l.shapes.size()))
        return tool::Fail(kName, "no shape " + std::to_string(index) + " (the file holds " +
                                     std::to_string(l.shapes.size()) + ")");
    for (size_t i = 0; i < l.shapes.size(); ++i) {
        if (index >= 0 && size_t(index) != i)
            continue;
        const SPLINE& s = l.shapes[i].spline;
        std::printf("shape %zu \"%s\": %u node%s\n", i, qnShownName(l.shapes[i].name).c_str(), unsigned(s.nodeCount),
                    s.nodeCount == 1 ? "" : "s");
        if (s.nodeCount)
            std::printf("  node          U          H          S\n");
        for (uint32_t n = 0; n < s.nodeCount; ++n)
            std::printf("  %4u %s %s %s\n", unsigned(n), NodeValue(s.pos[n].U).c_str(), NodeValue(s.pos[n].H).c_str(),
                        NodeValue(s.S[n]).c_str());
    }
    if (!png.empty()) {
        // shown points into l.shapes, which stays alive until SavePicture returns.
        std::vector<const Shape*> shown;
        for (size_t i = 0; i < l.shapes.size(); ++i)
            if (index < 0 || size_t(index) == i)
                shown.push_back(&l.shapes[i]);
        if (!SavePicture(png, shown, message))
            return tool::Fail(kName, message);
        // After the listing, as every writer says what it wrote.
        std::printf("wrote %s: %zu shape%s\n", qnShownName(png).c_str(), shown.size(), shown.size() == 1 ? "" : "s");
    }
    return 0;
}

int Convert(const tool::Args& args)
{
    // Both file names must come before any option, since ParseOptions starts reading at the third
    // word.
    if (args.size() < 2 || tool::IsOption(args[0]) || tool::IsOption(args[1]))
        return tool::BadArguments(kName, "convert takes FILE OUT.qnth [--index N], the files first");
    int64_t index = -1;
    std::string message;
    Loaded l;
    if (!ParseOptions(args, 2, index, message))
        return tool::BadArguments(kName, message);
    if (const int refused = tool::RefuseOutput(kName, args[1], {args[0]}, {".qnth"}, true))
        return refused;
    if (!Load(args[0], l, message))
        return tool::Fail(kName, message);
    // Without --index, only a file with exactly one shape converts; a set of three needs --index
    // 0, 1 or 2.
    if (index < 0 && l.shapes.size() != 1)
        return tool::Fail(kName, args[0] + " holds " + std::to_string(l.shapes.size()) +
                                     " shapes: choose one with --index N");
    const size_t pick = index < 0 ? 0 : size_t(index);
    if (pick >= l.shapes.size())
        return tool::Fail(kName, "no shape " + std::to_string(pick) + " (the file holds " +
                                     std::to_string(l.shapes.size()) + ")");
    const ShapeIoError e = CWnd_CutterModel::SaveShapeFile(args[1], l.shapes[pick].spline);
    // A failed write is worded like every other writer's; other errors use IoText.
    if (e == ShapeIoError::WriteFailed)
        return tool::Fail(kName, qnFileFailure(args[1], true, qnerr::FileWrite));
    if (e != ShapeIoError::None)
        return tool::Fail(kName, "cannot write " + args[1] + ": " + IoText(e));
    const unsigned nodes = unsigned(l.shapes[pick].spline.nodeCount);
    std::fprintf(qnReportStream(args[1]), "%s: knife shape of %u node%s\n", qnShownName(args[1]).c_str(), nodes,
                 nodes == 1 ? "" : "s");
    return 0;
}

int Run(const tool::Args& args)
{
    if (args.empty())
        return tool::BadArguments(kName, "needs ls, show or convert");
    // The action word is removed, so each action sees its own arguments from index 0.
    const tool::Args rest(args.begin() + 1, args.end());
    if (args[0] == "ls")
        return Ls(rest);
    if (args[0] == "show")
        return Show(rest);
    if (args[0] == "convert")
        return Convert(rest);
    return tool::BadArguments(kName, "unknown action '" + args[0] + "' (ls, show or convert)");
}

// Registers the command's name, usage line, description and Run at namespace scope.
const tool::Registrar reg({kName, "shapes ls FILE | shapes show FILE [--index N] [--png OUT] | shapes convert FILE OUT.qnth [--index N]",
                           "lists, shows and converts knife shapes, shape sets and the presets store", Run});

}  // namespace
